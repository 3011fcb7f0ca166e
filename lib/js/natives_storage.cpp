// Web Storage and cookie natives: the realm's local and session areas, and
// the document's script-visible cookie list.
#include <chrono>

#include "js/natives_dom.h"

#include "js/exec.h"

namespace js {
namespace {

// Kind 0 is the local area, any other the session area.
LocalStorage* area(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto kind = arg_node(ctx, argc, argv, 0);
  if (!kind) return nullptr;
  return *kind == 0 ? &realm.local_storage : &realm.session_storage;
}

// Only http and https documents have cookies: any other document (file:,
// data:, about: and the rest) reads the empty text and its assignments are
// dropped before they reach the list or the browser.
bool has_cookies(const RealmState& realm) { return realm.url.scheme == "http" || realm.url.scheme == "https"; }

int64_t unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

JSValue n_st_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  LocalStorage* st = area(ctx, realm, argc, argv);
  if (!st) return JS_EXCEPTION;
  auto key = arg_string(ctx, argc, argv, 1);
  if (!key) return JS_EXCEPTION;
  const std::string* value = st->get(*key);
  return value ? new_string(ctx, *value) : JS_UNDEFINED;
}

JSValue n_st_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  LocalStorage* st = area(ctx, realm, argc, argv);
  if (!st) return JS_EXCEPTION;
  auto key = arg_string(ctx, argc, argv, 1);
  if (!key) return JS_EXCEPTION;
  auto value = arg_string(ctx, argc, argv, 2);
  if (!value) return JS_EXCEPTION;
  return JS_NewBool(ctx, st->set(*key, *value));
}

JSValue n_st_rm(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  LocalStorage* st = area(ctx, realm, argc, argv);
  if (!st) return JS_EXCEPTION;
  auto key = arg_string(ctx, argc, argv, 1);
  if (!key) return JS_EXCEPTION;
  st->remove(*key);
  return JS_UNDEFINED;
}

JSValue n_st_clear(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  LocalStorage* st = area(ctx, realm, argc, argv);
  if (!st) return JS_EXCEPTION;
  st->clear();
  return JS_UNDEFINED;
}

JSValue n_st_keys(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  LocalStorage* st = area(ctx, realm, argc, argv);
  if (!st) return JS_EXCEPTION;
  JSValue list = JS_NewArray(ctx);
  uint32_t i = 0;
  for (const auto& [key, value] : st->entries()) JS_SetPropertyUint32(ctx, list, i++, new_string(ctx, key));
  return list;
}

JSValue n_st_len(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  LocalStorage* st = area(ctx, realm, argc, argv);
  if (!st) return JS_EXCEPTION;
  return JS_NewFloat64(ctx, static_cast<double>(st->length()));
}

JSValue n_st_key(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  LocalStorage* st = area(ctx, realm, argc, argv);
  if (!st) return JS_EXCEPTION;
  auto index = arg_node(ctx, argc, argv, 1);
  if (!index) return JS_EXCEPTION;
  const std::string* key = st->key(*index);
  return key ? new_string(ctx, *key) : JS_UNDEFINED;
}

JSValue n_cookie_get(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  if (!has_cookies(realm)) return new_string(ctx, "");
  return new_string(ctx, cookies::to_text(realm.cookies));
}

JSValue n_cookie_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  if (!has_cookies(realm)) return JS_UNDEFINED;
  cookies::set_from_script(realm.cookies, *text, unix_seconds());
  if (realm.host) realm.host->set_cookie(realm.url, *text);
  return JS_UNDEFINED;
}

}  // namespace js
