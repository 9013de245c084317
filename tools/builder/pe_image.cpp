// PE headers: just enough to append the payload section that carries the
// header strings and the archive, keeping the image loadable.
#include "pe_image.h"

#include <algorithm>
#include <cstring>

bool ParsePe(const Bytes& image, PeLayout& layout, std::string& why) {
  layout = PeLayout();
  if (image.size() < DOS_HEADER_SIZE || image[0] != 'M' || image[1] != 'Z') {
    why = "no DOS header (MZ)";
    return false;
  }
  layout.lfanew = ReadLe32(&image[DOS_LFANEW]);
  if (uint64_t(layout.lfanew) + 4 + FILE_HEADER_SIZE > image.size() ||
      std::memcmp(&image[layout.lfanew], "PE\0\0", 4) != 0) {
    why = "no PE signature at e_lfanew";
    return false;
  }
  const uint8_t* fileHeader = &image[layout.lfanew + 4];
  uint16_t sectionCount = ReadLe16(fileHeader + FH_SECTION_COUNT);
  uint16_t optionalSize = ReadLe16(fileHeader + FH_OPTIONAL_SIZE);
  layout.optionalHeader = layout.lfanew + 4 + FILE_HEADER_SIZE;
  layout.sectionTable = layout.optionalHeader + optionalSize;
  if (optionalSize < 96 ||
      uint64_t(layout.sectionTable) + uint64_t(sectionCount) * PE_SECTION_HEADER_SIZE >
          image.size()) {
    why = "PE headers cut short";
    return false;
  }
  const uint8_t* oh = &image[layout.optionalHeader];
  uint16_t magic = ReadLe16(oh + OH_MAGIC);
  if (magic != 0x10B && magic != 0x20B) {
    why = "unknown optional header magic";
    return false;
  }
  layout.pe32Plus = magic == 0x20B;
  layout.sizeOfInitializedData = ReadLe32(oh + OH_SIZE_OF_INITIALIZED_DATA);
  layout.entryPoint = ReadLe32(oh + OH_ENTRY_POINT);
  layout.sectionAlignment = ReadLe32(oh + OH_SECTION_ALIGNMENT);
  layout.fileAlignment = ReadLe32(oh + OH_FILE_ALIGNMENT);
  layout.sizeOfImage = ReadLe32(oh + OH_SIZE_OF_IMAGE);
  layout.sizeOfHeaders = ReadLe32(oh + OH_SIZE_OF_HEADERS);
  if (layout.fileAlignment == 0 || layout.sectionAlignment == 0 ||
      (layout.fileAlignment & (layout.fileAlignment - 1)) != 0 ||
      (layout.sectionAlignment & (layout.sectionAlignment - 1)) != 0) {
    why = "section or file alignment is not a power of two";
    return false;
  }
  uint32_t countAt = layout.pe32Plus ? OH_DIRECTORY_COUNT_64 : OH_DIRECTORY_COUNT_32;
  if (countAt + 4 <= optionalSize) {
    uint32_t directories = ReadLe32(oh + countAt);
    uint32_t securityAt = countAt + 4 + DIRECTORY_SECURITY * 8;
    if (directories > DIRECTORY_SECURITY && securityAt + 8 <= optionalSize) {
      layout.securityOffset = ReadLe32(oh + securityAt);
      layout.securitySize = ReadLe32(oh + securityAt + 4);
    }
  }
  for (uint16_t i = 0; i < sectionCount; i++) {
    const uint8_t* sh = &image[layout.sectionTable + i * PE_SECTION_HEADER_SIZE];
    PeSection s;
    s.name.assign(reinterpret_cast<const char*>(sh), strnlen(reinterpret_cast<const char*>(sh), 8));
    s.virtualSize = ReadLe32(sh + SH_VIRTUAL_SIZE);
    s.virtualAddress = ReadLe32(sh + SH_VIRTUAL_ADDRESS);
    s.rawSize = ReadLe32(sh + SH_RAW_SIZE);
    s.rawOffset = ReadLe32(sh + SH_RAW_OFFSET);
    s.characteristics = ReadLe32(sh + SH_CHARACTERISTICS);
    layout.sections.push_back(s);
  }
  return true;
}

uint32_t DataDirectoryAt(const Bytes& image, const PeLayout& layout, uint32_t index) {
  uint32_t optionalSize = layout.sectionTable - layout.optionalHeader;
  uint32_t countAt = layout.pe32Plus ? OH_DIRECTORY_COUNT_64 : OH_DIRECTORY_COUNT_32;
  if (countAt + 4 > optionalSize) return 0;
  uint32_t entryAt = countAt + 4 + index * 8;
  if (ReadLe32(&image[layout.optionalHeader + countAt]) <= index || entryAt + 8 > optionalSize)
    return 0;
  return layout.optionalHeader + entryAt;
}

