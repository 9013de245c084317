// The encryption of AES entries (method 99 with extra field 0x9901): the
// key derivation from the password, the password verifier, counter-mode
// encryption of the entry's data and its authentication code.
//
// An encrypted entry's data is: salt (8, 12 or 16 bytes, by strength), the
// 2-byte password verifier, the encrypted data, and a 10-byte authentication
// code, the first 10 bytes of HMAC-SHA1 over the encrypted data. Keys come
// from PBKDF2-HMAC-SHA1(password, salt, 1000 rounds), which gives the AES key,
// then an HMAC key of the same length, then the verifier.
#ifndef SFX_CRYPTO_AES_ENTRY_H
#define SFX_CRYPTO_AES_ENTRY_H

#include <stdint.h>

#include "crypto/aes.h"
#include "crypto/hmac_sha1.h"

enum {
  AES_METHOD = 99,        // the compression method of an AES entry
  AES_EXTRA_ID = 0x9901,  // the extra field that gives strength and real method
  AES_STRENGTH_128 = 1,   // the strength byte of that field
  AES_STRENGTH_192 = 2,
  AES_STRENGTH_256 = 3,
  AES_VERIFIER_LENGTH = 2,    // bytes of the password verifier
  AES_AUTH_CODE_LENGTH = 10,  // bytes of the authentication code
  AES_KEY_ROUNDS = 1000,      // PBKDF2 iterations
  AES_MAX_SALT_LENGTH = 16,
};

// Key and salt lengths of a strength from 1 to 3.
inline uint32_t AesKeyLength(int strength) { return 8 + 8 * (uint32_t)strength; }
inline uint32_t AesSaltLength(int strength) { return 4 + 4 * (uint32_t)strength; }

struct AesEntryState {
  AesCtr Cipher;  // the data's key stream
  HmacSha1 Mac;   // the code over the encrypted data so far
};
extern AesEntryState AesEntry;  // the cipher state of the entry being read or written

// Derives the keys of an entry from the password (a C string), the strength
// (1 to 3) and its salt of AesSaltLength bytes, sets up AesEntry for the
// data and writes the password verifier to `verifier`.
void AesEntryBegin(const char* password, int strength, const unsigned char* salt,
                   unsigned char verifier[AES_VERIFIER_LENGTH]);
// The reader's start: AesEntryBegin, then the verifier compared with the
// stored one. Answers non-zero when they match, 0 when the password is wrong
// or the strength is not 1 to 3 (AesEntry is then wiped, not set up).
int AesEntryStart(const char* password, int strength, const unsigned char* salt,
                  const unsigned char storedVerifier[AES_VERIFIER_LENGTH]);
// Decrypts `count` bytes in place; the code takes the encrypted bytes.
void AesEntryDecrypt(unsigned char* data, uint32_t count);
// Encrypts `count` bytes in place; the code takes the encrypted bytes.
void AesEntryEncrypt(unsigned char* data, uint32_t count);
// Writes the authentication code of the data so far. AesEntry is then spent
// and wiped.
void AesEntryCode(unsigned char code[AES_AUTH_CODE_LENGTH]);
// The reader's end: answers non-zero when the code of the data read matches
// the stored one. AesEntry is then spent and wiped.
int AesEntryFinish(const unsigned char storedCode[AES_AUTH_CODE_LENGTH]);
// Clears AesEntry: the keys of an entry whose reading ended early.
void AesEntryWipe();

#endif
