// Files of the headless platform: a table of HFILE handles over host file
// descriptors, file lookup and folder creation, volume labels, and the DOS
// and FILETIME conversions with the host's time zone (TZ) at its current
// offset from UTC.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace headless {
namespace {

// Bytes of a reading handle's file read ahead: `length` bytes from file
// offset `start`.
struct ReadBlock {
  std::vector<char> bytes;  // READ_AHEAD bytes once the block is first filled
  off_t start = 0;
  size_t length = 0;
};

// An open HFILE. Handles opened only for reading read ahead: the file is
// read READ_AHEAD bytes at a time and small reads are served from those
// blocks, so the archive's many small reads and short seeks cost no system
// call each. Two blocks are kept, the one used last and the one before:
// extraction takes turns between a local header with its data and the
// central directory, and each of the two stays in its block. Such a handle
// reads with pread at `position`, where the program stands; the
// descriptor's own offset is not used.
struct Handle {
  int fd = -1;
  bool readAhead = false;
  bool nullDevice = false;  // NUL, over the host's null device
  dev_t device = 0;
  ino_t inode = 0;
  off_t position = 0;  // reading handles: the program's position
  ReadBlock blocks[2];
  int lastBlock = 0;  // the block that served the last read
};

const size_t READ_AHEAD = 65536;

std::vector<Handle> OpenFds;        // slot i holds HFILE i + 1; fd -1 when free
long long WriteAllowance = -1;      // bytes _lwrite may still write; -1 = no limit
int ReadCalls, WriteCalls;          // _lread and _lwrite calls since the reset
HeadlessFileObserver FileObserver;  // a test's watch on the file calls, or none
time_t FixedNow = 0;                // the clock the time conversions read; 0 = the host's
// The host path of a file another program holds open (HeadlessHoldFile), and
// whether it was deleted while held.
std::string HeldFile;
bool HeldDeletePending = false;

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
const long long EPOCH_DIFFERENCE_100NS = 116444736000000000LL;

Handle* HandleOf(HFILE file) {
  if (file < 1 || (size_t)file > OpenFds.size() || OpenFds[file - 1].fd < 0) return nullptr;
  return &OpenFds[file - 1];
}

// Forgets the bytes read ahead.
void DropReadAhead(Handle* handle) {
  for (ReadBlock& block : handle->blocks) block.length = 0;
}

// Another handle changing a file makes what the reading handles of the same
// file read ahead stale. A handle whose file this process created has no
// identity (device and inode 0) until another handle is opened: till then
// no other handle can be of the same file.
void FileChanged(const Handle& writer) {
  if (writer.device == 0 && writer.inode == 0) return;
  for (Handle& other : OpenFds) {
    if (&other != &writer && other.fd >= 0 && other.readAhead && other.device == writer.device &&
        other.inode == writer.inode) {
      DropReadAhead(&other);
    }
  }
}

HFILE AddHandle(Handle handle) {
  for (size_t i = 0; i < OpenFds.size(); i++) {
    if (OpenFds[i].fd < 0) {
      OpenFds[i] = std::move(handle);
      return (HFILE)(i + 1);
    }
  }
  OpenFds.push_back(std::move(handle));
  return (HFILE)OpenFds.size();
}

// Windows keeps the read-only attribute on the host as a file without any
// write permission (as Wine does).
bool IsReadOnly(const struct stat& info) { return !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)); }

