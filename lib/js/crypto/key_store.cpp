/*
 * Translates algorithm and curve names to enums and sizes, wipes secret memory, and keeps keys in
 * a map from ids to shared, immutable material. Dropping an id releases only the map's reference,
 * so the material lives until its last holder lets go.
 */
#include "js/crypto/key_store.h"

#include <cstring>

namespace js::crypto {

void wipe(void* p, size_t size) {
  // An empty vector may pass a null pointer, which memset must not be given even for zero bytes.
  if (size == 0) return;
  std::memset(p, 0, size);
  // The barrier tells the compiler the zeros are read, so the store stays.
  asm volatile("" : : "r"(p) : "memory");
}

SecretBytes secret_from(std::string_view bytes) {
  return SecretBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                     reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
}

std::optional<HashId> hash_by_name(std::string_view name) {
  if (name == "SHA-1") return HashId::Sha1;
  if (name == "SHA-256") return HashId::Sha256;
  if (name == "SHA-384") return HashId::Sha384;
  if (name == "SHA-512") return HashId::Sha512;
  return std::nullopt;
}

size_t digest_length(HashId hash) {
  // Indexed by the enum's value, so the order must follow HashId.
  constexpr size_t kLengths[] = {20, 32, 48, 64};
  return kLengths[static_cast<size_t>(hash)];
}

size_t block_length(HashId hash) { return hash == HashId::Sha1 || hash == HashId::Sha256 ? 64 : 128; }

std::optional<Curve> curve_by_name(std::string_view name) {
  if (name == "P-256") return Curve::P256;
  if (name == "P-384") return Curve::P384;
  if (name == "P-521") return Curve::P521;
  return std::nullopt;
}

size_t coord_length(Curve curve) {
  constexpr size_t kLengths[] = {32, 48, 66};
  return kLengths[static_cast<size_t>(curve)];
}

uint32_t CryptoKeyStore::insert(KeyMaterial material) {
  // After 4294967295 the increment gives 0, which is skipped; 1 is tried next, then 2 if 1 is
  // still live.
  do {
    ++next_id_;
  } while (next_id_ == 0 || keys_.contains(next_id_));
  keys_[next_id_] = std::make_shared<const KeyMaterial>(std::move(material));
  return next_id_;
}

KeyRef CryptoKeyStore::find(uint32_t id) const {
  auto it = keys_.find(id);
  return it == keys_.end() ? nullptr : it->second;
}

void CryptoKeyStore::drop(uint32_t id) { keys_.erase(id); }

}  // namespace js::crypto
