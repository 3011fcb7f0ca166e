#include <cairo.h>
#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>

#include "canvas/canvas.h"

namespace {

using canvas::Canvas;
using canvas::FillRule;

uint32_t alpha(const Canvas& cv, int x, int y) { return cv.pixels()[size_t(y) * cv.width() + x] >> 24; }

TEST(CanvasFill, FillRectCoversExactly) {
  Canvas cv(4, 2);
  cv.fill_rect(0.5, 0, 1, 1);
  EXPECT_EQ(alpha(cv, 0, 0), 128u);
  EXPECT_EQ(alpha(cv, 1, 0), 128u);
  EXPECT_EQ(alpha(cv, 2, 0), 0u);
  EXPECT_EQ(alpha(cv, 0, 1), 0u);
  EXPECT_EQ(cv.pixels()[0], 0x80000000u);

  Canvas zero(4, 4);
  zero.fill_rect(1, 1, 0, 3);
  zero.fill_rect(1, 1, 2, 0);
  zero.fill_rect(NAN, 1, 2, 2);
  EXPECT_EQ(zero.pixels(), std::vector<uint32_t>(16, 0u));
  EXPECT_EQ(zero.version(), 1u);
}

TEST(CanvasFill, ColourAndAlphaArePremultiplied) {
  Canvas cv(2, 1);
  cv.set_fill_color("#ff8000");
  cv.fill_rect(0, 0, 1, 1);
  EXPECT_EQ(cv.pixels()[0], 0xffff8000u);
  cv.set_global_alpha(0.5);
  cv.set_fill_color("#0000ff");
  cv.fill_rect(0, 0, 2, 1);
  EXPECT_EQ(cv.pixels()[1], 0x80000080u);
  EXPECT_EQ(cv.pixels()[0], 0xff804080u);  // blue at half over orange
}

TEST(CanvasFill, RectanglesUnderRotationAreRasterised) {
  Canvas scaled(30, 30), rotated(30, 30);
  scaled.scale(2, 2);
  scaled.fill_rect(0.25, 0.25, 10, 10);  // device 0.5 .. 20.5: exact halves on the edges
  EXPECT_EQ(alpha(scaled, 0, 5), 128u);
  EXPECT_EQ(alpha(scaled, 20, 20), 64u);
  EXPECT_EQ(alpha(scaled, 10, 10), 255u);
  rotated.translate(15, 5);
  rotated.rotate(0.1);
  rotated.fill_rect(0, 0, 10, 10);
  EXPECT_EQ(alpha(rotated, 19, 10), 255u);
  EXPECT_EQ(alpha(rotated, 14, 3), 0u);
  EXPECT_TRUE(rotated.path().commands.empty());
}

// The canvas's fills against cairo's rasteriser: the same total coverage, and
// per pixel within `tolerance` (cairo samples 15 rows a pixel against our 16,
// and curves are flattened to within 0.2 pixels here).
void compare_with_cairo(const char* name, FillRule rule, int tolerance, const std::function<void(Canvas&)>& ours,
                        const std::function<void(cairo_t*)>& theirs) {
  const int W = 64, H = 64;
  Canvas cv(W, H);
  ours(cv);
  cv.fill(rule);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(s);
  cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_tolerance(cr, 0.05);
  theirs(cr);
  cairo_fill(cr);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  int worst = 0;
  double ours_total = 0, theirs_total = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int a = int(alpha(cv, x, y)), b = data[y * stride + x];
      worst = std::max(worst, std::abs(a - b));
      ours_total += a, theirs_total += b;
    }
  EXPECT_LE(worst, tolerance) << name;
  EXPECT_NEAR(ours_total, theirs_total, theirs_total * 0.01 + 255) << name;
  EXPECT_GT(theirs_total, 0) << name;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST(CanvasFill, FillsAgreeWithCairo) {
  const canvas::Matrix I;
  struct Case {
    const char* name;
    FillRule rule;
    int tolerance;
    std::function<void(Canvas&)> ours;
    std::function<void(cairo_t*)> theirs;
  } cases[] = {
      {"triangle", FillRule::NonZero, 24,
       [&](Canvas& c) {
         c.path().move_to(3.3, 4.1, I), c.path().line_to(60.2, 20.7, I), c.path().line_to(20.5, 59.9, I);
       },
       [](cairo_t* cr) {
         cairo_move_to(cr, 3.3, 4.1), cairo_line_to(cr, 60.2, 20.7), cairo_line_to(cr, 20.5, 59.9);
       }},
      {"circle", FillRule::NonZero, 56,
       [&](Canvas& c) { c.path().arc(31.7, 32.2, 25.3, 0, 2 * std::numbers::pi, false, I); },
       [](cairo_t* cr) { cairo_arc(cr, 31.7, 32.2, 25.3, 0, 2 * M_PI); }},
      {"quadratic and cubic", FillRule::NonZero, 56,
       [&](Canvas& c) {
         c.path().move_to(5, 60, I), c.path().quad_to(30, -20, 60, 60, I);
         c.path().cubic_to(40, 20, 20, 70, 5, 60, I);
       },
       [](cairo_t* cr) {
         cairo_move_to(cr, 5, 60);
         cairo_curve_to(cr, 5 + 2.0 / 3 * 25, 60 + 2.0 / 3 * -80, 60 + 2.0 / 3 * -30, 60 + 2.0 / 3 * -80, 60, 60);
         cairo_curve_to(cr, 40, 20, 20, 70, 5, 60);
       }},
      {"star even-odd", FillRule::EvenOdd, 24,
       [&](Canvas& c) {
         for (int i = 0; i < 5; ++i) {
           double a = i * 4 * std::numbers::pi / 5 - std::numbers::pi / 2;
           c.path().line_to(32 + 28 * std::cos(a), 33 + 28 * std::sin(a), I);
         }
       },
       [](cairo_t* cr) {
         for (int i = 0; i < 5; ++i) {
           double a = i * 4 * M_PI / 5 - M_PI / 2;
           cairo_line_to(cr, 32 + 28 * std::cos(a), 33 + 28 * std::sin(a));
         }
       }},
      {"star non-zero", FillRule::NonZero, 24,
       [&](Canvas& c) {
         for (int i = 0; i < 5; ++i) {
           double a = i * 4 * std::numbers::pi / 5 - std::numbers::pi / 2;
           c.path().line_to(32 + 28 * std::cos(a), 33 + 28 * std::sin(a), I);
         }
       },
       [](cairo_t* cr) {
         for (int i = 0; i < 5; ++i) {
           double a = i * 4 * M_PI / 5 - M_PI / 2;
           cairo_line_to(cr, 32 + 28 * std::cos(a), 33 + 28 * std::sin(a));
         }
       }},
      {"partly outside", FillRule::NonZero, 24,
       [&](Canvas& c) { c.path().rect(-10.5, 40.25, 100, 100, I); },
       [](cairo_t* cr) { cairo_rectangle(cr, -10.5, 40.25, 100, 100); }},
  };
  for (const Case& c : cases) compare_with_cairo(c.name, c.rule, c.tolerance, c.ours, c.theirs);
}

TEST(CanvasFill, NestedSquaresFollowTheRule) {
  struct Case {
    FillRule rule;
    bool same_direction;
    bool inner_filled;
  } cases[] = {
      {FillRule::EvenOdd, true, false},
      {FillRule::NonZero, true, true},
      {FillRule::NonZero, false, false},
  };
  const canvas::Matrix I;
  for (const Case& c : cases) {
    Canvas cv(20, 20);
    canvas::Path& p = cv.path();
    p.rect(0, 0, 20, 20, I);
    if (c.same_direction)
      p.rect(5, 5, 10, 10, I);
    else
      p.move_to(5, 5, I), p.line_to(5, 15, I), p.line_to(15, 15, I), p.line_to(15, 5, I), p.close();
    cv.fill(c.rule);
    EXPECT_EQ(alpha(cv, 10, 10), c.inner_filled ? 255u : 0u) << int(c.rule) << c.same_direction;
    EXPECT_EQ(alpha(cv, 2, 2), 255u);
    EXPECT_EQ(cv.path().commands.size(), c.same_direction ? 11u : 10u);  // the path stays
  }
}

TEST(CanvasFill, EdgeCoverageStepsBySixteenths) {
  // A sloped edge across one row: every coverage is a multiple of 1/16 vertically
  // and continuous horizontally; a horizontal edge halfway down gives 8/16.
  Canvas cv(8, 4);
  const canvas::Matrix I;
  cv.path().rect(0, 1.5, 8, 2, I);
  cv.fill(FillRule::NonZero);
  EXPECT_EQ(alpha(cv, 3, 1), 128u);
  EXPECT_EQ(alpha(cv, 3, 2), 255u);
  EXPECT_EQ(alpha(cv, 3, 3), 128u);
  EXPECT_EQ(alpha(cv, 3, 0), 0u);
}

TEST(CanvasFill, ClearRect) {
  Canvas cv(8, 8);
  cv.fill_rect(0, 0, 8, 8);
  uint64_t v = cv.version();
  cv.clear_rect(0, 0, 5, 5);
  EXPECT_EQ(cv.version(), v + 1);
  int cleared = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) cleared += alpha(cv, x, y) == 0;
  EXPECT_EQ(cleared, 25);
  cv.clear_rect(5.5, 5.5, 1, 1);
  EXPECT_EQ(alpha(cv, 5, 5), 191u);  // a quarter of the pixel cleared
  EXPECT_EQ(alpha(cv, 6, 5), 191u);
  EXPECT_EQ(alpha(cv, 7, 7), 255u);
  // Under a clip only the clipped part is cleared.
  Canvas clipped(8, 1);
  clipped.fill_rect(0, 0, 8, 1);
  clipped.path().rect(0, 0, 4, 1, clipped.state().matrix);
  clipped.clip(FillRule::NonZero);
  clipped.clear_rect(0, 0, 8, 1);
  EXPECT_EQ(alpha(clipped, 3, 0), 0u);
  EXPECT_EQ(alpha(clipped, 4, 0), 255u);
}

