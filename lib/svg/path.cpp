#include "svg/path.h"

#include <cmath>

namespace svg {

namespace {

struct Extent {
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  void add(Point p) {
    any = true;
    box.min_x = std::fmin(box.min_x, p.x);
    box.min_y = std::fmin(box.min_y, p.y);
    box.max_x = std::fmax(box.max_x, p.x);
    box.max_y = std::fmax(box.max_y, p.y);
    // A NaN coordinate poisons the box so that the result is absent.
    if (std::isnan(p.x) || std::isnan(p.y)) box.min_x = NAN;
  }
};

// Parameters in (0, 1) where one coordinate of the cubic p0..p3 has a zero
// derivative; at most two, written to `roots`.
int extrema(float p0, float p1, float p2, float p3, float roots[2]) {
  // In doubles, and by the form that takes no difference of near-equal
  // values: a curve close to a quadratic has a tiny `a` whose sign rounding
  // can flip, which in the school form loses the root it has.
  const double a = -double(p0) + 3.0 * p1 - 3.0 * p2 + p3;
  const double b = 2.0 * (double(p0) - 2.0 * p1 + p2);
  const double c = double(p1) - p0;
  double candidates[2];
  int n = 0;
  const double disc = b * b - 4 * a * c;
  if (disc >= 0) {
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    if (a != 0) candidates[n++] = q / a;
    if (q != 0) candidates[n++] = c / q;
  }
  int out = 0;
  for (int i = 0; i < n; ++i)
    if (candidates[i] > 0 && candidates[i] < 1) roots[out++] = float(candidates[i]);
  return out;
}

Point bezier(Point p0, Point p1, Point p2, Point p3, float t) {
  float u = 1 - t;
  float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
          w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

}  // namespace

std::optional<Box> Path::bounds(std::span<const PathSeg> segs, const Transform& t) {
  Extent ext;
  Point cur{0, 0};
  for (const PathSeg& s : segs) {
    switch (s.kind) {
      case PathSeg::MoveTo:
      case PathSeg::LineTo:
        cur = t.map(s.p[0]);
        ext.add(cur);
        break;
      case PathSeg::CubicTo: {
        Point p1 = t.map(s.p[0]), p2 = t.map(s.p[1]), p3 = t.map(s.p[2]);
        ext.add(p3);
        float roots[4];
        int n = extrema(cur.x, p1.x, p2.x, p3.x, roots);
        n += extrema(cur.y, p1.y, p2.y, p3.y, roots + n);
        for (int i = 0; i < n; ++i) ext.add(bezier(cur, p1, p2, p3, roots[i]));
        cur = p3;
        break;
      }
      case PathSeg::Close:
        break;
    }
  }
  const Box& b = ext.box;
  if (!ext.any || !std::isfinite(b.min_x) || !std::isfinite(b.min_y) ||
      !std::isfinite(b.max_x) || !std::isfinite(b.max_y))
    return std::nullopt;
  return b;
}

}  // namespace svg
