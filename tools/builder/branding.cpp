// Branding: the icon group and its images taken from an .ico file, the
// version resource's fixed numbers and string table rewritten from the
// options, and the manifest's execution level. Each replaces the stub's own.
#include "branding.h"

#include <cstring>

#include "cp1252.h"
#include "pe_image.h"
#include "pe_resources.h"
#include "sfx_image.h"

namespace {

enum {
  ICON_DIRECTORY_SIZE = 6,  // reserved, type (1 icon, 2 cursor), count
  ICON_ENTRY_SIZE = 16,     // in the file: ..., size, offset of the image
  GROUP_ENTRY_SIZE = 14,    // in the resource: ..., size, id of the RT_ICON
  BITMAP_INFO_SIZE = 40,
  MOST_ICON_BYTES = 16 << 20,
  MOST_STRING_UNITS = 256,    // UTF-16 units of one version string
  GROUP_DIMENSION_256 = 256,  // a group entry's width or height stored as 0
  FIXED_INFO_SIZE = 52,
  FIXED_SIGNATURE = 0xFEEF04BD,
  FIXED_FILE_VERSION = 8,  // offsets inside VS_FIXEDFILEINFO
  FIXED_PRODUCT_VERSION = 16,
};

const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Assembles four bytes in big-endian order, as PNG stores its numbers; the little-endian fields
// elsewhere go through ReadLe16 and ReadLe32.
uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Width, height and bits per pixel of a PNG image from its IHDR chunk.
void DescribePng(const Bytes& data, IconImage& image, const std::string& where) {
  // The 33 bytes are the 8-byte signature, the chunk's length and type (4 each), the 13 bytes of
  // IHDR data and its 4-byte CRC; width, height, bit depth and colour type sit at offsets 16, 20,
  // 24 and 25.
  if (data.size() < 33 || std::memcmp(&data[12], "IHDR", 4) != 0)
    throw BuildError(where + " is a PNG image without its IHDR header");
  image.width = ReadBe32(&data[16]);
  image.height = ReadBe32(&data[20]);
  uint32_t depth = data[24], colourType = data[25];
  // Colour type 2 is RGB, 4 grey with alpha and 6 RGBA; all other types (grey, palette) count as
  // one channel. Example: depth 8 with type 6 gives 8 * 4 = 32 bits per pixel.
  uint32_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  image.bitCount = depth * channels;
  image.png = true;
}

// The same from the BITMAPINFOHEADER of a DIB, which must hold its pixels:
// the height counts the colour and the mask rows together.
void DescribeDib(const Bytes& data, IconImage& image, const std::string& where) {
  if (data.size() < BITMAP_INFO_SIZE)
    throw BuildError(where + " is neither a PNG image nor a bitmap (too short)");
  uint32_t headerSize = ReadLe32(&data[0]);
  int32_t width = int32_t(ReadLe32(&data[4])), height = int32_t(ReadLe32(&data[8]));
  uint32_t planes = ReadLe16(&data[12]), bits = ReadLe16(&data[14]);
  uint32_t compression = ReadLe32(&data[16]), used = ReadLe32(&data[32]);
  // The header size must cover a BITMAPINFOHEADER and fit in the image; a larger header only moves
  // the palette and pixels further on.
  if (headerSize < BITMAP_INFO_SIZE || headerSize > data.size() || planes != 1)
    throw BuildError(where + " is neither a PNG image nor a bitmap");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw BuildError(where + " has " + std::to_string(bits) + " bits per pixel");
  if (compression != 0 && compression != 3)
    throw BuildError(where + " is a compressed bitmap, which icons cannot hold");
  if (width <= 0 || height <= 0 || height % 2 != 0)
    throw BuildError(where + " has a bitmap of impossible size");
  image.width = uint32_t(width);
  // An icon DIB stacks the colour rows and the AND mask, so a header of 32 by 64 describes a 32 by
  // 32 icon; this is why the height must be even.
  image.height = uint32_t(height) / 2;
  image.bitCount = bits;
  // Palette entries take 4 bytes each: up to 8 bits they are the header's used count or 2^bits (4
  // bits gives 16 entries, 64 bytes); bitfield compression (3) carries three masks; deeper images
  // have no palette.
  uint64_t colours = bits <= 8 ? (used ? used : 1u << bits) : compression == 3 ? 3 : 0;
  // Rows are padded to whole 32-bit words. Example: 33 pixels at 24 bits is 792 bits, (792 + 31) /
  // 32 = 25 words, 100 bytes per row.
  uint64_t rowBytes = (uint64_t(image.width) * bits + 31) / 32 * 4;
  // Only the colour rows are required here; widths past 256 skip this test because ReadIconFile
  // rejects them right after.
  if (image.width <= 256 && headerSize + colours * 4 + rowBytes * image.height > data.size())
    throw BuildError(where + " is cut short: its bitmap lacks pixels");
}

// Version resources are trees of blocks: length, value length, type (1 for
// text), a UTF-16 key, the value and the children, each 4-byte aligned.
struct VersionNode {
  std::u16string key;
  uint16_t type = 0;
  Bytes value;  // text with its terminating NUL, or binary
  std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4: 7 becomes 8, 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// Parses the block starting at `at` into a fresh node, never reading past `end`, the parent's end;
// any overrun makes it answer false. Nesting past depth 4 is refused, which bounds the recursion.
bool ParseNode(const Bytes& data, size_t at, size_t end, VersionNode& node, int depth) {
  if (depth > 4 || at + 6 > end) return false;
  size_t length = ReadLe16(&data[at]), valueLength = ReadLe16(&data[at + 2]);
  node.type = ReadLe16(&data[at + 4]);
  // A length under the 6 header bytes would let the child loop below stop advancing; a length past
  // `end` would escape the parent.
  if (length < 6 || at + length > end) return false;
  size_t nodeEnd = at + length, p = at + 6;
  for (;; p += 2) {
    if (p + 2 > nodeEnd) return false;
    char16_t c = char16_t(ReadLe16(&data[p]));
    if (c == 0) break;
    node.key.push_back(c);
  }
  // Skips the key's NUL and pads to 4 bytes; the value starts there.
  p = Align4(p + 2);
  // Text values count UTF-16 units; some writers count bytes: the node's
  // end bounds both.
  size_t valueBytes =
      std::min(node.type == 1 ? valueLength * 2 : valueLength, nodeEnd > p ? nodeEnd - p : 0);
  // With a zero value length nothing is copied, and valueBytes is also 0, so p stays put.
  if (valueLength != 0) node.value.assign(data.begin() + p, data.begin() + p + valueBytes);
  p = Align4(p + valueBytes);
  while (p < nodeEnd) {
    VersionNode child;
    if (!ParseNode(data, p, nodeEnd, child, depth + 1)) return false;
    // Steps over the child by its own length field, which the recursive call has already checked
    // to be at least 6 and within nodeEnd.
    p = Align4(p + ReadLe16(&data[p]));
    node.children.push_back(std::move(child));
  }
  return true;
}

// Writes the length as 0 first and patches it once the key, value and all children are out, since
// only then is the block's size known.
void WriteNode(Bytes& out, const VersionNode& node) {
  size_t start = out.size();
  PutLe16(out, 0);
  // Text value lengths count UTF-16 units, so a text value of 12 bytes (five characters and the
  // NUL) is written as 6.
  PutLe16(out, uint32_t(node.type == 1 ? node.value.size() / 2 : node.value.size()));
  PutLe16(out, node.type);
  for (char16_t c : node.key) PutLe16(out, c);
  PutLe16(out, 0);
  out.resize(Align4(out.size()), 0);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    out.resize(Align4(out.size()), 0);
    WriteNode(out, child);
  }
  // The length field is 16 bits wide; every nested block is checked in the same way before its
  // parent.
  if (out.size() - start > 0xFFFF) throw BuildError("the version resource grows past 64 KiB");
  WriteLe16(&out[start], uint32_t(out.size() - start));
}

// Widens each byte to one unit, which is right only for ASCII text such as the fixed keys.
std::u16string Units(const char* ascii) {
  return std::u16string(ascii, ascii + std::strlen(ascii));
}

// Well-formed UTF-8 (checked before) as UTF-16.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t lead = uint8_t(utf8[i]);
    // The lead byte gives the number of continuation bytes. Example: "é" is C3 A9; extra is 1, C3
    // & 1F = 3, and (3 << 6) | 29 hex = E9 hex.
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    // Code points above the BMP become a surrogate pair: U+1F600 minus 10000 hex is F600, giving
    // D800 + 3D = D83D and DC00 + 200 = DE00.
    if (cp >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// The value holds the text as little-endian UTF-16 with a terminating NUL, which WriteNode counts
// as one unit of the value length.
VersionNode TextNode(const std::u16string& key, const std::u16string& text) {
  VersionNode node;
  node.key = key;
  node.type = 1;
  for (char16_t c : text) PutLe16(node.value, c);
  PutLe16(node.value, 0);
  return node;
}

// Answers the first child with that key, or appends a new one with the given type. The reference
// points into the parent's vector, so a later Child call that appends to the same parent may
// invalidate it.
VersionNode& Child(VersionNode& parent, const std::u16string& key, uint16_t type) {
  for (VersionNode& c : parent.children)
    if (c.key == key) return c;
  VersionNode fresh;
  fresh.key = key;
  fresh.type = type;
  parent.children.push_back(fresh);
  return parent.children.back();
}

// A version resource for a stub that has none: US English, Unicode.
VersionNode EmptyVersion() {
  VersionNode root;
  root.key = Units("VS_VERSION_INFO");
  root.value.assign(FIXED_INFO_SIZE, 0);
  WriteLe32(&root.value[0], FIXED_SIGNATURE);
  WriteLe32(&root.value[4], 0x10000);   // structure version 1.0
  WriteLe32(&root.value[32], 0x40004);  // Windows NT, 32-bit Windows
  WriteLe32(&root.value[36], 1);        // an application
  // The string table key is language 0409 and code page 04B0 (1200, UTF-16), matching the
  // Translation pair written below.
  Child(Child(root, Units("StringFileInfo"), 1), Units("040904B0"), 1);
  VersionNode& translation = Child(Child(root, Units("VarFileInfo"), 1), Units("Translation"), 0);
  PutLe16(translation.value, LANGUAGE_EN_US);
  PutLe16(translation.value, 1200);
  return root;
}

void SetFixedVersion(VersionNode& root, size_t at, const std::vector<uint16_t>& parts) {
  WriteLe32(&root.value[at], (uint32_t(parts[0]) << 16) | parts[1]);
  WriteLe32(&root.value[at + 4], (uint32_t(parts[2]) << 16) | parts[3]);
}

Bytes BrandedVersion(const Resource* stubVersion, const Branding& b) {
  VersionNode root;
  // A stub version resource must parse and begin with a full VS_FIXEDFILEINFO, because
  // SetFixedVersion writes into it at fixed offsets.
  if (!stubVersion) {
    root = EmptyVersion();
  } else if (!ParseNode(stubVersion->data, 0, stubVersion->data.size(), root, 0) ||
             root.value.size() != FIXED_INFO_SIZE || ReadLe32(&root.value[0]) != FIXED_SIGNATURE) {
    throw BuildError("the stub's version resource is damaged");
  }
  // One of the two versions stands for both when only one is given.
  std::string fileVersion = !b.fileVersion.empty() ? b.fileVersion : b.productVersion;
  std::string productVersion = !b.productVersion.empty() ? b.productVersion : b.fileVersion;
  std::vector<std::pair<const char*, std::string>> strings = {
      {"CompanyName", b.company},         {"FileDescription", b.description},
      {"FileVersion", fileVersion},       {"ProductName", b.productName},
      {"ProductVersion", productVersion}, {"LegalCopyright", b.copyright},
  };
  // A version option left out keeps the stub's fixed numbers for that field.
  if (!fileVersion.empty())
    SetFixedVersion(root, FIXED_FILE_VERSION, ParseVersion(fileVersion, "--file-version"));
  if (!productVersion.empty())
    SetFixedVersion(root, FIXED_PRODUCT_VERSION, ParseVersion(productVersion, "--product-version"));

  VersionNode& info = Child(root, Units("StringFileInfo"), 1);
  // Only the first string table is rewritten; a StringFileInfo without any table gains an en-US
  // Unicode one.
  if (info.children.empty()) Child(info, Units("040904B0"), 1);
  VersionNode& table = info.children[0];
  for (const auto& [key, value] : strings) {
    if (value.empty()) continue;
    VersionNode node = TextNode(Units(key), Utf16(value));
    // An existing string with this key is replaced in place, so the stub's other strings and their
    // order survive; options left empty leave the stub's strings untouched.
    Child(table, node.key, 1) = node;
  }
  Bytes out;
  WriteNode(out, root);
  return out;
}

// The icon's images become RT_ICON 1, 2, ... and the group takes the name
// and language of the stub's group.
void ReplaceIcon(std::vector<Resource>& resources, const std::vector<IconImage>& images) {
  ResourceKey groupName = ResourceKey::Id(1);
  uint16_t language = LANGUAGE_EN_US;
  // The first icon group found lends its name and language; without one the group becomes ID 1 in
  // US English.
  for (const Resource& r : resources)
    if (r.type.IsId(RT_GROUP_ICON_TYPE)) {
      groupName = r.name;
      language = r.language;
      break;
    }
  // Every RT_ICON and every icon group goes, so a stub with several groups keeps only the new one.
  std::vector<Resource> kept;
  for (Resource& r : resources)
    if (!r.type.IsId(RT_ICON_TYPE) && !r.type.IsId(RT_GROUP_ICON_TYPE))
      kept.push_back(std::move(r));

  Resource group;
  group.type = ResourceKey::Id(RT_GROUP_ICON_TYPE);
  group.name = groupName;
  group.language = language;
  // The group header: reserved 0, type 1 (icon), image count; each 14-byte entry that follows
  // matches GROUP_ENTRY_SIZE.
  PutLe16(group.data, 0);
  PutLe16(group.data, 1);
  PutLe16(group.data, uint32_t(images.size()));
  for (size_t i = 0; i < images.size(); i++) {
    const IconImage& image = images[i];
    // The uint8_t cast turns 256 into 0, the format's encoding of 256.
    group.data.push_back(uint8_t(image.width));  // 256 is stored as 0
    group.data.push_back(uint8_t(image.height));
    group.data.push_back(image.colorCount);
    group.data.push_back(0);
    PutLe16(group.data, 1);  // planes
    PutLe16(group.data, image.bitCount);
    PutLe32(group.data, uint32_t(image.data.size()));
    // The entry's ID is the RT_ICON name given just below, so group and images stay linked.
    PutLe16(group.data, uint32_t(i + 1));
    Resource icon;
    icon.type = ResourceKey::Id(RT_ICON_TYPE);
    icon.name = ResourceKey::Id(uint16_t(i + 1));
    icon.language = language;
    icon.data = image.data;
    kept.push_back(std::move(icon));
  }
  kept.push_back(std::move(group));
  resources.swap(kept);
}

// The version resource rebuilt from the stub's (or from nothing) with the
// options' numbers and strings, under the stub's name and language.
void ReplaceVersion(std::vector<Resource>& resources, const Branding& b) {
  const Resource* stubVersion = nullptr;
  // Only the first version resource is used as the base.
  for (const Resource& r : resources)
    if (r.type.IsId(RT_VERSION_TYPE) && !stubVersion) stubVersion = &r;
  Resource version;
  version.type = ResourceKey::Id(RT_VERSION_TYPE);
  version.name = stubVersion ? stubVersion->name : ResourceKey::Id(1);
  version.language = stubVersion ? stubVersion->language : uint16_t(LANGUAGE_EN_US);
  // Built before the loop below, because stubVersion points into `resources`, whose entries that
  // loop moves out.
  version.data = BrandedVersion(stubVersion, b);
  std::vector<Resource> kept;
  // Every version resource of the stub is dropped, so exactly one remains.
  for (Resource& r : resources)
    if (!r.type.IsId(RT_VERSION_TYPE)) kept.push_back(std::move(r));
  kept.push_back(std::move(version));
  resources.swap(kept);
}

// Makes the manifest ask for `level`; answers whether anything changed. A
// manifest that asks for it already stays byte for byte, and so does a stub
// without any manifest when `level` is the default asInvoker; for another
// level such a stub gains a manifest that says only that.
bool SetExecutionLevel(std::vector<Resource>& resources, const std::string& level) {
  // Only the first manifest is looked at and changed.
  for (Resource& r : resources)
    if (r.type.IsId(RT_MANIFEST_TYPE)) {
      if (ManifestExecutionLevel(r.data) == level) return false;
      r.data = ManifestWithExecutionLevel(r.data, level);
      return true;
    }
  // EXECUTION_LEVELS[0] is asInvoker, the level a program without a manifest runs at anyway.
  if (level == EXECUTION_LEVELS[0]) return false;
  static const char BARE[] =
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
      "</assembly>\n";
  Resource manifest;
  manifest.type = ResourceKey::Id(RT_MANIFEST_TYPE);
  manifest.name = ResourceKey::Id(1);
  manifest.language = LANGUAGE_EN_US;
  // The bare manifest has no requestedExecutionLevel, so ManifestWithExecutionLevel inserts a
  // trustInfo block before its </assembly>.
  manifest.data = ManifestWithExecutionLevel(Bytes(BARE, BARE + std::strlen(BARE)), level);
  resources.push_back(std::move(manifest));
  return true;
}

}  // namespace

const char* const EXECUTION_LEVELS[3] = {"asInvoker", "highestAvailable", "requireAdministrator"};

// The execution level is not counted here; BrandStub learns of it from SetExecutionLevel's answer.
bool Branding::Any() const {
  return !icon.empty() || !fileVersion.empty() || !productVersion.empty() || !productName.empty() ||
         !company.empty() || !description.empty() || !copyright.empty();
}

std::vector<IconImage> ReadIconFile(const Bytes& file, const std::string& path) {
  // The size limit comes first, so a huge file is refused before any of it is parsed.
  if (file.size() > MOST_ICON_BYTES)
    throw BuildError(path + " is " + std::to_string(file.size()) +
                     " bytes long; an icon file takes at most 16 MiB");
  if (file.size() < ICON_DIRECTORY_SIZE || ReadLe16(&file[0]) != 0 ||
      (ReadLe16(&file[2]) != 1 && ReadLe16(&file[2]) != 2))
    throw BuildError(path + " is not an icon file (.ico)");
  if (ReadLe16(&file[2]) == 2)
    throw BuildError(path + " is a cursor file, not an icon file (.ico)");
  uint32_t count = ReadLe16(&file[4]);
  if (count == 0) throw BuildError(path + " holds no images");
  // The 64-bit sum keeps the directory check exact; each entry is 16 bytes after the 6-byte
  // header.
  if (ICON_DIRECTORY_SIZE + uint64_t(count) * ICON_ENTRY_SIZE > file.size())
    throw BuildError(path + " is cut short: its directory of " + std::to_string(count) +
                     " images does not fit");
  std::vector<IconImage> images;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = &file[ICON_DIRECTORY_SIZE + i * ICON_ENTRY_SIZE];
    uint32_t size = ReadLe32(e + 8), offset = ReadLe32(e + 12);
    std::string where = path + ": image " + std::to_string(i + 1);
    // The 64-bit sum keeps offset plus size from wrapping past 4 GiB and slipping under the file's
    // size.
    if (size == 0 || uint64_t(offset) + size > file.size())
      throw BuildError(where + " lies outside the file");
    IconImage image;
    image.data.assign(file.begin() + offset, file.begin() + offset + size);
    if (size >= 8 && std::memcmp(image.data.data(), PNG_SIGNATURE, 8) == 0)
      DescribePng(image.data, image, where);
    else
      DescribeDib(image.data, image, where);
    if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256)
      throw BuildError(where + " is " + std::to_string(image.width) + "x" +
                       std::to_string(image.height) +
                       " pixels; an icon image is at most 256 by 256");
    if (image.bitCount == 0 || image.bitCount > 64)
      throw BuildError(where + " has an impossible colour depth");
    // Below 8 bits the count is 2^bits (4 bits gives 16); at 8 bits and above it is 0, since 256
    // does not fit a byte.
    image.colorCount = image.bitCount < 8 ? uint8_t(1u << image.bitCount) : 0;
    images.push_back(std::move(image));
  }
  return images;
}

