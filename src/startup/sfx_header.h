// The self-extractor header in the stub's data, its flags, the header
// strings in front of the archive and the three integrity checks.
#ifndef SFX_STARTUP_SFX_HEADER_H
#define SFX_STARTUP_SFX_HEADER_H

#include <stdint.h>

#include "archive/header_flags.h"
#include "startup/driver_state.h"

// Field offsets inside the 60-byte header (little-endian, packed).
enum {
  SFXH_MAGIC = 0,  // 8 bytes: "KVX" 01 "sfx" 02
  SFXH_STUB_CRC = 8,
  SFXH_ARCHIVE_OFFSET = 12,
  SFXH_STRINGS_OFFSET = 16,
  SFXH_END_RECORD_OFFSET = 20,
  SFXH_TOTAL_SIZE = 24,
  SFXH_FLAGS = 28,
  // Reserved bytes that the stub never reads: the build stamps the bare
  // stub's own CRC-32 here (over what the checksum of SFX_CRC_AFTER_HEADERS
  // covers, to the end of the last section), so that the builder can refuse a
  // damaged stub before it builds on it.
  SFXH_BARE_STUB_CRC = 32,
  SFXH_COMPLETE_MARK = 42,  // 16-bit
  // Reserved bytes read only with SFX_HIGH_HALVES: the upper 32 bits of the
  // total size and of the end-record offset.
  SFXH_TOTAL_SIZE_HIGH = 44,
  SFXH_END_RECORD_OFFSET_HIGH = 48,
  SFXH_ENTRY_POINT_RVA = 54,
  SFX_HEADER_SIZE = 60,
  SFX_MAGIC_SIZE = 8,
};

enum {
  HEADER_STRINGS_MAX = 1256,  // largest HeaderStrings block
  DEST_FOLDER_MAX = 260,      // string limits, characters
  STARTUP_MESSAGE_MAX = 513,
  CUSTOM_TITLE_MAX = 64,
  INFO_TEXT_MAX = 511,
  // String 2, the after-unzip command: the command, then optionally a tab
  // and its parameters, each at most RUN_AFTER_MAX characters.
  RUN_AFTER_MAX = 256,
  RUN_AFTER_STRING_MAX = 2 * RUN_AFTER_MAX + 1,
  PE_HEADERS_SIZE = 248,  // PE signature, file header, optional header
};

enum {
  CUSTOM_TITLE_SIZE = 65,
  INFO_TEXT_SIZE = 512,
  RUN_AFTER_SIZE = 257,
  STARTUP_MESSAGE_SIZE = 514,
};

// The header strings' blocks are fields of DriverState (driver_state.h),
// written by the routines below only.
int TakeHeaderStringBlocks();  // 0 when one of the four fixed blocks is missing
void ReleaseHeaderStrings();   // the four fixed blocks, also after an early end
void ResetHeaderStrings();     // all five blocks, whatever is left. For tests.
// Shows the start-up message (string 3) and releases it; 0 when the user
// declined to go on.
int ShowStartupMessage();

// The header as the loader mapped it. The builder fills it in the file; the
// program never writes it (tools and tests load an image's header into it).
extern unsigned char SfxHeader[SFX_HEADER_SIZE];

uint32_t HeaderValue(int offset);    // 32-bit field
uint16_t HeaderValue16(int offset);  // 16-bit field
uint32_t SfxFlags();

void VerifyStubChecksum();
int CheckEntryPoint();
void ReadHeaderStrings();
void CheckEndRecord();

#endif
