// AES forward cipher and counter mode. The S-box and one round table are
// computed on the first key expansion rather than stored, which keeps them
// out of the image: the S-box from its definition (section 5.1.1: the
// inverse in GF(2^8), then the affine map), the round table from the S-box.
//
// The round table joins SubBytes and MixColumns for one byte. With the
// state's columns as big-endian words (row 0 in the high byte), the column
// that MixColumns makes from the substituted bytes s0..s3 is
//   AesRound[s0] ^ ror8(AesRound[s1]) ^ ror16(AesRound[s2]) ^ ror24(AesRound[s3])
// where AesRound[x] holds the products {02}S(x), S(x), S(x), {03}S(x), high
// byte first: one byte's share of a column is its column of the matrix
// times S(x), and the matrix's columns are rotations of one another.
// ShiftRows decides which column each of s0..s3 comes from.
//
// Where the processor has the AES instructions, counter mode runs on them
// for whole blocks (AESENC and AESENCLAST are whole rounds over the same key
// schedule, four blocks at a time, so that one block's rounds overlap the
// others'); the last blocks of a call, fewer than four, and a block that one
// call leaves partly used come from the table code.
#include "crypto/aes.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define SFX_AES_INSTRUCTIONS 1
#endif

#include "crypto/byte_order.h"
#include "crypto/cpu_features.h"

static unsigned char AesSbox[256];
static uint32_t AesRound[256];

// Multiplication by x ({02}) modulo the polynomial x^8 + x^4 + x^3 + x + 1.
static inline unsigned char TimesX(unsigned char b) {
  return (unsigned char)((b << 1) ^ ((b & 0x80) ? 0x1B : 0));
}

static unsigned char GfMultiply(unsigned char a, unsigned char b) {
  unsigned char product = 0;
  for (; b; b >>= 1) {
    if (b & 1) product ^= a;
    a = TimesX(a);
  }
  return product;
}

static void BuildAesTables() {
  for (int x = 0; x < 256; x++) {
    // The inverse is x^254 (the group of nonzero elements has order 255):
    // x^2 * x^4 * ... * x^128; 0 maps to 0 as the standard requires.
    unsigned char power = (unsigned char)x, inverse = 1;
    for (int k = 0; k < 7; k++) {
      power = GfMultiply(power, power);
      inverse = GfMultiply(inverse, power);
    }
    if (x == 0) inverse = 0;
    // b'(i) = b(i) ^ b(i+4) ^ b(i+5) ^ b(i+6) ^ b(i+7) ^ c(i), indices mod 8,
    // c = 0x63: the byte XORed with its left rotations by 1 to 4.
    uint32_t spread = inverse * 0x0101u;  // the byte twice, for rotations
    uint32_t s = inverse ^ (spread >> 7) ^ (spread >> 6) ^ (spread >> 5) ^ (spread >> 4) ^ 0x63;
    unsigned char sub = (unsigned char)s;
    AesSbox[x] = sub;
    unsigned char twice = TimesX(sub);
    AesRound[x] = (uint32_t)twice << 24 | (uint32_t)sub << 16 | (uint32_t)sub << 8 |
                  (unsigned char)(twice ^ sub);
  }
}

static inline uint32_t SubWord(uint32_t w) {
  return (uint32_t)AesSbox[w >> 24] << 24 | (uint32_t)AesSbox[(w >> 16) & 0xFF] << 16 |
         (uint32_t)AesSbox[(w >> 8) & 0xFF] << 8 | AesSbox[w & 0xFF];
}

static inline uint32_t RotateRight(uint32_t value, int bits) {
  return value >> bits | value << (32 - bits);
}

