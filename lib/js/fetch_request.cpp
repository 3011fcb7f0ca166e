/*
 * Builds the request a script asks for and decides how much of the answer that script may see. On
 * the way out, build_fetch_request checks the method and headers and fills in the realm's data,
 * then apply_credentials and apply_fetch_mode adjust the result. Those two go in that order, since
 * the no-CORS branch clears the preflight flag that apply_credentials sets. On the way back,
 * may_read_response judges the answer as a whole and script_headers filters its fields. The
 * functions keep no state between calls and work from their arguments alone.
 */
#include "js/fetch_request.h"

#include <algorithm>
#include <array>

#include "js/frames.h"
#include "js/native.h"
#include "net/cors.h"
#include "net/headers.h"
#include "net/integrity.h"
#include "net/site.h"

namespace js {
namespace {

// Entries must be lower case, because forbidden_request_header compares them with a lowered name.
// Whole families of names are matched there by prefix.
constexpr auto kForbidden = std::to_array<std::string_view>({
    "te", "dnt", "via", "date", "host", "cookie", "expect", "origin", "cookie2", "referer", "trailer", "upgrade",
    "connection", "keep-alive", "set-cookie", "user-agent", "accept-charset", "content-length", "accept-encoding",
    "transfer-encoding", "access-control-request-method", "access-control-request-headers"});

// The unsigned parameter keeps bytes from 0x80 up out of the letter ranges, so UTF-8 text is no
// token. A zero byte fails too: the view leaves out the literal's terminator.
bool token_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether a method-override field (X-HTTP-Method and the like) names, in
// its comma-separated list, a method that is never sent.
bool overrides_to_forbidden_method(std::string_view name, std::string_view value) {
  std::string lower = net::ascii_lowered(name);
  if (lower != "x-http-method" && lower != "x-http-method-override" && lower != "x-method-override") return false;
  // For "GET, trace" the first round sees "get" and leaves " trace", which matches once trimmed.
  // Without a comma, substr(0, npos) takes all that remains and the loop ends.
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string method = net::ascii_lowered(net::trim_white_space(value.substr(0, comma)));
    if (method == "connect" || method == "trace" || method == "track") return true;
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
  return false;
}

// The bytes a script's header text stands for: scripts hand in byte strings,
// each code unit one byte, which arrive here as UTF-8. None when a character
// lies beyond U+00FF.
std::optional<std::string> byte_string(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
    } else if ((c == 0xc2 || c == 0xc3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xc0) == 0x80) {
      // Lead bytes c2 and c3 cover exactly U+0080 to U+00FF. For example, c3 a9 gives (3 << 6) |
      // 0x29 = 0xe9.
      out.push_back(char(((c & 0x1f) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3f)));
      i += 2;
    } else {
      // Also reached by a stray continuation byte or a pair cut short. One such character refuses
      // the whole value.
      return std::nullopt;
    }
  }
  return out;
}

bool acceptable_header(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!token_char(c)) return false;
  }
  // The length 3 is needed: the literal starts with a null byte, so a view without it would be
  // empty and find nothing. Line breaks are refused because they would end the field and start
  // another.
  if (value.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) return false;
  return !forbidden_request_header(name) && !overrides_to_forbidden_method(name, value);
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

bool forbidden_request_header(std::string_view name) {
  std::string lower = net::ascii_lowered(name);
  for (std::string_view f : kForbidden) {
    if (lower == f) return true;
  }
  return lower.starts_with("proxy-") || lower.starts_with("sec-");
}

