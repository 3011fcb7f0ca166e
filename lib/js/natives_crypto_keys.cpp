// The natives of asymmetric keys (EC, Ed25519, X25519, RSA): generation,
// import, the public half, OAEP, key agreement, and the asymmetric cases of
// info, export, jwk, sign and verify. Each converts its arguments, looks
// its keys up and hands the material to the key operations of
// js/crypto/asymmetric.h, whose refusals it throws.
#include "js/crypto/asymmetric.h"
#include "js/exec.h"
#include "js/natives_crypto.h"

namespace js::crypto {
namespace {

template <typename T>
const T* ok_or_throw(JSContext* ctx, const Outcome<T>& outcome) {
  if (const auto* failure = std::get_if<Failure>(&outcome)) {
    throw_error(ctx, failure->name, failure->text);
    return nullptr;
  }
  return &std::get<T>(outcome);
}

JSValue store_imported(JSContext* ctx, RealmState& realm, const Outcome<Imported>& outcome) {
  const Imported* imported = ok_or_throw(ctx, outcome);
  if (!imported) return JS_EXCEPTION;
  uint32_t id = key_store(realm).insert(imported->key);
  return key_pair_result(ctx, id, imported->is_private);
}

JSValue bytes_or_throw(JSContext* ctx, const Outcome<std::string>& outcome) {
  const std::string* bytes = ok_or_throw(ctx, outcome);
  return bytes ? bytes_result(ctx, *bytes) : JS_EXCEPTION;
}

// A member of the JWK parts object: absent when undefined or null, else a
// Uint8Array (any other value is the engine's conversion error).
bool read_part(JSContext* ctx, JSValueConst parts, const char* name, JwkParts& out) {
  Value member(ctx, JS_GetPropertyStr(ctx, parts, name));
  if (member.is_exception()) return false;
  if (JS_IsUndefined(member.get()) || JS_IsNull(member.get())) return true;
  JSValueConst argv[1] = {member.get()};
  auto bytes = arg_bytes(ctx, 1, argv, 0);
  if (!bytes) return false;
  out[name] = std::move(*bytes);
  return true;
}

}  // namespace

// generate (kind, curve, bits, publicExponent) → [privateId, publicId].
JSValue n_generate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto kind = arg_string(ctx, argc, argv, 0);
  if (!kind) return JS_EXCEPTION;
  auto curve = arg_string(ctx, argc, argv, 1);
  if (!curve) return JS_EXCEPTION;
  auto bits = arg_u64_saturating(ctx, argc, argv, 2);
  if (!bits) return JS_EXCEPTION;
  auto exponent = arg_u64_saturating(ctx, argc, argv, 3);
  if (!exponent) return JS_EXCEPTION;
  // A large RSA key's prime search stops at the realm's runaway deadline, so
  // the page stays responsive.
  auto outcome = generate_key_pair(*kind, *curve, *bits, *exponent, [&realm] { return realm.within_time_limit(); });
  const auto* pair = ok_or_throw(ctx, outcome);
  if (!pair) return JS_EXCEPTION;
  CryptoKeyStore& store = key_store(realm);
  uint32_t private_id = store.insert(pair->first);
  uint32_t public_id = store.insert(pair->second);
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return array;
  JS_SetPropertyUint32(ctx, array, 0, JS_NewUint32(ctx, private_id));
  JS_SetPropertyUint32(ctx, array, 1, JS_NewUint32(ctx, public_id));
  return array;
}

// import (kind, curve, format, data) → [id, isPrivate].
JSValue n_import(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto kind = arg_string(ctx, argc, argv, 0);
  if (!kind) return JS_EXCEPTION;
  auto curve = arg_string(ctx, argc, argv, 1);
  if (!curve) return JS_EXCEPTION;
  auto format = arg_string(ctx, argc, argv, 2);
  if (!format) return JS_EXCEPTION;
  auto data = arg_bytes(ctx, argc, argv, 3);
  if (!data) return JS_EXCEPTION;
  return store_imported(ctx, realm, import_key(*kind, *curve, *format, *data));
}

