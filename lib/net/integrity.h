// Integrity metadata ("sha384-..." in a script's or style sheet's integrity
// attribute, fetch()'s integrity member): whether fetched bytes are the ones
// the page vouched for.
#pragma once

#include <string_view>

namespace net {

// Whether `bytes` match `metadata`: a whitespace-separated list of
// "sha256-", "sha384-" or "sha512-" digests in base64 (either alphabet,
// padding optional), each maybe followed by "?options". Only the items of
// the strongest hash the list names count, and any one of them matching is
// enough. A list naming no known hash vouches for nothing and matches
// everything, as an absent attribute does.
bool integrity_matches(std::string_view metadata, std::string_view bytes);

// Whether `metadata` names at least one digest of a known hash, so that a
// response must be readable by the page for its bytes to be checked.
bool has_integrity_digests(std::string_view metadata);

}  // namespace net
