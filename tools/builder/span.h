// Spanned sets: the archive cut into parts, one per disk, so that the stub's
// reader finds every record it reads without a disk change whole on one disk.
#ifndef KELVOR_BUILDER_SPAN_H
#define KELVOR_BUILDER_SPAN_H

#include <functional>
#include <vector>

#include "bytes.h"
#include "output_file.h"
#include "zip_archive.h"

struct SpannedArchive {
  size_t parts = 0;            // part n went on disk n + 1
  uint64_t firstPartSize = 0;  // bytes of part 0
  uint32_t totalSize = 0;
};

// Writes the entries (streamed, their data in `source`, encrypted with
// `password` where marked) as a split archive beginning with the split
// marker. Part 0 starts at file offset `firstBase` of its file and holds at
// most `firstCapacity` bytes; every later part holds at most `capacity`.
// `part(n)` answers the output of part n when the set reaches it (the one
// before is whole then); the part is written from its current position on.
SpannedArchive SplitArchive(const std::vector<ZipEntry>& entries, const ByteSource& source,
                            const std::string& password, uint32_t firstBase, uint64_t firstCapacity,
                            uint64_t capacity, const std::function<Output&(size_t)>& part);

// "PKBACK# 001" for disk 1.
std::string DiskLabel(size_t disk);

#endif
