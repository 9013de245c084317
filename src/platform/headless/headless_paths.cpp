// Paths of the headless platform: the drive table that maps drive letters to
// host folders, resolution of Windows paths to host paths, the current
// directory (kept in Windows form), the module's own path and command line.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace headless {
namespace {

struct Drive {
  std::string folder;  // absolute host folder without a trailing slash ("/" for the root)
  UINT type = DRIVE_NO_ROOT_DIR;
};

Drive Drives[26];
std::string CurrentDir;     // Windows form; empty until first needed
std::string ImageHostPath;  // host path of the program's image
std::string CommandLine;
std::vector<char> CommandLineCopy;  // the writable text GetCommandLineA answers
std::string WindowsDir;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// Splits on either separator and folds "." and ".." lexically; ".." never
// climbs above the root. As Windows does, trailing dots and blanks of a
// name are dropped ("a.txt." is "a.txt").
void AppendComponents(const std::string& path, std::vector<std::string>* parts) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) end++;
    std::string part = path.substr(start, end - start);
    if (part != "." && part != "..") {
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    }
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->push_back(part);
    }
    start = end + 1;
  }
}

std::string HostWorkingDir() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return "/";
  return buffer;
}

std::string NormalizeHost(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') absolute = HostWorkingDir() + "/" + absolute;
  std::vector<std::string> parts;
  // Only slashes separate on the host.
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool HostToWindows(const std::string& hostPath, std::string* out) {
  std::string path = NormalizeHost(hostPath);
  int best = -1;
  size_t bestLength = 0;
  for (int drive = 0; drive < 26; drive++) {
    const std::string& folder = Drives[drive].folder;
    if (folder.empty()) continue;
    bool covers = folder == "/" || path == folder ||
                  (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
    if (covers && (best < 0 || folder.size() > bestLength)) {
      best = drive;
      bestLength = folder.size();
    }
  }
  if (best < 0) return false;
  std::string rest = Drives[best].folder == "/" ? path.substr(1) : path.substr(bestLength);
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  rest = HostToAnsi(rest);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  *out = std::string(1, (char)('A' + best)) + ":\\" + rest;
  return true;
}

const std::string& Cwd() {
  if (CurrentDir.empty() && !HostToWindows(HostWorkingDir(), &CurrentDir)) CurrentDir = "Z:\\";
  return CurrentDir;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Lookups keep two caches, as a file system's own caches would, so that a
// run creating thousands of files neither reads a folder again for every
// new name nor tests every component of every path:
//
// - Listings: per host folder, its names by their case-folded form (the
//   first in reading order wins). Each listed folder is watched through
//   inotify, and the queued events are applied before every lookup that a
//   listing answers: a name made (by this process or any other) is added, a
//   name taken away drops the listing, and a folder that goes or moves drops
//   its own. The kernel queues an event as the change is made, so a listing
//   is never older than the lookup. A folder that cannot be watched is read
//   for the one lookup and not kept.
// - ResolvedFolders: Windows folder paths (as written) already found on the
//   host. A cached folder that has gone or stopped being a folder is noticed
//   when a lookup inside it misses and its listing cannot be had; then both
//   caches are dropped and the path is resolved again component by component.
//   Remapping a drive drops them too.
struct Listing {
  int watch = -1;
  std::unordered_map<std::string, std::string> names;  // FoldName -> stored
};

const size_t CACHE_LIMIT = 8192;                    // entries of either cache before it starts over
std::unordered_map<std::string, Listing> Listings;  // by host folder
std::unordered_map<int, std::string> WatchedFolders;           // watch -> host folder
std::unordered_map<std::string, std::string> ResolvedFolders;  // Windows form -> host
int Watcher = -1;                                              // the inotify instance, when open

const uint32_t WATCH_EVENTS = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;

void ForgetListings() {
  if (Watcher >= 0) close(Watcher);  // closing drops every watch with it
  Watcher = -1;
  Listings.clear();
  WatchedFolders.clear();
}

void DropListing(const std::string& folder) {
  auto known = Listings.find(folder);
  if (known == Listings.end()) return;
  if (known->second.watch >= 0) {
    inotify_rm_watch(Watcher, known->second.watch);
    WatchedFolders.erase(known->second.watch);
  }
  Listings.erase(known);
}

// Applies the changes queued since the last call to the listings.
void TakeEvents() {
  if (Watcher < 0) return;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t size = read(Watcher, buffer, sizeof buffer);
    if (size <= 0) {
      if (size < 0 && errno == EINTR) continue;
      if (size < 0 && errno != EAGAIN) ForgetListings();  // the events are lost: trust nothing
      return;
    }
    for (ssize_t at = 0; at < size;) {
      const struct inotify_event* event = (const struct inotify_event*)(buffer + at);
      at += sizeof *event + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        ForgetListings();
        return;
      }
      auto watched = WatchedFolders.find(event->wd);
      if (watched == WatchedFolders.end()) continue;  // a watch already removed
      Listing& listing = Listings[watched->second];
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len) {
        listing.names.emplace(FoldName(event->name), event->name);
      } else {
        // A name gone may have hidden a case variant behind it, and a folder
        // gone or moved has no listing at its path: read again when needed.
        DropListing(watched->second);
      }
    }
  }
}

