// The entry point and the main driver: process-wide resources, the start-up
// sequence, the main dialog, the clean-up. Its state is DriverState
// (driver_state.h).
#ifndef SFX_STARTUP_DRIVER_H
#define SFX_STARTUP_DRIVER_H

#include "archive/paths.h"
#include "base/texts.h"
#include "platform/platform.h"
#include "startup/driver_state.h"
#include "startup/sfx_header.h"

void SfxEntry();
// The exit code: 0, an ABORT_ code, RUN_AFTER_FAILED or a waited command's.
int SfxMain(HINSTANCE instance, char* argTail);
char* CutArgTail(char* commandLine);  // the argument tail behind the program name
void StartupInit();
void ReleaseWorkBuffers();

// Releases whatever the driver still holds (also after an early end, which
// releases nothing) and puts DriverState back to zero. For tests.
void ResetDriver();

#endif
