// Seeded shapes scanned into masks whose every coverage bit is folded into
// one hash per case. The hashes were taken from the scan converter before its
// active edge list was reworked, so a change that moves any coverage bit
// fails here: the shapes reach the order of crossings that tie (rectangles
// side by side, whose shared sides a scan must take in the order it always
// has), the merge of joining edges, the sorts for edges that cross, the
// folded outside edges, and stroke outlines of many small polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "canvas/path.h"
#include "canvas/raster.h"
#include "canvas/stroke.h"

namespace {

using canvas::FillRule;
using canvas::Point;
using canvas::Polyline;

// Folds the mask's bounds and the bits of its values into `h` (64-bit FNV-1a).
void mix(uint64_t& h, const canvas::Mask& m) {
  auto add = [&h](uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((v >> shift) & 255)) * 1099511628211ull;
  };
  add(uint32_t(m.x0)), add(uint32_t(m.y0)), add(uint32_t(m.x1)), add(uint32_t(m.y1));
  for (float v : m.values) add(std::bit_cast<uint32_t>(v));
}

Polyline closed(std::vector<Point> points) {
  Polyline p;
  p.points = std::move(points);
  p.closed = p.has_segments = true;
  return p;
}

// Polygons of 3 to 8 vertices on a grid of `step` pixels within `size`.
std::vector<Polyline> grid_polygons(std::mt19937& gen, int count, double size, double step) {
  std::vector<Polyline> lines;
  const int cells = int(size / step);
  for (int i = 0; i < count; ++i) {
    std::vector<Point> pts;
    const int n = 3 + int(gen() % 6);
    for (int k = 0; k < n; ++k) pts.push_back({double(gen() % cells) * step, double(gen() % cells) * step});
    lines.push_back(closed(std::move(pts)));
  }
  return lines;
}

// Long edges from a top row to a bottom row in shuffled order: most pairs
// cross, many between two sub-scanlines.
std::vector<Polyline> crossing_fan(std::mt19937& gen, int count, double width) {
  std::vector<Point> pts;
  for (int i = 0; i < count; ++i) {
    const double x = std::uniform_real_distribution<double>(0, width)(gen);
    pts.push_back({x, i % 2 ? 3.0 : 40.0});
  }
  return {closed(std::move(pts))};
}

// Many thin triangles whose tops share one height, so that they all join the
// active edges at the same sample.
std::vector<Polyline> comb(std::mt19937& gen, int count) {
  std::vector<Polyline> lines;
  for (int i = 0; i < count; ++i) {
    const double x = double(gen() % 400) / 4;
    lines.push_back(closed({{x, 5.5}, {x + double(gen() % 9) / 2, 30 + double(gen() % 8)}, {x - 1.5, 22}}));
  }
  return lines;
}

// Rectangles side by side sharing their upright sides, at fractions of a
// pixel, with tops and bottoms of their own: where two meet, their edges
// cross each sample at the same place in opposite directions, and whether
// the winding between them comes out of the shape for a moment (a span cut
// in two) depends on which of the two the scan takes first.
std::vector<Polyline> tiles(std::mt19937& gen, int rows) {
  std::vector<Polyline> lines;
  for (int r = 0; r < rows; ++r) {
    double x = 1 + double(gen() % 16) / 7;
    const double y = 2 + r * 9;
    while (x < 110) {
      const double w = 0.1 + double(gen() % 64) / 37, top = y + double(gen() % 16) / 8, bottom = top + 2 + gen() % 5;
      lines.push_back(closed({{x, top}, {x + w, top}, {x + w, bottom}, {x, bottom}}));
      x += w;
    }
  }
  return lines;
}

// The stroke outline of a seeded wavy path, as the canvas strokes text.
std::vector<Polyline> stroked(std::mt19937& gen, double line_width, canvas::LineJoin join) {
  canvas::DrawState state;
  state.line_width = line_width, state.line_join = join;
  canvas::Path path;
  const canvas::Matrix identity;
  path.move_to(10, 20, identity);
  for (int i = 0; i < 40; ++i) {
    const double x = 10 + i * 2.5, y = 20 + double(gen() % 40) / 4;
    if (i % 3 == 0) path.quad_to(x - 1, y - 6, x, y, identity);
    else path.line_to(x, y, identity);
  }
  std::vector<Polyline> lines;
  for (canvas::Polygon& poly : canvas::stroke_outline(state, path, identity, identity)) lines.push_back(closed(poly));
  return lines;
}

TEST(CanvasScanHashes, SeededShapesKeepTheirCoverageBits) {
  std::mt19937 gen(20261231);
  const canvas::IRect page{0, 0, 120, 60};
  canvas::raster::Placement shadow;  // moved, padded and cut as a blurred shadow is
  shadow.offset = {2.25, -1.5}, shadow.pad = 7, shadow.window = {-3, -4, 90, 50};
  struct Case {
    const char* name;
    std::vector<Polyline> lines;
    canvas::IRect bounds;
    canvas::raster::Placement place;
  };
  std::vector<Case> cases;
  cases.push_back({"grid quarters", grid_polygons(gen, 40, 60, 0.25), page, {}});
  cases.push_back({"grid eighths", grid_polygons(gen, 300, 60, 0.125), page, {}});
  cases.push_back({"grid halves in a shadow", grid_polygons(gen, 60, 60, 0.5), page, shadow});
  cases.push_back({"grid cut by the bounds", grid_polygons(gen, 80, 60, 0.25), {13, 7, 41, 33}, {}});
  cases.push_back({"crossing fan", crossing_fan(gen, 400, 110), page, {}});
  cases.push_back({"narrow crossing fan", crossing_fan(gen, 3000, 30), page, {}});
  cases.push_back({"comb", comb(gen, 60), page, {}});
  cases.push_back({"wide comb", comb(gen, 900), page, {}});
  cases.push_back({"tiles", tiles(gen, 6), page, {}});
  std::vector<Polyline> crossed = tiles(gen, 4), fan = crossing_fan(gen, 300, 110);
  crossed.insert(crossed.end(), fan.begin(), fan.end());
  cases.push_back({"tiles under a crossing fan", crossed, page, {}});
  cases.push_back({"thin stroke", stroked(gen, 0.7, canvas::LineJoin::Miter), page, {}});
  cases.push_back({"round stroke", stroked(gen, 2.5, canvas::LineJoin::Round), page, {}});
  cases.push_back({"bevel stroke in a shadow", stroked(gen, 1.5, canvas::LineJoin::Bevel), page, shadow});
  // Edges folded at both sides that end within the rows scanned, the last
  // of them above the shape's bottom.
  cases.push_back({"grid cut at its sides", grid_polygons(gen, 80, 60, 0.25), {13, -2, 41, 70}, {}});
  cases.push_back({"round stroke cut at its sides", stroked(gen, 3.5, canvas::LineJoin::Round), {30, 0, 70, 60}, {}});
  const uint64_t expected[][2] = {
      {0x70a25f4cc0a55a35ull, 0xdbb8884ce39ba1fdull}, {0x8aee6cb6d304a60dull, 0x4b41128473dd2678ull},
      {0x9be5cedabb60618full, 0x387c1ff3efca9e30ull}, {0x805988cb137ba412ull, 0x8afdc3b3982c464eull},
      {0x3c1e7d56492d6250ull, 0x107d645edeca8af4ull}, {0x61423c86cb753db5ull, 0xb2e4a893961de0b8ull},
      {0xdd756377ac5e5e60ull, 0x83befbcacff187a5ull}, {0xc95807efd4450ecaull, 0xf03d714b17752695ull},
      {0xfcad0563c7967ef2ull, 0xfcad0563c7967ef2ull}, {0x95cb328de5d8c99bull, 0xec226c547b5b0648ull},
      {0x74534f7f86d386e7ull, 0xfd1c2d36441bf0f0ull}, {0xa40d9b175dee986dull, 0x181499e6692927f1ull},
      {0xbc30628cde855d88ull, 0x90d170bf599e2d14ull}, {0x0913981a49794149ull, 0x7b584d4bab9ee507ull},
      {0x5ce1ec2afb277471ull, 0x5759729f2e98d2d6ull},
  };


  ASSERT_EQ(std::size(expected), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    for (int rule = 0; rule < 2; ++rule) {
      uint64_t h = 1469598103934665603ull;
      mix(h, canvas::raster::rasterize(c.lines, FillRule(rule), c.bounds, c.place));
      EXPECT_EQ(h, expected[i][rule]) << c.name << (rule ? " even-odd" : " non-zero");
    }
  }
}

// The stroke outline of a sparkline: `count` points 2.8 pixels apart
// wandering up and down, some of them (and so, for a width of a whole
// pixel along level runs, corners of the outline) on sub-scanlines.
std::vector<Polyline> sparkline(std::mt19937& gen, int count, double line_width, canvas::LineJoin join, bool loop) {
  canvas::DrawState state;
  state.line_width = line_width, state.line_join = join;
  canvas::Path path;
  const canvas::Matrix identity;
  double y = 20;
  for (int i = 0; i < count; ++i) {
    y += double(int(gen() % 9) - 4) / 4;
    const double at = gen() % 3 ? y : std::floor(y) + (double(gen() % 16) + 0.5) / 16;
    i ? path.line_to(4 + i * 2.8, at, identity) : path.move_to(4, at, identity);
  }
  if (loop) path.close();
  std::vector<Polyline> lines;
  for (canvas::Polygon& poly : canvas::stroke_outline(state, path, identity, identity)) lines.push_back(closed(poly));
  return lines;
}

// The outline of a small stroke of 2.23 pixels with bevel joins: a dot
// and a loop whose corners lie on whole, half pixels and sub-scanlines.
std::vector<Polyline> bevelled_loop() {
  canvas::DrawState state;
  state.line_width = 2.2255652711357987, state.line_join = canvas::LineJoin::Bevel;
  canvas::Path path;
  const canvas::Matrix identity;
  path.move_to(0.52363579147549899, 95.370749192362922, identity);
  path.line_to(0.49792697642879608, 95.5, identity);
  path.move_to(1, 94.518194851574677, identity);
  path.line_to(0.75424684980557799, 94, identity);
  path.line_to(0.81949537065130629, 94.239388271139262, identity);
  path.line_to(0.78125, 94.5, identity);
  path.close();
  std::vector<Polyline> lines;
  for (canvas::Polygon& poly : canvas::stroke_outline(state, path, identity, identity)) lines.push_back(closed(poly));
  return lines;
}

