// Web cryptography's AES-GCM and PBKDF2 against OpenSSL's: bytes per second
// of sealing 1 MiB under AES-128-GCM and AES-256-GCM, and one PBKDF2 of
// 100,000 iterations. Run by hand (make bench); the ratios go in reports.
#include <benchmark/benchmark.h>

#include <string>

#include "js/crypto/aes_modes.h"
#include "js/crypto/hash.h"

#ifdef LARKSPAN_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

namespace crypto = js::crypto;
constexpr size_t kData = 1 << 20;

void BM_AesGcmSeal(benchmark::State& state) {
  const std::string key(size_t(state.range(0)), 'k'), iv(12, 'i'), data(kData, 'd');
  const auto ks = *crypto::aes::expand_key(key);
  for (auto _ : state) benchmark::DoNotOptimize(crypto::aes::gcm_seal(ks, iv, "", data, 16));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kData));
}
BENCHMARK(BM_AesGcmSeal)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Pbkdf2Sha256(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto::pbkdf2(crypto::HashId::Sha256, "password", "salt", 100000, 32));
  }
}
BENCHMARK(BM_Pbkdf2Sha256)->Unit(benchmark::kMillisecond);

#ifdef LARKSPAN_BENCH_OPENSSL
void BM_OpenSslAesGcmSeal(benchmark::State& state) {
  const std::string key(size_t(state.range(0)), 'k'), iv(12, 'i'), data(kData, 'd');
  std::string out(kData + 16, '\0');
  const EVP_CIPHER* cipher = state.range(0) == 16 ? EVP_aes_128_gcm() : EVP_aes_256_gcm();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    EVP_EncryptFinal_ex(ctx, o + n, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + kData);
    benchmark::DoNotOptimize(out);
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kData));
}
BENCHMARK(BM_OpenSslAesGcmSeal)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_OpenSslPbkdf2Sha256(benchmark::State& state) {
  unsigned char out[32];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC("password", 8, reinterpret_cast<const unsigned char*>("salt"), 4, 100000, EVP_sha256(), 32, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OpenSslPbkdf2Sha256)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