HFILE OpenHost(const char* path, int flags, mode_t mode) {
  ResolvedPath resolved;
  if (!ResolvePath(path, &resolved) || resolved.lastName.empty() || !resolved.validNames ||
      resolved.tooLong) {
    return HFILE_ERROR;
  }
  Handle handle;
  handle.readAhead = (flags & O_ACCMODE) == O_RDONLY;
  if (resolved.device != DEVICE_NONE) {
    // NUL takes every write and reads as empty; the other devices are
    // ports and the console, which the system never has.
    if (resolved.device != DEVICE_NUL) return HFILE_ERROR;
    handle.fd = open("/dev/null", (flags & O_ACCMODE) | O_CLOEXEC);
    if (handle.fd < 0) return HFILE_ERROR;
    handle.nullDevice = true;
    return AddHandle(std::move(handle));
  }
  struct stat info;
  if (resolved.exists && (flags & O_ACCMODE) != O_RDONLY &&
      stat(resolved.host.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsReadOnly(info)) {
    // Refused whoever runs the process: the host's root may write there,
    // Windows' administrator may not.
    return HFILE_ERROR;
  }
  if (!resolved.exists && (flags & O_CREAT)) {
    // A name found missing is created outright: a new file is a regular
    // file and no other handle's, so it needs no further look.
    handle.fd = open(resolved.host.c_str(), flags | O_EXCL | O_CLOEXEC, mode);
    if (handle.fd >= 0) return AddHandle(std::move(handle));
    if (errno != EEXIST) return HFILE_ERROR;
  }
  handle.fd = open(resolved.host.c_str(), flags | O_CLOEXEC, mode);
  if (handle.fd < 0) return HFILE_ERROR;
  if (fstat(handle.fd, &info) != 0 || S_ISDIR(info.st_mode)) {  // folders are not files on Windows
    close(handle.fd);
    return HFILE_ERROR;
  }
  handle.device = info.st_dev;
  handle.inode = info.st_ino;
  for (Handle& other : OpenFds) {
    if (other.fd >= 0 && other.device == 0 && other.inode == 0 && fstat(other.fd, &info) == 0) {
      other.device = info.st_dev;
      other.inode = info.st_ino;
    }
  }
  HFILE file = AddHandle(std::move(handle));
  if (flags & O_TRUNC) FileChanged(OpenFds[file - 1]);
  return file;
}

long long FileTimeValue(const FILETIME* time) {
  return (long long)(((unsigned long long)time->dwHighDateTime << 32) | time->dwLowDateTime);
}

void SetFileTimeValue(FILETIME* time, long long value) {
  time->dwLowDateTime = (DWORD)((unsigned long long)value & 0xFFFFFFFFu);
  time->dwHighDateTime = (DWORD)((unsigned long long)value >> 32);
}

void ToFileTime(const struct timespec& when, FILETIME* out) {
  SetFileTimeValue(
      out, (long long)when.tv_sec * 10000000LL + when.tv_nsec / 100 + EPOCH_DIFFERENCE_100NS);
}

struct timespec ToTimespec(const FILETIME* time) {
  long long value = FileTimeValue(time) - EPOCH_DIFFERENCE_100NS;
  long long seconds = value / 10000000LL;
  long long rest = value % 10000000LL;
  if (rest < 0) {
    rest += 10000000LL;
    seconds--;
  }
  struct timespec out;
  out.tv_sec = (time_t)seconds;
  out.tv_nsec = (long)(rest * 100);
  return out;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  year -= month <= 2;
  long long era = (year >= 0 ? year : year - 399) / 400;
  unsigned yearOfEra = (unsigned)(year - era * 400);
  unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + (long long)dayOfEra - 719468;
}

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A search: the entry found last, and for a pattern the host names of the
// folder's further matches, in the order the host lists them.
struct FindState {
  WIN32_FIND_DATAA data;
  std::string folder;
  std::vector<std::string> rest;
};

DWORD LastError = 0;  // GetLastError

// `name` is the host's name of the entry. A host symbolic link is what
// Windows calls a reparse point (a symbolic link or junction): it carries
// that attribute besides those of its target, and a dangling one is found
// as a file.
bool FillFindData(const std::string& hostPath, const std::string& name, WIN32_FIND_DATAA* data) {
  struct stat info;
  bool link = lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  if (stat(hostPath.c_str(), &info) != 0) {
    if (!link) return false;
    memset(&info, 0, sizeof info);
    info.st_mode = S_IFREG | S_IWUSR;
  }
  memset(data, 0, sizeof *data);
  if (link) data->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
  if (S_ISDIR(info.st_mode)) {
    data->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    data->dwFileAttributes |= FILE_ATTRIBUTE_ARCHIVE;
    data->nFileSizeLow = (DWORD)((unsigned long long)info.st_size & 0xFFFFFFFFu);
    data->nFileSizeHigh = (DWORD)((unsigned long long)info.st_size >> 32);
  }
  if (IsReadOnly(info)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (name.size() > 1 && name[0] == '.') data->dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  ToFileTime(info.st_mtim, &data->ftLastWriteTime);
  ToFileTime(info.st_atim, &data->ftLastAccessTime);
  ToFileTime(info.st_mtim, &data->ftCreationTime);
  snprintf(data->cFileName, sizeof data->cFileName, "%s", HostToAnsi(name).c_str());
  return true;
}

// The offset of local time from UTC now, in seconds (east positive): the
// conversions between local and UTC file times use it for every date, as
// Windows does, whatever the rules were on the converted date.
long long CurrentOffset() {
  time_t now = FixedNow ? FixedNow : time(nullptr);
  struct tm fields;
  if (!localtime_r(&now, &fields)) return 0;
  return fields.tm_gmtoff;
}

// Adds `seconds` to a file time; false when the result leaves the range.
bool ShiftFileTime(const FILETIME* in, long long seconds, FILETIME* out) {
  long long value = FileTimeValue(in);
  long long shifted = value + seconds * 10000000LL;
  if (value < 0 || shifted < 0) return false;
  SetFileTimeValue(out, shifted);
  return true;
}

}  // namespace

void ResetFiles() {
  for (const Handle& handle : OpenFds) {
    if (handle.fd >= 0) close(handle.fd);
  }
  OpenFds.clear();
  FileObserver = nullptr;
  WriteAllowance = -1;
  ReadCalls = 0;
  WriteCalls = 0;
  FixedNow = 0;
  HeldFile.clear();
  HeldDeletePending = false;
}

}  // namespace headless

