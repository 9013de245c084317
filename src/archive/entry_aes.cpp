// AES entries: the extra field read with the local header, the password
// test in front of the data and the authentication behind it. The data in
// between is decrypted by RefillInput as it is read.
#include "archive/entry_aes.h"

#include "archive/buffering.h"
#include "archive/extract_state.h"
#include "archive/records.h"
#include "archive/run_host.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "crypto/aes_entry.h"

enum {
  AES_VERSION_AE1 = 1,
  AES_VERSION_AE2 = 2,
};

AesEntryInfoRecord AesEntryInfo;

void TakeAesField(const unsigned char* field) {
  AesEntryInfo = AesEntryInfoRecord();
  AesEntryInfo.Active = ReadLe16(ExtractState.LocalHeader + LH_METHOD) == AES_METHOD;
  if (field && field[2] == 'A' && field[3] == 'E') {
    AesEntryInfo.Version = ReadLe16(field);
    AesEntryInfo.Strength = field[4];
    AesEntryInfo.RealMethod = ReadLe16(field + 5);
  }
}

// Salt, verifier and code: what an AES entry's data holds besides the data.
static uint32_t AesOverhead() {
  return AesSaltLength(AesEntryInfo.Strength) + AES_VERIFIER_LENGTH + AES_AUTH_CODE_LENGTH;
}

void CheckAesEntry(uint64_t compressedSize) {
  if (!AesEntryInfo.Active) return;
  if ((AesEntryInfo.Version != AES_VERSION_AE1 && AesEntryInfo.Version != AES_VERSION_AE2) ||
      AesEntryInfo.Strength < AES_STRENGTH_128 || AesEntryInfo.Strength > AES_STRENGTH_256) {
    ShowFatal(PoolText(TEXT_UNSUPPORTED_METHOD));
  }
  if (!ExtractState.EntryEncrypted || compressedSize < AesOverhead())
    ShowFatal(PoolText(TEXT_INVALID_HEADER));
  ExtractState.LocalHeader[LH_METHOD] = (unsigned char)AesEntryInfo.RealMethod;
  ExtractState.LocalHeader[LH_METHOD + 1] = (unsigned char)(AesEntryInfo.RealMethod >> 8);
}

void StartAesEntry() {
  const char* password = RunPassword();
  if (!password) ShowFatal(PoolText(TEXT_NO_PASSWORD));
  unsigned char header[AES_MAX_SALT_LENGTH + AES_VERIFIER_LENGTH];
  uint32_t saltLength = AesSaltLength(AesEntryInfo.Strength);
  ReadEntryPrefix(header, saltLength + AES_VERIFIER_LENGTH, AES_AUTH_CODE_LENGTH);
  if (!AesEntryStart(password, AesEntryInfo.Strength, header, header + saltLength))
    ShowFatal(PoolText(TEXT_BAD_PASSWORD));
  DecryptWithAes(1);
}

void FinishAesEntry() {
  unsigned char* piece;
  while (RefillInput(&piece)) {}  // the code covers the data the decoder did not take
  DecryptWithAes(0);
  unsigned char code[AES_AUTH_CODE_LENGTH];
  ReadRecord(code, AES_AUTH_CODE_LENGTH, READ_DATA, READ_DATA);
  if (!AesEntryFinish(code)) ArchiveDamaged();
}

void EndAesEntry() {
  DecryptWithAes(0);
  AesEntryWipe();
}

int EntryChecksCrc() { return !AesEntryInfo.Active || AesEntryInfo.Version == AES_VERSION_AE1; }
