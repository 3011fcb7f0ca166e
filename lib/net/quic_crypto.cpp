/*
 * Derives and applies the keys that protect QUIC packets, with nettle supplying the packet ciphers
 * and HMAC. A secret passes through expand_label() to become a packet key, an IV and a header key;
 * initial_secrets() makes the first pair of secrets from a connection ID, and next_secret() the
 * one that follows in a key update. PacketKey encrypts and authenticates payloads in place, while
 * HeaderKey turns a ciphertext sample into mask bytes. The Retry tag is computed separately, by
 * the small AES-128 and GHASH code in the second half.
 */
#include "net/quic_crypto.h"

#include <nettle/aes.h>
#include <nettle/chacha-poly1305.h>
#include <nettle/chacha.h>
#include <nettle/gcm.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>

#include <cstring>
#include <string_view>

namespace net::quic {
namespace {

// The hash belongs to the suite: a secret expanded with the wrong one gives keys the peer does not
// share.
bool uses_sha384(Suite suite) { return suite == Suite::kAes256Gcm; }
size_t key_length(Suite suite) { return suite == Suite::kAes128Gcm ? 16 : 32; }

// HMAC over SHA-256 or SHA-384 of the concatenated parts.
std::vector<uint8_t> hmac(bool sha384, std::span<const uint8_t> key,
                          std::initializer_list<std::span<const uint8_t>> parts) {
  std::vector<uint8_t> out(sha384 ? SHA384_DIGEST_SIZE : SHA256_DIGEST_SIZE);
  if (sha384) {
    hmac_sha384_ctx ctx;
    hmac_sha384_set_key(&ctx, key.size(), key.data());
    for (auto p : parts) hmac_sha384_update(&ctx, p.size(), p.data());
    hmac_sha384_digest(&ctx, out.size(), out.data());
  } else {
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, key.size(), key.data());
    for (auto p : parts) hmac_sha256_update(&ctx, p.size(), p.data());
    hmac_sha256_digest(&ctx, out.size(), out.data());
  }
  return out;
}

}  // namespace

// HKDF-Expand-Label of TLS 1.3. The info block is the output length in two bytes, the prefixed
// label with its own length byte, and an empty context: "quic key" with length 16 starts 00 10 0e,
// as 6 + 8 characters make 14.
std::vector<uint8_t> expand_label(Suite suite, std::span<const uint8_t> secret, std::string_view label,
                                  size_t length) {
  std::vector<uint8_t> info;
  info.push_back(static_cast<uint8_t>(length >> 8));
  info.push_back(static_cast<uint8_t>(length));
  const std::string_view prefix = "tls13 ";
  info.push_back(static_cast<uint8_t>(prefix.size() + label.size()));
  info.insert(info.end(), prefix.begin(), prefix.end());
  info.insert(info.end(), label.begin(), label.end());
  info.push_back(0);  // empty context
  std::vector<uint8_t> out;
  std::vector<uint8_t> block;
  // Each block hashes the previous block, the info and a one-byte counter starting at 1; the first
  // has no previous block. The counter limits the output to 255 digests.
  for (uint8_t i = 1; out.size() < length; ++i) {
    // hmac() reads the old `block` and returns a new vector before the assignment replaces it.
    block = hmac(uses_sha384(suite), secret, {block, info, std::span<const uint8_t>(&i, 1)});
    out.insert(out.end(), block.begin(), block.end());
  }
  // Cuts the surplus of the last digest: a 12-byte IV keeps 12 of 32 bytes under SHA-256.
  out.resize(length);
  return out;
}

std::array<uint8_t, 32> hkdf_extract_sha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm) {
  // In HKDF-Extract the salt is the HMAC key and the input keying material is the message.
  auto digest = hmac(false, salt, {ikm});
  std::array<uint8_t, 32> out;
  std::memcpy(out.data(), digest.data(), out.size());
  return out;
}

// Only the context of the key's own suite is set up and used. Sealing and opening change it, so
// one PacketKey must not be used by two threads at once.
struct PacketKey::State {
  gcm_aes128_ctx aes128;
  gcm_aes256_ctx aes256;
  chacha_poly1305_ctx chacha;
};

