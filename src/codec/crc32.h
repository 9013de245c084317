// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, register preset
// to all ones by the caller and complemented by the caller.
#ifndef SFX_CODEC_CRC32_H
#define SFX_CODEC_CRC32_H

#include <stdint.h>

// The state below is written only by crc32.cpp.
extern uint32_t CrcTable[256];  // byte-at-a-time table, built at start-up
// Nonzero when CrcBlock folds long buffers with carry-less multiplication;
// BuildCrcTable sets it from what the processor offers.
extern int CrcFolding;
// Turns the folding kernel off (0) or on where the processor has it (1),
// so that tests and benchmarks can run the table path on any length.
void UseCrcFolding(int on);

// Fills CrcTable (and the wider tables CrcBlock uses) and chooses the kernel;
// call once at start-up.
void BuildCrcTable();

// True when the processor can run the carry-less-multiply kernel.
bool CrcFoldingAvailable();

// One byte step: (value >> 8) ^ CrcTable[(value ^ octet) & 0xFF]. No side effects.
inline uint32_t CrcStep(uint32_t value, unsigned char octet) {
  return (value >> 8) ^ CrcTable[(value ^ octet) & 0xFF];
}

// The register `crc` after `count` more bytes at `data`, as CrcStep on each
// in turn. No side effects.
uint32_t CrcBlock(uint32_t crc, const unsigned char* data, uint32_t count);

#endif
