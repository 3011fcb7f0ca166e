// Requests in CORS mode: how an element's crossorigin attribute asks for one,
// the fields such a request carries, and whether its answer is shared with the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/client.h"
#include "net/url.h"

namespace net {

enum class CorsMode : uint8_t {
  None,         // no CORS: another origin's answer is used but not readable by the page
  Anonymous,    // CORS, cookies only to the page's own origin
  Credentials,  // CORS with cookies ("use-credentials")
};

// The mode a crossorigin attribute's value asks for: absent is none,
// "use-credentials" (in any case) credentials, any other value anonymous.
CorsMode cors_mode_of_attribute(std::optional<std::string_view> value);

// The mode of a script element's request: a module script is fetched in
// CORS mode even without the attribute (anonymous then), a classic one
// as its crossorigin attribute asks.
CorsMode script_cors_mode(std::optional<std::string_view> crossorigin, bool module);

// Makes `request` (for a page at `page`) a CORS request: to another origin it
// carries the page's origin as Origin, and cookies only in credentials mode.
// A request to the page's own origin is sent as it is, and becomes such a
// request if a redirect leads it to another origin.
void apply_cors_mode(Request& request, const Url& page, CorsMode mode);
// Marks `request` as made by a page with an opaque origin (see
// Request::initiator_origin): no URL is of its origin, so a CORS request
// goes as "null", to the page URL's origin too, as one to another origin.
void make_opaque_initiator(Request& request);

// The origin a no-cors request of a page (an element's picture, style sheet
// or script, a script's no-cors fetch) is made for, whose answers'
// Cross-Origin-Resource-Policy is then checked; none for any other request.
std::optional<std::string> resource_policy_initiator(const Request& request);
// Whether the answer's Cross-Origin-Resource-Policy ("same-origin",
// "same-site") keeps it from a page of `initiator` (an origin text, or
// "null"); any other value, or none, lets it through.
bool resource_policy_refuses(const std::string& initiator, const Response& response);
inline constexpr std::string_view kResourcePolicyText =
    "the server's Cross-Origin-Resource-Policy keeps the answer from this page";

// Whether an answer is the page's own (`origin`, the page's origin text; none
// for an opaque origin): a data: answer, or one whose URL and every URL that
// redirected to it are of that origin. A picture in any other answer is
// readable by the page only through CORS, even when a redirect led back.
bool same_origin_answer(const std::optional<std::string>& origin, const Response& response);

// A CORS answer field (Access-Control-Allow-Origin, -Credentials), trimmed,
// when it comes once: two of them read as one list ("a, b"), which names no
// origin and no "true".
std::optional<std::string_view> cors_field(const Headers& headers, std::string_view name);

// True when the answer of a CORS request in `mode` may be used by the page at
// `page`: a same-origin or data: answer, or Access-Control-Allow-Origin naming
// the page's origin; "*" only without credentials, and with credentials
// Access-Control-Allow-Credentials must be "true".
bool cors_allows(const Url& page, const Response& response, CorsMode mode);
// The same for a page of origin `own` (an origin text; none for an opaque
// origin, which only "*" or "null" and data: answers share with).
bool cors_allows_origin(const std::optional<std::string>& own, const Response& response, CorsMode mode);

// Whether `answer`, from the server of `request`, shares itself with the
// origin `request` carries as Origin: that origin (or "*" without cookies)
// in Access-Control-Allow-Origin, and with cookies
// Access-Control-Allow-Credentials "true". False without an Origin.
bool shared_with_request_origin(const Request& request, const Response& answer);

// Whether a CORS request may follow the redirect `answer` of its server: one
// of another origin than the page's must share itself, since its Location
// would reach the page in the answer's URL.
bool may_follow_redirect(const Request& request, const Response& answer);

// The failure of a CORS request redirected by another origin that does not
// share the redirect with the page.
inline constexpr std::string_view kRedirectNotSharedText =
    "a redirect of another origin that does not allow this page's origin (Access-Control-Allow-Origin)";

// The failure of a request whose preflight the server did not answer with
// its permission.
inline constexpr std::string_view kPreflightRefusedText =
    "the server of another origin did not allow this request's method or header fields (CORS preflight)";

// The names of the fields of `headers` that a CORS request may carry to
// another origin only once a preflight allowed them: those beyond the
// safelisted Accept, Accept-Language, Content-Language, Content-Type (of a
// form or plain text) and simple Range values, lower-cased, sorted, once each.
std::vector<std::string> unsafe_header_names(const Headers& headers);

// Whether `request` must ask its server first: a script's CORS request to
// another origin with a method other than GET, HEAD and POST or with fields
// of its own beyond the safelisted ones.
bool needs_preflight(const Request& request);

// The OPTIONS request that asks the server of `request` for it: the same URL,
// Origin and referrer, Access-Control-Request-Method and (when it has unsafe
// fields) -Headers, no cookies.
Request preflight_of(const Request& request);

// Whether `answer` to that preflight allows `request`: an ok status, the
// page's origin (or "*" without cookies) in Access-Control-Allow-Origin,
// with cookies Access-Control-Allow-Credentials "true", a method other than
// GET, HEAD and POST named exactly in Access-Control-Allow-Methods ("*"
// without cookies), and each unsafe field
// named in Access-Control-Allow-Headers ("*" covers all but Authorization,
// and only without cookies).
bool preflight_allows(const Request& request, const Response& answer);

}  // namespace net
