// Helpers of the crypto tests: hex texts of the published vectors, and
// random bytes from a fixed seed.
#ifndef SFX_TESTS_CRYPTO_TEST_UTIL_H
#define SFX_TESTS_CRYPTO_TEST_UTIL_H

#include <random>
#include <string>
#include <vector>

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

#endif
