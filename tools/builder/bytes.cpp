// File helpers shared by the builder's commands.
#include "bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

Bytes ReadWholeFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw BuildError("cannot open " + path + ": " + std::strerror(errno));
  // Read in place into a buffer of the file's size: a payload of gigabytes
  // is neither copied while the buffer grows nor held twice.
  Bytes data;
  // Seeking fails on a stream that cannot seek; then nothing is reserved and the whole input
  // arrives through the chunk loop below.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0) data.reserve(size_t(size));
    std::rewind(f);
  }
  // Reserve may give more capacity than the file's size. The fread trims the buffer to what was
  // read, and the loop takes anything past the size seen at open.
  data.resize(data.capacity());
  size_t have = std::fread(data.data(), 1, data.size(), f);
  data.resize(have);
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    data.insert(data.end(), chunk, chunk + n);
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw BuildError("cannot read " + path);
  return data;
}

void MemorySource::ReadAt(uint64_t at, uint8_t* out, size_t n) const {
  // Comparing `at` with `size_` first keeps `size_ - at` from wrapping; a zero-byte read at the
  // very end passes.
  if (at > size_ || n > size_ - at) throw BuildError("a read past the end of the input");
  if (n > 0) std::memcpy(out, data_ + at, n);
}

FileSource::FileSource(const std::string& path) : path_(path) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw BuildError("cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  // Only a regular file is taken, since Size answers its fstat size. The descriptor is closed here
  // because a constructor that throws runs no destructor.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    throw BuildError("cannot read " + path + ": not a file");
  }
  size_ = uint64_t(st.st_size);
}

FileSource::~FileSource() { close(fd_); }

void FileSource::ReadAt(uint64_t at, uint8_t* out, size_t n) const {
  while (n > 0) {
    // pread may return fewer bytes than asked, so the loop moves on and asks again. EINTR retries,
    // and zero means the file ended before the size taken at open.
    ssize_t got = pread(fd_, out, n, off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
      throw BuildError(
          "cannot read " + path_ +
          (got == 0 ? ": it shrank while it was read" : ": " + std::string(std::strerror(errno))));
    out += got;
    n -= size_t(got);
    at += uint64_t(got);
  }
}

void WriteWholeFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw BuildError("cannot create " + path + ": " + std::strerror(errno));
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // The fclose result counts too, because buffered bytes are written on close; a failed write
  // removes the partial file.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::remove(path.c_str());
    throw BuildError("cannot write " + path);
  }
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // zlib takes at most a uInt per call.
  while (size > 0) {
    // Each piece fits a uInt and continues from the previous crc, so the result equals a single
    // pass over the buffer.
    uInt part = size > 0x40000000 ? 0x40000000 : uInt(size);
    crc = uint32_t(crc32(crc, data, part));
    data += part;
    size -= part;
  }
  return crc;
}
