// The inflate decoder (RFC 1951). Blocks are decoded into SlideWindow, a ring
// of 32768 bytes that is at once the match history and the output staging
// area; each full window goes to the output through FlushWindow.
//
// Bits are taken from the input least significant bit first. The decoder's
// reference behaviour takes in one byte at a time, and only the fewest whole
// bytes that satisfy the bits it needs ("need n bits"); the reads of the
// source, and so the refills of the archive buffer, follow from that rule.
// InflateCodes and InflateStored also have fast paths that work straight on
// the bytes of the current input buffer; they leave the bit buffer, the
// window and the input exactly as the byte-at-a-time rule would have.
#include "codec/inflate.h"

#include <stddef.h>
#include <string.h>

// The decoder's one record (see inflate.h); only this file writes it.
InflateStateRecord InflateState;

// clang-format off
const uint16_t MaskBits[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// Length codes 257..285, then 286 and 287, which the format does not use:
// extra count 99 makes the table builder give them Op 99.
const uint16_t LengthBase[31] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint16_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Distance codes 0..29; 30 and 31 have no entries (see InflateFixed).
const uint16_t DistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint16_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint16_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                      11, 4, 12, 3, 13, 2, 14, 1, 15};
// clang-format on
const int LitLookupBits = 9;
const int DistLookupBits = 6;

static_assert(WINDOW_SIZE == 1 << 15, "distances of the format reach back 32768 bytes");
static_assert(WINDOW_ALLOC >= WINDOW_SIZE + 8,
              "the window holds the whole history and 8 bytes of slack");

// ---------------------------------------------------------------------------
// Exact bit operations on a local copy (b, k) of BitBuffer and BitCount.

// Takes in one byte; a source that has run dry leaves the cell as it was.
static inline void TakeByte(uint32_t& b, unsigned& k) {
  // A byte at hand is taken in place on 64-bit targets, as NextByte would;
  // the 32-bit stub always calls NextByte, which is smaller.
  if (sizeof(void*) == 8 && InflateState.InputAvail) {
    InflateState.InputByte = *InflateState.InputPtr++;
    InflateState.InputAvail--;
  } else if (!NextByte(&InflateState.InputByte)) {
    InflateState.InputOverrun++;
  }
  b |= (uint32_t)InflateState.InputByte << k;
  k += 8;
}

// Need n bits: takes in the fewest whole bytes that give at least n bits.
// Answers false when the stream has asked for more bytes past the end of
// its source than a valid stream can: the data ended early.
static inline bool NeedBits(uint32_t& b, unsigned& k, unsigned n) {
  while (k < n) TakeByte(b, k);
  return InflateState.InputOverrun <= INPUT_OVERRUN_MAX;
}

static inline void DropBits(uint32_t& b, unsigned& k, unsigned n) {
  b >>= n;
  k -= n;
}

// Takes the next `count` bits (at most 16) as a number into *value.
static inline bool TakeBits(uint32_t& b, unsigned& k, unsigned count, unsigned* value) {
  if (!NeedBits(b, k, count)) return false;
  *value = b & MaskBits[count];
  DropBits(b, k, count);
  return true;
}

// Decodes one code exactly, through `table` (of `width` index bits) and its
// sub-tables, and drops its bits. Answers the code's slot, or 0 at an invalid
// code or when the data ended early.
static const HuffEntry* DecodeSymbol(uint32_t& b, unsigned& k, const HuffEntry* table,
                                     unsigned width) {
  if (!NeedBits(b, k, width)) return 0;
  const HuffEntry* slot = table + (b & MaskBits[width]);
  unsigned op;
  while ((op = slot->Op) > HUFF_OP_LITERAL) {
    if (op == HUFF_OP_INVALID) return 0;
    DropBits(b, k, slot->Bits);
    op -= 16;
    if (!NeedBits(b, k, op)) return 0;
    slot = slot->Next + (b & MaskBits[op]);
  }
  DropBits(b, k, slot->Bits);
  return slot;
}

// DecodeSymbol with the common case in place: a code that the first level
// resolves (on 64-bit targets; the 32-bit stub always calls, which is
// smaller). The code-length code never needs more than the first level.
static inline const HuffEntry* DecodeSymbolQuick(uint32_t& b, unsigned& k, const HuffEntry* table,
                                                 unsigned width) {
  if (sizeof(void*) == 8) {
    if (!NeedBits(b, k, width)) return 0;
    const HuffEntry* slot = table + (b & MaskBits[width]);
    if (slot->Op <= HUFF_OP_LITERAL) {
      DropBits(b, k, slot->Bits);
      return slot;
    }
  }
  return DecodeSymbol(b, k, table, width);
}

// The block header readers work on a local copy (b, k) of BitBuffer and
// BitCount and give up with result 1 when the data ends early.
#define NEED_BITS(n)                    \
  do {                                  \
    if (!NeedBits(b, k, (n))) return 1; \
  } while (0)
#define DROP_BITS(n) DropBits(b, k, (n))

// ---------------------------------------------------------------------------

int NextByte(uint16_t* cell) {
  if (!InflateState.InputAvail) {
    if (!InflateState.MemoryMode) InflateState.InputAvail = RefillInput(&InflateState.InputPtr);
    if (!InflateState.InputAvail) return 0;
  }
  *cell = *InflateState.InputPtr++;
  InflateState.InputAvail--;
  return 8;
}

void CopyInput() {
  while (InflateState.InputAvail ||
         (InflateState.InputAvail = RefillInput(&InflateState.InputPtr))) {
    WriteDecoded(InflateState.InputPtr, InflateState.InputAvail);
    InflateState.InputAvail = 0;
  }
}

