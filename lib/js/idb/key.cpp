/*
 * Measures encoded keys inside a longer byte string, converts number keys to and from doubles, and
 * tests keys against ranges by plain byte comparison. The length walk checks bounds before each
 * read and gives none on a truncated or unknown encoding. Arrays recurse through the same walk as
 * their elements.
 */
#include "js/idb/key.h"

#include <bit>
#include <cstdint>

namespace js::idb {
namespace {

// The escaped payload of a string or binary key from `pos` (after the tag)
// to its 0x00 0x00 terminator; the length up to and including it.
std::optional<size_t> escaped_length(std::string_view b, size_t pos) {
  size_t at = pos;
  while (at < b.size()) {
    if (uint8_t(b[at]) == 0) {
      if (at + 1 >= b.size()) return std::nullopt;
      if (uint8_t(b[at + 1]) == 0) return at + 2 - pos;
      // A zero followed by a nonzero byte is payload, so both are skipped: 61 00 FF 00 00 gives 5,
      // not a stop at the second byte.
      at += 2;
    } else {
      at += 1;
    }
  }
  return std::nullopt;
}

// Array keys nest; a damaged key cannot make the walk recurse without bound.
constexpr int kMaxDepth = 10000;

std::optional<size_t> length_at(std::string_view b, size_t pos, int depth) {
  if (pos >= b.size() || depth > kMaxDepth) return std::nullopt;
  switch (uint8_t(b[pos])) {
    case 0x10:
    case 0x20:
      if (b.size() - pos < 9) return std::nullopt;
      return 9;
    case 0x30:
    case 0x40: {
      auto n = escaped_length(b, pos + 1);
      if (!n) return std::nullopt;
      return 1 + *n;
    }
    case 0x50: {
      size_t at = pos + 1;
      for (;;) {
        if (at >= b.size()) return std::nullopt;
        // No element tag is zero, so a zero here ends the array: 50, a nine-byte number and 00
        // give 11.
        if (uint8_t(b[at]) == 0) return at + 1 - pos;
        auto n = length_at(b, at, depth + 1);
        if (!n) return std::nullopt;
        at += *n;
      }
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<size_t> key_length(std::string_view bytes, size_t pos) { return length_at(bytes, pos, 0); }

std::optional<double> key_number(std::string_view key) {
  if (key.size() != 9 || uint8_t(key[0]) != 0x10) return std::nullopt;
  uint64_t bits = 0;
  for (size_t i = 1; i < 9; i++) bits = bits << 8 | uint8_t(key[i]);
  bits = (bits >> 63) ? bits & ~(uint64_t(1) << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

Key number_key(double n) {
  if (n == 0) n = 0;
  uint64_t bits = std::bit_cast<uint64_t>(n);
  // Setting the sign bit lifts non-negatives above negatives, and inverting negatives makes larger
  // magnitudes sort lower: 1.0 (3FF0…) becomes BFF0…, -1.0 (BFF0…) becomes 400F….
  bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  Key k(1, char(0x10));
  for (int i = 7; i >= 0; i--) k.push_back(char(uint8_t(bits >> (8 * i))));
  return k;
}

bool in_range(const KeyRange& r, std::string_view key) {
  if (!r.lower.empty() && (r.lower_open ? !(key > r.lower) : key < r.lower)) return false;
  if (!r.upper.empty() && (r.upper_open ? !(key < r.upper) : key > r.upper)) return false;
  return true;
}

bool range_empty(const KeyRange& r) {
  if (r.lower.empty() || r.upper.empty()) return false;
  if (r.lower > r.upper) return true;
  return r.lower == r.upper && (r.lower_open || r.upper_open);
}

}  // namespace js::idb
