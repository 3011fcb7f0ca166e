#include "base/duration.h"

#include <cstdint>

namespace base {
namespace {

// `whole` units and `frac` of `frac_digits` decimal digits, zeros trimmed.
std::string with_fraction(uint64_t whole, uint64_t frac, int frac_digits, const char* unit) {
  std::string out = std::to_string(whole);
  if (frac != 0) {
    std::string digits = std::to_string(frac);
    digits.insert(0, static_cast<size_t>(frac_digits) - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += '.' + digits;
  }
  return out + unit;
}

}  // namespace

std::string format_duration(std::chrono::nanoseconds d) {
  // Negative durations do not occur in measurements; show them as zero.
  uint64_t ns = d.count() < 0 ? 0 : static_cast<uint64_t>(d.count());
  if (ns >= 1'000'000'000) return with_fraction(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
  if (ns >= 1'000'000) return with_fraction(ns / 1'000'000, ns % 1'000'000, 6, "ms");
  if (ns >= 1'000) return with_fraction(ns / 1'000, ns % 1'000, 3, "\xC2\xB5s");
  return std::to_string(ns) + "ns";
}

}  // namespace base
