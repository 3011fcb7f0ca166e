#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

#include "canvas/canvas.h"
#include "canvas/stroke.h"

namespace {

using canvas::Canvas;
using canvas::Matrix;

uint32_t alpha(const Canvas& cv, int x, int y) { return cv.pixels()[size_t(y) * cv.width() + x] >> 24; }
double total_alpha(const Canvas& cv) {
  double t = 0;
  for (uint32_t p : cv.pixels()) t += p >> 24;
  return t / 255;
}

struct Style {
  Style(double width = 1, const char* cap = "butt", const char* join = "miter", double miter = 10,
        std::vector<double> dash = {}, double offset = 0, double sx = 1, double sy = 1)
      : width(width), cap(cap), join(join), miter(miter), dash(std::move(dash)), offset(offset), sx(sx), sy(sy) {}
  double width;
  const char* cap;
  const char* join;
  double miter;
  std::vector<double> dash;
  double offset;
  double sx, sy;
};

// Our stroke against cairo's with the same style: the same inked area, and
// per pixel within the anti-aliasing differences of the two rasterisers.
void compare_with_cairo(const char* name, const Style& st, double area_tolerance,
                        const std::function<void(Canvas&)>& ours, const std::function<void(cairo_t*)>& theirs) {
  const int W = 80, H = 80;
  Canvas cv(W, H);
  cv.scale(st.sx, st.sy);
  cv.set_line_width(st.width), cv.set_line_cap(st.cap), cv.set_line_join(st.join);
  cv.set_miter_limit(st.miter), cv.set_line_dash(st.dash), cv.set_line_dash_offset(st.offset);
  ours(cv);
  cv.stroke();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, st.sx, st.sy);
  cairo_set_tolerance(cr, 0.2);
  cairo_set_line_width(cr, st.width);
  cairo_set_line_cap(cr, std::string_view(st.cap) == "round"    ? CAIRO_LINE_CAP_ROUND
                         : std::string_view(st.cap) == "square" ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, std::string_view(st.join) == "round"   ? CAIRO_LINE_JOIN_ROUND
                          : std::string_view(st.join) == "bevel" ? CAIRO_LINE_JOIN_BEVEL
                                                                 : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, st.miter);
  cairo_set_dash(cr, st.dash.data(), int(st.dash.size()), st.offset);
  theirs(cr);
  cairo_stroke(cr);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int worst = 0;
  double theirs_total = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      worst = std::max(worst, std::abs(int(alpha(cv, x, y)) - data[y * stride + x]));
      theirs_total += data[y * stride + x] / 255.0;
    }
  EXPECT_LE(worst, 64) << name;
  EXPECT_NEAR(total_alpha(cv), theirs_total, theirs_total * area_tolerance + 1) << name;
  EXPECT_GT(theirs_total, 0) << name;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST(CanvasStroke, StrokesAgreeWithCairo) {
  const Matrix I;
  auto zigzag = [&](Canvas& c) {
    const Matrix& m = c.state().matrix;
    c.path().move_to(10, 60, m), c.path().line_to(25, 15, m), c.path().line_to(40, 60, m);
    c.path().line_to(55, 20, m), c.path().line_to(70, 50, m);
  };
  auto cairo_zigzag = [](cairo_t* cr) {
    cairo_move_to(cr, 10, 60), cairo_line_to(cr, 25, 15), cairo_line_to(cr, 40, 60);
    cairo_line_to(cr, 55, 20), cairo_line_to(cr, 70, 50);
  };
  struct Case {
    const char* name;
    Style style;
    std::function<void(Canvas&)> ours;
    std::function<void(cairo_t*)> theirs;
    double area_tolerance = 0.02;
  } cases[] = {
      {"butt caps, miter joins", {6, "butt", "miter"}, zigzag, cairo_zigzag},
      {"round caps and joins", {7, "round", "round"}, zigzag, cairo_zigzag},
      {"square caps, bevel joins", {5, "square", "bevel"}, zigzag, cairo_zigzag},
      {"miter limit cuts sharp turns", {6, "butt", "miter", 1.5}, zigzag, cairo_zigzag},
      {"dashes with offset", {3, "butt", "miter", 10, {7, 4}, 3}, zigzag, cairo_zigzag},
      // Dots of radius 2 are octagons, about a tenth smaller than cairo's rounder pens.
      {"round dots", {4, "round", "round", 10, {0, 8}, 0}, zigzag, cairo_zigzag, 0.1},
      {"closed triangle",
       {5, "butt", "miter"},
       [&](Canvas& c) {
         c.path().move_to(10, 10, I), c.path().line_to(70, 20, I), c.path().line_to(30, 70, I);
         c.path().close();
       },
       [](cairo_t* cr) {
         cairo_move_to(cr, 10, 10), cairo_line_to(cr, 70, 20), cairo_line_to(cr, 30, 70);
         cairo_close_path(cr);
       }},
      {"circle",
       {4, "butt", "round"},
       [&](Canvas& c) { c.path().arc(40, 40, 25, 0, 2 * std::numbers::pi, false, I); },
       [](cairo_t* cr) { cairo_arc(cr, 40, 40, 25, 0, 2 * M_PI); }},
      {"scaled x by 2",
       {3, "square", "miter", 10, {}, 0, 2, 1},
       [](Canvas& c) {
         const Matrix& m = c.state().matrix;
         c.path().move_to(5, 10, m), c.path().line_to(30, 60, m), c.path().line_to(10, 70, m);
       },
       [](cairo_t* cr) { cairo_move_to(cr, 5, 10), cairo_line_to(cr, 30, 60), cairo_line_to(cr, 10, 70); }},
  };
  for (const Case& c : cases) compare_with_cairo(c.name, c.style, c.area_tolerance, c.ours, c.theirs);
}

