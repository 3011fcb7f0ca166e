#include "image/image.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckDimensions, LimitsAndMessages) {
  struct Case {
    uint64_t w, h;
    uint64_t pixels;  // 0 when an error is expected
    const char* message;
  };
  const Case cases[] = {
      {1048576, 64, 67108864, nullptr},
      {1, 1048576, 1048576, nullptr},
      {8192, 8192, 67108864, nullptr},
      {1048577, 1, 0, "image too large"},
      {1, 1048577, 0, "image too large"},
      {8193, 8192, 0, "image too large"},
      {0, 5000000, 0, "zero image dimension"},
      {0, 2000000, 0, "zero image dimension"},
      {5, 0, 0, "zero image dimension"},
      {UINT64_MAX, UINT64_MAX, 0, "image too large"},
  };
  for (const Case& c : cases) {
    auto r = image::check_dimensions(c.w, c.h);
    if (c.message) {
      ASSERT_FALSE(r) << c.w << "x" << c.h;
      EXPECT_EQ(r.error(), c.message) << c.w << "x" << c.h;
    } else {
      ASSERT_TRUE(r) << c.w << "x" << c.h << ": " << r.error();
      EXPECT_EQ(*r, c.pixels);
    }
  }
}

TEST(Premultiply, RoundsToNearest) {
  EXPECT_EQ(image::premultiply_channel(255, 128), 128u);
  EXPECT_EQ(image::premultiply_channel(1, 127), 0u);
  EXPECT_EQ(image::premultiply_channel(128, 255), 128u);
  // Agrees with c * a / 255 rounded to nearest, and with the 257-multiplier form.
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t a = 0; a < 256; ++a) {
      uint32_t exact = (c * a * 2 + 255) / 510;
      ASSERT_EQ(image::premultiply_channel(c, a), exact) << c << " " << a;
      ASSERT_EQ(image::premultiply_channel(c, a), (c * a * 257 + 32896) >> 16) << c << " " << a;
    }
}

TEST(Premultiply, Pixels) {
  EXPECT_EQ(image::premultiply(10, 20, 30, 0), 0u);
  EXPECT_EQ(image::premultiply(10, 20, 30, 255), 0xFF0A141Eu);
  EXPECT_EQ(image::premultiply(255, 255, 255, 128), 0x80808080u);
  EXPECT_EQ(image::premultiply_argb(0x80FF0000u), 0x80800000u);
  EXPECT_EQ(image::premultiply_argb(0x00FFFFFFu), 0u);
}

}  // namespace