using namespace headless;

int HeadlessOpenFiles() {
  int count = 0;
  for (const Handle& handle : OpenFds) count += handle.fd >= 0;
  return count;
}

void HeadlessFailWritesAfter(long long bytes) { WriteAllowance = bytes; }

void HeadlessFileCalls(int* reads, int* writes) {
  *reads = ReadCalls;
  *writes = WriteCalls;
}

void HeadlessSetClock(time_t now) { FixedNow = now; }

// --- Handles ------------------------------------------------------------------

// Share modes have no host counterpart and are ignored.
HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite) {
  int access = iReadWrite & 3;
  int flags = access == OF_WRITE ? O_WRONLY : access == OF_READWRITE ? O_RDWR : O_RDONLY;
  return OpenHost(lpPathName, flags, 0);
}

// Creates or truncates; attribute 1 (read-only) makes the file read-only.
// The local time of the host's clock (or of the clock the tests fixed).
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  time_t now = FixedNow ? FixedNow : time(nullptr);
  struct tm fields;
  memset(lpSystemTime, 0, sizeof *lpSystemTime);
  if (!localtime_r(&now, &fields)) return;
  lpSystemTime->wYear = (WORD)(fields.tm_year + 1900);
  lpSystemTime->wMonth = (WORD)(fields.tm_mon + 1);
  lpSystemTime->wDayOfWeek = (WORD)fields.tm_wday;
  lpSystemTime->wDay = (WORD)fields.tm_mday;
  lpSystemTime->wHour = (WORD)fields.tm_hour;
  lpSystemTime->wMinute = (WORD)fields.tm_min;
  lpSystemTime->wSecond = (WORD)fields.tm_sec;
}

HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute) {
  mode_t mode = (iAttribute & 1) ? 0444 : 0666;
  HFILE file = OpenHost(lpPathName, O_RDWR | O_CREAT | O_TRUNC, mode);
  if (FileObserver)
    FileObserver({HEADLESS_FILE_CREATE, file, nullptr, 0, 0, 0, HEADLESS_NO_POSITION, file});
  return file;
}

// Reads with read(2) until the count is there or the file ends.
static UINT ReadFully(int fd, char* buffer, UINT uBytes) {
  UINT done = 0;
  while (done < uBytes) {
    ssize_t got = read(fd, buffer + done, uBytes - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return (UINT)HFILE_ERROR;
    if (got == 0) break;
    done += (UINT)got;
  }
  return done;
}

// ReadFully at file offset `offset`, leaving the descriptor's offset alone.
static UINT ReadFullyAt(int fd, char* buffer, UINT uBytes, off_t offset) {
  UINT done = 0;
  while (done < uBytes) {
    ssize_t got = pread(fd, buffer + done, uBytes - done, offset + (off_t)done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return (UINT)HFILE_ERROR;
    if (got == 0) break;
    done += (UINT)got;
  }
  return done;
}

// The block that holds bytes at the handle's position, or none.
static ReadBlock* BlockAtPosition(Handle* handle) {
  for (ReadBlock& block : handle->blocks) {
    if (handle->position >= block.start && handle->position < block.start + (off_t)block.length)
      return &block;
  }
  return nullptr;
}

static UINT ReadHandle(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
  ReadCalls++;
  Handle* handle = HandleOf(hFile);
  if (!handle) return (UINT)HFILE_ERROR;
  if (!handle->readAhead) return ReadFully(handle->fd, (char*)lpBuffer, uBytes);
  char* out = (char*)lpBuffer;
  UINT done = 0;
  while (done < uBytes) {
    ReadBlock* block = BlockAtPosition(handle);
    if (!block) {
      // A large read (an entry's data) goes straight to the caller for what
      // the blocks do not hold: reading ahead would copy every byte once more,
      // and the reads would stay out of step with the blocks.
      UINT wanted = uBytes - done;
      if (uBytes >= READ_AHEAD / 2) {
        UINT got = ReadFullyAt(handle->fd, out + done, wanted, handle->position);
        if (got == (UINT)HFILE_ERROR) {
          DropReadAhead(handle);
          return (UINT)HFILE_ERROR;
        }
        handle->position += got;
        return done + got;
      }
      // The block used less recently takes the new bytes.
      block = &handle->blocks[1 - handle->lastBlock];
      if (block->bytes.empty()) block->bytes.resize(READ_AHEAD);
      UINT got = ReadFullyAt(handle->fd, block->bytes.data(), (UINT)READ_AHEAD, handle->position);
      if (got == (UINT)HFILE_ERROR) {
        DropReadAhead(handle);
        return (UINT)HFILE_ERROR;
      }
      block->start = handle->position;
      block->length = got;
      if (got == 0) break;  // the end of the file
    }
    handle->lastBlock = (int)(block - handle->blocks);
    size_t offset = (size_t)(handle->position - block->start);
    size_t take = block->length - offset;
    if (take > uBytes - done) take = uBytes - done;
    memcpy(out + done, block->bytes.data() + offset, take);
    handle->position += (off_t)take;
    done += (UINT)take;
  }
  return done;
}

// A count of 0 truncates the file at the current position, as on Windows.
static UINT WriteHandle(HFILE hFile, LPCSTR lpBuffer, UINT uBytes) {
  WriteCalls++;
  Handle* handle = HandleOf(hFile);
  if (!handle) return (UINT)HFILE_ERROR;
  if (handle->readAhead) return (UINT)HFILE_ERROR;  // opened for reading only
  int fd = handle->fd;
  FileChanged(*handle);
  if (uBytes == 0) {
    off_t here = lseek(fd, 0, SEEK_CUR);
    return here >= 0 && ftruncate(fd, here) == 0 ? 0 : (UINT)HFILE_ERROR;
  }
  UINT wanted = uBytes;
  if (WriteAllowance >= 0 && (long long)wanted > WriteAllowance) wanted = (UINT)WriteAllowance;
  UINT done = 0;
  while (done < wanted) {
    ssize_t put = write(fd, lpBuffer + done, wanted - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += (UINT)put;
  }
  if (WriteAllowance >= 0) WriteAllowance -= done;
  if (done == 0) return (UINT)HFILE_ERROR;  // nothing fitted, or the write failed
  return done;
}

// Moves the handle's position; answers the new position, or -1 when the
// handle is not open, the origin is unknown or the target is negative.
static long long SeekHandle64(HFILE hFile, long long lOffset, int iOrigin) {
  Handle* handle = HandleOf(hFile);
  if (!handle || iOrigin < FILE_BEGIN || iOrigin > FILE_END) return -1;
  if (handle->readAhead) {
    // The position alone moves; a move to where the file's bytes are read
    // ahead costs no system call.
    off_t base = 0;
    if (iOrigin == FILE_CURRENT) {
      base = handle->position;
    } else if (iOrigin == FILE_END) {
      struct stat info;
      if (fstat(handle->fd, &info) != 0) return -1;
      base = info.st_size;
    }
    off_t target = base + (off_t)lOffset;
    if (target < 0) return -1;
    handle->position = target;
    return target;
  }
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t position = lseek(handle->fd, (off_t)lOffset, whence[iOrigin]);
  if (position < 0) return -1;
  return position;
}

static LONG SeekHandle(HFILE hFile, LONG lOffset, int iOrigin) {
  long long position = SeekHandle64(hFile, lOffset, iOrigin);
  // Without a high part Windows answers positions up to 4 GiB - 1, the
  // upper half as negative values.
  if (position < 0 || position > 0xFFFFFFFFLL) return HFILE_ERROR;
  return (LONG)(DWORD)position;
}

static HFILE CloseHandle16(HFILE hFile) {
  Handle* handle = HandleOf(hFile);
  if (!handle) return HFILE_ERROR;
  int fd = handle->fd;
  *handle = Handle();
  return close(fd) == 0 ? 0 : HFILE_ERROR;
}

// The calls the system makes, each told to the observer when a test set one.

static uint32_t PositionOf(HFILE hFile) { return (uint32_t)SeekHandle(hFile, 0, FILE_CURRENT); }

UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
  if (!FileObserver) return ReadHandle(hFile, lpBuffer, uBytes);
  uint32_t before = PositionOf(hFile);
  UINT got = ReadHandle(hFile, lpBuffer, uBytes);
  FileObserver({HEADLESS_FILE_READ, hFile, lpBuffer, uBytes, 0, 0, before, (LONG)got});
  return got;
}

UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes) {
  if (!FileObserver) return WriteHandle(hFile, lpBuffer, uBytes);
  uint32_t before = PositionOf(hFile);
  UINT written = WriteHandle(hFile, lpBuffer, uBytes);
  FileObserver({HEADLESS_FILE_WRITE, hFile, lpBuffer, uBytes, 0, 0, before, (LONG)written});
  return written;
}

LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
  if (!FileObserver) return SeekHandle(hFile, lOffset, iOrigin);
  uint32_t before = PositionOf(hFile);
  LONG position = SeekHandle(hFile, lOffset, iOrigin);
  FileObserver({HEADLESS_FILE_SEEK, hFile, nullptr, 0, lOffset, iOrigin, before, position});
  return position;
}