// `key` must hold key_length(suite) bytes, because the nettle setters take a bare pointer and read
// a fixed size.
PacketKey::PacketKey(Suite suite, std::span<const uint8_t> key, std::span<const uint8_t> iv)
    : suite_(suite), state_(std::make_unique<State>()) {
  std::memcpy(iv_.data(), iv.data(), std::min(iv.size(), iv_.size()));
  switch (suite) {
    case Suite::kAes128Gcm: gcm_aes128_set_key(&state_->aes128, key.data()); break;
    case Suite::kAes256Gcm: gcm_aes256_set_key(&state_->aes256, key.data()); break;
    case Suite::kChacha20Poly1305: chacha_poly1305_set_key(&state_->chacha, key.data()); break;
  }
}

// Defined here, where State is complete, because destroying `state_` needs the full type.
PacketKey::~PacketKey() = default;

// XORs the packet number, big-endian, into the last eight IV bytes: number 0x0102 changes out[11]
// by 0x02 and out[10] by 0x01. A number must not be sealed twice under one key, since the nonce
// would repeat.
void PacketKey::nonce(uint64_t packet_number, uint8_t out[12]) const {
  std::memcpy(out, iv_.data(), 12);
  for (int i = 0; i < 8; ++i) out[11 - i] ^= static_cast<uint8_t>(packet_number >> (8 * i));
}

// Encrypts `payload` in place and writes 16 bytes to `tag`. `header` is authenticated but not
// encrypted, so it must be final and still without its header mask, exactly as the receiver will
// pass it to open().
void PacketKey::seal(uint64_t packet_number, std::span<const uint8_t> header, std::span<uint8_t> payload,
                     uint8_t* tag) {
  uint8_t n[12];
  nonce(packet_number, n);
  switch (suite_) {
    case Suite::kAes128Gcm: {
      auto* c = &state_->aes128;
      // The order is fixed: the nonce starts a new message, the header goes in before the payload,
      // and the digest comes last.
      gcm_aes128_set_iv(c, 12, n);
      gcm_aes128_update(c, header.size(), header.data());
      gcm_aes128_encrypt(c, payload.size(), payload.data(), payload.data());
      gcm_aes128_digest(c, 16, tag);
      break;
    }
    case Suite::kAes256Gcm: {
      auto* c = &state_->aes256;
      gcm_aes256_set_iv(c, 12, n);
      gcm_aes256_update(c, header.size(), header.data());
      gcm_aes256_encrypt(c, payload.size(), payload.data(), payload.data());
      gcm_aes256_digest(c, 16, tag);
      break;
    }
    case Suite::kChacha20Poly1305: {
      auto* c = &state_->chacha;
      chacha_poly1305_set_nonce(c, n);
      chacha_poly1305_update(c, header.size(), header.data());
      chacha_poly1305_encrypt(c, payload.size(), payload.data(), payload.data());
      chacha_poly1305_digest(c, 16, tag);
      break;
    }
  }
}

// Decrypts in place and checks the tag afterwards. On a mismatch the ciphertext is already
// overwritten, so the caller must discard it and cannot try another key on the same buffer. On
// success the plaintext is the span without its last 16 bytes.
bool PacketKey::open(uint64_t packet_number, std::span<const uint8_t> header, std::span<uint8_t> ciphertext) {
  if (ciphertext.size() < 16) return false;
  const size_t length = ciphertext.size() - 16;
  uint8_t n[12];
  nonce(packet_number, n);
  uint8_t tag[16];
  uint8_t* data = ciphertext.data();
  switch (suite_) {
    case Suite::kAes128Gcm: {
      auto* c = &state_->aes128;
      gcm_aes128_set_iv(c, 12, n);
      gcm_aes128_update(c, header.size(), header.data());
      gcm_aes128_decrypt(c, length, data, data);
      gcm_aes128_digest(c, 16, tag);
      break;
    }
    case Suite::kAes256Gcm: {
      auto* c = &state_->aes256;
      gcm_aes256_set_iv(c, 12, n);
      gcm_aes256_update(c, header.size(), header.data());
      gcm_aes256_decrypt(c, length, data, data);
      gcm_aes256_digest(c, 16, tag);
      break;
    }
    case Suite::kChacha20Poly1305: {
      auto* c = &state_->chacha;
      chacha_poly1305_set_nonce(c, n);
      chacha_poly1305_update(c, header.size(), header.data());
      chacha_poly1305_decrypt(c, length, data, data);
      chacha_poly1305_digest(c, 16, tag);
      break;
    }
  }
  // Compares in a time that does not depend on where the tags differ.
  return memeql_sec(tag, data + length, 16) != 0;
}

