// Unsigned integers of any size for the asymmetric ciphers (RSA, elliptic
// curves, X25519), and Montgomery arithmetic over an odd modulus. The
// modular operations that see secret values (multiplication, addition,
// subtraction, reduction, exponentiation) take the same path whatever the
// values are: their loops and memory accesses depend only on the limb
// counts, never on the bits of an operand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace js::crypto {

using Limb = uint64_t;
// Least significant limb first. Normalized values have no zero limb at the
// top, except zero itself, which is the single limb 0.
using Natural = std::vector<Limb>;

namespace bigint {

// Overwrites the limbs with zeros (secret values being released).
void wipe(Natural& x);

// Big-endian bytes (any length, also empty) to a normalized value.
Natural from_be_bytes(std::string_view bytes);
// Exactly `length` big-endian bytes: left-padded with zeros, or the low
// `length` bytes of a longer value.
std::string to_be_bytes(const Natural& x, size_t length);
// The shortest big-endian form: no leading zero byte; zero is one 0x00.
std::string to_be_bytes_min(const Natural& x);

Natural from_u64(uint64_t v);
void normalize(Natural& x);
// x in exactly n limbs (zero limbs appended, or the low n kept).
Natural resize(const Natural& x, size_t n);

bool is_zero(const Natural& x);
size_t bit_length(const Natural& x);
bool bit(const Natural& x, size_t i);
// -1, 0 or 1; missing limbs count as zero. Not constant-time: for public
// values and for checks whose outcome is public.
int compare(const Natural& a, const Natural& b);

Natural add(const Natural& a, const Natural& b);
// a - b for a >= b, normalized.
Natural sub(const Natural& a, const Natural& b);
Natural mul(const Natural& a, const Natural& b);
// a mod m (m != 0), normalized. The loop runs over every bit of a's limbs,
// whatever their values.
Natural rem(const Natural& a, const Natural& m);
// a >> bits, normalized.
Natural shr(const Natural& a, size_t bits);
// Division by one limb: the quotient (normalized) and the remainder.
Natural div_small(const Natural& a, uint64_t d, uint64_t* remainder);
uint64_t rem_small(const Natural& a, uint64_t d);

}  // namespace bigint

// The precomputed values for arithmetic modulo an odd m > 1. Values in
// Montgomery form are x·R mod m with R = 2^(64·n), held in exactly n limbs.
class MontContext {
 public:
  explicit MontContext(const Natural& modulus);
  // The values are wiped when released: the modulus may be a secret prime.
  ~MontContext();
  MontContext(const MontContext&) = default;
  MontContext& operator=(const MontContext&) = default;

  const Natural& modulus() const { return modulus_; }
  size_t limbs() const { return n_; }
  // R mod m: the Montgomery form of 1.
  const Natural& one() const { return one_; }

  Natural to_mont(const Natural& x) const;
  // x mod m, normalized, by way of Montgomery form.
  Natural reduce(const Natural& x) const;
  // Out of Montgomery form, normalized.
  Natural from_mont(const Natural& x) const;
  // The operands of these have n limbs and are below m.
  Natural mul(const Natural& a, const Natural& b) const;
  Natural sqr(const Natural& a) const;
  Natural add(const Natural& a, const Natural& b) const;
  Natural sub(const Natural& a, const Natural& b) const;
  // base^e with base in Montgomery form. Secret exponents: fixed 4-bit
  // windows over every bit of max(n, e's limb count) limbs, each table entry
  // read by a masked scan of the whole table.
  Natural pow(const Natural& base, const Natural& e) const;
  // The same result for public exponents (RSA's e, primes minus two in
  // public checks): starts at the highest set bit; exponents of one limb go
  // bit by bit, longer ones by 4-bit windows, zero windows skipped.
  Natural pow_public(const Natural& base, const Natural& e) const;

  // In-place forms on n-limb buffers; `out` may alias an input.
  void mul_into(const Limb* a, const Limb* b, Limb* out) const;
  // a·a, by a squaring of its own for RSA-sized moduli.
  void sqr_into(const Limb* a, Limb* out) const;
  void add_into(const Limb* a, const Limb* b, Limb* out) const;
  void sub_into(const Limb* a, const Limb* b, Limb* out) const;

 private:
  Natural modulus_;
  Natural r2_;
  Natural one_;
  size_t n_ = 0;
  Limb m_inv_ = 0;
  bool p256_ = false;  // the P-256 field prime: a multiplication of its own
};

// Constant-time helpers shared by the ciphers.
namespace ct {
// All ones when v is non-zero, else zero.
inline Limb mask_nonzero(Limb v) { return static_cast<Limb>(0) - ((v | (static_cast<Limb>(0) - v)) >> 63); }
// dst = mask ? src : dst, over n limbs.
inline void select(Limb* dst, const Limb* src, size_t n, Limb mask) {
  for (size_t i = 0; i < n; ++i) dst[i] ^= (dst[i] ^ src[i]) & mask;
}
// Swaps a and b over n limbs when mask is all ones.
inline void swap(Limb* a, Limb* b, size_t n, Limb mask) {
  for (size_t i = 0; i < n; ++i) {
    Limb t = (a[i] ^ b[i]) & mask;
    a[i] ^= t;
    b[i] ^= t;
  }
}
// All ones when the n limbs are all zero.
inline Limb mask_zero(const Limb* a, size_t n) {
  Limb acc = 0;
  for (size_t i = 0; i < n; ++i) acc |= a[i];
  return ~mask_nonzero(acc);
}
// Byte-string equality without an early exit.
bool equal(std::string_view a, std::string_view b);
}  // namespace ct

}  // namespace js::crypto
