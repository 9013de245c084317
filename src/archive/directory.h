// The archive's central directory as the check of the walk: an archive in
// one file is extracted only as far as its local entries agree, one by one
// and in order, with what the directory lists (what every lister shows).
#ifndef SFX_ARCHIVE_DIRECTORY_H
#define SFX_ARCHIVE_DIRECTORY_H

#include <stdint.h>

#include "archive/zip64.h"

enum {
  CENTRAL_RECORD_SIZE = 46,  // a central header with its signature
  CR_FLAGS = 8,              // its fields, offsets from the signature
  CR_CRC = 16,
  CR_COMPRESSED_SIZE = 20,
  CR_UNCOMPRESSED_SIZE = 24,
  CR_NAME_LENGTH = 28,
  CR_EXTRA_LENGTH = 30,
  CR_COMMENT_LENGTH = 32,
  CR_DISK_START = 34,
  CR_LOCAL_OFFSET = 42,
};

// The directory check of a run in one file (a spanned set has its directory
// on the last disk: there ExtractState.DirectoryKnown stays 0, the routines below check
// nothing, and the spanned check further down applies). Reads the end record at the header's
// EndRecordOffset (and a ZIP64 end record in front of its locator), then goes once over every
// central header: signatures, lengths, names of at most NAME_LENGTH_MAX
// bytes, the count, and that the last header ends where the end records
// begin. Nothing is kept but four cursors, whatever the entry count.
// Refuses with the damaged-archive text; leaves ArchiveFile anywhere.
// Whether the run's directory was read is ExtractState.DirectoryKnown.
void OpenDirectory();

// The next entry the directory lists: its central header (with signature),
// its name, NUL-terminated in a buffer of NAME_LENGTH_MAX + 1 bytes, and its
// sizes (with those of its ZIP64 field); `at` is where the local header met
// by the walk begins (its signature), which must be where the directory puts
// the entry. ArchiveFile is left where it stood. An entry the directory does
// not list is refused.
void ReadListedEntry(uint64_t at, unsigned char (&central)[CENTRAL_RECORD_SIZE], char* name,
                     ListedValues* values);

// Where the record behind the current entry must begin: the next listed
// entry's local header, or the directory.
uint64_t NextRecordAt();

// The walk met the directory or an end record at `at`: every listed entry
// must have been met, and the directory must begin there.
void EndOfEntries(uint64_t at);

// The check of a spanned set, whose directory lies on its last disks and is
// met only when every entry has been written. The walk notes each local
// header it meets (`disk` counted from 0, `at` where its signature began in
// that disk's part) with LocalHeader and EntryName as read; when it meets
// the directory, CheckSpannedDirectory reads it on (across disks) from the
// `signature` just read and compares it entry by entry with what was noted;
// it leaves ArchiveFile behind the end record. ForgetSpannedEntries gives
// back the notes (at the end of every run).
void NoteSpannedEntry(uint16_t disk, uint32_t at);
void CheckSpannedDirectory(unsigned char (&signature)[4]);
void ForgetSpannedEntries();

#endif
