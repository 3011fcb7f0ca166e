/*
 * Chooses the URL that speaks for a realm, checks requests from it for mixed content, and logs
 * whatever message results.
 */
#include "js/secure_context.h"

namespace js {

bool document_trustworthy(const net::Url& url) {
  if (url.scheme == "data") return false;
  return net::is_potentially_trustworthy(url);
}

net::Url requesting_url(const RealmState& realm) {
  // An origin starting with "null" names no creator to parse, so the realm's own URL is used.
  if (realm.url.scheme == "about" && !realm.origin.starts_with("null")) {
    if (auto creator = net::Url::parse(realm.origin)) return *creator;
  }
  if (realm.url.scheme == "blob") {
    if (auto inner = net::Url::parse(realm.url.path)) return *inner;
  }
  return realm.url;
}

net::mixed::Decision mixed_content(RealmState& realm, const net::Url& target, net::mixed::Kind kind) {
  net::mixed::Decision d = net::mixed::check(requesting_url(realm), target, kind);
  if (!d.message.empty()) realm.log(d.action == net::mixed::Decision::Block ? 3 : 2, d.message);
  return d;
}

std::optional<std::string> mixed_refusal(RealmState& realm, const net::Url& target, net::mixed::Kind kind) {
  net::mixed::Decision d = mixed_content(realm, target, kind);
  // A request may be logged and still go ahead, so none here does not mean nothing was logged.
  if (d.action != net::mixed::Decision::Block) return std::nullopt;
  return std::move(d.message);
}

}  // namespace js
