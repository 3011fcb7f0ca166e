// Conic gradients four pixels at a time, against the angle worked out pixel by
// pixel with std::atan2, and gradient tables kept by their stop lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "base/cpu.h"
#include "canvas/canvas.h"
#include "canvas/conic.h"

namespace {

using canvas::Canvas;
using canvas::Gradient;
using canvas::Paint;

// The conic parameter of a device pixel, as the pixel-by-pixel path gives it.
double conic_t(const canvas::Matrix& inverse, const double* g, int32_t x, int32_t y) {
  const canvas::Point q = inverse.map(x + 0.5, y + 0.5);
  const double t = std::fmod((std::atan2(q.y - g[2], q.x - g[1]) - g[0]) / (2 * std::numbers::pi), 1.0);
  return t < 0 ? t + 1 : t;
}

size_t entry_of(double t) { return std::isnan(t) ? 0 : size_t(std::clamp(t, 0.0, 1.0) * 1023 + 0.5); }

Paint conic(double start, double cx, double cy, std::vector<canvas::GradientStop> stops) {
  auto g = base::Rc<Gradient>::make();
  g->kind = Gradient::Conic;
  g->geometry[0] = start, g->geometry[1] = cx, g->geometry[2] = cy;
  g->stops = std::move(stops);
  Paint p;
  p.gradient = std::move(g);
  return p;
}

// For a seeded table of start angles (some far beyond a turn, a few beyond
// what the lanes take), centres on pixel centres and between them,
// transforms, rows through the centre and lengths, each colour is the table
// entry of the pixel's own parameter, to the bit.
TEST(CanvasConic, RowsTakeTheTableEntryOfEachPixel) {
  std::mt19937 rng(20261231);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int k = 0; k < 90; ++k) {
    const double start = k % 9 == 0 ? uniform(-2e4, 2e4) : k % 3 == 0 ? uniform(-700, 700) : uniform(-7, 7);
    // Every third centre lies on a pixel centre, so that rows run through it.
    const double cx = k % 3 == 1 ? 40.5 : uniform(0, 100), cy = k % 3 == 1 ? 30.5 : uniform(0, 100);
    const Paint paint =
        conic(start, cx, cy, {{0, {0, 0, 0, 1}}, {uniform(0, 1), {0.2f, 0.7f, 0.1f, 0.6f}}, {1, {1, 1, 1, 1}}});
    canvas::Matrix m{1, 0, 0, 1, 0, 0};
    if (k % 3 != 1) {
      const double angle = uniform(0, 6.3), scale = uniform(0.3, 3);
      m = {scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle), scale * std::cos(angle),
           uniform(-50, 50), uniform(-50, 50)};
    }
    std::optional<canvas::PaintSource> s = canvas::resolve_paint(paint, m, true);
    ASSERT_TRUE(s);
    const int32_t x0 = int32_t(uniform(-40, 40)), n = 1 + int32_t(uniform(0, 130));
    std::vector<canvas::Premul> row(static_cast<size_t>(n));
    for (int32_t y = -20; y < 120; y += k % 3 == 1 ? 1 : 7) {
      s->sample_row(y, x0, row.data(), row.size());
      for (int32_t i = 0; i < n; ++i) {
        const canvas::Premul want = s->table[entry_of(conic_t(s->inverse, s->geometry, x0 + i, y))];
        const canvas::Premul got = row[size_t(i)];
        ASSERT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
            << "case " << k << " at " << x0 + i << "," << y << ": " << got.a << " " << want.a;
      }
    }
  }
}

// Start angles chosen so that a pixel's parameter lies on a step between two
// entries (t · 1023 + 0.5 a whole number, up to the roundings): the lanes
// leave such a pixel to the caller rather than guess, and a pixel on the line
// through the centre too. Every entry they do give is the pixel's own.
TEST(CanvasConic, LanesLeaveEntriesInDoubt) {
  if (!base::have_avx2_fma()) GTEST_SKIP() << "no vector unit";
  const canvas::Matrix identity{1, 0, 0, 1, 0, 0};
  std::mt19937 rng(3112);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int k = 0; k < 200; ++k) {
    const double g0[3] = {0, uniform(-30, 30), uniform(-30, 30)};
    const int32_t x = int32_t(uniform(-20, 20)), y = int32_t(uniform(-20, 20));
    const double angle = std::atan2(y + 0.5 - g0[2], x + 0.5 - g0[1]);
    const double step = (double(1 + k * 5) - 0.5) / 1023;
    const double g[3] = {angle - 2 * std::numbers::pi * step, g0[1], g0[2]};
    int32_t entries[4];
    ASSERT_TRUE(canvas::conic_entries(identity, g, 1024, y, x, entries, 4));
    EXPECT_EQ(entries[0], -1) << "case " << k << ": t " << conic_t(identity, g, x, y);
    for (int i = 1; i < 4; ++i) {
      if (entries[i] < 0) continue;
      EXPECT_EQ(size_t(entries[i]), entry_of(conic_t(identity, g, x + i, y))) << "case " << k;
    }
  }
  // The centre's own row: every lane's y offset is 0.
  const double on_row[3] = {0.3, 10.25, 4.5};
  int32_t entries[8];
  ASSERT_TRUE(canvas::conic_entries(identity, on_row, 1024, 4, 6, entries, 8));
  for (int32_t e : entries) EXPECT_EQ(e, -1);
}