// Fails only on the URL or the method. A header that may not be sent is skipped without an error,
// and a body given with GET or HEAD is dropped likewise.
base::Result<net::Request> build_fetch_request(const RealmState& realm, std::string_view method,
                                               std::string_view url_text, std::span<const std::string> flat_headers,
                                               std::optional<std::string> body) {
  // A script string's lone surrogate becomes U+FFFD, as in every URL a script parses.
  auto url = realm.document_base().join(well_formed(url_text));
  if (!url) return base::fail("Failed to parse URL from " + std::string(url_text));
  net::Request request;
  request.method = ascii_upper(method);
  // all_of holds for an empty range, so the empty method needs its own test.
  if (request.method.empty() || !std::ranges::all_of(request.method, token_char)) {
    return base::fail("'" + std::string(method) + "' is not a valid HTTP method.");
  }
  // Compared after upper-casing, so "trace" is caught as well; the message quotes the method as
  // the script wrote it.
  if (request.method == "CONNECT" || request.method == "TRACE" || request.method == "TRACK") {
    return base::fail("'" + std::string(method) + "' HTTP method is unsupported.");
  }
  request.url = std::move(*url);
  // Names and values alternate in the flat list. A last name without a value is ignored, and
  // repeated names stay separate fields.
  for (size_t i = 0; i + 1 < flat_headers.size(); i += 2) {
    auto value = byte_string(flat_headers[i + 1]);
    if (value && acceptable_header(flat_headers[i], *value)) request.headers.emplace_back(flat_headers[i], *value);
  }
  // GET and HEAD never carry a body; POST and PUT without one send an empty
  // one (Content-Length: 0), other methods send none.
  if (request.method != "GET" && request.method != "HEAD") {
    if (body) {
      request.body = std::move(*body);
    } else if (request.method == "POST" || request.method == "PUT") {
      request.body = std::string();
    }
  }
  request.referrer = realm.url;
  request.referrer_policy = realm.referrer_policy;
  request.first_party_site = net::registrable_domain(realm.origin_url().host);
  request.destination = net::kOther;
  return request;
}

bool may_request(const RealmState& realm, const net::Url& target) {
  return target.scheme != "file" || realm.url.scheme == "file";
}

// No value means the read is allowed. The scheme is tested first, so a page that is not a file
// gets the file text and never the folder one.
std::optional<std::string_view> read_refusal(const RealmState& realm, const net::Url& target) {
  if (!may_request(realm, target)) return kFileRefusedText;
  if (!net::local_read_allowed(realm.url, target)) return kOutsideFolderText;
  return std::nullopt;
}

// Every choice but Include starts as an anonymous CORS request. The assignments after
// apply_cors_mode must stay after it, so that they have the last word.
void apply_credentials(net::Request& request, const net::Url& page, Credentials credentials) {
  net::apply_cors_mode(request, page,
                       credentials == Credentials::Include ? net::CorsMode::Credentials : net::CorsMode::Anonymous);
  request.origin_on_every_method = false;  // fetch() to its own origin tells it beyond GET and HEAD only
  request.needs_preflight_for_unsafe_fields = true;
  if (credentials != Credentials::Omit) return;
  request.credentials = false;
  // The redirect settings carry their own credentials flag, which has to be cleared too or Omit
  // would not hold after a redirect.
  if (request.cors_on_redirect) request.cors_on_redirect->credentials = false;
}

// Modes other than SameOrigin and NoCors leave the request as it is. The headers must already be
// in place, since NoCors removes fields from them instead of asking for a preflight.
void apply_fetch_mode(net::Request& request, const net::Url& page, FetchMode mode) {
  if (mode == FetchMode::SameOrigin) {
    request.same_origin_only = page.origin_string().value_or("null");
    return;
  }
  if (mode != FetchMode::NoCors) return;
  request.no_cors = true;
  request.needs_preflight_for_unsafe_fields = false;
  // Range is safelisted for CORS requests, never for no-cors ones.
  std::vector<std::string> unsafe = net::unsafe_header_names(request.headers);
  unsafe.emplace_back("range");
  std::erase_if(request.headers, [&unsafe](const auto& field) {
    return std::ranges::find(unsafe, net::ascii_lowered(field.first)) != unsafe.end();
  });
}

// A listed status without a Location field is an ordinary answer, not a redirect.
bool is_withheld_redirect(const net::Response& response) {
  const uint16_t s = response.status;
  return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) &&
         net::find_header(response.headers, "location").has_value();
}

// Two URLs without an origin never count as the same one, as both must have a value. With
// credentials, "*" is not enough: the server must name the page's origin and also allow
// credentials.
bool response_shared_with(const net::Url& page_url, const net::Response& response, bool credentialed) {
  if (response.url.scheme == "data" || response.url.scheme == "about") return true;
  if (response.url.scheme == "file") return net::local_read_allowed(page_url, response.url);
  auto page = page_url.origin_string();
  auto other = response.url.origin_string();
  if (page && other && *page == *other) return true;
  auto value = net::cors_field(response.headers, "access-control-allow-origin");
  if (!value) return false;
  if (!credentialed) return *value == "*" || (page && *value == *page);
  return page && *value == *page && net::cors_field(response.headers, "access-control-allow-credentials") == "true";
}

