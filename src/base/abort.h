// The abort point: the single re-armable jump target of fatal errors and of
// the user's decisions to stop, and the window that owns every message box.
// The driver arms the point before start-up, every extraction run arms it
// anew.
#ifndef SFX_BASE_ABORT_H
#define SFX_BASE_ABORT_H

#include "base/fatal.h"
#include "base/message_box.h"
#include "base/base_state.h"
#include "platform/platform.h"

// The point and its code are BaseState.AbortPoint and BaseState.AbortCode.

// Arming, always in the arming routine's own frame:
//   if (SFX_SETJMP(AbortPoint)) { ... came back with AbortCode ... }
// No frame between an arming place and a jump may hold an object with a
// non-trivial destructor.
//
// A routine that arms the point for a limited time (an extraction run) saves
// the arming it replaces and restores it on every way out, so that a jump
// after it has returned lands in the driver again and never in a frame that
// no longer exists:
//   SfxJmpBuf saved;
//   SaveAbortPoint(&saved);
//   if (SFX_SETJMP(AbortPoint)) { ...; RestoreAbortPoint(&saved); return AbortCode; }
//   ...
//   RestoreAbortPoint(&saved);
void SaveAbortPoint(SfxJmpBuf* saved);
void RestoreAbortPoint(const SfxJmpBuf* saved);

// The main dialog once it exists (BaseState.MainDialog), the owner of every
// message box; none before. Set by the dialog itself when it opens.
void SetMainDialog(HWND window);

// The caption of every message box: the program's name (set first thing by
// SfxMain and by ResetDriver), or the image's own title once SetSfxCaption
// has been given one (none: the name again). The text set must live as long
// as it is the caption.
extern const char* SfxCaption;
void SetSfxCaption(const char* caption);

#endif
