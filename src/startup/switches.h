// The command line behind the program name: the "-info" option, the
// switches AUTO (with an optional folder), SILENT (the same) and NOAUTO, and
// the deployment words /OVERWRITE=, /PASSWORDFILE= and /LOG=.
#ifndef SFX_STARTUP_SWITCHES_H
#define SFX_STARTUP_SWITCHES_H

#include "startup/driver_state.h"  // DriverState.AutoMode and the deployment group

int HasInfoOption(const char* argTail);  // "-info" anywhere, with case
// Takes the deployment words out of argTail into DriverState and settles
// silent mode from `presetSilent` (the header's SFX_SILENT) and the switch;
// sets the message mode (base/message_box.h). Runs before anything can be
// shown, so that start-up refusals are silent and logged too.
void TakeSwitchWords(char* argTail, int presetSilent);
// Sets AutoMode from `presetAuto` (the header's SFX_AUTO), silent mode and
// the switches, DestFolder from AUTO's or SILENT's folder; may upper-case
// part of argTail. Answers 0 when a folder was refused (its message shown),
// else 1.
int ParseSwitches(char* argTail, int presetAuto);
// Unattended whatever the command line said (temporary-folder mode).
void ForceUnattended();

#endif
