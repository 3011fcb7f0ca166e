#include "canvas/raster.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace canvas {

namespace {

double dist(Point a, Point b, Point c) {  // |a − 2b + c|
  return std::hypot(a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y);
}

int segment_count(double v) {
  double n = std::ceil(v);
  if (!std::isfinite(n) || n <= 0) return 1;
  return int(std::min(n, 1000.0));
}

// Sorts v from `from` to its end.
template <typename T, typename Less>
void sort_small(std::vector<T>& v, typename std::vector<T>::iterator from, Less less) {
  if (v.end() - from > 20) return std::sort(from, v.end(), less);
  for (auto i = from + (from != v.end()); i < v.end(); ++i)
    for (auto j = i; j > from && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
}

template <typename T, typename Less>
void sort_small(std::vector<T>& v, Less less) {
  sort_small(v, v.begin(), less);
}

}  // namespace

std::vector<Polyline> flatten(const std::vector<PathCmd>& commands, double tolerance) {
  tolerance = std::max(tolerance, 1e-4);
  std::vector<Polyline> out;
  Polyline line;
  Point cur{0, 0};
  auto finish = [&](bool closed) {
    if (line.points.empty()) return;
    line.closed = closed;
    out.push_back(std::move(line));
    line = Polyline{};
  };
  auto begin_segment = [&] {
    if (line.points.empty()) line.points.push_back(cur);
    line.has_segments = true;
  };
  for (const PathCmd& c : commands) {
    switch (c.tag) {
      case PathCmd::MoveTo:
        finish(false);
        line.points.push_back(c.p[0]);
        cur = c.p[0];
        break;
      case PathCmd::LineTo:
        begin_segment();
        line.points.push_back(c.p[0]);
        cur = c.p[0];
        break;
      case PathCmd::QuadTo: {
        begin_segment();
        Point p0 = cur, k = c.p[0], p = c.p[1];
        int n = segment_count(std::sqrt(dist(p0, k, p) * 0.25 / tolerance));
        for (int j = 1; j <= n; ++j) {
          double t = double(j) / n, u = 1 - t;
          line.points.push_back({u * u * p0.x + 2 * u * t * k.x + t * t * p.x,
                                 u * u * p0.y + 2 * u * t * k.y + t * t * p.y});
        }
        cur = p;
        break;
      }
      case PathCmd::CubicTo: {
        begin_segment();
        Point p0 = cur, c1 = c.p[0], c2 = c.p[1], p = c.p[2];
        double d = std::max(dist(p0, c1, c2), dist(c1, c2, p));
        int n = segment_count(std::sqrt(d * 0.75 / tolerance));
        for (int j = 1; j <= n; ++j) {
          double t = double(j) / n, u = 1 - t;
          double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
          line.points.push_back({w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p.x,
                                 w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p.y});
        }
        cur = p;
        break;
      }
      case PathCmd::Close:
        if (line.points.empty()) break;
        cur = line.points.front();
        finish(true);
        break;
    }
  }
  finish(false);
  return out;
}

bool polylines_contain(const std::vector<Polyline>& lines, double x, double y, FillRule rule) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  int winding = 0;
  for (const Polyline& l : lines) {
    size_t n = l.points.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      Point g = l.points[i], h = l.points[(i + 1) % n];
      double cross_l = (y - g.y) * (h.x - g.x), cross_r = (x - g.x) * (h.y - g.y);
      if (g.y <= y && y < h.y && cross_l > cross_r) ++winding;
      if (h.y <= y && y < g.y && cross_l < cross_r) --winding;
    }
  }
  return rule == FillRule::EvenOdd ? (winding & 1) != 0 : winding != 0;
}

namespace raster {

namespace {

// How much scan work (crossings and active edges looked at) passes between two
// questions to the caller whether to keep going.
constexpr uint64_t kWorkBetweenChecks = uint64_t(1) << 22;

struct Edge {
  float x_top, y_top, y_bottom, slope;
  int dir;
};

// Where the edge crosses the sub-scanline at t: its top itself where it
// starts, also for an edge so flat that its slope is infinite.
float crossing_x(const Edge& e, float t) {
  const float down = t - e.y_top;
  return down == 0 ? e.x_top : e.x_top + down * e.slope;
}

// An edge crossing the sub-scanline at hand, held by value, with where it
// crosses it: the scan walks these in order without reaching back into the
// edge list.
struct Active {
  Edge edge;
  float x;
};

// Edges wholly to one side of the bounds cost nothing per row: one wholly
// left only adds its direction to the winding every sample of its rows starts
// with, and one wholly right only says that a span reaching it runs to the
// right end. The margin keeps every folded edge's crossings (as computed in
// floats) beyond the bounds, so the coverage is the same as with the edge.
class OutsideEdges {
 public:
  explicit OutsideEdges(IRect bounds) : bounds_(bounds) {}

