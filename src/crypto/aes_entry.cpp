// AES entries: the keys, the verifier and the data's cipher and code. The
// code is taken over the encrypted bytes, so the reader folds them in before
// decrypting and the writer after encrypting.
#include "crypto/aes_entry.h"

#include "crypto/wipe.h"

AesEntryState AesEntry;

void AesEntryBegin(const char* password, int strength, const unsigned char* salt,
                   unsigned char verifier[AES_VERIFIER_LENGTH]) {
  uint32_t keyLength = AesKeyLength(strength);
  unsigned char derived[2 * 32 + AES_VERIFIER_LENGTH];
  uint32_t passwordLength = 0;
  while (password[passwordLength]) passwordLength++;
  Pbkdf2HmacSha1((const unsigned char*)password, passwordLength, salt, AesSaltLength(strength),
                 AES_KEY_ROUNDS, derived, 2 * keyLength + AES_VERIFIER_LENGTH);
  AesCtrInit(&AesEntry.Cipher, derived, keyLength);
  HmacSha1Init(&AesEntry.Mac, derived + keyLength, keyLength);
  verifier[0] = derived[2 * keyLength];
  verifier[1] = derived[2 * keyLength + 1];
  WipeBytes(derived, sizeof derived);
}

int AesEntryStart(const char* password, int strength, const unsigned char* salt,
                  const unsigned char storedVerifier[AES_VERIFIER_LENGTH]) {
  if (strength < AES_STRENGTH_128 || strength > AES_STRENGTH_256) return 0;
  unsigned char verifier[AES_VERIFIER_LENGTH];
  AesEntryBegin(password, strength, salt, verifier);
  if (verifier[0] == storedVerifier[0] && verifier[1] == storedVerifier[1]) return 1;
  AesEntryWipe();
  return 0;
}

void AesEntryDecrypt(unsigned char* data, uint32_t count) {
  HmacSha1Update(&AesEntry.Mac, data, count);
  AesCtrXor(&AesEntry.Cipher, data, count);
}

void AesEntryEncrypt(unsigned char* data, uint32_t count) {
  AesCtrXor(&AesEntry.Cipher, data, count);
  HmacSha1Update(&AesEntry.Mac, data, count);
}

void AesEntryCode(unsigned char code[AES_AUTH_CODE_LENGTH]) {
  unsigned char full[SHA1_DIGEST_LENGTH];
  HmacSha1Final(&AesEntry.Mac, full);
  for (int i = 0; i < AES_AUTH_CODE_LENGTH; i++) code[i] = full[i];
  AesEntryWipe();
}

void AesEntryWipe() { WipeBytes(&AesEntry, sizeof AesEntry); }

// Every byte is compared, whatever the first difference, so the time taken
// does not tell where the codes part.
int AesEntryFinish(const unsigned char storedCode[AES_AUTH_CODE_LENGTH]) {
  unsigned char code[AES_AUTH_CODE_LENGTH];
  AesEntryCode(code);
  unsigned char difference = 0;
  for (int i = 0; i < AES_AUTH_CODE_LENGTH; i++) difference |= code[i] ^ storedCode[i];
  return difference == 0;
}
