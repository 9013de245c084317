// Shared pieces of the headless backend's own files: path resolution over
// the drive table, the event log, and the per-file reset routines that
// HeadlessReset calls.
#ifndef SFX_PLATFORM_HEADLESS_HEADLESS_INTERNAL_H
#define SFX_PLATFORM_HEADLESS_HEADLESS_INTERNAL_H

#include <string>

#include "platform/headless/headless_api.h"

namespace headless {

struct ResolvedPath {
  int drive = -1;          // 0 for A: ... 25 for Z:
  std::string windows;     // full path in drive form, "X:\a\b" ("X:\" for the root)
  std::string host;        // host path, case-matched where the entry exists
  std::string lastName;    // last component as written (empty for a root)
  bool exists = false;     // the host entry was there when the path was resolved
  bool validNames = false; // no component holds a character Windows refuses in names
};

// Resolves a Windows path (absolute, drive-relative, rooted or relative to
// the current directory; either separator) through the drive table. False
// for an empty path, a network path or an unmapped drive.
bool ResolvePath(const char* windowsPath, ResolvedPath* out);
// Tells the lookup caches that this process has just created the host entry
// `hostPath` (a file, or a folder when `folder`), which the caller resolved
// as not existing.
void NoteCreated(const std::string& hostPath, bool folder);
// Tells the lookup caches that this process has just removed or renamed
// away the host entry `hostPath`.
void NoteRemoved(const std::string& hostPath);

// Drive table entries; folder is empty when the letter is unmapped.
const std::string& DriveFolder(int drive);
UINT DriveType(int drive);
// 0..25 for "X:", "X:\" or "X:/" (either case), else -1.
int ParseDriveRoot(const char* root);

void LogEvent(const std::string& line);
std::string QuoteText(const char* text);

void ResetPaths();
void ResetFiles();
void ResetMemory();
void ResetSystem();
void ResetUser();

}  // namespace headless

#endif
