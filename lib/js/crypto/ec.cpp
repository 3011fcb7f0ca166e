/*
 * Does the arithmetic of the curves P-256, P-384 and P-521 and builds key derivation, ECDSA and
 * ECDH on it. Scalars and points arrive as big-endian strings, become Montgomery-form field
 * elements, and stay projective until to_affine makes the one division. Secret scalars go through
 * base_mul and scalar_mul, which use complete formulas and masked table reads; signature checks go
 * through public_double_mul, which branches on its digits. Curves and generator tables are built
 * on first use and shared from then on. Points given to ecdsa_verify and ecdh_secret must already
 * have passed decode_point or point_from_coordinates.
 */
#include "js/crypto/ec.h"

#include <array>
#include <mutex>
#include <vector>

#include "js/crypto/random.h"

namespace js::crypto {
namespace {

// 521 bits need nine 64-bit limbs, while P-256 uses four and P-384 six. The value of an Fe lies in
// its first c.p.limbs() limbs; those above carry no meaning, so compare and convert the first n
// alone.
constexpr size_t kMaxLimbs = 9;  // P-521
using Fe = std::array<Limb, kMaxLimbs>;

// z = 0 stands for the identity. PublicArith keeps Jacobian coordinates in the same struct, so a
// point must pass through to_projective before the functions for the homogeneous form may take it.
struct Point {
  Fe x{}, y{}, z{};  // homogeneous projective, Montgomery form: (x/z, y/z)
};

// Takes an even number of lowercase digits, as in the table below: "1f" gives 1·16 + 15 = 31.
// Uppercase letters would decode wrongly.
std::string hex_to_bytes(std::string_view hex) {
  std::string out(hex.size() / 2, '\0');
  auto digit = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'a' + 10; };
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
  return out;
}

struct CurveText {
  Curve id;
  std::string_view name, oid;
  size_t len;
  std::string_view p, n, b, gx, gy;
};

// The rows must stand in the order of the Curve values, since curve_at and base_table use that
// value as an index. Two of the OIDs contain a zero byte and therefore carry an explicit length; a
// plain literal would be cut short there.
const CurveText kCurves[] = {
    {Curve::P256, "P-256", "\x2a\x86\x48\xce\x3d\x03\x01\x07", 32,
     "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
     "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",
     "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
     "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",
     "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5"},
    {Curve::P384, "P-384", {"\x2b\x81\x04\x00\x22", 5}, 48,
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff",
     "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973",
     "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2ed19d2a85c8edd3ec2aef",
     "aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a385502f25dbf55296c3a545e3872760ab7",
     "3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c00a60b1ce1d7e819d7a431d7c90ea0e5f"},
    {Curve::P521, "P-521", {"\x2b\x81\x04\x00\x23", 5}, 66,
     "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "fa51868783bf2f966b7fcc0148f709a5d03bb5c9b8899c47aebb6fb71e91386409",
     "0051953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109"
     "e156193951ec7e937b1652c0bd3bb1bf073573df883d2c34f1ef451fd46b503f00",
     "00c6858e06b70404e9cd9e3ecb662395b4429c648139053fb521f828af606b4d3d"
     "baa14b5e77efe75928fe1dc127a2ffa8de3348b3c1856a429bf97e7e31c2e5bd66",
     "011839296a789a3bc0045c8a5fb42c7d1bd998f54449579b446817afbd17273e66"
     "2c97ee72995ef42640c550b9013fad0761353c7086a272c24088be94769fd16650"},
};

// b and the generator are stored in Montgomery form modulo p, ready for the point formulas. The
// coefficient a is not stored: it is −3 on all three curves and built into the formulas. The
// conversions must come before p is moved into the result.
EcCurve build_curve(const CurveText& t) {
  MontContext p(bigint::from_be_bytes(hex_to_bytes(t.p)));
  MontContext n(bigint::from_be_bytes(hex_to_bytes(t.n)));
  Natural b = p.to_mont(bigint::from_be_bytes(hex_to_bytes(t.b)));
  Natural gx = p.to_mont(bigint::from_be_bytes(hex_to_bytes(t.gx)));
  Natural gy = p.to_mont(bigint::from_be_bytes(hex_to_bytes(t.gy)));
  return EcCurve{t.id, t.name, t.oid, t.len, std::move(p), std::move(n), std::move(b), std::move(gx), std::move(gy)};
}

const EcCurve* curve_at(size_t i) {
  // call_once lets concurrent first callers wait for a single construction. The curve is not
  // freed, so references to it stay valid for the life of the process.
  static std::once_flag once[3];
  static const EcCurve* curves[3];
  std::call_once(once[i], [i] { curves[i] = new EcCurve(build_curve(kCurves[i])); });
  return curves[i];
}

Fe to_fe(const Natural& x) {
  Fe out{};
  for (size_t i = 0; i < x.size() && i < kMaxLimbs; ++i) out[i] = x[i];
  return out;
}

// Cuts back to exactly n limbs, the size the MontContext operations require of their operands.
Natural from_fe(const Fe& x, size_t n) { return Natural(x.begin(), x.begin() + static_cast<ptrdiff_t>(n)); }

// Complete addition for a = −3 (Renes, Costello and Batina, 2016, algorithm
// 4): right for every pair of inputs, doubling and the identity included,
// with no branch.
Point add(const EcCurve& c, const Point& P, const Point& Q) {
  const MontContext& f = c.p;
  Fe b = to_fe(c.b);
  Fe t0, t1, t2, t3, t4, X3, Y3, Z3;
  // The helpers may write over one of their inputs, which the in-place forms allow; the steps
  // below rely on it.
  auto mul = [&](Fe& o, const Fe& a, const Fe& bb) { f.mul_into(a.data(), bb.data(), o.data()); };
  auto addf = [&](Fe& o, const Fe& a, const Fe& bb) { f.add_into(a.data(), bb.data(), o.data()); };
  auto subf = [&](Fe& o, const Fe& a, const Fe& bb) { f.sub_into(a.data(), bb.data(), o.data()); };
  // t0 = X1·X2, t1 = Y1·Y2, t2 = Z1·Z2.
  mul(t0, P.x, Q.x);
  mul(t1, P.y, Q.y);
  mul(t2, P.z, Q.z);
  // (X1 + Y1)(X2 + Y2) − t0 − t1 leaves X1·Y2 + X2·Y1 in t3 with one product instead of two. The
  // next two groups do the same for Y and Z into t4, and for X and Z into Y3.
  addf(t3, P.x, P.y);
  addf(t4, Q.x, Q.y);
  mul(t3, t3, t4);
  addf(t4, t0, t1);
  subf(t3, t3, t4);
  addf(t4, P.y, P.z);
  addf(X3, Q.y, Q.z);
  mul(t4, t4, X3);
  addf(X3, t1, t2);
  subf(t4, t4, X3);
  addf(X3, P.x, P.z);
  addf(Y3, Q.x, Q.z);
  mul(X3, X3, Y3);
  addf(Y3, t0, t2);
  subf(Y3, X3, Y3);
  // With Y3 = X1·Z2 + X2·Z1, X3 becomes 3(Y3 − b·t2), the factor three made by additions. Then Z3
  // = t1 − X3 and X3 = t1 + X3, in that order, since Z3 needs the old X3.
  mul(Z3, b, t2);
  subf(X3, Y3, Z3);
  addf(Z3, X3, X3);
  addf(X3, X3, Z3);
  subf(Z3, t1, X3);
  addf(X3, t1, X3);
  // Y3 becomes 3(b·Y3 − 3·t2 − t0), and t0 becomes 3(t0 − t2).
  mul(Y3, b, Y3);
  addf(t1, t2, t2);
  addf(t2, t1, t2);
  subf(Y3, Y3, t2);
  subf(Y3, Y3, t0);
  addf(t1, Y3, Y3);
  addf(Y3, t1, Y3);
  addf(t1, t0, t0);
  addf(t0, t1, t0);
  subf(t0, t0, t2);
  // The results are X3 = t3·X3 − t4·Y3, Y3 = X3·Z3 + t0·Y3 and Z3 = t4·Z3 + t3·t0, with the old
  // values on the right. Both products with the old Y3 are taken first because Y3 is overwritten
  // next.
  mul(t1, t4, Y3);
  mul(t2, t0, Y3);
  mul(Y3, X3, Z3);
  addf(Y3, Y3, t2);
  mul(X3, t3, X3);
  subf(X3, X3, t1);
  mul(Z3, t4, Z3);
  mul(t1, t3, t0);
  addf(Z3, Z3, t1);
  return Point{X3, Y3, Z3};
}

// (0 : 1 : 0). The y must not be zero: from an all-zero triple the addition formulas would give
// zeros whatever is added.
Point identity(const EcCurve& c) {
  Point r;
  r.y = to_fe(c.p.one());
  return r;
}

Point generator(const EcCurve& c) { return Point{to_fe(c.gx), to_fe(c.gy), to_fe(c.p.one())}; }

// Doubling for a = −3 (the same paper, algorithm 6): right for every input,
// the identity included, with fewer products than the addition.
Point dbl(const EcCurve& c, const Point& P) {
  const MontContext& f = c.p;
  Fe b = to_fe(c.b);
  Fe t0, t1, t2, t3, X3, Y3, Z3;
  auto mul = [&](Fe& o, const Fe& a, const Fe& bb) { f.mul_into(a.data(), bb.data(), o.data()); };
  auto addf = [&](Fe& o, const Fe& a, const Fe& bb) { f.add_into(a.data(), bb.data(), o.data()); };
  auto subf = [&](Fe& o, const Fe& a, const Fe& bb) { f.sub_into(a.data(), bb.data(), o.data()); };
  // t0 = X², t1 = Y², t2 = Z², t3 = 2XY and Z3 = 2XZ.
  mul(t0, P.x, P.x);
  mul(t1, P.y, P.y);
  mul(t2, P.z, P.z);
  mul(t3, P.x, P.y);
  addf(t3, t3, t3);
  mul(Z3, P.x, P.z);
  addf(Z3, Z3, Z3);
  // Y3 becomes 3(b·Z² − 2XZ); X3 and Y3 then take Y² minus and plus that value.
  mul(Y3, b, t2);
  subf(Y3, Y3, Z3);
  addf(X3, Y3, Y3);
  addf(Y3, X3, Y3);
  subf(X3, t1, Y3);
  addf(Y3, t1, Y3);
  mul(Y3, X3, Y3);
  mul(X3, X3, t3);
  addf(t3, t2, t2);
  addf(t2, t2, t3);
  // Z3 becomes 3(b·2XZ − 3Z² − X²), and t0 becomes 3(X² − Z²).
  mul(Z3, b, Z3);
  subf(Z3, Z3, t2);
  subf(Z3, Z3, t0);
  addf(t3, Z3, Z3);
  addf(Z3, Z3, t3);
  addf(t3, t0, t0);
  addf(t0, t3, t0);
  subf(t0, t0, t2);
  mul(t0, t0, Z3);
  addf(Y3, Y3, t0);
  mul(t0, P.y, P.z);
  addf(t0, t0, t0);
  mul(Z3, t0, Z3);
  subf(X3, X3, Z3);
  // t0 is 2YZ here, so two doublings of t0·Y² give Z3 = 8Y³Z, which stays zero for the identity.
  mul(Z3, t0, t1);
  addf(Z3, Z3, Z3);
  addf(Z3, Z3, Z3);
  return Point{X3, Y3, Z3};
}

// P + (x2, y2) for an affine point (algorithm 5: algorithm 4 with Z2 = 1).
// Right for every P, the identity and P = Q included; the affine operand is
// never the identity.
Point add_affine(const EcCurve& c, const Point& P, const Limb* x2, const Limb* y2) {
  // The affine operand comes as raw limbs, so the entries of the generator table can be used in
  // place.
  const MontContext& f = c.p;
  Fe b = to_fe(c.b);
  Fe t0, t1, t2, t3, t4, X3, Y3, Z3;
  auto mul = [&](Fe& o, const Limb* a, const Limb* bb) { f.mul_into(a, bb, o.data()); };
  auto addf = [&](Fe& o, const Limb* a, const Limb* bb) { f.add_into(a, bb, o.data()); };
  auto subf = [&](Fe& o, const Limb* a, const Limb* bb) { f.sub_into(a, bb, o.data()); };
  mul(t0, P.x.data(), x2);
  mul(t1, P.y.data(), y2);
  addf(t3, x2, y2);
  addf(t4, P.x.data(), P.y.data());
  mul(t3, t3.data(), t4.data());
  addf(t4, t0.data(), t1.data());
  subf(t3, t3.data(), t4.data());
  // With Z2 = 1 the mixed sums need one product each: y2·Z1 + Y1 here and x2·Z1 + X1 below. Z1·Z2
  // is P.z itself, which replaces t2 of the full addition.
  mul(t4, y2, P.z.data());
  addf(t4, t4.data(), P.y.data());
  mul(Y3, x2, P.z.data());
  addf(Y3, Y3.data(), P.x.data());
  mul(Z3, b.data(), P.z.data());
  subf(X3, Y3.data(), Z3.data());
  addf(Z3, X3.data(), X3.data());
  addf(X3, X3.data(), Z3.data());
  subf(Z3, t1.data(), X3.data());
  addf(X3, t1.data(), X3.data());
  mul(Y3, b.data(), Y3.data());
  addf(t1, P.z.data(), P.z.data());
  addf(t2, t1.data(), P.z.data());
  subf(Y3, Y3.data(), t2.data());
  subf(Y3, Y3.data(), t0.data());
  addf(t1, Y3.data(), Y3.data());
  addf(Y3, t1.data(), Y3.data());
  addf(t1, t0.data(), t0.data());
  addf(t0, t1.data(), t0.data());
  subf(t0, t0.data(), t2.data());
  mul(t1, t4.data(), Y3.data());
  mul(t2, t0.data(), Y3.data());
  mul(Y3, X3.data(), Z3.data());
  addf(Y3, Y3.data(), t2.data());
  mul(X3, t3.data(), X3.data());
  subf(X3, X3.data(), t1.data());
  mul(Z3, t4.data(), Z3.data());
  mul(t1, t3.data(), t0.data());
  addf(Z3, Z3.data(), t1.data());
  return Point{X3, Y3, Z3};
}

// The multiples 0·P … 15·P.
std::array<Point, 16> window_table(const EcCurve& c, const Point& P) {
  std::array<Point, 16> table;
  table[0] = identity(c);
  table[1] = P;
  // Even entries double the half entry and odd ones add P: 6P = 2·3P, 7P = 6P + P. Ascending order
  // has each source ready. Entry 0 must be the identity, because scalar_mul adds it for a zero
  // digit.
  for (size_t i = 2; i < 16; ++i) table[i] = i % 2 == 0 ? dbl(c, table[i / 2]) : add(c, table[i - 1], P);
  return table;
}

// The entry of the window's value, read by a masked scan of all sixteen.
Point select_entry(const std::array<Point, 16>& table, Limb value) {
  Point entry;
  for (size_t i = 0; i < 16; ++i) {
    // The mask is all ones just where i equals value. With value in 0 … 15 exactly one entry is
    // copied, over the zeros the point starts with.
    Limb mask = ~ct::mask_nonzero(value ^ i);
    ct::select(entry.x.data(), table[i].x.data(), kMaxLimbs, mask);
    ct::select(entry.y.data(), table[i].y.data(), kMaxLimbs, mask);
    ct::select(entry.z.data(), table[i].z.data(), kMaxLimbs, mask);
  }
  return entry;
}

// Rounded up to whole windows: 64 for P-256, 96 for P-384 and (521 + 3) / 4 = 131 for P-521.
size_t window_count(const EcCurve& c) { return (bigint::bit_length(c.n.modulus()) + 3) / 4; }

// Sixteen 4-bit windows fill a limb exactly, so none crosses a limb border: window 17 is bits 4 to
// 7 of limb 1.
Limb window_of(const Natural& k, size_t w) { return (k[w / 16] >> (4 * (w % 16))) & 15; }

// The scalar reduced modulo the order, in the order's limb count.
Natural scalar_limbs(const EcCurve& c, const Natural& k) { return bigint::resize(c.n.reduce(k), c.n.limbs()); }

// j·16^w·G for every window w and digit j in 1 … 15, affine in Montgomery
// form: entry (w, j) holds x then y, n limbs each. A scalar multiple of G is
// then one addition per window and no doubling.
class BaseTable {
 public:
  explicit BaseTable(const EcCurve& c) : n_(c.p.limbs()), windows_(window_count(c)) {
    std::vector<Point> points;
    points.reserve(windows_ * 15);
    Point base = generator(c);
    for (size_t w = 0; w < windows_; ++w) {
      Point multiple = base;
      for (size_t j = 1; j <= 15; ++j) {
        points.push_back(multiple);
        // The entry just pushed is j·base. For odd j the next multiple is even and doubles the
        // entry j/2 places back: at j = 5 that is 3·base, giving 6·base. The value computed at j =
        // 15 is dropped.
        multiple = j % 2 == 1 ? dbl(c, points[points.size() - 1 - j / 2]) : add(c, multiple, base);
      }
      // Four doublings multiply the base by 16 for the next window.
      for (int s = 0; s < 4; ++s) base = dbl(c, base);
    }
    // The storage must have its full size before to_affine_all copies into it. P-256 has 64·15 =
    // 960 entries of 8 limbs, or 61440 bytes.
    entries_.assign(points.size() * 2 * n_, 0);
    to_affine_all(c, points);
  }

