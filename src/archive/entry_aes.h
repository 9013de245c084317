// AES entries (method 99): the 0x9901 extra field that gives their strength
// and the method of the data inside, the salt and password verifier in front
// of the data, and the authentication code behind it.
#ifndef SFX_ARCHIVE_ENTRY_AES_H
#define SFX_ARCHIVE_ENTRY_AES_H

#include <stdint.h>

// What the current entry's local header says about AES, written only by
// entry_aes.cpp (TakeAesField, CheckAesEntry).
struct AesEntryInfoRecord {
  int Active;           // method 99: the data is AES-encrypted
  uint16_t Version;     // 1 (AE-1: the CRC is checked) or 2 (AE-2: no CRC)
  uint8_t Strength;     // 1, 2, 3: AES-128, -192, -256
  uint16_t RealMethod;  // the method of the data inside
};
extern AesEntryInfoRecord AesEntryInfo;

// Takes the current local header's 0x9901 field (its AES_FIELD_SIZE bytes
// of content, as the extra field's reader kept them), or none.
void TakeAesField(const unsigned char* field);
// An AES entry's field must be one this reader knows (version 1 or 2,
// vendor "AE", strength 1 to 3), its flags must mark it encrypted, and its
// compressed size must hold the salt, the verifier and the code; otherwise
// the run ends. Then the method of the data inside takes the place of 99
// in LocalHeader, so that the entry is decoded as that method.
void CheckAesEntry(uint64_t compressedSize);
// Reads the salt and the verifier, derives the keys from the run's password
// and tests it; no password or a wrong one ends the run as for the
// traditional cipher. RefillInput then decrypts the data, up to the code.
void StartAesEntry();
// Reads (and authenticates) what the decoder left of the data, then the
// authentication code: a code that does not match ends the run as a
// damaged archive. The keys are wiped either way.
void FinishAesEntry();
// Wipes the keys of an entry whose reading ended early (at the end of every
// run).
void EndAesEntry();
// Whether the entry's output is to be tested against its stored CRC: AE-2
// entries carry none.
int EntryChecksCrc();

#endif