// Shapes of many short edges over few rows, into one hash per case, taken
// before a scan could take its edges in the order they join it rather
// than in the order of their tops. Edges that join together and cross
// their first sub-scanline at one place must still come in the order of
// their tops: the bevelled loop has such edges where their order decides
// where a span is cut; sparklines put outline corners on sub-scanlines,
// and closed ones join their two sides by an edge there and back.
TEST(CanvasScanHashes, ShapesOfManyShortEdgesKeepTheirCoverageBits) {
  std::mt19937 gen(4471);
  struct Case {
    const char* name;
    std::vector<Polyline> lines;
    canvas::IRect bounds;
  };
  const canvas::IRect page{0, 0, 120, 60};
  std::vector<Case> cases;
  cases.push_back({"bevelled loop", bevelled_loop(), {0, 0, 160, 120}});
  cases.push_back({"miter sparkline", sparkline(gen, 40, 1, canvas::LineJoin::Miter, false), page});
  cases.push_back({"thin miter sparkline", sparkline(gen, 40, 0.6, canvas::LineJoin::Miter, false), page});
  cases.push_back({"bevel sparkline", sparkline(gen, 40, 1.5, canvas::LineJoin::Bevel, false), page});
  cases.push_back({"round sparkline", sparkline(gen, 40, 2, canvas::LineJoin::Round, false), page});
  cases.push_back({"closed sparkline", sparkline(gen, 40, 1, canvas::LineJoin::Miter, true), page});
  cases.push_back({"closed round sparkline", sparkline(gen, 30, 1, canvas::LineJoin::Round, true), page});
  const uint64_t expected[][2] = {
      {0x3ccb7b38e212c622ull, 0xfdc6d13b13f6a96cull}, {0xd7a71bea300795f6ull, 0xd7a71bea300795f6ull},
      {0xdf7b7a782d7cbef8ull, 0xdf7b7a782d7cbef8ull}, {0xbdd01e033b6e2c89ull, 0xbdd01e033b6e2c89ull},
      {0xd0a6685889be2a57ull, 0xd0a6685889be2a57ull}, {0xb3e6ce0bcef80f3eull, 0x4c3c379b6aa82e92ull},
      {0xd2e64a313e7fb308ull, 0x80950058e12d675eull},
  };
  ASSERT_EQ(std::size(expected), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int rule = 0; rule < 2; ++rule) {
      uint64_t h = 1469598103934665603ull;
      mix(h, canvas::raster::rasterize(cases[i].lines, FillRule(rule), cases[i].bounds));
      EXPECT_EQ(h, expected[i][rule]) << cases[i].name << (rule ? " even-odd" : " non-zero");
    }
  }
}

// The bevelled loop's edges that tie where they join, among a crowd of
// others joining at each of its sub-scanlines (thin wedges far to its
// right, two edges each, nine a sub-scanline): however many join
// together, the tied ones still come in the order of their tops, so the
// loop's columns are those it has alone.
TEST(CanvasScanHashes, TiesAmongManyEdgesJoiningTogetherKeepTheirOrder) {
  const std::vector<Polyline> loop = bevelled_loop();
  std::vector<Polyline> crowded = loop;
  for (int j = 92 * 16; j < 98 * 16; ++j) {
    const double t = (j + 0.5) / 16;
    for (int i = 0; i < 9; ++i) {
      const double x = 20 + (j % 16) * 5.5 + i * 0.61;
      crowded.push_back(closed({{x, t - 0.01}, {x + 0.2, t + 0.02}, {x - 0.2, t + 0.02}}));
    }
  }
  const canvas::IRect bounds{0, 0, 160, 120};
  for (int rule = 0; rule < 2; ++rule) {
    SCOPED_TRACE(rule ? "even-odd" : "non-zero");
    const canvas::Mask alone = canvas::raster::rasterize(loop, FillRule(rule), bounds);
    const canvas::Mask among = canvas::raster::rasterize(crowded, FillRule(rule), bounds);
    ASSERT_FALSE(alone.empty());
    for (int32_t y = alone.y0; y < alone.y1; ++y)
      for (int32_t x = alone.x0; x < alone.x1; ++x)
        ASSERT_EQ(std::bit_cast<uint32_t>(alone.at(x, y)), std::bit_cast<uint32_t>(among.at(x, y))) << x << "," << y;
  }
}

}  // namespace

