// Fuzz target: the stub's decoder against zlib's raw inflate on arbitrary
// input. Wherever zlib decodes a whole stream, the decoder must give result 0
// and the same bytes; on any input it must stay inside its blocks (the input
// is a heap block of its exact size, so reading past it shows).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "codec/inflate.h"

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

// Memory mode calls neither the source nor the sink, and the table memory is
// sized for the worst code sets: reaching any of them is a finding.
uint32_t RefillInput() { abort(); }
void WriteDecoded(const unsigned char*, uint32_t) { abort(); }
void InflateOutOfMemory() {
  fprintf(stderr, "fatal: the decoder's tables ran out of memory\n");
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SlideWindow = FuzzWindow;
  unsigned char* input = (unsigned char*)malloc(size ? size : 1);
  if (size) memcpy(input, data, size);
  unsigned char* output = FuzzOutput;

  int result = InflateInMemory(input, (uint32_t)size, output, FUZZ_OUTPUT_MAX);
  size_t produced = MemoryOutputSize;
  Check(result >= 0 && result <= 2, "result code");
  Check(produced <= FUZZ_OUTPUT_MAX, "output bound");
  Check(MemoryInputUsed <= size, "input cursor");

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
      size_t taken = MemoryInputUsed;
      Check(taken >= z.total_in && taken <= z.total_in + 2, "input taken");
    }
    inflateEnd(&z);
  }
  free(input);
  return 0;
}
