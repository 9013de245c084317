// The central directory of an archive in one file, read before anything is
// written and then followed entry by entry as the walk meets the local
// headers, with one cursor into it: the memory is the same for any count.
#include "archive/directory.h"

#include <string.h>

#include "archive/extract_state.h"
#include "archive/run_host.h"
#include "archive/walker.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "platform/platform.h"

enum {
  SEEK_FROM_HERE = 1,
  END_RECORD_TOTAL = 22,  // the end record with its signature, without comment
  ER_COUNT = 10,          // total entries, 16-bit
  ER_SIZE = 12,
  ER_OFFSET = 16,
  // A ZIP64 end record of the plain form (no extensible data) and its
  // locator, which stands right in front of the end record.
  ZIP64_LOCATOR_SIZE = 20,
  ZIP64_END_SIZE = 56,
  Z64_COUNT = 32,  // total entries, 64-bit
  Z64_SIZE = 40,
  Z64_OFFSET = 48,
};

int DirectoryKnown;
static uint32_t DirectoryStart;  // where the first central header is
static uint32_t DirectoryNext;   // the central header of the next entry
static uint32_t EntriesLeft;     // entries listed and not yet met
// What to add to an offset the directory states to find the record in the
// file: archives appended behind a stub keep offsets counted from their own
// start, adjusted ones count from the file's.
static uint32_t OffsetBias;

void ArchiveDamaged() { ShowFatal(PoolText(TEXT_DAMAGED)); }

uint32_t ArchivePosition() { return (uint32_t)_llseek(ArchiveFile, 0, SEEK_FROM_HERE); }

// Reads `count` bytes at `at`; anything short means the directory is not
// what the end record says.
static void ReadAt(uint32_t at, void* buffer, unsigned count) {
  if (SeekFromStart(ArchiveFile, at) != at || _lread(ArchiveFile, buffer, count) != count) {
    ArchiveDamaged();
  }
}

// "PK" 06 `kind`: 06 the ZIP64 end record, 07 its locator.
static int IsZip64Record(const unsigned char* bytes, unsigned char kind) {
  return memcmp(bytes, SIG_LOCAL, 2) == 0 && bytes[2] == 6 && bytes[3] == kind;
}

// A 64-bit field of a ZIP64 end record; a value past 32 bits cannot be in
// an archive this program reads.
static uint32_t Read64(const unsigned char* p) {
  if (ReadLe32(p + 4)) ArchiveDamaged();
  return ReadLe32(p);
}

// Reads the central header at `at` and answers its whole length.
static uint32_t ReadCentral(uint32_t at, unsigned char (&central)[CENTRAL_RECORD_SIZE]) {
  ReadAt(at, central, CENTRAL_RECORD_SIZE);
  if (memcmp(central, SIG_CENTRAL, 4) != 0) ArchiveDamaged();
  if (ReadLe16(central + CR_NAME_LENGTH) > NAME_LENGTH_MAX) ShowFatal(PoolText(TEXT_NAME_TOO_LONG));
  return CENTRAL_RECORD_SIZE + ReadLe16(central + CR_NAME_LENGTH) +
         ReadLe16(central + CR_EXTRA_LENGTH) + ReadLe16(central + CR_COMMENT_LENGTH);
}

void OpenDirectory() {
  DirectoryKnown = !Spanned;
  if (Spanned) return;
  uint32_t end = ImageEndRecordOffset();
  uint32_t start = ImageArchiveOffset();
  unsigned char record[ZIP64_END_SIZE];
  if (end < start) ArchiveDamaged();
  ReadAt(end, record, END_RECORD_TOTAL);
  if (memcmp(record, SIG_END, 4) != 0) ArchiveDamaged();
  uint32_t count = ReadLe16(record + ER_COUNT);
  uint32_t size = ReadLe32(record + ER_SIZE);
  uint32_t offset = ReadLe32(record + ER_OFFSET);

  // Past 65,535 entries (or by the writer's choice) the count is in a ZIP64
  // end record, whose locator stands right in front of the end record; the
  // directory then ends where the ZIP64 end record begins.
  if (end - start >= ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE) {
    ReadAt(end - ZIP64_LOCATOR_SIZE, record, 4);
    if (IsZip64Record(record, 7)) {
      end -= ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE;
      ReadAt(end, record, ZIP64_END_SIZE);
      if (!IsZip64Record(record, 6)) ArchiveDamaged();
      count = Read64(record + Z64_COUNT);
      size = Read64(record + Z64_SIZE);
      offset = Read64(record + Z64_OFFSET);
    }
  }
  if (size > end - start) ArchiveDamaged();
  DirectoryStart = DirectoryNext = end - size;
  OffsetBias = DirectoryStart - offset;
  EntriesLeft = count;

  // Every header in place, each within what is left of the directory, and
  // the last one ending where the end records begin.
  uint32_t at = DirectoryStart;
  for (; count; count--) {
    unsigned char central[CENTRAL_RECORD_SIZE];
    uint32_t length = ReadCentral(at, central);
    if (length > end - at) ArchiveDamaged();
    at += length;
  }
  if (at != end) ArchiveDamaged();
}

void TakeListedEntry(uint32_t at, unsigned char (&central)[CENTRAL_RECORD_SIZE], char* name) {
  if (!EntriesLeft) ArchiveDamaged();
  uint32_t back = ArchivePosition();
  uint32_t length = ReadCentral(DirectoryNext, central);
  unsigned nameLength = ReadLe16(central + CR_NAME_LENGTH);
  if (_lread(ArchiveFile, name, nameLength) != nameLength) ArchiveDamaged();
  name[nameLength] = 0;
  DirectoryNext += length;
  EntriesLeft--;
  if (ReadLe32(central + CR_LOCAL_OFFSET) + OffsetBias != at) ArchiveDamaged();
  SeekFromStart(ArchiveFile, back);
}

uint32_t NextRecordAt() {
  if (!EntriesLeft) return DirectoryStart;
  uint32_t back = ArchivePosition();
  unsigned char offset[4];
  ReadAt(DirectoryNext + CR_LOCAL_OFFSET, offset, 4);
  SeekFromStart(ArchiveFile, back);
  return ReadLe32(offset) + OffsetBias;
}

void EndOfEntries(uint32_t at) {
  if (DirectoryKnown && (EntriesLeft || at != DirectoryStart)) ArchiveDamaged();
}
