// The Huffman table builder: widths, result codes, table shapes and the chain
// of one build, and the failure path when table memory runs out.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "codec/huffman.h"
#include "codec/inflate.h"
#include "platform/headless/headless_control.h"
#include "base/abort.h"

namespace {

struct Built {
  int result;
  int width;
  HuffEntry* table;
};

Built Build(const std::vector<uint16_t>& lengths, int requested, unsigned simple,
            const uint16_t* base = 0, const uint16_t* extra = 0) {
  Built b;
  b.width = requested;
  b.result = BuildHuffTable(lengths.data(), (unsigned)lengths.size(), simple, base, extra, &b.table,
                            &b.width);
  return b;
}

int ChainLength(HuffEntry* table) {
  int count = 0;
  for (; table; table = (table - 1)->Next) count++;
  return count;
}

unsigned Reverse(unsigned code, int length) {
  unsigned r = 0;
  for (int i = 0; i < length; i++) r |= ((code >> i) & 1) << (length - 1 - i);
  return r;
}

std::vector<uint16_t> FixedLiteralLengths() {
  std::vector<uint16_t> l(288);
  for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return l;
}

TEST(HuffmanBuilder, FixedLiteralLengthSet) {
  Built b = Build(FixedLiteralLengths(), 7, 257, LengthBase, LengthExtra);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.width, 7);
  EXPECT_EQ(ChainLength(b.table), 105);
  // The first-level table has 256 slots: the 7-bit codes are replicated into
  // the upper half too, which the decoder never reaches.
  for (unsigned slot = 0; slot < 128; slot++) {
    const HuffEntry& e = b.table[slot];
    if (e.Op > 16) {
      EXPECT_TRUE(e.Op == 17 || e.Op == 18) << slot;  // sub-tables of 2 or 4 slots
      EXPECT_EQ(e.Bits, 7);
    } else {
      EXPECT_EQ(e.Bits, 7);
      EXPECT_EQ(b.table[slot + 128].Op, e.Op) << slot;
      EXPECT_EQ(b.table[slot + 128].Value, e.Value) << slot;
    }
  }
  // End of block is code 0000000; length code 257 (length 3) is 0000001.
  EXPECT_EQ(b.table[0].Op, HUFF_OP_END);
  EXPECT_EQ(b.table[Reverse(1, 7)].Op, 0);
  EXPECT_EQ(b.table[Reverse(1, 7)].Value, 3);
  // Literal 0 is code 00110000: link, then one more bit.
  const HuffEntry& link = b.table[Reverse(0x30, 8) & 0x7F];
  ASSERT_EQ(link.Op, 17);
  const HuffEntry& literal = link.Next[Reverse(0x30, 8) >> 7];
  EXPECT_EQ(literal.Op, HUFF_OP_LITERAL);
  EXPECT_EQ(literal.Value, 0);
  EXPECT_EQ(literal.Bits, 1);
  FreeHuffTables(b.table);
}

TEST(HuffmanBuilder, FixedDistanceSetIsIncompleteWithTwoFreeCodes) {
  Built b = Build(std::vector<uint16_t>(30, 5), 5, 0, DistBase, DistExtra);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.width, 5);
  EXPECT_EQ(ChainLength(b.table), 1);
  for (unsigned code = 0; code < 32; code++) {
    const HuffEntry& e = b.table[Reverse(code, 5)];
    EXPECT_EQ(e.Bits, 5);
    if (code >= 30) {
      EXPECT_EQ(e.Op, HUFF_OP_INVALID) << code;
    } else {
      EXPECT_EQ(e.Op, DistExtra[code]) << code;
      EXPECT_EQ(e.Value, DistBase[code]) << code;
    }
  }
  FreeHuffTables(b.table);
}

TEST(HuffmanBuilder, SingleOneBitCodeIsAccepted) {
  std::vector<uint16_t> l(19, 0);
  l[7] = 1;
  Built b = Build(l, 6, 19);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.width, 1);
  EXPECT_EQ(b.table[0].Op, HUFF_OP_LITERAL);
  EXPECT_EQ(b.table[0].Value, 7);
  EXPECT_EQ(b.table[0].Bits, 1);
  EXPECT_EQ(b.table[1].Op, HUFF_OP_INVALID);
  FreeHuffTables(b.table);
}

