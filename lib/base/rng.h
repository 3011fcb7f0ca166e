// A ChaCha20 keystream generator: the random source of a script realm,
// seeded once from the operating system and drawn from byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace rng {

class ChaChaRng {
 public:
  // Words 0-3 the ChaCha constant, 4-11 the key, 12-13 the 64-bit block
  // counter (12 the low half), 14-15 the nonce.
  using Input = std::array<uint32_t, 16>;

  // Keyed and given a nonce from the operating system's random source.
  static ChaChaRng from_os();
  // A generator over a given input block (tests, known keystreams).
  explicit ChaChaRng(const Input& input) : input_(input) {}

  // The next keystream bytes; no byte is skipped between calls.
  void fill(std::span<uint8_t> out);

 private:
  void next_block();

  Input input_{};
  std::array<uint8_t, 64> block_{};
  uint32_t position_ = 64;
};

// Fills `out` from getrandom(); falls back to std::random_device only when
// the kernel call is unavailable.
void os_random(std::span<uint8_t> out);

}  // namespace rng
