// Reporting a fatal condition: the message helpers that end in a jump to the
// abort point. Free of platform types, so that the codecs can report too.
#ifndef SFX_BASE_FATAL_H
#define SFX_BASE_FATAL_H

// The codes of a jump, which are also the program's exit codes for the
// same outcomes (0 being a run that unzipped everything). The place that
// finds a failure chooses its kind by the routine it calls: ShowFatal for
// the archive and everything else, FatalWrite for the output side.
enum {
  ABORT_CANCELLED = 1,  // the user stopped: overwrite question, disk prompt, abort question
  ABORT_FAILED = 2,     // damaged, unsupported or refused archive, read error, no memory
  ABORT_WRITE = 3,      // a file or folder could not be made or written
};

[[noreturn]] void JumpToAbortPoint(int code);
[[noreturn]] void ShowFatal(const char* text);
// The pool's text `text` with `name` for its %s, then ABORT_WRITE.
[[noreturn]] void FatalWrite(int text, const char* name);
[[noreturn]] void FatalHeaderCorrupt();
[[noreturn]] void AbortSilently();            // the user's decision to stop: ABORT_CANCELLED
int AskOkCancel(const char* text, int warn);  // 1 for OK

extern const char HeaderCorruptText[];         // the fixed "header corrupt" text
extern const char NotEnoughMemoryText[];       // "not enough memory"
extern const char NoMemoryForResourcesText[];  // "no memory for resources"

#endif
