// Back-to-front order of planes in one 3D space: a plane test between every
// two overlapping quads gives the pairs that must paint in one order, and a
// topological walk that takes the earliest free quad in list order keeps
// tree order wherever depth does not decide.
#include "layout/depth_order.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace layout {

namespace {

constexpr size_t kMaxSorted = 512;
// A corner this close to a plane (in CSS px) lies on it.
constexpr double kOnPlane = 1e-3;

struct Plane {
  Point3 normal;  // unit length, its z toward the viewer; zero when none
  Point3 point;
};

// The plane of a quad by Newell's method (any three of four corners may lie
// on a line), facing the viewer; no normal for a quad seen edge-on or
// shrunk to a line.
Plane plane_of(const SeenQuad& q) {
  Plane p;
  Point3 n;
  for (size_t i = 0; i < 4; ++i) {
    const Point3& a = q.corners[i];
    const Point3& b = q.corners[(i + 1) % 4];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
    p.point.x += a.x / 4, p.point.y += a.y / 4, p.point.z += a.z / 4;
  }
  double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 1e-9) || !std::isfinite(length)) return p;
  n.x /= length, n.y /= length, n.z /= length;
  if (std::fabs(n.z) < 1e-6) return p;
  if (n.z < 0) n.x = -n.x, n.y = -n.y, n.z = -n.z;
  p.normal = n;
  return p;
}

// +1 when the quad lies wholly in front of the plane (toward the viewer),
// -1 when wholly behind it, 0 when on it, across it or when the plane has
// no normal.
int side(const SeenQuad& q, const Plane& p) {
  const Point3& n = p.normal;
  if (n.x == 0 && n.y == 0 && n.z == 0) return 0;
  double lo = INFINITY, hi = -INFINITY;
  for (const Point3& c : q.corners) {
    double d = n.x * (c.x - p.point.x) + n.y * (c.y - p.point.y) + n.z * (c.z - p.point.z);
    lo = std::fmin(lo, d), hi = std::fmax(hi, d);
  }
  if (lo >= -kOnPlane && hi > kOnPlane) return 1;
  if (hi <= kOnPlane && lo < -kOnPlane) return -1;
  return 0;
}

struct Extent {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};

Extent extent_of(const SeenQuad& q) {
  Extent e;
  for (const Point3& c : q.corners) {
    e.x0 = std::fmin(e.x0, c.x), e.y0 = std::fmin(e.y0, c.y);
    e.x1 = std::fmax(e.x1, c.x), e.y1 = std::fmax(e.y1, c.y);
  }
  return e;
}

bool overlap(const Extent& a, const Extent& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

}  // namespace

SeenQuad seen_quad(const css::Matrix4& map, const Rect& rect) {
  SeenQuad q;
  const double xs[4] = {rect.x, rect.x + rect.w, rect.x + rect.w, rect.x};
  const double ys[4] = {rect.y, rect.y, rect.y + rect.h, rect.y + rect.h};
  const auto& m = map.m;
  bool seen = true;
  for (size_t i = 0; i < 4; ++i) {
    double v[4];
    for (int r = 0; r < 4; ++r) v[r] = m[r][0] * xs[i] + m[r][1] * ys[i] + m[r][3];
    seen = seen && v[3] > 0 && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    if (v[3] > 0) q.corners[i] = {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
  }
  q.seen = seen;
  return q;
}

std::vector<size_t> back_to_front(const std::vector<SeenQuad>& quads) {
  const size_t n = quads.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  if (n < 2 || n > kMaxSorted) return order;

  std::vector<Plane> planes(n);
  std::vector<Extent> extents(n);
  for (size_t i = 0; i < n; ++i) {
    if (!quads[i].seen) continue;
    planes[i] = plane_of(quads[i]);
    extents[i] = extent_of(quads[i]);
  }
  // after[i]: the quads that paint after i; blockers[j]: how many quads
  // not yet painted must paint before j.
  std::vector<std::vector<size_t>> after(n);
  std::vector<size_t> blockers(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!quads[i].seen) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (!quads[j].seen || !overlap(extents[i], extents[j])) continue;
      int j_of_i = side(quads[j], planes[i]), i_of_j = side(quads[i], planes[j]);
      bool i_first = j_of_i > 0 || i_of_j < 0, j_first = j_of_i < 0 || i_of_j > 0;
      if (i_first == j_first) continue;
      size_t first = i_first ? i : j, second = i_first ? j : i;
      after[first].push_back(second);
      ++blockers[second];
    }
  }
  std::set<size_t> free, left;
  for (size_t i = 0; i < n; ++i) (blockers[i] == 0 ? free : left).insert(i);
  order.clear();
  while (order.size() < n) {
    size_t next;
    if (!free.empty()) {
      next = *free.begin();
      free.erase(free.begin());
    } else {
      // A cycle: the earliest quad left breaks it.
      next = *left.begin();
      left.erase(left.begin());
    }
    order.push_back(next);
    for (size_t k : after[next]) {
      if (blockers[k] == 0) continue;
      if (--blockers[k] == 0 && left.erase(k)) free.insert(k);
    }
    blockers[next] = 0;
  }
  return order;
}

bool starts_preserved_space(const LayoutBox& box) {
  return box.style->transform_style == 1 && !box.children.empty() && has_transform(*box.style);
}

std::vector<PreservedPlane> preserved_planes(const LayoutBox& box, const css::Matrix4& map, float opacity,
                                             bool nest) {
  std::vector<PreservedPlane> planes;
  auto collect = [&](auto& self, const LayoutBox& b, const css::Matrix4& m, float o) -> void {
    planes.push_back({&b, m, o, true});
    const float inside = o * b.style->opacity;
    const SeenFrom seen = seen_from(*b.style, b.rect);
    for (const LayoutBox& c : b.children) {
      const css::ComputedStyle& cs = *c.style;
      css::Matrix4 cm = m * page_matrix4(cs, c.rect, seen);
      if (cs.backface_visibility == 1 && faces_away(cm)) continue;
      if (cs.transform_style == 1 && !c.children.empty() && nest) {
        self(self, c, cm, inside);
      } else {
        planes.push_back({&c, cm, inside, false});
      }
    }
  };
  collect(collect, box, map, opacity);
  return planes;
}

std::vector<size_t> planes_back_to_front(const std::vector<PreservedPlane>& planes) {
  std::vector<SeenQuad> quads;
  quads.reserve(planes.size());
  for (const PreservedPlane& p : planes) quads.push_back(seen_quad(p.map, p.box->rect));
  return back_to_front(quads);
}

}  // namespace layout
