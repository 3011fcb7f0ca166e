// Filled paths against cairo's rasteriser. Shapes without self-intersections
// agree per pixel to cairo's 15-row sampling step; self-intersecting ones
// differ where regions of opposite winding share a pixel (signed area cancels
// there), so they are held to the mean and the total coverage.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "oracle.h"

namespace {

using svg::PathSeg;

struct Shape {
  std::string name;
  std::vector<PathSeg> segs;
};

// Appends one closed subpath, so calling it twice on the same list makes a ring. The angle is in
// radians and turns the ellipse about its centre.
void add_ellipse(std::vector<PathSeg>& s, float cx, float cy, float rx, float ry, float angle) {
  const float k = 0.5522848f;
  float c = std::cos(angle), sn = std::sin(angle);
  auto pt = [&](float x, float y) { return svg::Point{cx + c * x - sn * y, cy + sn * x + c * y}; };
  svg::Point p[13] = {pt(rx, 0),       pt(rx, k * ry),  pt(k * rx, ry),  pt(0, ry),
                      pt(-k * rx, ry), pt(-rx, k * ry), pt(-rx, 0),      pt(-rx, -k * ry),
                      pt(-k * rx, -ry), pt(0, -ry),     pt(k * rx, -ry), pt(rx, -k * ry),
                      pt(rx, 0)};
  s.push_back(PathSeg::move_to(p[0].x, p[0].y));
  // The 13 points are a start followed by three per quarter: two controls and an end. With i at 1,
  // 4, 7 and 10, each curve begins where the last one ended, and the last point equals the first.
  for (int i = 1; i < 13; i += 3)
    s.push_back(PathSeg::cubic_to(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y));
  s.push_back(PathSeg::close());
}

// Convex polygons, ellipses and nested rings: no self-intersections.
std::vector<Shape> simple_shapes() {
  std::vector<Shape> out;
  // The fixed seed repeats the same shapes on every run. Adding or reordering draws changes all
  // the shapes after them, and with them the measured differences.
  std::mt19937 rng(26);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int n = 0; n < 16; ++n) {
    Shape s{"convex " + std::to_string(n), {}};
    std::vector<float> angles(3 + n % 7);
    for (float& a : angles) a = unit(rng) * 6.2831853f;
    // Points taken in order of angle on one circle form a convex polygon, which cannot cross
    // itself. Unsorted, they would.
    std::sort(angles.begin(), angles.end());
    float cx = 40 + 120 * unit(rng), cy = 40 + 120 * unit(rng), r = 10 + 90 * unit(rng);
    for (size_t i = 0; i < angles.size(); ++i) {
      float x = cx + r * std::cos(angles[i]), y = cy + r * std::sin(angles[i]);
      s.segs.push_back(i ? PathSeg::line_to(x, y) : PathSeg::move_to(x, y));
    }
    s.segs.push_back(PathSeg::close());
    out.push_back(std::move(s));
  }
  for (int n = 0; n < 8; ++n) {
    Shape s{"ellipse " + std::to_string(n), {}};
    add_ellipse(s.segs, 30 + 140 * unit(rng), 30 + 140 * unit(rng), 5 + 80 * unit(rng),
                3 + 60 * unit(rng), unit(rng) * 3);
    out.push_back(std::move(s));
  }
  Shape ring{"ring", {}};
  // Both circles run the same way round, so the inside has winding 2: filled under non-zero, a
  // hole under even-odd.
  add_ellipse(ring.segs, 100.3f, 99.6f, 80, 80, 0);
  add_ellipse(ring.segs, 100.3f, 99.6f, 40, 40, 0);
  out.push_back(ring);
  return out;
}

