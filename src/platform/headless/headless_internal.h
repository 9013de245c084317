// Shared pieces of the headless backend's own files: path resolution over
// the drive table, the event log, and the per-file reset routines that
// HeadlessReset calls.
#ifndef SFX_PLATFORM_HEADLESS_HEADLESS_INTERNAL_H
#define SFX_PLATFORM_HEADLESS_HEADLESS_INTERNAL_H

#include <string>

#include "platform/headless/headless_api.h"

namespace headless {

enum Device { DEVICE_NONE, DEVICE_NUL, DEVICE_OTHER };

struct ResolvedPath {
  int drive = -1;           // 0 for A: ... 25 for Z:
  std::string windows;      // full path in drive form, "X:\a\b" ("X:\" for the root)
  std::string host;         // host path (UTF-8), case-matched where the entry exists
  std::string lastName;     // last component as written (empty for a root)
  bool exists = false;      // the host entry was there when the path was resolved
  bool validNames = false;  // no component holds a character Windows refuses in names
  // The path as given or in full is longer than the ANSI calls take
  // (MAX_PATH characters with the terminating NUL).
  bool tooLong = false;
  // The last component names a DOS device (CON, PRN, AUX, NUL, COM1-COM9,
  // LPT1-LPT9, COM and LPT with a superscript 1 to 3, with any extension)
  // in a folder that exists; deviceName is
  // the device's name as written, without extension.
  Device device = DEVICE_NONE;
  std::string deviceName;
};

// Resolves a Windows path (absolute, drive-relative, rooted or relative to
// the current directory; either separator) through the drive table. False
// for an empty path, a network path or an unmapped drive.
bool ResolvePath(const char* windowsPath, ResolvedPath* out);

// Names in the ANSI code page (GetACP) to the host's UTF-8 and back, and
// the form in which two host names are equal when Windows takes them as
// the same name (case folded).
std::string AnsiToHost(const std::string& ansi);
std::string HostToAnsi(const std::string& host);
std::string FoldName(const std::string& host);
// Set while a wide call runs: its names are UTF-8 already, and the two
// conversions above pass them through unchanged.
extern bool WideCall;
// UTF-8 and UTF-16; a byte that starts no well-formed sequence (or a lone
// surrogate) becomes U+FFFD, as Windows converts without flags.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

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