TEST(CanvasFill, ClipsIntersectAndAnEmptyClipHidesEverything) {
  const canvas::Matrix I;
  Canvas cv(10, 10);
  cv.path().rect(0, 0, 6, 6, I);
  cv.clip(FillRule::NonZero);
  cv.begin_path();
  cv.path().rect(4, 4, 6, 6, I);
  cv.clip(FillRule::NonZero);
  cv.fill_rect(0, 0, 10, 10);
  EXPECT_EQ(alpha(cv, 5, 5), 255u);
  EXPECT_EQ(alpha(cv, 3, 3), 0u);
  EXPECT_EQ(alpha(cv, 7, 7), 0u);

  Canvas half(4, 1);  // a clip edge halfway through a pixel blends
  half.path().rect(0, 0, 1.5, 1, I);
  half.clip(FillRule::NonZero);
  half.fill_rect(0, 0, 4, 1);
  EXPECT_EQ(alpha(half, 1, 0), 128u);

  Canvas empty(4, 4);
  empty.clip(FillRule::NonZero);
  empty.fill_rect(0, 0, 4, 4);
  EXPECT_EQ(empty.pixels(), std::vector<uint32_t>(16, 0u));
}

// Under a clip, fills and strokes are scanned only over the clip's pixels:
// a tall canvas clipped to a 10 × 10 square costs those ten rows, whatever the
// drawing covers elsewhere, and draws the same pixels inside it.
TEST(CanvasFill, DrawingsAreScannedOnlyWhereTheClipShows) {
  const canvas::Matrix I;
  struct Case {
    const char* name;
    bool stroke;
    int x, y;  // a pixel the drawing covers inside the clip
  } cases[] = {{"fill", false, 10, 10}, {"stroke", true, 10, 5}};
  for (const Case& c : cases) {
    Canvas cv(400, 2000);
    cv.path().rect(5, 5, 10, 10, I);
    cv.clip(FillRule::NonZero);
    cv.begin_path();
    if (c.stroke) {
      // A zigzag the whole height of the canvas, through the clip.
      cv.path().move_to(0, 0, I);
      for (int y = 10; y <= 2000; y += 10) cv.path().line_to(y % 20 ? 20 : 0, y, I);
      cv.set_line_width(4);
      cv.stroke();
    } else {
      cv.path().rect(0, 0, 400, 2000, I);
      cv.fill(FillRule::NonZero);
    }
    // Ten rows of sixteen samples, a few edges each.
    EXPECT_LE(cv.crossings_scanned(), 16u * 10 * 8) << c.name;
    EXPECT_GT(alpha(cv, c.x, c.y), 0u) << c.name;
    EXPECT_EQ(alpha(cv, 10, 30), 0u) << c.name;
  }
}

