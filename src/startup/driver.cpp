// The entry point and the main driver: the process-wide resources, the
// start-up checks of the image, the options, the main dialog and the
// clean-up. The exit code says how it ended: 0 when the last run unzipped
// everything or no run was made, 1 when the user stopped, 2 when the archive
// or the program itself failed a check or could not be read, 3 when a file
// or folder could not be made or written (also a destination folder that
// names an environment variable which is not set, or that grows too long
// with the variables' values), 4 when everything was unzipped but the
// after-unzip command could not be started; an image that waits for that
// command ends with the command's own exit code. In silent mode the same
// codes are the only report besides the log: no window is made at all, and
// the extraction runs without the dialog.
#include "startup/driver.h"

#include <string.h>

#include "archive/buffering.h"
#include "archive/entry.h"
#include "archive/extract_state.h"
#include "archive/paths.h"
#include "archive/span.h"
#include "base/abort.h"
#include "base/message_box.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "startup/dialog_host.h"
#include "startup/folder_vars.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "startup/switches.h"
#include "startup/temp_folder.h"

DriverStateRecord DriverState;

enum {
  MODULE_PATH_SIZE = 512,
  FOLDER_MESSAGE_SIZE = 600,  // the unset-variable text with a folder and a name
};
static const DWORD NON_NT_PLATFORM = 0x80000000u;  // GetVersion: bit 31 on 95 and 98

char* CutArgTail(char* commandLine) {
  char* p = commandLine;
  if (!*p) return p;
  char nameEnd = *p == '"' ? '"' : ' ';
  ++p;
  while (*p && *p != nameEnd) ++p;
  if (*p) ++p;
  return p;
}

void SfxEntry() {
  char* argTail = CutArgTail(GetCommandLineA());
  ExitProcess(SfxMain(GetModuleHandleA(0), argTail));
}

static int IsAsianCodePage(UINT codePage) {
  return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 ||
         codePage == 950;
}

static void CreateAsianFont() {
  LOGFONTA font;
  memset(&font, 0, sizeof font);
  font.lfHeight = 14;
  font.lfCharSet = SHIFTJIS_CHARSET;  // for all five code pages alike
  font.lfClipPrecision = CLIP_LH_ANGLES | CLIP_STROKE_PRECIS;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH;
  lstrcpyA(font.lfFaceName, "Helv");
  DriverState.AsianFont = CreateFontIndirectA(&font);
}

// The program's own folder becomes the current directory; a path without a
// backslash leaves the current directory as it is.
static void ChangeToOwnFolder() {
  char path[MODULE_PATH_SIZE];
  if (!GetModuleFileNameA(0, path, MODULE_PATH_SIZE)) return;
  char* lastBackslash = 0;
  for (char* p = path; *p; ++p) {
    if (*p == '\\') lastBackslash = p;
  }
  if (!lastBackslash) return;
  *lastBackslash = 0;
  SetCurrentDirectoryA(path);
}

static void LoadShellEntryPoints() {
  DriverState.ShellLibrary = LoadLibraryA("Shell32.dll");
  if (!DriverState.ShellLibrary) return;
  DriverState.SHBrowseForFolder = reinterpret_cast<ShBrowseForFolderProc>(
      reinterpret_cast<void*>(GetProcAddress(DriverState.ShellLibrary, "SHBrowseForFolder")));
  DriverState.SHGetMalloc = reinterpret_cast<ShGetMallocProc>(
      reinterpret_cast<void*>(GetProcAddress(DriverState.ShellLibrary, "SHGetMalloc")));
  DriverState.SHGetPathFromIDList = reinterpret_cast<ShGetPathFromIdListProc>(
      reinterpret_cast<void*>(GetProcAddress(DriverState.ShellLibrary, "SHGetPathFromIDList")));
}

// Shows one of the refusals of start-up: no owner, the program's caption.
static void ShowStartupBox(const char* text, UINT style) {
  ShowMessage(0, text, SfxCaption, style, IDOK);
}

// A white-label image names no maker: its title, when it has one, is the
// caption of every box and dialog from here on.
static void TakeImageCaption() {
  if ((SfxFlags() & SFX_NO_VENDOR) && DriverState.CustomTitle[0])
    SetSfxCaption(DriverState.CustomTitle);
}

// Expands the variables of the folder that start-up took (the header's or
// the command line's), once, before the dialog shows it. Answers 0, or the
// exit code after saying why the folder cannot be had: it cannot be made.
static int ExpandStartupFolder() {
  char name[PATH_BUFFER_SIZE];
  char text[FOLDER_MESSAGE_SIZE];
  int result = ExpandFolderVariables(ExtractState.DestFolder, name);
  if (result == FOLDER_EXPANDED) return 0;
  if (result == FOLDER_UNSET_VARIABLE)
    wsprintfA(text, PoolText(TEXT_UNSET_VARIABLE), ExtractState.DestFolder, name);
  else
    wsprintfA(text, PoolText(TEXT_CANNOT_CREATE_FOLDER), ExtractState.DestFolder);
  ShowStartupBox(text, MB_ICONERROR);
  return ABORT_WRITE;
}