std::vector<uint16_t> ParseVersion(const std::string& text, const std::string& option) {
  std::vector<uint16_t> parts;
  size_t at = 0;
  bool ok = true;
  while (ok && parts.size() < 4) {
    size_t digits = 0;
    uint32_t value = 0;
    // At most six digits are read per part, so the value cannot overflow before the 65535 check.
    while (at + digits < text.size() && digits < 6 && text[at + digits] >= '0' &&
           text[at + digits] <= '9')
      value = value * 10 + uint32_t(text[at + digits++] - '0');
    ok = digits > 0 && value <= 0xFFFF;
    parts.push_back(uint16_t(value));
    at += digits;
    // A dot must follow each of the first three parts; after the fourth the text must end, which
    // the test below checks.
    if (parts.size() < 4) ok = ok && at < text.size() && text[at++] == '.';
  }
  if (!ok || at != text.size())
    throw BuildError(option +
                     " takes four numbers from 0 to 65535 joined by dots, such as 1.2.0.0; \"" +
                     text + "\" is not one");
  return parts;
}

// Validates every option the way BrandStub will use it, without building anything, so errors show
// before any work; the icon file is read and parsed here as well.
void CheckBranding(const Branding& b) {
  if (!b.fileVersion.empty()) ParseVersion(b.fileVersion, "--file-version");
  if (!b.productVersion.empty()) ParseVersion(b.productVersion, "--product-version");
  const std::pair<const char*, const std::string*> strings[] = {{"--product-name", &b.productName},
                                                                {"--company", &b.company},
                                                                {"--description", &b.description},
                                                                {"--copyright", &b.copyright}};
  for (const auto& [option, value] : strings) {
    std::u16string units = Utf16(CheckedUtf8(*value, option));
    // The limit counts UTF-16 units, so a character outside the BMP counts twice.
    if (units.size() > MOST_STRING_UNITS)
      throw BuildError(std::string(option) + " is " + std::to_string(units.size()) +
                       " characters long; the version resource takes at most " +
                       std::to_string(MOST_STRING_UNITS));
  }
  if (!b.icon.empty()) ReadIconFile(ReadWholeFile(b.icon), b.icon);
}

