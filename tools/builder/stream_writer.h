// Writing a self-extractor straight to its file: the entries of a walked
// tree are read, compressed and written one at a time, so that memory stays
// bounded by a few megabytes whatever the size of the tree.
#ifndef KELVOR_BUILDER_STREAM_WRITER_H
#define KELVOR_BUILDER_STREAM_WRITER_H

#include <string>
#include <vector>

#include "bytes.h"
#include "sfx_image.h"
#include "tree_walk.h"

struct StreamOptions {
  int level = 12;            // 0 stores everything
  std::string password;      // code page 1252; empty: no encryption
  bool descriptors = false;  // a data descriptor behind every entry
  bool progress = false;     // a progress line on standard error
};

struct StreamResult {
  uint64_t size = 0;  // bytes of the image
  size_t entries = 0;
};

// Writes the image around `stub` to `path` (created with mode 0755 less the
// umask); on failure nothing is left at `path`.
StreamResult WriteImage(const std::string& path, const Bytes& stub, const SfxSettings& settings,
                        const std::vector<TreeItem>& items, const StreamOptions& options);

// The items' entries with their data in memory, for the layouts that need
// every entry at hand (spanned sets).
std::vector<ZipEntry> LoadEntries(const std::vector<TreeItem>& items, int level);

#endif