  size_t windows() const { return windows_; }
  // j must be 1 … 15, since digit 0 has no entry and its index would fall outside the window. With
  // n = 4, (w, j) = (2, 3) starts at limb (30 + 2)·8 = 256.
  const Limb* x(size_t w, Limb j) const { return &entries_[((w * 15) + (j - 1)) * 2 * n_]; }
  const Limb* y(size_t w, Limb j) const { return x(w, j) + n_; }

  // Entry (w, j) of a secret digit j, read by a masked scan of the window's
  // fifteen; digit 0 leaves all zeros.
  void select(size_t w, Limb j, Limb* ex, Limb* ey) const {
    std::fill_n(ex, n_, 0);
    std::fill_n(ey, n_, 0);
    for (Limb i = 1; i <= 15; ++i) {
      Limb mask = ~ct::mask_nonzero(j ^ i);
      ct::select(ex, x(w, i), n_, mask);
      ct::select(ey, y(w, i), n_, mask);
    }
  }

 private:
  // One inversion for all points (Montgomery's trick): prefix products,
  // the inverse of the last, then back down.
  void to_affine_all(const EcCurve& c, const std::vector<Point>& points) {
    const MontContext& f = c.p;
    std::vector<Natural> prefix(points.size());
    Natural acc = f.one();
    for (size_t i = 0; i < points.size(); ++i) {
      // prefix[i] is the product of z from point 0 to i. A single zero z would turn the inverse,
      // and with it the whole table, into zeros; none occurs, because j·16^w is not a multiple of
      // the prime order.
      acc = f.mul(acc, from_fe(points[i].z, n_));
      prefix[i] = acc;
    }
    // p is prime, so acc^(p − 2) is the inverse of acc.
    Natural inv = f.pow_public(acc, bigint::sub(f.modulus(), Natural{2}));
    for (size_t i = points.size(); i-- > 0;) {
      // On entry inv is 1/(z0…zi). Multiplying by the previous prefix leaves 1/zi, and only then
      // may zi be multiplied into inv for the next round. With three points, inv·z0·z1 = 1/z2 and
      // inv·z2 = 1/(z0·z1).
      Natural zi = i == 0 ? inv : f.mul(inv, prefix[i - 1]);
      inv = f.mul(inv, from_fe(points[i].z, n_));
      Natural x = f.mul(from_fe(points[i].x, n_), zi), y = f.mul(from_fe(points[i].y, n_), zi);
      std::copy(x.begin(), x.end(), entries_.begin() + static_cast<ptrdiff_t>(i * 2 * n_));
      std::copy(y.begin(), y.end(), entries_.begin() + static_cast<ptrdiff_t>(i * 2 * n_ + n_));
    }
  }

