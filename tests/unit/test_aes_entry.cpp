// AES entries: the key layout against OpenSSL's primitives, the writer and
// the reader round trip, a wrong password and damaged data, and entries of
// archives made by 7z decrypted from their bytes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "crypto/aes_entry.h"
#include "unit/crypto_test_util.h"

namespace {

const char PASSWORD[] = "correct horse";

struct Sealed {
  Bytes salt, verifier, data, code;
};

// The writer's side: the data encrypted in pieces of `piece` bytes.
Sealed Seal(const Bytes& plain, int strength, std::mt19937& random, uint32_t piece) {
  Sealed out;
  out.salt = RandomBytes(random, AesSaltLength(strength));
  out.verifier.resize(AES_VERIFIER_LENGTH);
  AesEntryBegin(PASSWORD, strength, out.salt.data(), out.verifier.data());
  out.data = plain;
  for (size_t at = 0; at < out.data.size(); at += piece) {
    AesEntryEncrypt(out.data.data() + at, (uint32_t)std::min<size_t>(piece, out.data.size() - at));
  }
  out.code.resize(AES_AUTH_CODE_LENGTH);
  AesEntryCode(out.code.data());
  return out;
}

// The reader's side: 1 when the password fits and the code matches, with
// the plain text in `plain`; 0 for a wrong password; -1 for a wrong code.
int Open(const char* password, int strength, const Sealed& sealed, Bytes* plain,
         uint32_t piece = 1000) {
  if (!AesEntryStart(password, strength, sealed.salt.data(), sealed.verifier.data())) return 0;
  *plain = sealed.data;
  for (size_t at = 0; at < plain->size(); at += piece) {
    AesEntryDecrypt(plain->data() + at, (uint32_t)std::min<size_t>(piece, plain->size() - at));
  }
  return AesEntryFinish(sealed.code.data()) ? 1 : -1;
}

// Every part of the format from OpenSSL's primitives: PBKDF2 gives the AES
// key, the HMAC key and the verifier in that order; the data is XORed with
// the ciphers of the little-endian counters 1, 2, ...; the code is the first
// 10 bytes of HMAC-SHA1 over the encrypted data.
TEST(AesEntry, WriterFollowsTheKeyLayout) {
  std::mt19937 random(6);
  for (int strength = AES_STRENGTH_128; strength <= AES_STRENGTH_256; strength++) {
    uint32_t keyLength = AesKeyLength(strength);
    Bytes plain = RandomBytes(random, 1000);
    Sealed sealed = Seal(plain, strength, random, 77);
    Bytes derived(2 * keyLength + 2);
    PKCS5_PBKDF2_HMAC_SHA1(PASSWORD, (int)sizeof PASSWORD - 1, sealed.salt.data(),
                           (int)sealed.salt.size(), 1000, (int)derived.size(), derived.data());
    EXPECT_EQ(ToHex(sealed.verifier), ToHex(derived.data() + 2 * keyLength, 2));

    const EVP_CIPHER* ecb = strength == 1   ? EVP_aes_128_ecb()
                            : strength == 2 ? EVP_aes_192_ecb()
                                            : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, ecb, nullptr, derived.data(), nullptr);
    for (size_t block = 0; block * 16 < plain.size(); block++) {
      unsigned char counter[16] = {(unsigned char)(block + 1), (unsigned char)((block + 1) >> 8)};
      unsigned char stream[32];
      int length = 0;
      EVP_EncryptUpdate(ctx, stream, &length, counter, 16);
      for (size_t i = block * 16; i < plain.size() && i < block * 16 + 16; i++) {
        ASSERT_EQ(sealed.data[i], plain[i] ^ stream[i - block * 16]) << strength << " " << i;
      }
    }
    EVP_CIPHER_CTX_free(ctx);

    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int codeLength = 0;
    HMAC(EVP_sha1(), derived.data() + keyLength, (int)keyLength, sealed.data.data(),
         sealed.data.size(), code, &codeLength);
    EXPECT_EQ(ToHex(sealed.code), ToHex(code, AES_AUTH_CODE_LENGTH));
  }
}

TEST(AesEntry, RoundTripWrongPasswordAndDamage) {
  std::mt19937 random(7);
  for (int strength = AES_STRENGTH_128; strength <= AES_STRENGTH_256; strength++) {
    SCOPED_TRACE(strength);
    for (size_t length : {0u, 1u, 16u, 4099u}) {
      Bytes plain = RandomBytes(random, length), opened;
      Sealed sealed = Seal(plain, strength, random, 16);
      EXPECT_EQ(Open(PASSWORD, strength, sealed, &opened, 7), 1);
      EXPECT_EQ(opened, plain);
      if (length == 0) continue;
      // Any changed byte of the data or of the code fails the code.
      Sealed damaged = sealed;
      damaged.data[length / 2] ^= 0x01;
      EXPECT_EQ(Open(PASSWORD, strength, damaged, &opened), -1);
      damaged = sealed;
      damaged.code[9] ^= 0x80;
      EXPECT_EQ(Open(PASSWORD, strength, damaged, &opened), -1);
    }
    // These two passwords give verifiers other than the right one's for the
    // salts of this seed (by chance 1 in 65,536 would not).
    Bytes opened;
    Sealed sealed = Seal(RandomBytes(random, 100), strength, random, 100);
    EXPECT_EQ(Open("correct horsf", strength, sealed, &opened), 0);
    EXPECT_EQ(Open("", strength, sealed, &opened), 0);
  }
}