// The area of the polygon disc_polygon makes for the disc.
double disc_area(double radius) {
  std::vector<canvas::Polygon> out;
  canvas::disc_polygon(0, 0, radius, 1, out);
  const double n = double(out[0].size());
  return n / 2 * radius * radius * std::sin(2 * std::numbers::pi / n);
}

// Segments of no length are dropped before stroking: a subpath made only of
// them draws nothing with any cap or join, and a bare moveTo nothing either.
TEST(CanvasStroke, DegenerateSubpathsAndCaps) {
  const Matrix I;
  using Build = std::function<void(canvas::Path&)>;
  struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"bare moveTo", [&](canvas::Path& p) { p.move_to(20, 20, I); }},
      {"zero line", [&](canvas::Path& p) { p.move_to(20, 20, I), p.line_to(20, 20, I); }},
      {"zero line, closed", [&](canvas::Path& p) { p.move_to(20, 20, I), p.line_to(20, 20, I), p.close(); }},
      {"arcTo back to the start", [&](canvas::Path& p) { p.move_to(20, 20, I), (void)p.arc_to(20, 20, 60, 20, 5, I); }},
      {"arc of no sweep from its start", [&](canvas::Path& p) {
         p.move_to(25, 20, I), (void)p.arc(20, 20, 5, 0, 0, false, I);
       }},
      {"rect of no size", [&](canvas::Path& p) { p.rect(20, 20, 0, 0, I); }},
  };
  for (const Case& c : cases)
    for (const char* cap : {"butt", "round", "square"}) {
      Canvas cv(40, 40);
      cv.set_line_width(10);
      cv.set_line_cap(cap), cv.set_line_join("round");
      c.build(cv.path());
      cv.stroke();
      EXPECT_EQ(total_alpha(cv), 0) << c.name << ", " << cap;
      EXPECT_FALSE(cv.is_point_in_stroke(20, 20)) << c.name << ", " << cap;
    }
  // strokeRect with no size draws nothing with any cap.
  for (const char* cap : {"butt", "round", "square"}) {
    Canvas cv(20, 20);
    cv.set_line_width(6), cv.set_line_cap(cap);
    cv.stroke_rect(10, 10, 0, 0);
    EXPECT_EQ(total_alpha(cv), 0) << cap;
    EXPECT_TRUE(cv.path().commands.empty());
  }
  // A dash of no length is still a dot under round and square caps.
  struct Dots {
    const char* cap;
    double area;
  } dots[] = {{"butt", 0}, {"round", 2 * disc_area(5)}, {"square", 200}};
  for (const Dots& d : dots) {
    Canvas cv(60, 40);
    cv.set_line_width(10), cv.set_line_cap(d.cap);
    cv.set_line_dash({0, 30});
    cv.path().move_to(10, 20, I), cv.path().line_to(50, 20, I);
    cv.stroke();
    EXPECT_NEAR(total_alpha(cv), d.area, d.area * 0.02 + 0.01) << d.cap;
  }
  EXPECT_NEAR(disc_area(3), std::numbers::pi * 9, 2.5);
}

