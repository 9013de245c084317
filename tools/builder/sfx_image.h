// The self-extractor image: the stub, its filled-in header, and the payload
// section with the header strings and the archive. The checks here compute
// exactly what the stub computes at start-up.
#ifndef KELVOR_BUILDER_SFX_IMAGE_H
#define KELVOR_BUILDER_SFX_IMAGE_H

#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "zip_archive.h"

extern const uint8_t SFX_MAGIC_BYTES[8];
extern const char PAYLOAD_SECTION_NAME[9];   // "_kelvor_", 8 characters

enum {
  HEADER_STRING_COUNT = 5,
  STRING_DEST_FOLDER = 0,
  STRING_RUN_AFTER = 1,     // the command, a tab and its parameters
  STRING_MESSAGE = 2,
  STRING_TITLE = 3,
  STRING_INFO = 4,
};

struct SfxSettings {
  std::string strings[HEADER_STRING_COUNT];   // code page 1252
  uint32_t flags = 0;                         // SfxFlags, checksum region included
  bool checksum = true;                       // false writes StubCrc 0
};

// Every position of the 8 magic bytes in `data[0, limit)`.
std::vector<size_t> FindMagic(const Bytes &data, size_t limit);

// The HeaderStrings block; throws when a string or the block is too long.
Bytes MakeHeaderStrings(const SfxSettings &settings);

// Builds the image around `stub`. `makeArchive` receives the file offset at
// which the archive will begin and answers the archive laid out for it.
Bytes BuildImage(const Bytes &stub, const SfxSettings &settings,
                 const std::function<ZipArchive(uint32_t)> &makeArchive);

// The stub checksum as the stub computes it from the file: answers false
// (with a reason) when the region cannot be formed.
bool ComputeStubCrc(const Bytes &image, uint32_t archiveOffset, uint32_t flags, uint32_t &crc, std::string &why);

// Names of the flag bits that are set, in bit order.
std::vector<std::string> FlagNames(uint32_t flags);

#endif