void DropInput() { InflateState.InputAvail = 0; }

void ResetInflateState(unsigned char* window) {
  memset(&InflateState, 0, sizeof InflateState);
  InflateState.SlideWindow = window;
}

int InflateInMemory(const unsigned char* source, uint32_t size, unsigned char* destination,
                    uint32_t capacity) {
  InflateState.InputPtr = (unsigned char*)source;
  InflateState.InputAvail = size;
  InflateState.MemoryOut = destination;
  InflateState.MemoryEnd = destination + capacity;
  InflateState.MemoryMode = 1;
  int result = Inflate();
  InflateState.MemoryMode = 0;
  InflateState.MemoryInputUsed = size - InflateState.InputAvail;
  InflateState.MemoryOutputSize = (uint32_t)(InflateState.MemoryOut - destination);
  InflateState.InputPtr = 0;
  InflateState.InputAvail = 0;
  InflateState.MemoryOut = InflateState.MemoryEnd = 0;
  return result;
}

// Passes `count` bytes at `source` to the sink, or to the memory-mode block:
// output that would pass the block's end is refused (result 1), never
// written.
static int FlushBytes(const unsigned char* source, uint32_t count) {
  if (!InflateState.MemoryMode) {
    if (count) WriteDecoded(source, count);
    return 0;
  }
  if (count > (uint32_t)(InflateState.MemoryEnd - InflateState.MemoryOut)) return 1;
  if (count) memcpy(InflateState.MemoryOut, source, count);  // an empty block may have no address
  InflateState.MemoryOut += count;
  return 0;
}

int FlushWindow(uint32_t count) {
  uint32_t from = InflateState.WindowFlushed;
  InflateState.WindowFlushed = count == WINDOW_SIZE ? 0 : count;
  if (count == WINDOW_SIZE) InflateState.HistoryFull = true;
  return FlushBytes(InflateState.SlideWindow + from, count - from);
}

// Puts the history back into the window after stored bytes went straight to
// the output: the last (up to 32768) bytes of the stream's output, each at
// its ring index, the newest just below `w`.
static void MaterializeWindow(unsigned w) {
  if (!InflateState.WindowLazy) return;
  InflateState.WindowLazy = 0;
  unsigned char* const window = InflateState.SlideWindow;
  const unsigned char* const out = InflateState.MemoryOut;
  uint32_t produced = (uint32_t)(out - InflateState.StreamOutStart);
  uint32_t count = produced < (uint32_t)WINDOW_SIZE ? produced : (uint32_t)WINDOW_SIZE;
  uint32_t below = count < w ? count : w;  // lands in [w - below, w)
  uint32_t above = count - below;          // lands in [32768 - above, 32768)
  memcpy(window + w - below, out - below, below);
  memcpy(window + WINDOW_SIZE - above, out - below - above, above);
}

int Inflate() {
  InflateState.WindowPos = 0;
  InflateState.BitCount = 0;
  InflateState.BitBuffer = 0;
  InflateState.InputOverrun = 0;
  InflateState.WindowFlushed = 0;
  InflateState.WindowLazy = 0;
  InflateState.HistoryFull = false;
  InflateState.StreamOutStart = InflateState.MemoryOut;
  ResetHuffTables();
  int lastBlock;
  int result;
  do { result = InflateBlock(&lastBlock); } while (!result && !lastBlock);
  // The bytes asked for past the end of the source are the last bits in the
  // buffer: a stream whose codes took any of them ended early.
  if (!result && InflateState.BitCount < 8 * InflateState.InputOverrun) result = 1;
  // Bits left after the last block are dropped; nothing goes back to the
  // source. A failed stream is not flushed.
  if (!result) result = FlushWindow(InflateState.WindowPos);
  // The window's contents carry over to the next stream.
  MaterializeWindow(InflateState.WindowPos);
  return result;
}

int InflateBlock(int* lastBlock) {
  uint32_t b = InflateState.BitBuffer;
  unsigned k = InflateState.BitCount;
  NEED_BITS(1);
  *lastBlock = (int)(b & 1);
  DROP_BITS(1);
  NEED_BITS(2);
  unsigned type = b & 3;
  DROP_BITS(2);
  InflateState.BitBuffer = b;
  InflateState.BitCount = (uint16_t)k;
  if (type == 2) return InflateDynamic();
  if (type == 0) return InflateStored();
  if (type == 1) return InflateFixed();
  return 2;
}

