// Small path routines shared by the extraction and the dialogs.
#ifndef SFX_ARCHIVE_PATHS_H
#define SFX_ARCHIVE_PATHS_H

#include "platform/platform.h"

enum {
  FOLDER_ATTRIBUTE = 16,
  SELF_PATH_SIZE = 264,  // path buffers: at most 263 characters
};

// The program's own image, which holds the archive (or, in a spanned set,
// names its parts): the full path with the last component in long form.
extern char SelfPath[SELF_PATH_SIZE];
// FindSelfPath sets SelfPath from the system; a long form that would not
// fit leaves the path as the system gave it. Tools and tests that run no
// image of their own assume one: AssumeSelfPath copies `path` (cut to fit).
void FindSelfPath();
void AssumeSelfPath(const char* path);
void ForgetSelfPath();  // SelfPath empty again

int IsSeparator(char c);  // backslash or slash

// The part after the last separator, scanning from the end down to the
// second character; a path without a separator after its first character is
// answered whole.
char* BaseName(char* path);
const char* BaseName(const char* path);

// Replaces the last component of the path in a buffer of PATH_BUFFER_SIZE
// bytes by the name that the file system reports for it; leaves the path
// alone when it is not found or the long form would not fit.
void LongName(char* path);

// Whether anything exists under the path. When `flagCell` is given and what
// was found is a folder, *flagCell becomes FOLDER_ATTRIBUTE; otherwise it is
// left as it was.
int FileExists(const char* path, int* flagCell);

// Creates a folder; answers non-zero when that failed.
int MakeFolder(const char* path);

// ExtractState.EntryNameUtf8 (extract_state.h) is set while the current
// entry's name is UTF-8 (general-purpose flag bit 11, on Windows NT): the
// paths made from it are UTF-8 too, and the routines below and FileExists
// and MakeFolder reach them through the wide calls. Otherwise every path is
// in the ANSI code page, as the archive stores it.

// The output file created or truncated (HFILE_ERROR when it cannot be),
// removed, and put in the place of an existing one; non-zero on success.
HFILE CreateEntryFile(const char* path);
int DeleteEntryFile(const char* path);
int ReplaceEntryFile(const char* from, const char* to);

// DestFolder as the start of an entry's path, in the encoding of the
// entry's paths; 0 when it does not fit `size` bytes.
int CopyDestFolder(char* buffer, unsigned size);

// Notes an entry's path as CurrentFile, the name that messages show: in the
// ANSI code page (a character that it lacks shows as its default character).
void NoteCurrentFile(const char* path);

// A UTF-8 name taken into the ANSI code page, in place; 0, and the name
// unchanged, when a character of it has no place there.
int NameToAnsi(char* name);

// Appends a backslash unless the path is not empty and already ends in a
// separator. Answers 0 (and changes nothing) when the backslash would not
// fit in the buffer of `size` bytes.
int AppendSeparator(char* path, unsigned size);

// Whether the drive named by the path's first character exists.
int IsValidDrive(const char* path);

// Appends `text` to the string in a buffer of `size` bytes; answers 0 (and
// leaves the buffer unchanged) when the result would not fit.
int AppendText(char* buffer, unsigned size, const char* text);

// Copies `text` into a buffer of `size` bytes, cutting it when needed.
void CopyText(char* buffer, unsigned size, const char* text);

// Whether a stored entry name, as it will be joined under the destination
// folder (one leading separator dropped when `joined`), could reach a place
// outside that folder: NAME_OUTSIDE for a ".." component, a ":" anywhere
// (drive prefixes and stream names) or a name that is still absolute,
// NAME_DEVICE for a component that names a DOS device (whose data would go
// to the device, not to a file); 0 for a name that stays inside.
enum {
  NAME_OUTSIDE = 1,
  NAME_DEVICE = 2,
};
int NameLeavesFolder(const char* name, int joined);

#endif
