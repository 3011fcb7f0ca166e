// The document-fact and inline-script natives of N: the quirks flag and the
// referrer of the realm's document, and running the inline scripts that
// script-inserted script elements carry.
#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {

JSValue n_eval_classic(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto code = arg_string(ctx, argc, argv, 1);
  if (!code) return JS_EXCEPTION;
  auto url = arg_string(ctx, argc, argv, 2);
  if (!url) return JS_EXCEPTION;
  auto sync = arg_bool(ctx, argc, argv, 3);
  if (!sync) return JS_EXCEPTION;
  exec::run_classic(realm, *code, *url, *id, *sync);
  return JS_UNDEFINED;
}

JSValue n_run_module_inline(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto code = arg_string(ctx, argc, argv, 1);
  if (!code) return JS_EXCEPTION;
  net::Url name = realm.url;
  name.fragment = "larkspan-inline-module-" + std::to_string(++realm.inline_module_counter);
  std::string key = name.serialize();
  realm.module_sources[key] = std::move(*code);
  exec::run_module(realm, key, *id);
  return JS_UNDEFINED;
}

JSValue n_quirks(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewBool(ctx, realm.document->borrow()->quirks);
}

JSValue n_referrer(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto url = realm.host ? realm.host->referrer() : std::nullopt;
  return new_string(ctx, url ? url->serialize() : "");
}

}  // namespace js