TEST(CanvasStroke, PointInStroke) {
  struct Case {
    const char* name;
    Style style;
    std::vector<canvas::Point> points;
    bool closed;
    canvas::Point probe;
    bool inside;
  } cases[] = {
      // A closed square's corner gets a miter; the same square dashed as one long dash gets butt caps there.
      {"closed corner joined", {4}, {{10, 10}, {50, 10}, {50, 50}, {10, 50}}, true, {8.5, 8.5}, true},
      {"dashed corner capped", {4, "butt", "miter", 10, {1000}}, {{10, 10}, {50, 10}, {50, 50}, {10, 50}}, true,
       {8.5, 8.5}, false},
      {"dashed far corner joined", {4, "butt", "miter", 10, {1000}}, {{10, 10}, {50, 10}, {50, 50}, {10, 50}},
       true, {51.5, 8.5}, true},
      // [10, 10] with offset −5 starts 15 in (in the gap); with 25, 5 into the first dash.
      {"offset -5 in the gap", {2, "butt", "miter", 10, {10, 10}, -5}, {{0, 10}, {100, 10}}, false, {2, 10}, false},
      {"offset -5 then dash", {2, "butt", "miter", 10, {10, 10}, -5}, {{0, 10}, {100, 10}}, false, {7, 10}, true},
      {"offset 25 in the dash", {2, "butt", "miter", 10, {10, 10}, 25}, {{0, 10}, {100, 10}}, false, {3, 10}, true},
      {"offset 25 then gap", {2, "butt", "miter", 10, {10, 10}, 25}, {{0, 10}, {100, 10}}, false, {6, 10}, false},
      {"empty dash is solid", {2, "butt", "miter", 10, {}, 25}, {{0, 10}, {100, 10}}, false, {6, 10}, true},
      {"zero dash sum is solid", {2, "butt", "miter", 10, {0, 0}, 0}, {{0, 10}, {100, 10}}, false, {6, 10}, true},
      // A 180° turn: the miter falls back to a bevel that covers nothing; a round join is a disc.
      {"reversal miter", {2}, {{0, 10}, {20, 10}, {0, 10}}, false, {20.5, 10}, false},
      {"reversal round", {2, "butt", "round"}, {{0, 10}, {20, 10}, {0, 10}}, false, {20.5, 10}, true},
      // A round cap is the half disc beyond the end: none of it reaches back
      // past a short last segment.
      {"round cap beyond the end", {20, "round", "bevel"}, {{10, 30}, {40, 30}, {40, 31}}, false, {49, 33}, true},
      {"no round cap behind the end", {20, "round", "bevel"}, {{10, 30}, {40, 30}, {40, 31}}, false, {49, 27}, false},
      // A right angle has miter ratio √2: kept at limit 1.5, cut at 1.4.
      {"miter kept", {4, "butt", "miter", 1.5}, {{0, 10}, {20, 10}, {20, 30}}, false, {21.8, 8.2}, true},
      {"miter cut", {4, "butt", "miter", 1.4}, {{0, 10}, {20, 10}, {20, 30}}, false, {21.8, 8.2}, false},
      // Under scale(2, 1) a vertical line of width 1 is two device pixels wide.
      {"scaled vertical", {1, "butt", "miter", 10, {}, 0, 2, 1}, {{10, 0}, {10, 50}}, false, {20.9, 20}, true},
      {"scaled vertical edge", {1, "butt", "miter", 10, {}, 0, 2, 1}, {{10, 0}, {10, 50}}, false, {21.1, 20}, false},
      {"scaled horizontal", {1, "butt", "miter", 10, {}, 0, 2, 1}, {{0, 10}, {20, 10}}, false, {10, 10.6}, false},
      {"singular transform", {4, "butt", "miter", 10, {}, 0, 0, 1}, {{0, 10}, {20, 10}}, false, {0, 10}, false},
  };
  for (const Case& c : cases) {
    Canvas cv(10, 10);
    const Style& st = c.style;
    cv.scale(st.sx, st.sy);
    cv.set_line_width(st.width), cv.set_line_cap(st.cap), cv.set_line_join(st.join);
    cv.set_miter_limit(st.miter), cv.set_line_dash(st.dash), cv.set_line_dash_offset(st.offset);
    const Matrix& m = cv.state().matrix;
    for (size_t i = 0; i < c.points.size(); ++i)
      i ? cv.path().line_to(c.points[i].x, c.points[i].y, m) : cv.path().move_to(c.points[i].x, c.points[i].y, m);
    if (c.closed) cv.path().close();
    EXPECT_EQ(cv.is_point_in_stroke(c.probe.x, c.probe.y), c.inside) << c.name;
  }
  EXPECT_FALSE(Canvas(1, 1).is_point_in_stroke(NAN, 0));
}

TEST(CanvasStroke, DashListsAndDiscs) {
  Canvas cv(1, 1);
  EXPECT_TRUE(cv.set_line_dash({1, 2, 3}));
  EXPECT_EQ(cv.state().dash, (std::vector<double>{1, 2, 3, 1, 2, 3}));
  EXPECT_FALSE(cv.set_line_dash({1, -1}));
  EXPECT_FALSE(cv.set_line_dash({1, NAN}));
  EXPECT_EQ(cv.state().dash.size(), 6u);

  struct Case {
    double radius, scale;
    size_t vertices;
  } discs[] = {{0.1, 1, 8}, {0.001, 1, 8}, {10, 1, 16}, {10, 100, 158}, {1000, 100, 512}, {2, 0, 8}};
  for (const Case& c : discs) {
    std::vector<canvas::Polygon> out;
    canvas::disc_polygon(5, 5, c.radius, c.scale, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), c.vertices) << c.radius << " × " << c.scale;
    EXPECT_DOUBLE_EQ(out[0][0].x, 5 + c.radius);
  }
  // Every polygon of an outline has non-negative area, whichever way the path runs.
  canvas::DrawState st;
  st.line_width = 3;
  st.line_join = canvas::LineJoin::Miter;
  canvas::Path p;
  p.move_to(0, 0, {}), p.line_to(0, 10, {}), p.line_to(10, 10, {}), p.line_to(5, -5, {});
  for (const canvas::Polygon& poly : canvas::stroke_outline(st, p, {}, {})) {
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i)
      area += poly[i].x * poly[(i + 1) % poly.size()].y - poly[(i + 1) % poly.size()].x * poly[i].y;
    EXPECT_GE(area, 0);
  }
}

// A wide stroke with very many round joins or caps shares a bounded number of
// disc vertices among them instead of giving each disc up to 512.
TEST(CanvasStroke, ManyRoundJoinsAndCapsStayBounded) {
  struct Case {
    canvas::LineJoin join;
    canvas::LineCap cap;
    std::vector<double> dash;
  } cases[] = {
      {canvas::LineJoin::Round, canvas::LineCap::Butt, {}},
      {canvas::LineJoin::Miter, canvas::LineCap::Round, {1, 1}},
  };
  for (const Case& c : cases) {
    canvas::DrawState st;
    st.line_width = 2000;
    st.line_join = c.join;
    st.line_cap = c.cap;
    st.dash = c.dash;
    canvas::Path p;
    p.move_to(0, 0, {});
    for (int i = 1; i <= 20000; ++i) p.line_to(i, (i % 2) * 3.0, {});
    size_t vertices = 0;
    for (const canvas::Polygon& poly : canvas::stroke_outline(st, p, {}, {})) vertices += poly.size();
    EXPECT_LT(vertices, size_t{3} << 20);
  }
}

