// The AES block cipher (FIPS-197) for keys of 16, 24 and 32 bytes, written
// without tables indexed by secret bytes: the S-box is a Boolean circuit run
// on all sixteen bytes of the state at once, so the time taken does not
// depend on the key or the data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace js::crypto::aes {

using Block = std::array<uint8_t, 16>;

struct KeySchedule {
  std::array<Block, 15> round_keys{};
  int rounds = 0;  // 10, 12 or 14
  ~KeySchedule();
};

// None when the key is not 16, 24 or 32 bytes long.
std::optional<KeySchedule> expand_key(std::string_view key);
void encrypt_block(const KeySchedule& schedule, uint8_t* block);
void decrypt_block(const KeySchedule& schedule, uint8_t* block);

// The S-box and its inverse through the same circuit (for tests).
uint8_t sbox(uint8_t x);
uint8_t inv_sbox(uint8_t x);

}  // namespace js::crypto::aes
