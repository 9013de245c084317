// Assembling the image: payload section appended, header filled in, the
// stub checksum computed last over the finished file.
#include "sfx_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "startup/header_search.h"
#include "startup/sfx_header.h"
#include "pe_image.h"

// The magic that FindMagic searches for; a stub must hold it exactly once, and ComputeStubCrc
// treats its first occurrence as the header.
const uint8_t SFX_MAGIC_BYTES[SFX_MAGIC_SIZE] = SFX_MAGIC_INITIALIZER;
// Eight characters plus the terminator. LocateStubHeader refuses a stub that already has a section
// of this name, and CompleteHead appends one under it.
const char PAYLOAD_SECTION_NAME[9] = "_kelvor_";

namespace {

// Eight uppercase hex digits, zero-padded, for CheckStub's message; 16 bytes hold them and the
// NUL.
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(value));
  return text;
}

// Indexed like settings.strings and the STRING_ enum, so both tables must keep that order. Limits
// count characters, not the terminator.
const size_t STRING_LIMITS[HEADER_STRING_COUNT] = {
    DEST_FOLDER_MAX, RUN_AFTER_STRING_MAX, STARTUP_MESSAGE_MAX, CUSTOM_TITLE_MAX, INFO_TEXT_MAX,
};
const char* const STRING_NAMES[HEADER_STRING_COUNT] = {
    "the default folder", "the after-unzip command", "the start-up message",
    "the title",          "the information text",
};

}  // namespace

// The limit is clamped to the data, so callers may pass more. Each search resumes one byte past
// the last hit, so overlapping occurrences are found too. The loop stops once FindHeaderMagic
// answers a position at or past the limit.
std::vector<size_t> FindMagic(const Bytes& data, size_t limit) {
  std::vector<size_t> hits;
  limit = std::min(limit, data.size());
  for (size_t p = FindHeaderMagic(data.data(), limit, SFX_MAGIC_BYTES); p < limit;
       p = FindHeaderMagic(data.data(), limit, SFX_MAGIC_BYTES, p + 1))
    hits.push_back(p);
  return hits;
}

// The block is the five strings in enum order, each followed by a NUL. For example, all empty
// strings give five zero bytes. Each string is checked against its own limit, then the whole block
// is checked, terminators included.
Bytes MakeHeaderStrings(const SfxSettings& settings) {
  Bytes block;
  for (int i = 0; i < HEADER_STRING_COUNT; i++) {
    const std::string& s = settings.strings[i];
    if (s.size() > STRING_LIMITS[i])
      throw BuildError(std::string(STRING_NAMES[i]) + " is " + std::to_string(s.size()) +
                       " characters long; the self-extractor takes at most " +
                       std::to_string(STRING_LIMITS[i]));
    // An embedded NUL would be read as the end of that string and shift every later one.
    if (s.find('\0') != std::string::npos)
      throw BuildError(std::string(STRING_NAMES[i]) + " holds a NUL character");
    PutBytes(block, s.data(), s.size());
    block.push_back(0);
  }
  if (block.size() > HEADER_STRINGS_MAX)
    throw BuildError("the header strings take " + std::to_string(block.size()) +
                     " bytes with their terminators; the self-extractor reads at most " +
                     std::to_string(HEADER_STRINGS_MAX) +
                     " (shorten the message, title, folder or information text)");
  return block;
}

// The region runs from offset 0, or from the end of the PE headers under SFX_CRC_AFTER_HEADERS, up
// to archiveOffset. It is copied, and the first header's StubCrc field is zeroed in the copy, so
// `image` is left unchanged.
bool ComputeStubCrc(const Bytes& image, uint32_t archiveOffset, uint32_t flags, uint32_t& crc,
                    std::string& why) {
  if (archiveOffset < SFX_MAGIC_SIZE + 4) {
    why = "ArchiveOffset " + std::to_string(archiveOffset) +
          " is too small: the region in front of it cannot hold the header's magic and StubCrc (12 "
          "bytes)";
    return false;
  }
  if (archiveOffset > image.size()) {
    why = "ArchiveOffset " + std::to_string(archiveOffset) + " lies past the end of the file";
    return false;
  }
  // The header's StubCrc field must lie in front of ArchiveOffset too.
  std::vector<size_t> hits = FindMagic(image, archiveOffset - 4);
  if (hits.empty()) {
    why = "no header in front of ArchiveOffset";
    return false;
  }
  uint64_t start = 0;
  if (flags & SFX_CRC_AFTER_HEADERS) {
    if (archiveOffset < DOS_HEADER_SIZE) {
      why = "ArchiveOffset lies inside the DOS header";
      return false;
    }
    // The region start is e_lfanew plus PE_HEADERS_SIZE. The check above keeps this read inside
    // the image, because archiveOffset is at most image.size().
    start = uint64_t(ReadLe32(&image[DOS_LFANEW])) + PE_HEADERS_SIZE;
  }
  if (start >= archiveOffset) {
    why = "the region starts at or behind ArchiveOffset";
    return false;
  }
  // The StubCrc field counts as four zero bytes.
  Bytes region(image.begin() + start, image.begin() + archiveOffset);
  // Only field bytes at or after the region start are zeroed. For example, start 0x178 and a field
  // at 0x400 zero region[0x288] through region[0x28B].
  for (size_t k = 0; k < 4; k++) {
    uint64_t at = hits[0] + SFXH_STUB_CRC + k;
    if (at >= start) region[at - start] = 0;
  }
  crc = Crc32(region.data(), region.size());
  return true;
}