// A pattern that would cut a stroke into millions of dashes draws it solid
// rather than taking unbounded time and memory.
TEST(CanvasStroke, TooManyDashesStrokeSolid) {
  struct Case {
    double dash, length;
    uint32_t alpha_at_gap;
  } cases[] = {{2, 100, 0}, {0.004, 2e4, 255}};
  for (const Case& c : cases) {
    Canvas cv(100, 10);
    cv.set_line_width(4);
    cv.set_line_dash({c.dash, c.dash});
    cv.set_line_dash_offset(c.dash * 1.5);  // pixel 0 lies in a gap of the first pattern
    cv.path().move_to(0, 5, {}), cv.path().line_to(c.length, 5, {});
    cv.stroke();
    EXPECT_EQ(alpha(cv, 0, 5), c.alpha_at_gap) << c.dash;
  }
}

// Strokes far wider or longer than the canvas cost what their part on the
// canvas costs: pieces that cannot reach it are left out, one polygon that
// covers it stands for all, and dashes crossing it too many times over are
// drawn solid. Each case took minutes before.
TEST(CanvasStroke, HugeStrokesCostWhatTheCanvasShows) {
  struct Case {
    const char* name;
    uint32_t width, height;
    double line_width;
    const char* cap;
    std::vector<double> dash;
    bool zigzag;  // the path runs back and forth over the canvas, else off to the right
    uint32_t lowest, highest;  // alpha over the whole canvas
  } cases[] = {
      {"round caps around the canvas", 300, 150, 1e9, "round", {0.1, 0.1}, false, 255, 255},
      {"butt dashes across the canvas", 300, 150, 1e9, "butt", {0.1, 0.1}, false, 120, 135},
      {"thin dashes running off the canvas", 300, 150, 4, "butt", {0.1, 0.1}, false, 0, 135},
      {"butt dashes crossing every row many times", 400, 400, 1e9, "butt", {0.1, 0.1}, true, 255, 255},
  };
  for (const Case& c : cases) {
    Canvas cv(c.width, c.height);
    cv.set_line_width(c.line_width), cv.set_line_cap(c.cap), cv.set_line_dash(c.dash);
    cv.path().move_to(0, 75, {});
    if (c.zigzag)
      for (int i = 1; i <= 500; ++i) cv.path().line_to(i % 2 ? 399 : 1, 75 + (i % 3), {});
    else
      cv.path().line_to(1.99e5, 75, {});
    cv.stroke();
    uint32_t lo = 255, hi = 0;
    for (uint32_t p : cv.pixels()) lo = std::min(lo, p >> 24), hi = std::max(hi, p >> 24);
    EXPECT_GE(lo, c.lowest) << c.name;
    EXPECT_LE(hi, c.highest) << c.name;
    const canvas::CullBox box{0, 0, double(c.width), double(c.height)};
    const size_t polygons = canvas::stroke_outline(cv.state(), cv.path(), {}, {}, &box).size();
    EXPECT_LT(polygons, 5000u) << c.name;
  }
}

// A stroke with a point beyond the range of floats loses some of its edges
// in the scan converter, so the polygons that stay decide what is covered:
// such a stroke draws every polygon of its outline, none left out (found by
// the call fuzzer).
TEST(CanvasStroke, StrokesBeyondFloatRangeKeepTheirWholeOutline) {
  Canvas cv(16, 25);
  cv.set_line_cap("round"), cv.set_line_join("bevel");
  canvas::Path& p = cv.path();
  p.move_to(992.25, -92.140625, {});
  p.cubic_to(10.7109375, 123.84375, 43.171875, 100.83203125, 0, -72.59375, {});
  p.close();
  p.move_to(114.6875, -86.01953125, {});
  p.line_to(-1e300, 114.17578125, {});
  p.line_to(3.09765625, 12.24609375, {});
  Canvas whole(16, 25);
  std::vector<canvas::Polyline> lines;
  for (canvas::Polygon& poly : canvas::stroke_outline(cv.state(), p, {}, {})) {
    canvas::Polyline l;
    l.points = std::move(poly);
    l.closed = l.has_segments = true;
    lines.push_back(std::move(l));
  }
  whole.fill_polylines(lines, canvas::FillRule::NonZero, whole.state().stroke);
  cv.stroke();
  EXPECT_EQ(cv.pixels(), whole.pixels());
}

TEST(CanvasStroke, StrokeUsesThePaintAndKeepsThePath) {
  Canvas cv(20, 20);
  cv.set_stroke_color("#00ff00");
  cv.set_line_width(4);
  cv.path().move_to(0, 10, {}), cv.path().line_to(20, 10, {});
  cv.stroke();
  EXPECT_EQ(cv.pixels()[10 * 20 + 5], 0xff00ff00u);
  EXPECT_EQ(cv.path().commands.size(), 2u);
  cv.set_stroke_color("#0000ff");
  cv.stroke_rect(2, 2, 10, 10);
  EXPECT_EQ(cv.pixels()[2 * 20 + 6], 0xff0000ffu);
  EXPECT_EQ(cv.pixels()[6 * 20 + 6], 0u);
  EXPECT_EQ(cv.path().commands.size(), 2u);
}

