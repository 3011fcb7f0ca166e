// The Web cryptography natives: the table handed to the crypto module, the
// conventions every crypto native shares, and the natives of asymmetric keys
// (natives_crypto_keys.cpp) that the table's rows call.
//
// Conventions: key ids, bit and byte counts are u32 numbers; flags are
// booleans; byte arguments are Uint8Arrays, copied at the call; names are
// strings; any other type is the engine's conversion error. A failure is a
// plain Error whose message is "Name: text" (throw_error), which the module
// turns into a DOMException of that name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "js/crypto/key_store.h"
#include "js/native.h"

namespace js {

// The table (crypto_natives and install_crypto_natives, natives_dom.h) holds
// 21 natives in this order: digest, drop, importSecret, generateSecret,
// generate, import, importJwk, publicOf, info, export, jwk, sign, verify,
// aesGcm, aesCbc, aesCtr, aesKw, oaep, pbkdf2, hkdf, agree.
namespace crypto {

// Throws the plain Error "name: text"; answers JS_EXCEPTION.
JSValue throw_error(JSContext* ctx, std::string_view name, std::string_view text);
// The realm's key store (made by install_crypto_natives).
CryptoKeyStore& key_store(RealmState& realm);
// A new reference to the key under `id`; an id not in the store throws
// OperationError "The key is no longer available" and answers null.
KeyRef lookup_key(JSContext* ctx, RealmState& realm, uint32_t id);
// A copy of a Secret key's bytes; a key of another kind throws
// InvalidAccessError "The key is not a secret key".
std::optional<SecretBytes> secret_key_bytes(JSContext* ctx, RealmState& realm, uint32_t id);
// One of the four canonical hash names, else NotSupportedError "Unrecognized hash".
std::optional<HashId> parse_hash(JSContext* ctx, std::string_view name);

// Argument conversions (the engine's conversion and argument-count errors).
std::optional<uint32_t> arg_u32(JSContext* ctx, int argc, JSValueConst* argv, int i);
std::optional<bool> arg_flag(JSContext* ctx, int argc, JSValueConst* argv, int i);
// A number as an unsigned 64-bit count: truncated, NaN and negatives 0,
// 2^64 and above the largest value.
std::optional<uint64_t> arg_u64_saturating(JSContext* ctx, int argc, JSValueConst* argv, int i);
// Results: a new ArrayBuffer holding the bytes; [id, isPrivate].
JSValue bytes_result(JSContext* ctx, std::string_view bytes);
JSValue bytes_result(JSContext* ctx, const SecretBytes& bytes);
JSValue key_pair_result(JSContext* ctx, uint32_t id, bool is_private);
// A new Uint8Array member `name` of `object` holding `bytes`.
bool set_bytes_member(JSContext* ctx, JSValueConst object, const char* name, std::string_view bytes);

// Asymmetric keys (natives_crypto_keys.cpp). The table's rows for these
// natives are these bodies.
JSValue n_generate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_import(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_import_jwk(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_public_of(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_oaep(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_agree(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// The shared natives serve Secret keys themselves and hand every other key,
// its arguments already converted and the key looked up, to these.
JSValue asym_info(JSContext* ctx, const KeyMaterial& key);
JSValue asym_export(JSContext* ctx, const KeyMaterial& key, const std::string& format);
JSValue asym_jwk(JSContext* ctx, const KeyMaterial& key);
JSValue asym_sign(JSContext* ctx, const KeyMaterial& key, const std::string& algorithm, const std::string& hash,
                  uint64_t salt_length, const std::string& data);
JSValue asym_verify(JSContext* ctx, const KeyMaterial& key, const std::string& algorithm, const std::string& hash,
                    uint64_t salt_length, const std::string& signature, const std::string& data);

}  // namespace crypto
}  // namespace js
