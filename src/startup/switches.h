// The command line behind the program name: the "-info" option and the
// switches AUTO (with an optional folder) and NOAUTO.
#ifndef SFX_STARTUP_SWITCHES_H
#define SFX_STARTUP_SWITCHES_H

#include "startup/driver_state.h"  // DriverState.AutoMode, written by ParseSwitches only

int HasInfoOption(const char* argTail);  // "-info" anywhere, with case
// Sets AutoMode from `presetAuto` (the header's SFX_AUTO) and the switches,
// DestFolder from AUTO's folder; may upper-case part of argTail.
void ParseSwitches(char* argTail, int presetAuto);
// Unattended whatever the command line said (temporary-folder mode).
void ForceUnattended();

#endif