Bytes BrandStub(const Bytes& stub, const Branding& b) {
  PeLayout layout;
  std::string why;
  if (!ParsePe(stub, layout, why)) throw BuildError("the stub is not a Windows program: " + why);
  std::vector<Resource> resources = ReadResources(stub, layout);
  // The execution level is applied first, so a changed level alone is reason enough to rebuild the
  // resources.
  bool changed = SetExecutionLevel(resources, b.executionLevel);
  // Without any branding or manifest change the stub is answered byte for byte.
  if (!b.Any() && !changed) return stub;
  if (!b.icon.empty()) ReplaceIcon(resources, ReadIconFile(ReadWholeFile(b.icon), b.icon));
  if (!b.fileVersion.empty() || !b.productVersion.empty() || !b.productName.empty() ||
      !b.company.empty() || !b.description.empty() || !b.copyright.empty())
    ReplaceVersion(resources, b);

  Bytes branded = stub;
  ReplaceResources(branded, resources);
  // The stub finds its header by its magic bytes; they must stay unique.
  if (FindMagic(branded, branded.size()).size() > 1)
    throw BuildError("the icon holds the self-extractor header's magic bytes; it cannot be used");
  return branded;
}

namespace {

std::string Utf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); i++) {
    uint32_t cp = units[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives U+1F600,
    // written as F0 9F 98 80.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp < 0xE000)
      cp = 0xFFFD;  // a lone surrogate
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// A text value's UTF-16 units up to its terminator.
std::u16string TextValue(const Bytes& value) {
  std::u16string units;
  // Stops at the first NUL; an odd trailing byte is ignored.
  for (size_t i = 0; i + 1 < value.size(); i += 2) {
    char16_t c = char16_t(ReadLe16(&value[i]));
    if (c == 0) break;
    units.push_back(c);
  }
  return units;
}

std::string Dotted(const Bytes& fixed, size_t at) {
  uint32_t high = ReadLe32(&fixed[at]), low = ReadLe32(&fixed[at + 4]);
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
         std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

}  // namespace

bool ReadVersionInfo(const Bytes& resource, VersionInfo& info) {
  VersionNode root;
  if (!ParseNode(resource, 0, resource.size(), root, 0)) return false;
  // The caller's info is reset only after the parse succeeds; without a valid fixed part both
  // version strings stay empty.
  info = VersionInfo();
  if (root.value.size() == FIXED_INFO_SIZE && ReadLe32(&root.value[0]) == FIXED_SIGNATURE) {
    info.fileVersion = Dotted(root.value, FIXED_FILE_VERSION);
    info.productVersion = Dotted(root.value, FIXED_PRODUCT_VERSION);
  }
  for (const VersionNode& block : root.children) {
    if (block.key != Units("StringFileInfo") || block.children.empty()) continue;
    // Strings come from the first table of the first StringFileInfo only, in their stored order.
    for (const VersionNode& s : block.children[0].children)
      info.strings.emplace_back(Utf8(s.key), Utf8(TextValue(s.value)));
    break;
  }
  return true;
}

bool ReadIconGroup(const Bytes& group, std::vector<IconImage>& images) {
  images.clear();
  if (group.size() < ICON_DIRECTORY_SIZE) return false;
  uint32_t count = ReadLe16(&group[4]);
  if (ICON_DIRECTORY_SIZE + uint64_t(count) * GROUP_ENTRY_SIZE > group.size()) return false;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = &group[ICON_DIRECTORY_SIZE + i * GROUP_ENTRY_SIZE];
    IconImage image;
    // A zero width or height in a group entry stands for 256; only the descriptive numbers are
    // filled, never the image data.
    image.width = e[0] ? e[0] : uint32_t(GROUP_DIMENSION_256);
    image.height = e[1] ? e[1] : uint32_t(GROUP_DIMENSION_256);
    image.colorCount = e[2];
    image.bitCount = ReadLe16(e + 6);
    images.push_back(image);
  }
  return true;
}

// A text search, not an XML parse: the first requestedExecutionLevel decides, its level attribute
// must come before the tag's '>', with either kind of quote; anything else answers an empty
// string.
std::string ManifestExecutionLevel(const Bytes& manifest) {
  std::string text(manifest.begin(), manifest.end());
  size_t at = text.find("requestedExecutionLevel");
  if (at == std::string::npos) return "";
  size_t close = text.find('>', at);
  size_t level = text.find("level", at + std::strlen("requestedExecutionLevel"));
  if (level == std::string::npos || level > close) return "";
  size_t equals = text.find_first_not_of(" \t\r\n", level + std::strlen("level"));
  if (equals == std::string::npos || text[equals] != '=') return "";
  size_t quote = text.find_first_not_of(" \t\r\n", equals + 1);
  if (quote == std::string::npos || (text[quote] != '"' && text[quote] != '\'')) return "";
  size_t end = text.find(text[quote], quote + 1);
  if (end == std::string::npos || end > close) return "";
  return text.substr(quote + 1, end - quote - 1);
}

Bytes ManifestWithExecutionLevel(const Bytes& manifest, const std::string& level) {
  static const char NAME[] = "requestedExecutionLevel";
  std::string text(manifest.begin(), manifest.end());
  // The new attributes replace all of the element's old ones, uiAccess included.
  std::string attributes = " level=\"" + level + "\" uiAccess=\"false\"";
  size_t at = text.find(NAME);
  if (at != std::string::npos) {
    // The element's attributes, between its name (perhaps with a namespace
    // prefix) and the end of its start tag, are replaced; whether the tag
    // closes itself stays as it was.
    size_t nameEnd = at + std::strlen(NAME);
    size_t close = text.find('>', nameEnd);
    // The match counts as the element only if '<' or a namespace prefix's ':' precedes it and a
    // space, '/' or '>' follows, so a word inside a comment or a longer name is refused.
    bool named = at > 0 && (text[at - 1] == '<' || text[at - 1] == ':') && nameEnd < text.size() &&
                 std::string(" \t\r\n/>").find(text[nameEnd]) != std::string::npos;
    if (!named || close == std::string::npos)
      throw BuildError("the stub's manifest has a requestedExecutionLevel that is no element");
    // A self-closing tag keeps its "/": for <requestedExecutionLevel level="asInvoker"/> only the
    // text between the name and "/" is replaced.
    size_t attributesEnd = text[close - 1] == '/' ? close - 1 : close;
    text.replace(nameEnd, attributesEnd - nameEnd, attributes);
  } else {
    // The trustInfo block goes before the last </assembly>.
    size_t end = text.rfind("</assembly>");
    if (end == std::string::npos)
      throw BuildError("the stub's manifest has no </assembly> to put the execution level in");
    std::string trust =
        "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security>"
        "<requestedPrivileges><requestedExecutionLevel" +
        attributes + "/></requestedPrivileges></security></trustInfo>\n";
    text.insert(end, trust);
  }
  return Bytes(text.begin(), text.end());
}
