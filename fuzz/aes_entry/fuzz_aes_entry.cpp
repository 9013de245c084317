// Fuzz target: the stub's reader of AES entries (method 99, extra field
// 0x9901), in one whole extraction run on the headless platform. The target
// builds an archive of two entries, an AES entry "a.bin" and a stored
// "after.txt" behind it, from the input:
//   byte 0   bit 0  the authentication code is the right one (else bytes 1-10)
//            bit 1  the password verifier is the right one (else bytes 11-12)
//            bit 2  AE-1 (the CRC is stored and checked), else AE-2 (CRC 0)
//            bit 3  the data inside is deflated, else stored
//            bit 4  a file "a.bin" exists in the destination already
//            bit 5  the declared size is that of the plain data's true
//                   output, else bytes 13-14
//            bits 6-7  the strength byte: 1, 2, 3, or byte 15 as it is
//   bytes 16-  the entry's data as it is before encryption
// The keys, the encryption and the code come from OpenSSL, not from the
// code under test. Checks: a run that succeeds had the right verifier and
// code, wrote "a.bin" with exactly the bytes zlib gets from the data (or the
// data itself when stored) and "after.txt" behind it; a run whose code or
// verifier is wrong fails, keeps nothing of "a.bin" (an old file stays as it
// was) and leaves no temporary file; every handle is closed and every block
// released; and the sanitizers see nothing.
#include <dirent.h>
#include <ftw.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "archive/buffering.h"
#include "archive/extract_state.h"
#include "archive/walker.h"
#include "base/abort.h"
#include "codec/crc32.h"
#include "codec/inflate.h"
#include "fuzz_target.h"
#include "host_files.h"
#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "startup/sfx_header.h"
#include "ui/main_dialog.h"
#include "ui/password.h"

namespace {

enum : uint8_t {
  OPT_RIGHT_CODE = 1,
  OPT_RIGHT_VERIFIER = 2,
  OPT_AE1 = 4,
  OPT_DEFLATED = 8,
  OPT_OLD_FILE = 16,
  OPT_TRUE_SIZE = 32,
  FIXED_PREFIX = 16,
};

std::string Root, DriveC, DriveD, Dest, ArchivePath;
char PasswordText[] = "pw";
const char OldText[] = "old\n";
const uint8_t Salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "finding: %s\n", what);
    abort();
  }
}

void WriteHostFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  Check(f != nullptr, "cannot write a host file");
  if (size) Check(fwrite(data, 1, size, f) == size, "cannot write a host file");
  fclose(f);
}

void SetUpFolders() {
  char pattern[] = "/dev/shm/kelvor-aes-fuzz-XXXXXX";
  char* made = mkdtemp(pattern);
  char fallback[] = "/tmp/kelvor-aes-fuzz-XXXXXX";
  if (!made) made = mkdtemp(fallback);
  Check(made != nullptr, "no private folder");
  Root = made;
  DriveC = Root + "/C";
  DriveD = Root + "/D";
  Dest = DriveC + "/dest";
  ArchivePath = DriveD + "/archive.zip";
  mkdir(DriveC.c_str(), 0755);
  mkdir(DriveD.c_str(), 0755);
  atexit([] { RemoveTree(Root); });
}