  size_t n_, windows_;
  std::vector<Limb> entries_;
};

// The first call for a curve pays for the whole table; later calls, from other threads too, share
// it. Like the curves, it is not freed.
const BaseTable& base_table(const EcCurve& c) {
  static std::once_flag once[3];
  static const BaseTable* tables[3];
  size_t i = static_cast<size_t>(c.id);
  std::call_once(once[i], [&c, i] { tables[i] = new BaseTable(c); });
  return *tables[i];
}

// k·G: one addition per window from the precomputed table, each entry read
// by a masked scan and a zero digit's sum discarded by mask, so no branch or
// memory access follows the scalar's bits.
Point base_mul(const EcCurve& c, const Natural& k_in) {
  const BaseTable& table = base_table(c);
  Natural k = scalar_limbs(c, k_in);
  const size_t n = c.p.limbs();
  Point r = identity(c);
  Fe ex{}, ey{};
  // Each table entry already carries its factor 16^w, so the digits are simply summed: k = 0x23
  // gives 3·G + 2·16·G = 35·G.
  for (size_t w = 0; w < table.windows(); ++w) {
    Limb digit = window_of(k, w);
    table.select(w, digit, ex.data(), ey.data());
    // For digit 0 the operand read is (0, 0), which is no curve point. The sum is computed all the
    // same to keep the work equal, and the mask then leaves r as it was.
    Point sum = add_affine(c, r, ex.data(), ey.data());
    Limb keep = ct::mask_nonzero(digit);
    ct::select(r.x.data(), sum.x.data(), n, keep);
    ct::select(r.y.data(), sum.y.data(), n, keep);
    ct::select(r.z.data(), sum.z.data(), n, keep);
  }
  // The reduced copy of the scalar is as secret as the scalar itself.
  bigint::wipe(k);
  return r;
}

// k·P: four doublings and one addition of a masked table read per window,
// whatever the scalar's bits.
Point scalar_mul(const EcCurve& c, const Natural& k_in, const Point& P) {
  Natural k = scalar_limbs(c, k_in);
  std::array<Point, 16> table = window_table(c, P);
  Point r = identity(c);
  // Runs from the top digit down: k = 0x23 gives 2·P first, then 16·2·P + 3·P = 35·P. The first
  // doublings act on the identity, which dbl handles without a special case.
  for (size_t w = window_count(c); w-- > 0;) {
    for (int s = 0; s < 4; ++s) r = dbl(c, r);
    r = add(c, r, select_entry(table, window_of(k, w)));
  }
  bigint::wipe(k);
  return r;
}

// Jacobian coordinates (x/z², y/z³) for the multiples of a public point:
// their doubling needs fewer products than the complete formulas, and their
// special cases (the identity, equal or opposite points) may branch, since
// nothing here is secret. The identity has z = 0.
struct PublicArith {
  // c must stay the first member, because f and n are initialized from it in declaration order.
  // The struct holds references, so the curve must outlive it.
  const EcCurve& c;
  const MontContext& f = c.p;
  size_t n = c.p.limbs();

