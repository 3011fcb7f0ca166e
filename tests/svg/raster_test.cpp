#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "svg/clip_mask.h"
#include "svg/path.h"
#include "svg/raster.h"

namespace {

using svg::PathSeg;
using svg::Point;
using svg::Transform;
using namespace svg::raster;

constexpr uint32_t white = 0xFFFFFFFF;

// Fills the closed polygon(s) with an opaque white over a transparent target.
struct Canvas {
  uint32_t w, h;
  std::vector<uint32_t> px;
  Rasterizer r;
  EdgeList edges;
  Canvas(uint32_t w, uint32_t h) : w(w), h(h), px(size_t{w} * h, 0) {}

  void fill_polys(const std::vector<std::vector<Point>>& polys, uint8_t rule = nonzero,
                  const ClipMask* clip = nullptr, ClipRect rect = {0, 0, ~0u, ~0u},
                  uint32_t color = white) {
    edges.reset();
    for (const auto& p : polys) edges.add_polyline(p);
    fill(r, px, w, h, edges, rule, Paint::solid(color), clip, rect);
  }
  uint32_t at(uint32_t x, uint32_t y) const { return px[size_t{y} * w + x]; }
  uint32_t alpha(uint32_t x, uint32_t y) const { return at(x, y) >> 24; }
  bool scratch_clean() const {
    return std::all_of(r.accum.begin(), r.accum.end(), [](float v) { return v == 0; }) &&
           std::all_of(r.touched.begin(), r.touched.end(), [](uint64_t v) { return v == 0; });
  }
};

std::vector<Point> rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
std::vector<Point> reversed(std::vector<Point> p) {
  std::reverse(p.begin(), p.end());
  return p;
}

TEST(Flatten, SubpathsAndMoves) {
  struct Case {
    const char* name;
    std::vector<PathSeg> segs;
    std::vector<Point> points;
    std::vector<SubpathRange> ranges;
  };
  const Case cases[] = {
      {"only moves", {PathSeg::move_to(1, 1), PathSeg::move_to(2, 2)}, {}, {}},
      {"consecutive moves keep the last",
       {PathSeg::move_to(0, 0), PathSeg::move_to(5, 5), PathSeg::line_to(6, 6)},
       {{5, 5}, {6, 6}},
       {{0, 2, false}}},
      {"line after close starts at the closed subpath's first point",
       {PathSeg::move_to(1, 2), PathSeg::line_to(3, 2), PathSeg::line_to(3, 4), PathSeg::close(),
        PathSeg::line_to(9, 9)},
       {{1, 2}, {3, 2}, {3, 4}, {1, 2}, {9, 9}},
       {{0, 3, true}, {3, 5, false}}},
      {"close after a move is a closed range of one point",
       {PathSeg::move_to(4, 4), PathSeg::close()},
       {{4, 4}},
       {{0, 1, true}}},
      {"line without a move starts at the origin",
       {PathSeg::line_to(2, 0)},
       {{0, 0}, {2, 0}},
       {{0, 2, false}}},
      {"cubic with control points on the chord adds its end point only",
       {PathSeg::move_to(0, 0), PathSeg::cubic_to(1, 1, 2, 2, 3, 3)},
       {{0, 0}, {3, 3}},
       {{0, 2, false}}},
  };
  for (const Case& c : cases) {
    Polylines out;
    out.points.push_back({7, 7});  // cleared first
    flatten(c.segs, Transform{}, 0.05f, out);
    EXPECT_EQ(out.points, c.points) << c.name;
    EXPECT_EQ(out.subpaths, c.ranges) << c.name;
  }
}

TEST(Flatten, CurvesStayWithinToleranceAndPieceLimit) {
  std::vector<PathSeg> arc{PathSeg::move_to(0, 0), PathSeg::cubic_to(0, 55.2f, 44.8f, 100, 100, 100)};
  Polylines out;
  Transform scale2{2, 0, 0, 2, 10, 0};
  flatten(arc, scale2, 0.05f, out);
  ASSERT_EQ(out.subpaths.size(), 1u);
  size_t n = out.points.size();
  EXPECT_GT(n, 10u);
  EXPECT_EQ(out.points.front(), (Point{10, 0}));
  EXPECT_EQ(out.points.back(), (Point{210, 200}));
  // Every chord midpoint lies within the tolerance of the true curve (sampled).
  for (size_t i = 0; i + 1 < n; ++i) {
    Point a = out.points[i], b = out.points[i + 1];
    Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    double best = 1e9;
    for (int k = 0; k <= 20000; ++k) {
      double t = k / 20000.0, u = 1 - t;
      double x = 10 + 2 * (3 * u * t * t * 44.8 + t * t * t * 100);
      double y = 2 * (3 * u * u * t * 55.2 + 3 * u * t * t * 100 + t * t * t * 100);
      best = std::min(best, std::hypot(x - m.x, y - m.y));
    }
    ASSERT_LT(best, 0.06) << i;
  }
  // A wildly curved cubic is cut into at most 1000 pieces; a tolerance of 0
  // behaves as 0.0001 instead of dividing by zero.
  std::vector<PathSeg> wild{PathSeg::move_to(0, 0), PathSeg::cubic_to(1e6f, -1e6f, -1e6f, 1e6f, 1, 0)};
  flatten(wild, Transform{}, 0.0f, out);
  EXPECT_EQ(out.points.size(), 1001u);
  Polylines small;
  flatten(arc, Transform{}, -3.0f, small);
  Polylines tiny;
  flatten(arc, Transform{}, 0.0001f, tiny);
  EXPECT_EQ(small.points, tiny.points);
}

// Curves close to quadratics (a quadratic given as a cubic, one rotated a
// little off it) reach as far as their points do: sampled densely, no
// point lies outside the box, and the box is no more than a hair wider.
TEST(PathBounds, HoldNearlyQuadraticCurves) {
  struct Curve {
    Point p0, p1, p2, p3;
  };
  const Curve curves[] = {
      {{137.31f, 0}, {68.29f, 10}, {50.03f, 20}, {82.55f, 30}},
      {{102.839f, 135.192f}, {35.1307f, 120.088f}, {21.3851f, 81.24f}, {61.6026f, 18.6495f}},
      {{0, 0}, {20, 40}, {40, 40}, {60, 0}},
      {{10, 10}, {10 + 2 * 30.0f / 3, 10 + 2 * -50.0f / 3}, {70 + 2 * -30.0f / 3, 10 + 2 * -50.0f / 3}, {70, 10}},
  };
  const Transform transforms[] = {{}, {0.992951f, -0.118526f, 0.118526f, 0.992951f, 19.1725f, -15.5658f}};
  for (const Curve& c : curves) {
    for (const Transform& t : transforms) {
      std::vector<PathSeg> path{PathSeg::move_to(c.p0.x, c.p0.y),
                                PathSeg::cubic_to(c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y)};
      auto b = svg::Path::bounds(path, t);
      ASSERT_TRUE(b);
      svg::Box seen{INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (int i = 0; i <= 4000; ++i) {
        double s = i / 4000.0, u = 1 - s;
        double w[4] = {u * u * u, 3 * u * u * s, 3 * u * s * s, s * s * s};
        double x = w[0] * c.p0.x + w[1] * c.p1.x + w[2] * c.p2.x + w[3] * c.p3.x;
        double y = w[0] * c.p0.y + w[1] * c.p1.y + w[2] * c.p2.y + w[3] * c.p3.y;
        Point p = t.map({float(x), float(y)});
        seen = {std::fmin(seen.min_x, p.x), std::fmin(seen.min_y, p.y), std::fmax(seen.max_x, p.x),
                std::fmax(seen.max_y, p.y)};
      }
      EXPECT_NEAR(b->min_x, seen.min_x, 0.01f);
      EXPECT_NEAR(b->min_y, seen.min_y, 0.01f);
      EXPECT_NEAR(b->max_x, seen.max_x, 0.01f);
      EXPECT_NEAR(b->max_y, seen.max_y, 0.01f);
    }
  }
}

TEST(PathBounds, ExactForCurvesAbsentWhenEmptyOrNaN) {
  std::vector<PathSeg> hump{PathSeg::move_to(0, 0), PathSeg::cubic_to(0, 1, 1, 1, 1, 0)};
  auto b = svg::Path::bounds(hump, Transform{});
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->max_y, 0.75f);
  EXPECT_EQ(b->min_x, 0);
  EXPECT_EQ(b->max_x, 1);
  auto scaled = svg::Path::bounds(hump, Transform{2, 0, 0, -4, 1, 1});
  ASSERT_TRUE(scaled);
  EXPECT_FLOAT_EQ(scaled->min_y, -2.0f);
  EXPECT_FLOAT_EQ(scaled->max_x, 3.0f);
  EXPECT_FALSE(svg::Path::bounds({}, Transform{}));
  EXPECT_FALSE(svg::Path::bounds(std::vector<PathSeg>{PathSeg::close()}, Transform{}));
  EXPECT_FALSE(svg::Path::bounds(
      std::vector<PathSeg>{PathSeg::move_to(0, 0), PathSeg::line_to(NAN, 4)}, Transform{}));
}

TEST(Fill, SquaresRulesAndDirections) {
  auto sq = rect(10, 10, 20, 20);
  for (uint8_t rule : {nonzero, evenodd}) {
    for (const auto& poly : {sq, reversed(sq)}) {
      Canvas c(30, 30);
      c.fill_polys({poly}, rule);
      EXPECT_EQ(std::count(c.px.begin(), c.px.end(), white), 100);
      EXPECT_EQ(std::count(c.px.begin(), c.px.end(), 0u), 800);
      EXPECT_EQ(c.at(10, 10), white);
      EXPECT_EQ(c.at(19, 19), white);
      EXPECT_TRUE(c.scratch_clean());
    }
  }
  // Overlaps: same direction fills under non-zero and cancels under even-odd;
  // opposite directions cancel under both.
  struct Case { bool same_dir; uint8_t rule; uint32_t overlap; };
  for (Case k : {Case{true, nonzero, white}, Case{true, evenodd, 0}, Case{false, nonzero, 0},
                 Case{false, evenodd, 0}}) {
    Canvas c(30, 30);
    auto b = rect(15, 15, 25, 25);
    c.fill_polys({sq, k.same_dir ? b : reversed(b)}, k.rule);
    EXPECT_EQ(c.at(17, 17), k.overlap);
    EXPECT_EQ(c.at(12, 12), white);
    EXPECT_EQ(c.at(22, 22), white);
  }
}

TEST(Fill, PartialCoverageAndFaintEdges) {
  Canvas c(30, 30);
  c.fill_polys({rect(10.5f, 10, 20, 20)});
  EXPECT_EQ(c.alpha(10, 15), 128u);  // trunc(0.5 · 255 + 0.5)
  EXPECT_EQ(c.at(10, 15), 0x80808080u);
  EXPECT_EQ(c.at(11, 15), white);
  // A sliver covering 1/1000 of each pixel is below the 1/512 threshold.
  Canvas faint(600, 4);
  faint.fill_polys({rect(0, 1, 600, 1.001f)});
  EXPECT_TRUE(std::all_of(faint.px.begin(), faint.px.end(), [](uint32_t p) { return p == 0; }));
  // A two-point polyline closes back on itself: no area.
  Canvas line(10, 10);
  line.fill_polys({{{1, 1}, {8, 8}}});
  EXPECT_TRUE(std::all_of(line.px.begin(), line.px.end(), [](uint32_t p) { return p == 0; }));
  // Translucent paint blends source-over onto what is there.
  Canvas blend(4, 4);
  std::fill(blend.px.begin(), blend.px.end(), 0xFF0000FFu);
  blend.fill_polys({rect(0, 0, 4, 4)}, nonzero, nullptr, {0, 0, 4, 4}, 0x80800000u);
  EXPECT_EQ(blend.at(1, 1), 0xFF80007Fu);
}

TEST(Fill, ClipRectangleKeepsWindingOfWhatLiesLeft) {
  // A shape reaching left of the box fills the box's columns exactly as an
  // unclipped fill would; one entirely right of it paints nothing.
  std::vector<Point> tri{{-40, 2}, {35, 5}, {-10, 38}};
  Canvas full(40, 40), clipped(40, 40);
  full.fill_polys({tri, rect(-5, 20, 12.3f, 30)});
  clipped.fill_polys({tri, rect(-5, 20, 12.3f, 30)}, nonzero, nullptr, {7, 3, 30, 39});
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      bool inside = x >= 7 && x < 30 && y >= 3 && y < 39;
      // Equal up to the rounding of a differently ordered float sum.
      int diff = int(clipped.alpha(x, y)) - int(inside ? full.alpha(x, y) : 0u);
      ASSERT_LE(std::abs(diff), 1) << x << "," << y;
    }
  Canvas right(40, 40);
  right.fill_polys({rect(31, 0, 40, 40)}, nonzero, nullptr, {0, 0, 30, 40});
  EXPECT_TRUE(std::all_of(right.px.begin(), right.px.end(), [](uint32_t p) { return p == 0; }));
  EXPECT_TRUE(right.scratch_clean());
}

