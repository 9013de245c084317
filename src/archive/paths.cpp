// Path routines: the last component, the long form of a name, existence
// tests, folder creation, separators and drives.
#include "archive/paths.h"

#include <string.h>

#include "archive/extract_state.h"
#include "platform/platform.h"

char SelfPath[SELF_PATH_SIZE];

enum {
  SELF_PATH_READ = 261,  // GetModuleFileNameA's limit for SelfPath
  SELF_PATH_MAX = 260,   // characters
};
static const DWORD NON_NT_PLATFORM = 0x80000000u;  // GetVersion: bit 31 on 95 and 98
static_assert(int(SELF_PATH_READ) <= int(SELF_PATH_SIZE), "SelfPath holds what is read");
static_assert(int(PATH_BUFFER_SIZE) > int(SELF_PATH_MAX),
              "the long form is checked before it is kept");

void FindSelfPath() {
  GetModuleFileNameA(0, SelfPath, SELF_PATH_READ);
  char longPath[PATH_BUFFER_SIZE];
  lstrcpynA(longPath, SelfPath, PATH_BUFFER_SIZE);
  LongName(longPath);
  if (lstrlenA(longPath) <= int(SELF_PATH_MAX)) lstrcpyA(SelfPath, longPath);
}

void ForgetSelfPath() { SelfPath[0] = 0; }

void AssumeSelfPath(const char* path) { CopyText(SelfPath, SELF_PATH_SIZE, path); }

int IsSeparator(char c) { return c == '\\' || c == '/'; }

const char* BaseName(const char* path) {
  size_t length = strlen(path);
  for (size_t i = length; i > 1; i--) {
    if (IsSeparator(path[i - 1])) return path + i;
  }
  return path;
}

char* BaseName(char* path) { return const_cast<char*>(BaseName(static_cast<const char*>(path))); }

void LongName(char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  found.cFileName[sizeof found.cFileName - 1] = 0;
  char* last = BaseName(path);
  size_t keep = (size_t)(last - path);
  if (keep + strlen(found.cFileName) >= PATH_BUFFER_SIZE) return;
  strcpy(last, found.cFileName);
}

// The UTF-16 text of the last conversion, which the wide calls take.
static WCHAR WideText[PATH_BUFFER_SIZE];

// Converts text of code page `codePage` into WideText; answers its length
// with the terminator, or 0 and leaves WideText empty (which no call
// accepts as a name) when it does not convert. Ill-formed UTF-8 does not
// convert: Windows XP and earlier would drop the bad bytes, so that a name
// checked as ".\xC0." would reach the file system as "..".
static int ToWide(UINT codePage, const char* text) {
  DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  int units = MultiByteToWideChar(codePage, flags, text, -1, WideText, PATH_BUFFER_SIZE);
  if (!units) WideText[0] = 0;
  return units;
}

// From one code page to another through WideText; 0 when the text does not
// convert or fit `size` bytes.
static int Convert(UINT from, const char* text, UINT to, char* out, int size) {
  return ToWide(from, text) && WideCharToMultiByte(to, 0, WideText, -1, out, size, NULL, NULL);
}

