// Sites: the registrable domain of a host, from a small built-in public-suffix table.
#pragma once

#include <string>
#include <string_view>

namespace net {

// The host's last two labels, or three when the last two form a public suffix
// of the built-in table. Address literals and all-numeric hosts stay whole,
// an address in its canonical text (127.1 and 0x7f.0.0.1 give 127.0.0.1).
std::string registrable_domain(std::string_view host);

// True for an address literal: an IPv6 address in brackets, an all-numeric
// host, or another number form of an IPv4 address (0x7f.1, 2130706433).
bool is_address(std::string_view host);

// True when `domain` is one of the built-in two-label public suffixes.
bool is_public_suffix(std::string_view domain);

}  // namespace net
