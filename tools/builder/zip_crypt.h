// Traditional ZIP encryption: three 32-bit keys advanced by every plain byte.
#ifndef KELVOR_BUILDER_ZIP_CRYPT_H
#define KELVOR_BUILDER_ZIP_CRYPT_H

#include <string>

#include "bytes.h"

// Encrypts `data` (the entry's stored bytes) in front of which a 12-byte
// encryption header is placed: 11 random bytes and `checkByte`.
Bytes EncryptTraditional(const std::string& password, uint8_t checkByte, const Bytes& data);

// The same, a piece at a time, for entries written straight to the output:
// Header() first, then Encrypt() over the stored bytes in order.
class TraditionalCipher {
 public:
  explicit TraditionalCipher(const std::string& password);
  // The 12 encrypted header bytes: 11 random bytes and `checkByte`.
  Bytes Header(uint8_t checkByte);
  void Encrypt(uint8_t* data, size_t size);

 private:
  uint32_t k0_, k1_, k2_;
};

// Fills `out` with bytes from the operating system's random source.
void RandomBytes(uint8_t* out, size_t count);

#endif