// Runs the main dialog from a copy of its template in a block of its own.
static void RunMainDialog() {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DIALOG_BLOCK_SIZE);
  if (!block) return;
  void* dialogTemplate = GlobalLock(block);
  if (dialogTemplate) {
    memcpy(dialogTemplate, PoolText(POOL_TEMPLATE_ENTRY), DIALOG_BLOCK_SIZE);
    DialogBoxIndirectParamA(DriverState.AppInstance, static_cast<LPCDLGTEMPLATEA>(dialogTemplate),
                            0, MainDialogProc, 0);
    GlobalUnlock(block);
  }
  GlobalFree(block);
}

// The clean-up of the driver's own blocks: the header strings, the message
// buffer and pool and the shell library.
static void ReleaseDriverBlocks() {
  SetSfxCaption(0);  // the title's block goes with the header strings
  ReleaseHeaderStrings();
  ReleaseMessageBuffer();
  ReleaseMessagePool();
  if (DriverState.ShellLibrary) FreeLibrary(DriverState.ShellLibrary);
  DriverState.ShellLibrary = 0;
}

// Temporary-folder mode: the run's own new folder is the destination,
// whatever the command line said, and the run is unattended.
static void UseTempFolder() {
  if (!MakeTempFolder()) FatalWrite(TEXT_CANNOT_CREATE_FOLDER, DriverState.TempFolder);
  lstrcpyA(ExtractState.DestFolder, DriverState.TempFolder);
  ForceUnattended();
}

int SfxMain(HINSTANCE instance, char* argTail) {
  SetSfxCaption(0);
  TakeSwitchWords(argTail, (SfxFlags() & SFX_SILENT) != 0);
  if (IsAsianCodePage(GetACP())) CreateAsianFont();
  DriverState.WaitCursor = LoadCursorA(0, IDC_WAIT);
  DriverState.ArrowCursor = LoadCursorA(0, IDC_ARROW);
  ChangeToOwnFolder();
  DriverState.AppInstance = instance;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  DWORD version = GetVersion();
  LoadShellEntryPoints();

  int textBlocks = TakeHeaderStringBlocks();
  int messageBuffer = TakeMessageBuffer();
  // The abort point is not armed yet, and nothing below can work without
  // these blocks: say so and end.
  if (!textBlocks || !messageBuffer) {
    ShowStartupBox(NotEnoughMemoryText, MB_ICONERROR);
    return ABORT_FAILED;
  }
  FindSelfPath();

  if (SFX_SETJMP(BaseState.AbortPoint)) {
    RemoveTempFolder();
    return BaseState.AbortCode;
  }
  StartupInit();
  TakeImageCaption();

  if (!CheckEntryPoint()) {
    ShowStartupBox(PoolText(TEXT_DAMAGED), MB_ICONERROR);
    return ABORT_FAILED;
  }
  if (HasInfoOption(argTail)) {
    ShowStartupBox(DriverState.InfoText, MB_OK);
    return 0;
  }
  DriverState.NewShell = 0;
  if (version & NON_NT_PLATFORM) {
    if (LOBYTE(version) < 4) {
      ShowStartupBox(PoolText(TEXT_NEEDS_WINDOWS_95), MB_OK);
      return ABORT_FAILED;
    }
    DriverState.NewShell = 1;
  } else if (LOBYTE(version) >= 4) {
    DriverState.NewShell = 1;
  }
  if (HeaderValue16(SFXH_COMPLETE_MARK) == 0) {
    ShowStartupBox(PoolText(TEXT_INCOMPLETE), MB_ICONERROR);
    return ABORT_FAILED;
  }

  RegisterMeterClass(DriverState.AppInstance);
  if (DriverState.StartupMessage && !ShowStartupMessage()) return ABORT_CANCELLED;
  int folderTaken = ParseSwitches(argTail, (SfxFlags() & SFX_AUTO) != 0);
  if (SfxFlags() & SFX_TEMP) {
    UseTempFolder();
    folderTaken = 1;
  } else if (int code = ExpandStartupFolder()) {
    return code;
  }

  if (!DriverState.SilentMode) {
    RunMainDialog();
  } else if (folderTaken) {
    RunSilently();
  } else {
    // The folder argument was refused: in silent mode nobody can name another.
    DialogState.RunOutcome = ABORT_WRITE;
  }

  ReleaseWorkBuffers();
  RemoveTempFolder();
  ReleaseDriverBlocks();
  return DialogState.RunOutcome;
}

void StartupInit() {
  AssembleSignatures();
  BuildCrcTable();
  OpenArchive(SelfPath);
  if (HeaderValue(SFXH_STUB_CRC) != 0) VerifyStubChecksum();
  PresetRun(SfxFlags());

  ResetInflateState(
      static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, WINDOW_ALLOC)));
  if (!AllocateIoBuffers() || !InflateState.SlideWindow) FatalHeaderCorrupt();

  LoadMessagePool();
  if (ExtractState.Spanned) AskForDisk(1, 1);
  ReadHeaderStrings();
  CheckEndRecord();
}

void ReleaseWorkBuffers() {
  if (InflateState.SlideWindow) GlobalFree(InflateState.SlideWindow);
  ReleaseIoBuffers();
  ResetInflateState(0);
  CloseArchive();
  DiscardOutput();
}

void ResetDriver() {
  ReleaseWorkBuffers();
  ReleaseDriverBlocks();
  ResetHeaderStrings();
  if (DriverState.AsianFont) DeleteObject(DriverState.AsianFont);
  ForgetSelfPath();
  memset(&DriverState, 0, sizeof DriverState);
}