// Over scales from e^-8 to e^8, start angles up to the farthest the lanes
// take and spans of 256, every entry the lanes are sure of is the pixel's
// own, and few are left in doubt.
TEST(CanvasConic, LaneEntriesAreThePixelsOwnAtEveryScale) {
  if (!base::have_avx2_fma()) GTEST_SKIP() << "no vector unit";
  std::mt19937_64 rng(99);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  size_t doubt = 0, total = 0;
  for (int k = 0; k < 2000; ++k) {
    const double scale = std::exp(uniform(-8, 8)), angle = uniform(0, 7);
    const canvas::Matrix m{scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle),
                           scale * std::cos(angle), uniform(-100, 100), uniform(-100, 100)};
    const double g[3] = {uniform(-1e4, 1e4) * (k % 2 ? 1 : 1e-4), uniform(-50, 50), uniform(-50, 50)};
    int32_t entries[256];
    const int32_t y = int32_t(uniform(-100, 100)), x0 = int32_t(uniform(-100, 100));
    ASSERT_TRUE(canvas::conic_entries(m, g, 1024, y, x0, entries, 256));
    for (int32_t i = 0; i < 256; ++i, ++total) {
      if (entries[i] < 0) {
        ++doubt;
        continue;
      }
      ASSERT_EQ(size_t(entries[i]), entry_of(conic_t(m, g, x0 + i, y))) << "case " << k << " at " << x0 + i;
    }
  }
  EXPECT_LT(doubt * 100, total) << doubt << " of " << total;
}

// Offsets from the centre at the ends of the floats' range, where the
// lanes' quadrant comes from rounded offsets: an x offset that is 0 or
// subnormal as a float beside a y offset that is not (a point on the y
// axis, either side), the reverse, offsets near the smallest and largest
// the lanes take, and beyond them (both subnormal as floats, whose ratio
// has lost its bits). Every entry the lanes are sure of is the pixel's own.
TEST(CanvasConic, LaneEntriesAtTheEndsOfTheFloatsAreThePixelsOwn) {
  if (!base::have_avx2_fma()) GTEST_SKIP() << "no vector unit";
  struct Case {
    double sx, sy;  // the inverse's scales of x and y
  };
  const Case cases[] = {{1e-42, 1}, {1e-50, 1}, {1e-39, 1e-3}, {1, 1e-42}, {1e-3, 1e-39}, {1e-31, 1e-31},
                        {1e-29, 1e-31}, {1e-44, 1e-44}, {1e-44, 3e-44}, {3e29, 3e29}, {1e31, 1}, {1e40, 1e-40}};
  std::mt19937 rng(777);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (const Case& c : cases) {
    for (int k = 0; k < 20; ++k) {
      const canvas::Matrix m{c.sx, 0, 0, c.sy, 0, 0};
      const double g[3] = {uniform(-7, 7), 0, 0};
      int32_t entries[64];
      const int32_t y = int32_t(uniform(-40, 40)), x0 = -32;
      ASSERT_TRUE(canvas::conic_entries(m, g, 1024, y, x0, entries, 64));
      for (int32_t i = 0; i < 64; ++i) {
        if (entries[i] < 0) continue;
        ASSERT_EQ(size_t(entries[i]), entry_of(conic_t(m, g, x0 + i, y)))
            << "scales " << c.sx << "," << c.sy << " at " << x0 + i << "," << y;
      }
    }
  }
}

// The colour table of a stop list is kept for the next fill with the same
// stops: a stop added to the gradient after a fill, or another colour at one
// of the stops, gives the colours of the new list, and the old list its own
// again after.
TEST(CanvasConic, KeptTablesFollowTheStopList) {
  auto fill = [](const Paint& p) {
    Canvas cv(64, 8);
    cv.set_fill_paint(p);
    cv.fill_rect(0, 0, 64, 8);
    return cv.pixels();
  };
  auto linear = [](std::vector<canvas::GradientStop> stops) {
    auto g = base::Rc<Gradient>::make();
    g->geometry[0] = 2, g->geometry[1] = 0, g->geometry[2] = 60, g->geometry[3] = 5;
    g->stops = std::move(stops);
    Paint p;
    p.gradient = std::move(g);
    return p;
  };
  const std::vector<canvas::GradientStop> two{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  Paint p = linear(two);
  const image::Pixels first = fill(p);
  EXPECT_EQ(fill(p), first);
  p.gradient->stops.push_back({0.5, {0, 1, 0, 0.5}});
  const image::Pixels added = fill(p);
  EXPECT_NE(added, first);
  EXPECT_EQ(added, fill(linear({{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}, {0.5, {0, 1, 0, 0.5}}})));
  p.gradient->stops[2].color.g = 0.25f;
  EXPECT_NE(fill(p), added);
  EXPECT_EQ(fill(linear(two)), first);
  // The same colours for a conic gradient, whose table is kept the same way.
  Paint c = conic(0.5, 30, 4, two);
  const image::Pixels turned = fill(c);
  c.gradient->stops.push_back({0.25, {1, 1, 1, 1}});
  EXPECT_NE(fill(c), turned);
}

}  // namespace
