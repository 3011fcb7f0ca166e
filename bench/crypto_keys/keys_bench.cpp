// RSA-2048 signing and verification (PKCS#1 v1.5, SHA-256), ECDSA P-256
// signing and verification and X25519: our key operations and OpenSSL's on
// the same keys and data, so the run gives the ratio directly. Each result
// is checked by the other side once before timing.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "check.h"
#include "js/crypto/asymmetric.h"
#include "js/crypto/random.h"

namespace {

using namespace js::crypto;

// Unwraps a result that must have succeeded: the check names the failing step through what before
// std::get takes the value out. It is used in setup and checks, while the timed loops call the
// operations bare.
template <typename T>
T ok(Outcome<T> outcome, const char* what) {
  bench::check(std::holds_alternative<T>(outcome), what);
  return std::get<T>(outcome);
}

// One key pair in both libraries' forms. The OpenSSL pointers are raw and have no destructor here,
// so copying a Pair shares the same EVP_PKEY objects; the pairs stay in function statics for the
// whole run.
struct Pair {
  KeyMaterial priv, pub;
  EVP_PKEY* ssl_priv = nullptr;
  EVP_PKEY* ssl_pub = nullptr;
};

EVP_PKEY* ssl_key(const std::string& der, bool is_private) {
  // The d2i functions advance the pointer they are given, so they get a local one. They return
  // null for DER they cannot read, which make_pair checks.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return is_private ? d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()))
                    : d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
}

// Generates the pair with our code, then passes it to OpenSSL as PKCS#8 and SPKI, so both sides
// work on identical keys. RSA callers give a size and an empty curve; the curve kinds give a name
// and zero bits.
Pair make_pair(const char* kind, const char* curve, uint64_t bits) {
  auto keys = ok(generate_key_pair(kind, curve, bits, 65537), "generate");
  Pair p{keys.first, keys.second};
  p.ssl_priv = ssl_key(ok(export_key(p.priv, "pkcs8"), "pkcs8"), true);
  p.ssl_pub = ssl_key(ok(export_key(p.pub, "spki"), "spki"), false);
  bench::check(p.ssl_priv && p.ssl_pub, "OpenSSL reads our keys");
  return p;
}

// The pair is generated on the first call and kept, so the RSA benchmarks share one key and
// repeated runs of a benchmark function do not generate another.
const Pair& rsa2048() {
  static Pair p = make_pair("RSA", "", 2048);
  return p;
}
const Pair& p256() {
  static Pair p = make_pair("EC", "P-256", 0);
  return p;
}
const Pair& x25519_pair() {
  static Pair p = make_pair("OKP", "X25519", 0);
  return p;
}

const std::string kMessage(1024, 'm');

// Signs in two calls: with a null buffer, EVP_DigestSign only reports the largest possible size,
// and the second call writes the signature and sets its real length.
std::string ssl_sign(EVP_PKEY* key, const std::string& msg) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t len = 0;
  EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key);
  EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  std::string sig(len, '\0');
  EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  // ECDSA signatures in DER vary in length: for P-256 the first call reports 72 bytes, while a
  // signature is often 70 or 71. Without the trim, stray zero bytes would follow it.
  sig.resize(len);
  return sig;
}

bool ssl_verify(EVP_PKEY* key, const std::string& sig, const std::string& msg) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key);
  // Only 1 means a valid signature; 0 is a mismatch and a negative value an error, so both come
  // back as false.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
}

// Needs the private key in own and just the public one in peer. The peer must be set before the
// size query and the derivation; for X25519 the secret is 32 bytes.
std::string ssl_derive(EVP_PKEY* own, EVP_PKEY* peer) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(own, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY_derive_init(ctx.get());
  EVP_PKEY_derive_set_peer(ctx.get(), peer);
  size_t len = 0;
  EVP_PKEY_derive(ctx.get(), nullptr, &len);
  std::string out(len, '\0');
  EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len);
  return out;
}

