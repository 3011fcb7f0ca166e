// Lenient base64 decoding for PEM certificate bodies and data: URL payloads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// Accepts the standard and the URL-safe alphabet (even mixed), skips TAB, LF, CR
// and space, stops at the first "=", and drops the bits of an incomplete last
// group. nullopt when any other byte comes before the first "=".
std::optional<std::string> base64_decode(std::string_view bytes);

}  // namespace net
