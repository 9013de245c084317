// The builder's output files: written front to back through a buffer, with
// bytes already written patched in place where a size or checksum becomes
// known only later.
#ifndef KELVOR_BUILDER_OUTPUT_FILE_H
#define KELVOR_BUILDER_OUTPUT_FILE_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bytes.h"

const size_t OUTPUT_BUFFER = 1u << 20;

// The output file, written through a buffer; `position` counts what is
// written including the buffer.
class Output {
 public:
  // A new file of `mode` (less the umask), or the file emptied.
  explicit Output(const std::string& path, int mode = 0755) : path_(path) {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd_ < 0) throw BuildError("cannot create " + path + ": " + std::strerror(errno));
    buffer_.reserve(OUTPUT_BUFFER);
  }
  ~Output() {
    if (fd_ >= 0) close(fd_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  uint64_t position() const { return position_; }

  void Write(const uint8_t* data, size_t size) {
    if (buffer_.size() + size > OUTPUT_BUFFER) Flush();
    if (size >= OUTPUT_BUFFER) {
      WriteAll(data, size, flushed_);
      flushed_ += size;
    } else {
      buffer_.insert(buffer_.end(), data, data + size);
    }
    position_ += size;
  }
  void Write(const Bytes& data) { Write(data.data(), data.size()); }

  void WriteZeros(uint64_t count) {
    static const uint8_t zeros[4096] = {};
    while (count > 0) {
      size_t part = size_t(std::min<uint64_t>(count, sizeof zeros));
      Write(zeros, part);
      count -= part;
    }
  }

  // Overwrites bytes already written.
  void WriteAt(uint64_t at, const Bytes& data) {
    Flush();
    WriteAll(data.data(), data.size(), at);
  }

  // Drops everything from `at` on.
  void Truncate(uint64_t at) {
    Flush();
    if (ftruncate(fd_, off_t(at)) != 0) Fail();
    flushed_ = position_ = at;
  }

  void Close() {
    Flush();
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail();
  }

 private:
  void Flush() {
    if (buffer_.empty()) return;
    WriteAll(buffer_.data(), buffer_.size(), flushed_);
    flushed_ += buffer_.size();
    buffer_.clear();
  }
  void WriteAll(const uint8_t* data, size_t size, uint64_t at) {
    while (size > 0) {
      ssize_t n = pwrite(fd_, data, size, off_t(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail();
      data += n;
      size -= size_t(n);
      at += uint64_t(n);
    }
  }
  [[noreturn]] void Fail() {
    throw BuildError("cannot write " + path_ + ": " + std::strerror(errno));
  }

  std::string path_;
  int fd_ = -1;
  Bytes buffer_;
  uint64_t flushed_ = 0, position_ = 0;
};

#endif