  Fe mul(const Fe& a, const Fe& b) const {
    Fe o;
    f.mul_into(a.data(), b.data(), o.data());
    return o;
  }
  Fe add(const Fe& a, const Fe& b) const {
    Fe o;
    f.add_into(a.data(), b.data(), o.data());
    return o;
  }
  Fe sub(const Fe& a, const Fe& b) const {
    Fe o;
    f.sub_into(a.data(), b.data(), o.data());
    return o;
  }
  // Field values are kept below p, so zero has one form, all limbs zero, in Montgomery form too.
  bool is_zero(const Fe& a) const { return ct::mask_zero(a.data(), n) != 0; }

  // a = −3: α = 3(x − z²)(x + z²), x3 = α² − 8β, y3 = α(4β − x3) − 8γ²,
  // z3 = (y + z)² − γ − z², with γ = y², β = xγ. The identity stays z = 0.
  Point dbl(const Point& P) const {
    Fe delta = mul(P.z, P.z), gamma = mul(P.y, P.y), beta = mul(P.x, gamma);
    Fe t = mul(sub(P.x, delta), add(P.x, delta));
    Fe alpha = add(add(t, t), t);
    Fe beta2 = add(beta, beta), beta4 = add(beta2, beta2), beta8 = add(beta4, beta4);
    Point r;
    r.x = sub(mul(alpha, alpha), beta8);
    Fe yz = add(P.y, P.z);
    r.z = sub(sub(mul(yz, yz), gamma), delta);
    // g2 is γ², g4 and g8 are 2γ² and 4γ², and the final sum of g8 with itself makes the 8γ².
    Fe g2 = mul(gamma, gamma), g4 = add(g2, g2), g8 = add(g4, g4);
    r.y = sub(mul(alpha, sub(beta4, r.x)), add(g8, g8));
    return r;
  }

