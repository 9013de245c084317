// System services of the headless platform: version and code page, error
// mode, environment, dynamic loading (nothing loads), memory blocks with
// failure injection, key state, registry, program start, process end.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "platform/headless/headless_control.h"
#include "platform/headless/headless_internal.h"

namespace headless {
namespace {

UINT CodePage = 1252;
DWORD Version = 5;  // NT platform (bit 31 clear), major 5, minor 0
UINT ErrorMode = 0;
std::map<std::string, std::string> EnvSet;  // overrides with a value
std::map<std::string, bool> EnvHidden;      // overrides that hide a variable
std::map<int, SHORT> KeyStates;
std::map<std::string, std::string> ClassesRoot;
HeadlessExitHook ExitHook = nullptr;

// Answers of the program-start operations (see HeadlessSetLaunchAnswers).
const int DEFAULT_FIND_ANSWER = 31;  // no association
const int DEFAULT_WINEXEC_ANSWER = 33;
const int DEFAULT_SHELL_ANSWER = 42;
int FindAnswer = DEFAULT_FIND_ANSWER;
int WinExecAnswer = DEFAULT_WINEXEC_ANSWER;
int ShellAnswer = DEFAULT_SHELL_ANSWER;

// The program that a waited start "runs" (see HeadlessSetProgram); the
// process handle is the address of this one record.
struct Program {
  bool running;
  DWORD exitCode;
  HeadlessProgramHook started;
} TheProgram;
std::string TempPath;  // GetTempPathA's folder; empty: the host's
DWORD TickCount = 0x1000;

// Memory blocks. A movable global block gets a handle record of its own, so
// that code which uses such a handle as a pointer does not work by chance.
const uint32_t MOVABLE_MAGIC = 0x4D4F5645;  // "MOVE"
struct Movable {
  uint32_t magic;
  void* block;
  int locks;
};
std::map<void*, Movable*> Blocks;  // every live block → its handle record or null
unsigned AllocationCounter = 0;
unsigned FailOrdinal = 0;
size_t FailSize = 0;

std::string UpperName(const char* name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  }
  return upper;
}

// Memory that the caller did not ask to be zeroed is filled with a pattern,
// so that reliance on zeroes shows up in tests.
void* TakeBlock(UINT flags, size_t bytes) {
  AllocationCounter++;
  if (FailOrdinal && AllocationCounter == FailOrdinal) return nullptr;
  if (FailSize && bytes == FailSize) return nullptr;
  void* block = malloc(bytes ? bytes : 1);
  if (!block) return nullptr;
  memset(block, (flags & LMEM_ZEROINIT) ? 0 : 0xA5, bytes ? bytes : 1);
  Blocks[block] = nullptr;
  return block;
}

Movable* AsMovable(HANDLE handle) {
  for (auto& entry : Blocks) {
    if (entry.second && entry.second == handle) return entry.second;
  }
  return nullptr;
}

void ReleaseBlock(void* block) {
  auto found = Blocks.find(block);
  if (found == Blocks.end()) return;
  delete found->second;
  Blocks.erase(found);
  free(block);
}

}  // namespace

void ResetMemory() {
  // Blocks that the code under test still holds stay valid; only the
  // counters start again.
  AllocationCounter = 0;
  FailOrdinal = 0;
  FailSize = 0;
}

void ResetSystem() {
  CodePage = 1252;
  Version = 5;
  ErrorMode = 0;
  EnvSet.clear();
  EnvHidden.clear();
  KeyStates.clear();
  ClassesRoot.clear();
  ExitHook = nullptr;
  FindAnswer = DEFAULT_FIND_ANSWER;
  WinExecAnswer = DEFAULT_WINEXEC_ANSWER;
  ShellAnswer = DEFAULT_SHELL_ANSWER;
  TheProgram = Program{false, 0, nullptr};
  TempPath.clear();
  TickCount = 0x1000;
}

}  // namespace headless

using namespace headless;

// --- Controls ---------------------------------------------------------------

void HeadlessSetCodePage(UINT codePage) { CodePage = codePage; }
void HeadlessSetVersion(DWORD version) { Version = version; }
UINT HeadlessErrorMode() { return ErrorMode; }

void HeadlessSetEnv(const char* name, const char* value) {
  std::string key = UpperName(name);
  EnvSet.erase(key);
  EnvHidden.erase(key);
  if (value) {
    EnvSet[key] = value;
  } else {
    EnvHidden[key] = true;
  }
}

void HeadlessSetKeyState(int virtualKey, SHORT state) { KeyStates[virtualKey] = state; }

void HeadlessSetClassesRootValue(const char* subKey, const char* value) {
  std::string key = UpperName(subKey);
  if (value) {
    ClassesRoot[key] = value;
  } else {
    ClassesRoot.erase(key);
  }
}

void HeadlessSetLaunchAnswers(int findExecutable, int winExec, int shellExecute) {
  if (findExecutable >= 0) FindAnswer = findExecutable;
  if (winExec >= 0) WinExecAnswer = winExec;
  if (shellExecute >= 0) ShellAnswer = shellExecute;
}

