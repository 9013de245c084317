// File helpers shared by the builder's commands.
#include "bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <zlib.h>

Bytes ReadWholeFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw BuildError("cannot open " + path + ": " + std::strerror(errno));
  // Read in place into a buffer of the file's size: a payload of gigabytes
  // is neither copied while the buffer grows nor held twice.
  Bytes data;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0) data.reserve(size_t(size));
    std::rewind(f);
  }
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

void WriteWholeFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw BuildError("cannot create " + path + ": " + std::strerror(errno));
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::remove(path.c_str());
    throw BuildError("cannot write " + path);
  }
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // zlib takes at most a uInt per call.
  while (size > 0) {
    uInt part = size > 0x40000000 ? 0x40000000 : uInt(size);
    crc = uint32_t(crc32(crc, data, part));
    data += part;
    size -= part;
  }
  return crc;
}
