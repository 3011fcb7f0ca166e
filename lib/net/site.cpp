/*
 * Reduces hosts and origins to the site they belong to by counting labels from the right.
 * registrable_domain lets addresses through whole, then keeps two labels, or three when the last
 * two are in the table; origin_site parses an origin and puts its scheme before that result. The
 * table is matched byte for byte, so a suffix in capitals is not found.
 */
#include "net/site.h"

#include <algorithm>
#include <array>

#include "net/ip_host.h"
#include "net/url.h"

namespace net {
namespace {

// Two-label public suffixes: registration domains under country-code top-level
// domains, then hosting platforms that give each customer a subdomain.
constexpr std::array<std::string_view, 28> kPublicSuffixes = {
    "co.uk",      "org.uk",       "ac.uk",       "gov.uk",     "co.jp",    "ne.jp",     "or.jp",
    "com.au",     "net.au",       "org.au",      "co.nz",      "com.br",   "com.cn",    "com.mx",
    "co.in",      "co.za",        "com.tr",      "co.kr",      "com.ar",   "com.tw",    "com.sg",
    "github.io",  "gitlab.io",    "herokuapp.com", "netlify.app", "vercel.app", "pages.dev", "blogspot.com",
};

// An empty host passes too, as no character fails the test.
bool is_numeric(std::string_view host) {
  return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

bool is_address(std::string_view host) { return host.starts_with('[') || is_numeric(host); }

bool same_site(std::string_view a, std::string_view b) {
  return a == b || ip_host::comparable(a) == ip_host::comparable(b);
}

bool is_public_suffix(std::string_view domain) {
  return std::find(kPublicSuffixes.begin(), kPublicSuffixes.end(), domain) != kPublicSuffixes.end();
}

std::string registrable_domain(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  if (is_address(host)) return std::string(host);
  // Another number form of an IPv4 address (0x7f.0.0.1) is that address,
  // never a name whose last labels ("0.1") other addresses end in too.
  if (auto canonical = ip_host::canonical(host); canonical && *canonical != host) return *canonical;
  size_t last = host.rfind('.');
  if (last == std::string_view::npos || last == 0) return std::string(host);
  size_t second = host.rfind('.', last - 1);
  if (second == std::string_view::npos) return std::string(host);
  std::string_view two = host.substr(second + 1);
  if (!is_public_suffix(two)) return std::string(two);
  // A host such as .co.uk stops here, since second - 1 would wrap and make the search start from
  // the end.
  if (second == 0) return std::string(host);
  size_t third = host.rfind('.', second - 1);
  // For a.b.co.uk the third dot from the right is at 1, which gives b.co.uk.
  return std::string(third == std::string_view::npos ? host : host.substr(third + 1));
}

std::optional<std::string> origin_site(std::string_view origin) {
  if (origin.starts_with("null")) return std::nullopt;
  auto url = Url::parse(origin);
  if (!url) return std::nullopt;
  // The port is left out, so two ports of one host are one site.
  return url->scheme + "://" + registrable_domain(url->host);
}

}  // namespace net
