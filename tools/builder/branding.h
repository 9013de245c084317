// The publisher's branding of a self-extractor: its icon, the strings and
// numbers of its version resource and the rights its manifest asks for,
// written into the stub's resources before the payload is added.
#ifndef KELVOR_BUILDER_BRANDING_H
#define KELVOR_BUILDER_BRANDING_H

#include <string>
#include <vector>

#include "bytes.h"

struct Branding {
  std::string icon;                                          // path of an .ico file
  std::string fileVersion, productVersion;                   // four numbers, "1.2.0.0"
  std::string productName, company, description, copyright;  // UTF-8
  // The manifest's requestedExecutionLevel; a stub that already asks for it
  // is left as it is.
  std::string executionLevel = "asInvoker";
  // Empty fields keep the stub's value.
  bool Any() const;
};

// One image of an icon file and how its group entry describes it.
struct IconImage {
  uint32_t width = 0, height = 0;  // 1 to 256
  uint32_t bitCount = 0;
  uint8_t colorCount = 0;  // palette size below 256 colours, else 0
  bool png = false;
  Bytes data;  // a DIB (header, colours, XOR and AND masks) or a PNG file
};

// The images of an .ico file; throws a BuildError naming `path` when the
// file is not a well-formed icon file.
std::vector<IconImage> ReadIconFile(const Bytes& file, const std::string& path);

// The four 16-bit parts of "N.N.N.N"; throws a BuildError naming `option`.
std::vector<uint16_t> ParseVersion(const std::string& text, const std::string& option);

// Checks every option as far as it can be checked without the stub (the
// versions, the strings, the icon file); throws a BuildError.
void CheckBranding(const Branding& branding);

// The execution levels a manifest may request, in the order help shows them.
extern const char* const EXECUTION_LEVELS[3];

// The stub with its icon and version resource branded and its manifest
// asking for the execution level; other resources stay as they are, and a
// stub that needs no change comes back byte for byte.
Bytes BrandStub(const Bytes& stub, const Branding& branding);

// What an image's resources say of it, read back as the writer above lays
// them out (for inspect).
struct VersionInfo {
  std::string fileVersion, productVersion;  // the fixed numbers, "N.N.N.N"
  // The strings of the first string table, UTF-8, in stored order.
  std::vector<std::pair<std::string, std::string>> strings;
};
// Answers false when `resource` is no well-formed version resource.
bool ReadVersionInfo(const Bytes& resource, VersionInfo& info);
// The images an icon group lists: width, height (256 stored as 0), bit
// count and palette size; false when the group is cut short.
bool ReadIconGroup(const Bytes& group, std::vector<IconImage>& images);
// The level of a manifest's requestedExecutionLevel ("asInvoker",
// "highestAvailable", "requireAdministrator"), or "" when it names none.
std::string ManifestExecutionLevel(const Bytes& manifest);
// The manifest with its requestedExecutionLevel element saying `level` (and
// uiAccess="false"); a manifest without one gains a trustInfo block. Throws
// a BuildError when the manifest has no closing assembly tag to put it in.
Bytes ManifestWithExecutionLevel(const Bytes& manifest, const std::string& level);

#endif
