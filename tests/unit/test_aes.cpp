// The AES forward cipher and its counter mode: the standard's example
// vectors, random keys and blocks against OpenSSL, and the counter stream
// over calls of every length, on the portable code and on the processor's
// AES instructions.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "crypto/aes.h"
#include "unit/crypto_test_util.h"

namespace {

Bytes Encipher(const Bytes& key, const Bytes& block) {
  AesKey schedule;
  AesExpandKey(&schedule, key.data(), (uint32_t)key.size());
  Bytes out(AES_BLOCK_LENGTH);
  AesEncryptBlock(&schedule, block.data(), out.data());
  return out;
}

// OpenSSL's cipher of whole blocks, each on its own (ECB).
Bytes OpenSslEncipher(const Bytes& key, const Bytes& blocks) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                             : key.size() == 24 ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(blocks.size() + AES_BLOCK_LENGTH);
  int length = 0, tail = 0;
  EVP_EncryptUpdate(ctx, out.data(), &length, blocks.data(), (int)blocks.size());
  EVP_EncryptFinal_ex(ctx, out.data() + length, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(length + tail);
  return out;
}

// The counter after `value`: 16 bytes, little-endian, carrying upward.
void Increment(unsigned char counter[AES_BLOCK_LENGTH]) {
  for (int i = 0; i < AES_BLOCK_LENGTH && ++counter[i] == 0; i++) {}
}

// The key stream of the entry format from OpenSSL's block cipher: the
// ciphers of the little-endian counter values after `last` (0: 1, 2, 3, ...).
Bytes ReferenceStream(const Bytes& key, size_t length, Bytes last = Bytes(AES_BLOCK_LENGTH)) {
  size_t blocks = (length + AES_BLOCK_LENGTH - 1) / AES_BLOCK_LENGTH;
  Bytes counters;
  for (size_t n = 0; n < blocks; n++) {
    Increment(last.data());
    counters.insert(counters.end(), last.begin(), last.end());
  }
  Bytes stream = OpenSslEncipher(key, counters);
  stream.resize(length);
  return stream;
}

// The example of the cipher's walk-through and the three examples of the
// appendix with 128-, 192- and 256-bit keys.
TEST(Aes, PublishedVectors) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(Encipher(FromHex(c.key), FromHex(c.plain))), c.cipher) << c.key;
  }
}

// Random keys of each length and random blocks; the block enciphered in
// place as well.
TEST(Aes, RandomKeysMatchOpenSsl) {
  std::mt19937 random(4);
  for (size_t keyLength : {16u, 24u, 32u}) {
    for (int n = 0; n < 50; n++) {
      Bytes key = RandomBytes(random, keyLength), block = RandomBytes(random, AES_BLOCK_LENGTH);
      Bytes expected = OpenSslEncipher(key, block);
      EXPECT_EQ(ToHex(Encipher(key, block)), ToHex(expected)) << ToHex(key);
      AesKey schedule;
      AesExpandKey(&schedule, key.data(), (uint32_t)key.size());
      AesEncryptBlock(&schedule, block.data(), block.data());
      EXPECT_EQ(ToHex(block), ToHex(expected));
    }
  }
}

class AesCtrTest : public CryptoPathTest {};
SFX_CRYPTO_PATHS(AesCtrTest, CRYPTO_AES_INSTRUCTIONS);

// The appendix's examples again, as counter values: with the counter set
// one below the plain text, four blocks of key stream (one group of the
// instructions' path) begin with the example's cipher text.
TEST_P(AesCtrTest, PublishedVectorsAsCounterValues) {
  const char* plain = "00112233445566778899aabbccddeeff";
  struct Case {
    const char *key, *cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    Bytes key = FromHex(c.key), before = FromHex(plain);
    before[0] = 0xFF, before[1]--;  // 0x...1100 - 1 as a little-endian number
    AesCtr ctr;
    AesCtrInit(&ctr, key.data(), (uint32_t)key.size());
    std::copy(before.begin(), before.end(), ctr.Counter);
    Bytes stream(4 * AES_BLOCK_LENGTH);
    AesCtrXor(&ctr, stream.data(), (uint32_t)stream.size());
    EXPECT_EQ(ToHex(stream).substr(0, 32), c.cipher);
    EXPECT_EQ(stream, ReferenceStream(key, stream.size(), before)) << c.key;
  }
}

// Over 300 blocks, so the counter's second byte carries; the data goes in
// calls of varying lengths (none, single bytes, partial blocks, many
// blocks), and the same calls applied again give the plain text back. A
// second start, just below 2^32, carries across the counter's fourth byte.
TEST_P(AesCtrTest, StreamOverCallsOfAnyLengthMatchesReference) {
  std::mt19937 random(5);
  const size_t length = 300 * AES_BLOCK_LENGTH + 7;
  const std::vector<std::vector<uint32_t>> patterns = {
      {(uint32_t)length}, {1}, {15, 1, 0, 17}, {16}, {64}, {5000, 3, 29}, {100, 64, 63}};
  const Bytes starts[] = {Bytes(AES_BLOCK_LENGTH), FromHex("f0ffffff000000000000000000000000")};
  for (size_t keyLength : {16u, 24u, 32u}) {
    Bytes key = RandomBytes(random, keyLength), plain = RandomBytes(random, length);
    for (const Bytes& start : starts) {
      Bytes stream = ReferenceStream(key, length, start);
      for (const auto& pieces : patterns) {
        Bytes data = plain;
        for (int pass = 0; pass < 2; pass++) {
          AesCtr ctr;
          AesCtrInit(&ctr, key.data(), (uint32_t)key.size());
          std::copy(start.begin(), start.end(), ctr.Counter);
          for (size_t at = 0, n = 0; at < length; n++) {
            uint32_t take = (uint32_t)std::min<size_t>(pieces[n % pieces.size()], length - at);
            AesCtrXor(&ctr, data.data() + at, take);
            at += take;
          }
          if (pass == 1) break;
          for (size_t i = 0; i < length; i++) {
            ASSERT_EQ(data[i], plain[i] ^ stream[i]) << "key " << keyLength << ", byte " << i;
          }
        }
        EXPECT_EQ(data, plain);
      }
    }
  }
}

// A long stream in random pieces against the reference: the paths take
// turns within one stream wherever a call leaves fewer than four blocks.
TEST_P(AesCtrTest, LongStreamInRandomPiecesMatchesReference) {
  std::mt19937 random(7);
  const size_t length = (1 << 20) + 5;
  Bytes key = RandomBytes(random, 32), data(length);
  AesCtr ctr;
  AesCtrInit(&ctr, key.data(), (uint32_t)key.size());
  for (size_t at = 0; at < length;) {
    uint32_t take = (uint32_t)std::min<size_t>(random() % 3000, length - at);
    AesCtrXor(&ctr, data.data() + at, take);
    at += take;
  }
  EXPECT_TRUE(data == ReferenceStream(key, length));
}

}  // namespace
