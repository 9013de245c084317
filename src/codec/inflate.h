// The inflate decoder: one raw Deflate stream (RFC 1951) at a time, from the
// byte source into its window, and from there to the output sink or the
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

enum {
  FAST_LIT_BITS = 11,  // index widths of the decoder's packed tables (fast path)
  FAST_DIST_BITS = 8,
};

// The decoder's process-wide state: one stream at a time, so one record.
// Written only by the decoder's routines (inflate.cpp); the rest of the
// program and the tests read it.
struct InflateStateRecord {
  // The packed tables of the fast path (first: the hot loop indexes them
  // from the record's own address).
  uint32_t FastLit[1 << FAST_LIT_BITS];
  uint32_t FastDist[1 << FAST_DIST_BITS];

  // The window: WINDOW_ALLOC zero-filled bytes that the program allocates
  // and hands over through ResetInflateState (the decoder takes no memory of
  // its own).
  unsigned char* SlideWindow;
  uint16_t WindowPos;  // next byte to produce in SlideWindow

  // The input cursor: the next compressed byte and how many follow it
  // without a refill. NextByte fills it from the source (RefillInput).
  unsigned char* InputPtr;
  uint32_t InputAvail;
  // The cell NextByte fills; a dry source leaves the last byte it gave
  // there, and the decoder takes that value in for the bits it still asks for.
  uint16_t InputByte;
  // Bytes asked for after the source had answered that none is left. A
  // valid stream asks for at most INPUT_OVERRUN_MAX of them (its last code
  // can be shorter than the lookup that finds it); more means the data ended
  // early.
  unsigned InputOverrun;

  uint32_t BitBuffer;  // input bits not yet used, next bit is bit 0
  uint16_t BitCount;   // valid bits in BitBuffer (at most 23)

  // Memory mode: the output goes to the caller's block [MemoryOut,
  // MemoryEnd) instead of the sink, and the input is the block the caller
  // gave. What the last InflateInMemory took and produced, in bytes.
  int MemoryMode;
  unsigned char* MemoryOut;
  unsigned char* MemoryEnd;
  uint32_t MemoryInputUsed;
  uint32_t MemoryOutputSize;

  // WindowFlushed is the window index up to which the window's bytes have
  // already been passed on (0 when none has). Memory mode only: long runs of
  // stored bytes go to the caller's block straight from the input, without
  // passing through the window; while WindowLazy is set the window's history
  // lives only in the output block (from StreamOutStart), to be copied back
  // before anything reads or writes the window.
  uint32_t WindowFlushed;
  int WindowLazy;
  unsigned char* StreamOutStart;

  // Set once the stream's output has filled the window: from then on every
  // distance of the format reaches this stream's bytes. Before, the window
  // index is the count of bytes the stream has made, and a distance beyond
  // it would reach before the stream's first byte, into bytes the window
  // still holds from earlier streams (another entry's, a decrypted one's
  // too): such data is bad (RFC 1951, 3.2.5, refers back to the output of
  // the stream).
  bool HistoryFull;

  // The fixed codes give the same packed tables every time: CodesFixed
  // tells InflateCodes that the block uses them, FastTablesFixed that
  // FastLit and FastDist still hold theirs, so a run of fixed blocks builds
  // them once.
  bool CodesFixed;
  bool FastTablesFixed;
};
extern InflateStateRecord InflateState;

// Puts the whole record back to its process-start value (zero) and hands
// the decoder `window` (WINDOW_ALLOC zero-filled bytes), or none: the
// program calls it once the window is taken and again, with 0, once it is
// freed.
void ResetInflateState(unsigned char* window);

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
