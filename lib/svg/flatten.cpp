/*
 * Turns path segments into polylines, and polylines into edges. Points go through the transform
 * before curves are split, so the tolerance is measured in output space. Subpaths are index ranges
 * into one shared point array, which is why points are appended in order and removed only from its
 * tail. EdgeList then treats a polyline of two or more points as a closed ring.
 */
#include <cmath>

#include "base/num.h"
#include "svg/raster.h"

namespace svg::raster {

namespace {

// Appends the interior points of the cubic p0…p3, enough for `tol`.
void flatten_cubic(Point p0, Point p1, Point p2, Point p3, float tol,
                   std::vector<Point>& out) {
  // fmax keeps the first operand when the second is NaN.
  float dx = std::fmax(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
  float dy = std::fmax(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
  // The piece count grows with the square root of the bend: a bend of 12 at tolerance 0.25 gives
  // sqrt(36) = 6 pieces, so 5 interior points.
  float nf = std::ceil(std::sqrt(std::sqrt(dx * dx + dy * dy) * 0.75f / tol));
  // With a NaN or infinite count no interior points are added; the caller still appends p3,
  // leaving a straight line.
  if (!std::isfinite(nf)) return;
  uint64_t n = base::saturating_cast<uint64_t>(nf);
  if (n < 2 || out.size() >= max_flatten_points) return;
  uint32_t m = n > 1000 ? 1000 : uint32_t(n);
  float step = 1.0f / float(m);
  for (uint32_t i = 1; i < m; ++i) {
    float t = float(i) * step, u = 1 - t;
    float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    out.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                   w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
  }
}

}  // namespace

void flatten(std::span<const PathSeg> segs, const Transform& t, float tolerance,
             Polylines& out) {
  out.clear();
  std::vector<Point>& pts = out.points;
  // The floor also replaces a NaN tolerance and keeps the divisor in flatten_cubic above zero.
  const float tol = std::fmax(tolerance, 0.0001f);
  Point cur{0, 0};
  size_t start = 0;
  bool drawn = false;
  // An open subpath is kept only when it drew something.
  auto end_subpath = [&] {
    // Cutting back to `start` removes the lone point a MoveTo leaves when nothing follows it.
    if (drawn && start < pts.size())
      out.subpaths.push_back({start, pts.size(), false});
    else
      pts.resize(start);
  };
  for (const PathSeg& s : segs) {
    switch (s.kind) {
      case PathSeg::MoveTo:
        end_subpath();
        start = pts.size();
        cur = t.map(s.p[0]);
        pts.push_back(cur);
        drawn = false;
        break;
      case PathSeg::LineTo:
        // After Close the new subpath has no point yet, so it begins at `cur`, the first point of
        // the closed one.
        if (start == pts.size()) pts.push_back(cur);
        cur = t.map(s.p[0]);
        pts.push_back(cur);
        drawn = true;
        break;
      case PathSeg::CubicTo: {
        if (start == pts.size()) pts.push_back(cur);
        Point p3 = t.map(s.p[2]);
        flatten_cubic(cur, t.map(s.p[0]), t.map(s.p[1]), p3, tol, pts);
        pts.push_back(p3);
        cur = p3;
        drawn = true;
        break;
      }
      case PathSeg::Close:
        if (start < pts.size()) {
          out.subpaths.push_back({start, pts.size(), true});
          cur = pts[start];
        }
        start = pts.size();
        drawn = false;
        break;
    }
  }
  end_subpath();
}

void EdgeList::add_polyline(std::span<const Point> pts) {
  if (pts.size() < 2) return;
  auto add = [&](Point a, Point b) {
    if (a.y == b.y || edges.size() >= max_edges) return;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
      return;
    edges.push_back({a.x, a.y, b.x, b.y});
    bounds.min_x = std::fmin(bounds.min_x, std::fmin(a.x, b.x));
    bounds.min_y = std::fmin(bounds.min_y, std::fmin(a.y, b.y));
    bounds.max_x = std::fmax(bounds.max_x, std::fmax(a.x, b.x));
    bounds.max_y = std::fmax(bounds.max_y, std::fmax(a.y, b.y));
  };
  for (size_t i = 0; i + 1 < pts.size(); ++i) add(pts[i], pts[i + 1]);
  // The ring is closed even for an open subpath; when both ends coincide, `add` drops the edge for
  // its equal y values.
  add(pts.back(), pts.front());
  if (!polygons || edges.size() >= max_edges) return;
  uint64_t start = polygons->points.size();
  polygons->points.insert(polygons->points.end(), pts.begin(), pts.end());
  polygons->subpaths.push_back({start, polygons->points.size(), true});
}

}  // namespace svg::raster