// Stored block (RFC 1951, 3.2.4): from the next byte boundary, LEN and its
// one's complement NLEN, 16 bits each, then LEN bytes as they are.
int InflateStored() {
  uint32_t b = InflateState.BitBuffer;
  unsigned k = InflateState.BitCount;
  unsigned w = InflateState.WindowPos;
  DROP_BITS(k & 7);
  NEED_BITS(16);
  unsigned length = b & 0xFFFF;
  DROP_BITS(16);
  NEED_BITS(16);
  if (length != (~b & 0xFFFF)) return 1;
  DROP_BITS(16);
  while (length) {
    if (k >= 8 || InflateState.InputAvail == 0) {
      // Whole bytes still in the bit buffer go first; an empty source buffer
      // is refilled (or found dry) by the byte-at-a-time rule.
      NEED_BITS(8);
      MaterializeWindow(w);
      InflateState.SlideWindow[w++] = (unsigned char)b;
      DROP_BITS(8);
      length--;
    } else if (InflateState.MemoryMode && InflateState.InputAvail >= WINDOW_SIZE &&
               length >= WINDOW_SIZE) {
      // Memory mode, a long run of stored bytes at hand: the bytes pending in
      // the window go first, then the run straight from the input to the
      // caller's block (one copy instead of two). The window gets its
      // history back from the output block when it is next needed. The sink
      // sees the same bytes in the same order; in memory mode it only counts.
      uint32_t piece = InflateState.InputAvail < length ? InflateState.InputAvail : length;
      if (FlushBytes(InflateState.SlideWindow + InflateState.WindowFlushed,
                     w - InflateState.WindowFlushed))
        return 1;
      if (FlushBytes(InflateState.InputPtr, piece)) return 1;
      InflateState.InputPtr += piece;
      InflateState.InputByte =
          InflateState.InputPtr[-1];  // the last byte taken, as NextByte leaves it
      InflateState.InputAvail -= piece;
      length -= piece;
      w = (w + piece) & (WINDOW_SIZE - 1);
      InflateState.WindowFlushed = w;
      InflateState.WindowLazy = 1;
      InflateState.HistoryFull = true;  // the run alone is a window's worth
      continue;
    } else {
      MaterializeWindow(w);
      // The bit buffer is empty: copy straight from the source buffer, as
      // many bytes as it holds, the block wants and the window has room for.
      uint32_t piece = InflateState.InputAvail;
      if (piece > length) piece = length;
      if (piece > WINDOW_SIZE - w) piece = WINDOW_SIZE - w;
      memcpy(InflateState.SlideWindow + w, InflateState.InputPtr, piece);
      InflateState.InputPtr += piece;
      InflateState.InputByte =
          InflateState.InputPtr[-1];  // the last byte taken, as NextByte leaves it
      InflateState.InputAvail -= piece;
      w += piece;
      length -= piece;
    }
    if (w == WINDOW_SIZE) {
      if (FlushWindow(WINDOW_SIZE)) return 1;
      w = 0;
    }
  }
  InflateState.WindowPos = (uint16_t)w;
  InflateState.BitBuffer = b;
  InflateState.BitCount = (uint16_t)k;
  return 0;
}

// The block being decoded: its code lengths and its symbols in canonical
// order (from BuildHuffTable), literal/length codes first, distance codes
// second, for building the packed tables when the fast path is first taken
// (set by InflateFixed and InflateDynamic, whose arrays outlive InflateCodes).
static const uint16_t* BlockLengths[2];
static const uint16_t* BlockSorted[2];

// Fixed Huffman codes (RFC 1951, 3.2.6), built again for every fixed block.
int InflateFixed() {
  uint16_t lengths[HUFF_MAX_SYMBOLS + 30];
  unsigned i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < 288; i++) lengths[i] = 8;
  for (; i < 288 + 30; i++) lengths[i] = 5;
  HuffEntry* litTable;
  int litBits = 7;
  uint16_t litSorted[288 + 1];
  uint16_t distSorted[30 + 1];
  int result =
      BuildHuffTable(lengths, 288, 257, LengthBase, LengthExtra, &litTable, &litBits, litSorted);
  if (result) return result;

  // 30 distance codes of 5 bits: the set is incomplete by design, and codes
  // 30 and 31 become Op 99 slots.
  HuffEntry* distTable;
  int distBits = 5;
  result =
      BuildHuffTable(lengths + 288, 30, 0, DistBase, DistExtra, &distTable, &distBits, distSorted);
  if (result > 1) {
    FreeHuffTables(litTable);
    return result;
  }
  InflateState.CodesFixed = true;
  BlockLengths[0] = lengths;
  BlockLengths[1] = lengths + 288;
  BlockSorted[0] = litSorted;
  BlockSorted[1] = distSorted;
  result = InflateCodes(litTable, distTable, litBits, distBits);
  FreeHuffTables(litTable);
  FreeHuffTables(distTable);
  return result ? 1 : 0;
}

// Reads `total` code lengths into lengths[], coded with the code-length
// code (RFC 1951, 3.2.7): 0..15 are lengths, 16 repeats the previous length
// 3..6 times, 17 and 18 give 3..10 and 11..138 zeros. Answers 0, or 1 at an
// invalid code, a repeat past the end, or when the data ended early.
static int ReadCodeLengths(uint32_t& b, unsigned& k, const HuffEntry* lengthTable,
                           unsigned lengthBits, uint16_t* lengths, unsigned total) {
  unsigned previous = 0;
  unsigned n = 0;
  while (n < total) {
    // The only code-length set with a hole that is accepted is a single
    // one-bit code; its other pattern lands on an Op 99 slot.
    const HuffEntry* slot = DecodeSymbolQuick(b, k, lengthTable, lengthBits);
    if (!slot) return 1;
    unsigned symbol = slot->Value;
    if (symbol < 16) {
      lengths[n++] = (uint16_t)symbol;
      previous = symbol;
      continue;
    }
    unsigned repeat;
    if (symbol == 16) {
      if (!TakeBits(b, k, 2, &repeat)) return 1;
      repeat += 3;
    } else if (symbol == 17) {
      if (!TakeBits(b, k, 3, &repeat)) return 1;
      repeat += 3;
      previous = 0;
    } else {
      if (!TakeBits(b, k, 7, &repeat)) return 1;
      repeat += 11;
      previous = 0;
    }
    if (repeat > total - n) return 1;
    while (repeat--) lengths[n++] = (uint16_t)previous;
  }
  return 0;
}

