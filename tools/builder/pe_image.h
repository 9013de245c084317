// Reading the PE headers of a stub and appending one section to it.
#ifndef KELVOR_BUILDER_PE_IMAGE_H
#define KELVOR_BUILDER_PE_IMAGE_H

#include <string>
#include <vector>

#include "bytes.h"

enum {
  DOS_HEADER_SIZE = 64,
  DOS_LFANEW = 60,       // file offset of the PE signature
  FH_SECTION_COUNT = 2,  // file header fields, behind the PE signature
  FH_OPTIONAL_SIZE = 16,
  FILE_HEADER_SIZE = 20,
  SH_VIRTUAL_SIZE = 8,  // section header fields
  SH_VIRTUAL_ADDRESS = 12,
  SH_RAW_SIZE = 16,
  SH_RAW_OFFSET = 20,
  SH_CHARACTERISTICS = 36,
  PE_SECTION_HEADER_SIZE = 40,
  PE_SCN_CNT_INITIALIZED_DATA = 0x40,
  PE_SCN_MEM_READ = 0x40000000,
};

// Offsets inside the optional header, the same in PE32 and PE32+ up to
// SizeOfHeaders; the data directories move by 16 bytes in PE32+.
enum {
  OH_MAGIC = 0,
  OH_SIZE_OF_INITIALIZED_DATA = 8,
  OH_ENTRY_POINT = 16,
  OH_SECTION_ALIGNMENT = 32,
  OH_FILE_ALIGNMENT = 36,
  OH_SIZE_OF_IMAGE = 56,
  OH_SIZE_OF_HEADERS = 60,
  OH_CHECKSUM = 64,
  OH_DIRECTORY_COUNT_32 = 92,
  OH_DIRECTORY_COUNT_64 = 108,
  DIRECTORY_RESOURCE = 2,
  DIRECTORY_SECURITY = 4,
  DIRECTORY_BASE_RELOCATION = 5,
};

struct PeSection {
  std::string name;  // up to 8 bytes, as stored without NUL padding
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

struct PeLayout {
  uint32_t lfanew = 0;  // file offset of the PE signature
  bool pe32Plus = false;
  uint32_t optionalHeader = 0;  // file offset of the optional header
  uint32_t sectionTable = 0;    // file offset of the section table
  uint32_t entryPoint = 0, fileAlignment = 0, sectionAlignment = 0;
  uint32_t sizeOfImage = 0, sizeOfHeaders = 0, sizeOfInitializedData = 0;
  uint32_t securityOffset = 0, securitySize = 0;  // certificate table
  std::vector<PeSection> sections;
};

// Parses the headers; answers false with a reason when they are not a
// well-formed PE32 or PE32+ image.
bool ParsePe(const Bytes& image, PeLayout& layout, std::string& why);

// The file offset of data directory entry `index` (its RVA, then its size),
// or 0 when the optional header holds no such entry.
uint32_t DataDirectoryAt(const Bytes& image, const PeLayout& layout, uint32_t index);

// The file offset of the byte at `rva`, answering false when no section's
// raw data holds `size` bytes from there.
bool RvaToFileOffset(const PeLayout& layout, uint32_t rva, uint32_t size, uint32_t& offset);

// The file offset at which a section appended to `image` will begin.
uint32_t NextSectionOffset(const Bytes& image, const PeLayout& layout);

// Appends `mapped` followed by `rest` as a new last section named `name`
// (exactly 8 bytes), padded with zeros to the file alignment, and updates
// the headers. The section's virtual size covers only `mapped` (rounded to
// the section alignment): `rest` stays in the file and takes no address
// space when the image is loaded. Throws when the header area has no room
// for one more section header or the image would pass 4 GiB - 1.
void AppendSection(Bytes& image, const PeLayout& layout, const char* name, const Bytes& mapped,
                   const Bytes& rest);

// The same for a section whose `rest` is written to the file separately:
// updates the headers for `restSize` bytes of it and appends only the
// padding in front of the section and `mapped`. The rest and the padding
// behind it (up to SectionFileEnd) are the caller's to write.
void AppendSectionHeader(Bytes& image, const PeLayout& layout, const char* name,
                         const Bytes& mapped, uint64_t restSize);

// Where the file ends once a section of `payloadSize` bytes starting at
// file offset `rawOffset` is padded to the file alignment.
uint64_t SectionFileEnd(const PeLayout& layout, uint64_t rawOffset, uint64_t payloadSize);

#endif
