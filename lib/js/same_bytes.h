// Equality of the short texts natives compare on every call (tag, class and
// attribute names, tokens, attribute values): told apart by their length
// and, up to sixteen bytes, compared in two overlapping words (or, below
// four, byte by byte) instead of by a call to memcmp.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace js {

template <typename Word>
[[gnu::always_inline]] inline Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether two texts are the same bytes.
[[gnu::always_inline]] inline bool same_bytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char *x = a.data(), *y = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(x, y, n) == 0;
    return load<uint64_t>(x) == load<uint64_t>(y) && load<uint64_t>(x + n - 8) == load<uint64_t>(y + n - 8);
  }
  if (n >= 4) return load<uint32_t>(x) == load<uint32_t>(y) && load<uint32_t>(x + n - 4) == load<uint32_t>(y + n - 4);
  return n == 0 || (x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1]);
}

}  // namespace js
