// The user interface's side of an extraction run: its questions, the
// password, the meter, the status line and the cursor.
#include "archive/run_host.h"

#include "base/abort.h"
#include "platform/platform.h"
#include "startup/dialog_host.h"
#include "startup/driver.h"
#include "ui/dialog_ids.h"
#include "ui/password.h"

// /OVERWRITE=NO keeps the file without asking; silent, the file is kept
// too (an image that presets overwriting, or /OVERWRITE=YES, never asks).
int AskOverwrite(const char* question) {
  if (DriverState.OverwriteSwitch == OVERWRITE_SWITCH_NO) return IDNO;
  return ShowMessage(BaseState.MainDialog, question, SfxCaption, MB_YESNOCANCEL, IDNO);
}

// Silent: no disk will come, the run ends.
int AskAboutUnknownDisk(const char* text) {
  return ShowMessage(BaseState.MainDialog, text, SfxCaption, MB_ABORTRETRYIGNORE | MB_ICONQUESTION,
                     IDABORT);
}

int AskToInsertDisk(const char* text) { return AskOkCancel(text, 0); }

const char* RunPassword() { return DialogState.Password; }

void SetMeterPosition(uint16_t percent) {
  SendDlgItemMessageA(BaseState.MainDialog, IDC_METER, MM_SETPOS, (WPARAM)percent, 0);
}

// Without the dialog (a silent run) there is nothing to paint: a null
// window would make InvalidateRect repaint every window of the desktop.
void RepaintMeter() {
  if (!BaseState.MainDialog) return;
  InvalidateRect(GetDlgItem(BaseState.MainDialog, IDC_METER), NULL, FALSE);
  UpdateWindow(BaseState.MainDialog);
}

void ShowStatus(const char* text) {
  if (!BaseState.MainDialog) return;
  SetDlgItemTextA(BaseState.MainDialog, IDC_STATUS, text);
  InvalidateRect(GetDlgItem(BaseState.MainDialog, IDC_STATUS), NULL, FALSE);
}

void ShowWaitCursor(int wait) {
  SetCursor(wait ? DriverState.WaitCursor : DriverState.ArrowCursor);
}