TEST(Fill, ScratchIsCleanAfterFillsOfAnyWidth) {
  // Widths just below, at and above a 512-column word: an edge on the last
  // column marks the group one past it.
  for (uint32_t w : {7u, 8u, 511u, 512u, 513u, 1023u, 1024u}) {
    Canvas c(w, 3);
    c.fill_polys({rect(0, 0, float(w), 3)});
    c.fill_polys({{{0, 0}, {float(w), 1.5f}, {0.5f, 3}}}, evenodd);
    EXPECT_TRUE(c.scratch_clean()) << w;
    EXPECT_EQ(c.at(w - 1, 2), white) << w;
  }
}

TEST(Fill, RefusedTargetsPaintNothing) {
  auto sq = rect(1, 1, 9, 9);
  ClipMask never(10, 10);  // no bounds
  ClipMask narrow(9, 10);
  narrow.bounds = ClipRect{0, 0, 9, 10};
  std::fill(narrow.coverage.begin(), narrow.coverage.end(), 1.0f);
  for (const ClipMask* m : {&never, &narrow}) {
    Canvas c(10, 10);
    c.fill_polys({sq}, nonzero, m);
    EXPECT_TRUE(std::all_of(c.px.begin(), c.px.end(), [](uint32_t p) { return p == 0; }));
  }
  Canvas c(10, 10);
  c.edges.reset();
  c.edges.add_polyline(sq);
  std::span<uint32_t> short_px(c.px.data(), 99);
  fill(c.r, short_px, 10, 10, c.edges, nonzero, Paint::solid(white), nullptr, {0, 0, 10, 10});
  EXPECT_TRUE(std::all_of(c.px.begin(), c.px.end(), [](uint32_t p) { return p == 0; }));
}

