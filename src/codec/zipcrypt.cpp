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
void DecryptBuffer(unsigned char* data, uint32_t count) {
  uint32_t key0 = ZipKeys.Key0, key1 = ZipKeys.Key1, key2 = ZipKeys.Key2;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t t = (key2 | 2) & 0xFFFF;
    unsigned char plain = (unsigned char)(data[i] ^ (((t * (t ^ 1)) & 0xFFFF) >> 8));
    key0 = CrcStep(key0, plain);
    key1 = (key1 + (key0 & 0xFF)) * 134775813u + 1;
    key2 = CrcStep(key2, (unsigned char)(key1 >> 24));
    data[i] = plain;
  }
  ZipKeys.Key0 = key0;
  ZipKeys.Key1 = key1;
  ZipKeys.Key2 = key2;
}
