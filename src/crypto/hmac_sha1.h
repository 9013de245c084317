// HMAC-SHA1 (RFC 2104) and the password-based key derivation PBKDF2 with
// HMAC-SHA1 as its pseudorandom function (RFC 8018, section 5.2).
#ifndef SFX_CRYPTO_HMAC_SHA1_H
#define SFX_CRYPTO_HMAC_SHA1_H

#include <stdint.h>

#include "crypto/sha1.h"

struct HmacSha1 {
  Sha1State Inner;    // the inner hash over (key ^ ipad) and the message
  uint32_t Outer[5];  // the chaining value after the block (key ^ opad)
};

// Starts a code under `key` (any length: a key longer than a block is
// hashed first).
void HmacSha1Init(HmacSha1* mac, const unsigned char* key, uint32_t keyLength);
// Appends `count` message bytes.
void HmacSha1Update(HmacSha1* mac, const unsigned char* data, uint32_t count);
// Writes the 20-byte code of the message. The state is then spent.
void HmacSha1Final(HmacSha1* mac, unsigned char code[SHA1_DIGEST_LENGTH]);

// Derives `outLength` bytes from the password and salt with `iterations`
// rounds (at least 1) per 20-byte block of output.
void Pbkdf2HmacSha1(const unsigned char* password, uint32_t passwordLength,
                    const unsigned char* salt, uint32_t saltLength, uint32_t iterations,
                    unsigned char* out, uint32_t outLength);

#endif