TEST(Fill, HostileCoordinatesStayBounded) {
  // Huge, infinite and NaN coordinates neither crash nor paint outside the
  // shape's finite part; a fill beyond the work budget paints nothing.
  Canvas c(50, 50);
  c.fill_polys({{{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f}}});
  EXPECT_TRUE(std::all_of(c.px.begin(), c.px.end(), [](uint32_t p) { return p == white; }));
  Canvas n(50, 50);
  n.fill_polys({{{NAN, 0}, {10, 10}, {0, 40}, {20, 40}}, {{INFINITY, 5}, {10, 10}, {0, 40}}});
  EXPECT_EQ(n.edges.edges.size(), 2u);
  EXPECT_TRUE(n.scratch_clean());
  Canvas b(50, 50);
  b.r.budget = 100;
  b.fill_polys({rect(0, 0, 50, 50)});
  EXPECT_EQ(b.at(25, 25), 0u);
  EXPECT_EQ(b.r.budget, 100u);
  b.fill_polys({rect(0, 0, 5, 5)});
  EXPECT_EQ(b.at(2, 2), white);
}

TEST(Fill, LinearAndRadialGradients) {
  Paint g;
  g.kind = Paint::Linear;
  g.lin_a = 1.0f / 100;  // t = x / 100
  g.table.resize(256);
  for (uint32_t i = 0; i < 256; ++i) g.table[i] = 0xFF000000u | i;
  struct Case { Paint::Spread spread; float x; uint32_t blue; };
  const Case cases[] = {
      {Paint::Pad, 50, 128},       {Paint::Pad, 150, 255},      {Paint::Pad, -25, 0},
      {Paint::Repeat, 150, 128},   {Paint::Repeat, 175, 191},   {Paint::Repeat, -25, 191},
      {Paint::Reflect, 150, 128},  {Paint::Reflect, 175, 64},   {Paint::Reflect, -25, 64},
  };
  for (const Case& k : cases) {
    g.spread = k.spread;
    // t = x / 100 at the centre (0.5, 0.5) of the only pixel.
    g.lin_c = (k.x - 0.5f) / 100;
    std::vector<uint32_t> px(1, 0);
    Rasterizer r;
    EdgeList e;
    e.add_polyline(rect(0, 0, 1, 1));
    fill(r, px, 1, 1, e, nonzero, g, nullptr, {0, 0, 1, 1});
    EXPECT_EQ(px[0] & 0xFF, k.blue) << int(k.spread) << " " << k.x;
  }
  // Radial with the focus at the centre: t is the distance over the radius.
  Paint rad = g;
  rad.kind = Paint::Radial;
  rad.spread = Paint::Pad;
  rad.r = 10;
  rad.center = rad.focal = {0.5f, 0.5f};
  std::vector<uint32_t> px(21 * 2, 0);
  Rasterizer r;
  EdgeList e;
  e.add_polyline(rect(0, 0, 21, 2));
  fill(r, px, 21, 2, e, nonzero, rad, nullptr, {0, 0, 21, 2});
  EXPECT_EQ(px[0] & 0xFF, 0u);
  EXPECT_EQ(px[5] & 0xFF, 128u);   // 5/10
  EXPECT_EQ(px[20] & 0xFF, 255u);  // beyond the radius, padded
}

