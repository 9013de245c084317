// The LZMA decoder. A range decoder with adaptive binary probabilities drives
// a 12-state machine over literals, matches with a coded distance, repeats of
// the four latest distances and one-byte repeats; the output goes through a
// dictionary ring (file mode) or straight into the caller's block (memory
// mode), which is then the history as well.
//
// Memory: the record LzmaState, in uninitialised data: the probabilities,
// SFX_LZMA_PROBS_COUNT 16-bit cells (28,270 bytes), and a few words of
// state; in file mode the dictionary ring, from the caller, of
// min(max(dictionary size, 4 KiB), entry size) bytes but at least 4 KiB.
// Nothing else, whatever the stream.
#include "codec/lzma.h"

#include <string.h>

LzmaStateRecord LzmaState;

enum {
  RC_TOP = 1u << 24,  // below this the range takes in one more byte
  PROB_BITS = 11,     // probabilities are fractions of 2048
  PROB_INIT = 1 << (PROB_BITS - 1),
  PROB_SHIFT = 5,  // the adaptation rate: 1/32 of the distance to 0 or 2048
  PROB_TOWARDS_ZERO = (1 << PROB_BITS) - (1 << PROB_SHIFT) + 1,  // see DecodeBitSelect
  STATES = 12,
  POS_STATES_MAX = 16,  // pb up to 4
  LIT_STATES = 7,       // states below this follow a literal
  MATCH_LEN_MIN = 2,
  LEN_LOW_SYMBOLS = 8,  // lengths 2-9 (low), 10-17 (mid), 18-273 (high)
  LEN_HIGH_BITS = 8,
  DIST_SLOT_BITS = 6,
  DIST_LEN_STATES = 4,   // the distance slot's context: length 2, 3, 4, 5 and more
  DIST_MODEL_START = 4,  // slots below are distances 0-3 themselves
  DIST_MODEL_END = 14,   // slots from here code their low 4 bits with the align coder
  ALIGN_BITS = 4,

  // One length coder: the two choice bits, then 8-symbol low and mid trees
  // per position state, then one 256-symbol high tree.
  LEN_CHOICE = 0,
  LEN_CHOICE2 = 1,
  LEN_LOW = 2,
  LEN_MID = LEN_LOW + POS_STATES_MAX * LEN_LOW_SYMBOLS,
  LEN_HIGH = LEN_MID + POS_STATES_MAX * LEN_LOW_SYMBOLS,
  LEN_PROBS = LEN_HIGH + (1 << LEN_HIGH_BITS),

  // The table of probabilities, in this order.
  P_IS_MATCH = 0,  // [state][pos state]
  P_IS_REP = P_IS_MATCH + STATES * POS_STATES_MAX,
  P_IS_REP_G0 = P_IS_REP + STATES,
  P_IS_REP_G1 = P_IS_REP_G0 + STATES,
  P_IS_REP_G2 = P_IS_REP_G1 + STATES,
  P_IS_REP0_LONG = P_IS_REP_G2 + STATES,                   // [state][pos state]
  P_DIST_SLOT = P_IS_REP0_LONG + STATES * POS_STATES_MAX,  // [length state][64]
  // Reverse trees of the slots 4 to 13, each at (its base distance - slot),
  // indexed from 1: the highest index is 96 - 13 + 31 = 114.
  P_DIST_SPECIAL = P_DIST_SLOT + (DIST_LEN_STATES << DIST_SLOT_BITS),
  P_ALIGN = P_DIST_SPECIAL + 115,
  P_LEN = P_ALIGN + (1 << ALIGN_BITS),
  P_REP_LEN = P_LEN + LEN_PROBS,
  P_LITERAL = P_REP_LEN + LEN_PROBS,  // [position and previous-byte context][0x300]
};
static_assert((int)P_LITERAL == (int)SFX_LZMA_PROBS_FIXED,
              "the fixed probabilities precede the literals");
