// Huffman table builder. A canonical code (RFC 1951, 3.2.2) is given by its
// code lengths alone; the builder walks the codes in canonical order and
// stores each one in every slot whose index starts with the code's bits, so
// decoding is one lookup per level and never compares codes.
#include "codec/huffman.h"

#include <string.h>

#include "codec/inflate_io.h"

// Tables come from one static arena: every table of a block is built after
// the block header and released when the block ends, so the tables in use
// always form a few runs at the bottom of the arena, and the arena is empty
// again whenever no chain is alive.
//
// Size: the largest first-level table has 2^15 slots (an incomplete set of
// 14- and 15-bit codes, which is built before it is refused), and it can sit
// next to a complete literal/length tree of at most a few thousand slots;
// 2^17 slots leave ample room.
enum { HUFF_ARENA_SLOTS = 1 << 17 };
static HuffEntry HuffArena[HUFF_ARENA_SLOTS];
static uint32_t HuffArenaTop;  // first free slot
static int HuffLiveChains;     // chains built and not yet released

// Takes a table of `slots` slots plus its header, or none. The header is
// zero-filled; the slots too when `zero` is set, else they hold whatever the
// arena held (the builder fills every slot the decoder can reach).
static HuffEntry* AllocHuffTable(uint32_t slots, bool zero) {
  if (slots + 1 > HUFF_ARENA_SLOTS - HuffArenaTop) return 0;
  HuffEntry* header = HuffArena + HuffArenaTop;
  HuffArenaTop += slots + 1;
  memset(header, 0, (zero ? slots + 1 : 1) * sizeof(HuffEntry));
  return header;
}

void ResetHuffTables() {
  HuffArenaTop = 0;
  HuffLiveChains = 0;
}

int FreeHuffTables(HuffEntry* table) {
  if (!table) return 0;
  // Every table of the chain lives in the arena; walking the chain keeps the
  // headers honest, and the space comes back once no chain is alive.
  while (table) {
    HuffEntry* header = table - 1;
    table = header->Next;
    header->Next = 0;
  }
  if (HuffLiveChains > 0 && --HuffLiveChains == 0) HuffArenaTop = 0;
  return 0;
}

// Kraft check: answers how many codes of the longest length are left
// unused by a set with lengthCount[n] codes of length n, or -1 when the set
// uses more codes than exist (over-subscribed).
static int UnusedCodes(const unsigned* lengthCount, int minLength, int maxLength) {
  int unused = 1 << minLength;
  for (int length = minLength;; length++) {
    unused -= (int)lengthCount[length];
    if (unused < 0) return -1;
    if (length == maxLength) return unused;
    unused <<= 1;
  }
}

// Puts the symbols that have a code into sorted[] by code length, ascending
// symbol order within a length: the canonical order of the codes. Answers
// how many there are.
static unsigned SortByLength(const uint16_t* lengths, unsigned count, const unsigned* lengthCount,
                             uint16_t* sorted) {
  unsigned offsets[HUFF_MAX_LENGTH + 2];
  offsets[1] = 0;
  for (int length = 1; length <= HUFF_MAX_LENGTH; length++)
    offsets[length + 1] = offsets[length] + lengthCount[length];
  unsigned codes = 0;
  for (unsigned sym = 0; sym < count; sym++) {
    if (lengths[sym]) {
      sorted[offsets[lengths[sym]]++] = (uint16_t)sym;
      codes++;
    }
  }
  return codes;
}

// The first level is filled by doubling on 64-bit targets; the 32-bit stub
// replicates each code as at the other levels, which is smaller.
static const bool FIRST_BY_DOUBLING = sizeof(void*) == 8;

// Doubles the first `*filled` slots of `table` until they are `slots`: a
// code of n bits stands in every slot whose low n bits are its own, so the
// slots of the codes placed so far repeat every *filled slots.
static void DoubleSlots(HuffEntry* table, unsigned* filled, unsigned slots) {
  for (; *filled < slots; *filled *= 2) memcpy(table + *filled, table, *filled * sizeof *table);
}