// The number of packets that may fail authentication before the connection has to stop using the
// suite's keys.
uint64_t PacketKey::integrity_limit() const {
  return suite_ == Suite::kChacha20Poly1305 ? uint64_t{1} << 36 : uint64_t{1} << 52;
}

uint64_t PacketKey::confidentiality_limit() const {
  // AES-GCM: 2^23 packets; ChaCha20-Poly1305 has no limit below the packet-number space.
  return suite_ == Suite::kChacha20Poly1305 ? uint64_t{1} << 62 : uint64_t{1} << 23;
}

// ChaCha20 keeps the raw key because its context also holds the nonce and counter, which change
// with each sample.
struct HeaderKey::State {
  aes128_ctx aes128;
  aes256_ctx aes256;
  std::array<uint8_t, 32> chacha_key;
};

HeaderKey::HeaderKey(Suite suite, std::span<const uint8_t> key) : suite_(suite), state_(std::make_unique<State>()) {
  switch (suite) {
    case Suite::kAes128Gcm: aes128_set_encrypt_key(&state_->aes128, key.data()); break;
    case Suite::kAes256Gcm: aes256_set_encrypt_key(&state_->aes256, key.data()); break;
    case Suite::kChacha20Poly1305: std::memcpy(state_->chacha_key.data(), key.data(), 32); break;
  }
}

HeaderKey::~HeaderKey() = default;

// `sample` must point to 16 readable bytes. AES encrypts them as one block, while ChaCha20 uses
// them as counter and nonce. In QUIC the first mask byte covers bits of the header's first byte
// and the other four cover the packet number.
std::array<uint8_t, 5> HeaderKey::mask(const uint8_t* sample) const {
  std::array<uint8_t, 16> block{};
  switch (suite_) {
    case Suite::kAes128Gcm: aes128_encrypt(&state_->aes128, 16, block.data(), sample); break;
    case Suite::kAes256Gcm: aes256_encrypt(&state_->aes256, 16, block.data(), sample); break;
    case Suite::kChacha20Poly1305: {
      // Counter: the sample's first four bytes (little-endian); nonce: the other twelve.
      chacha_ctx ctx;
      chacha_set_key(&ctx, state_->chacha_key.data());
      chacha_set_nonce96(&ctx, sample + 4);
      // Must follow the nonce call, which resets the counter to zero.
      chacha_set_counter32(&ctx, sample);
      const uint8_t zeros[5] = {};
      // Encrypting zeros yields the bare keystream, which is the mask.
      chacha_crypt32(&ctx, 5, block.data(), zeros);
      break;
    }
  }
  return {block[0], block[1], block[2], block[3], block[4]};
}

// Kept apart from the header key because a QUIC key update replaces the packet key and IV but
// leaves the header key in place.
std::unique_ptr<PacketKey> packet_key_from_secret(Suite suite, std::span<const uint8_t> secret) {
  auto key = expand_label(suite, secret, "quic key", key_length(suite));
  auto iv = expand_label(suite, secret, "quic iv", 12);
  return std::make_unique<PacketKey>(suite, key, iv);
}

DirectionKeys keys_from_secret(Suite suite, std::span<const uint8_t> secret) {
  auto hp = expand_label(suite, secret, "quic hp", key_length(suite));
  return {packet_key_from_secret(suite, secret), std::make_unique<HeaderKey>(suite, hp)};
}

// The new secret is as long as the old one, so updates can be chained, and an old secret cannot be
// recovered from a newer one.
std::vector<uint8_t> next_secret(Suite suite, std::span<const uint8_t> secret) {
  return expand_label(suite, secret, "quic ku", secret.size());
}