static_assert(P_ALIGN - P_DIST_SPECIAL == (3 << 5) - (DIST_MODEL_END - 1) + 31 + 1,
              "slot 13 (base 96, 5 bits) reaches the last of the special trees' cells");

// The 64-bit builds (the tests, the benchmarks, the headless program) decode
// the bits of literals, lengths and distances without a branch, take the
// match copy's fast path in the symbol loop and set the probabilities up by
// block copies; the 32-bit stub, built for size, branches on every bit, goes
// through CopyMatch for every match and fills the table cell by cell.
static const int WIDE_WORDS = sizeof(void*) >= 8;

static const uint32_t END_MARKER = 0xFFFFFFFF;  // the distance (less 1) that ends a stream

// ---------------------------------------------------------------------------
// Input. The range decoder takes bytes from the current piece; when it is
// used up the next comes from the caller (file mode). A source that has run
// dry hands out zeros from ZeroPiece and sets InputDry: the symbol being
// decoded then makes no output and the decode answers 1.

static const unsigned char ZeroPiece[64] = {};  // what a dry source hands out

struct InputPiece {
  const unsigned char* at;
  const unsigned char* end;
};

static InputPiece NextPiece() {
  const unsigned char* piece = 0;
  uint32_t size = LzmaState.Io ? LzmaState.Io->Read(&piece) : 0;
  if (size) {
    LzmaState.InputTaken += size;
    return InputPiece{piece, piece + size};
  }
  LzmaState.InputDry = 1;
  return InputPiece{ZeroPiece, ZeroPiece + sizeof ZeroPiece};
}

struct RangeDecoder {
  uint32_t range;
  uint32_t code;
  const unsigned char* in;
  const unsigned char* end;
};

static inline unsigned TakeByte(RangeDecoder& rc) {
  if (rc.in == rc.end) {
    InputPiece piece = NextPiece();
    rc.in = piece.at;
    rc.end = piece.end;
  }
  return *rc.in++;
}

static inline void Normalize(RangeDecoder& rc) {
  if (rc.range < RC_TOP) {
    rc.range <<= 8;
    rc.code = (rc.code << 8) | TakeByte(rc);
  }
}

// One bit under the probability *prob (of a 0), which then moves towards the
// bit decoded. The code stays below the range: bound splits [0, range).
static inline unsigned DecodeBit(RangeDecoder& rc, uint16_t* prob) {
  uint32_t p = *prob;
  uint32_t bound = (rc.range >> PROB_BITS) * p;
  unsigned bit;
  if (rc.code < bound) {
    rc.range = bound;
    *prob = (uint16_t)(p + (((1u << PROB_BITS) - p) >> PROB_SHIFT));
    bit = 0;
  } else {
    rc.range -= bound;
    rc.code -= bound;
    *prob = (uint16_t)(p - (p >> PROB_SHIFT));
    bit = 1;
  }
  Normalize(rc);
  return bit;
}

// `count` bits at probability 1/2, highest first. The encoder never makes a
// code equal to the halved range; such data sets *corrupt.
static inline uint32_t DecodeDirectBits(RangeDecoder& rc, unsigned count, unsigned* corrupt) {
  uint32_t value = 0;
  do {
    rc.range >>= 1;
    rc.code -= rc.range;
    uint32_t mask = 0 - (rc.code >> 31);  // all ones when the bit is 0
    rc.code += rc.range & mask;
    *corrupt |= rc.code == rc.range;
    value = (value << 1) + (mask + 1);
    Normalize(rc);
  } while (--count);
  return value;
}