TEST(Premultiply, OpacityAndRounding) {
  struct Case { uint32_t color; float opacity; uint32_t out; };
  const Case cases[] = {
      {0xFFFF8040, 1, 0xFFFF8040},  {0xFFFF8040, 0.5f, 0x80804020},
      {0x80FF0000, 1, 0x80800000},  {0xFFFFFFFF, 2, 0xFFFFFFFF},
      {0xFFFFFFFF, -1, 0},          {0xFFFFFFFF, NAN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(premultiply(c.color, c.opacity), c.out) << std::hex << c.color;
}

TEST(ClipMask, FillUnionIntersectAndClipping) {
  Rasterizer r;
  EdgeList e;
  ClipMask m(20, 20);
  e.add_polyline(rect(0, 0, 10, 10));
  fill_mask(r, m, e, nonzero);
  e.reset();
  e.add_polyline(rect(5, 5, 15, 15));
  fill_mask(r, m, e, evenodd);
  EXPECT_FLOAT_EQ(m.coverage[7 * 20 + 7], 1.0f);  // union, not sum
  EXPECT_FLOAT_EQ(m.coverage[12 * 20 + 12], 1.0f);
  EXPECT_FLOAT_EQ(m.coverage[17 * 20 + 17], 0.0f);
  ASSERT_TRUE(m.bounds);
  EXPECT_EQ(m.bounds->x1, 15u);
  // Half-covered pixels unite as a + b − a·b.
  ClipMask half(4, 1), other(4, 1);
  e.reset();
  e.add_polyline(rect(0, 0, 4, 0.5f));
  fill_mask(r, half, e, nonzero);
  fill_mask(r, other, e, nonzero);
  half.union_with(other);
  EXPECT_FLOAT_EQ(half.coverage[2], 0.75f);

  ClipMask a(20, 20), b(20, 20);
  a.bounds = ClipRect{0, 0, 10, 10};
  b.bounds = ClipRect{5, 5, 20, 20};
  a.union_with(b);
  EXPECT_EQ(a.bounds->x0, 0u);
  EXPECT_EQ(a.bounds->x1, 20u);
  ClipMask c(20, 20);
  c.bounds = ClipRect{16, 16, 20, 20};
  m.intersect(c);  // the rectangles and c's bounds do not overlap
  EXPECT_FALSE(m.bounds);

  // A fill through the mask takes the mask's coverage as its own.
  Canvas cv(20, 20);
  ClipMask lower(20, 20);
  e.reset();
  e.add_polyline(rect(0, 10, 20, 20));
  fill_mask(r, lower, e, nonzero);
  cv.fill_polys({rect(0, 0, 20, 20)}, nonzero, &lower);
  EXPECT_EQ(cv.at(5, 5), 0u);
  EXPECT_EQ(cv.at(5, 15), white);
  EXPECT_TRUE(cv.scratch_clean());
}

TEST(ClipMask, LuminanceOfALayer) {
  // Premultiplied pixels: white, 50 % grey, pure red, green and blue, a
  // half-transparent white, black and nothing.
  const std::vector<uint32_t> layer{0xFFFFFFFF, 0xFF808080, 0xFFFF0000, 0xFF00FF00,
                                    0xFF0000FF, 0x80808080, 0xFF000000, 0x00000000};
  ClipMask m = svg::raster::luminance_mask(layer, 4, 2);
  const float want[] = {1, 128 / 255.0f, 0.2125f, 0.7154f, 0.0721f, 128 / 255.0f, 0, 0};
  for (size_t i = 0; i < layer.size(); ++i) EXPECT_NEAR(m.coverage[i], want[i], 1e-6) << i;
  ASSERT_TRUE(m.bounds);
  EXPECT_EQ(m.bounds->x0, 0u);
  EXPECT_EQ(m.bounds->y1, 2u);
  EXPECT_EQ(m.bounds->x1, 4u);
  // A layer of black and nothing covers nothing at all.
  EXPECT_FALSE(svg::raster::luminance_mask(std::vector<uint32_t>{0xFF000000, 0}, 2, 1).bounds);
  const std::vector<uint32_t> corner{0, 0, 0, 0, 0, 0xFFFFFFFF};
  auto c = svg::raster::luminance_mask(corner, 3, 2);
  EXPECT_EQ(c.bounds->x0, 2u);
  EXPECT_EQ(c.bounds->y0, 1u);
}

}  // namespace
