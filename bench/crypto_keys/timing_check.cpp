// A timing check in the manner of dudect for the operations on secrets: each
// run draws one of two classes of secret input at random, times one call,
// and Welch's t statistic compares the two classes' times (|t| above 4.5
// means the time tells the classes apart). Run by hand:
//   crypto_timing_check [rsa|ecdsa|x25519|oaep|aes|cbc|all] [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "js/crypto/aes_modes.h"
#include "js/crypto/ec.h"
#include "js/crypto/random.h"
#include "js/crypto/rsa.h"
#include "js/crypto/x25519.h"

namespace {

using namespace js::crypto;

struct Welch {
  double n[2] = {0, 0}, mean[2] = {0, 0}, m2[2] = {0, 0};
  void add(int cls, double x) {
    n[cls] += 1;
    double d = x - mean[cls];
    mean[cls] += d / n[cls];
    m2[cls] += d * (x - mean[cls]);
  }
  double t() const {
    double v0 = m2[0] / (n[0] - 1), v1 = m2[1] / (n[1] - 1);
    return (mean[0] - mean[1]) / std::sqrt(v0 / n[0] + v1 / n[1]);
  }
};

// prepare(cls) makes the input of a run outside the timing; run() is timed.
// Both classes draw their input the same way (the fixed one then overwrites
// it in place), so the allocator and the random source leave the same
// traces before the timed call whichever class runs.
void measure(const char* name, size_t runs, const std::function<std::function<void()>(int)>& prepare) {
  std::mt19937_64 rng(std::random_device{}());
  std::vector<std::pair<int, double>> samples;
  samples.reserve(runs);
  for (size_t i = 0; i < runs; ++i) {
    int cls = static_cast<int>(rng() & 1);
    auto run = prepare(cls);
    auto t0 = std::chrono::steady_clock::now();
    run();
    auto t1 = std::chrono::steady_clock::now();
    samples.emplace_back(cls, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  // Like dudect, also test below a few percentiles, which drops the runs an
  // interrupt or another process stretched.
  std::vector<double> sorted;
  for (auto& s : samples) sorted.push_back(s.second);
  std::sort(sorted.begin(), sorted.end());
  std::printf("%s: %zu runs, median %.1f us\n", name, runs, sorted[sorted.size() / 2] / 1000);
  for (double pct : {1.0, 0.9, 0.5}) {
    double cut = sorted[std::min(sorted.size() - 1, static_cast<size_t>(pct * static_cast<double>(sorted.size())))];
    Welch w;
    for (auto& [cls, x] : samples) {
      if (x <= cut) w.add(cls, x);
    }
    std::printf("  below %3.0f%%: t = %7.2f (means %.1f / %.1f us)\n", pct * 100, w.t(), w.mean[0] / 1000,
                w.mean[1] / 1000);
  }
}

// The inputs of both classes are made before any run, so a run's
// preparation does the same work for either class.
struct Pools {
  std::vector<std::string> of[2];
  size_t next[2] = {0, 0};
  const std::string& take(int cls) { return of[cls][next[cls]++ % of[cls].size()]; }
};

void check_rsa(size_t runs) {
  auto key = rsa::generate_key(2048, 65537);
  Natural fixed = bigint::rem(bigint::from_be_bytes(random_bytes(256)), key->n);
  measure("RSA-2048 private operation (fixed / random input)", runs, [&](int cls) -> std::function<void()> {
    Natural c = bigint::rem(bigint::from_be_bytes(random_bytes(256)), key->n);
    if (cls == 0) c = fixed;
    return [&key, c] { (void)rsa::private_op(*key, c); };
  });
}

// Both classes' ciphertexts are made before any run (valid ones by
// encryption, bad ones as random values), so the runs' preparation is the
// same whichever class comes.
void check_oaep(size_t runs) {
  auto key = rsa::generate_key(2048, 65537);
  Pools pools;
  for (int i = 0; i < 2048; ++i) {
    pools.of[0].push_back(*rsa::oaep_encrypt(*key, HashId::Sha256, "", random_bytes(32)));
    pools.of[1].push_back(bigint::to_be_bytes(
        rsa::public_op(*key, bigint::rem(bigint::from_be_bytes(random_bytes(256)), key->n)), 256));
  }
  measure("RSA-OAEP decryption (valid / bad padding)", runs, [&](int cls) -> std::function<void()> {
    const std::string* c = &pools.take(cls);
    return [&key, c] { (void)rsa::oaep_decrypt(*key, HashId::Sha256, "", *c); };
  });
}

void check_ecdsa(size_t runs) {
  const EcCurve& c = ec_curve(Curve::P256);
  std::string fixed = random_scalar(c);
  std::string dg(32, 'd');
  measure("ECDSA P-256 signing, own arithmetic (fixed / random key)", runs, [&](int cls) -> std::function<void()> {
    std::string d = random_scalar(c);
    if (cls == 0) d = fixed;
    return [&c, d, &dg] { (void)ecdsa_sign(c, d, dg); };
  });
}

void check_x25519(size_t runs) {
  std::string u = x25519_public(random_bytes(32));
  std::string fixed = random_bytes(32);
  measure("X25519 (fixed / random scalar)", runs, [&](int cls) -> std::function<void()> {
    std::string k = random_bytes(32);
    if (cls == 0) k = fixed;
    return [k, &u] { (void)x25519(k, u); };
  });
}

void check_aes(size_t runs) {
  const auto ks = *aes::expand_key(random_bytes(16));
  Pools pools;
  const std::string fixed = random_bytes(16);
  for (int i = 0; i < 4096; ++i) pools.of[0].push_back(fixed), pools.of[1].push_back(random_bytes(16));
  measure("AES-128 block (fixed / random block)", runs, [&](int cls) -> std::function<void()> {
    const std::string* in = &pools.take(cls);
    return [&ks, in] {
      uint8_t block[16];
      std::memcpy(block, in->data(), 16);
      aes::encrypt_block(ks, block);
    };
  });
}

// Two kinds of bad padding: sixteen padding bytes with only the first one
// wrong, and a last byte above 16. Both are refused; the time must not say which.
void check_cbc(size_t runs) {
  const auto ks = *aes::expand_key(random_bytes(16));
  const std::string iv = random_bytes(16);
  auto sealed = [&](std::string plain) {
    std::string c = plain;
    for (int i = 0; i < 16; ++i) c[size_t(i)] ^= iv[size_t(i)];
    aes::encrypt_block(ks, reinterpret_cast<uint8_t*>(c.data()));
    return c;
  };
  Pools pools;
  for (int i = 0; i < 4096; ++i) {
    std::string far(16, '\x10');
    far[0] = char(0x11 + i % 200);  // a different wrong byte each time
    std::string last = random_bytes(16);
    last[15] = char(17 + (uint8_t(last[15]) % 200));
    pools.of[0].push_back(sealed(far));
    pools.of[1].push_back(sealed(last));
  }
  measure("AES-CBC padding check (far wrong byte / bad last byte)", runs, [&](int cls) -> std::function<void()> {
    const std::string* c = &pools.take(cls);
    return [&ks, &iv, c] { (void)aes::cbc_decrypt(ks, reinterpret_cast<const uint8_t*>(iv.data()), *c); };
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string which = argc > 1 ? argv[1] : "all";
  size_t runs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  auto pick = [&](size_t fallback) { return runs != 0 ? runs : fallback; };
  if (which == "rsa" || which == "all") check_rsa(pick(20000));
  if (which == "oaep" || which == "all") check_oaep(pick(20000));
  if (which == "ecdsa" || which == "all") check_ecdsa(pick(50000));
  if (which == "x25519" || which == "all") check_x25519(pick(100000));
  if (which == "aes" || which == "all") check_aes(pick(1000000));
  if (which == "cbc" || which == "all") check_cbc(pick(1000000));
  return 0;
}
