// Fuzz target: the stub's decoder in file mode, its input arriving through
// refills in pieces of random sizes and its output leaving through the sink,
// as when an entry is extracted. The first
// four bytes of the input choose the piece sizes; the rest is the stream.
// Wherever zlib's raw inflate decodes the whole stream, the decoder must give
// result 0 and the same bytes, having taken the same input (plus at most two
// bytes); wherever zlib finds a distance that reaches before the stream's
// first byte, it must not give result 0; on any input it must stay inside
// its blocks. A second run with one
// byte per refill keeps the decoder on its byte-at-a-time path: both runs
// must give the same result, and for decoded streams the same bytes and the
// same input taken.
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "codec/inflate.h"
#include "fuzz_target.h"

enum {
  FUZZ_OUTPUT_MAX = 4 << 20,
  FUZZ_PIECE_MAX = 2048,  // the archive's refills are at most this long
};

namespace {

const unsigned char* Source;  // the stream not yet handed to a refill
size_t SourceLeft;
size_t Delivered;      // bytes handed out by refills
uint32_t PieceState;   // the generator of piece sizes
bool OneBytePieces;    // the reference run
unsigned char* Piece;  // the block a refill fills
std::vector<unsigned char> Output;
jmp_buf OutputFull;

// Piece sizes: mostly small, so that refills fall everywhere inside codes,
// block headers and stored runs, sometimes the whole block of 2048.
uint32_t NextPieceSize() {
  if (OneBytePieces) return 1;
  PieceState = PieceState * 1103515245u + 12345u;
  uint32_t r = PieceState >> 8;
  switch (r & 3) {
    case 0: return 1 + (r >> 2) % 4;
    case 1: return 1 + (r >> 2) % 64;
    case 2: return 1 + (r >> 2) % FUZZ_PIECE_MAX;
    default: return FUZZ_PIECE_MAX;
  }
}

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "mismatch: %s\n", what);
    abort();
  }
}

}  // namespace

// Like the archive's: the next piece of the entry's data, in a block of its
// own size so that reading past it shows.
uint32_t RefillInput(unsigned char** pieceOut) {
  uint32_t piece = NextPieceSize();
  if (piece > SourceLeft) piece = (uint32_t)SourceLeft;
  free(Piece);
  Piece = (unsigned char*)malloc(piece ? piece : 1);
  memcpy(Piece, Source, piece);
  Source += piece;
  SourceLeft -= piece;
  Delivered += piece;
  if (piece) *pieceOut = Piece;
  return piece;
}

void WriteDecoded(const unsigned char* data, uint32_t count) {
  Output.insert(Output.end(), data, data + count);
  // Output past the bound ends the run, as a full disk would.
  if (Output.size() > FUZZ_OUTPUT_MAX) longjmp(OutputFull, 1);
}

void InflateOutOfMemory() {
  fprintf(stderr, "fatal: the decoder's tables ran out of memory\n");
  abort();
}

// Decodes the stream from a cleared window; answers the result (-1 when the
// output passed its bound) and the input taken.
static int Run(const unsigned char* stream, size_t streamSize, size_t* taken) {
  memset(InflateState.SlideWindow, 0, WINDOW_ALLOC);
  Source = stream;
  SourceLeft = streamSize;
  Delivered = 0;
  Output.clear();
  DropInput();
  volatile int result = -1;  // read again after a longjmp
  if (!setjmp(OutputFull)) {
    result = Inflate();
    Check(result >= 0 && result <= 2, "result code");
  }
  *taken = Delivered - InflateState.InputAvail;
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  PieceState = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
               (uint32_t)data[3] << 24;
  // Exact-size heap blocks: any access past them shows.
  size_t streamSize = size - 4;
  unsigned char* stream = (unsigned char*)malloc(streamSize ? streamSize : 1);
  memcpy(stream, data + 4, streamSize);
  ResetInflateState((unsigned char*)calloc(1, WINDOW_ALLOC));

  OneBytePieces = true;
  size_t referenceTaken;
  int reference = Run(stream, streamSize, &referenceTaken);
  std::vector<unsigned char> referenceOutput;
  referenceOutput.swap(Output);
  OneBytePieces = false;
  size_t taken;
  int result = Run(stream, streamSize, &taken);
  if (result >= 0 && reference >= 0) {
    Check(result == reference, "result differs from the byte-at-a-time path");
    if (result == 0) {
      Check(Output == referenceOutput, "output against the byte-at-a-time path");
      Check(taken == referenceTaken, "input taken against the byte-at-a-time path");
    }
  }

  if (result >= 0 && Output.size() <= FUZZ_OUTPUT_MAX) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) == Z_OK) {
      static std::vector<unsigned char> expected(FUZZ_OUTPUT_MAX);
      z.next_in = stream;
      z.avail_in = (uInt)streamSize;
      z.next_out = expected.data();
      z.avail_out = FUZZ_OUTPUT_MAX;
      int zresult = inflate(&z, Z_FINISH);
      if (zresult == Z_STREAM_END) {
        Check(result == 0, "zlib decoded the stream, the decoder did not");
        Check(Output.size() == z.total_out, "output length");
        Check(Output.empty() || memcmp(Output.data(), expected.data(), Output.size()) == 0,
              "output bytes");
        Check(taken >= z.total_in && taken <= z.total_in + 2, "input taken");
      }
      if (zresult == Z_DATA_ERROR && z.msg && strcmp(z.msg, "invalid distance too far back") == 0)
        Check(result != 0, "a distance before the stream's start was taken");
      inflateEnd(&z);
    }
  }
  free(stream);
  free(InflateState.SlideWindow);
  free(Piece);
  ResetInflateState(0);
  Piece = 0;
  return 0;
}