namespace {

// Shapes whose rows the scan may copy from the row above: those crossed by
// upright edges alone, or also by a slanted line there and back inside the
// shape. Each is scanned alone and again beside a contour of no area (up and
// back down one slanted line) a few pixels to its right over all its rows:
// that puts a slanted pair of edges outside the shape in each row, which
// then takes its own steps, and adds only an empty span, so every coverage
// bit the shape's scan writes must come out the same. The shapes reach what
// the copy must not be taken for: sides slanted by a little or a lot, sides
// that end, start or give way to another edge within a row, a second shape
// joining below, and the window cutting rows out; and rows under more than
// two upright edges: shapes side by side, holes, bars of one path; lines
// there and back that leave the shape, cross a hole or lie under the
// even-odd rule; stroked closed rectangles, whose two sides such a line
// joins; at fractions of a pixel, under both rules, moved and padded as a
// shadow is.
TEST(CanvasScanRepeat, RowsUnderUprightEdgesAreThoseTheGeneralStepsGive) {
  std::mt19937 gen(20261231);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  using Shape = std::vector<Polyline> (*)(double x, double y, double w, double h, double d);
  const struct {
    const char* name;
    Shape shape;
  } kinds[] = {
      {"rectangle", [](double x, double y, double w, double h, double) -> std::vector<Polyline> {
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
       }},
      {"slanted right side", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         return {closed({{x, y}, {x + w, y}, {x + w + d, y + h}, {x, y + h}})};
       }},
      {"barely slanted sides", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         return {closed({{x, y}, {x + w, y}, {x + w + d * 1e-3, y + h}, {x - d * 1e-4, y + h}})};
       }},
      {"step", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         const double mid = y + h * (0.3 + 0.04 * d);
         return {closed({{x, y}, {x + w, y}, {x + w, mid}, {x + w / 2, mid}, {x + w / 2, y + h}, {x, y + h}})};
       }},
      {"side giving way to a slant", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         const double mid = y + h * (0.5 + 0.03 * d);
         return {closed({{x, y}, {x + w, y}, {x + w, mid}, {x + w + d, y + h}, {x, y + h}})};
       }},
      {"rectangle over another", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         const double top = y + h * (0.4 + 0.05 * d);
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}),
                 closed({{x + w / 4, top}, {x + w / 2, top}, {x + w / 2, top + h / 3}, {x + w / 4, top + h / 3}})};
       }},
      {"rectangles side by side, one lower", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         return {closed({{x, y}, {x + w / 3, y}, {x + w / 3, y + h}, {x, y + h}}),
                 closed({{x + w / 2, y + d}, {x + w, y + d}, {x + w, y + h}, {x + w / 2, y + h}})};
       }},
      {"ring, its hole wound either way", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         const double t = std::min(w, h) * (0.1 + 0.03 * std::fabs(d));
         if (d > 0)
           return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}),
                   closed({{x + t, y + t}, {x + t, y + h - t}, {x + w - t, y + h - t}, {x + w - t, y + t}})};
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}),
                 closed({{x + t, y + t}, {x + w - t, y + t}, {x + w - t, y + h - t}, {x + t, y + h - t}})};
       }},
      {"bars of one path ending on different rows", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         std::vector<Polyline> bars;
         for (int k = 0; k < 4; ++k) {
           const double left = x + w * k / 4, top = y + h * (0.1 + 0.2 * k + 0.01 * d);
           bars.push_back(closed({{left, top}, {left + w / 6, top}, {left + w / 6, y + h}, {left, y + h}}));
         }
         return bars;
       }},
      {"bar beside a slanted one", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         return {closed({{x, y}, {x + w / 3, y}, {x + w / 3, y + h}, {x, y + h}}),
                 closed({{x + w / 2, y + h / 2}, {x + w, y + h / 2}, {x + w + d, y + h}, {x + w / 2, y + h}})};
       }},
      {"line there and back inside a rectangle", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         const double a = x + w * (0.3 + 0.02 * d), b = x + w * (0.6 - 0.05 * d);
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}), closed({{a, y + h * 0.1}, {b, y + h * 0.9}})};
       }},
      {"line there and back splitting spans by a side", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         // The rectangle winds -1 inside and the line's first edge +1: the
         // walk ends a span at the line and starts one again.
         const double a = x + 0.01 + 0.002 * std::fabs(d), b = x + 0.3 + 0.01 * d;
         if (d > 0) return {closed({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}), closed({{a, y + h * 0.05}, {b, y + h * 0.95}})};
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}), closed({{a, y + h * 0.05}, {b, y + h * 0.95}})};
       }},
      {"line there and back out of a rectangle", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}), closed({{x + w / 2, y + h * 0.2}, {x + w + d, y + h}})};
       }},
      {"line there and back across a hole", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         const double t = std::min(w, h) * 0.2;
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}),
                 closed({{x + t, y + t}, {x + t, y + h - t}, {x + w - t, y + h - t}, {x + w - t, y + t}}),
                 closed({{x + t / 2, y + t}, {x + w - t / 2 + d * 1e-3, y + h - t}})};
       }},
      {"line there and back inside two rectangles wound either way", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         const Polyline other = d > 0 ? closed({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}})
                                      : closed({{x, y + 1}, {x + w, y + 1}, {x + w, y + h}, {x, y + h}});
         return {closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}), other,
                 closed({{x + w * 0.4, y + h * 0.2}, {x + w * 0.5, y + h * 0.8}})};
       }},
      {"stroked closed rectangle", [](double x, double y, double w, double h, double d) -> std::vector<Polyline> {
         canvas::DrawState state;
         state.line_width = 0.5 + std::fabs(d);
         state.line_join = d > 2 ? canvas::LineJoin::Miter : d > 0 ? canvas::LineJoin::Bevel : canvas::LineJoin::Round;
         canvas::Path path;
         const canvas::Matrix identity;
         path.rect(x, y, d > -2.5 ? w : -w, h, identity);
         std::vector<Polyline> lines;
         for (canvas::Polygon& poly : canvas::stroke_outline(state, path, identity, identity)) lines.push_back(closed(poly));
         return lines;
       }},
  };
  const canvas::IRect bounds{-12, -12, 140, 90};
  for (const auto& kind : kinds) {
    for (int i = 0; i < 24; ++i) {
      const double x = u(-3, 40), y = u(-3, 30), w = u(0.05, 50), h = u(0.05, 40), d = u(-5, 5);
      const std::vector<Polyline> alone = kind.shape(x, y, w, h, d);
      double right = -INFINITY;
      for (const Polyline& l : alone)
        for (const Point& p : l.points) right = std::max(right, p.x);
      std::vector<Polyline> beside = alone;
      beside.push_back(closed({{std::ceil(right) + 3, y - 2}, {std::ceil(right) + 4, y + h + 2}}));
      canvas::raster::Placement place;
      if (i % 2) place.offset = {u(-2, 2), u(-2, 2)}, place.pad = int32_t(gen() % 9);
      if (i % 3 == 0) {
        const int32_t top = std::min(int32_t(std::floor(y)) + int32_t(gen() % 5), int32_t(std::ceil(y + h)) - 1);
        place.window = {-12, top, 140, std::max(top + 1, int32_t(std::ceil(y + h)) - int32_t(gen() % 5))};
      }
      for (int rule = 0; rule < 2; ++rule) {
        SCOPED_TRACE(testing::Message() << kind.name << " case " << i << (rule ? " even-odd" : " non-zero"));
        const canvas::Mask a = canvas::raster::rasterize(alone, FillRule(rule), bounds, place);
        const canvas::Mask b = canvas::raster::rasterize(beside, FillRule(rule), bounds, place);
        ASSERT_FALSE(a.empty());
        // Pixels right of the scanned ones, in the pad, take what the running
        // sum leaves past the shape's right side only in the wider scan.
        const int32_t end = std::min(a.x1, int32_t(std::ceil(float(right + place.offset.x))));
        int wrong = 0;
        for (int32_t py = a.y0; py < a.y1; ++py)
          for (int32_t px = a.x0; px < end; ++px)
            wrong += std::bit_cast<uint32_t>(a.at(px, py)) != std::bit_cast<uint32_t>(b.at(px, py));
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// Rectangles reaching far past both sides of the bounds, so that the scan
// folds both their sides, with tops and bottoms on the first and last
// sub-scanlines of rows, and a hole cut by a square wound the other way
// that runs past them: each pixel is covered by the share of its row's
// sub-scanlines inside one of the two but not both, whichever sub-scanline
// the folded winding starts or ends at.
TEST(CanvasScanFolded, SidesBeyondTheBoundsCoverTheSubScanlinesBetween) {
  const canvas::IRect bounds{0, 0, 40, 40};
  const double heights[][2] = {{5.95, 20.05}, {5.0, 20.0}, {5.01, 19.99}, {5.96875, 20.03125}, {0.2, 5.97}};
  for (const auto& h : heights) {
    const double top = h[0], bottom = h[1];
    for (int rule = 0; rule < 2; ++rule) {
      SCOPED_TRACE(testing::Message() << top << " to " << bottom << (rule ? " even-odd" : " non-zero"));
      const std::vector<Polyline> lines{closed({{-50, top}, {50, top}, {50, bottom}, {-50, bottom}}),
                                        closed({{10, 2}, {10, 25}, {20, 25}, {20, 2}})};
      const canvas::Mask m = canvas::raster::rasterize(lines, FillRule(rule), bounds);
      int wrong = 0;
      for (int32_t y = 0; y < 40; ++y) {
        int inside = 0, beside_hole = 0;
        for (int k = 0; k < 16; ++k) {
          const double t = y + (k + 0.5) / 16;
          const bool in_rectangle = top <= t && t < bottom, in_square = 2 <= t && t < 25;
          inside += in_rectangle != in_square, beside_hole += in_rectangle;
        }
        for (int32_t x = 0; x < 40; ++x) wrong += m.at(x, y) != float(x >= 10 && x < 20 ? inside : beside_hole) / 16;
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace

namespace {

// Every coverage bit of the mask, with its bounds and the work the scan counted.
void expect_same_masks(const canvas::Mask& a, const canvas::Mask& b) {
  ASSERT_EQ(a.x0, b.x0);
  ASSERT_EQ(a.y0, b.y0);
  ASSERT_EQ(a.x1, b.x1);
  ASSERT_EQ(a.y1, b.y1);
  size_t wrong = 0, first = 0;
  for (size_t i = 0; i < a.values.size(); ++i) {
    if (std::bit_cast<uint32_t>(a.values[i]) == std::bit_cast<uint32_t>(b.values[i])) continue;
    if (wrong++ == 0) first = i;
  }
  EXPECT_EQ(wrong, 0u) << "first at " << first << ": " << a.values[first] << " against " << b.values[first];
  EXPECT_EQ(a.crossings, b.crossings);
  EXPECT_EQ(a.visits, b.visits);
  EXPECT_EQ(a.ordered, b.ordered);
}

// A star of `points` points about (cx, cy), its inner corners at `inner` of its radius.
Polyline star(double cx, double cy, double radius, double inner, int points, double turn) {
  std::vector<Point> pts;
  for (int j = 0; j < 2 * points; ++j) {
    const double r = j % 2 ? radius * inner : radius, a = turn + j * M_PI / points;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return closed(std::move(pts));
}

// The device outline of a seeded stroke. Sparklines: level runs and steps
// of a quarter pixel with corners on sub-scanlines, widths of whole
// sixteenths, so that outline corners fall on samples and edges joining
// there tie (their order then decides where a span is cut). Curves: lines,
// curves and arcs 0.3 to 40 pixels wide under turned, scaled and skewed
// transforms. Either with every join and cap, dashed or not, open or closed.
std::vector<Polyline> seeded_stroke(std::mt19937& gen, bool sparkline) {
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const canvas::LineJoin joins[] = {canvas::LineJoin::Round, canvas::LineJoin::Bevel, canvas::LineJoin::Miter};
  const canvas::LineCap caps[] = {canvas::LineCap::Butt, canvas::LineCap::Round, canvas::LineCap::Square};
  canvas::DrawState state;
  state.line_join = joins[gen() % 3], state.line_cap = caps[gen() % 3], state.miter_limit = u(1, 12);
  if (gen() % 4 == 0) state.dash = {double(1 + gen() % 12), double(gen() % 6)}, state.line_dash_offset = u(0, 9);
  canvas::Matrix m;
  canvas::Path path;
  if (sparkline) {
    state.line_width = double(6 + gen() % 26) / 16;
    const double step = double(1 + gen() % 3) / 4;
    double y = 20;
    for (int k = 0, n = 6 + int(gen() % 40); k < n; ++k) {
      y += double(int(gen() % 9) - 4) / 4;
      const double at = gen() % 3 ? y : std::floor(y) + (double(gen() % 16) + 0.5) / 16;
      const double x = 4 + k * step - (gen() % 5 ? 0 : step * 1.5);
      k ? path.line_to(x, at, m) : path.move_to(x, at, m);
    }
    if (gen() % 2) path.close();
  } else {
    state.line_width = gen() % 2 ? u(0.3, 3) : u(3, 40);
    if (gen() % 2) {
      const double a = u(0, 6.3), sx = u(0.3, 3), sy = u(0.3, 3);
      m = {std::cos(a) * sx, std::sin(a) * sx, -std::sin(a) * sy, std::cos(a) * sy, u(-20, 20), u(-20, 20)};
    } else if (gen() % 2) {
      m = {1, 0, u(-0.7, 0.7), 1, 0, 0};
    }
    const double x = u(10, 70), y = u(10, 50), size = u(3, 80);
    auto at = [&](double c) { return c + u(-0.5, 0.5) * size; };
    path.move_to(x, y, m);
    for (int k = 0, n = 1 + int(gen() % 8); k < n; ++k) {
      switch (gen() % 4) {
        case 0: path.line_to(at(x), at(y), m); break;
        case 1: path.quad_to(at(x), at(y), at(x), at(y), m); break;
        case 2: path.cubic_to(at(x), at(y), at(x), at(y), at(x), at(y), m); break;
        default: (void)path.arc(at(x), at(y), u(0.5, size / 2), u(0, 7), u(0, 7), gen() % 2, m); break;
      }
    }
    if (gen() % 4 == 0) path.close();
  }
  std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, m);
  return lines ? std::move(*lines) : std::vector<Polyline>{};
}

// Seeded shapes scanned with the scan's shortcuts and again with its general
// steps alone: the masks must agree in every bit. The shapes reach what the
// shortcuts take (rows of convex shapes, crossings already in order, runs of
// sub-scanlines no edge joins or leaves, runs of columns inside a shape) and
// what they must leave (edges that cross between two sub-scanlines or on
// one, that join and leave within a row or on a sample, crossings that tie,
// coverage that comes back to zero), at pixel sizes from slivers to wider
// than the bounds, at coordinates from 1e-30 to 1e7 pixels, under both
// rules, with edges beyond the bounds on every side and as a shadow places
// them; and stroke outlines, thin and wide, in every join and cap, dashed
// and not, under transforms, sparklines with corners on the samples, and
// thin curves running off the bounds' sides.
TEST(CanvasScanShortcuts, MasksAreThoseOfTheGeneralSteps) {
  std::mt19937 gen(7031);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  using Shape = std::vector<Polyline> (*)(std::mt19937& gen);
  const struct {
    const char* name;
    Shape shape;
  } kinds[] = {
      {"polygons", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         for (int i = 0, n = 1 + int(g() % 6); i < n; ++i) {
           std::vector<Point> pts;
           for (int k = 0, m = 3 + int(g() % 9); k < m; ++k)
             pts.push_back({double(g() % 1000) / 1000 * 80 - 10, double(g() % 1000) / 1000 * 60 - 8});
           lines.push_back(closed(std::move(pts)));
         }
         return lines;
       }},
      {"stars", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         for (int i = 0, n = 1 + int(g() % 4); i < n; ++i)
           lines.push_back(star(double(g() % 900) / 10, double(g() % 700) / 10,
                                (2 + double(g() % 400) / 10), 0.3 + double(g() % 40) / 100,
                                5 + int(g() % 4), double(g() % 628) / 100));
         return lines;
       }},
      {"slivers", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         for (int i = 0, n = 1 + int(g() % 12); i < n; ++i) {
           const double x = double(g() % 1000) / 10, y = double(g() % 600) / 10;
           const double dx = (double(g() % 200) / 100 - 1) * 40, dy = double(g() % 100) / 2;
           const double w = double(1 + g() % 50) / 400;
           lines.push_back(closed({{x, y}, {x + dx, y + dy}, {x + dx + w, y + dy}, {x + w, y}}));
         }
         return lines;
       }},
      {"round stroke", [](std::mt19937& g) {
         canvas::DrawState state;
         state.line_width = (1 + double(g() % 200) / 10), state.line_join = canvas::LineJoin::Round;
         state.line_cap = canvas::LineCap::Round;
         canvas::Path path;
         const canvas::Matrix identity;
         const double x = double(g() % 100), y = double(g() % 70);
         path.move_to(x, y, identity);
         for (int k = 0; k < 2; ++k) {
           auto p = [&] { return (double(g() % 1200) / 10 - 60); };
           const double a = p(), b = p(), c = p(), d = p(), e = p(), f = p();
           path.cubic_to(x + a, y + b, x + c, y + d, x + e, y + f, identity);
         }
         std::vector<Polyline> lines;
         for (canvas::Polygon& poly : canvas::stroke_outline(state, path, identity, identity))
           lines.push_back(closed(poly));
         return lines;
       }},
      {"upright tiles", [](std::mt19937& g) { return tiles(g, 1 + int(g() % 5)); }},
      // Dashed outlines of upright rectangles off the pixel grid, 0.3 to 4
      // wide: rows of one to many short spans between upright sides, each
      // within one column, reaching the next or wider, some a column or
      // less apart, with dashes starting and ending inside rows.
      {"dashed upright rectangles", [](std::mt19937& g) {
         auto v = [&g](double lo, double hi) { return lo + (hi - lo) * double(g() % 10000) / 10000; };
         canvas::DrawState state;
         state.line_width = v(0.3, 4);
         state.dash = {v(0.5, 9), v(0.3, 6)};
         if (g() % 3 == 0) state.dash.insert(state.dash.end(), {v(0, 3), v(0.3, 2)});
         state.line_dash_offset = v(0, 10);
         if (g() % 4 == 0) state.line_cap = canvas::LineCap::Square;
         canvas::Path path;
         const canvas::Matrix m;
         for (int i = 0, n = 1 + int(g() % 3); i < n; ++i) path.rect(v(-5, 80), v(-5, 60), v(1, 60), v(1, 40), m);
         std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, m);
         return lines ? std::move(*lines) : std::vector<Polyline>{};
       }},
      // An upright column whose rows repeat, crossed by a band whose sides
      // lie far beyond the bounds on both sides: rows with folded edges and
      // rows without in one scan.
      {"upright column across a wide band", [](std::mt19937& g) {
         const double x = double(g() % 800) / 10, w = 0.5 + double(g() % 200) / 10;
         const double top = double(g() % 200) / 10, bottom = top + 20 + double(g() % 300) / 10;
         const double band = top + 2 + double(g() % 160) / 10, height = 0.5 + double(g() % 100) / 10;
         return std::vector<Polyline>{closed({{x, top}, {x + w, top}, {x + w, bottom}, {x, bottom}}),
                                      closed({{-400, band}, {500, band}, {500, band + height}, {-400, band + height}})};
       }},
      // Quadrilaterals and bow ties with corners on a 1/32 pixel grid: tops
      // and bottoms on the samples themselves, sides that cross each other
      // between two samples or on one, and crossings that tie.
      {"bow ties on the samples", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         auto at = [&g](int range) { return double(g() % uint32_t(range * 32)) / 32; };
         for (int i = 0, n = 1 + int(g() % 3); i < n; ++i) {
           const double x = at(70), y = at(50), w = at(20), h = at(20), d = at(6) - 3;
           if (g() % 2) lines.push_back(closed({{x, y}, {x + w, y + h}, {x + w + d, y}, {x + d, y + h}}));
           else lines.push_back(closed({{x, y}, {x + w, y + d}, {x + w - d, y + h}, {x + d, y + h + d}}));
         }
         return lines;
       }},
      {"thin and wide strokes", [](std::mt19937& g) { return seeded_stroke(g, false); }},
      {"sparkline strokes", [](std::mt19937& g) { return seeded_stroke(g, true); }},
      // Curves a pixel wide or so running off the bounds on the left and
      // the right, as a chart's strokes run off its canvas: rows crossed
      // by edges folded outside the bounds, whose winding opens a span at
      // the left end or whose crossings close one at the right end, among
      // the inner sides of the joins, which cross between sub-scanlines.
      {"thin curves off the sides", [](std::mt19937& g) {
         auto v = [&g](double lo, double hi) { return lo + (hi - lo) * double(g() % 10000) / 10000; };
         canvas::DrawState state;
         state.line_width = v(0.6, 1.6);
         canvas::Path path;
         const canvas::Matrix m;
         for (int i = 0, n = 1 + int(g() % 3); i < n; ++i) {
           const double x = g() % 2 ? v(-60, 0) : v(60, 110), y = v(10, 70), w = v(5, 60), h = v(3, 50);
           path.move_to(x, y, m);
           path.quad_to(x + w, y - h, x + 2 * w, y, m);
         }
         std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, m);
         return lines ? std::move(*lines) : std::vector<Polyline>{};
       }},
      // Humps of one quadratic each, a pixel wide or so, as charts and
      // drawing apps stroke them: upright ones are mirror images about
      // their middles, so both legs reach their vertices at the same
      // sub-scanlines, edges leaving and joining two at a time; some are
      // turned a little, so the legs' vertices fall apart.
      {"thin quadratic humps", [](std::mt19937& g) {
         auto v = [&g](double lo, double hi) { return lo + (hi - lo) * double(g() % 10000) / 10000; };
         canvas::DrawState state;
         state.line_width = v(0.5, 2.5);
         if (g() % 3 == 0) state.line_join = canvas::LineJoin::Round;
         canvas::Path path;
         const double a = g() % 2 ? 0 : v(-0.05, 0.05);
         const canvas::Matrix m{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
         for (int i = 0, n = 1 + int(g() % 3); i < n; ++i) {
           const double x = v(0, 50), y = v(15, 70), w = v(2, 40), h = v(2, 60);
           path.move_to(x, y, m);
           path.quad_to(x + w, y - h, x + 2 * w, y, m);
         }
         std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, m);
         return lines ? std::move(*lines) : std::vector<Polyline>{};
       }},
      // Arcs of one to four and a half radians and whole turned ellipses,
      // stroked 2 to 30 wide: rings whose two sides each cross a row with
      // two to four edges, and round caps.
      {"wide arcs and ellipses", [](std::mt19937& g) {
         auto v = [&g](double lo, double hi) { return lo + (hi - lo) * double(g() % 10000) / 10000; };
         canvas::DrawState state;
         state.line_width = v(2, 30);
         if (g() % 2) state.line_cap = canvas::LineCap::Round;
         canvas::Path path;
         const canvas::Matrix m;
         const double x = v(20, 80), y = v(15, 60), r = v(4, 40), start = v(0, 6.3);
         if (g() % 2) (void)path.arc(x, y, r, start, start + v(1, 4.5), false, m);
         else (void)path.ellipse(x, y, r, v(4, 30), start, 0, 6.283, false, m);
         std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, m);
         return lines ? std::move(*lines) : std::vector<Polyline>{};
       }},
  };
  const double scales[] = {1, 0.02, 3, 1e-30, 1e5, 1e7};
  int covered = 0, scanned = 0;
  for (const auto& kind : kinds) {
    for (int i = 0; i < 60; ++i) {
      const double scale = scales[size_t(i) % std::size(scales)];
      std::vector<Polyline> lines = kind.shape(gen);
      for (Polyline& l : lines)
        for (Point& p : l.points) p.x *= scale, p.y *= scale;
      canvas::IRect bounds{-5, -5, 110, 80};
      if (i % 4 == 1 && scale >= 1)
        bounds = {int32_t(u(0, 30)), int32_t(u(0, 20)), int32_t(u(40, 100)), int32_t(u(30, 70))};
      if (scale > 10) {  // about a corner of the shape
        const Polyline& l = lines[gen() % lines.size()];
        const Point p = l.points[gen() % l.points.size()];
        bounds = {int32_t(p.x - u(0, 90)), int32_t(p.y - u(0, 70)), 0, 0};
        bounds.x1 = bounds.x0 + 90, bounds.y1 = bounds.y0 + 70;
      }
      canvas::raster::Placement place;
      if (i % 3 == 2) place.offset = {u(-3, 3), u(-3, 3)}, place.pad = int32_t(gen() % 6);
      for (int rule = 0; rule < 2; ++rule) {
        SCOPED_TRACE(testing::Message() << kind.name << " case " << i << (rule ? " even-odd" : " non-zero"));
        const canvas::Mask fast = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
        canvas::raster::set_shortcuts(false);
        const canvas::Mask general = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
        canvas::raster::set_shortcuts(true);
        expect_same_masks(fast, general);
        if (scale < 1e-3) continue;  // shapes that may lie between the samples
        covered += std::any_of(fast.values.begin(), fast.values.end(), [](float v) { return v > 0; });
        ++scanned;
      }
    }
  }
  // The table is one of shapes the scan draws, not of shapes it skips.
  EXPECT_GT(covered * 5, scanned * 4) << covered << " of " << scanned;
}

// The stroke outline, in device space, of a closed polygon of `corners`
// corners within `size` pixels whose sides cross, `width` wide with miter
// joins, under a seeded turn, stretch and skew: the crowded sub-scanlines
// of thin strokes, a dozen and more crossings each, whose winding turns in
// and out in no regular order.
std::vector<Polyline> stroked_polygon(std::mt19937& gen, int corners, double size, double width) {
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  canvas::DrawState state;
  state.line_width = width, state.line_join = canvas::LineJoin::Miter, state.miter_limit = u(1, 12);
  const double a = u(0, 6.3), sx = u(0.5, 2), sy = u(0.5, 2), skew = gen() % 3 ? 0 : u(-0.7, 0.7);
  const canvas::Matrix m{std::cos(a) * sx, std::sin(a) * sx, -std::sin(a) * sy + skew, std::cos(a) * sy, 0, 0};
  const double cx = u(20, 90), cy = u(20, 60);
  canvas::Path path;
  path.move_to(cx, cy, m);
  for (int k = 1; k < corners; ++k) path.line_to(cx + u(-0.5, 0.5) * size, cy + u(-0.5, 0.5) * size, m);
  path.close();
  std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, m);
  return lines ? std::move(*lines) : std::vector<Polyline>{};
}

