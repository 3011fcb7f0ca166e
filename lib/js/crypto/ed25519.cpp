/*
 * Passes string views to nettle's Ed25519 as raw byte pointers, which carry no lengths, so the
 * seed and public key given to the first two functions must be exactly 32 bytes long.
 */
#include "js/crypto/ed25519.h"

#include <nettle/eddsa.h>

namespace js::crypto {
namespace {
const uint8_t* u8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }
}  // namespace

std::string ed25519_public(std::string_view seed) {
  std::string pub(ED25519_KEY_SIZE, '\0');
  ed25519_sha512_public_key(reinterpret_cast<uint8_t*>(pub.data()), u8(seed));
  return pub;
}

std::string ed25519_sign(std::string_view seed, std::string_view public_key, std::string_view message) {
  std::string sig(ED25519_SIGNATURE_SIZE, '\0');
  ed25519_sha512_sign(u8(public_key), u8(seed), message.size(), u8(message), reinterpret_cast<uint8_t*>(sig.data()));
  return sig;
}

bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  // Nettle reads a fixed 32 and 64 bytes here, so any other length is answered false before the
  // call.
  if (public_key.size() != ED25519_KEY_SIZE || signature.size() != ED25519_SIGNATURE_SIZE) return false;
  return ed25519_sha512_verify(u8(public_key), message.size(), u8(message), u8(signature)) != 0;
}

}  // namespace js::crypto
