// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, register preset
// to all ones by the caller and complemented by the caller.
#ifndef SFX_CODEC_CRC32_H
#define SFX_CODEC_CRC32_H

#include <stdint.h>

extern uint32_t CrcTable[256];  // byte-at-a-time table, built at start-up
extern uint32_t RunningCrc;     // the CRC in progress, folded by UpdateCrc

// Fills CrcTable (and the wider tables UpdateCrc uses); call once at start-up.
void BuildCrcTable();

// One byte step: (value >> 8) ^ CrcTable[(value ^ byte) & 0xFF]. No side effects.
inline uint32_t CrcStep(uint32_t value, unsigned char byte) {
  return (value >> 8) ^ CrcTable[(value ^ byte) & 0xFF];
}

// Folds `count` bytes at `data` into RunningCrc, as CrcStep on each in turn.
void UpdateCrc(const unsigned char* data, uint32_t count);

#endif
