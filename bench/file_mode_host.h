// The decoder's file-mode hooks for a benchmark program: the compressed
// data comes from one block in memory, in pieces of IO_PIECE_SIZE, and the
// output is copied to another, bounded block. Include it in one file of the
// program; the driver sets the source and the sink before each run.
#ifndef SFX_BENCH_FILE_MODE_HOST_H
#define SFX_BENCH_FILE_MODE_HOST_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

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

#endif
