// URL natives: parsing and resolving for the URL classes and the page's own
// address, handed to scripts as a flat array of eleven component texts.
#include "js/natives_dom.h"

#include "base/utf.h"
#include "js/exec.h"
#include "net/ip_host.h"

namespace js {
namespace {

// href, protocol, username, password, host, hostname, port, pathname,
// search, hash, origin.
JSValue url_parts(JSContext* ctx, const net::Url& url) {
  std::string port = url.port ? std::to_string(*url.port) : std::string();
  std::string host = url.host + (url.port ? ":" + port : std::string());
  // URLs without an origin of their own (data:, about:, other schemes) have
  // the opaque origin, whose text is "null".
  std::string origin = url.origin_string().value_or("null");
  const std::string parts[] = {
      url.serialize(), url.scheme + ":", url.username, url.password, host, url.host, port, url.path,
      url.query ? "?" + *url.query : std::string(), url.fragment ? "#" + *url.fragment : std::string(), origin,
  };
  JSValue list = JS_NewArray(ctx);
  uint32_t i = 0;
  for (const std::string& part : parts) JS_SetPropertyUint32(ctx, list, i++, new_string(ctx, part));
  return list;
}

bool special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The URL as scripts see it: an IPv6 literal host (of any scheme) and a
// special scheme's IPv4 host in their canonical text; none when such a host
// is no address, unless `keep_unparsed` (the address of a document the
// browser has loaded keeps its host as it was loaded).
std::optional<net::Url> script_url(std::optional<net::Url> url, bool keep_unparsed = false) {
  if (!url || !(special_scheme(url->scheme) || url->host.starts_with('['))) return url;
  auto host = net::ip_host::canonical(url->host);
  if (!host) return keep_unparsed ? url : std::nullopt;
  url->host = std::move(*host);
  return url;
}

}  // namespace

// Lone surrogates reach natives in the engine's generalised UTF-8; URL text
// holds them as U+FFFD.
namespace {
std::string url_text(const std::string& text) { return well_formed(text); }
}  // namespace

JSValue n_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto input = arg_string(ctx, argc, argv, 0);
  if (!input) return JS_EXCEPTION;
  *input = url_text(*input);
  if (argc > 1 && !JS_IsUndefined(argv[1])) {
    auto base_text = arg_string(ctx, argc, argv, 1);
    if (!base_text) return JS_EXCEPTION;
    auto base = script_url(net::Url::parse(url_text(*base_text)));
    if (!base) return JS_UNDEFINED;
    auto joined = script_url(base->join(*input));
    return joined ? url_parts(ctx, *joined) : JS_UNDEFINED;
  }
  auto url = script_url(net::Url::parse(*input), *input == realm.url.serialize());
  return url ? url_parts(ctx, *url) : JS_UNDEFINED;
}

// A document that never had a base element, which its count tells, is
// not walked.
net::Url RealmState::document_base() const {
  const net::Url& fallback = fallback_base ? *fallback_base : url;
  auto doc = document->borrow();
  if (doc->elements_created_named("base") == 0) return fallback;
  for (auto n = doc->node(0).first_child; n; n = doc->next_in_tree_order(*n, 0)) {
    const dom::ElementData* e = doc->element(*n);
    if (!e || e->name != "base") continue;
    auto href = e->get_attribute("href");
    if (!href) continue;
    auto joined = fallback.join(well_formed(std::string(*href)));
    if (!joined) return fallback;
    if (content_security && net::csp::check_url(*content_security, "base-uri", *joined, url)) {
      return fallback;
    }
    return *joined;
  }
  return fallback;
}

JSValue n_resolve(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto reference = arg_string(ctx, argc, argv, 0);
  if (!reference) return JS_EXCEPTION;
  const net::Url base = realm.document_base();
  auto joined = base.join(url_text(*reference));
  joined = script_url(std::move(joined), joined && joined->host == base.host);
  return joined ? new_string(ctx, joined->serialize()) : JS_UNDEFINED;
}

JSValue n_base_url(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return new_string(ctx, realm.document_base().serialize());
}

}  // namespace js
