// The password dialog and the password it keeps for the decryption.
#ifndef SFX_UI_PASSWORD_H
#define SFX_UI_PASSWORD_H

#include "platform/platform.h"

enum {
  PASSWORD_FIELD_SIZE = 255,  // at most 254 characters are taken
};

// The confirmed password, or none before the first OK. Written by
// password.cpp only: the dialog, ReleasePassword, UsePassword.
extern char* Password;
void ReleasePassword();            // frees the confirmed password; none again
void UsePassword(char* password);  // a password given without the dialog (tools, fuzzing)

unsigned char AskPassword(HWND owner);  // 0 when cancelled
INT_PTR CALLBACK PasswordDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
