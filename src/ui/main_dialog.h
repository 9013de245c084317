// The program's one window: the main dialog.
#ifndef SFX_UI_MAIN_DIALOG_H
#define SFX_UI_MAIN_DIALOG_H

#include "base/abort.h"
#include "platform/platform.h"
#include "startup/dialog_host.h"
#include "ui/dialog_ids.h"

enum {
  PROMPT_NAME_MAX = 24,       // longer base names are not named in the prompt
  RUN_AFTER_INLINE_MAX = 10,  // longer commands get their own line
  METER_TIMER_MS = 500,
  LARGE_ARCHIVE_END = 0x80000,  // end records from here on: meter from the start
  RUN_AFTER_FAILED = 4,         // an outcome: all unzipped, the after-unzip command not started
};

// DialogState and MainDialogProc: see startup/dialog_host.h.

// One extraction as "&Unzip" runs it once the folder and the password are
// settled: the meter's count from 0, the run, and its answer kept as
// DialogState.RunOutcome; answers it. (Also a stand-in of the dialog's run.)
int RunAndKeepOutcome();

void ShowHelp();
void CenterOnScreen(HWND window);  // moves without resizing or activating

#endif
