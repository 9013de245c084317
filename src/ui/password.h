// The password dialog and the password it keeps for the decryption.
#ifndef SFX_UI_PASSWORD_H
#define SFX_UI_PASSWORD_H

#include "platform/platform.h"
#include "startup/dialog_host.h"

enum {
  PASSWORD_FIELD_SIZE = 255,  // at most 254 characters are taken
};

// The confirmed password is DialogState.Password (startup/dialog_host.h),
// written by the routines below only.
void ReleasePassword();  // frees the confirmed password; none again
// Takes a copy of `text` as the confirmed password, in a block of its own
// (the dialog's OK, or a password given without the dialog: tools,
// fuzzing); answers 0, with no password kept, when no block could be had.
int AcceptPassword(const char* text);

unsigned char AskPassword(HWND owner);  // 0 when cancelled
INT_PTR CALLBACK PasswordDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
