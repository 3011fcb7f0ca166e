// Base64: lenient decoding for PEM certificate bodies and data: URL payloads,
// the strict web form behind atob, and encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// Accepts the standard and the URL-safe alphabet (even mixed), skips TAB, LF, CR
// and space, stops at the first "=", and drops the bits of an incomplete last
// group. nullopt when any other byte comes before the first "=".
std::optional<std::string> base64_decode(std::string_view bytes);

// The form scripts decode with: the standard alphabet only; TAB, LF, FF, CR and
// space are skipped anywhere; decoding stops at the first "=" and ignores the
// rest. nullopt for any other byte before it, or when the symbols leave one
// over a multiple of four (a lone symbol cannot carry a byte).
std::optional<std::string> base64_decode_strict(std::string_view bytes);

// The standard alphabet with "=" padding to a multiple of four symbols.
std::string base64_encode(std::string_view bytes);

}  // namespace net
