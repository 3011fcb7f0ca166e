// Bounds-checked big-endian reads over font bytes (internal to lib/font).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace font::bytes {

using Bytes = std::span<const uint8_t>;

// Whether `n` bytes starting at `pos` lie inside `d`, computed without overflow.
inline bool fits(Bytes d, uint64_t pos, uint64_t n) { return pos <= d.size() && n <= d.size() - pos; }

// Unchecked reads: the caller has checked the range.
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Checked reads that answer nothing past the end.
inline std::optional<uint8_t> opt8(Bytes d, uint64_t pos) {
  if (!fits(d, pos, 1)) return std::nullopt;
  return d[pos];
}
inline std::optional<uint16_t> opt16(Bytes d, uint64_t pos) {
  if (!fits(d, pos, 2)) return std::nullopt;
  return be16(d.data() + pos);
}
inline std::optional<uint32_t> opt32(Bytes d, uint64_t pos) {
  if (!fits(d, pos, 4)) return std::nullopt;
  return be32(d.data() + pos);
}

// Checked reads that answer 0 past the end, for fields whose absence means 0.
inline uint8_t u8(Bytes d, uint64_t pos) { return opt8(d, pos).value_or(0); }
inline uint16_t u16(Bytes d, uint64_t pos) { return opt16(d, pos).value_or(0); }
inline int16_t i16(Bytes d, uint64_t pos) { return int16_t(u16(d, pos)); }
inline uint32_t u32(Bytes d, uint64_t pos) { return opt32(d, pos).value_or(0); }

inline float f2dot14(int16_t v) { return float(v) / 16384.0f; }

// The sfnt checksum: big-endian u32 words summed modulo 2^32, a final partial
// word padded with zero bytes.
inline uint32_t checksum(Bytes b) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= b.size(); i += 4) sum += be32(b.data() + i);
  uint8_t last[4] = {0, 0, 0, 0};
  for (size_t k = 0; i + k < b.size(); ++k) last[k] = b[i + k];
  return i < b.size() ? sum + be32(last) : sum;
}

constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint8_t(s[3]);
}

}  // namespace font::bytes
