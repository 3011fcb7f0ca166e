// QUIC packet protection: key derivation from TLS secrets, the AEAD packet keys,
// header protection, and the Retry integrity tag.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace net::quic {

enum class Suite : uint8_t { kAes128Gcm, kAes256Gcm, kChacha20Poly1305 };

// HKDF-Expand-Label of TLS 1.3 with an empty context, over SHA-256 (or SHA-384
// for the AES-256 suite).
std::vector<uint8_t> expand_label(Suite suite, std::span<const uint8_t> secret, std::string_view label,
                                  size_t length);
// HKDF-Extract over SHA-256.
std::array<uint8_t, 32> hkdf_extract_sha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm);

// One direction's AEAD packet key with its IV.
class PacketKey {
 public:
  PacketKey(Suite suite, std::span<const uint8_t> key, std::span<const uint8_t> iv);
  ~PacketKey();
  PacketKey(const PacketKey&) = delete;
  PacketKey& operator=(const PacketKey&) = delete;

  // Encrypts `payload` in place and writes the 16-byte tag to `tag`.
  void seal(uint64_t packet_number, std::span<const uint8_t> header, std::span<uint8_t> payload, uint8_t* tag);
  // Decrypts `ciphertext` (tag last) in place; false when it is not authentic.
  bool open(uint64_t packet_number, std::span<const uint8_t> header, std::span<uint8_t> ciphertext);
  // Failed decryptions allowed before the connection must close.
  uint64_t integrity_limit() const;
  // Packets that may be sealed with one key.
  uint64_t confidentiality_limit() const;
  Suite suite() const { return suite_; }

 private:
  void nonce(uint64_t packet_number, uint8_t out[12]) const;
  Suite suite_;
  std::array<uint8_t, 12> iv_{};
  struct State;
  std::unique_ptr<State> state_;
};

// One direction's header-protection key.
class HeaderKey {
 public:
  HeaderKey(Suite suite, std::span<const uint8_t> key);
  ~HeaderKey();
  HeaderKey(const HeaderKey&) = delete;
  HeaderKey& operator=(const HeaderKey&) = delete;
  // The five mask bytes for a 16-byte sample.
  std::array<uint8_t, 5> mask(const uint8_t* sample) const;

 private:
  Suite suite_;
  struct State;
  std::unique_ptr<State> state_;
};

// The packet and header keys derived from one traffic secret.
struct DirectionKeys {
  std::unique_ptr<PacketKey> packet;
  std::unique_ptr<HeaderKey> header;
};

DirectionKeys keys_from_secret(Suite suite, std::span<const uint8_t> secret);
// The packet key alone, for the next key phase.
std::unique_ptr<PacketKey> packet_key_from_secret(Suite suite, std::span<const uint8_t> secret);
// The secret of the next key phase ("quic ku").
std::vector<uint8_t> next_secret(Suite suite, std::span<const uint8_t> secret);

// The client and server Initial secrets for a destination connection ID (version 1 salt).
struct InitialSecrets {
  std::vector<uint8_t> client;
  std::vector<uint8_t> server;
};
InitialSecrets initial_secrets(std::span<const uint8_t> destination_cid);

// One AES-128 block encryption with an expanded key (11 round keys).
using AesRoundKeys = std::array<std::array<uint8_t, 16>, 11>;
AesRoundKeys aes128_expand_key(const uint8_t key[16]);
std::array<uint8_t, 16> aes128_encrypt_block(const AesRoundKeys& keys, const std::array<uint8_t, 16>& block);
// The version 1 Retry integrity tag of a Retry packet (without its tag) sent
// in answer to `original_dcid`.
std::array<uint8_t, 16> retry_integrity_tag(std::span<const uint8_t> original_dcid,
                                            std::span<const uint8_t> retry_without_tag);

}  // namespace net::quic
