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
#include "crypto/aes.h"

#include "crypto/byte_order.h"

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
      NextStreamBlock(ctr);
      used = 0;
    }
    data[i] ^= ctr->Stream[used++];
  }
  ctr->StreamUsed = used;
}
