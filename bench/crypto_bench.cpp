// Throughput of the crypto for AES entries against OpenSSL: SHA-1 over long
// buffers and per compression, the key derivation of one entry (PBKDF2 with
// 1000 rounds, 66 bytes for a 256-bit key: 4 blocks of output, 8,000
// compressions), AES counter mode, and an entry's data as the reader
// handles it (the code over the data, then the key stream).
//
// Each of the system's own runs twice: on the processor's SHA and AES
// instructions where CPUID reports them (<ALL>), and on the portable code
// (<PORTABLE>). OpenSSL uses the instructions where it finds them;
// OPENSSL_ia32cap=~0x200000200000000 in the environment turns the AES ones off
// for a comparison with table code.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <random>
#include <vector>

#include "crypto/aes_entry.h"
#include "crypto/cpu_features.h"
#include "crypto/sha1.h"

namespace {

enum : unsigned { PORTABLE = 0, ALL = CRYPTO_SHA_INSTRUCTIONS | CRYPTO_AES_INSTRUCTIONS };

const size_t BUFFER_LENGTH = 1 << 16;

std::vector<unsigned char>& Buffer() {
  static std::vector<unsigned char> buffer = [] {
    std::vector<unsigned char> b(BUFFER_LENGTH);
    std::mt19937 random(1);
    for (auto& x : b) x = (unsigned char)random();
    return b;
  }();
  return buffer;
}

template <unsigned allowed>
void Sha1Sfx(benchmark::State& state) {
  CryptoAllowInstructions(allowed);
  auto& data = Buffer();
  unsigned char digest[SHA1_DIGEST_LENGTH];
  for (auto _ : state) {
    Sha1State sha;
    Sha1Init(&sha);
    Sha1Update(&sha, data.data(), (uint32_t)data.size());
    Sha1Final(&sha, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK_TEMPLATE(Sha1Sfx, ALL);
BENCHMARK_TEMPLATE(Sha1Sfx, PORTABLE);

void Sha1OpenSsl(benchmark::State& state) {
  auto& data = Buffer();
  unsigned char digest[SHA_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA1(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK(Sha1OpenSsl);

// One compression per iteration: items per second are compressions.
template <unsigned allowed>
void Sha1CompressSfx(benchmark::State& state) {
  CryptoAllowInstructions(allowed);
  uint32_t hash[5] = {1, 2, 3, 4, 5};
  const unsigned char* block = Buffer().data();
  for (auto _ : state) {
    Sha1Compress(hash, block);
    benchmark::DoNotOptimize(hash);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK_TEMPLATE(Sha1CompressSfx, ALL);
BENCHMARK_TEMPLATE(Sha1CompressSfx, PORTABLE);

void Sha1CompressOpenSsl(benchmark::State& state) {
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  const unsigned char* block = Buffer().data();
  for (auto _ : state) {
    SHA1_Transform(&ctx, block);
    benchmark::DoNotOptimize(ctx);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(Sha1CompressOpenSsl);

// One entry's key derivation per iteration (a 256-bit key).
const unsigned char PASSWORD[] = "a password of some length";
const unsigned char SALT[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint32_t DERIVED = 2 * 32 + AES_VERIFIER_LENGTH;

template <unsigned allowed>
void Pbkdf2Sfx(benchmark::State& state) {
  CryptoAllowInstructions(allowed);
  unsigned char out[DERIVED];
  for (auto _ : state) {
    Pbkdf2HmacSha1(PASSWORD, sizeof PASSWORD - 1, SALT, sizeof SALT, AES_KEY_ROUNDS, out, DERIVED);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK_TEMPLATE(Pbkdf2Sfx, ALL)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Pbkdf2Sfx, PORTABLE)->Unit(benchmark::kMillisecond);

void Pbkdf2OpenSsl(benchmark::State& state) {
  unsigned char out[DERIVED];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC_SHA1((const char*)PASSWORD, sizeof PASSWORD - 1, SALT, sizeof SALT,
                           AES_KEY_ROUNDS, DERIVED, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(Pbkdf2OpenSsl)->Unit(benchmark::kMillisecond);

template <unsigned allowed>
void AesCtrSfx(benchmark::State& state) {
  CryptoAllowInstructions(allowed);
  auto data = Buffer();
  AesCtr ctr;
  AesCtrInit(&ctr, SALT, (uint32_t)state.range(0));
  for (auto _ : state) {
    AesCtrXor(&ctr, data.data(), (uint32_t)data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK_TEMPLATE(AesCtrSfx, ALL)->Arg(16)->Arg(32);
BENCHMARK_TEMPLATE(AesCtrSfx, PORTABLE)->Arg(16)->Arg(32);

// OpenSSL's counter mode counts big-endian, which costs the same.
void AesCtrOpenSsl(benchmark::State& state) {
  auto data = Buffer();
  unsigned char key[32] = {}, iv[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, state.range(0) == 16 ? EVP_aes_128_ctr() : EVP_aes_256_ctr(), nullptr,
                     key, iv);
  int length = 0;
  for (auto _ : state) {
    EVP_EncryptUpdate(ctx, data.data(), &length, data.data(), (int)data.size());
    benchmark::DoNotOptimize(data.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK(AesCtrOpenSsl)->Arg(16)->Arg(32);

// The reader's work per byte of an entry: HMAC-SHA1 and AES-256 counter mode.
template <unsigned allowed>
void AesEntryDecryptSfx(benchmark::State& state) {
  CryptoAllowInstructions(allowed);
  auto data = Buffer();
  unsigned char verifier[AES_VERIFIER_LENGTH];
  AesEntryBegin("password", AES_STRENGTH_256, SALT, verifier);
  for (auto _ : state) {
    AesEntryDecrypt(data.data(), (uint32_t)data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK_TEMPLATE(AesEntryDecryptSfx, ALL);
BENCHMARK_TEMPLATE(AesEntryDecryptSfx, PORTABLE);

}  // namespace

BENCHMARK_MAIN();
