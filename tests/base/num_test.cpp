/*
 * Checks two number helpers by literal inputs and results: a cast from floating point that stays
 * within the target's range, and a decimal parser that gives nothing unless the whole text is a
 * number that fits. The tests share no state, and a new case is one more line.
 */
#include "base/num.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

TEST(SaturatingCast, ClampsTruncatesAndMapsNanToZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A plain static_cast of NaN, infinity or an out-of-range value to an integer is undefined
  // behaviour in C++, so these inputs need a result of their own.
  EXPECT_EQ(base::saturating_cast<int32_t>(nan), 0);
  EXPECT_EQ(base::saturating_cast<int32_t>(inf), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(-inf), INT32_MIN);
  // 2147483647.9 truncates to INT32_MAX without clamping; 2147483648.0 is the first whole value
  // that has to be clamped.
  EXPECT_EQ(base::saturating_cast<int32_t>(2147483647.9), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(2147483648.0), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(-2147483649.0), INT32_MIN);
  EXPECT_EQ(base::saturating_cast<int32_t>(-1.9), -1);
  EXPECT_EQ(base::saturating_cast<uint8_t>(-1.0), 0);
  EXPECT_EQ(base::saturating_cast<uint8_t>(255.9f), 255);
  EXPECT_EQ(base::saturating_cast<uint8_t>(256.0f), 255);
  // Truncation goes toward zero, so -0.5 becomes 0 before the lower bound matters.
  EXPECT_EQ(base::saturating_cast<uint32_t>(-0.5f), 0u);
  // 2^63 as a double is exactly representable; it and anything above clamps.
  EXPECT_EQ(base::saturating_cast<int64_t>(9223372036854775808.0), INT64_MAX);
  EXPECT_EQ(base::saturating_cast<int64_t>(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(base::saturating_cast<uint64_t>(1e30), UINT64_MAX);
  // 2^53: a double holds integers up to here exactly, so the cast must return it unchanged.
  EXPECT_EQ(base::saturating_cast<int64_t>(9007199254740992.0), 9007199254740992LL);
  EXPECT_EQ(base::saturating_cast<int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Digits only after an optional "+"; the overflow test starts at twenty
// digits, where leading zeros may still give a small value.
TEST(ParseU64, TakesDecimalDigitsUpToTheLargestValue) {
  // 18446744073709551615 is the largest value, so one more is refused, and so is ten times it, at
  // twenty-one digits. Leading zeros don't count toward the size.
  const struct {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"+7", 7},
      {"1767225600", 1767225600},
      {"9999999999999999999", 9999999999999999999ull},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"184467440737095516150", std::nullopt},
      {"000000000000000000000042", 42},
      {"00018446744073709551615", UINT64_MAX},
      {"00018446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"12a", std::nullopt},
      {"999999999999999999x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base::parse_u64(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
