// The self-extractor header in the stub's data, its flags, the header
// strings in front of the archive and the three integrity checks.
#ifndef SFX_STARTUP_SFX_HEADER_H
#define SFX_STARTUP_SFX_HEADER_H

#include <stdint.h>

// Field offsets inside the 60-byte header (little-endian, packed).
enum {
  SFXH_MAGIC = 0,  // 8 bytes: "KVX" 01 "sfx" 02
  SFXH_STUB_CRC = 8,
  SFXH_ARCHIVE_OFFSET = 12,
  SFXH_STRINGS_OFFSET = 16,
  SFXH_END_RECORD_OFFSET = 20,
  SFXH_TOTAL_SIZE = 24,
  SFXH_FLAGS = 28,
  SFXH_COMPLETE_MARK = 42,  // 16-bit
  SFXH_ENTRY_POINT_RVA = 54,
  SFX_HEADER_SIZE = 60,
  SFX_MAGIC_SIZE = 8,
};

// SfxFlags bits; no other bit is examined.
enum : uint32_t {
  SFX_OVERWRITE = 0x2,
  SFX_HAS_TITLE = 0x10,
  SFX_PASSWORD = 0x100,
  SFX_AUTO = 0x200,
  SFX_CRC_AFTER_HEADERS = 0x800,
  SFX_SPANNED = 0x1000,
  SFX_VOLUME_EXE = 0x8000,
  SFX_INSTALL_VERB = 0x20000,
  SFX_SETUP_TITLE = 0x40000,
  SFX_MSG_QUERY = 0x80000,
  SFX_MSG_OKCANCEL = 0x100000,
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

// The header as the loader mapped it. The builder fills it in the file; the
// program never writes it.
extern unsigned char SfxHeader[SFX_HEADER_SIZE];

uint32_t HeaderValue(int offset);    // 32-bit field
uint16_t HeaderValue16(int offset);  // 16-bit field
uint32_t SfxFlags();

void VerifyStubChecksum();
int CheckEntryPoint();
void ReadHeaderStrings();
void CheckEndRecord();

#endif
