// CRC-32 of the ZIP format. The tables are computed at start-up rather than
// stored, which keeps them out of the image; UpdateCrc folds eight bytes per
// step with eight tables ("slicing by eight"), which gives the same result as
// the one-byte step applied to each byte.
#include "codec/crc32.h"

#include <string.h>

uint32_t CrcTable[256];
uint32_t RunningCrc;

// CrcSlice[k][n] is the CRC register after feeding byte n followed by k zero
// bytes into an all-zero register: CrcSlice[0] is CrcTable itself.
static uint32_t CrcSlice[8][256];

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = 0;
    uint32_t d = n;
    for (int bit = 0; bit < 8; bit++) {
      c = ((c ^ d) & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      d >>= 1;
    }
    CrcTable[n] = c;
  }
  for (int n = 0; n < 256; n++) {
    CrcSlice[0][n] = CrcTable[n];
    for (int k = 1; k < 8; k++)
      CrcSlice[k][n] = CrcStep(CrcSlice[k - 1][n], 0);
  }
}

// Reads four bytes as a little-endian word whatever the host's alignment.
static inline uint32_t LoadLe32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
         ((uint32_t)p[3] << 24);
}

void UpdateCrc(const unsigned char* data, uint32_t count) {
  uint32_t crc = RunningCrc;
  // The CRC is linear: the register after eight bytes is the XOR of each
  // byte's contribution shifted on by the bytes that follow it.
  while (count >= 8) {
    uint32_t low = crc ^ LoadLe32(data);
    uint32_t high = LoadLe32(data + 4);
    crc = CrcSlice[7][low & 0xFF] ^ CrcSlice[6][(low >> 8) & 0xFF] ^
          CrcSlice[5][(low >> 16) & 0xFF] ^ CrcSlice[4][low >> 24] ^
          CrcSlice[3][high & 0xFF] ^ CrcSlice[2][(high >> 8) & 0xFF] ^
          CrcSlice[1][(high >> 16) & 0xFF] ^ CrcSlice[0][high >> 24];
    data += 8;
    count -= 8;
  }
  while (count--) crc = CrcStep(crc, *data++);
  RunningCrc = crc;
}
