// The central directory of an archive in one file, read before anything is
// written and then followed entry by entry as the walk meets the local
// headers, with one cursor into it: the memory is the same for any count.
// A spanned set's directory, on its last disks, is compared with notes the
// walk kept of every entry.
#include "archive/directory.h"

#include <string.h>

#include "archive/extract_state.h"
#include "archive/run_host.h"
#include "archive/records.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "codec/crc32.h"
#include "platform/platform.h"

enum {
  END_RECORD_TOTAL = 22,  // the end record with its signature, without comment
  ER_COUNT = 10,          // total entries, 16-bit
  ER_SIZE = 12,
  ER_OFFSET = 16,
  // A ZIP64 end record of the plain form (no extensible data) and its
  // locator, which stands right in front of the end record.
  ZIP64_LOCATOR_SIZE = 20,
  ZIP64_END_SIZE = 56,
  Z64_RECORD_SIZE = 4,  // the size of the record behind this field: 44
  Z64_COUNT = 32,       // total entries, 64-bit
  Z64_SIZE = 40,
  Z64_OFFSET = 48,
  LOCATOR_END_OFFSET = 8,  // where the ZIP64 end record is, 64-bit
};

static uint64_t DirectoryStart;  // where the first central header is
static uint64_t DirectoryNext;   // the central header of the next entry
static uint64_t EntriesLeft;     // entries listed and not yet met
// What to add to an offset the directory states to find the record in the
// file: archives appended behind a stub keep offsets counted from their own
// start, adjusted ones count from the file's.
static uint64_t OffsetBias;

// Reads `count` bytes at `at`; anything short means the directory is not
// what the end record says.
static void ReadAt(uint64_t at, void* buffer, unsigned count) {
  if (SeekFromStart(ExtractState.ArchiveFile, at) != at ||
      _lread(ExtractState.ArchiveFile, buffer, count) != count) {
    ArchiveDamaged();
  }
}

// Reads on from where ArchiveFile stands; short is damage.
static void ReadHere(unsigned char* buffer, unsigned count) {
  if (_lread(ExtractState.ArchiveFile, buffer, count) != count) ArchiveDamaged();
}

// "PK" 06 `kind`: 06 the ZIP64 end record, 07 its locator.
static int IsZip64Record(const unsigned char* bytes, unsigned char kind) {
  return memcmp(bytes, SIG_LOCAL, 2) == 0 && bytes[2] == 6 && bytes[3] == kind;
}

// Reads the central header at `at` and answers its whole length.
static uint32_t ReadCentral(uint64_t at, unsigned char (&central)[CENTRAL_RECORD_SIZE]) {
  ReadAt(at, central, CENTRAL_RECORD_SIZE);
  if (memcmp(central, SIG_CENTRAL, 4) != 0) ArchiveDamaged();
  if (ReadLe16(central + CR_NAME_LENGTH) > NAME_LENGTH_MAX) ShowFatal(PoolText(TEXT_NAME_TOO_LONG));
  return CENTRAL_RECORD_SIZE + ReadLe16(central + CR_NAME_LENGTH) +
         ReadLe16(central + CR_EXTRA_LENGTH) + ReadLe16(central + CR_COMMENT_LENGTH);
}

// A value of the end record must be the ZIP64 end record's, or saturated
// (`saturated`, all ones in its width) to send the reader there.
static void CheckEndValue(uint32_t value, uint32_t saturated, uint64_t zip64) {
  if (value != saturated && value != zip64) ArchiveDamaged();
}