  Point add_points(const Point& P, const Point& Q) const {
    if (is_zero(P.z)) return Q;
    if (is_zero(Q.z)) return P;
    Fe z1z1 = mul(P.z, P.z), z2z2 = mul(Q.z, Q.z);
    // Brings both points to a common denominator: u1 = u2 means equal x, and s1 = s2 equal y.
    Fe u1 = mul(P.x, z2z2), u2 = mul(Q.x, z1z1);
    Fe s1 = mul(mul(P.y, Q.z), z2z2), s2 = mul(mul(Q.y, P.z), z1z1);
    Fe h = sub(u2, u1), rr = sub(s2, s1);
    // Equal x needs its own path: the general formula multiplies z by h, so P + P would come out
    // as the identity instead of 2P.
    if (is_zero(h)) {
      if (is_zero(rr)) return dbl(P);
      return Point{};  // P = −Q
    }
    Fe h2 = add(h, h), i = mul(h2, h2), j = mul(h, i);
    rr = add(rr, rr);
    Fe v = mul(u1, i);
    Point r;
    r.x = sub(sub(mul(rr, rr), j), add(v, v));
    Fe s1j = mul(s1, j);
    r.y = sub(mul(rr, sub(v, r.x)), add(s1j, s1j));
    // (z1 + z2)² − z1² − z2² is 2·z1·z2, which times h is the new z.
    Fe zz = add(P.z, Q.z);
    r.z = mul(sub(sub(mul(zz, zz), z1z1), z2z2), h);
    return r;
  }

