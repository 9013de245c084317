// Traditional ZIP decryption. The key update uses the CRC-32 one-byte step on
// key words of its own.
#include "codec/zipcrypt.h"

#include "codec/crc32.h"

ZipKeySet ZipKeys;

void InitKeys(const char* password) {
  ZipKeys.Key0 = 0x12345678u;
  ZipKeys.Key1 = 0x23456789u;
  ZipKeys.Key2 = 0x34567890u;
  for (const unsigned char* p = (const unsigned char*)password; *p; p++) UpdateKeys(*p);
}

void UpdateKeys(unsigned char plain) {
  ZipKeys.Key0 = CrcStep(ZipKeys.Key0, plain);
  ZipKeys.Key1 = (ZipKeys.Key1 + (ZipKeys.Key0 & 0xFF)) * 134775813u + 1;
  ZipKeys.Key2 = CrcStep(ZipKeys.Key2, (unsigned char)(ZipKeys.Key1 >> 24));
}

unsigned char DecryptByte() {
  // Unsigned 32-bit product: the 16-bit operands would overflow an int.
  uint32_t t = (ZipKeys.Key2 | 2) & 0xFFFF;
  return (unsigned char)(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

// The same steps as DecryptByte and UpdateKeys on every byte, with the keys
// held in locals: stores through `data` may alias ZipKeys, which would
// otherwise send every key through memory on every byte.
//
// Each byte's steps wait on the byte before through all three keys, so the
// loop runs at the speed of that chain. What does not wait on it is formed
// beside it: the cipher byte folded with key 0's low byte, key 1's product
// (key1 * M + 1 + low * M is the update's (key1 + low) * M + 1) and key 2's
// low byte. The empty asm statement keeps the compiler from folding these
// back into the chain. Only the low 16 bits of t reach the key-stream byte.
void DecryptBuffer(unsigned char* data, uint32_t count) {
  uint32_t key0 = ZipKeys.Key0, key1 = ZipKeys.Key1, key2 = ZipKeys.Key2;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t cipherKey0 = data[i] ^ (key0 & 0xFF);
    uint32_t key1Part = key1 * 134775813u + 1;
    uint32_t key2Low = key2 & 0xFF;
    __asm__("" : "+r"(key1Part), "+r"(key2Low));
    uint32_t t = key2 | 2;
    uint32_t stream = (t * (t ^ 1)) >> 8;
    data[i] = (unsigned char)(data[i] ^ stream);
    key0 = (key0 >> 8) ^ CrcTable[(stream ^ cipherKey0) & 0xFF];
    key1 = key1Part + (key0 & 0xFF) * 134775813u;
    key2 = (key2 >> 8) ^ CrcTable[(key1 >> 24) ^ key2Low];
  }
  ZipKeys.Key0 = key0;
  ZipKeys.Key1 = key1;
  ZipKeys.Key2 = key2;
}
