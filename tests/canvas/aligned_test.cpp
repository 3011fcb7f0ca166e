// Shapes on the pixel grid: their masks, found a row at a time, are the
// scan's bit for bit, and crisp strokes and fills drawn by the canvas reach
// them.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "canvas/aligned.h"
#include "canvas/canvas.h"
#include "canvas/stroke.h"

namespace {

using canvas::FillRule;
using canvas::Point;
using canvas::Polyline;

// Built by hand and not through a path, so both flags have to be set here.
Polyline ring(std::vector<Point> points) {
  Polyline p;
  p.points = std::move(points);
  p.closed = p.has_segments = true;
  return p;
}

// Turning lists the same corners in the opposite order and so flips the winding. Under the nonzero
// rule a box inside another cuts a hole when their directions differ, and adds nothing when they
// agree.
Polyline box(double x, double y, double w, double h, bool turned) {
  if (turned) return ring({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}});
  return ring({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

// A closed walk of horizontal and vertical steps from (x, y): it may cross
// itself and run back over its own sides.
Polyline walk(std::mt19937& g, double x, double y, int steps, int reach) {
  std::vector<Point> points{{x, y}};
  double px = x, py = y;
  for (int i = 0; i < steps; ++i) {
    // Even draws over both signs: a reach of 30 gives 0 to 60 less 30, so -30 to 30. The remainder
    // becomes an int before the subtraction, as unsigned arithmetic would wrap.
    const double d = double(int(g() % uint32_t(2 * reach + 1)) - reach);
    (i % 2 ? py : px) += d;
    points.push_back({px, py});
  }
  // With x restored, the closing edge runs from (x, py) to (x, y), straight along a column.
  // Without this point it could slope, and aligned_mask would refuse the shape.
  points.push_back({x, py});  // back along the last row to the first column
  return ring(std::move(points));
}

// The scan's mask is the reference. Bounds and sizes are asserted before the values are compared,
// because one index walks both arrays. A failed assertion leaves this helper alone, so the caller
// goes on with its next case.
void expect_scanned_alike(const std::vector<Polyline>& lines, FillRule rule, canvas::IRect bounds) {
  const std::optional<canvas::Mask> aligned = canvas::raster::aligned_mask(lines, rule, bounds);
  ASSERT_TRUE(aligned);
  const canvas::Mask scanned = canvas::raster::rasterize(lines, rule, bounds);
  ASSERT_EQ(aligned->x0, scanned.x0);
  ASSERT_EQ(aligned->y0, scanned.y0);
  ASSERT_EQ(aligned->x1, scanned.x1);
  ASSERT_EQ(aligned->y1, scanned.y1);
  ASSERT_EQ(aligned->values.size(), scanned.values.size());
  size_t wrong = 0, first = 0;
  // Comparing bits tells 0.0 from -0.0, which == would not. The counter is raised for differing
  // values alone, so first keeps the index of the earliest one.
  for (size_t i = 0; i < scanned.values.size(); ++i)
    if (std::bit_cast<uint32_t>(aligned->values[i]) != std::bit_cast<uint32_t>(scanned.values[i]) && wrong++ == 0)
      first = i;
  EXPECT_EQ(wrong, 0u) << "first at " << first;
}

TEST(CanvasAligned, MasksOfShapesOnTheGridAreTheScans) {
  // A fixed seed repeats the same shapes on every run. The kinds share the generator, so an added
  // draw changes the shapes that come after it.
  std::mt19937 g(96);
  // Both ends are included: at(-10, 90) takes a remainder of 101 and returns a whole number, which
  // keeps the corners on the grid.
  auto at = [&g](int lo, int hi) { return double(lo + int(g() % uint32_t(hi - lo + 1))); };
  struct Kind {
    const char* name;
    // A plain function pointer, so the lambdas can't capture and get the generator and at as
    // arguments.
    std::vector<Polyline> (*shape)(std::mt19937&, decltype(at)&);
  };
  const Kind kinds[] = {
      {"boxes either way round, overlapping",
       [](std::mt19937& g, decltype(at)& at) {
         std::vector<Polyline> lines;
         for (int i = 0, n = 1 + int(g() % 6); i < n; ++i)
           lines.push_back(box(at(-10, 90), at(-10, 60), at(0, 40), at(0, 40), g() % 2));
         return lines;
       }},
      {"rings, the hole turned or not",
       [](std::mt19937& g, decltype(at)& at) {
         // The inner box may come out negative: w = 2 and t = 6 give a width of -10, which
         // reverses its direction and puts it outside the outer one.
         const double x = at(-5, 60), y = at(-5, 40), w = at(2, 50), h = at(2, 40), t = at(1, 6);
         return std::vector<Polyline>{box(x, y, w, h, false), box(x + t, y + t, w - 2 * t, h - 2 * t, g() % 2)};
       }},
      {"walks crossing themselves",
       [](std::mt19937& g, decltype(at)& at) {
         std::vector<Polyline> lines;
         for (int i = 0, n = 1 + int(g() % 3); i < n; ++i)
           lines.push_back(walk(g, at(0, 90), at(0, 60), 2 + int(g() % 20), 30));
         return lines;
       }},
      {"dashes along rows and columns",
       [](std::mt19937& g, decltype(at)& at) {
         std::vector<Polyline> lines;
         const double y = at(0, 70), x = at(0, 90);
         // Dashes start left of the windows and run past their right side. A step of 2 with a dash
         // 4 long makes neighbours overlap; a step of 9 leaves a gap.
         for (double d = at(-20, 0); d < 110; d += at(2, 9)) lines.push_back(box(d, y, at(1, 4), 1, g() % 2));
         for (double d = at(-20, 0); d < 80; d += at(2, 9)) lines.push_back(box(x, d, 1, at(1, 4), g() % 2));
         return lines;
       }},
      {"far off every side",
       [](std::mt19937& g, decltype(at)& at) {
         // 2^23 is far outside the windows, yet the corners, up to 8388613, stay below 2^24, up to
         // which floats hold each whole number exactly.
         const double far = double(1 << 23);
         return std::vector<Polyline>{box(-far, at(0, 50), 2 * far, at(1, 9), g() % 2),
                                      box(at(0, 80), -far, at(1, 9), 2 * far, g() % 2), box(far, far, 5, 5, false)};
       }},
  };
  // One window holds much of the drawing, one cuts through it and one is a single pixel. No box of
  // these kinds reaches the last, so empty masks are compared as well.
  const canvas::IRect windows[] = {{-5, -5, 110, 80}, {10, 7, 60, 45}, {0, 0, 1, 1}, {200, 200, 300, 300}};
  for (const Kind& kind : kinds)
    for (int i = 0; i < 50; ++i) {
      const std::vector<Polyline> lines = kind.shape(g, at);
      // Cases take the windows in turn, so each kind of shape meets all four.
      const canvas::IRect bounds = windows[size_t(i) % std::size(windows)];
      for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        SCOPED_TRACE(testing::Message() << kind.name << " case " << i << " rule " << int(rule));
        expect_scanned_alike(lines, rule, bounds);
      }
    }
}

TEST(CanvasAligned, ShapesOffTheGridAreLeftToTheScan) {
  const canvas::IRect bounds{0, 0, 100, 100};
  const struct {
    const char* name;
    std::vector<Polyline> lines;
  } cases[] = {
      {"a half-pixel side", {box(10.5, 10, 20, 20, false)}},
      {"a sloped side", {ring({{10, 10}, {30, 10}, {31, 30}, {10, 30}})}},
      {"an open run whose closing edge slopes", {ring({{10, 10}, {30, 10}, {30, 30}})}},
      {"a corner past what floats hold whole", {box(16777218.0, 10, 4, 4, false)}},
  };
  // Refusal is an empty optional, not an empty mask, so a caller can tell that the scan has to
  // take over. The last case starts at 2^24 + 2, where neighbouring floats are 2 apart.
  for (const auto& c : cases) EXPECT_FALSE(canvas::raster::aligned_mask(c.lines, FillRule::NonZero, bounds)) << c.name;
  // Past 65 536 sides, or rows that would take too many steps (thousands of
  // bars, each ending on a row of its own), the scan with its checks takes it.
  std::vector<Polyline> many, staggered;
  // A box counts with its two upright sides: 32769 boxes make 65538, just past the limit, while
  // the 30000 taken below make 60000.
  for (int i = 0; i < 32769; ++i) many.push_back(box(i % 100, i / 100, 1, 1, false));
  // These 12000 sides are within the limit. Bar i spans rows i to i + 7000, so between rows 5999
  // and 7000 all 6000 bars are open at once, and it is rows times sides that grows too large.
  for (int i = 0; i < 6000; ++i) staggered.push_back(box(i % 97, i, 1, 7000, false));
  EXPECT_FALSE(canvas::raster::aligned_mask(many, FillRule::NonZero, {0, 0, 100, 400}));
  EXPECT_FALSE(canvas::raster::aligned_mask(staggered, FillRule::NonZero, {0, 0, 100, 14000}));
  EXPECT_TRUE(canvas::raster::aligned_mask(std::vector<Polyline>(many.begin(), many.begin() + 30000), FillRule::NonZero,
                                           {0, 0, 100, 400}));
  // Edges along rows alone, or a point, cover nothing, as in the scan.
  const std::vector<Polyline> flat{ring({{10, 10}, {30, 10}}), ring({{5, 5}})};
  const std::optional<canvas::Mask> none = canvas::raster::aligned_mask(flat, FillRule::NonZero, bounds);
  // The shape is accepted and its mask is empty, which differs from the refusals above.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// A path of horizontal and vertical lines, on half pixels for odd widths
// and whole ones for even widths under a transform of whole moves and
// scales of 1, 2 or 4: rectangles, open runs with corners and straight
// joins, lone lines.
canvas::Path crisp_path(std::mt19937& g, const canvas::Matrix& m, int width) {
  auto at = [&g](int lo, int hi) { return double(lo + int(g() % uint32_t(hi - lo + 1))); };
  // Puts the stroke's sides on whole pixels: a width of 1 around 10.5 covers 10 to 11, and a width
  // of 2 around 10 covers 9 to 11.
  const double half = width % 2 ? 0.5 : 0;
  canvas::Path path;
  for (int i = 0, n = 1 + int(g() % 4); i < n; ++i) {
    double x = at(-10, 80) + half, y = at(-10, 60) + half;
    switch (g() % 3) {
      // A negative width draws the rectangle the other way round, so both windings are stroked.
      case 0: path.rect(x, y, at(1, 40) * (g() % 2 ? 1 : -1), at(1, 40), m); break;
      case 1: path.move_to(x, y, m), path.line_to(x + at(1, 40) * (g() % 2 ? 1 : -1), y, m); break;
      default:
        path.move_to(x, y, m);
        // Even steps move along x and odd ones along y, so consecutive steps meet at a right
        // angle.
        for (int k = 0, steps = 2 + int(g() % 5); k < steps; ++k) {
          const double d = at(1, 30) * (g() % 2 ? 1 : -1);
          (k % 2 ? y : x) += d;
          path.line_to(x, y, m);
          // The extra 3 pixels keep the sign of d; the other sign would turn the line back on
          // itself, which aligned_stroke refuses.
          if (g() % 4 == 0) {  // going straight on
            (k % 2 ? y : x) += d > 0 ? 3 : -3;
            path.line_to(x, y, m);
          }
        }
        // The closing edge slopes unless the walk ended on its first row or column, so some closed
        // paths are refused later.
        if (g() % 3 == 0) path.close();
    }
  }
  return path;
}

// The stroke as rectangles covers the pixels the stroker's outline covers,
// bit for bit, under butt and square caps, miter corners, whole-pixel moves
// and the scales of 1, 2 and 4.
TEST(CanvasAligned, CrispStrokesAreTheStrokersOutline) {
  std::mt19937 g(2026);
  // The scales may differ between the axes, as in 4 across and 1 down, so the two directions of a
  // stroke can have different device widths.
  const canvas::Matrix moves[] = {{}, {1, 0, 0, 1, 7, -3}, {2, 0, 0, 2, 0, 0}, {4, 0, 0, 1, -20, 5}, {1, 0, 0, 2, 3, 0}};
  int taken = 0;
  for (int i = 0; i < 300; ++i) {
    // The canvas serves for its drawing state alone, so one pixel is enough.
    canvas::Canvas cv(1, 1);
    const canvas::Matrix& m = moves[size_t(i) % std::size(moves)];
    cv.set_transform(m.a, m.b, m.c, m.d, m.e, m.f);
    const int width = 1 + int(g() % 4);
    cv.set_line_width(width);
    cv.set_line_cap(g() % 2 ? "butt" : "square");
    const canvas::Path path = crisp_path(g, m, width);
    const std::optional<std::vector<Polyline>> rects = canvas::aligned_stroke(cv.state(), path);
    // With butt caps, a line one wide starting at x = 10.5 ends in mid-pixel at scale 1, but at 21
    // under a scale of 2. A square cap reaches back to 10.
    if (!rects) continue;  // off the grid under this scale
    ++taken;
    const canvas::IRect bounds{-40, -40, 400, 300};
    SCOPED_TRACE(testing::Message() << "case " << i);
    const std::optional<canvas::Mask> aligned = canvas::raster::aligned_mask(*rects, FillRule::NonZero, bounds);
    ASSERT_TRUE(aligned);
    // The reference takes the longer way: the stroker's full outline, put through the scan.
    const canvas::Mask scanned = canvas::raster::rasterize(*canvas::device_stroke(cv.state(), path, m), FillRule::NonZero, bounds);
    ASSERT_EQ(aligned->x0, scanned.x0);
    ASSERT_EQ(aligned->y0, scanned.y0);
    ASSERT_EQ(aligned->x1, scanned.x1);
    ASSERT_EQ(aligned->y1, scanned.y1);
    size_t wrong = 0;
    for (size_t k = 0; k < scanned.values.size(); ++k) wrong += aligned->values[k] != scanned.values[k];
    EXPECT_EQ(wrong, 0u);
  }
  // Refused strokes are skipped, so without this floor an aligned_stroke that refused everything
  // would pass.
  EXPECT_GT(taken, 150);
}

TEST(CanvasAligned, OtherStrokesKeepTheStroker) {
  const canvas::Matrix I;
  // A right-angle miter needs a limit of about 1.414, so 1.4 cuts it off. A one-pixel line at y =
  // 10 has its sides at 9.5 and 10.5. The short segment is 1 long against a half width of 2. A
  // scale of 3 is refused even though y = 10.5 lands on 31.5 with whole sides at 30 and 33.
  const struct {
    const char* name;
    void (*set)(canvas::Canvas&);
    std::vector<Point> points;
  } cases[] = {
      {"a corner with a round join", [](canvas::Canvas& cv) { cv.set_line_join("round"); }, {{10.5, 10.5}, {10.5, 40.5}, {40.5, 40.5}}},
      {"a corner with a bevel join", [](canvas::Canvas& cv) { cv.set_line_join("bevel"); }, {{10.5, 10.5}, {10.5, 40.5}, {40.5, 40.5}}},
      {"a corner under a miter limit of 1.4", [](canvas::Canvas& cv) { cv.set_miter_limit(1.4); }, {{10.5, 10.5}, {10.5, 40.5}, {40.5, 40.5}}},
      {"round caps", [](canvas::Canvas& cv) { cv.set_line_cap("round"); }, {{10.5, 10.5}, {40.5, 10.5}}},
      {"dashes", [](canvas::Canvas& cv) { cv.set_line_dash({4, 3}); }, {{10.5, 10.5}, {40.5, 10.5}}},
      {"a one-pixel line on whole pixels", [](canvas::Canvas&) {}, {{10, 10}, {40, 10}}},
      {"a sloped line", [](canvas::Canvas&) {}, {{10.5, 10.5}, {40.5, 11.5}}},
      {"a corner after a segment shorter than half the width",
       [](canvas::Canvas& cv) { cv.set_line_width(4); }, {{10, 10}, {10, 11}, {40, 11}}},
      {"turning back", [](canvas::Canvas&) {}, {{10.5, 10.5}, {40.5, 10.5}, {20.5, 10.5}}},
      {"an empty segment", [](canvas::Canvas&) {}, {{10.5, 10.5}, {10.5, 10.5}, {40.5, 10.5}}},
      {"a scale of 3", [](canvas::Canvas& cv) { cv.scale(3, 3); }, {{10.5, 10.5}, {40.5, 10.5}}},
      {"a half-pixel move", [](canvas::Canvas& cv) { cv.translate(0.5, 0); }, {{10.5, 10.5}, {40.5, 10.5}}},
  };
  for (const auto& c : cases) {
    canvas::Canvas cv(1, 1);
    // Settings go first because scale and translate change the matrix that the points below are
    // passed through.
    c.set(cv);
    canvas::Path path;
    path.move_to(c.points[0].x, c.points[0].y, cv.state().matrix);
    for (size_t i = 1; i < c.points.size(); ++i) path.line_to(c.points[i].x, c.points[i].y, cv.state().matrix);
    EXPECT_FALSE(canvas::aligned_stroke(cv.state(), path)) << c.name;
  }
}

// The crisp drawings charts make reach the rows of sides (no scan work),
// through fills, strokes and clips; a one-pixel line on whole pixels, whose
// sides fall on half pixels, still goes to the scan.
TEST(CanvasAligned, CrispStrokesAndFillsSkipTheScan) {
  const canvas::Matrix I;
  const struct {
    const char* name;
    void (*draw)(canvas::Canvas&, const canvas::Matrix&);
    // Whether the drawing should finish without the scan counting a single crossing.
    bool aligned;
  } cases[] = {
      {"strokeRect on half pixels",
       [](canvas::Canvas& cv, const canvas::Matrix&) { cv.stroke_rect(10.5, 20.5, 30, 200); }, true},
      {"a wide strokeRect on whole pixels",
       [](canvas::Canvas& cv, const canvas::Matrix&) {
         // A width of 4 around x = 10 covers 8 to 12, so whole coordinates are the crisp ones
         // here.
         cv.set_line_width(4);
         cv.stroke_rect(10, 20, 30, 40);
       },
       true},
      {"dashed grid lines on half pixels",
       [](canvas::Canvas& cv, const canvas::Matrix& m) {
         // Although aligned_stroke refuses dashes, no scan is expected: they run from 5 to 9, 12
         // to 16 and so on, each one pixel high from a whole row.
         cv.set_line_dash({4, 3});
         for (double y = 10.5; y < 100; y += 10) cv.path().move_to(5, y, m), cv.path().line_to(95, y, m);
         cv.stroke();
       },
       true},
      {"an axis with a miter corner",
       [](canvas::Canvas& cv, const canvas::Matrix& m) {
         // The free ends, at y = 5 and x = 95, are whole because butt caps stop exactly there; the
         // half pixels apply across the line.
         cv.path().move_to(20.5, 5, m), cv.path().line_to(20.5, 80.5, m), cv.path().line_to(95, 80.5, m);
         cv.stroke();
       },
       true},
      {"a rect path filled and clipped on whole pixels",
       [](canvas::Canvas& cv, const canvas::Matrix& m) {
         cv.path().rect(0, 0, 60, 60, m);
         cv.clip(FillRule::NonZero);
         // Clipping keeps the current path, so without a new one the fill would take in the first
         // rectangle too.
         cv.begin_path();
         cv.path().rect(10, 10, 80, 30, m);
         cv.fill(FillRule::NonZero);
       },
       true},
      {"strokeRect on whole pixels, one wide",
       [](canvas::Canvas& cv, const canvas::Matrix&) { cv.stroke_rect(10, 20, 30, 40); }, false},
  };
  for (const auto& c : cases) {
    // A new canvas for each case starts the crossing count from zero.
    canvas::Canvas cv(100, 240);
    c.draw(cv, I);
    EXPECT_EQ(cv.crossings_scanned() == 0, c.aligned) << c.name;
    size_t drawn = 0;
    for (uint32_t p : cv.pixels()) drawn += p != 0;
    // A drawing that produced nothing would also count no crossings, so some pixel has to be set.
    EXPECT_GT(drawn, 0u) << c.name;
  }
}

}  // namespace