void OpenDirectory() {
  ExtractState.DirectoryKnown = !ExtractState.Spanned;
  if (ExtractState.Spanned) return;
  uint64_t end = ImageEndRecordOffset();
  uint64_t start = ImageArchiveOffset();
  unsigned char record[END_RECORD_TOTAL];
  if (end < start) ArchiveDamaged();
  ReadAt(end, record, END_RECORD_TOTAL);
  if (memcmp(record, SIG_END, 4) != 0) ArchiveDamaged();
  uint64_t count = ReadLe16(record + ER_COUNT);
  uint64_t size = ReadLe32(record + ER_SIZE);
  uint64_t offset = ReadLe32(record + ER_OFFSET);

  // Past 65,535 entries or 4 GiB (or by the writer's choice) the values are
  // in a ZIP64 end record, whose locator stands right in front of the end
  // record; the directory then ends where the ZIP64 end record begins, which
  // the locator must say too (checked once the bias is known).
  uint64_t zip64At = 0, zip64Stated = 0;
  if (end - start >= ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE) {
    unsigned char z64[ZIP64_END_SIZE];
    ReadAt(end - ZIP64_LOCATOR_SIZE, z64, ZIP64_LOCATOR_SIZE);
    if (IsZip64Record(z64, 7)) {
      zip64Stated = ReadLe64(z64 + LOCATOR_END_OFFSET);
      zip64At = end -= ZIP64_LOCATOR_SIZE + ZIP64_END_SIZE;
      ReadAt(end, z64, ZIP64_END_SIZE);
      if (!IsZip64Record(z64, 6) || ReadLe64(z64 + Z64_RECORD_SIZE) != ZIP64_END_SIZE - 12)
        ArchiveDamaged();
      CheckEndValue((uint32_t)count, 0xFFFF, ReadLe64(z64 + Z64_COUNT));
      CheckEndValue((uint32_t)size, ZIP64_SATURATED, ReadLe64(z64 + Z64_SIZE));
      CheckEndValue((uint32_t)offset, ZIP64_SATURATED, ReadLe64(z64 + Z64_OFFSET));
      count = ReadLe64(z64 + Z64_COUNT);
      size = ReadLe64(z64 + Z64_SIZE);
      offset = ReadLe64(z64 + Z64_OFFSET);
    }
  }
  if (size > end - start) ArchiveDamaged();
  DirectoryStart = DirectoryNext = end - size;
  OffsetBias = DirectoryStart - offset;
  if (zip64At && zip64Stated + OffsetBias != zip64At) ArchiveDamaged();
  EntriesLeft = count;

  // Every header in place, each within what is left of the directory, and
  // the last one ending where the end records begin. The count is bounded
  // by the directory's size: every header takes 46 bytes or more.
  uint64_t at = DirectoryStart;
  for (; count; count--) {
    unsigned char central[CENTRAL_RECORD_SIZE];
    uint32_t length = ReadCentral(at, central);
    if (length > end - at) ArchiveDamaged();
    at += length;
  }
  if (at != end) ArchiveDamaged();
}

// The central header at `at` with its name (into `name`, when asked for)
// and its values, ZIP64 field included; answers its whole length.
static uint32_t ReadListed(uint64_t at, unsigned char (&central)[CENTRAL_RECORD_SIZE], char* name,
                           ListedValues* values) {
  uint32_t length = ReadCentral(at, central);
  unsigned nameLength = ReadLe16(central + CR_NAME_LENGTH);
  char skipped[NAME_LENGTH_MAX + 1];
  if (!name) name = skipped;
  ReadHere(reinterpret_cast<unsigned char*>(name), nameLength);
  name[nameLength] = 0;
  Zip64Field found;
  ReadExtraField(ReadLe16(central + CR_EXTRA_LENGTH), ReadHere, &found, 0);
  values->uncompressed = ReadLe32(central + CR_UNCOMPRESSED_SIZE);
  values->compressed = ReadLe32(central + CR_COMPRESSED_SIZE);
  values->localOffset = ReadLe32(central + CR_LOCAL_OFFSET);
  ResolveCentralValues(found, values);
  return length;
}

void ReadListedEntry(uint64_t at, unsigned char (&central)[CENTRAL_RECORD_SIZE], char* name,
                     ListedValues* values) {
  if (!EntriesLeft) ArchiveDamaged();
  uint64_t back = ArchivePosition();
  DirectoryNext += ReadListed(DirectoryNext, central, name, values);
  EntriesLeft--;
  if (values->localOffset + OffsetBias != at) ArchiveDamaged();
  SeekFromStart(ExtractState.ArchiveFile, back);
}

uint64_t NextRecordAt() {
  if (!EntriesLeft) return DirectoryStart;
  uint64_t back = ArchivePosition();
  unsigned char central[CENTRAL_RECORD_SIZE];
  ListedValues values;
  ReadListed(DirectoryNext, central, nullptr, &values);
  SeekFromStart(ExtractState.ArchiveFile, back);
  return values.localOffset + OffsetBias;
}

void EndOfEntries(uint64_t at) {
  if (ExtractState.DirectoryKnown && (EntriesLeft || at != DirectoryStart)) ArchiveDamaged();
}

// A spanned set. The walk cannot see the directory before the entries (it
// is on the last disk), so it keeps 16 bytes of each entry it meets and
// compares them with the directory once it gets there. The offset, the
// compressed size and the CRC are kept as they are; everything else the
// check compares (the disk, flags, method, date and time, uncompressed size,
// name length and name) is folded into a CRC-32. That is enough here: a
// CRC-32 tells apart any two records that differ in one of those fields
// alone (a difference within 32 consecutive bits), and others but for one
// chance in 2^32. It would not stop a record made to collide on purpose,
// but nothing could: by the time the directory is read, every entry of the
// set has been written, and the check can only tell that the set is
// damaged.
struct SpannedEntry {
  uint32_t localOffset;
  uint32_t compressedSize;
  uint32_t crc;
  uint32_t digest;
};
static_assert(sizeof(SpannedEntry) == 16, "16 bytes an entry");

