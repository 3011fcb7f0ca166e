// Ed25519 signatures (RFC 8032) through nettle: the public key of a 32-byte
// seed, signing and verification.
#pragma once

#include <string>
#include <string_view>

namespace js::crypto {

std::string ed25519_public(std::string_view seed);
std::string ed25519_sign(std::string_view seed, std::string_view public_key, std::string_view message);
bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace js::crypto
