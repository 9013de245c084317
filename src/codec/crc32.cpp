// CRC-32 of the ZIP format. Two kernels give the same register for every
// length and alignment: eight tables ("slicing by eight") for short buffers
// and processors without carry-less multiplication, and folding with
// PCLMULQDQ for long buffers, chosen once at start-up from CPUID. The tables
// are computed at start-up rather than stored, which keeps them out of the
// image.
#include "codec/crc32.h"

#if defined(__i386__) || defined(__x86_64__)
#define SFX_CRC_CLMUL 1
#include <cpuid.h>
#include <smmintrin.h>
#include <wmmintrin.h>
#endif

uint32_t CrcTable[256];
int CrcFolding;

// CrcSlice[k][n] is the CRC register after feeding byte n followed by k zero
// bytes into an all-zero register: CrcSlice[0] is CrcTable itself.
static uint32_t CrcSlice[8][256];

// The polynomial without its x^32 term, in the register's bit order: bit i
// holds the coefficient of x^(31-i).
static const uint32_t CRC_POLY = 0xEDB88320u;

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = 0;
    uint32_t d = n;
    for (int bit = 0; bit < 8; bit++) {
      c = ((c ^ d) & 1) ? (c >> 1) ^ CRC_POLY : c >> 1;
      d >>= 1;
    }
    CrcTable[n] = c;
  }
  for (int n = 0; n < 256; n++) {
    CrcSlice[0][n] = CrcTable[n];
    for (int k = 1; k < 8; k++) CrcSlice[k][n] = CrcStep(CrcSlice[k - 1][n], 0);
  }
  CrcFolding = CrcFoldingAvailable();
}

// Reads four bytes as a little-endian word whatever the host's alignment.
static inline uint32_t LoadLe32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint32_t CrcSliced(uint32_t crc, const unsigned char* data, uint32_t count) {
  // The CRC is linear: the register after eight bytes is the XOR of each
  // byte's contribution shifted on by the bytes that follow it.
  while (count >= 8) {
    uint32_t low = crc ^ LoadLe32(data);
    uint32_t high = LoadLe32(data + 4);
    crc = CrcSlice[7][low & 0xFF] ^ CrcSlice[6][(low >> 8) & 0xFF] ^
          CrcSlice[5][(low >> 16) & 0xFF] ^ CrcSlice[4][low >> 24] ^ CrcSlice[3][high & 0xFF] ^
          CrcSlice[2][(high >> 8) & 0xFF] ^ CrcSlice[1][(high >> 16) & 0xFF] ^
          CrcSlice[0][high >> 24];
    data += 8;
    count -= 8;
  }
  while (count--) crc = CrcStep(crc, *data++);
  return crc;
}

#ifdef SFX_CRC_CLMUL
// Folding with carry-less multiplication.
//
// Bit order. Loaded little-endian, the 16 bytes of a block are a 128-bit
// number whose bit i holds the coefficient of x^(127-i): the stream's first
// bit is the highest power, as in the register (bit i holds x^(31-i)). Say a
// value of this kind has "top" e when its bit i holds x^(e-i). PCLMULQDQ
// multiplies two 64-bit halves bit by bit, so a product's top is the sum of
// its factors' tops; reading the same bits with another top multiplies by a
// power of x, which is invertible modulo P.
//
// Folding. The register after a message M with the register r XORed into
// its first four bytes is M'(x) * x^32 mod P: XORing r there adds
// r(x) * x^(len-32) to M, which brings in the r(x) * x^len of the preset. A
// 128-bit accumulator A (top 127) holds the blocks seen so far, reduced
// modulo P but for its width. To move it D bits on, to the block that lies
// D bits later, split it into its low qword L (top 127: the first 64 bits,
// L(x) * x^64) and its high qword H (top 63) and multiply each by a 33-bit
// constant of top 32:
//   L * x^(D+32) mod P, of top 159, read with top 127, is L(x) x^64 x^D
//   H * x^(D-32) mod P, of top 95, read with top 127, is H(x) x^D
// Both products fit in 96 bits, and their sum, XORed with the later block,
// is the new accumulator.
//
// Reduction. At the end the register is A(x) * x^32 mod P:
//   B = L * (x^96 mod P) ^ H, read with top 95: A(x) x^32 in 96 bits;
//   C = B[0..31] * (x^64 mod P) ^ B[32..95], top 63: the same in 64 bits;
//   then Barrett's reduction of C modulo P (below).

// x^n mod P in the register's bit order. Starting from x^0 (bit 31), each
// step multiplies by x: a right shift, minus P when x^31 moves up to x^32.
static constexpr uint32_t XPowMod(unsigned n) {
  uint32_t r = 0x80000000u;
  for (unsigned i = 0; i < n; i++) r = (r >> 1) ^ ((r & 1) ? CRC_POLY : 0);
  return r;
}

// x^n mod P as a multiplier of top 32: bit j holds x^(32-j), bit 0 is 0.
static constexpr uint64_t FoldConstant(unsigned n) { return (uint64_t)XPowMod(n) << 1; }

static constexpr uint64_t Reverse(uint64_t value, int bits) {
  uint64_t out = 0;
  for (int i = 0; i < bits; i++) out |= ((value >> i) & 1) << (bits - 1 - i);
  return out;
}