// Random polygons and curves that cross themselves, and a star.
std::vector<Shape> crossing_shapes() {
  std::vector<Shape> out;
  std::mt19937 rng(26);
  // The range passes the 200 pixel plane by 20 on either side, so clipping at the edges is covered
  // too.
  std::uniform_real_distribution<float> coord(-20, 220);
  for (int n = 0; n < 24; ++n) {
    Shape s{"polygon " + std::to_string(n), {}};
    s.segs.push_back(PathSeg::move_to(coord(rng), coord(rng)));
    for (int i = 1; i < 3 + n % 9; ++i) s.segs.push_back(PathSeg::line_to(coord(rng), coord(rng)));
    s.segs.push_back(PathSeg::close());
    out.push_back(std::move(s));
  }
  for (int n = 0; n < 12; ++n) {
    Shape s{"curves " + std::to_string(n), {}};
    s.segs.push_back(PathSeg::move_to(coord(rng), coord(rng)));
    for (int i = 0; i < 3 + n % 4; ++i)
      s.segs.push_back(PathSeg::cubic_to(coord(rng), coord(rng), coord(rng), coord(rng),
                                         coord(rng), coord(rng)));
    s.segs.push_back(PathSeg::close());
    out.push_back(std::move(s));
  }
  Shape star{"star", {}};
  for (int i = 0; i < 5; ++i) {
    // Each step is 4π/5, or 144 degrees, which skips a corner and makes the lines cross. The
    // middle has winding 2, so the two rules disagree there.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    float x = float(100 + 90 * std::cos(a)), y = float(100 + 90 * std::sin(a));
    star.segs.push_back(i ? PathSeg::line_to(x, y) : PathSeg::move_to(x, y));
  }
  star.segs.push_back(PathSeg::close());
  out.push_back(star);
  return out;
}

struct Result {
  oracle::Diff diff;
  size_t pixels;
};

Result run(const Shape& s, uint8_t rule) {
  constexpr uint32_t W = 200, H = 200;
  svg::raster::Polylines poly;
  svg::raster::flatten(s.segs, svg::Transform{}, 0.01f, poly);
  svg::raster::EdgeList edges;
  // All subpaths share one point array, and each is the half-open range from start to end.
  for (const auto& sp : poly.subpaths)
    edges.add_polyline(std::span(poly.points).subspan(sp.start, sp.end - sp.start));
  oracle::Plane ours = oracle::our_plane(W, H, edges, rule);
  // Cairo gets the original curves, not our flattened points, so errors made in flattening count
  // as differences as well.
  oracle::Plane ref = oracle::cairo_plane(W, H, s.segs, [&](cairo_t* cr) {
    cairo_set_fill_rule(cr, rule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  });
  return {oracle::compare(ours, ref), ours.a.size()};
}

TEST(FillOracle, SimpleShapesMatchPerPixel) {
  for (const Shape& s : simple_shapes())
    for (uint8_t rule : {svg::raster::nonzero, svg::raster::evenodd}) {
      oracle::Diff d = run(s, rule).diff;
      std::string what = s.name + (rule ? " even-odd" : " non-zero");
      // One of cairo's 15 sampling rows is worth 255 / 15 = 17 levels, so 18 allows a pixel to be
      // off by one row and a rounding step.
      EXPECT_LE(d.max, 18) << what;
      EXPECT_LT(d.mean, 3.0) << what;  // small shapes are mostly edge pixels
      EXPECT_NEAR(d.sum_ratio, 1.0, 0.002) << what;
    }
}

TEST(FillOracle, CrossingShapesMatchOnAverage) {
  size_t pixels = 0, differing = 0;
  for (const Shape& s : crossing_shapes())
    for (uint8_t rule : {svg::raster::nonzero, svg::raster::evenodd}) {
      Result r = run(s, rule);
      std::string what = s.name + (rule ? " even-odd" : " non-zero");
      // The largest difference is left unchecked here, as single pixels at crossings may be far
      // off.
      EXPECT_LT(r.diff.mean, 1.5) << what;
      EXPECT_NEAR(r.diff.sum_ratio, 1.0, 0.003) << what;
      pixels += r.pixels;
      differing += r.diff.over_8;
    }
  // The share is taken over all shapes and both rules together, so one bad shape can be offset by
  // the rest. For a plane of 200 by 200 it comes to 80 pixels on average.
  EXPECT_LT(double(differing) / double(pixels), 0.002);
  std::printf("fill oracle: %zu of %zu pixels differ by more than 8/255\n", differing, pixels);
}

}  // namespace
