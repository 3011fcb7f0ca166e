#include "js/crypto/x25519.h"

#include <array>

#include "js/crypto/bigint.h"

namespace js::crypto {
namespace {

const MontContext& field() {
  static const MontContext ctx(bigint::from_be_bytes(
      "\x7f\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xed"));
  return ctx;
}

std::string reversed(std::string_view s) { return std::string(s.rbegin(), s.rend()); }

}  // namespace

std::string x25519(std::string_view scalar, std::string_view u_bytes) {
  const MontContext& f = field();
  std::string k(scalar.substr(0, 32));
  k.resize(32, '\0');
  k[0] = static_cast<char>(k[0] & 0xF8);
  k[31] = static_cast<char>((k[31] & 0x3F) | 0x40);
  std::string u(u_bytes.substr(0, 32));
  u.resize(32, '\0');
  u[31] = static_cast<char>(u[31] & 0x7F);

  using Fe = std::array<Limb, 4>;
  auto fe = [](const Natural& v) {
    Fe out{};
    for (size_t i = 0; i < 4 && i < v.size(); ++i) out[i] = v[i];
    return out;
  };
  const Fe x1 = fe(f.to_mont(bigint::from_be_bytes(reversed(u))));
  const Fe a24 = fe(f.to_mont(Natural{121665}));
  Fe x2 = fe(f.one()), z2{}, x3 = x1, z3 = fe(f.one());
  Fe a, aa, b, bb, e, c, d, da, cb, t;
  auto mul = [&](Fe& o, const Fe& p, const Fe& q) { f.mul_into(p.data(), q.data(), o.data()); };
  auto add = [&](Fe& o, const Fe& p, const Fe& q) { f.add_into(p.data(), q.data(), o.data()); };
  auto sub = [&](Fe& o, const Fe& p, const Fe& q) { f.sub_into(p.data(), q.data(), o.data()); };
  Limb swap = 0;
  for (int bit = 254; bit >= 0; --bit) {
    Limb kt = (static_cast<uint8_t>(k[bit / 8]) >> (bit % 8)) & 1;
    Limb mask = static_cast<Limb>(0) - (swap ^ kt);
    ct::swap(x2.data(), x3.data(), 4, mask);
    ct::swap(z2.data(), z3.data(), 4, mask);
    swap = kt;
    add(a, x2, z2);
    mul(aa, a, a);
    sub(b, x2, z2);
    mul(bb, b, b);
    sub(e, aa, bb);
    add(c, x3, z3);
    sub(d, x3, z3);
    mul(da, d, a);
    mul(cb, c, b);
    add(t, da, cb);
    mul(x3, t, t);
    sub(t, da, cb);
    mul(t, t, t);
    mul(z3, x1, t);
    mul(x2, aa, bb);
    mul(t, a24, e);
    add(t, aa, t);
    mul(z2, e, t);
  }
  Limb mask = static_cast<Limb>(0) - swap;
  ct::swap(x2.data(), x3.data(), 4, mask);
  ct::swap(z2.data(), z3.data(), 4, mask);
  // z2 = 0 gives 0, since 0^(p−2) is 0.
  Natural zi = f.pow(Natural(z2.begin(), z2.end()), bigint::sub(f.modulus(), Natural{2}));
  Natural x = f.from_mont(f.mul(Natural(x2.begin(), x2.end()), zi));
  return reversed(bigint::to_be_bytes(x, 32));
}

std::string x25519_public(std::string_view scalar) {
  std::string base(32, '\0');
  base[0] = 9;
  return x25519(scalar, base);
}

}  // namespace js::crypto