// The listing of `folder`, read now when there is none; null when the folder
// cannot be read (missing, not a folder, no permission). `single` holds a
// listing that cannot be kept.
const Listing* ListingOf(const std::string& folder, Listing* single) {
  TakeEvents();
  auto known = Listings.find(folder);
  if (known != Listings.end()) return &known->second;
  if (Watcher < 0) Watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Watched before it is read: whatever changes while reading shows as an
  // event as well.
  int watch = Watcher >= 0 ? inotify_add_watch(Watcher, folder.c_str(), WATCH_EVENTS) : -1;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    if (watch >= 0 && !WatchedFolders.count(watch)) inotify_rm_watch(Watcher, watch);
    return nullptr;
  }
  Listing* listing = single;
  // The same folder under two host paths has one watch: only the first path
  // keeps its listing.
  if (watch >= 0 && !WatchedFolders.count(watch)) {
    if (Listings.size() >= CACHE_LIMIT) ForgetListings();
    if (Watcher >= 0) {
      listing = &Listings[folder];
      listing->watch = watch;
      WatchedFolders[watch] = folder;
    }
  }
  listing->names.clear();
  while (struct dirent* entry = readdir(dir))
    listing->names.emplace(FoldName(entry->d_name), entry->d_name);
  closedir(dir);
  return listing;
}

enum Match { MATCH_NONE, MATCH_ENTRY, MATCH_NO_FOLDER };

// The host entry in `folder` named `name` (host form): the exact name when
// it exists, else the first entry equal to it without regard to case, else
// the name as written. MATCH_NO_FOLDER: `folder` itself is missing or no
// folder. A folder without a listing is asked for the exact name first, so
// that reading one file lists no folder.
Match MatchEntry(const std::string& folder, const std::string& name, std::string* found) {
  *found = name;
  struct stat info;
  if (!Listings.count(folder) && lstat(Join(folder, name).c_str(), &info) == 0) return MATCH_ENTRY;
  Listing single;
  const Listing* listing = ListingOf(folder, &single);
  if (!listing) return MATCH_NO_FOLDER;
  auto entry = listing->names.find(FoldName(name));
  if (entry == listing->names.end()) return MATCH_NONE;
  // The host may hold the exact name beside the case variant listed first.
  if (entry->second != name && lstat(Join(folder, name).c_str(), &info) != 0)
    *found = entry->second;
  return MATCH_ENTRY;
}

void ForgetLookups() {
  ForgetListings();
  ResolvedFolders.clear();
}

// The DOS device a last component names, as Windows finds it: the name up
// to the first dot or colon, without trailing blanks, is CON, PRN, AUX, NUL,
// COMn or LPTn in any case, where n is a digit from 1 to 9 or one of the
// superscripts U+00B9, U+00B2 and U+00B3 (taken as 1 to 3; compared in the
// host's UTF-8, whatever code page or wide call gave the name).
Device DeviceOf(const std::string& component, std::string* name) {
  size_t end = component.find_first_of(".:");
  if (end == std::string::npos) end = component.size();
  while (end > 0 && component[end - 1] == ' ') end--;
  std::string base = component.substr(0, end);
  std::string upper = base;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  }
  Device device = DEVICE_NONE;
  if (upper == "NUL") {
    device = DEVICE_NUL;
  } else if (upper == "CON" || upper == "PRN" || upper == "AUX") {
    device = DEVICE_OTHER;
  } else if (upper.size() > 3 &&
             (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0)) {
    std::string number = AnsiToHost(upper.substr(3));
    if ((number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
        number == "\xC2\xB2" || number == "\xC2\xB3")
      device = DEVICE_OTHER;
  }
  if (device != DEVICE_NONE) *name = base;
  return device;
}

