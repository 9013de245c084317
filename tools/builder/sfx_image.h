// The self-extractor image: the stub, its filled-in header, and the payload
// section with the header strings and the archive. The checks here compute
// exactly what the stub computes at start-up.
#ifndef KELVOR_BUILDER_SFX_IMAGE_H
#define KELVOR_BUILDER_SFX_IMAGE_H

#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "pe_image.h"
#include "zip_archive.h"

extern const uint8_t SFX_MAGIC_BYTES[8];
extern const char PAYLOAD_SECTION_NAME[9];  // "_kelvor_", 8 characters

enum {
  HEADER_STRING_COUNT = 5,
  STRING_DEST_FOLDER = 0,
  STRING_RUN_AFTER = 1,  // the command, a tab and its parameters
  STRING_MESSAGE = 2,
  STRING_TITLE = 3,
  STRING_INFO = 4,
};

struct SfxSettings {
  std::string strings[HEADER_STRING_COUNT];  // code page 1252
  uint32_t flags = 0;                        // SfxFlags, checksum region included
  bool checksum = true;                      // false writes StubCrc 0
};

// Every position of the 8 magic bytes in `data[0, limit)`.
std::vector<size_t> FindMagic(const Bytes& data, size_t limit);

// The HeaderStrings block; throws when a string or the block is too long.
Bytes MakeHeaderStrings(const SfxSettings& settings);

// Refuses a stub (read from `path`) that cannot be built on: not a Windows
// program, no header or two, a finished self-extractor, or a stub whose own
// CRC-32, stamped by its build, no longer matches its bytes (damaged).
void CheckStub(const Bytes& stub, const std::string& path);

// The part of the image in front of the archive, as it is planned and then
// completed once the archive's size is known.
struct ImageHead {
  Bytes bytes;        // the stub; once completed, the file's first archiveOffset bytes
  PeLayout layout;    // the stub's layout
  size_t header = 0;  // file offset of the self-extractor header
  Bytes strings;      // the HeaderStrings block
  uint32_t stringsOffset = 0, archiveOffset = 0;
};

// Checks the stub and the settings and plans where the strings and the
// archive will lie.
ImageHead PlanImage(const Bytes& stub, const SfxSettings& settings);

// Adds the payload section's header and the strings, fills in the header
// for an archive of `archiveSize` bytes (end record at `endRecord` inside
// it, -1 for none) and computes the stub checksum last. From 4 GiB on the
// header gets its high halves (SFX_HIGH_HALVES).
void CompleteHead(ImageHead& head, const SfxSettings& settings, uint64_t archiveSize,
                  long endRecord, uint64_t totalSize);

// Builds the image around `stub`. `makeArchive` receives the file offset at
// which the archive will begin and answers the archive laid out for it.
Bytes BuildImage(const Bytes& stub, const SfxSettings& settings,
                 const std::function<ZipArchive(uint32_t)>& makeArchive);

// The stub checksum as the stub computes it from the file: answers false
// (with a reason) when the region cannot be formed.
bool ComputeStubCrc(const Bytes& image, uint32_t archiveOffset, uint32_t flags, uint32_t& crc,
                    std::string& why);

// Names of the flag bits that are set, in bit order.
std::vector<std::string> FlagNames(uint32_t flags);

#endif
