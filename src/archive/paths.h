// Small path routines shared by the extraction and the dialogs.
#ifndef SFX_ARCHIVE_PATHS_H
#define SFX_ARCHIVE_PATHS_H

enum { FOLDER_ATTRIBUTE = 16 };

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
// outside that folder: a ".." component, a ":" anywhere (drive prefixes and
// stream names), a name that is still absolute, or a component that names
// a DOS device (whose data would go to the device, not to a file).
int NameLeavesFolder(const char* name, int joined);

#endif