TEST(CanvasFill, UnboundedOperatorsReachTheWholeCanvas) {
  Canvas cv(4, 4);
  cv.fill_rect(0, 0, 4, 4);
  cv.set_composite("copy");
  cv.fill(FillRule::NonZero);  // empty path
  EXPECT_EQ(cv.pixels(), std::vector<uint32_t>(16, 0u));

  Canvas in(4, 1);
  in.fill_rect(0, 0, 4, 1);
  in.set_composite("source-in");
  in.set_fill_color("#ff0000");
  in.fill_rect(0, 0, 2, 1);
  EXPECT_EQ(in.pixels()[0], 0xffff0000u);
  EXPECT_EQ(in.pixels()[3], 0u);

  Canvas over(1, 1);  // destination-over keeps what is there
  over.set_fill_color("#00ff00");
  over.fill_rect(0, 0, 1, 1);
  over.set_composite("destination-over");
  over.set_fill_color("#ff0000");
  over.fill_rect(0, 0, 1, 1);
  EXPECT_EQ(over.pixels()[0], 0xff00ff00u);
}

TEST(CanvasHitTest, PointInPath) {
  Canvas cv(1, 1);
  cv.set_transform(2, 0, 0, 2, 0, 0);
  cv.path().rect(0, 0, 10, 10, cv.state().matrix);
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {{5, 5, true}, {25, 5, false}, {19.9, 19.9, true}, {0, 0, true},
               {20, 5, false}, {NAN, 5, false}, {5, INFINITY, false}};
  for (const Case& c : cases)
    EXPECT_EQ(cv.is_point_in_path(c.x, c.y, FillRule::NonZero), c.inside) << c.x << "," << c.y;

  Canvas ring(1, 1);
  const canvas::Matrix I;
  ring.path().arc(50, 50, 40, 0, 2 * std::numbers::pi, false, I);
  ring.path().arc(50, 50, 20, 0, 2 * std::numbers::pi, false, I);
  EXPECT_TRUE(ring.is_point_in_path(50, 50, FillRule::NonZero));
  EXPECT_FALSE(ring.is_point_in_path(50, 50, FillRule::EvenOdd));
  EXPECT_TRUE(ring.is_point_in_path(50, 15, FillRule::EvenOdd));
  EXPECT_FALSE(ring.is_point_in_path(5, 5, FillRule::NonZero));
  Canvas lone(1, 1);
  lone.path().move_to(5, 5, I);
  EXPECT_FALSE(lone.is_point_in_path(5, 5, FillRule::NonZero));
}

