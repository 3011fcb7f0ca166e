// Keys a page imports, put to use: the first byte chooses the key kind, curve
// and format, the next two how many of the remaining bytes are the key; the
// rest is a signature or ciphertext. Every public operation runs on the key
// (verify under each algorithm and hash, OAEP encryption and decryption, key
// agreement against a key of our own), and a private key also signs and its
// signature is verified under the public key derived from it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "js/crypto/asymmetric.h"
#include "js/crypto/key_store.h"

namespace {

using namespace js::crypto;

struct Choice {
  const char* kind;
  const char* curve;
  const char* format;
};

const Choice kChoices[] = {
    {"RSA", "", "spki"},        {"RSA", "", "pkcs8"},        {"EC", "P-256", "spki"},   {"EC", "P-256", "pkcs8"},
    {"EC", "P-384", "raw"},     {"EC", "P-521", "pkcs8"},    {"OKP", "Ed25519", "spki"}, {"OKP", "Ed25519", "pkcs8"},
    {"OKP", "X25519", "spki"},  {"OKP", "X25519", "pkcs8"},  {"EC", "P-256", "raw"},    {"OKP", "Ed25519", "raw"},
    {"OKP", "X25519", "raw"},   {"EC", "P-384", "pkcs8"},    {"EC", "P-521", "raw"},
};

// A key pair of our own for each curve, made once.
const std::pair<KeyMaterial, KeyMaterial>* own_pair(std::string_view kind, std::string_view curve) {
  static std::map<std::string, std::pair<KeyMaterial, KeyMaterial>, std::less<>> pairs;
  auto it = pairs.find(curve);
  if (it == pairs.end()) {
    auto made = generate_key_pair(kind, curve, 0, 0);
    auto* pair = std::get_if<std::pair<KeyMaterial, KeyMaterial>>(&made);
    if (!pair) return nullptr;
    it = pairs.emplace(std::string(curve), std::move(*pair)).first;
  }
  return &it->second;
}

void sign_and_check(const KeyMaterial& key, std::string_view algorithm, std::string_view hash, uint64_t salt,
                    std::string_view data) {
  auto made = sign(key, algorithm, hash, salt, data);
  auto* signature = std::get_if<std::string>(&made);
  if (!signature) return;
  auto pub = public_of(key);
  auto* public_key = std::get_if<KeyMaterial>(&pub);
  if (!public_key) return;
  (void)verify(*public_key, algorithm, hash, salt, *signature, data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const Choice& c = kChoices[data[0] % std::size(kChoices)];
  const size_t key_size = std::min<size_t>(size_t(data[1]) << 8 | data[2], size - 3);
  std::string_view key_bytes(reinterpret_cast<const char*>(data) + 3, key_size);
  std::string_view rest(reinterpret_cast<const char*>(data) + 3 + key_size, size - 3 - key_size);
  auto taken = import_key(c.kind, c.curve, c.format, key_bytes);
  auto* imported = std::get_if<Imported>(&taken);
  if (!imported) return 0;
  const KeyMaterial& key = imported->key;
  const std::string_view kind = c.kind;
  static constexpr std::string_view kHashes[] = {"SHA-1", "SHA-256", "SHA-384", "SHA-512"};
  const uint64_t salt = rest.empty() ? 0 : uint8_t(rest[0]) % 80;
  if (kind == "RSA") {
    for (std::string_view hash : kHashes) {
      (void)verify(key, "RSASSA-PKCS1-v1_5", hash, 0, rest, "message");
      (void)verify(key, "RSA-PSS", hash, salt, rest, "message");
    }
    for (HashId hash : {HashId::Sha1, HashId::Sha256, HashId::Sha512}) {
      (void)oaep(key, false, hash, "label", rest);
      (void)oaep(key, true, hash, "label", rest.substr(0, 40));
    }
    if (imported->is_private) {
      sign_and_check(key, "RSASSA-PKCS1-v1_5", "SHA-256", 0, rest);
      sign_and_check(key, "RSA-PSS", "SHA-384", salt, rest);
    }
  } else if (kind == "EC") {
    for (std::string_view hash : kHashes) (void)verify(key, "ECDSA", hash, 0, rest, "message");
    if (imported->is_private) sign_and_check(key, "ECDSA", "SHA-256", 0, rest);
  } else if (std::string_view(c.curve) == "Ed25519") {
    (void)verify(key, "Ed25519", "", 0, rest, "message");
    if (imported->is_private) sign_and_check(key, "Ed25519", "", 0, rest);
  }
  if (kind != "RSA" && std::string_view(c.curve) != "Ed25519") {
    if (const auto* own = own_pair(kind, c.curve)) {
      if (!imported->is_private) {
        (void)agree(own->first, key);
      } else if (auto pub = public_of(key); auto* public_key = std::get_if<KeyMaterial>(&pub)) {
        (void)agree(key, own->second);
        (void)agree(own->first, *public_key);
      }
    }
  }
  return 0;
}
