/*
 * Checks a ChaCha20 generator against a known block and against itself. Its output is one byte
 * stream, set by sixteen input words, that must not depend on how calls divide it or on the
 * counter passing 32 bits.
 */
#include "base/rng.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace {

// The ChaCha20 block function example: key 00 01 .. 1f, counter 1, nonce
// words 0x09000000 and 0x4a000000 after the counter's high word of 0.
rng::ChaChaRng::Input example_input() {
  rng::ChaChaRng::Input in{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) {
    uint32_t b = static_cast<uint32_t>(4 * i);
    // Packs four consecutive key bytes with the lowest first: i = 1 gives bytes 04 05 06 07, the
    // word 0x07060504.
    in[4 + i] = b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24;
  }
  in[12] = 1;
  in[13] = 0x09000000;
  in[14] = 0x4a000000;
  in[15] = 0;
  return in;
}

TEST(ChaChaRng, MatchesTheKnownBlock) {
  rng::ChaChaRng gen(example_input());
  std::array<uint8_t, 64> block{};
  gen.fill(block);
  const uint8_t want[16] = {0x10, 0xf1, 0xe7, 0xe4, 0xd1, 0x3b, 0x59, 0x15,
                            0x50, 0x0f, 0xdd, 0x1f, 0xa3, 0x20, 0x71, 0xc4};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), block.begin()));
  const uint8_t tail[4] = {0xa2, 0x50, 0x3c, 0x4e};
  // Bytes 60 to 63 are the sixteenth word, which the comparison above doesn't reach.
  EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), block.begin() + 60));
}

TEST(ChaChaRng, DrawsContinueAcrossCallsAndBlocks) {
  rng::ChaChaRng whole(example_input()), pieces(example_input());
  std::vector<uint8_t> all(200);
  whole.fill(all);
  std::vector<uint8_t> joined;
  // The sizes add up to 200. The first three end at byte 63, so the 3-byte draw crosses the first
  // block's edge at 64, and the 70-byte draw, from 66 to 136, crosses the one at 128.
  for (size_t n : {1, 1, 61, 3, 70, 64}) {
    std::vector<uint8_t> part(n);
    pieces.fill(part);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, all);
}

TEST(ChaChaRng, CounterCarriesIntoItsHighWord) {
  auto in = example_input();
  in[12] = 0xFFFFFFFF;
  in[13] = 7;
  rng::ChaChaRng a(in);
  std::array<uint8_t, 128> two{};
  a.fill(two);
  in[12] = 0;
  in[13] = 8;
  rng::ChaChaRng b(in);
  std::array<uint8_t, 64> second{};
  b.fill(second);
  // Words 12 and 13 act as one 64-bit counter: after low word FFFFFFFF and high word 7, the second
  // block must be the one that starts at 0 and 8.
  EXPECT_TRUE(std::equal(second.begin(), second.end(), two.begin() + 64));
}

TEST(ChaChaRng, OsSeededGeneratorsDiffer) {
  std::set<std::vector<uint8_t>> seen;
  for (int i = 0; i < 4; ++i) {
    auto gen = rng::ChaChaRng::from_os();
    std::vector<uint8_t> bytes(32);
    gen.fill(bytes);
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