TEST(CanvasRaster, FlattenKeepsSubpathFlags) {
  const canvas::Matrix I;
  canvas::Path p;
  p.move_to(0, 0, I);
  p.move_to(1, 1, I);  // replaced
  p.line_to(2, 1, I);
  p.close();
  p.move_to(5, 5, I);
  auto lines = canvas::flatten(p.commands, 0.2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].closed);
  EXPECT_TRUE(lines[0].has_segments);
  EXPECT_EQ(lines[0].points.size(), 2u);
  EXPECT_FALSE(lines[1].has_segments);
  EXPECT_EQ(lines[1].points.size(), 1u);
  // Non-finite points are dropped edge by edge, not the whole shape.
  canvas::Polyline bad;
  bad.points = {{0, 0}, {8, 0}, {8, 8}, {NAN, 4}, {0, 8}};
  canvas::Mask m = canvas::raster::rasterize({bad}, FillRule::NonZero, {0, 0, 8, 8});
  EXPECT_FALSE(m.empty());
}

// Seeded paths of moves, lines, curves and closes (moves in a row, closes
// of nothing, subpaths of one point) flattened one after another into one
// vector, which starts with closed polylines of many points: each time it
// holds what flatten gives, point for point, with its flags, and no more.
TEST(CanvasRaster, FlattenIntoReplacesWhatTheVectorHeld) {
  std::mt19937 gen(515);
  auto u = [&] { return double(gen() % 4000) / 40; };
  std::vector<canvas::Polyline> into(5);
  for (canvas::Polyline& l : into) l.points.assign(40, {1, 2}), l.closed = l.has_segments = true;
  for (int i = 0; i < 400; ++i) {
    std::vector<canvas::PathCmd> path;
    for (int k = 0, n = int(gen() % 12); k < n; ++k) {
      const auto tag = canvas::PathCmd::Tag(gen() % 5);
      path.push_back({tag, {{u(), u()}, {u(), u()}, {u(), u()}}});
    }
    const std::vector<canvas::Polyline> want = canvas::flatten(path, 0.2);
    canvas::flatten_into(path, 0.2, into);
    ASSERT_EQ(into.size(), want.size()) << "path " << i;
    for (size_t j = 0; j < want.size(); ++j) {
      EXPECT_EQ(into[j].closed, want[j].closed) << "path " << i << " line " << j;
      EXPECT_EQ(into[j].has_segments, want[j].has_segments) << "path " << i << " line " << j;
      ASSERT_EQ(into[j].points.size(), want[j].points.size()) << "path " << i << " line " << j;
      for (size_t k = 0; k < want[j].points.size(); ++k) {
        EXPECT_EQ(into[j].points[k].x, want[j].points[k].x);
        EXPECT_EQ(into[j].points[k].y, want[j].points[k].y);
      }
    }
  }
}

// A curve's pieces are as many as the square root of its bend (the length
// of the greater second difference of its control points, as std::hypot
// gives it) times a quarter (a quadratic) or three quarters (a cubic) over
// the tolerance, rounded up, at least 1 and at most 1000: so many points
// follow its start. The table holds bends that land within a few units in
// the last place of a whole count, where a length from the square root of
// the sum of squares rounds up to another count in some cases (the table
// checks that it has such cases), and bends of 1e-200 to 1e200 and
// infinite ones, whose squares overflow or fall below the least normal.
TEST(CanvasRaster, CurvesTakeAsManyPiecesAsTheirBendGives) {
  std::mt19937_64 gen(2027);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  auto pieces = [](double v) {
    const double n = std::ceil(v);
    return !std::isfinite(n) || n <= 0 ? 1 : int(std::min(n, 1000.0));
  };
  const double tolerances[] = {0.2, 0.1, 1e-4, 0.35};
  int otherwise = 0;  // cases where the square root of the sum of squares gives another count
  for (int i = 0; i < 6000; ++i) {
    const bool cubic = i % 2;
    const double tolerance = tolerances[size_t(i / 2) % std::size(tolerances)], factor = cubic ? 0.75 : 0.25;
    // The bend: near a whole count, or of any size.
    double bend;
    if (i % 3) {
      const double n = double(1 + gen() % 1200);
      bend = n * n * tolerance / factor;
      for (int k = 0, steps = int(gen() % 9) - 4; k < std::abs(steps); ++k)
        bend = std::nextafter(bend, steps > 0 ? INFINITY : 0.0);
    } else {
      bend = i % 100 == 0 ? INFINITY : std::pow(10.0, u(-200, 200));
    }
    const double a = u(0, 2 * std::numbers::pi), bx = bend * std::cos(a), by = bend * std::sin(a);
    // Control points whose (first) second difference is about that bend,
    // p0 − 2 c + q = (bx, by), with q a quadratic's end or a cubic's second
    // control point; a cubic's other one, c − 2 q + p, is at most √2.
    const canvas::Point p0{u(-50, 50), u(-50, 50)}, c{u(-50, 50), u(-50, 50)};
    const canvas::Point q{bx - p0.x + 2 * c.x, by - p0.y + 2 * c.y};
    std::vector<canvas::PathCmd> path{{canvas::PathCmd::MoveTo, {p0}}};
    double d = 0, fast = 0;
    auto second = [&](canvas::Point a0, canvas::Point a1, canvas::Point a2) {
      const double x = a0.x - 2 * a1.x + a2.x, y = a0.y - 2 * a1.y + a2.y;
      d = std::max(d, std::hypot(x, y)), fast = std::max(fast, std::sqrt(x * x + y * y));
    };
    second(p0, c, q);
    if (cubic) {
      const canvas::Point p{2 * q.x - c.x + u(-1, 1), 2 * q.y - c.y + u(-1, 1)};
      path.push_back({canvas::PathCmd::CubicTo, {c, q, p}});
      second(c, q, p);
    } else {
      path.push_back({canvas::PathCmd::QuadTo, {c, q}});
    }
    const int want = pieces(std::sqrt(d * factor / tolerance));
    otherwise += pieces(std::sqrt(fast * factor / tolerance)) != want;
    const std::vector<canvas::Polyline> lines = canvas::flatten(path, tolerance);
    ASSERT_EQ(lines.size(), 1u) << "case " << i;
    EXPECT_EQ(lines[0].points.size(), size_t(want) + 1) << "case " << i << " bend " << bend;
  }
  EXPECT_GT(otherwise, 20);
}

}  // namespace