// DecodeBit for bits that pick no path through the code (the bits of
// literals, lengths and distances): both outcomes are worked out and the
// bit selects, without a branch on the bit. Such bits are close to random,
// so a branch on each would often be mispredicted.
static inline unsigned DecodeBitSelect(RangeDecoder& rc, uint16_t* prob) {
  if (!WIDE_WORDS) return DecodeBit(rc, prob);  // smaller
  uint32_t p = *prob;
  uint32_t bound = (rc.range >> PROB_BITS) * p;
  unsigned bit = rc.code >= bound;
  uint32_t mask = 0 - (uint32_t)bit;  // all ones for a 1
  // A 1 keeps [bound, range), a 0 keeps [0, bound).
  rc.code -= bound & mask;
  rc.range = bound + ((rc.range - 2 * bound) & mask);
  // The update of DecodeBit in one expression: a 1 takes p - p / 32; a 0
  // takes p - floor((p - PROB_TOWARDS_ZERO) / 32), which is
  // p + floor((2048 - p) / 32) (the shift of the negative difference
  // rounds down).
  int32_t towards = (int32_t)(PROB_TOWARDS_ZERO & ~mask);
  *prob = (uint16_t)(p - (uint32_t)(((int32_t)p - towards) >> PROB_SHIFT));
  Normalize(rc);
  return bit;
}

// A symbol of `bits` bits through a binary tree of probabilities indexed
// from 1, highest bit first.
static inline unsigned DecodeTree(RangeDecoder& rc, uint16_t* probs, unsigned bits) {
  unsigned m = 1;
  for (unsigned i = 0; i < bits; i++) m = (m << 1) + DecodeBitSelect(rc, probs + m);
  return m - (1u << bits);
}

// The same with the lowest bit first.
static inline unsigned DecodeReverseTree(RangeDecoder& rc, uint16_t* probs, unsigned bits) {
  unsigned m = 1;
  unsigned symbol = 0;
  for (unsigned i = 0; i < bits; i++) {
    unsigned bit = DecodeBitSelect(rc, probs + m);
    m = (m << 1) + bit;
    symbol |= bit << i;
  }
  return symbol;
}

// A match length less MATCH_LEN_MIN (0 to 271) through one length coder.
static inline unsigned DecodeLength(RangeDecoder& rc, uint16_t* probs, unsigned posState) {
  if (!DecodeBit(rc, probs + LEN_CHOICE))
    return DecodeTree(rc, probs + LEN_LOW + posState * LEN_LOW_SYMBOLS, 3);
  if (!DecodeBit(rc, probs + LEN_CHOICE2))
    return LEN_LOW_SYMBOLS + DecodeTree(rc, probs + LEN_MID + posState * LEN_LOW_SYMBOLS, 3);
  return 2 * LEN_LOW_SYMBOLS + DecodeTree(rc, probs + LEN_HIGH, LEN_HIGH_BITS);
}

// A match distance less 1 (END_MARKER for the end marker), for a length
// `len` as DecodeLength gives it. Slot s >= 4 has (s / 2 - 1) bits below its
// two top bits (1, s & 1): coded bit by bit under the slot's own reverse tree
// up to slot 13, above that as direct bits with the last 4 under the align
// coder.
static inline uint32_t DecodeDistance(RangeDecoder& rc, unsigned len, unsigned* corrupt) {
  unsigned lenState = len < DIST_LEN_STATES - 1 ? len : DIST_LEN_STATES - 1;
  unsigned slot =
      DecodeTree(rc, LzmaState.Probs + P_DIST_SLOT + (lenState << DIST_SLOT_BITS), DIST_SLOT_BITS);
  if (slot < DIST_MODEL_START) return slot;
  unsigned lowBits = (slot >> 1) - 1;
  uint32_t distance = (2 | (slot & 1)) << lowBits;
  if (slot < DIST_MODEL_END)
    return distance +
           DecodeReverseTree(rc, LzmaState.Probs + P_DIST_SPECIAL + distance - slot, lowBits);
  distance += DecodeDirectBits(rc, lowBits - ALIGN_BITS, corrupt) << ALIGN_BITS;
  return distance + DecodeReverseTree(rc, LzmaState.Probs + P_ALIGN, ALIGN_BITS);
}

// ---------------------------------------------------------------------------
// Output, through the ring (see LzmaStateRecord).

