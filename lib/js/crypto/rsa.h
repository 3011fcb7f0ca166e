// RSA keys and their operations: the checks every key passes when it is made
// from integers, the public and the private operation (Chinese remainder
// theorem with base blinding and a check of the result), PKCS#1 v1.5 and PSS
// signatures, OAEP encryption (its decoding checks without early exits) and
// key generation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "js/crypto/bigint.h"
#include "js/crypto/hash.h"

namespace js::crypto {

// The blinding pair of a private key, in Montgomery form modulo n: r^e and
// r⁻¹ for a random r, squared after each use and drawn afresh every 32
// uses. A copy of a key starts without one.
struct RsaBlinding {
  Natural a, a_inv;
  unsigned uses = 0;
  bool ready = false;
  std::mutex mutex;
  RsaBlinding() = default;
  RsaBlinding(const RsaBlinding&) {}
  ~RsaBlinding();
};

// The private part; its numbers are wiped when the key is released.
struct RsaSecret {
  Natural d, p, q, dp, dq, qi;
  MontContext p_ctx, q_ctx;
  mutable RsaBlinding blinding;
  ~RsaSecret();
  RsaSecret(Natural d, Natural p, Natural q, Natural dp, Natural dq, Natural qi, MontContext p_ctx,
            MontContext q_ctx);
  RsaSecret(const RsaSecret&) = default;
};

struct RsaContext {
  Natural n, e;
  MontContext n_ctx;
  std::optional<RsaSecret> priv;

  size_t bits() const { return bigint::bit_length(n); }
  size_t bytes() const { return (bits() + 7) / 8; }

  // n odd of 16 to 16,384 bits; e odd, 3 <= e < 2^33 and e < n.
  static std::shared_ptr<const RsaContext> from_public_parts(std::string_view n, std::string_view e);
  // Also p and q odd with p·q = n, and 0 < d < n. dp, dq and qi are kept as
  // given: a wrong one makes every private operation fail its check.
  static std::shared_ptr<const RsaContext> from_private_parts(std::string_view n, std::string_view e,
                                                          std::string_view d, std::string_view p,
                                                          std::string_view q, std::string_view dp,
                                                          std::string_view dq, std::string_view qi);
  // The same key without its private part.
  std::shared_ptr<const RsaContext> public_half() const;
};

namespace rsa {

Natural public_op(const RsaContext& key, const Natural& x);
// x^d mod n, or none for a public key or a result that fails the check.
std::optional<Natural> private_op(const RsaContext& key, const Natural& x);
std::string mgf1(HashId hash, std::string_view seed, size_t length);

std::optional<std::string> pkcs1_v15_sign(const RsaContext& key, HashId hash, std::string_view digest);
bool pkcs1_v15_verify(const RsaContext& key, HashId hash, std::string_view digest, std::string_view signature);
std::optional<std::string> pss_sign(const RsaContext& key, HashId hash, std::string_view digest, uint64_t salt_length);
// With a given salt (known-answer tests).
std::optional<std::string> pss_sign_with(const RsaContext& key, HashId hash, std::string_view digest,
                                         std::string_view salt);
bool pss_verify(const RsaContext& key, HashId hash, std::string_view digest, uint64_t salt_length,
                std::string_view signature);
std::optional<std::string> oaep_encrypt(const RsaContext& key, HashId hash, std::string_view label,
                                        std::string_view message);
std::optional<std::string> oaep_encrypt_with(const RsaContext& key, HashId hash, std::string_view label,
                                             std::string_view message, std::string_view seed);
std::optional<std::string> oaep_decrypt(const RsaContext& key, HashId hash, std::string_view label,
                                        std::string_view ciphertext);

// A probable prime of exactly `bits` bits, its two top bits set, with
// prime mod e != 1. `go_on`, when given, is asked before each candidate
// that reaches the primality test; nothing comes back when it says no.
std::optional<Natural> generate_prime(size_t bits, uint64_t e, const std::function<bool()>& go_on = nullptr);
// A private key of exactly `bits` bits (p > q, qi = q⁻¹ mod p); null when
// `go_on` stopped the search.
std::shared_ptr<const RsaContext> generate_key(size_t bits, uint64_t e, const std::function<bool()>& go_on = nullptr);

}  // namespace rsa
}  // namespace js::crypto
