// The password dialog: asks for the password before a run over encrypted
// entries and keeps it in Password, which the decryption tests and uses
// (the headless runner's --password-file sets it too). The dialog's
// template is a stream of its own, decompressed each time it is shown.
#include "ui/password.h"

#include <string.h>

#include "archive/extract_state.h"
#include "base/fatal.h"
#include "codec/inflate_io.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "ui/dialog_ids.h"
#include "ui/main_dialog.h"

// Leaves no copy of a password behind.
static void Wipe(char* text, unsigned size) {
  for (volatile char* p = text; p < text + size; ++p) *p = 0;
}

// The first line of the /PASSWORDFILE= file (its line break dropped) as the
// confirmed password; 0 when the file cannot be read or the line is empty.
static int TakePasswordFile() {
  char text[PASSWORD_FIELD_SIZE];
  int taken = 0;
  HFILE file = _lopen(DriverState.PasswordPath, OF_READ | OF_SHARE_DENY_NONE);
  if (file != HFILE_ERROR) {
    UINT got = _lread(file, text, PASSWORD_FIELD_SIZE - 1);
    _lclose(file);
    if (got == (UINT)HFILE_ERROR) got = 0;
    UINT length = 0;
    while (length < got && text[length] != '\r' && text[length] != '\n') ++length;
    text[length] = 0;
    taken = length > 0 && AcceptPassword(text);
  }
  Wipe(text, sizeof text);
  return taken;
}

// The password file stands for the first answer of the dialog; a silent
// run without it has no other way to a password and stops (its log says
// why).
unsigned char AskPassword(HWND owner) {
  if (!ExtractState.EntryEncrypted) return 1;
  if (DriverState.PasswordPath[0] && !DialogState.PasswordFileTried) {
    DialogState.PasswordFileTried = 1;
    if (TakePasswordFile()) return 1;
  }
  if (IsSilent()) {
    LogLine(0, PoolText(TEXT_NO_PASSWORD), 0);
    return 0;
  }

  unsigned char* work = (unsigned char*)LocalAlloc(LPTR, PASSWORD_TEMPLATE_BLOCK_SIZE);
  if (!work) ShowFatal(NoMemoryForResourcesText);
  InflateInMemory(PasswordTemplateData(), PasswordTemplateStreamSize, work,
                  PASSWORD_TEMPLATE_BLOCK_SIZE);

  INT_PTR answer = 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, PASSWORD_TEMPLATE_BLOCK_SIZE);
  void* dialogTemplate = block ? GlobalLock(block) : NULL;
  if (dialogTemplate) {
    memcpy(dialogTemplate, work, PASSWORD_TEMPLATE_BLOCK_SIZE);
    answer = DialogBoxIndirectParamA(DriverState.AppInstance, (LPCDLGTEMPLATEA)dialogTemplate,
                                     owner, PasswordDialogProc, 0);
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);

  LocalFree(work);
  // A dialog that could not be created answers -1: the run goes ahead.
  return (unsigned char)(answer & 0xFF);
}

static void ReleasePasswordBlock() {
  if (!DialogState.Password) return;
  HGLOBAL block = GlobalHandle(DialogState.Password);
  GlobalUnlock(block);
  GlobalFree(block);
  DialogState.Password = NULL;
}

void ReleasePassword() { ReleasePasswordBlock(); }

int AcceptPassword(const char* text) {
  ReleasePasswordBlock();
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, lstrlenA(text) + 1);
  if (block) DialogState.Password = (char*)GlobalLock(block);
  if (DialogState.Password) {
    lstrcpyA(DialogState.Password, text);
    return 1;
  }
  if (block) GlobalFree(block);
  return 0;
}

static void ConfirmPassword(HWND window) {
  char typed[PASSWORD_FIELD_SIZE];
  if (GetDlgItemTextA(window, IDC_PASSWORD, typed, PASSWORD_FIELD_SIZE) == 0) return;
  if (AcceptPassword(typed)) EndDialog(window, 1);
  Wipe(typed, sizeof typed);
}

INT_PTR CALLBACK PasswordDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG:
      if (DriverState.AsianFont)
        SendMessageA(window, WM_SETFONT, (WPARAM)DriverState.AsianFont, TRUE);
      CenterOnScreen(window);
      // A white-label image's title replaces the program's name.
      if ((SfxFlags() & SFX_NO_VENDOR) && DriverState.CustomTitle[0])
        SetWindowTextA(window, SfxCaption);
      return TRUE;

    case WM_SETFONT:
      if (DriverState.AsianFont) {
        HWND field = GetDlgItem(window, IDC_PASSWORD);
        if (field) SendMessageA(field, WM_SETFONT, (WPARAM)DriverState.AsianFont, TRUE);
      }
      return FALSE;

    case WM_COMMAND:
      switch (wParam) {
        case IDOK: ConfirmPassword(window); break;
        case IDCANCEL: EndDialog(window, 0); break;
      }
      return FALSE;
  }
  return FALSE;
}
