// The streaming image writer. The file is written front to back except for
// two kinds of patch: each local header gets its CRC and sizes once its data
// is written, and the part in front of the archive (the stub with its filled
// header, whose checksum covers the payload section's size) is written last.
#include "stream_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "output_file.h"
#include "partial_output.h"
#include "pe_image.h"
#include "entry_cipher.h"
#include "zip_lzma.h"

namespace {

// Files up to this size are read whole and compressed in one piece (the
// best compression); larger ones are compressed as a stream in pieces of
// STREAM_CHUNK bytes.
const uint64_t WHOLE_FILE_LIMIT = 4u << 20;
const size_t STREAM_CHUNK = 1u << 20;
// An entry read from a file at least this large gets a local ZIP64 field
// before it is packed: what is stored (never more than the file, which is
// stored when packing would not shrink it, plus the encryption's header and
// code) may then reach 4 GiB - 1.
const uint64_t ZIP64_LOCAL_FROM = ZIP64_MARK - 64;

bool UsesDeflate(const StreamOptions& o) {
  return o.level > 0 && (o.method == PackMethod::Deflate || o.method == PackMethod::Auto);
}
bool UsesLzma(const StreamOptions& o) {
  return o.method == PackMethod::Lzma || o.method == PackMethod::Auto;
}

void SetMethod(ZipEntry& entry, uint16_t method) {
  entry.method = method;
  if (method == ZIP_METHOD_LZMA) entry.versionNeeded = ZIP_LZMA_VERSION_NEEDED;
}

// Packs a whole buffer with the options' method (with Auto: the smaller of
// Deflate and LZMA, Deflate when they tie), or keeps it stored when that is
// not smaller.
struct Packer {
  libdeflate_compressor* compressor = nullptr;
  const StreamOptions& options;
  explicit Packer(const StreamOptions& o) : options(o) {
    if (UsesDeflate(o)) compressor = libdeflate_alloc_compressor(o.level);
    if (UsesDeflate(o) && !compressor) throw BuildError("cannot set up the deflate compressor");
  }
  ~Packer() {
    if (compressor) libdeflate_free_compressor(compressor);
  }
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  void Fill(ZipEntry& entry, Bytes&& data) {
    entry.crc = Crc32(data.data(), data.size());
    entry.uncompressedSize = data.size();
    SetMethod(entry, ZIP_METHOD_STORED);
    Bytes best;
    if (compressor && !data.empty()) {
      Bytes packed(libdeflate_deflate_compress_bound(compressor, data.size()));
      size_t n = libdeflate_deflate_compress(compressor, data.data(), data.size(), packed.data(),
                                             packed.size());
      if (n > 0 && n < data.size()) {
        packed.resize(n);
        SetMethod(entry, ZIP_METHOD_DEFLATED);
        best = std::move(packed);
      }
    }
    if (UsesLzma(options) && !data.empty()) {
      Bytes packed = LzmaPack(data.data(), data.size(),
                              LzmaDictionaryFor(data.size(), options.lzmaDictionary));
      if (packed.size() < (entry.method == ZIP_METHOD_STORED ? data.size() : best.size())) {
        SetMethod(entry, ZIP_METHOD_LZMA);
        best = std::move(packed);
      }
    }
    entry.data = entry.method == ZIP_METHOD_STORED ? std::move(data) : std::move(best);
  }
};

// "1.5 GiB"
std::string Amount(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) bytes /= 1024, unit++;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

// The progress line on standard error: files, bytes, rate and the time
// left, redrawn at most four times a second.
class Progress {
 public:
  Progress(bool shown, size_t files, uint64_t bytes)
      : shown_(shown), files_(files), bytes_(bytes) {}

  void Update(size_t files, uint64_t bytes, bool force = false) {
    if (!shown_) return;
    auto now = Clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? bytes / seconds : 0;
    char left[32] = "";
    if (rate > 0 && bytes_ > bytes) {
      long eta = long((bytes_ - bytes) / rate);
      std::snprintf(left, sizeof left, ", %ld:%02ld left", eta / 60, eta % 60);
    }
    std::fprintf(stderr, "\r%zu/%zu files, %s of %s, %s/s%s\033[K", files, files_,
                 Amount(double(bytes)).c_str(), Amount(double(bytes_)).c_str(),
                 Amount(rate).c_str(), left);
    std::fflush(stderr);
    drawn_ = true;
  }

