#include "net/cors.h"

#include <algorithm>

#include "net/headers.h"

namespace net {

CorsMode cors_mode_of_attribute(std::optional<std::string_view> value) {
  if (!value) return CorsMode::None;
  return equals_ignoring_ascii_case(*value, "use-credentials") ? CorsMode::Credentials : CorsMode::Anonymous;
}

void apply_cors_mode(Request& request, const Url& page, CorsMode mode) {
  if (mode == CorsMode::None) return;
  auto own = page.origin_string();
  if (own && own == request.url.origin_string()) {
    request.cors_on_redirect = Request::CorsOnRedirect{*own, mode == CorsMode::Credentials};
    return;
  }
  // A page without an origin of its own (data:, about:) is sent as "null".
  request.origin = own.value_or("null");
  request.credentials = mode == CorsMode::Credentials;
}

bool same_origin_answer(const std::optional<std::string>& origin, const Response& response) {
  if (response.url.scheme == "data") return true;
  auto own = [&origin](const Url& url) {
    auto other = url.origin_string();
    return origin && other && *origin == *other;
  };
  return own(response.url) && std::ranges::all_of(response.redirects, own);
}

bool cors_allows(const Url& page, const Response& response, CorsMode mode) {
  auto own = page.origin_string();
  if (same_origin_answer(own, response)) return true;
  auto allowed = find_header(response.headers, "access-control-allow-origin");
  if (!allowed) return false;
  std::string_view value = trim_white_space(*allowed);
  if (mode != CorsMode::Credentials) return value == "*" || value == own.value_or("null");
  auto with_cookies = find_header(response.headers, "access-control-allow-credentials");
  return value == own.value_or("null") && with_cookies && trim_white_space(*with_cookies) == "true";
}

}  // namespace net
