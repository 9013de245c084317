// Cutting the archive into disk parts. The stub changes disks only where a
// read of a signature, of a local header's 26 fixed bytes, or of entry data
// comes up short; names, extra fields, the encryption header and the skip
// over a data descriptor never cross a disk. So the archive is laid out as
// atoms that must stay whole, and entry data, which may be cut anywhere.
#include "span.h"

#include <algorithm>
#include <cstdio>

namespace {

class Splitter {
 public:
  Splitter(uint32_t firstBase, uint64_t firstCapacity, uint64_t capacity,
           const std::function<Output&(size_t)>& part)
      : firstBase_(firstBase), firstCapacity_(firstCapacity), capacity_(capacity), part_(part) {
    out_ = &part_(0);
  }

  size_t Parts() const { return index_ + 1; }
  // Bytes of part 0, whole or so far.
  uint64_t FirstSize() const { return index_ == 0 ? used_ : firstSize_; }
  uint64_t Room() const { return (index_ == 0 ? firstCapacity_ : capacity_) - used_; }
  uint16_t Disk() const { return uint16_t(index_); }
  // Offset of the next byte within its part's file.
  uint32_t Offset() const { return uint32_t((index_ == 0 ? firstBase_ : 0) + used_); }

  void NewPart() {
    if (index_ + 1 >= 999) throw BuildError("the set would need more than 999 disks");
    if (index_ == 0) firstSize_ = used_;
    out_ = &part_(++index_);
    used_ = 0;
  }
  // Places bytes that must stay on one disk.
  void Atom(const Bytes& atom) {
    if (atom.size() > capacity_)
      throw BuildError("a record of " + std::to_string(atom.size()) +
                       " bytes does not fit on one disk; choose a larger --span");
    if (atom.size() > Room()) NewPart();
    Put(atom.data(), atom.size());
  }
  // Places bytes that may be cut at any point.
  void Stream(const uint8_t* p, size_t n) {
    while (n > 0) {
      if (Room() == 0) NewPart();
      size_t piece = size_t(std::min<uint64_t>(n, Room()));
      Put(p, piece);
      p += piece;
      n -= piece;
    }
  }

 private:
  void Put(const uint8_t* p, size_t n) {
    out_->Write(p, n);
    used_ += n;
  }

  uint32_t firstBase_;
  uint64_t firstCapacity_, capacity_;
  const std::function<Output&(size_t)>& part_;
  Output* out_ = nullptr;
  size_t index_ = 0;
  uint64_t used_ = 0, firstSize_ = 0;
};

// Places one entry: its header atom (signature, fixed part, name, extra
// field, and the encryption header, which the stub reads without changing
// disks), its data, and its descriptor, which the stub skips by a seek on
// the current disk, so it stays with the last data byte (or with the header
// when there is no data). Answers where the local header went.
std::pair<uint16_t, uint32_t> PlaceEntry(Splitter& s, const ZipEntry& e, const ByteSource& source,
                                         const std::string& password) {
  uint64_t stored = e.StoredSize();
  uint64_t inHead =
      (e.flags & ZIP_FLAG_ENCRYPTED) ? std::min<uint64_t>(ZIP_ENCRYPTION_HEADER_SIZE, stored) : 0;
  Bytes head, descriptor;
  PutLocalHeader(head, e);
  if (e.flags & ZIP_FLAG_DESCRIPTOR) PutDescriptor(descriptor, e);
  uint64_t rest = stored - inHead;
  uint64_t tail = rest > 0 && !descriptor.empty() ? 1 : 0;
  std::pair<uint16_t, uint32_t> at;
  auto placeHead = [&]() {
    if (rest == 0) PutBytes(head, descriptor.data(), descriptor.size());
    if (head.size() > s.Room()) s.NewPart();
    at = {s.Disk(), s.Offset()};
    s.Atom(head);
  };
  if (inHead == 0) placeHead();
  uint64_t done = 0;
  CopyEntryData(source, e, password, [&](const uint8_t* p, size_t n) {
    while (n > 0) {
      size_t take;
      if (done < inHead) {
        take = size_t(std::min<uint64_t>(n, inHead - done));
        PutBytes(head, p, take);
        if (done + take == inHead) placeHead();
      } else if (done < stored - tail) {
        take = size_t(std::min<uint64_t>(n, stored - tail - done));
        s.Stream(p, take);
      } else {
        take = 1;
        Bytes last{*p};
        PutBytes(last, descriptor.data(), descriptor.size());
        s.Atom(last);
      }
      p += take;
      n -= take;
      done += take;
    }
  });
  return at;
}

// The central directory (the stub stops at its first signature) and the
// end record of the set.
void PlaceDirectory(Splitter& s, const std::vector<ZipEntry>& entries,
                    const std::vector<std::pair<uint16_t, uint32_t>>& locals) {
  // A set keeps the plain end record: its 16-bit count is the limit.
  if (entries.size() > 0xFFFF)
    throw BuildError("more than 65535 entries; a spanned set holds no more");
  uint16_t directoryDisk = 0;
  uint32_t directoryOffset = 0;
  uint64_t directorySize = 0;
  std::vector<uint16_t> recordDisks;
  for (size_t i = 0; i < entries.size(); i++) {
    Bytes record;
    PutCentralHeader(record, entries[i], locals[i].second, locals[i].first);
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
}

}  // namespace

std::string DiskLabel(size_t disk) {
  char label[16];
  std::snprintf(label, sizeof label, "PKBACK# %03zu", disk);
  return label;
}

SpannedArchive SplitArchive(const std::vector<ZipEntry>& entries, const ByteSource& source,
                            const std::string& password, uint32_t firstBase, uint64_t firstCapacity,
                            uint64_t capacity, const std::function<Output&(size_t)>& part) {
  if (capacity < 512) throw BuildError("--span must allow at least 512 bytes per disk");
  uint64_t total = 0;
  for (const ZipEntry& e : entries) {
    // The stub reads no ZIP64 records in a spanned set.
    if (e.LocalZip64()) throw BuildError("entry \"" + e.name + "\" " + ZIP_TOO_LARGE);
    total += e.uncompressedSize;
  }
  if (total > 0xFFFFFFFFu) throw BuildError("the entries hold more than 4 GB in all");
  Splitter s(firstBase, firstCapacity, capacity, part);
  s.Atom(Bytes{'P', 'K', 7, 8});
  std::vector<std::pair<uint16_t, uint32_t>> locals;
  for (const ZipEntry& e : entries) locals.push_back(PlaceEntry(s, e, source, password));
  PlaceDirectory(s, entries, locals);

  SpannedArchive result;
  result.parts = s.Parts();
  result.firstPartSize = s.FirstSize();
  result.totalSize = uint32_t(total);
  return result;
}