// The star of `points` near-diameters of the disc of radius r around (c, c)
// as the canvas's path: each of its segments (and of its stroke's polygons)
// crosses almost every other.
void star_path(Canvas& cv, int points, double c, double r) {
  const int64_t step = points / 2;
  for (int64_t i = 0; i < points; ++i) {
    const double a = 2 * std::numbers::pi * double(i * step % points) / points;
    cv.path().line_to(c + r * std::cos(a), c + r * std::sin(a), {});
  }
}

// A stroke, fill or clip of a million crossing segments, and a hit test of
// them, ask whether to go on while the path is flattened and stroked, not
// only once its outline is scanned: told to stop, each ends at once (where
// the stroke worked for a minute), draws nothing, answers false and counts
// as cut; the clip hides everything. A small path is never asked about.
TEST(CanvasStroke, LongStrokesClipsAndHitTestsStopWhenTold) {
  struct Case {
    const char* name;
    std::function<bool(Canvas&)> run;
  } cases[] = {
      {"stroke", [](Canvas& cv) { return cv.stroke(), false; }},
      {"fill", [](Canvas& cv) { return cv.fill(canvas::FillRule::NonZero), false; }},
      {"clip", [](Canvas& cv) { return cv.clip(canvas::FillRule::NonZero), false; }},
      {"isPointInStroke", [](Canvas& cv) { return cv.is_point_in_stroke(1000, 1000); }},
      {"isPointInPath", [](Canvas& cv) { return cv.is_point_in_path(1000, 1000, canvas::FillRule::NonZero); }},
  };
  for (const Case& c : cases) {
    int asked = 0;
    bool go = true;
    auto keep_going = [&] { return ++asked, go; };
    Canvas small(2000, 2000);
    small.set_keep_going(keep_going);
    star_path(small, 5, 1000, 999);
    c.run(small);
    EXPECT_EQ(asked, 0) << c.name;
    go = false;
    Canvas cv(2000, 2000);
    cv.set_keep_going(keep_going);
    star_path(cv, 1000003, 1000, 999);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.run(cv)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(cv.cut_drawings(), 1u) << c.name;
    auto blank = [&] { return std::all_of(cv.pixels().begin(), cv.pixels().end(), [](uint32_t p) { return p == 0; }); };
    EXPECT_TRUE(blank()) << c.name;
    cv.fill_rect(0, 0, 2000, 2000);
    EXPECT_EQ(blank(), std::string_view(c.name) == "clip") << c.name;
  }
}

}  // namespace

// Round joins take only the arc over the turn, the outline running along
// both sides of the path: the coverage stays that of a quad for every
// flattened segment with a whole disc at every point, with far fewer
// vertices. Seeded curves, open (round caps) and closed.
TEST(CanvasStroke, RoundJoinsCoverWhatDiscsAtEveryPointCover) {
  struct Case {
    const char* name;
    double width, size;  // the line width, how far the control points spread
    bool closed;
    int pieces;
    bool lines;  // lines rather than cubic curves
  } cases[] = {
      {"thin small curves", 1.5, 30, false, 3, false}, {"medium curves", 6, 60, false, 3, false},
      {"wide curves", 14, 80, false, 2, false},        {"wide for their size", 20, 25, false, 2, false},
      {"closed curves", 8, 70, true, 2, false},        {"sharp zigzag", 9, 90, false, 6, true},
  };
  uint32_t seed = 1234;
  auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) / 4294967296.0; };
  for (const Case& c : cases) {
    Canvas cv(128, 128), discs(128, 128);
    cv.set_line_width(c.width), cv.set_line_cap("round"), cv.set_line_join("round");
    const Matrix I;
    canvas::Path& p = cv.path();
    p.move_to(64, 64, I);
    for (int i = 0; i < c.pieces; ++i) {
      auto at = [&] { return 64 + (rnd() - 0.5) * c.size; };
      if (c.lines) p.line_to(at(), at(), I);
      else p.cubic_to(at(), at(), at(), at(), at(), at(), I);
    }
    if (c.closed) p.close();
    cv.stroke();
    // The same stroke as it was laid before: a quad for every segment of the
    // flattened path and a disc at every point of it.
    const double h = c.width / 2;
    std::vector<canvas::Polygon> pieces;
    size_t points = 0;
    for (canvas::Polyline& line : canvas::flatten(p.commands, 0.2)) {
      std::vector<canvas::Point>& q = line.points;
      if (line.closed) q.push_back(q.front());
      points += q.size();
      for (size_t k = 0; k + 1 < q.size(); ++k) {
        const double dx = q[k + 1].x - q[k].x, dy = q[k + 1].y - q[k].y, l = std::hypot(dx, dy);
        if (l == 0) continue;
        const canvas::Point o{-dy / l * h, dx / l * h};
        pieces.push_back({{q[k].x + o.x, q[k].y + o.y}, {q[k + 1].x + o.x, q[k + 1].y + o.y},
                          {q[k + 1].x - o.x, q[k + 1].y - o.y}, {q[k].x - o.x, q[k].y - o.y}});
      }
      for (canvas::Point v : q) canvas::disc_polygon(v.x, v.y, h, 1, pieces);
    }
    std::vector<canvas::Polyline> lines;
    for (canvas::Polygon& poly : pieces) {
      double area = 0;
      for (size_t i = 0; i < poly.size(); ++i)
        area += poly[i].x * poly[(i + 1) % poly.size()].y - poly[(i + 1) % poly.size()].x * poly[i].y;
      if (area < 0) std::reverse(poly.begin(), poly.end());
      lines.push_back({std::move(poly), true, true});
    }
    discs.fill_polylines(lines, canvas::FillRule::NonZero, discs.state().stroke);
    uint32_t worst = 0;
    for (size_t i = 0; i < cv.pixels().size(); ++i) {
      const int a = int(cv.pixels()[i] >> 24), b = int(discs.pixels()[i] >> 24);
      worst = std::max(worst, uint32_t(std::abs(a - b)));
    }
    // Where a flattened segment is shorter than the half width, a disc's
    // polygon may reach a sliver past the arcs and quads around it, less
    // than its 0.2 pixels off the circle; a missing arc leaves out 96/255
    // or more of a pixel on the thinnest of these curves.
    EXPECT_LE(worst, 10u) << c.name;
    EXPECT_NEAR(total_alpha(cv), total_alpha(discs), 0.25) << c.name;
    EXPECT_GT(total_alpha(cv), c.width * 10) << c.name;
    // The two caps' discs, and a handful of vertices at each point (a quad
    // and a disc took 12 or more).
    size_t vertices = 0;
    for (const canvas::Polygon& poly : canvas::stroke_outline(cv.state(), p, {}, {})) vertices += poly.size();
    std::vector<canvas::Polygon> cap;
    canvas::disc_polygon(0, 0, h, 1, cap);
    const size_t allowed = 2 * cap[0].size() + (c.lines ? cap[0].size() : 8) * points;
    EXPECT_LE(vertices, allowed) << c.name << ": " << points << " points";
  }
}

