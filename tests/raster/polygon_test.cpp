#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>

#include "raster/surface.h"

namespace {

using raster::Surface;
using Points = std::vector<std::pair<float, float>>;

uint32_t at(const Surface& s, size_t x, size_t y) { return s.pixels[y * s.width + x]; }

Surface white(size_t w, size_t h) {
  Surface s(w, h);
  std::fill(s.pixels.begin(), s.pixels.end(), 0xFFFFFFu);
  return s;
}

TEST(Polygon, TriangleCoverage) {
  Surface s = white(12, 12);
  s.fill_polygon(Points{{0, 0}, {10, 0}, {0, 10}}, 0xFF000000);
  EXPECT_EQ(at(s, 0, 0), 0u);
  EXPECT_EQ(at(s, 3, 5), 0u);
  // Cut through its centre by the diagonal: weight 127, 255 * 129 >> 8 = 128.
  EXPECT_EQ(at(s, 4, 5), 0x808080u);
  EXPECT_EQ(at(s, 9, 0), 0x808080u);
  EXPECT_EQ(at(s, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(at(s, 11, 0), 0xFFFFFFu);
}

TEST(Polygon, OrientationAndWindingDoNotMatter) {
  Surface cw(10, 10), ccw(10, 10);
  cw.fill_polygon(Points{{1.3f, 1.7f}, {8.2f, 1.1f}, {8.9f, 8.4f}, {1.1f, 7.9f}}, 0xFFFFFFFF);
  ccw.fill_polygon(Points{{1.1f, 7.9f}, {8.9f, 8.4f}, {8.2f, 1.1f}, {1.3f, 1.7f}}, 0xFFFFFFFF);
  EXPECT_EQ(cw.pixels, ccw.pixels);
  // A pentagram in star order: the centre has winding 2, clamped to full.
  Surface star(40, 40);
  Points pts;
  for (int i = 0; i < 5; ++i) {
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    pts.push_back({float(20 + 18 * std::cos(a)), float(20 + 18 * std::sin(a))});
  }
  star.fill_polygon(pts, 0xFFFFFFFF);
  EXPECT_EQ(at(star, 20, 20), 0xFFFFFFu);
}

TEST(Polygon, DegenerateAndClipped) {
  Surface s(10, 10);
  s.fill_polygon(Points{{0, 0}, {5, 5}}, 0xFFFFFFFF);
  s.fill_polygon(Points{{0, 0}, {5, 5}, {9, 9}}, 0xFFFFFFFF);
  s.fill_polygon(Points{{0, 0}, {9, 0}, {0, 9}}, 0x00FFFFFF);
  EXPECT_EQ(s.pixels, raster::Pixels(100, 0));
  auto rec = Surface::recording(10, 10);
  rec.fill_polygon(Points{{0, 0}, {5, 5}}, 0xFFFFFFFF);
  rec.fill_polygon(Points{{0, 0}, {9, 0}, {0, 9}}, 0x00FFFFFF);
  rec.fill_polygon(Points{{0, 0}, {9, 0}, {0, 9}}, 0xFFFFFFFF);
  ASSERT_EQ(rec.recorder->size(), 1u);
  EXPECT_EQ(std::get<raster::FillPolygon>((*rec.recorder)[0].kind).points.size(), 3u);

  // Parts left of the clip fold into its first column.
  Surface full(20, 10), clipped(20, 10);
  Points sq{{-5.5f, 2}, {15.5f, 2}, {15.5f, 8}, {-5.5f, 8}};
  full.fill_polygon(sq, 0xFFFFFFFF);
  clipped.clip.x0 = 3;
  clipped.fill_polygon(sq, 0xFFFFFFFF);
  for (size_t y = 0; y < 10; ++y)
    for (size_t x = 3; x < 20; ++x) ASSERT_EQ(at(full, x, y), at(clipped, x, y)) << x << "," << y;
}

// Pixman's anti-aliased triangles (8-bit alpha mask) against our coverage.
// A spike out to a vertex far past the surface: the rows it crosses stay
// clear left of it (a column count past the range of size_t once filled
// the whole of each such row).
TEST(Polygon, FarVerticesCoverOnlyTheirOwnColumns) {
  for (float far : {1e20f, 1e30f, 3e38f, 4e9f}) {
    Surface s = white(20, 10);
    s.fill_polygon(Points{{0, 0}, {20, 0}, {20, 1}, {15, 1}, {15, 2}, {far, 5}, {15, 8}, {14, 8}, {14, 1}, {0, 1}},
                   0xFF000000);
    for (size_t y = 3; y < 7; ++y) {
      for (size_t x = 0; x < 14; ++x) EXPECT_EQ(at(s, x, y), 0xFFFFFFu) << far << " " << x << "," << y;
      for (size_t x = 14; x < 20; ++x) EXPECT_EQ(at(s, x, y), 0u) << far << " " << x << "," << y;
    }
    EXPECT_EQ(at(s, 3, 0), 0u);
  }
}

TEST(Polygon, MatchesPixmanTriangles) {
  std::srand(7);
  auto rnd = [] { return float(std::rand() % 3000) / 100.0f + 1; };
  for (int n = 0; n < 40; ++n) {
    Points tri{{rnd(), rnd()}, {rnd(), rnd()}, {rnd(), rnd()}};
    Surface s(32, 32);
    s.fill_polygon(tri, 0xFFFFFFFF);
    std::vector<uint32_t> mask(32 * 8);  // a8 rows of 32 bytes
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, 32, 32, mask.data(), 32);
    pixman_triangle_t t{{pixman_double_to_fixed(tri[0].first), pixman_double_to_fixed(tri[0].second)},
                        {pixman_double_to_fixed(tri[1].first), pixman_double_to_fixed(tri[1].second)},
                        {pixman_double_to_fixed(tri[2].first), pixman_double_to_fixed(tri[2].second)}};
    pixman_add_triangles(m, 0, 0, 1, &t);
    pixman_image_unref(m);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(mask.data());
    int worst = 0;
    for (int i = 0; i < 32 * 32; ++i) worst = std::max(worst, std::abs(int(s.pixels[i] & 0xFF) - a[i]));
    // pixman samples coverage on a 15 x 17 grid; exact areas differ by a few steps
    EXPECT_LE(worst, 12) << n;
  }
}

// Subpaths fill together: a square inside a square is a hole under
// even-odd, and under non-zero only when it turns the other way; a
// recording keeps the subpaths and the rule.
TEST(Polygon, PathsWithHolesFollowTheFillRule) {
  Points pts{{1, 1}, {19, 1}, {19, 19}, {1, 19}, {6, 6}, {14, 6}, {14, 14}, {6, 14}};
  Points reversed{{1, 1}, {19, 1}, {19, 19}, {1, 19}, {6, 6}, {6, 14}, {14, 14}, {14, 6}};
  std::vector<uint32_t> ends{4, 8};
  struct {
    const Points* points;
    bool even_odd;
    uint32_t centre;
  } cases[] = {{&pts, true, 0xFFFFFF}, {&pts, false, 0}, {&reversed, false, 0xFFFFFF}, {&reversed, true, 0xFFFFFF}};
  for (const auto& c : cases) {
    Surface s = white(20, 20);
    s.fill_path(*c.points, ends, c.even_odd, 0xFF000000);
    EXPECT_EQ(at(s, 10, 10), c.centre) << c.even_odd;
    EXPECT_EQ(at(s, 3, 10), 0u) << c.even_odd;
    EXPECT_EQ(at(s, 0, 10), 0xFFFFFFu) << c.even_odd;
  }
  // Ends out of order or past the points draw nothing.
  Surface bad = white(20, 20);
  bad.fill_path(pts, std::vector<uint32_t>{9}, false, 0xFF000000);
  bad.fill_path(pts, std::vector<uint32_t>{6, 4}, false, 0xFF000000);
  EXPECT_EQ(at(bad, 3, 10), 0xFFFFFFu);
  auto rec = Surface::recording(20, 20);
  rec.fill_path(pts, ends, true, 0xFF000000);
  ASSERT_EQ(rec.recorder->size(), 1u);
  const auto& recorded = std::get<raster::FillPolygon>((*rec.recorder)[0].kind);
  EXPECT_EQ(recorded.ends, ends);
  EXPECT_TRUE(recorded.even_odd);
}

}  // namespace
