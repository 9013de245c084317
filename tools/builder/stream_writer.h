// Writing a self-extractor straight to its file: the entries of a walked
// tree are read, compressed and written one at a time, those of an archive
// copied in pieces, so that memory stays bounded by a few megabytes
// whatever the size of the input.
#ifndef KELVOR_BUILDER_STREAM_WRITER_H
#define KELVOR_BUILDER_STREAM_WRITER_H

#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "entry_cipher.h"
#include "output_file.h"
#include "sfx_image.h"
#include "tree_walk.h"

// How entries are packed: each is stored where packing would not make it
// smaller; `Auto` takes whichever of stored, Deflate and LZMA is smallest.
enum class PackMethod { Deflate, Lzma, Store, Auto };

struct StreamOptions {
  int level = 12;  // the Deflate level; 0 stores everything
  PackMethod method = PackMethod::Deflate;
  // The largest LZMA dictionary; each entry's is no larger than the entry.
  uint32_t lzmaDictionary = 64u << 20;
  std::string password;  // code page 1252; empty: no encryption
  Encryption encryption = Encryption::Aes256;
  bool descriptors = false;  // a data descriptor behind every entry
  bool progress = false;     // a progress line on standard error
};

struct StreamResult {
  uint64_t size = 0;  // bytes of the image
  size_t entries = 0;
};

// Where an archive written into the image left its end record (in the
// archive, -1 for none) and the sum of its entries' sizes for the meter.
struct ArchiveWritten {
  long endRecord = -1;
  uint64_t totalSize = 0;
};

// Writes the image around `stub` to `path` through its ".part" file: the
// archive is what `writeArchive` writes to the output from file offset
// `base` on; the head is written last. `check`, when given, sees the whole
// ".part" file and its head before it takes its name. On failure nothing is
// left; answers the image's size.
uint64_t WriteImageWith(
    const std::string& path, const Bytes& stub, const SfxSettings& settings,
    const std::function<ArchiveWritten(Output&, uint32_t)>& writeArchive,
    const std::function<void(const std::string&, const ImageHead&)>& check = nullptr);

// Writes the image around `stub` to `path` (created with mode 0755 less the
// umask); on failure nothing is left at `path`.
StreamResult WriteImage(const std::string& path, const Bytes& stub, const SfxSettings& settings,
                        const std::vector<TreeItem>& items, const StreamOptions& options);

// Writes an archive of `entries`, whose data lies in `source` (streamed
// entries), to `out` from file offset `base` on: local headers, the data
// copied in pieces (encrypted with `password` where marked), descriptors,
// the central directory and the end record.
ArchiveWritten CopyArchive(Output& out, uint32_t base, const std::vector<ZipEntry>& entries,
                           const ByteSource& source, const std::string& password);

// Writes the items as an archive to `spool` (compressed as in an image)
// and answers their entries, each streamed with its data in the spool: for
// the layouts that need every entry's size at hand (spanned sets).
std::vector<ZipEntry> SpoolEntries(const std::vector<TreeItem>& items, const StreamOptions& options,
                                   Output& spool);

#endif
