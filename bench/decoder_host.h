// What the decoder benchmark programs share: the decoder's file-mode hooks
// (the compressed data comes from one block in memory, in pieces of
// IO_PIECE_SIZE, and the output is copied to another, bounded block; the
// driver sets the source and the sink before each run) and the walk over a
// corpus of many streams. Include it in one file of the program.
#ifndef SFX_BENCH_DECODER_HOST_H
#define SFX_BENCH_DECODER_HOST_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "archive/buffering.h"
#include "codec/inflate.h"

const unsigned char* FileSource;
size_t FileSourceLeft;
unsigned char* FileSink;
size_t FileSinkRoom;
bool FileSinkOverflow;

uint32_t RefillInput(unsigned char** next) {
  uint32_t piece = (uint32_t)std::min<size_t>(FileSourceLeft, IO_PIECE_SIZE);
  *next = const_cast<unsigned char*>(FileSource);
  FileSource += piece;
  FileSourceLeft -= piece;
  return piece;
}

void WriteDecoded(const unsigned char* data, uint32_t count) {
  if (count > FileSinkRoom) {
    FileSinkOverflow = true;
    return;
  }
  memcpy(FileSink, data, count);
  FileSink += count;
  FileSinkRoom -= count;
}

void InflateOutOfMemory() {
  fprintf(stderr, "the decoder's tables ran out of memory\n");
  abort();
}

// One raw Deflate stream in file mode: true when it decodes whole and fills
// the output block exactly.
inline bool InflateFileStream(const unsigned char* in, size_t inSize, unsigned char* to,
                              size_t toSize) {
  FileSource = in;
  FileSourceLeft = inSize;
  FileSink = to;
  FileSinkRoom = toSize;
  FileSinkOverflow = false;
  DropInput();
  return Inflate() == 0 && !FileSinkOverflow && FileSinkRoom == 0;
}

// Calls decode(stream, streamSize, out, outSize) for every stream of a
// corpus: the whole of `stream` into `out`, or, with `pieces` (where each
// stream and its output end), one stream after the other.
template <typename Decode>
bool DecodeStreams(const std::vector<unsigned char>& stream,
                   const std::vector<std::pair<size_t, size_t>>& pieces,
                   std::vector<unsigned char>& out, Decode decode) {
  if (pieces.empty()) return decode(stream.data(), stream.size(), out.data(), out.size());
  size_t streamAt = 0, plainAt = 0;
  for (const auto& piece : pieces) {
    if (!decode(stream.data() + streamAt, piece.first - streamAt, out.data() + plainAt,
                piece.second - plainAt))
      return false;
    streamAt = piece.first;
    plainAt = piece.second;
  }
  return true;
}

#endif
