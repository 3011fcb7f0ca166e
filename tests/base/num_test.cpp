#include "base/num.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(SaturatingCast, ClampsTruncatesAndMapsNanToZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(base::saturating_cast<int32_t>(nan), 0);
  EXPECT_EQ(base::saturating_cast<int32_t>(inf), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(-inf), INT32_MIN);
  EXPECT_EQ(base::saturating_cast<int32_t>(2147483647.9), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(2147483648.0), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(-2147483649.0), INT32_MIN);
  EXPECT_EQ(base::saturating_cast<int32_t>(-1.9), -1);
  EXPECT_EQ(base::saturating_cast<uint8_t>(-1.0), 0);
  EXPECT_EQ(base::saturating_cast<uint8_t>(255.9f), 255);
  EXPECT_EQ(base::saturating_cast<uint8_t>(256.0f), 255);
  EXPECT_EQ(base::saturating_cast<uint32_t>(-0.5f), 0u);
  // 2^63 as a double is exactly representable; it and anything above clamps.
  EXPECT_EQ(base::saturating_cast<int64_t>(9223372036854775808.0), INT64_MAX);
  EXPECT_EQ(base::saturating_cast<int64_t>(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(base::saturating_cast<uint64_t>(1e30), UINT64_MAX);
  EXPECT_EQ(base::saturating_cast<int64_t>(9007199254740992.0), 9007199254740992LL);
  EXPECT_EQ(base::saturating_cast<int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace
