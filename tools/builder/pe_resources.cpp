// Resource trees of PE images. A tree is three levels of directories (type,
// name, language) whose leaves are data entries pointing at the bytes by
// RVA. The writer lays a section out as linkers do: the directories, then
// the data entries, then the name strings, then the data, 8-byte aligned.
#include "pe_resources.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

enum {
  DIRECTORY_HEADER_SIZE = 16,  // characteristics, time, version, two counts
  DIRECTORY_NAMED_COUNT = 12,
  DIRECTORY_ID_COUNT = 14,
  DIRECTORY_ENTRY_SIZE = 8,
  DATA_ENTRY_SIZE = 16,  // RVA, size, code page, reserved
  HIGH_BIT = 0x80000000u,
  // More than any real image holds; it bounds the work on a tree whose
  // directories share their children.
  MOST_RESOURCES = 4096,
};

struct TreeReader {
  const Bytes& image;
  const PeLayout& layout;
  uint32_t root = 0, limit = 0;  // file offsets of the tree's first byte and of its section's end
  std::vector<Resource> found;

  TreeReader(const Bytes& i, const PeLayout& l) : image(i), layout(l) {}

  void Fail(const std::string& why) {
    throw BuildError("the stub's resources are damaged: " + why);
  }

  void Need(uint64_t offset, uint64_t size) {
    if (uint64_t(root) + offset + size > limit) Fail("an entry lies outside its section");
  }

  ResourceKey Key(uint32_t field) {
    ResourceKey key;
    if (!(field & HIGH_BIT)) {
      if (field > 0xFFFF) Fail("an id passes 65535");
      key.id = uint16_t(field);
      return key;
    }
    uint32_t at = field & ~HIGH_BIT;
    Need(at, 2);
    uint16_t length = ReadLe16(&image[root + at]);
    Need(at + 2, uint64_t(length) * 2);
    key.named = true;
    for (uint16_t i = 0; i < length; i++)
      key.text.push_back(char16_t(ReadLe16(&image[root + at + 2 + 2 * i])));
    return key;
  }

  // Level 0 lists types, 1 names, 2 languages; `path` holds the keys above.
  void Directory(uint32_t at, int level, Resource& path) {
    Need(at, DIRECTORY_HEADER_SIZE);
    const uint8_t* d = &image[root + at];
    uint32_t count =
        uint32_t(ReadLe16(d + DIRECTORY_NAMED_COUNT)) + ReadLe16(d + DIRECTORY_ID_COUNT);
    Need(at + DIRECTORY_HEADER_SIZE, uint64_t(count) * DIRECTORY_ENTRY_SIZE);
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* e = &image[root + at + DIRECTORY_HEADER_SIZE + i * DIRECTORY_ENTRY_SIZE];
      uint32_t name = ReadLe32(e), target = ReadLe32(e + 4);
      bool isDirectory = (target & HIGH_BIT) != 0;
      if (isDirectory != (level < 2)) Fail("the tree is not three levels deep");
      if (level == 0) path.type = Key(name);
      if (level == 1) path.name = Key(name);
      if (level < 2) {
        Directory(target & ~HIGH_BIT, level + 1, path);
        continue;
      }
      if (name & HIGH_BIT) Fail("a language is named");
      if (found.size() == MOST_RESOURCES) Fail("more than 4096 resources");
      Need(target, DATA_ENTRY_SIZE);
      const uint8_t* data = &image[root + target];
      uint32_t rva = ReadLe32(data), size = ReadLe32(data + 4), offset = 0;
      if (!RvaToFileOffset(layout, rva, size, offset) || uint64_t(offset) + size > image.size())
        Fail("a resource's data lies outside the file");
      Resource r = path;
      r.language = uint16_t(name);
      r.codePage = ReadLe32(data + 8);
      r.data.assign(image.begin() + offset, image.begin() + offset + size);
      found.push_back(std::move(r));
    }
  }
};

void WriteSectionHeader(Bytes& image, uint32_t at, const PeSection& s) {
  WriteLe32(&image[at + SH_VIRTUAL_SIZE], s.virtualSize);
  WriteLe32(&image[at + SH_VIRTUAL_ADDRESS], s.virtualAddress);
  WriteLe32(&image[at + SH_RAW_SIZE], s.rawSize);
  WriteLe32(&image[at + SH_RAW_OFFSET], s.rawOffset);
}

}  // namespace

bool ResourceKey::operator<(const ResourceKey& other) const {
  if (named != other.named) return named;
  return named ? text < other.text : id < other.id;
}