bool IsFolder(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Store(const std::string& text, char* buffer, size_t size) {
  if (text.size() + 1 > size) return false;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

const std::string& DriveFolder(int drive) { return Drives[drive].folder; }
UINT DriveType(int drive) {
  return Drives[drive].folder.empty() ? DRIVE_NO_ROOT_DIR : Drives[drive].type;
}

int ParseDriveRoot(const char* root) {
  if (!root) return -1;
  int drive = DriveIndex(root[0]);
  if (drive < 0 || root[1] != ':') return -1;
  if (root[2] == 0 || (IsSeparator(root[2]) && root[3] == 0)) return drive;
  return -1;
}

bool ResolvePath(const char* windowsPath, ResolvedPath* out) {
  if (!windowsPath || !*windowsPath) return false;
  std::string path = windowsPath;
  if (IsSeparator(path[0]) && path.size() > 1 && IsSeparator(path[1]))
    return false;  // network path
  const std::string& cwd = Cwd();
  int drive;
  std::vector<std::string> parts;
  if (path.size() >= 2 && path[1] == ':' && DriveIndex(path[0]) >= 0) {
    drive = DriveIndex(path[0]);
    std::string rest = path.substr(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      // Drive-relative: against the current directory when it is on that drive.
      if (DriveIndex(cwd[0]) == drive) AppendComponents(cwd.substr(3), &parts);
    }
    AppendComponents(rest, &parts);
  } else if (IsSeparator(path[0])) {
    drive = DriveIndex(cwd[0]);
    AppendComponents(path, &parts);
  } else {
    drive = DriveIndex(cwd[0]);
    AppendComponents(cwd.substr(3), &parts);
    AppendComponents(path, &parts);
  }
  if (drive < 0 || Drives[drive].folder.empty()) return false;
  out->drive = drive;
  out->windows = std::string(1, (char)('A' + drive)) + ":\\";
  std::vector<size_t> ends;  // end of each component's text in out->windows
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out->windows += "\\";
    out->windows += parts[i];
    ends.push_back(out->windows.size());
  }
  // The deepest folder of the path already found, then the rest one
  // component at a time.
  size_t folders = parts.empty() ? 0 : parts.size() - 1;
  size_t next = 0;
  out->host = Drives[drive].folder;
  std::string key = out->windows;  // cut shorter for each probe, never grown
  for (size_t i = folders; i > 0; i--) {
    key.resize(ends[i - 1]);
    auto cached = ResolvedFolders.find(key);
    if (cached != ResolvedFolders.end()) {
      out->host = cached->second;
      next = i;
      break;
    }
  }
  out->exists = parts.empty();
  for (size_t i = next; i < parts.size(); i++) {
    std::string name;
    Match match = MatchEntry(out->host, AnsiToHost(parts[i]), &name);
    if (match == MATCH_NO_FOLDER && i == next && next > 0) {
      // The cached folder has gone: look everything up again.
      ForgetLookups();
      return ResolvePath(windowsPath, out);
    }
    out->host = Join(out->host, name);
    if (i + 1 == parts.size()) {
      out->exists = match == MATCH_ENTRY;
    } else if (match == MATCH_ENTRY) {
      if (ResolvedFolders.size() >= CACHE_LIMIT) ResolvedFolders.clear();
      ResolvedFolders[out->windows.substr(0, ends[i])] = out->host;
    }
  }
  out->lastName = parts.empty() ? std::string() : parts.back();
  out->tooLong = strlen(windowsPath) >= MAX_PATH || out->windows.size() >= MAX_PATH;
  out->device = DEVICE_NONE;
  out->deviceName.clear();
  if (!parts.empty()) {
    std::string name;
    Device device = DeviceOf(parts.back(), &name);
    size_t slash = out->host.rfind('/');
    if (device != DEVICE_NONE && IsFolder(slash == 0 ? "/" : out->host.substr(0, slash))) {
      out->device = device;
      out->deviceName = name;
    }
  }
  // A device's name may end in a colon ("NUL:"); its folders may not.
  size_t checked = out->device == DEVICE_NONE ? parts.size() : parts.size() - 1;
  out->validNames = true;
  for (size_t i = 0; i < checked; i++) {
    for (unsigned char c : parts[i]) {
      if (c < 0x20 || strchr("<>:\"|?*", c)) out->validNames = false;
    }
  }
  return true;
}

void ResetPaths() {
  ForgetLookups();
  for (Drive& drive : Drives) drive = Drive();
  Drives['Z' - 'A'].folder = "/";
  Drives['Z' - 'A'].type = DRIVE_FIXED;
  CurrentDir.clear();
  ImageHostPath.clear();
  CommandLine.clear();
  CommandLineCopy.clear();
  WindowsDir = "C:\\WINDOWS";
}

}  // namespace headless