bool RvaToFileOffset(const PeLayout& layout, uint32_t rva, uint32_t size, uint32_t& offset) {
  for (const PeSection& s : layout.sections)
    if (rva >= s.virtualAddress && uint64_t(rva) + size <= uint64_t(s.virtualAddress) + s.rawSize) {
      offset = s.rawOffset + (rva - s.virtualAddress);
      return true;
    }
  return false;
}

uint32_t NextSectionOffset(const Bytes& image, const PeLayout& layout) {
  return uint32_t(AlignUp(image.size(), layout.fileAlignment));
}

uint64_t SectionFileEnd(const PeLayout& layout, uint64_t rawOffset, uint64_t payloadSize) {
  return rawOffset + AlignUp(payloadSize, layout.fileAlignment);
}

void AppendSection(Bytes& image, const PeLayout& layout, const char* name, const Bytes& mapped,
                   const Bytes& rest) {
  uint64_t rawOffset = NextSectionOffset(image, layout);
  AppendSectionHeader(image, layout, name, mapped, rest.size());
  image.reserve(SectionFileEnd(layout, rawOffset, mapped.size() + rest.size()));
  image.insert(image.end(), rest.begin(), rest.end());
  image.resize(SectionFileEnd(layout, rawOffset, mapped.size() + rest.size()), 0);
}

void AppendSectionHeader(Bytes& image, const PeLayout& layout, const char* name,
                         const Bytes& mapped, uint64_t restSize) {
  if (layout.securitySize != 0)
    throw BuildError("the stub is signed; a section cannot be added behind its certificate table");

  // The new section header goes right behind the last one; it must fit in
  // the header area and land on unused (zero) bytes.
  uint32_t headerAt =
      layout.sectionTable + uint32_t(layout.sections.size()) * PE_SECTION_HEADER_SIZE;
  uint32_t room = layout.sizeOfHeaders;
  for (const PeSection& s : layout.sections)
    if (s.rawSize != 0) room = std::min(room, s.rawOffset);
  if (headerAt + PE_SECTION_HEADER_SIZE > room || headerAt + PE_SECTION_HEADER_SIZE > image.size())
    throw BuildError("the stub's header area has no room for one more section header");
  for (uint32_t i = 0; i < PE_SECTION_HEADER_SIZE; i++)
    if (image[headerAt + i] != 0)
      throw BuildError("the stub's header area behind the section table is in use");

  uint64_t virtualAddress = AlignUp(layout.sizeOfImage, layout.sectionAlignment);
  for (const PeSection& s : layout.sections) {
    uint64_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    virtualAddress = std::max(
        virtualAddress, AlignUp(uint64_t(s.virtualAddress) + extent, layout.sectionAlignment));
  }
  uint64_t rawOffset = NextSectionOffset(image, layout);
  uint64_t payloadSize = uint64_t(mapped.size()) + restSize;
  uint64_t rawSize = SectionFileEnd(layout, rawOffset, payloadSize) - rawOffset;
  // Only `mapped` is ever read through memory: the loader maps that much
  // (a virtual size of 0 would make it map the whole raw data, so there is
  // at least one page) and leaves the rest of the raw data in the file.
  uint64_t virtualSize = AlignUp(std::max<uint64_t>(mapped.size(), 1), layout.sectionAlignment);
  uint64_t sizeOfImage = AlignUp(virtualAddress + virtualSize, layout.sectionAlignment);
  // The section's fields are 32-bit: an image of 4 GiB or more keeps only
  // the mapped part in the section, and the rest follows it in the file as
  // data behind the last section (the stub reads it through the header's
  // offsets, never through the section table).
  if (rawOffset + rawSize > 0xFFFFFFFFu)
    rawSize = SectionFileEnd(layout, rawOffset, mapped.size()) - rawOffset;

  uint8_t* sh = &image[headerAt];
  std::memcpy(sh, name, 8);
  WriteLe32(sh + SH_VIRTUAL_SIZE, uint32_t(virtualSize));
  WriteLe32(sh + SH_VIRTUAL_ADDRESS, uint32_t(virtualAddress));
  WriteLe32(sh + SH_RAW_SIZE, uint32_t(rawSize));
  WriteLe32(sh + SH_RAW_OFFSET, uint32_t(rawOffset));
  WriteLe32(sh + SH_CHARACTERISTICS, PE_SCN_CNT_INITIALIZED_DATA | PE_SCN_MEM_READ);

  uint8_t* fileHeader = &image[layout.lfanew + 4];
  WriteLe16(fileHeader + FH_SECTION_COUNT, uint32_t(layout.sections.size() + 1));
  uint8_t* oh = &image[layout.optionalHeader];
  WriteLe32(oh + OH_SIZE_OF_IMAGE, uint32_t(sizeOfImage));
  WriteLe32(oh + OH_SIZE_OF_INITIALIZED_DATA, uint32_t(layout.sizeOfInitializedData + rawSize));
  // The stored PE checksum no longer holds; Windows checks it only for
  // drivers, and 0 says that none was computed.
  WriteLe32(oh + OH_CHECKSUM, 0);

  image.resize(rawOffset, 0);
  image.insert(image.end(), mapped.begin(), mapped.end());
}
