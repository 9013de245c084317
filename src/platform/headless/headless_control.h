// Controls of the headless platform for tests and tools: the loaded image and
// command line, the drive table, the scripted user and the transcript, the
// log of dialog-item calls, system settings and allocation failures.
// The system itself never includes this header.
#ifndef SFX_PLATFORM_HEADLESS_HEADLESS_CONTROL_H
#define SFX_PLATFORM_HEADLESS_HEADLESS_CONTROL_H

#include <stddef.h>
#include <stdio.h>
#include <time.h>

#include "platform/headless/headless_api.h"

// Back to the state of a fresh process: files closed, drive table with only
// Z: = "/", current directory = host working directory, no image, empty
// command line, no scripted answers, empty transcript and event log, code
// page 1252, NT version 5.0, the host's clock, no overrides, no failure
// injection, no hooks, transcript echo off.
void HeadlessReset();

// --- The image and the command line ---------------------------------------
// Host path of the program's image; GetModuleFileNameA answers its drive form.
void HeadlessSetImagePath(const char* hostPath);
// The text GetCommandLineA answers (copied).
void HeadlessSetCommandLine(const char* commandLine);

// --- Drive table and paths ------------------------------------------------
// Maps drive `letter` (either case) to a host folder, with a DRIVE_* type.
// An empty or null folder removes the mapping. Answers 0 for a bad letter.
int HeadlessMapDrive(char letter, const char* hostFolder, UINT driveType);
// Windows path (either separator, absolute or relative to the current
// directory) to host path; answers 0 when it names no mapped drive or does
// not fit. Components that do not exist as written are matched without
// regard to case, as Windows file systems do.
int HeadlessHostPath(const char* windowsPath, char* hostPath, size_t size);
// Host path (absolute or relative to the host working directory) to its
// drive form through the drive mapping with the longest matching folder;
// answers 0 when no drive covers it or it does not fit.
int HeadlessWindowsPath(const char* hostPath, char* windowsPath, size_t size);
// The folder GetWindowsDirectoryA answers, in Windows form (default
// "C:\WINDOWS"; C: is not mapped unless a test maps it).
void HeadlessSetWindowsDirectory(const char* windowsPath);

// --- System settings ------------------------------------------------------
void HeadlessSetCodePage(UINT codePage);  // GetACP
void HeadlessSetVersion(DWORD version);   // GetVersion, raw value
UINT HeadlessErrorMode();                 // last SetErrorMode value
// Environment overrides seen by GetEnvironmentVariableA before the host
// environment: a null value hides the host variable.
void HeadlessSetEnv(const char* name, const char* value);
// GetKeyState answer for one virtual key (negative = down).
void HeadlessSetKeyState(int virtualKey, SHORT state);
// Registry values for RegQueryValueA under HKEY_CLASSES_ROOT (sub key →
// default value); a null value removes it.
void HeadlessSetClassesRootValue(const char* subKey, const char* value);
// Answers of the program-start operations, which never start anything but
// add a transcript line each ("find ...", "run ...", "shell ..."):
// FindExecutableA (default 31, no association), WinExec (default 33) and
// ShellExecuteA (default 42). A negative value keeps the current answer.
void HeadlessSetLaunchAnswers(int findExecutable, int winExec, int shellExecute);
// A start through ShellExecuteExA that asks for a process handle gets one:
// the program "runs" until it is waited for, and then ends with this exit
// code (default 0). The wait adds "wait exit=N cwd=\"...\"", the current
// directory then. `started`, when set, is called at each such start with
// the host path of the current directory (a test's stand-in program).
typedef void (*HeadlessProgramHook)(const char* hostFolder);
void HeadlessSetProgram(DWORD exitCode, HeadlessProgramHook started);
// The folder GetTempPathA answers, in Windows form (default: the host's
// TMPDIR, else /tmp, through the drive table).
void HeadlessSetTempPath(const char* windowsPath);

// --- Memory failure injection ---------------------------------------------
// Makes the `ordinal`-th LocalAlloc/GlobalAlloc from now (1 = the next one)
// fail; 0 disarms it.
void HeadlessFailAllocationNumber(unsigned ordinal);
// Makes every allocation of exactly `bytes` fail; 0 disarms it.
void HeadlessFailAllocationSize(size_t bytes);
// Lets _lwrite write only `bytes` more bytes in all (a full disk): a write
// past that writes what fits, and one that fits nothing fails. -1 = no limit.
void HeadlessFailWritesAfter(long long bytes);
// The _lread and _lwrite calls made since the last HeadlessReset.
void HeadlessFileCalls(int* reads, int* writes);
// The clock that LocalFileTimeToFileTime and FileTimeToLocalFileTime read
// the current offset from UTC at (Unix seconds); 0 = the host's clock.
void HeadlessSetClock(time_t now);
// Blocks currently held (LocalAlloc and GlobalAlloc), for leak checks.
int HeadlessLiveBlocks();
// Files currently open through _lopen/_lcreat.
int HeadlessOpenFiles();

// --- Files held by another program ----------------------------------------
// Another program holds the file at `windowsPath` open with delete sharing
// (as virus scanners and indexers do) until HeadlessHoldFile(0) lets it go:
// MoveFileEx and MoveFile from it or onto it fail, DeleteFile succeeds but
// only marks it, and it keeps its name while it is held; a marked file is
// removed when it is let go. One file at a time; answers 0 (holding none)
// when the path names no plain file.
int HeadlessHoldFile(const char* windowsPath);

