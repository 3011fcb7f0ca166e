// The Web cryptography native table and the natives of secret keys: digests,
// secret keys made and dropped, HMAC, PBKDF2 and HKDF, the AES modes (KW,
// CBC, CTR, GCM), and the
// secret-key cases of info, export and jwk. Asymmetric keys are served by
// natives_crypto_keys.cpp.
#include "js/natives_crypto.h"

#include <array>
#include <cmath>

#include "base/rng.h"
#include "js/crypto/aes_modes.h"
#include "js/crypto/hash.h"
#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {
namespace crypto {

// Callers either return this result directly or drop it and answer an empty optional or null.
// Either way the exception is already pending, so the native above them only has to return
// JS_EXCEPTION and must not throw a second time.
JSValue throw_error(JSContext* ctx, std::string_view name, std::string_view text) {
  return throw_dom(ctx, name, text);
}

// The store is made on the first call in a realm and then reused, so the natives that insert, find
// and drop keys all work on one id space per realm. An id from one realm means nothing in another.
CryptoKeyStore& key_store(RealmState& realm) {
  if (!realm.crypto_keys) realm.crypto_keys = std::make_shared<CryptoKeyStore>();
  return *realm.crypto_keys;
}

// The natives here call this after their arguments are converted, so a bad argument is reported
// ahead of a missing key. A null answer means the exception is pending.
KeyRef lookup_key(JSContext* ctx, RealmState& realm, uint32_t id) {
  KeyRef key = key_store(realm).find(id);
  if (!key) throw_error(ctx, "OperationError", "The key is no longer available");
  return key;
}

// Returns a copy because the key reference held here ends with the function; the caller's bytes
// stay usable whatever happens to the store entry. An empty optional means one of the two errors
// was thrown, while a zero-length key is a present but empty value.
std::optional<SecretBytes> secret_key_bytes(JSContext* ctx, RealmState& realm, uint32_t id) {
  KeyRef key = lookup_key(ctx, realm, id);
  if (!key) return std::nullopt;
  const auto* secret = std::get_if<SecretKey>(key.get());
  if (!secret) {
    throw_error(ctx, "InvalidAccessError", "The key is not a secret key");
    return std::nullopt;
  }
  return secret->bytes;
}

std::optional<HashId> parse_hash(JSContext* ctx, std::string_view name) {
  auto hash = hash_by_name(name);
  if (!hash) throw_error(ctx, "NotSupportedError", "Unrecognized hash");
  return hash;
}

std::optional<uint32_t> arg_u32(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  return arg_node(ctx, argc, argv, i);
}

std::optional<bool> arg_flag(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  return arg_bool(ctx, argc, argv, i);
}

std::optional<uint64_t> arg_u64_saturating(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return std::nullopt;
  double t = std::trunc(*d);
  // Written as a negated comparison so that NaN, for which every comparison is false, also lands
  // here. For example 0.9 truncates to 0, and -5 and NaN give 0 as well.
  if (!(t > 0)) return uint64_t{0};
  // The bound is 2^64, which a double holds exactly, whereas UINT64_MAX would round up to it.
  // Converting a double of 2^64 or more to uint64_t is undefined behaviour, so this test, which
  // also catches infinity, has to come before the cast.
  if (t >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(t);
}

JSValue bytes_result(JSContext* ctx, std::string_view bytes) {
  return JS_NewArrayBufferCopy(ctx, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

JSValue bytes_result(JSContext* ctx, const SecretBytes& bytes) {
  return JS_NewArrayBufferCopy(ctx, bytes.data(), bytes.size());
}

// The id goes at index 0 and the private flag at index 1. JS_SetPropertyUint32 takes over the
// value it is given, so the elements need no release here.
JSValue key_pair_result(JSContext* ctx, uint32_t id, bool is_private) {
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return array;
  JS_SetPropertyUint32(ctx, array, 0, JS_NewUint32(ctx, id));
  JS_SetPropertyUint32(ctx, array, 1, JS_NewBool(ctx, is_private));
  return array;
}

bool set_bytes_member(JSContext* ctx, JSValueConst object, const char* name, std::string_view bytes) {
  JSValue array = new_uint8_array(ctx, bytes);
  if (JS_IsException(array)) return false;
  // JS_SetPropertyStr consumes the array even when it fails, so freeing it on the error path would
  // release it twice.
  return JS_SetPropertyStr(ctx, object, name, array) >= 0;
}

namespace {

// digest (hash name, bytes): the name is read first, then the bytes, then
// the name is looked up.
JSValue n_digest(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  // This is a view of the script's bytes, not a copy, so large inputs are hashed in place. It must
  // be used up before control returns to script.
  auto bytes = arg_bytes_view(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  auto hash = parse_hash(ctx, *name);
  if (!hash) return JS_EXCEPTION;
  return bytes_result(ctx, digest(*hash, *bytes));
}

// drop (id): an id not in the store is ignored.
JSValue n_drop(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  key_store(realm).drop(*id);
  return JS_UNDEFINED;
}

// importSecret (bytes): stores the bytes as a secret key and answers its new id. Any length is
// accepted here, zero included; a length that does not suit an algorithm is refused only when the
// key is used, as aes_key does.
JSValue n_import_secret(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto bytes = arg_bytes(ctx, argc, argv, 0);
  if (!bytes) return JS_EXCEPTION;
  uint32_t id = key_store(realm).insert(SecretKey{secret_from(*bytes)});
  // The wipe must follow the insert, since secret_from reads this buffer. It clears the temporary
  // argument copy so that the key material does not linger in freed memory.
  wipe(bytes->data(), bytes->size());
  return JS_NewUint32(ctx, id);
}

// generateSecret (bits): ceil(bits / 8) random bytes, the bits past `bits`
// in the last byte cleared.
JSValue n_generate_secret(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto bits = arg_u32(ctx, argc, argv, 0);
  if (!bits) return JS_EXCEPTION;
  // The sum is done in 64 bits because a u32 near its maximum would wrap: 4294967295 + 7 would
  // become 6 and give no bytes at all.
  SecretBytes bytes((uint64_t{*bits} + 7) / 8);
  // Zero bits give an empty key, for which bytes.back() would be undefined.
  if (!bytes.empty()) {
    rng::os_random({bytes.data(), bytes.size()});
    // The bits kept are the high ones of the last byte. For 13 bits there are 2 bytes and extra is
    // (8 - 5) % 8 = 3, so the low 3 bits are shifted out and come back as zeros. For a multiple of
    // 8 the outer % 8 makes extra 0 and the byte is left alone.
    if (unsigned extra = (8 - *bits % 8) % 8) bytes.back() = uint8_t(bytes.back() >> extra << extra);
  }
  return JS_NewUint32(ctx, key_store(realm).insert(SecretKey{std::move(bytes)}));
}

// info (id): a secret key's length in bits; RSA keys their modulus length
// and public exponent.
JSValue n_info(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  KeyRef key = lookup_key(ctx, realm, *id);
  if (!key) return JS_EXCEPTION;
  const auto* secret = std::get_if<SecretKey>(key.get());
  if (!secret) return asym_info(ctx, *key);
  JSValue out = JS_NewObject(ctx);
  if (JS_IsException(out)) return out;
  // The length is counted from whole stored bytes, so 32 bytes report 256, and a key generated
  // with 13 bits reports 16.
  JS_SetPropertyStr(ctx, out, "length", JS_NewFloat64(ctx, 8.0 * double(secret->bytes.size())));
  return out;
}

// export (id, format): a secret key exports its bytes as "raw".
JSValue n_export(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto format = arg_string(ctx, argc, argv, 1);
  if (!format) return JS_EXCEPTION;
  KeyRef key = lookup_key(ctx, realm, *id);
  if (!key) return JS_EXCEPTION;
  const auto* secret = std::get_if<SecretKey>(key.get());
  // Asymmetric keys get the format unchecked, as the test for "raw" below applies to secret keys
  // alone.
  if (!secret) return asym_export(ctx, *key, *format);
  if (*format != "raw") return throw_error(ctx, "NotSupportedError", "Unsupported export key format for algorithm");
  return bytes_result(ctx, secret->bytes);
}

// jwk (id): a secret key gives { k }.
JSValue n_jwk(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  KeyRef key = lookup_key(ctx, realm, *id);
  if (!key) return JS_EXCEPTION;
  const auto* secret = std::get_if<SecretKey>(key.get());
  if (!secret) return asym_jwk(ctx, *key);
  Value out(ctx, JS_NewObject(ctx));
  // The Value wrapper still owns the object on this path and frees it if the member could not be
  // set; release() gives it up only on success.
  if (out.is_exception() || !set_bytes_member(ctx, out.get(), "k", view(secret->bytes))) return JS_EXCEPTION;
  return out.release();
}

// The four leading arguments that sign and verify have in common. The byte arguments from index 4
// on differ between the two, so each native reads those itself.
struct SignArgs {
  uint32_t id;
  std::string algorithm, hash;
  uint64_t salt_length;
};

// `needed` is the caller's full argument count, 5 for sign and 6 for verify, so a short call fails
// before anything is converted. The salt length is converted for HMAC too, although hmac_tag does
// not use it, so it must be a valid number there as well.
std::optional<SignArgs> sign_args(JSContext* ctx, int argc, JSValueConst* argv, int needed) {
  if (!need_args(ctx, argc, needed)) return std::nullopt;
  auto id = arg_u32(ctx, argc, argv, 0);
  if (!id) return std::nullopt;
  auto algorithm = arg_string(ctx, argc, argv, 1);
  if (!algorithm) return std::nullopt;
  auto hash = arg_string(ctx, argc, argv, 2);
  if (!hash) return std::nullopt;
  auto salt = arg_u64_saturating(ctx, argc, argv, 3);
  if (!salt) return std::nullopt;
  return SignArgs{*id, std::move(*algorithm), std::move(*hash), *salt};
}

// The HMAC tag of a sign or verify call on a secret key, or none after a throw.
std::optional<std::string> hmac_tag(JSContext* ctx, const SecretKey& key, const SignArgs& args,
                                    const std::string& data) {
  // Secret keys carry no algorithm of their own in the store, so the name passed with the call is
  // what is checked. This comes before the hash lookup, so a wrong algorithm is reported ahead of
  // an unknown hash.
  if (args.algorithm != "HMAC") {
    throw_error(ctx, "InvalidAccessError", "key.algorithm does not match that of operation");
    return std::nullopt;
  }
  auto hash = parse_hash(ctx, args.hash);
  if (!hash) return std::nullopt;
  return hmac(*hash, view(key.bytes), data);
}

// sign (id, algorithm, hash, saltLength, data).
JSValue n_sign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto args = sign_args(ctx, argc, argv, 5);
  if (!args) return JS_EXCEPTION;
  auto data = arg_bytes(ctx, argc, argv, 4);
  if (!data) return JS_EXCEPTION;
  KeyRef key = lookup_key(ctx, realm, args->id);
  if (!key) return JS_EXCEPTION;
  const auto* secret = std::get_if<SecretKey>(key.get());
  if (!secret) return asym_sign(ctx, *key, args->algorithm, args->hash, args->salt_length, *data);
  auto tag = hmac_tag(ctx, *secret, *args, *data);
  return tag ? bytes_result(ctx, *tag) : JS_EXCEPTION;
}

// verify (id, algorithm, hash, saltLength, signature, data).
JSValue n_verify(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto args = sign_args(ctx, argc, argv, 6);
  if (!args) return JS_EXCEPTION;
  auto signature = arg_bytes(ctx, argc, argv, 4);
  if (!signature) return JS_EXCEPTION;
  auto data = arg_bytes(ctx, argc, argv, 5);
  if (!data) return JS_EXCEPTION;
  KeyRef key = lookup_key(ctx, realm, args->id);
  if (!key) return JS_EXCEPTION;
  const auto* secret = std::get_if<SecretKey>(key.get());
  if (!secret) return asym_verify(ctx, *key, args->algorithm, args->hash, args->salt_length, *signature, *data);
  auto tag = hmac_tag(ctx, *secret, *args, *data);
  // A signature that does not match is an ordinary false result. Exceptions are kept for bad
  // arguments, a missing key, a wrong algorithm or an unknown hash.
  return tag ? JS_NewBool(ctx, equal_constant_time(*tag, *signature)) : JS_EXCEPTION;
}

// pbkdf2 (id, hash, salt, iterations, byte length).
JSValue n_pbkdf2(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  // Each conversion runs only if the one before it succeeded, and a failure passes down the chain
  // as an empty optional. Testing the last value therefore covers them all, and no later
  // conversion runs over a pending exception. The other natives with this chain rely on the same
  // rule.
  auto name = id ? arg_string(ctx, argc, argv, 1) : std::nullopt;
  auto salt = name ? arg_bytes(ctx, argc, argv, 2) : std::nullopt;
  auto iterations = salt ? arg_u32(ctx, argc, argv, 3) : std::nullopt;
  auto length = iterations ? arg_u32(ctx, argc, argv, 4) : std::nullopt;
  if (!length) return JS_EXCEPTION;
  auto hash = parse_hash(ctx, *name);
  if (!hash) return JS_EXCEPTION;
  auto password = secret_key_bytes(ctx, realm, *id);
  if (!password) return JS_EXCEPTION;
  // Zero iterations are refused only after the hash and the key have been checked, so those errors
  // win when several things are wrong.
  if (*iterations == 0) return throw_error(ctx, "OperationError", "PBKDF2 requires iterations > 0");
  // A derivation of very many iterations stops at the realm's runaway
  // deadline, so the page stays responsive.
  auto out = pbkdf2(*hash, view(*password), *salt, *iterations, *length, [&realm] { return realm.within_time_limit(); });
  if (!out) return throw_error(ctx, "OperationError", "The derivation ran past the page's script time limit");
  return bytes_result(ctx, *out);
}

// hkdf (id, hash, salt, info, byte length).
JSValue n_hkdf(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  auto name = id ? arg_string(ctx, argc, argv, 1) : std::nullopt;
  auto salt = name ? arg_bytes(ctx, argc, argv, 2) : std::nullopt;
  auto info = salt ? arg_bytes(ctx, argc, argv, 3) : std::nullopt;
  auto length = info ? arg_u32(ctx, argc, argv, 4) : std::nullopt;
  if (!length) return JS_EXCEPTION;
  auto hash = parse_hash(ctx, *name);
  if (!hash) return JS_EXCEPTION;
  auto key = secret_key_bytes(ctx, realm, *id);
  if (!key) return JS_EXCEPTION;
  // HKDF numbers its output blocks with a single byte starting at 1, so at most 255 digests can be
  // produced. With SHA-256 that is 255 * 32 = 8160 bytes; 8161 is refused here, before any
  // derivation starts.
  if (*length > 255 * digest_length(*hash)) {
    return throw_error(ctx, "OperationError", "The length provided for HKDF is too large.");
  }
  return bytes_result(ctx, hkdf(*hash, view(*key), *salt, *info, *length));
}

// The AES key schedule of a secret key, or none after a throw.
std::optional<aes::KeySchedule> aes_key(JSContext* ctx, RealmState& realm, uint32_t id) {
  auto key = secret_key_bytes(ctx, realm, id);
  if (!key) return std::nullopt;
  auto schedule = aes::expand_key(view(*key));
  if (!schedule) throw_error(ctx, "OperationError", "");
  return schedule;
}

// For decrypted or unwrapped output: the bytes are copied into the ArrayBuffer first and the
// caller's string is then cleared, which is why it is taken by non-const reference. The wipe also
// happens when making the buffer failed.
JSValue secret_result(JSContext* ctx, std::string& bytes) {
  JSValue out = bytes_result(ctx, bytes);
  wipe(bytes.data(), bytes.size());
  return out;
}

// aesKw (id, wrap, data): RFC 3394 with the default initial value.
JSValue n_aes_kw(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  auto wrap = id ? arg_flag(ctx, argc, argv, 1) : std::nullopt;
  auto data = wrap ? arg_bytes(ctx, argc, argv, 2) : std::nullopt;
  if (!data) return JS_EXCEPTION;
  // The copy is thrown away; the call is made for its errors, so that a missing or non-secret key
  // is reported ahead of a bad data length. aes_key below fetches the bytes again.
  if (!secret_key_bytes(ctx, realm, *id)) return JS_EXCEPTION;
  // RFC 3394 works on at least two 8-byte blocks, and wrapping adds one more. The smallest input
  // is thus 16 bytes to wrap, and the smallest wrapped form, 24 bytes, to unwrap.
  if (data->size() < (*wrap ? 16u : 24u)) return throw_error(ctx, "OperationError", "The provided data is too small");
  if (data->size() % 8 != 0) {
    return throw_error(ctx, "DataError", "The AES-KW input data length is invalid: not a multiple of 8 bytes");
  }
  auto ks = aes_key(ctx, realm, *id);
  if (!ks) return JS_EXCEPTION;
  if (*wrap) {
    std::string out = aes::kw_wrap(*ks, *data);
    // When wrapping, the input is itself key material in the clear, so this copy is cleared. When
    // unwrapping, the input is ciphertext and the output is cleared instead, by secret_result.
    wipe(data->data(), data->size());
    return bytes_result(ctx, out);
  }
  auto out = aes::kw_unwrap(*ks, *data);
  if (!out) return throw_error(ctx, "OperationError", "");
  return secret_result(ctx, *out);
}

// aesCbc (id, encrypt, iv, data): PKCS#7 padding.
JSValue n_aes_cbc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  auto encrypt = id ? arg_flag(ctx, argc, argv, 1) : std::nullopt;
  auto iv = encrypt ? arg_bytes(ctx, argc, argv, 2) : std::nullopt;
  auto data = iv ? arg_bytes_view(ctx, argc, argv, 3) : std::nullopt;
  if (!data) return JS_EXCEPTION;
  if (!secret_key_bytes(ctx, realm, *id)) return JS_EXCEPTION;
  // The iv goes to the cipher as a bare pointer with no length, so its 16 bytes must be assured
  // here.
  if (iv->size() != 16) return throw_error(ctx, "OperationError", "The \"iv\" has an unexpected length -- must be 16 bytes");
  auto ks = aes_key(ctx, realm, *id);
  if (!ks) return JS_EXCEPTION;
  const auto* v = reinterpret_cast<const uint8_t*>(iv->data());
  if (*encrypt) {
    uint8_t* out = nullptr;
    // PKCS#7 always adds between 1 and 16 bytes, so the output size is known beforehand and the
    // cipher can write straight into the buffer: 16 bytes of input need 32, and empty input needs
    // 16.
    JSValue buffer = new_array_buffer_for(ctx, aes::cbc_encrypted_size(data->size()), &out);
    if (!JS_IsException(buffer)) aes::cbc_encrypt_to(*ks, v, *data, out);
    return buffer;
  }
  // Decryption goes through a string because the length of the message is known only once the
  // padding has been read.
  auto out = aes::cbc_decrypt(*ks, v, *data);
  if (!out) return throw_error(ctx, "OperationError", "");
  return secret_result(ctx, *out);
}

// aesCtr (id, counter, length in bits, data): the same both ways.
JSValue n_aes_ctr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  auto counter = id ? arg_bytes(ctx, argc, argv, 1) : std::nullopt;
  auto bits = counter ? arg_u32(ctx, argc, argv, 2) : std::nullopt;
  auto data = bits ? arg_bytes_view(ctx, argc, argv, 3) : std::nullopt;
  if (!data) return JS_EXCEPTION;
  if (!secret_key_bytes(ctx, realm, *id)) return JS_EXCEPTION;
  if (counter->size() != 16) {
    return throw_error(ctx, "OperationError", "The \"counter\" has an unexpected length -- must be 16 bytes");
  }
  // Only the low `bits` bits of the counter block count up, and running past them would reuse
  // keystream. With 8 bits there are 256 distinct blocks, which cover 4096 bytes.
  if (!aes::ctr_fits(*bits, data->size())) {
    return throw_error(ctx, "DataError", "The input is too large for the counter length.");
  }
  auto ks = aes_key(ctx, realm, *id);
  if (!ks) return JS_EXCEPTION;
  // The input and the output are the script's buffers: no copy is made.
  uint8_t* out = nullptr;
  JSValue buffer = new_array_buffer_for(ctx, data->size(), &out);
  // `out` is usable only when the buffer was made; otherwise the exception value itself is
  // returned.
  if (!JS_IsException(buffer)) aes::ctr_apply_to(*ks, reinterpret_cast<const uint8_t*>(counter->data()), *bits, *data, out);
  return buffer;
}

// aesGcm (id, encrypt, iv, additional data, tag bytes, data).
JSValue n_aes_gcm(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 6)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argc, argv, 0);
  auto encrypt = id ? arg_flag(ctx, argc, argv, 1) : std::nullopt;
  auto iv = encrypt ? arg_bytes(ctx, argc, argv, 2) : std::nullopt;
  auto aad = iv ? arg_bytes(ctx, argc, argv, 3) : std::nullopt;
  auto tag = aad ? arg_u32(ctx, argc, argv, 4) : std::nullopt;
  auto data = tag ? arg_bytes_view(ctx, argc, argv, 5) : std::nullopt;
  if (!data) return JS_EXCEPTION;
  // The key is expanded before the tag length and iv are looked at, so key errors take precedence
  // here too.
  auto ks = aes_key(ctx, realm, *id);
  if (!ks) return JS_EXCEPTION;
  // Tags are 1 to 16 bytes and the iv is never empty (GCM has no J0 for it).
  if (*tag < 1 || *tag > 16 || iv->empty()) return throw_error(ctx, "OperationError", "");
  // The input is read where the script's copy holds it and the output
  // written straight into the buffer handed back.
  uint8_t* out = nullptr;
  if (*encrypt) {
    // The result is the ciphertext followed by the tag in one buffer: 20 bytes of data with a
    // 16-byte tag give 36.
    JSValue buffer = new_array_buffer_for(ctx, data->size() + *tag, &out);
    if (!JS_IsException(buffer)) aes::gcm_seal_to(*ks, *iv, *aad, *data, *tag, out);
    return buffer;
  }
  // The tag sits at the end of the input, so shorter data cannot hold one, and the unsigned
  // subtraction below would wrap to a huge size. Data exactly as long as the tag is allowed and
  // stands for an empty message.
  if (data->size() < *tag) return throw_error(ctx, "OperationError", "");
  JSValue buffer = new_array_buffer_for(ctx, data->size() - *tag, &out);
  if (JS_IsException(buffer)) return buffer;
  if (!aes::gcm_open_to(*ks, *iv, *aad, *data, *tag, out)) {
    // On a failed tag check the buffer is released and never handed to script, so unauthenticated
    // plaintext does not get out. The only reference is held here, so leaving out this call would
    // leak it.
    JS_FreeValue(ctx, buffer);
    return throw_error(ctx, "OperationError", "");
  }
  return buffer;
}

// The rows mix natives defined above with those declared in the header for asymmetric keys. The
// array has static storage, so the span from crypto_natives stays valid for the whole run.
constexpr auto kCryptoNatives = std::to_array<NativeSpec>({
    JS_NATIVE("digest", n_digest),
    JS_NATIVE("drop", n_drop),
    JS_NATIVE("importSecret", n_import_secret),
    JS_NATIVE("generateSecret", n_generate_secret),
    JS_NATIVE("generate", n_generate),
    JS_NATIVE("import", n_import),
    JS_NATIVE("importJwk", n_import_jwk),
    JS_NATIVE("publicOf", n_public_of),
    JS_NATIVE("info", n_info),
    JS_NATIVE("export", n_export),
    JS_NATIVE("jwk", n_jwk),
    JS_NATIVE("sign", n_sign),
    JS_NATIVE("verify", n_verify),
    JS_NATIVE("aesGcm", n_aes_gcm),
    JS_NATIVE("aesCbc", n_aes_cbc),
    JS_NATIVE("aesCtr", n_aes_ctr),
    JS_NATIVE("aesKw", n_aes_kw),
    JS_NATIVE("oaep", n_oaep),
    JS_NATIVE("pbkdf2", n_pbkdf2),
    JS_NATIVE("hkdf", n_hkdf),
    JS_NATIVE("agree", n_agree),
});
// Adding or removing a row stops the build until this count is changed; the list in
// natives_crypto.h gives the same count and order and has to be kept in step by hand.
static_assert(kCryptoNatives.size() == 21);

}  // namespace
}  // namespace crypto

std::span<const NativeSpec> crypto_natives() { return crypto::kCryptoNatives; }

// Builds a fresh object with the table's functions on it and passes ownership to the caller. If a
// step fails, the wrapper frees the object and the error comes back as a Result, with a failed
// object creation reported through the text of the engine's exception.
base::Result<JSValue> install_crypto_natives(JSContext* ctx) {
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail(exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), crypto::kCryptoNatives); !ok) return base::fail(ok.error());
  return table.release();
}

}  // namespace js