void AesExpandKey(AesKey* key, const unsigned char* keyBytes, uint32_t keyLength) {
  // The table is complete once its last entry is set: S(0xFF) is 0x16.
  if (AesSbox[255] == 0) BuildAesTables();
  uint32_t nk = keyLength / 4;
  key->Rounds = nk + 6;
  uint32_t* w = key->RoundKey;
  for (uint32_t i = 0; i < nk; i++) w[i] = ReadBe32(keyBytes + 4 * i);
  unsigned char rcon = 1;
  for (uint32_t i = nk; i < 4 * (key->Rounds + 1); i++) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(RotateLeft(temp, 8)) ^ (uint32_t)rcon << 24;
      rcon = TimesX(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
}

void AesEncryptBlock(const AesKey* key, const unsigned char in[AES_BLOCK_LENGTH],
                     unsigned char out[AES_BLOCK_LENGTH]) {
  const uint32_t* rk = key->RoundKey;
  uint32_t s[4], t[4];
  for (int c = 0; c < 4; c++) s[c] = ReadBe32(in + 4 * c) ^ rk[c];
  for (uint32_t round = 1; round < key->Rounds; round++) {
    rk += 4;
    // ShiftRows moves row r left by r columns: new column c takes row r from
    // column c + r.
    for (int c = 0; c < 4; c++) {
      t[c] = AesRound[s[c] >> 24] ^ RotateRight(AesRound[(s[(c + 1) & 3] >> 16) & 0xFF], 8) ^
             RotateRight(AesRound[(s[(c + 2) & 3] >> 8) & 0xFF], 16) ^
             RotateRight(AesRound[s[(c + 3) & 3] & 0xFF], 24) ^ rk[c];
    }
    for (int c = 0; c < 4; c++) s[c] = t[c];
  }
  // The last round has no MixColumns.
  rk += 4;
  for (int c = 0; c < 4; c++) {
    uint32_t column = (uint32_t)AesSbox[s[c] >> 24] << 24 |
                      (uint32_t)AesSbox[(s[(c + 1) & 3] >> 16) & 0xFF] << 16 |
                      (uint32_t)AesSbox[(s[(c + 2) & 3] >> 8) & 0xFF] << 8 |
                      AesSbox[s[(c + 3) & 3] & 0xFF];
    WriteBe32(out + 4 * c, column ^ rk[c]);
  }
}

void AesCtrInit(AesCtr* ctr, const unsigned char* keyBytes, uint32_t keyLength) {
  AesExpandKey(&ctr->Key, keyBytes, keyLength);
  for (int i = 0; i < AES_BLOCK_LENGTH; i++) ctr->Counter[i] = 0;
  ctr->StreamUsed = AES_BLOCK_LENGTH;
}

#ifdef SFX_AES_INSTRUCTIONS
// XORs the key stream of the next 4 * `groups` counter values over as many
// blocks of `data`, four blocks at a time. The state's bytes go in the order
// of the block, so each word of the schedule (big-endian, as the table code
// reads it) is byte-reversed into place. The counter's low 8 bytes are one
// little-endian 64-bit lane: it counts from 1 per entry and would carry into
// the high lane only after 2^64 blocks.
__attribute__((target("aes,ssse3"))) static void AesCtrXorInstructions(AesCtr* ctr,
                                                                       unsigned char* data,
                                                                       uint32_t groups) {
  const __m128i wordOrder = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  const __m128i one = _mm_set_epi32(0, 0, 0, 1);
  const __m128i* roundKey = (const __m128i*)ctr->Key.RoundKey;
  __m128i counter = _mm_loadu_si128((const __m128i*)ctr->Counter);
  for (; groups > 0; groups--) {
    __m128i key = _mm_shuffle_epi8(_mm_loadu_si128(roundKey), wordOrder);
    counter = _mm_add_epi64(counter, one);
    __m128i s0 = _mm_xor_si128(counter, key);
    counter = _mm_add_epi64(counter, one);
    __m128i s1 = _mm_xor_si128(counter, key);
    counter = _mm_add_epi64(counter, one);
    __m128i s2 = _mm_xor_si128(counter, key);
    counter = _mm_add_epi64(counter, one);
    __m128i s3 = _mm_xor_si128(counter, key);
    for (uint32_t round = 1; round < ctr->Key.Rounds; round++) {
      key = _mm_shuffle_epi8(_mm_loadu_si128(roundKey + round), wordOrder);
      s0 = _mm_aesenc_si128(s0, key);
      s1 = _mm_aesenc_si128(s1, key);
      s2 = _mm_aesenc_si128(s2, key);
      s3 = _mm_aesenc_si128(s3, key);
    }
    key = _mm_shuffle_epi8(_mm_loadu_si128(roundKey + ctr->Key.Rounds), wordOrder);
    __m128i* out = (__m128i*)data;
    _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_aesenclast_si128(s0, key)));
    _mm_storeu_si128(out + 1,
                     _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_aesenclast_si128(s1, key)));
    _mm_storeu_si128(out + 2,
                     _mm_xor_si128(_mm_loadu_si128(out + 2), _mm_aesenclast_si128(s2, key)));
    _mm_storeu_si128(out + 3,
                     _mm_xor_si128(_mm_loadu_si128(out + 3), _mm_aesenclast_si128(s3, key)));
    data += 4 * AES_BLOCK_LENGTH;
  }
  _mm_storeu_si128((__m128i*)ctr->Counter, counter);
}
#endif

// The next counter value (the lowest byte first, carries upward) and its
// block of key stream.
static void NextStreamBlock(AesCtr* ctr) {
  for (int i = 0; i < AES_BLOCK_LENGTH && ++ctr->Counter[i] == 0; i++) {}
  AesEncryptBlock(&ctr->Key, ctr->Counter, ctr->Stream);
  ctr->StreamUsed = 0;
}

void AesCtrXor(AesCtr* ctr, unsigned char* data, uint32_t count) {
  uint32_t used = ctr->StreamUsed;
  for (uint32_t i = 0; i < count; i++) {
    if (used == AES_BLOCK_LENGTH) {
#ifdef SFX_AES_INSTRUCTIONS
      // Groups of four blocks straight over the data once the last block
      // is used up; the table code takes the rest.
      uint32_t groups = (count - i) / (4 * AES_BLOCK_LENGTH);
      if (groups > 0 && (CryptoInstructions() & CRYPTO_AES_INSTRUCTIONS)) {
        AesCtrXorInstructions(ctr, data + i, groups);
        i += groups * 4 * AES_BLOCK_LENGTH;
        if (i == count) break;
      }
#endif
      NextStreamBlock(ctr);
      used = 0;
    }
    data[i] ^= ctr->Stream[used++];
  }
  ctr->StreamUsed = used;
}