// Sub-scanlines crowded with crossings, scanned with the shortcuts and with
// the general steps alone: the masks and the work counted agree in every
// bit. The crowds come from thin and wide strokes of polygons whose sides
// cross (a few crossings a sub-scanline to many dozens), from combs of
// slivers, and from both beside a band whose sides lie beyond the bounds on
// the left and right (so each sample's winding starts inside and a span
// runs to the right end), under both rules, with bounds that cut the shapes
// near their edges, and with points far out (up to near the largest float,
// where edges' slopes and crossings overflow or are not numbers) or not
// numbers at all.
TEST(CanvasScanShortcuts, CrowdedSubScanlinesAreThoseOfTheGeneralSteps) {
  std::mt19937 gen(2207);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  using Shape = std::vector<Polyline> (*)(std::mt19937& gen);
  const struct {
    const char* name;
    Shape shape;
  } kinds[] = {
      {"thin stroked polygons",
       [](std::mt19937& g) { return stroked_polygon(g, 5 + int(g() % 20), 80, 0.5 + double(g() % 25) / 10); }},
      {"wide stroked polygons",
       [](std::mt19937& g) { return stroked_polygon(g, 5 + int(g() % 12), 90, 3 + double(g() % 100) / 10); }},
      {"combs of slivers", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         const double y = double(g() % 400) / 10, h = 2 + double(g() % 300) / 10, lean = double(g() % 200) / 10 - 10;
         for (int i = 0, n = 3 + int(g() % 60); i < n; ++i) {
           const double x = double(g() % 1000) / 10, w = double(1 + g() % 40) / 20;
           lines.push_back(closed({{x, y}, {x + w, y}, {x + w + lean, y + h}, {x + lean, y + h}}));
         }
         return lines;
       }},
  };
  const double far_out[] = {1e30, 1e36, 3e38};
  for (const auto& kind : kinds) {
    for (int i = 0; i < 80; ++i) {
      std::vector<Polyline> lines = kind.shape(gen);
      if (lines.empty()) continue;
      if (i % 2) {  // a band across the bounds and beyond
        const double top = u(-5, 60), height = u(0.3, 30);
        lines.push_back(closed({{-500, top}, {600, top + u(-3, 3)}, {600, top + height}, {-500, top + height}}));
      }
      if (i % 5 == 4) {  // a point far out or not a number
        Polyline& l = lines[gen() % lines.size()];
        Point& p = l.points[gen() % l.points.size()];
        const double v = gen() % 3 ? far_out[gen() % std::size(far_out)] : std::nan("");
        (gen() % 2 ? p.x : p.y) = gen() % 2 ? v : -v;
      }
      canvas::IRect bounds{-5, -5, 120, 90};
      if (i % 3 == 1) {  // cutting the shape near its edges
        const Polyline& l = lines[gen() % lines.size()];
        const Point p = l.points[gen() % l.points.size()];
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e6 && std::fabs(p.y) < 1e6) {
          const int32_t x = int32_t(std::floor(p.x)) + int32_t(gen() % 3) - 1;
          const int32_t y = int32_t(std::floor(p.y)) + int32_t(gen() % 3) - 1;
          bounds = gen() % 2 ? canvas::IRect{x, y, x + 1 + int32_t(gen() % 60), y + 1 + int32_t(gen() % 40)}
                             : canvas::IRect{x - int32_t(gen() % 60) - 1, y - int32_t(gen() % 40) - 1, x, y};
        }
      }
      canvas::raster::Placement place;
      if (i % 4 == 3) place.offset = {u(-2, 2), u(-2, 2)}, place.pad = int32_t(gen() % 4);
      for (int rule = 0; rule < 2; ++rule) {
        SCOPED_TRACE(testing::Message() << kind.name << " case " << i << (rule ? " even-odd" : " non-zero"));
        const canvas::Mask fast = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
        canvas::raster::set_shortcuts(false);
        const canvas::Mask general = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
        canvas::raster::set_shortcuts(true);
        expect_same_masks(fast, general);
      }
    }
  }
}

// The most edges crossing any sub-scanline of the rows the polylines reach
// (within rows 0..100), as the scan's active list holds them.
size_t most_crossing(const std::vector<Polyline>& lines) {
  size_t most = 0;
  for (int j = 0; j < 100 * 16; ++j) {
    const float t = float(j / 16) + (float(j % 16) + 0.5f) / 16.0f;
    size_t n = 0;
    for (const Polyline& l : lines)
      for (size_t i = 0; i < l.points.size(); ++i) {
        const Point g = l.points[i], h = l.points[(i + 1) % l.points.size()];
        const float gy = float(g.y), hy = float(h.y);
        n += std::min(gy, hy) <= t && t < std::max(gy, hy);
      }
    most = std::max(most, n);
  }
  return most;
}

