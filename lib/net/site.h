// Sites: the registrable domain of a host, from a small built-in public-suffix table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The host's last two labels, or three when the last two form a public suffix
// of the built-in table. Address literals and all-numeric hosts stay whole;
// another number form of an IPv4 address (0x7f.1) gives the address.
std::string registrable_domain(std::string_view host);

// True for an address literal: an IPv6 address in brackets or an all-numeric
// host (the URL parser writes IPv4 addresses so).
bool is_address(std::string_view host);

// Whether two sites (texts of registrable_domain) are one: an address site
// is compared in its canonical text, so 127.1 and 127.0.0.1 are one site.
bool same_site(std::string_view a, std::string_view b);

// The site of an origin's text ("scheme://host[:port]"): its scheme and
// registrable domain, as storage, the cache and cookies of frames tell
// sites apart; none for an opaque origin ("null…") or a text that is none.
std::optional<std::string> origin_site(std::string_view origin);

// True when `domain` is one of the built-in two-label public suffixes.
bool is_public_suffix(std::string_view domain);

}  // namespace net
