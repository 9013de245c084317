// SHA-1: the 160-bit hash of FIPS 180-4, streaming over calls of any length.
// The key derivation of encrypted entries runs the compression function
// thousands of times per entry, so it is also offered on its own.
#ifndef SFX_CRYPTO_SHA1_H
#define SFX_CRYPTO_SHA1_H

#include <stdint.h>

enum {
  SHA1_BLOCK_LENGTH = 64,   // bytes per compression
  SHA1_DIGEST_LENGTH = 20,  // bytes of the hash value
};

struct Sha1State {
  uint32_t Hash[5];                        // the chaining value H0..H4
  uint64_t ByteCount;                      // message bytes taken so far
  unsigned char Block[SHA1_BLOCK_LENGTH];  // the unfinished block
};

// Sets the initial hash value and an empty message.
void Sha1Init(Sha1State* state);
// Appends `count` message bytes.
void Sha1Update(Sha1State* state, const unsigned char* data, uint32_t count);
// Pads the message, writes its hash to `digest`. The state is then spent.
void Sha1Final(Sha1State* state, unsigned char digest[SHA1_DIGEST_LENGTH]);

// One application of the compression function: folds one 64-byte block into
// the chaining value `hash`.
void Sha1Compress(uint32_t hash[5], const unsigned char block[SHA1_BLOCK_LENGTH]);

#endif
