// A timing check in the manner of dudect for the operations on secrets: each
// run draws one of two classes of secret input at random, times one call,
// and Welch's t statistic compares the two classes' times (|t| above 4.5
// means the time tells the classes apart). Run by hand:
//   crypto_timing_check [rsa|ecdsa|x25519|oaep|all] [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

void check_rsa(size_t runs) {
  auto key = rsa::generate_key(2048, 65537);
  Natural fixed = bigint::rem(bigint::from_be_bytes(random_bytes(256)), key->n);
  measure("RSA-2048 private operation (fixed / random input)", runs, [&](int cls) -> std::function<void()> {
    Natural c = cls == 0 ? fixed : bigint::rem(bigint::from_be_bytes(random_bytes(256)), key->n);
    return [&key, c] { (void)rsa::private_op(*key, c); };
  });
}

void check_oaep(size_t runs) {
  auto key = rsa::generate_key(2048, 65537);
  measure("RSA-OAEP decryption (valid / bad padding)", runs, [&](int cls) -> std::function<void()> {
    std::string c = cls == 0 ? *rsa::oaep_encrypt(*key, HashId::Sha256, "", random_bytes(32))
                             : bigint::to_be_bytes(rsa::public_op(*key, bigint::rem(bigint::from_be_bytes(
                                                                                        random_bytes(256)),
                                                                                    key->n)),
                                                   256);
    return [&key, c] { (void)rsa::oaep_decrypt(*key, HashId::Sha256, "", c); };
  });
}

void check_ecdsa(size_t runs) {
  const EcCurve& c = ec_curve(Curve::P256);
  std::string fixed = random_scalar(c);
  std::string dg(32, 'd');
  measure("ECDSA P-256 signing, own arithmetic (fixed / random key)", runs, [&](int cls) -> std::function<void()> {
    std::string d = cls == 0 ? fixed : random_scalar(c);
    return [&c, d, &dg] { (void)ecdsa_sign(c, d, dg); };
  });
}

void check_x25519(size_t runs) {
  std::string u = x25519_public(random_bytes(32));
  std::string fixed = random_bytes(32);
  measure("X25519 (fixed / random scalar)", runs, [&](int cls) -> std::function<void()> {
    std::string k = cls == 0 ? fixed : random_bytes(32);
    return [k, &u] { (void)x25519(k, u); };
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
  return 0;
}