// The high part makes the offset a signed 64-bit value and receives the
// upper half of the position; a failure answers INVALID_SET_FILE_POINTER
// with the high part -1, so that the whole answer matches no position.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod) {
  HFILE file = (HFILE)(intptr_t)hFile;
  long long offset = lpDistanceToMoveHigh
                         ? (long long)(((unsigned long long)(DWORD)*lpDistanceToMoveHigh << 32) |
                                       (DWORD)lDistanceToMove)
                         : (long long)lDistanceToMove;
  uint32_t before = FileObserver ? PositionOf(file) : 0;
  long long position = SeekHandle64(file, offset, (int)dwMoveMethod);
  if (!lpDistanceToMoveHigh && position > 0xFFFFFFFFLL) position = -1;
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = position < 0 ? -1 : (LONG)(position >> 32);
  DWORD low = position < 0 ? INVALID_SET_FILE_POINTER : (DWORD)position;
  if (FileObserver) {
    FileObserver({HEADLESS_FILE_SEEK, file, nullptr, 0, lDistanceToMove, (int)dwMoveMethod, before,
                  (LONG)low});
  }
  return low;
}

HFILE WINAPI _lclose(HFILE hFile) {
  if (FileObserver)
    FileObserver({HEADLESS_FILE_CLOSE, hFile, nullptr, 0, 0, 0, HEADLESS_NO_POSITION, 0});
  return CloseHandle16(hFile);
}

