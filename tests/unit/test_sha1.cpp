// SHA-1: the examples of the standard, fed whole and in pieces, every
// length around the padding's block boundaries against OpenSSL, and the
// compression function on its own; each on the portable code and on the
// processor's SHA instructions.
#define OPENSSL_SUPPRESS_DEPRECATED  // SHA1_Transform: the compression alone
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

class Sha1Test : public CryptoPathTest {};
SFX_CRYPTO_PATHS(Sha1Test, CRYPTO_SHA_INSTRUCTIONS);

TEST_P(Sha1Test, PublishedExamples) {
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
TEST_P(Sha1Test, EveryShortLengthMatchesOpenSsl) {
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

// A chain of compressions from random chaining values over random blocks,
// against OpenSSL's compression of the same blocks: every carry and rotation
// of the steps and of the schedule meets many values.
TEST_P(Sha1Test, CompressionChainMatchesOpenSsl) {
  std::mt19937 random(6);
  for (int chain = 0; chain < 20; chain++) {
    SHA_CTX expected;
    SHA1_Init(&expected);
    uint32_t hash[5];
    for (int i = 0; i < 5; i++) hash[i] = (uint32_t)random();
    expected.h0 = hash[0], expected.h1 = hash[1], expected.h2 = hash[2];
    expected.h3 = hash[3], expected.h4 = hash[4];
    for (int n = 0; n < 500; n++) {
      Bytes block = RandomBytes(random, SHA1_BLOCK_LENGTH);
      Sha1Compress(hash, block.data());
      SHA1_Transform(&expected, block.data());
    }
    uint32_t want[5] = {expected.h0, expected.h1, expected.h2, expected.h3, expected.h4};
    for (int i = 0; i < 5; i++) EXPECT_EQ(hash[i], want[i]) << "chain " << chain << ", word " << i;
  }
}

}  // namespace