// Both ends can compute these from the connection ID on the wire, so Initial packets always use
// AES-128-GCM with SHA-256, whatever suite TLS picks later. The client seals with the first secret
// and opens with the second.
InitialSecrets initial_secrets(std::span<const uint8_t> destination_cid) {
  static constexpr uint8_t kSalt[] = {0x38, 0x76, 0x2c, 0xf7, 0xf5, 0x59, 0x34, 0xb3, 0x4d, 0x17,
                                      0x9a, 0xe6, 0xa4, 0xc8, 0x0c, 0xad, 0xcc, 0xbb, 0x7f, 0x0a};
  const auto initial = hkdf_extract_sha256(kSalt, destination_cid);
  return {expand_label(Suite::kAes128Gcm, initial, "client in", 32),
          expand_label(Suite::kAes128Gcm, initial, "server in", 32)};
}

namespace {

// Doubles in GF(2^8); a bit shifted out at the top folds back as 0x1b, so 0x80 becomes 0x1b.
uint8_t xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Adds up the doublings of `a` picked by the bits of `b`: 0x57 times 3 is 0x57 ^ 0xae = 0xf9.
uint8_t gf_mul(uint8_t a, uint8_t b) {
  uint8_t out = 0;
  while (b) {
    if (b & 1) out ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return out;
}

// The AES S-box, computed from its definition: the multiplicative inverse in
// GF(2^8) followed by the affine map.
const std::array<uint8_t, 256>& sbox() {
  // Built once, on the first call; C++ makes the initialization of a local static thread-safe.
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int x = 0; x < 256; ++x) {
      // Zero has no inverse and keeps 0, so its entry is just the constant 0x63.
      uint8_t inverse = 0;
      for (int y = 1; x != 0 && y < 256; ++y) {
        if (gf_mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inverse = static_cast<uint8_t>(y);
          break;
        }
      }
      uint8_t s = inverse;
      // XORs in the inverse rotated left by 1 to 4 bits. For x = 1 the inverse is 1, the sum is
      // 0x1f and the entry is 0x7c.
      for (int r = 1; r <= 4; ++r) s ^= static_cast<uint8_t>((inverse << r) | (inverse >> (8 - r)));
      t[x] = static_cast<uint8_t>(s ^ 0x63);
    }
    return t;
  }();
  return table;
}

}  // namespace

AesRoundKeys aes128_expand_key(const uint8_t key[16]) {
  const auto& s = sbox();
  AesRoundKeys out{};
  std::memcpy(out[0].data(), key, 16);
  uint8_t rcon = 1;
  for (int round = 1; round <= 10; ++round) {
    const auto& prev = out[round - 1];
    auto& next = out[round];
    // The last word of the previous key, rotated by one byte and passed through the S-box.
    uint8_t t[4] = {s[prev[13]], s[prev[14]], s[prev[15]], s[prev[12]]};
    t[0] ^= rcon;
    // The round constant doubles in the field, so after 0x80 it goes on with 0x1b and 0x36.
    rcon = xtime(rcon);
    for (int i = 0; i < 4; ++i) next[i] = prev[i] ^ t[i];
    // Each byte uses the one four places earlier in the same new key, so the loop must run
    // upwards.
    for (int i = 4; i < 16; ++i) next[i] = prev[i] ^ next[i - 4];
  }
  return out;
}

// Only the forward direction exists, as GCM needs no block decryption.
std::array<uint8_t, 16> aes128_encrypt_block(const AesRoundKeys& keys, const std::array<uint8_t, 16>& block) {
  const auto& s = sbox();
  std::array<uint8_t, 16> st;
  for (int i = 0; i < 16; ++i) st[i] = block[i] ^ keys[0][i];
  for (int round = 1; round <= 10; ++round) {
    for (auto& b : st) b = s[b];
    // ShiftRows: row r of column c moves to column c - r.
    std::array<uint8_t, 16> shifted;
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) shifted[4 * c + r] = st[4 * ((c + r) % 4) + r];
    }
    st = shifted;
    // The last AES round has no MixColumns step.
    if (round != 10) {
      for (int c = 0; c < 4; ++c) {
        uint8_t* col = &st[4 * c];
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        // Equals 2*a0 ^ 3*a1 ^ a2 ^ a3 in the field: a0 ^ all leaves a1 ^ a2 ^ a3, and xtime adds
        // the doubled a0 and a1. The copies are needed because `col` is overwritten on the way.
        col[0] = a0 ^ all ^ xtime(a0 ^ a1);
        col[1] = a1 ^ all ^ xtime(a1 ^ a2);
        col[2] = a2 ^ all ^ xtime(a2 ^ a3);
        col[3] = a3 ^ all ^ xtime(a3 ^ a0);
      }
    }
    for (int i = 0; i < 16; ++i) st[i] ^= keys[round][i];
  }
  return st;
}

