// CRC-32: the table, the wide UpdateCrc against the one-byte definition, and
// the ways the callers fold data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "codec/crc32.h"
#include "codec/zipcrypt.h"

namespace {

class Crc : public ::testing::Test {
 protected:
  void SetUp() override { BuildCrcTable(); }
};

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
  RunningCrc = 0xFFFFFFFFu;
  UpdateCrc(data, (uint32_t)size);
  return ~RunningCrc;
}

TEST_F(Crc, TableIsTheReflectedPolynomialTable) {
  EXPECT_EQ(CrcTable[0], 0u);
  EXPECT_EQ(CrcTable[128], 0xEDB88320u);
  EXPECT_EQ(CrcTable[1], 0x77073096u);
  EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
}

TEST_F(Crc, MatchesTheOneByteStepAndZlibAtEveryLengthAndAlignment) {
  std::vector<unsigned char> data = Pattern(300);
  for (size_t offset = 0; offset < 8; offset++) {
    for (size_t size = 0; size + offset <= data.size(); size += (size < 40 ? 1 : 37)) {
      uint32_t bytewise = 0xFFFFFFFFu;
      for (size_t i = 0; i < size; i++) bytewise = CrcStep(bytewise, data[offset + i]);
      uint32_t folded = Fold(data.data() + offset, size);
      EXPECT_EQ(folded, ~bytewise) << offset << " " << size;
      EXPECT_EQ(folded, crc32(0, data.data() + offset, (uInt)size)) << offset << " " << size;
    }
  }
  const unsigned char check[] = "123456789";
  EXPECT_EQ(Fold(check, 9), 0xCBF43926u);
}

TEST_F(Crc, EmptyDataAndPiecesOfAnySize) {
  EXPECT_EQ(Fold(nullptr, 0), 0u);  // an entry without data matches a CRC field of 0
  RunningCrc = 0x12345678u;
  UpdateCrc(nullptr, 0);
  EXPECT_EQ(RunningCrc, 0x12345678u);

  std::vector<unsigned char> data = Pattern(2048 * 3 + 777);
  uint32_t whole = Fold(data.data(), data.size());
  for (size_t piece : {size_t(1), size_t(7), size_t(2048), size_t(2049)}) {
    RunningCrc = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += piece)
      UpdateCrc(data.data() + at, (uint32_t)std::min(piece, data.size() - at));
    EXPECT_EQ(~RunningCrc, whole) << piece;
  }
}

TEST_F(Crc, KeyUpdatesLeaveTheRunningCrcAlone) {
  RunningCrc = 0xCAFEBABEu;
  InitKeys("secret");
  for (int i = 0; i < 100; i++) UpdateKeys((unsigned char)i);
  EXPECT_EQ(RunningCrc, 0xCAFEBABEu);
}

}  // namespace