void HeadlessSetProgram(DWORD exitCode, HeadlessProgramHook started) {
  TheProgram.exitCode = exitCode;
  TheProgram.started = started;
}

void HeadlessSetTempPath(const char* windowsPath) { TempPath = windowsPath ? windowsPath : ""; }

void HeadlessFailAllocationNumber(unsigned ordinal) {
  FailOrdinal = ordinal ? AllocationCounter + ordinal : 0;
}

void HeadlessFailAllocationSize(size_t bytes) { FailSize = bytes; }

int HeadlessLiveBlocks() { return (int)Blocks.size(); }

void HeadlessSetExitHook(HeadlessExitHook hook) { ExitHook = hook; }

// --- Process and system -------------------------------------------------------

void WINAPI ExitProcess(UINT uExitCode) {
  if (ExitHook) ExitHook(uExitCode);
  fflush(stdout);
  fflush(stderr);
  exit((int)uExitCode);
}

UINT WINAPI GetACP(void) { return CodePage; }
DWORD WINAPI GetVersion(void) { return Version; }

UINT WINAPI SetErrorMode(UINT uMode) {
  UINT previous = ErrorMode;
  ErrorMode = uMode;
  return previous;
}

// The folders of a Windows user's profile and of the system, on drive C:
// as a fresh Windows has them: a test maps C: (--drive C=FOLDER) and finds
// %LOCALAPPDATA% and the others under that folder. The host's own variable
// of the same name wins.
static const struct {
  const char* name;  // upper case, as the lookup compares
  const char* value;
} ProfileFolders[] = {
    {"USERPROFILE", "C:\\Users\\user"},
    {"APPDATA", "C:\\Users\\user\\AppData\\Roaming"},
    {"LOCALAPPDATA", "C:\\Users\\user\\AppData\\Local"},
    {"PROGRAMFILES", "C:\\Program Files"},
    {"PROGRAMFILES(X86)", "C:\\Program Files (x86)"},
    {"PROGRAMDATA", "C:\\ProgramData"},
    {"PUBLIC", "C:\\Users\\Public"},
    {"SYSTEMDRIVE", "C:"},
};

// Answers the length copied, or the size needed (with the terminator) when
// the buffer is too small; 0 when the variable is not set.
DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  if (!lpName) return 0;
  std::string key = UpperName(lpName);
  std::string value;
  if (EnvHidden.count(key)) return 0;
  auto found = EnvSet.find(key);
  if (found != EnvSet.end()) {
    value = found->second;
  } else if (const char* host = getenv(lpName)) {
    value = HostToAnsi(host);  // the host's UTF-8 in the ANSI code page, as Wine converts it
  } else {
    for (const auto& folder : ProfileFolders) {
      if (key == folder.name) value = folder.value;
    }
    if (value.empty()) return 0;
  }
  if (!lpBuffer || value.size() + 1 > nSize) return (DWORD)value.size() + 1;
  memcpy(lpBuffer, value.c_str(), value.size() + 1);
  return (DWORD)value.size();
}

// No library loads headless: the shell's folder browser is absent.
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  (void)lpLibFileName;
  return NULL;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  (void)hModule;
  (void)lpProcName;
  return NULL;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) { return hLibModule != NULL; }

// --- Memory -----------------------------------------------------------------

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return TakeBlock(uFlags, uBytes); }

// Answers null on success and the handle itself for one it does not know.
HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  if (!hMem) return NULL;
  if (!Blocks.count(hMem) || Blocks[hMem]) return hMem;
  ReleaseBlock(hMem);
  return NULL;
}

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  void* block = TakeBlock(uFlags, dwBytes);
  if (!block || !(uFlags & GMEM_MOVEABLE)) return block;
  Movable* handle = new Movable{MOVABLE_MAGIC, block, 0};
  Blocks[block] = handle;
  return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  if (!hMem) return NULL;
  if (Movable* handle = AsMovable(hMem)) {
    handle->locks++;
    return handle->block;
  }
  return Blocks.count(hMem) ? hMem : NULL;
}

// Answers non-zero while the block stays locked.
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  if (Movable* handle = AsMovable(hMem)) {
    if (handle->locks > 0) handle->locks--;
    return handle->locks > 0;
  }
  return FALSE;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
  auto found = Blocks.find(const_cast<void*>(pMem));
  if (found == Blocks.end()) return NULL;
  return found->second ? (HGLOBAL)found->second : found->first;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  if (!hMem) return NULL;
  if (Movable* handle = AsMovable(hMem)) {
    ReleaseBlock(handle->block);
    return NULL;
  }
  if (!Blocks.count(hMem) || Blocks[hMem]) return hMem;
  ReleaseBlock(hMem);
  return NULL;
}

// --- Keys, registry, programs ---------------------------------------------------

SHORT WINAPI GetKeyState(int nVirtKey) {
  auto found = KeyStates.find(nVirtKey);
  return found == KeyStates.end() ? 0 : found->second;
}

