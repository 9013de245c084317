// Temporary-folder mode: the run unzips into a folder that it makes under
// the user's temporary folder, exclusively (a name that exists already is
// never used), and removes that folder's tree when the run is over. The
// folder is new and no one else's, so its tree is what this run unzipped
// plus what the after-unzip command left there.
#include "startup/temp_folder.h"

#include <string.h>

#include "archive/entry.h"
#include "archive/extract_state.h"
#include "base/message_box.h"

static_assert(static_cast<int>(TEMP_FOLDER_SIZE) == static_cast<int>(PATH_BUFFER_SIZE),
              "the temporary folder is a destination folder");

// The path of the folder being removed: the wide form, since unzipped names
// may hold characters that the ANSI code page lacks.
static WCHAR TreePath[TREE_PATH_SIZE];

int MakeTempFolder() {
  char* path = DriverState.TempFolder;
  // Room for a separator, the name and its terminator.
  DWORD length = GetTempPathA(PATH_BUFFER_SIZE - 13, path);
  if (length == 0 || length >= PATH_BUFFER_SIZE - 13) {
    path[0] = 0;
    return 0;
  }
  if (path[length - 1] != '\\') path[length++] = '\\';
  DWORD unique = GetTickCount();
  for (int i = 0; i < TEMP_NAME_TRIES; ++i) {
    wsprintfA(path + length, "ksx%08lx", (unsigned long)(unique + (DWORD)i));
    if (CreateDirectoryA(path, NULL)) {
      DriverState.TempFolderMade = 1;
      return 1;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return 0;
}

// Deletes the file that TreePath names; one that cannot go (still in use)
// stays, and the log says so.
static void DeleteTreeFile() {
  if (DeleteFileW(TreePath)) return;
  static char name[TREE_PATH_SIZE * 3];
  if (WideCharToMultiByte(CP_UTF8, 0, TreePath, -1, name, sizeof name, NULL, NULL))
    LogLine("left", name, 1);
}

static int IsDotName(const WCHAR* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Appends "\name" to the folder of `length` characters in TreePath; answers
// the new length, or 0 when the path would not fit.
static int AppendName(int length, const WCHAR* name) {
  TreePath[length++] = '\\';
  for (int i = 0; name[i]; ++i) {
    if (length >= TREE_PATH_SIZE - 3) return 0;  // "\*" must fit behind a folder
    TreePath[length++] = name[i];
  }
  TreePath[length] = 0;
  return length;
}

// Empties and removes the folder whose path TreePath holds (`length`
// characters). A reparse point is a link of some kind: the link goes, and
// what it points at is never looked into. Recursion depth is bounded by the
// path size, each level taking at least two characters.
static void RemoveFolder(int length) {
  static const WCHAR allNames[] = {'\\', '*', 0};
  memcpy(TreePath + length, allNames, sizeof allNames);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(TreePath, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (IsDotName(found.cFileName)) continue;
      int end = AppendName(length, found.cFileName);
      if (!end) continue;
      DWORD attributes = found.dwFileAttributes;
      int folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (folder)
          RemoveDirectoryW(TreePath);
        else
          DeleteTreeFile();
        continue;
      }
      // Read-only files and folders refuse removal until the bit is gone.
      if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(TreePath, attributes & ~FILE_ATTRIBUTE_READONLY);
      if (folder)
        RemoveFolder(end);
      else
        DeleteTreeFile();
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  TreePath[length] = 0;
  RemoveDirectoryW(TreePath);
}

void RemoveTree(const char* path) {
  int length = MultiByteToWideChar(CP_ACP, 0, path, -1, TreePath, TREE_PATH_SIZE - 2);
  if (length <= 1) return;
  RemoveFolder(length - 1);
}

void RemoveTempFolder() {
  if (!DriverState.TempFolderMade) return;
  DriverState.TempFolderMade = 0;
  DiscardOutput();  // a file that a jump left open would stay in use
  // A process's current directory cannot be removed: step out to the
  // temporary folder, the parent, keeping its backslash.
  char parent[PATH_BUFFER_SIZE];
  lstrcpyA(parent, DriverState.TempFolder);
  char* last = parent;
  for (char* p = parent; *p; ++p)
    if (*p == '\\') last = p + 1;
  *last = 0;
  SetCurrentDirectoryA(parent);
  RemoveTree(DriverState.TempFolder);
}