namespace {

canvas::Polyline polygon(std::vector<canvas::Point> points) {
  canvas::Polyline l;
  l.points = std::move(points);
  l.closed = l.has_segments = true;
  return l;
}

canvas::Polyline octagon(double cx, double cy, double r, bool reversed = false) {
  std::vector<canvas::Point> points;
  for (int i = 0; i < 8; ++i) {
    const double a = (reversed ? -1 : 1) * i * std::numbers::pi / 4;
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return polygon(std::move(points));
}

}  // namespace

// Shapes far outside the bounds (to the left, right, above, below, or all
// around) give the coverage they always gave, but the scan never works out
// their crossings row by row: a thousand canvas-sized discs cost nothing.
// Edges that each reach only one sub-scanline of a row (the short edges of
// text and flattened curves, many to a row) are looked at there alone: the
// work is that of the edges and their crossings, not edges times sub-scanlines.
TEST(CanvasRaster, ShortEdgesCostTheirCrossingsOnly) {
  struct Case {
    const char* name;
    double low, high;  // the zigzag's two heights within row 10
  } cases[] = {{"first sample", 10.0, 10.05}, {"last sample", 10.94, 10.99}, {"between samples", 10.4, 10.45}};
  const int kTeeth = 4000;
  for (const Case& c : cases) {
    canvas::Polyline saw;
    for (int i = 0; i <= kTeeth; ++i) saw.points.push_back({i * 0.25, i % 2 ? c.high : c.low});
    saw.points.push_back({kTeeth * 0.25, 30});
    saw.points.push_back({0, 30});
    saw.closed = saw.has_segments = true;
    canvas::Mask m = canvas::raster::rasterize({saw}, FillRule::NonZero, {0, 0, 1000, 40});
    ASSERT_FALSE(m.empty()) << c.name;
    EXPECT_FLOAT_EQ(m.at(500, 20), 1) << c.name;
    EXPECT_EQ(m.at(500, 5), 0) << c.name;
    // Each tooth edge is looked at once or twice; the two sides once per sample.
    EXPECT_LE(m.visits, 2u * kTeeth + 2 * 16 * 21) << c.name;
  }
}

TEST(CanvasRaster, EdgesOutsideTheBoundsCostNothingPerRow) {
  const canvas::Polyline square = polygon({{2, 2}, {10, 2}, {10, 10}, {2, 10}});
  struct Case {
    const char* name;
    std::vector<canvas::Polyline> far;
    int copies;
    FillRule rule;
    float inside, outside;  // coverage in the square and around it
  } cases[] = {
      {"left", {polygon({{-1e6, -5}, {-100, -5}, {-100, 50}, {-1e6, 50}})}, 1000, FillRule::NonZero, 1, 0},
      {"right", {polygon({{100, -5}, {1e7, -5}, {1e7, 50}, {100, 50}})}, 1000, FillRule::NonZero, 1, 0},
      {"above and below", {polygon({{-5, -900}, {50, -900}, {50, -20}}), polygon({{-5, 90}, {50, 90}, {50, 900}})},
       1000, FillRule::NonZero, 1, 0},
      {"around", {octagon(6, 6, 1e9)}, 1000, FillRule::NonZero, 1, 1},
      {"around once, even-odd", {octagon(6, 6, 1e9)}, 1, FillRule::EvenOdd, 0, 1},
      {"around twice, even-odd", {octagon(6, 6, 1e9), octagon(0, 0, 5e8)}, 1, FillRule::EvenOdd, 1, 0},
      {"around, turned the other way", {octagon(6, 6, 1e9, true)}, 1, FillRule::NonZero, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<canvas::Polyline> lines{square};
    for (int i = 0; i < c.copies; ++i) lines.insert(lines.end(), c.far.begin(), c.far.end());
    canvas::Mask m = canvas::raster::rasterize(lines, c.rule, {0, 0, 12, 12});
    ASSERT_FALSE(m.empty()) << c.name;
    EXPECT_FLOAT_EQ(m.at(6, 6), c.inside) << c.name;
    EXPECT_FLOAT_EQ(m.at(11, 11), c.outside) << c.name;
    EXPECT_FLOAT_EQ(m.at(0, 6), c.outside) << c.name;
    // The square's two sides over its eight rows of sixteen samples.
    EXPECT_LE(m.crossings, 2u * 8 * 16) << c.name;
  }
  // An edge only partly outside is scanned as always.
  canvas::Mask slant = canvas::raster::rasterize({polygon({{-20, 0}, {6, 0}, {6, 12}})}, FillRule::NonZero,
                                                 {0, 0, 12, 12});
  EXPECT_NEAR(slant.at(2, 11), 0.0f, 1e-6);
  EXPECT_GT(slant.at(3, 11), 0.0f);
  EXPECT_NEAR(slant.at(5, 1), 1.0f, 1e-6);
}

namespace {
// A star of `points` near-diameters of a disc of radius r at (c, c): each
// edge crosses almost every other, the shape hostile pages draw to stall a
// scan that sorts its crossings by swapping neighbours.
canvas::Polyline star(int points, double c, double r) {
  std::vector<canvas::Point> corners;
  const int step = points / 2;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * std::numbers::pi * double((int64_t(i) * step) % points) / points;
    corners.push_back({c + r * std::cos(a), c + r * std::sin(a)});
  }
  return polygon(std::move(corners));
}

}  // namespace

// Crossings put in order cost a few steps each however far the edges cross
// between sub-scanlines, and a sub-scanline crossed by far more edges than
// it has pixels is not sorted at all: its crossings are placed at 1/256
// pixel, with the coverage a sorted scan gives within what a pixel shows.
TEST(CanvasRaster, CrossingEdgesCostTheirCrossingsNotTheirPairs) {
  struct Case {
    const char* name;
    int points;
    FillRule rule;
  } cases[] = {{"sorted, non-zero", 1003, FillRule::NonZero}, {"sorted, even-odd", 1003, FillRule::EvenOdd},
               {"placed, non-zero", 20003, FillRule::NonZero}, {"placed, even-odd", 20003, FillRule::EvenOdd}};
  // A zigzag of long, nearly level edges across a wide strip: between two
  // sub-scanlines each edge passes a hundred others.
  canvas::Polyline zigzag;
  uint32_t seed = 1;
  auto next = [&] { return double(seed = seed * 1103515245 + 12345) / 4294967296.0; };
  for (int i = 0; i < 20000; ++i) zigzag.points.push_back({next() * 2000, next() * 4});
  canvas::Mask wide = canvas::raster::rasterize({zigzag}, FillRule::NonZero, {0, 0, 2000, 4});
  EXPECT_LE(wide.ordered, 40 * wide.crossings);
  for (const Case& c : cases) {
    canvas::Mask m = canvas::raster::rasterize({star(c.points, 20, 18)}, c.rule, {0, 0, 40, 40});
    ASSERT_FALSE(m.empty()) << c.name;
    EXPECT_LE(m.ordered, 40 * m.crossings) << c.name;
    // Inside the star's rim every point is wound round many times over, in
    // rings far thinner than a pixel that alternate between odd and even
    // counts; outside the disc not at all.
    if (c.rule == FillRule::NonZero) EXPECT_FLOAT_EQ(m.at(20, 20), 1) << c.name;
    else EXPECT_NEAR(m.at(20, 20), 0.5, 0.2) << c.name;
    EXPECT_FLOAT_EQ(m.at(1, 1), 0) << c.name;
    EXPECT_FLOAT_EQ(m.at(38, 38), 0) << c.name;
  }
  // Many copies of one shape wind it as often as there are copies: the
  // placed scan of an odd number of copies covers what one copy's sorted
  // scan does, under either rule.
  const canvas::Polyline pentagram = star(5, 20, 18);
  for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
    const std::vector<canvas::Polyline> copies(2049, pentagram);
    const canvas::Mask single = canvas::raster::rasterize({pentagram}, rule, {0, 0, 40, 40});
    const canvas::Mask many = canvas::raster::rasterize(copies, rule, {0, 0, 40, 40});
    ASSERT_EQ(many.x0, single.x0);
    ASSERT_EQ(many.x1, single.x1);
    EXPECT_EQ(many.crossings, 2049 * single.crossings);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_NEAR(many.at(x, y), single.at(x, y), 1.0 / 64) << x << "," << y;
  }
}