using namespace headless;

// --- Controls ---------------------------------------------------------------

void HeadlessSetImagePath(const char* hostPath) { ImageHostPath = hostPath ? hostPath : ""; }

void HeadlessSetCommandLine(const char* commandLine) {
  CommandLine = commandLine ? commandLine : "";
  CommandLineCopy.clear();
}

int HeadlessMapDrive(char letter, const char* hostFolder, UINT driveType) {
  int drive = DriveIndex(letter);
  if (drive < 0) return 0;
  if (!hostFolder || !*hostFolder) {
    Drives[drive] = Drive();
    ForgetLookups();
    return 1;
  }
  Drives[drive].folder = NormalizeHost(hostFolder);
  Drives[drive].type = driveType;
  ForgetLookups();
  return 1;
}

int HeadlessHostPath(const char* windowsPath, char* hostPath, size_t size) {
  ResolvedPath resolved;
  return ResolvePath(windowsPath, &resolved) && Store(resolved.host, hostPath, size);
}

int HeadlessWindowsPath(const char* hostPath, char* windowsPath, size_t size) {
  std::string text;
  return hostPath && HostToWindows(hostPath, &text) && Store(text, windowsPath, size);
}

void HeadlessSetWindowsDirectory(const char* windowsPath) {
  WindowsDir = windowsPath ? windowsPath : "";
}

// --- Windows operations -----------------------------------------------------

LPSTR WINAPI GetCommandLineA(void) {
  if (CommandLineCopy.empty())
    CommandLineCopy.assign(CommandLine.c_str(), CommandLine.c_str() + CommandLine.size() + 1);
  return CommandLineCopy.data();
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName) return NULL;  // no other module is loaded
  return (HMODULE)(uintptr_t)0x400000;
}

// Answers the length copied; a buffer that is too small gets the path cut
// to nSize - 1 characters and the answer nSize.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  (void)hModule;
  std::string path;
  if (ImageHostPath.empty() || !HostToWindows(ImageHostPath, &path) || nSize == 0) return 0;
  if (path.size() + 1 > nSize) {
    memcpy(lpFilename, path.c_str(), nSize - 1);
    lpFilename[nSize - 1] = 0;
    return nSize;
  }
  memcpy(lpFilename, path.c_str(), path.size() + 1);
  return (DWORD)path.size();
}

// The current directory keeps a closing backslash within MAX_PATH, so a
// folder path may have MAX_PATH - 2 characters.
BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
  ResolvedPath resolved;
  if (!ResolvePath(lpPathName, &resolved) || !resolved.validNames || resolved.tooLong ||
      resolved.windows.size() > MAX_PATH - 2) {
    return FALSE;
  }
  struct stat info;
  if (stat(resolved.host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FALSE;
  CurrentDir = resolved.windows;
  return TRUE;
}

// Answers the length without the terminator, or the size needed (with it)
// when the buffer is too small.
DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  const std::string& cwd = Cwd();
  if (!lpBuffer || cwd.size() + 1 > nBufferLength) return (DWORD)cwd.size() + 1;
  memcpy(lpBuffer, cwd.c_str(), cwd.size() + 1);
  return (DWORD)cwd.size();
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  if (!lpBuffer || WindowsDir.size() + 1 > uSize) return (UINT)WindowsDir.size() + 1;
  memcpy(lpBuffer, WindowsDir.c_str(), WindowsDir.size() + 1);
  return (UINT)WindowsDir.size();
}

UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
  int drive = lpRootPathName ? ParseDriveRoot(lpRootPathName) : DriveIndex(Cwd()[0]);
  if (drive < 0) return DRIVE_NO_ROOT_DIR;
  return DriveType(drive);
}