std::vector<Resource> ReadResources(const Bytes& image, const PeLayout& layout) {
  uint32_t entry = DataDirectoryAt(image, layout, DIRECTORY_RESOURCE);
  if (entry == 0 || ReadLe32(&image[entry]) == 0) return {};
  TreeReader reader(image, layout);
  uint32_t rva = ReadLe32(&image[entry]);
  const PeSection* holder = nullptr;
  for (const PeSection& s : layout.sections)
    if (rva >= s.virtualAddress && rva < uint64_t(s.virtualAddress) + s.rawSize) holder = &s;
  if (!holder) throw BuildError("the stub's resources lie outside its sections");
  reader.root = holder->rawOffset + (rva - holder->virtualAddress);
  reader.limit =
      uint32_t(std::min<uint64_t>(uint64_t(holder->rawOffset) + holder->rawSize, image.size()));
  Resource path;
  reader.Directory(0, 0, path);
  return std::move(reader.found);
}

Bytes WriteResourceSection(const std::vector<Resource>& resources, uint32_t sectionRva) {
  using Languages = std::map<uint16_t, const Resource*>;
  using Names = std::map<ResourceKey, Languages>;
  std::map<ResourceKey, Names> tree;
  for (const Resource& r : resources) tree[r.type][r.name][r.language] = &r;

  // The directories take the first bytes, the data entries follow.
  uint32_t directoriesSize = DIRECTORY_HEADER_SIZE + DIRECTORY_ENTRY_SIZE * uint32_t(tree.size());
  uint32_t count = 0;
  for (const auto& [type, names] : tree) {
    directoriesSize += DIRECTORY_HEADER_SIZE + DIRECTORY_ENTRY_SIZE * uint32_t(names.size());
    for (const auto& [name, languages] : names) {
      directoriesSize += DIRECTORY_HEADER_SIZE + DIRECTORY_ENTRY_SIZE * uint32_t(languages.size());
      count += uint32_t(languages.size());
    }
  }
  Bytes out(directoriesSize + DATA_ENTRY_SIZE * count, 0);

  std::map<std::u16string, uint32_t> strings;  // each name string once, behind the entries
  auto nameField = [&](const ResourceKey& key) -> uint32_t {
    if (!key.named) return key.id;
    auto known = strings.find(key.text);
    if (known != strings.end()) return known->second | HIGH_BIT;
    uint32_t at = uint32_t(out.size());
    PutLe16(out, uint32_t(key.text.size()));
    for (char16_t c : key.text) PutLe16(out, c);
    strings[key.text] = at;
    return at | HIGH_BIT;
  };
  uint32_t nextDirectory = 0;
  // Places a directory of `keys` (in order, names first) and answers its offset.
  auto placeDirectory = [&](const std::vector<ResourceKey>& keys) {
    uint32_t at = nextDirectory;
    nextDirectory += DIRECTORY_HEADER_SIZE + DIRECTORY_ENTRY_SIZE * uint32_t(keys.size());
    uint32_t named = uint32_t(
        std::count_if(keys.begin(), keys.end(), [](const ResourceKey& k) { return k.named; }));
    WriteLe16(&out[at + DIRECTORY_NAMED_COUNT], named);
    WriteLe16(&out[at + DIRECTORY_ID_COUNT], uint32_t(keys.size()) - named);
    for (size_t i = 0; i < keys.size(); i++) {
      uint32_t field = nameField(keys[i]);
      WriteLe32(&out[at + DIRECTORY_HEADER_SIZE + i * DIRECTORY_ENTRY_SIZE], field);
    }
    return at;
  };
  auto setTarget = [&](uint32_t directory, size_t index, uint32_t target) {
    WriteLe32(&out[directory + DIRECTORY_HEADER_SIZE + index * DIRECTORY_ENTRY_SIZE + 4], target);
  };

  std::vector<ResourceKey> types;
  for (const auto& entry : tree) types.push_back(entry.first);
  uint32_t root = placeDirectory(types);
  std::vector<const Resource*> order;  // the data entries' order
  size_t typeIndex = 0;
  for (const auto& [type, names] : tree) {
    std::vector<ResourceKey> nameKeys;
    for (const auto& entry : names) nameKeys.push_back(entry.first);
    uint32_t typeDirectory = placeDirectory(nameKeys);
    setTarget(root, typeIndex++, typeDirectory | HIGH_BIT);
    size_t nameIndex = 0;
    for (const auto& [name, languages] : names) {
      std::vector<ResourceKey> languageKeys;
      for (const auto& entry : languages) languageKeys.push_back(ResourceKey::Id(entry.first));
      uint32_t nameDirectory = placeDirectory(languageKeys);
      setTarget(typeDirectory, nameIndex++, nameDirectory | HIGH_BIT);
      for (size_t i = 0; i < languageKeys.size(); i++) {
        setTarget(nameDirectory, i, directoriesSize + DATA_ENTRY_SIZE * uint32_t(order.size()));
        order.push_back(languages.at(languageKeys[i].id));
      }
    }
  }

  for (size_t i = 0; i < order.size(); i++) {
    out.resize(AlignUp(out.size(), 8), 0);
    uint32_t entry = directoriesSize + DATA_ENTRY_SIZE * uint32_t(i);
    WriteLe32(&out[entry], sectionRva + uint32_t(out.size()));
    WriteLe32(&out[entry + 4], uint32_t(order[i]->data.size()));
    WriteLe32(&out[entry + 8], order[i]->codePage);
    out.insert(out.end(), order[i]->data.begin(), order[i]->data.end());
  }
  return out;
}

