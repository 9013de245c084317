// The program's one window: the main dialog.
#ifndef SFX_UI_MAIN_DIALOG_H
#define SFX_UI_MAIN_DIALOG_H

#include "platform/platform.h"
#include "ui/dialog_ids.h"

extern HWND MainDialog;  // owner of every message box once the dialog exists

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
