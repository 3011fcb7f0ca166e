/*
 * Runs the SHA hashes through nettle's generic hash descriptors, so one code path serves them all.
 * The keyed state is set up once per key, and the one-shot HMAC, PBKDF2 and HKDF feed it and
 * finish it, again and again in the derivations. Both derivations produce their output a digest at
 * a time and cut the last block to the length asked for.
 */
#include "js/crypto/hash.h"

#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace js::crypto {
namespace {

const nettle_hash& meta(HashId hash) {
  switch (hash) {
    case HashId::Sha1: return nettle_sha1;
    case HashId::Sha256: return nettle_sha256;
    case HashId::Sha384: return nettle_sha384;
    case HashId::Sha512: return nettle_sha512;
  }
  return nettle_sha256;
}

const uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A keyed HMAC state: after each digest it is ready for the next message
// under the same key, which PBKDF2's iterations rely on.
class Hmac {
 public:
  // Nettle's generic HMAC works on three contexts of equal size, laid back to back in one buffer
  // so that a single wipe clears them. Members are initialised in declaration order, so hash_ must
  // stay declared before state_, whose size is read from it.
  Hmac(HashId hash, std::string_view key) : hash_(meta(hash)), state_(3 * hash_.context_size) {
    hmac_set_key(outer(), inner(), inner_state(), &hash_, key.size(), bytes_of(key));
  }
  ~Hmac() { wipe(state_.data(), state_.size()); }
  Hmac(const Hmac&) = delete;
  Hmac& operator=(const Hmac&) = delete;

  void update(std::string_view data) { hmac_update(inner_state(), &hash_, data.size(), bytes_of(data)); }
  void update(const uint8_t* data, size_t size) { hmac_update(inner_state(), &hash_, size, data); }
  void finish(uint8_t* out) { hmac_digest(outer(), inner(), inner_state(), &hash_, hash_.digest_size, out); }
  size_t size() const { return hash_.digest_size; }

 private:
  void* outer() { return state_.data(); }
  void* inner() { return state_.data() + hash_.context_size; }
  void* inner_state() { return state_.data() + 2 * hash_.context_size; }

  const nettle_hash& hash_;
  std::vector<uint8_t> state_;
};

}  // namespace

std::string digest(HashId hash, std::string_view data) {
  const nettle_hash& h = meta(hash);
  std::vector<uint8_t> state(h.context_size);
  std::string out(h.digest_size, '\0');
  h.init(state.data());
  h.update(state.data(), data.size(), bytes_of(data));
  h.digest(state.data(), out.size(), reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::string hmac(HashId hash, std::string_view key, std::string_view data) {
  Hmac mac(hash, key);
  mac.update(data);
  std::string out(mac.size(), '\0');
  mac.finish(reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::optional<SecretBytes> pbkdf2(HashId hash, std::string_view password, std::string_view salt,
                                  uint32_t iterations, size_t length, const std::function<bool()>& go_on) {
  constexpr uint32_t kAskEvery = 4096;
  SecretBytes out(length);
  Hmac mac(hash, password);
  const size_t h = mac.size();
  SecretBytes u(h), t(h);
  // Block numbers start at 1 and go into the MAC big-endian after the salt. For 40 bytes with
  // SHA-256, block 1 gives 32 bytes and block 2 the last 8.
  for (uint32_t block = 1, done = 0; done < length; ++block) {
    const uint8_t index[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
    mac.update(salt);
    mac.update(index, 4);
    mac.finish(u.data());
    t = u;
    for (uint32_t i = 1; i < iterations; ++i) {
      // With 10000 iterations this asks at i = 4096 and 8192 of each block; with 4096 or fewer it
      // never asks. Stopping discards the blocks already done.
      if (go_on && i % kAskEvery == 0 && !go_on()) return std::nullopt;
      mac.update(u.data(), h);
      mac.finish(u.data());
      for (size_t k = 0; k < h; ++k) t[k] ^= u[k];
    }
    const size_t take = std::min(h, length - done);
    std::memcpy(out.data() + done, t.data(), take);
    done += take;
  }
  return out;
}

SecretBytes hkdf(HashId hash, std::string_view key, std::string_view salt, std::string_view info, size_t length) {
  SecretBytes out(length);
  if (length == 0) return out;
  const size_t h = digest_length(hash);
  SecretBytes prk(h);
  {
    // The salt is the HMAC key and the input key is the message, not the reverse. The scope ends
    // here so that this state is wiped before expansion starts.
    Hmac extract(hash, salt);
    extract.update(key);
    extract.finish(prk.data());
  }
  Hmac expand(hash, view(prk));
  SecretBytes t(h);
  size_t done = 0;
  for (uint8_t i = 1; done < length; ++i) {
    // Each block chains on the previous one, which the first block lacks. The counter is a single
    // byte, hence the limit of 255 digests, 8160 bytes for SHA-256.
    if (i > 1) expand.update(t.data(), h);
    expand.update(info);
    expand.update(&i, 1);
    expand.finish(t.data());
    const size_t take = std::min(h, length - done);
    std::memcpy(out.data() + done, t.data(), take);
    done += take;
  }
  return out;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  uint8_t diff = 0;
  // Differences are gathered without an early exit, so the time does not show where the first one
  // lies.
  for (size_t i = 0; i < a.size(); ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace js::crypto
