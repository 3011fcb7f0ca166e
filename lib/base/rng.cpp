/*
 * Each block of 64 keystream bytes comes from ten double rounds over a copy of the input words,
 * with the input then added back. fill drains the block and calls next_block once position_
 * reaches 64, which is also its starting value, so the first byte drawn makes the first block.
 * Nothing here locks, so threads must not share a generator without their own locking.
 */
#include "base/rng.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace rng {
namespace {

constexpr uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void quarter_round(ChaChaRng::Input& x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
}

uint32_t load_le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void os_random(std::span<uint8_t> out) {
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each pass asks
  // for the remainder after got.
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (got == out.size()) return;
  std::random_device device;
  for (; got < out.size(); ++got) out[got] = static_cast<uint8_t>(device());
}

ChaChaRng ChaChaRng::from_os() {
  Input input{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  std::array<uint8_t, 40> seed{};
  os_random(seed);
  for (int i = 0; i < 8; ++i) input[4 + i] = load_le(&seed[4 * i]);
  input[14] = load_le(&seed[32]);
  input[15] = load_le(&seed[36]);
  return ChaChaRng(input);
}

void ChaChaRng::next_block() {
  Input x = input_;
  for (int i = 0; i < 10; ++i) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    // The four calls above mix columns of the 4 by 4 state, these its diagonals.
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) {
    uint32_t w = x[i] + input_[i];
    for (int b = 0; b < 4; ++b) block_[4 * i + b] = static_cast<uint8_t>(w >> (8 * b));
  }
  // Carries into the high half: after block 0xffffffff, word 12 wraps to 0 and word 13 rises by
  // one.
  if (++input_[12] == 0) ++input_[13];
  position_ = 0;
}

void ChaChaRng::fill(std::span<uint8_t> out) {
  for (uint8_t& byte : out) {
    if (position_ == 64) next_block();
    byte = block_[position_++];
  }
}

}  // namespace rng