namespace {

// The stub's layout and the file offset of its header; throws when it is no
// stub that an image can be built on.
size_t LocateStubHeader(const Bytes& stub, PeLayout& layout) {
  std::string why;
  if (!ParsePe(stub, layout, why)) throw BuildError("the stub is not a Windows program: " + why);
  for (const PeSection& s : layout.sections)
    if (s.name == PAYLOAD_SECTION_NAME)
      throw BuildError(
          "the stub already carries a payload section; it is a self-extractor, not a stub");
  std::vector<size_t> hits = FindMagic(stub, stub.size());
  if (hits.empty())
    throw BuildError("the stub holds no self-extractor header (its magic bytes were not found)");
  if (hits.size() > 1)
    throw BuildError(
        "the stub holds the header's magic bytes more than once; the stub could not find its own "
        "header");
  if (hits[0] + SFX_HEADER_SIZE > stub.size()) throw BuildError("the stub's header is cut short");
  return hits[0];
}

}  // namespace

// Recomputes the checksum stamped at SFXH_BARE_STUB_CRC and compares the two. ComputeStubCrc
// additionally zeroes StubCrc, as the stamp expects.
void CheckStub(const Bytes& stub, const std::string& path) {
  PeLayout layout;
  size_t header = LocateStubHeader(stub, layout);
  // The region of the stub's own checksum with SFX_CRC_AFTER_HEADERS, up to
  // the end of the last section, the stamped field counted as zeros: what
  // the build stamped (tools/poolgen/stamp_stub_checksum.py).
  uint64_t end = 0;
  for (const PeSection& s : layout.sections)
    end = std::max<uint64_t>(end, uint64_t(s.rawOffset) + s.rawSize);
  uint32_t stamped = ReadLe32(&stub[header + SFXH_BARE_STUB_CRC]);
  if (stamped == 0)
    throw BuildError(path +
                     " carries no checksum of its own (a stub of an older build?); build "
                     "the stub again");
  // The copy is cut at the end of the last section so that trailing bytes are left out; the
  // stamped field is zeroed only where it lies inside the copy.
  Bytes copy(stub.begin(), stub.begin() + std::min<uint64_t>(end, stub.size()));
  if (header + SFXH_BARE_STUB_CRC + 4 <= copy.size())
    WriteLe32(&copy[header + SFXH_BARE_STUB_CRC], 0);
  uint32_t crc = 0;
  std::string why;
  // An end beyond 32 bits cannot be passed as an ArchiveOffset. An empty `why` means the checksum
  // was formed but differs from the stamp.
  if (end > stub.size() || end > 0xFFFFFFFFu ||
      !ComputeStubCrc(copy, uint32_t(end), SFX_CRC_AFTER_HEADERS, crc, why) || crc != stamped)
    throw BuildError(path + " is damaged: its checksum " +
                     (why.empty() ? "does not match its bytes" : "cannot be formed (" + why + ")") +
                     " (computed " + Hex32(crc) + ", stamped " + Hex32(stamped) +
                     "); use a stub as its build made it");
}

// The archive offset is fixed here, before any archive exists: the strings start at the next
// section offset and the archive follows them directly. BuildImage hands this offset to
// makeArchive.
ImageHead PlanImage(const Bytes& stub, const SfxSettings& settings) {
  ImageHead head;
  head.header = LocateStubHeader(stub, head.layout);

  head.strings = MakeHeaderStrings(settings);
  head.bytes = stub;
  head.stringsOffset = NextSectionOffset(stub, head.layout);
  head.archiveOffset = head.stringsOffset + uint32_t(head.strings.size());
  return head;
}