void HeadlessObserveFiles(HeadlessFileObserver observer) { FileObserver = observer; }

// --- Lookup and folders ---------------------------------------------------------

// Finds the entry the path names (the last component may hold * and ?);
// cFileName is its name as stored on the host.
HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  ResolvedPath resolved;
  if (!ResolvePath(lpFileName, &resolved) || resolved.lastName.empty() || resolved.tooLong) {
    return INVALID_HANDLE_VALUE;
  }
  if (resolved.device != DEVICE_NONE) {
    // A device is found in any folder that exists, as a file of no size
    // named as written without its extension.
    FindState* state = new FindState;
    memset(&state->data, 0, sizeof state->data);
    state->data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    snprintf(state->data.cFileName, sizeof state->data.cFileName, "%s",
             resolved.deviceName.c_str());
    *lpFindFileData = state->data;
    return state;
  }
  std::string folder = resolved.host.substr(0, resolved.host.rfind('/'));
  if (folder.empty()) folder = "/";
  std::string name = resolved.host.substr(resolved.host.rfind('/') + 1);
  bool pattern = resolved.lastName.find_first_of("*?") != std::string::npos;
  if (!pattern && !resolved.exists) return INVALID_HANDLE_VALUE;
  std::vector<std::string> matches;
  if (pattern) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return INVALID_HANDLE_VALUE;
    while (struct dirent* entry = readdir(dir)) {
      if (fnmatch(resolved.lastName.c_str(), HostToAnsi(entry->d_name).c_str(), FNM_CASEFOLD) ==
          0) {
        matches.push_back(entry->d_name);
      }
    }
    closedir(dir);
    if (matches.empty()) return INVALID_HANDLE_VALUE;
    name = matches.front();
    matches.erase(matches.begin());
  }
  std::string host = folder == "/" ? "/" + name : folder + "/" + name;
  FindState* state = new FindState;
  state->folder = folder;
  state->rest = matches;
  if (!FillFindData(host, name, &state->data)) {
    delete state;
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = state->data;
  return state;
}