namespace {

using Block = std::array<uint8_t, 16>;

// Multiplication in GF(2^128) with the GCM bit order.
Block gf128_mul(const Block& x, const Block& y) {
  Block z{};
  Block v = y;
  for (int i = 0; i < 128; ++i) {
    // Bit 0 is the top bit of byte 0, so multiplying `v` by the field's variable is a shift to the
    // right.
    if (x[i / 8] & (0x80 >> (i % 8))) {
      for (int k = 0; k < 16; ++k) z[k] ^= v[k];
    }
    const bool low = v[15] & 1;
    // Runs from the end so that v[k - 1] still has its old value; `low` is saved beforehand for
    // the reduction.
    for (int k = 15; k > 0; --k) v[k] = static_cast<uint8_t>((v[k] >> 1) | (v[k - 1] << 7));
    v[0] >>= 1;
    if (low) v[0] ^= 0xe1;
  }
  return z;
}

}  // namespace

// The tag is AES-128-GCM over an empty plaintext, with the original destination ID, prefixed by
// its length, and the Retry packet as associated data. A Retry is genuine only if its last 16
// bytes equal this result.
std::array<uint8_t, 16> retry_integrity_tag(std::span<const uint8_t> original_dcid,
                                            std::span<const uint8_t> retry_without_tag) {
  static constexpr uint8_t kKey[16] = {0xbe, 0x0c, 0x69, 0x0b, 0x9f, 0x66, 0x57, 0x5a,
                                       0x1d, 0x76, 0x6b, 0x54, 0xe3, 0x68, 0xc8, 0x4e};
  static constexpr uint8_t kNonce[12] = {0x46, 0x15, 0x99, 0xd3, 0x5d, 0x63,
                                         0x2b, 0xf2, 0x23, 0x98, 0x25, 0xbb};
  std::vector<uint8_t> aad;
  aad.push_back(static_cast<uint8_t>(original_dcid.size()));
  aad.insert(aad.end(), original_dcid.begin(), original_dcid.end());
  aad.insert(aad.end(), retry_without_tag.begin(), retry_without_tag.end());

  const auto keys = aes128_expand_key(kKey);
  const Block h = aes128_encrypt_block(keys, Block{});
  Block ghash{};
  for (size_t at = 0; at < aad.size(); at += 16) {
    // A short last block counts as padded with zeros, since the missing bytes leave `ghash`
    // unchanged.
    for (size_t k = 0; k < 16 && at + k < aad.size(); ++k) ghash[k] ^= aad[at + k];
    ghash = gf128_mul(ghash, h);
  }
  const uint64_t bits = uint64_t{aad.size()} * 8;
  // The length block holds the bit count of the associated data in its first half: 40 bytes are
  // 0x140 bits, so ghash[7] takes 0x40 and ghash[6] 0x01. The second half is the ciphertext
  // length, which is zero.
  for (int k = 0; k < 8; ++k) ghash[7 - k] ^= static_cast<uint8_t>(bits >> (8 * k));
  ghash = gf128_mul(ghash, h);
  Block j0{};
  std::memcpy(j0.data(), kNonce, 12);
  // Counter 1 is the block that masks the tag; with no plaintext, later counters are not needed.
  j0[15] = 1;
  const Block e = aes128_encrypt_block(keys, j0);
  for (int k = 0; k < 16; ++k) ghash[k] ^= e[k];
  return ghash;
}

}  // namespace net::quic
