// Little-endian field access, file helpers and the one error type of the
// builder: every failure is thrown as a BuildError with a message for the user.
#ifndef KELVOR_BUILDER_BYTES_H
#define KELVOR_BUILDER_BYTES_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct BuildError : std::runtime_error {
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ReadLe64(const uint8_t* p) {
  return uint64_t(ReadLe32(p)) | (uint64_t(ReadLe32(p + 4)) << 32);
}
inline void WriteLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void PutLe16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutLe32(Bytes& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
inline void PutBytes(Bytes& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

Bytes ReadWholeFile(const std::string& path);

// Bytes read by their offset, from a buffer or a file, a piece at a time:
// an input of gigabytes is never held whole.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads `n` bytes from `at`, which the caller has checked lie inside.
  virtual void ReadAt(uint64_t at, uint8_t* out, size_t n) const = 0;
  Bytes ReadAt(uint64_t at, size_t n) const {
    Bytes out(n);
    ReadAt(at, out.data(), n);
    return out;
  }
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t at, uint8_t* out, size_t n) const override;
  using ByteSource::ReadAt;

 private:
  const uint8_t* data_;
  size_t size_;
};

// A file opened for reading; its size is taken once, when it is opened.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t at, uint8_t* out, size_t n) const override;
  using ByteSource::ReadAt;

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The size of the pieces in which inputs are read and copied.
const size_t COPY_PIECE = 1u << 20;
void WriteWholeFile(const std::string& path, const Bytes& data);

// CRC-32 of ZIP (zlib's crc32), over a whole buffer.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

#endif
