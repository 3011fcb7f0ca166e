#include "js/crypto/bigint.h"

#include <algorithm>
#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "js/crypto/key_store.h"

namespace js::crypto {

using u128 = unsigned __int128;

namespace {

// One limb of a carry or borrow chain; c is the incoming and outgoing bit.
// On x86-64 these become single adc/sbb instructions in unbroken chains.
#if defined(__x86_64__)
inline Limb add_carry(Limb a, Limb b, unsigned char& c) {
  unsigned long long out;
  c = _addcarry_u64(c, a, b, &out);
  return out;
}
inline Limb sub_borrow(Limb a, Limb b, unsigned char& c) {
  unsigned long long out;
  c = _subborrow_u64(c, a, b, &out);
  return out;
}
#else
inline Limb add_carry(Limb a, Limb b, unsigned char& c) {
  u128 t = static_cast<u128>(a) + b + c;
  c = static_cast<unsigned char>(t >> 64);
  return static_cast<Limb>(t);
}
inline Limb sub_borrow(Limb a, Limb b, unsigned char& c) {
  u128 t = static_cast<u128>(a) - b - c;
  c = static_cast<unsigned char>((t >> 64) & 1);
  return static_cast<Limb>(t);
}
#endif

// p = 2^256 − 2^224 + 2^192 + 2^96 − 1; −p⁻¹ mod 2^64 is 1.
constexpr Limb kP256[4] = {0xffffffffffffffffULL, 0x00000000ffffffffULL, 0, 0xffffffff00000001ULL};
}  // namespace

namespace bigint {

void wipe(Natural& x) { crypto::wipe(x.data(), x.size() * sizeof(Limb)); }

Natural from_be_bytes(std::string_view bytes) {
  size_t length = bytes.size();
  Natural x(std::max<size_t>(1, (length + 7) / 8), 0);
  for (size_t i = 0; i < length; ++i) {
    auto byte = static_cast<uint8_t>(bytes[length - 1 - i]);
    x[i / 8] |= static_cast<Limb>(byte) << (8 * (i % 8));
  }
  normalize(x);
  return x;
}

std::string to_be_bytes(const Natural& x, size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length && i / 8 < x.size(); ++i) {
    out[length - 1 - i] = static_cast<char>(x[i / 8] >> (8 * (i % 8)));
  }
  return out;
}

std::string to_be_bytes_min(const Natural& x) {
  size_t bytes = std::max<size_t>(1, (bit_length(x) + 7) / 8);
  return to_be_bytes(x, bytes);
}

Natural from_u64(uint64_t v) { return Natural{v}; }

void normalize(Natural& x) {
  while (x.size() > 1 && x.back() == 0) x.pop_back();
  if (x.empty()) x.push_back(0);
}

Natural resize(const Natural& x, size_t n) {
  Natural out(n, 0);
  std::copy_n(x.begin(), std::min(n, x.size()), out.begin());
  return out;
}

bool is_zero(const Natural& x) {
  return std::all_of(x.begin(), x.end(), [](Limb l) { return l == 0; });
}

size_t bit_length(const Natural& x) {
  for (size_t i = x.size(); i-- > 0;) {
    if (x[i] != 0) return 64 * i + (64 - static_cast<size_t>(__builtin_clzll(x[i])));
  }
  return 0;
}

bool bit(const Natural& x, size_t i) { return i / 64 < x.size() && ((x[i / 64] >> (i % 64)) & 1) != 0; }

int compare(const Natural& a, const Natural& b) {
  for (size_t i = std::max(a.size(), b.size()); i-- > 0;) {
    Limb x = i < a.size() ? a[i] : 0;
    Limb y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

Natural add(const Natural& a, const Natural& b) {
  size_t n = std::max(a.size(), b.size());
  Natural out(n + 1, 0);
  Limb carry = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 s = static_cast<u128>(i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0) + carry;
    out[i] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> 64);
  }
  out[n] = carry;
  normalize(out);
  return out;
}

Natural sub(const Natural& a, const Natural& b) {
  Natural out(a.size(), 0);
  Limb borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    Limb y = i < b.size() ? b[i] : 0;
    u128 d = static_cast<u128>(a[i]) - y - borrow;
    out[i] = static_cast<Limb>(d);
    borrow = static_cast<Limb>(d >> 127);
  }
  normalize(out);
  return out;
}

