#include "js/crypto/x25519.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "js/crypto/key_store.h"

namespace js::crypto {
namespace {

using u128 = unsigned __int128;

// A value modulo p = 2^255 − 19 in five limbs of 51 bits (radix 2^51), not
// necessarily reduced: limbs may run a few bits over 51 between carries.
struct Fe {
  uint64_t v[5];
};

constexpr uint64_t kMask51 = (static_cast<uint64_t>(1) << 51) - 1;

// Carries every limb into the next; the top carry comes back times 19
// (2^255 = 19 mod p). Limbs end below 2^51, the lowest a little above.
template <typename T>
Fe carry(T r0, T r1, T r2, T r3, T r4) {
  Fe h;
  r1 += static_cast<uint64_t>(r0 >> 51);
  h.v[0] = static_cast<uint64_t>(r0) & kMask51;
  r2 += static_cast<uint64_t>(r1 >> 51);
  h.v[1] = static_cast<uint64_t>(r1) & kMask51;
  r3 += static_cast<uint64_t>(r2 >> 51);
  h.v[2] = static_cast<uint64_t>(r2) & kMask51;
  r4 += static_cast<uint64_t>(r3 >> 51);
  h.v[3] = static_cast<uint64_t>(r3) & kMask51;
  uint64_t top = static_cast<uint64_t>(r4 >> 51);
  h.v[4] = static_cast<uint64_t>(r4) & kMask51;
  h.v[0] += top * 19;
  h.v[1] += h.v[0] >> 51;
  h.v[0] &= kMask51;
  return h;
}

Fe mul(const Fe& a, const Fe& b) {
  const uint64_t* x = a.v;
  const uint64_t* y = b.v;
  uint64_t y1 = y[1] * 19, y2 = y[2] * 19, y3 = y[3] * 19, y4 = y[4] * 19;
  u128 r0 = static_cast<u128>(x[0]) * y[0] + static_cast<u128>(x[1]) * y4 + static_cast<u128>(x[2]) * y3 +
            static_cast<u128>(x[3]) * y2 + static_cast<u128>(x[4]) * y1;
  u128 r1 = static_cast<u128>(x[0]) * y[1] + static_cast<u128>(x[1]) * y[0] + static_cast<u128>(x[2]) * y4 +
            static_cast<u128>(x[3]) * y3 + static_cast<u128>(x[4]) * y2;
  u128 r2 = static_cast<u128>(x[0]) * y[2] + static_cast<u128>(x[1]) * y[1] + static_cast<u128>(x[2]) * y[0] +
            static_cast<u128>(x[3]) * y4 + static_cast<u128>(x[4]) * y3;
  u128 r3 = static_cast<u128>(x[0]) * y[3] + static_cast<u128>(x[1]) * y[2] + static_cast<u128>(x[2]) * y[1] +
            static_cast<u128>(x[3]) * y[0] + static_cast<u128>(x[4]) * y4;
  u128 r4 = static_cast<u128>(x[0]) * y[4] + static_cast<u128>(x[1]) * y[3] + static_cast<u128>(x[2]) * y[2] +
            static_cast<u128>(x[3]) * y[1] + static_cast<u128>(x[4]) * y[0];
  return carry(r0, r1, r2, r3, r4);
}

Fe sqr(const Fe& a) {
  const uint64_t* x = a.v;
  uint64_t d0 = x[0] * 2, d1 = x[1] * 2, d2 = x[2] * 2 * 19, d4 = x[4] * 19, d3 = x[3] * 19;
  u128 r0 = static_cast<u128>(x[0]) * x[0] + static_cast<u128>(d4) * d1 + static_cast<u128>(d2) * x[3];
  u128 r1 = static_cast<u128>(d0) * x[1] + static_cast<u128>(d4) * (x[2] * 2) + static_cast<u128>(d3) * x[3];
  u128 r2 = static_cast<u128>(d0) * x[2] + static_cast<u128>(x[1]) * x[1] + static_cast<u128>(d4) * (x[3] * 2);
  u128 r3 = static_cast<u128>(d0) * x[3] + static_cast<u128>(d1) * x[2] + static_cast<u128>(d4) * x[4];
  u128 r4 = static_cast<u128>(d0) * x[4] + static_cast<u128>(d1) * x[3] + static_cast<u128>(x[2]) * x[2];
  return carry(r0, r1, r2, r3, r4);
}

Fe add(const Fe& a, const Fe& b) {
  Fe h;
  for (int i = 0; i < 5; ++i) h.v[i] = a.v[i] + b.v[i];
  return h;
}

// a − b as a + 4p − b, so no limb goes below zero for operands under 2^53.
Fe sub(const Fe& a, const Fe& b) {
  constexpr uint64_t kLow = 4 * ((static_cast<uint64_t>(1) << 51) - 19);
  constexpr uint64_t kHigh = 4 * kMask51;
  Fe h;
  h.v[0] = a.v[0] + kLow - b.v[0];
  for (int i = 1; i < 5; ++i) h.v[i] = a.v[i] + kHigh - b.v[i];
  return carry<uint64_t>(h.v[0], h.v[1], h.v[2], h.v[3], h.v[4]);
}

Fe mul_small(const Fe& a, uint64_t k) {
  return carry(static_cast<u128>(a.v[0]) * k, static_cast<u128>(a.v[1]) * k, static_cast<u128>(a.v[2]) * k,
               static_cast<u128>(a.v[3]) * k, static_cast<u128>(a.v[4]) * k);
}

Fe sqr_times(Fe a, int n) {
  for (int i = 0; i < n; ++i) a = sqr(a);
  return a;
}

// z^(p − 2) = z⁻¹ (0 for 0) by a fixed chain of 254 squarings and 11
// products.
Fe invert(const Fe& z) {
  Fe z2 = sqr(z);
  Fe z9 = mul(sqr_times(z2, 2), z);
  Fe z11 = mul(z9, z2);
  Fe e5 = mul(sqr(z11), z9);                // 2^5 − 1
  Fe e10 = mul(sqr_times(e5, 5), e5);        // 2^10 − 1
  Fe e20 = mul(sqr_times(e10, 10), e10);     // 2^20 − 1
  Fe e40 = mul(sqr_times(e20, 20), e20);     // 2^40 − 1
  Fe e50 = mul(sqr_times(e40, 10), e10);     // 2^50 − 1
  Fe e100 = mul(sqr_times(e50, 50), e50);    // 2^100 − 1
  Fe e200 = mul(sqr_times(e100, 100), e100); // 2^200 − 1
  Fe e250 = mul(sqr_times(e200, 50), e50);   // 2^250 − 1
  return mul(sqr_times(e250, 5), z11);       // 2^255 − 21
}

void cswap(Fe& a, Fe& b, uint64_t mask) {
  for (int i = 0; i < 5; ++i) {
    uint64_t t = (a.v[i] ^ b.v[i]) & mask;
    a.v[i] ^= t;
    b.v[i] ^= t;
  }
}

uint64_t load64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// 32 little-endian bytes, the top bit ignored; values from p to 2^255 − 1
// are taken as they are (the arithmetic reduces them).
Fe from_bytes(const uint8_t* s) {
  uint64_t w0 = load64(s), w1 = load64(s + 8), w2 = load64(s + 16), w3 = load64(s + 24);
  return Fe{{w0 & kMask51, ((w0 >> 51) | (w1 << 13)) & kMask51, ((w1 >> 38) | (w2 << 26)) & kMask51,
             ((w2 >> 25) | (w3 << 39)) & kMask51, (w3 >> 12) & kMask51}};
}

// The unique value below p, as 32 little-endian bytes. Two passes of
// carries from the bottom limb to the top (the top's carry folded back times
// 19) leave every limb below 2^51; then q = 1 exactly when h ≥ p, and
// h + 19q with the bit 2^255 dropped is h − q·p.
std::string to_bytes(const Fe& f) {
  Fe h = f;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 4; ++i) {
      h.v[i + 1] += h.v[i] >> 51;
      h.v[i] &= kMask51;
    }
    uint64_t top = h.v[4] >> 51;
    h.v[4] &= kMask51;
    h.v[0] += 19 * top;
  }
  uint64_t q = (h.v[0] + 19) >> 51;
  for (int i = 1; i < 5; ++i) q = (h.v[i] + q) >> 51;
  h.v[0] += 19 * q;
  for (int i = 0; i < 4; ++i) {
    h.v[i + 1] += h.v[i] >> 51;
    h.v[i] &= kMask51;
  }
  h.v[4] &= kMask51;
  uint64_t w[4] = {h.v[0] | (h.v[1] << 51), (h.v[1] >> 13) | (h.v[2] << 38), (h.v[2] >> 26) | (h.v[3] << 25),
                   (h.v[3] >> 39) | (h.v[4] << 12)};
  std::string out(32, '\0');
  for (int i = 0; i < 32; ++i) out[static_cast<size_t>(i)] = static_cast<char>(w[i / 8] >> (8 * (i % 8)));
  return out;
}

}  // namespace

