// The operations on asymmetric key material behind the crypto natives: key
// import (raw, spki, pkcs8 and JWK members), export, generation, the public
// half, sign and verify, RSA-OAEP and key agreement. They know no script
// engine: a refusal comes back as the DOMException name and text the native
// throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "js/crypto/key_store.h"
#include "js/crypto/rsa.h"

namespace js::crypto {

struct Failure {
  std::string_view name;
  std::string text;
};
template <typename T>
using Outcome = std::variant<T, Failure>;

struct Imported {
  KeyMaterial key;
  bool is_private = false;
};

// kind "EC", "OKP" or anything else for RSA; curve the named curve, the OKP
// algorithm name, or unread; format "raw", "spki" or "pkcs8".
Outcome<Imported> import_key(std::string_view kind, std::string_view curve, std::string_view format,
                             std::string_view data);
// JWK members as bytes (absent members missing from the map).
using JwkParts = std::map<std::string, std::string, std::less<>>;
Outcome<Imported> import_jwk(std::string_view kty, std::string_view crv, const JwkParts& parts);
// The members jwk answers, in order.
std::vector<std::pair<std::string, std::string>> jwk_members(const KeyMaterial& key);
Outcome<std::string> export_key(const KeyMaterial& key, std::string_view format);
// (private, public) for kind "EC", "OKP" or RSA (bits and exponent read only
// there). `go_on` may stop an RSA prime search (OperationError).
Outcome<std::pair<KeyMaterial, KeyMaterial>> generate_key_pair(std::string_view kind, std::string_view curve,
                                                               uint64_t bits, uint64_t exponent,
                                                               const std::function<bool()>& go_on = nullptr);
Outcome<KeyMaterial> public_of(const KeyMaterial& key);
Outcome<std::string> sign(const KeyMaterial& key, std::string_view algorithm, std::string_view hash,
                          uint64_t salt_length, std::string_view data);
Outcome<bool> verify(const KeyMaterial& key, std::string_view algorithm, std::string_view hash, uint64_t salt_length,
                     std::string_view signature, std::string_view data);
Outcome<std::string> oaep(const KeyMaterial& key, bool encrypt, HashId hash, std::string_view label,
                          std::string_view data);
Outcome<std::string> agree(const KeyMaterial& private_key, const KeyMaterial& public_key);

// The key record of an RSA key and the arithmetic it carries.
RsaKey rsa_material(std::shared_ptr<const RsaContext> context);
const RsaContext& rsa_context(const RsaKey& key);

}  // namespace js::crypto