Natural mul(const Natural& a, const Natural& b) {
  Natural out(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    Limb carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      u128 t = static_cast<u128>(a[i]) * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<Limb>(t);
      carry = static_cast<Limb>(t >> 64);
    }
    out[i + b.size()] = carry;
  }
  normalize(out);
  return out;
}

Natural rem(const Natural& a, const Natural& m_in) {
  Natural m = m_in;
  normalize(m);
  size_t n = m.size();
  // r < m before each step, so 2r + 1 < 2m fits in n + 1 limbs.
  Natural r(n + 1, 0), d(n + 1, 0);
  for (size_t i = a.size() * 64; i-- > 0;) {
    Limb in = (a[i / 64] >> (i % 64)) & 1;
    for (size_t j = n + 1; j-- > 1;) r[j] = (r[j] << 1) | (r[j - 1] >> 63);
    r[0] = (r[0] << 1) | in;
    Limb borrow = 0;
    for (size_t j = 0; j <= n; ++j) {
      u128 t = static_cast<u128>(r[j]) - (j < n ? m[j] : 0) - borrow;
      d[j] = static_cast<Limb>(t);
      borrow = static_cast<Limb>(t >> 127);
    }
    ct::select(r.data(), d.data(), n + 1, borrow - 1);
  }
  normalize(r);
  return r;
}

Natural shr(const Natural& a, size_t bits) {
  size_t limbs = bits / 64, offset = bits % 64;
  if (limbs >= a.size()) return Natural{0};
  Natural out(a.size() - limbs, 0);
  for (size_t i = 0; i < out.size(); ++i) {
    Limb lo = a[i + limbs] >> offset;
    Limb hi = (offset != 0 && i + limbs + 1 < a.size()) ? a[i + limbs + 1] << (64 - offset) : 0;
    out[i] = lo | hi;
  }
  normalize(out);
  return out;
}

Natural div_small(const Natural& a, uint64_t d, uint64_t* remainder) {
  Natural q(a.size(), 0);
  u128 r = 0;
  for (size_t i = a.size(); i-- > 0;) {
    u128 cur = (r << 64) | a[i];
    q[i] = static_cast<Limb>(cur / d);
    r = cur % d;
  }
  if (remainder != nullptr) *remainder = static_cast<uint64_t>(r);
  normalize(q);
  return q;
}

uint64_t rem_small(const Natural& a, uint64_t d) {
  u128 r = 0;
  for (size_t i = a.size(); i-- > 0;) r = ((r << 64) | a[i]) % d;
  return static_cast<uint64_t>(r);
}

}  // namespace bigint

namespace ct {
bool equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  uint8_t diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}
}  // namespace ct

MontContext::MontContext(const Natural& modulus) : modulus_(modulus) {
  bigint::normalize(modulus_);
  n_ = modulus_.size();
  Natural big(2 * n_ + 1, 0);
  big[2 * n_] = 1;
  r2_ = bigint::resize(bigint::rem(big, modulus_), n_);
  // Newton's iteration: x·e = 1 mod 2^3 for x = e, and every step doubles
  // the correct low bits (3, 6, 12, 24, 48, 96).
  Limb e = modulus_[0];
  Limb inv = e;
  for (int i = 0; i < 5; ++i) inv *= 2 - e * inv;
  m_inv_ = static_cast<Limb>(0) - inv;
  Natural r(n_ + 1, 0);
  r[n_] = 1;
  one_ = bigint::resize(bigint::rem(r, modulus_), n_);
  p256_ = n_ == 4 && std::equal(modulus_.begin(), modulus_.end(), kP256);
}

MontContext::~MontContext() {
  bigint::wipe(modulus_);
  bigint::wipe(r2_);
  bigint::wipe(one_);
}

