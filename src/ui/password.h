// The password dialog and the password it keeps for the decryption.
#ifndef SFX_UI_PASSWORD_H
#define SFX_UI_PASSWORD_H

#include "platform/platform.h"

enum {
  PASSWORD_FIELD_SIZE = 255,  // at most 254 characters are taken
};

extern char* Password;  // the confirmed password, or none before the first OK

unsigned char AskPassword(HWND owner);  // 0 when cancelled
INT_PTR CALLBACK PasswordDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
