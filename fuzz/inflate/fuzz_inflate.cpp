// Fuzz target: the stub's decoder against zlib's raw inflate on arbitrary
// input. Wherever zlib decodes a whole stream, the decoder must give result 0
// and the same bytes; wherever zlib finds a distance that reaches before the
// stream's first byte, the decoder must not give result 0 (the window it
// would copy from holds an earlier stream's bytes); on any input it must
// stay inside its blocks (the input is a heap block of its exact size, so
// reading past it shows).
//
// The decoder in memory mode (fast paths, output straight into the block)
// must also agree with itself in file mode fed one byte per refill, which
// keeps it on the byte-at-a-time path: the same result on every input, and
// for decoded streams the same bytes and the same input taken.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "codec/inflate.h"
#include "fuzz_target.h"

enum { FUZZ_OUTPUT_MAX = 1 << 20 };

// Fixed blocks rather than fresh heap blocks per input keep the target fast;
// the sanitizer's redzones around globals still catch accesses past them.
static unsigned char FuzzWindow[WINDOW_ALLOC];
static unsigned char FuzzOutput[FUZZ_OUTPUT_MAX];
static unsigned char FuzzExpected[FUZZ_OUTPUT_MAX];

static void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "mismatch: %s\n", what);
    abort();
  }
}

// Memory mode calls neither the source nor the sink; the reference run in
// file mode gets one byte per refill and keeps what the sink is given. The
// table memory is sized for the worst code sets: running out is a finding.
static bool ReferenceRun;
static const unsigned char* ReferenceSource;
static size_t ReferenceLeft;
static size_t ReferenceDelivered;
static unsigned char ReferenceByte;
static std::vector<unsigned char> ReferenceOutput;

uint32_t RefillInput(unsigned char** piece) {
  if (!ReferenceRun) abort();
  if (!ReferenceLeft) return 0;
  ReferenceByte = *ReferenceSource++;
  ReferenceLeft--;
  ReferenceDelivered++;
  *piece = &ReferenceByte;
  return 1;
}
void WriteDecoded(const unsigned char* data, uint32_t count) {
  if (!ReferenceRun) abort();
  // Past the memory block's size the two runs are not compared.
  if (ReferenceOutput.size() <= FUZZ_OUTPUT_MAX)
    ReferenceOutput.insert(ReferenceOutput.end(), data, data + count);
}
void InflateOutOfMemory() {
  fprintf(stderr, "fatal: the decoder's tables ran out of memory\n");
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetInflateState(FuzzWindow);
  unsigned char* input = (unsigned char*)malloc(size ? size : 1);
  if (size) memcpy(input, data, size);
  unsigned char* output = FuzzOutput;

  // Both runs start from a zero window, so the history they reach is alike.
  memset(FuzzWindow, 0, sizeof FuzzWindow);
  ReferenceRun = true;
  ReferenceSource = input;
  ReferenceLeft = size;
  ReferenceDelivered = 0;
  ReferenceOutput.clear();
  int reference = Inflate();
  size_t referenceTaken = ReferenceDelivered - InflateState.InputAvail;
  ReferenceRun = false;
  DropInput();

  memset(FuzzWindow, 0, sizeof FuzzWindow);
  int result = InflateInMemory(input, (uint32_t)size, output, FUZZ_OUTPUT_MAX);
  size_t produced = InflateState.MemoryOutputSize;
  Check(result >= 0 && result <= 2, "result code");
  Check(produced <= FUZZ_OUTPUT_MAX, "output bound");
  Check(InflateState.MemoryInputUsed <= size, "input cursor");
  if (ReferenceOutput.size() <= FUZZ_OUTPUT_MAX) {
    Check(result == reference, "result differs from the byte-at-a-time path");
    if (result == 0) {
      Check(produced == ReferenceOutput.size(), "output length against the byte-at-a-time path");
      Check(!produced || memcmp(output, ReferenceOutput.data(), produced) == 0,
            "output bytes against the byte-at-a-time path");
      Check(InflateState.MemoryInputUsed == referenceTaken,
            "input taken against the byte-at-a-time path");
    }
  }

  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) == Z_OK) {
    unsigned char* expected = FuzzExpected;
    z.next_in = input;
    z.avail_in = (uInt)size;
    z.next_out = expected;
    z.avail_out = FUZZ_OUTPUT_MAX;
    int zresult = inflate(&z, Z_FINISH);
    if (zresult == Z_STREAM_END) {
      Check(result == 0, "zlib decoded the stream, the decoder did not");
      Check(produced == z.total_out, "output length");
      Check(memcmp(output, expected, produced) == 0, "output bytes");
      // The decoder takes the stream's bytes and at most two more.
      size_t taken = InflateState.MemoryInputUsed;
      Check(taken >= z.total_in && taken <= z.total_in + 2, "input taken");
    }
    if (zresult == Z_DATA_ERROR && z.msg && strcmp(z.msg, "invalid distance too far back") == 0)
      Check(result != 0, "a distance before the stream's start was taken");
    inflateEnd(&z);
  }
  free(input);
  return 0;
}
