/*
 * Checks the natural-number routines against fixed values, then uses them as the reference for
 * Montgomery arithmetic. A Natural holds 64-bit limbs, least significant first, and the plain
 * routines are expected to return it without zero top limbs, because the comparisons are made limb
 * by limb. The Montgomery tests take operands through to_mont, a context operation and from_mont,
 * and compare the result with the plain operation followed by rem. The random generators have
 * constant seeds, so a failing trial comes back on the next run.
 */
#include "js/crypto/bigint.h"

#include <gtest/gtest.h>

#include <random>

#include "crypto/hex.h"

namespace js::crypto {
namespace {

using crypto_test::hex;
using crypto_test::unhex;

TEST(BigintTest, BytesConvertBothWays) {
  struct Case {
    std::string in;
    Natural limbs;
  };
  // The ten-byte input shows the limb order: its last eight bytes, 03 to 0a, make limb 0, and the
  // leading 01 02 make limb 1. Empty and all-zero input both give one zero limb, not an empty
  // vector.
  const Case cases[] = {
      {"", {0}},
      {std::string("\0\0\1", 3), {1}},
      {std::string(9, '\0'), {0}},
      {unhex("0102030405060708090a"), {0x030405060708090aULL, 0x0102}},
  };
  for (const auto& c : cases) EXPECT_EQ(bigint::from_be_bytes(c.in), c.limbs) << hex(c.in);
  EXPECT_EQ(hex(bigint::to_be_bytes(Natural{1}, 4)), "00000001");
  // A length too short for the value keeps the low bytes, so the 01 is cut off.
  EXPECT_EQ(hex(bigint::to_be_bytes(Natural{0x010203}, 2)), "0203");
  EXPECT_EQ(bigint::to_be_bytes(Natural{5}, 0), "");
  EXPECT_EQ(hex(bigint::to_be_bytes_min(Natural{0})), "00");
  EXPECT_EQ(hex(bigint::to_be_bytes_min(Natural{0x80, 0})), "80");
}

TEST(BigintTest, PlainArithmetic) {
  Natural a = bigint::from_be_bytes(unhex("ffffffffffffffffffffffffffffffff"));
  // a is 2^128 − 1, so adding one carries through both limbs into a third; the subtraction below
  // must drop that limb again to equal a.
  EXPECT_EQ(hex(bigint::to_be_bytes_min(bigint::add(a, Natural{1}))), "0100000000000000000000000000000000");
  EXPECT_EQ(bigint::sub(bigint::add(a, Natural{1}), Natural{1}), a);
  EXPECT_EQ(hex(bigint::to_be_bytes_min(bigint::mul(a, a))),
            "fffffffffffffffffffffffffffffffe00000000000000000000000000000001");
  EXPECT_EQ(bigint::rem(Natural{100}, Natural{7}), Natural{2});
  // The divisor 7 is stored with a zero top limb. The result must depend on its value, not on its
  // limb count.
  EXPECT_EQ(bigint::rem(Natural{3}, Natural{7, 0}), Natural{3});
  EXPECT_EQ(bigint::shr(a, 124), Natural{15});
  EXPECT_EQ(bigint::shr(a, 128), Natural{0});
  EXPECT_EQ(bigint::bit_length(Natural{0}), 0u);
  EXPECT_EQ(bigint::bit_length(a), 128u);
  uint64_t r = 0;
  // {0, 1} is 2^64, which is 3 · 0x5555555555555555 + 1. The quotient needs one limb less than the
  // dividend.
  EXPECT_EQ(bigint::div_small(Natural{0, 1}, 3, &r), Natural{0x5555555555555555ULL});
  EXPECT_EQ(r, 1u);
}

// 2^255 − 19, parsed on the first call; the static keeps the returned reference valid afterwards.
const Natural& p25519() {
  static const Natural p = bigint::from_be_bytes(unhex("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed"));
  return p;
}

TEST(MontgomeryTest, EdgeCases) {
  MontContext ctx(p25519());
  EXPECT_EQ(ctx.limbs(), 4u);
  EXPECT_EQ(ctx.from_mont(ctx.pow(ctx.to_mont(Natural{5}), Natural{0})), Natural{1});
  // For a prime p, 2^(p − 2) is the inverse of 2 by Fermat's theorem, so doubling it must leave 1.
  Natural inv2 = ctx.from_mont(ctx.pow(ctx.to_mont(Natural{2}), bigint::sub(p25519(), Natural{2})));
  EXPECT_EQ(bigint::rem(bigint::mul(inv2, Natural{2}), p25519()), Natural{1});
  // Both inputs are the same residue, so to_mont has to reduce fully for the limbs to match.
  EXPECT_EQ(ctx.to_mont(Natural{12345}), ctx.to_mont(bigint::add(Natural{12345}, p25519())));
  Natural m1 = bigint::resize(bigint::sub(p25519(), Natural{1}), 4);
  // The operands of add and sub are widened to the context's four limbs. The parentheses in
  // Natural(4, 0) mean four zero limbs; braces would make the two limbs 4 and 0.
  EXPECT_EQ(ctx.add(m1, bigint::resize(Natural{1}, 4)), Natural(4, 0));
  EXPECT_EQ(ctx.sub(bigint::resize(Natural{0}, 4), bigint::resize(Natural{1}, 4)), m1);
}

// Products and powers in Montgomery form against the plain schoolbook
// product and remainder, for moduli of one to many limbs with the values
// near the modulus that exercise the final subtraction.
TEST(MontgomeryTest, AgreesWithPlainArithmetic) {
  std::mt19937_64 rng(7);
  auto random_natural = [&](size_t limbs) {
    Natural x(limbs);
    for (auto& l : x) l = rng();
    return x;
  };
  for (size_t limbs : {1, 2, 4, 9, 16, 17, 32}) {
    for (int trial = 0; trial < 4; ++trial) {
      Natural m = random_natural(limbs);
      // Montgomery reduction needs an odd modulus, since it divides by a power of two.
      m[0] |= 1;
      if (trial == 0) std::fill(m.begin(), m.end(), ~0ULL);
      // The top bit keeps the modulus at its full limb count, whatever the generator gave.
      m.back() |= 1ULL << 63;
      MontContext ctx(m);
      Natural a = bigint::rem(random_natural(limbs), m), b = bigint::sub(m, Natural{1});
      Natural ab = ctx.from_mont(ctx.mul(ctx.to_mont(a), ctx.to_mont(b)));
      EXPECT_EQ(ab, bigint::rem(bigint::mul(a, b), m)) << limbs;
      for (const Natural& x : {a, b}) {
        EXPECT_EQ(ctx.from_mont(ctx.sqr(ctx.to_mont(x))), bigint::rem(bigint::mul(x, x), m)) << limbs;
      }
      Natural sum = ctx.from_mont(ctx.add(ctx.to_mont(a), ctx.to_mont(b)));
      EXPECT_EQ(sum, bigint::rem(bigint::add(a, b), m));
      Natural e = random_natural(2);
      Natural expected{1};
      // Square and multiply from the top bit down. For e = 5, binary 101, expected goes 1, a, a^2,
      // then a^4 · a. The decrement inside the condition lets the unsigned index stop after bit 0.
      for (size_t i = bigint::bit_length(e); i-- > 0;) {
        expected = bigint::rem(bigint::mul(expected, expected), m);
        if (bigint::bit(e, i)) expected = bigint::rem(bigint::mul(expected, a), m);
      }
      EXPECT_EQ(ctx.from_mont(ctx.pow(ctx.to_mont(a), e)), expected) << limbs;
      EXPECT_EQ(ctx.from_mont(ctx.pow_public(ctx.to_mont(a), e)), expected) << limbs;
      // Exponents of one limb take another path for public exponents.
      for (const Natural& short_e : {Natural{0}, Natural{1}, Natural{3}, Natural{65537}, Natural{rng()}}) {
        Natural am = ctx.to_mont(a);
        EXPECT_EQ(ctx.pow_public(am, short_e), ctx.pow(am, short_e)) << limbs << " " << short_e[0];
      }
    }
  }
}

// The curve primes, whose multiplication may take a form of its own, against
// the plain product and remainder: random values and the ones next to the
// prime that exercise the carries and the final subtraction.
TEST(MontgomeryTest, CurvePrimesAgreeWithPlainArithmetic) {
  // The third prime is two adjacent literals that the language joins, so the array has four
  // entries.
  const char* primes[] = {
      "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
      "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff",
      "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
      "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
  };
  std::mt19937_64 rng(11);
  for (const char* text : primes) {
    Natural m = bigint::from_be_bytes(unhex(text));
    MontContext ctx(m);
    std::vector<Natural> values = {Natural{0}, Natural{1}, Natural{2}, bigint::sub(m, Natural{1}),
                                   bigint::sub(m, Natural{2}), bigint::shr(m, 1)};
    for (int i = 0; i < 40; ++i) {
      Natural x(m.size());
      for (auto& l : x) l = rng();
      values.push_back(bigint::rem(x, m));
    }
    for (size_t i = 0; i < values.size(); ++i) {
      const Natural& a = values[i];
      // There are 46 values, and 7 shares no factor with 46, so b also runs through the whole list
      // once. At i = 0 the pair is 0 and m − 1.
      const Natural& b = values[(i * 7 + 3) % values.size()];
      Natural am = ctx.to_mont(a), bm = ctx.to_mont(b);
      EXPECT_EQ(ctx.from_mont(ctx.mul(am, bm)), bigint::rem(bigint::mul(a, b), m)) << text << " " << i;
      EXPECT_EQ(ctx.from_mont(ctx.mul(am, am)), bigint::rem(bigint::mul(a, a), m)) << text << " " << i;
      EXPECT_EQ(ctx.from_mont(ctx.add(am, bm)), bigint::rem(bigint::add(a, b), m)) << text << " " << i;
      // Naturals have no sign, so m is added before b is taken away; with b below m the difference
      // cannot fall below zero.
      EXPECT_EQ(ctx.from_mont(ctx.sub(am, bm)), bigint::rem(bigint::sub(bigint::add(a, m), b), m)) << text;
    }
  }
}

}  // namespace
}  // namespace js::crypto
