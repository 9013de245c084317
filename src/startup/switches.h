// The command line behind the program name: the "-info" option and the
// switches AUTO (with an optional folder) and NOAUTO.
#ifndef SFX_STARTUP_SWITCHES_H
#define SFX_STARTUP_SWITCHES_H

int HasInfoOption(const char* argTail);  // "-info" anywhere, with case
void ParseSwitches(char* argTail);       // may upper-case part of argTail

#endif
