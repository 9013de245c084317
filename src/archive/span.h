// Spanned sets: the disk prompt and the volume label reader.
#ifndef SFX_ARCHIVE_SPAN_H
#define SFX_ARCHIVE_SPAN_H

#include <stdint.h>

enum : uint16_t { NO_DISK = 0xFFFF };

// Returns only when ArchiveFile is open at offset 0 on the part of disk
// `wanted`; a refusal jumps to the abort point.
void AskForDisk(uint16_t wanted, int exeExtension);
uint16_t VolumeDiskNumber(const char* drive);

#endif
