// Big-endian words of the hash and the block cipher, read and written byte
// by byte so that neither alignment nor the host's byte order matters.
#ifndef SFX_CRYPTO_BYTE_ORDER_H
#define SFX_CRYPTO_BYTE_ORDER_H

#include <stdint.h>

inline uint32_t ReadBe32(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void WriteBe32(unsigned char* p, uint32_t value) {
  p[0] = (unsigned char)(value >> 24);
  p[1] = (unsigned char)(value >> 16);
  p[2] = (unsigned char)(value >> 8);
  p[3] = (unsigned char)value;
}

inline uint32_t RotateLeft(uint32_t value, int bits) {
  return value << bits | value >> (32 - bits);
}

#endif
