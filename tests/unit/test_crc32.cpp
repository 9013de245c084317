// CRC-32: the table, both kernels of CrcBlock (tables, and folding with
// carry-less multiplication where the processor has it) against zlib's crc32
// over lengths, alignments and splits, and the ways the callers fold data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codec/crc32.h"

namespace {

std::vector<unsigned char> Pattern(size_t size) {
  std::vector<unsigned char> data(size);
  uint32_t state = 1;
  for (auto& byte : data) {
    state = state * 1103515245u + 12345u;
    byte = (unsigned char)(state >> 16);
  }
  return data;
}

uint32_t Fold(const unsigned char* data, size_t size) {
  return ~CrcBlock(0xFFFFFFFFu, data, (uint32_t)size);
}

// Runs each test once per kernel: the parameter says whether folding is on.
class Crc : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    BuildCrcTable();
    if (GetParam() && !CrcFolding) GTEST_SKIP() << "no carry-less multiplication here";
    UseCrcFolding(GetParam());
  }
  void TearDown() override { BuildCrcTable(); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Crc, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& kernel) {
                           return std::string(kernel.param ? "Folding" : "Tables");
                         });

TEST_P(Crc, TableIsTheReflectedPolynomialTable) {
  EXPECT_EQ(CrcTable[0], 0u);
  EXPECT_EQ(CrcTable[128], 0xEDB88320u);
  EXPECT_EQ(CrcTable[1], 0x77073096u);
  EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
}

// Every length up to 300 at every alignment within 16 bytes crosses the
// threshold between the kernels and each tail length after the last block.
TEST_P(Crc, MatchesTheOneByteStepAndZlibAtEveryLengthAndAlignment) {
  std::vector<unsigned char> data = Pattern(320);
  for (size_t offset = 0; offset < 16; offset++) {
    for (size_t size = 0; size + offset <= 316; size++) {
      uint32_t bytewise = 0xFFFFFFFFu;
      for (size_t i = 0; i < size; i++) bytewise = CrcStep(bytewise, data[offset + i]);
      uint32_t folded = Fold(data.data() + offset, size);
      ASSERT_EQ(folded, ~bytewise) << offset << " " << size;
      ASSERT_EQ(folded, crc32(0, data.data() + offset, (uInt)size)) << offset << " " << size;
    }
  }
  const unsigned char check[] = "123456789";
  EXPECT_EQ(Fold(check, 9), 0xCBF43926u);
}

// Random lengths up to 400 KB at random offsets, from random registers: the
// register carried in must come out the same as zlib's continuation.
TEST_P(Crc, MatchesZlibOnLongBuffersFromAnyRegister) {
  std::mt19937 random(GetParam() ? 13 : 31);
  std::vector<unsigned char> data(400000 + 64);
  for (auto& byte : data) byte = (unsigned char)random();
  for (int round = 0; round < 60; round++) {
    size_t offset = random() % 64;
    size_t size = round < 10 ? data.size() - offset : random() % (data.size() - offset);
    uint32_t before = (uint32_t)random();
    uint32_t crc = ~CrcBlock(~before, data.data() + offset, (uint32_t)size);
    ASSERT_EQ(crc, crc32(before, data.data() + offset, (uInt)size)) << offset << " " << size;
  }
  // All zeros and all ones: a register that cancels the first word, and
  // blocks that fold to zero.
  for (unsigned char fill : {0x00, 0xFF}) {
    std::vector<unsigned char> flat(70000, fill);
    for (uint32_t before : {0u, 0xFFFFFFFFu})
      EXPECT_EQ(~CrcBlock(~before, flat.data(), (uint32_t)flat.size()),
                crc32(before, flat.data(), (uInt)flat.size()));
  }
}

TEST_P(Crc, EmptyDataAndPiecesOfAnySize) {
  EXPECT_EQ(Fold(nullptr, 0), 0u);  // an entry without data matches a CRC field of 0
  EXPECT_EQ(CrcBlock(0x12345678u, nullptr, 0), 0x12345678u);

  std::vector<unsigned char> data = Pattern(2048 * 3 + 777);
  uint32_t whole = Fold(data.data(), data.size());
  for (size_t piece : {size_t(1), size_t(7), size_t(63), size_t(64), size_t(2048), size_t(2049)}) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += piece)
      crc = CrcBlock(crc, data.data() + at, (uint32_t)std::min(piece, data.size() - at));
    EXPECT_EQ(~crc, whole) << piece;
  }
  // Random splits, so that the pieces start at every alignment.
  std::mt19937 random(7);
  for (int round = 0; round < 20; round++) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size();) {
      size_t piece = std::min<size_t>(random() % 600, data.size() - at);
      crc = CrcBlock(crc, data.data() + at, (uint32_t)piece);
      at += piece;
    }
    EXPECT_EQ(~crc, whole) << round;
  }
}

}  // namespace
