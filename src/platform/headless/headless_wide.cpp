// The wide side of the headless platform: conversions between code pages and
// UTF-16, and the file calls that take UTF-16 names. A wide call converts
// its names to UTF-8, the host's form, and runs the ANSI call with the name
// conversions passed through, so both sides share one implementation.
#include <string.h>

#include <string>

#include "platform/headless/headless_internal.h"

using namespace headless;

namespace {

// The text of a conversion's input: `length` units, or up to and with the
// terminator when it is -1 (the answer then counts the terminator too).
template <typename Char>
std::basic_string<Char> Input(const Char* text, int length) {
  if (length >= 0) return std::basic_string<Char>(text, (size_t)length);
  size_t count = 0;
  while (text[count]) count++;
  return std::basic_string<Char>(text, count + 1);
}

std::string Utf8Name(LPCWSTR name) {
  return Utf16ToUtf8(Input(reinterpret_cast<const char16_t*>(name), -1).c_str());
}

// Runs an ANSI call on names that are UTF-8 already.
struct WideScope {
  WideScope() { WideCall = true; }
  ~WideScope() { WideCall = false; }
};

}  // namespace

// CP_ACP is the code page of GetACP; every other value but CP_UTF8 is
// taken as the ANSI code page too. A buffer too small answers 0. Ill-formed
// UTF-8 becomes U+FFFD, as from Windows Vista on, or with
// MB_ERR_INVALID_CHARS fails the call.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  std::string text = Input(lpMultiByteStr, cbMultiByte);
  std::u16string wide = Utf8ToUtf16(CodePage == CP_UTF8 ? text : AnsiToHost(text));
  // Well-formed UTF-8 is the one input that comes back unchanged.
  if (CodePage == CP_UTF8 && (dwFlags & MB_ERR_INVALID_CHARS) && Utf16ToUtf8(wide) != text)
    return 0;
  if (cchWideChar == 0) return (int)wide.size();
  if ((int)wide.size() > cchWideChar) return 0;
  memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
  return (int)wide.size();
}

// Characters the ANSI code page lacks become '?', and *lpUsedDefaultChar
// says so (the default character of the call is not used).
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               BOOL* lpUsedDefaultChar) {
  (void)dwFlags;
  (void)lpDefaultChar;
  std::string utf8 =
      Utf16ToUtf8(Input(reinterpret_cast<const char16_t*>(lpWideCharStr), cchWideChar));
  std::string out = utf8;
  if (CodePage != CP_UTF8) {
    out = HostToAnsi(utf8);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = AnsiToHost(out) != utf8;
  }
  if (cbMultiByte == 0) return (int)out.size();
  if ((int)out.size() > cbMultiByte) return 0;
  memcpy(lpMultiByteStr, out.data(), out.size());
  return (int)out.size();
}

// Creates or truncates a file for reading and writing; the handle is the
// one _lcreat gives (the other arguments are not looked at).
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  (void)dwDesiredAccess;
  (void)dwShareMode;
  (void)lpSecurityAttributes;
  (void)dwCreationDisposition;
  (void)dwFlagsAndAttributes;
  (void)hTemplateFile;
  WideScope scope;
  HFILE file = _lcreat(Utf8Name(lpFileName).c_str(), 0);
  return file == HFILE_ERROR ? INVALID_HANDLE_VALUE : (HANDLE)(intptr_t)file;
}

// The attributes FindFirstFileA finds; a name with wildcards names no file.
DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  if (strpbrk(lpFileName, "*?")) return INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(lpFileName, &found);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(search);
  return found.dwFileAttributes;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  WideScope scope;
  return CreateDirectoryA(Utf8Name(lpPathName).c_str(), lpSecurityAttributes);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  WideScope scope;
  return GetFileAttributesA(Utf8Name(lpFileName).c_str());
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  WideScope scope;
  return DeleteFileA(Utf8Name(lpFileName).c_str());
}

BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  WideScope scope;
  return MoveFileExA(Utf8Name(lpExistingFileName).c_str(), Utf8Name(lpNewFileName).c_str(),
                     dwFlags);
}

// The found entry's name in UTF-16 (cut to the field, as the host's names
// may be longer than Windows allows).
static void WideFindData(const WIN32_FIND_DATAA& narrow, WIN32_FIND_DATAW* wide) {
  memset(wide, 0, sizeof *wide);
  wide->dwFileAttributes = narrow.dwFileAttributes;
  wide->ftCreationTime = narrow.ftCreationTime;
  wide->ftLastAccessTime = narrow.ftLastAccessTime;
  wide->ftLastWriteTime = narrow.ftLastWriteTime;
  wide->nFileSizeHigh = narrow.nFileSizeHigh;
  wide->nFileSizeLow = narrow.nFileSizeLow;
  std::u16string name = Utf8ToUtf16(narrow.cFileName);
  size_t count = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
  memcpy(wide->cFileName, name.data(), count * sizeof(WCHAR));
}

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  WideScope scope;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Utf8Name(lpFileName).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) WideFindData(found, lpFindFileData);
  return search;
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  WideScope scope;
  WIN32_FIND_DATAA found;
  if (!FindNextFileA(hFindFile, &found)) return FALSE;
  WideFindData(found, lpFindFileData);
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  WideScope scope;
  return RemoveDirectoryA(Utf8Name(lpPathName).c_str());
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  WideScope scope;
  return SetFileAttributesA(Utf8Name(lpFileName).c_str(), dwFileAttributes);
}
