/*
 * Feeds SVG path strings to the parser and checks the absolute move, line, cubic and close
 * segments it returns. A table covers command syntax, relative coordinates and malformed input by
 * exact equality, while curves are checked by their computed control points. Arcs are checked
 * geometrically, by how many pieces they are cut into and by how near those pieces lie to the
 * ellipse.
 */
#include "svg/path_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using svg::PathSeg;
using svg::parse_path_data;

std::vector<PathSeg> segs(std::string_view d) { return parse_path_data(d).segs; }

TEST(PathData, CommandsAndRepetition) {
  struct Case {
    const char* d;
    std::vector<PathSeg> want;
  };
  // Malformed input keeps the segments before the error: a lone 2 after L adds nothing, and
  // numbers after Z end the parse. Drawing on after Z first gets a move to the subpath's start. S
  // mirrors the last cubic control point, (2, 2) over (3, 0) giving (4, -2), or uses the current
  // point after a line. An arc ending where it starts is dropped, one with a zero radius becomes a
  // line, and a flag of 2 stops the parse.
  const Case cases[] = {
      {"M10 10 20 20 30 10",
       {PathSeg::move_to(10, 10), PathSeg::line_to(20, 20), PathSeg::line_to(30, 10)}},
      {"m10 10 20 20 30 10",
       {PathSeg::move_to(10, 10), PathSeg::line_to(30, 30), PathSeg::line_to(60, 40)}},
      {"M0 0 L10 0 Z L10 10",
       {PathSeg::move_to(0, 0), PathSeg::line_to(10, 0), PathSeg::close(), PathSeg::move_to(0, 0),
        PathSeg::line_to(10, 10)}},
      {"L10 10", {}},
      {"Z L5 5", {PathSeg::close(), PathSeg::move_to(0, 0), PathSeg::line_to(5, 5)}},
      {"M1 1 L2 2 X 3 3", {PathSeg::move_to(1, 1), PathSeg::line_to(2, 2)}},
      {"M1 1 L2 2 Z X", {PathSeg::move_to(1, 1), PathSeg::line_to(2, 2), PathSeg::close()}},
      {"M1 1 L2 2 Z 3 3", {PathSeg::move_to(1, 1), PathSeg::line_to(2, 2), PathSeg::close()}},
      {"M1,1L2", {PathSeg::move_to(1, 1)}},
      {"M1 2 h5 v5 H0 V-1",
       {PathSeg::move_to(1, 2), PathSeg::line_to(6, 2), PathSeg::line_to(6, 7),
        PathSeg::line_to(0, 7), PathSeg::line_to(0, -1)}},
      {"M1-2.5.5e1 1e", {PathSeg::move_to(1, -2.5f), PathSeg::line_to(5, 1)}},
      {"M0 0 C1 1 2 2 3 0 S5 -2 6 0",
       {PathSeg::move_to(0, 0), PathSeg::cubic_to(1, 1, 2, 2, 3, 0),
        PathSeg::cubic_to(4, -2, 5, -2, 6, 0)}},
      {"M0 0 L3 0 S5 -2 6 0",
       {PathSeg::move_to(0, 0), PathSeg::line_to(3, 0), PathSeg::cubic_to(3, 0, 5, -2, 6, 0)}},
      {"M5 5 m1 1 z l1 0",
       {PathSeg::move_to(5, 5), PathSeg::move_to(6, 6), PathSeg::close(), PathSeg::move_to(6, 6),
        PathSeg::line_to(7, 6)}},
      {"M0 0 A5 5 0 0 1 0 0 L1 1", {PathSeg::move_to(0, 0), PathSeg::line_to(1, 1)}},
      {"M0 0 A0 5 0 0 1 10 0", {PathSeg::move_to(0, 0), PathSeg::line_to(10, 0)}},
      {"M0 0 A5 5 0 2 1 10 0", {PathSeg::move_to(0, 0)}},
      {"", {}},
      {"  ,", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(segs(c.d), c.want) << c.d;
}

TEST(PathData, QuadraticsBecomeCubics) {
  auto s = segs("M0 0 Q10 10 20 0 T40 0");
  ASSERT_EQ(s.size(), 3u);
  // Each cubic control point lies two thirds of the way from an end point to the quadratic one: 0
  // + 2/3 · 10 = 6.67 and 20 + 2/3 · (10 - 20) = 13.33.
  EXPECT_NEAR(s[1].p[0].x, 6.666667f, 1e-5);
  EXPECT_NEAR(s[1].p[0].y, 6.666667f, 1e-5);
  EXPECT_NEAR(s[1].p[1].x, 13.333333f, 1e-5);
  EXPECT_NEAR(s[1].p[1].y, 6.666667f, 1e-5);
  EXPECT_EQ(s[1].p[2], (svg::Point{20, 0}));
  // T reflects the control point (10, 10) over (20, 0) to (30, -10).
  EXPECT_NEAR(s[2].p[0].x, 26.666667f, 1e-5);
  EXPECT_NEAR(s[2].p[0].y, -6.666667f, 1e-5);
  // T after something other than a quadratic uses the current point.
  auto t = segs("M0 0 L10 0 T20 0");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[2].p[0], (svg::Point{10, 0}));
  EXPECT_NEAR(t[2].p[1].x, 13.333333f, 1e-5);
  EXPECT_EQ(t[2].p[2], (svg::Point{20, 0}));
}

double dist(svg::Point p, double x, double y) { return std::hypot(p.x - x, p.y - y); }

TEST(PathData, ArcsBecomeCubicsOnTheEllipse) {
  // A half circle of radius 10 about (10, 0).
  auto half = segs("M0 0 A10 10 0 0 1 20 0");
  // The move plus two quarter turns, which meet at the arc's middle.
  ASSERT_EQ(half.size(), 3u);
  EXPECT_EQ(half[2].p[2], (svg::Point{20, 0}));
  EXPECT_NEAR(dist(half[1].p[2], 10, -10), 0, 1e-4);  // sweep 1 runs through the top
  // A sweep just under a full turn takes four pieces.
  auto nearly = segs("M10 0 A10 10 0 1 1 9.99 0");
  EXPECT_EQ(nearly.size(), 5u);
  // Flags written together with the x coordinate.
  auto packed = segs("M0 0 a25 25 0 1010 10");
  // 1010 splits into large-arc 1, sweep 0 and x = 10; the last 10 is y.
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed.back().p[2], (svg::Point{10, 10}));
  // Large arc, sweep 0: more than half the circle, so at least three pieces.
  EXPECT_GE(packed.size(), 4u);
  // Radii too small for the end point are scaled up: a half circle again.
  auto scaled = segs("M0 0 A1 1 0 0 0 20 0");
  ASSERT_EQ(scaled.size(), 3u);
  // The chord of 20 needs a radius of 10, so both radii grow from 1 to 10.
  EXPECT_NEAR(dist(scaled[1].p[2], 10, 10), 0, 1e-4);
  // Points of every piece lie on the rotated ellipse the arc was cut from.
  const double phi = 30 * M_PI / 180, cx = 50, cy = 50, rx = 20, ry = 10;
  auto on = [&](double t) {
    double x = rx * std::cos(t), y = ry * std::sin(t);
    return svg::Point{float(cx + std::cos(phi) * x - std::sin(phi) * y),
                      float(cy + std::sin(phi) * x + std::cos(phi) * y)};
  };
  // Turns the point back into the ellipse's own axes; the result is 0 on the ellipse and 0.001 for
  // a point 0.1 % too far out or in.
  auto off_ellipse = [&](double x, double y) {
    double dx = x - cx, dy = y - cy;
    double u = std::cos(phi) * dx + std::sin(phi) * dy, v = -std::sin(phi) * dx + std::cos(phi) * dy;
    return std::fabs(std::sqrt(u * u / (rx * rx) + v * v / (ry * ry)) - 1);
  };
  // A span of 4 radians exceeds π and runs towards growing angles, hence both flags are 1 in the
  // string.
  svg::Point a = on(0.3), b = on(0.3 + 4.0);
  std::string d = "M" + std::to_string(a.x) + " " + std::to_string(a.y) + "A20 10 30 1 1 " +
                  std::to_string(b.x) + " " + std::to_string(b.y);
  auto rotated = segs(d);
  ASSERT_EQ(rotated.size(), 4u);  // 4 radians: three pieces
  svg::Point p0 = rotated[0].p[0];
  for (size_t i = 1; i < rotated.size(); ++i) {
    const svg::PathSeg& c = rotated[i];
    ASSERT_EQ(c.kind, PathSeg::CubicTo);
    // A cubic's point at t = 1/2 weighs its four points 1, 3, 3, 1 over 8. The middle is only
    // approximated, so its tolerance is looser than the end point's.
    double mx = (p0.x + 3.0 * c.p[0].x + 3.0 * c.p[1].x + c.p[2].x) / 8;
    double my = (p0.y + 3.0 * c.p[0].y + 3.0 * c.p[1].y + c.p[2].y) / 8;
    EXPECT_LT(off_ellipse(mx, my), 1e-3) << i;
    EXPECT_LT(off_ellipse(c.p[2].x, c.p[2].y), 1e-5) << i;
    // Segments don't store their start, so it is carried over from the previous end.
    p0 = c.p[2];
  }
}

}  // namespace