// The symbols that have a code, left in canonical order (by length, then by
// symbol) and closed by HUFF_NO_SYMBOL: the decoder's packed tables are
// built from this list.
TEST(HuffmanBuilder, SymbolsInCanonicalOrder) {
  struct Case {
    const char* name;
    std::vector<uint16_t> lengths;
    std::vector<uint16_t> order;
  };
  const uint16_t end = HUFF_NO_SYMBOL;
  std::vector<Case> cases = {
      {"RFC 1951 example", {3, 3, 3, 3, 3, 2, 4, 4}, {5, 0, 1, 2, 3, 4, 6, 7, end}},
      {"zero lengths skipped", {0, 2, 0, 1, 2, 0}, {3, 1, 4, end}},
      {"single one-bit code", {0, 0, 1}, {2, end}},
      {"incomplete set", {2, 0, 3, 3}, {0, 2, 3, end}},
      {"no code at all", {0, 0, 0}, {end}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> sorted(c.lengths.size() + 1, 0x5555);
    HuffEntry* table;
    int width = 7;
    int result = BuildHuffTable(c.lengths.data(), (unsigned)c.lengths.size(), 0, DistBase,
                                DistExtra, &table, &width, sorted.data());
    ASSERT_LE(result, 1) << c.name;
    sorted.resize(c.order.size());
    EXPECT_EQ(sorted, c.order) << c.name;
    FreeHuffTables(table);
  }
}

TEST(HuffmanBuilder, ResultsAndWidths) {
  struct Case {
    const char* name;
    std::vector<uint16_t> lengths;
    int requested;
    int result;
    int width;
  };
  std::vector<uint16_t> longest8(256, 8);
  std::vector<uint16_t> shortest10(20, 10);
  std::vector<uint16_t> allZero(30, 0);
  std::vector<Case> cases = {
      {"three one-bit codes", {1, 1, 1}, 7, 2, 1},
      {"three two-bit codes", {2, 2, 2}, 7, 1, 2},
      {"complete 1,2,3,3", {1, 2, 3, 3}, 7, 0, 3},
      {"longest code 8, asked 9", longest8, 9, 0, 8},
      {"shortest code 10, asked 9", shortest10, 9, 1, 10},
      {"every length 0", allZero, 9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = Build(c.lengths, c.requested, (unsigned)c.lengths.size());
    EXPECT_EQ(b.result, c.result);
    if (c.result != 2) { EXPECT_EQ(b.width, c.width); }
    if (c.result == 2 || c.width == 0) { EXPECT_EQ(b.table, nullptr); }
    FreeHuffTables(b.table);
  }
  EXPECT_EQ(FreeHuffTables(0), 0);
}

// Every code of a long canonical set decodes to its symbol through the tree,
// with the sub-table levels consuming exactly the code's bits, at the widths
// the decoder asks for. (Tiny widths are another matter: a sub-table that
// starts at its width limit gets one index bit more than the links into the
// level below cover. No complete code set of Deflate meets that at widths
// 6 to 9, and incomplete ones are refused before any decoding.)
TEST(HuffmanBuilder, EveryCodeOfADeepSetDecodes) {
  // Lengths 1..15 once each, and two codes of 15 bits: a complete set.
  std::vector<uint16_t> l;
  for (int i = 1; i <= 15; i++) l.push_back((uint16_t)i);
  l.push_back(15);
  for (int requested : {6, 7, 9}) {
    SCOPED_TRACE(requested);
    Built b = Build(l, requested, (unsigned)l.size());
    ASSERT_EQ(b.result, 0);
    unsigned code = 0;
    int previous = 0;
    for (size_t sym = 0; sym < l.size(); sym++) {
      code <<= (l[sym] - previous);
      previous = l[sym];
      unsigned bits = Reverse(code, l[sym]);  // as it arrives from the input
      const HuffEntry* e = b.table + (bits & MaskBits[b.width]);
      int used = 0;
      while (e->Op > 16) {
        ASSERT_NE(e->Op, HUFF_OP_INVALID);
        used += e->Bits;
        e = e->Next + ((bits >> used) & MaskBits[e->Op - 16]);
      }
      EXPECT_EQ(e->Value, sym);
      EXPECT_EQ(used + e->Bits, l[sym]);
      code++;
    }
    FreeHuffTables(b.table);
  }
}

TEST(HuffmanBuilder, RunningOutOfTableMemoryIsFatal) {
  HeadlessReset();
  HeadlessQueueAnswer("OK");
  // An incomplete set of 15-bit codes gets a first-level table of 2^15
  // slots (the free codes fill it); built again and again without being
  // released, the tables soon no longer fit.
  std::vector<uint16_t> l(20, 15);
  ResetHuffTables();
  std::vector<HuffEntry*> built;
  volatile int jumped = 0;
  if (SFX_SETJMP(BaseState.AbortPoint)) {
    jumped = 1;
  } else {
    for (int i = 0; i < 64; i++) {
      Built b = Build(l, 9, 20);
      ASSERT_EQ(b.result, 1);
      built.push_back(b.table);
    }
  }
  EXPECT_EQ(jumped, 1);
  EXPECT_EQ(BaseState.AbortCode, ABORT_FAILED);
  ASSERT_GE(HeadlessTranscriptCount(), 1);
  EXPECT_NE(std::string(HeadlessTranscriptLine(HeadlessTranscriptCount() - 1))
                .find("text=\"not enough memory\""),
            std::string::npos);
  // The failed build gave its own tables back; once the others are released
  // the whole arena is free again.
  ASSERT_FALSE(built.empty());
  for (HuffEntry* table : built) FreeHuffTables(table);
  for (size_t i = 0; i < built.size(); i++) {
    Built b = Build(l, 9, 20);
    EXPECT_EQ(b.result, 1);
  }
  ResetHuffTables();
}

}  // namespace
