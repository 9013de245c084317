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

// Takes a zero-filled table of `slots` slots plus its header, or none.
static HuffEntry* AllocHuffTable(uint32_t slots) {
  if (slots + 1 > HUFF_ARENA_SLOTS - HuffArenaTop) return 0;
  HuffEntry* header = HuffArena + HuffArenaTop;
  HuffArenaTop += slots + 1;
  memset(header, 0, (slots + 1) * sizeof(HuffEntry));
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

int BuildHuffTable(const uint16_t* lengths, unsigned count, unsigned simple,
                   const uint16_t* base, const uint16_t* extra,
                   HuffEntry** table, int* widthBits) {
  unsigned lengthCount[HUFF_MAX_LENGTH + 1];
  unsigned offsets[HUFF_MAX_LENGTH + 2];
  uint16_t sorted[HUFF_MAX_SYMBOLS];
  HuffEntry* levelTable[HUFF_MAX_LENGTH];
  unsigned levelBits[HUFF_MAX_LENGTH];

  *table = 0;
  memset(lengthCount, 0, sizeof lengthCount);
  for (unsigned sym = 0; sym < count; sym++) lengthCount[lengths[sym]]++;
  if (lengthCount[0] == count) {
    *widthBits = 0;
    return 0;
  }

  int minLength = 1;
  while (!lengthCount[minLength]) minLength++;
  int maxLength = HUFF_MAX_LENGTH;
  while (!lengthCount[maxLength]) maxLength--;
  int l = *widthBits;  // index width of a level
  if (l < minLength) l = minLength;
  if (l > maxLength) l = maxLength;
  *widthBits = l;

  // Kraft check: y counts the unused codes of the current length. A set that
  // uses more codes than exist is refused; codes left free at the longest
  // length are walked like real ones and become Op 99 slots.
  int y = 1 << minLength;
  for (int k = minLength; k < maxLength; k++) {
    y -= (int)lengthCount[k];
    if (y < 0) return 2;
    y <<= 1;
  }
  y -= (int)lengthCount[maxLength];
  if (y < 0) return 2;
  lengthCount[maxLength] += (unsigned)y;

  // Symbols sorted by code length, ascending symbol order within a length:
  // that is the canonical order of the codes.
  offsets[1] = 0;
  for (int k = 1; k <= HUFF_MAX_LENGTH; k++) offsets[k + 1] = offsets[k] + lengthCount[k];
  unsigned realCodes = 0;
  for (unsigned sym = 0; sym < count; sym++) {
    if (lengths[sym]) {
      sorted[offsets[lengths[sym]]++] = (uint16_t)sym;
      realCodes++;
    }
  }

  // Walk all codes. `code` holds the current code bit-reversed: the first
  // bit of the code is bit 0, as it arrives from the input, so it can index
  // a table directly. `w` is the number of code bits consumed by the levels
  // above the current table (-l before the first table).
  uint32_t arenaStart = HuffArenaTop;
  HuffEntry* first = 0;
  HuffEntry* lastHeader = 0;
  HuffEntry* current = 0;
  unsigned currentSlots = 0;
  int h = -1;
  int w = -l;
  unsigned code = 0;
  unsigned position = 0;  // index into sorted[]
  for (int k = minLength; k <= maxLength; k++) {
    unsigned left = lengthCount[k];  // codes of length k, this one included
    for (; left; left--) {
      // Open levels until the table in use covers k bits.
      while (k > w + l) {
        h++;
        w += l;
        int limit = maxLength - w;
        if (limit > l) limit = l;
        int j = k - w;
        unsigned spare = 1u << j;
        if (spare > left) {
          // Too few codes of length k to fill a k - w bit table: widen it
          // while the longer codes would fill the extra space. The width is
          // raised before it is compared with the limit, so a table that
          // starts at the limit gets one bit more (the fixed literal/length
          // set thus gets a first-level table of 256 slots, of which the
          // decoder only reaches the first 128 with its 7-bit index).
          spare -= left;
          int next = k;
          while (++j < limit) {
            spare <<= 1;
            if (spare <= lengthCount[++next]) break;
            spare -= lengthCount[next];
          }
        }
        currentSlots = 1u << j;
        HuffEntry* header = AllocHuffTable(currentSlots);
        if (!header) {
          // Give back this call's tables (they are contiguous at the top).
          HuffArenaTop = arenaStart;
          InflateOutOfMemory();
        }
        current = header + 1;
        if (lastHeader) lastHeader->Next = current;
        else first = current;
        lastHeader = header;
        levelTable[h] = current;
        if (h) {
          // Link from the level above: its slot is indexed by the code bits
          // that the level above consumes.
          levelBits[h] = code;
          HuffEntry link;
          link.Op = (uint8_t)(16 + j);
          link.Bits = (uint8_t)l;
          link.Next = current;
          levelTable[h - 1][code >> (w - l)] = link;
        } else {
          levelBits[0] = 0;
        }
      }

      HuffEntry entry;
      entry.Next = 0;
      entry.Bits = (uint8_t)(k - w);
      if (position >= realCodes) {
        entry.Op = HUFF_OP_INVALID;
      } else {
        unsigned sym = sorted[position];
        if (sym < simple) {
          entry.Op = sym < 256 ? HUFF_OP_LITERAL : HUFF_OP_END;
          entry.Value = (uint16_t)sym;
        } else {
          entry.Op = (uint8_t)(extra[sym - simple] & 0xFF);
          entry.Value = base[sym - simple];
        }
      }
      position++;

      // Replicate into every slot whose low k - w bits are this code's.
      unsigned step = 1u << (k - w);
      for (unsigned slot = code >> w; slot < currentSlots; slot += step)
        current[slot] = entry;

      // Next code of length k, incremented in reversed bit order.
      unsigned bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      // Leave the levels whose prefix is finished.
      while ((code & ((1u << w) - 1)) != levelBits[h]) {
        h--;
        w -= l;
      }
    }
  }

  *table = first;
  HuffLiveChains++;
  return (y != 0 && maxLength != 1) ? 1 : 0;
}
