// The main dialog: names the archive, proposes the destination folder and
// runs the whole extraction inside its "&Unzip" command, with the progress
// meter or the status line showing how far it got.
#include "ui/main_dialog.h"

#include <string.h>

#include "archive/buffering.h"
#include "archive/entry.h"
#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/run_host.h"
#include "archive/paths.h"
#include "archive/walker.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "startup/switches.h"
#include "ui/folder.h"
#include "ui/launch.h"
#include "ui/password.h"

DialogStateRecord DialogState;

void ResetDialogState() {
  ReleasePassword();
  memset(&DialogState, 0, sizeof DialogState);
}

int RunAndKeepOutcome() {
  ResetProgress();
  DialogState.RunOutcome = RunExtraction();
  return DialogState.RunOutcome;
}

static const char BadFolderText[] =
    "The selected folder contains unsupported\n"
    "characters, please choose a different folder.";

// Room for a text of the pool with one base name or path of at most 263
// characters in it (the longest, the help text, has about 270 of its own).
enum { DIALOG_TEXT_SIZE = 1024 };

void CenterOnScreen(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  int x = (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
  SetWindowPos(window, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// No folder: the proposed default; ".": the current folder.
static void ProposeFolder() {
  char text[DIALOG_TEXT_SIZE];
  if (ExtractState.DestFolder[0] == 0 || lstrcmpiA(ExtractState.DestFolder, ".") == 0) {
    lstrcpyA(text, ExtractState.DestFolder);
    if (text[0] == 0)
      DefaultFolder(text);
    else
      GetCurrentDirectoryA(CURRENT_FOLDER_SIZE, text);
    lstrcpynA(ExtractState.DestFolder, text, PATH_BUFFER_SIZE);
  }
}

static void InitMainDialog(HWND window) {
  char text[DIALOG_TEXT_SIZE];

  if (DriverState.AsianFont) SendMessageA(window, WM_SETFONT, (WPARAM)DriverState.AsianFont, TRUE);
  CenterOnScreen(window);
  if (!DriverState.NewShell || !DriverState.SHBrowseForFolder || !DriverState.SHGetMalloc ||
      !DriverState.SHGetPathFromIDList)
    DestroyWindow(GetDlgItem(window, IDC_BROWSE));
  // White-label: no button of the maker; the others keep their places.
  if (SfxFlags() & SFX_NO_VENDOR) {
    DestroyWindow(GetDlgItem(window, IDC_RUN_ARCHIVER));
    DestroyWindow(GetDlgItem(window, IDC_ABOUT));
  }
  SendDlgItemMessageA(window, IDC_OVERWRITE, BM_SETCHECK,
                      ExtractState.OverwriteAll ? BST_CHECKED : BST_UNCHECKED, 0);

  HWND meter = GetDlgItem(window, IDC_METER);
  if (meter) ShowWindow(meter, SW_HIDE);

  const char* name = BaseName(SelfPath);
  const char* shown = lstrlenA(name) > PROMPT_NAME_MAX ? PoolText(TEXT_THIS_FILE) : name;
  wsprintfA(text, PoolText(TEXT_PROMPT), shown);
  SetDlgItemTextA(window, IDC_PROMPT, text);

  if (SfxFlags() & SFX_SETUP_TITLE) {
    SetWindowTextA(window,
                   DriverState.CustomTitle[0] ? DriverState.CustomTitle : PoolText(TEXT_SETUP));
  } else {
    wsprintfA(text, "%s - %s", SfxCaption, name);
    SetWindowTextA(window, text);
  }

  SendDlgItemMessageA(window, IDC_FOLDER, EM_LIMITTEXT, FOLDER_FIELD_MAX, 0);
  ProposeFolder();
  SetDlgItemTextA(window, IDC_FOLDER, ExtractState.DestFolder);

  SetMainDialog(window);
  DialogState.RunOutcome = 0;

  if (DriverState.RunAfterCommand[0]) {
    SendDlgItemMessageA(window, IDC_RUN_AFTER, BM_SETCHECK, BST_CHECKED, 0);
    lstrcpyA(text, PoolText(TEXT_RUN_AFTER_LABEL));
    if (lstrlenA(DriverState.RunAfterCommand) <= RUN_AFTER_INLINE_MAX)
      lstrcatA(text, DriverState.RunAfterCommand);
    else
      SetDlgItemTextA(window, IDC_RUN_AFTER_TEXT, DriverState.RunAfterCommand);
    SetDlgItemTextA(window, IDC_RUN_AFTER, text);
  } else {
    ShowWindow(GetDlgItem(window, IDC_RUN_AFTER), SW_HIDE);
  }

  SetDlgItemTextA(window, IDC_STATUS, "");
  if (DriverState.AutoMode) PostMessageA(window, WM_COMMAND, IDOK, 0);
  SetForegroundWindow(window);
  SetActiveWindow(window);
}

// Shows a message box of the dialog: caption, owner, buttons and icon.
static int DialogMessage(const char* text, UINT style) {
  return ShowMessage(BaseState.MainDialog, text, SfxCaption, style, IDOK);
}

// Meter or status line for the coming run: the meter at once for large and
// spanned archives, otherwise only when the timer finds the run still young.
static void PrepareMeter(HWND window) {
  ExtractState.MeterShown = 0;
  HWND meter = GetDlgItem(window, IDC_METER);
  if (!meter) return;
  SendMessageA(meter, MM_SETPOS, 0, 0);
  SendMessageA(meter, MM_SETRANGE, 100, 0);
  DialogState.MeterTimer = 0;
  if ((int32_t)HeaderValue(SFXH_END_RECORD_OFFSET) < LARGE_ARCHIVE_END &&
      !(SfxFlags() & SFX_SPANNED))
    DialogState.MeterTimer = SetTimer(window, IDT_METER, METER_TIMER_MS, NULL);
  if (DialogState.MeterTimer == 0) {
    HWND status = GetDlgItem(window, IDC_STATUS);
    if (status) ShowWindow(status, SW_HIDE);
    ShowWindow(meter, SW_SHOW);
    ExtractState.MeterShown = 1;
  }
}

// "Unzip Aborted" in the status line (if there is a dialog) and the log.
static void ShowAborted(HWND window) {
  const char* text = PoolText(TEXT_UNZIP_ABORTED);
  if (window) SetDlgItemTextA(window, IDC_STATUS, text);
  LogLine(0, text, 0);
}

// Opens the after-unzip command. An image that waits for it hides the
// dialog until the command has ended (the message loop keeps running, see
// WaitForProgram) and takes its exit code for the program's own.
static void RunAfterUnzip(HWND window) {
  HANDLE process = NULL;
  int wait = (SfxFlags() & (SFX_RUN_WAIT | SFX_TEMP)) != 0;
  if (!RunCommand(DriverState.RunAfterCommand, DriverState.RunAfterParams, NULL,
                  wait ? &process : NULL)) {
    DialogState.RunOutcome = RUN_AFTER_FAILED;
  } else if (process) {
    if (window) ShowWindow(window, SW_HIDE);
    DialogState.RunOutcome = (int)WaitForProgram(process);
  }
}

// After a run that unzipped everything: the count, then the after-unzip
// command (ticked in the dialog; always in a silent run, which has no
// window).
static void AfterSuccess(HWND window) {
  char text[DIALOG_TEXT_SIZE];
  wsprintfA(text, PoolText(TEXT_FILES_UNZIPPED), (int)ExtractState.FileCount);
  if (window) SetDlgItemTextA(window, IDC_STATUS, text);
  if (!DriverState.AutoMode)
    DialogMessage(text, MB_OK);
  else
    LogLine(0, text, 0);

  // A command that could not be started is reported, and the program's
  // exit code says so too: every file is there, the command did not run.
  int runAfter = window
                     ? SendDlgItemMessageA(window, IDC_RUN_AFTER, BM_GETCHECK, 0, 0) == BST_CHECKED
                     : DriverState.RunAfterCommand[0] != 0;
  if (runAfter) {
    if (ExtractState.DestFolder[0] == 0 || ChangeToFolder(ExtractState.DestFolder) != 0) {
      DialogMessage(PoolText(TEXT_CHANGE_FOLDER_FAILED), MB_OK);
      DialogState.RunOutcome = RUN_AFTER_FAILED;
    } else {
      if (DriverState.RunAfterCommand[0]) RunAfterUnzip(window);
      if (window) EndDialog(window, 1);
    }
  }
  if (window && DriverState.AutoMode) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
}

// The folder as the run will use it: 0, after its message, when it is empty
// or holds characters that no path may hold.
static int FolderUsable() {
  if (ExtractState.DestFolder[0] == 0) {
    DialogMessage(PoolText(TEXT_NO_FOLDER), MB_OK | MB_ICONERROR);
  } else if (HasBadFolderChars(ExtractState.DestFolder)) {
    DialogMessage(BadFolderText, MB_OK | MB_ICONERROR);
  } else {
    return 1;
  }
  return 0;
}

void RunSilently() {
  DialogState.RunOutcome = ABORT_WRITE;
  ProposeFolder();
  if (!FolderUsable()) return;
  DialogState.RunOutcome = ABORT_CANCELLED;
  ExtractState.MeterShown = 0;
  if (AskPassword(NULL) && RunAndKeepOutcome() == 0)
    AfterSuccess(NULL);
  else
    ShowAborted(NULL);
}

static void UnzipCommand(HWND window) {
  SendMessageA(window, DM_SETDEFID, IDCANCEL, 0);
  SendDlgItemMessageA(window, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessageA(window, IDCANCEL, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EnableWindow(GetDlgItem(window, IDOK), FALSE);

  ExtractState.OverwriteAll =
      SendDlgItemMessageA(window, IDC_OVERWRITE, BM_GETCHECK, 0, 0) == BST_CHECKED;
  char folder[FOLDER_FIELD_MAX + 1];
  GetDlgItemTextA(window, IDC_FOLDER, folder, sizeof folder);
  lstrcpynA(ExtractState.DestFolder, folder, sizeof folder);
  if (FolderUsable()) {
    SetDlgItemTextA(window, IDC_STATUS, "");
    if (!AskPassword(window)) {
      // The user stopped before the run: the dialog waits for another try,
      // unless nobody is there to make one.
      DialogState.RunOutcome = ABORT_CANCELLED;
      if (DriverState.AutoMode) {
        ShowAborted(window);
        EndDialog(window, 1);
      }
      EnableWindow(GetDlgItem(window, IDOK), TRUE);
      return;
    }
    PrepareMeter(window);
    int result = RunAndKeepOutcome();

    if (DialogState.MeterTimer) KillTimer(window, IDT_METER);
    DialogState.MeterTimer = 0;
    SendDlgItemMessageA(window, IDC_METER, MM_SETPOS, 100, 0);
    InvalidateRect(window, NULL, FALSE);
    UpdateWindow(window);
    HWND meter = GetDlgItem(window, IDC_METER);
    if (meter && ExtractState.MeterShown) ShowWindow(meter, SW_HIDE);
    InvalidateRect(window, NULL, FALSE);
    UpdateWindow(window);
    SetDlgItemTextA(window, IDC_STATUS, "");

    if (result != 0) {
      ShowAborted(window);
      EndDialog(window, 1);
    } else {
      AfterSuccess(window);
    }
  }
  EnableWindow(GetDlgItem(window, IDOK), TRUE);
}

void ShowHelp() {
  char text[DIALOG_TEXT_SIZE];
  int length = wsprintfA(text, PoolText(TEXT_HELP), BaseName(SelfPath));
  // A white-label image keeps the first paragraph only: the second names
  // the maker's own archiver.
  if (SfxFlags() & SFX_NO_VENDOR) {
    for (int i = 0; i + 1 < length; ++i) {
      if (text[i] == '\n' && text[i + 1] == '\n') text[i] = 0;
    }
  }
  DialogMessage(text, MB_OK);
}

// A tick shows the meter once, and only while the run is in its first third
// and no message box of the dialog is up; the timer goes with the first
// tick that gets this far.
static void MeterTick(HWND window, WPARAM timerId) {
  if (timerId != IDT_METER || GetLastActivePopup(window) != window) return;
  if (DialogState.MeterTimer) KillTimer(window, IDT_METER);
  DialogState.MeterTimer = 0;
  HWND meter = GetDlgItem(window, IDC_METER);
  if (!meter || !ExtractState.Busy || ExtractState.BytesDone * 3 + 2 >= ImageTotalSize()) return;
  HWND status = GetDlgItem(window, IDC_STATUS);
  if (status) ShowWindow(status, SW_HIDE);
  ExtractState.MeterShown = 1;
  ShowWindow(meter, SW_SHOW);
  InvalidateRect(meter, NULL, FALSE);
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG: InitMainDialog(window); return TRUE;

    case WM_SETFONT:
      if (DriverState.AsianFont) {
        HWND prompt = GetDlgItem(window, IDC_PROMPT);
        if (prompt) SendMessageA(prompt, WM_SETFONT, (WPARAM)DriverState.AsianFont, TRUE);
        HWND status = GetDlgItem(window, IDC_STATUS);
        if (status) SendMessageA(status, WM_SETFONT, (WPARAM)DriverState.AsianFont, TRUE);
      }
      return FALSE;

    case WM_COMMAND:
      switch (wParam) {
        case IDOK: UnzipCommand(window); break;
        case IDCANCEL: EndDialog(window, 1); break;
        case IDC_HELP_BUTTON: ShowHelp(); break;
        case IDC_ABOUT: DialogMessage(PoolText(TEXT_ABOUT), MB_OK); break;
        case IDC_RUN_ARCHIVER:
          if (RunArchiver()) EndDialog(window, 1);
          break;
        case IDC_BROWSE: BrowseForFolder(window); break;
      }
      return TRUE;

    case WM_TIMER: MeterTick(window, wParam); return FALSE;
  }
  return FALSE;
}
