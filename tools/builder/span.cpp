// Cutting the archive into disk parts. The stub changes disks only where a
// read of a signature, of a local header's 26 fixed bytes, or of entry data
// comes up short; names, extra fields, the encryption header and the skip
// over a data descriptor never cross a disk. So the archive is laid out as
// atoms that must stay whole, and entry data, which may be cut anywhere.
#include "span.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Splitter {
  std::vector<Bytes> parts{Bytes()};
  uint32_t firstBase;
  uint64_t firstCapacity, capacity;

  uint64_t Capacity() const { return parts.size() == 1 ? firstCapacity : capacity; }
  uint64_t Room() const { return Capacity() - parts.back().size(); }
  uint16_t Disk() const { return uint16_t(parts.size() - 1); }
  // Offset of the next byte within its part's file.
  uint32_t Offset() const {
    return uint32_t((parts.size() == 1 ? firstBase : 0) + parts.back().size());
  }

  void NewPart() {
    if (parts.size() >= 999) throw BuildError("the set would need more than 999 disks");
    parts.emplace_back();
  }
  // Places bytes that must stay on one disk.
  void Atom(const Bytes& atom) {
    if (atom.size() > capacity)
      throw BuildError("a record of " + std::to_string(atom.size()) +
                       " bytes does not fit on one disk; choose a larger --span");
    if (atom.size() > Room()) NewPart();
    PutBytes(parts.back(), atom.data(), atom.size());
  }
  // Places bytes that may be cut at any point.
  void Stream(const uint8_t* p, size_t n) {
    while (n > 0) {
      if (Room() == 0) NewPart();
      size_t piece = size_t(std::min<uint64_t>(n, Room()));
      PutBytes(parts.back(), p, piece);
      p += piece;
      n -= piece;
    }
  }
};

}  // namespace

std::string DiskLabel(size_t disk) {
  char label[16];
  std::snprintf(label, sizeof label, "PKBACK# %03zu", disk);
  return label;
}

SpannedArchive SplitArchive(const std::vector<ZipEntry>& entries, uint32_t firstBase,
                            uint64_t firstCapacity, uint64_t capacity) {
  if (capacity < 512) throw BuildError("--span must allow at least 512 bytes per disk");
  Splitter s;
  s.firstBase = firstBase;
  s.firstCapacity = firstCapacity;
  s.capacity = capacity;
  s.Atom(Bytes{'P', 'K', 7, 8});

  std::vector<uint32_t> offsets;
  std::vector<uint16_t> disks;
  uint64_t total = 0;
  for (const ZipEntry& e : entries) {
    // The header atom: signature, fixed part, name, extra field, and the
    // encryption header, which the stub reads without changing disks.
    Bytes head;
    PutLocalHeader(head, e);
    size_t inHead = (e.flags & ZIP_FLAG_ENCRYPTED)
                        ? std::min<size_t>(ZIP_ENCRYPTION_HEADER_SIZE, e.data.size())
                        : 0;
    PutBytes(head, e.data.data(), inHead);
    Bytes descriptor;
    if (e.flags & ZIP_FLAG_DESCRIPTOR) {
      PutBytes(descriptor, "PK\7\10", 4);
      PutLe32(descriptor, e.crc);
      PutLe32(descriptor, uint32_t(e.data.size()));
      PutLe32(descriptor, e.uncompressedSize);
    }
    size_t rest = e.data.size() - inHead;
    // The descriptor is skipped by a seek on the current disk, so it stays
    // with the last data byte (or with the header when there is no data).
    if (rest == 0) PutBytes(head, descriptor.data(), descriptor.size());
    if (head.size() > s.Room()) s.NewPart();
    offsets.push_back(s.Offset());
    disks.push_back(s.Disk());
    s.Atom(head);
    if (rest > 0) {
      size_t tail = descriptor.empty() ? 0 : 1;
      s.Stream(e.data.data() + inHead, rest - tail);
      if (tail) {
        Bytes last{e.data.back()};
        PutBytes(last, descriptor.data(), descriptor.size());
        s.Atom(last);
      }
    }
    total += e.uncompressedSize;
  }
  if (total > 0xFFFFFFFFu) throw BuildError("the entries hold more than 4 GB in all");

  // The central directory: the stub stops at its first signature.
  uint16_t directoryDisk = 0;
  uint32_t directoryOffset = 0;
  uint64_t directorySize = 0;
  std::vector<uint16_t> recordDisks;
  for (size_t i = 0; i < entries.size(); i++) {
    Bytes record;
    PutCentralHeader(record, entries[i], offsets[i], disks[i]);
    if (record.size() > s.Room()) s.NewPart();
    if (i == 0) {
      directoryDisk = s.Disk();
      directoryOffset = s.Offset();
    }
    s.Atom(record);
    recordDisks.push_back(s.Disk());
    directorySize += record.size();
  }
  const size_t END_RECORD_SIZE = 22;
  if (END_RECORD_SIZE > s.Room()) s.NewPart();
  if (entries.empty()) {
    directoryDisk = s.Disk();
    directoryOffset = s.Offset();
  }
  uint32_t onThisDisk = uint32_t(std::count(recordDisks.begin(), recordDisks.end(), s.Disk()));
  Bytes end;
  PutBytes(end, "PK\5\6", 4);
  PutLe16(end, s.Disk());
  PutLe16(end, directoryDisk);
  PutLe16(end, onThisDisk);
  PutLe16(end, uint32_t(entries.size()));
  PutLe32(end, uint32_t(directorySize));
  PutLe32(end, directoryOffset);
  PutLe16(end, 0);
  s.Atom(end);

  SpannedArchive result;
  result.parts = std::move(s.parts);
  result.totalSize = uint32_t(total);
  return result;
}
