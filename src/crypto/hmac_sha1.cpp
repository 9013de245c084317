// HMAC-SHA1 and PBKDF2-HMAC-SHA1. The key's two padded blocks are hashed
// once, when the key is set: every later code starts from those two chaining
// values. In the derivation's inner rounds the message is the 20-byte code
// of the round before, so each HMAC of a round is exactly two compressions.
#include "crypto/hmac_sha1.h"

#include "crypto/byte_order.h"
#include "crypto/wipe.h"

enum { HMAC_IPAD = 0x36, HMAC_OPAD = 0x5C };

void HmacSha1Init(HmacSha1* mac, const unsigned char* key, uint32_t keyLength) {
  unsigned char keyBlock[SHA1_BLOCK_LENGTH];
  uint32_t i = 0;
  if (keyLength > SHA1_BLOCK_LENGTH) {
    // Reuses the inner state, which is set up afresh below.
    Sha1Init(&mac->Inner);
    Sha1Update(&mac->Inner, key, keyLength);
    Sha1Final(&mac->Inner, keyBlock);
    i = SHA1_DIGEST_LENGTH;
  } else {
    for (; i < keyLength; i++) keyBlock[i] = key[i];
  }
  for (; i < SHA1_BLOCK_LENGTH; i++) keyBlock[i] = 0;

  for (i = 0; i < SHA1_BLOCK_LENGTH; i++) keyBlock[i] ^= HMAC_OPAD;
  Sha1State outer;
  Sha1Init(&outer);
  Sha1Compress(outer.Hash, keyBlock);
  for (i = 0; i < 5; i++) mac->Outer[i] = outer.Hash[i];

  for (i = 0; i < SHA1_BLOCK_LENGTH; i++) keyBlock[i] ^= HMAC_OPAD ^ HMAC_IPAD;
  Sha1Init(&mac->Inner);
  Sha1Update(&mac->Inner, keyBlock, SHA1_BLOCK_LENGTH);
  WipeBytes(keyBlock, sizeof keyBlock);  // the key itself, padded
}

void HmacSha1Update(HmacSha1* mac, const unsigned char* data, uint32_t count) {
  Sha1Update(&mac->Inner, data, count);
}

void HmacSha1Final(HmacSha1* mac, unsigned char code[SHA1_DIGEST_LENGTH]) {
  unsigned char innerDigest[SHA1_DIGEST_LENGTH];
  Sha1Final(&mac->Inner, innerDigest);
  Sha1State outer;
  for (int i = 0; i < 5; i++) outer.Hash[i] = mac->Outer[i];
  outer.ByteCount = SHA1_BLOCK_LENGTH;
  Sha1Update(&outer, innerDigest, SHA1_DIGEST_LENGTH);
  Sha1Final(&outer, code);
}

// U(j) = HMAC(password, U(j-1)) from the keyed chaining values: the block
// holds U(j-1), the padding and the bit length of one key block plus 20
// bytes, the same for the inner and the outer hash, so only its first 20
// bytes change from round to round.
static void IterateBlock(const uint32_t inner[5], const uint32_t outer[5], uint32_t iterations,
                         uint32_t sum[5]) {
  unsigned char block[SHA1_BLOCK_LENGTH];
  for (int i = SHA1_DIGEST_LENGTH; i < SHA1_BLOCK_LENGTH; i++) block[i] = 0;
  block[SHA1_DIGEST_LENGTH] = 0x80;
  WriteBe32(block + 60, (SHA1_BLOCK_LENGTH + SHA1_DIGEST_LENGTH) * 8);
  uint32_t u[5];
  for (int i = 0; i < 5; i++) u[i] = sum[i];
  for (uint32_t round = 1; round < iterations; round++) {
    uint32_t hash[5];
    for (int i = 0; i < 5; i++) {
      WriteBe32(block + 4 * i, u[i]);
      hash[i] = inner[i];
    }
    Sha1Compress(hash, block);
    for (int i = 0; i < 5; i++) {
      WriteBe32(block + 4 * i, hash[i]);
      u[i] = outer[i];
    }
    Sha1Compress(u, block);
    for (int i = 0; i < 5; i++) sum[i] ^= u[i];
  }
}

// T(n) = U(1) ^ ... ^ U(c) with U(1) = HMAC(password, salt || INT(n)), the
// blocks numbered from 1; the output is T(1) || T(2) || ... cut to length.
void Pbkdf2HmacSha1(const unsigned char* password, uint32_t passwordLength,
                    const unsigned char* salt, uint32_t saltLength, uint32_t iterations,
                    unsigned char* out, uint32_t outLength) {
  HmacSha1 keyed;
  HmacSha1Init(&keyed, password, passwordLength);
  uint32_t inner[5];
  for (int i = 0; i < 5; i++) inner[i] = keyed.Inner.Hash[i];
  for (uint32_t blockNumber = 1; outLength > 0; blockNumber++) {
    HmacSha1 mac = keyed;
    unsigned char number[4];
    WriteBe32(number, blockNumber);
    HmacSha1Update(&mac, salt, saltLength);
    HmacSha1Update(&mac, number, 4);
    unsigned char first[SHA1_DIGEST_LENGTH];
    HmacSha1Final(&mac, first);
    uint32_t sum[5];
    for (int i = 0; i < 5; i++) sum[i] = ReadBe32(first + 4 * i);
    IterateBlock(inner, keyed.Outer, iterations, sum);
    unsigned char t[SHA1_DIGEST_LENGTH];
    for (int i = 0; i < 5; i++) WriteBe32(t + 4 * i, sum[i]);
    uint32_t take = SHA1_DIGEST_LENGTH;
    if (take > outLength) take = outLength;
    for (uint32_t i = 0; i < take; i++) out[i] = t[i];
    out += take;
    outLength -= take;
    WipeBytes(&mac, sizeof mac);
    WipeBytes(t, sizeof t);
  }
  // The password's keyed states would derive the keys of any salt.
  WipeBytes(&keyed, sizeof keyed);
  WipeBytes(inner, sizeof inner);
}