// importJwk (kty, crv, parts) → [id, isPrivate].
JSValue n_import_jwk(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto kty = arg_string(ctx, argc, argv, 0);
  if (!kty) return JS_EXCEPTION;
  auto crv = arg_string(ctx, argc, argv, 1);
  if (!crv) return JS_EXCEPTION;
  if (!JS_IsObject(argv[2])) return JS_ThrowTypeError(ctx, "Error converting from js into type 'object'");
  JwkParts parts;
  for (const char* name : {"x", "y", "d", "n", "e", "p", "q", "dp", "dq", "qi"}) {
    if (!read_part(ctx, argv[2], name, parts)) return JS_EXCEPTION;
  }
  return store_imported(ctx, realm, import_jwk(*kty, *crv, parts));
}

// publicOf (id) → the id of a new public key.
JSValue n_public_of(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  KeyRef key = lookup_key(ctx, realm, *id);
  if (!key) return JS_EXCEPTION;
  auto outcome = public_of(*key);
  const KeyMaterial* pub = ok_or_throw(ctx, outcome);
  if (!pub) return JS_EXCEPTION;
  return JS_NewUint32(ctx, key_store(realm).insert(*pub));
}

// oaep (id, encrypt, hash, label, data) → the ciphertext or the message.
JSValue n_oaep(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto encrypt = arg_flag(ctx, argc, argv, 1);
  if (!encrypt) return JS_EXCEPTION;
  auto hash_name = arg_string(ctx, argc, argv, 2);
  if (!hash_name) return JS_EXCEPTION;
  auto label = arg_bytes(ctx, argc, argv, 3);
  if (!label) return JS_EXCEPTION;
  auto data = arg_bytes(ctx, argc, argv, 4);
  if (!data) return JS_EXCEPTION;
  auto hash = parse_hash(ctx, *hash_name);
  if (!hash) return JS_EXCEPTION;
  KeyRef key = lookup_key(ctx, realm, *id);
  if (!key) return JS_EXCEPTION;
  return bytes_or_throw(ctx, oaep(*key, *encrypt, *hash, *label, *data));
}

// agree (private id, public id) → the shared secret.
JSValue n_agree(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto private_id = arg_u32(ctx, argc, argv, 0);
  if (!private_id) return JS_EXCEPTION;
  auto public_id = arg_u32(ctx, argc, argv, 1);
  if (!public_id) return JS_EXCEPTION;
  KeyRef own = lookup_key(ctx, realm, *private_id);
  if (!own) return JS_EXCEPTION;
  KeyRef peer = lookup_key(ctx, realm, *public_id);
  if (!peer) return JS_EXCEPTION;
  return bytes_or_throw(ctx, agree(*own, *peer));
}

JSValue asym_info(JSContext* ctx, const KeyMaterial& key) {
  Value out(ctx, JS_NewObject(ctx));
  if (out.is_exception()) return JS_EXCEPTION;
  if (const auto* rsa = std::get_if<RsaKey>(&key)) {
    double bits = static_cast<double>(rsa_context(*rsa).bits());
    if (JS_SetPropertyStr(ctx, out.get(), "modulusLength", JS_NewFloat64(ctx, bits)) < 0) return JS_EXCEPTION;
    if (!set_bytes_member(ctx, out.get(), "publicExponent", rsa->e)) return JS_EXCEPTION;
  }
  return out.release();
}

JSValue asym_export(JSContext* ctx, const KeyMaterial& key, const std::string& format) {
  return bytes_or_throw(ctx, export_key(key, format));
}

JSValue asym_jwk(JSContext* ctx, const KeyMaterial& key) {
  Value out(ctx, JS_NewObject(ctx));
  if (out.is_exception()) return JS_EXCEPTION;
  for (const auto& [name, bytes] : jwk_members(key)) {
    if (!set_bytes_member(ctx, out.get(), name.c_str(), bytes)) return JS_EXCEPTION;
  }
  return out.release();
}

JSValue asym_sign(JSContext* ctx, const KeyMaterial& key, const std::string& algorithm, const std::string& hash,
                  uint64_t salt_length, const std::string& data) {
  return bytes_or_throw(ctx, sign(key, algorithm, hash, salt_length, data));
}

JSValue asym_verify(JSContext* ctx, const KeyMaterial& key, const std::string& algorithm, const std::string& hash,
                    uint64_t salt_length, const std::string& signature, const std::string& data) {
  auto outcome = verify(key, algorithm, hash, salt_length, signature, data);
  const bool* ok = ok_or_throw(ctx, outcome);
  return ok ? JS_NewBool(ctx, *ok) : JS_EXCEPTION;
}

}  // namespace js::crypto