// A scan asks whether to go on now and then, never for a small shape; when
// told to stop it ends at once with a cut mask that covers nothing, and a
// canvas draws nothing for the fill.
TEST(CanvasRaster, LongScansStopWhenTold) {
  int asked = 0;
  auto stop = [&] { return ++asked, false; };
  canvas::Mask small = canvas::raster::rasterize({star(5, 20, 18)}, FillRule::NonZero, {0, 0, 40, 40}, {}, stop);
  EXPECT_FALSE(small.cut);
  EXPECT_FALSE(small.empty());
  EXPECT_EQ(asked, 0);
  canvas::Mask big = canvas::raster::rasterize({star(200001, 100, 99)}, FillRule::NonZero, {0, 0, 200, 200}, {}, stop);
  EXPECT_TRUE(big.cut);
  EXPECT_TRUE(big.empty());
  EXPECT_EQ(asked, 1);

  Canvas cv(200, 200);
  cv.set_keep_going(stop);
  cv.fill_polylines({star(5, 100, 90)}, FillRule::NonZero, cv.state().fill);
  const image::Pixels drawn = cv.pixels();
  EXPECT_EQ(cv.cut_drawings(), 0u);
  cv.fill_polylines({star(200001, 100, 99)}, FillRule::NonZero, cv.state().fill);
  EXPECT_EQ(cv.cut_drawings(), 1u);
  EXPECT_EQ(cv.pixels(), drawn);
}

