// The one way the program shows a message box, and the log of a deployment
// (/LOG=): every message that is shown, or would have been, becomes a line
// of the log in any mode; in silent mode nothing is shown and the caller's
// fixed answer stands for the user's.
#ifndef SFX_BASE_MESSAGE_BOX_H
#define SFX_BASE_MESSAGE_BOX_H

#include "platform/platform.h"

// Set once by the command line (switches.cpp): whether the program runs
// silent, and the log file's path (none, or a text that outlives the run).
void SetMessageMode(int silent, const char* logPath);
int IsSilent();

// MessageBoxA(owner, text, caption, style), logged first; in silent mode
// answers `silentAnswer` (an ID* button code) without showing anything.
int ShowMessage(HWND owner, const char* text, const char* caption, UINT style, int silentAnswer);

// Appends "YYYY-MM-DD HH:MM:SS WORD TEXT" (WORD and its blank only when
// given) to the log, if there is one. TEXT is in the ANSI code page, or
// UTF-8 when `utf8` is set; the log is UTF-8, and line breaks in the text
// become blanks so that each message is one line.
void LogLine(const char* word, const char* text, int utf8);

#endif
