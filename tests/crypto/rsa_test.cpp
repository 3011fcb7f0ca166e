/*
 * Tests the checks on imported RSA keys, the properties of generated ones, and PKCS #1 v1.5, PSS
 * and OAEP on top of them. Keys come from key_of_bits, which generates one per size and shares it
 * between tests, while with_parts rebuilds such a key with a changed d or qi. Refusals show up as
 * a null pointer, an empty optional or false, so the limits are tested by trying values on both
 * sides of them.
 */
#include "js/crypto/rsa.h"

#include <gtest/gtest.h>

#include <map>

#include "crypto/hex.h"

namespace js::crypto {
namespace {

using crypto_test::hex;
using crypto_test::unhex;

std::string bytes_of(const Natural& x) { return bigint::to_be_bytes_min(x); }

// Indexing the map inserts a null pointer for a new size, which is then filled by a generated key.
// The entry is not replaced later, so the returned reference stays good for the following tests.
const RsaContext& key_of_bits(size_t bits) {
  static std::map<size_t, std::shared_ptr<const RsaContext>> keys;
  auto& key = keys[bits];
  if (!key) key = rsa::generate_key(bits, 65537);
  return *key;
}

// The other six parts come unchanged from k, so a refusal can be traced to d or qi.
std::shared_ptr<const RsaContext> with_parts(const RsaContext& k, const Natural& d, const Natural& qi) {
  const RsaSecret& p = *k.priv;
  return RsaContext::from_private_parts(bytes_of(k.n), bytes_of(k.e), bytes_of(d), bytes_of(p.p), bytes_of(p.q),
                                    bytes_of(p.dp), bytes_of(p.dq), bytes_of(qi));
}

TEST(RsaKeyTest, PublicPartsAreChecked) {
  // 2048 one bits. The public checks look at size, parity and exponent, so the number need not be
  // a product of two primes.
  Natural big = bigint::from_be_bytes(std::string(256, '\xff'));
  struct Case {
    Natural n, e;
    bool accepted;
  };
  // 0x0200000000 is 2^33, so e33 is 2^33 − 1, the largest exponent accepted below; the next odd
  // number is refused.
  Natural e33 = bigint::sub(bigint::from_be_bytes(unhex("0200000000")), Natural{1});
  const Case cases[] = {
      {{0x7fff}, {3}, false},                             // 15 bits
      {{0x8001}, {3}, true},                              // 16 bits
      {big, {3}, true},
      {{0x8000}, {3}, false},                             // even
      {big, {1}, false},
      {big, {65536}, false},
      {big, bigint::add(e33, Natural{2}), false},         // 2^33 + 1
      {big, e33, true},                                   // 2^33 − 1
      {big, bigint::sub(big, Natural{2}), false},         // as long as the modulus
      {{0x8001}, {0x8003}, false},                        // e >= n
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RsaContext::from_public_parts(bytes_of(c.n), bytes_of(c.e)) != nullptr, c.accepted)
        << hex(bytes_of(c.n)) << " " << hex(bytes_of(c.e));
  }
  // 256 limbs hold 16,384 bits, so a one in limb 256 is the first bit beyond them. Limb 0 is set
  // to keep the modulus odd, which leaves its size as the reason for refusal.
  Natural over(257, 0);
  over[256] = 1;
  over[0] = 1;  // 16,385 bits
  EXPECT_FALSE(RsaContext::from_public_parts(bytes_of(over), "\x03"));
}

TEST(RsaKeyTest, PrivatePartsAreChecked) {
  const RsaContext& k = key_of_bits(512);
  const RsaSecret& p = *k.priv;
  EXPECT_TRUE(with_parts(k, p.d, p.qi));
  EXPECT_FALSE(with_parts(k, Natural{0}, p.qi));
  EXPECT_FALSE(with_parts(k, k.n, p.qi));
  // With q + 2 in place of q the product of the primes is no longer n.
  EXPECT_FALSE(RsaContext::from_private_parts(bytes_of(k.n), bytes_of(k.e), bytes_of(p.d), bytes_of(p.p),
                                          bytes_of(bigint::add(p.q, Natural{2})), bytes_of(p.dp), bytes_of(p.dq),
                                          bytes_of(p.qi)));
  // A wrong coefficient is taken, but nothing can be signed with it.
  auto wrong = with_parts(k, p.d, bigint::add(p.qi, Natural{1}));
  ASSERT_TRUE(wrong);
  std::string dg = digest(HashId::Sha256, "m");
  // The coefficient joins the halves computed modulo p and q. A wrong one leaves the result right
  // modulo q but not modulo p, and giving out such a value can expose a factor of n, so signing
  // must return nothing.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(rsa::pkcs1_v15_sign(*wrong, HashId::Sha256, dg));
  auto sig = rsa::pkcs1_v15_sign(k, HashId::Sha256, dg);
  ASSERT_TRUE(sig);
  // The public half does not depend on the coefficient, so it still verifies a signature from the
  // good key.
  EXPECT_TRUE(rsa::pkcs1_v15_verify(*wrong->public_half(), HashId::Sha256, dg, *sig));
}

TEST(RsaKeyTest, GeneratedKeysHoldTogether) {
  for (size_t bits : {256, 1040, 2048}) {
    const RsaContext& k = key_of_bits(bits);
    const RsaSecret& p = *k.priv;
    EXPECT_EQ(k.bits(), bits);
    EXPECT_GT(bigint::compare(p.p, p.q), 0);
    for (const Natural* prime : {&p.p, &p.q}) {
      EXPECT_EQ(bigint::bit_length(*prime), bits / 2);
      // With the two top bits set, a prime is at least 3/4 of 2^(bits/2). The product is then at
      // least 9/16 of 2^bits, which makes the modulus exactly the requested length.
      EXPECT_TRUE(bigint::bit(*prime, bits / 2 - 2));
      // 65537 is prime, so it has an inverse modulo p − 1 unless it divides p − 1, that is, unless
      // p leaves 1.
      EXPECT_NE(bigint::rem_small(*prime, 65537), 1u);
    }
    Natural p1 = bigint::sub(p.p, Natural{1}), q1 = bigint::sub(p.q, Natural{1});
    EXPECT_EQ(bigint::rem(bigint::mul(k.e, p.d), bigint::mul(p1, q1)), Natural{1});
    EXPECT_EQ(p.dp, bigint::rem(p.d, p1));
    EXPECT_EQ(p.dq, bigint::rem(p.d, q1));
    // qi is the inverse of q modulo p, not the other way round, so the order of the primes
    // matters.
    EXPECT_EQ(bigint::rem(bigint::mul(p.q, p.qi), p.p), Natural{1});
  }
}

TEST(RsaSignatureTest, Pkcs1) {
  const RsaContext& k = key_of_bits(1040);
  std::string dg = digest(HashId::Sha256, "message");
  auto sig = rsa::pkcs1_v15_sign(k, HashId::Sha256, dg);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->size(), k.bytes());
  EXPECT_TRUE(rsa::pkcs1_v15_verify(k, HashId::Sha256, dg, *sig));
  EXPECT_FALSE(rsa::pkcs1_v15_verify(k, HashId::Sha384, digest(HashId::Sha384, "message"), *sig));
  // The signature's value with its leading zero dropped, and a value of n or
  // more, are not signatures.
  std::string value_n = bigint::to_be_bytes(k.n, k.bytes());
  // n has the right length as a string but is not below the modulus, so the range check has to
  // catch it.
  EXPECT_FALSE(rsa::pkcs1_v15_verify(k, HashId::Sha256, dg, value_n));
  EXPECT_FALSE(rsa::pss_verify(k, HashId::Sha256, dg, 32, value_n));
  std::string padded = std::string(k.bytes() - 1, '\0') + "\x01";
  EXPECT_FALSE(rsa::pkcs1_v15_verify(k, HashId::Sha256, dg, padded.substr(1)));
  // SHA-512's DigestInfo needs 94 bytes of modulus.
  const RsaContext& small = key_of_bits(744);
  // 94 is 64 bytes of digest, 19 of prefix and 11 of minimum padding, while 744 bits give 93.
  // SHA-384 needs 78 and fits.
  EXPECT_FALSE(rsa::pkcs1_v15_sign(small, HashId::Sha512, digest(HashId::Sha512, "m")));
  EXPECT_TRUE(rsa::pkcs1_v15_sign(small, HashId::Sha384, digest(HashId::Sha384, "m")));
}

