// SHA-1 (FIPS 180-4, section 6.1). The 80 steps run in four loops, one per
// step function, each loop body holding five steps: after five steps the
// working variables are back in their places, so the body names them in
// turn instead of moving them, and a step costs no register copies. The
// message schedule lives in a ring of 16 words, expanded as it is used.
#include "crypto/sha1.h"

#include "crypto/byte_order.h"

static const uint32_t SHA1_INITIAL[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                         0xC3D2E1F0u};

// The schedule word of step `i`: the block's own words for the first 16
// steps, then W[i] = ROTL1(W[i-3] ^ W[i-8] ^ W[i-14] ^ W[i-16]), stored over
// W[i-16], which no later step reads.
static inline uint32_t ScheduleWord(uint32_t ring[16], int i) {
  if (i < 16) return ring[i];
  uint32_t word =
      RotateLeft(ring[(i - 3) & 15] ^ ring[(i - 8) & 15] ^ ring[(i - 14) & 15] ^ ring[i & 15], 1);
  ring[i & 15] = word;
  return word;
}

// The step functions of section 4.1.1 in forms with fewer operations: Ch as
// a selection by b, Maj as the bitwise majority.
#define SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

// One step with the variables named as they stand at step i: e takes the new
// value of a (T in the standard), b turns into the next step's c.
#define SHA1_STEP(f, k, a, b, c, d, e, i)                             \
  do {                                                                \
    e += RotateLeft(a, 5) + f(b, c, d) + (k) + ScheduleWord(ring, i); \
    b = RotateLeft(b, 30);                                            \
  } while (0)

#define SHA1_FIVE_STEPS(f, k, i)             \
  do {                                       \
    SHA1_STEP(f, k, a, b, c, d, e, (i));     \
    SHA1_STEP(f, k, e, a, b, c, d, (i) + 1); \
    SHA1_STEP(f, k, d, e, a, b, c, (i) + 2); \
    SHA1_STEP(f, k, c, d, e, a, b, (i) + 3); \
    SHA1_STEP(f, k, b, c, d, e, a, (i) + 4); \
  } while (0)

void Sha1Compress(uint32_t hash[5], const unsigned char block[SHA1_BLOCK_LENGTH]) {
  uint32_t ring[16];
  for (int i = 0; i < 16; i++) ring[i] = ReadBe32(block + 4 * i);
  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  for (int i = 0; i < 20; i += 5) SHA1_FIVE_STEPS(SHA1_CH, 0x5A827999u, i);
  for (int i = 20; i < 40; i += 5) SHA1_FIVE_STEPS(SHA1_PARITY, 0x6ED9EBA1u, i);
  for (int i = 40; i < 60; i += 5) SHA1_FIVE_STEPS(SHA1_MAJ, 0x8F1BBCDCu, i);
  for (int i = 60; i < 80; i += 5) SHA1_FIVE_STEPS(SHA1_PARITY, 0xCA62C1D6u, i);
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
}

void Sha1Init(Sha1State* state) {
  for (int i = 0; i < 5; i++) state->Hash[i] = SHA1_INITIAL[i];
  state->ByteCount = 0;
}

void Sha1Update(Sha1State* state, const unsigned char* data, uint32_t count) {
  uint32_t used = (uint32_t)state->ByteCount & (SHA1_BLOCK_LENGTH - 1);
  state->ByteCount += count;
  // Whole blocks straight from the caller's bytes once the buffer is empty.
  while (count > 0) {
    if (used == 0 && count >= SHA1_BLOCK_LENGTH) {
      Sha1Compress(state->Hash, data);
      data += SHA1_BLOCK_LENGTH;
      count -= SHA1_BLOCK_LENGTH;
      continue;
    }
    uint32_t take = SHA1_BLOCK_LENGTH - used;
    if (take > count) take = count;
    for (uint32_t i = 0; i < take; i++) state->Block[used + i] = data[i];
    data += take;
    count -= take;
    used += take;
    if (used < SHA1_BLOCK_LENGTH) break;
    Sha1Compress(state->Hash, state->Block);
    used = 0;
  }
}

// Padding (section 5.1.1): a 1 bit, zeros up to 8 bytes short of a block
// boundary, then the message length in bits as a 64-bit big-endian number.
void Sha1Final(Sha1State* state, unsigned char digest[SHA1_DIGEST_LENGTH]) {
  uint64_t bitCount = state->ByteCount << 3;
  uint32_t used = (uint32_t)state->ByteCount & (SHA1_BLOCK_LENGTH - 1);
  state->Block[used++] = 0x80;
  if (used > SHA1_BLOCK_LENGTH - 8) {
    while (used < SHA1_BLOCK_LENGTH) state->Block[used++] = 0;
    Sha1Compress(state->Hash, state->Block);
    used = 0;
  }
  while (used < SHA1_BLOCK_LENGTH - 8) state->Block[used++] = 0;
  WriteBe32(state->Block + 56, (uint32_t)(bitCount >> 32));
  WriteBe32(state->Block + 60, (uint32_t)bitCount);
  Sha1Compress(state->Hash, state->Block);
  for (int i = 0; i < 5; i++) WriteBe32(digest + 4 * i, state->Hash[i]);
}