namespace {

// Montgomery multiplication over n limbs, the product and the reduction in
// one pass per limb of b (finely integrated operand scanning): for each b[i],
// t = (t + a·b[i] + v·m) / 2^64 with v chosen so the low limb vanishes, the
// two carry chains kept apart. t stays below 2m whenever a·b < R·m; one
// masked subtraction of m then brings it below m. N is the limb count when
// it is known at compile time (the loops then unroll and t stays in
// registers), 0 otherwise. A modulus known at compile time (P-256's) lets the
// compiler drop the products with its zero and all-ones limbs.
// One step: t = (t + a·bi + v·m) / 2^64.
template <size_t N>
[[gnu::always_inline]] inline void mont_row(size_t n, const Limb* a, Limb bi, const Limb* m, Limb m_inv, Limb* t) {
  u128 s = static_cast<u128>(a[0]) * bi + t[0];
  Limb c1 = static_cast<Limb>(s >> 64);
  const Limb v = static_cast<Limb>(s) * m_inv;
  u128 r = static_cast<u128>(v) * m[0] + static_cast<Limb>(s);
  Limb c2 = static_cast<Limb>(r >> 64);
#pragma GCC unroll 16
  for (size_t j = 1; j < (N != 0 ? N : n); ++j) {
    s = static_cast<u128>(a[j]) * bi + t[j] + c1;
    c1 = static_cast<Limb>(s >> 64);
    r = static_cast<u128>(v) * m[j] + static_cast<Limb>(s) + c2;
    c2 = static_cast<Limb>(r >> 64);
    t[j - 1] = static_cast<Limb>(r);
  }
  s = static_cast<u128>(t[n]) + c1 + c2;
  t[n - 1] = static_cast<Limb>(s);
  t[n] = static_cast<Limb>(s >> 64);
}

template <size_t N>
[[gnu::always_inline]] inline void mont_mul(size_t n_dynamic, const Limb* a, const Limb* b, const Limb* m,
                                            Limb m_inv, Limb* out, Limb* t) {
  const size_t n = N != 0 ? N : n_dynamic;
  std::fill_n(t, n + 1, 0);
  if constexpr (N != 0 && N <= 9) {
    // Curve fields: the whole product unrolled, t in registers.
#pragma GCC unroll 9
    for (size_t i = 0; i < N; ++i) mont_row<N>(N, a, b[i], m, m_inv, t);
  } else {
    for (size_t i = 0; i < n; ++i) mont_row<N>(n, a, b[i], m, m_inv, t);
  }
  unsigned char borrow = 0;
#pragma GCC unroll 16
  for (size_t j = 0; j < n; ++j) out[j] = sub_borrow(t[j], m[j], borrow);
  Limb keep_t = ~ct::mask_nonzero(t[n]) & (static_cast<Limb>(0) - borrow);
  ct::select(out, t, n, keep_t);
}

// Montgomery multiplication by columns (product scanning): each limb of
// the result sums its products a[j]·b[i−j] and q[j]·m[i−j] in a three-limb
// accumulator, so no intermediate row goes through memory. q[i] is chosen
// as the column's low limb reaches it, which clears that limb. The result is
// below 2m; one masked subtraction then brings it below m.
template <size_t N>
[[gnu::always_inline]] inline void mont_mul_columns(const Limb* a, const Limb* b, const Limb* m, Limb m_inv,
                                                    Limb* out) {
  Limb q[N], r[N];
  Limb acc0 = 0, acc1 = 0, acc2 = 0;
  auto mac = [&](Limb x, Limb y) {
    u128 p = static_cast<u128>(x) * y;
    unsigned char c = 0;
    acc0 = add_carry(acc0, static_cast<Limb>(p), c);
    acc1 = add_carry(acc1, static_cast<Limb>(p >> 64), c);
    acc2 += c;
  };
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = 0; j < i; ++j) {
      mac(a[j], b[i - j]);
      mac(q[j], m[i - j]);
    }
    mac(a[i], b[0]);
    q[i] = acc0 * m_inv;
    mac(q[i], m[0]);
    acc0 = acc1;
    acc1 = acc2;
    acc2 = 0;
  }
  for (size_t i = N; i < 2 * N; ++i) {
    for (size_t j = i - N + 1; j < N; ++j) {
      mac(a[j], b[i - j]);
      mac(q[j], m[i - j]);
    }
    r[i - N] = acc0;
    acc0 = acc1;
    acc1 = acc2;
    acc2 = 0;
  }
  unsigned char borrow = 0;
  for (size_t j = 0; j < N; ++j) out[j] = sub_borrow(r[j], m[j], borrow);
  Limb keep_r = ~ct::mask_nonzero(acc0) & (static_cast<Limb>(0) - borrow);
  ct::select(out, r, N, keep_r);
}

