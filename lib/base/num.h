// Number helpers: saturating float-to-integer conversion and strict decimal parsing.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace base {

// Truncates toward zero like a plain cast, but never with undefined behaviour:
// values beyond the target's range clamp to its bounds and NaN becomes 0.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F value) {
  if (std::isnan(value)) return 0;
  // The bounds as F: the max of a 64-bit type is not exactly representable, so
  // compare against 2^bits (exact) and clamp anything at or above it.
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  constexpr F hi_exclusive = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
  if (value <= lo) return std::numeric_limits<I>::min();
  if (value >= hi_exclusive) return std::numeric_limits<I>::max();
  return static_cast<I>(value);
}

// A decimal u64 as profile files and command lines write it: an optional
// leading "+", then digits only; none on anything else or on overflow.
constexpr std::optional<uint64_t> parse_u64(std::string_view v) {
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  // Nineteen digits stay below 10^19, which a u64 holds, so only a longer
  // number is tested for overflow at each digit.
  const bool may_overflow = v.size() > 19;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = uint64_t(c - '0');
    if (may_overflow && n > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace base