// Default value of a key under HKEY_CLASSES_ROOT; the size is in bytes with
// the terminator.
LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  if (hKey != HKEY_CLASSES_ROOT || !lpSubKey) return ERROR_FILE_NOT_FOUND;
  auto found = ClassesRoot.find(UpperName(lpSubKey));
  if (found == ClassesRoot.end()) return ERROR_FILE_NOT_FOUND;
  LONG needed = (LONG)found->second.size() + 1;
  if (!lpData) {
    if (lpcbData) *lpcbData = needed;
    return ERROR_SUCCESS;
  }
  if (!lpcbData || *lpcbData < needed) {
    if (lpcbData) *lpcbData = needed;
    return ERROR_MORE_DATA;
  }
  memcpy(lpData, found->second.c_str(), (size_t)needed);
  *lpcbData = needed;
  return ERROR_SUCCESS;
}

// No program runs headless: every start is written to the transcript and
// answered with the value set by HeadlessSetLaunchAnswers.
UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
  HeadlessTranscriptAdd(("run command=" + QuoteText(lpCmdLine) + " show=" +
                         std::to_string(uCmdShow) + " answer=" + std::to_string(WinExecAnswer))
                            .c_str());
  return (UINT)WinExecAnswer;
}

// The association lookup is recorded too, since its folder argument is the
// only place where a command's folder part shows. A found program is named
// "associated.exe".
HINSTANCE WINAPI FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult) {
  HeadlessTranscriptAdd(("find file=" + QuoteText(lpFile ? lpFile : "") +
                         " dir=" + QuoteText(lpDirectory ? lpDirectory : "") +
                         " answer=" + std::to_string(FindAnswer))
                            .c_str());
  if (lpResult) {
    if (FindAnswer > 32)
      memcpy(lpResult, "associated.exe", sizeof "associated.exe");
    else
      lpResult[0] = 0;
  }
  return (HINSTANCE)(uintptr_t)FindAnswer;
}

HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd) {
  (void)hwnd;
  HeadlessTranscriptAdd(
      ("shell verb=" + (lpOperation ? QuoteText(lpOperation) : std::string("none")) + " file=" +
       QuoteText(lpFile) + " params=" + QuoteText(lpParameters) + " dir=" + QuoteText(lpDirectory) +
       " show=" + std::to_string(nShowCmd) + " answer=" + std::to_string(ShellAnswer))
          .c_str());
  return (HINSTANCE)(uintptr_t)ShellAnswer;
}

// Answers what ShellExecuteA would, through hInstApp; a start that asks for
// a process handle gets the one program record, running.
BOOL WINAPI ShellExecuteExA(SHELLEXECUTEINFOA* pExecInfo) {
  HINSTANCE answer =
      ShellExecuteA(pExecInfo->hwnd, pExecInfo->lpVerb, pExecInfo->lpFile, pExecInfo->lpParameters,
                    pExecInfo->lpDirectory, pExecInfo->nShow);
  pExecInfo->hInstApp = answer;
  pExecInfo->hProcess = NULL;
  if (ShellAnswer <= 32) return FALSE;
  if (pExecInfo->fMask & SEE_MASK_NOCLOSEPROCESS) {
    TheProgram.running = true;
    pExecInfo->hProcess = &TheProgram;
    if (TheProgram.started) {
      char host[4096];
      if (HeadlessHostPath(".", host, sizeof host)) TheProgram.started(host);
    }
  }
  return TRUE;
}

// The program ends as soon as it is waited for; no message ever comes first.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                       DWORD dwMilliseconds, DWORD dwWakeMask) {
  (void)fWaitAll;
  (void)dwMilliseconds;
  (void)dwWakeMask;
  if (nCount != 1 || pHandles[0] != &TheProgram || !TheProgram.running) return WAIT_FAILED;
  TheProgram.running = false;
  char cwd[1024];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  HeadlessTranscriptAdd(
      ("wait exit=" + std::to_string(TheProgram.exitCode) + " cwd=" + QuoteText(cwd)).c_str());
  return WAIT_OBJECT_0;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (hProcess != &TheProgram) return FALSE;
  *lpExitCode = TheProgram.running ? 259 : TheProgram.exitCode;  // 259: STILL_ACTIVE
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) { return hObject == &TheProgram; }

// A clock that moves a little with every reading.
DWORD WINAPI GetTickCount(void) { return TickCount += 16; }

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  std::string path = TempPath;
  if (path.empty()) {
    const char* host = getenv("TMPDIR");
    char windows[1024];
    if (!HeadlessWindowsPath(host && *host ? host : "/tmp", windows, sizeof windows)) return 0;
    path = windows;
  }
  if (path.back() != '\\') path += '\\';
  if (!lpBuffer || path.size() + 1 > nBufferLength) return (DWORD)path.size() + 1;
  memcpy(lpBuffer, path.c_str(), path.size() + 1);
  return (DWORD)path.size();
}
