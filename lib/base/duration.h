// Duration text for diagnostic lines: "1.5s", "12.345678ms", "1.5µs", "870ns".
#pragma once

#include <chrono>
#include <string>

namespace base {

// Picks the largest unit (s, ms, µs, ns) in which the value is at least 1,
// prints every significant fractional digit down to the nanosecond and no
// trailing zeros; zero prints "0ns".
std::string format_duration(std::chrono::nanoseconds d);

}  // namespace base
