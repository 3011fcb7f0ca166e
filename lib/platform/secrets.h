// Sealing secrets on this machine: AES-GCM, the system random source, and data protection for the current user.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

using SecretBytes = std::vector<uint8_t>;

inline constexpr size_t kGcmTagSize = 16;

// AES-GCM with a 16-, 24- or 32-byte key and a nonce of at least one byte:
// the ciphertext followed by the 16-byte tag. Fails only for a refused key or nonce size.
base::Result<SecretBytes> gcm_seal(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                   std::span<const uint8_t> aad, std::span<const uint8_t> plaintext);
// The plaintext of ciphertext-and-tag; fails for a refused size or when the tag does not match.
base::Result<SecretBytes> gcm_open(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                   std::span<const uint8_t> aad, std::span<const uint8_t> sealed);

// Fills `out` from the kernel's random source; false when it fails.
bool system_random(std::span<uint8_t> out);

// Overwrites bytes with zeros in a way the compiler keeps.
void wipe(std::span<uint8_t> bytes);
void wipe(std::string& text);
// Wipes the whole capacity, then releases the buffer.
void wipe_release(SecretBytes& bytes);

// Protects (or, with `protect` false, unprotects) `data` for the current user:
// AES-256-GCM under a random per-user key kept in a 0600 file outside the
// profile folder. Weaker than a desktop keyring: any program running as the
// user can read that file.
base::Result<SecretBytes> dpapi_protect(bool protect, std::span<const uint8_t> data);

// The per-user key file: LOCALAPPDATA when set, else $XDG_DATA_HOME (else
// ~/.local/share), then "larkspan-secrets/user.key".
std::string user_key_path();

}  // namespace platform
