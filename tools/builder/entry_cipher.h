// The encryption of an entry as the builder writes it: the traditional
// cipher, or an AES entry (method 99, the 0x9901 extra field naming the
// strength and the method of the data inside, a salt and a password
// verifier in front of the data and an authentication code behind it).
#ifndef KELVOR_BUILDER_ENTRY_CIPHER_H
#define KELVOR_BUILDER_ENTRY_CIPHER_H

#include <memory>
#include <string>

#include "bytes.h"
#include "zip_archive.h"

enum class Encryption { Traditional, Aes128, Aes256 };

// "aes256", "aes128" or "zipcrypto"; anything else is a BuildError.
Encryption ParseEncryption(const std::string& name);

// An entry's cipher, used once: Header() before the stored data, Encrypt()
// over it in order, Trailer() behind it.
class EntryCipher {
 public:
  virtual ~EntryCipher() = default;
  virtual Bytes Header() = 0;
  virtual void Encrypt(uint8_t* data, size_t size) = 0;
  virtual Bytes Trailer() = 0;
};

// Bytes that `kind` adds to an entry's stored data.
uint32_t EncryptionOverhead(Encryption kind);

// Marks a file entry encrypted with `kind` before its data is written: flag
// bit 0, and for AES the 0x9901 field in both extra fields (its method is
// filled in by FinishEncryptedEntry, its length is final already).
void BeginEncryptedEntry(ZipEntry& e, Encryption kind);
// Once the entry's method and CRC are final: an AES entry takes method 99,
// its real method goes into the 0x9901 field, and its CRC becomes 0 (AE-2:
// the authentication code stands in for it, and a CRC of a small file
// would tell about its content).
void FinishEncryptedEntry(ZipEntry& e);

// The cipher of an entry prepared by BeginEncryptedEntry (and, for the
// traditional cipher, with its CRC, time and flags final: its header holds
// the check byte). `password` is in code page 1252.
std::unique_ptr<EntryCipher> MakeEntryCipher(const ZipEntry& e, const std::string& password);

// For an AES entry of another tool: checks the 0x9901 field of its local
// header's extra field (`extra`, `size` bytes) and its flags as the stub
// takes them, and answers the method of the data inside; throws an
// EntryRefused with `what` named.
uint16_t AesInnerMethod(const uint8_t* extra, size_t size, uint16_t flags, const std::string& what);

#endif