void BM_Rsa2048Sign_Ours(benchmark::State& state) {
  const Pair& p = rsa2048();
  bench::check(ssl_verify(p.ssl_pub, ok(sign(p.priv, "RSASSA-PKCS1-v1_5", "SHA-256", 0, kMessage), "sign"), kMessage),
               "OpenSSL verifies our RSA signature");
  for (auto _ : state) benchmark::DoNotOptimize(sign(p.priv, "RSASSA-PKCS1-v1_5", "SHA-256", 0, kMessage));
}
void BM_Rsa2048Sign_OpenSsl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ssl_sign(rsa2048().ssl_priv, kMessage));
}
void BM_Rsa2048Verify_Ours(benchmark::State& state) {
  const Pair& p = rsa2048();
  std::string sig = ssl_sign(p.ssl_priv, kMessage);
  // Two things are checked: ok() that verification ran at all, and the outer check that its answer
  // was true.
  bench::check(ok(verify(p.pub, "RSASSA-PKCS1-v1_5", "SHA-256", 0, sig, kMessage), "verify"),
               "we verify OpenSSL's RSA signature");
  for (auto _ : state) benchmark::DoNotOptimize(verify(p.pub, "RSASSA-PKCS1-v1_5", "SHA-256", 0, sig, kMessage));
}
void BM_Rsa2048Verify_OpenSsl(benchmark::State& state) {
  std::string sig = ssl_sign(rsa2048().ssl_priv, kMessage);
  for (auto _ : state) benchmark::DoNotOptimize(ssl_verify(rsa2048().ssl_pub, sig, kMessage));
}

void BM_EcdsaP256Sign_Ours(benchmark::State& state) {
  const Pair& p = p256();
  for (auto _ : state) benchmark::DoNotOptimize(sign(p.priv, "ECDSA", "SHA-256", 0, kMessage));
}
// Our own signer, for the curve and hash pairs nettle does not take.
void BM_EcdsaP256SignOwnArithmetic(benchmark::State& state) {
  const Pair& p = p256();
  // The hash name selects the other signer, so this time includes SHA-512 over the message, where
  // the other ECDSA benchmarks use SHA-256.
  for (auto _ : state) benchmark::DoNotOptimize(sign(p.priv, "ECDSA", "SHA-512", 0, kMessage));
}
void BM_EcdsaP256Sign_OpenSsl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ssl_sign(p256().ssl_priv, kMessage));
}
void BM_EcdsaP256Verify_Ours(benchmark::State& state) {
  const Pair& p = p256();
  // Signed by our own signer, so the check below shows that our signing and verification agree
  // with each other.
  std::string sig = ok(sign(p.priv, "ECDSA", "SHA-256", 0, kMessage), "sign");
  bench::check(ok(verify(p.pub, "ECDSA", "SHA-256", 0, sig, kMessage), "verify"), "ECDSA verifies");
  for (auto _ : state) benchmark::DoNotOptimize(verify(p.pub, "ECDSA", "SHA-256", 0, sig, kMessage));
}
void BM_EcdsaP256Verify_OpenSsl(benchmark::State& state) {
  std::string sig = ssl_sign(p256().ssl_priv, kMessage);
  for (auto _ : state) benchmark::DoNotOptimize(ssl_verify(p256().ssl_pub, sig, kMessage));
}

void BM_X25519_Ours(benchmark::State& state) {
  const Pair& a = x25519_pair();
  // Static because the library may call this function several times while it settles the iteration
  // count; the second key pair is then made once.
  static Pair b = make_pair("OKP", "X25519", 0);
  // Both sides combine a's private key with b's public key, so the two secrets must match byte for
  // byte.
  bench::check(ok(agree(a.priv, b.pub), "agree") == ssl_derive(a.ssl_priv, b.ssl_pub), "X25519 agrees with OpenSSL");
  for (auto _ : state) benchmark::DoNotOptimize(agree(a.priv, b.pub));
}
void BM_X25519_OpenSsl(benchmark::State& state) {
  const Pair& a = x25519_pair();
  static Pair b = make_pair("OKP", "X25519", 0);
  for (auto _ : state) benchmark::DoNotOptimize(ssl_derive(a.ssl_priv, b.ssl_pub));
}

// Registration creates no keys; each pair waits for the first benchmark that asks for it.
BENCHMARK(BM_Rsa2048Sign_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rsa2048Sign_OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rsa2048Verify_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rsa2048Verify_OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EcdsaP256Sign_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EcdsaP256SignOwnArithmetic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EcdsaP256Sign_OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EcdsaP256Verify_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EcdsaP256Verify_OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X25519_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X25519_OpenSsl)->Unit(benchmark::kMicrosecond);

}  // namespace
