/* A small program that checks the Wine harness and the test driver: a
 * message box, then a dialog with an edit control, a check box and a button.
 * Its exit code tells what the driver did: 3 after Cancel in the message
 * box, otherwise 10 + 1 (box ticked) + 2 (edit text "typed"). */
#include <windows.h>
#include <string.h>

#define IDC_NAME 100
#define IDC_TICK 101

static INT_PTR CALLBACK CheckDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char text[64];
        GetDlgItemTextA(dialog, IDC_NAME, text, sizeof text);
        int code = 10 + (IsDlgButtonChecked(dialog, IDC_TICK) == BST_CHECKED ? 1 : 0) +
                   (strcmp(text, "typed") == 0 ? 2 : 0);
        EndDialog(dialog, code);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous, (void)commandLine, (void)show;
  if (MessageBoxA(NULL, "Hello from the harness.\nSecond line.", "Harness Check",
                  MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
    MessageBoxA(NULL, "Cancelled.", "Harness Check", MB_OK); /* no icon */
    return 3;
  }
  return (int)DialogBoxParamA(instance, MAKEINTRESOURCEA(1), NULL, CheckDialogProc, 0);
}
