// Traditional ZIP decryption: the stream cipher of three 32-bit keys that
// every plain byte advances.
#ifndef SFX_CODEC_ZIPCRYPT_H
#define SFX_CODEC_ZIPCRYPT_H

#include <stdint.h>

struct ZipKeySet {
  uint32_t Key0;
  uint32_t Key1;
  uint32_t Key2;
};
extern ZipKeySet ZipKeys;  // the cipher state of the entry being read

// Sets the keys to their initial values and folds in the password's bytes.
void InitKeys(const char* password);
// Advances the keys by one plain byte.
void UpdateKeys(unsigned char plain);
// The next key-stream byte; reads Key2 only.
unsigned char DecryptByte();
// Decrypts `count` bytes in place, in order: each is XORed with DecryptByte
// and the plain byte then advances the keys.
void DecryptBuffer(unsigned char* data, uint32_t count);

#endif
