// Traditional ZIP encryption: three 32-bit keys advanced by every plain byte.
#ifndef KELVOR_BUILDER_ZIP_CRYPT_H
#define KELVOR_BUILDER_ZIP_CRYPT_H

#include <string>

#include "bytes.h"

// Encrypts `data` (the entry's stored bytes) in front of which a 12-byte
// encryption header is placed: 11 random bytes and `checkByte`.
Bytes EncryptTraditional(const std::string &password, uint8_t checkByte, const Bytes &data);

// Fills `out` with bytes from the operating system's random source.
void RandomBytes(uint8_t *out, size_t count);

#endif