// The same by columns for a·a: each cross product a[j]·a[i−j] (j < i − j)
// once, the column's sum of them doubled, the square of the middle limb added.
template <size_t N>
[[gnu::always_inline]] inline void mont_sqr_columns(const Limb* a, const Limb* m, Limb m_inv, Limb* out) {
  Limb q[N], r[N];
  Limb acc0 = 0, acc1 = 0, acc2 = 0;
  auto mac = [](Limb& l0, Limb& l1, Limb& l2, Limb x, Limb y) {
    u128 p = static_cast<u128>(x) * y;
    unsigned char c = 0;
    l0 = add_carry(l0, static_cast<Limb>(p), c);
    l1 = add_carry(l1, static_cast<Limb>(p >> 64), c);
    l2 += c;
  };
  auto column = [&](size_t i, size_t lo) {
    // The cross products a[j]·a[i−j] for lo <= j < i − j.
    Limb c0 = 0, c1 = 0, c2 = 0;
    for (size_t j = lo; 2 * j < i; ++j) mac(c0, c1, c2, a[j], a[i - j]);
    c2 = (c2 << 1) | (c1 >> 63);
    c1 = (c1 << 1) | (c0 >> 63);
    c0 <<= 1;
    unsigned char c = 0;
    acc0 = add_carry(acc0, c0, c);
    acc1 = add_carry(acc1, c1, c);
    acc2 = acc2 + c2 + c;
    if (i % 2 == 0) mac(acc0, acc1, acc2, a[i / 2], a[i / 2]);
  };
  for (size_t i = 0; i < N; ++i) {
    column(i, 0);
    for (size_t j = 0; j < i; ++j) mac(acc0, acc1, acc2, q[j], m[i - j]);
    q[i] = acc0 * m_inv;
    mac(acc0, acc1, acc2, q[i], m[0]);
    acc0 = acc1;
    acc1 = acc2;
    acc2 = 0;
  }
  for (size_t i = N; i < 2 * N; ++i) {
    column(i, i - N + 1);
    for (size_t j = i - N + 1; j < N; ++j) mac(acc0, acc1, acc2, q[j], m[i - j]);
    r[i - N] = acc0;
    acc0 = acc1;
    acc1 = acc2;
    acc2 = 0;
  }
  unsigned char borrow = 0;
  for (size_t j = 0; j < N; ++j) out[j] = sub_borrow(r[j], m[j], borrow);
  Limb keep_r = ~ct::mask_nonzero(acc0) & (static_cast<Limb>(0) - borrow);
  ct::select(out, r, N, keep_r);
}

template <size_t N>
[[gnu::noinline]] void mont_mul_fixed(const Limb* a, const Limb* b, const Limb* m, Limb m_inv, Limb* out) {
  if constexpr (N >= 16) {
    mont_mul_columns<N>(a, b, m, m_inv, out);
  } else {
    Limb t[N + 1];
    mont_mul<N>(N, a, b, m, m_inv, out, t);
  }
}