namespace {

// The bits of every vertex of the device-space outlines of seeded strokes
// in every join and cap, dashed and not, open and closed, under a few
// transforms, whole and cut to a box, as one FNV-1a hash.
uint64_t seeded_outline_bits() {
  uint64_t seed = 2024, h = 1469598103934665603ull;
  auto next = [&seed] { return double((seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 11) / 0x1p53; };
  auto mix = [&h](uint64_t v) {
    for (int shift = 0; shift < 64; shift += 8) h = (h ^ ((v >> shift) & 255)) * 1099511628211ull;
  };
  const char* joins[] = {"round", "miter", "bevel"};
  const char* caps[] = {"round", "butt", "square"};
  const Matrix transforms[] = {{}, {2, 0, 0, 0.5, 3, -1}, {0.8, 0.6, -0.6, 0.8, 40, 10}};
  const canvas::CullBox box{20, 20, 80, 70};
  for (int i = 0; i < 120; ++i) {
    Canvas cv(8, 8);
    cv.set_line_join(joins[i % 3]), cv.set_line_cap(caps[i / 3 % 3]);
    cv.set_line_width(0.3 + next() * (i % 2 ? 3 : 25));
    if (i % 5 == 4) cv.set_line_dash({4 + next() * 6, 2 + next() * 5}), cv.set_line_dash_offset(next() * 9);
    const Matrix& m = transforms[i / 9 % 3];
    canvas::Path p;
    const double x = next() * 100, y = next() * 100;
    p.move_to(x, y, m);
    for (int k = 0; k < 2 + i % 3; ++k) {
      if (i % 4 < 2) {
        p.cubic_to(x + (next() - 0.5) * 90, y + (next() - 0.5) * 90, x + (next() - 0.5) * 90, y + (next() - 0.5) * 90,
                   x + (next() - 0.5) * 90, y + (next() - 0.5) * 90, m);
      } else {
        p.line_to(x + (next() - 0.5) * 90, y + (next() - 0.5) * 90, m);
      }
    }
    if (i % 7 < 2) p.close();
    for (const canvas::CullBox* cut : {static_cast<const canvas::CullBox*>(nullptr), &box}) {
      const std::optional<std::vector<canvas::Polyline>> lines = canvas::device_stroke(cv.state(), p, m, cut);
      if (!lines) continue;
      mix(lines->size());
      for (const canvas::Polyline& l : *lines) {
        mix(l.points.size());
        for (canvas::Point q : l.points) mix(std::bit_cast<uint64_t>(q.x)), mix(std::bit_cast<uint64_t>(q.y));
      }
    }
  }
  return h;
}

}  // namespace

namespace {

// A seeded path about `centre`: an arc as a flattened curve lies (kind 0),
// gentle and sharp turns (1), or a small polygon of three to eight corners
// (2), which is closed.
std::vector<canvas::Point> turning_path(const std::function<double()>& next, int kind, canvas::Point centre) {
  std::vector<canvas::Point> pts;
  const int count = 3 + int(next() * 40);
  const double radius = 1 + next() * (kind == 2 ? 12 : 25), step = 0.5 + next() * 12;
  double x = centre.x, y = centre.y, heading = next() * 6.3;
  for (int k = 0; k < count; ++k) {
    if (kind == 0) {
      const double a = heading + k * step / radius;
      pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    } else if (kind == 1) {
      pts.push_back({x, y});
      heading += (next() - 0.5) * (k % 5 ? 0.8 : 5);
      x += step * std::cos(heading), y += step * std::sin(heading);
    } else {
      const int sides = 3 + count % 6;
      const double a = heading + k * 6.283 / sides + (next() - 0.5) * 0.3;
      pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * (0.6 + 0.4 * next()) * std::sin(a)});
      if (k + 1 == sides) break;
    }
  }
  return pts;
}

