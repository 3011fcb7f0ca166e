// Default request fields, request cookies and the multiplexed field list.
#include <algorithm>
#include <array>

#include "net/ascii.h"
#include "net/client.h"
#include "net/ip_host.h"
#include "net/site.h"

namespace net {
namespace {

struct DestinationFields {
  const char* accept;
  const char* dest;
  const char* mode;
};

constexpr std::array<DestinationFields, 10> kDestinations = {{
    {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", "document", "navigate"},
    {"text/css,*/*;q=0.1", "style", "no-cors"},
    {"image/webp,image/png,image/jpeg,image/gif,image/*;q=0.8,*/*;q=0.5", "image", "no-cors"},
    {"*/*", "empty", "cors"},
    {"*/*", "script", "no-cors"},
    {"*/*", "font", "cors"},
    {"application/json,*/*;q=0.5", "json", "cors"},
    {"*/*", "audio", "no-cors"},
    {"*/*", "video", "no-cors"},
    {"*/*", "track", "cors"},
}};

bool has_field(const Headers& headers, std::string_view name) { return find_header(headers, name).has_value(); }

// Fields only the connection itself may set, and fields that could split the head.
bool is_forbidden_caller_field(const std::pair<std::string, std::string>& field) {
  const auto& [name, value] = field;
  if (name.empty()) return true;
  for (const char* reserved : {"te", "host", "upgrade", "keep-alive", "connection", "content-length",
                               "transfer-encoding"}) {
    if (equals_ignoring_ascii_case(name, reserved)) return true;
  }
  auto has_any = [](std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
  };
  return has_any(name, std::string_view(":\0\r\n", 4)) || has_any(value, std::string_view("\0\r\n", 3));
}

// A first-party site other than the request host's own keeps cookies out,
// as does a third party's context.
bool cookies_allowed(const Request& request) {
  if (!request.credentials || request.third_party) return false;
  return !request.first_party_site ||
         same_site(*request.first_party_site, registrable_domain(request.url.host));
}

// A blob: URL (a blob: worker's own) stands for the origin that made it.
Url initiator_url(Url from) {
  if (from.scheme == "blob") {
    if (auto inner = Url::parse(from.path); inner && inner->origin_string()) return std::move(*inner);
  }
  return from;
}

bool from_opaque_origin(const Request& request) { return request.initiator_origin == "null"; }

// The page a request is measured against on every hop: its referrer, or,
// once a redirect's policy has cut what Referer tells, the page's origin
// (the URL that redirected for a request that names none).
std::optional<Url> initiator_page(const Request& request) {
  if (request.referrer) return initiator_url(*request.referrer);
  if (request.earlier_hops.empty()) return std::nullopt;
  if (request.initiator_origin) return Url::parse(*request.initiator_origin);
  return request.earlier_hops.back();
}

// How `to` stands to the page at `from`, the worst last.
enum class FetchSite : uint8_t { SameOrigin, SameSite, CrossSite };

FetchSite fetch_site_of(const Url& from, const Url& to) {
  if (origin_text(from) == origin_text(to)) return FetchSite::SameOrigin;
  if (same_site(registrable_domain(from.host), registrable_domain(to.host))) return FetchSite::SameSite;
  return FetchSite::CrossSite;
}

// The worst of how the request's URL and every URL that redirected it
// stand to the page that made it: another site's request stays cross-site
// when its target redirects it within its own origin, and a request that
// passed through another site stays cross-site when it is sent back. A
// request no page made (typed, bookmarked) tells "none" on every hop.
std::string fetch_site(const Request& request) {
  if (from_opaque_origin(request)) return "cross-site";
  const std::optional<Url> from = initiator_page(request);
  if (!from) return "none";
  FetchSite site = fetch_site_of(*from, request.url);
  for (const Url& hop : request.earlier_hops) site = std::max(site, fetch_site_of(*from, hop));
  switch (site) {
    case FetchSite::SameOrigin: return "same-origin";
    case FetchSite::SameSite: return "same-site";
    case FetchSite::CrossSite: break;
  }
  return "cross-site";
}

// Sites as cookies tell them apart: the scheme counts, so http:// and
// https:// of one domain are two sites.
bool other_site(const std::optional<Url>& from, const Url& to) {
  if (!from) return false;
  Url initiator = initiator_url(*from);
  return initiator.scheme != to.scheme ||
         !same_site(registrable_domain(initiator.host), registrable_domain(to.host));
}

// Whether a redirect chain passed through a site other than the request's
// own: any earlier hop of another site counts, not only the last.
bool hop_of_other_site(const Request& request) {
  return std::any_of(request.earlier_hops.begin(), request.earlier_hops.end(),
                     [&](const Url& hop) { return other_site(hop, request.url); });
}

// The request's standing for SameSite cookies: another site's page (the
// referrer, or its origin once a redirect has cut the referrer) or a
// redirect chain through another site makes it cross-site; a request
// without either is the user's own (typed, bookmarked).
SameSiteContext same_site_context(const Request& request) {
  if (!from_opaque_origin(request) && !other_site(initiator_page(request), request.url) &&
      !hop_of_other_site(request)) {
    return SameSiteContext::SameSite;
  }
  bool top_level = request.destination == kDocument && !request.first_party_site;
  return top_level && is_safe_method(request) ? SameSiteContext::CrossSiteTopLevelSafe : SameSiteContext::CrossSite;
}

std::optional<std::string> referer(const Request& request) {
  if (!request.referrer || from_opaque_origin(request)) return std::nullopt;
  return referer_for(request.referrer_policy, *request.referrer, request.url);
}

}  // namespace

std::string origin_text(const Url& url) {
  std::string text = url.scheme + "://" + ip_host::comparable(url.host);
  if (url.port) text += ":" + std::to_string(*url.port);
  return text;
}

Headers build_request_headers(NetClient& client, const Request& request) {
  const auto& table = kDestinations[request.destination < kDestinations.size() ? request.destination : kOther];
  Headers out;
  auto add = [&](const char* name, std::string value) {
    if (!has_field(request.headers, name)) out.emplace_back(name, std::move(value));
  };
  add("User-Agent", client.user_agent);
  add("Accept", table.accept);
  add("Accept-Language", "en-US,en;q=0.9");
  add("Accept-Encoding", "gzip, deflate, br");
  add("Sec-Fetch-Site", fetch_site(request));
  add("Sec-Fetch-Mode", request.same_origin_only ? "same-origin"
                        : request.no_cors        ? "no-cors"
                        : request.origin || request.cors_on_redirect ? "cors"
                                                                     : table.mode);
  add("Sec-Fetch-Dest", table.dest);
  if (request.destination == kDocument) {
    if (!request.referrer && request.earlier_hops.empty()) add("Sec-Fetch-User", "?1");
    add("Upgrade-Insecure-Requests", "1");
  }
  // A no-cors GET or HEAD goes as any subresource does, without Origin; a
  // CORS request to the page's own origin tells it beyond GET and HEAD, an
  // element's on every method.
  if (request.origin && !(request.no_cors && is_safe_method(request))) {
    add("Origin", *request.origin);
  } else if (!request.origin && request.cors_on_redirect &&
             (request.origin_on_every_method || !is_safe_method(request))) {
    add("Origin", request.cors_on_redirect->origin);
  } else if (!request.origin && !request.cors_on_redirect && request.initiator_origin && !is_safe_method(request)) {
    add("Origin", *request.initiator_origin);
  }
  if (client.gpc) add("Sec-GPC", "1");
  if (auto value = referer(request)) add("Referer", *value);
  if (cookies_allowed(request)) {
    if (auto cookies = client.cookie_jar.cookie_header(request.url, true, same_site_context(request))) {
      add("Cookie", *cookies);
    }
  }
  for (const auto& field : request.headers) {
    if (!is_forbidden_caller_field(field)) out.push_back(field);
  }
  if (request.body) out.emplace_back("Content-Length", std::to_string(request.body->size()));
  return out;
}

void store_response_cookies(NetClient& client, const Request& request, const Headers& response_headers) {
  if (!cookies_allowed(request)) return;
  // A top-level navigation keeps what it is answered, a cross-site POST's
  // too (a sign-in form posted back by another site's page).
  const bool top_level = request.destination == kDocument && !request.first_party_site;
  const SameSiteContext context = top_level ? SameSiteContext::SameSite : same_site_context(request);
  for (const auto& [name, value] : response_headers) {
    if (equals_ignoring_ascii_case(name, "set-cookie")) client.cookie_jar.set_cookie(request.url, value, false, context);
  }
}

Headers multiplexed_header_list(NetClient& client, const Request& request) {
  std::string authority = request.url.host;
  if (request.url.port) authority += ":" + std::to_string(*request.url.port);
  Headers out = {{":method", std::string(method_of(request))},
                 {":scheme", request.url.scheme},
                 {":authority", authority},
                 {":path", request.url.request_target()}};
  for (auto [field, value] : build_request_headers(client, request)) {
    std::string name = lower_ascii(field);
    if (name == "host" || name == "upgrade" || name == "connection" || name == "keep-alive" ||
        name == "proxy-connection" || name == "transfer-encoding") {
      continue;
    }
    if (name == "te" && !equals_ignoring_ascii_case(value, "trailers")) continue;
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

}  // namespace net
