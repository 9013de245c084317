// CPUID leaf 1 (ECX: bit 9 SSSE3, bit 19 SSE4.1, bit 25 AES) and leaf 7,
// subleaf 0 (EBX: bit 29 SHA). The compiler's header asks whether the
// processor has CPUID at all and how many leaves it answers; it is macros
// and inline code only, no run-time library.
#include "crypto/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

unsigned char CryptoInstructionSet;

static unsigned FindInstructions() {
  unsigned found = 0;
#if defined(__i386__) || defined(__x86_64__)
  unsigned leaves = __get_cpuid_max(0, 0), eax, ebx, ecx, edx;
  if (leaves < 7) return 0;  // every processor with either set answers leaf 7
  __cpuid(1, eax, ebx, ecx, edx);
  unsigned leaf1 = ecx;
  if ((leaf1 & (1u << 25 | 1u << 9)) == (1u << 25 | 1u << 9)) found = CRYPTO_AES_INSTRUCTIONS;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if ((ebx & 1u << 29) && (leaf1 & 1u << 19)) found |= CRYPTO_SHA_INSTRUCTIONS;
#endif
  return found;
}

void CryptoDecideInstructions() {
  CryptoInstructionSet = (unsigned char)(FindInstructions() | CRYPTO_DECIDED);
}

unsigned CryptoAllowInstructions(unsigned allowed) {
  unsigned found = FindInstructions();
  CryptoInstructionSet = (unsigned char)((found & allowed) | CRYPTO_DECIDED);
  return found;
}