TEST(RsaSignatureTest, Pss) {
  // The PSS block covers one bit less than the modulus. For 1040 bits it fills the same 130 bytes,
  // but for 1025 bits it has 128 bytes against 129 for the modulus.
  for (size_t bits : {1040, 1025}) {
    const RsaContext& k = key_of_bits(bits);
    std::string dg = digest(HashId::Sha256, "message");
    auto a = rsa::pss_sign(k, HashId::Sha256, dg, 0), b = rsa::pss_sign(k, HashId::Sha256, dg, 0);
    ASSERT_TRUE(a && b);
    // Without a salt nothing in the block is random, so the signatures are equal; the salted pair
    // below must differ.
    EXPECT_EQ(*a, *b);
    auto c = rsa::pss_sign(k, HashId::Sha256, dg, 20), d = rsa::pss_sign(k, HashId::Sha256, dg, 20);
    ASSERT_TRUE(c && d);
    EXPECT_NE(*c, *d);
    EXPECT_TRUE(rsa::pss_verify(k, HashId::Sha256, dg, 20, *c)) << bits;
    EXPECT_TRUE(rsa::pss_verify(k, HashId::Sha256, dg, 20, *d)) << bits;
    // The salt length is part of what is checked, not worked out from the signature.
    EXPECT_FALSE(rsa::pss_verify(k, HashId::Sha256, dg, 21, *c));
    EXPECT_FALSE(rsa::pss_verify(k, HashId::Sha256, digest(HashId::Sha256, "other"), 20, *c));
    // The longest salt leaves no zero padding in the block; one byte more
    // does not fit.
    size_t em_len = (k.bits() - 1 + 7) / 8;
    // Besides the hash and the salt the block needs two fixed bytes, the 01 before the salt and
    // the trailer. That leaves 96 bytes of salt for 1040 bits and 94 for 1025.
    size_t longest = em_len - 32 - 2;
    auto e = rsa::pss_sign(k, HashId::Sha256, dg, longest);
    ASSERT_TRUE(e);
    EXPECT_TRUE(rsa::pss_verify(k, HashId::Sha256, dg, longest, *e));
    EXPECT_FALSE(rsa::pss_sign(k, HashId::Sha256, dg, longest + 1));
    EXPECT_FALSE(rsa::pss_verify(k, HashId::Sha256, dg, longest + 1, *e));
  }
}