// Metadata without digests asks for nothing and holds. Otherwise the page must be entitled to read
// the answer before digests are compared, so matching bytes alone do not suffice. A null body is
// hashed as empty.
bool integrity_holds(std::string_view metadata, const net::Url& page, const net::Response& response, bool cors) {
  if (!net::has_integrity_digests(metadata)) return true;
  if (cors ? !response_shared_with(page, response) : !net::same_origin_answer(page.origin_string(), response)) {
    return false;
  }
  const net::Bytes empty;
  const net::Bytes& body = response.body ? *response.body : empty;
  return net::integrity_matches(metadata, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

namespace {

// Whether the redirects of `response` sent it from an origin other than the
// page's (`page`) on to yet another origin: the request then went on with
// Origin "null", and only an answer shared with "null" or "*" is the page's.
bool led_through_another_origin(const std::optional<std::string>& page, const net::Response& response) {
  // Each entry is a URL that redirected, and the last one led to response.url. For page A,
  // redirects {A, B} and final URL A, the second round finds B going on to A and answers true; {A}
  // ending at B answers false.
  for (size_t i = 0; i < response.redirects.size(); ++i) {
    auto from = response.redirects[i].origin_string();
    auto to = i + 1 < response.redirects.size() ? response.redirects[i + 1].origin_string() : response.url.origin_string();
    if (from != page && to != from) return true;
  }
  return false;
}

bool shared_with_null(const net::Response& response, bool credentialed) {
  auto value = net::cors_field(response.headers, "access-control-allow-origin");
  if (!value) return false;
  if (!credentialed) return *value == "*" || *value == "null";
  return *value == "null" && net::cors_field(response.headers, "access-control-allow-credentials") == "true";
}

}  // namespace

// A realm whose script origin is "null" gets no origin, even where origin_url() has one.
std::optional<std::string> answer_origin(const RealmState& realm) {
  if (frames::script_origin(realm.origin) == "null") return std::nullopt;
  return realm.origin_url().origin_string();
}

bool may_read_response(const RealmState& realm, const net::Response& response, bool credentialed) {
  if (frames::script_origin(realm.origin) == "null") {
    return response.url.scheme == "data" || shared_with_null(response, credentialed);
  }
  auto page = realm.origin_url().origin_string();
  // Must come before response_shared_with, which accepts any answer whose final URL is back at the
  // page's origin, even after a detour through another one.
  if (page && led_through_another_origin(page, response)) return shared_with_null(response, credentialed);
  return response_shared_with(realm.origin_url(), response, credentialed);
}

namespace {

constexpr auto kSafelistedResponseHeaders = std::to_array<std::string_view>(
    {"cache-control", "content-language", "content-length", "content-type", "expires", "last-modified", "pragma"});

// The lower-cased names of the server's Access-Control-Expose-Headers fields.
std::vector<std::string> exposed_names(const net::Response& response) {
  // Names from repeated fields gather in one list; empty items, as in "a,,b", are left out.
  std::vector<std::string> names;
  for (const auto& [name, value] : response.headers) {
    if (!net::equals_ignoring_ascii_case(name, "access-control-expose-headers")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view item = net::trim_white_space(rest.substr(0, comma));
      if (!item.empty()) names.push_back(net::ascii_lowered(item));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return names;
}

}  // namespace

// Returns a flat list of lowered names and their values in turn, the layout build_fetch_request
// takes its headers in. Repeated fields stay separate.
std::vector<std::string> script_headers(const std::optional<std::string>& page, const net::Response& response,
                                        bool credentialed) {
  const bool everything = net::same_origin_answer(page, response);
  std::vector<std::string> exposed = everything ? std::vector<std::string>() : exposed_names(response);
  // With credentials "*" is no wildcard; it stays in the list and matches only a field literally
  // named "*".
  const bool any = !credentialed && std::ranges::find(exposed, "*") != exposed.end();
  std::vector<std::string> out;
  for (const auto& [name, value] : response.headers) {
    std::string lowered = net::ascii_lowered(name);
    // Cookie fields are withheld even from a page of the same origin, so this test precedes the
    // others.
    if (lowered == "set-cookie" || lowered == "set-cookie2") continue;
    if (!everything && !any && std::ranges::find(kSafelistedResponseHeaders, lowered) == kSafelistedResponseHeaders.end() &&
        std::ranges::find(exposed, lowered) == exposed.end()) {
      continue;
    }
    out.push_back(std::move(lowered));
    out.push_back(value);
  }
  return out;
}

}  // namespace js