enum {
  FIRST_NOTES = 256,     // entries of the first block; it doubles as it fills
  NOTES_MAX = 1u << 24,  // entries at most (256 MiB): far beyond any set
  FIXED_FIELDS = 22,     // flags to name length, alike in both headers
};
static_assert(CR_NAME_LENGTH + 2 - CR_FLAGS == FIXED_FIELDS, "the same fields in both headers");

static SpannedEntry* Notes;  // what the walk met, in order
static uint32_t NoteCount;
static uint32_t NoteRoom;

// The note of an entry at `at`: `fixed` are the 22 bytes from the flags to
// the name length (alike in local and central headers), `disk` the disk
// number (2 bytes).
static void MakeNote(SpannedEntry* note, uint32_t at, const unsigned char* fixed,
                     const unsigned char* disk, const char* name) {
  note->localOffset = at;
  note->crc = ReadLe32(fixed + LH_CRC - LH_FLAGS);
  note->compressedSize = ReadLe32(fixed + LH_COMPRESSED_SIZE - LH_FLAGS);
  uint32_t crc = CrcBlock(0xFFFFFFFFu, fixed, FIXED_FIELDS);
  crc = CrcBlock(crc, disk, 2);
  note->digest = CrcBlock(crc, reinterpret_cast<const unsigned char*>(name),
                          ReadLe16(fixed + LH_NAME_LENGTH - LH_FLAGS));
}

void NoteSpannedEntry(uint16_t disk, uint32_t at) {
  if (NoteCount == NoteRoom) {
    uint32_t room = NoteRoom ? NoteRoom * 2 : uint32_t(FIRST_NOTES);
    SpannedEntry* grown = nullptr;
    if (room <= NOTES_MAX) {
      grown = static_cast<SpannedEntry*>(GlobalAlloc(GMEM_FIXED, room * sizeof(SpannedEntry)));
    }
    if (!grown) ShowFatal(NotEnoughMemoryText);
    if (Notes) {
      memcpy(grown, Notes, NoteCount * sizeof(SpannedEntry));
      GlobalFree(Notes);
    }
    Notes = grown;
    NoteRoom = room;
  }
  unsigned char diskBytes[2] = {(unsigned char)disk, (unsigned char)(disk >> 8)};
  MakeNote(Notes + NoteCount++, at, ExtractState.LocalHeader + LH_FLAGS, diskBytes,
           ExtractState.EntryName);
}

void ForgetSpannedEntries() {
  if (Notes) GlobalFree(Notes);
  Notes = nullptr;
  NoteCount = NoteRoom = 0;
}

// The directory must list exactly the entries the walk met, in the order it
// met them, each with the same fields; the end record behind it must count
// them. Every entry has been written by now: a set whose directory is on its
// last disk cannot be checked before, and a run that fails here reports the
// damage but leaves the files it wrote.
void CheckSpannedDirectory(unsigned char (&signature)[4]) {
  uint32_t listed = 0;
  while (memcmp(signature, SIG_CENTRAL, 4) == 0) {
    unsigned char central[CENTRAL_RECORD_SIZE];
    char name[NAME_LENGTH_MAX + 1];
    memcpy(central, signature, 4);
    ReadRecord(central + 4, CENTRAL_RECORD_SIZE - 4, READ_CENTRAL, READ_CENTRAL);
    unsigned nameLength = ReadLe16(central + CR_NAME_LENGTH);
    if (nameLength > NAME_LENGTH_MAX) ShowFatal(PoolText(TEXT_NAME_TOO_LONG));
    ReadEntryName(nameLength, name);
    SpannedEntry listedEntry;
    MakeNote(&listedEntry, ReadLe32(central + CR_LOCAL_OFFSET), central + CR_FLAGS,
             central + CR_DISK_START, name);
    // An entry the walk did not meet, or met otherwise.
    if (listed == NoteCount || memcmp(&listedEntry, Notes + listed++, sizeof listedEntry) != 0) {
      ArchiveDamaged();
    }
    ReadOver(ReadLe16(central + CR_EXTRA_LENGTH) + ReadLe16(central + CR_COMMENT_LENGTH));
    ReadRecord(signature, 4, READ_SIG_SPANNED, READ_SIG);
  }
  if (listed != NoteCount) ArchiveDamaged();  // an entry the directory does not list
  // Behind the directory: the end record, which must count the entries, or
  // a ZIP64 end record (whose count is 64-bit; the headers were counted).
  if (IsZip64Record(signature, 6)) return;
  unsigned char end[END_RECORD_TOTAL];
  if (memcmp(signature, SIG_END, 4) != 0) ArchiveDamaged();
  ReadRecord(end + 4, END_RECORD_TOTAL - 4, READ_END_RECORD, READ_END_RECORD);
  if (ReadLe16(end + ER_COUNT) != listed) ArchiveDamaged();
}
