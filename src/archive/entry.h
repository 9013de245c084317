// One entry of the archive turned into a file (or a folder) under the
// destination folder: the output path, the folders on the way, the
// overwrite question, the data copy or decoding, the date and the CRC test.
#ifndef SFX_ARCHIVE_ENTRY_H
#define SFX_ARCHIVE_ENTRY_H

#include <stdint.h>

#include "platform/platform.h"

enum {
  UNZIPPING_TEXT_SIZE = 300,  // room for "Unzipping %s" with any file name
};

// Returns 1: a path that does not fit, an invalid drive or a folder that
// cannot be made ends the run instead. (The walker has joined a file's name
// under DestFolder; a folder entry's name is joined here.)
int CreateFolders();        // creates the missing folders of EntryName
void ForgetKnownFolders();  // the next CreateFolders tests every folder again
int ConfirmOverwrite();     // zero when the user declines to overwrite
void CreateOutputFile();    // sets OutputFile or ends the run
void ExtractEntry();        // the entry's data into the output file
void StampOutputTime();     // stamps OutputFile with the entry's DOS date and time
// Ends the current output after a failure: closes OutputFile and removes
// the temporary file of an entry that was to replace an existing file, or
// the new file of an AES entry not yet authenticated.
void DiscardOutput();
// Ends the run with the entry's CRC message (the CRC of the output so far
// against the stored one): the data is damaged.
[[noreturn]] void ReportBadCrc();
// A joined path that does not fit the path buffers ends the run; nothing is
// cut, so no entry is ever written under a shortened name.
[[noreturn]] void PathTooLong();

// The DOS date and time that StampOutputTime stamps: each field above its
// range is clamped to the range's end, a day or month of 0 becomes 1.
void ClampDosDateTime(uint16_t* date, uint16_t* time);

// Writes "Unzipping %s" with the last component of CurrentFile into a
// buffer of UNZIPPING_TEXT_SIZE bytes.
void FormatUnzipping(char (&buffer)[UNZIPPING_TEXT_SIZE]);
void ShowUnzipping();

#endif
