// ZIP64 extra fields: found in a header's extra field as it is read, and the
// header's saturated sizes and offset taken from them.
#include "archive/zip64.h"

#include <string.h>

#include "archive/extract_state.h"
#include "archive/records.h"
#include "crypto/aes_entry.h"

int ReadExtraField(unsigned length, ExtraReader read, Zip64Field* found, unsigned char* aesField) {
  int aesFound = 0;
  found->present = 0;
  found->length = 0;
  unsigned char piece[256];
  while (length >= 4) {
    read(piece, 4);
    length -= 4;
    unsigned size = ReadLe16(piece + 2);
    if (size > length) size = length;  // a field cut by the end: what there is of it
    unsigned kept = 0;
    if (ReadLe16(piece) == ZIP64_EXTRA_ID && !found->present) {
      kept = size < unsigned(ZIP64_FIELD_MAX) ? size : unsigned(ZIP64_FIELD_MAX);
      read(found->data, kept);
      found->present = 1;
      found->length = kept;
    } else if (aesField && !aesFound && ReadLe16(piece) == AES_EXTRA_ID && size == AES_FIELD_SIZE) {
      read(aesField, AES_FIELD_SIZE);
      kept = AES_FIELD_SIZE;
      aesFound = 1;
    }
    length -= size;
    for (size -= kept; size;) {
      unsigned step = size < sizeof piece ? size : sizeof piece;
      read(piece, step);
      size -= step;
    }
  }
  if (length) read(piece, length);
  return aesFound;
}

// Takes the 64-bit value of each of the `count` `values` that is saturated
// from the field, in order; a field too short for them is damage.
static void TakeSaturated(const Zip64Field& found, uint64_t* values, int count) {
  unsigned at = 0;
  for (int i = 0; i < count; i++) {
    if (values[i] != ZIP64_SATURATED) continue;
    if (!found.present || found.length < at + 8) ArchiveDamaged();
    values[i] = ReadLe64(found.data + at);
    at += 8;
  }
}

void ResolveLocalSizes(const Zip64Field& found) {
  uint64_t sizes[2] = {ReadLe32(ExtractState.LocalHeader + LH_UNCOMPRESSED_SIZE),
                       ReadLe32(ExtractState.LocalHeader + LH_COMPRESSED_SIZE)};
  ExtractState.EntryZip64 = found.present;
  if (found.present && found.length >= 16 &&
      (sizes[0] == ZIP64_SATURATED || sizes[1] == ZIP64_SATURATED)) {
    // Both sizes; one the header gives too must be the same.
    for (int i = 0; i < 2; i++) {
      uint64_t value = ReadLe64(found.data + 8 * i);
      if (sizes[i] != ZIP64_SATURATED && sizes[i] != value) ArchiveDamaged();
      sizes[i] = value;
    }
  } else {
    TakeSaturated(found, sizes, 2);
  }
  ExtractState.UncompressedSize = sizes[0];
  ExtractState.CompressedSize = sizes[1];
}

void ResolveCentralValues(const Zip64Field& found, ListedValues* values) {
  uint64_t fields[3] = {values->uncompressed, values->compressed, values->localOffset};
  TakeSaturated(found, fields, 3);
  values->uncompressed = fields[0];
  values->compressed = fields[1];
  values->localOffset = fields[2];
}
