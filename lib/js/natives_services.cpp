// The page-service natives of N: hit testing at a point, and the navigation
// requests of location and history (loading a URL in this page, moving in
// the tab's history, replacing the page's URL) and printing.
#include "js/natives_dom.h"
#include "js/natives_window.h"

namespace js {

namespace {

// Both coordinates of a hit test, as 32-bit floats once layout is current.
std::optional<std::pair<float, float>> hit_point(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return std::nullopt;
  auto x = arg_number(ctx, argc, argv, 0);
  if (!x) return std::nullopt;
  auto y = arg_number(ctx, argc, argv, 1);
  if (!y) return std::nullopt;
  flush_for_script(realm, true);
  return std::pair{static_cast<float>(*x), static_cast<float>(*y)};
}

}  // namespace

JSValue n_element_at(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto point = hit_point(ctx, realm, argc, argv);
  if (!point) return JS_EXCEPTION;
  if (!realm.host) return node_value(std::nullopt);
  return node_value(realm.host->element_at(point->first, point->second));
}

JSValue n_elements_at(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto point = hit_point(ctx, realm, argc, argv);
  if (!point) return JS_EXCEPTION;
  JSValue list = JS_NewArray(ctx);
  if (!realm.host) return list;
  uint32_t i = 0;
  for (dom::NodeId id : realm.host->elements_at(point->first, point->second)) {
    JS_SetPropertyUint32(ctx, list, i++, JS_NewUint32(ctx, id));
  }
  return list;
}

// Hands a navigation of this page to the browser; a text that does not
// resolve against the document's base URL is dropped.
JSValue n_navigate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto replace = arg_bool(ctx, argc, argv, 1);
  if (!replace) return JS_EXCEPTION;
  // A followed link's referrer policy (its rel=noreferrer or referrerpolicy).
  net::ReferrerPolicy policy = net::ReferrerPolicy::Empty;
  if (argc > 2 && JS_IsString(argv[2])) {
    auto named = arg_string(ctx, argc, argv, 2);
    if (!named) return JS_EXCEPTION;
    policy = net::parse_referrer_policy(*named).value_or(net::ReferrerPolicy::Empty);
  }
  auto url = realm.document_base().join(well_formed(*text));
  if (url && realm.host && may_navigate(realm, realm.id, *url)) realm.host->navigate(*url, *replace, realm.url, policy);
  return JS_UNDEFINED;
}

// The document's URL changed without a new document (history entries made
// by script, fragment moves): later requests resolve against the new URL,
// and the browser shows it.
JSValue n_url_changed(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto url = net::Url::parse(*text);
  if (!url) return JS_UNDEFINED;
  realm.url = *url;
  if (realm.host) realm.host->url_changed(*url);
  return JS_UNDEFINED;
}

JSValue n_history_go(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto delta = arg_int(ctx, argc, argv, 0);
  if (!delta) return JS_EXCEPTION;
  if (realm.host) realm.host->history_go(*delta);
  return JS_UNDEFINED;
}

JSValue n_print(JSContext*, RealmState& realm, int, JSValueConst*) {
  if (realm.host) realm.host->print();
  return JS_UNDEFINED;
}

}  // namespace js