// Dynamic Huffman codes (RFC 1951, 3.2.7): HLIT, HDIST, HCLEN, the lengths of
// the code-length code in CodeLengthOrder, then the literal/length and
// distance code lengths as one run-length coded sequence.
int InflateDynamic() {
  uint32_t b = InflateState.BitBuffer;
  unsigned k = InflateState.BitCount;
  uint16_t lengths[286 + 30];

  NEED_BITS(5);
  unsigned litCount = 257 + (b & 0x1F);
  DROP_BITS(5);
  NEED_BITS(5);
  unsigned distCount = 1 + (b & 0x1F);
  DROP_BITS(5);
  NEED_BITS(4);
  unsigned codeLengthCount = 4 + (b & 0xF);
  DROP_BITS(4);
  if (litCount > 286 || distCount > 30) return 1;

  unsigned j = 0;
  for (; j < codeLengthCount; j++) {
    NEED_BITS(3);
    lengths[CodeLengthOrder[j]] = (uint16_t)(b & 7);
    DROP_BITS(3);
  }
  for (; j < 19; j++) lengths[CodeLengthOrder[j]] = 0;

  HuffEntry* lengthTable;
  int lengthBits = 7;
  int result = BuildHuffTable(lengths, 19, 19, 0, 0, &lengthTable, &lengthBits);
  if (result == 1) FreeHuffTables(lengthTable);
  if (result) return result;
  // No code-length code at all: there is nothing to read the lengths with.
  if (!lengthTable) return 1;

  result = ReadCodeLengths(b, k, lengthTable, lengthBits, lengths, litCount + distCount);
  FreeHuffTables(lengthTable);
  if (result) return result;
  InflateState.BitBuffer = b;
  InflateState.BitCount = (uint16_t)k;

  HuffEntry* litTable;
  int litBits = LitLookupBits;
  uint16_t litSorted[286 + 1];
  uint16_t distSorted[30 + 1];
  result = BuildHuffTable(lengths, litCount, 257, LengthBase, LengthExtra, &litTable, &litBits,
                          litSorted);
  if (result == 1) FreeHuffTables(litTable);
  if (result) return result;

  HuffEntry* distTable;
  int distBits = DistLookupBits;
  result = BuildHuffTable(lengths + litCount, distCount, 0, DistBase, DistExtra, &distTable,
                          &distBits, distSorted);
  if (result) {
    // An incomplete distance set is bad data, except the single one-bit code
    // that the builder accepts with result 0.
    if (result == 1) FreeHuffTables(distTable);
    FreeHuffTables(litTable);
    return result;
  }
  InflateState.CodesFixed = false;
  BlockLengths[0] = lengths;
  BlockLengths[1] = lengths + litCount;
  BlockSorted[0] = litSorted;
  BlockSorted[1] = distSorted;
  result = InflateCodes(litTable, distTable, litBits, distBits);
  FreeHuffTables(litTable);
  FreeHuffTables(distTable);
  return result ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Decoding literal/length and distance codes.
//
// The fast path runs while the source buffer holds at least FAST_INPUT_MARGIN
// bytes and the window has room for a few literals and a whole match. It keeps
// the bits in a register-wide buffer (BitWord), refilled a whole word at a
// time, and decodes through packed tables (FastLit, FastDist) built from the
// block's Huffman tables: one lookup gives a literal, or a length or distance
// base with the number of bits its code and its extra bits take together.
// Codes longer than a packed table's index are decoded from the Huffman
// tables in place. Every rare event (end of block, invalid codes, a third
// table level, a match split at the window's end) goes to the exact path,
// which starts that symbol again from its first bit.
//
// Keeping the reads exact: the byte-at-a-time rule holds exactly the bytes
// that cover the furthest bit any lookup has asked for so far. The fast path
// only takes bytes of the current source buffer and, when it leaves, gives
// back every whole byte beyond its position that it took itself. The exact
// rule may have held some of them because a lookup asked for them; the exact
// path takes them in again when a later lookup asks, and a later lookup
// always asks at least as far: every block ends with a literal/length lookup
// of litBits bits, further on than any code before it, and the packed tables
// leave to the exact path any code whose lookup would reach past the next
// literal/length lookup (see PackCode). So the source sees the same refills,
// and the stream ends with the same bytes taken.

#ifdef SFX_INFLATE_WORD
typedef SFX_INFLATE_WORD BitWord;  // a narrower buffer, to test the 32-bit code on 64-bit hosts
#else
typedef size_t BitWord;  // as wide as a register: 64 bits on x86-64, 32 on i686
#endif

enum {
  WORD_BITS = sizeof(BitWord) * 8,
  // The refills of a round move on by at most 10 bytes together (7 from an
  // empty buffer, then 3 for two literals; 12 in four refills of a 32-bit
  // buffer) and the last one reads a word from there
  FAST_INPUT_MARGIN = 24,
  // A round writes at most two literals and a match, or three literals
  FAST_ROUND_MAX = MAX_MATCH + 2,
  FAST_WINDOW_LIMIT = WINDOW_SIZE - FAST_ROUND_MAX,
  // A match copy touches up to 8 bytes past the match in the ring, 16 in a
  // linear block (see CopyMatch)
  FAST_COPY_SLACK = 8,
  FAST_LINEAR_SLACK = 16,
};

static_assert(WORD_BITS == 64 || WORD_BITS - 8 - FAST_LIT_BITS >= FAST_LIT_BITS,
              "after a refill and one literal, a 32-bit buffer still holds a whole index");

// A packed table entry:
//
//   bit 31     literal (literal/length table); unusable here (distance table)
//   bit 30     unusable here (literal/length table)
//   16..30     literal byte, or length or distance base
//   8..12      code length
//   0..7       bits the code and its extra bits take together
//
// An unusable entry stands for a code the fast path gives to the Huffman
// tables (the code is longer than the index) or to the exact path.
enum : uint32_t {
  FAST_LITERAL = 0x80000000u,
  FAST_LIT_SLOW = 0x40000000u,
  FAST_DIST_SLOW = 0x80000000u,
};

// Packs the code that starts at bit 0 of `bits`, found through `table` (of
// `width` index bits) and at most one sub-table; answers `slow` for codes the
// fast path leaves to the exact path: end of block, invalid codes, deeper
// links, and codes whose lookup asks for bits past where the next
// literal/length lookup (of `litWidth` bits) would ask.
static uint32_t PackCode(const HuffEntry* table, unsigned width, BitWord bits, unsigned litWidth,
                         uint32_t slow) {
  const HuffEntry* slot = table + (bits & MaskBits[width]);
  unsigned above = 0;    // code bits used by the first level
  unsigned ask = width;  // bits the exact path asks for to find the code
  unsigned op = slot->Op;
  if (op > HUFF_OP_LITERAL) {
    if (op == HUFF_OP_INVALID) return slow;
    above = slot->Bits;
    op -= 16;
    ask = above + op;
    slot = slot->Next + ((unsigned)(bits >> above) & MaskBits[op]);
    op = slot->Op;
    if (op > HUFF_OP_LITERAL) return slow;
  }
  unsigned length = above + slot->Bits;
  if (op == HUFF_OP_END || !slot->Bits) return slow;  // no code reached a zero slot
  if (op == HUFF_OP_LITERAL) {
    if (ask > length + litWidth) return slow;
    return FAST_LITERAL | (uint32_t)slot->Value << 16 | length << 8 | length;
  }
  unsigned total = length + op;
  if (!slot->Value || ask > total + litWidth) return slow;
  return (uint32_t)slot->Value << 16 | length << 8 | total;
}

// The two packed tables: FastLit, then FastDist, which follows it in the
// record. Symbols below Simple are literals and the end of block; the others
// take their base and extra count from Base[] and Extra[].
struct FastTablePart {
  unsigned Offset;  // from FastLit
  unsigned IndexBits;
  unsigned Simple;
  const uint16_t* Base;
  const uint16_t* Extra;
  uint32_t Slow;
};
static_assert(offsetof(InflateStateRecord, FastDist) ==
                  offsetof(InflateStateRecord, FastLit) + sizeof(uint32_t) * (1 << FAST_LIT_BITS),
              "FastDist follows FastLit");
static const FastTablePart FastTableParts[2] = {
    {0, FAST_LIT_BITS, 257, LengthBase, LengthExtra, FAST_LIT_SLOW},
    {1 << FAST_LIT_BITS, FAST_DIST_BITS, 0, DistBase, DistExtra, FAST_DIST_SLOW},
};

// Fills the packed tables from the block's code lengths, each in one
// canonical walk (RFC 1951, 3.2.2): the codes come in order of length, then
// of symbol, and each one's index is its bits in input order (the code
// reversed). A table grows with the code length: before the codes of length
// n go in, the part built so far, 2^(n-1) entries, is doubled, so a code of
// n bits stands in every index whose low n bits are its own. An index that
// no code of at most the index width reaches (a longer code's prefix, or a
// pattern the set leaves unused) keeps the unusable entry it starts with.
//
// Each entry is the one PackCode answers for its index: the first-level
// Huffman table gives, for a code longer than its index width, the width of
// the sub-table the exact path looks the code up in.
static void BuildFastTables(const HuffEntry* litTable, unsigned litBits, const HuffEntry* distTable,
                            unsigned distBits) {
  const HuffEntry* const tables[2] = {litTable, distTable};
  const unsigned widths[2] = {litBits, distBits};
  for (int part = 0; part < 2; part++) {
    const FastTablePart& p = FastTableParts[part];
    uint32_t* const fast = InflateState.FastLit + p.Offset;
    const uint16_t* const lengths = BlockLengths[part];
    const uint16_t* sorted = BlockSorted[part];
    const HuffEntry* const table = tables[part];
    const unsigned width = widths[part];

    fast[0] = p.Slow;
    unsigned filled = 0;  // log2 of the entries built
    unsigned code = 0;    // the next code, reversed
    for (;;) {
      // The walk ends after the codes of at most IndexBits bits (the
      // terminator counts as a longer code), with the table doubled to its
      // full size.
      const unsigned sym = *sorted++;
      const unsigned length = sym == HUFF_NO_SYMBOL ? (unsigned)HUFF_MAX_LENGTH : lengths[sym];
      for (; filled < length && filled < p.IndexBits; filled++)
        memcpy(fast + (1u << filled), fast, sizeof *fast << filled);
      if (length > p.IndexBits) break;
      // Bits the exact path asks for to find this code: the first level's
      // index, and the sub-table's below a link.
      unsigned ask = width;
      if (length > width) ask += table[code & MaskBits[width]].Op - 16u;
      uint32_t entry = p.Slow;
      if (sym < p.Simple) {
        if (sym < 256 && ask <= length + litBits)
          entry = FAST_LITERAL | sym << 16 | length << 8 | length;
      } else {
        const unsigned op = p.Extra[sym - p.Simple];
        const unsigned value = p.Base[sym - p.Simple];
        const unsigned total = length + op;
        if (op != HUFF_OP_INVALID && value && ask <= total + litBits)
          entry = value << 16 | length << 8 | total;
      }
      fast[code] = entry;
      code = NextReversedCode(code, length);
    }
  }
}

static inline BitWord LoadWord(const unsigned char* p) {
  BitWord value;
  memcpy(&value, p, sizeof value);  // the targets are little-endian
  return value;
}

// Tops the bit buffer up to WORD_BITS - 8 or more bits. The bits above
// `count` are zero or the true next bits, so or-ing the next word over them
// is harmless; the pointer moves on by the whole bytes that were added.
// Always inline, as Copy8: the size-optimised stub would otherwise call
// both, and the bit buffer would go through memory at every refill.
static inline __attribute__((always_inline)) void Refill(BitWord& bits, unsigned& count,
                                                         const unsigned char*& in) {
  bits |= LoadWord(in) << count;
  in += (WORD_BITS - 1 - count) >> 3;
  count |= WORD_BITS - 8;
}

static inline __attribute__((always_inline)) void Copy8(unsigned char* to,
                                                        const unsigned char* from) {
  uint64_t value;
  memcpy(&value, from, 8);
  memcpy(to, &value, 8);
}

// Copies a match of `length` (3..258) bytes from `distance` (1..pos) bytes
// back, front to back, so that a distance shorter than the length repeats the
// bytes just written. The copy goes in 8-byte pieces and may run up to 7
// bytes past the match. In the ring (`keepAfter`) the 8 bytes after the match
// are saved first and put back last, since they may be history that later
// matches still reach; in a linear block they are output still to come (the
// 32-bit stub keeps the one way, which is smaller). The caller leaves room
// for them (the ring's slack, or the margin of the block).
static inline void CopyMatch(unsigned char* to, unsigned distance, unsigned length,
                             bool keepAfter) {
  unsigned char* const end = to + length;
  uint64_t after = 0;
  if (keepAfter) memcpy(&after, end, 8);
  const unsigned char* from = to - distance;
  if (WORD_BITS == 64 && !keepAfter && distance >= 16) {
    // A linear block on a 64-bit target: pieces of 16 bytes, the first one
    // whatever the length (most matches are shorter), up to 15 bytes past the
    // match, where the block's margin has room.
    do {
      uint64_t first, second;
      memcpy(&first, from, 8);
      memcpy(&second, from + 8, 8);
      memcpy(to, &first, 8);
      memcpy(to + 8, &second, 8);
      to += 16;
      from += 16;
    } while (to < end);
    return;
  }
  if (distance >= 8) {
    // A piece reads only bytes at least 8 before the ones it writes, all
    // final by then; two pieces at a time where the distance allows (on
    // 64-bit targets: the 32-bit stub keeps the smaller loop).
    if (WORD_BITS == 64 && distance >= 16) {
      for (; to + 16 < end; to += 16, from += 16) {
        uint64_t first, second;
        memcpy(&first, from, 8);
        memcpy(&second, from + 8, 8);
        memcpy(to, &first, 8);
        memcpy(to + 8, &second, 8);
      }
    }
    do {
      Copy8(to, from);
      to += 8;
      from += 8;
    } while (to < end);
  } else {
    // A short period (a run of one byte included): the first 8 bytes one at
    // a time, then pieces that read `step` (a multiple of the period, 5..8)
    // bytes back. Each piece is loaded before it is stored, and every byte
    // it loads was written before.
    for (unsigned i = 0; i < 8; i++) to[i] = from[i];
    unsigned step = 8 - 8 % distance;
    for (unsigned char* at = to + 8; at < end; at += step) Copy8(at, at - step);
  }
  if (keepAfter) memcpy(end, &after, 8);
}

// Copies a match whose source lies in the old part of the ring, above the
// destination at `w` (the distance is more than w). Such a source never
// overlaps the bytes written before it; answers false, copying nothing, when
// it runs past the ring's end.
static inline bool CopyRingMatch(unsigned char* window, unsigned w, unsigned distance,
                                 unsigned length) {
  unsigned from = w + WINDOW_SIZE - distance;
  if (from + length > WINDOW_SIZE) return false;
  if (from == w) return true;  // distance 32768: every byte is copied onto itself
  if (from - w < 8) {
    memmove(window + w, window + from, length);
    return true;
  }
  // Whole 8-byte pieces: the source lies at least 8 bytes above, so no piece
  // writes over source bytes not yet read. The last piece may run up to 7
  // bytes past the match (and read as far past its source, at most into the
  // window's slack); the 8 bytes after the match, history still, are saved
  // first and put back last.
  unsigned char* to = window + w;
  unsigned char* const end = to + length;
  const unsigned char* source = window + from;
  uint64_t after;
  memcpy(&after, end, 8);
  do {
    Copy8(to, source);
    to += 8;
    source += 8;
  } while (to < end);
  memcpy(end, &after, 8);
  return true;
}

// Decodes codes straight from the source buffer while it holds at least
// FAST_INPUT_MARGIN bytes and the output has room for a round (`pos` at most
// `limit`), and leaves at the first code it cannot finish here, before that
// code: with (b, k), `pos` and the source as the exact path can go on from.
// The output goes to window[pos] on: the ring (`ring` set), where a match
// may reach back across the ring's end, or a linear block that holds all the
// history a match may reach. The packed tables must be built for these
// Huffman tables.
//
// On 64-bit targets the next literal/length entry is looked up as soon as
// the bits of the code before it are gone, before that code's output is
// written: a refill leaves all the buffer's bits true input bits, and a round
// takes at most 48 of them, so the entry is already the right one when the
// next round starts (the refill there adds the same bits again).
static inline __attribute__((always_inline)) void InflateFastBody(
    const HuffEntry* litTable, const HuffEntry* distTable, unsigned litBits, unsigned distBits,
    uint32_t& b, unsigned& k, unsigned char* const window, uint32_t& outPos, uint32_t limit,
    bool ring) {
  const unsigned char* const start = InflateState.InputPtr;
  const unsigned char* in = start;
  const unsigned char* const inLimit = start + InflateState.InputAvail - FAST_INPUT_MARGIN;
  // Taken into locals once: the compiler must otherwise assume that a store
  // into the window may change the record, and read it again each round.
  const bool historyFull = InflateState.HistoryFull;
  const uint32_t* const fastLit = InflateState.FastLit;
  const uint32_t* const fastDist = InflateState.FastDist;
  const unsigned startCount = k;
  const unsigned litMask = (1u << FAST_LIT_BITS) - 1;
  BitWord bits = b;
  unsigned count = k;
  uint32_t pos = outPos;
  uint32_t entry = 0;
  if (WORD_BITS == 64 && in <= inLimit) {
    Refill(bits, count, in);
    entry = fastLit[bits & litMask];
  }
  while (in <= inLimit && pos <= limit) {
    Refill(bits, count, in);
    if (WORD_BITS < 64) entry = fastLit[bits & litMask];
    if (entry & FAST_LITERAL) {
      bits >>= entry & 0xFF;
      count -= entry & 0xFF;
      unsigned char literal = (unsigned char)(entry >> 16);
      // A 64-bit buffer holds enough bits for two more literals, a 32-bit
      // one for one more: a refill leaves 24 bits or more, and a packed
      // literal takes at most FAST_LIT_BITS of them.
      entry = fastLit[bits & litMask];
      window[pos++] = literal;
      if (entry & FAST_LITERAL) {
        bits >>= entry & 0xFF;
        count -= entry & 0xFF;
        literal = (unsigned char)(entry >> 16);
        if (WORD_BITS < 64) {
          window[pos++] = literal;
          continue;
        }
        entry = fastLit[bits & litMask];
        window[pos++] = literal;
        if (entry & FAST_LITERAL) {
          bits >>= entry & 0xFF;
          count -= entry & 0xFF;
          literal = (unsigned char)(entry >> 16);
          entry = fastLit[bits & litMask];
          window[pos++] = literal;
          continue;
        }
      }
    }
    Refill(bits, count, in);
    if (entry & FAST_LIT_SLOW) {
      entry = PackCode(litTable, litBits, bits, litBits, FAST_LIT_SLOW);
      if (entry & FAST_LIT_SLOW) break;
      if (entry & FAST_LITERAL) {
        bits >>= entry & 0xFF;
        count -= entry & 0xFF;
        window[pos++] = (unsigned char)(entry >> 16);
        if (WORD_BITS == 64) entry = fastLit[bits & litMask];
        continue;
      }
    }
    // The state at the length code, for giving the match back.
    const BitWord keepBits = bits;
    const unsigned keepCount = count;
    const unsigned char* const keepIn = in;
    unsigned total = entry & 0xFF;
    unsigned length =
        (entry >> 16) + (((uint32_t)bits & ((1u << total) - 1)) >> ((entry >> 8) & 0x1F));
    bits >>= total;
    count -= total;

    if (WORD_BITS < 64) Refill(bits, count, in);
    entry = fastDist[bits & ((1u << FAST_DIST_BITS) - 1)];
    if (entry & FAST_DIST_SLOW) {
      entry =
          distTable ? PackCode(distTable, distBits, bits, litBits, FAST_DIST_SLOW) : FAST_DIST_SLOW;
      if (entry & FAST_DIST_SLOW) {
        bits = keepBits;
        count = keepCount;
        in = keepIn;
        break;
      }
    }
    total = entry & 0xFF;
    unsigned distance;
    if (WORD_BITS < 64 && total > count) {
      // A narrow buffer: a long distance code with many extra bits may not
      // fit after one refill; the extra bits come after another.
      unsigned codeLength = (entry >> 8) & 0x1F;
      bits >>= codeLength;
      count -= codeLength;
      Refill(bits, count, in);
      total -= codeLength;
      distance = (entry >> 16) + ((uint32_t)bits & ((1u << total) - 1));
    } else {
      distance = (entry >> 16) + (((uint32_t)bits & ((1u << total) - 1)) >> ((entry >> 8) & 0x1F));
    }
    bits >>= total;
    count -= total;
    if (WORD_BITS == 64) entry = fastLit[bits & litMask];

    // The source index is (pos - distance) modulo 32768. A source above
    // `pos` in the ring is history only once the window has been filled;
    // before, the exact path refuses the distance.
    if (distance <= pos) {
      CopyMatch(window + pos, distance, length, ring || WORD_BITS < 64);
    } else if (!ring || !historyFull || !CopyRingMatch(window, pos, distance, length)) {
      bits = keepBits;
      count = keepCount;
      in = keepIn;
      break;
    }
    pos += length;
  }
  // Back to the exact state: keep the bits from the current position on,
  // rounded up to whole bytes, and at least the bits the exact path had
  // taken before (those may come from an earlier source buffer); give the
  // other whole bytes back to the source buffer they came from.
  size_t advanced = (size_t)(in - start);
  unsigned keep = 0;
  if (advanced < 8) {
    unsigned consumed = startCount + 8 * (unsigned)advanced - count;
    if (consumed < startCount) keep = startCount - consumed;
  }
  unsigned exact = keep + ((count - keep) & 7);
  in -= (count - exact) >> 3;
  InflateState.InputAvail -= (uint32_t)(in - start);
  InflateState.InputPtr = (unsigned char*)in;
  if (in != start) InflateState.InputByte = in[-1];  // the last byte taken, as NextByte leaves it
  k = exact;
  b = (uint32_t)(bits & (((BitWord)1 << exact) - 1));
  outPos = pos;
}

// 64-bit targets have a loop for each kind of output, the 32-bit stub one
// loop for both, which is smaller.
static void InflateFastRing(const HuffEntry* litTable, const HuffEntry* distTable, unsigned litBits,
                            unsigned distBits, uint32_t& b, unsigned& k,
                            unsigned char* const window, uint32_t& outPos, uint32_t limit) {
  InflateFastBody(litTable, distTable, litBits, distBits, b, k, window, outPos, limit, true);
}

static void InflateFastLinear(const HuffEntry* litTable, const HuffEntry* distTable,
                              unsigned litBits, unsigned distBits, uint32_t& b, unsigned& k,
                              unsigned char* const window, uint32_t& outPos, uint32_t limit) {
  InflateFastBody(litTable, distTable, litBits, distBits, b, k, window, outPos, limit, false);
}

static void InflateFast(const HuffEntry* litTable, const HuffEntry* distTable, unsigned litBits,
                        unsigned distBits, uint32_t& b, unsigned& k, unsigned char* const window,
                        uint32_t& outPos, uint32_t limit, bool ring) {
  if (WORD_BITS < 64)
    InflateFastBody(litTable, distTable, litBits, distBits, b, k, window, outPos, limit, ring);
  else if (ring)
    InflateFastRing(litTable, distTable, litBits, distBits, b, k, window, outPos, limit);
  else
    InflateFastLinear(litTable, distTable, litBits, distBits, b, k, window, outPos, limit);
}

// Adds one byte to the window, passing the window on when it is full.
// Answers 1 when the memory-mode block has no room for it.
static inline int AdvanceWindow(unsigned& w) {
  if (++w < WINDOW_SIZE) return 0;
  w = 0;
  return FlushWindow(WINDOW_SIZE);
}

int InflateCodes(HuffEntry* litTable, HuffEntry* distTable, int litBits, int distBits) {
  uint32_t b = InflateState.BitBuffer;
  unsigned k = InflateState.BitCount;
  unsigned w = InflateState.WindowPos;
  unsigned char* const window = InflateState.SlideWindow;

  // FastLit and FastDist hold this block's codes
  // (64-bit targets keep the fixed codes' tables; the 32-bit stub builds them
  // for every block, which is smaller)
  bool fastTables = WORD_BITS == 64 && InflateState.CodesFixed && InflateState.FastTablesFixed;
  for (;;) {
    // Memory mode decodes straight into the caller's block, which holds the
    // stream's output so far: the history of every match that does not
    // reach back before the stream. The window gets the history back from
    // there when the exact path next needs it.
    uint32_t room =
        InflateState.MemoryMode ? (uint32_t)(InflateState.MemoryEnd - InflateState.MemoryOut) : 0;
    bool direct = room > FAST_ROUND_MAX + FAST_LINEAR_SLACK;
    if (InflateState.InputAvail >= FAST_INPUT_MARGIN && litTable &&
        (direct || w <= FAST_WINDOW_LIMIT)) {
      if (!fastTables) {
        InflateState.FastTablesFixed = false;
        BuildFastTables(litTable, litBits, distTable, distBits);
        InflateState.FastTablesFixed = InflateState.CodesFixed;
        fastTables = true;
      }
      if (direct) {
        // The bytes still pending in the window go first.
        if (FlushBytes(InflateState.SlideWindow + InflateState.WindowFlushed,
                       w - InflateState.WindowFlushed))
          return 1;
        uint32_t produced = (uint32_t)(InflateState.MemoryOut - InflateState.StreamOutStart);
        uint32_t pos = produced;
        InflateFast(litTable, distTable, litBits, distBits, b, k, InflateState.StreamOutStart, pos,
                    (uint32_t)(InflateState.MemoryEnd - InflateState.StreamOutStart) -
                        (FAST_ROUND_MAX + FAST_LINEAR_SLACK),
                    false);
        uint32_t made = pos - produced;
        InflateState.MemoryOut += made;
        w = (w + made) & (WINDOW_SIZE - 1);
        InflateState.WindowFlushed = w;
        if (made) InflateState.WindowLazy = 1;
        if (pos >= WINDOW_SIZE) InflateState.HistoryFull = true;
      } else {
        MaterializeWindow(w);
        uint32_t pos = w;
        InflateFast(litTable, distTable, litBits, distBits, b, k, window, pos, FAST_WINDOW_LIMIT,
                    true);
        w = pos;
        // A match may have ended exactly at the window's end.
        if (w == WINDOW_SIZE) {
          w = 0;
          if (FlushWindow(WINDOW_SIZE)) return 1;
        }
      }
    }

    // The exact path: one code, from its first bit.
    if (!NeedBits(b, k, litBits) || !litTable) return 1;
    const HuffEntry* slot = DecodeSymbolQuick(b, k, litTable, litBits);
    if (!slot) return 1;
    if (slot->Op == HUFF_OP_LITERAL) {
      MaterializeWindow(w);
      window[w] = (unsigned char)slot->Value;
      if (AdvanceWindow(w)) return 1;
      continue;
    }
    if (slot->Op == HUFF_OP_END) {
      InflateState.WindowPos = (uint16_t)w;
      InflateState.BitBuffer = b;
      InflateState.BitCount = (uint16_t)k;
      return 0;
    }
    unsigned extra;
    if (!TakeBits(b, k, slot->Op, &extra)) return 1;
    unsigned length = (slot->Value + extra) & 0xFFFF;
    if (!length) return 1;     // a slot that no code reached
    if (!distTable) return 1;  // no distance code at all
    slot = DecodeSymbolQuick(b, k, distTable, distBits);
    if (!slot || !TakeBits(b, k, slot->Op, &extra)) return 1;
    unsigned distance = slot->Value + extra;
    if (distance > w && !InflateState.HistoryFull) return 1;  // before the stream's first byte
    unsigned from = (w - distance) & (WINDOW_SIZE - 1);
    MaterializeWindow(w);

    // Byte by byte around the ring: the source and the destination both wrap
    // at its end, and the window is passed on whenever it is full.
    while (length--) {
      window[w] = window[from];
      from = (from + 1) & (WINDOW_SIZE - 1);
      if (AdvanceWindow(w)) return 1;
    }
  }
}
