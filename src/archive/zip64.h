// ZIP64: the extra field (id 0x0001) that carries the 64-bit values of the
// header fields that hold 0xFFFFFFFF, for entries, archives and offsets of
// 4 GiB and more. A field that is needed and missing, too short, or that
// disagrees with what the header says is a damaged archive.
#ifndef SFX_ARCHIVE_ZIP64_H
#define SFX_ARCHIVE_ZIP64_H

#include <stdint.h>

enum {
  ZIP64_EXTRA_ID = 0x0001,
  // Its largest useful content: uncompressed size, compressed size, local
  // header offset (8 bytes each) and disk (4).
  ZIP64_FIELD_MAX = 28,
  // An AES entry's field (0x9901): version (2), vendor (2), strength (1),
  // method (2).
  AES_FIELD_SIZE = 7,
};
// A 32-bit field that says "the value is in the ZIP64 field".
static const uint32_t ZIP64_SATURATED = 0xFFFFFFFFu;

// The ZIP64 field of one header's extra field, as far as it was kept.
struct Zip64Field {
  int present;
  unsigned length;  // bytes kept in data: its stated length, at most ZIP64_FIELD_MAX
  unsigned char data[ZIP64_FIELD_MAX];
};

// Reads `count` bytes of a header's extra field into `buffer`, or ends the run.
typedef void (*ExtraReader)(unsigned char* buffer, unsigned count);

// Reads an extra field of `length` bytes with `read`, the whole of it, and
// keeps the first ZIP64 field it holds; with `aesField`, also the content of
// the first AES field of AES_FIELD_SIZE bytes, answering 1 when there was
// one. Fields of other kinds, and bytes too few for a field's header at the
// end, are read over.
int ReadExtraField(unsigned length, ExtraReader read, Zip64Field* found, unsigned char* aesField);

// The local header in ExtractState.LocalHeader with its ZIP64 field `found`:
// sets ExtractState.CompressedSize, UncompressedSize and EntryZip64. A local
// ZIP64 field holds both sizes when either is saturated; a writer that gave
// only the saturated one is read in the field's order.
void ResolveLocalSizes(const Zip64Field& found);

// A central header's sizes and local header offset, 64-bit.
struct ListedValues {
  uint64_t uncompressed;
  uint64_t compressed;
  uint64_t localOffset;
};
// A central header's `values` as its 32-bit fields give them, with its
// ZIP64 field `found`: each saturated one is taken from the field, in the
// field's order.
void ResolveCentralValues(const Zip64Field& found, ListedValues* values);

#endif
