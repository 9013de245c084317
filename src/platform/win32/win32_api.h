// The Win32 backend of the platform layer: the real Windows API, and the
// non-local jump of the abort point built on the compiler's own setjmp, which
// saves only the frame and stack pointers and needs no run-time library.
#ifndef SFX_PLATFORM_WIN32_API_H
#define SFX_PLATFORM_WIN32_API_H

#ifndef STRICT
#define STRICT
#endif
#include <windows.h>

// __builtin_setjmp keeps five words: frame pointer, resume address, stack
// pointer and two for the target's own use.
typedef void* SfxJmpBuf[5];

#define SFX_SETJMP(buf) __builtin_setjmp(buf)
// The jump always delivers 1; the abort point keeps its code in a variable.
// It must not be used in the function that armed the buffer.
#define SfxLongJmp(buf) __builtin_longjmp((buf), 1)

#endif
