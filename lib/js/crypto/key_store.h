// The key material of Web cryptography and the per-realm store that keeps it
// behind small integer ids: scripts only ever hold the ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace js::crypto {

// Overwrites `size` bytes at `p` with zeros in a way the compiler keeps.
void wipe(void* p, size_t size);

// An allocator whose memory is wiped before it is given back, so that key
// bytes do not linger in freed memory (also across a vector's growth).
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}  // NOLINT: allocators convert implicitly
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) {
    wipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const { return true; }
};

// Bytes of secret material: wiped when released.
using SecretBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;
SecretBytes secret_from(std::string_view bytes);

// The four digests, in this order.
enum class HashId : uint8_t { Sha1, Sha256, Sha384, Sha512 };
// Exactly "SHA-1", "SHA-256", "SHA-384" or "SHA-512"; no other spellings.
std::optional<HashId> hash_by_name(std::string_view name);
size_t digest_length(HashId hash);  // 20, 32, 48, 64
size_t block_length(HashId hash);   // 64, 64, 128, 128 bytes

enum class Curve : uint8_t { P256, P384, P521 };
std::optional<Curve> curve_by_name(std::string_view name);
size_t coord_length(Curve curve);  // 32, 48, 66

// The key bytes of AES, HMAC, HKDF and PBKDF2 keys (any length, empty too).
struct SecretKey {
  SecretBytes bytes;
};
// A key on a P-curve: the private scalar (big-endian, empty for a public
// key) and the public point as 0x04 || X || Y.
struct EcKey {
  Curve curve = Curve::P256;
  SecretBytes d;
  std::string point;
  bool has_private() const { return !d.empty(); }
};
// An Ed25519 or X25519 key: the 32-byte public key and, when present, the
// 32-byte private key.
struct OkpKey {
  bool x25519 = false;
  std::string x;
  bool has_private = false;
  SecretBytes d;
};
// The private part of an RSA key, integers big-endian.
struct RsaPrivate {
  SecretBytes d, p, q, dp, dq, qi;
};
// An RSA key: modulus and public exponent big-endian, and the private part
// when the key has it. The arithmetic keeps what it derives from these
// (Montgomery contexts and the like) in `derived`.
struct RsaKey {
  std::string n, e;
  std::optional<RsaPrivate> priv;
  std::shared_ptr<const void> derived;
};

using KeyMaterial = std::variant<SecretKey, EcKey, OkpKey, RsaKey>;
using KeyRef = std::shared_ptr<const KeyMaterial>;

// The live keys of one realm by id. A native that works on a key holds its
// own reference, so dropping the id during an operation frees nothing under
// it. Runs on the realm's thread only.
class CryptoKeyStore {
 public:
  // `last_id` is the id last handed out; the first key gets the next one.
  explicit CryptoKeyStore(uint32_t last_id = 0) : next_id_(last_id) {}

  // Stores the material under a fresh id: the counter advances (modulo
  // 2^32) past 0 and past every id still live, so a wrapped counter never
  // replaces a live key.
  uint32_t insert(KeyMaterial material);
  // The key under `id`, or null when there is none (never made or dropped).
  KeyRef find(uint32_t id) const;
  // Removes the id; an id not in the store changes nothing.
  void drop(uint32_t id);
  size_t size() const { return keys_.size(); }
  // Moves the counter, as if `id` had been handed out last (tests of the wrap).
  void set_last_id(uint32_t id) { next_id_ = id; }

 private:
  std::unordered_map<uint32_t, KeyRef> keys_;
  uint32_t next_id_ = 0;
};

}  // namespace js::crypto
