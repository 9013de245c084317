// The entry point and the main driver: process-wide resources, the start-up
// sequence, the main dialog, the clean-up. The variables below are written
// by driver.cpp only.
#ifndef SFX_STARTUP_DRIVER_H
#define SFX_STARTUP_DRIVER_H

#include "archive/paths.h"
#include "base/texts.h"
#include "platform/platform.h"
#include "startup/sfx_header.h"

extern HINSTANCE AppInstance;  // the module handed to SfxMain
extern HFONT AsianFont;        // dialog font for CJK/Thai code pages, or none
extern HCURSOR WaitCursor;     // the system wait cursor
extern HCURSOR ArrowCursor;    // the system arrow cursor
extern int NewShell;           // Windows 4 or later

// The shell's folder browser, looked up at run time; each may be missing.
typedef void*(WINAPI* ShBrowseForFolderProc)(void* browseInfo);
typedef HRESULT(WINAPI* ShGetMallocProc)(void** malloc);
typedef BOOL(WINAPI* ShGetPathFromIdListProc)(const void* idList, char* path);
extern ShBrowseForFolderProc SHBrowseForFolder;
extern ShGetMallocProc SHGetMalloc;
extern ShGetPathFromIdListProc SHGetPathFromIDList;

void SfxEntry();
int SfxMain(HINSTANCE instance,
            char* argTail);           // the exit code: 0, an ABORT_ code or RUN_AFTER_FAILED
char* CutArgTail(char* commandLine);  // the argument tail behind the program name
void StartupInit();
void ReleaseWorkBuffers();

// Releases whatever the driver still holds (also after an early end, which
// releases nothing) and puts its process-wide state back to zero. For tests.
void ResetDriver();

#endif
