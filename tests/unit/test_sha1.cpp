// SHA-1: the examples of the standard, fed whole and in pieces, and every
// length around the padding's block boundaries against OpenSSL.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "crypto/sha1.h"
#include "unit/crypto_test_util.h"

namespace {

// The hash of `data`, fed in pieces of the lengths in `pieces` in turn.
std::string Sha1Hex(const Bytes& data, const std::vector<uint32_t>& pieces = {}) {
  Sha1State state;
  Sha1Init(&state);
  size_t at = 0;
  for (size_t n = 0; at < data.size(); n++) {
    uint32_t take = pieces.empty() ? (uint32_t)data.size() : pieces[n % pieces.size()];
    if (take > data.size() - at) take = (uint32_t)(data.size() - at);
    Sha1Update(&state, data.data() + at, take);
    at += take;
  }
  unsigned char digest[SHA1_DIGEST_LENGTH];
  Sha1Final(&state, digest);
  return ToHex(digest, sizeof digest);
}

TEST(Sha1, PublishedExamples) {
  struct Case {
    Bytes message;
    const char* digest;
  } cases[] = {
      {FromText(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {FromText("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {FromText("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Bytes(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(Sha1Hex(c.message), c.digest);
    EXPECT_EQ(Sha1Hex(c.message, {1}), c.digest);
    EXPECT_EQ(Sha1Hex(c.message, {63, 1, 65, 7, 128}), c.digest);
  }
}

// Lengths 0 to 300 cover every place of the padding in the last block and
// the second block that 56 to 63 bytes need; the pieces vary with the
// length so the buffered and the direct paths meet every alignment.
TEST(Sha1, EveryShortLengthMatchesOpenSsl) {
  std::mt19937 random(1);
  for (uint32_t length = 0; length <= 300; length++) {
    Bytes data = RandomBytes(random, length);
    unsigned char expected[SHA_DIGEST_LENGTH];
    SHA1(data.data(), data.size(), expected);
    SCOPED_TRACE(length);
    EXPECT_EQ(Sha1Hex(data), ToHex(expected, sizeof expected));
    EXPECT_EQ(Sha1Hex(data, {length % 70 + 1, 64}), ToHex(expected, sizeof expected));
  }
}

}  // namespace