// For P-256 the reduction needs no products with the modulus but one: with
// −p⁻¹ = 1 the factor of each step is the low limb v itself, and v·p added
// to t clears that limb, carries v, adds v·2^32 (from the limb 2^32 − 1 and
// that carry) and v·(2^64 − 2^32 + 1) three limbs up. The full product goes
// first (schoolbook, nine limbs with room for the carry), then four such
// steps, then one masked subtraction of p.
[[gnu::noinline]] void mont_mul_p256(const Limb* a, const Limb* b, Limb* out) {
  Limb t[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
#pragma GCC unroll 4
  for (size_t i = 0; i < 4; ++i) {
    Limb carry = 0;
#pragma GCC unroll 4
    for (size_t j = 0; j < 4; ++j) {
      u128 s = static_cast<u128>(a[j]) * b[i] + t[i + j] + carry;
      t[i + j] = static_cast<Limb>(s);
      carry = static_cast<Limb>(s >> 64);
    }
    t[i + 4] = carry;
  }
#pragma GCC unroll 4
  for (size_t i = 0; i < 4; ++i) {
    const Limb v = t[i];
    const u128 top = static_cast<u128>(v) * kP256[3];
    unsigned char c = 0;
    t[i + 1] = add_carry(t[i + 1], v << 32, c);
    t[i + 2] = add_carry(t[i + 2], v >> 32, c);
    t[i + 3] = add_carry(t[i + 3], static_cast<Limb>(top), c);
    t[i + 4] = add_carry(t[i + 4], static_cast<Limb>(top >> 64), c);
#pragma GCC unroll 4
    for (size_t j = i + 5; j < 9; ++j) t[j] = add_carry(t[j], 0, c);
  }
  unsigned char borrow = 0;
#pragma GCC unroll 4
  for (size_t j = 0; j < 4; ++j) out[j] = sub_borrow(t[4 + j], kP256[j], borrow);
  Limb keep_t = ~ct::mask_nonzero(t[8]) & (static_cast<Limb>(0) - borrow);
  ct::select(out, t + 4, 4, keep_t);
}

// a²·R⁻¹ mod m: the square (each cross product once, then doubled, then
// the squares of the limbs added), then Montgomery reduction of the 2n
// limbs, a row of n products per limb with the carry out of each row
// deferred to the next. Fewer products than a multiplication by itself: n²/2
// + n² against 2n². For the limb counts without a column form; t holds 2n
// limbs.
template <size_t N>
[[gnu::always_inline]] inline void mont_sqr(size_t n_dynamic, const Limb* a, const Limb* m, Limb m_inv, Limb* out,
                                            Limb* t) {
  const size_t n = N != 0 ? N : n_dynamic;
  std::fill_n(t, 2 * n, 0);
  for (size_t i = 0; i + 1 < n; ++i) {
    Limb carry = 0;
    const Limb ai = a[i];
    for (size_t j = i + 1; j < n; ++j) {
      u128 s = static_cast<u128>(ai) * a[j] + t[i + j] + carry;
      t[i + j] = static_cast<Limb>(s);
      carry = static_cast<Limb>(s >> 64);
    }
    t[i + n] = carry;
  }
  Limb shifted_out = 0;
  for (size_t j = 0; j < 2 * n; ++j) {
    Limb next = t[j] >> 63;
    t[j] = (t[j] << 1) | shifted_out;
    shifted_out = next;
  }
  Limb carry = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 sq = static_cast<u128>(a[i]) * a[i];
    u128 s = static_cast<u128>(t[2 * i]) + static_cast<Limb>(sq) + carry;
    t[2 * i] = static_cast<Limb>(s);
    s = static_cast<u128>(t[2 * i + 1]) + static_cast<Limb>(sq >> 64) + static_cast<Limb>(s >> 64);
    t[2 * i + 1] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> 64);
  }
  Limb top = 0;
  for (size_t i = 0; i < n; ++i) {
    const Limb v = t[i] * m_inv;
    Limb c = 0;
    for (size_t j = 0; j < n; ++j) {
      u128 s = static_cast<u128>(v) * m[j] + t[i + j] + c;
      t[i + j] = static_cast<Limb>(s);
      c = static_cast<Limb>(s >> 64);
    }
    u128 s = static_cast<u128>(t[i + n]) + c + top;
    t[i + n] = static_cast<Limb>(s);
    top = static_cast<Limb>(s >> 64);
  }
  unsigned char borrow = 0;
  for (size_t j = 0; j < n; ++j) out[j] = sub_borrow(t[n + j], m[j], borrow);
  Limb keep_t = ~ct::mask_nonzero(top) & (static_cast<Limb>(0) - borrow);
  ct::select(out, t + n, n, keep_t);
}

template <size_t N>
[[gnu::noinline]] void mont_sqr_fixed(const Limb* a, const Limb* m, Limb m_inv, Limb* out) {
  mont_sqr_columns<N>(a, m, m_inv, out);
}

}  // namespace

