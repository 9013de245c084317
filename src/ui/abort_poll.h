// Keeps the window alive during a run and turns a click or key press aimed
// at the main dialog into the question "Abort unzip operation?".
#ifndef SFX_UI_ABORT_POLL_H
#define SFX_UI_ABORT_POLL_H

int PollAbort();  // 1 when the user confirmed the abort

#endif
