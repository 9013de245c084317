// Traditional ZIP encryption, the writing side of the stub's decryption.
#include "zip_crypt.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "codec/crc32.h"

namespace {

// The header in front of the encrypted data is 11 random bytes followed by the check byte.
const size_t ENCRYPTION_HEADER_SIZE = 12;

struct Keys {
  // Every cipher starts from these fixed keys and then absorbs the password bytes one at a time.
  uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
  void Update(uint8_t plain) {
    k0 = CrcStep(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = CrcStep(k2, uint8_t(k1 >> 24));
  }
  uint8_t Stream() const {
    uint16_t t = uint16_t(k2 | 2);
    return uint8_t((uint32_t(t) * (t ^ 1)) >> 8);
  }
  uint8_t Encrypt(uint8_t plain) {
    uint8_t c = plain ^ Stream();
    // The keys advance with the plain byte, not the cipher byte, so decryption must update with
    // each byte it recovers.
    Update(plain);
    return c;
  }
};

}  // namespace

void RandomBytes(uint8_t* out, size_t count) {
  while (count > 0) {
    ssize_t n = getrandom(out, count, 0);
    if (n < 0) {
      // An interrupted call is retried; a short read advances `out` and asks again for the rest.
      if (errno == EINTR) continue;
      throw BuildError(std::string("cannot read the system's random source: ") +
                       std::strerror(errno));
    }
    out += n;
    count -= size_t(n);
  }
}

TraditionalCipher::TraditionalCipher(const std::string& password) {
  // Entry 1 of a CRC-32 table is zero only before the table is built.
  if (CrcTable[1] == 0) BuildCrcTable();  // the stub's table, built once
  Keys keys;
  for (unsigned char c : password) keys.Update(c);
  k0_ = keys.k0, k1_ = keys.k1, k2_ = keys.k2;
}

Bytes TraditionalCipher::Header(uint8_t checkByte) {
  Bytes header(ENCRYPTION_HEADER_SIZE);
  RandomBytes(header.data(), ENCRYPTION_HEADER_SIZE - 1);
  header[ENCRYPTION_HEADER_SIZE - 1] = checkByte;
  Encrypt(header.data(), header.size());
  return header;
}

void TraditionalCipher::Encrypt(uint8_t* data, size_t size) {
  // Working on a copy and storing it back lets successive calls continue one key stream, so
  // Header() must come first and the data must follow in order.
  Keys keys{k0_, k1_, k2_};
  for (size_t i = 0; i < size; i++) data[i] = keys.Encrypt(data[i]);
  k0_ = keys.k0, k1_ = keys.k1, k2_ = keys.k2;
}

Bytes EncryptTraditional(const std::string& password, uint8_t checkByte, const Bytes& data) {
  TraditionalCipher cipher(password);
  Bytes out = cipher.Header(checkByte);
  out.insert(out.end(), data.begin(), data.end());
  // Only the data is encrypted here; the header was already encrypted, and the keys continue from
  // its last byte.
  cipher.Encrypt(out.data() + ENCRYPTION_HEADER_SIZE, data.size());
  return out;
}
