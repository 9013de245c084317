// LZMA entries (ZIP method 14): the encoder the builder packs them with
// (LZMA1 at the strongest preset, through liblzma) and the check of an
// existing archive's LZMA data. The entry's data is a 4-byte header (the
// writer's version, the properties' size 5), the 5 property bytes (lc, lp,
// pb and the dictionary size) and the range-coded stream.
#ifndef KELVOR_BUILDER_ZIP_LZMA_H
#define KELVOR_BUILDER_ZIP_LZMA_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bytes.h"

enum : uint32_t {
  ZIP_METHOD_LZMA = 14,
  ZIP_FLAG_LZMA_END_MARKER = 0x2,  // general-purpose bit 1: the stream ends with a marker
  ZIP_LZMA_VERSION_NEEDED = 63,
  ZIP_LZMA_HEADER_SIZE = 9,
  LZMA_DICTIONARY_MIN = 4096,
  LZMA_DICTIONARY_MAX = 64u << 20,  // the most the builder uses
  LZMA_LCLP_MAX = 4,                // the most lc + lp the self-extractor takes
};

// The dictionary for an entry of `size` bytes: `limit` (the archive's), but
// no larger than the entry, and at least LZMA_DICTIONARY_MIN.
uint32_t LzmaDictionaryFor(uint64_t size, uint32_t limit);

// Packs one entry's data as it is fed: the header first, then the stream,
// which ends without an end marker (the entry's size says where it ends).
class LzmaPacker {
 public:
  // Takes each piece of the output; it may change the bytes in place.
  using Sink = std::function<void(uint8_t*, size_t)>;
  LzmaPacker(uint32_t dictionary, Sink sink);
  ~LzmaPacker();
  LzmaPacker(const LzmaPacker&) = delete;
  LzmaPacker& operator=(const LzmaPacker&) = delete;
  // Feeds `n` bytes; `n` 0 ends the stream.
  void Feed(const uint8_t* data, size_t n);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole of `data` packed (header and stream).
Bytes LzmaPack(const uint8_t* data, size_t size, uint32_t dictionary);

// Unpacks an LZMA entry's data of `size` bytes at `at` in pieces, each
// passed to `take`; answers "" or what is wrong with it (for the stub: a
// header it does not take, a stream that does not decode to exactly
// `uncompressed` bytes, with an end marker only where `flags` promise one
// or, without the promise, after them).
std::string UnpackLzma(const ByteSource& zip, uint64_t at, uint64_t size, uint16_t flags,
                       uint64_t uncompressed,
                       const std::function<void(const uint8_t*, size_t)>& take);

#endif
