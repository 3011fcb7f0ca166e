// Saturating float-to-integer conversion: out-of-range values clamp, NaN gives 0.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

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

}  // namespace base
