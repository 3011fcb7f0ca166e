/*
 * Compares durations formatted as text with a table of exact results.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::nanoseconds;

// Units change exactly at 1000, so 999'999 ns still reads in microseconds. Fractions are exact,
// not rounded, and a negative duration shows as zero.
TEST(FormatDuration, PicksUnitAndTrimsZeros) {
  const struct {
    long long ns;
    const char* text;
  } cases[] = {
      {0, "0ns"},
      {870, "870ns"},
      {999, "999ns"},
      {1000, "1\xC2\xB5s"},
      {1500, "1.5\xC2\xB5s"},
      {1001, "1.001\xC2\xB5s"},
      {999'999, "999.999\xC2\xB5s"},
      {1'000'000, "1ms"},
      {12'345'678, "12.345678ms"},
      {12'000'010, "12.00001ms"},
      {1'500'000'000, "1.5s"},
      {1'000'000'001, "1.000000001s"},
      {3'000'000'000, "3s"},
      {-5, "0ns"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::format_duration(nanoseconds(c.ns)), c.text) << c.ns;
}

}  // namespace
