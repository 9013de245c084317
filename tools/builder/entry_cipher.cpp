// Entry encryption for the builder. The AES side uses the stub's own
// primitives (PBKDF2-HMAC-SHA1, AES in counter mode, HMAC-SHA1), each
// cipher with a state of its own.
#include "entry_cipher.h"

#include <algorithm>

#include "crypto/aes.h"
#include "crypto/aes_entry.h"
#include "crypto/hmac_sha1.h"
#include "crypto/wipe.h"
#include "zip_crypt.h"

namespace {

const uint16_t EXTRA_AES = AES_EXTRA_ID;
const uint16_t AES_FIELD_SIZE = 7;  // version, vendor "AE", strength, method
const uint16_t AES_VERSION_AE1 = 1, AES_VERSION_AE2 = 2;
const size_t AES_METHOD_AT = 5;  // in the field's data

int StrengthOf(Encryption kind) {
  return kind == Encryption::Aes128 ? AES_STRENGTH_128 : AES_STRENGTH_256;
}

// The data of the first 0x9901 field in `extra` when it has the size of one.
uint8_t* FindAesField(Bytes& extra) {
  uint16_t length = 0;
  const uint8_t* field = FindExtra(extra.data(), extra.size(), EXTRA_AES, length);
  return length == AES_FIELD_SIZE ? const_cast<uint8_t*>(field) : nullptr;
}

class Traditional : public EntryCipher {
 public:
  Traditional(const std::string& password, uint8_t checkByte)
      : cipher_(password), checkByte_(checkByte) {}
  // The traditional header's last byte is the check byte that the stub compares. This method has
  // no trailer.
  Bytes Header() override { return cipher_.Header(checkByte_); }
  void Encrypt(uint8_t* data, size_t size) override { cipher_.Encrypt(data, size); }
  Bytes Trailer() override { return Bytes(); }

 private:
  TraditionalCipher cipher_;
  uint8_t checkByte_;
};

class Aes : public EntryCipher {
 public:
  // The header is the random salt followed by the two-byte password verifier. PBKDF2 yields the
  // AES key, then the HMAC key of the same length, then the verifier. `derived` is sized for the
  // longest key and wiped once the keys are set up.
  Aes(const std::string& password, int strength) {
    uint32_t keyLength = AesKeyLength(strength), saltLength = AesSaltLength(strength);
    header_.resize(saltLength + AES_VERIFIER_LENGTH);
    RandomBytes(header_.data(), saltLength);
    uint8_t derived[2 * 32 + AES_VERIFIER_LENGTH];
    Pbkdf2HmacSha1(reinterpret_cast<const unsigned char*>(password.data()),
                   uint32_t(password.size()), header_.data(), saltLength, AES_KEY_ROUNDS, derived,
                   2 * keyLength + AES_VERIFIER_LENGTH);
    AesCtrInit(&cipher_, derived, keyLength);
    HmacSha1Init(&mac_, derived + keyLength, keyLength);
    header_[saltLength] = derived[2 * keyLength];
    header_[saltLength + 1] = derived[2 * keyLength + 1];
    WipeBytes(derived, sizeof derived);
  }
  ~Aes() override {
    WipeBytes(&cipher_, sizeof cipher_);
    WipeBytes(&mac_, sizeof mac_);
  }
  Bytes Header() override { return header_; }
  // The HMAC is taken over the encrypted bytes, so data must be compressed first and fed in order.
  // Pieces of 1 GiB fit the 32-bit counts.
  void Encrypt(uint8_t* data, size_t size) override {
    // The counter and the code take 32-bit counts.
    while (size > 0) {
      uint32_t n = uint32_t(std::min<size_t>(size, 1u << 30));
      AesCtrXor(&cipher_, data, n);
      HmacSha1Update(&mac_, data, n);
      data += n;
      size -= n;
    }
  }
  // Only the first AES_AUTH_CODE_LENGTH bytes of the SHA-1 HMAC follow the data. This must be
  // called after the last Encrypt.
  Bytes Trailer() override {
    uint8_t code[SHA1_DIGEST_LENGTH];
    HmacSha1Final(&mac_, code);
    return Bytes(code, code + AES_AUTH_CODE_LENGTH);
  }

