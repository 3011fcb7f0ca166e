// The Web cryptography natives, a table of their own handed to the crypto
// module. Digests are computed here. This build keeps no key material: the
// natives that would make a key refuse with NotSupportedError, and those
// given a key id find none, as for a key that is no longer available.
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <array>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {
namespace {

JSValue new_array_buffer(JSContext* ctx, const uint8_t* data, size_t size) {
  return JS_NewArrayBufferCopy(ctx, data, size);
}

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, size_t, const uint8_t*),
          void (*Digest)(Ctx*, size_t, uint8_t*), size_t Size>
JSValue digest_with(JSContext* ctx, const std::string& bytes) {
  Ctx state;
  Init(&state);
  Update(&state, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  std::array<uint8_t, Size> out{};
  Digest(&state, out.size(), out.data());
  return new_array_buffer(ctx, out.data(), out.size());
}

// digest (hash name, bytes): the hash names are the four canonical ones.
JSValue n_digest(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  auto bytes = arg_bytes(ctx, argc, argv, 1);
  if (!bytes) return JS_EXCEPTION;
  if (*name == "SHA-1") {
    return digest_with<sha1_ctx, sha1_init, sha1_update, sha1_digest, SHA1_DIGEST_SIZE>(ctx, *bytes);
  }
  if (*name == "SHA-256") {
    return digest_with<sha256_ctx, sha256_init, sha256_update, sha256_digest, SHA256_DIGEST_SIZE>(ctx, *bytes);
  }
  if (*name == "SHA-384") {
    return digest_with<sha512_ctx, sha384_init, sha512_update, sha384_digest, SHA384_DIGEST_SIZE>(ctx, *bytes);
  }
  if (*name == "SHA-512") {
    return digest_with<sha512_ctx, sha512_init, sha512_update, sha512_digest, SHA512_DIGEST_SIZE>(ctx, *bytes);
  }
  return throw_dom(ctx, "NotSupportedError", "Unrecognized hash");
}

// Removing a key that is not in the store changes nothing.
JSValue n_drop(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!arg_number(ctx, argc, argv, 0)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

JSValue n_no_key_material(JSContext* ctx, RealmState&, int argc, JSValueConst*) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  return throw_dom(ctx, "NotSupportedError", "Key material is not supported in this build");
}

// Natives whose first argument is a key id: the store holds no keys.
JSValue n_unknown_key(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!arg_number(ctx, argc, argv, 0)) return JS_EXCEPTION;
  return throw_dom(ctx, "OperationError", "The key is no longer available");
}

constexpr auto kCryptoNatives = std::to_array<NativeSpec>({
    JS_NATIVE("digest", n_digest),
    JS_NATIVE("drop", n_drop),
    JS_NATIVE("importSecret", n_no_key_material),
    JS_NATIVE("generateSecret", n_no_key_material),
    JS_NATIVE("generate", n_no_key_material),
    JS_NATIVE("import", n_no_key_material),
    JS_NATIVE("importJwk", n_no_key_material),
    JS_NATIVE("publicOf", n_unknown_key),
    JS_NATIVE("info", n_unknown_key),
    JS_NATIVE("export", n_unknown_key),
    JS_NATIVE("jwk", n_unknown_key),
    JS_NATIVE("sign", n_unknown_key),
    JS_NATIVE("verify", n_unknown_key),
    JS_NATIVE("aesGcm", n_unknown_key),
    JS_NATIVE("aesCbc", n_unknown_key),
    JS_NATIVE("aesCtr", n_unknown_key),
    JS_NATIVE("aesKw", n_unknown_key),
    JS_NATIVE("oaep", n_unknown_key),
    JS_NATIVE("pbkdf2", n_unknown_key),
    JS_NATIVE("hkdf", n_unknown_key),
    JS_NATIVE("agree", n_unknown_key),
});
static_assert(kCryptoNatives.size() == 21);

}  // namespace

std::span<const NativeSpec> crypto_natives() { return kCryptoNatives; }

base::Result<void> install_crypto_natives(JSContext* ctx) {
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail("crypto.js: " + exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), kCryptoNatives); !ok) return base::fail("crypto.js: " + ok.error());
  auto init = modules::load_builtin(ctx, "larkspan:crypto.js");
  if (!init) return base::fail("crypto.js: " + init.error());
  JSValueConst args[] = {table.get()};
  Value result(ctx, JS_Call(ctx, init->get(), JS_UNDEFINED, 1, args));
  if (result.is_exception()) return base::fail("crypto.js: " + exec::exception_text(ctx));
  return {};
}

}  // namespace js