// Strokes whose rows hold many edges at once (a dozen to a few dozen):
// polygons and polylines of 8 to 21 corners whose sides cross, one or two
// laid over each other, and fans of 12 to 16 lines through one point, stroked at widths from a tenth of a pixel
// through exactly one to a few, with every join and cap, dashes with
// offsets, under seeded turns, stretches and skews. Along such rows
// neighbours in the active list swap and edges leave every few
// sub-scanlines. Scanned with the shortcuts and with the general steps
// alone, the masks and the work counted agree in every bit, under both
// rules.
TEST(CanvasScanShortcuts, RowsOfManyEdgesAreThoseOfTheGeneralSteps) {
  std::mt19937 gen(3141);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const canvas::LineJoin joins[] = {canvas::LineJoin::Miter, canvas::LineJoin::Round, canvas::LineJoin::Bevel};
  const canvas::LineCap caps[] = {canvas::LineCap::Butt, canvas::LineCap::Round, canvas::LineCap::Square};
  const double widths[] = {1, 1, 0.1, 0.5, 0.75, 1.5, 2.5};
  int crowded = 0, cases = 0;
  for (int i = 0; i < 240; ++i) {
    canvas::DrawState state;
    state.line_width = gen() % 3 ? widths[gen() % std::size(widths)] : u(0.1, 3);
    state.line_join = joins[gen() % 3], state.line_cap = caps[gen() % 3], state.miter_limit = u(1, 12);
    if (gen() % 4 == 0) {
      state.dash.resize(1 + gen() % 4);
      for (double& d : state.dash) d = gen() % 5 ? u(0.5, 20) : 0;
      state.line_dash_offset = u(-10, 10);
    }
    canvas::Matrix m;
    if (gen() % 2) {
      const double a = u(0, 6.3), sx = u(0.5, 1.5), sy = u(0.5, 1.5), skew = gen() % 3 ? 0 : u(-0.5, 0.5);
      m = {std::cos(a) * sx, std::sin(a) * sx, -std::sin(a) * sy + skew, std::cos(a) * sy, 0, 0};
      m.e = 50 - (m.a + m.c) * 50, m.f = 50 - (m.b + m.d) * 50;  // about the middle of the bounds
    }
    std::vector<Polyline> lines;
    auto add_stroke = [&](const canvas::Path& path) {
      std::optional<std::vector<Polyline>> outline = canvas::device_stroke(state, path, m);
      if (outline) lines.insert(lines.end(), outline->begin(), outline->end());
    };
    if (i % 4 == 0) {
      // A fan of lines through one point: there every edge passes every
      // other between two sub-scanlines, more moves than an insertion is
      // allowed before the general steps sort in full.
      const double cx = u(40, 60), cy = u(40, 60);
      if (gen() % 2) state.line_width = u(0.005, 0.05);  // crossing within one sub-scanline's gap
      for (int line = 0, lines_drawn = 12 + int(gen() % 5); line < lines_drawn; ++line) {
        const double a = u(0, M_PI), r = u(15, 45);
        canvas::Path path;
        path.move_to(cx - r * std::cos(a), cy - r * std::sin(a), m);
        path.line_to(cx + r * std::cos(a), cy + r * std::sin(a), m);
        add_stroke(path);
      }
    } else {
      for (int stroke = 0, strokes = 1 + int(gen() % 2); stroke < strokes; ++stroke) {
        const double cx = u(30, 70), cy = u(30, 60), size = u(20, 90);
        canvas::Path path;
        path.move_to(cx, cy, m);
        for (int k = 1, n = 8 + int(gen() % 14); k < n; ++k)
          path.line_to(cx + u(-0.5, 0.5) * size, cy + u(-0.5, 0.5) * size, m);
        if (gen() % 3) path.close();
        add_stroke(path);
      }
    }
    if (lines.empty()) continue;
    canvas::IRect bounds{-5, -5, 110, 100};
    if (i % 5 == 1) bounds = {int32_t(u(0, 40)), int32_t(u(0, 40)), int32_t(u(50, 110)), int32_t(u(50, 100))};
    canvas::raster::Placement place;
    if (i % 4 == 3) place.offset = {u(-2, 2), u(-2, 2)};
    const size_t most = most_crossing(lines);
    crowded += most > 16 && most <= 32, ++cases;
    for (int rule = 0; rule < 2; ++rule) {
      SCOPED_TRACE(testing::Message() << "case " << i << " width " << state.line_width << " most " << most
                                      << (rule ? " even-odd" : " non-zero"));
      const canvas::Mask fast = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
      canvas::raster::set_shortcuts(false);
      const canvas::Mask general = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
      canvas::raster::set_shortcuts(true);
      expect_same_masks(fast, general);
    }
  }
  // Most cases have rows of seventeen to thirty-two edges, up to the most
  // a quiet run takes past its swaps.
  EXPECT_GT(crowded * 2, cases) << crowded << " of " << cases;
}

// Chart lines as charting libraries stroke them: seeded random walks of
// 100 to 1,500 points across 100 pixels, 0.1 to 3 wide (most 1 or less),
// with every join and cap, under seeded turns, stretches and half-pixel
// shifts. A sub-scanline meets the line a dozen times over, so it holds
// up to a few hundred crossings, two or three edges joining at once (the
// sides from a top corner of the outline) and thousands of edges in all.
// Scanned with the shortcuts and with the general steps alone, the masks
// and the work counted agree in every bit, under both rules.
TEST(CanvasScanShortcuts, ChartLinesOfManyCrossingsAreThoseOfTheGeneralSteps) {
  std::mt19937 gen(5150);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const canvas::LineJoin joins[] = {canvas::LineJoin::Round, canvas::LineJoin::Miter, canvas::LineJoin::Bevel};
  const canvas::LineCap caps[] = {canvas::LineCap::Butt, canvas::LineCap::Round, canvas::LineCap::Square};
  const double widths[] = {1, 1, 0.5, 0.75, 0.1, 1.5, 2, 3};
  int crowded = 0, cases = 0;
  for (int i = 0; i < 60; ++i) {
    canvas::DrawState state;
    state.line_width = gen() % 4 ? widths[gen() % std::size(widths)] : u(0.1, 1);
    state.line_join = joins[gen() % 3], state.line_cap = caps[gen() % 3], state.miter_limit = u(1, 12);
    canvas::Matrix m;
    if (i % 3 == 1) {
      const double a = u(-0.3, 0.3), sx = u(0.8, 2), sy = u(0.8, 2);
      m = {std::cos(a) * sx, std::sin(a) * sx, -std::sin(a) * sy, std::cos(a) * sy, 0, 0};
      m.e = 50 - (m.a + m.c) * 50, m.f = 50 - (m.b + m.d) * 50;  // about the middle of the bounds
    } else if (i % 3 == 2) {
      m.e = 0.5, m.f = 0.5;
    }
    const int n = 100 + int(gen() % 1400);
    const double top = u(20, 60), step = u(0.5, 4);
    double v = u(-10, 10);
    canvas::Path path;
    for (int k = 0; k < n; ++k) {
      v = std::clamp(v + (u(0, 1) - 0.5) * step, -30.0, 30.0);
      const double x = k * 100.0 / n;
      k ? path.line_to(x, top + v, m) : path.move_to(x, top + v, m);
    }
    std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, m);
    if (!lines || lines->empty()) continue;
    canvas::IRect bounds{-5, -5, 110, 100};
    if (i % 5 == 4) bounds = {int32_t(u(0, 40)), int32_t(u(0, 40)), int32_t(u(50, 110)), int32_t(u(50, 100))};
    const size_t most = most_crossing(*lines);
    crowded += most > 62, ++cases;
    for (int rule = 0; rule < 2; ++rule) {
      SCOPED_TRACE(testing::Message() << "case " << i << " points " << n << " width " << state.line_width
                                      << " most " << most << (rule ? " even-odd" : " non-zero"));
      const canvas::Mask fast = canvas::raster::rasterize(*lines, FillRule(rule), bounds);
      canvas::raster::set_shortcuts(false);
      const canvas::Mask general = canvas::raster::rasterize(*lines, FillRule(rule), bounds);
      canvas::raster::set_shortcuts(true);
      expect_same_masks(fast, general);
    }
  }
  // Most cases have sub-scanlines of more than 62 crossings.
  EXPECT_GT(crowded * 2, cases) << crowded << " of " << cases;
}

// Shapes whose edges fall down one side and rise back up the other, as
// small discs, turned ellipses, pie wedges and rounded rectangles flatten,
// and polygons made of two such sides with corners on the 1/32 pixel grid
// (tops and bottoms on the samples, flat pieces, sides that touch, points
// that are not numbers): scanned
// with the shortcuts, which take such shapes apart, and with the general
// steps alone, the masks and the work counted agree in every bit. Wedges
// of more than half a turn and polygons with a side that turns back go to
// the general steps either way. The shapes are also moved by fractions of
// a pixel, cut by bounds on every side and scaled from slivers to 1e6.
TEST(CanvasScanShortcuts, ShapesOfTwoSidesAreThoseOfTheGeneralSteps) {
  std::mt19937 gen(4412);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const canvas::Matrix identity;
  auto flat = [](const canvas::Path& path) { return canvas::flatten(path.commands, 0.2); };
  auto on_grid = [&](double range) { return double(gen() % uint32_t(range * 32)) / 32; };
  const int kinds = 5;
  auto shape = [&](int kind) {
    canvas::Path path;
    const double x = u(-5, 70), y = u(-5, 50), r = gen() % 4 ? u(0.1, 12) : u(12, 60);
    switch (kind) {
      case 0:
        (void)path.arc(x, y, r, 0, 2 * M_PI, gen() % 2, identity);
        return flat(path);
      case 1:
        (void)path.ellipse(x, y, r, u(0.1, 1.5) * r, u(0, 7), u(-4, 4), u(-4, 8), gen() % 2, identity);
        return flat(path);
      case 2: {
        const double a = u(-7, 7), sweep = gen() % 3 ? u(0.05, M_PI) : u(0, 2 * M_PI);
        path.move_to(x, y, identity);
        (void)path.arc(x, y, r, a, a + sweep, gen() % 2, identity);
        path.close();
        return flat(path);
      }
      case 3: {
        const double w = u(0.5, 40), h = u(0.5, 30);
        (void)path.round_rect(x, y, w, h, {{u(0, w / 2), u(0, h / 2)}}, identity);
        return flat(path);
      }
      default: {
        // Two sides from a top to a bottom, each down a sorted run of heights.
        const double top = on_grid(40), height = on_grid(gen() % 3 ? 20 : 1) + 1.0 / 32;
        std::vector<Point> down, up;
        for (std::vector<Point>* side : {&down, &up}) {
          std::vector<double> ys(gen() % 16);
          for (double& v : ys) v = top + on_grid(height);
          std::sort(ys.begin(), ys.end());
          for (double v : ys) side->push_back({x + on_grid(20) - 10, std::min(v, top + height)});
        }
        std::vector<Point> pts{{x + on_grid(4), top}};
        if (gen() % 2) pts.push_back({x + on_grid(4) + 4, top});  // a flat top
        pts.insert(pts.end(), down.begin(), down.end());
        pts.push_back({x + on_grid(8), top + height});
        pts.insert(pts.end(), up.rbegin(), up.rend());
        if (gen() % 8 == 0) pts.push_back({x + on_grid(8), top + height / 2 + on_grid(1)});  // turns back
        return std::vector<Polyline>{closed(std::move(pts))};
      }
    }
  };
  const double scales[] = {1, 1, 1, 0.02, 3, 1e6};
  for (int i = 0; i < 2000; ++i) {
    const int kind = i % kinds;
    const double scale = scales[size_t(i / kinds) % std::size(scales)];
    std::vector<Polyline> lines = shape(kind);
    for (Polyline& l : lines)
      for (Point& p : l.points) p.x *= scale, p.y *= scale;
    if (i % 13 == 6 && !lines.empty() && !lines[0].points.empty())  // a point left out, and the edges beside it
      lines[0].points[gen() % lines[0].points.size()].y = NAN;
    canvas::IRect bounds{-5, -5, 110, 80};
    if (i % 7 == 1) bounds = {int32_t(u(0, 40)), int32_t(u(0, 30)), int32_t(u(40, 100)), int32_t(u(30, 70))};
    if (scale > 10 && !lines.empty() && !lines[0].points.empty()) {  // about a point of the outline
      const Point p = lines[0].points[gen() % lines[0].points.size()];
      bounds = {int32_t(p.x - u(0, 90)), int32_t(p.y - u(0, 70)), 0, 0};
      bounds.x1 = bounds.x0 + 90, bounds.y1 = bounds.y0 + 70;
    }
    canvas::raster::Placement place;
    if (i % 3 == 2) place.offset = {u(-3, 3), u(-3, 3)}, place.pad = int32_t(gen() % 4);
    if (i % 11 == 5) place.window = {int32_t(u(0, 40)), int32_t(u(0, 30)), int32_t(u(40, 100)), int32_t(u(30, 70))};
    const FillRule rule = FillRule(gen() % 2);
    SCOPED_TRACE(testing::Message() << "kind " << kind << " case " << i << " scale " << scale);
    const canvas::Mask fast = canvas::raster::rasterize(lines, rule, bounds, place);
    canvas::raster::set_shortcuts(false);
    const canvas::Mask general = canvas::raster::rasterize(lines, rule, bounds, place);
    canvas::raster::set_shortcuts(true);
    expect_same_masks(fast, general);
  }
}

