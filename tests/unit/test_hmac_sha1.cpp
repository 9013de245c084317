// HMAC-SHA1 and PBKDF2-HMAC-SHA1: the published test cases, then random keys,
// messages and salts against OpenSSL; each on the portable code and on the
// processor's SHA instructions.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto/hmac_sha1.h"
#include "unit/crypto_test_util.h"

namespace {

std::string HmacHex(const Bytes& key, const Bytes& message) {
  HmacSha1 mac;
  HmacSha1Init(&mac, key.data(), (uint32_t)key.size());
  // In two pieces, so the streaming is part of every case.
  size_t half = message.size() / 2;
  HmacSha1Update(&mac, message.data(), (uint32_t)half);
  HmacSha1Update(&mac, message.data() + half, (uint32_t)(message.size() - half));
  unsigned char code[SHA1_DIGEST_LENGTH];
  HmacSha1Final(&mac, code);
  return ToHex(code, sizeof code);
}

std::string Pbkdf2Hex(const Bytes& password, const Bytes& salt, uint32_t iterations,
                      uint32_t length) {
  Bytes out(length);
  Pbkdf2HmacSha1(password.data(), (uint32_t)password.size(), salt.data(), (uint32_t)salt.size(),
                 iterations, out.data(), length);
  return ToHex(out);
}

// The seven cases of the HMAC-SHA1 test suite, among them keys longer than a
// block (80 bytes) and a message longer than a block.
class HmacSha1Test : public CryptoPathTest {};
SFX_CRYPTO_PATHS(HmacSha1Test, CRYPTO_SHA_INSTRUCTIONS);
class Pbkdf2HmacSha1Test : public CryptoPathTest {};
SFX_CRYPTO_PATHS(Pbkdf2HmacSha1Test, CRYPTO_SHA_INSTRUCTIONS);

TEST_P(HmacSha1Test, PublishedCases) {
  struct Case {
    Bytes key, message;
    const char* code;
  } cases[] = {
      {Bytes(20, 0x0B), FromText("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {FromText("Jefe"), FromText("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xAA), Bytes(50, 0xDD), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xCD),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0C), FromText("Test With Truncation"),
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xAA), FromText("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xAA),
       FromText("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases) EXPECT_EQ(HmacHex(c.key, c.message), c.code) << c.code;
}

TEST_P(HmacSha1Test, RandomKeysAndMessagesMatchOpenSsl) {
  std::mt19937 random(2);
  for (uint32_t keyLength : {0u, 1u, 20u, 63u, 64u, 65u, 100u, 200u}) {
    for (uint32_t messageLength : {0u, 1u, 55u, 64u, 119u, 1000u}) {
      Bytes key = RandomBytes(random, keyLength), message = RandomBytes(random, messageLength);
      unsigned char expected[EVP_MAX_MD_SIZE];
      unsigned int expectedLength = 0;
      // OpenSSL takes a null key for "no key": an empty one is given a place.
      static const unsigned char none = 0;
      HMAC(EVP_sha1(), keyLength ? key.data() : &none, (int)key.size(), message.data(),
           message.size(), expected, &expectedLength);
      EXPECT_EQ(HmacHex(key, message), ToHex(expected, expectedLength))
          << keyLength << " " << messageLength;
    }
  }
}

// The PBKDF2-HMAC-SHA1 test vectors, without the one of 16,777,216 rounds.
TEST_P(Pbkdf2HmacSha1Test, PublishedCases) {
  struct Case {
    Bytes password, salt;
    uint32_t iterations, length;
    const char* key;
  } cases[] = {
      {FromText("password"), FromText("salt"), 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {FromText("password"), FromText("salt"), 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {FromText("password"), FromText("salt"), 4096, 20,
       "4b007901b765489abead49d926f721d065a429c1"},
      {FromText("passwordPASSWORDpassword"), FromText("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096,
       25, "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {Bytes{'p', 'a', 's', 's', 0, 'w', 'o', 'r', 'd'}, Bytes{'s', 'a', 0, 'l', 't'}, 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pbkdf2Hex(c.password, c.salt, c.iterations, c.length), c.key) << c.key;
  }
}

// Lengths that end inside a block and past several, as the entry keys do
// (34, 50 and 66 bytes); passwords longer than a block.
TEST_P(Pbkdf2HmacSha1Test, RandomInputsMatchOpenSsl) {
  std::mt19937 random(3);
  struct Case {
    uint32_t passwordLength, saltLength, iterations, length;
  } cases[] = {{0, 8, 1, 34},  {5, 12, 2, 50},  {20, 16, 1000, 66},
               {64, 16, 3, 1}, {100, 0, 7, 41}, {8, 64, 1000, 20}};
  for (const Case& c : cases) {
    Bytes password = RandomBytes(random, c.passwordLength);
    Bytes salt = RandomBytes(random, c.saltLength);
    Bytes expected(c.length);
    ASSERT_EQ(
        PKCS5_PBKDF2_HMAC_SHA1((const char*)password.data(), (int)password.size(), salt.data(),
                               (int)salt.size(), (int)c.iterations, (int)c.length, expected.data()),
        1);
    EXPECT_EQ(Pbkdf2Hex(password, salt, c.iterations, c.length), ToHex(expected))
        << c.passwordLength << " " << c.saltLength << " " << c.iterations;
  }
}

}  // namespace
