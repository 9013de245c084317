// Spanned sets: the archive cut into parts, one per disk, so that the stub's
// reader finds every record it reads without a disk change whole on one disk.
#ifndef KELVOR_BUILDER_SPAN_H
#define KELVOR_BUILDER_SPAN_H

#include <vector>

#include "bytes.h"
#include "zip_archive.h"

struct SpannedArchive {
  std::vector<Bytes> parts;  // part n goes on disk n + 1
  uint32_t totalSize = 0;
};

// Lays the entries out as a split archive beginning with the split marker.
// Part 0 starts at file offset `firstBase` of its file and holds at most
// `firstCapacity` bytes; every later part holds at most `capacity`.
SpannedArchive SplitArchive(const std::vector<ZipEntry>& entries, uint32_t firstBase,
                            uint64_t firstCapacity, uint64_t capacity);

// "PKBACK# 001" for disk 1.
std::string DiskLabel(size_t disk);

#endif
