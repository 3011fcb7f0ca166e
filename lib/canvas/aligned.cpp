#include "canvas/aligned.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace canvas {
namespace {

// Floats up to this size are whole when they have no fraction, and may lie
// far off any canvas: their columns and rows are clamped to the mask before
// they are used.
constexpr float kLargest = 16777216.0f;

// Shapes of more sides than this, or whose rows would take more steps (a
// side looked at, or a column summed, in a row worked out), go to the scan,
// which asks its caller now and then whether to go on.
constexpr size_t kMostSides = size_t(1) << 16;
constexpr uint64_t kMostSteps = uint64_t(1) << 24;

bool whole(float v) { return std::fabs(v) <= kLargest && v == std::floor(v); }

// A double the scan takes as it is, a whole float.
bool whole(double v) { return v == double(float(v)) && whole(float(v)); }

}  // namespace
}  // namespace canvas

namespace canvas::raster {

namespace {

// A vertical side covering the rows top..bottom - 1: the winding right of x
// changes by dir there.
struct Side {
  int32_t x, top, bottom;
  int dir;
};

// The shape's vertical sides, and the bounds of all its edges (horizontal
// ones widen it along x only, as in the scan); false for any edge that is
// not on the grid, or past kMostSides. Edges with a coordinate that is not
// finite are left out, as the scan leaves them.
bool aligned_sides(const std::vector<Polyline>& lines, std::vector<Side>& sides, float& min_x, float& max_x,
                   float& min_y, float& max_y) {
  for (const Polyline& l : lines) {
    const size_t n = l.points.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      const Point& p = l.points[i];
      const Point& q = l.points[i + 1 < n ? i + 1 : 0];
      const float gx = float(p.x), gy = float(p.y), hx = float(q.x), hy = float(q.y);
      if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(hx) || !std::isfinite(hy)) continue;
      if (!whole(gx) || !whole(gy) || !whole(hx) || !whole(hy)) return false;
      if (gy != hy && gx != hx) return false;
      min_x = std::min({min_x, gx, hx}), max_x = std::max({max_x, gx, hx});
      if (gy == hy) continue;
      min_y = std::min({min_y, gy, hy}), max_y = std::max({max_y, gy, hy});
      if (sides.size() == kMostSides) return false;
      sides.push_back(gy < hy ? Side{int32_t(gx), int32_t(gy), int32_t(hy), 1}
                              : Side{int32_t(gx), int32_t(hy), int32_t(gy), -1});
    }
  }
  return true;
}

// One row of coverage under the sides crossing it: the winding summed from
// the left, a side left of the mask counting from its first column.
void cover_row(const std::vector<const Side*>& active, FillRule rule, int32_t x0, int32_t width,
               std::vector<int>& turns, float* out) {
  turns.assign(size_t(width) + 1, 0);
  for (const Side* s : active) {
    if (s->x >= x0 + width) continue;
    turns[size_t(std::max(s->x - x0, 0))] += s->dir;
  }
  int winding = 0;
  for (int32_t c = 0; c < width; ++c) {
    winding += turns[size_t(c)];
    const bool inside = rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
    out[c] = inside ? 1.0f : 0.0f;
  }
}

int32_t clamp_to(double v, int32_t lo, int32_t hi) { return int32_t(std::clamp<double>(v, lo, hi)); }

// The mask's rows: the rows where sides start or end cut it into runs of
// rows under the same sides, each worked out once and copied down its run.
// False, leaving the mask half made, past kMostSteps.
bool cover_runs(std::vector<Side>& sides, FillRule rule, Mask& mask) {
  const int32_t width = mask.x1 - mask.x0;
  std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) { return a.top < b.top; });
  std::vector<int32_t> cuts{mask.y0, mask.y1};
  for (const Side& s : sides)
    for (int32_t y : {s.top, s.bottom})
      if (y > mask.y0 && y < mask.y1) cuts.push_back(y);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<const Side*> active;
  std::vector<int> turns;
  size_t next = 0;
  uint64_t steps = 0;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const int32_t y = cuts[k], end = cuts[k + 1];
    std::erase_if(active, [y](const Side* s) { return s->bottom <= y; });
    for (; next < sides.size() && sides[next].top <= y; ++next)
      if (sides[next].bottom > y) active.push_back(&sides[next]);
    if ((steps += active.size() + size_t(width)) > kMostSteps) return false;
    float* first = mask.values.data() + size_t(y - mask.y0) * size_t(width);
    cover_row(active, rule, mask.x0, width, turns, first);
    for (int32_t row = y + 1; row < end; ++row)
      std::memcpy(first + size_t(row - y) * size_t(width), first, sizeof(float) * size_t(width));
  }
  return true;
}

}  // namespace

std::optional<Mask> aligned_mask(const std::vector<Polyline>& lines, FillRule rule, IRect bounds,
                                 std::vector<float>* storage) {
  if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1) return Mask{};
  try {
    std::vector<Side> sides;
    float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    if (!aligned_sides(lines, sides, min_x, max_x, min_y, max_y)) return std::nullopt;
    if (sides.empty()) return Mask{};
    Mask mask;
    mask.x0 = clamp_to(std::floor(min_x), bounds.x0, bounds.x1), mask.y0 = clamp_to(std::floor(min_y), bounds.y0, bounds.y1);
    mask.x1 = clamp_to(std::ceil(max_x), bounds.x0, bounds.x1), mask.y1 = clamp_to(std::ceil(max_y), bounds.y0, bounds.y1);
    if (mask.empty()) return Mask{};
    if (storage) mask.values = std::move(*storage);
    mask.values.assign(size_t(mask.x1 - mask.x0) * size_t(mask.y1 - mask.y0), 0.0f);
    if (!cover_runs(sides, rule, mask)) return std::nullopt;
    return mask;
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // the scan meets the same shortage and answers for it
  }
}

