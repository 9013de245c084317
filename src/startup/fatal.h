// Reporting a fatal condition: the message helpers that end in a jump to the
// abort point. Free of platform types, so that the codecs can report too.
#ifndef SFX_STARTUP_FATAL_H
#define SFX_STARTUP_FATAL_H

enum {
  ABORT_CANCELLED = 1,  // Cancel at the overwrite question
  ABORT_FAILED = 2,     // everything else
};

[[noreturn]] void JumpToAbortPoint(int code);
[[noreturn]] void ShowFatal(const char* text);
[[noreturn]] void FatalHeaderCorrupt();
[[noreturn]] void AbortSilently();
int AskOkCancel(const char* text, int warn);  // 1 for OK

extern const char HeaderCorruptText[];         // the fixed "header corrupt" text
extern const char NotEnoughMemoryText[];       // "not enough memory"
extern const char NoMemoryForResourcesText[];  // "no memory for resources"

#endif
