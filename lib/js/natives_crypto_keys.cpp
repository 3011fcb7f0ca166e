// The natives of asymmetric keys (EC, Ed25519, X25519, RSA): generation,
// import, the public half, OAEP, key agreement, and the asymmetric cases of
// info, export, jwk, sign and verify. This build has no asymmetric key
// material yet: each of them refuses with NotSupportedError once its
// arguments are converted and its key is looked up.
#include "js/natives_crypto.h"

namespace js::crypto {
namespace {

constexpr std::string_view kUnbuilt = "Asymmetric keys are not supported in this build";

// Converts the leading key id and looks the key up; null after a throw.
KeyRef leading_key(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_u32(ctx, argc, argv, 0);
  return id ? lookup_key(ctx, realm, *id) : nullptr;
}

}  // namespace

JSValue n_generate(JSContext* ctx, RealmState&, int argc, JSValueConst*) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

JSValue n_import(JSContext* ctx, RealmState&, int argc, JSValueConst*) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

JSValue n_import_jwk(JSContext* ctx, RealmState&, int argc, JSValueConst*) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

JSValue n_public_of(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  KeyRef key = leading_key(ctx, realm, argc, argv);
  if (!key) return JS_EXCEPTION;
  if (std::holds_alternative<SecretKey>(*key)) {
    return throw_error(ctx, "NotSupportedError", "The key is not an asymmetric key");
  }
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

JSValue n_oaep(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  if (!leading_key(ctx, realm, argc, argv)) return JS_EXCEPTION;
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

JSValue n_agree(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!leading_key(ctx, realm, argc, argv)) return JS_EXCEPTION;
  return throw_error(ctx, "OperationError", "");
}

JSValue asym_info(JSContext* ctx, const KeyMaterial&) { return throw_error(ctx, "NotSupportedError", kUnbuilt); }

JSValue asym_export(JSContext* ctx, const KeyMaterial&, const std::string&) {
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

JSValue asym_jwk(JSContext* ctx, const KeyMaterial&) { return throw_error(ctx, "NotSupportedError", kUnbuilt); }

JSValue asym_sign(JSContext* ctx, const KeyMaterial&, const std::string&, const std::string&, uint64_t,
                  const std::string&) {
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

JSValue asym_verify(JSContext* ctx, const KeyMaterial&, const std::string&, const std::string&, uint64_t,
                    const std::string&, const std::string&) {
  return throw_error(ctx, "NotSupportedError", kUnbuilt);
}

}  // namespace js::crypto
