// The one door to operating-system services. The system calls Windows
// operations under their own names; this header makes them available, from
// <windows.h> on Windows and from our own headless backend elsewhere.
#ifndef SFX_PLATFORM_PLATFORM_H
#define SFX_PLATFORM_PLATFORM_H

#if defined(_WIN32)
#include "win32/win32_api.h"
#else
#include "headless/headless_api.h"
#endif

// Both backends provide the non-local jump used by the abort point:
//   SfxJmpBuf              the saved context
//   SFX_SETJMP(buf)        arms it; answers 0 when armed, 1 after a jump
//   SfxLongJmp(buf)        jumps back (never returns)
// The jump carries no code of its own; the abort point keeps the code in a
// variable, so a backend may use a jump that can only deliver 1.

#endif
