// Reporting a fatal condition: the message helpers that end in a jump to the
// abort point. Free of platform types, so that the codecs can report too.
#ifndef SFX_BASE_FATAL_H
#define SFX_BASE_FATAL_H

// The codes of a jump, which are also the program's exit codes for the
// same outcomes (0 being a run that unzipped everything).
enum {
  ABORT_CANCELLED = 1,  // the user stopped: overwrite question, disk prompt, abort question
  ABORT_FAILED = 2,     // an error message ended the run or the program
};

[[noreturn]] void JumpToAbortPoint(int code);
[[noreturn]] void ShowFatal(const char* text);
[[noreturn]] void FatalHeaderCorrupt();
[[noreturn]] void AbortSilently();            // the user's decision to stop: ABORT_CANCELLED
int AskOkCancel(const char* text, int warn);  // 1 for OK

extern const char HeaderCorruptText[];         // the fixed "header corrupt" text
extern const char NotEnoughMemoryText[];       // "not enough memory"
extern const char NoMemoryForResourcesText[];  // "no memory for resources"

#endif