void CompleteHead(ImageHead& head, const SfxSettings& settings, uint64_t archiveSize,
                  long endRecord, uint64_t totalSize) {
  AppendSectionHeader(head.bytes, head.layout, PAYLOAD_SECTION_NAME, head.strings, archiveSize);
  // Taken after AppendSectionHeader, which grows head.bytes and may move its storage.
  uint8_t* h = &head.bytes[head.header];
  // The end record's absolute file offset, or 0 for none. For example, archiveOffset 0x5000 and
  // endRecord 0x1234 give 0x6234.
  uint64_t endAt = endRecord < 0 ? 0 : head.archiveOffset + uint64_t(endRecord);
  // An image or a payload of 4 GiB or more gives the end-record offset and
  // the total size with their high halves; the flag tells the stub to read them.
  uint32_t flags = settings.flags;
  // The high halves are written only when the flag is set.
  if (head.archiveOffset + archiveSize > 0xFFFFFFFFu || totalSize > 0xFFFFFFFFu) {
    flags |= SFX_HIGH_HALVES;
    WriteLe32(h + SFXH_TOTAL_SIZE_HIGH, uint32_t(totalSize >> 32));
    WriteLe32(h + SFXH_END_RECORD_OFFSET_HIGH, uint32_t(endAt >> 32));
  }
  // Zeroed first, so the field reads 0 when no checksum is wanted, as ComputeStubCrc treats it in
  // any case.
  WriteLe32(h + SFXH_STUB_CRC, 0);
  WriteLe32(h + SFXH_ARCHIVE_OFFSET, head.archiveOffset);
  WriteLe32(h + SFXH_STRINGS_OFFSET, head.stringsOffset);
  WriteLe32(h + SFXH_END_RECORD_OFFSET, uint32_t(endAt));
  WriteLe32(h + SFXH_TOTAL_SIZE, uint32_t(totalSize));
  WriteLe32(h + SFXH_FLAGS, flags);
  WriteLe16(h + SFXH_COMPLETE_MARK, 1);
  WriteLe32(h + SFXH_ENTRY_POINT_RVA, head.layout.entryPoint);
  // Every header field is written before this point because the checksum covers the header.
  // settings.flags and flags differ only in SFX_HIGH_HALVES, so both select the same region.
  if (settings.checksum) {
    // The checked region ends at ArchiveOffset, which is where the head ends.
    uint32_t crc;
    std::string why;
    if (!ComputeStubCrc(head.bytes, head.archiveOffset, settings.flags, crc, why))
      throw BuildError("cannot compute the stub checksum: " + why);
    WriteLe32(h + SFXH_STUB_CRC, crc);
  }
}

// The finished head is followed by the archive bytes and then zero padding up to the payload
// section's end as SectionFileEnd gives it.
Bytes BuildImage(const Bytes& stub, const SfxSettings& settings,
                 const std::function<ZipArchive(uint32_t)>& makeArchive) {
  ImageHead head = PlanImage(stub, settings);
  ZipArchive archive = makeArchive(head.archiveOffset);
  CompleteHead(head, settings, archive.bytes.size(), archive.endRecord, archive.totalSize);
  Bytes image = std::move(head.bytes);
  uint64_t end =
      SectionFileEnd(head.layout, head.stringsOffset, head.strings.size() + archive.bytes.size());
  image.reserve(end);
  image.insert(image.end(), archive.bytes.begin(), archive.bytes.end());
  Bytes().swap(archive.bytes);  // a large archive is not held twice longer than needed
  image.resize(end, 0);
  return image;
}

// Bits outside the table are reported as "bitN(ignored)", so 0x80000000 yields "bit31(ignored)"
// when no table entry covers bit 31.
std::vector<std::string> FlagNames(uint32_t flags) {
  // clang-format off
  static const struct { uint32_t bit; const char *name; } NAMES[] = {
    {SFX_OVERWRITE, "SFX_OVERWRITE"}, {SFX_HAS_TITLE, "SFX_HAS_TITLE"}, {SFX_PASSWORD, "SFX_PASSWORD"},
    {SFX_AUTO, "SFX_AUTO"}, {SFX_CRC_AFTER_HEADERS, "SFX_CRC_AFTER_HEADERS"}, {SFX_SPANNED, "SFX_SPANNED"},
    {SFX_VOLUME_EXE, "SFX_VOLUME_EXE"}, {SFX_INSTALL_VERB, "SFX_INSTALL_VERB"},
    {SFX_SETUP_TITLE, "SFX_SETUP_TITLE"}, {SFX_MSG_QUERY, "SFX_MSG_QUERY"}, {SFX_MSG_OKCANCEL, "SFX_MSG_OKCANCEL"},
    {SFX_SILENT, "SFX_SILENT"},
    {SFX_RUN_WAIT, "SFX_RUN_WAIT"}, {SFX_TEMP, "SFX_TEMP"},
    {SFX_NO_VENDOR, "SFX_NO_VENDOR"}, {SFX_HIGH_HALVES, "SFX_HIGH_HALVES"},
  };
  // clang-format on
  std::vector<std::string> names;
  uint32_t known = 0;
  for (const auto& n : NAMES) {
    known |= n.bit;
    if (flags & n.bit) names.push_back(n.name);
  }
  // Unknown bits come after the named ones, in ascending bit order.
  for (int bit = 0; bit < 32; bit++)
    if ((flags & ~known) & (1u << bit)) names.push_back("bit" + std::to_string(bit) + "(ignored)");
  return names;
}