  // Clears the line for what is printed next.
  void Finish() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  size_t files_;
  uint64_t bytes_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now(), last_{};
};

class File {
 public:
  explicit File(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "rb")) {
    if (!f_) throw BuildError("cannot open " + path + ": " + std::strerror(errno));
  }
  ~File() { std::fclose(f_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  size_t Read(uint8_t* data, size_t size) {
    size_t n = std::fread(data, 1, size, f_);
    if (n < size && std::ferror(f_)) throw BuildError("cannot read " + path_);
    return n;
  }
  void Rewind() { std::rewind(f_); }

 private:
  std::string path_;
  FILE* f_;
};

class ArchiveWriter {
 public:
  ArchiveWriter(Output& out, uint32_t base, const StreamOptions& options)
      : out_(out), base_(base), options_(options), packer_(options) {}

  // Writes one item's local header, data and descriptor.
  void Add(const TreeItem& item) {
    ZipEntry e = EntryForItem(item);
    if (options_.descriptors) e.flags |= ZIP_FLAG_DESCRIPTOR;
    bool encrypt = !options_.password.empty() && !item.folder;
    if (encrypt) BeginEncryptedEntry(e, options_.encryption);
    e.streamed = true;
    e.zip64 = !item.folder && item.size >= ZIP64_LOCAL_FROM;
    uint64_t local = Offset();
    Bytes header;
    PutLocalHeader(header, e);
    out_.Write(header);
    if (!item.folder) {
      if (item.size <= WHOLE_FILE_LIMIT)
        WriteWhole(e, item);
      else
        WriteStreamed(e, item);
      FinishEncryptedEntry(e);
      // The header's length is fixed: a file that grew past the mark while
      // it was packed has no room for the ZIP64 field.
      if (!e.zip64 && e.LocalZip64())
        throw BuildError(item.host + " grew to 4 GiB or more while it was packed");
      header.clear();
      PutLocalHeader(header, e);
      out_.WriteAt(local, header);
    }
    if (e.flags & ZIP_FLAG_DESCRIPTOR) {
      Bytes descriptor;
      PutDescriptor(descriptor, e);
      out_.Write(descriptor);
    }
    total_ += e.uncompressedSize;
    offsets_.push_back(local);
    central_.push_back(std::move(e));
  }

  // The central directory and the end record; answers the end record's
  // position in the archive.
  long Finish() {
    uint64_t start = Offset();
    Bytes directory;
    for (size_t i = 0; i < central_.size(); i++) {
      PutCentralHeader(directory, central_[i], offsets_[i], 0);
      if (directory.size() >= OUTPUT_BUFFER) {
        out_.Write(directory);
        directory.clear();
      }
    }
    out_.Write(directory);
    uint64_t size = Offset() - start;
    Bytes end;
    long endRecord =
        long(out_.position() - base_) + PutEndRecord(end, central_.size(), size, start);
    out_.Write(end);
    return endRecord;
  }

  // The sum of the uncompressed sizes.
  uint64_t TotalSize() const { return total_; }
  uint64_t BytesRead() const { return read_; }

  // The entries written (without their data), each with where its data
  // lies in the output.
  std::vector<ZipEntry> TakeEntries() {
    for (size_t i = 0; i < central_.size(); i++) {
      ZipEntry& e = central_[i];
      e.dataOffset = offsets_[i] + ZIP_LOCAL_HEADER_SIZE + e.name.size() + e.localExtra.size() +
                     (e.LocalZip64() ? ZIP64_LOCAL_FIELD_SIZE : 0);
    }
    return std::move(central_);
  }

 private:
  // The file offset of the next byte.
  uint64_t Offset() const { return out_.position(); }

  // The traditional cipher's header holds a byte of the CRC unless bit 3
  // is set: the CRC must be known before the data is written.
  bool NeedsCrcFirst(const ZipEntry& e) const {
    return (e.flags & ZIP_FLAG_ENCRYPTED) && !(e.flags & ZIP_FLAG_DESCRIPTOR) &&
           options_.encryption == Encryption::Traditional;
  }

  void WriteWhole(ZipEntry& e, const TreeItem& item) {
    ZipEntry filled;
    Bytes data = ReadWholeFile(item.host);
    read_ += data.size();
    packer_.Fill(filled, std::move(data));
    e.crc = filled.crc;
    e.uncompressedSize = filled.uncompressedSize;
    SetMethod(e, filled.method);
    uint64_t stored = filled.data.size();
    if (e.flags & ZIP_FLAG_ENCRYPTED) {
      std::unique_ptr<EntryCipher> cipher = MakeEntryCipher(e, options_.password);
      Bytes header = cipher->Header();
      cipher->Encrypt(filled.data.data(), filled.data.size());
      out_.Write(header);
      out_.Write(filled.data);
      Bytes trailer = cipher->Trailer();
      out_.Write(trailer);
      stored += header.size() + trailer.size();
    } else {
      out_.Write(filled.data);
    }
    e.streamedSize = stored;
  }

  void WriteStreamed(ZipEntry& e, const TreeItem& item) {
    File file(item.host);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[STREAM_CHUNK]);
    if (NeedsCrcFirst(e)) {
      uint32_t crc = 0;
      for (size_t n; (n = file.Read(chunk.get(), STREAM_CHUNK)) > 0;)
        crc = Crc32(chunk.get(), n, crc);
      e.crc = crc;
      file.Rewind();
    }
    uint64_t dataStart = out_.position();
    uint32_t firstCrc = e.crc;
    uint64_t read = read_;
    dictionary_ = LzmaDictionaryFor(item.size, options_.lzmaDictionary);
    // The first method that packs the file smaller than stored is written;
    // each further one is only measured, and written in its place when it
    // is smaller still.
    std::vector<uint16_t> methods;
    // The stub's LZMA decoder counts its output in 32 bits.
    if (UsesLzma(options_) && item.size <= ZIP64_MARK) methods.push_back(ZIP_METHOD_LZMA);
    if (UsesDeflate(options_)) methods.push_back(ZIP_METHOD_DEFLATED);
    bool written = false;
    uint64_t best = UINT64_MAX;
    for (uint16_t method : methods) {
      bool measured = CopyFile(e, file, chunk.get(), method, best, written);
      if (measured && written) {
        out_.Truncate(dataStart);
        file.Rewind();
        measured = CopyFile(e, file, chunk.get(), method, UINT64_MAX, false);
      }
      if (measured) {
        written = true;
        best = packed_;
      } else if (!written) {
        out_.Truncate(dataStart);
      }
      file.Rewind();
    }
    if (!written) {
      // Stored: no packed stream would have been smaller.
      out_.Truncate(dataStart);
      CopyFile(e, file, chunk.get(), ZIP_METHOD_STORED, UINT64_MAX, false);
    }
    read_ = read + e.uncompressedSize;
    if (NeedsCrcFirst(e) && e.crc != firstCrc)
      throw BuildError(item.host + " changed while it was packed");
  }

  // Copies the file's bytes packed with `method` (as they are for stored),
  // encrypted when the entry is; with `measure` it only counts them into
  // packed_. Answers false, as soon as that is certain, when the packed
  // data (without the encryption header) would not be smaller than stored
  // or than `limit` bytes.
  bool CopyFile(ZipEntry& e, File& file, uint8_t* chunk, uint16_t method, uint64_t limit,
                bool measure) {
    std::unique_ptr<EntryCipher> cipher;
    uint64_t stored = 0;
    if ((e.flags & ZIP_FLAG_ENCRYPTED) && !measure) {
      cipher = MakeEntryCipher(e, options_.password);
      Bytes header = cipher->Header();
      out_.Write(header);
      stored += header.size();
    }
    uint64_t overhead = stored;  // the cipher's header, not part of the packed size
    auto emit = [&](uint8_t* data, size_t n) {
      stored += n;
      if (measure) return;
      if (cipher) cipher->Encrypt(data, n);
      out_.Write(data, n);
    };
    bool deflate = method == ZIP_METHOD_DEFLATED;
    z_stream z{};
    if (deflate && deflateInit2(&z, std::min(options_.level, 9), Z_DEFLATED, -15, 9,
                                Z_DEFAULT_STRATEGY) != Z_OK)
      throw BuildError("cannot set up the deflate compressor");
    std::unique_ptr<z_stream, int (*)(z_stream*)> done(deflate ? &z : nullptr, deflateEnd);
    std::unique_ptr<LzmaPacker> lzma;
    if (method == ZIP_METHOD_LZMA) lzma.reset(new LzmaPacker(dictionary_, emit));
    Bytes packed(deflate ? STREAM_CHUNK : 0);
    uint32_t crc = 0;
    uint64_t size = 0;
    for (;;) {
      size_t n = file.Read(chunk, STREAM_CHUNK);
      crc = Crc32(chunk, n, crc);
      size += n;
      if (!measure) read_ += n;
      if (lzma && size > ZIP64_MARK)
        throw BuildError(e.name + " grew past 4 GiB - 1 bytes while it was packed with LZMA");
      if (method == ZIP_METHOD_STORED) {
        if (n == 0) break;
        emit(chunk, n);
        continue;
      }
      if (lzma) {
        lzma->Feed(chunk, n);
      } else {
        z.next_in = chunk;
        z.avail_in = uInt(n);
        int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
          z.next_out = packed.data();
          z.avail_out = uInt(packed.size());
          status = RunDeflate(&z, flush);
          emit(packed.data(), packed.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
      }
      if (n == 0) break;
      // Already no smaller: stop early.
      if (stored - overhead > size || stored - overhead >= limit) return false;
    }
    packed_ = stored - overhead;
    if (method != ZIP_METHOD_STORED && (packed_ >= size || packed_ >= limit)) return false;
    if (measure) return true;
    if (cipher) {
      Bytes trailer = cipher->Trailer();
      out_.Write(trailer);
      stored += trailer.size();
    }
    e.crc = crc;
    e.uncompressedSize = size;
    SetMethod(e, method);
    e.streamedSize = stored;
    return true;
  }

  static int RunDeflate(z_stream* z, int flush) {
    int status = ::deflate(z, flush);
    if (status == Z_STREAM_ERROR) throw BuildError("the deflate compressor failed");
    return status;
  }

  Output& out_;
  uint64_t base_;
  const StreamOptions& options_;
  Packer packer_;
  uint32_t dictionary_ = LZMA_DICTIONARY_MIN;  // the LZMA dictionary of the file being packed
  uint64_t packed_ = 0;                        // what the last CopyFile packed the file into
  std::vector<ZipEntry> central_;              // the entries without their data
  std::vector<uint64_t> offsets_;
  uint64_t total_ = 0, read_ = 0;
};

}  // namespace

uint64_t WriteImageWith(const std::string& path, const Bytes& stub, const SfxSettings& settings,
                        const std::function<ArchiveWritten(Output&, uint32_t)>& writeArchive,
                        const std::function<void(const std::string&, const ImageHead&)>& check) {
  ImageHead head = PlanImage(stub, settings);
  std::string temporary = path + ".part";
  uint64_t size = 0;
  WatchPartialOutput(temporary);
  try {
    Output out(temporary);
    out.WriteZeros(head.archiveOffset);  // the head, written last
    ArchiveWritten archive = writeArchive(out, head.archiveOffset);
    uint64_t archiveSize = out.position() - head.archiveOffset;
    CompleteHead(head, settings, archiveSize, archive.endRecord, archive.totalSize);
    out.WriteZeros(
        SectionFileEnd(head.layout, head.stringsOffset, head.strings.size() + archiveSize) -
        out.position());
    size = out.position();
    out.WriteAt(0, head.bytes);
    out.Close();
    if (check) check(temporary, head);
  } catch (...) {
    std::remove(temporary.c_str());
    ForgetPartialOutput();
    throw;
  }
  bool renamed = std::rename(temporary.c_str(), path.c_str()) == 0;
  int error = errno;
  if (!renamed) std::remove(temporary.c_str());
  ForgetPartialOutput();
  if (!renamed) throw BuildError("cannot create " + path + ": " + std::strerror(error));
  return size;
}

StreamResult WriteImage(const std::string& path, const Bytes& stub, const SfxSettings& settings,
                        const std::vector<TreeItem>& items, const StreamOptions& options) {
  size_t files = 0;
  uint64_t bytes = 0;
  for (const TreeItem& item : items)
    if (!item.folder) files++, bytes += item.size;
  Progress progress(options.progress, files, bytes);
  StreamResult result;
  try {
    result.size = WriteImageWith(path, stub, settings, [&](Output& out, uint32_t base) {
      ArchiveWriter archive(out, base, options);
      size_t done = 0;
      for (const TreeItem& item : items) {
        archive.Add(item);
        if (!item.folder) done++;
        progress.Update(done, archive.BytesRead());
      }
      progress.Update(done, archive.BytesRead(), true);
      ArchiveWritten written;
      written.endRecord = archive.Finish();
      written.totalSize = archive.TotalSize();
      return written;
    });
  } catch (...) {
    progress.Finish();
    throw;
  }
  progress.Finish();
  result.entries = items.size();
  return result;
}

ArchiveWritten CopyArchive(Output& out, uint32_t base, const std::vector<ZipEntry>& entries,
                           const ByteSource& source, const std::string& password) {
  std::vector<uint64_t> offsets;
  uint64_t total = 0;
  Bytes records;
  for (const ZipEntry& e : entries) {
    offsets.push_back(out.position());
    records.clear();
    PutLocalHeader(records, e);
    out.Write(records);
    CopyEntryData(source, e, password, [&](const uint8_t* p, size_t n) { out.Write(p, n); });
    records.clear();
    if (e.flags & ZIP_FLAG_DESCRIPTOR) PutDescriptor(records, e);
    out.Write(records);
    total += e.uncompressedSize;
  }
  uint64_t directoryStart = out.position();
  records.clear();
  for (size_t i = 0; i < entries.size(); i++) PutCentralHeader(records, entries[i], offsets[i], 0);
  out.Write(records);
  uint64_t directorySize = out.position() - directoryStart;
  ArchiveWritten written;
  written.totalSize = total;
  records.clear();
  written.endRecord = long(out.position() - base) +
                      PutEndRecord(records, entries.size(), directorySize, directoryStart);
  out.Write(records);
  return written;
}

std::vector<ZipEntry> SpoolEntries(const std::vector<TreeItem>& items, const StreamOptions& options,
                                   Output& spool) {
  ArchiveWriter archive(spool, 0, options);
  for (const TreeItem& item : items) archive.Add(item);
  return archive.TakeEntries();
}