TEST(RsaOaepTest, RoundTripsAndLimits) {
  const RsaContext& k = key_of_bits(2048);
  auto pub = k.public_half();
  // The longest message for this key and hash: 256 − 2 · 32 − 2 = 190. One more byte is refused
  // below.
  std::string m190(190, 'm');
  auto c = rsa::oaep_encrypt(*pub, HashId::Sha256, "", m190);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->size(), 256u);
  EXPECT_EQ(rsa::oaep_decrypt(k, HashId::Sha256, "", *c), m190);
  EXPECT_FALSE(rsa::oaep_encrypt(*pub, HashId::Sha256, "", m190 + "m"));
  EXPECT_FALSE(rsa::oaep_decrypt(*pub, HashId::Sha256, "", *c));
  auto labelled = rsa::oaep_encrypt(*pub, HashId::Sha1, "label", "");
  ASSERT_TRUE(labelled);
  // An empty message decrypts to a present but empty string, which is distinct from the empty
  // optional of a failure.
  EXPECT_EQ(rsa::oaep_decrypt(k, HashId::Sha1, "label", *labelled), "");
  EXPECT_FALSE(rsa::oaep_decrypt(k, HashId::Sha1, "other", *labelled));
  // The random seed makes two encryptions of the same message and label differ.
  EXPECT_NE(*rsa::oaep_encrypt(*pub, HashId::Sha1, "label", ""), *labelled);
  EXPECT_FALSE(rsa::oaep_decrypt(k, HashId::Sha256, "", c->substr(1)));
  EXPECT_FALSE(rsa::oaep_decrypt(k, HashId::Sha256, "", *c + "x"));
  EXPECT_FALSE(rsa::oaep_decrypt(k, HashId::Sha256, "", bigint::to_be_bytes(k.n, 256)));
  const RsaContext& small = key_of_bits(1024);
  // SHA-512 needs 2 · 64 + 2 = 130 bytes before any message, and a 1024-bit modulus has 128, so
  // even the empty message does not fit.
  EXPECT_FALSE(rsa::oaep_encrypt(small, HashId::Sha512, "", ""));
  EXPECT_FALSE(rsa::oaep_decrypt(small, HashId::Sha512, "", std::string(128, '\x01')));
}

}  // namespace
}  // namespace js::crypto
