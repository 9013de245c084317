// Reading the archive's records: positions and skips, records read whole
// across the disks of a spanned set, and the two reports of an archive that
// cannot be read (the numbered read error, the damaged archive). Below the
// buffering, the directory, the entries and the walk, which all read here.
#ifndef SFX_ARCHIVE_RECORDS_H
#define SFX_ARCHIVE_RECORDS_H

#include <stdint.h>

#include "platform/platform.h"

// Codes appended to the read-error message: which read came up short.
enum {
  READ_NAME = 1,           // name (or extra field) of a local or central header
  READ_DATA = 2,           // compressed data
  READ_LOCAL_SPANNED = 3,  // local header, short again on the next disk
  READ_LOCAL = 4,          // local header, not spanned
  READ_CENTRAL = 6,        // central directory header
  READ_END_RECORD = 7,     // end record
  READ_SIG_SPANNED = 8,    // signature, short again on the next disk
  READ_SIG = 9,            // signature, not spanned
  READ_CRYPT_HEADER = 14,  // encryption header
};

enum {
  SEEK_FROM_START = 0,
  SEEK_FROM_HERE = 1,
};

// Positions in a file are 64-bit: an archive may hold entries and records
// past 4 GiB. No position the program seeks reaches 2^63 (SkipBytes refuses
// one), so every seek stays within what the system's signed offset takes.

// Where ArchiveFile stands.
uint64_t ArchivePosition();

// Sets `file` to `offset` from its start; answers the position reached,
// which differs from `offset` when the seek failed.
uint64_t SeekFromStart(HFILE file, uint64_t offset);
// Skips `count` bytes of ArchiveFile on the current disk; a skip that would
// go past 2^63 is a damaged archive.
void SkipBytes(uint64_t count);

// Reads `count` bytes of a record. In a spanned set a read cut short by the
// end of a disk goes on with the first bytes of the next one, so that a
// record split anywhere is read whole; a read short again (or any short
// read outside a set) ends the run with `spannedCode` (`code`).
void ReadRecord(void* buffer, unsigned count, int spannedCode, int code);
// Reads over `count` bytes (an extra field, a comment) instead of seeking
// past them, so that in a spanned set a field cut by the end of a disk goes
// on on the next one; a short read is READ_NAME.
void ReadOver(unsigned count);

[[noreturn]] void ReadError(int code);

// Reads exactly `count` bytes (at most NAME_LENGTH_MAX) into `buffer`, of
// PATH_BUFFER_SIZE bytes, and puts a NUL behind them; short is READ_NAME.
void ReadEntryName(unsigned count, char* buffer);

// Ends the run with the damaged-archive text.
[[noreturn]] void ArchiveDamaged();

#endif
