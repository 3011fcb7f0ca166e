// IP address hosts in their one canonical text, so that http://127.1/,
// http://0x7f.0.0.1/ and http://2130706433/ all read (and compare) as
// http://127.0.0.1/ and IPv6 literals come out compressed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net::ip_host {

// The canonical form of a special-scheme URL's host (already decoded and
// lower-cased): an IPv4 address written in any number form becomes dotted
// decimal, a bracketed IPv6 literal becomes its compressed lower-case form,
// any other host comes back unchanged. None when the host ends in a number
// but is no IPv4 address, or is a bracketed literal that is no IPv6 address.
std::optional<std::string> canonical(std::string_view host);

// The host as origins, cookies and frames compare it: canonical() of an
// address, the host as stored otherwise (a name, or a number form that is
// no address, which then equals only itself). URL records keep the host as
// written, so two records naming one address in different forms differ as
// text; comparing this form makes them one origin and keeps every other
// pair apart.
std::string comparable(std::string_view host);

}  // namespace net::ip_host
