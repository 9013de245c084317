// The driver's process-wide record: the resources that start-up takes, the
// shell's entry points, the header strings' blocks and the unattended mode.
// One record for the start-up subsystem, defined in driver.cpp; each field
// is written only by the routines of the file named beside it.
#ifndef SFX_STARTUP_DRIVER_STATE_H
#define SFX_STARTUP_DRIVER_STATE_H

#include "platform/platform.h"

// The shell's folder browser, looked up at run time; each may be missing.
typedef void*(WINAPI* ShBrowseForFolderProc)(void* browseInfo);
typedef HRESULT(WINAPI* ShGetMallocProc)(void** malloc);
typedef BOOL(WINAPI* ShGetPathFromIdListProc)(const void* idList, char* path);

enum {
  SWITCH_PATH_SIZE = 264,  // a path given on the command line: at most 263 characters
  OVERWRITE_SWITCH_NONE = 0,
  OVERWRITE_SWITCH_YES = 1,
  OVERWRITE_SWITCH_NO = 2,
};
enum { TEMP_FOLDER_SIZE = 264 };  // a path as DestFolder holds it (PATH_BUFFER_SIZE)

struct DriverStateRecord {
  // driver.cpp (SfxMain and the steps it calls).
  HINSTANCE AppInstance;  // the module handed to SfxMain
  HFONT AsianFont;        // dialog font for CJK/Thai code pages, or none
  HCURSOR WaitCursor;     // the system wait cursor
  HCURSOR ArrowCursor;    // the system arrow cursor
  int NewShell;           // Windows 4 or later
  HMODULE ShellLibrary;   // "Shell32.dll" while it is loaded
  ShBrowseForFolderProc SHBrowseForFolder;
  ShGetMallocProc SHGetMalloc;
  ShGetPathFromIdListProc SHGetPathFromIDList;

  // sfx_header.cpp: taken at start-up (TakeHeaderStringBlocks), filled by
  // ReadHeaderStrings, released at the end.
  char* CustomTitle;      // 65-byte block, header string 4
  char* InfoText;         // 512-byte block, header string 5
  char* StartupMessage;   // 514-byte block or none, header string 3
  char* RunAfterCommand;  // 257-byte block, header string 2 up to a tab
  char* RunAfterParams;   // 257-byte block, header string 2 behind the tab

  // switches.cpp (ParseSwitches).
  int AutoMode;  // unattended mode

  // switches.cpp (TakeSwitchWords, ParseSwitches): deployment. SilentMode:
  // no window at all (SFX_SILENT or /SILENT, both cleared by /NOAUTO);
  // OverwriteSwitch: /OVERWRITE= (OVERWRITE_SWITCH_*); the paths of /LOG=
  // and /PASSWORDFILE=, empty when not given.
  int SilentMode;
  int OverwriteSwitch;
  char LogPath[SWITCH_PATH_SIZE];
  char PasswordPath[SWITCH_PATH_SIZE];
  // temp_folder.cpp: temporary-folder mode.
  char TempFolder[TEMP_FOLDER_SIZE];  // the run's own folder, or the last name tried
  int TempFolderMade;                 // TempFolder was made by this run and not yet removed
};
extern DriverStateRecord DriverState;

#endif