// Whether the device pixel at (px, py) lies wholly within the user-space
// rectangle of half width h around the segment from a to b.
bool wholly_within(const Matrix& inverse, int px, int py, canvas::Point a, canvas::Point b, double h) {
  const double l = std::hypot(b.x - a.x, b.y - a.y);
  if (!(l > 0)) return false;
  const canvas::Point d{(b.x - a.x) / l, (b.y - a.y) / l};
  for (int corner = 0; corner < 4; ++corner) {
    const canvas::Point u = inverse.map(px + corner % 2, py + corner / 2);
    const double along = (u.x - a.x) * d.x + (u.y - a.y) * d.y, across = (u.x - a.x) * d.y - (u.y - a.y) * d.x;
    if (!(along >= 0 && along <= l && std::fabs(across) <= h)) return false;
  }
  return true;
}

// The distance from the centre of the device pixel at (px, py) to the
// segment from a to b in device space.
double centre_distance(int px, int py, canvas::Point a, canvas::Point b) {
  const canvas::Point q{px + 0.5, py + 0.5};
  const double l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
  const double t = l2 > 0 ? std::clamp(((q.x - a.x) * (b.x - a.x) + (q.y - a.y) * (b.y - a.y)) / l2, 0.0, 1.0) : 0;
  return std::hypot(q.x - a.x - t * (b.x - a.x), q.y - a.y - t * (b.y - a.y));
}

}  // namespace

