// Digests and HMAC of the four SHA hashes (the platform's, from nettle) and
// the key derivations built on HMAC: PBKDF2 (RFC 8018) and HKDF (RFC 5869).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "js/crypto/key_store.h"

namespace js::crypto {

std::string digest(HashId hash, std::string_view data);
// HMAC of `data` under `key` (any length; an empty key is a key of no bytes).
std::string hmac(HashId hash, std::string_view key, std::string_view data);
// `length` bytes of PBKDF2 with HMAC-hash; `iterations` must be at least 1.
// `go_on`, when given, is asked every few thousand iterations whether to
// continue; a derivation it stops answers none.
std::optional<SecretBytes> pbkdf2(HashId hash, std::string_view password, std::string_view salt,
                                  uint32_t iterations, size_t length,
                                  const std::function<bool()>& go_on = nullptr);
// `length` bytes of HKDF (extract, then expand); at most 255 digests long.
SecretBytes hkdf(HashId hash, std::string_view key, std::string_view salt, std::string_view info, size_t length);

// Whether the two strings are equal, in time that depends on their lengths only.
bool equal_constant_time(std::string_view a, std::string_view b);

inline std::string_view view(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace js::crypto