void ReplaceResources(Bytes& image, const std::vector<Resource>& resources) {
  PeLayout layout;
  std::string why;
  if (!ParsePe(image, layout, why)) throw BuildError("the stub is not a Windows program: " + why);
  uint32_t resourceEntry = DataDirectoryAt(image, layout, DIRECTORY_RESOURCE);
  uint32_t rva = resourceEntry ? ReadLe32(&image[resourceEntry]) : 0;
  size_t index = layout.sections.size();
  for (size_t i = 0; i < layout.sections.size(); i++)
    if (rva != 0 && layout.sections[i].virtualAddress == rva) index = i;
  if (index == layout.sections.size())
    throw BuildError("the stub has no resource section of its own to replace");

  // What may stand behind the resources: the base relocations, which only
  // their directory entry points at, so they can move.
  uint32_t relocationEntry = DataDirectoryAt(image, layout, DIRECTORY_BASE_RELOCATION);
  uint32_t relocationRva = relocationEntry ? ReadLe32(&image[relocationEntry]) : 0;
  uint64_t fileEnd = 0;
  for (const PeSection& s : layout.sections)
    fileEnd = std::max<uint64_t>(fileEnd, uint64_t(s.rawOffset) + s.rawSize);
  const PeSection& old = layout.sections[index];
  for (size_t i = index + 1; i < layout.sections.size(); i++) {
    const PeSection& s = layout.sections[i];
    if (s.virtualAddress != relocationRva || s.rawOffset < old.rawOffset + old.rawSize)
      throw BuildError("the stub's resource section is followed by section " + s.name +
                       ", which cannot move");
  }
  if (image.size() != fileEnd)
    throw BuildError(
        "the stub holds data behind its last section; its resources cannot be replaced");

  Bytes fresh = WriteResourceSection(resources, rva);
  std::vector<PeSection> sections = layout.sections;
  sections[index].virtualSize = uint32_t(fresh.size());
  sections[index].rawSize = uint32_t(AlignUp(fresh.size(), layout.fileAlignment));

  Bytes out(image.begin(), image.begin() + old.rawOffset);
  out.insert(out.end(), fresh.begin(), fresh.end());
  out.resize(AlignUp(out.size(), layout.fileAlignment), 0);
  for (size_t i = index + 1; i < sections.size(); i++) {
    PeSection& s = sections[i];
    const PeSection& before = sections[i - 1];
    Bytes raw(image.begin() + s.rawOffset, image.begin() + s.rawOffset + s.rawSize);
    s.virtualAddress = uint32_t(
        AlignUp(uint64_t(before.virtualAddress) + std::max(before.virtualSize, before.rawSize),
                layout.sectionAlignment));
    s.rawOffset = uint32_t(out.size());
    out.insert(out.end(), raw.begin(), raw.end());
    WriteLe32(&out[relocationEntry], s.virtualAddress);
  }
  for (size_t i = index; i < sections.size(); i++)
    WriteSectionHeader(out, layout.sectionTable + uint32_t(i) * PE_SECTION_HEADER_SIZE,
                       sections[i]);

  const PeSection& last = sections.back();
  uint64_t imageEnd = uint64_t(last.virtualAddress) + std::max(last.virtualSize, last.rawSize);
  uint8_t* oh = &out[layout.optionalHeader];
  WriteLe32(oh + OH_SIZE_OF_IMAGE, uint32_t(AlignUp(imageEnd, layout.sectionAlignment)));
  WriteLe32(oh + OH_SIZE_OF_INITIALIZED_DATA,
            layout.sizeOfInitializedData + sections[index].rawSize - old.rawSize);
  WriteLe32(oh + OH_CHECKSUM, 0);
  WriteLe32(&out[resourceEntry + 4], uint32_t(fresh.size()));
  image.swap(out);
}