// P with its x^32 term, in plain order (bit k holds x^k).
static constexpr uint64_t POLY_PLAIN = (1ull << 32) | Reverse(CRC_POLY, 32);

// floor(x^64 / P) in plain order, by long division: degree 32.
static constexpr uint64_t BarrettQuotient() {
  uint64_t remainder = 0, quotient = 0;
  for (int k = 64; k >= 0; k--) {
    remainder = (remainder << 1) | (k == 64 ? 1 : 0);
    quotient <<= 1;
    if ((remainder >> 32) & 1) {
      remainder ^= POLY_PLAIN;
      quotient |= 1;
    }
  }
  return quotient;
}

// Bits 32 and up of the carry-less product of a (33 bits) and b (33 bits),
// in plain order.
static constexpr uint64_t ProductAbove32(uint64_t a, uint64_t b) {
  uint64_t low = 0;  // the product of a's low 32 bits and b: at most 64 bits
  for (int i = 0; i < 32; i++)
    if ((a >> i) & 1) low ^= b << i;
  return ((a >> 32) & 1 ? b : 0) ^ (low >> 32);
}

static constexpr uint64_t MU_PLAIN = BarrettQuotient();
static_assert(MU_PLAIN >> 32 == 1, "x^64 / P has degree 32");
static_assert(ProductAbove32(MU_PLAIN, POLY_PLAIN) == 1ull << 32,
              "the quotient times P is x^64 but for a remainder below x^32");
static_assert(XPowMod(32) == CRC_POLY, "x^32 mod P is P without its x^32 term");
static_assert(XPowMod(31) == 1, "x^31 sits in bit 0 of the register");

// The Barrett constants as multipliers of top 32.
static constexpr uint64_t BARRETT_MU = Reverse(MU_PLAIN, 33);
static constexpr uint64_t BARRETT_POLY = Reverse(POLY_PLAIN, 33);
static_assert(BARRETT_POLY == (((uint64_t)CRC_POLY << 1) | 1), "P of top 32");

// Buffers shorter than this take the table path: the folding's set-up and
// reduction outweigh a few table steps.
static const uint32_t CRC_FOLD_MIN = 64;

#define SFX_CLMUL __attribute__((target("pclmul,sse4.1")))

// The accumulator x moved on by the distance in k's constants
// (low qword: x^(D+32), high qword: x^(D-32)), XORed with `next`.
SFX_CLMUL static inline __m128i FoldOn(__m128i x, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

SFX_CLMUL static inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Needs count >= CRC_FOLD_MIN (four blocks).
SFX_CLMUL static uint32_t CrcFoldClmul(uint32_t crc, const unsigned char* data, uint32_t count) {
  // Four accumulators, 512 bits apart, hide the multiplier's latency.
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128((int)crc));
  __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
  data += 64;
  count -= 64;
  __m128i k = _mm_set_epi64x((int64_t)FoldConstant(512 - 32), (int64_t)FoldConstant(512 + 32));
  while (count >= 64) {
    x0 = FoldOn(x0, k, Load(data));
    x1 = FoldOn(x1, k, Load(data + 16));
    x2 = FoldOn(x2, k, Load(data + 32));
    x3 = FoldOn(x3, k, Load(data + 48));
    data += 64;
    count -= 64;
  }
  // Then one accumulator, a block at a time.
  k = _mm_set_epi64x((int64_t)FoldConstant(128 - 32), (int64_t)FoldConstant(128 + 32));
  __m128i x = FoldOn(FoldOn(FoldOn(x0, k, x1), k, x2), k, x3);
  for (; count >= 16; data += 16, count -= 16) x = FoldOn(x, k, Load(data));

  // 128 bits to 96, then to 64 (the reduction above).
  const __m128i low32 = _mm_cvtsi32_si128(-1);
  k = _mm_set_epi64x((int64_t)FoldConstant(64), (int64_t)FoldConstant(96));
  __m128i b = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_srli_si128(x, 8));
  __m128i c =
      _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(b, low32), k, 0x10), _mm_srli_si128(b, 4));
  // Barrett: with C = C1 x^32 + C0, the quotient C / P is
  // floor(C1 * floor(x^64 / P) / x^32), which is bits 0..31 of C1 * mu
  // (top 63); the remainder is C0 + (quotient * P) mod x^32, bits 32..63.
  k = _mm_set_epi64x((int64_t)BARRETT_POLY, (int64_t)BARRETT_MU);
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(c, low32), k, 0x00);
  __m128i qp = _mm_clmulepi64_si128(_mm_and_si128(q, low32), k, 0x10);
  crc = (uint32_t)_mm_extract_epi32(_mm_xor_si128(c, qp), 1);
  return CrcSliced(crc, data, count);
}

bool CrcFoldingAvailable() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (c & bit_SSE4_1);
}
#else
bool CrcFoldingAvailable() { return false; }
#endif

uint32_t CrcBlock(uint32_t crc, const unsigned char* data, uint32_t count) {
#ifdef SFX_CRC_CLMUL
  if (CrcFolding && count >= CRC_FOLD_MIN) return CrcFoldClmul(crc, data, count);
#endif
  return CrcSliced(crc, data, count);
}

void UseCrcFolding(int on) { CrcFolding = on && CrcFoldingAvailable(); }