  // Takes the edge when it lies wholly left or right of the bounds.
  bool fold(float gx, float hx, float y_top, float y_bottom, float slope, int dir) {
    const double lo = std::min(gx, hx), hi = std::max(gx, hx);
    const double margin = 1 + 1e-5 * (std::fabs(lo) + std::fabs(hi));
    if (!std::isfinite(slope) || std::fabs(double(slope)) * (double(y_bottom) - y_top) > 1e30 || margin > 1e25)
      return false;
    const bool left = hi < bounds_.x0 - margin, right = lo > bounds_.x1 + margin;
    if (!left && !right) return false;
    if (winding_.empty()) {
      const size_t samples = size_t(bounds_.y1 - bounds_.y0) * 16 + 1;
      winding_.assign(samples, 0), right_.assign(samples, 0);
    }
    // The samples of row y lie at y + (k + 0.5) / 16; an edge crosses those
    // from its top (included) to its bottom (excluded).
    const double first = 16.0 * bounds_.y0, count = double(winding_.size() - 1);
    auto sample = [&](float y) { return size_t(std::clamp(std::ceil(16.0 * y - 0.5) - first, 0.0, count)); };
    const size_t s0 = sample(y_top), s1 = sample(y_bottom);
    if (s0 >= s1) return true;
    std::vector<int32_t>& diff = left ? winding_ : right_;
    const int32_t step = left ? dir : 1;
    diff[s0] += step, diff[s1] -= step;
    return true;
  }

  bool any() const { return !winding_.empty(); }

  // Running sums: the folded winding and right-hand crossing count per sample.
  void finish() {
    for (size_t i = 1; i < winding_.size(); ++i) winding_[i] += winding_[i - 1], right_[i] += right_[i - 1];
  }
  int32_t winding(int32_t y, int k) const { return any() ? winding_[index(y, k)] : 0; }
  bool right(int32_t y, int k) const { return any() && right_[index(y, k)] > 0; }
  // Whether a row has folded crossings in any of its samples.
  bool row(int32_t y) const {
    if (!any()) return false;
    for (int k = 0; k < 16; ++k)
      if (winding_[index(y, k)] != 0 || right_[index(y, k)] != 0) return true;
    return false;
  }

 private:
  size_t index(int32_t y, int k) const { return size_t(y - bounds_.y0) * 16 + size_t(k); }
  IRect bounds_;
  std::vector<int32_t> winding_, right_;
};

// Puts crossings that are almost in order into order: a short insertion sort,
// which gives way to a full sort once the crossings turn out to be far from
// it (edges that cross each other between two sub-scanlines), so that many
// crossing edges cost n log n, not n².
template <typename T, typename Less>
[[gnu::always_inline]] inline void sort_nearly_sorted(typename std::vector<T>::iterator from,
                                                      typename std::vector<T>::iterator to, Less less) {
  size_t budget = 8 * size_t(to - from) + 64;
  for (auto i = from + (from != to); i < to; ++i)
    for (auto j = i; j > from && less(*j, *(j - 1)); --j) {
      if (budget-- == 0) return std::sort(from, to, less);
      std::iter_swap(j, j - 1);
    }
}

// The winding along one sub-scanline crossed by far more edges than it has
// pixels, kept as changes at 1/256 pixel: crossings are added in any order and
// the coverage comes out in one sweep, without sorting them.
class DenseScan {
 public:
  static constexpr int kSteps = 256;  // places per pixel
  // Whether `crossings` crossings of a row of `width` pixels are better placed than sorted.
  static bool worth(size_t crossings, int32_t width) { return crossings >= std::max<size_t>(4096, 16 * size_t(width)); }

  void add(float x, int dir, int32_t x0, int32_t width) {
    if (changes_.empty()) changes_.assign(size_t(width) * kSteps + 1, 0);
    const double at = (double(x) - x0) * kSteps;  // left of the row goes to its start
    changes_[size_t(at > 0 ? std::min(at, double(width) * kSteps) : 0.0)] += dir;
  }

