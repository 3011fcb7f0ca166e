// JSON Web Keys from arbitrary text through crypto.subtle.importKey, for the
// secret and asymmetric algorithms: the member checks, the base64url reader
// and the key natives. No input may crash or hang, and a key that imports
// exports as a JWK that imports again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "js/fake_host.h"

namespace {

constexpr std::string_view kRunner = R"JS(
var ALGS = [
  [{name: 'AES-GCM'}, ['encrypt']], [{name: 'AES-KW'}, ['wrapKey']], [{name: 'HMAC', hash: 'SHA-256'}, ['sign']],
  [{name: 'ECDSA', namedCurve: 'P-256'}, ['verify']], [{name: 'ECDH', namedCurve: 'P-384'}, []],
  [{name: 'Ed25519'}, ['verify']], [{name: 'X25519'}, []], [{name: 'RSA-PSS', hash: 'SHA-256'}, ['verify']],
  [{name: 'RSA-OAEP', hash: 'SHA-1'}, ['encrypt']],
];
var outcome = '';
function importOne(which, text) {
  let jwk;
  try { jwk = JSON.parse(text); } catch (_) { outcome = 'not json'; return; }
  if (jwk === null || typeof jwk !== 'object') { outcome = 'not an object'; return; }
  const [alg, usages] = ALGS[which % ALGS.length];
  const list = jwk.d !== undefined && usages[0] === 'verify' ? ['sign'] : usages;
  outcome = 'pending';
  crypto.subtle.importKey('jwk', jwk, alg, true, list)
    .then(k => crypto.subtle.exportKey('jwk', k).then(j => crypto.subtle.importKey('jwk', j, alg, true, list))
      .then(() => { outcome = 'round trip'; }, e => { outcome = 'lost ' + e; }),
      () => { outcome = 'refused'; });
}
)JS";

js_test::Page& page() {
  static auto* p = [] {
    auto* made = new js_test::Page("<!doctype html>");
    made->run(kRunner);
    return made;
  }();
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  js_test::Page& p = page();
  JSContext* ctx = p.engine->realm().context;
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  JS_SetPropertyStr(ctx, global.get(), "INPUT", JS_NewStringLen(ctx, text.data(), text.size()));
  p.run("importOne(" + std::to_string(data[0]) + ", INPUT)");
  for (int i = 0; i < 20 && p.eval("outcome") == "pending"; ++i) p.engine->pump(false);
  const std::string outcome = p.eval("outcome");
  // A key this realm made must come back from its own export.
  if (outcome.rfind("lost", 0) == 0 || outcome == "pending") std::abort();
  return 0;
}
