// The abort point and the fatal-message helpers. A fatal condition is
// reported where it is found and control goes back to the most recent arming
// place; the code of the jump travels in AbortCode.
#include "base/abort.h"

#include <string.h>

#include "base/message_box.h"
#include "base/texts.h"

BaseStateRecord BaseState;
static const char ProgramCaption[] = "Kelvor Self-Extractor";
// Set at run time, not initialised: one pointer of initialised data would
// cost the stub a section of its own.
const char* SfxCaption;

const char HeaderCorruptText[] =
    "Kelvor Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char NotEnoughMemoryText[] = "not enough memory";
const char NoMemoryForResourcesText[] = "no memory for resources";

void SetMainDialog(HWND window) { BaseState.MainDialog = window; }

void SetSfxCaption(const char* caption) { SfxCaption = caption ? caption : ProgramCaption; }

void SaveAbortPoint(SfxJmpBuf* saved) { memcpy(saved, &BaseState.AbortPoint, sizeof(SfxJmpBuf)); }

void RestoreAbortPoint(const SfxJmpBuf* saved) {
  memcpy(&BaseState.AbortPoint, saved, sizeof(SfxJmpBuf));
}

void JumpToAbortPoint(int code) {
  BaseState.AbortCode = code;
  SfxLongJmp(BaseState.AbortPoint);
}

[[noreturn]] static void ShowAndJump(const char* text, int code) {
  ShowMessage(BaseState.MainDialog, text, SfxCaption, MB_ICONERROR, IDOK);
  JumpToAbortPoint(code);
}

void ShowFatal(const char* text) { ShowAndJump(text, ABORT_FAILED); }

void FatalWrite(int text, const char* name) {
  wsprintfA(BaseState.MessageBuffer, PoolText(text), name);
  ShowAndJump(BaseState.MessageBuffer, ABORT_WRITE);
}

void FatalHeaderCorrupt() { ShowFatal(HeaderCorruptText); }

void AbortSilently() { JumpToAbortPoint(ABORT_CANCELLED); }

int AskOkCancel(const char* text, int warn) {
  UINT style = MB_OKCANCEL | (warn ? MB_ICONEXCLAMATION : 0);
  // Silent: a question that would wait for a disk ends the run.
  return ShowMessage(BaseState.MainDialog, text, SfxCaption, style, IDCANCEL) == IDOK;
}