void MontContext::sqr_into(const Limb* a, Limb* out) const {
  const Limb* m = modulus_.data();
  switch (n_) {
    case 16: return mont_sqr_fixed<16>(a, m, m_inv_, out);
    case 24: return mont_sqr_fixed<24>(a, m, m_inv_, out);
    case 32: return mont_sqr_fixed<32>(a, m, m_inv_, out);
    case 48: return mont_sqr_fixed<48>(a, m, m_inv_, out);
    case 64: return mont_sqr_fixed<64>(a, m, m_inv_, out);
    default: break;
  }
  // Curve-sized moduli: the unrolled multiplication is as fast.
  if (n_ <= 9) return mul_into(a, a, out);
  std::vector<Limb> t(2 * n_);
  mont_sqr<0>(n_, a, m, m_inv_, out, t.data());
}

void MontContext::mul_into(const Limb* a, const Limb* b, Limb* out) const {
  const Limb* m = modulus_.data();
  if (p256_) return mont_mul_p256(a, b, out);
  switch (n_) {
    case 4: return mont_mul_fixed<4>(a, b, m, m_inv_, out);
    case 6: return mont_mul_fixed<6>(a, b, m, m_inv_, out);
    case 9: return mont_mul_fixed<9>(a, b, m, m_inv_, out);
    case 16: return mont_mul_fixed<16>(a, b, m, m_inv_, out);
    case 24: return mont_mul_fixed<24>(a, b, m, m_inv_, out);
    case 32: return mont_mul_fixed<32>(a, b, m, m_inv_, out);
    case 48: return mont_mul_fixed<48>(a, b, m, m_inv_, out);
    case 64: return mont_mul_fixed<64>(a, b, m, m_inv_, out);
    default: break;
  }
  std::vector<Limb> t(n_ + 1);
  mont_mul<0>(n_, a, b, m, m_inv_, out, t.data());
}

namespace {

// out = a + b mod m for a, b < m: the sum, then m subtracted unless that
// borrows past the sum's carry, chosen by mask.
template <size_t N>
[[gnu::always_inline]] inline void mod_add(size_t n_dynamic, const Limb* a, const Limb* b, const Limb* m, Limb* out,
                                           Limb* s) {
  const size_t n = N != 0 ? N : n_dynamic;
  unsigned char carry = 0;
#pragma GCC unroll 9
  for (size_t j = 0; j < n; ++j) s[j] = add_carry(a[j], b[j], carry);
  unsigned char borrow = 0;
#pragma GCC unroll 9
  for (size_t j = 0; j < n; ++j) out[j] = sub_borrow(s[j], m[j], borrow);
  Limb keep_s = ~ct::mask_nonzero(carry) & (static_cast<Limb>(0) - borrow);
  ct::select(out, s, n, keep_s);
}

// out = a − b mod m: the difference, then m added back under the borrow's mask.
template <size_t N>
[[gnu::always_inline]] inline void mod_sub(size_t n_dynamic, const Limb* a, const Limb* b, const Limb* m, Limb* out) {
  const size_t n = N != 0 ? N : n_dynamic;
  unsigned char borrow = 0;
#pragma GCC unroll 9
  for (size_t j = 0; j < n; ++j) out[j] = sub_borrow(a[j], b[j], borrow);
  Limb mask = static_cast<Limb>(0) - borrow;
  unsigned char carry = 0;
#pragma GCC unroll 9
  for (size_t j = 0; j < n; ++j) out[j] = add_carry(out[j], m[j] & mask, carry);
}

template <size_t N>
[[gnu::noinline]] void mod_add_fixed(const Limb* a, const Limb* b, const Limb* m, Limb* out) {
  Limb s[N];
  mod_add<N>(N, a, b, m, out, s);
}

}  // namespace

void MontContext::add_into(const Limb* a, const Limb* b, Limb* out) const {
  const Limb* m = modulus_.data();
  if (p256_) return mod_add_fixed<4>(a, b, kP256, out);
  switch (n_) {
    case 4: return mod_add_fixed<4>(a, b, m, out);
    case 6: return mod_add_fixed<6>(a, b, m, out);
    case 9: return mod_add_fixed<9>(a, b, m, out);
    default: break;
  }
  std::array<Limb, 132> stack;
  std::vector<Limb> heap;
  Limb* s = stack.data();
  if (n_ > stack.size()) {
    heap.assign(n_, 0);
    s = heap.data();
  }
  mod_add<0>(n_, a, b, m, out, s);
}

