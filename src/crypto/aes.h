// The AES forward cipher (FIPS-197) with 128-, 192- and 256-bit keys, and
// counter mode as encrypted entries use it: the counter is a 16-byte
// little-endian number that starts at 1 and grows by one per block; the
// cipher of each counter value is XORed over the data, so the same
// operation encrypts and decrypts and the inverse cipher is never needed.
#ifndef SFX_CRYPTO_AES_H
#define SFX_CRYPTO_AES_H

#include <stdint.h>

enum {
  AES_BLOCK_LENGTH = 16,  // bytes per block
  AES_MAX_ROUNDS = 14,    // rounds with a 256-bit key
};

struct AesKey {
  uint32_t RoundKey[4 * (AES_MAX_ROUNDS + 1)];  // the key schedule, big-endian words
  uint32_t Rounds;                              // 10, 12 or 14
};

// Expands a key of 16, 24 or 32 bytes into its schedule (section 5.2).
void AesExpandKey(AesKey* key, const unsigned char* keyBytes, uint32_t keyLength);
// Enciphers one block; `in` and `out` may be the same block.
void AesEncryptBlock(const AesKey* key, const unsigned char in[AES_BLOCK_LENGTH],
                     unsigned char out[AES_BLOCK_LENGTH]);

struct AesCtr {
  AesKey Key;
  unsigned char Counter[AES_BLOCK_LENGTH];  // the value of the last block used
  unsigned char Stream[AES_BLOCK_LENGTH];   // the key stream of that block
  uint32_t StreamUsed;                      // its bytes already used, 0 to 16
};

// Sets the key and the counter: the first block of the stream is the cipher
// of 1.
void AesCtrInit(AesCtr* ctr, const unsigned char* keyBytes, uint32_t keyLength);
// XORs the next `count` bytes of the key stream over `data`. Calls of any
// length continue one stream: a block begun by one call is used up by the
// next.
void AesCtrXor(AesCtr* ctr, unsigned char* data, uint32_t count);

#endif
