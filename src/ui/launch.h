// Starting other programs: the full archiver behind "Run &Kelvor", and the
// command runner used for it and for the after-unzip command.
#ifndef SFX_UI_LAUNCH_H
#define SFX_UI_LAUNCH_H

#include <stdint.h>

#include "platform/platform.h"

enum {
  ARCHIVER_LINE_SIZE = 264,    // registry value and composed command line
  ARCHIVER_VALUE_LIMIT = 261,  // bytes asked of the registry
  COMMAND_LINE_SIZE = 740,     // joined command line and folder part
};

// As RunCommand's result place: start the joined line with WinExec.
#define RUN_WINEXEC ((INT_PTR*)(intptr_t)-1)

int RunArchiver();  // 1 when the archiver was started
// With `process` given, the start asks for a handle to wait on and stores
// it there (none when the shell started no process of its own, such as a
// document handed to a program that was running already).
INT_PTR RunCommand(const char* command, const char* params, INT_PTR* result, HANDLE* process);
// Waits for the started program to end while the thread's messages keep
// flowing, closes the handle and answers the program's exit code.
DWORD WaitForProgram(HANDLE process);

#endif