TEST(AesEntry, StrengthOutsideTheFormatIsRefused) {
  unsigned char salt[AES_MAX_SALT_LENGTH] = {}, verifier[AES_VERIFIER_LENGTH] = {};
  for (int strength : {0, 4, -1, 255})
    EXPECT_EQ(AesEntryStart(PASSWORD, strength, salt, verifier), 0);
}

// ---- Archives made by 7z ------------------------------------------------

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// The first entry of a ZIP archive, decrypted from its local header on:
// the real method and the data as stored under it, or a failure.
struct OpenedEntry {
  int result = 0;  // as Open answers
  uint32_t method = 0;
  Bytes data;
};

OpenedEntry OpenFirstEntry(const Bytes& zip, const char* password) {
  OpenedEntry out;
  EXPECT_EQ(Le32(zip, 0), 0x04034B50u);
  EXPECT_EQ(Le16(zip, 8), (uint32_t)AES_METHOD);
  uint32_t compressed = Le32(zip, 18), nameLength = Le16(zip, 26), extraLength = Le16(zip, 28);
  size_t extra = 30 + nameLength, end = extra + extraLength;
  int strength = 0;
  for (size_t at = extra; at + 4 <= end; at += 4 + Le16(zip, at + 2)) {
    if (Le16(zip, at) != AES_EXTRA_ID) continue;
    EXPECT_EQ(zip[at + 6], 'A');
    EXPECT_EQ(zip[at + 7], 'E');
    strength = zip[at + 8];
    out.method = Le16(zip, at + 9);
  }
  uint32_t saltLength = AesSaltLength(strength);
  EXPECT_GE(compressed, saltLength + AES_VERIFIER_LENGTH + AES_AUTH_CODE_LENGTH);
  Sealed sealed;
  const unsigned char* p = zip.data() + end;
  sealed.salt.assign(p, p + saltLength);
  sealed.verifier.assign(p + saltLength, p + saltLength + AES_VERIFIER_LENGTH);
  sealed.data.assign(p + saltLength + AES_VERIFIER_LENGTH, p + compressed - AES_AUTH_CODE_LENGTH);
  sealed.code.assign(p + compressed - AES_AUTH_CODE_LENGTH, p + compressed);
  out.result = Open(password, strength, sealed, &out.data, 4096);
  return out;
}

Bytes RawInflate(const Bytes& stream, size_t expected) {
  Bytes out(expected + 1);
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<unsigned char*>(stream.data());
  z.avail_in = (uInt)stream.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// 7z's AES entries, stored and deflated, of each strength: the data opens
// with the password, its code matches, and it is the file that was packed;
// a wrong password fails.
TEST(AesEntry, OpensArchivesMadeBy7z) {
  if (system("command -v 7z >/dev/null 2>&1") != 0) GTEST_SKIP() << "7z is not installed";
  char folder[] = "/tmp/sfx-aes-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string root = folder;
  std::mt19937 random(8);
  Bytes content = RandomBytes(random, 70000);
  for (int i = 0; i < 50000; i++) content.push_back("kelvor aes entry "[i % 17]);
  std::ofstream(root + "/file.bin", std::ios::binary)
      .write((const char*)content.data(), (std::streamsize)content.size());

  struct Case {
    const char* option;
    const char* level;
  } cases[] = {{"AES128", "0"}, {"AES192", "0"}, {"AES256", "0"}, {"AES256", "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " -mx=" + c.level);
    std::string zip = root + "/" + c.option + c.level + ".zip";
    std::string command = "cd '" + root + "' && 7z a -tzip -mem=" + c.option + " -mx=" + c.level +
                          " -p'" + PASSWORD + "' '" + zip + "' file.bin >/dev/null";
    ASSERT_EQ(system(command.c_str()), 0);
    Bytes archive = ReadFile(zip);
    OpenedEntry entry = OpenFirstEntry(archive, PASSWORD);
    ASSERT_EQ(entry.result, 1);
    if (entry.method == 0) {
      EXPECT_TRUE(entry.data == content);
    } else {
      ASSERT_EQ(entry.method, 8u);
      EXPECT_TRUE(RawInflate(entry.data, content.size()) == content);
    }
    // 7z draws a new salt each time: one password in 65,536 passes the
    // verifier by chance and must then fail the code.
    EXPECT_NE(OpenFirstEntry(archive, "wrong password").result, 1);
  }
  ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

}  // namespace