int BuildHuffTable(const uint16_t* lengths, unsigned count, unsigned simple, const uint16_t* base,
                   const uint16_t* extra, HuffEntry** table, int* widthBits, uint16_t* sorted) {
  unsigned lengthCount[HUFF_MAX_LENGTH + 1];
  uint16_t ownSorted[HUFF_MAX_SYMBOLS + 1];
  if (!sorted) sorted = ownSorted;
  HuffEntry* levelTable[HUFF_MAX_LENGTH];
  unsigned levelPrefix[HUFF_MAX_LENGTH];

  *table = 0;
  memset(lengthCount, 0, sizeof lengthCount);
  for (unsigned sym = 0; sym < count; sym++) lengthCount[lengths[sym]]++;
  if (lengthCount[0] == count) {
    sorted[0] = HUFF_NO_SYMBOL;
    *widthBits = 0;
    return 0;
  }

  int minLength = 1;
  while (!lengthCount[minLength]) minLength++;
  int maxLength = HUFF_MAX_LENGTH;
  while (!lengthCount[maxLength]) maxLength--;
  int lookupBits = *widthBits;  // index width of a level
  if (lookupBits < minLength) lookupBits = minLength;
  if (lookupBits > maxLength) lookupBits = maxLength;
  *widthBits = lookupBits;

  int unusedCodes = UnusedCodes(lengthCount, minLength, maxLength);
  if (unusedCodes < 0) return 2;
  // Codes left free at the longest length are walked like real ones and
  // become Op 99 slots.
  lengthCount[maxLength] += (unsigned)unusedCodes;
  unsigned realCodes = SortByLength(lengths, count, lengthCount, sorted);
  sorted[realCodes] = HUFF_NO_SYMBOL;

  // Walk all codes. `code` holds the current code bit-reversed: the first
  // bit of the code is bit 0, as it arrives from the input, so it can index
  // a table directly. `level` is the depth of the table in use (-1 before
  // the first), `bitsAbove` the number of code bits consumed by the levels
  // above it (-lookupBits before the first table).
  uint32_t arenaStart = HuffArenaTop;
  HuffEntry* first = 0;
  HuffEntry* lastHeader = 0;
  HuffEntry* current = 0;
  unsigned currentSlots = 0;
  int level = -1;
  int bitsAbove = -lookupBits;
  unsigned code = 0;
  unsigned codeIndex = 0;  // into sorted[]
  // The first level is filled by doubling (its codes come first, shortest
  // first): its first `firstFilled` slots are final for the codes so far.
  unsigned firstFilled = 1;
  unsigned firstSlots = 0;
  for (int length = minLength; length <= maxLength; length++) {
    unsigned left = lengthCount[length];  // codes of this length, this one included
    for (; left; left--) {
      // Open levels until the table in use covers `length` bits.
      while (length > bitsAbove + lookupBits) {
        level++;
        bitsAbove += lookupBits;
        int limit = maxLength - bitsAbove;
        if (limit > lookupBits) limit = lookupBits;
        int tableBits = length - bitsAbove;
        unsigned spare = 1u << tableBits;
        if (spare > left) {
          // Too few codes of this length to fill the table: widen it while
          // the longer codes would fill the extra space. The width is raised
          // before it is compared with the limit, so a table that starts at
          // the limit gets one bit more (the fixed literal/length set thus
          // gets a first-level table of 256 slots, of which the decoder only
          // reaches the first 128 with its 7-bit index).
          spare -= left;
          int longer = length;
          while (++tableBits < limit) {
            spare <<= 1;
            if (spare <= lengthCount[++longer]) break;
            spare -= lengthCount[longer];
          }
        }
        currentSlots = 1u << tableBits;
        // Codes fill every slot of a table, and a link the one slot of its
        // prefix, except in a sub-table widened past the limit: a link there
        // leaves the slots that repeat its prefix in the wider index empty
        // (zero: no code ends there). The first level's slots past its index
        // width are never read.
        HuffEntry* header = AllocHuffTable(currentSlots, level && tableBits > limit);
        if (!header) {
          // Give back this call's tables (they are contiguous at the top).
          HuffArenaTop = arenaStart;
          InflateOutOfMemory();
        }
        current = header + 1;
        if (lastHeader)
          lastHeader->Next = current;
        else
          first = current;
        lastHeader = header;
        levelTable[level] = current;
        if (!level) firstSlots = currentSlots;
        // The first level is complete before its first link goes in.
        if (FIRST_BY_DOUBLING && level == 1) DoubleSlots(levelTable[0], &firstFilled, firstSlots);
        if (level) {
          // Link from the level above: its slot is indexed by the code bits
          // that the level above consumes.
          levelPrefix[level] = code;
          HuffEntry link;
          link.Op = (uint8_t)(16 + tableBits);
          link.Bits = (uint8_t)lookupBits;
          link.Next = current;
          levelTable[level - 1][code >> (bitsAbove - lookupBits)] = link;
        } else {
          levelPrefix[0] = 0;
        }
      }

      HuffEntry entry;
      entry.Next = 0;
      entry.Bits = (uint8_t)(length - bitsAbove);
      if (codeIndex >= realCodes) {
        entry.Op = HUFF_OP_INVALID;
      } else {
        unsigned sym = sorted[codeIndex];
        if (sym < simple) {
          entry.Op = sym < 256 ? HUFF_OP_LITERAL : HUFF_OP_END;
          entry.Value = (uint16_t)sym;
        } else {
          entry.Op = (uint8_t)(extra[sym - simple] & 0xFF);
          entry.Value = base[sym - simple];
        }
      }
      codeIndex++;

      if (FIRST_BY_DOUBLING && !level) {
        DoubleSlots(current, &firstFilled, 1u << length);
        current[code] = entry;
      } else {
        // Replicate into every slot whose low (length - bitsAbove) bits are
        // this code's.
        unsigned step = 1u << (length - bitsAbove);
        for (unsigned slot = code >> bitsAbove; slot < currentSlots; slot += step)
          current[slot] = entry;
      }

      code = NextReversedCode(code, length);

      // Leave the levels whose prefix is finished.
      while ((code & ((1u << bitsAbove) - 1)) != levelPrefix[level]) {
        level--;
        bitsAbove -= lookupBits;
      }
    }
  }

  if (FIRST_BY_DOUBLING) DoubleSlots(levelTable[0], &firstFilled, firstSlots);
  *table = first;
  HuffLiveChains++;
  return (unusedCodes != 0 && maxLength != 1) ? 1 : 0;
}
