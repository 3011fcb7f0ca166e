#include "js/crypto/x25519.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"

namespace js::crypto {
namespace {

using crypto_test::hex;
using crypto_test::unhex;

// RFC 7748, section 5.2: two scalar and u pairs (the second u has its top
// bit set, which is ignored, and one is above p), then the iterated
// function k, u ← X25519(k, u), k after 1 and 1,000 rounds.
TEST(X25519Test, KnownAnswers) {
  EXPECT_EQ(hex(x25519(unhex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                       unhex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
            "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
  EXPECT_EQ(hex(x25519(unhex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                       unhex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"))),
            "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
  std::string k = unhex("0900000000000000000000000000000000000000000000000000000000000000"), u = k;
  for (int round = 1; round <= 1000; ++round) {
    std::string next = x25519(k, u);
    u = k;
    k = next;
    if (round == 1) {
      EXPECT_EQ(hex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    }
  }
  EXPECT_EQ(hex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// u values at and above p reduce: p ≡ 0 and p + 1 ≡ 1 give what 0 and 1
// give, and the result is always below p.
TEST(X25519Test, NonCanonicalInputsReduce) {
  std::string k = unhex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
  std::string p = unhex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  std::string p1 = unhex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  std::string one = unhex("0100000000000000000000000000000000000000000000000000000000000000");
  EXPECT_EQ(x25519(k, p), std::string(32, '\0'));
  EXPECT_EQ(x25519(k, p1), x25519(k, one));
  std::string nine = unhex("0900000000000000000000000000000000000000000000000000000000000000");
  std::string p9 = unhex("f6ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  EXPECT_EQ(x25519(k, p9), x25519(k, nine));
}

}  // namespace
}  // namespace js::crypto
