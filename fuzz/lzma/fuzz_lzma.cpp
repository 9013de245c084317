// Fuzz target: the LZMA decoder of method 14 in memory mode and in file mode,
// its input arriving in pieces of random sizes. The first eight bytes of the
// input choose the run: byte 0 bit 0 promises the end marker, bytes 1-3 the
// declared size (below 2^18), bytes 4-7 the piece sizes; the rest is the
// entry's data (header and stream). Both modes must give the same result,
// the same count of bytes made and taken, and file mode a prefix of what
// memory mode made (the whole of it on success); neither reads past its
// input or writes past the declared size. Whatever the decoder accepts,
// liblzma must decode to the same bytes.
#include <lzma.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "codec/lzma.h"
#include "fuzz_target.h"

enum { FUZZ_SIZE_MASK = (1 << 18) - 1, FUZZ_PREFIX = 8 };

namespace {

const unsigned char* Source;  // the entry's data not yet handed out
size_t SourceLeft;
uint32_t PieceState;
unsigned char* Piece;
std::vector<unsigned char> Output;
int DictionariesHeld;

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "mismatch: %s\n", what);
    abort();
  }
}

uint32_t ReadPiece(const unsigned char** piece) {
  PieceState = PieceState * 1103515245u + 12345u;
  uint32_t r = PieceState >> 8;
  size_t size = r & 1 ? 1 + (r >> 1) % 8 : 1 + (r >> 1) % 4096;
  if (size > SourceLeft) size = SourceLeft;
  // A block of the piece's own size, so that a read past it shows.
  free(Piece);
  Piece = (unsigned char*)malloc(size ? size : 1);
  memcpy(Piece, Source, size);
  Source += size;
  SourceLeft -= size;
  *piece = Piece;
  return (uint32_t)size;
}

void WritePiece(const unsigned char* data, uint32_t count) {
  Check(count > 0 && count <= SFX_LZMA_FLUSH_SIZE, "a write of 1 to SFX_LZMA_FLUSH_SIZE bytes");
  Output.insert(Output.end(), data, data + count);
}

unsigned char* TakeDictionary(uint32_t size) {
  DictionariesHeld++;
  return (unsigned char*)malloc(size);
}

void ReleaseDictionary(unsigned char* block) {
  DictionariesHeld--;
  free(block);
}

const LzmaIo FuzzIo = {ReadPiece, WritePiece, TakeDictionary, ReleaseDictionary};

// liblzma on the raw stream behind the header: true when it decodes exactly
// `size` bytes (with the marker where one is promised) into `out`.
bool LiblzmaDecodes(const unsigned char* entry, size_t entrySize, uint32_t size, bool marker,
                    std::vector<unsigned char>* out) {
  if (entrySize < SFX_LZMA_HEADER_SIZE) return false;
  lzma_options_lzma options;
  memset(&options, 0, sizeof options);
  unsigned props = entry[4];
  options.lc = props % 9;
  options.lp = props / 9 % 5;
  options.pb = props / 45;
  options.dict_size = (uint32_t)entry[5] | (uint32_t)entry[6] << 8 | (uint32_t)entry[7] << 16 |
                      (uint32_t)entry[8] << 24;
  // liblzma takes the whole dictionary at once: no more than the entry needs.
  if (options.dict_size > size) options.dict_size = size;
  if (options.dict_size < 4096) options.dict_size = 4096;
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options.ext_size_low = marker ? UINT32_MAX : size;
  options.ext_size_high = marker ? UINT32_MAX : 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
  out->assign(size + 1, 0);
  stream.next_in = entry + SFX_LZMA_HEADER_SIZE;
  stream.avail_in = entrySize - SFX_LZMA_HEADER_SIZE;
  stream.next_out = out->data();
  stream.avail_out = out->size();
  lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  out->resize(out->size() - stream.avail_out);
  lzma_end(&stream);
  return ret == LZMA_STREAM_END && out->size() == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < FUZZ_PREFIX) return 0;
  bool marker = data[0] & 1;
  uint32_t declared =
      ((uint32_t)data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16) & FUZZ_SIZE_MASK;
  uint32_t seed = (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 |
                  (uint32_t)data[7] << 24;
  size_t entrySize = size - FUZZ_PREFIX;
  // Exact-size heap blocks: any access past them shows.
  unsigned char* entry = (unsigned char*)malloc(entrySize ? entrySize : 1);
  memcpy(entry, data + FUZZ_PREFIX, entrySize);
  unsigned char* block = (unsigned char*)malloc(declared ? declared : 1);

  int memoryResult = LzmaInMemory(entry, (uint32_t)entrySize, block, declared, declared, marker);
  Check(memoryResult >= 0 && memoryResult <= 2, "result code");
  uint32_t memoryMade = LzmaState.OutputSize;
  uint32_t memoryTaken = LzmaState.InputUsed;
  Check(memoryMade <= declared && memoryTaken <= entrySize, "memory mode stays in its blocks");

  Source = entry;
  SourceLeft = entrySize;
  PieceState = seed;
  Output.clear();
  int fileResult = LzmaDecode(&FuzzIo, declared, marker);
  Check(DictionariesHeld == 0, "the dictionary is given back");
  Check(fileResult == memoryResult, "the two modes give the same result");
  Check(LzmaState.OutputSize == memoryMade, "the two modes make the same count of bytes");
  Check(memoryResult == 2 || LzmaState.InputUsed == memoryTaken,
        "the two modes take the same input");
  Check(Output.size() <= memoryMade, "file mode passes on no more than it made");
  Check(Output.empty() || memcmp(Output.data(), block, Output.size()) == 0,
        "file mode's output against memory mode's");
  if (memoryResult == 0) {
    Check(Output.size() == declared, "a decoded entry passes on all its bytes");
    std::vector<unsigned char> expected;
    Check(LiblzmaDecodes(entry, entrySize, declared, marker, &expected),
          "liblzma decodes what the decoder accepts");
    Check(declared == 0 || memcmp(expected.data(), block, declared) == 0,
          "the bytes against liblzma's");
  }
  free(entry);
  free(block);
  free(Piece);
  Piece = 0;
  return 0;
}