static inline uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Runs when DictPos reaches DictLimit: passes gathered output to the sink,
// wraps a full ring and sets the next limit. Answers how many bytes the
// entry still has to make (0: the declared size is reached, and DictLimit
// is DictPos).
static uint32_t SettleOutput() {
  uint32_t made = LzmaState.DictBase + LzmaState.DictPos;
  if (LzmaState.Io && (LzmaState.DictPos == LzmaState.DictSize ||
                       LzmaState.DictPos - LzmaState.DictFlushed >= SFX_LZMA_FLUSH_SIZE ||
                       made == LzmaState.OutputEnd)) {
    if (LzmaState.DictPos != LzmaState.DictFlushed)
      LzmaState.Io->Write(LzmaState.Dict + LzmaState.DictFlushed,
                          LzmaState.DictPos - LzmaState.DictFlushed);
    LzmaState.DictFlushed = LzmaState.DictPos;
  }
  uint32_t left = LzmaState.OutputEnd - made;
  if (LzmaState.DictPos == LzmaState.DictSize && left) {
    LzmaState.DictBase += LzmaState.DictSize;
    LzmaState.DictPos = LzmaState.DictFlushed = 0;
  }
  uint32_t room = LzmaState.DictSize - LzmaState.DictPos;
  if (LzmaState.Io)
    room = Smaller(room, LzmaState.DictFlushed + SFX_LZMA_FLUSH_SIZE - LzmaState.DictPos);
  LzmaState.DictLimit = LzmaState.DictPos + Smaller(room, left);
  return left;
}

// ---------------------------------------------------------------------------
// The stream.

// One literal byte: the tree of 256 under the coder for this position and
// the previous byte. Right after a match, while its bits agree with the
// byte at the last distance (`matchByte`), they are decoded under a second
// and third set of that coder's probabilities.
//
// The matched form runs all eight bits through one loop: `offset` is 0x100
// while the bits agree and 0 from the first that differs, so the cell is
// probs[0x100 + matchBit * 0x100 + symbol] as long as they agree and
// probs[symbol] after, with no branch on the bits.
static inline unsigned DecodeLiteral(RangeDecoder& rc, uint16_t* probs, int afterMatch,
                                     unsigned matchByte) {
  unsigned symbol = 1;
  if (afterMatch) {
    unsigned offset = 0x100;
    do {
      matchByte <<= 1;
      unsigned matchBit = matchByte & offset;
      unsigned bit = DecodeBitSelect(rc, probs + offset + matchBit + symbol);
      symbol = (symbol << 1) | bit;
      offset &= bit ? matchByte : ~matchByte;
    } while (symbol < 0x100);
  } else if (WIDE_WORDS) {
    // Always eight bits: unrolled, the bits follow one another with no
    // loop test between them.
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) symbol = (symbol << 1) | DecodeBitSelect(rc, probs + symbol);
  } else {
    do symbol = (symbol << 1) | DecodeBitSelect(rc, probs + symbol);
    while (symbol < 0x100);
  }
  return symbol & 0xFF;
}

// Index of the byte `distance` + 1 behind `pos` in a ring of `size` bytes.
static inline uint32_t BackIndex(uint32_t pos, uint32_t distance, uint32_t size) {
  return pos > distance ? pos - distance - 1 : pos + size - distance - 1;
}

// Copies `len` bytes from `distance` + 1 back; answers 1 when the declared
// size comes first.
static int CopyMatch(uint32_t distance, uint32_t len) {
  uint32_t pos = LzmaState.DictPos;
  for (;;) {
    uint32_t from = BackIndex(pos, distance, LzmaState.DictSize);
    uint32_t piece = Smaller(Smaller(len, LzmaState.DictLimit - pos), LzmaState.DictSize - from);
    unsigned char* out = LzmaState.Dict + pos;
    const unsigned char* in = LzmaState.Dict + from;
    // A source behind the output and closer than the piece repeats bytes as
    // they are written; any other piece is copied as it stands (a source at
    // or ahead of the output, across the ring's start, may overlap it).
    if (distance < piece && from < pos) {
      for (uint32_t i = 0; i < piece; i++) out[i] = in[i];
    } else {
      memmove(out, in, piece);
    }
    pos += piece;
    len -= piece;
    if (!len) break;
    if (pos == LzmaState.DictLimit) {
      LzmaState.DictPos = pos;
      if (!SettleOutput()) return 1;
      pos = LzmaState.DictPos;
    }
  }
  LzmaState.DictPos = pos;
  return 0;
}