  // Jacobian to the homogeneous form of the complete formulas:
  // (x·z, y, z³) names the same point.
  Point to_projective(const Point& P) const { return Point{mul(P.x, P.z), P.y, mul(mul(P.z, P.z), P.z)}; }
};

// u1·G + u2·Q for public scalars (signature checks): u2·Q by 4-bit windows
// in Jacobian coordinates, zero digits skipped, then the table of G read
// directly.
Point public_double_mul(const EcCurve& c, const Natural& u1_in, const Natural& u2_in, const Point& Q) {
  const BaseTable& base = base_table(c);
  const PublicArith j{c};
  Natural u1 = scalar_limbs(c, u1_in), u2 = scalar_limbs(c, u2_in);
  std::array<Point, 16> table;
  table[1] = Q;  // z = 1 (Montgomery form of one): the same point in both forms
  for (size_t i = 2; i < 16; ++i) table[i] = i % 2 == 0 ? j.dbl(table[i / 2]) : j.add_points(table[i - 1], Q);
  Point r{};  // the identity, z = 0
  for (size_t w = window_count(c); w-- > 0;) {
    // Until the first non-zero digit r is the identity, and doubling it would be wasted work.
    if (!j.is_zero(r.z)) {
      for (int s = 0; s < 4; ++s) r = j.dbl(r);
    }
    if (Limb digit = window_of(u2, w); digit != 0) r = j.add_points(r, table[digit]);
  }
  // A Jacobian identity may be all zeros, which the complete formulas cannot take, so it is
  // replaced by (0 : 1 : 0).
  r = j.is_zero(r.z) ? identity(c) : j.to_projective(r);
  for (size_t w = 0; w < base.windows(); ++w) {
    // Adding u1·G takes no doublings, because the table holds each digit at its own power of 16.
    if (Limb digit = window_of(u1, w); digit != 0) r = add_affine(c, r, base.x(w, digit), base.y(w, digit));
  }
  return r;
}

// (x, y) out of Montgomery form; none at infinity.
std::optional<std::pair<Natural, Natural>> to_affine(const EcCurve& c, const Point& P) {
  const size_t n = c.p.limbs();
  if (ct::mask_zero(P.z.data(), n) != 0) return std::nullopt;
  Natural pm2 = bigint::sub(c.p.modulus(), Natural{2});
  // z^(p − 2) = 1/z, as p is prime. x and y are both divided by z itself, which is right for
  // homogeneous coordinates alone.
  Natural zi = c.p.pow(from_fe(P.z, n), pm2);
  Natural x = c.p.from_mont(c.p.mul(from_fe(P.x, n), zi));
  Natural y = c.p.from_mont(c.p.mul(from_fe(P.y, n), zi));
  return std::make_pair(std::move(x), std::move(y));
}

// A stored (validated) uncompressed point.
Point point_from_bytes(const EcCurve& c, std::string_view bytes) {
  Natural x = bigint::from_be_bytes(bytes.substr(1, c.len));
  Natural y = bigint::from_be_bytes(bytes.substr(1 + c.len, c.len));
  return Point{to_fe(c.p.to_mont(x)), to_fe(c.p.to_mont(y)), to_fe(c.p.one())};
}

// x³ − 3x + b for x in Montgomery form.
Natural curve_rhs(const EcCurve& c, const Natural& x) {
  const MontContext& f = c.p;
  Natural x3 = f.mul(f.mul(x, x), x);
  Natural three_x = f.add(f.add(x, x), x);
  return f.add(f.sub(x3, three_x), c.b);
}

}  // namespace