// Shapes of two sides with upright edges over many rows, whose rows a scan
// may copy down from the row above: rectangles at fractional places (as a
// shadowed fillRect gives), tall rounded rectangles, sides that run upright
// and then lean (or lean and then stand up) at a corner within a row or on
// a row's edge, sides a hair from upright, rectangles of no width and
// rectangles reaching past the bounds. The general steps' masks, their
// work and the columns each row wrote must be the same.
// The scan of the shapes with its shortcuts and with the general steps
// alone: the same masks, work and spans.
void expect_same_scans(const std::vector<Polyline>& lines, FillRule rule, canvas::IRect bounds,
                       const canvas::raster::Placement& place) {
  const canvas::Mask fast = canvas::raster::rasterize(lines, rule, bounds, place);
  canvas::raster::set_shortcuts(false);
  const canvas::Mask general = canvas::raster::rasterize(lines, rule, bounds, place);
  canvas::raster::set_shortcuts(true);
  expect_same_masks(fast, general);
  ASSERT_EQ(fast.spans.size(), general.spans.size());
  for (size_t r = 0; r < fast.spans.size(); ++r) {
    EXPECT_EQ(fast.spans[r].from, general.spans[r].from) << "row " << r;
    EXPECT_EQ(fast.spans[r].to, general.spans[r].to) << "row " << r;
  }
}

