// What the inflate decoder needs from its surroundings, and what it offers
// for decoding a block in memory.
//
// Input: the decoder reads compressed bytes at its cursor (InputPtr,
// InputAvail of them).
// When they are used up it asks the source for the next piece (RefillInput),
// except in memory mode, where the block it was given is all there is.
//
// Output: decoded bytes leave in order through the sink (WriteDecoded), or,
// in memory mode, go straight into the caller's block, never past its end.
//
// RefillInput, WriteDecoded and InflateOutOfMemory are provided by the
// program that links the decoder; the decoder defines everything else here.
#ifndef SFX_CODEC_INFLATE_IO_H
#define SFX_CODEC_INFLATE_IO_H

#include <stdint.h>

// ---- the byte source ----

// Provided: reads the next piece of compressed data, points *piece at it
// and answers its size (0 when the data is used up; *piece is then left as
// it was). Only the decoder calls it: it keeps the cursor
// (InflateState.InputPtr, InputAvail, in inflate.h).
uint32_t RefillInput(unsigned char** piece);

// Answers 8 after storing the next input byte in *cell, or 0 when the input
// is used up (the cell keeps its value). Refills outside memory mode.
int NextByte(uint16_t* cell);

// The stored copy (method 0): passes the input at the cursor, and then
// every piece of the source, to the sink unchanged, up to the end of the
// source. File mode only.
void CopyInput();

// Forgets the input at the cursor not yet taken (the next byte asked for
// comes from a refill).
void DropInput();

// ---- the output sink ----

// Provided: takes the next `count` decoded bytes (file mode only).
void WriteDecoded(const unsigned char* data, uint32_t count);

// Provided: the Huffman tables ran out of memory; does not return.
[[noreturn]] void InflateOutOfMemory();

// ---- memory mode ----

// Decodes a complete raw Deflate stream of `size` bytes at `source` into
// the block of `capacity` bytes at `destination`; answers the decoder's
// result. Nothing is written past the block: output that would not fit makes
// the decoder answer 1. Neither the source nor the sink is called, and the
// input cursor is left empty.
int InflateInMemory(const unsigned char* source, uint32_t size, unsigned char* destination,
                    uint32_t capacity);

// What it took and produced: InflateState.MemoryInputUsed and
// MemoryOutputSize (inflate.h).

#endif
