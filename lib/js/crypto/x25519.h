// X25519 key agreement (RFC 7748) on our arithmetic modulo 2^255 − 19 (five
// 51-bit limbs). The ladder swaps its pairs by masks, so neither branches
// nor memory accesses follow the scalar's bits.
#pragma once

#include <string>
#include <string_view>

namespace js::crypto {

// scalar and u are 32 bytes each; the result is 32 bytes little-endian.
std::string x25519(std::string_view scalar, std::string_view u);
// x25519 of the scalar and the base point 9.
std::string x25519_public(std::string_view scalar);

}  // namespace js::crypto