Mask coverage(const std::vector<Polyline>& lines, FillRule rule, IRect bounds, const KeepGoing& keep_going,
              std::vector<float>* storage, std::vector<Mask::Span>* span_storage, bool leave_unwritten) {
  std::optional<Mask> aligned = aligned_mask(lines, rule, bounds, storage);
  if (aligned) return std::move(*aligned);
  Placement place;
  place.storage = storage, place.span_storage = span_storage, place.leave_unwritten = leave_unwritten && storage;
  return rasterize(lines, rule, bounds, place, keep_going);
}

}  // namespace canvas::raster

namespace canvas {

namespace {

// A segment's direction along the axes: 0 +x, 1 +y, 2 −x, 3 −y; −1 for a
// sloped or empty one.
int heading(Point a, Point b) {
  if (a.y == b.y && a.x != b.x) return a.x < b.x ? 0 : 2;
  if (a.x == b.x && a.y != b.y) return a.y < b.y ? 1 : 3;
  return -1;
}

// The rectangles of one subpath's segments, appended to `out`; false when
// the subpath takes the stroker. `half` is the half line width along x and
// along y in device pixels.
bool subpath_rects(const DrawState& s, const std::vector<Point>& pts, bool closed, Point half,
                   std::vector<Polyline>& out) {
  if (pts.size() < 2) return true;  // a lone point draws nothing
  std::vector<Point> ends(pts);
  if (closed) ends.push_back(pts.front());
  const size_t n = ends.size() - 1;
  std::vector<int> heads(n);
  for (size_t i = 0; i < n; ++i)
    if ((heads[i] = heading(ends[i], ends[i + 1])) < 0) return false;
  const bool miter = s.line_join == LineJoin::Miter && s.miter_limit >= 1.5;  // above √2, the right angle's
  const bool square = s.line_cap == LineCap::Square;
  if (!closed && s.line_cap == LineCap::Round) return false;
  // A segment's length, and the half width along its own axis: a segment
  // at a corner reaches that far over it, and the other segment's reach
  // over its side of the corner stays within this one only when this one
  // is at least that long.
  auto length = [&](size_t i) { return std::fabs(heads[i] % 2 ? ends[i + 1].y - ends[i].y : ends[i + 1].x - ends[i].x); };
  auto grow = [&](size_t i) { return heads[i] % 2 ? half.y : half.x; };
  // Whether segment i reaches past the point it shares with segment j:
  // over the corner, or not at all going straight on; nothing for a turn
  // back or a corner the rectangles do not draw as the stroker does.
  auto reach = [&](size_t i, size_t j) -> std::optional<bool> {
    if (heads[i] == heads[j]) return false;
    if ((heads[i] ^ heads[j]) == 2 || !miter) return std::nullopt;
    if (length(i) < grow(i) || length(j) < grow(j)) return std::nullopt;
    return true;
  };
  for (size_t i = 0; i < n; ++i) {
    const int head = heads[i];
    const std::optional<bool> before = !closed && i == 0 ? std::optional<bool>(square) : reach(i, (i + n - 1) % n);
    const std::optional<bool> after = !closed && i + 1 == n ? std::optional<bool>(square) : reach(i, (i + 1) % n);
    if (!before || !after) return false;
    const bool along_x = head % 2 == 0;
    const double side = along_x ? half.y : half.x;
    const Point a = ends[i], b = ends[i + 1];
    double lo = along_x ? std::min(a.x, b.x) : std::min(a.y, b.y), hi = along_x ? std::max(a.x, b.x) : std::max(a.y, b.y);
    const bool forward = head < 2;
    lo -= (forward ? *before : *after) ? grow(i) : 0;
    hi += (forward ? *after : *before) ? grow(i) : 0;
    const double mid = along_x ? a.y : a.x;
    const double x0 = along_x ? lo : mid - side, x1 = along_x ? hi : mid + side;
    const double y0 = along_x ? mid - side : lo, y1 = along_x ? mid + side : hi;
    for (double v : {x0, x1, y0, y1})
      if (!whole(v)) return false;
    Polyline r;
    r.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    r.closed = r.has_segments = true;
    out.push_back(std::move(r));
  }
  return true;
}

}  // namespace

std::optional<std::vector<Polyline>> aligned_stroke(const DrawState& s, const Path& path) {
  const Matrix& m = s.matrix;
  auto scale = [](double v) { return v == 1 || v == 2 || v == 4; };
  if (m.b != 0 || m.c != 0 || !scale(m.a) || !scale(m.d) || !whole(m.e) || !whole(m.f)) return std::nullopt;
  if (!s.dash.empty()) return std::nullopt;
  const Point half{s.line_width / 2 * m.a, s.line_width / 2 * m.d};
  std::vector<Polyline> out;
  std::vector<Point> pts;
  bool closed = false;
  for (const PathCmd& c : path.commands) {
    switch (c.tag) {
      case PathCmd::MoveTo:
        if (!subpath_rects(s, pts, closed, half, out)) return std::nullopt;
        pts = {c.p[0]}, closed = false;
        break;
      case PathCmd::LineTo:
        // A sloped or empty segment takes the stroker: known at once, before
        // the subpath's rectangles are made.
        if (pts.empty() || closed || heading(pts.back(), c.p[0]) < 0) return std::nullopt;
        pts.push_back(c.p[0]);
        break;
      case PathCmd::Close:
        closed = true;
        break;
      default:
        return std::nullopt;  // curves
    }
  }
  if (!subpath_rects(s, pts, closed, half, out)) return std::nullopt;
  return out;
}

}  // namespace canvas