  // Adds the covered share of each pixel, over 16 sub-scanlines, to `add(x, value)`.
  template <typename Inside, typename Add>
  void sweep(int32_t base, int32_t width, Inside inside, Add add) {
    int32_t sum = base;
    for (int32_t x = 0; x < width; ++x) {
      int covered = 0;
      int32_t* steps = &changes_[size_t(x) * kSteps];
      for (int i = 0; i < kSteps; ++i) {
        sum += steps[i];
        steps[i] = 0;
        covered += inside(sum);
      }
      if (covered) add(x, float(covered) / (kSteps * 16));
    }
    changes_[size_t(width) * kSteps] = 0;
  }

 private:
  std::vector<int32_t> changes_;
};

}  // namespace

Mask rasterize(const std::vector<Polyline>& lines, FillRule rule, IRect bounds, const Placement& place,
               const KeepGoing& keep_going) {
  if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1) return Mask{};
  std::vector<Edge> edges;
  OutsideEdges outside(bounds);
  size_t sloped = 0;
  float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  try {
    for (const Polyline& l : lines) {
      size_t n = l.points.size();
      if (n < 2) continue;
      for (size_t i = 0; i < n; ++i) {
        Point g = l.points[i], h = l.points[(i + 1) % n];
        g.x += place.offset.x, g.y += place.offset.y, h.x += place.offset.x, h.y += place.offset.y;
        float gx = float(g.x), gy = float(g.y), hx = float(h.x), hy = float(h.y);
        if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(hx) || !std::isfinite(hy))
          continue;
        min_x = std::min({min_x, gx, hx}), max_x = std::max({max_x, gx, hx});
        if (gy == hy) continue;
        min_y = std::min({min_y, gy, hy}), max_y = std::max({max_y, gy, hy});
        ++sloped;
        Edge e = gy < hy ? Edge{gx, gy, hy, 0, 1} : Edge{hx, hy, gy, 0, -1};
        e.slope = (hx - gx) / (hy - gy);
        // Rows above or below the bounds are never scanned.
        if (e.y_bottom <= float(bounds.y0) || e.y_top >= float(bounds.y1)) continue;
        if (outside.fold(gx, hx, e.y_top, e.y_bottom, e.slope, e.dir)) continue;
        edges.push_back(e);
      }
    }
  } catch (const std::bad_alloc&) {
    return Mask{};  // no memory for the edges: the shape covers nothing
  }
  if (sloped == 0) return Mask{};
  outside.finish();
  auto clamp = [](double v, int32_t lo, int32_t hi) {
    return int32_t(std::clamp<double>(v, lo, hi));
  };
  // The scanned pixels, and the mask around them: grown by the pad, cut to the window.
  IRect core{clamp(std::floor(min_x), bounds.x0, bounds.x1), clamp(std::floor(min_y), bounds.y0, bounds.y1),
             clamp(std::ceil(max_x), bounds.x0, bounds.x1), clamp(std::ceil(max_y), bounds.y0, bounds.y1)};
  if (core.x0 >= core.x1 || core.y0 >= core.y1) return Mask{};
  const IRect& win = place.window;
  Mask mask;
  mask.x0 = clamp(double(core.x0) - place.pad, win.x0, win.x1);
  mask.y0 = clamp(double(core.y0) - place.pad, win.y0, win.y1);
  mask.x1 = clamp(double(core.x1) + place.pad, win.x0, win.x1);
  mask.y1 = clamp(double(core.y1) + place.pad, win.y0, win.y1);
  if (mask.empty()) return Mask{};
  const int32_t width = core.x1 - core.x0;
  try {
    mask.values.assign(size_t(mask.x1 - mask.x0) * size_t(mask.y1 - mask.y0), 0.0f);
  } catch (const std::bad_alloc&) {
    return Mask{};  // no memory for the coverage: the shape covers nothing
  }
  sort_small(edges, [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });

  std::vector<float> acc(size_t(width) + 2, 0.0f);
  int lo = INT32_MAX, hi = -1;
  auto span = [&](float from, float to) __attribute__((always_inline)) {
    float f = std::clamp(from - float(core.x0), 0.0f, float(width));
    float e = std::clamp(to - float(core.x0), 0.0f, float(width));
    if (!(f < e)) return;
    int fi = int(f), ei = int(e);
    float ff = f - float(fi), ef = e - float(ei);
    acc[fi] += (1 - ff) / 16, acc[fi + 1] += ff / 16;
    acc[ei] -= (1 - ef) / 16, acc[ei + 1] -= ef / 16;
    lo = std::min(lo, fi), hi = std::max(hi, ei + 1);
  };
  auto inside = [rule](int sum) { return rule == FillRule::EvenOdd ? (sum & 1) != 0 : sum != 0; };
  // The active edges are those that cross the current sub-scanline: an edge
  // joins at the first one it reaches, in the order of the tops, and leaves
  // after its last, so the work is that of the edges and their crossings,
  // whatever the number of edges in a row. They are kept in the order of
  // their last crossings, so the crossings of the next sub-scanline arrive
  // almost sorted.
  std::vector<Active> active, merged;
  DenseScan dense;
  size_t next = 0;
  uint64_t check_at = kWorkBetweenChecks;
  for (int32_t y = core.y0; y < core.y1; ++y) {
    if (keep_going && mask.crossings + mask.visits >= check_at) {
      check_at = mask.crossings + mask.visits + kWorkBetweenChecks;
      if (!keep_going()) return Mask{.cut = true};
    }
    std::erase_if(active, [&](const Active& a) { return a.edge.y_bottom <= float(y); });
    const bool folded = outside.row(y);
    if (active.empty() && !folded && (next == edges.size() || !(edges[next].y_top < float(y + 1)))) {
      if (next == edges.size() && !outside.any()) break;
      continue;
    }
    if (y < mask.y0 || y >= mask.y1) continue;  // outside the window
    lo = INT32_MAX, hi = -1;
    for (int k = 0; k < 16; ++k) {
      float t = float(y) + (float(k) + 0.5f) / 16.0f;
      const size_t staying = active.size();
      while (next < edges.size() && edges[next].y_top <= t) active.push_back({edges[next++], 0});
      const int32_t base = outside.winding(y, k);
      if (DenseScan::worth(active.size(), width)) {
        mask.visits += active.size();
        std::erase_if(active, [&](const Active& a) {
          if (!(t < a.edge.y_bottom)) return true;
          dense.add(crossing_x(a.edge, t), a.edge.dir, core.x0, width);
          return false;
        });
        mask.crossings += active.size();
        // Edges folded to the right lie beyond the row and change no winding in it.
        dense.sweep(base, width, inside, [&](int32_t x, float v) {
          acc[size_t(x)] += v, acc[size_t(x) + 1] -= v;
          lo = std::min(lo, int(x)), hi = std::max(hi, int(x) + 1);
        });
        continue;
      }
      // Edges past their bottom leave; the others get their crossings.
      size_t kept = 0, live = 0;  // kept: crossings of the edges that were already active
      for (size_t i = 0; i < active.size(); ++i) {
        Active a = active[i];
        if (!(t < a.edge.y_bottom)) continue;
        a.x = crossing_x(a.edge, t);
        active[live++] = a;
        if (i < staying) ++kept;
      }
      mask.visits += active.size();
      active.resize(live);
      mask.crossings += live;
      // The edges that stay arrive almost sorted; those joining are sorted
      // apart and merged in, after the staying ones they tie with.
      uint64_t ordered = 0;
      auto by_x = [&ordered](const Active& a, const Active& b) { return ++ordered, a.x < b.x; };
      sort_nearly_sorted<Active>(active.begin(), active.begin() + ptrdiff_t(kept), by_x);
      if (kept < active.size()) {
        const auto middle = active.begin() + ptrdiff_t(kept);
        sort_small(active, middle, by_x);
        merged.resize(active.size());
        std::merge(active.begin(), middle, middle, active.end(), merged.begin(), by_x);
        active.swap(merged);
      }
      mask.ordered += ordered;
      const std::vector<Active>& crossings = active;
      const bool right = outside.right(y, k);
      if (crossings.size() < 2 && base == 0 && !right) continue;
      // The winding starts with the folded left edges' and ends, where a
      // folded right edge lies beyond the last crossing, at the right end.
      // Crossings that leave the winding inside (shapes that overlap) do not
      // break the span.
      int sum = base;
      bool in = inside(sum);
      float from = -INFINITY;
      for (const Active& c : crossings) {
        sum += c.edge.dir;
        if (inside(sum) == in) continue;
        if (in) span(from, c.x);
        in = !in, from = c.x;
      }
      if (right && in) span(from, INFINITY);
    }
    if (hi < 0) continue;
    // Column x of the scan is pixel core.x0 + x, stored when within the mask.
    float* row = &mask.values[size_t(y - mask.y0) * size_t(mask.x1 - mask.x0)];
    const int first = mask.x0 - core.x0, last = mask.x1 - core.x0;
    float total = 0;
    int end = std::min(hi + 2, width + 2);
    for (int x = lo; x < end; ++x) {
      total += acc[x];
      acc[x] = 0;
      if (x < width && x >= first && x < last) row[x - first] = std::clamp(total, 0.0f, 1.0f);
    }
  }
  return mask;
}

}  // namespace raster
}  // namespace canvas
