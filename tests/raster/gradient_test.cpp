/*
 * Checks gradient painting from the colour lookup up to whole fills. Expected values are worked
 * out by hand from the table index or come from a second renderer: fill_rounded_rect for corner
 * coverage, pixman for linear gradients. The tests build their own surfaces and share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>

#include "raster/surface.h"

namespace {

using raster::GradientGeometry;
using raster::GradientStop;
using raster::Surface;

uint32_t at(const Surface& s, size_t x, size_t y) { return s.pixels[y * s.width + x]; }

TEST(Gradient, ColourLookupInterpolatesPremultiplied) {
  std::vector<GradientStop> stops{{0x00FF0000, 0}, {0xFF0000FF, 1}};
  // The blend is done on premultiplied colour, so the red of the first stop, whose alpha is 0,
  // counts for nothing. Halfway, alpha 127.5 rounds to 0x80, and dividing it back out leaves full
  // blue.
  EXPECT_EQ(raster::gradient_color_at(stops, 0.5f), 0x800000FFu);
  EXPECT_EQ(raster::gradient_color_at(stops, -1), 0x00FF0000u);
  EXPECT_EQ(raster::gradient_color_at(stops, 2), 0xFF0000FFu);
  std::vector<GradientStop> same{{0xFF112233, 0.5f}, {0xFF445566, 0.5f}};
  EXPECT_EQ(raster::gradient_color_at(same, 0.4f), 0xFF112233u);
  EXPECT_EQ(raster::gradient_color_at(same, 0.6f), 0xFF445566u);
  std::vector<GradientStop> grey{{0xFF000000, 0}, {0xFFFFFFFF, 1}};
  EXPECT_EQ(raster::gradient_color_at(grey, 0.5f), 0xFF808080u);  // 127.5 rounds up
}

// A black-to-white gradient makes the table index visible in the red channel
// (index i has value nearest(i / 1023 * 255)).
std::vector<GradientStop> ramp() { return {{0xFF000000, 0}, {0xFFFFFFFF, 1}}; }

TEST(Gradient, LinearDirections) {
  Surface right(100, 50);
  right.fill_gradient(0, 0, 100, 50, {0, 90}, false, ramp(), {});
  // t runs from 0.005 to 0.995 across the columns.
  EXPECT_EQ(at(right, 0, 10) >> 16, 1u);  // index nearest(0.005 * 1023) = 5
  EXPECT_EQ(at(right, 99, 10) >> 16, 254u);
  EXPECT_EQ(at(right, 40, 0), at(right, 40, 49));
  Surface up(10, 100);
  up.fill_gradient(0, 0, 10, 100, {0, 0}, false, ramp(), {});
  EXPECT_GT(at(up, 5, 0) >> 16, 250u);  // t near 1 at the top edge
  EXPECT_LT(at(up, 5, 99) >> 16, 5u);
}

TEST(Gradient, RepeatingWrapsAtPeriodEnds) {
  std::vector<GradientStop> stops{{0xFFFF0000, 0.2f}, {0xFF0000FF, 0.4f}};
  // Linear at 90 degrees, centre 50.5, 100 px long: t = X / 100.
  Surface s(100, 1);
  // Starting at x = 0.5 cancels the half-pixel offset of the pixel centres, which puts column 60
  // right on the seam between two periods of 0.2. The last stop's colour is expected there, not
  // the first's.
  s.fill_gradient(0.5f, 0, 100, 1, {0, 90}, true, stops, {});
  EXPECT_EQ(at(s, 60, 0), 0x0000FFu);  // t = 0.6: the end of a period
  // t = 0.61: index nearest(0.0499 * 1023) = 51, red 255 * 972 / 1023.
  EXPECT_EQ(at(s, 61, 0), 0xF2000Du);
}

TEST(Gradient, ConicStartsAtItsAngle) {
  Surface s(21, 21);
  // Centre 10.5 is the middle of pixel 10, so column 10 lies exactly above it. Pixel (9, 0) is 1
  // left and 10 up: 354.3 degrees clockwise, t = 0.984.
  s.fill_gradient(0, 0, 21, 21, {2, 10.5f, 10.5f, 0}, false, ramp(), {});
  EXPECT_EQ(at(s, 10, 0) >> 16, 0u);    // straight up: the start angle
  EXPECT_EQ(at(s, 9, 0) >> 16, 0xFBu);  // just before a full turn: index 1007
  EXPECT_EQ(at(s, 20, 10) >> 16, 64u);  // a quarter turn
}

TEST(Gradient, Tiles) {
  Surface s(30, 30);
  s.clip = {0, 0, 30, 25};
  s.fill_gradient_tiles(3, 3, 10, 10, true, true, {0, 90}, false, ramp());
  // Maps a pixel to its counterpart in the tile at 3..12: x = 0 gives 7 % 10 + 3 = 10, one period
  // on. Adding 7 rather than subtracting 3 keeps the unsigned value from wrapping.
  for (size_t y = 0; y < 25; ++y)
    for (size_t x = 0; x < 30; ++x) ASSERT_EQ(at(s, x, y), at(s, (x + 7) % 10 + 3, (y + 7) % 10 + 3));
  EXPECT_EQ(at(s, 0, 27), 0u);
  Surface once(30, 30);
  // The origin 3.4 snaps to 3, so the single tile covers columns 3 to 12 and column 13 gets no
  // partial coverage.
  once.fill_gradient_tiles(3.4f, 3, 10, 10, false, false, {0, 90}, false, ramp());
  EXPECT_EQ(at(once, 2, 5), 0u);
  EXPECT_NE(at(once, 4, 5), 0u);
  EXPECT_EQ(at(once, 13, 5), 0u);
}

TEST(Gradient, RoundedCornersUseCoverage) {
  Surface s(20, 20);
  std::vector<GradientStop> white{{0xFFFFFFFF, 0}};
  // Radius 10 on a 20-pixel square is a circle, and one white stop gives a flat colour, so only
  // the edge coverage is compared.
  s.fill_gradient(0, 0, 20, 20, {}, false, white, {10, 10, 10, 10});
  Surface c(20, 20);
  c.fill_rounded_rect(0, 0, 20, 20, {10, 10, 10, 10}, 0xFFFFFFFF);
  EXPECT_EQ(at(s, 0, 0), 0u);
  for (size_t i = 0; i < 400; ++i) ASSERT_NEAR(s.pixels[i] & 0xFF, c.pixels[i] & 0xFF, 1);
}

// Pixman renders the same opaque linear gradient; the 1024-entry table and
// the pixel-centre sampling keep the two within a few steps.
TEST(Gradient, LinearMatchesPixman) {
  const int w = 64, h = 48;
  for (float angle : {0.0f, 45.0f, 90.0f, 135.0f, 200.0f}) {
    Surface s(w, h);
    std::vector<GradientStop> stops{{0xFFFF0000, 0}, {0xFF00FF00, 0.3f}, {0xFF0000FF, 1}};
    s.fill_gradient(0, 0, w, h, {0, angle}, false, stops, {});

    double th = angle * M_PI / 180, sn = std::sin(th), cs = -std::cos(th);
    // At this length the extreme corners land on t = 0 and 1, so no pixel centre falls off the
    // line: at 45 degrees (64 + 48) * 0.7071 = 79.2. Without fabs the negative sines and cosines
    // past 90 degrees would shorten it.
    double len = std::fabs(std::sin(th) * w) + std::fabs(std::cos(th) * h);
    double cx = w / 2.0, cy = h / 2.0;
    pixman_point_fixed_t p1{pixman_double_to_fixed(cx - sn * len / 2),
                            pixman_double_to_fixed(cy - cs * len / 2)};
    pixman_point_fixed_t p2{pixman_double_to_fixed(cx + sn * len / 2),
                            pixman_double_to_fixed(cy + cs * len / 2)};
    pixman_gradient_stop_t pstops[3] = {{pixman_double_to_fixed(0), {0xFFFF, 0, 0, 0xFFFF}},
                                        {pixman_double_to_fixed(0.3), {0, 0xFFFF, 0, 0xFFFF}},
                                        {pixman_double_to_fixed(1), {0, 0, 0xFFFF, 0xFFFF}}};
    pixman_image_t* grad = pixman_image_create_linear_gradient(&p1, &p2, pstops, 3);
    std::vector<uint32_t> ref(w * h);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, ref.data(), w * 4);
    pixman_image_composite32(PIXMAN_OP_SRC, grad, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(grad);
    pixman_image_unref(dst);
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
      for (int sh = 0; sh <= 16; sh += 8)
        worst = std::max(worst, std::abs(int(s.pixels[i] >> sh & 0xFF) - int(ref[i] >> sh & 0xFF)));
    EXPECT_LE(worst, 3) << "angle " << angle;
  }
}

}  // namespace
