// The inflate decoder: one raw Deflate stream (RFC 1951) at a time, from the
// byte source into SlideWindow, and from there to the output sink or the
// memory-mode block (see inflate_io.h). It knows nothing of files, archives
// or encryption.
#ifndef SFX_CODEC_INFLATE_H
#define SFX_CODEC_INFLATE_H

#include <stdint.h>

#include "codec/huffman.h"
#include "codec/inflate_io.h"

enum {
  WINDOW_SIZE = 32768,    // history of the last output bytes
  WINDOW_ALLOC = 32776,   // allocation of SlideWindow
  MAX_MATCH = 258,        // longest match of the format
  INPUT_OVERRUN_MAX = 2,  // bytes past the end a valid stream may ask for
};

// The decoder's window: WINDOW_ALLOC zero-filled bytes that the program
// allocates and hands over through UseWindow before the first stream (the
// decoder takes no memory of its own); UseWindow(0) once the block is freed.
extern unsigned char* SlideWindow;
void UseWindow(unsigned char* block);
// The cell NextByte fills; a dry source leaves the last byte it gave there,
// and the decoder takes that value in for the bits it still asks for.
extern uint16_t InputByte;

extern const uint16_t MaskBits[17];
extern const uint16_t LengthBase[31];
extern const uint16_t LengthExtra[31];
extern const uint16_t DistBase[30];
extern const uint16_t DistExtra[30];
extern const uint16_t CodeLengthOrder[19];
extern const int LitLookupBits;   // first-level width of dynamic literal/length tables
extern const int DistLookupBits;  // first-level width of dynamic distance tables

// Results of the decoder (Inflate, InflateBlock, the block decoders):
//   0  the stream (or block) was decoded
//   1  bad data: a stored length and its complement disagree, HLIT above 286
//      or HDIST above 30, a code-length repeat past the end, an incomplete
//      code set, an invalid code (Op 99) or a code from a missing table, the
//      input ran out beyond what a valid stream can ask for, or the output
//      would pass the end of the memory-mode destination
//   2  a block of type 3, or an over-subscribed code set
int Inflate();
int InflateBlock(int* lastBlock);
int InflateStored();
int InflateFixed();
int InflateDynamic();
// Decodes codes up to the end of block: 0 there, 1 at an invalid code.
int InflateCodes(HuffEntry* litTable, HuffEntry* distTable, int litBits, int distBits);
// Passes the first `count` bytes of SlideWindow to the output (those not
// passed on already). Answers 0, or 1 (nothing passed) when they would not
// fit the memory-mode destination.
int FlushWindow(uint32_t count);

#endif
