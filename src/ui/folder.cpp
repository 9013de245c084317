// The destination folder: the default proposed from TMP, TEMP or the Windows
// folder's TEMP subfolder, the refusal of paths whose double-byte characters
// hide a separator byte, the folder change for the after-unzip command and
// the shell's folder browser.
#include "ui/folder.h"

#include "archive/extract_state.h"
#include "archive/paths.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "ui/dialog_ids.h"

enum {
  FILE_ATTRIBUTE_FOLDER_BIT = 0x10,
};

int HasBadFolderChars(const char* path) {
  if (!path) return 0;
  // Only a trail (or lead) byte of a double-byte character can be a
  // separator in disguise; plain separators are fine.
  for (const char* p = path; *p;) {
    const char* next = CharNextA(p);
    if (next - p == 2) {
      if (p[0] == '/' || p[0] == '\\' || p[1] == '/' || p[1] == '\\') return 1;
    }
    if (next == p) break;
    p = next;
  }
  return 0;
}

int TryEnvFolder(const char* name, char* candidate) {
  DWORD length = GetEnvironmentVariableA(name, candidate, ENV_VALUE_LIMIT);
  if (length == 0 || length > FOLDER_FIELD_MAX || candidate[0] == 0) return 0;
  return !HasBadFolderChars(candidate);
}

int EnsureTempFolder(char* path) {
  if (!AppendSeparator(path, FOLDER_CANDIDATE_SIZE) ||
      !AppendText(path, FOLDER_CANDIDATE_SIZE, PoolText(TEXT_TEMP_FOLDER)))
    return 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return CreateDirectoryA(path, NULL) ? 1 : 0;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_FOLDER_BIT) ? 1 : 0;
}

int TryWindowsTemp(char* candidate) {
  UINT length = GetWindowsDirectoryA(candidate, WINDOWS_FOLDER_LIMIT);
  if (length == 0 || length >= WINDOWS_FOLDER_LIMIT) return 0;
  if (!EnsureTempFolder(candidate)) return 0;
  return !HasBadFolderChars(candidate);
}

void TrimTrailingBackslash(char* path) {
  int length = lstrlenA(path);
  if (length > 2 && path[length - 1] == '\\' && path[length - 2] != '\\' && path[length - 2] != ':')
    path[length - 1] = 0;
}

int DefaultFolder(char* destination) {
  char candidate[FOLDER_CANDIDATE_SIZE];
  if (!TryEnvFolder("TMP", candidate) && !TryEnvFolder("TEMP", candidate) &&
      !TryWindowsTemp(candidate))
    return 0;
  TrimTrailingBackslash(candidate);
  CopyText(destination, PATH_BUFFER_SIZE, candidate);
  return 1;
}

int ChangeToFolder(char* path) {
  int length = lstrlenA(path);
  int cut = length > 3 && path[length - 1] == '\\';
  if (cut) path[length - 1] = 0;
  BOOL changed = SetCurrentDirectoryA(path);
  if (cut) path[length - 1] = '\\';
  return changed ? 0 : 1;
}

// The shell's BROWSEINFOA, as the shell reads it.
struct ShellBrowseInfo {
  HWND owner;
  const void* root;
  char* displayName;
  const char* title;
  UINT flags;
  void* callback;
  LPARAM callbackParam;
  int image;
};

// The shell allocator is a COM object: a pointer to its table of methods.
enum { MALLOC_RELEASE = 2, MALLOC_FREE = 5 };
typedef ULONG(WINAPI* MallocReleaseProc)(void* self);
typedef void(WINAPI* MallocFreeProc)(void* self, void* block);

static void** MallocMethods(void* allocator) { return *(void***)allocator; }

void BrowseForFolder(HWND dialog) {
  void* allocator = NULL;
  if (DriverState.SHGetMalloc(&allocator) < 0 || !allocator) return;

  char displayName[PATH_BUFFER_SIZE];
  ShellBrowseInfo info;
  info.owner = dialog;
  info.root = NULL;
  info.displayName = displayName;
  info.title = PoolText(TEXT_BROWSE_TITLE);
  info.flags = BIF_FOLDER_FLAGS;
  info.callback = NULL;
  info.callbackParam = 0;
  info.image = 0;

  void* items = DriverState.SHBrowseForFolder(&info);
  if (items) {
    // The field is what the "&Unzip" command takes as the destination.
    if (DriverState.SHGetPathFromIDList(items, displayName))
      SetDlgItemTextA(dialog, IDC_FOLDER, displayName);
    ((MallocFreeProc)MallocMethods(allocator)[MALLOC_FREE])(allocator, items);
  }
  ((MallocReleaseProc)MallocMethods(allocator)[MALLOC_RELEASE])(allocator);
}
