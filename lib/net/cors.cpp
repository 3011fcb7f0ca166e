/*
 * Decides when a cross-origin load must ask for, and is granted, permission through response
 * fields. Before sending, a CORS mode taken from a crossorigin attribute is written onto the
 * request, and needs_preflight and preflight_of work out whether an asking request goes first and
 * what it contains. Afterwards the answer is judged: preflight_allows for that asking request,
 * may_follow_redirect for a hop, cors_allows_origin and resource_policy_refuses for the response
 * itself. Nothing is kept between calls; the parts agree through the request's fields, chiefly
 * `origin`, `cors_on_redirect` and `credentials`. Single-valued fields are read through
 * cors_field, comma-separated lists through listed_items.
 */
#include "net/cors.h"

#include <algorithm>

#include "net/headers.h"
#include "net/site.h"

namespace net {

// Gives the trimmed value of a field that occurs exactly once. A repeated field reads as absent,
// so two Access-Control-Allow-Origin fields grant nothing even when both say "*". The view points
// into `headers`, which must outlive it.
std::optional<std::string_view> cors_field(const Headers& headers, std::string_view name) {
  std::optional<std::string_view> found;
  for (const auto& [field, value] : headers) {
    if (!equals_ignoring_ascii_case(field, name)) continue;
    if (found) return std::nullopt;
    found = trim_white_space(value);
  }
  return found;
}

CorsMode cors_mode_of_attribute(std::optional<std::string_view> value) {
  if (!value) return CorsMode::None;
  // An attribute that is present but empty or unrecognised still turns CORS on, without
  // credentials.
  return equals_ignoring_ascii_case(*value, "use-credentials") ? CorsMode::Credentials : CorsMode::Anonymous;
}

// Module scripts are fetched with CORS even without the attribute; classic scripts only when it is
// present.
CorsMode script_cors_mode(std::optional<std::string_view> crossorigin, bool module) {
  if (module && !crossorigin) return CorsMode::Anonymous;
  return cors_mode_of_attribute(crossorigin);
}

void apply_cors_mode(Request& request, const Url& page, CorsMode mode) {
  if (mode == CorsMode::None) return;
  auto own = page.origin_string();
  // A page without an origin never counts as same-origin here, so its request goes on to carry
  // "null".
  if (own && own == request.url.origin_string()) {
    // A same-origin request leaves `origin` unset, which keeps needs_preflight false, and stores
    // the mode for use should a redirect need it.
    request.cors_on_redirect = Request::CorsOnRedirect{*own, mode == CorsMode::Credentials};
    request.origin_on_every_method = true;
    return;
  }
  // A page without an origin of its own (data:, about:) is sent as "null".
  request.origin = own.value_or("null");
  request.credentials = mode == CorsMode::Credentials;
}

// Makes the request act for an origin that equals no other. A CORS mode held back for a redirect
// takes effect at once, since the request is no longer same-origin with anything; its credentials
// flag must be copied before the reset discards it.
void make_opaque_initiator(Request& request) {
  request.initiator_origin = "null";
  if (request.origin) request.origin = "null";
  if (!request.cors_on_redirect) return;
  request.origin = "null";
  request.credentials = request.cors_on_redirect->credentials;
  request.cors_on_redirect.reset();
  request.origin_on_every_method = false;
}

std::optional<std::string> resource_policy_initiator(const Request& request) {
  if (!request.initiator_origin || request.destination == kDocument || request.is_preflight) return std::nullopt;
  // A request counts as no-cors when flagged so, or when nothing marks it as CORS (now or after a
  // redirect) or as same-origin only.
  const bool no_cors = request.no_cors || (!request.origin && !request.cors_on_redirect && !request.same_origin_only);
  return no_cors ? request.initiator_origin : std::nullopt;
}

bool resource_policy_refuses(const std::string& initiator, const Response& response) {
  auto value = cors_field(response.headers, "cross-origin-resource-policy");
  if (!value) return false;
  const std::optional<std::string> answered = response.url.origin_string();
  // An answer whose URL has no origin compares unequal to the initiator and is refused.
  if (*value == "same-origin") return answered != initiator;
  if (*value != "same-site") return false;
  auto page = Url::parse(initiator);
  // Without a parsable initiator or an origin for the answer no common site can be shown, so
  // "same-site" refuses.
  if (!page || !answered) return true;
  // An http page does not get an https answer kept to its site.
  if (page->scheme != "https" && response.url.scheme == "https") return true;
  return !same_site(registrable_domain(page->host), registrable_domain(response.url.host));
}

// True only if the final URL and every redirect hop share `origin`: a chain that leaves the origin
// and comes back fails. A data: answer passes whatever the origin, and a missing origin matches no
// other URL.
bool same_origin_answer(const std::optional<std::string>& origin, const Response& response) {
  if (response.url.scheme == "data") return true;
  auto own = [&origin](const Url& url) {
    auto other = url.origin_string();
    return origin && other && *origin == *other;
  };
  return own(response.url) && std::ranges::all_of(response.redirects, own);
}

bool cors_allows(const Url& page, const Response& response, CorsMode mode) {
  return cors_allows_origin(page.origin_string(), response, mode);
}

bool cors_allows_origin(const std::optional<std::string>& own, const Response& response, CorsMode mode) {
  if (same_origin_answer(own, response)) return true;
  auto value = cors_field(response.headers, "access-control-allow-origin");
  if (!value) return false;
  // Without credentials either "*" or the page's own origin will do. The credentials branch below
  // never accepts "*" and also needs Access-Control-Allow-Credentials to be exactly "true", in
  // lower case.
  if (mode != CorsMode::Credentials) return *value == "*" || *value == own.value_or("null");
  auto with_cookies = cors_field(response.headers, "access-control-allow-credentials");
  return *value == own.value_or("null") && with_cookies == "true";
}

namespace {

constexpr size_t kMaxSafelistedValue = 128, kMaxSafelistedTotal = 1024;

// Takes unsigned char so that bytes from 0x80 up do not turn negative and fall under the
// control-character test; they pass, as does tab.
bool unsafe_byte(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F || std::string_view("\"():<>?@[\\]{}").find(c) != std::string_view::npos;
}

bool language_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view(" *,-.;=").find(c) != std::string_view::npos;
}

bool all_digits(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// "bytes=" with a first position, a last one or both (first <= last).
bool simple_range(std::string_view value) {
  if (!value.starts_with("bytes=")) return false;
  value.remove_prefix(6);
  size_t dash = value.find('-');
  if (dash == std::string_view::npos) return false;
  std::string_view first = value.substr(0, dash), last = value.substr(dash + 1);
  if (!all_digits(first) || !all_digits(last) || (first.empty() && last.empty())) return false;
  // An open end such as "bytes=500-" or "bytes=-500" has no order to check.
  if (first.empty() || last.empty()) return true;
  // Positions are compared as text, so no length of digits can overflow. With leading zeros gone
  // the shorter number is the smaller: "007-10" becomes "7" and "10", 1 digit against 2, and
  // passes, though "7" sorts after "10" as text.
  auto a = first.find_first_not_of('0'), b = last.find_first_not_of('0');
  first = a == std::string_view::npos ? "0" : first.substr(a);
  last = b == std::string_view::npos ? "0" : last.substr(b);
  return first.size() < last.size() || (first.size() == last.size() && first <= last);
}

// Whether a field (its name lower-cased) is one a CORS request may carry
// anywhere, going by its name and value alone.
bool safelisted_field(std::string_view name, std::string_view value) {
  if (value.size() > kMaxSafelistedValue) return false;
  if (name == "accept") return std::ranges::none_of(value, [](char c) { return unsafe_byte(c); });
  if (name == "accept-language" || name == "content-language") {
    return std::ranges::all_of(value, [](char c) { return language_byte(c); });
  }
  if (name == "content-type") {
    if (std::ranges::any_of(value, [](char c) { return unsafe_byte(c); })) return false;
    // Parameters are cut off before comparing, so "Text/Plain; charset=utf-8" is judged as
    // "text/plain".
    std::string essence = ascii_lowered(trim_white_space(value.substr(0, value.find(';'))));
    return essence == "application/x-www-form-urlencoded" || essence == "multipart/form-data" ||
           essence == "text/plain";
  }
  if (name == "range") return simple_range(value);
  return false;
}

// The lower-cased names listed in the fields `name` of `headers`.
// The comma-separated items of every `name` field, as written.
std::vector<std::string> listed_items(const Headers& headers, std::string_view name) {
  // Repeated fields add to one list, unlike in cors_field, and empty items are dropped: "PUT,,
  // DELETE" gives "PUT" and "DELETE". Case is kept because method names are matched exactly.
  std::vector<std::string> items;
  for (const auto& [field, value] : headers) {
    if (!equals_ignoring_ascii_case(field, name)) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view item = trim_white_space(rest.substr(0, comma));
      if (!item.empty()) items.emplace_back(item);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return items;
}

// The same lower-cased, for lists of field names.
std::vector<std::string> listed_names(const Headers& headers, std::string_view name) {
  std::vector<std::string> names = listed_items(headers, name);
  for (std::string& n : names) n = ascii_lowered(n);
  return names;
}

// The methods a page may send to another origin without asking first.
bool safelisted_method(std::string_view method) { return method == "GET" || method == "HEAD" || method == "POST"; }

}  // namespace

// Returns the lower-cased names that need the server's consent, sorted and without duplicates;
// preflight_of announces this list and preflight_allows checks the same one.
std::vector<std::string> unsafe_header_names(const Headers& headers) {
  std::vector<std::string> unsafe, safe;
  size_t safe_total = 0;
  for (const auto& [field, value] : headers) {
    std::string name = ascii_lowered(field);
    if (safelisted_field(name, value)) {
      safe_total += value.size();
      safe.push_back(std::move(name));
    } else {
      unsafe.push_back(std::move(name));
    }
  }
  // Safelisted fields are no longer so once their values add up to too much.
  if (safe_total > kMaxSafelistedTotal) unsafe.insert(unsafe.end(), safe.begin(), safe.end());
  std::ranges::sort(unsafe);
  // std::unique drops only adjacent duplicates, so the sort has to come first.
  unsafe.erase(std::unique(unsafe.begin(), unsafe.end()), unsafe.end());
  return unsafe;
}

// Relies on `origin` being set, which apply_cors_mode does only for a request that leaves the
// page's origin.
bool needs_preflight(const Request& request) {
  return request.needs_preflight_for_unsafe_fields && !request.no_cors && request.origin &&
         (request.preflight_always || !safelisted_method(request.method) ||
          !unsafe_header_names(request.headers).empty());
}

// Builds the asking request: the real method and the unsafe field names travel only as values of
// the Access-Control-Request fields, and the real field values are not sent.
Request preflight_of(const Request& request) {
  Request out;
  out.url = request.url;
  out.referrer = request.referrer;
  out.referrer_policy = request.referrer_policy;
  out.earlier_hops = request.earlier_hops;
  out.destination = request.destination;
  out.first_party_site = request.first_party_site;
  out.origin = request.origin;
  out.initiator_origin = request.initiator_origin;
  // The asking request goes without credentials even when the real one has them; preflight_allows
  // therefore takes the flag from the real request.
  out.credentials = false;
  out.is_preflight = true;
  out.cache_mode = CacheMode::NoStore;
  out.abort = request.abort;
  std::string names;
  for (const std::string& name : unsafe_header_names(request.headers)) names += (names.empty() ? "" : ",") + name;
  out.headers = {{"Access-Control-Request-Method", request.method}};
  if (!names.empty()) out.headers.emplace_back("Access-Control-Request-Headers", names);
  return out;
}

bool shared_with_request_origin(const Request& request, const Response& answer) {
  if (!request.origin) return false;
  auto value = cors_field(answer.headers, "access-control-allow-origin");
  if (!value) return false;
  // "*" is enough only without credentials; otherwise the value must equal the request's origin
  // byte for byte.
  if (*value != *request.origin && (request.credentials || *value != "*")) return false;
  if (!request.credentials) return true;
  return cors_field(answer.headers, "access-control-allow-credentials") == "true";
}

bool may_follow_redirect(const Request& request, const Response& answer) {
  // While the redirecting URL is still in the request's own origin, its answer needs no permission
  // to be followed.
  if (request.no_cors || !request.origin || request.url.origin_string() == request.origin) return true;
  return shared_with_request_origin(request, answer);
}

// `request` is the real request, not the one from preflight_of. Any status outside 200 to 299
// refuses, a redirect included.
bool preflight_allows(const Request& request, const Response& answer) {
  if (answer.status < 200 || answer.status > 299 || !shared_with_request_origin(request, answer)) return false;
  const bool cookies = request.credentials;
  // A method beyond the safelisted ones must be named exactly (or "*" without cookies).
  if (!safelisted_method(request.method)) {
    std::vector<std::string> methods = listed_items(answer.headers, "access-control-allow-methods");
    const bool named = std::ranges::find(methods, request.method) != methods.end();
    if (!named && (cookies || std::ranges::find(methods, "*") == methods.end())) return false;
  }
  std::vector<std::string> listed = listed_names(answer.headers, "access-control-allow-headers");
  // With credentials "*" is no wildcard, so each unsafe field must be listed by name. Without them
  // it covers all but "authorization", which always has to be named.
  const bool any = !cookies && std::ranges::find(listed, "*") != listed.end();
  return std::ranges::all_of(unsafe_header_names(request.headers), [&](const std::string& name) {
    return std::ranges::find(listed, name) != listed.end() || (any && name != "authorization");
  });
}

}  // namespace net
