// The processor's SHA and AES instructions, which the hash and the cipher use
// in place of their portable code where CPUID reports them. CPUID is asked
// once, on the first use; the answer stays in one byte.
#ifndef SFX_CRYPTO_CPU_FEATURES_H
#define SFX_CRYPTO_CPU_FEATURES_H

enum {
  CRYPTO_SHA_INSTRUCTIONS = 1,  // SHA1RNDS4 and the schedule helpers, SSE4.1
  CRYPTO_AES_INSTRUCTIONS = 2,  // AESENC, AESENCLAST, SSSE3's byte shuffle
  CRYPTO_DECIDED = 0x80,        // set once CPUID has been asked
};

// The instructions in use, with CRYPTO_DECIDED; 0 before the first use.
extern unsigned char CryptoInstructionSet;

void CryptoDecideInstructions();

// The CRYPTO_*_INSTRUCTIONS bits the hash and the cipher use.
inline unsigned CryptoInstructions() {
  if (!CryptoInstructionSet) CryptoDecideInstructions();
  return CryptoInstructionSet;
}

// For tests and benchmarks: uses only the instructions in `allowed` (0: the
// portable code throughout) from now on; returns those the processor has.
unsigned CryptoAllowInstructions(unsigned allowed);

#endif
