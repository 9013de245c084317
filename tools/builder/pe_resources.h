// The resources of a PE image: the three-level tree (type, name, language)
// read into a flat list, and written back as a new resource section in
// place of the old one.
#ifndef KELVOR_BUILDER_PE_RESOURCES_H
#define KELVOR_BUILDER_PE_RESOURCES_H

#include <string>
#include <vector>

#include "bytes.h"
#include "pe_image.h"

enum {
  RT_ICON_TYPE = 3,
  RT_GROUP_ICON_TYPE = 14,
  RT_VERSION_TYPE = 16,
  RT_MANIFEST_TYPE = 24,
  LANGUAGE_EN_US = 0x409,
};

// A type or a name of the tree: a number, or a string when `text` is set.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string text;
  bool named = false;

  static ResourceKey Id(uint16_t id) {
    ResourceKey key;
    key.id = id;
    return key;
  }
  bool IsId(uint16_t n) const { return !named && id == n; }
  // Windows' order in a directory: names (by their UTF-16 units) before ids.
  bool operator<(const ResourceKey& other) const;
  bool operator==(const ResourceKey& other) const {
    return named == other.named && (named ? text == other.text : id == other.id);
  }
};

struct Resource {
  ResourceKey type, name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  Bytes data;
};

// The image's resources in tree order; empty when it has none. Throws a
// BuildError when the tree is malformed.
std::vector<Resource> ReadResources(const Bytes& image, const PeLayout& layout);

// The resource section's bytes for `resources` placed at `sectionRva`.
Bytes WriteResourceSection(const std::vector<Resource>& resources, uint32_t sectionRva);

// Replaces the image's resources with `resources`. The resource section is
// rebuilt where it stands; sections behind it may only be the base
// relocations, which move along (nothing points into them but their
// directory entry). The image's size fields follow; its PE checksum becomes
// 0 (none computed), as in every image the builder writes.
void ReplaceResources(Bytes& image, const std::vector<Resource>& resources);

#endif
