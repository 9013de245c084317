// One extraction run: the record loop over the payload's ZIP records and the
// record readers.
#ifndef SFX_ARCHIVE_WALKER_H
#define SFX_ARCHIVE_WALKER_H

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

int RunExtraction();
void WalkArchive();
void ReadLocalHeader();
void ReadEntryName(unsigned count, char* buffer);

// A tool's walk: with a visitor set, RunExtraction walks the archive and
// checks it against its directory exactly as an extraction does, but hands
// every entry to the visitor (LocalHeader and EntryName as met, the CRC and
// sizes of a streamed entry taken from the directory) and skips its data
// instead of writing anything. The stub never sets one; 0 puts it back.
typedef void (*EntryVisitor)();
void SetEntryVisitor(EntryVisitor visit);

// Reads `count` bytes of a record. In a spanned set a read cut short by the
// end of a disk goes on with the first bytes of the next one, so that a
// record split anywhere is read whole; a read short again (or any short
// read outside a set) ends the run with `spannedCode` (`code`).
void ReadRecord(void* buffer, unsigned count, int spannedCode, int code);
// Reads over `count` bytes (an extra field, a comment) instead of seeking
// past them, so that in a spanned set a field cut by the end of a disk goes
// on on the next one; a short read is READ_NAME.
void ReadOver(unsigned count);

// Sets `file` to `offset` from its start, unsigned 32-bit; answers the
// position reached, which differs from `offset` when the seek failed.
uint32_t SeekFromStart(HFILE file, uint32_t offset);
[[noreturn]] void ReadError(int code);

// Reads the 12-byte encryption header of the current entry straight from
// ArchiveFile and tests the run's password (RunPassword) against its check
// byte; 1 when it fits, 0 when there is no password or it does not fit.
// ZipKeys are left ready for the entry's data.
int CheckEncryptionHeader();

#endif
