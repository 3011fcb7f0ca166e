// Web Storage and cookie natives: the realm's local and session areas, and
// document.cookie as a view of the browser's cookie jar.
#include "js/natives_dom.h"

#include "js/exec.h"
#include "js/frames.h"

namespace js {
namespace {

// A document with an opaque origin (sandboxed without allow-same-origin, or
// a data: document) has no site of its own, so it gets neither the embedding
// site's cookies nor any Web Storage: else every such document of every site
// would share one "null" area. The reason the error tells, or null.
const char* opaque_reason(const RealmState& realm, bool cookies) {
  if (frames::script_origin(realm.origin) != "null") return nullptr;
  if (realm.sandboxed) return "The document is sandboxed and lacks the 'allow-same-origin' flag.";
  if (realm.url.scheme != "data") return nullptr;
  return cookies ? "Cookies are disabled inside 'data:' URLs." : "Storage is disabled inside 'data:' URLs.";
}

// Kind 0 is the local area, any other the session area; none after a throw.
LocalStorage* area(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto kind = arg_node(ctx, argc, argv, 0);
  if (!kind) return nullptr;
  if (const char* reason = opaque_reason(realm, false)) {
    const char* name = *kind == 0 ? "localStorage" : "sessionStorage";
    throw_dom(ctx, "SecurityError", std::string("Failed to read the '") + name + "' property from 'Window': " + reason);
    return nullptr;
  }
  if (*kind == 0) return realm.local_storage.get();
  if (!realm.session_storage) {
    // An opaque origin's name ("null#N") counts again in every page, so its
    // area is the realm's own, never one the tab's session keeps.
    realm.session_storage = frames::script_origin(realm.origin) == "null"
                                ? std::make_shared<LocalStorage>()
                                : realm.stack->session_areas->area(realm.storage_key);
  }
  return realm.session_storage.get();
}

// Only http and https documents have cookies: any other document (file:,
// data:, about: and the rest) reads the empty text and its assignments are
// dropped before they reach the list or the browser.
bool http_scheme(const net::Url& url) { return url.scheme == "http" || url.scheme == "https"; }

// The URL whose cookies the document reads and writes: its own when it came
// over HTTP; for an about:blank or about:srcdoc document, the URL of the
// nearest window above it that is not one, when they share an origin.
std::optional<net::Url> cookie_url(RealmState& realm) {
  if (http_scheme(realm.url)) return realm.url;
  if (realm.url.scheme != "about" || !realm.stack) return std::nullopt;
  RealmStack& table = *realm.stack;
  uint32_t id = realm.id;
  for (size_t guard = 0; guard < 1000; ++guard) {
    auto parent = frames::parent_of(table, id);
    if (!parent) return std::nullopt;
    auto above = frames::lookup(table, *parent);
    if (!above || above->origin != realm.origin) return std::nullopt;
    if (above->url.scheme != "about") return http_scheme(above->url) ? std::optional(above->url) : std::nullopt;
    id = *parent;
  }
  return std::nullopt;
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

// Every read asks the jar, so the page sees what its own responses set and
// what the jar kept of its assignments, under the jar's rules and limits.
JSValue n_cookie_get(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  if (const char* reason = opaque_reason(realm, true)) {
    return throw_dom(ctx, "SecurityError", std::string("Failed to read the 'cookie' property from 'Document': ") + reason);
  }
  auto url = cookie_url(realm);
  if (!url || !realm.host) return new_string(ctx, "");
  return new_string(ctx, realm.host->cookies(*url));
}

JSValue n_cookie_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  if (const char* reason = opaque_reason(realm, true)) {
    return throw_dom(ctx, "SecurityError", std::string("Failed to set the 'cookie' property on 'Document': ") + reason);
  }
  auto url = cookie_url(realm);
  if (url && realm.host) realm.host->set_cookie(*url, *text);
  return JS_UNDEFINED;
}

}  // namespace js