TEST(CanvasScanShortcuts, UprightSidesAreThoseOfTheGeneralSteps) {
  std::mt19937 gen(5150);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  auto on_grid = [&](double range) { return double(gen() % uint32_t(range * 64)) / 64; };
  const canvas::Matrix identity;
  // One side from top to bottom: upright, with a leaning piece between
  // `bend` and `back` (each on a row's edge, a sub-scanline or between).
  auto side = [&](double x, double top, double bottom, bool leaning) {
    std::vector<Point> pts{{x, top}};
    if (leaning) {
      const double bend = top + on_grid(bottom - top), back = bend + on_grid(bottom - bend);
      const double lean = gen() % 4 ? u(-6, 6) : 1e-6;
      pts.push_back({x, bend}), pts.push_back({x + lean, back}), pts.push_back({x + lean, bottom});
    } else {
      pts.push_back({x, bottom});
    }
    return pts;
  };
  const struct {
    const char* name;
    std::function<std::vector<Polyline>()> shape;
  } kinds[] = {
      {"fractional rectangle", [&] {
         const double x = u(-4, 80), y = u(-4, 60), w = u(0.01, 40), h = u(0.01, 50);
         return std::vector<Polyline>{closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
       }},
      {"rectangle on the grid's sixteenths", [&] {
         const double x = on_grid(80), y = on_grid(60), w = on_grid(30), h = on_grid(40);
         return std::vector<Polyline>{closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
       }},
      {"tall rounded rectangle", [&] {
         canvas::Path path;
         const double w = u(1, 40), h = u(10, 70);
         (void)path.round_rect(u(-4, 70), u(-4, 30), w, h, {{u(0, w / 2), u(0, w / 2)}}, identity);
         return canvas::flatten(path.commands, 0.2);
       }},
      {"sides upright then leaning", [&] {
         const double x = u(0, 60), w = on_grid(30), top = on_grid(20), bottom = top + 1 + on_grid(50);
         std::vector<Point> left = side(x, top, bottom, true), right = side(x + w, top, bottom, u(0, 1) < 0.5);
         std::vector<Point> pts(left.begin(), left.end());
         pts.insert(pts.end(), right.rbegin(), right.rend());
         return std::vector<Polyline>{closed(std::move(pts))};
       }},
      {"rectangle of no width", [&] {
         const double x = u(0, 80), y = u(0, 40), h = u(2, 40);
         return std::vector<Polyline>{closed({{x, y}, {x, y}, {x, y + h}, {x, y + h}})};
       }},
      {"rectangle past the bounds", [&] {
         const double x = u(-20, 100), y = u(-20, 70), w = u(1, 60), h = u(1, 90);
         return std::vector<Polyline>{closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
       }},
  };
  const double scales[] = {1, 1, 0.5, 3, 1e5};
  for (const auto& kind : kinds) {
    for (int i = 0; i < 300; ++i) {
      const double scale = scales[size_t(i) % std::size(scales)];
      std::vector<Polyline> lines = kind.shape();
      for (Polyline& l : lines)
        for (Point& p : l.points) p.x *= scale, p.y *= scale;
      canvas::IRect bounds{-5, -5, 110, 80};
      if (scale > 10) {  // about a corner of the shape
        const Point p = lines[0].points[gen() % lines[0].points.size()];
        bounds = {int32_t(p.x - u(0, 90)), int32_t(p.y - u(0, 70)), 0, 0};
        bounds.x1 = bounds.x0 + 90, bounds.y1 = bounds.y0 + 70;
      }
      canvas::raster::Placement place;
      if (i % 3 == 2) place.offset = {u(-3, 3), u(-3, 3)}, place.pad = int32_t(gen() % 4);
      if (i % 7 == 5) place.window = {int32_t(u(0, 40)), int32_t(u(0, 30)), int32_t(u(40, 100)), int32_t(u(30, 70))};
      const FillRule rule = FillRule(gen() % 2);
      SCOPED_TRACE(testing::Message() << kind.name << " case " << i << " scale " << scale);
      expect_same_scans(lines, rule, bounds, place);
    }
  }
}

// Upright shapes where pages draw them, hundreds of pixels in (where
// their coverage parts sum without rounding and runs of sub-scanlines are
// taken at once), near the left where they may round, and far out where
// floats are coarse: dashed outlines of every cap, rectangles crossing and
// covering one another, and rings, under either rule.
TEST(CanvasScanShortcuts, UprightShapesOnTheCanvasAreThoseOfTheGeneralSteps) {
  std::mt19937 gen(7042);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  auto box = [](double x, double y, double w, double h) {
    return closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
  };
  const struct {
    const char* name;
    std::function<std::vector<Polyline>(double x, double y)> shape;
  } kinds[] = {
      {"dashed outline", [&](double x, double y) {
         canvas::DrawState state;
         state.line_width = u(0.3, 4);
         state.line_cap = canvas::LineCap(gen() % 3);
         state.dash = {u(0, 9), u(0.5, 6)};
         state.line_dash_offset = u(0, 10);
         canvas::Path path;
         path.rect(x, y, u(2, 90), u(2, 70), {});
         std::optional<std::vector<Polyline>> lines = canvas::device_stroke(state, path, {});
         return lines ? std::move(*lines) : std::vector<Polyline>{};
       }},
      {"rectangles crossing and covering", [&](double x, double y) {
         std::vector<Polyline> lines;
         for (int k = 0; k < 2 + int(gen() % 12); ++k)
           lines.push_back(box(x + u(0, 40), y + u(0, 30), u(0, 30), u(0, 30)));
         return lines;
       }},
      {"ring", [&](double x, double y) {
         const double w = u(4, 60), h = u(4, 50), t = u(0.2, 3);
         Polyline hole = box(x + t, y + t, w - 2 * t, h - 2 * t);
         if (gen() % 2) std::reverse(hole.points.begin(), hole.points.end());
         return std::vector<Polyline>{box(x, y, w, h), hole};
       }},
  };
  const double places[] = {700, 300, 130, 40, 3, 2e5};
  for (const auto& kind : kinds) {
    for (int i = 0; i < 240; ++i) {
      const double at = places[size_t(i) % std::size(places)];
      const double x = at + u(0, 1), y = u(0, 1) < 0.5 ? u(0, 200) : at + u(0, 1);
      const std::vector<Polyline> lines = kind.shape(x, y);
      const canvas::IRect bounds{0, 0, int32_t(at) + 400, int32_t(y) + 400};
      const FillRule rule = FillRule(gen() % 2);
      canvas::raster::Placement place;
      if (i % 5 == 4) place.pad = 2;
      SCOPED_TRACE(testing::Message() << kind.name << " case " << i << " at " << at);
      expect_same_scans(lines, rule, bounds, place);
    }
  }
}

}  // namespace

namespace {

// The scan's coverage worked out the slow way, as its steps define it, with
// none of its shortcuts or lists kept for speed: every edge that crosses a
// sub-scanline is looked up afresh; the crossings keep the order of the
// sub-scanline before where they tie (edges joining go after those staying
// that they tie with); the spans between them, where the winding goes in or
// out under the rule, add their ends' parts of 1/16 to the row's columns one
// sub-scanline after another, left to right; and the row's running sum of
// those changes is the coverage, clamped to 0..1, over the columns touched.
// Edges beyond the bounds are scanned as any other (their spans reach the
// end column, as the folded ones' do). Shapes are kept small (no
// sub-scanline is placed rather than sorted) and of few edges crossing one
// another at once (no sort gives way to a full one). Edges that join at
// one sub-scanline and cross it at one place come into the scan's list in
// an order of its own choosing (that of its sort of the edges by their
// tops): when two such go opposite ways (so that the order decides whether
// a span is cut there) `tied` is set, and the mask may differ from the
// scan's.
canvas::Mask reference_scan(const std::vector<Polyline>& lines, FillRule rule, canvas::IRect bounds,
                            const canvas::raster::Placement& place, bool& tied) {
  tied = false;
  struct Edge {
    float x_top, y_top, y_bottom, slope;
    int dir;
    float at(float t) const {
      const float down = t - y_top;
      return down == 0 ? x_top : x_top + down * slope;
    }
  };
  std::vector<Edge> edges;
  float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  for (const Polyline& l : lines) {
    const size_t n = l.points.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      const Point g = l.points[i], h = l.points[(i + 1) % n];
      const float gx = float(g.x + place.offset.x), gy = float(g.y + place.offset.y);
      const float hx = float(h.x + place.offset.x), hy = float(h.y + place.offset.y);
      if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(hx) || !std::isfinite(hy)) continue;
      min_x = std::min({min_x, gx, hx}), max_x = std::max({max_x, gx, hx});
      if (gy == hy) continue;
      min_y = std::min({min_y, gy, hy}), max_y = std::max({max_y, gy, hy});
      const bool down = gy < hy;
      edges.push_back({down ? gx : hx, std::min(gy, hy), std::max(gy, hy), (hx - gx) / (hy - gy), down ? 1 : -1});
    }
  }
  auto clamp = [](double v, int32_t lo, int32_t hi) { return int32_t(std::clamp<double>(v, lo, hi)); };
  canvas::Mask mask;
  if (edges.empty()) return mask;
  const canvas::IRect core{clamp(std::floor(min_x), bounds.x0, bounds.x1),
                           clamp(std::floor(min_y), bounds.y0, bounds.y1),
                           clamp(std::ceil(max_x), bounds.x0, bounds.x1),
                           clamp(std::ceil(max_y), bounds.y0, bounds.y1)};
  if (core.x0 >= core.x1 || core.y0 >= core.y1) return mask;
  const canvas::IRect& win = place.window;
  mask.x0 = clamp(double(core.x0) - place.pad, win.x0, win.x1);
  mask.y0 = clamp(double(core.y0) - place.pad, win.y0, win.y1);
  mask.x1 = clamp(double(core.x1) + place.pad, win.x0, win.x1);
  mask.y1 = clamp(double(core.y1) + place.pad, win.y0, win.y1);
  if (mask.empty()) return canvas::Mask{};
  mask.values.assign(size_t(mask.x1 - mask.x0) * size_t(mask.y1 - mask.y0), 0.0f);
  const int32_t width = core.x1 - core.x0;
  const float origin = float(core.x0), right_end = float(width);
  auto column = [&](float x) {
    const float v = x - origin, low = v < 0.0f ? 0.0f : v;
    return right_end < low ? right_end : low;
  };
  auto inside = [rule](int sum) { return rule == FillRule::EvenOdd ? (sum & 1) != 0 : sum != 0; };
  std::vector<size_t> order;  // the edges crossing the sub-scanline before, in the order of their crossings
  std::vector<bool> met(edges.size(), false);
  for (int32_t y = core.y0; y < core.y1; ++y) {
    // Rows outside the mask are passed over: edges end there, none joins.
    std::erase_if(order, [&](size_t i) { return edges[i].y_bottom <= float(y); });
    if (y < mask.y0 || y >= mask.y1) continue;
    std::vector<float> acc(size_t(width) + 2, 0.0f);
    int lo = INT32_MAX, hi = -1;
    for (int k = 0; k < 16; ++k) {
      const float t = float(y) + (float(k) + 0.5f) / 16.0f;
      std::vector<std::pair<float, size_t>> staying, joining;
      for (size_t i : order)
        if (t < edges[i].y_bottom) staying.push_back({edges[i].at(t), i});
      for (size_t i = 0; i < edges.size(); ++i) {
        if (met[i] || !(edges[i].y_top <= t)) continue;
        met[i] = true;
        if (t < edges[i].y_bottom) joining.push_back({edges[i].at(t), i});
      }
      auto by_x = [](const auto& a, const auto& b) { return a.first < b.first; };
      std::stable_sort(staying.begin(), staying.end(), by_x);
      std::stable_sort(joining.begin(), joining.end(), by_x);
      for (size_t j = 1; j < joining.size(); ++j)
        tied = tied || (!(joining[j - 1].first < joining[j].first) &&
                        edges[joining[j - 1].second].dir != edges[joining[j].second].dir);
      std::vector<std::pair<float, size_t>> crossings;
      std::merge(staying.begin(), staying.end(), joining.begin(), joining.end(), std::back_inserter(crossings), by_x);
      order.clear();
      int sum = 0;
      bool in = false;
      float from = 0;
      for (const auto& [x, i] : crossings) {
        order.push_back(i);
        sum += edges[i].dir;
        if (inside(sum) == in) continue;
        if (in) {
          const float f = column(from), e = column(x);
          if (f < e) {
            const int fi = int(f), ei = int(e);
            const float ff = f - float(fi), ef = e - float(ei);
            acc[size_t(fi)] += (1 - ff) / 16, acc[size_t(fi) + 1] += ff / 16;
            acc[size_t(ei)] -= (1 - ef) / 16, acc[size_t(ei) + 1] -= ef / 16;
            lo = std::min(lo, fi), hi = std::max(hi, ei + 1);
          }
        }
        in = !in, from = x;
      }
    }
    if (hi < 0) continue;
    const int end = std::min(hi + 2, width + 2);
    float total = 0;
    for (int x = lo; x < end; ++x) {
      total += acc[size_t(x)];
      const int32_t px = core.x0 + x;
      if (x < width && px >= mask.x0 && px < mask.x1)
        mask.values[size_t(y - mask.y0) * size_t(mask.x1 - mask.x0) + size_t(px - mask.x0)] =
            std::clamp(total, 0.0f, 1.0f);
    }
  }
  return mask;
}

// The reference scan's mask, or the general steps' where ties leave the
// order of crossings to the scan (`tied` says which).
canvas::Mask slow_scan(const std::vector<Polyline>& lines, FillRule rule, canvas::IRect bounds,
                       const canvas::raster::Placement& place, bool& tied) {
  canvas::Mask slow = reference_scan(lines, rule, bounds, place, tied);
  if (!tied) return slow;
  canvas::raster::set_shortcuts(false);
  slow = canvas::raster::rasterize(lines, rule, bounds, place);
  canvas::raster::set_shortcuts(true);
  return slow;
}

// Whether two masks cover the same box with the same bits.
testing::AssertionResult same_mask(const canvas::Mask& fast, const canvas::Mask& slow) {
  if (fast.x0 != slow.x0 || fast.y0 != slow.y0 || fast.x1 != slow.x1 || fast.y1 != slow.y1) {
    return testing::AssertionFailure() << "boxes differ";
  }
  for (size_t j = 0; j < fast.values.size(); ++j) {
    if (std::bit_cast<uint32_t>(fast.values[j]) != std::bit_cast<uint32_t>(slow.values[j])) {
      return testing::AssertionFailure() << "first at " << j << ": " << fast.values[j] << " against " << slow.values[j];
    }
  }
  return testing::AssertionSuccess();
}

// Thin shapes, as strokes a pixel wide and less make them, scanned by the
// scan converter and by the reference above: the coverage must agree in
// every bit. The shapes are seeded: quadrilaterals as thin as 1/400 pixel
// and up to three pixels at any angle, among them sides a hair from upright
// and from level; many of them side by side and crossing (so that 9 to 30
// edges cross a sub-scanline, short ones joining and leaving within rows);
// polylines stroked thin with every join; under both rules, cut by bounds
// that put edges beyond them on every side, moved by fractions of a pixel
// and placed up to 1e6 pixels out (where a pixel holds few floats). Masks
// whose order of ties the reference cannot know (edges joining together
// at one place: far out, and where a stroke's pieces share a side run
// both ways) are compared with the scan's general steps instead.
TEST(CanvasScanReference, ThinShapesKeepTheCoverageOfTheSlowSteps) {
  std::mt19937 gen(1231);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  // A quadrilateral `width` wide along the line from (x, y) at `angle`, `length` long.
  auto bar = [&](double x, double y, double angle, double length, double width) {
    const double dx = std::cos(angle) * length, dy = std::sin(angle) * length;
    const double nx = -std::sin(angle) * width, ny = std::cos(angle) * width;
    return closed({{x, y}, {x + dx, y + dy}, {x + dx + nx, y + dy + ny}, {x + nx, y + ny}});
  };
  auto angle = [&] {
    switch (gen() % 4) {
      case 0: return M_PI / 2 + u(-1e-3, 1e-3);  // near upright
      case 1: return u(-1e-3, 1e-3);            // near level
      default: return u(0, 2 * M_PI);
    }
  };
  auto width = [&] { return gen() % 3 ? u(0.0025, 1.2) : u(1.2, 3); };
  const double offsets[] = {0, 0, 0, 1e3, 1e5, 1e6};
  int covered = 0, untied = 0;
  for (int i = 0; i < 600; ++i) {
    std::vector<Polyline> lines;
    switch (i % 3) {
      case 0:
        lines.push_back(bar(u(0, 60), u(0, 50), angle(), u(0.1, 60), width()));
        break;
      case 1:
        for (int k = 0, n = 3 + int(gen() % 6); k < n; ++k)
          lines.push_back(bar(u(0, 60), u(0, 50), angle(), u(0.5, 40), width()));
        break;
      default: {
        canvas::DrawState state;
        const canvas::LineJoin joins[] = {canvas::LineJoin::Round, canvas::LineJoin::Bevel, canvas::LineJoin::Miter};
        state.line_width = width(), state.line_join = joins[gen() % 3];
        canvas::Path path;
        const canvas::Matrix identity;
        double x = u(5, 70), y = u(5, 50);
        path.move_to(x, y, identity);
        for (int k = 0, n = 2 + int(gen() % 12); k < n; ++k) {
          const double a = angle(), step = u(0.3, 25);
          x = std::clamp(x + std::cos(a) * step, 0.0, 80.0), y = std::clamp(y + std::sin(a) * step, 0.0, 60.0);
          path.line_to(x, y, identity);
        }
        if (gen() % 3 == 0) path.close();
        for (canvas::Polygon& poly : canvas::stroke_outline(state, path, identity, identity))
          lines.push_back(closed(poly));
      }
    }
    const double far = offsets[size_t(i / 3) % std::size(offsets)];
    for (Polyline& l : lines)
      for (Point& p : l.points) p.x += far, p.y += far;
    const int32_t at = int32_t(far);
    // A rectangle from (at + u(0, x0), at + u(0, y0)) to (at + u(x0 + 5, x1), at + u(y0 + 5, y1)).
    auto cut = [&](double x0, double y0, double x1, double y1) {
      const int32_t left = at + int32_t(u(0, x0)), top = at + int32_t(u(0, y0));
      return canvas::IRect{left, top, at + int32_t(u(x0 + 5, x1)), at + int32_t(u(y0 + 5, y1))};
    };
    canvas::IRect bounds{at - 5, at - 5, at + 90, at + 70};
    if (i % 5 == 1) bounds = cut(30, 25, 90, 70);
    canvas::raster::Placement place;
    if (i % 4 == 2) place.offset = {u(-3, 3), u(-3, 3)}, place.pad = int32_t(gen() % 4);
    if (i % 7 == 3) place.window = cut(30, 30, 90, 70);
    for (int rule = 0; rule < 2; ++rule) {
      SCOPED_TRACE(testing::Message() << "case " << i << " at " << far << (rule ? " even-odd" : " non-zero"));
      const canvas::Mask fast = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
      bool tied = false;
      ASSERT_TRUE(same_mask(fast, slow_scan(lines, FillRule(rule), bounds, place, tied)));
      untied += !tied;
      covered += std::any_of(fast.values.begin(), fast.values.end(), [](float v) { return v > 0; });
    }
  }
  // The shapes are ones the scan draws, not ones it skips, and the
  // reference decides most of them.
  EXPECT_GT(covered, 1000);
  EXPECT_GT(untied, 900);
}

// Columns of small shapes one below another, each starting where the one
// above ends or a gap below it, so that within one row the scan's list of
// edges runs empty and fills again: gaps of nothing, of part of a
// sub-scanline, of whole sub-scanlines and of rows; tops and bottoms on
// the sub-scanlines themselves or between them; shapes side by side in a
// row, thin bars, triangles and wedges whose coverage sums reach 0 and 1
// exactly. Scanned by the scan converter and by the reference above (or,
// where ties leave the order to the scan, its general steps), under both
// rules, moved and cut by the bounds and the window: every bit agrees.
TEST(CanvasScanReference, RowsThatRunEmptyAndFillAgainKeepTheCoverageOfTheSlowSteps) {
  std::mt19937 gen(5309);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  // Where a sub-scanline lies, k of 16 in the row at y.
  auto sample = [](double y, int k) { return std::floor(y) + (k + 0.5) / 16; };
  const struct {
    const char* name;
    double (*gap)(std::mt19937&);
  } gaps[] = {
      {"touching", [](std::mt19937&) { return 0.0; }},
      {"part of a sub-scanline", [](std::mt19937& g) { return double(1 + g() % 15) / 256; }},
      {"whole sub-scanlines", [](std::mt19937& g) { return double(1 + g() % 15) / 16; }},
      {"any fraction", [](std::mt19937& g) { return double(g() % 1000) / 1000; }},
      {"rows", [](std::mt19937& g) { return 1 + double(g() % 40) / 16; }},
  };
  int covered = 0, untied = 0, cases = 0;
  for (int i = 0; i < 500; ++i) {
    const auto& gap = gaps[size_t(i) % std::size(gaps)];
    std::vector<Polyline> lines;
    double y = u(2, 10);
    for (int s = 0, n = 2 + int(gen() % 5); s < n; ++s) {
      if (gen() % 2) y = sample(y, int(gen() % 16));  // a top on a sub-scanline
      const double height = gen() % 3 ? u(0.02, 1.5) : double(1 + gen() % 24) / 16;
      const double x = u(5, 60), w = gen() % 2 ? u(0.01, 1.5) : u(1.5, 20), lean = u(-3, 3);
      switch (gen() % 3) {
        case 0: lines.push_back(closed({{x, y}, {x + w, y}, {x + w + lean, y + height}, {x + lean, y + height}})); break;
        case 1: lines.push_back(closed({{x, y}, {x + w + lean, y + height}, {x - lean, y + height}})); break;
        default: lines.push_back(closed({{x, y + height}, {x + w, y}, {x + w + lean, y + height / 2}})); break;
      }
      if (gen() % 4 == 0)  // another beside it in the same rows
        lines.push_back(closed({{x + w + 2, y}, {x + w + 3 + u(0, 4), y + height * u(0.2, 1)}, {x + w + 2, y + height}}));
      y += height + gap.gap(gen);
    }
    canvas::IRect bounds{-5, -5, 110, 80};
    if (i % 6 == 1) bounds = {int32_t(u(0, 30)), int32_t(u(0, 10)), int32_t(u(40, 100)), int32_t(u(15, 70))};
    canvas::raster::Placement place;
    if (i % 4 == 2) place.offset = {u(-3, 3), u(-3, 3)}, place.pad = int32_t(gen() % 4);
    if (i % 9 == 4) place.window = {int32_t(u(0, 30)), int32_t(u(0, 10)), int32_t(u(40, 100)), int32_t(u(15, 70))};
    for (int rule = 0; rule < 2; ++rule) {
      SCOPED_TRACE(testing::Message() << gap.name << " case " << i << (rule ? " even-odd" : " non-zero"));
      const canvas::Mask fast = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
      bool tied = false;
      ASSERT_TRUE(same_mask(fast, slow_scan(lines, FillRule(rule), bounds, place, tied)));
      covered += std::any_of(fast.values.begin(), fast.values.end(), [](float v) { return v > 0; });
      untied += !tied, ++cases;
    }
  }
  // Shapes the scan draws, many of them decided by the reference (apexes
  // on sub-scanlines and shapes touching make ties, decided by the general
  // steps).
  EXPECT_GT(covered * 10, cases * 8) << covered << " of " << cases;
  EXPECT_GT(untied * 10, cases * 3) << untied << " of " << cases;
}

}  // namespace

