// The LZMA decoder of ZIP method 14: one entry's data at a time (a 4-byte
// header, the 5 property bytes, the range-coded stream), from a caller's
// read function through a dictionary ring to a caller's write function, or
// from one block in memory into another. It knows nothing of files, archives
// or encryption.
#ifndef SFX_CODEC_LZMA_H
#define SFX_CODEC_LZMA_H

#include <stdint.h>

enum {
  SFX_LZMA_HEADER_SIZE = 9,     // writer's version (2 bytes), properties size (2), properties (5)
  SFX_LZMA_PROPS_SIZE = 5,      // the properties size the header must give
  SFX_LZMA_PROPS_MAX = 225,     // the lc/lp/pb byte is (pb * 5 + lp) * 9 + lc, below 9 * 5 * 5
  SFX_LZMA_DICT_MIN = 4096,     // a smaller dictionary size counts as this
  SFX_LZMA_LCLP_MAX = 4,        // the most literal context and position bits (lc + lp) taken
  SFX_LZMA_PROBS_FIXED = 1847,  // probabilities besides the literal coders
  SFX_LZMA_LITERAL_PROBS = 0x300,  // probabilities of one literal coder
  // The whole table for lc + lp = SFX_LZMA_LCLP_MAX: 14,135 16-bit probabilities,
  // 28,270 bytes in the image's uninitialised data.
  SFX_LZMA_PROBS_COUNT = SFX_LZMA_PROBS_FIXED + (SFX_LZMA_LITERAL_PROBS << SFX_LZMA_LCLP_MAX),
  SFX_LZMA_FLUSH_SIZE = 65536,  // most output held in the dictionary before the sink has it
};

// What a decode in file mode reads from and writes to. Every function is the
// caller's.
struct LzmaIo {
  // Sets *piece to the next piece of the entry's compressed data and answers
  // its size, or answers 0 when the data is used up. The piece stays valid
  // until the next call.
  uint32_t (*Read)(const unsigned char** piece);
  // Takes the next `count` decoded bytes, in order; the sink of the program
  // (meter, CRC, output file, abort polling). It may leave by the abort
  // point: LzmaReleaseDictionary then gives the dictionary back.
  void (*Write)(const unsigned char* data, uint32_t count);
  // Answers a block of `size` bytes for the dictionary, or 0 when there is
  // no memory for it; its contents need not be cleared.
  unsigned char* (*TakeDictionary)(uint32_t size);
  void (*ReleaseDictionary)(unsigned char* block);
};

// Results of LzmaDecode and LzmaInMemory:
//   0  decoded: exactly `unpackedSize` bytes came out, followed by the end
//      marker where `endMarker` promised one (without the promise a marker
//      right there is taken too), and the range coder ended clean
//   1  bad data: the data ended early, a properties byte of 225 or more, a
//      first range-coder byte other than 0, a distance beyond the bytes this
//      entry has produced or beyond its dictionary, output past
//      `unpackedSize` (a literal or a match that runs over it), an end
//      marker before it, no end marker where one was promised, a range coder
//      that does not end clean; in memory mode also an `unpackedSize` above
//      the destination's capacity
//   2  not decodable here: a properties size other than 5, lc + lp above
//      SFX_LZMA_LCLP_MAX (the format allows up to 12, at up to 6 MiB of
//      probabilities), or no memory for the dictionary
//
// File mode. The dictionary is a ring of the declared dictionary size (at
// least SFX_LZMA_DICT_MIN), but no larger than the entry (and at least
// SFX_LZMA_DICT_MIN again), taken through io->TakeDictionary after the header
// and given back before the answer. Output goes to io->Write whenever
// SFX_LZMA_FLUSH_SIZE bytes have gathered or the ring is full, and at the
// entry's end; nothing past `unpackedSize` is ever passed on, and on bad
// data the bytes before the fault may have been. Every symbol makes output,
// so the sink is called at least once per SFX_LZMA_FLUSH_SIZE bytes however
// the input runs.
int LzmaDecode(const LzmaIo* io, uint32_t unpackedSize, int endMarker);

// Memory mode: decodes the whole entry data of `size` bytes at `source` into
// the block of `capacity` bytes at `destination`, which is the dictionary
// too. Neither reads past the source nor writes past `unpackedSize` bytes.
int LzmaInMemory(const unsigned char* source, uint32_t size, unsigned char* destination,
                 uint32_t capacity, uint32_t unpackedSize, int endMarker);

// The decoder's process-wide state: one entry at a time, so one record.
// Written only by the decoder's routines (lzma.cpp), and started afresh by
// every LzmaDecode and LzmaInMemory; the rest of the program and the tests
// read it.
struct LzmaStateRecord {
  // The probabilities (first: the largest table; only the literal coders
  // that lc + lp asks for are set up).
  uint16_t Probs[SFX_LZMA_PROBS_COUNT];

  // The input: the caller's functions (0 in memory mode), whether the
  // source has run dry (the symbol being decoded then makes no output and
  // the decode answers 1), and the bytes in the pieces handed out so far.
  const LzmaIo* Io;
  int InputDry;
  uint32_t InputTaken;

  // The output ring Dict[0, DictSize) holds the history; DictPos is where
  // the next byte goes and DictBase counts the bytes made before the ring's
  // index 0, so the entry has made DictBase + DictPos bytes. DictFlushed is
  // the ring index up to which the sink has the bytes, DictLimit the one at
  // which the output must be settled next, OutputEnd the entry's declared
  // size. In memory mode the ring is the caller's block of exactly the
  // entry's size and never wraps.
  unsigned char* Dict;
  uint32_t DictSize;
  uint32_t DictPos;
  uint32_t DictBase;
  uint32_t DictFlushed;
  uint32_t DictLimit;
  uint32_t OutputEnd;
  unsigned char* HeldDictionary;  // a file-mode ring not given back yet

  // From the header: literal context bits, the literal position and
  // position-state masks, and the dictionary size that distances must stay
  // below.
  unsigned LiteralContextBits;
  uint32_t LiteralPosMask;
  uint32_t PosStateMask;
  uint32_t DictionaryLimit;

  // What the last decode took (the header included) and produced, in bytes.
  uint32_t InputUsed;
  uint32_t OutputSize;
};
extern LzmaStateRecord LzmaState;

// Gives a dictionary back that a decode left held, because its sink left by
// the abort point; does nothing otherwise.
void LzmaReleaseDictionary();

#endif