// --- The scripted user and the transcript ---------------------------------
// Queues the answer to the next message box: OK, Cancel, Abort, Retry,
// Ignore, Yes or No (any case). Answers 0 for an unknown word.
int HeadlessQueueAnswer(const char* word);
int HeadlessPendingAnswers();
void HeadlessClearAnswers();

// Every message box adds one transcript line:
//   box caption="..." text="..." buttons=Yes,No icon=question owner=dialog answer=Yes
// icon: none, error, question, warning, information; owner: none or dialog.
// Texts show a line feed as \n and a double quote as \"; other bytes below
// 0x20 as \xHH. A box without a scripted answer takes its default button and
// the line ends in " unscripted"; a scripted answer that the box does not
// offer is reported as " not-offered=WORD" and the default button is taken.
int HeadlessTranscriptCount();
const char* HeadlessTranscriptLine(int index);  // null when out of range
void HeadlessClearTranscript();
// Adds a line of the runner's or the dialog manager's own.
void HeadlessTranscriptAdd(const char* line);
// When set, every transcript line is also written (with a line feed) to
// `stream` and flushed as it is made.
void HeadlessEchoTranscript(FILE* stream);

// --- The event log of window calls ----------------------------------------
// Calls on dialog items and windows made outside a dialog manager, one line
// each, e.g.:
//   SetDlgItemText id=109 text="Unzipping a.txt"
//   SendDlgItemMessage id=201 msg=0x402 wParam=37 lParam=0
//   InvalidateRect id=201 erase=0
//   UpdateWindow id=201
// (id=dialog for the dialog window itself).
int HeadlessEventCount();
const char* HeadlessEventLine(int index);  // null when out of range
void HeadlessClearEvents();
// Last text set on item `id` by SetDlgItemTextA, or null.
const char* HeadlessItemText(int id);
// Last wParam sent to item `id` with message `msg`; answers 0 when none.
int HeadlessLastItemMessage(int id, UINT msg, WPARAM* wParam, LPARAM* lParam);

// --- Hooks for tools ------------------------------------------------------
// When set, DialogBoxIndirectParamA calls this instead of running a dialog
// and answers its result.
typedef INT_PTR (*HeadlessDialogHook)(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate,
                                      HWND parent, DLGPROC dialogProc, LPARAM initParam);
void HeadlessSetDialogHook(HeadlessDialogHook hook);
// When set, DialogBoxIndirectParamA calls this once a dialog is open (its
// items made, WM_INITDIALOG handled), before its modal loop: a tool acts as
// the user there, typing into an item or posting a command, which the loop
// takes before any scripted step.
typedef void (*HeadlessDialogOpenHook)(HWND dialog);
void HeadlessSetDialogOpenHook(HeadlessDialogOpenHook hook);
// When set, ExitProcess calls this (which must not return, e.g. it jumps
// back into a test); otherwise ExitProcess flushes the echo stream and ends
// the host process with the code.
typedef void (*HeadlessExitHook)(UINT exitCode);
void HeadlessSetExitHook(HeadlessExitHook hook);

// When set, MessageBoxA calls this as the box comes up, before it takes its
// answer: a test can change disks (remap a drive) or queue the answer here.
typedef void (*HeadlessMessageBoxHook)(HWND owner, const char* text, const char* caption,
                                       UINT type);
void HeadlessSetMessageBoxHook(HeadlessMessageBoxHook hook);

// When set, every _lcreat, _lclose, _lread, _lwrite and _llseek is told to
// this observer once it is done (_lclose before): what was asked, the
// handle's position before the call (HEADLESS_NO_POSITION where it has
// none) and the answer. A test watches how the system moves on a file here.
enum HeadlessFileOp {
  HEADLESS_FILE_CREATE,
  HEADLESS_FILE_CLOSE,
  HEADLESS_FILE_READ,
  HEADLESS_FILE_WRITE,
  HEADLESS_FILE_SEEK,
};
enum : uint32_t { HEADLESS_NO_POSITION = 0xFFFFFFFFu };
struct HeadlessFileCall {
  HeadlessFileOp op;
  HFILE file;
  const void* buffer;  // _lread, _lwrite
  UINT count;          // _lread, _lwrite: the count asked for
  LONG offset;         // _llseek
  int origin;          // _llseek
  uint32_t before;     // the position before the call
  LONG result;         // the call's answer
};
typedef void (*HeadlessFileObserver)(const HeadlessFileCall& call);
void HeadlessObserveFiles(HeadlessFileObserver observer);

// Code page 1252, the default ANSI code page: the Unicode code points of the
// bytes 0x80-0x9F (0xA0-0xFF are the same code points). The five bytes the
// code page leaves unassigned map to the control characters of the same
// number, as Windows converts them.
extern const unsigned short HeadlessCp1252High[32];
inline bool HeadlessCp1252Unassigned(unsigned char c) {
  return c >= 0x80 && c < 0xA0 && HeadlessCp1252High[c - 0x80] == c;
}

// Renders a text as the transcript shows it (see above) into `out`.
void HeadlessQuoteText(const char* text, char* out, size_t size);

#endif
