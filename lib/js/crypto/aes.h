// The AES block cipher (FIPS-197) for keys of 16, 24 and 32 bytes, without
// tables indexed by secret bytes, so the time taken does not depend on the
// key or the data. The rounds run on the CPU's AES instructions when it has
// them, else through a portable circuit: the S-box as a Boolean circuit run
// on all sixteen bytes of the state at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace js::crypto::aes {

using Block = std::array<uint8_t, 16>;

struct KeySchedule {
  std::array<Block, 15> round_keys{};
  // Round keys 1 to rounds - 1 through InvMixColumns, for the equivalent
  // inverse cipher the AES instructions decrypt with.
  std::array<Block, 15> inverse_keys{};
  int rounds = 0;  // 10, 12 or 14
  ~KeySchedule();
};

// Which code runs the rounds (and GCM's multiplications). Both give the same
// bytes; the hardware engine is chosen at start when the CPU has it.
enum class Engine { Portable, Hardware };
bool hardware_available();
Engine engine();
// Switches engines (tests and benchmarks run both); false, and no change,
// when the CPU lacks the hardware one.
bool use_engine(Engine engine);

// None when the key is not 16, 24 or 32 bytes long.
std::optional<KeySchedule> expand_key(std::string_view key);
void encrypt_block(const KeySchedule& schedule, uint8_t* block);
void decrypt_block(const KeySchedule& schedule, uint8_t* block);
// `count` consecutive blocks in place, each on its own (as in ECB).
void encrypt_blocks(const KeySchedule& schedule, uint8_t* blocks, size_t count);
void decrypt_blocks(const KeySchedule& schedule, uint8_t* blocks, size_t count);
// CBC's chain in place: each block is XORed with the previous result (the
// first with `iv`) and then encrypted.
void encrypt_chained(const KeySchedule& schedule, const uint8_t iv[16], uint8_t* blocks, size_t count);

// The S-box and its inverse through the same circuit (for tests).
uint8_t sbox(uint8_t x);
uint8_t inv_sbox(uint8_t x);

}  // namespace js::crypto::aes
