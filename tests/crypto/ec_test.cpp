/*
 * Tests the P-256, P-384 and P-521 arithmetic and the ECDSA and ECDH built on it. Scalars are
 * big-endian strings of c.len bytes, uncompressed points are 04 followed by x and y, and
 * signatures are r followed by s, both of c.len bytes. Expected results come from published values
 * or from relations between routines that reach the same point in different ways. One test swaps
 * GMP's process-wide memory functions while a guard object lives, to look into blocks as they are
 * released.
 */
#include "js/crypto/ec.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "crypto/hex.h"
#include "js/crypto/hash.h"

namespace js::crypto {
namespace {

using crypto_test::hex;
using crypto_test::unhex;

const EcCurve& p256() { return *ec_curve_by_name("P-256"); }

// The scalar 1 gives the base point G itself.
std::string generator_point(const EcCurve& c) { return *public_from_private(c, bigint::to_be_bytes(Natural{1}, c.len)); }

TEST(CurveTest, LookupIsExact) {
  for (const char* name : {"P-256", "P-384", "P-521"}) EXPECT_NE(ec_curve_by_name(name), nullptr) << name;
  for (const char* name : {"p-256", "P-256 ", "P-224", ""}) EXPECT_EQ(ec_curve_by_name(name), nullptr) << name;
  // Compares addresses: both lookups must return the same curve object. The identifier contains no
  // zero byte, so the literal converts to a string at its full length.
  EXPECT_EQ(ec_curve_by_oid("\x2a\x86\x48\xce\x3d\x03\x01\x07"), &p256());
}

// The order annuls the base point, n − 1 gives its negative, and 2G on P-256
// is the published point; a wrong curve constant breaks one of these.
TEST(CurveTest, GroupLaw) {
  for (const char* name : {"P-256", "P-384", "P-521"}) {
    const EcCurve& c = *ec_curve_by_name(name);
    Natural n = c.n.modulus();
    EXPECT_FALSE(public_from_private(c, bigint::to_be_bytes(n, c.len))) << name;
    std::string g = generator_point(c);
    auto minus = public_from_private(c, bigint::to_be_bytes(bigint::sub(n, Natural{1}), c.len));
    ASSERT_TRUE(minus) << name;
    EXPECT_EQ(minus->substr(1, c.len), g.substr(1, c.len)) << name;
    Natural y = bigint::from_be_bytes(g.substr(1 + c.len)), y_neg = bigint::from_be_bytes(minus->substr(1 + c.len));
    // The negative of (x, y) is (x, p − y). The x values therefore match and the plain sum of the
    // y values is p, without reduction.
    EXPECT_EQ(bigint::add(y, y_neg), c.p.modulus()) << name;
    EXPECT_TRUE(decode_point(c, g)) << name;
  }
  EXPECT_EQ(hex(*public_from_private(p256(), bigint::to_be_bytes(Natural{2}, 32))),
            "047cf27b188d034f7e8a52380304b51ac3c08969e277f21b35a60b48fc47669978"
            "07775510db8ed040293d9ac69f7430dbba7dade63ce982299e04b79d227873d1");
}

TEST(CurveTest, PointDecoding) {
  const EcCurve& c = p256();
  std::string g = generator_point(c);
  std::string x = g.substr(1, 32);
  // A compressed point has prefix 02 for an even y and 03 for an odd one. The last byte of g is
  // the low byte of y, so its low bit tells which prefix leads back to g; the other leads to the
  // negated point.
  std::string even = (static_cast<uint8_t>(g.back()) & 1) ? "\x03" : "\x02";
  std::string odd = even == "\x02" ? "\x03" : "\x02";
  EXPECT_EQ(decode_point(c, even + x), g);
  auto other = decode_point(c, odd + x);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->size(), 65u);
  EXPECT_NE(*other, g);
  std::string p = bigint::to_be_bytes(c.p.modulus(), 32);
  std::string off_curve = g;
  // On the curve, x goes with y and p − y alone, so changing the lowest bit of y leaves the curve.
  off_curve.back() = static_cast<char>(off_curve.back() ^ 1);
  // The single zero byte is the standard encoding of the point at infinity, which is no usable
  // public key. The entries with p as x hold a coordinate that is not reduced, in compressed and
  // in full form.
  const std::string refused[] = {
      "",
      std::string(1, '\0'),
      g.substr(0, 64),
      g + "x",
      "\x02" + p,
      "\x04" + p + g.substr(33),
      off_curve,
      "\x05" + g.substr(1),
      "\x02" + x.substr(1),
  };
  for (const auto& bytes : refused) EXPECT_FALSE(decode_point(c, bytes)) << hex(bytes);
}

TEST(CurveTest, RandomScalarsAreInRange) {
  for (const char* name : {"P-256", "P-521"}) {
    const EcCurve& c = *ec_curve_by_name(name);
    for (int i = 0; i < 20; ++i) {
      std::string k = random_scalar(c);
      EXPECT_EQ(k.size(), c.len);
      EXPECT_TRUE(scalar_in_range(c, k));
      if (c.len == 66) {
        // The P-521 order has 521 bits, and 65 bytes hold 520 of them, so the first of the 66
        // bytes is 0 or 1.
        EXPECT_LE(static_cast<uint8_t>(k[0]), 1);
      }
    }
  }
}

// RFC 6979, appendix A.2.5: P-256, SHA-256, the message "sample", signed
// with its listed nonce.
TEST(EcdsaTest, KnownAnswer) {
  const EcCurve& c = p256();
  std::string d = unhex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
  std::string k = unhex("a6e3c57dd01abe90086538398355dd4c3b17aa873382b0f24d6129493d8aad60");
  // The nonce is an argument here, which makes the signature repeatable; ecdsa_sign picks its own.
  auto sig = ecdsa_sign_with(c, d, digest(HashId::Sha256, "sample"), k);
  ASSERT_TRUE(sig);
  EXPECT_EQ(hex(*sig),
            "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
            "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
}

TEST(EcdsaTest, SignAndVerify) {
  struct Case {
    const char* curve;
    HashId hash;
  };
  // The pairs include digests longer and shorter than the order. SHA-512 on P-256 uses the
  // leftmost 256 bits of the digest, while SHA-1 on P-384 supplies only 160.
  const Case cases[] = {{"P-256", HashId::Sha256}, {"P-256", HashId::Sha512}, {"P-384", HashId::Sha384},
                        {"P-384", HashId::Sha1},   {"P-521", HashId::Sha512}};
  for (const auto& cs : cases) {
    const EcCurve& c = *ec_curve_by_name(cs.curve);
    std::string d = random_scalar(c);
    std::string point = *public_from_private(c, d);
    std::string dg = digest(cs.hash, "message");
    std::string a = ecdsa_sign(c, d, dg), b = ecdsa_sign(c, d, dg);
    EXPECT_EQ(a.size(), 2 * c.len);
    // A fresh nonce for each signature makes two signatures of one digest differ. Repeating a
    // nonce for different digests would let the private scalar be computed.
    EXPECT_NE(a, b);
    EXPECT_TRUE(ecdsa_verify(c, point, dg, a)) << cs.curve;
    EXPECT_TRUE(ecdsa_verify(c, point, dg, b)) << cs.curve;
    EXPECT_FALSE(ecdsa_verify(c, point, digest(cs.hash, "other"), a)) << cs.curve;
    auto platform = platform_ecdsa_sign(c, d, cs.hash, "message");
    // The platform path takes P-256 with SHA-256 and P-384 with SHA-384. For the other pairs it
    // must return nothing, so that a caller can turn to ecdsa_sign.
    bool platform_takes = (c.len == 32 && cs.hash == HashId::Sha256) || (c.len == 48 && cs.hash == HashId::Sha384);
    EXPECT_EQ(platform.has_value(), platform_takes) << cs.curve;
    if (platform) {
      EXPECT_TRUE(ecdsa_verify(c, point, dg, *platform)) << cs.curve;
    }
  }
}

// GMP's blocks (nettle allocates its numbers through them) are looked at as
// they are freed or moved: none may still hold a limb of the private scalar.
struct FreedSecretWatch {
  // GMP's hooks are plain function pointers with no context argument, so the state has to be
  // static. Two watches must not be alive at once, as they would share it.
  static inline std::vector<mp_limb_t> limbs;
  static inline int found = 0;
  static inline void* (*alloc)(size_t) = nullptr;
  static inline void* (*realloc)(void*, size_t, size_t) = nullptr;
  static inline void (*free)(void*, size_t) = nullptr;

  // Compares whole aligned words. It must run before the block is released, since reading it
  // afterwards would be undefined.
  static void look(const void* p, size_t n) {
    const auto* words = static_cast<const mp_limb_t*>(p);
    for (size_t i = 0; i < n / sizeof(mp_limb_t); ++i) {
      if (std::find(limbs.begin(), limbs.end(), words[i]) != limbs.end()) ++found;
    }
  }
  static void* on_realloc(void* p, size_t old_size, size_t new_size) {
    look(p, old_size);
    // Within the class, realloc and free name the saved GMP functions, not those of the C library.
    // The old block is searched first, because growing it may move the data and release the old
    // copy.
    return realloc(p, old_size, new_size);
  }
  static void on_free(void* p, size_t size) {
    look(p, size);
    free(p, size);
  }

  explicit FreedSecretWatch(std::string_view scalar) {
    limbs.clear();
    found = 0;
    // Cuts the big-endian scalar into 8-byte groups from its end, which gives the values GMP keeps
    // as limbs. A 32-byte scalar is read as bytes 24 to 31, then 16 to 23, and so on. The
    // comparisons with 8 keep the unsigned index from wrapping when fewer bytes remain.
    for (size_t end = scalar.size(); end > 0; end = end > 8 ? end - 8 : 0) {
      mp_limb_t limb = 0;
      for (size_t k = end > 8 ? end - 8 : 0; k < end; ++k) limb = limb << 8 | static_cast<uint8_t>(scalar[k]);
      // Zero words are common in cleared memory and would count as finds.
      if (limb != 0) limbs.push_back(limb);
    }
    // The current functions must be saved before the hooks go in, because the hooks forward to
    // them.
    mp_get_memory_functions(&alloc, &realloc, &free);
    mp_set_memory_functions(alloc, on_realloc, on_free);
  }
  ~FreedSecretWatch() { mp_set_memory_functions(alloc, realloc, free); }
};

TEST(EcdsaTest, PlatformSigningLeavesNoScalarInFreedMemory) {
  static_assert(sizeof(mp_limb_t) == 8);
  for (auto [name, hash] : {std::pair{"P-256", HashId::Sha256}, std::pair{"P-384", HashId::Sha384}}) {
    const EcCurve& c = *ec_curve_by_name(name);
    std::string d = random_scalar(c);
    std::optional<std::string> sig;
    int found = 0;
    {
      // The inner block ends the watch before the checks below, so their own GMP use is not
      // searched. The count is copied out while the watch is alive.
      FreedSecretWatch watch(d);
      sig = platform_ecdsa_sign(c, d, hash, "message");
      found = FreedSecretWatch::found;
    }
    ASSERT_TRUE(sig) << name;
    EXPECT_TRUE(ecdsa_verify(c, *public_from_private(c, d), digest(hash, "message"), *sig)) << name;
    EXPECT_EQ(found, 0) << name;
  }
}

TEST(EcdsaTest, MalformedSignaturesAreFalse) {
  const EcCurve& c = p256();
  std::string d = random_scalar(c);
  std::string point = *public_from_private(c, d);
  std::string dg = digest(HashId::Sha256, "m");
  std::string sig = ecdsa_sign(c, d, dg);
  std::string zero(32, '\0'), n = bigint::to_be_bytes(c.n.modulus(), 32);
  // Both r and s must lie between 1 and n − 1, so 0 and n are tried in either half, next to
  // lengths one byte short and one byte long.
  const std::string refused[] = {sig.substr(1), sig + std::string(1, '\0'), zero + sig.substr(32), n + sig.substr(32),
                                 sig.substr(0, 32) + zero, sig.substr(0, 32) + n};
  for (const auto& s : refused) EXPECT_FALSE(ecdsa_verify(c, point, dg, s)) << hex(s);
}

TEST(EcdhTest, BothSidesAgree) {
  for (const char* name : {"P-256", "P-384", "P-521"}) {
    const EcCurve& c = *ec_curve_by_name(name);
    std::string a = random_scalar(c), b = random_scalar(c);
    auto ab = ecdh_secret(c, a, *public_from_private(c, b));
    auto ba = ecdh_secret(c, b, *public_from_private(c, a));
    ASSERT_TRUE(ab);
    EXPECT_EQ(*ab, *ba);
    EXPECT_EQ(ab->size(), c.len);
  }
}

// The multiples of G from the precomputed table, the walk over any point
// (ECDH) and the double multiplication of signature checks agree: d·(e·G)
// is (d·e)·G, for random scalars and ones with long runs of zero digits,
// the top digit and the order's neighbours.
TEST(EcdhTest, ScalarMultiplicationsAgree) {
  for (const char* name : {"P-256", "P-384", "P-521"}) {
    const EcCurve& c = *ec_curve_by_name(name);
    const Natural& n = c.n.modulus();
    auto scalar = [&](const Natural& k) { return bigint::to_be_bytes(k, c.len); };
    std::vector<Natural> ks = {Natural{1}, Natural{2}, Natural{15}, Natural{16}, Natural{0x10001},
                               bigint::sub(n, Natural{1}), bigint::sub(n, Natural{16}), bigint::shr(n, 4)};
    // Doubles 1 until it is as long as n, then steps back one bit. For P-256 that stops at 2^255
    // and adds 2^254, a single set bit followed by zeros.
    Natural top{1};
    while (bigint::bit_length(top) < bigint::bit_length(n)) top = bigint::add(top, top);
    ks.push_back(bigint::shr(top, 1));
    for (int i = 0; i < 4; ++i) ks.push_back(bigint::from_be_bytes(random_scalar(c)));
    const Natural e = bigint::from_be_bytes(random_scalar(c));
    std::string e_point = *public_from_private(c, scalar(e));
    std::string g = generator_point(c);
    for (const Natural& k : ks) {
      auto k_point = public_from_private(c, scalar(k));
      auto kg = ecdh_secret(c, scalar(k), g);
      ASSERT_TRUE(k_point && kg) << name << " " << hex(scalar(k));
      // ecdh_secret returns the x coordinate alone, so it is compared with the x part of the
      // point, after the 04 prefix.
      EXPECT_EQ(*kg, k_point->substr(1, c.len)) << name << " " << hex(scalar(k));
      // The product is reduced because public_from_private refuses scalars of n or more. n is
      // prime, so the result cannot be zero.
      auto ke_point = public_from_private(c, scalar(bigint::rem(bigint::mul(k, e), n)));
      auto ke = ecdh_secret(c, scalar(k), e_point);
      ASSERT_TRUE(ke_point && ke) << name;
      EXPECT_EQ(*ke, ke_point->substr(1, c.len)) << name << " " << hex(scalar(k));
    }
  }
}

}  // namespace
}  // namespace js::crypto
