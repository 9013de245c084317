// Helpers of the crypto tests: hex texts of the published vectors, random
// bytes from a fixed seed, and a fixture that runs a test on the portable
// code and again on the processor's instructions.
#ifndef SFX_TESTS_CRYPTO_TEST_UTIL_H
#define SFX_TESTS_CRYPTO_TEST_UTIL_H

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/cpu_features.h"

typedef std::vector<unsigned char> Bytes;

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      i--;
      continue;
    }
    out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

inline std::string ToHex(const unsigned char* data, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; i++) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

inline std::string ToHex(const Bytes& data) { return ToHex(data.data(), data.size()); }

inline Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes RandomBytes(std::mt19937& random, size_t count) {
  Bytes out(count);
  for (auto& b : out) b = (unsigned char)random();
  return out;
}

// The parameter is the set of CRYPTO_*_INSTRUCTIONS the test may use: 0 for
// the portable code. The instructions' half is skipped where CPUID lacks them.
class CryptoPathTest : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    unsigned found = CryptoAllowInstructions(GetParam());
    if ((found & GetParam()) != GetParam()) GTEST_SKIP() << "the processor lacks the instructions";
  }
  void TearDown() override { CryptoAllowInstructions(~0u); }
};

inline std::string CryptoPathName(const ::testing::TestParamInfo<unsigned>& info) {
  return info.param ? "Instructions" : "Portable";
}

// Instantiates the tests of `fixture` on the portable code and on `set`.
#define SFX_CRYPTO_PATHS(fixture, set) \
  INSTANTIATE_TEST_SUITE_P(Paths, fixture, ::testing::Values(0u, (unsigned)(set)), CryptoPathName)

#endif
