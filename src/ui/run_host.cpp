// The user interface's side of an extraction run: its questions, the
// password, the meter, the status line and the cursor.
#include "archive/run_host.h"

#include "base/abort.h"
#include "platform/platform.h"
#include "startup/dialog_host.h"
#include "startup/driver.h"
#include "ui/dialog_ids.h"
#include "ui/password.h"

int AskOverwrite(const char* question) {
  return MessageBoxA(BaseState.MainDialog, question, SfxCaption, MB_YESNOCANCEL);
}

int AskAboutUnknownDisk(const char* text) {
  return MessageBoxA(BaseState.MainDialog, text, SfxCaption, MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
}

int AskToInsertDisk(const char* text) { return AskOkCancel(text, 0); }

const char* RunPassword() { return DialogState.Password; }

void SetMeterPosition(uint16_t percent) {
  SendDlgItemMessageA(BaseState.MainDialog, IDC_METER, MM_SETPOS, (WPARAM)percent, 0);
}

void RepaintMeter() {
  InvalidateRect(GetDlgItem(BaseState.MainDialog, IDC_METER), NULL, FALSE);
  UpdateWindow(BaseState.MainDialog);
}

void ShowStatus(const char* text) {
  SetDlgItemTextA(BaseState.MainDialog, IDC_STATUS, text);
  InvalidateRect(GetDlgItem(BaseState.MainDialog, IDC_STATUS), NULL, FALSE);
}

void ShowWaitCursor(int wait) {
  SetCursor(wait ? DriverState.WaitCursor : DriverState.ArrowCursor);
}