// The symbols up to the declared size, then the end marker or a clean end.
// The range decoder and the state the loop reads on every symbol live in
// locals: a store into the ring may alias any global, so fields of LzmaState
// would be read again after every byte written. `pos` is the ring index;
// DictPos gets it back wherever the loop leaves, so that
// LzmaState.OutputSize counts every byte made, and `rcOut` the range
// decoder. At the declared size (`ending`) only the end marker may follow.
static __attribute__((noinline)) int DecodeSymbols(RangeDecoder& rcOut, int endMarker) {
  RangeDecoder rc = rcOut;
  uint16_t* const probs = LzmaState.Probs;
  unsigned char* const dict = LzmaState.Dict;
  const uint32_t dictSize = LzmaState.DictSize;
  const uint32_t posStateMask = LzmaState.PosStateMask;
  const uint32_t literalPosMask = LzmaState.LiteralPosMask;
  const unsigned lc = LzmaState.LiteralContextBits;
  uint32_t pos = LzmaState.DictPos;
  uint32_t limit = LzmaState.DictLimit;
  uint32_t base = LzmaState.DictBase;
  unsigned state = 0;
  uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;  // the latest distances, less 1
  unsigned prevByte = 0;
  unsigned corrupt = 0;
  int ending = 0;
  int result = 1;
  for (;;) {
    if (pos == limit) {
      LzmaState.DictPos = pos;
      if (!SettleOutput()) {
        // The declared size is reached. Without a promised marker a clean
        // range coder ends the stream; else the next symbol must be the
        // marker.
        if (!endMarker && !rc.code) break;
        ending = 1;
      }
      pos = LzmaState.DictPos;
      limit = LzmaState.DictLimit;
      base = LzmaState.DictBase;
    }
    uint32_t made = base + pos;
    unsigned posState = made & posStateMask;
    if (!DecodeBit(rc, probs + P_IS_MATCH + (state << 4) + posState)) {
      uint16_t* literal =
          probs + P_LITERAL +
          SFX_LZMA_LITERAL_PROBS * (((made & literalPosMask) << lc) + (prevByte >> (8 - lc)));
      unsigned matchByte = state >= LIT_STATES ? dict[BackIndex(pos, rep0, dictSize)] : 0;
      prevByte = DecodeLiteral(rc, literal, state >= LIT_STATES, matchByte);
      if (ending || LzmaState.InputDry) goto done;
      dict[pos++] = (unsigned char)prevByte;
      state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
      continue;
    }
    uint16_t* lengthProbs = probs + P_LEN;  // the match's length coder, or the repeat's
    int isRep = DecodeBit(rc, probs + P_IS_REP + state);
    if (isRep) {
      if (!made || ending) goto done;  // nothing to repeat yet, or past the end
      if (!DecodeBit(rc, probs + P_IS_REP_G0 + state)) {
        if (!DecodeBit(rc, probs + P_IS_REP0_LONG + (state << 4) + posState)) {
          state = state < LIT_STATES ? 9 : 11;  // one byte at the latest distance
          if (LzmaState.InputDry) goto done;
          prevByte = dict[BackIndex(pos, rep0, dictSize)];
          dict[pos++] = (unsigned char)prevByte;
          continue;
        }
      } else {
        uint32_t distance;
        if (!DecodeBit(rc, probs + P_IS_REP_G1 + state)) {
          distance = rep1;
        } else {
          if (!DecodeBit(rc, probs + P_IS_REP_G2 + state)) {
            distance = rep2;
          } else {
            distance = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = distance;
      }
      lengthProbs = probs + P_REP_LEN;
    }
    // One call of the length decoder for both kinds, so that it is inlined
    // once and the range decoder stays in registers.
    unsigned len = DecodeLength(rc, lengthProbs, posState);
    if (isRep) {
      state = state < LIT_STATES ? 8 : 11;
    } else {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      state = state < LIT_STATES ? 7 : 10;
      rep0 = DecodeDistance(rc, len, &corrupt);
      // The end marker lands here too: right only at the declared size.
      if (ending || corrupt || rep0 >= made || rep0 >= LzmaState.DictionaryLimit) {
        if (ending && !corrupt && rep0 == END_MARKER) result = LzmaState.InputDry || rc.code;
        goto done;
      }
    }
    if (LzmaState.InputDry) goto done;
    uint32_t length = len + MATCH_LEN_MIN;
    uint32_t from = BackIndex(pos, rep0, dictSize);
    if (WIDE_WORDS && length <= limit - pos && length <= dictSize - from) {
      // The common match: it neither reaches the next settling point nor
      // runs over the ring's end. A source that ends before the output
      // starts is copied as a block; any other is copied forwards byte by
      // byte, which repeats a source closer than the length as it is
      // written (one ahead of the output, the ring's older part, stays
      // ahead of it).
      unsigned char* out = dict + pos;
      const unsigned char* in = dict + from;
      if (from < pos && rep0 + 1 >= length) {
        memcpy(out, in, length);
      } else {
        for (uint32_t i = 0; i < length; i++) out[i] = in[i];
      }
      pos += length;
      prevByte = out[length - 1];
      continue;
    }
    LzmaState.DictPos = pos;
    if (CopyMatch(rep0, length)) {
      pos = LzmaState.DictPos;
      goto done;
    }
    pos = LzmaState.DictPos;
    limit = LzmaState.DictLimit;
    base = LzmaState.DictBase;
    prevByte = dict[pos - 1];  // a match ends at least one byte into the ring
  }
  result = LzmaState.InputDry;  // the clean end: the code is 0
done:
  LzmaState.DictPos = pos;
  rcOut = rc;
  return result;
}

// Reads the header and the first five range-coder bytes and sets the
// decoder up. Answers 0, or the result that ends the decode.
static int BeginStream(RangeDecoder& rc, uint32_t* dictionarySize) {
  unsigned char header[SFX_LZMA_HEADER_SIZE];
  for (unsigned i = 0; i < SFX_LZMA_HEADER_SIZE; i++) header[i] = (unsigned char)TakeByte(rc);
  if (LzmaState.InputDry) return 1;
  // Bytes 0 and 1 are the writer's version, which does not matter here.
  if (header[2] != SFX_LZMA_PROPS_SIZE || header[3] != 0) return 2;
  unsigned props = header[4];
  if (props >= SFX_LZMA_PROPS_MAX) return 1;
  LzmaState.LiteralContextBits = props % 9;
  unsigned lp = props / 9 % 5;
  unsigned pb = props / 45;
  if (LzmaState.LiteralContextBits + lp > SFX_LZMA_LCLP_MAX) return 2;
  LzmaState.LiteralPosMask = (1u << lp) - 1;
  LzmaState.PosStateMask = (1u << pb) - 1;
  uint32_t size = (uint32_t)header[5] | (uint32_t)header[6] << 8 | (uint32_t)header[7] << 16 |
                  (uint32_t)header[8] << 24;
  LzmaState.DictionaryLimit = size < SFX_LZMA_DICT_MIN ? (uint32_t)SFX_LZMA_DICT_MIN : size;
  *dictionarySize = LzmaState.DictionaryLimit;

  uint32_t count =
      SFX_LZMA_PROBS_FIXED + (SFX_LZMA_LITERAL_PROBS << (LzmaState.LiteralContextBits + lp));
  // Every cell starts at 1/2. The 64-bit builds double a filled run, a few
  // block copies per entry rather than a store per cell (an archive of
  // many small files sets the table up once for each); the stub keeps the
  // smaller loop.
  if (WIDE_WORDS) {
    LzmaState.Probs[0] = PROB_INIT;
    for (uint32_t filled = 1; filled < count; filled *= 2)
      memcpy(LzmaState.Probs + filled, LzmaState.Probs,
             Smaller(filled, count - filled) * sizeof LzmaState.Probs[0]);
  } else {
    for (uint32_t i = 0; i < count; i++) LzmaState.Probs[i] = PROB_INIT;
  }
  // The encoder's first byte is always 0, and the code starts below the range.
  unsigned first = TakeByte(rc);
  rc.range = 0xFFFFFFFF;
  rc.code = 0;
  for (int i = 0; i < 4; i++) rc.code = (rc.code << 8) | TakeByte(rc);
  if (LzmaState.InputDry || first != 0 || rc.code == rc.range) return 1;
  return 0;
}

static void ResetDecoder(const LzmaIo* io, uint32_t unpackedSize) {
  LzmaState.Io = io;
  LzmaState.InputDry = 0;
  LzmaState.InputTaken = 0;
  LzmaState.Dict = 0;
  LzmaState.DictSize = LzmaState.DictPos = LzmaState.DictBase = LzmaState.DictFlushed =
      LzmaState.DictLimit = 0;
  LzmaState.OutputEnd = unpackedSize;
}

static void EndDecode(const RangeDecoder& rc) {
  LzmaState.InputUsed =
      LzmaState.InputDry ? LzmaState.InputTaken : LzmaState.InputTaken - (uint32_t)(rc.end - rc.in);
  LzmaState.OutputSize = LzmaState.DictBase + LzmaState.DictPos;
}

int LzmaDecode(const LzmaIo* io, uint32_t unpackedSize, int endMarker) {
  ResetDecoder(io, unpackedSize);
  RangeDecoder rc = {0, 0, 0, 0};
  uint32_t dictionarySize;
  int result = BeginStream(rc, &dictionarySize);
  if (!result) {
    // The ring needs to hold no more than the entry: no distance reaches
    // further back than its first byte.
    uint32_t size = Smaller(dictionarySize, unpackedSize);
    LzmaState.DictSize = size < SFX_LZMA_DICT_MIN ? (uint32_t)SFX_LZMA_DICT_MIN : size;
    LzmaState.Dict = LzmaState.HeldDictionary = io->TakeDictionary(LzmaState.DictSize);
    if (!LzmaState.Dict) result = 2;
  }
  if (!result) {
    SettleOutput();
    result = DecodeSymbols(rc, endMarker);
  }
  EndDecode(rc);
  LzmaReleaseDictionary();
  LzmaState.Dict = 0;
  return result;
}

int LzmaInMemory(const unsigned char* source, uint32_t size, unsigned char* destination,
                 uint32_t capacity, uint32_t unpackedSize, int endMarker) {
  ResetDecoder(0, unpackedSize);
  RangeDecoder rc = {0, 0, source, source + size};
  LzmaState.InputTaken = size;
  uint32_t dictionarySize;
  int result = BeginStream(rc, &dictionarySize);
  if (!result && unpackedSize > capacity) result = 1;
  if (!result) {
    LzmaState.Dict = destination;
    LzmaState.DictSize = unpackedSize;
    SettleOutput();
    result = DecodeSymbols(rc, endMarker);
  }
  EndDecode(rc);
  LzmaState.Dict = 0;
  return result;
}

void LzmaReleaseDictionary() {
  if (LzmaState.HeldDictionary) LzmaState.Io->ReleaseDictionary(LzmaState.HeldDictionary);
  LzmaState.HeldDictionary = 0;
}