std::string x25519(std::string_view scalar, std::string_view u_bytes) {
  uint8_t k[32] = {0}, u[32] = {0};
  std::memcpy(k, scalar.data(), std::min<size_t>(32, scalar.size()));
  std::memcpy(u, u_bytes.data(), std::min<size_t>(32, u_bytes.size()));
  k[0] &= 0xF8;
  k[31] = static_cast<uint8_t>((k[31] & 0x3F) | 0x40);

  const Fe x1 = from_bytes(u);
  Fe x2{{1, 0, 0, 0, 0}}, z2{{0, 0, 0, 0, 0}}, x3 = x1, z3{{1, 0, 0, 0, 0}};
  uint64_t swap = 0;
  for (int bit = 254; bit >= 0; --bit) {
    uint64_t kt = (k[bit / 8] >> (bit % 8)) & 1;
    uint64_t mask = static_cast<uint64_t>(0) - (swap ^ kt);
    cswap(x2, x3, mask);
    cswap(z2, z3, mask);
    swap = kt;
    Fe a = add(x2, z2);
    Fe aa = sqr(a);
    Fe b = sub(x2, z2);
    Fe bb = sqr(b);
    Fe e = sub(aa, bb);
    Fe c = add(x3, z3);
    Fe d = sub(x3, z3);
    Fe da = mul(d, a);
    Fe cb = mul(c, b);
    x3 = sqr(add(da, cb));
    z3 = mul(x1, sqr(sub(da, cb)));
    x2 = mul(aa, bb);
    z2 = mul(e, add(aa, mul_small(e, 121665)));
  }
  uint64_t mask = static_cast<uint64_t>(0) - swap;
  cswap(x2, x3, mask);
  cswap(z2, z3, mask);
  // z2 = 0 gives 0, since 0^(p−2) is 0.
  std::string out = to_bytes(mul(x2, invert(z2)));
  wipe(k, sizeof k);
  return out;
}

std::string x25519_public(std::string_view scalar) {
  std::string base(32, '\0');
  base[0] = 9;
  return x25519(scalar, base);
}

}  // namespace js::crypto
