/*
 * Imports, exports, generates and uses RSA, elliptic curve and OKP (Ed25519 and X25519) keys for
 * Web cryptography. Imports turn raw, DER or JWK parts into one of the key structs and report
 * whether it is private; the operations then pick the struct out of the KeyMaterial variant and
 * check that it suits the algorithm. RSA keys also carry a shared RsaContext, which rsa_material
 * attaches and rsa_context reads back. Refusals come back as a Failure with a DOM error name and
 * sometimes a message.
 */
#include "js/crypto/asymmetric.h"

#include "js/crypto/der.h"
#include "js/crypto/ec.h"
#include "js/crypto/ed25519.h"
#include "js/crypto/hash.h"
#include "js/crypto/random.h"
#include "js/crypto/x25519.h"

namespace js::crypto {
namespace {

constexpr std::string_view kMismatch = "key.algorithm does not match that of operation";
constexpr std::string_view kNotExpected = "The key is not of the expected type";

Failure data_error(std::string text = {}) { return Failure{"DataError", std::move(text)}; }
Failure operation_error() { return Failure{"OperationError", {}}; }

SecretBytes secret(std::string_view bytes) { return secret_from(bytes); }

std::string min_bytes(const Natural& x) { return bigint::to_be_bytes_min(x); }

// RSA identifiers are accepted with the parameters left out or given as a DER NULL, which is tag
// 0x05 with no content.
bool null_or_absent(const std::optional<der::Params>& params) {
  return !params || (params->tag == 0x05 && params->content.empty());
}

// Computes the public half from d instead of taking it from the caller, so the two halves agree.
OkpKey okp_private(bool x25519, std::string_view d) {
  std::string x = x25519 ? x25519_public(d) : ed25519_public(d);
  return OkpKey{x25519, std::move(x), true, secret(d)};
}

Outcome<Imported> import_okp(std::string_view curve, std::string_view format, std::string_view data) {
  // Any curve name other than "X25519" is handled as Ed25519, so the caller must have settled the
  // name already.
  bool x25519 = curve == "X25519";
  std::string_view oid = x25519 ? der::kX25519 : der::kEd25519;
  if (format == "raw") {
    if (data.size() != 32) return data_error(std::string(curve) + " key data must be 256 bits");
    return Imported{OkpKey{x25519, std::string(data), false, {}}, false};
  }
  if (format == "spki") {
    auto info = der::read_spki(data);
    // Parameters have to be absent here, where RSA allows a NULL, and the identifier must name the
    // curve that was asked for.
    if (!info || info->params || info->oid != oid || info->key.size() != 32) return data_error();
    return Imported{OkpKey{x25519, std::string(info->key), false, {}}, false};
  }
  // Any format other than raw and spki arrives here and is read as PKCS#8.
  auto info = der::read_pkcs8(data);
  if (!info || info->params || info->oid != oid) return data_error();
  // The private key is wrapped twice: the PKCS#8 key field contains another octet string, and that
  // one holds the 32 bytes.
  auto d = der::read_octet_string(info->key);
  if (!d || d->size() != 32) return data_error();
  return Imported{okp_private(x25519, *d), true};
}

Outcome<Imported> import_ec(std::string_view curve_name, std::string_view format, std::string_view data) {
  auto id = curve_by_name(curve_name);
  if (!id) return Failure{"NotSupportedError", "Unrecognized namedCurve"};
  const EcCurve& c = ec_curve(*id);
  // Raw carries a public point only; `d` stays empty, which marks the key as public.
  if (format == "raw") {
    auto point = decode_point(c, data);
    if (!point) return data_error();
    return Imported{EcKey{*id, {}, std::move(*point)}, false};
  }
  bool spki = format == "spki";
  auto info = spki ? der::read_spki(data) : der::read_pkcs8(data);
  // For EC keys the parameters are required and must be an object identifier (tag 0x06), since
  // they name the curve.
  if (!info || info->oid != der::kEcPublicKey || !info->params || info->params->tag != 0x06) return data_error();
  if (info->params->content != c.oid) {
    // A curve that is known but not the requested one gets a message of its own; an unknown one
    // gives a plain DataError.
    if (ec_curve_by_oid(info->params->content)) {
      return data_error("The imported EC key specifies a different curve than requested");
    }
    return data_error();
  }
  if (spki) {
    auto point = decode_point(c, info->key);
    if (!point) return data_error();
    return Imported{EcKey{*id, {}, std::move(*point)}, false};
  }
  auto pair = der::read_ec_private_key(c, info->key);
  if (!pair) return data_error();
  return Imported{EcKey{*id, secret(pair->first), std::move(pair->second)}, true};
}

Outcome<Imported> import_rsa(std::string_view format, std::string_view data) {
  // Unlike the other two imports, RSA has no raw form, so other formats are refused by name.
  if (format != "spki" && format != "pkcs8") return data_error();
  bool spki = format == "spki";
  auto info = spki ? der::read_spki(data) : der::read_pkcs8(data);
  if (!info || info->oid != der::kRsaEncryption || !null_or_absent(info->params)) return data_error();
  auto context = spki ? der::read_rsa_public_key(info->key) : der::read_rsa_private_key(info->key);
  if (!context) return data_error();
  // Has to be read before the next line moves the context away.
  bool is_private = context->priv.has_value();
  return Imported{rsa_material(std::move(context)), is_private};
}

// The view points into the map's own string, so it is valid only as long as `parts` is.
std::optional<std::string_view> part(const JwkParts& parts, std::string_view name) {
  auto it = parts.find(name);
  if (it == parts.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Makes a missing member look like an empty one and leaves it to the function that takes the value
// to refuse it.
std::string_view part_or_empty(const JwkParts& parts, std::string_view name) {
  return part(parts, name).value_or(std::string_view());
}

std::string_view sv(const SecretBytes& b) { return view(b); }

// The algorithm parameters differ by kind: the curve's identifier for EC, none for OKP and a NULL
// for RSA, matching what the imports demand.
std::string spki_of(const KeyMaterial& key) {
  if (const auto* ec = std::get_if<EcKey>(&key)) {
    const EcCurve& c = ec_curve(ec->curve);
    return der::write_spki(der::write_algorithm_identifier(der::kEcPublicKey, der::write_tlv(0x06, c.oid)),
                           ec->point);
  }
  if (const auto* okp = std::get_if<OkpKey>(&key)) {
    return der::write_spki(der::write_algorithm_identifier(okp->x25519 ? der::kX25519 : der::kEd25519, std::nullopt),
                           okp->x);
  }
  // std::get throws for any other kind, so a SecretKey must be ruled out first, as export_key
  // does.
  const auto& rsa = std::get<RsaKey>(key);
  return der::write_spki(der::write_algorithm_identifier(der::kRsaEncryption, der::write_tlv(0x05, "")),
                         der::write_rsa_public_key(rsa_context(rsa)));
}

// None for a public key, which export_key turns into an InvalidAccessError.
std::optional<std::string> pkcs8_of(const KeyMaterial& key) {
  if (const auto* ec = std::get_if<EcKey>(&key)) {
    if (!ec->has_private()) return std::nullopt;
    const EcCurve& c = ec_curve(ec->curve);
    return der::write_pkcs8(der::write_algorithm_identifier(der::kEcPublicKey, der::write_tlv(0x06, c.oid)),
                            der::write_ec_private_key(sv(ec->d), ec->point));
  }
  if (const auto* okp = std::get_if<OkpKey>(&key)) {
    if (!okp->has_private) return std::nullopt;
    // Adds the inner octet string (tag 0x04) that import_okp takes off again.
    return der::write_pkcs8(der::write_algorithm_identifier(okp->x25519 ? der::kX25519 : der::kEd25519, std::nullopt),
                            der::write_tlv(0x04, sv(okp->d)));
  }
  const auto& rsa = std::get<RsaKey>(key);
  auto body = der::write_rsa_private_key(rsa_context(rsa));
  if (!body) return std::nullopt;
  return der::write_pkcs8(der::write_algorithm_identifier(der::kRsaEncryption, der::write_tlv(0x05, "")), *body);
}

Outcome<std::string> sign_ecdsa(const EcKey& key, std::string_view hash_name, std::string_view data) {
  // Tested before the hash name, so a public key with an unknown hash reports the key error.
  if (!key.has_private()) return Failure{"InvalidAccessError", std::string(kMismatch)};
  auto hash = hash_by_name(hash_name);
  if (!hash) return Failure{"NotSupportedError", "Unrecognized hash"};
  const EcCurve& c = ec_curve(key.curve);
  // The platform signer gets the whole message and does its own hashing. When it gives no result,
  // the built-in signer takes over with a digest computed here.
  if (auto platform = platform_ecdsa_sign(c, sv(key.d), *hash, data)) return *platform;
  return ecdsa_sign(c, sv(key.d), digest(*hash, data));
}

}  // namespace

// Keeps the numbers in two forms: byte strings, which jwk_members hands out, and the context
// itself, which the RSA operations compute with. `priv` is filled only when the context has a
// private part.
RsaKey rsa_material(std::shared_ptr<const RsaContext> context) {
  RsaKey key;
  key.n = min_bytes(context->n);
  key.e = min_bytes(context->e);
  if (context->priv) {
    const RsaSecret& s = *context->priv;
    key.priv = RsaPrivate{secret(min_bytes(s.d)),  secret(min_bytes(s.p)),  secret(min_bytes(s.q)),
                          secret(min_bytes(s.dp)), secret(min_bytes(s.dq)), secret(min_bytes(s.qi))};
  }
  // Comes last because `s` and the reads above refer into the context; from here on the key shares
  // its ownership.
  key.derived = std::move(context);
  return key;
}

// The cast is unchecked and the pointer is dereferenced, so `derived` must hold the RsaContext
// that rsa_material put there.
const RsaContext& rsa_context(const RsaKey& key) { return *static_cast<const RsaContext*>(key.derived.get()); }

Outcome<Imported> import_key(std::string_view kind, std::string_view curve, std::string_view format,
                             std::string_view data) {
  if (kind == "OKP") return import_okp(curve, format, data);
  if (kind == "EC") return import_ec(curve, format, data);
  // Every kind other than "OKP" and "EC" is taken to be RSA.
  return import_rsa(format, data);
}

// Takes members that are already decoded to bytes. The presence of "d" decides whether the result
// is private, and for OKP and EC a private part is checked against the public one that came with
// it.
Outcome<Imported> import_jwk(std::string_view kty, std::string_view crv, const JwkParts& parts) {
  if (kty == "OKP") {
    bool x25519 = crv == "X25519";
    auto x = part(parts, "x");
    if (!x || x->size() != 32) return data_error();
    auto d = part(parts, "d");
    if (!d) return Imported{OkpKey{x25519, std::string(*x), false, {}}, false};
    if (d->size() != 32) return data_error();
    OkpKey key = okp_private(x25519, *d);
    // The public key is recomputed from d, and an x that does not belong to it is refused.
    if (key.x != *x) return data_error();
    return Imported{std::move(key), true};
  }
  if (kty == "EC") {
    auto id = curve_by_name(crv);
    if (!id) return Failure{"NotSupportedError", "Unrecognized namedCurve"};
    const EcCurve& c = ec_curve(*id);
    // Absent coordinates are passed as empty strings, so they are turned down only if the point
    // cannot be built from them.
    auto point = point_from_coordinates(c, part_or_empty(parts, "x"), part_or_empty(parts, "y"));
    if (!point) return data_error();
    auto d = part(parts, "d");
    if (!d) return Imported{EcKey{*id, {}, std::move(*point)}, false};
    // The range is checked before d is used to derive a point. A bad scalar or a mismatched point
    // is an OperationError here, whereas a mismatched OKP key is a DataError.
    if (!scalar_in_range(c, *d)) return operation_error();
    auto derived = public_from_private(c, *d);
    if (!derived || *derived != *point) return operation_error();
    return Imported{EcKey{*id, secret(*d), std::move(*point)}, true};
  }
  std::string_view n = part_or_empty(parts, "n"), e = part_or_empty(parts, "e");
  auto d = part(parts, "d");
  std::shared_ptr<const RsaContext> context =
      d ? RsaContext::from_private_parts(n, e, *d, part_or_empty(parts, "p"), part_or_empty(parts, "q"),
                                         part_or_empty(parts, "dp"), part_or_empty(parts, "dq"),
                                         part_or_empty(parts, "qi"))
        : RsaContext::from_public_parts(n, e);
  if (!context) return data_error();
  return Imported{rsa_material(std::move(context)), d.has_value()};
}

// Gives names with raw bytes, not base64url text. Private members appear only for private keys,
// and a SecretKey gives an empty list.
std::vector<std::pair<std::string, std::string>> jwk_members(const KeyMaterial& key) {
  std::vector<std::pair<std::string, std::string>> out;
  if (const auto* ec = std::get_if<EcKey>(&key)) {
    size_t len = ec_curve(ec->curve).len;
    // The stored point is one leading byte, then x, then y. On P-256, where len is 32, x is bytes
    // 1 to 32 and y is bytes 33 to 64.
    out.emplace_back("x", ec->point.substr(1, len));
    out.emplace_back("y", ec->point.substr(1 + len));
    if (ec->has_private()) out.emplace_back("d", std::string(sv(ec->d)));
  } else if (const auto* okp = std::get_if<OkpKey>(&key)) {
    out.emplace_back("x", okp->x);
    if (okp->has_private) out.emplace_back("d", std::string(sv(okp->d)));
  } else if (const auto* rsa = std::get_if<RsaKey>(&key)) {
    out.emplace_back("n", rsa->n);
    out.emplace_back("e", rsa->e);
    if (rsa->priv) {
      const RsaPrivate& p = *rsa->priv;
      // Pairs each name with a pointer, so the list itself makes no copies of the private values.
      for (auto [name, value] : {std::pair{"d", &p.d}, {"p", &p.p}, {"q", &p.q}, {"dp", &p.dp}, {"dq", &p.dq},
                                 {"qi", &p.qi}}) {
        out.emplace_back(name, std::string(sv(*value)));
      }
    }
  }
  return out;
}

Outcome<std::string> export_key(const KeyMaterial& key, std::string_view format) {
  bool rsa = std::holds_alternative<RsaKey>(key);
  // Must come before the branches below, whose std::get calls would throw on a SecretKey.
  if (std::holds_alternative<SecretKey>(key)) return Failure{"InvalidAccessError", std::string(kNotExpected)};
  if (format == "raw" && !rsa) {
    if (const auto* ec = std::get_if<EcKey>(&key)) return ec->point;
    return std::get<OkpKey>(key).x;
  }
  if (format == "spki") return spki_of(key);
  if (format == "pkcs8") {
    // When there is no private part, control falls through to the same failure that raw RSA and
    // unknown formats get.
    if (auto out = pkcs8_of(key)) return *out;
  }
  return Failure{"InvalidAccessError", std::string(kNotExpected)};
}

Outcome<std::pair<KeyMaterial, KeyMaterial>> generate_key_pair(std::string_view kind, std::string_view curve,
                                                               uint64_t bits, uint64_t exponent,
                                                               const std::function<bool()>& go_on) {
  if (kind == "OKP") {
    bool x25519 = curve == "X25519";
    OkpKey priv = okp_private(x25519, random_bytes(32));
    // Copies x while `priv` is still whole, because the next line moves it away.
    OkpKey pub{x25519, priv.x, false, {}};
    return std::make_pair(KeyMaterial(std::move(priv)), KeyMaterial(std::move(pub)));
  }
  if (kind == "EC") {
    auto id = curve_by_name(curve);
    if (!id) return Failure{"NotSupportedError", "Unrecognized namedCurve"};
    const EcCurve& c = ec_curve(*id);
    std::string d = random_scalar(c);
    auto point = public_from_private(c, d);
    if (!point) return operation_error();
    // Copies the point for the public key first; the private key then takes the original by move.
    EcKey pub{*id, {}, *point};
    return std::make_pair(KeyMaterial(EcKey{*id, secret(d), std::move(*point)}), KeyMaterial(std::move(pub)));
  }
  // The exponent must be odd, at least 3 and below 2^33, so 65537 passes while 65536 does not.
  // Sizes run from 256 to 16384 bits.
  if (bits < 256 || bits > 16384 || exponent < 3 || exponent % 2 == 0 || exponent >= (uint64_t{1} << 33)) {
    return operation_error();
  }
  // `go_on` is handed to the search so that the caller can stop it, and an empty result is
  // reported as the time limit.
  auto context = rsa::generate_key(bits, exponent, go_on);
  if (!context) return Failure{"OperationError", "The key generation ran past the page's script time limit"};
  // Writing the public key and reading it back gives a second context without the private numbers.
  // It must happen before `context` is moved below.
  auto pub = der::read_rsa_public_key(der::write_rsa_public_key(*context));
  if (!pub) return operation_error();
  return std::make_pair(KeyMaterial(rsa_material(std::move(context))), KeyMaterial(rsa_material(std::move(pub))));
}

Outcome<KeyMaterial> public_of(const KeyMaterial& key) {
  // The result is a new key with an empty `d`, so has_private() is false while the curve and point
  // stay the same.
  if (const auto* ec = std::get_if<EcKey>(&key)) return KeyMaterial(EcKey{ec->curve, {}, ec->point});
  if (const auto* okp = std::get_if<OkpKey>(&key)) return KeyMaterial(OkpKey{okp->x25519, okp->x, false, {}});
  if (const auto* rsa = std::get_if<RsaKey>(&key)) {
    // An RsaContext may hold private numbers, so the context is rebuilt from its public encoding
    // instead of being shared.
    auto pub = der::read_rsa_public_key(der::write_rsa_public_key(rsa_context(*rsa)));
    if (!pub) return operation_error();
    return KeyMaterial(rsa_material(std::move(pub)));
  }
  return Failure{"NotSupportedError", "The key is not an asymmetric key"};
}

Outcome<std::string> sign(const KeyMaterial& key, std::string_view algorithm, std::string_view hash_name,
                          uint64_t salt_length, std::string_view data) {
  if (const auto* ec = std::get_if<EcKey>(&key); ec && algorithm == "ECDSA") return sign_ecdsa(*ec, hash_name, data);
  // An X25519 key or one without its private half fails this test, finds no RSA key below and ends
  // as a mismatch.
  if (const auto* okp = std::get_if<OkpKey>(&key); okp && algorithm == "Ed25519" && !okp->x25519 && okp->has_private) {
    return ed25519_sign(sv(okp->d), okp->x, data);
  }
  const auto* rsa = std::get_if<RsaKey>(&key);
  if (!rsa || (algorithm != "RSASSA-PKCS1-v1_5" && algorithm != "RSA-PSS")) {
    return Failure{"InvalidAccessError", std::string(kMismatch)};
  }
  auto hash = hash_by_name(hash_name);
  if (!hash) return Failure{"NotSupportedError", "Unrecognized hash"};
  std::string dg = digest(*hash, data);
  const RsaContext& ctx = rsa_context(*rsa);
  // Only PSS uses salt_length; for PKCS#1 v1.5 it is ignored.
  auto sig = algorithm == "RSA-PSS" ? rsa::pss_sign(ctx, *hash, dg, salt_length) : rsa::pkcs1_v15_sign(ctx, *hash, dg);
  if (!sig) return operation_error();
  return *sig;
}

Outcome<bool> verify(const KeyMaterial& key, std::string_view algorithm, std::string_view hash_name,
                     uint64_t salt_length, std::string_view signature, std::string_view data) {
  // Comes before the hash lookup because Ed25519 is given the whole message, so hash_name plays no
  // part. No private half is needed.
  if (const auto* okp = std::get_if<OkpKey>(&key); okp && algorithm == "Ed25519" && !okp->x25519) {
    return ed25519_verify(okp->x, data, signature);
  }
  const auto* ec = std::get_if<EcKey>(&key);
  const auto* rsa = std::get_if<RsaKey>(&key);
  bool rsa_alg = algorithm == "RSASSA-PKCS1-v1_5" || algorithm == "RSA-PSS";
  // Past this line a non-null `ec` implies ECDSA, and otherwise `rsa` is set with one of the two
  // RSA algorithms, so the code below need not test again.
  if (!(ec && algorithm == "ECDSA") && !(rsa && rsa_alg)) return Failure{"InvalidAccessError", std::string(kMismatch)};
  auto hash = hash_by_name(hash_name);
  if (!hash) return Failure{"NotSupportedError", "Unrecognized hash"};
  std::string dg = digest(*hash, data);
  if (ec) return ecdsa_verify(ec_curve(ec->curve), ec->point, dg, signature);
  const RsaContext& ctx = rsa_context(*rsa);
  if (algorithm == "RSA-PSS") return rsa::pss_verify(ctx, *hash, dg, salt_length, signature);
  return rsa::pkcs1_v15_verify(ctx, *hash, dg, signature);
}

Outcome<std::string> oaep(const KeyMaterial& key, bool encrypt, HashId hash, std::string_view label,
                          std::string_view data) {
  const auto* rsa = std::get_if<RsaKey>(&key);
  if (!rsa) return Failure{"InvalidAccessError", std::string(kMismatch)};
  const RsaContext& ctx = rsa_context(*rsa);
  auto out = encrypt ? rsa::oaep_encrypt(ctx, hash, label, data) : rsa::oaep_decrypt(ctx, hash, label, data);
  // Every failure, in either direction, gives the same bare OperationError, so the caller cannot
  // tell an encoding error from any other.
  if (!out) return operation_error();
  return *out;
}

Outcome<std::string> agree(const KeyMaterial& private_key, const KeyMaterial& public_key) {
  if (const auto* own = std::get_if<OkpKey>(&private_key)) {
    const auto* peer = std::get_if<OkpKey>(&public_key);
    // Both keys must be X25519 and the first must have its private half; an Ed25519 key is refused
    // although it has the same struct.
    if (!own->x25519 || !own->has_private || !peer || !peer->x25519) return operation_error();
    std::string shared = x25519(sv(own->d), peer->x);
    // A peer key of small order gives an all-zero result whatever the private key is, so that
    // result is refused. The comparison takes constant time because the value is secret.
    if (ct::equal(shared, std::string(32, '\0'))) return operation_error();
    return shared;
  }
  if (const auto* own = std::get_if<EcKey>(&private_key)) {
    const auto* peer = std::get_if<EcKey>(&public_key);
    // Both points must lie on the same curve, because the private scalar has meaning only there.
    if (!peer || !own->has_private() || own->curve != peer->curve) return operation_error();
    auto shared = ecdh_secret(ec_curve(own->curve), sv(own->d), peer->point);
    if (!shared) return operation_error();
    return *shared;
  }
  // RSA and secret keys cannot take part in key agreement and end here.
  return operation_error();
}

}  // namespace js::crypto
