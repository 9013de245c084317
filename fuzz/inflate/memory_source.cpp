// The byte source and sink of the decoder in memory mode only, for the fuzz
// target: the same semantics as the stub's buffering, without the archive,
// the output file or the user interface, so the target links on its own.
#include <stdio.h>
#include <stdlib.h>

#include "archive/buffering.h"
#include "startup/fatal.h"

unsigned char* ReadBuffer;
unsigned char* InputPtr;
uint32_t InputAvail;
unsigned char* WriteBuffer;
unsigned char* OutPtr;
unsigned char* OutLimit;
uint32_t OutCount;
int MemoryMode;
uint32_t BytesDone;
uint32_t LastMeterUpdate;

const char NotEnoughMemoryText[] = "not enough memory";

int NextByte(uint16_t* cell) {
  if (!InputAvail) return 0;
  *cell = *InputPtr++;
  InputAvail--;
  return 8;
}

uint32_t RefillInput() { return 0; }

int FlushOutput() {
  OutCount = 0;
  return 0;
}

void CheckWrite(uint32_t) {}

// No fatal condition may happen while decoding in memory: the table memory
// is sized for the worst code sets. Reaching this is a finding.
void ShowFatal(const char* text) {
  fprintf(stderr, "fatal: %s\n", text);
  abort();
}

void JumpToAbortPoint(int) { abort(); }