void PutLe16(std::string& out, uint32_t v) {
  out += (char)(v & 0xFF);
  out += (char)((v >> 8) & 0xFF);
}
void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// zlib's raw inflate of `data`: answers false unless the stream is complete.
bool ZlibInflate(const std::string& data, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  char buffer[65536];
  int status;
  out.clear();
  do {
    z.next_out = (Bytef*)buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (status == Z_OK && out.size() < (1u << 24));
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

// The AES key stream of the entry: the cipher of a 16-byte little-endian
// counter from 1, XORed over `data`.
void CounterXor(const uint8_t* key, int keyLength, std::string& data) {
  const EVP_CIPHER* kind = keyLength == 16   ? EVP_aes_128_ecb()
                           : keyLength == 24 ? EVP_aes_192_ecb()
                                             : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, kind, nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  uint8_t counter[16] = {0}, stream[16];
  for (size_t at = 0; at < data.size(); at += 16) {
    for (int i = 0; i < 16 && ++counter[i] == 0; i++) {}
    int length = 0;
    EVP_EncryptUpdate(ctx, stream, &length, counter, 16);
    for (size_t i = 0; i < 16 && at + i < data.size(); i++) data[at + i] ^= (char)stream[i];
  }
  EVP_CIPHER_CTX_free(ctx);
}

std::string LocalEntry(const std::string& name, uint16_t flags, uint16_t method, uint32_t crc,
                       uint32_t compressed, uint32_t size, const std::string& extra) {
  std::string h("PK\3\4", 4);
  PutLe16(h, 51);
  PutLe16(h, flags);
  PutLe16(h, method);
  PutLe16(h, 0x6000);  // 12:00:00
  PutLe16(h, 0x5A21);  // 2025-01-01
  PutLe32(h, crc);
  PutLe32(h, compressed);
  PutLe32(h, size);
  PutLe16(h, (uint32_t)name.size());
  PutLe16(h, (uint32_t)extra.size());
  return h + name + extra;
}

std::string CentralEntry(const std::string& local, uint32_t offset) {
  std::string c("PK\1\2", 4);
  PutLe16(c, 51);
  c += local.substr(4, 26);
  PutLe16(c, 0);  // comment
  PutLe16(c, 0);  // disk
  PutLe16(c, 0);  // internal attributes
  PutLe32(c, 0);  // external attributes
  PutLe32(c, offset);
  uint16_t nameLength = (uint16_t)((uint8_t)local[26] | (uint8_t)local[27] << 8);
  uint16_t extraLength = (uint16_t)((uint8_t)local[28] | (uint8_t)local[29] << 8);
  return c + local.substr(30, nameLength + extraLength);
}

// One run over the archive on drive D, as the driver's start-up
// leaves it; answers RunExtraction's answer. A frame of its own: nothing of
// the caller lives across the jumps.
__attribute__((noinline)) int RunOnce() {
  volatile int answer = -1;
  if (SFX_SETJMP(BaseState.AbortPoint) == 0) {
    AssembleSignatures();
    BuildCrcTable();
    AssumeSelfPath("D:\\archive.zip");
    TakeMessageBuffer();
    ResetInflateState(
        static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, WINDOW_ALLOC)));
    AllocateIoBuffers();
    LoadMessagePool();
    OpenArchive(SelfPath);
    lstrcpynA(ExtractState.DestFolder, "C:\\dest", PATH_BUFFER_SIZE);
    ExtractState.OverwriteAll = 1;
    AcceptPassword(PasswordText);
    SetMainDialog(0);
    answer = RunExtraction();
  } else {
    Check(false, "a jump to the driver's abort point outside the run");
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Root.empty()) SetUpFolders();  // the replay driver calls no initializer
  if (size < FIXED_PREFIX) return 0;
  uint8_t options = data[0];
  static const uint8_t StrengthBytes[] = {1, 2, 3, 0};
  uint8_t strength = StrengthBytes[options >> 6];
  if (!strength) strength = data[15];
  int keyStrength = strength >= 1 && strength <= 3 ? strength : 3;
  int keyLength = 8 + 8 * keyStrength, saltLength = 4 + 4 * keyStrength;
  std::string plain((const char*)data + FIXED_PREFIX, size - FIXED_PREFIX);
  uint16_t method = (options & OPT_DEFLATED) ? 8 : 0;

  // What the entry holds once unpacked, when anything. An entry without
  // data bytes is an empty file whatever its method: no decoder starts.
  std::string expected;
  bool unpacks =
      method == 0 || plain.empty() ? (expected = plain, true) : ZlibInflate(plain, expected);
  uint32_t declared =
      (options & OPT_TRUE_SIZE) ? (uint32_t)expected.size() : (uint32_t)(data[13] | data[14] << 8);

  // The keys from the password and salt, by OpenSSL.
  uint8_t derived[66];
  PKCS5_PBKDF2_HMAC_SHA1(PasswordText, 2, Salt, saltLength, 1000, 2 * keyLength + 2, derived);
  std::string cipher = plain;
  CounterXor(derived, keyLength, cipher);
  uint8_t code[20];
  unsigned codeLength = 0;
  HMAC(EVP_sha1(), derived + keyLength, keyLength, (const uint8_t*)cipher.data(), cipher.size(),
       code, &codeLength);
  bool rightCode = (options & OPT_RIGHT_CODE) || memcmp(code, data + 1, 10) == 0;
  bool rightVerifier =
      (options & OPT_RIGHT_VERIFIER) || memcmp(derived + 2 * keyLength, data + 11, 2) == 0;
  std::string body((const char*)Salt, saltLength);
  body.append((const char*)((options & OPT_RIGHT_VERIFIER) ? derived + 2 * keyLength : data + 11),
              2);
  body += cipher;
  body.append((const char*)((options & OPT_RIGHT_CODE) ? code : data + 1), 10);

  bool ae1 = options & OPT_AE1;
  uint32_t crc = ae1 ? (uint32_t)crc32(0, (const Bytef*)expected.data(), (uInt)expected.size()) : 0;
  std::string extra;
  PutLe16(extra, 0x9901);
  PutLe16(extra, 7);
  PutLe16(extra, ae1 ? 1 : 2);
  extra += "AE";
  extra += (char)strength;
  PutLe16(extra, method);
  std::string first = LocalEntry("a.bin", 1, 99, crc, (uint32_t)body.size(), declared, extra);
  const char afterText[] = "behind\n";
  std::string second =
      LocalEntry("after.txt", 0, 0, (uint32_t)crc32(0, (const Bytef*)afterText, 7), 7, 7, "");
  std::string archive = first + body;
  uint32_t secondAt = (uint32_t)archive.size();
  archive += second + afterText;
  uint32_t directoryAt = (uint32_t)archive.size();
  archive += CentralEntry(first, 0) + CentralEntry(second, secondAt);
  uint32_t endAt = (uint32_t)archive.size();
  std::string end("PK\5\6", 4);
  PutLe32(end, 0);
  PutLe16(end, 2);
  PutLe16(end, 2);
  PutLe32(end, endAt - directoryAt);
  PutLe32(end, directoryAt);
  PutLe16(end, 0);
  archive += end;

  RemoveTree(Dest);
  mkdir(Dest.c_str(), 0755);
  WriteHostFile(ArchivePath, archive.data(), archive.size());
  if (options & OPT_OLD_FILE) WriteHostFile(Dest + "/a.bin", OldText, sizeof OldText - 1);

  HeadlessReset();
  HeadlessMapDrive('Z', nullptr, DRIVE_FIXED);
  HeadlessMapDrive('C', DriveC.c_str(), DRIVE_FIXED);
  HeadlessMapDrive('D', DriveD.c_str(), DRIVE_FIXED);
  memset(SfxHeader + SFX_MAGIC_SIZE, 0, SFX_HEADER_SIZE - SFX_MAGIC_SIZE);
  WriteLe32(SfxHeader + SFXH_END_RECORD_OFFSET, endAt);
  ResetExtractState();
  ResetIoState();
  int answer = RunOnce();
  Check(ExtractState.OutputFile == 0, "the output file is still open after the run");
  ResetDriver();
  ResetExtractState();
  ResetIoState();
  ResetDialogState();
  Check(HeadlessOpenFiles() == 0, "a file handle left open");
  Check(HeadlessLiveBlocks() == 0, "a memory block left behind");
  HeadlessReset();

  std::string got, after;
  bool made = ReadHostFile(Dest + "/a.bin", got);
  bool behind = ReadHostFile(Dest + "/after.txt", after);
  if (answer == 0) {
    Check(rightCode && rightVerifier, "an entry with a wrong code or verifier was accepted");
    Check(strength >= 1 && strength <= 3, "an unknown strength was accepted");
    Check(unpacks && made && got == expected, "a.bin does not hold the entry's bytes");
    Check(behind && after == afterText, "the entry behind was not unpacked");
  } else {
    Check(!behind, "the walk went on after a failure");
  }
  if (!rightCode || !rightVerifier || answer != 0) {
    if (options & OPT_OLD_FILE)
      Check(made && got == OldText, "the file to be replaced was changed");
    else
      Check(!made, "a file of an entry that failed was kept");
  }
  DIR* dir = opendir(Dest.c_str());
  while (struct dirent* e = dir ? readdir(dir) : nullptr)
    Check(e->d_name[0] != '~', "a temporary file was left");
  if (dir) closedir(dir);
  return 0;
}
