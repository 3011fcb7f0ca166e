// Web cryptography's AES and PBKDF2 against OpenSSL's: bytes per second of
// 1 MiB through AES-128/256 in GCM, CBC and CTR (on the AES instructions and
// on the portable circuit), and one PBKDF2 of 100,000 iterations. Run by
// hand (make bench); the ratios go in reports.
#include <benchmark/benchmark.h>

#include <string>

#include "js/crypto/aes_modes.h"
#include "js/crypto/hash.h"

#ifdef LARKSPAN_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

namespace crypto = js::crypto;
// A multiple of the 16-byte AES block, so CBC adds a whole block of padding. This is also the
// offset at which the OpenSSL benchmark stores its GCM tag.
constexpr size_t kData = 1 << 20;

// The values travel as benchmark arguments, so reports show modes as 0 to 3. Both switches leave
// kCtr to their default branch, so a new mode without its own case would be timed as CTR.
enum Mode { kGcm, kCbcEncrypt, kCbcDecrypt, kCtr };

// Args: key bytes, mode, engine (1 = AES instructions, 0 = portable).
void BM_Aes(benchmark::State& state) {
  const auto engine = state.range(2) ? crypto::aes::Engine::Hardware : crypto::aes::Engine::Portable;
  // The choice of engine outlasts this call, hence the reset after the loop. A refused engine
  // leaves here, before anything is timed.
  if (!crypto::aes::use_engine(engine)) return state.SkipWithError("no AES instructions");
  const std::string key(size_t(state.range(0)), 'k'), iv(16, 'i'), data(kData, 'd');
  // The key is expanded once, outside the timing. The OpenSSL loop hands over its key on every
  // iteration, so its times include that setup.
  const auto ks = *crypto::aes::expand_key(key);
  const auto* iv_bytes = reinterpret_cast<const uint8_t*>(iv.data());
  // Input for the decrypt mode, made ahead so that only decryption is timed. With padding it is
  // one block longer than the data: 1,048,592 bytes for 1,048,576.
  const std::string cbc = crypto::aes::cbc_encrypt(ks, iv_bytes, data);
  for (auto _ : state) {
    switch (state.range(1)) {
      // Only the first 12 bytes of the IV are used, which is also the length OpenSSL's GCM reads
      // by default.
      case kGcm: benchmark::DoNotOptimize(crypto::aes::gcm_seal(ks, iv.substr(0, 12), "", data, 16)); break;
      case kCbcEncrypt: benchmark::DoNotOptimize(crypto::aes::cbc_encrypt(ks, iv_bytes, data)); break;
      case kCbcDecrypt: benchmark::DoNotOptimize(crypto::aes::cbc_decrypt(ks, iv_bytes, cbc)); break;
      default: benchmark::DoNotOptimize(crypto::aes::ctr_apply(ks, iv_bytes, 64, data)); break;
    }
  }
  crypto::aes::use_engine(crypto::aes::hardware_available() ? crypto::aes::Engine::Hardware
                                                            : crypto::aes::Engine::Portable);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kData));
}
// The lists follow the order of range(0), range(1) and range(2): 2 key sizes, 4 modes and 2
// engines make 16 runs.
BENCHMARK(BM_Aes)
    ->ArgNames({"key", "mode", "hw"})
    ->ArgsProduct({{16, 32}, {kGcm, kCbcEncrypt, kCbcDecrypt, kCtr}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

void BM_Pbkdf2Sha256(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto::pbkdf2(crypto::HashId::Sha256, "password", "salt", 100000, 32));
  }
}
BENCHMARK(BM_Pbkdf2Sha256)->Unit(benchmark::kMillisecond);

#ifdef LARKSPAN_BENCH_OPENSSL
// Args as BM_Aes, without the engine (OpenSSL picks its own, AES-NI here).
void BM_OpenSslAes(benchmark::State& state) {
  const std::string key(size_t(state.range(0)), 'k'), iv(16, 'i'), data(kData, 'd');
  // The 32 spare bytes hold the extra CBC padding block or the 16-byte GCM tag.
  std::string out(kData + 32, '\0');
  const bool big = state.range(0) == 32;
  const EVP_CIPHER* cipher = nullptr;
  bool decrypt = false;
  switch (state.range(1)) {
    case kGcm: cipher = big ? EVP_aes_256_gcm() : EVP_aes_128_gcm(); break;
    case kCbcDecrypt: decrypt = true; [[fallthrough]];
    case kCbcEncrypt: cipher = big ? EVP_aes_256_cbc() : EVP_aes_128_cbc(); break;
    default: cipher = big ? EVP_aes_256_ctr() : EVP_aes_128_ctr(); break;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  for (auto _ : state) {
    int n = 0;
    if (decrypt) {
      // Whole blocks without padding: the same work as ours minus one block.
      EVP_DecryptInit_ex(ctx, cipher, nullptr, k, v);
      // With padding on, the update would hold back the last block for a final call, which this
      // branch does not make.
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      EVP_DecryptUpdate(ctx, o, &n, d, int(data.size()));
    } else {
      EVP_EncryptInit_ex(ctx, cipher, nullptr, k, v);
      EVP_EncryptUpdate(ctx, o, &n, d, int(data.size()));
      EVP_EncryptFinal_ex(ctx, o + n, &n);
      // The tag exists only after the final call. GCM output is as long as its input, so the tag
      // goes right behind it.
      if (state.range(1) == kGcm) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + kData);
    }
    benchmark::DoNotOptimize(out);
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kData));
}
BENCHMARK(BM_OpenSslAes)
    ->ArgNames({"key", "mode"})
    ->ArgsProduct({{16, 32}, {kGcm, kCbcEncrypt, kCbcDecrypt, kCtr}})
    ->Unit(benchmark::kMillisecond);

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
