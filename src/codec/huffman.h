// Huffman decoding tables for the inflate decoder: a code set given as code
// lengths becomes a first-level lookup table indexed by the next bits of the
// input, with sub-tables for the codes longer than its index width.
#ifndef SFX_CODEC_HUFFMAN_H
#define SFX_CODEC_HUFFMAN_H

#include <stdint.h>

// One table slot.
//
//   +------+------+---------------------------+
//   |  Op  | Bits |   Value  /  Next          |
//   +------+------+---------------------------+
//    8 bits 8 bits  16-bit number or pointer
//
//   Op 0..13  length or distance code: Op extra bits follow, Value is the base
//   Op 15     end of block
//   Op 16     literal byte, in the low 8 bits of Value
//   Op 17..   link: Next is a sub-table of (Op - 16) index bits
//   Op 99     no code ends here (invalid data)
//
// Bits is how many input bits this slot consumes at its level: for a code,
// its length minus the bits consumed by the levels above; for a link, the
// index width of the table that holds the link.
struct HuffEntry {
  uint8_t Op;
  uint8_t Bits;
  union {
    uint16_t Value;
    HuffEntry* Next;
  };
};

enum {
  HUFF_OP_END = 15,
  HUFF_OP_LITERAL = 16,
  HUFF_OP_INVALID = 99,
  HUFF_MAX_SYMBOLS = 288,
  HUFF_MAX_LENGTH = 16,
  HUFF_NO_SYMBOL = 0xFFFF,
};

// The canonical code after `code` among the codes of `length` bits, both
// held bit-reversed (the code's first bit in bit 0, as it arrives from the
// input): one is added at the code's last bit, the carry running towards
// bit 0.
static inline unsigned NextReversedCode(unsigned code, unsigned length) {
  unsigned bit = 1u << (length - 1);
  while (code & bit) {
    code ^= bit;
    bit >>= 1;
  }
  return code ^ bit;
}

// Builds the tables for `count` code lengths (each 0..16; 0 = no code).
// Symbols below `simple` decode as themselves (Op 16 below 256, else 15);
// the others take Op and Value from extra[] and base[] at (symbol - simple).
// *widthBits is the requested first-level index width on entry and the
// width used on return.
// Result: 0  usable tables in *table (none when every length is 0)
//         1  incomplete code set: tables built anyway, the caller frees them
//            (a single one-bit code is accepted with result 0)
//         2  over-subscribed code set: nothing built
// Running out of table memory releases this call's tables and calls
// InflateOutOfMemory, which does not return.
// With `sorted` (room for count + 1 symbols), results 0 and 1 also leave
// there the symbols that have a code in canonical order (by code length,
// then by symbol), then HUFF_NO_SYMBOL.
int BuildHuffTable(const uint16_t* lengths, unsigned count, unsigned simple, const uint16_t* base,
                   const uint16_t* extra, HuffEntry** table, int* widthBits, uint16_t* sorted = 0);

// Releases every table of the chain that starts at `table` (none: nothing).
int FreeHuffTables(HuffEntry* table);

// Forgets every table at once. The decoder calls it at the start of a stream:
// no table can be in use then, but a jump to the abort point in the middle of
// a block may have left the last block's tables behind.
void ResetHuffTables();

#endif
