// The bits of the self-extractor header's flags field (SfxFlags). Start-up
// reads the field; the run's presets (PresetRun) take it as it is.
#ifndef SFX_ARCHIVE_HEADER_FLAGS_H
#define SFX_ARCHIVE_HEADER_FLAGS_H

#include <stdint.h>

// No other bit is examined.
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
  SFX_SILENT = 0x200000,    // silent mode: no window at all (implies SFX_AUTO's mode)
  SFX_RUN_WAIT = 0x400000,  // wait for the after-unzip command, end with its exit code
  SFX_TEMP = 0x800000,      // unzip into a new temporary folder, run, wait, remove it
  // White-label: no buttons of the maker, the image's title as every caption.
  SFX_NO_VENDOR = 0x1000000,
  // The header's end-record offset and total size have high halves, in
  // bytes the header otherwise leaves reserved: an image or a payload of
  // 4 GiB or more.
  SFX_HIGH_HALVES = 0x2000000,
};

#endif