namespace {

// A ring of 300 overlapping ellipses (900 × 800 pixels, about a million
// crossings), as chart and map pages fill them in one path.
std::vector<canvas::Polyline> ring(double cx, double cy) {
  canvas::Path path;
  for (int i = 0; i < 300; ++i) {
    const double x = cx + 380 * std::cos(i * 0.021), y = cy + 380 * std::sin(i * 0.021);
    path.move_to(x + 90, y, {});
    (void)path.ellipse(x, y, 90, 60, 0, 0, 2 * std::numbers::pi, false, {});
  }
  return canvas::flatten(path.commands, 0.2);
}

// The scan as it goes with the calling thread kept to one processor.
canvas::Mask on_one_processor(const std::function<canvas::Mask()>& scan) {
  cpu_set_t all, one;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  sched_setaffinity(0, sizeof one, &one);
  canvas::Mask m = scan();
  sched_setaffinity(0, sizeof all, &all);
  return m;
}

}  // namespace

// A long scan shares its rows out among threads on the other processors the
// program may use, and every mask comes out as the scan on one processor
// makes it, to the bit: also where a band cannot start where it would (many
// copies of a shape cross each sub-scanline at the same places, and which
// of equal crossings comes first depends on the rows above) and where the
// sub-scanlines are crossed by many more edges than they have pixels.
TEST(CanvasRaster, LongScansGiveTheSameMaskOnManyProcessors) {
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "this test needs two processors";
  std::vector<canvas::Polyline> copies;
  for (int i = 0; i < 3; ++i) {
    const std::vector<canvas::Polyline> r = ring(480, 470);
    copies.insert(copies.end(), r.begin(), r.end());
  }
  canvas::Polyline scribble;
  uint32_t seed = 7;
  auto next = [&] { return double(seed = seed * 1103515245 + 12345) / 4294967296.0; };
  for (int i = 0; i < 800; ++i) scribble.points.push_back({next() * 960, next() * 940});
  struct Case {
    const char* name;
    std::vector<canvas::Polyline> lines;
    FillRule rule;
    int cut;  // whether the scan is cut into bands: 1 yes, 0 no, -1 where the rows allow
  } cases[] = {
      {"ring, non-zero", ring(480, 470), FillRule::NonZero, 1},
      {"ring, even-odd", ring(480, 470), FillRule::EvenOdd, 1},
      {"ring at a fraction of a pixel", ring(480.37, 470.61), FillRule::NonZero, 1},
      {"three copies of the ring", copies, FillRule::NonZero, 0},
      {"scribble, even-odd", {scribble}, FillRule::EvenOdd, 1},
      {"star of many edges", {star(5003, 60, 56)}, FillRule::NonZero, -1},
  };
  for (const Case& c : cases) {
    const canvas::IRect bounds{0, 0, 960, 940};
    const canvas::Mask one = on_one_processor([&] { return canvas::raster::rasterize(c.lines, c.rule, bounds); });
    const canvas::Mask many = canvas::raster::rasterize(c.lines, c.rule, bounds);
    EXPECT_EQ(one.bands, 1u) << c.name;
    if (c.cut >= 0) {
      EXPECT_EQ(many.bands > 1, c.cut == 1) << c.name;
    }
    ASSERT_EQ(many.values.size(), one.values.size()) << c.name;
    EXPECT_EQ(std::memcmp(many.values.data(), one.values.data(), one.values.size() * sizeof(float)), 0) << c.name;
    EXPECT_EQ(many.crossings, one.crossings) << c.name;
  }
  // Told to stop, the threads stop with it and the mask covers nothing.
  int asked = 0;
  const canvas::Mask stopped = canvas::raster::rasterize(ring(480, 470), FillRule::NonZero, {0, 0, 960, 940}, {},
                                                         [&] { return ++asked, false; });
  EXPECT_TRUE(stopped.cut);
  EXPECT_TRUE(stopped.empty());
  EXPECT_GE(asked, 1);
}

