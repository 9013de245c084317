// What an extraction run asks of the program around it: the user's answers
// (abort, overwrite, disks), the password, the progress display and three
// fields of the self-extractor header. Declared here, below the user
// interface and start-up, and provided by them (ui/run_host.cpp,
// startup/sfx_header.cpp), so that the extraction never reaches upwards.
#ifndef SFX_ARCHIVE_RUN_HOST_H
#define SFX_ARCHIVE_RUN_HOST_H

#include <stdint.h>

// Drains the window's messages; 1 when the user confirmed "Abort unzip
// operation?".
int PollAbort();

// The overwrite question with its text: IDYES, IDNO or IDCANCEL.
int AskOverwrite(const char* question);
// No part of the set in the drive: IDABORT, IDRETRY or IDIGNORE.
int AskAboutUnknownDisk(const char* text);
// Asks for another disk: 1 for OK, 0 when the user cancelled.
int AskToInsertDisk(const char* text);

// The confirmed password, or none.
const char* RunPassword();

void SetMeterPosition(uint16_t percent);  // the meter's position, not yet painted
void RepaintMeter();                      // paints the meter now
void ShowStatus(const char* text);        // the status line under the meter
void ShowWaitCursor(int wait);            // the wait cursor, or the arrow again

uint32_t ImageArchiveOffset();    // where the archive begins in the image
uint64_t ImageTotalSize();        // the bytes of all entries, for the meter
uint64_t ImageEndRecordOffset();  // where the archive's end record is, or 0

#endif