void MontContext::sub_into(const Limb* a, const Limb* b, Limb* out) const {
  const Limb* m = modulus_.data();
  if (p256_) return mod_sub<4>(4, a, b, kP256, out);
  switch (n_) {
    case 4: return mod_sub<4>(4, a, b, m, out);
    case 6: return mod_sub<6>(6, a, b, m, out);
    case 9: return mod_sub<9>(9, a, b, m, out);
    default: break;
  }
  mod_sub<0>(n_, a, b, m, out);
}

// Horner's rule over n-limb chunks of x, from the top: with V·R held, the
// next chunk c gives (V·R)·R + c·R, two products with R² (each operand pair
// has a·b < R·m, which the multiplication needs) and a modular addition.
Natural MontContext::to_mont(const Natural& x) const {
  const size_t n = n_;
  size_t chunks = std::max<size_t>(1, (x.size() + n - 1) / n);
  Natural acc(n, 0), chunk(n, 0), term(n, 0);
  for (size_t c = chunks; c-- > 0;) {
    for (size_t i = 0; i < n; ++i) chunk[i] = c * n + i < x.size() ? x[c * n + i] : 0;
    mul_into(acc.data(), r2_.data(), acc.data());
    mul_into(chunk.data(), r2_.data(), term.data());
    add_into(acc.data(), term.data(), acc.data());
  }
  return acc;
}

Natural MontContext::reduce(const Natural& x) const { return from_mont(to_mont(x)); }

Natural MontContext::from_mont(const Natural& x) const {
  Natural one = bigint::resize(Natural{1}, n_);
  Natural out = mul(x, one);
  bigint::normalize(out);
  return out;
}

Natural MontContext::mul(const Natural& a, const Natural& b) const {
  Natural out(n_, 0);
  mul_into(a.data(), b.data(), out.data());
  return out;
}

Natural MontContext::sqr(const Natural& a) const {
  Natural out(n_, 0);
  sqr_into(a.data(), out.data());
  return out;
}

Natural MontContext::add(const Natural& a, const Natural& b) const {
  Natural out(n_, 0);
  add_into(a.data(), b.data(), out.data());
  return out;
}

Natural MontContext::sub(const Natural& a, const Natural& b) const {
  Natural out(n_, 0);
  sub_into(a.data(), b.data(), out.data());
  return out;
}

Natural MontContext::pow(const Natural& base, const Natural& e) const {
  const size_t n = n_;
  std::vector<Limb> table(16 * n, 0);
  std::copy(one_.begin(), one_.end(), table.begin());
  for (size_t k = 1; k < 16; ++k) mul_into(&table[(k - 1) * n], base.data(), &table[k * n]);
  Natural acc = one_, entry(n, 0);
  size_t limbs = std::max(n, e.size());
  for (size_t w = limbs * 16; w-- > 0;) {
    for (int s = 0; s < 4; ++s) sqr_into(acc.data(), acc.data());
    Limb limb = w / 16 < e.size() ? e[w / 16] : 0;
    Limb window = (limb >> (4 * (w % 16))) & 15;
    for (size_t k = 0; k < 16; ++k) ct::select(entry.data(), &table[k * n], n, ~ct::mask_nonzero(window ^ k));
    mul_into(acc.data(), entry.data(), acc.data());
  }
  return acc;
}

Natural MontContext::pow_public(const Natural& base, const Natural& e) const {
  size_t bits = bigint::bit_length(e);
  if (bits == 0) return one_;
  Natural acc = base;
  if (bits <= 64) {
    // Short exponents (RSA's e, 65537 most often): square and multiply from
    // the top bit, no table to build.
    for (size_t i = bits - 1; i-- > 0;) {
      sqr_into(acc.data(), acc.data());
      if (bigint::bit(e, i)) mul_into(acc.data(), base.data(), acc.data());
    }
    return acc;
  }
  std::vector<Natural> table(16);
  table[0] = one_;
  for (size_t k = 1; k < 16; ++k) table[k] = mul(table[k - 1], base);
  acc = one_;
  for (size_t w = (bits + 3) / 4; w-- > 0;) {
    for (int s = 0; s < 4; ++s) sqr_into(acc.data(), acc.data());
    Limb window = (e[w / 16] >> (4 * (w % 16))) & 15;
    if (window != 0) mul_into(acc.data(), table[window].data(), acc.data());
  }
  return acc;
}

}  // namespace js::crypto