int FileExists(const char* path, int* flagCell) {
  DWORD attributes;
  if (ExtractState.EntryNameUtf8) {
    ToWide(CP_UTF8, path);
    attributes = GetFileAttributesW(WideText);
  } else {
    attributes = GetFileAttributesA(path);
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (flagCell && (attributes & FILE_ATTRIBUTE_DIRECTORY)) *flagCell = FOLDER_ATTRIBUTE;
  return 1;
}

int MakeFolder(const char* path) {
  if (!ExtractState.EntryNameUtf8) return !CreateDirectoryA(path, NULL);
  ToWide(CP_UTF8, path);
  return !CreateDirectoryW(WideText, NULL);
}

HFILE CreateEntryFile(const char* path) {
  if (!ExtractState.EntryNameUtf8) return _lcreat(path, 0);
  ToWide(CP_UTF8, path);
  return (HFILE)(INT_PTR)CreateFileW(WideText, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
}

int DeleteEntryFile(const char* path) {
  if (!ExtractState.EntryNameUtf8) return DeleteFileA(path);
  ToWide(CP_UTF8, path);
  return DeleteFileW(WideText);
}

// Windows 95 and 98 have no MoveFileEx: there the old file goes first. On
// NT the old file goes only in the move: deleting it first would leave, if
// another program holds it open (the delete then only waits for it to be
// closed), neither the old file nor the new one in its place. A UTF-8 name
// is only ever used on NT.
int ReplaceEntryFile(const char* from, const char* to) {
  if (GetVersion() & NON_NT_PLATFORM) return DeleteFileA(to) && MoveFileA(from, to);
  if (!ExtractState.EntryNameUtf8) return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING);
  WCHAR wideFrom[PATH_BUFFER_SIZE];
  ToWide(CP_UTF8, from);
  memcpy(wideFrom, WideText, sizeof wideFrom);
  ToWide(CP_UTF8, to);
  return MoveFileExW(wideFrom, WideText, MOVEFILE_REPLACE_EXISTING);
}

int CopyDestFolder(char* buffer, unsigned size) {
  if (ExtractState.EntryNameUtf8)
    return Convert(CP_ACP, ExtractState.DestFolder, CP_UTF8, buffer, (int)size);
  CopyText(buffer, size, ExtractState.DestFolder);
  return 1;
}

void NoteCurrentFile(const char* path) {
  if (!ExtractState.EntryNameUtf8 ||
      !Convert(CP_UTF8, path, CP_ACP, ExtractState.CurrentFile, PATH_BUFFER_SIZE))
    CopyText(ExtractState.CurrentFile, PATH_BUFFER_SIZE, path);
}

// The name must come back unchanged from the ANSI code page: a character
// that it lacks, or maps to a look-alike, would name another file.
int NameToAnsi(char* name) {
  char ansi[PATH_BUFFER_SIZE], back[PATH_BUFFER_SIZE];
  if (!Convert(CP_UTF8, name, CP_ACP, ansi, PATH_BUFFER_SIZE) ||
      !Convert(CP_ACP, ansi, CP_UTF8, back, PATH_BUFFER_SIZE) || strcmp(back, name) != 0) {
    return 0;
  }
  strcpy(name, ansi);
  return 1;
}

int AppendSeparator(char* path, unsigned size) {
  size_t length = strlen(path);
  if (length > 0 && IsSeparator(path[length - 1])) return 1;
  if (length + 2 > size) return 0;
  path[length] = '\\';
  path[length + 1] = 0;
  return 1;
}

int IsValidDrive(const char* path) {
  char root[4] = {path[0], ':', '\\', 0};
  return GetDriveTypeA(root) > 1;
}

int AppendText(char* buffer, unsigned size, const char* text) {
  size_t have = strlen(buffer);
  size_t add = strlen(text);
  if (have + add + 1 > size) return 0;
  memcpy(buffer + have, text, add + 1);
  return 1;
}

void CopyText(char* buffer, unsigned size, const char* text) {
  if (size == 0) return;
  size_t length = strlen(text);
  if (length >= size) length = size - 1;
  memcpy(buffer, text, length);
  buffer[length] = 0;
}

static char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

// Whether the text from `start` to `stop` is a device number: a digit from
// 1 to 9, or one of the superscripts U+00B9, U+00B2 and U+00B3, which
// Windows takes as 1, 2 and 3 (in code page 1252 the bytes B9, B2 and B3;
// in UTF-8 two bytes each). A superscript is known by its UTF-16 form, so
// that a byte of another code page (0xB9 is a letter in 1250) is no digit.
static int IsDeviceNumber(const char* start, const char* stop) {
  size_t length = (size_t)(stop - start);
  if (length == 1 && *start >= '1' && *start <= '9') return 1;
  char number[3];
  if (length == 0 || length >= sizeof number) return 0;
  memcpy(number, start, length);
  number[length] = 0;
  if (ToWide(ExtractState.EntryNameUtf8 ? CP_UTF8 : CP_ACP, number) != 2) return 0;
  return WideText[0] == 0xB9 || WideText[0] == 0xB2 || WideText[0] == 0xB3;
}

// Whether the component from `start` to `end` names a DOS device: Windows
// takes CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and COM and LPT with the
// superscripts 1 to 3), CONIN$ and CONOUT$ as the device whatever
// extension, trailing dots or blanks follow. A '#' at the end of a name in
// the list stands for the device number.
static int IsDeviceName(const char* start, const char* end) {
  static const char devices[] = "CON\0PRN\0AUX\0NUL\0COM#\0LPT#\0CONIN$\0CONOUT$\0";
  const char* stop = start;
  while (stop < end && *stop != '.') stop++;
  while (stop > start && stop[-1] == ' ') stop--;
  size_t length = (size_t)(stop - start);
  for (const char* device = devices; *device; device += strlen(device) + 1) {
    size_t i = 0;
    while (i < length && device[i] && device[i] != '#' && Upper(start[i]) == device[i]) i++;
    if (device[i] == '#' ? IsDeviceNumber(start + i, stop) : !device[i] && i == length) return 1;
  }
  return 0;
}

int NameLeavesFolder(const char* name, int joined) {
  if (joined && IsSeparator(name[0])) name++;
  if (IsSeparator(name[0]) || strchr(name, ':')) return NAME_OUTSIDE;
  const char* component = name;
  for (;;) {
    // Windows drops trailing dots and blanks from a component, so ".. " and
    // "..." may act as ".."; any component made only of dots and blanks
    // with two dots or more is refused.
    const char* end = component;
    int dots = 0, others = 0;
    for (; *end && !IsSeparator(*end); end++) {
      if (*end == '.')
        dots++;
      else if (*end != ' ')
        others++;
    }
    if (dots >= 2 && others == 0) return NAME_OUTSIDE;
    if (IsDeviceName(component, end)) return NAME_DEVICE;
    if (!*end) return 0;
    component = end + 1;
  }
}
