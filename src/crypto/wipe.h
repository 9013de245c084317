// Clearing key material: stores through a volatile pointer, so that the
// compiler cannot drop them as dead stores to memory it sees no later read of.
#ifndef SFX_CRYPTO_WIPE_H
#define SFX_CRYPTO_WIPE_H

#include <stdint.h>

inline void WipeBytes(void* block, uint32_t count) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(block);
  while (count--) *p++ = 0;
}

#endif