const EcCurve& ec_curve(Curve id) { return *curve_at(static_cast<size_t>(id)); }

const EcCurve* ec_curve_by_name(std::string_view name) {
  for (size_t i = 0; i < 3; ++i) {
    if (kCurves[i].name == name) return curve_at(i);
  }
  return nullptr;
}

const EcCurve* ec_curve_by_oid(std::string_view oid) {
  for (size_t i = 0; i < 3; ++i) {
    if (kCurves[i].oid == oid) return curve_at(i);
  }
  return nullptr;
}

bool is_on_curve(const EcCurve& c, const Natural& x, const Natural& y) {
  // Without this check x and x + p would reduce to the same element, and one point would have
  // several accepted encodings.
  if (bigint::compare(x, c.p.modulus()) >= 0 || bigint::compare(y, c.p.modulus()) >= 0) return false;
  Natural xm = c.p.to_mont(x), ym = c.p.to_mont(y);
  return c.p.mul(ym, ym) == curve_rhs(c, xm);
}

std::string encode_point(size_t len, const Natural& x, const Natural& y) {
  // Coordinates are padded to len bytes, so P-256 gives 65 bytes and P-521 gives 133. A longer
  // value would lose its high bytes, so both must be below p.
  return "\x04" + bigint::to_be_bytes(x, len) + bigint::to_be_bytes(y, len);
}

std::optional<std::string> decode_point(const EcCurve& c, std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto form = static_cast<uint8_t>(bytes[0]);
  Natural x, y;
  if (form == 2 || form == 3) {
    if (bytes.size() != c.len + 1) return std::nullopt;
    x = bigint::from_be_bytes(bytes.substr(1));
    if (bigint::compare(x, c.p.modulus()) >= 0) return std::nullopt;
    Natural rhs = curve_rhs(c, c.p.to_mont(x));
    // All three primes are 3 mod 4, so rhs^((p + 1)/4) is a square root if one exists. With p = 7
    // and rhs = 2 the exponent is 2 and the root 4, as 16 mod 7 = 2.
    Natural e = bigint::shr(bigint::add(c.p.modulus(), Natural{1}), 2);
    Natural root = c.p.pow_public(rhs, e);
    // The power gives a number even when rhs is not a square. With p = 7 and rhs = 3 it gives 2,
    // whose square 4 is not 3, so no point has this x.
    if (c.p.mul(root, root) != rhs) return std::nullopt;
    y = c.p.from_mont(root);
    // p is odd, so y and p − y differ in parity; form 2 asks for the even one and form 3 for the
    // odd one.
    if ((y[0] & 1) != (form & 1)) y = bigint::sub(c.p.modulus(), y);
  } else if (form == 4) {
    if (bytes.size() != 2 * c.len + 1) return std::nullopt;
    x = bigint::from_be_bytes(bytes.substr(1, c.len));
    y = bigint::from_be_bytes(bytes.substr(1 + c.len));
  } else {
    return std::nullopt;
  }
  if (!is_on_curve(c, x, y)) return std::nullopt;
  return encode_point(c.len, x, y);
}

// The coordinates may have differing lengths, since leading zeros do not change their value; the
// result has the fixed length.
std::optional<std::string> point_from_coordinates(const EcCurve& c, std::string_view xb, std::string_view yb) {
  Natural x = bigint::from_be_bytes(xb), y = bigint::from_be_bytes(yb);
  if (!is_on_curve(c, x, y)) return std::nullopt;
  return encode_point(c.len, x, y);
}

bool scalar_in_range(const EcCurve& c, std::string_view d) {
  Natural k = bigint::from_be_bytes(d);
  // Accepts 1 … n − 1. Zero would give the identity, which has no affine coordinates.
  return !bigint::is_zero(k) && bigint::compare(k, c.n.modulus()) < 0;
}

std::optional<std::string> public_from_private(const EcCurve& c, std::string_view d) {
  auto xy = to_affine(c, base_mul(c, bigint::from_be_bytes(d)));
  if (!xy) return std::nullopt;
  return encode_point(c.len, xy->first, xy->second);
}

