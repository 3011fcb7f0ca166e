// Keeps the image fuzzers fast: inputs whose headers declare pictures above
// 2^18 pixels are skipped, or refused by the decoder for want of output room.
// Large legal images cost time, not coverage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/room.h"

// Output room for one unit: the bytes of a 2^18-pixel picture. A decoder
// asking for more stops with its "too large" error before filling anything.
class UnitRoom final : public image::OutputRoom {
 public:
  bool take(uint64_t bytes) override {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  uint64_t left_ = uint64_t(4) << 18;
};

inline bool declares_large_image(const uint8_t* d, size_t n) {
  constexpr uint64_t kLimit = uint64_t(1) << 18;
  auto too_big = [&](uint64_t w, uint64_t h) { return w * h > kLimit; };
  if (n >= 5 && d[0] == 0x2F) {  // a bare VP8L payload
    uint32_t v = d[1] | d[2] << 8 | d[3] << 16 | uint32_t(d[4]) << 24;
    if (too_big((v & 0x3FFF) + 1, ((v >> 14) & 0x3FFF) + 1)) return true;
  }
  for (size_t i = 0; i + 13 <= n; ++i) {
    const uint8_t* p = d + i;
    if (p[0] == 0xFF && p[1] >= 0xC0 && p[1] <= 0xC2 && too_big(p[7] << 8 | p[8], p[5] << 8 | p[6]))
      return true;  // JPEG frame header
    if (p[0] == 0x9D && p[1] == 0x01 && p[2] == 0x2A &&
        too_big((p[3] | p[4] << 8) & 0x3FFF, (p[5] | p[6] << 8) & 0x3FFF))
      return true;  // VP8 start code and size
    if (std::memcmp(p, "VP8L", 4) == 0 && p[8] == 0x2F) {
      uint32_t v = p[9] | p[10] << 8 | p[11] << 16 | uint32_t(p[12]) << 24;
      if (too_big((v & 0x3FFF) + 1, ((v >> 14) & 0x3FFF) + 1)) return true;
    }
    if (std::memcmp(p, "VP8X", 4) == 0 && i + 18 <= n &&
        too_big(1 + (p[12] | p[13] << 8 | p[14] << 16), 1 + (p[15] | p[16] << 8 | p[17] << 16)))
      return true;
  }
  return false;
}
