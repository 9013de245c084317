// What the driver asks of the user interface above it: the meter's window
// class, the main dialog and how its last run ended. Declared here, below
// the user interface, and provided by it (ui/meter.cpp, ui/main_dialog.cpp),
// so that start-up never reaches upwards.
#ifndef SFX_STARTUP_DIALOG_HOST_H
#define SFX_STARTUP_DIALOG_HOST_H

#include "platform/platform.h"

// Registers the progress meter's window class "Meter" of `instance`.
void RegisterMeterClass(HINSTANCE instance);

// The main dialog's procedure, for the template of the message pool.
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A silent run: the extraction of an unattended "&Unzip", its after-unzip
// command included, without the dialog; the outcome is
// DialogState.RunOutcome.
void RunSilently();

// The dialogs' process-wide record, defined in ui/main_dialog.cpp; each
// field is written only by the routines of the ui file named beside it.
struct DialogStateRecord {
  // How the last "&Unzip" ended, the program's exit code: 0,
  // ABORT_CANCELLED (also Cancel at the password dialog), ABORT_FAILED,
  // ABORT_WRITE, RUN_AFTER_FAILED or the exit code of an after-unzip
  // command that was waited for; 0 before any (main_dialog.cpp).
  int RunOutcome;
  UINT_PTR MeterTimer;  // the running meter timer, 0 when none runs (main_dialog.cpp)
  // The confirmed password, or none before the first OK (password.cpp).
  char* Password;
  // The /PASSWORDFILE= file has been read for the first password: later
  // ones are asked for (password.cpp).
  int PasswordFileTried;
};
extern DialogStateRecord DialogState;

// Frees the password and puts DialogState back to zero. For tests.
void ResetDialogState();

#endif