std::string random_scalar(const EcCurve& c) {
  // The 16 extra bytes make the number at least 128 bits longer than the order, so the remainder's
  // bias is negligible. Reducing modulo n − 1 and adding 1 gives 1 … n − 1: with n = 7, 20 mod 6 =
  // 2 becomes 3.
  Natural r = bigint::from_be_bytes(random_bytes(c.len + 16));
  Natural m = bigint::sub(c.n.modulus(), Natural{1});
  return bigint::to_be_bytes(bigint::add(bigint::rem(r, m), Natural{1}), c.len);
}

Natural digest_to_scalar(const EcCurve& c, std::string_view digest) {
  size_t order_bits = bigint::bit_length(c.n.modulus());
  Natural e = bigint::from_be_bytes(digest);
  // Keeps the leftmost bits, as many as the order has: a 64-byte digest is shifted by 256 bits on
  // P-256 and not at all on P-521. The width comes from the digest's byte count, so its leading
  // zero bits count too.
  if (8 * digest.size() > order_bits) e = bigint::shr(e, 8 * digest.size() - order_bits);
  return c.n.reduce(e);
}

// Computes r = x(k·G) mod n and s = (e + r·d)/k mod n, returned as r then s at fixed length. k
// must be secret, in 1 … n − 1 and used for a single signature: two signatures sharing k reveal d.
// None means that this k gives no usable signature.
std::optional<std::string> ecdsa_sign_with(const EcCurve& c, std::string_view d, std::string_view digest,
                                           std::string_view k_bytes) {
  const MontContext& n = c.n;
  Natural k = bigint::from_be_bytes(k_bytes);
  auto xy = to_affine(c, base_mul(c, k));
  if (!xy) return std::nullopt;
  Natural r = n.reduce(xy->first);
  if (bigint::is_zero(r)) return std::nullopt;
  // The inverse comes from n being prime. pow is used here, not pow_public, because k is secret.
  Natural k_inv = n.pow(n.to_mont(k), bigint::sub(n.modulus(), Natural{2}));
  Natural rd = n.mul(n.to_mont(r), n.to_mont(bigint::from_be_bytes(d)));
  Natural sum = n.add(n.to_mont(digest_to_scalar(c, digest)), rd);
  Natural s = n.from_mont(n.mul(k_inv, sum));
  // ecdsa_verify refuses a zero r or s, so such a pair must not be returned.
  if (bigint::is_zero(s)) return std::nullopt;
  return bigint::to_be_bytes(r, c.len) + bigint::to_be_bytes(s, c.len);
}

std::string ecdsa_sign(const EcCurve& c, std::string_view d, std::string_view digest) {
  for (;;) {
    // Each round draws a fresh k, so a refused one is replaced rather than tried again.
    auto sig = ecdsa_sign_with(c, d, digest, random_scalar(c));
    if (sig) return *sig;
  }
}

bool ecdsa_verify(const EcCurve& c, std::string_view point, std::string_view digest, std::string_view signature) {
  // The fixed sizes make the substr calls here and in point_from_bytes split at the right places.
  if (signature.size() != 2 * c.len || point.size() != 2 * c.len + 1) return false;
  const MontContext& n = c.n;
  Natural r = bigint::from_be_bytes(signature.substr(0, c.len));
  Natural s = bigint::from_be_bytes(signature.substr(c.len));
  if (bigint::is_zero(r) || bigint::compare(r, n.modulus()) >= 0) return false;
  if (bigint::is_zero(s) || bigint::compare(s, n.modulus()) >= 0) return false;
  // w = 1/s. Everything in a signature check is public, so the faster pow_public will do.
  Natural w = n.pow_public(n.to_mont(s), bigint::sub(n.modulus(), Natural{2}));
  Natural u1 = n.from_mont(n.mul(n.to_mont(digest_to_scalar(c, digest)), w));
  Natural u2 = n.from_mont(n.mul(n.to_mont(r), w));
  // u1·G + u2·Q = ((e + r·d)/s)·G, which is k·G for a genuine signature, so its x must give r
  // back.
  Point R = public_double_mul(c, u1, u2, point_from_bytes(c, point));
  auto xy = to_affine(c, R);
  if (!xy) return false;
  // The signer reduced x modulo n, so it must be reduced here before the comparison.
  return bigint::compare(n.reduce(xy->first), r) == 0;
}

std::optional<std::string> ecdh_secret(const EcCurve& c, std::string_view d, std::string_view point) {
  if (point.size() != 2 * c.len + 1) return std::nullopt;
  auto xy = to_affine(c, scalar_mul(c, bigint::from_be_bytes(d), point_from_bytes(c, point)));
  if (!xy) return std::nullopt;
  // The shared secret is the x coordinate alone, with its leading zero bytes kept so that both
  // sides get strings of equal length.
  return bigint::to_be_bytes(xy->first, c.len);
}

}  // namespace js::crypto
