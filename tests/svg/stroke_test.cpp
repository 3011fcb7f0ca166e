#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "svg/raster.h"
#include "svg/stroke.h"

namespace {

using svg::PathSeg;
using svg::Point;
using svg::Transform;
using namespace svg::raster;
using namespace svg::stroke;

// Strokes a path in user space (tolerance 0.1, identity transform) and fills
// the outline into an alpha plane.
struct Stroked {
  uint32_t w, h;
  std::vector<uint32_t> px;
  EdgeList edges;

  Stroked(uint32_t w, uint32_t h, const std::vector<PathSeg>& path, float width, uint8_t cap,
          uint8_t join = join_miter, float limit = 4, std::vector<float> pattern = {},
          float offset = 0)
      : w(w), h(h), px(size_t{w} * h, 0) {
    Polylines flat, dashed;
    flatten(path, Transform{}, 0.1f, flat);
    if (!pattern.empty()) dash(flat, pattern, offset, dashed);
    Scratch sc;
    outline(pattern.empty() ? flat : dashed, width / 2, cap, join, limit, 0.1f, 1e-4f, sc,
            Transform{}, edges);
    Rasterizer r;
    fill(r, px, w, h, edges, nonzero, Paint::solid(0xFFFFFFFF), nullptr, {0, 0, w, h});
  }
  uint32_t alpha(uint32_t x, uint32_t y) const { return px[size_t{y} * w + x] >> 24; }
  double area() const {
    double a = 0;
    for (uint32_t p : px) a += (p >> 24) / 255.0;
    return a;
  }
};

std::vector<PathSeg> line(float x0, float y0, float x1, float y1) {
  return {PathSeg::move_to(x0, y0), PathSeg::line_to(x1, y1)};
}

// The area of a circle of radius r drawn as the stroker draws arcs: pieces of
// at most 2·acos(1 − tol/r) each, inscribed.
double inscribed(double r, double angle, double tol = 0.1) {
  double step = 2 * std::acos(1 - tol / r);
  int n = int(std::ceil(angle / step));
  return 0.5 * n * r * r * std::sin(angle / n);
}

TEST(Stroke, CapsOfAStraightLine) {
  struct Case { uint8_t cap; double area; uint32_t left_end; };
  // 80 × 10; square caps add 5 at each end; round caps two half discs.
  const Case cases[] = {
      {cap_butt, 800, 10}, {cap_square, 900, 5}, {cap_round, 800 + 2 * inscribed(5, M_PI), 6}};
  for (const Case& c : cases) {
    Stroked s(100, 20, line(10, 10, 90, 10), 10, c.cap);
    EXPECT_NEAR(s.area(), c.area, 0.01) << int(c.cap);
    EXPECT_EQ(s.alpha(c.left_end, 10), 255u) << int(c.cap);
    EXPECT_EQ(s.alpha(4, 10), 0u) << int(c.cap);
    EXPECT_EQ(s.alpha(50, 4), 0u);
    EXPECT_EQ(s.alpha(50, 5), 255u);
    EXPECT_EQ(s.alpha(50, 14), 255u);
    EXPECT_EQ(s.alpha(50, 15), 0u);
  }
}

TEST(Stroke, DotsOfZeroLengthSubpaths) {
  std::vector<PathSeg> dot{PathSeg::move_to(50, 50), PathSeg::close()};
  EXPECT_NEAR(Stroked(100, 100, dot, 10, cap_round).area(), inscribed(5, 2 * M_PI), 0.01);
  EXPECT_NEAR(Stroked(100, 100, dot, 10, cap_square).area(), 100, 0.01);
  EXPECT_EQ(Stroked(100, 100, dot, 10, cap_butt).area(), 0);
  // A close after two points strokes like an open line with caps.
  std::vector<PathSeg> two{PathSeg::move_to(10, 10), PathSeg::line_to(20, 10), PathSeg::close()};
  EXPECT_NEAR(Stroked(40, 20, two, 4, cap_square).area(), 14 * 4, 0.01);
}

TEST(Stroke, JoinsMiterWithinTheLimitElseBevel) {
  // A right angle: the miter fills the outer corner square (ratio √2 ≤ 4).
  std::vector<PathSeg> corner{PathSeg::move_to(10, 40), PathSeg::line_to(40, 40),
                              PathSeg::line_to(40, 10)};
  Stroked miter(60, 60, corner, 10, cap_butt, join_miter);
  EXPECT_EQ(miter.alpha(44, 44), 255u);
  Stroked bevel(60, 60, corner, 10, cap_butt, join_bevel);
  EXPECT_EQ(bevel.alpha(44, 44), 0u);
  EXPECT_NEAR(miter.area() - bevel.area(), 12.5, 0.1);
  Stroked round(60, 60, corner, 10, cap_butt, join_round);
  EXPECT_NEAR(round.area() - bevel.area(), inscribed(5, M_PI / 2) - 12.5, 0.05);
  // A 10° corner has a miter ratio of about 11.5: bevelled under the limit
  // 4, mitred under 12, the tip adding a triangle of hw·sin 85° by
  // hw·(1/cos 85° − cos 85°).
  float dx = 60 * std::cos(170 * float(M_PI) / 180), dy = 60 * std::sin(170 * float(M_PI) / 180);
  std::vector<PathSeg> sharp{PathSeg::move_to(20, 30), PathSeg::line_to(80, 30),
                             PathSeg::line_to(80 + dx, 30 - dy)};
  double beveled = Stroked(120, 60, sharp, 6, cap_butt, join_miter, 4).area();
  double mitred = Stroked(120, 60, sharp, 6, cap_butt, join_miter, 12).area();
  double c85 = std::cos(85 * M_PI / 180), s85 = std::sin(85 * M_PI / 180);
  EXPECT_NEAR(mitred - beveled, 3 * s85 * 3 * (1 / c85 - c85), 0.5);
}

TEST(Stroke, ClosedAndOpenSquares) {
  std::vector<PathSeg> closed{PathSeg::move_to(10, 10), PathSeg::line_to(50, 10),
                              PathSeg::line_to(50, 50), PathSeg::line_to(10, 50), PathSeg::close()};
  Stroked c(60, 60, closed, 4, cap_square);
  EXPECT_NEAR(c.area(), 44 * 44 - 36 * 36, 0.01);  // every corner joined, no caps
  EXPECT_EQ(c.alpha(8, 8), 255u);
  // Drawn open back to the start: square caps at the shared point, no join.
  std::vector<PathSeg> open(closed.begin(), closed.end() - 1);
  open.push_back(PathSeg::line_to(10, 10));
  Stroked o(60, 60, open, 4, cap_butt);
  EXPECT_EQ(o.alpha(8, 8), 0u);
  EXPECT_EQ(o.alpha(48, 8), 255u);
}

TEST(Stroke, SmoothCurvesAreOnePolygonPerRun) {
  // A circle of 400 points: one run (vertex 0 is always a join), not a join
  // at each vertex.
  Polylines circle;
  for (int i = 0; i < 400; ++i) {
    double a = i * 2 * M_PI / 400;
    circle.points.push_back({float(100 + 80 * std::cos(a)), float(100 + 80 * std::sin(a))});
  }
  circle.subpaths.push_back({0, 400, true});
  EdgeList edges;
  Scratch sc;
  outline(circle, 3, cap_butt, join_miter, 4, 0.1f, 1e-4f, sc, Transform{}, edges);
  EXPECT_LE(edges.edges.size(), 2 * 400 + 8u);
  // Pieces are positively oriented after the emit transform, whatever the
  // transform: a mirror keeps every piece the same way round.
  EdgeList mirrored;
  outline(circle, 3, cap_butt, join_round, 4, 0.1f, 1e-4f, sc, Transform{-1, 0, 0, 1, 300, 0},
          mirrored);
  std::vector<uint32_t> px(300 * 200, 0);
  Rasterizer r;
  fill(r, px, 300, 200, mirrored, nonzero, Paint::solid(0xFFFFFFFF), nullptr, {0, 0, 300, 200});
  EXPECT_EQ(px[100 * 300 + 120] >> 24, 255u);  // on the ring at x = 300 - 180
  EXPECT_EQ(px[100 * 300 + 200] >> 24, 0u);    // the hole
}

TEST(Stroke, DegenerateInputDrawsNothing) {
  for (float hw : {0.0f, INFINITY, NAN}) {
    Polylines l;
    flatten(line(0, 0, 10, 0), Transform{}, 0.1f, l);
    EdgeList e;
    Scratch sc;
    outline(l, hw, cap_round, join_round, 4, 0.1f, 1e-4f, sc, Transform{}, e);
    EXPECT_TRUE(e.edges.empty()) << hw;
  }
  // Collinear or repeated points make zero-area pieces, which are dropped.
  std::vector<Point> flat{{0, 0}, {5, 0}, {10, 0}};
  std::vector<Point> scratch;
  EdgeList e;
  add_stroke_piece(flat, Transform{}, scratch, e);
  EXPECT_TRUE(e.edges.empty());
  // A clockwise piece is turned round in place.
  std::vector<Point> cw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  add_stroke_piece(cw, Transform{}, scratch, e);
  EXPECT_EQ(cw[0], (Point{10, 0}));
  EXPECT_EQ(e.edges.size(), 2u);
}

std::vector<std::pair<float, float>> dashes_of(const Polylines& p) {
  std::vector<std::pair<float, float>> out;
  for (const SubpathRange& r : p.subpaths) out.push_back({p.points[r.start].x, p.points[r.end - 1].x});
  return out;
}

TEST(Dash, PatternOffsetsAndRestarts) {
  Polylines l;
  flatten(line(0, 0, 40, 0), Transform{}, 0.1f, l);
  using D = std::vector<std::pair<float, float>>;
  struct Case { std::vector<float> pattern; float offset; D dashes; };
  const Case cases[] = {
      {{10, 5}, 0, D{{0, 10}, {15, 25}, {30, 40}}},
      {{10, 5}, 5, D{{0, 5}, {10, 20}, {25, 35}}},
      {{10, 5}, -5, D{{5, 15}, {20, 30}, {35, 40}}},  // like offset 10
      {{10, 5}, 10, D{{5, 15}, {20, 30}, {35, 40}}},
      {{10, 5}, 15, D{{0, 10}, {15, 25}, {30, 40}}},
      {{0, 20}, 0, D{{0, 0}, {20, 20}, {40, 40}}},   // dots, the ends included
      {{0, 20}, 10, D{{10, 10}, {30, 30}}},
      {{10, 5, 5}, 0, D{{0, 10}, {15, 20}, {30, 35}}},  // odd count: taken as given
  };
  for (const Case& c : cases) {
    Polylines out;
    dash(l, c.pattern, c.offset, out);
    EXPECT_EQ(dashes_of(out), c.dashes) << c.pattern.size() << " " << c.offset;
  }
  // A closed square dashes its closing side too; each subpath restarts.
  Polylines sq;
  flatten(std::vector<PathSeg>{PathSeg::move_to(0, 0), PathSeg::line_to(10, 0),
                               PathSeg::line_to(10, 10), PathSeg::line_to(0, 10), PathSeg::close(),
                               PathSeg::move_to(0, 20), PathSeg::line_to(10, 20)},
          Transform{}, 0.1f, sq);
  Polylines out;
  std::vector<float> pattern{15, 10};
  dash(sq, pattern, 0, out);
  ASSERT_EQ(out.subpaths.size(), 3u);
  EXPECT_EQ(out.points[out.subpaths[1].start], (Point{5, 10}));  // ends on the closing side
  EXPECT_EQ(out.points[out.subpaths[1].end - 1], (Point{0, 0}));
  EXPECT_EQ(out.points[out.subpaths[2].start], (Point{0, 20}));  // restarted
  // Patterns that sum to nothing, or not to a finite number, give no dashes.
  for (std::vector<float> bad : {std::vector<float>{}, {0, 0}, {INFINITY, 1}, {NAN, 1}}) {
    dash(l, bad, 0, out);
    EXPECT_TRUE(out.points.empty() && out.subpaths.empty());
  }
}

TEST(Dash, BoundaryBudgetEndsTinyPatterns) {
  Polylines l;
  flatten(line(0, 0, 1e6f, 0), Transform{}, 0.1f, l);
  Polylines out;
  std::vector<float> tiny{0.01f, 0.01f};
  dash(l, tiny, 0, out);
  EXPECT_EQ(out.subpaths.size(), 1000000u);  // 1,999,999 boundaries end 1,000,000 dashes
  EXPECT_NEAR(out.points[out.subpaths.back().start].x, 19999.98, 0.01);
}

TEST(StrokePath, PdfWidthsAndDashesInDeviceSpace) {
  StrokeState st;
  std::vector<PathSeg> path = line(10, 10, 90, 10);
  auto covered = [&] {
    std::vector<uint32_t> px(200 * 40, 0);
    Rasterizer r;
    fill(r, px, 200, 40, st.edges, nonzero, Paint::solid(0xFFFFFFFF), nullptr, {0, 0, 200, 40});
    double a = 0;
    for (uint32_t p : px) a += (p >> 24) / 255.0;
    return a;
  };
  stroke_path(st, path, Transform{}, 0);
  EXPECT_NEAR(covered(), 80, 0.5);  // width 0 is one device pixel (two half rows)
  stroke_path(st, path, Transform{2, 0, 0, 2, 0, 0}, 3);
  EXPECT_NEAR(covered(), 160 * 6, 0.01);
  st.dash = {10, 10};
  stroke_path(st, path, Transform{2, 0, 0, 2, 0, 0}, 3);
  EXPECT_NEAR(covered(), 80 * 6, 0.01);  // dashes scale with the transform
  st.dash = {0.1f, 0.1f};  // scaled sum 0.4: ignored
  stroke_path(st, path, Transform{2, 0, 0, 2, 0, 0}, 3);
  EXPECT_NEAR(covered(), 160 * 6, 0.01);
}

}  // namespace
