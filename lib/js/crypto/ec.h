// The prime curves P-256, P-384 and P-521 (y² = x³ − 3x + b): point
// decoding and validation, public points of private scalars, ECDSA and the
// ECDH secret. Scalar multiplication uses complete addition formulas and a
// fixed-window walk with masked table reads, so no branch or memory access
// depends on a scalar's bits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "js/crypto/bigint.h"
#include "js/crypto/hash.h"
#include "js/crypto/key_store.h"

namespace js::crypto {

struct EcCurve {
  Curve id;
  std::string_view name;  // "P-256", "P-384", "P-521"
  std::string_view oid;   // named-curve OID, content bytes
  size_t len;             // bytes of a coordinate and of a scalar
  MontContext p;          // the field
  MontContext n;          // the group order
  Natural b, gx, gy;      // Montgomery form modulo p
};

// The arithmetic of a curve, built on first use.
const EcCurve& ec_curve(Curve id);
// Exactly the three names; anything else gives none.
const EcCurve* ec_curve_by_name(std::string_view name);
const EcCurve* ec_curve_by_oid(std::string_view oid);

// A SEC1 point, compressed or uncompressed, to its validated uncompressed
// form 0x04 ‖ X ‖ Y; none when malformed or not on the curve.
std::optional<std::string> decode_point(const EcCurve& c, std::string_view bytes);
bool is_on_curve(const EcCurve& c, const Natural& x, const Natural& y);
std::string encode_point(size_t len, const Natural& x, const Natural& y);
std::optional<std::string> point_from_coordinates(const EcCurve& c, std::string_view x, std::string_view y);
// d·G for a scalar in [1, n − 1]; none for the point at infinity.
std::optional<std::string> public_from_private(const EcCurve& c, std::string_view d);
// Whether big-endian scalar bytes lie in [1, n − 1].
bool scalar_in_range(const EcCurve& c, std::string_view d);
// Uniform in [1, n − 1], `len` bytes.
std::string random_scalar(const EcCurve& c);
Natural digest_to_scalar(const EcCurve& c, std::string_view digest);

// r ‖ s at `len` bytes each; fresh random nonce each call.
std::string ecdsa_sign(const EcCurve& c, std::string_view d, std::string_view digest);
// The same with a given nonce k in [1, n − 1] (known-answer tests); none
// when r or s comes out zero.
std::optional<std::string> ecdsa_sign_with(const EcCurve& c, std::string_view d, std::string_view digest,
                                           std::string_view k);
// Signing through nettle for P-256 with SHA-256 and P-384 with SHA-384;
// none when nettle does not take the key (the caller then signs itself).
std::optional<std::string> platform_ecdsa_sign(const EcCurve& c, std::string_view d, HashId hash,
                                               std::string_view data);
// `point` is a validated uncompressed point.
bool ecdsa_verify(const EcCurve& c, std::string_view point, std::string_view digest, std::string_view signature);
// The x coordinate of d·P at `len` bytes; none at infinity.
std::optional<std::string> ecdh_secret(const EcCurve& c, std::string_view d, std::string_view point);

}  // namespace js::crypto
