// Starting other programs: "Run &Kelvor" finds the full archiver through its
// registration and opens the self-extractor with it; RunCommand starts a
// command line, or opens a file through its association.
#include "ui/launch.h"

#include <string.h>

#include "archive/paths.h"
#include "base/message_box.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "ui/main_dialog.h"

enum {
  NO_ASSOCIATION = 31,  // FindExecutableA: the file type has no program
  START_OK_ABOVE = 32,  // FindExecutableA, ShellExecuteA succeed above this
  ARCHIVER_LINE_MAX = ARCHIVER_LINE_SIZE - 1,
  COMMAND_LINE_MAX = COMMAND_LINE_SIZE - 1,
  // A message with one command in it; long enough for the longest command
  // that is ever started or refused by length.
  LAUNCH_MESSAGE_SIZE = 1024,
  COMPOSE_SIZE = ARCHIVER_LINE_SIZE + 3 + 264,
};

static const char ArchiverKey[] = "kelvor\\shell\\open\\command";

// "Error %d running command %s"; the command is cut only if it would not fit
// the message buffer at all, which no command of this program reaches.
static void ShowRunError(int code, const char* command) {
  char shown[COMMAND_LINE_SIZE];
  char text[LAUNCH_MESSAGE_SIZE];
  CopyText(shown, sizeof shown, command);
  wsprintfA(text, PoolText(TEXT_RUN_ERROR), code, shown);
  ShowMessage(BaseState.MainDialog, text, SfxCaption, MB_OK, IDOK);
}

static int ArchiverNotFound() {
  ShowMessage(BaseState.MainDialog, PoolText(TEXT_ARCHIVER_NOT_FOUND), SfxCaption, MB_OK, IDOK);
  return 0;
}

int RunArchiver() {
  if (GetKeyState(VK_SHIFT) < 0) return ArchiverNotFound();
  char value[ARCHIVER_LINE_SIZE];
  LONG size = ARCHIVER_VALUE_LIMIT;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, ArchiverKey, value, &size) != 0) return ArchiverNotFound();
  value[ARCHIVER_VALUE_LIMIT - 1] = 0;

  // The program is the value's first word; the rest of the value is dropped
  // and the self-extractor's own path, quoted, takes its place.
  char line[COMPOSE_SIZE];
  int program = 0;
  while (value[program] && value[program] != ' ') ++program;
  value[program] = 0;
  lstrcpyA(line, value);
  lstrcatA(line, " \"");
  lstrcatA(line, SelfPath);
  lstrcatA(line, "\"");
  int length = lstrlenA(line);

  // A spanned set on .ZIP parts: the archiver opens the part, not the stub.
  uint32_t flags = SfxFlags();
  if ((flags & SFX_SPANNED) && !(flags & SFX_VOLUME_EXE) && lstrlenA(SelfPath) >= 3) {
    line[length - 4] = 'z';
    line[length - 3] = 'i';
    line[length - 2] = 'p';
  }

  if (length > ARCHIVER_LINE_MAX) {
    ShowRunError(0, line);
    return 0;
  }
  return RunCommand(line, "", RUN_WINEXEC, NULL) != 0 ? 1 : 0;
}

INT_PTR RunCommand(const char* command, const char* params, INT_PTR* result, HANDLE* process) {
  int commandLength = lstrlenA(command);
  int joinedLength = commandLength + (params[0] ? 1 + lstrlenA(params) : 0);
  if (joinedLength > COMMAND_LINE_MAX) {
    ShowRunError(0, command);
    return 0;
  }

  if (result == RUN_WINEXEC) {
    char joined[COMMAND_LINE_SIZE];
    lstrcpyA(joined, command);
    if (params[0]) {
      lstrcatA(joined, " ");
      lstrcatA(joined, params);
    }
    return WinExec(joined, SW_SHOWNORMAL);
  }

  // Folder and file part; a backslash after a colon, a backslash or a dot
  // stays with the folder, so that C:\ remains a root.
  char folder[COMMAND_LINE_SIZE];
  lstrcpyA(folder, command);
  const char* file = command;
  int last = -1;
  for (int i = 0; folder[i]; ++i)
    if (folder[i] == '\\') last = i;
  if (last >= 0) {
    char before = last > 0 ? folder[last - 1] : 0;
    folder[(before == ':' || before == '\\' || before == '.') ? last + 1 : last] = 0;
    file = command + last + 1;
  } else {
    folder[0] = 0;
  }

  char program[COMMAND_LINE_SIZE];
  INT_PTR code = (INT_PTR)FindExecutableA(file, folder, program);
  if (code == NO_ASSOCIATION) {
    char text[LAUNCH_MESSAGE_SIZE];
    wsprintfA(text, PoolText(TEXT_NO_ASSOCIATION), command);
    ShowMessage(BaseState.MainDialog, text, SfxCaption, MB_OK | MB_ICONERROR, IDOK);
    return 0;
  }
  if (code > START_OK_ABOVE) {
    SHELLEXECUTEINFOA start;
    memset(&start, 0, sizeof start);
    start.cbSize = sizeof start;
    start.fMask = process ? SEE_MASK_NOCLOSEPROCESS : 0;
    start.hwnd = BaseState.MainDialog;
    start.lpVerb = (SfxFlags() & SFX_INSTALL_VERB) ? "Install" : NULL;
    start.lpFile = command;
    start.lpParameters = params[0] ? params : NULL;
    start.nShow = SW_SHOWNORMAL;
    // The answer is ShellExecuteA's, which hInstApp carries either way.
    BOOL started = ShellExecuteExA(&start);
    code = (INT_PTR)start.hInstApp;
    if (started && code <= START_OK_ABOVE) code = START_OK_ABOVE + 1;
    if (process) *process = started ? start.hProcess : NULL;
    if (result) *result = code;
    if (code > START_OK_ABOVE) return code;
  }
  ShowRunError((int)code, command);
  return 0;
}

// A window that stops taking messages would hold up every program that
// sends one to all windows, as installers do to announce a changed
// environment: the waiting goes on in the message loop.
DWORD WaitForProgram(HANDLE process) {
  while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) ==
         WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}
