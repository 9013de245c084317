// SHA-1 (FIPS 180-4, section 6.1). The 80 steps run in four loops, one per
// step function and constant, and the message schedule lives in a ring of
// 16 words, expanded as it is used. Unrolling the steps (and naming the
// working variables in turn instead of moving them) would make the
// compression about twice as fast but seven times as large: 4.4 KB instead
// of 600 bytes in the 32-bit stub, for a key derivation per entry that takes
// about a millisecond either way.
//
// Where the processor has the SHA instructions, the compression runs on
// them instead: four steps per SHA1RNDS4, the schedule four words at a time
// by SHA1MSG1 and SHA1MSG2, about four times as fast.
#include "crypto/sha1.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define SFX_SHA1_INSTRUCTIONS 1
#endif

#include "crypto/byte_order.h"
#include "crypto/cpu_features.h"

static const uint32_t SHA1_INITIAL[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                         0xC3D2E1F0u};

// The schedule word of step `i`: the block's own words for the first 16
// steps, then W[i] = ROTL1(W[i-3] ^ W[i-8] ^ W[i-14] ^ W[i-16]), stored over
// W[i-16], which no later step reads. Inlined even where the stub's size
// optimisation would call it: the call costs a fifth of the speed and saves
// 50 bytes.
__attribute__((always_inline)) static inline uint32_t ScheduleWord(uint32_t ring[16], int i) {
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

// Steps `from` to `to` - 1 with step function f and constant k: T is the new
// a, every other variable moves down by one, b rotated on its way to c.
#define SHA1_STEPS(from, to, f, k)                                                   \
  for (int t = (from); t < (to); t++) {                                              \
    uint32_t next = RotateLeft(a, 5) + f(b, c, d) + e + (k) + ScheduleWord(ring, t); \
    e = d;                                                                           \
    d = c;                                                                           \
    c = RotateLeft(b, 30);                                                           \
    b = a;                                                                           \
    a = next;                                                                        \
  }

static void Sha1CompressPortable(uint32_t hash[5], const unsigned char block[SHA1_BLOCK_LENGTH]) {
  uint32_t ring[16];
  for (int i = 0; i < 16; i++) ring[i] = ReadBe32(block + 4 * i);
  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  SHA1_STEPS(0, 20, SHA1_CH, 0x5A827999u)
  SHA1_STEPS(20, 40, SHA1_PARITY, 0x6ED9EBA1u)
  SHA1_STEPS(40, 60, SHA1_MAJ, 0x8F1BBCDCu)
  SHA1_STEPS(60, 80, SHA1_PARITY, 0xCA62C1D6u)
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
}

#ifdef SFX_SHA1_INSTRUCTIONS
// The working variables a, b, c, d sit in one register, a in the highest
// word; e and the schedule words go in as a second operand, the step's word
// in the highest place as well. Each group of four steps takes e from the
// a of four steps before (SHA1NEXTE: rotated by 30, added to the first
// schedule word), so `e` holds that earlier a between groups; the chaining
// value's H4 enters the same way, rotated back by 30 beforehand. The
// schedule keeps the last 16 words in four registers: words 4g to 4g + 3
// are SHA1MSG2(SHA1MSG1(group g - 4, group g - 3) ^ group g - 2,
// group g - 1).
__attribute__((target("sha,sse4.1"))) static void Sha1CompressInstructions(
    uint32_t hash[5], const unsigned char block[SHA1_BLOCK_LENGTH]) {
  // Reverses all 16 bytes: the block's words big-endian, the first highest.
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)hash), 0x1B);
  __m128i e = _mm_cvtsi32_si128((int)RotateLeft(hash[4], 2));
  e = _mm_slli_si128(e, 12);
  __m128i w0 = _mm_setzero_si128(), w1 = w0, w2 = w0, w3 = w0;
  for (int group = 0; group < 20; group++) {
    __m128i words;
    if (group < 4) {
      words = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(block + 16 * group)), reverse);
    } else {
      words = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3);
    }
    w0 = w1;
    w1 = w2;
    w2 = w3;
    w3 = words;
    e = _mm_sha1nexte_epu32(e, words);
    __m128i before = abcd;
    // The step function and constant, one immediate per 20 steps.
    if (group < 5) {
      abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    } else if (group < 10) {
      abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
    } else if (group < 15) {
      abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
    } else {
      abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
    }
    e = before;
  }
  abcd = _mm_add_epi32(abcd, _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)hash), 0x1B));
  _mm_storeu_si128((__m128i*)hash, _mm_shuffle_epi32(abcd, 0x1B));
  hash[4] += RotateLeft((uint32_t)_mm_extract_epi32(e, 3), 30);
}
#endif

void Sha1Compress(uint32_t hash[5], const unsigned char block[SHA1_BLOCK_LENGTH]) {
#ifdef SFX_SHA1_INSTRUCTIONS
  if (CryptoInstructions() & CRYPTO_SHA_INSTRUCTIONS) {
    Sha1CompressInstructions(hash, block);
    return;
  }
#endif
  Sha1CompressPortable(hash, block);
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