// Joins that take two corners of the outline as one point (along curves,
// on gentle turns) leave the stroke's region as it was: on seeded paths of
// gentle and tight turns, arcs tighter than the line is wide, small closed
// polygons under turned and stretched transforms, lines from thinner than
// a pixel to wider than the turns, every pixel wholly within a segment's
// rectangle is covered in full, and none wholly beyond the reach of the
// joins takes any ink.
TEST(CanvasStroke, JoinsLeaveNoHoleNorSpike) {
  uint64_t seed = 77;
  const std::function<double()> next = [&seed] {
    return double((seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 11) / 0x1p53;
  };
  const Matrix transforms[] = {
      {}, {2, 0, 0, 0.5, -40, 40}, {0.8, 0.6, -0.6, 0.8, 40, -30}, {-1.9, -2, 0.56, -0.55, 200, 250}};
  const char* joins[] = {"miter", "bevel", "round"};
  constexpr int kSize = 160;
  size_t inside = 0, outside = 0;
  for (int i = 0; i < 144; ++i) {
    Canvas cv(kSize, kSize);
    const Matrix& m = transforms[i % 4];
    cv.set_transform(m.a, m.b, m.c, m.d, m.e, m.f);
    cv.set_line_join(joins[i / 4 % 3]), cv.set_line_cap("butt"), cv.set_miter_limit(4);
    const double width = 0.4 + next() * next() * 30, h = width / 2;
    cv.set_line_width(width);
    const Matrix inverse = *m.inverse();
    const int kind = i / 12 % 3;
    const std::vector<canvas::Point> pts = turning_path(next, kind, inverse.map(80, 80));
    const bool closed = kind == 2 || next() < 0.3;
    cv.begin_path();
    cv.path().move_to(pts[0].x, pts[0].y, m);
    for (size_t k = 1; k < pts.size(); ++k) cv.path().line_to(pts[k].x, pts[k].y, m);
    if (closed) cv.path().close();
    cv.stroke();
    const double stretch = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
    const double reach = h * (i / 4 % 3 == 0 ? 4 : 1) * stretch + 1.5;
    for (int py = 0; py < kSize; ++py) {
      for (int px = 0; px < kSize; ++px) {
        bool within = false, beyond = true;
        for (size_t k = 0; k + 1 < pts.size() + (closed ? 1 : 0); ++k) {
          const canvas::Point a = pts[k], b = pts[(k + 1) % pts.size()];
          within = within || wholly_within(inverse, px, py, a, b, h);
          beyond = beyond && centre_distance(px, py, m.map(a.x, a.y), m.map(b.x, b.y)) > reach;
        }
        inside += within, outside += beyond;
        if (within) {
          EXPECT_EQ(alpha(cv, px, py), 255u) << "case " << i << " at " << px << "," << py;
        }
        if (beyond) {
          EXPECT_EQ(alpha(cv, px, py), 0u) << "case " << i << " at " << px << "," << py;
        }
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(inside, 50000u);
  EXPECT_GT(outside, 50000u);
}

// Faster stroking must lay every vertex of every outline as it did: the
// same doubles in the same order, not only the same pixels.
TEST(CanvasStroke, SeededOutlinesKeepTheirVertexBits) {
  EXPECT_EQ(seeded_outline_bits(), 0x992ca37726fb65a3ull);
}

// A device stroke is the user-space outline mapped by the transform, bit for
// bit, also where the box culls pieces or one polygon covering it replaces
// the others: a short piece by the box and a wide one over all of it in
// device space (not in user space), the same under a rotation, a piece
// crossing the box's edge, one far from it.
TEST(CanvasStroke, DeviceStrokesAreTheOutlineMapped) {
  const Matrix stretch{2, 0, 0, 0.5, 3, -1}, turn{0.8, 0.6, -0.6, 0.8, 40, 10};
  struct Case {
    Matrix m;
    double width;
    std::vector<std::array<double, 4>> pieces;
    size_t polygons;
  } cases[] = {
      {stretch, 120, {{20, 80, 25, 85}, {0, 90, 60, 90}}, 1},
      {turn, 300, {{40, 40, 50, 50}, {-100, 45, 200, 45}}, 1},
      {turn, 6, {{0, 0, 100, 100}}, 1},
      {turn, 6, {{40, 40, 50, 50}, {300, 300, 400, 300}}, 1},
      {stretch, 6, {{20, 80, 25, 85}, {0, 90, 60, 90}}, 2},
  };
  const canvas::CullBox box{20, 20, 80, 70};
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    cv.set_line_width(c.width);
    canvas::Path p;
    for (const auto& q : c.pieces) p.move_to(q[0], q[1], c.m), p.line_to(q[2], q[3], c.m);
    const std::optional<std::vector<canvas::Polyline>> lines = canvas::device_stroke(cv.state(), p, c.m, &box);
    const std::vector<canvas::Polygon> outline = canvas::stroke_outline(cv.state(), p, *c.m.inverse(), c.m, &box);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), c.polygons);
    ASSERT_EQ(outline.size(), c.polygons);
    for (size_t i = 0; i < outline.size(); ++i) {
      const std::vector<canvas::Point>& got = (*lines)[i].points;
      ASSERT_EQ(got.size(), outline[i].size());
      for (size_t k = 0; k < got.size(); ++k) {
        const canvas::Point want = c.m.map(outline[i][k].x, outline[i][k].y);
        EXPECT_EQ(std::bit_cast<uint64_t>(got[k].x), std::bit_cast<uint64_t>(want.x));
        EXPECT_EQ(std::bit_cast<uint64_t>(got[k].y), std::bit_cast<uint64_t>(want.y));
      }
    }
  }
}

// A dashed stroke is the stroke of its dash pieces each drawn as a subpath
// of its own, bit for bit, also where very many round joins and caps share
// out the disc vertices (the pieces are counted in a walk of their own
// before they are stroked, and that count must be theirs). The paths run
// along the axes over whole numbers, so every dash end falls on a whole
// number and the pieces can be laid out here by their distance along the
// path; no dash end falls on a corner.
TEST(CanvasStroke, DashesStrokeAsTheirPiecesDo) {
  struct Run {
    std::vector<std::array<double, 2>> corners;
    bool closed;
  };
  const std::vector<Run> runs = {{{{100, 100}, {612, 100}, {612, 612}, {100, 612}}, true},
                                 {{{0, 0}, {4096, 0}, {4096, 4096}}, false}};
  const double on = 5, off = 2;
  // The pieces of each run: the points at the distances from a to b along it.
  canvas::Path pieces;
  for (const Run& run : runs) {
    std::vector<std::array<double, 2>> c = run.corners;
    if (run.closed) c.push_back(c.front());
    std::vector<double> along{0};
    for (size_t k = 1; k < c.size(); ++k)
      along.push_back(along.back() + std::fabs(c[k][0] - c[k - 1][0]) + std::fabs(c[k][1] - c[k - 1][1]));
    auto at = [&](double s) {
      size_t k = 1;
      while (k + 1 < c.size() && along[k] < s) ++k;
      const double f = s - along[k - 1], dx = c[k][0] - c[k - 1][0], dy = c[k][1] - c[k - 1][1];
      return std::array<double, 2>{c[k - 1][0] + (dx > 0 ? f : dx < 0 ? -f : 0),
                                   c[k - 1][1] + (dy > 0 ? f : dy < 0 ? -f : 0)};
    };
    for (double a = 0; a < along.back(); a += on + off) {
      const double b = std::min(a + on, along.back());
      pieces.move_to(at(a)[0], at(a)[1], {});
      for (size_t k = 1; k + 1 < c.size(); ++k)
        if (along[k] > a && along[k] < b) pieces.line_to(c[k][0], c[k][1], {});
      pieces.line_to(at(b)[0], at(b)[1], {});
    }
  }
  canvas::Path path;
  for (const Run& run : runs) {
    path.move_to(run.corners[0][0], run.corners[0][1], {});
    for (size_t k = 1; k < run.corners.size(); ++k) path.line_to(run.corners[k][0], run.corners[k][1], {});
    if (run.closed) path.close();
  }
  struct Case {
    const char* join;
    const char* cap;
  } cases[] = {{"round", "round"}, {"round", "butt"}, {"miter", "round"}, {"bevel", "square"}};
  for (const Case& c : cases) {
    Canvas cv(8, 8), solid(8, 8);
    for (Canvas* v : {&cv, &solid}) v->set_line_width(20000), v->set_line_join(c.join), v->set_line_cap(c.cap);
    cv.set_line_dash({on, off});
    const std::vector<canvas::Polygon> dashed = canvas::stroke_outline(cv.state(), path, {}, {});
    const std::vector<canvas::Polygon> want = canvas::stroke_outline(solid.state(), pieces, {}, {});
    ASSERT_EQ(dashed.size(), want.size()) << c.join << " " << c.cap;
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      bool same = dashed[i].size() == want[i].size();
      for (size_t k = 0; same && k < want[i].size(); ++k)
        same = std::bit_cast<uint64_t>(dashed[i][k].x) == std::bit_cast<uint64_t>(want[i][k].x) &&
               std::bit_cast<uint64_t>(dashed[i][k].y) == std::bit_cast<uint64_t>(want[i][k].y);
      differ += !same;
    }
    EXPECT_EQ(differ, 0u) << c.join << " " << c.cap << ": of " << want.size() << " pieces";
  }
}