// The next match of a pattern; entries that went away meanwhile are passed.
BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!hFindFile || hFindFile == INVALID_HANDLE_VALUE) return FALSE;
  FindState* state = (FindState*)hFindFile;
  while (!state->rest.empty()) {
    std::string name = state->rest.front();
    state->rest.erase(state->rest.begin());
    std::string host = state->folder == "/" ? "/" + name : state->folder + "/" + name;
    if (FillFindData(host, name, &state->data)) {
      *lpFindFileData = state->data;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (!hFindFile || hFindFile == INVALID_HANDLE_VALUE) return FALSE;
  delete (FindState*)hFindFile;
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  (void)lpSecurityAttributes;
  ResolvedPath resolved;
  if (!ResolvePath(lpPathName, &resolved) || resolved.lastName.empty() || !resolved.validNames ||
      resolved.tooLong) {
    return FALSE;
  }
  // Wine answers success for NUL and makes nothing; no other device can be
  // a folder.
  if (resolved.device != DEVICE_NONE) return resolved.device == DEVICE_NUL;
  if (mkdir(resolved.host.c_str(), 0777) == 0) return TRUE;
  LastError = errno == EEXIST   ? ERROR_ALREADY_EXISTS
              : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                : ERROR_ACCESS_DENIED;
  return FALSE;
}

DWORD WINAPI GetLastError(void) { return LastError; }

// An empty folder that is not read-only, or a link (of any target), which
// goes itself.
BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
  ResolvedPath resolved;
  struct stat info;
  if (!ResolvePath(lpPathName, &resolved) || resolved.lastName.empty() ||
      lstat(resolved.host.c_str(), &info) != 0) {
    return FALSE;
  }
  if (S_ISLNK(info.st_mode)) return unlink(resolved.host.c_str()) == 0;
  if (!S_ISDIR(info.st_mode) || IsReadOnly(info)) return FALSE;
  return rmdir(resolved.host.c_str()) == 0;
}

// Only the read-only bit has a host counterpart: the write permission. A
// link's own permissions are not the host's to change, so a link is left.
BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  ResolvedPath resolved;
  struct stat info;
  if (!ResolvePath(lpFileName, &resolved) || resolved.lastName.empty() ||
      lstat(resolved.host.c_str(), &info) != 0) {
    return FALSE;
  }
  if (S_ISLNK(info.st_mode)) return TRUE;
  mode_t mode = info.st_mode & 07777;
  mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
             ? mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)
             : mode | S_IWUSR;
  return chmod(resolved.host.c_str(), mode) == 0;
}

