// The one way of failing: a message box with the error icon, then a
// non-local return to the abort point that the driver or the current
// extraction run has armed.
#ifndef SFX_STARTUP_ABORT_H
#define SFX_STARTUP_ABORT_H

#include "platform/platform.h"

enum {
  ABORT_CANCELLED = 1,  // Cancel at the overwrite question
  ABORT_FAILED = 2,     // everything else
};

extern SfxJmpBuf AbortPoint;  // the most recent arming place
extern int AbortCode;         // the code of the last jump to AbortPoint

// Arming, always in the arming routine's own frame:
//   if (SFX_SETJMP(AbortPoint)) { ... came back with AbortCode ... }
// No frame between an arming place and a jump may hold an object with a
// non-trivial destructor.

[[noreturn]] void JumpToAbortPoint(int code);
[[noreturn]] void ShowFatal(const char* text);
[[noreturn]] void FatalHeaderCorrupt();
[[noreturn]] void AbortSilently();
int AskOkCancel(const char* text, int warn);

extern const char HeaderCorruptText[];  // the fixed "header corrupt" text
extern const char NotEnoughMemoryText[];  // "not enough memory"
extern const char NoMemoryForResourcesText[];  // "no memory for resources"

#endif