 private:
  Bytes header_;
  AesCtr cipher_;
  HmacSha1 mac_;
};

// The stub tests the last traditional header byte against the high byte of
// the time when bit 3 is set, of the CRC-32 otherwise.
uint8_t CheckByte(const ZipEntry& e) {
  // With bit 3 set the CRC may not be known when the header is written, so the time's high byte
  // stands in for it.
  return (e.flags & ZIP_FLAG_DESCRIPTOR) ? uint8_t(e.time >> 8) : uint8_t(e.crc >> 24);
}

}  // namespace

Encryption ParseEncryption(const std::string& name) {
  if (name == "aes256") return Encryption::Aes256;
  if (name == "aes128") return Encryption::Aes128;
  if (name == "zipcrypto") return Encryption::Traditional;
  throw BuildError("--encryption takes aes256, aes128 or zipcrypto, not \"" + name + "\"");
}

uint32_t EncryptionOverhead(Encryption kind) {
  // For traditional encryption the overhead is the fixed header. For AES it is the salt, the
  // verifier and the authentication code, all of which add to the compressed size.
  if (kind == Encryption::Traditional) return ZIP_ENCRYPTION_HEADER_SIZE;
  return AesSaltLength(StrengthOf(kind)) + AES_VERIFIER_LENGTH + AES_AUTH_CODE_LENGTH;
}

void BeginEncryptedEntry(ZipEntry& e, Encryption kind) {
  e.flags |= ZIP_FLAG_ENCRYPTED;
  if (kind == Encryption::Traditional) return;
  // The field (id, size 7, AE-2, "AE", strength, method) goes first in both extras, so it is the
  // 0x9901 field that FindExtra meets first. Its method slot holds e.method as it is now;
  // FinishEncryptedEntry overwrites it.
  Bytes field;
  PutLe16(field, EXTRA_AES);
  PutLe16(field, AES_FIELD_SIZE);
  PutLe16(field, AES_VERSION_AE2);
  field.push_back('A');
  field.push_back('E');
  field.push_back(uint8_t(StrengthOf(kind)));
  PutLe16(field, e.method);
  e.localExtra.insert(e.localExtra.begin(), field.begin(), field.end());
  e.centralExtra.insert(e.centralExtra.begin(), field.begin(), field.end());
  if (e.versionNeeded < 51) e.versionNeeded = 51;  // AES entries need 5.1
}

void FinishEncryptedEntry(ZipEntry& e) {
  uint8_t* local = FindAesField(e.localExtra);
  // The call does nothing for traditional entries, and for entries already at method 99, so a
  // second call does not wrap the method twice.
  if (!local || e.method == ZIP_METHOD_AES) return;
  for (Bytes* extra : {&e.localExtra, &e.centralExtra}) {
    uint8_t* field = FindAesField(*extra);
    field[AES_METHOD_AT] = uint8_t(e.method);
    field[AES_METHOD_AT + 1] = uint8_t(e.method >> 8);
  }
  // The real method is now stored only in the field, and the header says 99. The CRC is written as
  // 0, which AE-2 allows.
  e.method = ZIP_METHOD_AES;
  e.crc = 0;
}

std::unique_ptr<EntryCipher> MakeEntryCipher(const ZipEntry& e, const std::string& password) {
  // A copy is taken because FindAesField needs a mutable buffer. Byte 4 of the field is the
  // strength.
  Bytes extra = e.localExtra;
  if (const uint8_t* field = FindAesField(extra)) return std::make_unique<Aes>(password, field[4]);
  return std::make_unique<Traditional>(password, CheckByte(e));
}

uint16_t AesInnerMethod(const uint8_t* extra, size_t size, uint16_t flags,
                        const std::string& what) {
  uint16_t length = 0;
  const uint8_t* field = FindExtra(extra, size, EXTRA_AES, length);
  // Both AE-1 and AE-2 are accepted, with a strength between the 128- and 256-bit values. The
  // answer is the inner compression method at offset 5.
  if (!field || length != AES_FIELD_SIZE)
    throw EntryRefused(what + " uses AES encryption (method 99) without its 0x9901 extra field");
  uint16_t version = ReadLe16(field);
  if ((version != AES_VERSION_AE1 && version != AES_VERSION_AE2) || field[2] != 'A' ||
      field[3] != 'E' || field[4] < AES_STRENGTH_128 || field[4] > AES_STRENGTH_256)
    throw EntryRefused(what +
                       " uses an AES encryption field (0x9901) the self-extractor does "
                       "not know");
  if (!(flags & ZIP_FLAG_ENCRYPTED))
    throw EntryRefused(what + " has method 99 (AES) but is not marked encrypted");
  return ReadLe16(field + AES_METHOD_AT);
}