namespace {

// Memory handed to a scan as its storage: `size` values of `fill` (a quiet
// NaN, a large number, a negative one) in room for at least `room`.
std::vector<float> used_memory(size_t size, size_t room, float fill) {
  std::vector<float> v;
  v.reserve(std::max(size, room));
  v.assign(size, fill);
  return v;
}

// Seeded shapes scanned into memory a scan before left values in (as the
// canvas hands its kept mask memory from one drawing to the next), of
// sizes below, near and above the mask's: every bit of the mask must be
// that of a scan into fresh memory, the columns a row's scan never wrote,
// the rows it passed over and the pad about it included. The shapes reach
// rows the scan writes in part (thin strokes, star points, and wedges and
// discs, which take steps of their own), rows copied from the row above
// (upright tiles and bars), rows it passes over (shapes stacked with
// gaps), windows cutting rows and columns (spans wholly right of the
// window write nothing), shadows' pads, and shapes large enough to be cut
// into bands scanned on threads of their own.
TEST(CanvasScanStorage, MasksInUsedMemoryAreThoseInFreshMemory) {
  std::mt19937 gen(5150);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  using Shape = std::vector<Polyline> (*)(std::mt19937& gen);
  const struct {
    const char* name;
    Shape shape;
  } kinds[] = {
      {"stars", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         for (int i = 0, n = 1 + int(g() % 3); i < n; ++i)
           lines.push_back(star(double(g() % 1200) / 10, double(g() % 900) / 10, 5 + double(g() % 600) / 10,
                                0.2 + double(g() % 60) / 100, 3 + int(g() % 40), double(g() % 628) / 100));
         return lines;
       }},
      {"thin strokes", [](std::mt19937& g) { return seeded_stroke(g, false); }},
      {"sparklines", [](std::mt19937& g) { return seeded_stroke(g, true); }},
      {"stacked with gaps", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         double y = double(g() % 40) / 4;
         for (int i = 0, n = 2 + int(g() % 4); i < n; ++i) {
           const double x = double(g() % 600) / 10, w = 1 + double(g() % 500) / 10, h = 1 + double(g() % 100) / 10;
           lines.push_back(closed({{x, y}, {x + w, y + h / 3}, {x + w / 2, y + h}}));
           y += h + double(g() % 80) / 4;
         }
         return lines;
       }},
      {"upright tiles", [](std::mt19937& g) { return tiles(g, 1 + int(g() % 5)); }},
      {"tall bars", [](std::mt19937& g) {
         std::vector<Polyline> lines;
         double x = double(g() % 100) / 7;
         for (int i = 0, n = 1 + int(g() % 8); i < n; ++i) {
           const double w = 0.3 + double(g() % 400) / 13, top = double(g() % 64) / 5, bottom = top + 8 + g() % 200;
           lines.push_back(closed({{x, top}, {x + w, top}, {x + w, bottom}, {x, bottom}}));
           x += w + double(g() % 40) / 3;
         }
         return lines;
       }},
      {"wedges and discs", [](std::mt19937& g) {
         canvas::Path path;
         const canvas::Matrix identity;
         const double x = double(g() % 1200) / 10, y = double(g() % 900) / 10, r = 5 + double(g() % 2000) / 10;
         const double a = double(g() % 628) / 100, sweep = 0.1 + double(g() % 600) / 100;
         if (g() % 2) path.move_to(x, y, identity);
         (void)path.arc(x, y, r, a, a + sweep, false, identity);
         path.close();
         return canvas::flatten(path.commands, 0.2);
       }},
      {"large star", [](std::mt19937& g) {
         return std::vector<Polyline>{star(300, 300, 250 + double(g() % 500) / 10, 0.3 + double(g() % 50) / 100,
                                           150 + int(g() % 100), double(g() % 628) / 100)};
       }},
  };
  const float fills[] = {std::numeric_limits<float>::quiet_NaN(), 3e38f, -0.5f, 1.0f};
  int cleared_after = 0;
  for (const auto& kind : kinds) {
    std::vector<float> kept;  // handed from scan to scan, as the canvas keeps it
    for (int i = 0; i < 40; ++i) {
      const std::vector<Polyline> lines = kind.shape(gen);
      canvas::IRect bounds{-5, -5, 700, 700};
      canvas::raster::Placement place;
      if (i % 3 == 1) place.offset = {u(-3, 3), u(-3, 3)}, place.pad = int32_t(gen() % 12);
      if (i % 5 == 2) place.window = {int32_t(u(-5, 60)), int32_t(u(-5, 40)), int32_t(u(60, 400)), int32_t(u(40, 400))};
      for (int rule = 0; rule < 2; ++rule) {
        SCOPED_TRACE(testing::Message() << kind.name << " case " << i << (rule ? " even-odd" : " non-zero"));
        const canvas::Mask fresh = canvas::raster::rasterize(lines, FillRule(rule), bounds, place);
        const size_t n = fresh.values.size();
        // Memory of about the mask's size, values over all of it or part,
        // or the memory the scans before left.
        std::vector<float> memory;
        switch (gen() % 3) {
          case 0: memory = used_memory(n + gen() % 64, 0, fills[gen() % 4]); break;
          case 1: memory = used_memory(size_t(double(n) * u(0, 1)), n + gen() % 64, fills[gen() % 4]); break;
          default: memory = std::move(kept); break;
        }
        cleared_after += memory.capacity() >= n && n >= 4096;
        canvas::raster::Placement into = place;
        into.storage = &memory;
        canvas::Mask used = canvas::raster::rasterize(lines, FillRule(rule), bounds, into);
        expect_same_masks(used, fresh);
        kept = std::move(used.values);
      }
    }
  }
  // Most scans of a large mask went into memory that could hold it.
  EXPECT_GT(cleared_after, 120);
}

}  // namespace

// A crowd of edges too many for the row to sort, every one ending above the
// first sub-scanline it would cross: the row is swept with no crossing put
// in, and covers only what its other edges cover.
TEST(CanvasScanDense, ACrowdLeavingBeforeItsFirstCrossingAddsNothing) {
  Polyline zigzag;
  for (int i = 0; i <= 6000; ++i) zigzag.points.push_back({i * 0.01, (i % 2) ? 0.01 : 0.0});
  zigzag.has_segments = true;
  Polyline square{{{2, 2}, {8, 2}, {8, 8}, {2, 8}}, true, true};
  for (int rule = 0; rule < 2; ++rule) {
    const canvas::Mask alone = canvas::raster::rasterize({square}, FillRule(rule), {0, 0, 80, 10});
    const canvas::Mask crowded = canvas::raster::rasterize({zigzag, square}, FillRule(rule), {0, 0, 80, 10});
    auto at = [](const canvas::Mask& m, int32_t x, int32_t y) {
      if (x < m.x0 || x >= m.x1 || y < m.y0 || y >= m.y1) return 0.0f;
      return m.values[size_t(y - m.y0) * size_t(m.x1 - m.x0) + size_t(x - m.x0)];
    };
    for (int32_t y = 0; y < 10; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        ASSERT_EQ(at(alone, x, y), at(crowded, x, y)) << x << "," << y << (rule ? " even-odd" : " non-zero");
      }
    }
  }
}
