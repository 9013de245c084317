// One extraction run: the record loop over the payload's ZIP records and the
// record readers.
#ifndef SFX_ARCHIVE_WALKER_H
#define SFX_ARCHIVE_WALKER_H

#include <stdint.h>

int RunExtraction();
void WalkArchive();
// Reads the local header whose signature was just read into LocalHeader
// (EntryEncrypted and EntryHasDescriptor from its flags), its name into
// EntryName and over its extra field; nothing else. A name longer than
// NAME_LENGTH_MAX ends the run.
void ReadLocalHeader();

// A tool's walk: once HandEntriesTo has been given a visitor, RunExtraction
// walks the archive and checks it against its directory exactly as an
// extraction does, but hands every entry to the visitor (LocalHeader and EntryName as met, the CRC
// and sizes of a streamed entry taken from the directory) and skips its data instead of writing
// anything. The stub never gives one; 0 makes runs extract again.
typedef void (*EntryVisitor)();
void HandEntriesTo(EntryVisitor visit);

// Reads the 12-byte encryption header of the current entry straight from
// ArchiveFile and tests the run's password (RunPassword) against its check
// byte: no password, or one that does not fit, ends the run. ZipKeys are
// left ready for the entry's data.
void CheckEncryptionHeader();

#endif