// A plain file, found through the drive table; a read-only one may be
// neither removed nor replaced, as on Windows. Host entries of other kinds
// (devices, pipes, sockets) are never removed or replaced.
static bool ResolveFile(LPCSTR path, ResolvedPath* resolved, bool writable) {
  struct stat info;
  if (!ResolvePath(path, resolved) || resolved->lastName.empty() || !resolved->validNames ||
      lstat(resolved->host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  return !writable || (info.st_mode & S_IWUSR);
}

// A held file is only marked: it goes when its holder lets it go.
BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  ResolvedPath resolved;
  // A link to a file (or to nothing) goes itself; a link to a folder is
  // removed as a folder, as on Windows.
  struct stat info;
  if (ResolvePath(lpFileName, &resolved) && !resolved.lastName.empty() &&
      lstat(resolved.host.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (stat(resolved.host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return FALSE;
    return unlink(resolved.host.c_str()) == 0;
  }
  if (!ResolveFile(lpFileName, &resolved, true)) return FALSE;
  if (resolved.host == HeldFile) return HeldDeletePending = true;
  return unlink(resolved.host.c_str()) == 0;
}

// Plain files only; without MOVEFILE_REPLACE_EXISTING an existing target
// fails, with it a target that is not a plain file or is read-only fails. A
// held file moves neither way, and its name stays taken.
static BOOL MovePlainFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  ResolvedPath from, to;
  if (!ResolveFile(lpExistingFileName, &from, false)) return FALSE;
  if (!ResolvePath(lpNewFileName, &to) || to.lastName.empty() || !to.validNames) return FALSE;
  if (from.host == HeldFile || to.host == HeldFile) return FALSE;
  struct stat info;
  if (lstat(to.host.c_str(), &info) == 0 &&
      (!(dwFlags & MOVEFILE_REPLACE_EXISTING) || !ResolveFile(lpNewFileName, &to, true))) {
    return FALSE;
  }
  return rename(from.host.c_str(), to.host.c_str()) == 0;
}

// Windows 95 and 98 have MoveFileEx only as a name: it always fails there
// (ERROR_CALL_NOT_IMPLEMENTED).
BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (GetVersion() & 0x80000000u) return FALSE;
  return MovePlainFile(lpExistingFileName, lpNewFileName, dwFlags);
}

BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  return MovePlainFile(lpExistingFileName, lpNewFileName, 0);
}

int HeadlessHoldFile(const char* windowsPath) {
  if (HeldDeletePending) unlink(HeldFile.c_str());
  HeldFile.clear();
  HeldDeletePending = false;
  if (!windowsPath) return 1;
  ResolvedPath resolved;
  if (!ResolveFile(windowsPath, &resolved, false)) return 0;
  HeldFile = resolved.host;
  return 1;
}

// The label is the first line of ".windows-label" in the drive's root
// folder (none: an empty label). A drive whose folder is missing has no disk.
BOOL WINAPI GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                  DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                  LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                  LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  int drive = ParseDriveRoot(lpRootPathName);
  if (drive < 0 || DriveFolder(drive).empty()) return FALSE;
  struct stat info;
  if (stat(DriveFolder(drive).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FALSE;
  std::string label;
  std::string labelPath =
      DriveFolder(drive) == "/" ? "/.windows-label" : DriveFolder(drive) + "/.windows-label";
  if (FILE* file = fopen(labelPath.c_str(), "rb")) {
    int c;
    while ((c = fgetc(file)) != EOF && c != '\n' && c != '\r') label += (char)c;
    fclose(file);
  }
  if (lpVolumeNameBuffer && nVolumeNameSize) {
    size_t count = label.size() < nVolumeNameSize - 1 ? label.size() : nVolumeNameSize - 1;
    memcpy(lpVolumeNameBuffer, label.data(), count);
    lpVolumeNameBuffer[count] = 0;
  }
  if (lpVolumeSerialNumber) *lpVolumeSerialNumber = 0x12345678u + (DWORD)drive;
  if (lpMaximumComponentLength) *lpMaximumComponentLength = 255;
  if (lpFileSystemFlags) *lpFileSystemFlags = 0;
  if (lpFileSystemNameBuffer && nFileSystemNameSize) {
    snprintf(lpFileSystemNameBuffer, nFileSystemNameSize, "%s", "FAT");
  }
  return TRUE;
}

// --- Times ------------------------------------------------------------------------

// DOS date: day bits 0-4, month 5-8, year - 1980 9-15; time: seconds / 2
// bits 0-4, minutes 5-10, hours 11-15. The FILETIME keeps the same wall
// clock reading (local time); impossible fields fail.
BOOL WINAPI DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, LPFILETIME lpFileTime) {
  unsigned day = wFatDate & 0x1F, month = (wFatDate >> 5) & 0x0F, year = 1980 + (wFatDate >> 9);
  unsigned seconds = (wFatTime & 0x1F) * 2, minutes = (wFatTime >> 5) & 0x3F,
           hours = wFatTime >> 11;
  static const unsigned char monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return FALSE;
  if (day > monthDays[month - 1] + (unsigned)(month == 2 && IsLeap(year))) return FALSE;
  if (hours > 23 || minutes > 59 || seconds > 59) return FALSE;
  long long total =
      DaysFromCivil(year, month, day) * 86400LL + hours * 3600 + minutes * 60 + seconds;
  SetFileTimeValue(lpFileTime, total * 10000000LL + EPOCH_DIFFERENCE_100NS);
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  return ShiftFileTime(lpLocalFileTime, -CurrentOffset(), lpFileTime);
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  return ShiftFileTime(lpFileTime, CurrentOffset(), lpLocalFileTime);
}

// Takes an HFILE made into a HANDLE; the creation time has no host
// counterpart and is ignored.
BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                        const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime) {
  (void)lpCreationTime;
  Handle* handle = HandleOf((HFILE)(intptr_t)hFile);
  if (!handle) return FALSE;
  if (handle->nullDevice) return TRUE;  // a device keeps no times
  int fd = handle->fd;
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lpLastAccessTime) times[0] = ToTimespec(lpLastAccessTime);
  if (lpLastWriteTime) times[1] = ToTimespec(lpLastWriteTime);
  return futimens(fd, times) == 0;
}