namespace spans {

using canvas::Point;

// One seeded drawing: a stroke or fill of curves, diagonals or a polygon,
// thin or wide, in any operator, alpha, paint, transform and shadow.
struct Call {
  int kind;  // 0 quadratic, 1 cubic, 2 diagonals, 3 polygon fill, 4 arc
  std::vector<Point> points;
  double width, alpha, angle, scale, blur, dx, dy;
  int op, paint;
  bool even_odd, clip;
};

std::vector<Call> seeded_calls(std::mt19937& gen, uint32_t w, uint32_t h) {
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  std::vector<Call> calls;
  for (int k = 0; k < 40; ++k) {
    Call c{};
    c.kind = int(gen() % 5);
    // Some shapes reach past the canvas on any side, some lie far off it.
    const double reach = k % 7 == 0 ? 3 : 1.3;
    for (int i = 0; i < 3 + int(gen() % 6); ++i)
      c.points.push_back({uniform(-0.3, reach) * w, uniform(-0.3, reach) * h});
    c.width = k % 4 == 0 ? uniform(4, 30) : uniform(0.2, 3);
    c.alpha = k % 3 == 0 ? uniform(0, 1) : 1;
    c.angle = k % 5 == 0 ? uniform(-3, 3) : 0;
    c.scale = k % 6 == 0 ? uniform(0.3, 2.5) : 1;
    const bool shadow = k % 8 == 3;
    c.blur = shadow ? uniform(0, 12) : 0, c.dx = shadow ? uniform(-6, 6) : 0, c.dy = shadow ? uniform(-6, 6) : 0;
    c.op = int(gen() % 26), c.paint = int(gen() % 5);
    c.even_odd = gen() % 2, c.clip = k % 9 == 4;
    calls.push_back(std::move(c));
  }
  return calls;
}

void draw(Canvas& cv, const Call& c, double w, double h) {
  static const char* const kOperators[] = {
      "source-over", "source-in",   "source-out", "source-atop", "destination-over", "destination-in",
      "destination-out", "destination-atop", "lighter", "copy", "xor", "multiply", "screen", "overlay",
      "darken", "lighten", "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
      "hue", "saturation", "color", "luminosity"};
  static const char* const kColours[] = {"#000", "rgba(30,120,200,0.8)", "#f4d", "rgba(200,40,0,0.4)"};
  cv.save();
  if (c.clip) {
    cv.begin_path();
    (void)cv.path().arc(w * 0.5, h * 0.5, std::min(w, h) * 0.4, 0, 6.3, false, cv.state().matrix);
    cv.clip(FillRule::NonZero);
  }
  cv.translate(w * 0.5, h * 0.5), cv.rotate(c.angle), cv.scale(c.scale, c.scale), cv.translate(-w * 0.5, -h * 0.5);
  cv.set_composite(kOperators[c.op]), cv.set_global_alpha(c.alpha), cv.set_line_width(c.width);
  if (c.blur > 0 || c.dx != 0) {
    cv.set_shadow_color("rgba(0,0,90,0.7)"), cv.set_shadow_blur(c.blur);
    cv.set_shadow_offset_x(c.dx), cv.set_shadow_offset_y(c.dy);
  }
  canvas::Paint paint;
  if (c.paint == 4) {
    auto g = base::Rc<canvas::Gradient>::make();
    g->kind = canvas::Gradient::Linear;
    g->geometry[0] = 0, g->geometry[1] = 0, g->geometry[2] = w, g->geometry[3] = h;
    g->stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.5f}}};
    paint.gradient = std::move(g);
  } else {
    (void)cv.set_fill_color(kColours[c.paint]);
    paint = cv.state().fill;
  }
  cv.set_fill_paint(paint), cv.set_stroke_paint(paint);
  cv.begin_path();
  const canvas::Matrix& m = cv.state().matrix;
  const std::vector<Point>& p = c.points;
  cv.path().move_to(p[0].x, p[0].y, m);
  if (c.kind == 0) {
    cv.path().quad_to(p[1].x, p[1].y, p[2].x, p[2].y, m);
  } else if (c.kind == 1 && p.size() >= 4) {
    cv.path().cubic_to(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, m);
  } else if (c.kind == 4) {
    (void)cv.path().arc(p[0].x, p[0].y, 2 + p[1].x * 0.3, p[1].y, p[2].x, false, m);
  } else {
    for (size_t i = 1; i < p.size(); ++i) cv.path().line_to(p[i].x, p[i].y, m);
  }
  if (c.kind == 3)
    cv.fill(c.even_odd ? FillRule::EvenOdd : FillRule::NonZero);
  else
    cv.stroke();
  cv.restore();
}

}  // namespace spans

// Compositing a mask by the columns its scan wrote, with those it did not
// left unset, gives the pixels (and the changes counted) of visiting every
// column of a cleared mask: seeded thin and wide strokes and fills of
// curves, diagonals, polygons and arcs, on and off the canvas, in every
// operator, under global alphas, transforms, clips, shadows and gradients,
// over a seeded background, one after another so that each mask's memory
// holds the one before.
TEST(CanvasFill, DrawingByTheScansSpansKeepsThePixels) {
  std::mt19937 gen(4096);
  for (int round = 0; round < 16; ++round) {
    const uint32_t w = 20 + uint32_t(gen() % 260), h = 16 + uint32_t(gen() % 200);
    const std::vector<spans::Call> calls = spans::seeded_calls(gen, w, h);
    const uint32_t seed = uint32_t(gen());
    auto drawn = [&](bool shortcuts) {
      canvas::set_span_shortcuts(shortcuts);
      Canvas cv(w, h);
      std::mt19937 back(seed);
      for (uint32_t& px : cv.written_pixels()) {
        const uint32_t a = back() % 3 == 0 ? 0 : back() % 256;
        px = a << 24;
        for (int s = 0; s < 24; s += 8) px |= (back() % (a + 1)) << s;
      }
      for (const spans::Call& c : calls) spans::draw(cv, c, w, h);
      canvas::set_span_shortcuts(true);
      return std::pair{cv.pixels(), cv.version()};
    };
    const auto general = drawn(false), by_spans = drawn(true);
    size_t wrong = 0;
    for (size_t i = 0; i < general.first.size(); ++i) wrong += general.first[i] != by_spans.first[i];
    EXPECT_EQ(wrong, 0u) << "round " << round << " (" << w << " x " << h << ")";
    EXPECT_EQ(general.second, by_spans.second) << "round " << round;
  }
}
