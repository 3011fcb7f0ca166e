/*
 * Drives canvas::Path with small drawing calls and checks the commands it records. Most tests
 * build a path, reduce its command list to a string of letters with tags() and compare that with
 * the expected shape; coordinates are then read from the commands or from the current point.
 * Points are stored already mapped by the matrix passed to each call. The arc tests build on one
 * another: arc_sweep is checked against a table, and reference_arc then uses it to lay out the
 * cubics that ellipse must reproduce exactly. The last test covers the SVG number parser.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "canvas/path.h"

namespace {

using canvas::Error;
using canvas::Matrix;
using canvas::Path;
using canvas::PathCmd;

const Matrix I;
constexpr double kPi = std::numbers::pi;

// Indexes the literal with the numeric value of the tag, so the letters must stay in the order of
// the tag values. A new kind of command needs its letter at the matching place.
std::string tags(const Path& p) {
  std::string s;
  for (const PathCmd& c : p.commands) s += "MLQCZ"[c.tag];
  return s;
}

TEST(CanvasPath, SubpathsStartWhereTheyShould) {
  struct Case {
    const char* name;
    void (*build)(Path&);
    const char* tags;
  } cases[] = {
      {"two moveTo keep one", [](Path& p) { p.move_to(1, 1, I), p.move_to(5, 5, I); }, "M"},
      {"lineTo on empty path moves", [](Path& p) { p.line_to(10, 10, I); }, "M"},
      {"second lineTo draws", [](Path& p) { p.line_to(10, 10, I), p.line_to(20, 10, I); }, "ML"},
      {"close reopens at the start",
       [](Path& p) { p.move_to(0, 0, I), p.line_to(5, 0, I), p.close(), p.line_to(5, 5, I); },
       "MLZML"},
      {"second close adds nothing",
       [](Path& p) { p.move_to(0, 0, I), p.line_to(5, 0, I), p.close(), p.close(); }, "MLZ"},
      {"close on empty path", [](Path& p) { p.close(); }, ""},
      {"non-finite points add nothing",
       [](Path& p) { p.move_to(NAN, 0, I), p.line_to(0, INFINITY, I), p.quad_to(1, 1, NAN, 1, I); },
       ""},
      {"quad on empty path starts at its control",
       [](Path& p) { p.quad_to(1, 2, 3, 4, I); }, "MQ"},
      {"rect leaves a new subpath", [](Path& p) { p.rect(0, 0, 10, 10, I), p.line_to(3, 3, I); },
       "MLLLZML"},
      {"cleared path starts afresh",
       [](Path& p) {
         // The clear must forget the subpath start as well as the commands. If the start survived
         // the close, the next line_to would reopen there and draw, giving MLLZ instead of MLZ.
         p.move_to(0, 0, I), p.line_to(5, 0, I), p.close(), p.clear();
         p.line_to(1, 1, I), p.line_to(2, 2, I), p.close();
       },
       "MLZ"},
  };
  for (const Case& c : cases) {
    Path p;
    c.build(p);
    EXPECT_EQ(tags(p), c.tags) << c.name;
  }
  // The table shows that a single M remains, but not which one. The second move_to has to replace
  // the point of the first, hence x is 5.
  Path p;
  p.move_to(1, 1, I), p.move_to(5, 5, I);
  EXPECT_EQ(p.commands[0].p[0].x, 5);
  Path r;
  r.rect(2, 3, 10, 10, I);
  r.line_to(7, 7, I);
  // The rect fills indices 0 to 4 with MLLLZ, so index 5 is the move that line_to inserts before
  // its own line. It goes back to the corner (2, 3), not to (7, 7).
  EXPECT_EQ(r.commands[5].p[0].x, 2);
  EXPECT_EQ(r.commands[5].p[0].y, 3);
}

TEST(CanvasPath, PointsAreMappedWhenAdded) {
  Path p;
  Matrix m{2, 0, 0, 2, 0, 0};
  p.move_to(0, 0, m);
  p.line_to(1, 1, m);
  EXPECT_EQ(p.commands[1].p[0].x, 2);
  EXPECT_EQ(p.commands[1].p[0].y, 2);
  // Maps the stored points a second time: (1, 1) was recorded as (2, 2), and the shift by 10 makes
  // x 12. The current point has to move along, or later calls would continue from the old place.
  Path t = Path::transformed(p, Matrix{1, 0, 0, 1, 10, 0});
  EXPECT_EQ(t.commands[1].p[0].x, 12);
  EXPECT_EQ(t.current->x, 12);
}

TEST(CanvasPath, ArcSweepRules) {
  struct Case {
    double start, end;
    bool anticlockwise;
    double sweep;
  } cases[] = {
      {0, 2 * kPi, false, 2 * kPi},   {0, 7, false, 2 * kPi},       {0, kPi / 2, false, kPi / 2},
      {kPi / 2, 0, false, 1.5 * kPi}, {0, kPi / 2, true, -1.5 * kPi}, {0, -7, true, -2 * kPi},
      {1, 1, false, 0},               {1, 1, true, 0},              {0, -kPi / 2, true, -kPi / 2},
      // Whole turns the other way round are a whole turn, not none.
      {0, 2 * kPi, true, -2 * kPi},   {2 * kPi, 0, false, 2 * kPi}, {0, 4 * kPi, true, -2 * kPi},
      {3 * kPi, kPi, false, 2 * kPi},
  };
  // Sweeps are capped at one turn and take the sign of the direction. From π/2 clockwise to 0 the
  // difference is −π/2, and adding a turn gives 1.5π; from 0 to 7 exceeds 2π and is cut to it.
  for (const Case& c : cases)
    EXPECT_NEAR(canvas::arc_sweep(c.start, c.end, c.anticlockwise), c.sweep, 1e-12)
        << c.start << " " << c.end << " " << c.anticlockwise;
}

TEST(CanvasPath, ArcsBecomeQuarterTurnCubics) {
  struct Case {
    double start, end;
    bool anticlockwise;
    const char* tags;
  } cases[] = {
      {0, 2 * kPi, false, "MCCCC"}, {0, 7, false, "MCCCC"},     {0, kPi / 2, false, "MC"},
      {0, kPi / 2 + 0.01, false, "MCC"}, {1, 1, false, "M"},   {0, kPi / 2, true, "MCCC"},
  };
  // One cubic covers at most a quarter turn. A sweep of π/2 + 0.01 therefore needs two, and 0 to
  // π/2 anticlockwise sweeps −1.5π and needs three. Equal angles leave just the starting move.
  for (const Case& c : cases) {
    Path p;
    EXPECT_EQ(p.arc(0, 0, 10, c.start, c.end, c.anticlockwise, I), Error::Ok);
    EXPECT_EQ(tags(p), c.tags) << c.start << " " << c.end;
  }
  Path full;
  full.arc(0, 0, 10, 0, 2 * kPi, false, I);
  // The start can be compared exactly because cos 0 is 1; the end goes through rounded angles and
  // needs a tolerance.
  EXPECT_EQ(full.commands[0].p[0].x, 10);
  EXPECT_NEAR(full.current->x, 10, 1e-9);
  EXPECT_NEAR(full.current->y, 0, 1e-9);
  // A quarter turn clockwise from angle 0 ends at the bottom (y grows downwards).
  Path q;
  q.arc(0, 0, 10, 0, kPi / 2, false, I);
  EXPECT_NEAR(q.current->y, 10, 1e-9);
  // From a current point the arc joins with a line first.
  Path joined;
  joined.move_to(0, 0, I);
  joined.arc(20, 0, 5, 0, 0, false, I);
  EXPECT_EQ(tags(joined), "ML");
}

// The cubics of an ellipse arc laid out from std::cos, std::sin and
// std::tan of each angle, worked out afresh for every arc: what an arc
// added to a path must give, bit for bit, whatever arcs came before it.
std::vector<PathCmd> reference_arc(double cx, double cy, double rx, double ry, double phi, double start, double end,
                                   bool anticlockwise, const Matrix& m) {
  // The start is reduced to within one turn, keeping its sign, while the sweep is taken from the
  // angles as given. Reducing both would lose whole turns.
  const double s = std::fmod(start, 2 * kPi), sweep = canvas::arc_sweep(start, end, anticlockwise);
  const double cp = std::cos(phi), sp = std::sin(phi);
  auto at = [&](double t) {
    return canvas::Point{cx + cp * rx * std::cos(t) - sp * ry * std::sin(t),
                         cy + sp * rx * std::cos(t) + cp * ry * std::sin(t)};
  };
  // The derivative of at() by the angle, which gives the tangent along which the control points
  // are placed.
  auto dir = [&](double t) {
    return canvas::Point{cp * (-rx * std::sin(t)) - sp * ry * std::cos(t),
                         sp * (-rx * std::sin(t)) + cp * ry * std::cos(t)};
  };
  const canvas::Point u = at(s);
  std::vector<PathCmd> out = {{PathCmd::MoveTo, {m.map(u.x, u.y)}}};
  if (sweep == 0) return out;
  // The 1e-9 keeps rounding in a whole number of quarters from adding a cubic. For a sweep as tiny
  // as 1e-300 the ceiling is 0, so the max keeps one cubic and avoids dividing by zero below.
  const int n = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  // For a quarter turn k is 4/3 · tan(π/8), about 0.552. It is negative for anticlockwise sweeps,
  // which turns the handles round to match the direction of travel.
  const double theta = sweep / n, k = 4.0 / 3.0 * std::tan(theta / 4);
  double a = s;
  for (int i = 0; i < n; ++i) {
    const double b = a + theta;
    const canvas::Point pa = at(a), da = dir(a), pb = at(b), db = dir(b);
    out.push_back({PathCmd::CubicTo,
                   {m.map(pa.x + k * da.x, pa.y + k * da.y), m.map(pb.x - k * db.x, pb.y - k * db.y),
                    m.map(pb.x, pb.y)}});
    // The angle is carried on by repeated addition. Computing s + i · theta instead could round
    // differently and break the bit-for-bit comparison.
    a = b;
  }
  return out;
}

// Seeded arcs and ellipses, their angles drawn now from a few (so that
// arcs meet angles seen before) and now anew (so that the angles seen
// before are pushed out), of every direction, size and sign, radii of 0
// and huge, under seeded transforms: each gives the reference's cubics.
TEST(CanvasPath, SeededArcsMatchTheirPlainLayout) {
  // The unsigned product wraps modulo 2^64, and the top 53 bits divided by 2^53 give a double in
  // [0, 1). As 1 is never reached, the scaled indices below stay inside their arrays.
  uint64_t state = 11;
  auto rnd = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) / 9007199254740992.0;
  };
  const double few[] = {0, kPi / 2, kPi, 1.5 * kPi, 2 * kPi, -kPi / 2, 7, -3, 1e9, -0.0, 1e-300};
  auto angle = [&] { return rnd() < 0.6 ? few[size_t(rnd() * std::size(few))] : (rnd() - 0.5) * 40; };
  const double radii[] = {0, 1e-3, 2, 35, 1e7};
  for (int i = 0; i < 3000; ++i) {
    const double rx = radii[size_t(rnd() * 5)] * rnd(), ry = i % 2 ? rx : radii[size_t(rnd() * 5)] * rnd();
    const double phi = i % 3 == 0 ? 0 : angle(), start = angle(), end = angle();
    const bool anticlockwise = rnd() < 0.5;
    const Matrix m = i % 4 == 0 ? I : Matrix{1 + rnd(), rnd() - 0.5, rnd() - 0.5, 1 + rnd(), rnd() * 50, rnd() * 50};
    const double cx = rnd() * 200 - 50, cy = rnd() * 200 - 50;
    Path p;
    ASSERT_EQ(p.ellipse(cx, cy, rx, ry, phi, start, end, anticlockwise, m), Error::Ok);
    EXPECT_EQ(p.commands, reference_arc(cx, cy, rx, ry, phi, start, end, anticlockwise, m))
        << i << ": " << rx << " " << ry << " " << phi << " " << start << " " << end << " " << anticlockwise;
  }
}

TEST(CanvasPath, ArcErrorsComeAfterTheFinitenessTest) {
  Path p;
  EXPECT_EQ(p.arc(0, 0, -1, 0, 1, false, I), Error::IndexSizeError);
  // The radius is negative here too, yet the NaN wins: the call is ignored with Ok instead of
  // reporting an error.
  EXPECT_EQ(p.arc(NAN, 0, -1, 0, 1, false, I), Error::Ok);
  EXPECT_EQ(p.ellipse(0, 0, 1, -1, 0, 0, 1, false, I), Error::IndexSizeError);
  EXPECT_EQ(p.arc_to(0, 0, 1, 1, -1, I), Error::IndexSizeError);
  EXPECT_TRUE(p.commands.empty());
}

TEST(CanvasPath, ArcToCases) {
  Path none;  // no current point: a move to (x1, y1)
  none.arc_to(5, 5, 10, 0, 3, I);
  EXPECT_EQ(tags(none), "M");

  Path singular;
  singular.move_to(0, 0, I);
  // This matrix has determinant 0, so the stored current point can't be mapped back through it,
  // and nothing is added.
  singular.arc_to(5, 5, 10, 0, 3, Matrix{0, 0, 0, 1, 0, 0});
  EXPECT_EQ(tags(singular), "M");

  Path line;
  line.move_to(0, 0, I);
  // All three points lie on one line, so there is no corner to round and the path runs straight to
  // (5, 0).
  line.arc_to(5, 0, 10, 0, 3, I);
  EXPECT_EQ(tags(line), "ML");
  EXPECT_EQ(line.current->x, 5);

  Path corner;  // a right-angle corner rounded with radius 3
  corner.move_to(0, 0, I);
  // At a right angle the tangent points lie one radius from the corner: the line stops at (10 − 3,
  // 0) and the arc ends at (10, 3).
  corner.arc_to(10, 0, 10, 10, 3, I);
  EXPECT_EQ(tags(corner), "MLC");
  EXPECT_NEAR(corner.commands[1].p[0].x, 7, 1e-9);
  EXPECT_NEAR(corner.current->x, 10, 1e-9);
  EXPECT_NEAR(corner.current->y, 3, 1e-9);
}

TEST(CanvasPath, RoundRect) {
  Path p;
  // No radii and five radii are both out of range, as is a negative one. None of these calls, nor
  // the NaN one, may leave commands behind.
  EXPECT_EQ(p.round_rect(0, 0, 10, 10, {}, I), Error::RangeError);
  EXPECT_EQ(p.round_rect(0, 0, 10, 10, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, I), Error::RangeError);
  EXPECT_EQ(p.round_rect(0, 0, 10, 10, {{-1, 2}}, I), Error::RangeError);
  EXPECT_EQ(p.round_rect(NAN, 0, 10, 10, {{1, 1}}, I), Error::Ok);
  EXPECT_TRUE(p.commands.empty());

  Path s;  // radii 8 on a 10 side are scaled by 10/16
  EXPECT_EQ(s.round_rect(0, 0, 10, 10, {{8, 8}}, I), Error::Ok);
  std::string t = tags(s);  // a corner whose start rounds apart from the side adds a line
  EXPECT_EQ(std::count(t.begin(), t.end(), 'C'), 4) << t;
  EXPECT_TRUE(t.starts_with("MLC") && t.ends_with("CZM")) << t;
  // The scaled radius is 8 · 10/16 = 5, so the top side shrinks to a point: it starts and ends at
  // x = 5, and its line is still recorded.
  EXPECT_NEAR(s.commands[0].p[0].x, 5, 1e-12);
  EXPECT_NEAR(s.commands[1].p[0].x, 5, 1e-12);

  Path mirrored;  // w < 0 mirrors: the upper-left radius ends up at the right
  mirrored.round_rect(10, 0, -10, 10, {{1, 1}, {4, 4}, {1, 1}, {1, 1}}, I);
  // The box spans x from 0 to 10. Mirroring puts the second radius, 4, at the left and the first,
  // 1, at the right, so the top side runs from 4 to 10 − 1 = 9.
  EXPECT_NEAR(mirrored.commands[0].p[0].x, 4, 1e-12);
  EXPECT_NEAR(mirrored.commands[1].p[0].x, 9, 1e-12);
  EXPECT_EQ(mirrored.commands.back().p[0].x, 10);  // the final move uses the given x
}

TEST(CanvasPath, SvgNumbers) {
  struct Case {
    const char* text;
    std::vector<double> numbers;
    size_t rest;  // characters left unread
  } cases[] = {
      {"10,20", {10, 20}, 0},  {"1e", {1}, 1},          {".5.5", {0.5, 0.5}, 0},
      {"1,,2", {1}, 3},        {"1.", {1}, 0},          {"-.5e+2 +3", {-50, 3}, 0},
      {".", {}, 1},            {"-", {}, 1},            {" 7 ,", {7}, 2},
      {"1E-2x", {0.01}, 1},
  };
  for (const Case& c : cases) {
    std::string_view s = c.text;
    size_t pos = 0;
    std::vector<double> got;
    while (auto v = canvas::svgpath::parse_number(s, pos)) got.push_back(*v);
    EXPECT_EQ(got, c.numbers) << c.text;
    // A failed parse leaves pos untouched, even after a separator. In "1,,2" the second call gives
    // up at the double comma, so all of ",,2" remains, 3 characters.
    EXPECT_EQ(s.size() - pos, c.rest) << c.text;
  }
}

}  // namespace
