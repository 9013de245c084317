// The abort point: the single re-armable jump target of fatal errors and of
// the user's decisions to stop. The driver arms it before start-up, every
// extraction run arms it anew.
#ifndef SFX_STARTUP_ABORT_H
#define SFX_STARTUP_ABORT_H

#include "platform/platform.h"
#include "startup/fatal.h"

extern SfxJmpBuf AbortPoint;  // the most recent arming place
extern int AbortCode;         // the code of the last jump to AbortPoint

// Arming, always in the arming routine's own frame:
//   if (SFX_SETJMP(AbortPoint)) { ... came back with AbortCode ... }
// No frame between an arming place and a jump may hold an object with a
// non-trivial destructor.

#endif
