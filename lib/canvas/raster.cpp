#include "canvas/raster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <tuple>
#include <utility>

#include <sched.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/thread.h"

namespace canvas {

namespace {

int segment_count(double v) {
  double n = std::ceil(v);
  if (!std::isfinite(n) || n <= 0) return 1;
  return int(std::min(n, 1000.0));
}

// a − 2b + c, the second difference of three control points.
Point bend(Point a, Point b, Point c) { return {a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y}; }

// The pieces of a curve: segment_count(std::sqrt(d * factor / tolerance))
// for d the greater of the lengths of two second differences as std::hypot
// gives them. The square root of the sum of the squares is within a few
// units in the last place of that where the larger part of each lies
// between 1e-150 and 1e150 (no square overflows, and what a square loses
// below the least normal is far below the other's last place); the count
// comes from it where a relative error of 1e-9 either way, far past those
// few units, rounds up to the same whole number, and from hypot otherwise.
int curve_segments(Point d0, Point d1, double factor, double tolerance) {
  bool near = true;
  auto length = [&near](Point d) {
    const double larger = std::max(std::fabs(d.x), std::fabs(d.y));
    if (larger == 0) return 0.0;
    near = near && larger > 1e-150 && larger < 1e150;
    return std::sqrt(d.x * d.x + d.y * d.y);
  };
  const double v = std::sqrt(std::max(length(d0), length(d1)) * factor / tolerance);
  if (near && std::ceil(v * (1 - 1e-9)) == std::ceil(v * (1 + 1e-9))) return segment_count(v);
  return segment_count(std::sqrt(std::max(std::hypot(d0.x, d0.y), std::hypot(d1.x, d1.y)) * factor / tolerance));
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

void flatten_into(const std::vector<PathCmd>& commands, double tolerance, std::vector<Polyline>& out, Pace* pace) {
  tolerance = std::max(tolerance, 1e-4);
  size_t used = 0;       // the polylines finished
  bool started = false;  // whether out[used] is the one being made
  Point cur{0, 0};
  // The polyline being made, started empty (in the room of one made before)
  // when it is not yet; finishing it sets whether it is closed.
  auto line = [&]() -> Polyline& {
    if (!started) {
      if (used == out.size()) out.emplace_back();
      out[used].points.clear(), out[used].has_segments = false;
      started = true;
    }
    return out[used];
  };
  auto finish = [&](bool closed) {
    if (!started || out[used].points.empty()) return;
    out[used].closed = closed;
    ++used, started = false;
  };
  auto begin_segment = [&]() -> Polyline& {
    Polyline& l = line();
    if (l.points.empty()) l.points.push_back(cur);
    l.has_segments = true;
    return l;
  };
  // A curve counts its points to the pace, which stops the walk at the next command.
  for (const PathCmd& c : commands) {
    if (pace && !pace->go(1)) break;
    switch (c.tag) {
      case PathCmd::MoveTo:
        finish(false);
        line().points.push_back(c.p[0]);
        cur = c.p[0];
        break;
      case PathCmd::LineTo:
        begin_segment().points.push_back(c.p[0]);
        cur = c.p[0];
        break;
      case PathCmd::QuadTo: {
        Polyline& l = begin_segment();
        Point p0 = cur, k = c.p[0], p = c.p[1];
        const Point d = bend(p0, k, p);
        int n = curve_segments(d, d, 0.25, tolerance);
        if (pace) pace->go(uint64_t(n));
        for (int j = 1; j <= n; ++j) {
          double t = double(j) / n, u = 1 - t;
          l.points.push_back({u * u * p0.x + 2 * u * t * k.x + t * t * p.x,
                              u * u * p0.y + 2 * u * t * k.y + t * t * p.y});
        }
        cur = p;
        break;
      }
      case PathCmd::CubicTo: {
        Polyline& l = begin_segment();
        Point p0 = cur, c1 = c.p[0], c2 = c.p[1], p = c.p[2];
        int n = curve_segments(bend(p0, c1, c2), bend(c1, c2, p), 0.75, tolerance);
        if (pace) pace->go(uint64_t(n));
        for (int j = 1; j <= n; ++j) {
          double t = double(j) / n, u = 1 - t;
          double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
          l.points.push_back({w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p.x,
                              w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p.y});
        }
        cur = p;
        break;
      }
      case PathCmd::Close:
        if (!started || out[used].points.empty()) break;
        cur = out[used].points.front();
        finish(true);
        break;
    }
  }
  finish(false);
  out.resize(used);
}

std::vector<Polyline> flatten(const std::vector<PathCmd>& commands, double tolerance, Pace* pace) {
  std::vector<Polyline> out;
  flatten_into(commands, tolerance, out, pace);
  return out;
}

namespace {

constexpr size_t kPointsBetweenSteps = 4096;

// The winding the polyline, taken as closed, gives the point; false once the
// pace, when given, stops.
bool add_winding(const Polyline& l, double x, double y, int& winding, Pace* pace) {
  size_t n = l.points.size();
  if (n < 2) return true;
  for (size_t i = 0; i < n; ++i) {
    if (pace && i % kPointsBetweenSteps == 0 && !pace->go(std::min(n - i, kPointsBetweenSteps))) return false;
    Point g = l.points[i], h = l.points[(i + 1) % n];
    double cross_l = (y - g.y) * (h.x - g.x), cross_r = (x - g.x) * (h.y - g.y);
    if (g.y <= y && y < h.y && cross_l > cross_r) ++winding;
    if (h.y <= y && y < g.y && cross_l < cross_r) --winding;
  }
  return true;
}

bool inside_by(int winding, FillRule rule) { return rule == FillRule::EvenOdd ? (winding & 1) != 0 : winding != 0; }

}  // namespace

bool polylines_contain(const std::vector<Polyline>& lines, double x, double y, FillRule rule, Pace* pace) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  int winding = 0;
  for (const Polyline& l : lines)
    if (!add_winding(l, x, y, winding, pace)) return false;
  return inside_by(winding, rule);
}

void HitShape::find_boxes() {
  boxes.clear();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  all = {kInf, kInf, -kInf, -kInf, true};
  for (const Polyline& l : lines) {
    HitShape::Box b{kInf, kInf, -kInf, -kInf, true};
    for (Point p : l.points) {
      b.finite = b.finite && std::isfinite(p.x) && std::isfinite(p.y);
      b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    all.finite = all.finite && b.finite;
    all.x0 = std::min(all.x0, b.x0), all.y0 = std::min(all.y0, b.y0);
    all.x1 = std::max(all.x1, b.x1), all.y1 = std::max(all.y1, b.y1);
    boxes.push_back(b);
  }
}

bool hit_shape_contains(const HitShape& shape, double x, double y, FillRule rule, Pace* pace) {
  if (!std::isfinite(x) || !std::isfinite(y) || shape.all.rules_out(x, y)) return false;
  int winding = 0;
  for (size_t i = 0; i < shape.lines.size(); ++i)
    if (!shape.boxes[i].rules_out(x, y) && !add_winding(shape.lines[i], x, y, winding, pace)) return false;
  return inside_by(winding, rule);
}

namespace raster {

namespace {

std::atomic<bool> shortcuts = true;

// How much scan work (crossings and active edges looked at) passes between two
// questions to the caller whether to keep going.
constexpr uint64_t kWorkBetweenChecks = uint64_t(1) << 22;

// A scan of this many edges asks whether to go on before it sorts them.
constexpr size_t kEdgesAskedBeforeSorting = size_t(1) << 16;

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

// An edge crossing the sub-scanline at hand, with where it crosses it: its
// place in the edge list and its direction (the low bit, set for 1) in one
// word, so that putting the crossings in order moves eight bytes each and
// the walk along them needs no edge.
struct Active {
  float x;
  uint32_t at;
  static Active of(size_t i, const Edge& e) { return {0, uint32_t(i << 1 | (e.dir > 0))}; }
  size_t edge() const { return at >> 1; }
  int dir() const { return int(at & 1) * 2 - 1; }
};

// A scan keeps its edges' places in an Active: this many at most.
constexpr size_t kMostEdges = size_t(1) << 31;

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
    if (hi >= double(bounds_.x0) - 1 && lo <= double(bounds_.x1) + 1) return false;  // within the margin below
    const double margin = 1 + 1e-5 * (std::fabs(lo) + std::fabs(hi));
    if (!std::isfinite(slope) || std::fabs(double(slope)) * (double(y_bottom) - y_top) > 1e30 || margin > 1e25)
      return false;
    const bool left = hi < bounds_.x0 - margin, right = lo > bounds_.x1 + margin;
    if (!left && !right) return false;
    folded_ = true;
    // The samples of row y lie at y + (k + 0.5) / 16; an edge crosses those
    // from its top (included) to its bottom (excluded).
    const double first = 16.0 * bounds_.y0, count = 16.0 * (double(bounds_.y1) - bounds_.y0);
    auto sample = [&](float y) { return size_t(std::clamp(std::ceil(16.0 * y - 0.5) - first, 0.0, count)); };
    const size_t s0 = sample(y_top), s1 = sample(y_bottom);
    if (s0 >= s1) return true;
    cover(s0, s1);
    std::vector<int32_t>& diff = left ? winding_ : right_;
    const int32_t step = left ? dir : 1;
    diff[s0 - base_] += step, diff[s1 - base_] -= step;
    first_ = std::min(first_, s0), last_ = std::max(last_, s1);
    return true;
  }

  bool any() const { return folded_; }

  // Running sums: the folded winding and right-hand crossing count per
  // sample. They are 0 before the first change and from the last on (where
  // every edge's step has been taken back), so only the samples from the
  // one to the other are summed.
  void finish() {
    if (first_ >= last_) return;  // nothing folded
    for (size_t i = first_ + 1; i <= last_; ++i) {
      winding_[i - base_] += winding_[i - 1 - base_], right_[i - base_] += right_[i - 1 - base_];
    }
  }
  int32_t winding(int32_t y, int k) const { return winding_.empty() ? 0 : at(winding_, index(y, k)); }
  bool right(int32_t y, int k) const { return !right_.empty() && at(right_, index(y, k)) > 0; }
  // Whether a row has folded crossings in any of its samples.
  bool row(int32_t y) const {
    if (winding_.empty() || index(y, 15) < first_ || index(y, 0) >= last_) return false;
    for (int k = 0; k < 16; ++k)
      if (winding(y, k) != 0 || right(y, k)) return true;
    return false;
  }

 private:
  size_t index(int32_t y, int k) const { return size_t(y - bounds_.y0) * 16 + size_t(k); }
  int32_t at(const std::vector<int32_t>& sums, size_t i) const {
    return i < first_ || i >= last_ ? 0 : sums[i - base_];
  }
  // The sums are kept for the samples the folded edges reach, a thin
  // shape's own rather than the bounds' (from base_ on, grown to at least
  // twice their length when an edge reaches past them): samples s0..s1 are
  // then among them.
  void cover(size_t s0, size_t s1) {
    const size_t n = winding_.size(), end = base_ + n;
    if (n > 0 && base_ <= s0 && s1 < end) return;
    const size_t most = size_t(bounds_.y1 - bounds_.y0) * 16 + 1;
    size_t from = n == 0 ? s0 : std::min(base_, s0), to = n == 0 ? s1 + 1 : std::max(end, s1 + 1);
    if (n > 0 && to - from < 2 * n) {
      // Grown on the side the edge reached past, by the length kept so far.
      if (s0 < base_) from = base_ > n ? std::min(from, base_ - n) : 0;
      if (s1 >= end) to = std::max(to, std::min(most, end + n));
    }
    auto grown = [&](const std::vector<int32_t>& v) {
      std::vector<int32_t> out(to - from, 0);
      std::copy(v.begin(), v.end(), out.begin() + ptrdiff_t(base_ - from));
      return out;
    };
    winding_ = grown(winding_), right_ = grown(right_), base_ = from;
  }
  IRect bounds_;
  bool folded_ = false;
  std::vector<int32_t> winding_, right_;  // the sums from sample base_ on
  size_t base_ = 0;
  size_t first_ = SIZE_MAX, last_ = 0;  // the first and last samples changed
};

// Puts crossings that are almost in order into order: an insertion sort,
// which gives way to a full sort once it has made `budget` moves (edges that
// cross each other between two sub-scanlines), so that many crossing edges
// cost n log n, not n². It takes up v[from, to) at the element that was at
// i, now on its way down at j: those before j are in order, those after it
// up to i are larger than it.
template <typename T, typename Less>
void insertion_from(typename std::vector<T>::iterator from, typename std::vector<T>::iterator to,
                    typename std::vector<T>::iterator i, typename std::vector<T>::iterator j, size_t budget,
                    Less less) {
  for (;;) {
    for (; j > from && less(*j, *(j - 1)); --j) {
      if (budget-- == 0) return std::sort(from, to, less);
      std::iter_swap(j, j - 1);
    }
    if (++i >= to) return;
    j = i;
  }
}

// The first `staying` active edges, in the order of their last crossings:
// those past their bottom at t leave, the others get their crossings and are
// moved to the front in order, as insertion_from from the start with a budget
// of 8 moves each and 64 more would put them once all were worked out. Each
// is put in its place as it comes while the moves stay within the least
// budget the sort can have (that of the edges kept so far); past it, the
// rest get their crossings first and the sort is taken up where it was, with
// the budget for all of them. Gives the number kept.
template <typename Less>
[[gnu::always_inline]] inline size_t order_staying(std::vector<Active>& active, const std::vector<Edge>& edges,
                                                   size_t staying, float t, Less less) {
  size_t live = 0, moves = 0;
  for (size_t i = 0; i < staying; ++i) {
    Active a = active[i];
    const Edge& e = edges[a.edge()];
    if (!(t < e.y_bottom)) continue;
    a.x = crossing_x(e, t);
    size_t j = live++;
    for (; j > 0 && less(a, active[j - 1]); --j, ++moves) {
      if (moves == 8 * live + 64) {
        active[j] = a;
        const size_t at = live - 1;
        for (size_t k = i + 1; k < staying; ++k) {
          Active b = active[k];
          const Edge& f = edges[b.edge()];
          if (!(t < f.y_bottom)) continue;
          b.x = crossing_x(f, t);
          active[live++] = b;
        }
        const auto from = active.begin();
        insertion_from<Active>(from, from + ptrdiff_t(live), from + ptrdiff_t(at), from + ptrdiff_t(j),
                               8 * live + 64 - moves, less);
        return live;
      }
      active[j] = active[j - 1];
    }
    active[j] = a;
  }
  return live;
}

// order_staying in three steps, which give the same order with the same
// comparisons and moves: the crossings of the edges kept, moved to the
// front as they come; the run of them already in order, which the insertion
// would have taken with one comparison each and no move; and the insertion
// itself from the first one out of order on, with the moves order_staying
// counts and the full sort it gives way to past them. The comparisons of
// the run go straight to `ordered`, the others through `less`.
template <typename Less>
[[gnu::always_inline]] inline size_t order_staying_in_steps(std::vector<Active>& active, const std::vector<Edge>& edges,
                                                            size_t staying, float t, uint64_t& ordered, Less less) {
  Active* const list = active.data();
  const Edge* const edge = edges.data();
  size_t live = 0;
  // Each is written to the next place and kept there when it stays (no
  // branch to guess: the short edges of thin strokes leave often); one
  // that leaves is written over or cut off after.
  for (size_t i = 0; i < staying; ++i) {
    Active a = list[i];
    const Edge& e = edge[a.edge()];
    a.x = crossing_x(e, t);
    list[live] = a;
    live += t < e.y_bottom;
  }
  size_t first = 1;  // the first crossing out of order
  while (first < live && !(list[first].x < list[first - 1].x)) ++first;
  if (live > 1) ordered += first - 1;
  size_t moves = 0;
  for (size_t n = first; n < live; ++n) {
    const Active a = list[n];
    size_t j = n;
    for (; j > 0 && less(a, list[j - 1]); --j, ++moves) {
      if (moves == 8 * (n + 1) + 64) {
        list[j] = a;
        const auto from = active.begin();
        insertion_from<Active>(from, from + ptrdiff_t(live), from + ptrdiff_t(n), from + ptrdiff_t(j),
                               8 * live + 64 - moves, less);
        return live;
      }
      list[j] = list[j - 1];
    }
    list[j] = a;
  }
  return live;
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
    // Every crossing may have left before one was put in.
    if (changes_.empty()) changes_.assign(size_t(width) * kSteps + 1, 0);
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

struct Top {
  float y;
  uint32_t at;
};

// A buffer the thread keeps from one scan to the next while it stays small,
// so that scans of small shapes do not allocate their lists each time: it
// is taken empty (with its room) and given back after. A scan started while
// another on the same thread holds it takes a new one. `kWhich` tells apart
// the buffers of one element type.
template <typename T, int kWhich = 0>
class Kept {
 public:
  Kept() : v(std::move(home())) { v.clear(); }
  ~Kept() {
    if (v.capacity() * sizeof(T) <= kMostBytes) home() = std::move(v);
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  std::vector<T> v;

 private:
  static constexpr size_t kMostBytes = size_t(1) << 16;
  static std::vector<T>& home() {
    thread_local std::vector<T> kept;
    return kept;
  }
};

// Puts tops in order by the bits of their values, eleven at a time from the
// lowest (each round keeps the order of the one before for equal bits), in
// linear time; before each round after the first it asks whether to go on,
// and answers false when told to stop.
bool radix_sort(std::vector<Top>& tops, const KeepGoing& keep_going) {
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t(1) << kBits;
  // Floats as unsigned keys in the same order: negative ones turned over,
  // the sign bit set on the others.
  auto key = [](float y) {
    const uint32_t bits = std::bit_cast<uint32_t>(y);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
  };
  std::vector<Top> other(tops.size());
  for (int shift = 0; shift < 32; shift += kBits) {
    if (shift > 0 && keep_going && !keep_going()) return false;
    std::vector<size_t> start(kBuckets + 1, 0);
    for (const Top& t : tops) ++start[((key(t.y) >> shift) & (kBuckets - 1)) + 1];
    for (size_t b = 1; b <= kBuckets; ++b) start[b] += start[b - 1];
    for (const Top& t : tops) other[start[(key(t.y) >> shift) & (kBuckets - 1)]++] = t;
    tops.swap(other);
  }
  return true;
}

// Puts the edges in the order of their tops. A short list is sorted as
// sort_small sorts it; a longer one as tops with their places, which move
// faster than whole edges and come out in the same order (the sort does the
// same comparisons and moves either way), and then gathered. A list a scan
// asks about before sorting (kEdgesAskedBeforeSorting) is sorted by
// radix_sort instead, which keeps edges of equal tops in the order they
// came and asks whether to go on. False when told to stop.
bool sort_by_top(std::vector<Edge>& edges, const KeepGoing& keep_going) {
  auto by_top = [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; };
  if (edges.size() <= 20 || edges.size() > UINT32_MAX) return sort_small(edges, by_top), true;
  Kept<Top> kept_tops;
  Kept<Edge, 1> kept_sorted;
  std::vector<Top>& tops = kept_tops.v;
  std::vector<Edge>& sorted = kept_sorted.v;
  try {
    tops.resize(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) tops[i] = {edges[i].y_top, uint32_t(i)};
    if (edges.size() < kEdgesAskedBeforeSorting) {
      std::sort(tops.begin(), tops.end(), [](const Top& a, const Top& b) { return a.y < b.y; });
    } else if (!radix_sort(tops, keep_going)) {
      return false;
    }
    // Every place is written below: copied in as one block, faster than
    // clearing the room edge by edge.
    sorted.assign(edges.begin(), edges.end());
  } catch (const std::bad_alloc&) {
    return sort_small(edges, by_top), true;  // sorted in place, more slowly
  }
  for (size_t i = 0; i < tops.size(); ++i) sorted[i] = edges[tops[i].at];
  edges.swap(sorted);
  return true;
}

// Puts the crossings joining at one sub-scanline, v[from, end), in order,
// as a stable sort would: those that tie keep the order they came in. An
// outline's edges come in the order it runs, so those joining together
// lie in runs, rising along one side of a stroke and falling along the
// other (in reverse order a pair at a time would take n² steps): each run
// falling strictly (no ties within it) is turned round, and the runs are
// merged from the left, the left one first where two tie. Where the list
// is longer than a short sort takes and two crossings tie, it is sorted
// as sort_small sorts it instead, whose order of ties is its own. Up to
// kMostSortedByRuns crossings, whose copies fit on the stack.
constexpr size_t kMostSortedByRuns = 64;

template <typename Less>
[[gnu::noinline]] void sort_by_runs(std::vector<Active>& v, size_t from, Less less) {
  const size_t n = v.size() - from;
  Active* const a = v.data() + from;
  Active came[kMostSortedByRuns], buffer[kMostSortedByRuns];
  if (n > 20) std::copy(a, a + n, came);
  uint8_t ends[kMostSortedByRuns + 1];
  size_t runs = 0;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    if (j < n && less(a[j], a[j - 1])) {
      while (j + 1 < n && less(a[j + 1], a[j])) ++j;
      std::reverse(a + i, a + ++j);
    } else {
      while (j < n && !less(a[j], a[j - 1])) ++j;
    }
    ends[runs++] = uint8_t(j), i = j;
  }
  for (size_t r = 1; r < runs; ++r) {
    const size_t mid = ends[r - 1], end = ends[r];
    std::copy(a, a + mid, buffer);
    size_t i = 0, j = mid, w = 0;
    while (i < mid && j < end) a[w++] = less(a[j], buffer[i]) ? a[j++] : buffer[i++];
    while (i < mid) a[w++] = buffer[i++];
  }
  if (n <= 20) return;
  for (size_t i = 1; i < n; ++i)
    if (!less(a[i - 1], a[i])) {
      std::copy(came, came + n, a);
      return sort_small(v, v.begin() + ptrdiff_t(from), less);
    }
}

// Two or fewer (the usual case) and very many go straight to sort_small.
template <typename Less>
[[gnu::always_inline]] inline void sort_joining(std::vector<Active>& v, size_t from, Less less) {
  const size_t n = v.size() - from;
  if (n < 3 || n > kMostSortedByRuns) return sort_small(v, v.begin() + ptrdiff_t(from), less);
  sort_by_runs(v, from, less);
}

// Sub-scanline k of row y lies at y + kSubScanlineDown[k], as (k + 0.5) / 16 gives it.
constexpr auto kSubScanlineDown = [] {
  std::array<float, 16> v{};
  for (int k = 0; k < 16; ++k) v[size_t(k)] = (float(k) + 0.5f) / 16.0f;
  return v;
}();

// Whether sort_by_sample may take the scan of `n` edges over the rows of
// `core`: more edges than a short sort takes, too few for any sub-scanline
// of the core's width to be placed (no sub-scanline is crossed by more
// edges than there are), rows whose sub-scanlines' places are exact in
// floats, and not many more sub-scanlines than edges.
bool fit_to_sort_by_sample(size_t n, IRect core) {
  constexpr int32_t kExact = 1 << 18;
  if (n <= 20 || DenseScan::worth(n, core.x1 - core.x0) || core.y0 <= -kExact || core.y1 >= kExact) return false;
  return size_t(core.y1 - core.y0) * 16 <= 2 * n;
}

// Puts the edges in the order of the sub-scanline each joins the scan at
// (its first at or below its top, or the scan's first for those above it),
// by counting, in linear time: a sort by tops, whose order within one
// sub-scanline is not kept. That order only decides how edges joining
// together go into the active list while their crossings there tie: it
// is taken only when no two of them (but edges alike in every bit) cross
// their first sub-scanline at the same place or at NaN, so that sorting
// them by crossings puts them in one order whatever order they came in,
// and the scan takes the same steps on the same values as after a sort by
// tops. Edges that cross no sub-scanline are left out. For a scan of
// every row of `core` from its top (a window that cuts rows lets edges
// join below their first sub-scanline), with too few edges for any
// sub-scanline to be placed rather than sorted (a placed one keeps the
// list's order), and not many more sub-scanlines than edges. False,
// leaving the edges as they were, when it does not apply.
bool sort_by_sample(std::vector<Edge>& edges, IRect core) {
  const size_t n = edges.size();
  if (!fit_to_sort_by_sample(n, core)) return false;
  const size_t samples = size_t(core.y1 - core.y0) * 16;
  // Sub-scanline j of the scan lies at core.y0 + (j + 0.5) / 16; the first
  // at or below y is the least whole j at or above 16 (y - core.y0) - 0.5
  // (exact in doubles where it matters, between -1 and the count). Those
  // past the last (samples) never join.
  const double first = 16.0 * core.y0;
  Kept<uint32_t, 0> kept_start;
  Kept<uint32_t, 1> kept_joins;
  Kept<float, 1> kept_x;
  Kept<float, 2> kept_sorted_x;
  Kept<Edge, 1> kept_sorted;
  std::vector<uint32_t>&start = kept_start.v, &joins = kept_joins.v;
  std::vector<float>&xs = kept_x.v, &sorted_x = kept_sorted_x.v;
  std::vector<Edge>& sorted = kept_sorted.v;
  joins.resize(n), xs.resize(n);
  // Each sub-scanline's edges are counted as they are placed.
  start.resize(samples + 2);  // taken empty: all 0
  for (size_t i = 0; i < n; ++i) {
    const Edge& e = edges[i];
    const double v = std::clamp(16.0 * double(e.y_top) - 0.5 - first, -1.0, double(samples));
    const int64_t whole = int64_t(v);  // v rounded towards 0, then up
    const uint32_t j = uint32_t(std::max<int64_t>(whole + (double(whole) < v), 0));
    if (j == samples) {
      joins[i] = j, ++start[j + 1];
      continue;
    }
    // An edge that leaves at once, before a crossing is worked out (the
    // short pieces of thin strokes' joins, mostly), goes with those that
    // never join: all are left out below. Its place is worked out all the
    // same (no branch the processor would guess wrong half the time), and
    // ties with none, as it counts for no sub-scanline.
    const float t = float(core.y0 + int32_t(j / 16)) + kSubScanlineDown[j % 16];
    const uint32_t joined = t < e.y_bottom ? j : uint32_t(samples);
    joins[i] = joined, ++start[joined + 1];
    // Where it crosses the sub-scanline it joins at, −0 taken as +0 (which
    // ties with it).
    const float x = xs[i] = crossing_x(e, t) + 0.0f;
    if (std::isnan(x)) return false;  // ties with every crossing
  }
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  // Every place is written below: the edges are copied in (one block,
  // faster than clearing the room edge by edge) only to size the list.
  sorted.assign(edges.begin(), edges.end()), sorted_x.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t at = start[joins[i]]++;
    sorted[at] = edges[i], sorted_x[at] = xs[i];
  }
  // Two edges joining at one sub-scanline that cross it at one place end
  // the try, unless they are alike in every bit (a stroke's outline
  // running there and back the same way), when either order gives the
  // same list: the edges as they were are then sorted by their tops. Each
  // sub-scanline's edges now lie together (those of sub-scanline k end
  // where start[k] does), in the order they came.
  static_assert(sizeof(Edge) == 4 * sizeof(float) + sizeof(int), "edges are compared bit for bit");
  auto alike = [&](size_t a, size_t b) { return std::memcmp(&sorted[a], &sorted[b], sizeof(Edge)) == 0; };
  for (size_t k = 0, from = 0; k < samples; from = start[k++]) {
    const size_t to = start[k];
    if (to - from < 2) continue;
    if (to - from <= 8) {
      for (size_t a = from; a + 1 < to; ++a)
        for (size_t b = a + 1; b < to; ++b)
          if (sorted_x[a] == sorted_x[b] && !alike(a, b)) return false;
      continue;
    }
    // Many at once: in the order of their places, each tie of places
    // ends the try unless every edge there is alike the first (and so all
    // alike one another).
    Kept<uint32_t, 2> kept_order;
    std::vector<uint32_t>& order = kept_order.v;
    for (size_t a = from; a < to; ++a) order.push_back(uint32_t(a));
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return sorted_x[a] < sorted_x[b]; });
    for (size_t r = 0, head = 0; r < order.size(); ++r) {
      if (sorted_x[order[r]] != sorted_x[order[head]]) head = r;
      else if (!alike(order[r], order[head])) return false;
    }
  }
  // Those that never join or leave at once cross no sub-scanline: the scan
  // would let them go without a step that changes a winding, span or order.
  sorted.resize(start[samples - 1]);
  edges.swap(sorted);
  return true;
}

// The columns of a mask row a scan wrote, from..to (from its left end),
// kept in the mask's spans; the others it leaves for the mask's clearing
// after the scan (or found cleared before it).
using Written = Mask::Span;

// What a scan of rows reads and never changes, and the mask it writes: each
// band of rows writes its own rows and says which columns of each it wrote
// in `written` (one a mask row), which a mask cleared after the scan (see
// take_mask_memory) clears around and every mask keeps as its spans.
struct Scan {
  const std::vector<Edge>& edges;  // in the order they join (by their tops, or see sort_by_sample)
  const OutsideEdges& outside;
  IRect core;  // the scanned pixels
  FillRule rule;
  Mask& mask;
  Written* written;
  bool shortcuts;  // see set_shortcuts
};

// Rows y0..y1 of a scan, with the edges crossing the last sub-scanline above
// them in the order of those crossings, and the first edge not yet met.
struct Band {
  int32_t y0, y1;
  std::vector<Active> active;
  size_t next = 0;
  struct Work {
    uint64_t crossings = 0, visits = 0, ordered = 0;
    uint32_t bands = 1;
    bool cut = false;
  };
};

// A row of a scan that the rows below it may repeat: one under upright
// edges (of slope 0), none joining or leaving within it and none
// folded outside the bounds. Each crossing is then the edge's top x plus 0
// times a distance above 0: the same float at every sub-scanline of the row
// and of the rows below while the edge lasts. A row below under the same
// edges in the same order through all its sub-scanlines, with no edge
// joining, takes the same steps on the same values in the same order from
// the same cleared sums, so it gets the same coverage in the same columns
// (from..to of the mask row), counts the same work and leaves the active
// list as it was.
//
// Besides upright edges the row may have pairs of sloped edges on one line
// in opposite directions (the edge there and back that joins a stroked
// closed subpath's two sides), side by side in the list between upright
// ones, inside the shape under the nonzero rule: the winding before the pair
// and after its first edge are both not 0. The walk along the crossings
// then starts and ends no span at the pair, whatever its crossings (and a
// row with too many crossings to sort places both at one 1/256 pixel, where
// they cancel), so the spans are the upright edges' alone. A pair's
// crossings rise or fall steadily down the rows (floats keep the order of
// what they round), so a pair that lies between its neighbours at the first
// and the last sub-scanline of a row stays there throughout and the list
// keeps its order (the crossings the list holds are worked out afresh at
// every sub-scanline before they are compared).
struct Repeat {
  int32_t y = INT32_MIN;
  std::vector<uint32_t> taken;  // the edges as the active list has them
  struct Pair {
    size_t at;       // the first of the two in the active list
    float lo, hi;    // the crossings of the upright edges beside it
  };
  std::vector<Pair> pairs;
  size_t from = 0, to = 0;
  Band::Work work;  // what the row's scan counted

  void take(const std::vector<Edge>& edges, const std::vector<Active>& active, FillRule rule, int32_t row, size_t f,
            size_t t, const Band::Work& counted) {
    pairs.clear();
    int sum = 0;
    for (size_t i = 0; i < active.size(); ++i) {
      const Edge& e = edges[active[i].edge()];
      if (e.slope == 0) {
        sum += active[i].dir();
        continue;
      }
      if (rule != FillRule::NonZero || i + 1 == active.size()) return;
      const Edge& other = edges[active[i + 1].edge()];
      const int d = active[i].dir();
      if (other.x_top != e.x_top || other.y_top != e.y_top || other.slope != e.slope) return;
      if (active[i + 1].dir() != -d || sum == 0 || sum + d == 0) return;
      const bool upright_before = i == 0 || edges[active[i - 1].edge()].slope == 0;
      const bool upright_after = i + 2 == active.size() || edges[active[i + 2].edge()].slope == 0;
      if (!upright_before || !upright_after) return;
      pairs.push_back({i, i == 0 ? -INFINITY : edges[active[i - 1].edge()].x_top,
                       i + 2 == active.size() ? INFINITY : edges[active[i + 2].edge()].x_top});
      ++i;
    }
    taken.clear();
    for (const Active& a : active) taken.push_back(a.at);
    y = row, from = f, to = t, work = counted;
  }

  // Whether row `row` is the one after the row taken, under the same edges
  // through its last sub-scanline, with no edge joining before it and every
  // pair between its neighbours.
  bool holds(const std::vector<Edge>& edges, const std::vector<Active>& active, size_t next, int32_t row) const {
    if (y == INT32_MIN || row != y + 1 || active.size() != taken.size()) return false;
    const float first = float(row) + 0.5f / 16.0f, last = float(row) + 15.5f / 16.0f;
    for (size_t i = 0; i < active.size(); ++i)
      if (active[i].at != taken[i] || !(last < edges[active[i].edge()].y_bottom)) return false;
    for (const Pair& p : pairs) {
      const Edge& e = edges[active[p.at].edge()];
      for (float x : {crossing_x(e, first), crossing_x(e, last)})
        if (!(p.lo <= x && x <= p.hi)) return false;
    }
    return next == edges.size() || !(edges[next].y_top <= last);
  }
};

// The running sum of a row's coverage changes goes through the columns
// touched, acc[lo, end), clearing them, and is stored, clamped to 0..1, for
// columns from..to (at out[0] on). A sum that starts at +0 never becomes -0
// (only -0 plus -0 is -0), so adding a change of 0 leaves it as it is: the
// shortcut takes a run of four such columns at once.
void sum_row(float* acc, int lo, int from, int to, int end, float* out, bool shortcuts) {
  float total = 0;
  for (int x = lo; x < from; ++x) total += acc[x], acc[x] = 0;
  int x = from;
#if defined(__SSE2__)
  if (shortcuts) {
    // The clamped sum of the columns before, which a run of unchanged
    // columns takes as it is.
    const __m128 zero = _mm_setzero_ps();
    __m128 level = _mm_set1_ps(std::clamp(total, 0.0f, 1.0f));
    for (; x + 4 <= to; x += 4) {
      const __m128 changes = _mm_loadu_ps(acc + x);
      if (_mm_movemask_ps(_mm_cmpneq_ps(changes, zero)) == 0) {
        _mm_storeu_ps(out + (x - from), level);
        continue;
      }
      _mm_storeu_ps(acc + x, zero);
      // The four sums one after another, as the loop below takes them, and
      // their clamps in lanes (maxps and minps give std::clamp's results).
      const float t0 = total + _mm_cvtss_f32(changes);
      const float t1 = t0 + _mm_cvtss_f32(_mm_shuffle_ps(changes, changes, _MM_SHUFFLE(1, 1, 1, 1)));
      const float t2 = t1 + _mm_cvtss_f32(_mm_shuffle_ps(changes, changes, _MM_SHUFFLE(2, 2, 2, 2)));
      total = t2 + _mm_cvtss_f32(_mm_shuffle_ps(changes, changes, _MM_SHUFFLE(3, 3, 3, 3)));
      const __m128 sums = _mm_setr_ps(t0, t1, t2, total);
      const __m128 clamped = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(zero, sums));
      _mm_storeu_ps(out + (x - from), clamped);
      level = _mm_shuffle_ps(clamped, clamped, _MM_SHUFFLE(3, 3, 3, 3));
    }
  }
#endif
  for (; x < to; ++x) {
    total += acc[x], acc[x] = 0;
    out[x - from] = std::clamp(total, 0.0f, 1.0f);
  }
  for (x = to; x < end; ++x) total += acc[x], acc[x] = 0;
}

#if defined(__SSE2__)
// A part of a column over 16 as the lanes take it: times 2^-4, the same
// real number as the quotient, so it rounds to the same float (subnormal
// ones too), in a step that takes a fraction of a division's time.
constexpr float kSixteenth = 0x1p-4f;

// The span's steps (see scan_band_under) for its two ends at once, in the
// two low lanes of a vector, each lane taking the float steps one end
// takes alone: the clamp to the columns as maxps and minps take it
// (std::clamp's results), the columns and the parts; the four columns
// then take their parts one float at a time, in add_span's order.
[[gnu::always_inline]] inline void span_in_lanes(float from, float to, float origin, float right_end, float* changes,
                                                 int& lo, int& hi) {
  const __m128 v = _mm_sub_ps(_mm_unpacklo_ps(_mm_set_ss(from), _mm_set_ss(to)), _mm_set1_ps(origin));
  const __m128 f = _mm_min_ps(_mm_set1_ps(right_end), _mm_max_ps(_mm_setzero_ps(), v));
  if (!_mm_comilt_ss(f, _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)))) return;
  const __m128i whole = _mm_cvttps_epi32(f);
  const __m128 part = _mm_sub_ps(f, _mm_cvtepi32_ps(whole)), sixteenth = _mm_set1_ps(kSixteenth);
  const __m128 parts =
      _mm_unpacklo_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1), part), sixteenth), _mm_mul_ps(part, sixteenth));
  const int fi = _mm_cvtsi128_si32(whole), ei = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, _MM_SHUFFLE(1, 1, 1, 1)));
  // Not as pairs: a thin span's end lies in its start's column or the
  // next, and a load of two columns that overlaps only part of the store
  // of two before it waits for that store to reach the cache.
  alignas(16) float part_of[4];
  _mm_store_ps(part_of, parts);
  changes[fi] += part_of[0], changes[fi + 1] += part_of[1];
  changes[ei] -= part_of[2], changes[ei + 1] -= part_of[3];
  lo = std::min(lo, fi), hi = std::max(hi, ei + 1);
}
#endif

// The coverage changes of a span along one sub-scanline, from x = `from`
// to x = `to`, with the columns it touches widening lo..hi: a place as a
// column is std::clamp(x - origin, 0, right_end) in the steps it takes (the
// compares go straight to minss and maxss, with no branch), and each end
// gives its column and the next their parts of 1/16. The shortcut takes
// the same steps in lanes.
[[gnu::always_inline]] inline void add_span(float from, float to, float origin, float right_end, float* changes,
                                            int& lo, int& hi, bool shortcuts) {
#if defined(__SSE2__)
  if (shortcuts) return span_in_lanes(from, to, origin, right_end, changes, lo, hi);
#endif
  auto column = [origin, right_end](float x) __attribute__((always_inline)) {
    const float v = x - origin, low = v < 0.0f ? 0.0f : v;
    return right_end < low ? right_end : low;
  };
  const float f = column(from), e = column(to);
  if (!(f < e)) return;
  int fi = int(f), ei = int(e);
  float ff = f - float(fi), ef = e - float(ei);
  changes[fi] += (1 - ff) / 16, changes[fi + 1] += ff / 16;
  changes[ei] -= (1 - ef) / 16, changes[ei + 1] -= ef / 16;
  lo = std::min(lo, fi), hi = std::max(hi, ei + 1);
}

// Sub-scanlines of a row that no edge joins or leaves and along which the
// active edges' crossings stay in the order of the list (no two swap):
// the general steps would find each of them in order with one comparison
// a crossing, take the same spans between the same edges each time (the
// winding walk sees the same directions in the same order), and add each
// span's coverage where its crossings fall. The run takes those steps
// alone: the crossings of each edge for the whole run at once, four
// sub-scanlines to the lanes of a vector, each taking crossing_x's float
// steps, then one walk for the spans, then the spans sub-scanline by
// sub-scanline in the order the general steps add them, so that every
// column gets the same sums in the same order. In a row that edges
// folded outside the bounds cross, a run keeps to sub-scanlines of one
// folded winding and one answer whether such an edge lies right of the
// bounds, so that its walk is the general steps' at each of them.
//
// Under many edges (thin strokes of polygons whose sides cross) neighbours
// swap and edges leave every few sub-scanlines, and a run that ended there would be short: such a run
// goes on past them, taking the general steps' own steps at each (the
// edges leaving dropped, the others put in order by insertion with the
// comparisons the general steps count, the new order walked for its
// spans), with the crossings already in the lanes and the next such
// sub-scanline found in lanes as well. An insertion that would make more
// moves than the general steps allow before they give way to a full sort
// ends the run before its sub-scanline.
class QuietRun {
 public:
  // Active edges a run that ends at the first swap or edge leaving takes
  // at most; past them the runs go on past those (see above). Rows of
  // nine to sixteen edges (thin strokes of polygons, one pixel wide, whose
  // sides cross) end plain runs at swaps and leaving edges every few
  // sub-scanlines: taken on past them, the polygons' scan did 5 % fewer
  // instructions and took about 1 % less time, wide arcs, joins and other
  // strokes within half a percent either way. Under five to eight edges
  // (the joins of wide strokes) the runs taken on past them did less work
  // but took longer (2 to 4 % along wide arcs), their steps' branches
  // guessed less well than the general steps'; under two to four they did
  // more work.
  static constexpr size_t kMostPlain = 8;
  // Active edges any run takes at most: thin strokes of polygons whose
  // sides cross have a dozen to two dozen. Past 32 (outlines crossing
  // themselves many times over) the runs were not tried.
  static constexpr size_t kMostEdges = 32;

  // Starts row y; `outside` gives the winding and the crossings right of
  // the bounds that its folded edges give each sub-scanline, for a row
  // some cross (nullptr for one none crosses).
  void start_row(int32_t y, const OutsideEdges* outside) {
#if defined(__SSE2__)
    const __m128 row = _mm_set1_ps(float(y));
    for (int q = 0; q < 16; q += 4) _mm_store_ps(&t_[q], _mm_add_ps(row, _mm_loadu_ps(&kSubScanlineDown[size_t(q)])));
#else
    for (int k = 0; k < 16; ++k) t_[k] = float(y) + kSubScanlineDown[size_t(k)];
#endif
    folded_ = outside != nullptr;
    if (!folded_) return;
    for (int k = 0; k < 16; ++k) base_[k] = outside->winding(y, k), right_[k] = outside->right(y, k);
  }

  // The first sub-scanline of the row from k on that the edge joining
  // next reaches (16 when it reaches none): under no active edge and no
  // folded one, the general steps find nothing to order or add along those
  // before it, and count nothing.
  int first_joined(const std::vector<Edge>& edges, size_t next, int k) const {
    if (next == edges.size()) return 16;
    while (k < 16 && !(edges[next].y_top <= t_[k])) ++k;
    return k;
  }

  // Takes the run from sub-scanline k of the row on and gives the
  // sub-scanline after it (k itself when there is none), with the work
  // counted as the general steps count it, and the list's crossings those
  // of the run's last sub-scanline.
  template <FillRule kRule, bool kFolded>
  [[gnu::always_inline]] int run(const std::vector<Edge>& edges, std::vector<Active>& active, size_t next, int k,
                                 float origin, float right_end, float* changes, int& lo, int& hi, Band::Work& done) {
    const size_t m = active.size();
    if (m == 0 || m > kMostPlain) return k;
    // Under more than two edges (where the lanes' work for the edges is
    // more than the general steps' for one sub-scanline) a run is taken
    // only when it can last two sub-scanlines, under more than four only
    // when it can last three. The edge joining next, the usual end of a
    // run along thin strokes, is asked first, before the edges leaving.
    const int least = m > 4 ? 3 : m > 2 ? 2 : 1;
    if (k + least > 16 || (next < edges.size() && !(t_[k + least - 1] < edges[next].y_top))) return k;
    // The run ends before the first sub-scanline that an edge joins or leaves at.
    float limit = next < edges.size() ? edges[next].y_top : INFINITY;
    for (const Active& a : active) limit = std::min(limit, edges[a.edge()].y_bottom);
    int end = before(limit);
    // In a row that folded edges cross, the run ends before the first
    // sub-scanline whose folded winding or crossings right of the bounds
    // differ from its first's: along it the general steps start each walk
    // from the same winding, with a span open from the left end while
    // that is inside, and run a span still open at its end to the right
    // end when there are such crossings, as at its first.
    const int32_t base = kFolded ? base_[k] : 0;
    const bool right = kFolded && right_[k];
    if (kFolded) {
      int same = k + 1;
      while (same < end && base_[same] == base && right_[same] == right) ++same;
      end = std::min(end, same);
    }
    if (end - k < least) return k;
    const int first = k & ~3;  // the lanes take whole fours of sub-scanlines
    upright_ = 0;
    for (size_t i = 0; i < m; ++i) {
      const Edge& e = edges[active[i].edge()];
      crossings(e, &x_[i * 16], first, end);
      upright_ |= uint64_t(e.slope == 0) << i;
    }
    if (m == 2 && base == 0 && !right)
      return two_crossing<kRule>(active, k, end, first, origin, right_end, changes, lo, hi, done);
    // ... and before the first where two neighbours in the list swap.
    uint32_t swapped = 0;
    for (size_t i = 1; i < m; ++i) swapped |= out_of_order(&x_[(i - 1) * 16], &x_[i * 16], first, end);
    swapped &= ~((uint32_t(1) << k) - 1);
    if (swapped) end = std::min(end, std::countr_zero(swapped));
    if (end == k) return k;
    // The spans of the walk along the crossings, from the left end's
    // winding, the two ends (as places) after the edges' crossings.
    auto inside = [](int sum) { return kRule == FillRule::EvenOdd ? (sum & 1) != 0 : sum != 0; };
    const size_t left_end = m, right_end_at = m + 1;
    int sum = base;
    bool in = inside(sum);
    size_t spans = 0, from = left_end;
    for (size_t c = 0; c < m; ++c) {
      sum += active[c].dir();
      if (inside(sum) == in) continue;
      if (in) ends_[spans++] = {uint32_t(from) * 16, uint32_t(c) * 16};
      in = !in, from = c;
    }
    if (in && right) ends_[spans++] = {uint32_t(from) * 16, uint32_t(right_end_at) * 16};
    if (kFolded) {
      std::fill(&x_[left_end * 16 + size_t(first)], &x_[left_end * 16 + size_t(end)], -INFINITY);
      std::fill(&x_[right_end_at * 16 + size_t(first)], &x_[right_end_at * 16 + size_t(end)], INFINITY);
      upright_ |= uint64_t(3) << left_end;
    }
    for (size_t s = 0; s < spans; ++s)
      place(ends_[s].from, first, end, origin, right_end), place(ends_[s].to, first, end, origin, right_end);
    // The spans sub-scanline by sub-scanline, each end's parts added as
    // the general steps add them.
    add_few_spans(spans, k, end, changes, lo, hi);
    const uint64_t subs = uint64_t(end - k);
    done.visits += m * subs, done.crossings += m * subs, done.ordered += (m - 1) * subs;
    for (size_t i = 0; i < m; ++i) active[i].x = x_[i * 16 + size_t(end - 1)];
    return end;
  }

  // A run under two edges, whose crossings are in the lanes: the general
  // steps take each of its sub-scanlines alone (two edges staying and none
  // joining), putting the two crossings in order by one comparison, which
  // swaps them when the second lies left of the first, and adding the span
  // from the one then first to the other, under the even-odd rule or for
  // edges of opposite directions. So the run goes on past sub-scanlines
  // where the two cross: the span of each is the two crossings' std::min to
  // their std::max (the same floats, or, where the two are equal or one is
  // not a number, a span that covers nothing either way), and the order
  // the list is left in is that of the last sub-scanline where one lies
  // left of the other (the one before the run where none does).
  template <FillRule kRule>
  [[gnu::always_inline]] int two_crossing(std::vector<Active>& active, int k, int end, int first, float origin,
                                          float right_end, float* changes, int& lo, int& hi, Band::Work& done) {
    if (kRule == FillRule::EvenOdd || active[0].dir() + active[1].dir() == 0) {
      min_max(&x_[0], &x_[16], &x_[32], &x_[48], first, end);
      place(32, first, end, origin, right_end), place(48, first, end, origin, right_end);
      ends_[0] = {32, 48};
      if (upright_ == 3) upright_ |= 12;  // the lowest and highest of two upright edges stay put
      add_few_spans(1, k, end, changes, lo, hi);
    }
    const uint64_t subs = uint64_t(end - k);
    done.visits += 2 * subs, done.crossings += 2 * subs, done.ordered += subs;
    const uint32_t run = ((uint32_t(1) << end) - 1) & ~((uint32_t(1) << k) - 1);
    const uint32_t turned = out_of_order(&x_[0], &x_[16], first, end) & run;
    const uint32_t kept = out_of_order(&x_[16], &x_[0], first, end) & run;
    const Active a{x_[size_t(end - 1)], active[0].at}, b{x_[16 + size_t(end - 1)], active[1].at};
    const uint32_t last = turned | kept;
    const bool swap = last != 0 && (turned >> (31 - std::countl_zero(last)) & 1) != 0;
    active[0] = swap ? b : a, active[1] = swap ? a : b;
    return end;
  }

  // The run of a list of more than kMostPlain edges, taken on past the
  // sub-scanlines where neighbours swap or edges leave with the general
  // steps' own steps there (see the class). Gives the sub-scanline after
  // it (k itself when there is none), with the work counted as the
  // general steps count it, and the list as they leave it: the edges
  // still crossing, in order, with the crossings of the run's last
  // sub-scanline.
  template <FillRule kRule>
  [[gnu::always_inline]] int run_stepped(const std::vector<Edge>& edges, std::vector<Active>& active, size_t next, int k,
                                 float origin, float right_end, float* changes, int& lo, int& hi, Band::Work& done) {
    const size_t m = active.size();
    if (m <= kMostPlain || m > kMostEdges || folded_) return k;
    // A run is taken only when it can last six sub-scanlines (shorter
    // runs, as round joins of wide strokes make, were found slower than
    // the general steps). The edge joining next is asked first.
    const int least = 6;
    if (k + least > 16 || (next < edges.size() && !(t_[k + least - 1] < edges[next].y_top))) return k;
    // The run ends before the first sub-scanline that an edge joins at,
    // and is taken only where no edge leaves before that least length
    // either (a run of fewer sub-scanlines before its first step was
    // found slower than the general steps).
    const int end = next < edges.size() ? before(edges[next].y_top) : 16;
    if (end - k < least) return k;
    float leaves = INFINITY;
    for (const Active& a : active) leaves = std::min(leaves, edges[a.edge()].y_bottom);
    if (!(t_[k + least - 1] < leaves)) return k;
    const int first = k & ~3;  // the lanes take whole fours of sub-scanlines
    first_ = first, end_ = end, placed_ = 0, leaving_ = 0, upright_ = 0;
    for (size_t i = 0; i < m; ++i) {
      const Edge& e = edges[active[i].edge()];
      crossings(e, &x_[i * 16], first, end);
      upright_ |= uint64_t(e.slope == 0) << i;
      // Most edges reach past the row; the others leave at a sub-scanline of it.
      crossing_[i] = t_[15] < e.y_bottom ? 16 : before(e.y_bottom);
      leaving_ |= uint32_t(1) << crossing_[i];
      order_[i] = uint8_t(i), dir_[i] = int8_t(active[i].dir());
    }
    size_t n = m;  // the edges still crossing, in order_
    size_t spans = walk<kRule>(n, origin, right_end);
    int at = k, stop = end;
    bool stepped = false;  // whether the list changed
    while (at < end) {
      const int event = next_event(n, at, end);
      add_spans(spans, at, event, changes, lo, hi);
      const uint64_t subs = uint64_t(event - at);
      done.visits += n * subs, done.crossings += n * subs, done.ordered += (n > 0 ? n - 1 : 0) * subs;
      if (event == end) break;
      if (!step(event, n, done)) {
        stop = event;
        break;
      }
      stepped = true;
      spans = walk<kRule>(n, origin, right_end);
      add_spans(spans, event, event + 1, changes, lo, hi);
      at = event + 1;
    }
    if (stop == k) return k;
    if (!stepped) {
      for (size_t i = 0; i < m; ++i) active[i].x = x_[i * 16 + size_t(stop - 1)];
      return stop;
    }
    Active kept[kMostEdges];
    for (size_t i = 0; i < n; ++i) {
      kept[i] = active[order_[i]];
      kept[i].x = x_[size_t(order_[i]) * 16 + size_t(stop - 1)];
    }
    active.resize(n);
    std::copy(kept, kept + n, active.begin());
    return stop;
  }

 private:
  // The first sub-scanline from `at` on (before `end`) where two
  // neighbours in order_ swap or one of its edges leaves, `end` when none.
  int next_event(size_t n, int at, int end) const {
    uint32_t bits = 0;
    const int from = at & ~3;
    for (size_t i = 1; i < n; ++i)
      bits |= out_of_order(&x_[size_t(order_[i - 1]) * 16], &x_[size_t(order_[i]) * 16], from, end);
    // An edge taken out of order_ left at a sub-scanline before `at`.
    bits |= leaving_;
    bits &= ~((uint32_t(1) << at) - 1);
    return std::min(end, std::countr_zero(bits));
  }

  // The general steps at sub-scanline s: the edges past their bottom
  // leave, the others are put in order by insertion from the first out of
  // order on, with the comparisons counted as they count them. False,
  // with nothing changed, where the moves would reach the budget past
  // which the general steps sort in full.
  bool step(int s, size_t& n, Band::Work& done) {
    uint8_t list[kMostEdges];
    size_t live = 0;
    for (size_t i = 0; i < n; ++i)
      if (s < crossing_[order_[i]]) list[live++] = order_[i];
    auto x_at = [this, s](uint8_t slot) { return x_[size_t(slot) * 16 + size_t(s)]; };
    uint64_t ordered = 0;
    size_t f = 1;
    while (f < live && !(x_at(list[f]) < x_at(list[f - 1]))) ++f;
    if (live > 1) ordered += f - 1;
    size_t moves = 0;
    for (size_t i = f; i < live; ++i) {
      const uint8_t a = list[i];
      const float xa = x_at(a);
      size_t j = i;
      for (; j > 0; --j, ++moves) {
        ++ordered;
        if (!(xa < x_at(list[j - 1]))) break;
        if (moves == 8 * (i + 1) + 64) return false;
        list[j] = list[j - 1];
      }
      list[j] = a;
    }
    done.visits += n, done.crossings += live, done.ordered += ordered;
    std::copy(list, list + live, order_);
    n = live;
    return true;
  }

  // The spans of the walk along order_, from the left end's winding of 0,
  // into ends_, with the places of their ends worked out; gives their number.
  template <FillRule kRule>
  size_t walk(size_t n, float origin, float right_end) {
    auto inside = [](int sum) { return kRule == FillRule::EvenOdd ? (sum & 1) != 0 : sum != 0; };
    size_t spans = 0, from = 0;
    int sum = 0;
    bool in = false;
    for (size_t c = 0; c < n; ++c) {
      sum += dir_[order_[c]];
      if (inside(sum) == in) continue;
      if (in) {
        const uint8_t f = order_[from], e = order_[c];
        for (uint8_t slot : {f, e}) {
          if (placed_ >> slot & 1) continue;
          placed_ |= uint32_t(1) << slot;
          place(size_t(slot) * 16, first_, end_, origin, right_end);
        }
        ends_[spans++] = {uint32_t(f) * 16, uint32_t(e) * 16};
      }
      in = !in, from = c;
    }
    return spans;
  }

  // The spans of ends_ along sub-scanlines from..to, each end's parts
  // added as the general steps add them.
  [[gnu::always_inline]] void add_spans(size_t spans, int from, int to, float* changes, int& lo_out,
                                        int& hi_out) const {
    if (add_steady_spans(spans, from, to, changes, lo_out, hi_out)) return;
    int lo = lo_out, hi = hi_out;  // kept in registers through the adds
    for (int kk = from; kk < to; ++kk)
      for (size_t s = 0; s < spans; ++s)
        add_span_at(ends_[s].from + size_t(kk), ends_[s].to + size_t(kk), changes, lo, hi);
    lo_out = lo, hi_out = hi;
  }

  // add_spans for a plain run, whose spans are one or two (the usual
  // counts along thin strokes) more often than not: those take their ends
  // once for the run, without the loop over the spans, and add the same
  // parts in the same order.
  [[gnu::always_inline]] void add_few_spans(size_t spans, int from, int to, float* changes, int& lo_out,
                                            int& hi_out) const {
    if (spans > 2) return add_spans(spans, from, to, changes, lo_out, hi_out);
    if (spans == 0 || add_steady_spans(spans, from, to, changes, lo_out, hi_out)) return;
    int lo = lo_out, hi = hi_out;
    const size_t f0 = ends_[0].from, e0 = ends_[0].to;
    if (spans == 1) {
      for (int kk = from; kk < to; ++kk) add_span_at(f0 + size_t(kk), e0 + size_t(kk), changes, lo, hi);
    } else {
      const size_t f1 = ends_[1].from, e1 = ends_[1].to;
      for (int kk = from; kk < to; ++kk) {
        add_span_at(f0 + size_t(kk), e0 + size_t(kk), changes, lo, hi);
        add_span_at(f1 + size_t(kk), e1 + size_t(kk), changes, lo, hi);
      }
    }
    lo_out = lo, hi_out = hi;
  }

  // add_spans for spans between upright edges (the sides of dashes and
  // boxes), whose ends keep their places and so their columns along the
  // sub-scanlines, each span's columns all left of the next one's: each
  // column then takes the parts of one span alone, in the order of the
  // sub-scanlines, so the span's four columns are summed in registers
  // (the same float steps in the same order) and stored once, rather
  // than each add waiting for the one before it to reach memory. False,
  // with nothing added, for others.
  [[gnu::always_inline]] bool add_steady_spans(size_t spans, int from, int to, float* changes, int& lo,
                                               int& hi) const {
    if (to - from < 4) return false;
    int32_t last = INT32_MIN;  // the column after the span before
    for (size_t s = 0; s < spans; ++s) {
      const size_t f = ends_[s].from, e = ends_[s].to;
      if (!(upright_ >> (f / 16) & upright_ >> (e / 16) & 1)) return false;
      const int32_t fi = whole_[f + size_t(from)], ei = whole_[e + size_t(from)];
      if (!(fi > last && ei >= fi)) return false;
      last = ei + 1;
    }
    for (size_t s = 0; s < spans; ++s) add_steady_span(ends_[s].from, ends_[s].to, from, to, changes, lo, hi);
    return true;
  }

  // The parts of one span whose ends keep their columns, fi and ei, along
  // sub-scanlines from..to, as add_span_at adds them one sub-scanline after
  // another: fi and fi + 1 take the start's, then ei and ei + 1 the end's,
  // where ei may be fi or fi + 1.
  [[gnu::always_inline]] void add_steady_span(size_t f, size_t e, int from, int to, float* changes, int& lo,
                                              int& hi) const {
    int kk = from;
    while (kk < to && !(column_[f + size_t(kk)] < column_[e + size_t(kk)])) ++kk;
    if (kk == to) return;  // covers nothing (and its columns may be no columns)
    const int32_t fi = whole_[f + size_t(kk)], ei = whole_[e + size_t(kk)];
    // The start's two columns, and the end's second (and first, apart
    // from them) where the end lies further right.
    float a = changes[fi], b = changes[fi + 1], x = 0, y = 0;
    auto sum = [&](auto take_end) __attribute__((always_inline)) {
      for (; kk < to; ++kk) {
        const size_t fk = f + size_t(kk), ek = e + size_t(kk);
        if (!(column_[fk] < column_[ek])) continue;
        a += here_[fk], b += next_[fk];
        take_end(here_[ek], next_[ek]);
      }
    };
    if (ei == fi) {
      sum([&](float h, float n) __attribute__((always_inline)) { a -= h, b -= n; });
    } else if (ei == fi + 1) {
      x = changes[fi + 2];
      sum([&](float h, float n) __attribute__((always_inline)) { b -= h, x -= n; });
      changes[fi + 2] = x;
    } else {
      x = changes[ei], y = changes[ei + 1];
      sum([&](float h, float n) __attribute__((always_inline)) { x -= h, y -= n; });
      changes[ei] = x, changes[ei + 1] = y;
    }
    changes[fi] = a, changes[fi + 1] = b;
    lo = std::min(lo, fi), hi = std::max(hi, ei + 1);
  }

  // One span's parts along one sub-scanline, from its ends' places in the
  // lanes' arrays.
  [[gnu::always_inline]] void add_span_at(size_t f, size_t e, float* changes, int& lo, int& hi) const {
    if (!(column_[f] < column_[e])) return;
    const int32_t fi = whole_[f], ei = whole_[e];
    changes[fi] += here_[f], changes[fi + 1] += next_[f];
    changes[ei] -= here_[e], changes[ei + 1] -= next_[e];
    lo = std::min(lo, fi), hi = std::max(hi, ei + 1);
  }

#if defined(__SSE2__)
  // The sub-scanlines of the row above `limit`: those before it, as the
  // places rise through the row. Since they never fall, the ones above are
  // the lowest bits, counted as the run of ones from the bottom (one bit
  // scan, where a count of set bits would be a library call without the
  // processor's own instruction).
  int before(float limit) const {
    const __m128 at = _mm_set1_ps(limit);
    int above = 0;
    for (int q = 0; q < 16; q += 4) above |= _mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(&t_[q]), at)) << q;
    return std::countr_one(uint32_t(above));
  }

  // The edge's crossings of the row's sub-scanlines into x, each lane
  // taking crossing_x's float steps.
  [[gnu::always_inline]] void crossings(const Edge& e, float* x, int first, int end) const {
    const __m128 x_top = _mm_set1_ps(e.x_top), y_top = _mm_set1_ps(e.y_top), slope = _mm_set1_ps(e.slope);
    for (int q = first; q < end; q += 4) {
      const __m128 down = _mm_sub_ps(_mm_load_ps(&t_[q]), y_top), on_top = _mm_cmpeq_ps(down, _mm_setzero_ps());
      const __m128 off = _mm_add_ps(x_top, _mm_mul_ps(down, slope));
      _mm_store_ps(x + q, _mm_or_ps(_mm_and_ps(on_top, x_top), _mm_andnot_ps(on_top, off)));
    }
  }

  // The sub-scanlines (as bits) where the crossing at b lies left of the one at a.
  [[gnu::always_inline]] static uint32_t out_of_order(const float* a, const float* b, int first, int end) {
    uint32_t bits = 0;
    for (int q = first; q < end; q += 4)
      bits |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(b + q), _mm_load_ps(a + q)))) << q;
    return bits;
  }

  // Of the crossings a and b of each sub-scanline, std::min(a, b) into lo
  // and std::max(a, b) into hi (minps and maxps give the same floats).
  [[gnu::always_inline]] static void min_max(const float* a, const float* b, float* lo, float* hi, int first,
                                             int end) {
    for (int q = first; q < end; q += 4) {
      const __m128 va = _mm_load_ps(a + q), vb = _mm_load_ps(b + q);
      _mm_store_ps(lo + q, _mm_min_ps(vb, va)), _mm_store_ps(hi + q, _mm_max_ps(vb, va));
    }
  }

  // For the crossings from x_[at] on: the span's clamp to the columns, as
  // maxps and minps take it (std::clamp's results: the value kept when
  // equal or NaN), the column, and what goes to it and the next.
  [[gnu::always_inline]] void place(size_t at, int first, int end, float origin, float right_end) {
    const __m128 left = _mm_set1_ps(origin), right = _mm_set1_ps(right_end), one = _mm_set1_ps(1);
    const __m128 sixteenth = _mm_set1_ps(kSixteenth);
    for (size_t q = at + size_t(first); q < at + size_t(end); q += 4) {
      const __m128 f = _mm_min_ps(right, _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(_mm_load_ps(&x_[q]), left)));
      const __m128i whole = _mm_cvttps_epi32(f);
      const __m128 part = _mm_sub_ps(f, _mm_cvtepi32_ps(whole));
      _mm_store_ps(&column_[q], f);
      _mm_store_si128(reinterpret_cast<__m128i*>(&whole_[q]), whole);
      _mm_store_ps(&here_[q], _mm_mul_ps(_mm_sub_ps(one, part), sixteenth));
      _mm_store_ps(&next_[q], _mm_mul_ps(part, sixteenth));
    }
  }
#else
  int before(float limit) const {
    int above = 0;
    while (above < 16 && t_[above] < limit) ++above;
    return above;
  }
  void crossings(const Edge& e, float* x, int first, int end) const {
    for (int k = first; k < end; ++k) x[k] = crossing_x(e, t_[k]);
  }
  static uint32_t out_of_order(const float* a, const float* b, int first, int end) {
    uint32_t bits = 0;
    for (int k = first; k < end; ++k) bits |= uint32_t(b[k] < a[k]) << k;
    return bits;
  }
  static void min_max(const float* a, const float* b, float* lo, float* hi, int first, int end) {
    for (int k = first; k < end; ++k) lo[k] = std::min(a[k], b[k]), hi[k] = std::max(a[k], b[k]);
  }
  // As the span's steps take them (see scan_band_under).
  void place(size_t at, int first, int end, float origin, float right_end) {
    for (size_t q = at + size_t(first); q < at + size_t(end); ++q) {
      const float v = x_[q] - origin, low = v < 0.0f ? 0.0f : v, f = right_end < low ? right_end : low;
      const int32_t whole = int32_t(f);
      const float part = f - float(whole);
      column_[q] = f, whole_[q] = whole, here_[q] = (1 - part) / 16, next_[q] = part / 16;
    }
  }
#endif

  struct Ends {
    uint32_t from, to;  // where the two crossings' sub-scanlines start in the lanes' arrays
  };
  alignas(16) float t_[16];
  alignas(16) float x_[kMostEdges * 16], column_[kMostEdges * 16], here_[kMostEdges * 16], next_[kMostEdges * 16];
  alignas(16) int32_t whole_[kMostEdges * 16];
  Ends ends_[kMostEdges / 2 + 1];
  int crossing_[kMostEdges];  // each edge's sub-scanlines of the row, from the first: those before its bottom
  uint8_t order_[kMostEdges];  // the edges in the list's order, as their places in the lanes' arrays
  int8_t dir_[kMostEdges];
  int32_t base_[16];  // in a row folded edges cross, their winding at each sub-scanline
  bool right_[16];    // and whether any lies right of the bounds there
  bool folded_ = false;  // whether folded edges cross the row
  uint32_t placed_ = 0;   // the edges whose ends' places are worked out
  uint64_t upright_ = 0;  // the places in the lanes' arrays that stay the same along the run (upright edges)
  uint32_t leaving_ = 0;  // the sub-scanlines where edges leave, as bits (bit 16 for those that stay)
  int first_ = 0, end_ = 0;  // the sub-scanlines the lanes work out
};

// The walk along a sub-scanline's crossings from the winding `sum` (inside
// the shape when `in`), with the general steps' spans in their order, in
// two steps: the places where the winding goes in or out, each crossing's
// place written and kept or not without a branch (along the crossings of
// thin strokes whose sides cross, the winding turns in no order a
// processor could guess), then the spans between those places, a pair
// each. A span still open after the last crossing runs to the right end
// when an edge folded beyond the bounds lies there, as in the general
// steps. Taken for sub-scanlines of more than kWalkedApart crossings (with
// fewer, the branches are guessed well and the general walk was found as
// fast) and at most kMostWalked, whose places fit on the stack: a chart
// line wandering across its rows gives sub-scanlines of 50 to 200, whose
// general walk guessed its branches wrong (4 % of such a stroke's time).
constexpr size_t kWalkedApart = 4, kMostWalked = 254;

template <FillRule kRule, typename Span>
[[gnu::always_inline]] inline void walk_then_add(const std::vector<Active>& crossings, int sum, bool in, bool right,
                                                 Span span) {
  auto inside = [](int sum) { return kRule == FillRule::EvenOdd ? (sum & 1) != 0 : sum != 0; };
  // The left end, a place for each crossing, and the right end.
  float at[kMostWalked + 2];
  at[0] = -INFINITY;
  size_t n = in;  // a span open from the left end
  for (const Active& c : crossings) {
    sum += c.dir();
    const bool now = inside(sum);
    at[n] = c.x;
    n += now != in;
    in = now;
  }
  if (in && right) at[n++] = INFINITY;
  else if (in) --n;  // a span left open covers nothing
  for (size_t i = 0; i < n; i += 2) span(at[i], at[i + 1]);
}

// Edges joining at one sub-scanline that merge_in_place takes: along thin
// strokes two or three join together (the sides from an outline's top
// corner), and the general steps' merge copied every crossing of a long
// list to put them in.
constexpr size_t kMergedInPlace = 16;

// The general steps' sort of the crossings joining, active[kept, end),
// and their merge into the staying ones before them (those that tie go
// after the staying ones), with the same comparisons counted in `ordered`:
// the joining ones are sorted as sort_joining sorts them and then put in
// their places from the back, which moves only the staying crossings right
// of the first of them. The merge from the front compares until either
// list runs out: until the last one joining is placed when it comes before
// the last staying one, or else until the last staying one is, having
// placed those joining that come before it.
template <typename Less>
[[gnu::always_inline]] inline void merge_in_place(std::vector<Active>& active, size_t kept, uint64_t& ordered,
                                                  Less less) {
  sort_joining(active, kept, less);
  const size_t n = active.size(), m = n - kept;
  Active joining[kMergedInPlace];
  std::copy(active.begin() + ptrdiff_t(kept), active.end(), joining);
  size_t i = kept, w = n, before = 0, last = 0;  // staying ones before each, and before the last
  for (size_t j = m; j-- > 0;) {
    const Active b = joining[j];
    while (i > 0 && b.x < active[i - 1].x) active[--w] = active[--i];
    active[--w] = b;
    if (j + 1 == m) last = i;
    before += i < kept;
  }
  ordered += before == m ? last + m : kept + before;
}

// Scans the band's rows into the mask, starting from the edges the band
// starts with; `go` is asked now and then whether to keep going. The rule is
// a parameter of the code, so that the walk along the crossings tests the
// winding without asking which rule it is under.
template <FillRule kRule>
Band::Work scan_band_under(const Scan& scan, Band band, const std::function<bool()>& go) {
  const std::vector<Edge>& edges = scan.edges;
  const OutsideEdges& outside = scan.outside;
  const IRect& core = scan.core;
  const int32_t width = core.x1 - core.x0;
  Mask& mask = scan.mask;
  Written* const written = scan.written;
  Kept<float> kept_acc;
  std::vector<float>& acc = kept_acc.v;
  acc.resize(size_t(width) + 2);  // taken empty: all 0
  int lo = INT32_MAX, hi = -1;
  // Places along the sub-scanline as columns from x0 (see add_span).
  const float origin = float(core.x0), right_end = float(width);
  float* const changes = acc.data();
  const bool shortcuts = scan.shortcuts;
  auto span = [&](float from, float to) __attribute__((always_inline)) {
    add_span(from, to, origin, right_end, changes, lo, hi, shortcuts);
  };
  auto inside = [](int sum) { return kRule == FillRule::EvenOdd ? (sum & 1) != 0 : sum != 0; };
  // The active edges are those that cross the current sub-scanline: an edge
  // joins at the first one it reaches, in the order of the tops, and leaves
  // after its last, so the work is that of the edges and their crossings,
  // whatever the number of edges in a row. They are kept in the order of
  // their last crossings, so the crossings of the next sub-scanline arrive
  // almost sorted.
  Kept<Active> kept_active;
  Kept<Active, 1> kept_merged;
  std::vector<Active>&active = kept_active.v, &merged = kept_merged.v;
  if (!band.active.empty()) active = std::move(band.active);
  DenseScan dense;
  QuietRun quiet;
  size_t next = band.next;
  Band::Work done;
  // The last row the rows below may copy. A copy counts the work the row's
  // scan counted, so that the checks whether to go on fall where they would.
  Repeat repeat;
  uint64_t check_at = kWorkBetweenChecks;
  for (int32_t y = band.y0; y < band.y1; ++y) {
    if (done.crossings + done.visits >= check_at) {
      check_at = done.crossings + done.visits + kWorkBetweenChecks;
      if (!go()) return done.cut = true, done;
    }
    std::erase_if(active, [&](const Active& a) { return edges[a.edge()].y_bottom <= float(y); });
    const bool folded = outside.row(y);
    if (active.empty() && !folded && (next == edges.size() || !(edges[next].y_top < float(y + 1)))) {
      if (next == edges.size() && !outside.any()) break;
      continue;
    }
    if (y < mask.y0 || y >= mask.y1) continue;  // outside the window
    if (!folded && repeat.holds(edges, active, next, y)) {
      const size_t stride = size_t(mask.x1 - mask.x0);
      float* row = &mask.values[size_t(y - mask.y0) * stride];
      std::copy(row - stride + repeat.from, row - stride + repeat.to, row + repeat.from);
      if (written) written[y - mask.y0] = {int32_t(repeat.from), int32_t(repeat.to)};
      done.visits += repeat.work.visits, done.crossings += repeat.work.crossings, done.ordered += repeat.work.ordered;
      repeat.y = y;
      continue;
    }
    lo = INT32_MAX, hi = -1;
    // Whether the row keeps its edges (none joins or leaves), and the work
    // counted before it.
    const size_t next_before = next, active_before = active.size();
    const Band::Work before = done;
    // A row that no folded edge crosses starts every sample's winding at 0
    // and has no right-hand crossings: it takes the steps of a scan that
    // folded none. The general steps look at the scan, the shortcuts at the row.
    const bool unfolded = scan.shortcuts ? !folded : !outside.any();
    const bool quiet_rows = scan.shortcuts;
    if (quiet_rows) quiet.start_row(y, folded ? &outside : nullptr);
    for (int k = 0; k < 16; ++k) {
      if (quiet_rows) {
        if (unfolded && active.empty() && (k = quiet.first_joined(edges, next, k)) == 16) break;
        const int end =
            active.size() > QuietRun::kMostPlain
                ? quiet.run_stepped<kRule>(edges, active, next, k, origin, right_end, changes, lo, hi, done)
            : unfolded ? quiet.run<kRule, false>(edges, active, next, k, origin, right_end, changes, lo, hi, done)
                       : quiet.run<kRule, true>(edges, active, next, k, origin, right_end, changes, lo, hi, done);
        if (end > k) {
          k = end - 1;
          continue;
        }
      }
      float t = float(y) + (float(k) + 0.5f) / 16.0f;
      const size_t staying = active.size();
      while (next < edges.size() && edges[next].y_top <= t) active.push_back(Active::of(next, edges[next])), ++next;
      // Two edges crossing the sample and no others (the sides of a convex
      // shape) take the steps below without their loops: the two crossings
      // in order, and the one span between them that either rule fills.
      if (staying == 2 && active.size() == 2 && unfolded) {
        Active a = active[0], b = active[1];
        const Edge &ea = edges[a.edge()], &eb = edges[b.edge()];
        if (t < ea.y_bottom && t < eb.y_bottom) {
          a.x = crossing_x(ea, t), b.x = crossing_x(eb, t);
          done.visits += 2, done.crossings += 2, done.ordered += 1;
          if (b.x < a.x) std::swap(a, b);
          active[0] = a, active[1] = b;
          if (kRule == FillRule::EvenOdd || a.dir() + b.dir() == 0) span(a.x, b.x);
          continue;
        }
      }
      const int32_t base = outside.winding(y, k);
      if (DenseScan::worth(active.size(), width)) {
        done.visits += active.size();
        std::erase_if(active, [&](const Active& a) {
          const Edge& e = edges[a.edge()];
          if (!(t < e.y_bottom)) return true;
          dense.add(crossing_x(e, t), a.dir(), core.x0, width);
          return false;
        });
        done.crossings += active.size();
        // Edges folded to the right lie beyond the row and change no winding in it.
        dense.sweep(base, width, inside, [&](int32_t x, float v) {
          acc[size_t(x)] += v, acc[size_t(x) + 1] -= v;
          lo = std::min(lo, int(x)), hi = std::max(hi, int(x) + 1);
        });
        continue;
      }
      // Edges past their bottom leave; the others get their crossings and
      // are put in order as they come, the staying ones first.
      uint64_t ordered = 0;
      auto by_x = [&ordered](const Active& a, const Active& b) { return ++ordered, a.x < b.x; };
      const size_t kept = scan.shortcuts ? order_staying_in_steps(active, edges, staying, t, ordered, by_x)
                                         : order_staying(active, edges, staying, t, by_x);
      size_t live = kept;
      for (size_t i = staying; i < active.size(); ++i) {
        Active a = active[i];
        const Edge& e = edges[a.edge()];
        if (!(t < e.y_bottom)) continue;
        a.x = crossing_x(e, t);
        active[live++] = a;
      }
      done.visits += active.size();
      active.erase(active.begin() + ptrdiff_t(live), active.end());
      done.crossings += live;
      // Those joining are sorted apart and merged in, after the staying
      // ones they tie with. One alone (the usual join along a thin
      // stroke's short edges) goes straight to its place: the merge's
      // comparisons are those of the staying crossings it passes and of
      // the one it comes before, if any.
      if (shortcuts && kept + 1 == active.size()) {
        const Active a = active[kept];
        size_t at = 0;
        while (at < kept && !(a.x < active[at].x)) ++at;
        ordered += at < kept ? at + 1 : kept;
        std::copy_backward(active.begin() + ptrdiff_t(at), active.begin() + ptrdiff_t(kept), active.end());
        active[at] = a;
      } else if (shortcuts && kept < active.size() && active.size() - kept <= kMergedInPlace) {
        merge_in_place(active, kept, ordered, by_x);
      } else if (kept < active.size()) {
        sort_joining(active, kept, by_x);
        const auto middle = active.begin() + ptrdiff_t(kept);
        // The buffer merged into is only grown: it is cut to length after.
        const size_t n = active.size();
        if (merged.size() < n) merged.resize(n);
        std::merge(active.begin(), middle, middle, active.end(), merged.begin(), by_x);
        active.swap(merged);
        active.erase(active.begin() + ptrdiff_t(n), active.end());
      }
      done.ordered += ordered;
      const std::vector<Active>& crossings = active;
      const bool right = outside.right(y, k);
      if (crossings.size() < 2 && base == 0 && !right) continue;
      // The winding starts with the folded left edges' and ends, where a
      // folded right edge lies beyond the last crossing, at the right end.
      // Crossings that leave the winding inside (shapes that overlap) do not
      // break the span.
      int sum = base;
      bool in = inside(sum);
      if (shortcuts && crossings.size() > kWalkedApart && crossings.size() <= kMostWalked) {
        walk_then_add<kRule>(crossings, sum, in, right, span);
        continue;
      }
      float from = -INFINITY;
      for (const Active& c : crossings) {
        sum += c.dir();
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
    const int end = std::min(hi + 2, width + 2), from = std::clamp(first, lo, end);
    const int to = std::clamp(std::min(width, last), from, end);
    sum_row(acc.data(), lo, from, to, end, row + (from - first), scan.shortcuts);
    if (written) written[y - mask.y0] = {from - first, to - first};
    repeat.y = INT32_MIN;
    if (!folded && next == next_before && active.size() == active_before)
      repeat.take(edges, active, kRule, y, size_t(from - first), size_t(to - first),
                  {done.crossings - before.crossings, done.visits - before.visits, done.ordered - before.ordered});
  }
  return done;
}

Band::Work scan_band(const Scan& scan, Band band, const std::function<bool()>& go) {
  if (scan.rule == FillRule::EvenOdd) return scan_band_under<FillRule::EvenOdd>(scan, std::move(band), go);
  return scan_band_under<FillRule::NonZero>(scan, std::move(band), go);
}

// A shape whose edges make two sides, one falling from its top to its
// bottom and one rising back, has one edge of each side crossing every
// sub-scanline between and none crossing the others: most convex shapes
// drawn (discs, wedges, rounded buttons) are such. Its scan is taken
// alone, without sorting the edges or keeping an active list. Up to this
// many rows, whose work never asks to go on or takes another thread.
constexpr int32_t kMostTwoSidedRows = 8192;

// Whether the edges, in the order of their outline, make two sides: one
// run of falling edges and one of rising edges, each edge's bottom the next
// one's top down either side (an edge left out, as one beside a point that
// is not a number is, breaks a side). When they do they are put in that
// order, the falling side's from the top down, then the rising side's, and
// `split` is where the rising side starts; otherwise they are left as they
// were.
bool two_sides(std::vector<Edge>& edges, size_t& split) {
  const size_t n = edges.size();
  if (n < 2 || n >= kEdgesAskedBeforeSorting) return false;
  size_t turns = 0, start = 0;  // the first falling edge after a rising one
  for (size_t i = 0; i < n; ++i) {
    if (edges[i].dir == edges[i ? i - 1 : n - 1].dir) continue;
    if (++turns > 2) return false;
    if (edges[i].dir > 0) start = i;
  }
  if (turns != 2) return false;
  Kept<Edge, 1> kept_sides;
  std::vector<Edge>& sides = kept_sides.v;
  sides.resize(n);
  size_t falling = 0;
  while (edges[(start + falling) % n].dir > 0) sides[falling] = edges[(start + falling) % n], ++falling;
  for (size_t j = falling; j < n; ++j) sides[j] = edges[(start + n - 1 - (j - falling)) % n];
  for (size_t j = 1; j < n; ++j)
    if (j != falling && !(sides[j - 1].y_bottom == sides[j].y_top)) return false;
  edges.swap(sides);
  split = falling;
  return true;
}

// The spans between the crossings of edges a and b along sub-scanlines
// from..end of the row at `top` (sub-scanline k at top + down[k]), added as
// add_span's general steps add them, one sub-scanline after another, with
// the order of the two crossings std::min and std::max give. The float
// steps before the adds, the crossings, their order and each end's column
// and parts, are taken four sub-scanlines at a time in the lanes of
// vectors (minps and maxps give the values std::min, std::max and the
// clamp give); the adds go one float at a time, as a span's ends move
// little from one sub-scanline to the next and the lanes' loads of two
// columns would wait on the stores of the two before, which overlap them.
void between_two_edges(const Edge& a, const Edge& b, float top, const float* down, int from, int end, float origin,
                       float right_end, float* changes, int& lo, int& hi) {
#if defined(__SSE2__)
  alignas(16) float f_here[16], f_next[16], e_here[16], e_next[16];
  alignas(16) int32_t fi[16], ei[16];
  uint32_t spans = 0;  // the sub-scanlines whose span covers something, as bits
  const __m128 zero = _mm_setzero_ps(), left = _mm_set1_ps(origin), right = _mm_set1_ps(right_end);
  const __m128 one = _mm_set1_ps(1), sixteenth = _mm_set1_ps(kSixteenth), row = _mm_set1_ps(top);
  auto crossing = [](const Edge& e, __m128 t) __attribute__((always_inline)) {
    const __m128 x_top = _mm_set1_ps(e.x_top), off = _mm_sub_ps(t, _mm_set1_ps(e.y_top));
    const __m128 on_top = _mm_cmpeq_ps(off, _mm_setzero_ps());
    const __m128 x = _mm_add_ps(x_top, _mm_mul_ps(off, _mm_set1_ps(e.slope)));
    return _mm_or_ps(_mm_and_ps(on_top, x_top), _mm_andnot_ps(on_top, x));
  };
  for (int q = from & ~3; q < end; q += 4) {
    const __m128 t = _mm_add_ps(row, _mm_loadu_ps(down + q));
    const __m128 xa = crossing(a, t), xb = crossing(b, t);
    // std::min(xa, xb) is xb < xa ? xb : xa, std::max(xa, xb) xa < xb ? xb : xa.
    const __m128 f = _mm_min_ps(right, _mm_max_ps(zero, _mm_sub_ps(_mm_min_ps(xb, xa), left)));
    const __m128 e = _mm_min_ps(right, _mm_max_ps(zero, _mm_sub_ps(_mm_max_ps(xb, xa), left)));
    spans |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(f, e))) << q;
    const __m128i f_whole = _mm_cvttps_epi32(f), e_whole = _mm_cvttps_epi32(e);
    const __m128 f_part = _mm_sub_ps(f, _mm_cvtepi32_ps(f_whole)), e_part = _mm_sub_ps(e, _mm_cvtepi32_ps(e_whole));
    _mm_store_si128(reinterpret_cast<__m128i*>(fi + q), f_whole);
    _mm_store_si128(reinterpret_cast<__m128i*>(ei + q), e_whole);
    _mm_store_ps(f_here + q, _mm_mul_ps(_mm_sub_ps(one, f_part), sixteenth));
    _mm_store_ps(f_next + q, _mm_mul_ps(f_part, sixteenth));
    _mm_store_ps(e_here + q, _mm_mul_ps(_mm_sub_ps(one, e_part), sixteenth));
    _mm_store_ps(e_next + q, _mm_mul_ps(e_part, sixteenth));
  }
  spans &= ((uint32_t(1) << end) - 1) & ~((uint32_t(1) << from) - 1);
  for (; spans; spans &= spans - 1) {
    const int k = std::countr_zero(spans);
    changes[fi[k]] += f_here[k], changes[fi[k] + 1] += f_next[k];
    changes[ei[k]] -= e_here[k], changes[ei[k] + 1] -= e_next[k];
    lo = std::min(lo, fi[k]), hi = std::max(hi, ei[k] + 1);
  }
#else
  for (int k = from; k < end; ++k) {
    const float t = top + down[k], xa = crossing_x(a, t), xb = crossing_x(b, t);
    add_span(std::min(xa, xb), std::max(xa, xb), origin, right_end, changes, lo, hi, false);
  }
#endif
}

// The scan of a shape of two sides (see two_sides), edges [0, split) the
// falling side and [split, end) the rising one, every row of the core into
// the mask: the steps scan_band_under takes, with the same spans added in
// the same order and the same work counted. At each sub-scanline an edge
// joins the general steps' active list once its top is at or above it,
// and stays while its bottom is below: of each side the last edge joined,
// until its bottom, once the side's first has joined. The general steps
// count as looked at the edges staying from the sub-scanline before (less
// those a row's start lets go, that end at or above its top) and those
// joining; as crossings those crossing it; and as one comparison putting
// them in order each sub-scanline the two sides cross. Between the two
// crossings, in order, lies one span under either rule.
Band::Work scan_two_sides(const Scan& scan, size_t split) {
  const std::vector<Edge>& edges = scan.edges;
  const IRect& core = scan.core;
  Mask& mask = scan.mask;
  Written* const written = scan.written;
  const int32_t width = core.x1 - core.x0;
  Kept<float> kept_acc;
  std::vector<float>& acc = kept_acc.v;
  acc.resize(size_t(width) + 2);  // taken empty: all 0
  float* const changes = acc.data();
  const float origin = float(core.x0), right_end = float(width);
  const bool shortcuts = scan.shortcuts;
  const auto& kDown = kSubScanlineDown;
  const size_t first_of[2] = {0, split}, end_of[2] = {split, edges.size()};
  size_t joined[2] = {0, split};     // each side's edges joined so far end here
  bool crossed[2] = {false, false};  // whether the side crossed the sub-scanline before
  // The first place down either side where what crosses the sub-scanlines
  // changes: the next edge's top, or the last one's bottom.
  float change = std::min(edges[0].y_top, edges[split].y_top);
  Band::Work done;
  uint64_t uncrossed = 0;  // edges that join and leave at the same sub-scanline
  bool tied = false;       // whether two edges joining at one sub-scanline cross it at one place
  // The rows below row y that the same two upright edges cross through
  // all their sub-scanlines, as long as none joins or leaves, take row y's
  // coverage in the columns it wrote (none where it wrote nothing) and
  // count its work: two edges looked at and crossed and one comparison
  // at each sub-scanline. Gives the last row so taken.
  auto copy_down = [&](int32_t y, std::optional<Written> wrote) {
    const size_t stride = size_t(mask.x1 - mask.x0);
    for (; y + 1 < core.y1 && float(y + 1) + kDown[15] < change; ++y) {
      done.visits += 32, done.crossings += 32, done.ordered += 16;
      if (!wrote) continue;
      float* above = &mask.values[size_t(y - mask.y0) * stride];
      std::copy(above + wrote->from, above + wrote->to, above + stride + wrote->from);
      if (written) written[y + 1 - mask.y0] = *wrote;
    }
    return y;
  };
  for (int32_t y = core.y0; y < core.y1; ++y) {
    if (change == INFINITY && !crossed[0] && !crossed[1]) break;
    const float top = float(y);
    // Whether both sides cross all the row's sub-scanlines with their last
    // edges joined (none joins or leaves within it), each upright (of slope
    // 0). Each crossing is then the edge's top x plus 0 times a distance
    // above 0, the same float at every sub-scanline of the row and of the
    // rows below while the two edges last, so a row below under them takes
    // the same steps on the same values from the same cleared sums: it gets
    // the same coverage in the same columns and counts the same work.
    bool quiet = false;
    // A row the general steps pass over: none of the edges crossing the
    // sub-scanline before reaches below its top, and none joins above the
    // next row's (where its sub-scanlines, rounded, may lie).
    bool kept = false;
    float joining = INFINITY;
    for (int s = 0; s < 2; ++s) {
      kept = kept || (crossed[s] && top < edges[joined[s] - 1].y_bottom);
      if (joined[s] < end_of[s]) joining = std::min(joining, edges[joined[s]].y_top);
    }
    if (!kept && !(joining < float(y + 1))) continue;
    int lo = INT32_MAX, hi = -1;
    for (int k = 0; k < 16;) {
      float t = top + kDown[size_t(k)];
      if (!(t < change)) {
        // Edges join or leave here: each side's steps as the general ones take them.
        const float kept_below = k == 0 ? top : -INFINITY;
        float x[2];
        size_t looked = 0, live = 0, fresh = 0;
        change = INFINITY;
        for (int s = 0; s < 2; ++s) {
          const size_t before = joined[s];
          looked += crossed[s] && kept_below < edges[before - 1].y_bottom;
          while (joined[s] < end_of[s] && edges[joined[s]].y_top <= t) ++joined[s];
          looked += joined[s] - before;
          const Edge& e = edges[joined[s] - (joined[s] > first_of[s])];
          crossed[s] = joined[s] > first_of[s] && t < e.y_bottom;
          if (crossed[s]) x[live++] = crossing_x(e, t);
          // Of the edges joining, all but the one crossing here cross no sub-scanline.
          const bool joins_crossing = joined[s] > before && crossed[s];
          uncrossed += joined[s] - before - joins_crossing, fresh += joins_crossing;
          const float next_change = joined[s] < end_of[s] ? edges[joined[s]].y_top : crossed[s] ? e.y_bottom : INFINITY;
          change = std::min(change, next_change);
        }
        tied = tied || (fresh == 2 && x[0] == x[1]);
        done.visits += looked, done.crossings += live, done.ordered += live == 2;
        if (live == 2)
          add_span(std::min(x[0], x[1]), std::max(x[0], x[1]), origin, right_end, changes, lo, hi, shortcuts);
        ++k;
        continue;
      }
      // Until the change both sides stay as they are: each that crosses
      // the sub-scanline before crosses this one too, with its last edge.
      const int from = k;
      while (++k < 16 && top + kDown[size_t(k)] < change) {
      }
      if (crossed[0] && crossed[1]) {
        const Edge &a = edges[joined[0] - 1], &b = edges[joined[1] - 1];
        between_two_edges(a, b, top, kDown.data(), from, k, origin, right_end, changes, lo, hi);
        quiet = from == 0 && k == 16 && a.slope == 0 && b.slope == 0;
      }
      const uint64_t live = uint64_t(crossed[0]) + crossed[1], subs = uint64_t(k - from);
      done.visits += live * subs, done.crossings += live * subs, done.ordered += (live == 2) * subs;
    }
    if (hi < 0) {
      if (quiet) y = copy_down(y, {});
      continue;
    }
    float* row = &mask.values[size_t(y - mask.y0) * size_t(mask.x1 - mask.x0)];
    const int first = mask.x0 - core.x0, last = mask.x1 - core.x0;
    const int end = std::min(hi + 2, width + 2), from = std::clamp(first, lo, end);
    const int to = std::clamp(std::min(width, last), from, end);
    sum_row(changes, lo, from, to, end, row + (from - first), shortcuts);
    if (written) written[y - mask.y0] = {from - first, to - first};
    if (quiet) y = copy_down(y, Written{from - first, to - first});
  }
  // The general steps would have sorted the edges by the sub-scanline they
  // join at, leaving out those that cross none, unless two crossed the
  // one they join at at the same place.
  if (!tied && fit_to_sort_by_sample(edges.size(), core)) done.visits -= uncrossed;
  return done;
}

// A scan needs this much work (crossings) for each thread it takes; the
// threads it takes share it out in this many bands each.
constexpr double kBandWork = 250000;
constexpr int kMaxThreads = 4, kBandsPerThread = 4;

// The state a scan from the top has on reaching row y: the edges crossing the
// last sub-scanline above it, which it keeps in the order of those
// crossings, and the first edge it has not met. Worked out afresh, it is
// the same only when no two of those crossings coincide (the order of equal
// ones depends on the scan's past) and the sub-scanline was sorted, not
// placed; otherwise none. `looked` gets the edges it went through.
std::optional<Band> band_from(const Scan& scan, int32_t y, size_t& looked) {
  const float t = float(y - 1) + (15.0f + 0.5f) / 16.0f, before = float(y - 1) + (14.0f + 0.5f) / 16.0f;
  Band band{y, y, {}, 0};
  band.next = size_t(std::upper_bound(scan.edges.begin(), scan.edges.end(), t,
                                      [](float v, const Edge& e) { return v < e.y_top; }) -
                     scan.edges.begin());
  looked = band.next;
  // A placed sub-scanline is found by counting alone, before any edge is copied.
  size_t listed = 0;  // the edges the scan held at that sub-scanline before dropping those it passed
  for (size_t i = 0; i < band.next; ++i) listed += before < scan.edges[i].y_bottom;
  if (DenseScan::worth(listed, scan.core.x1 - scan.core.x0)) return std::nullopt;
  for (size_t i = 0; i < band.next; ++i) {
    const Edge& e = scan.edges[i];
    if (t < e.y_bottom) band.active.push_back({crossing_x(e, t), Active::of(i, e).at});
  }
  std::sort(band.active.begin(), band.active.end(), [](const Active& a, const Active& b) { return a.x < b.x; });
  for (size_t i = 1; i < band.active.size(); ++i) {
    if (!(band.active[i - 1].x < band.active[i].x)) return std::nullopt;
  }
  return band;
}

// The processors this program may run on.
cpu_set_t usable_cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
  return set;
}

// Trying a row as the start of a band goes through the edges above it;
// besides the bands' own starts, planning goes through all the edges at most
// this many times. Rows where no band can start (crossed by very many edges,
// or by edges that meet there) are then not tried one by one down the whole
// scan, which for millions of edges would take longer than the scan itself.
constexpr size_t kSpareWalks = 4;

// Cuts a long scan into `count` bands of rows of about equal work, each
// starting where a scan from the top would be (a cut is moved down a row
// at a time until it can be, while trying rows stays within its share of
// the work; the last band then runs to the end). `go` is asked before each
// row tried; when it says to stop the bands found so far are kept.
std::vector<Band> plan_bands(const Scan& scan, int count, const std::vector<double>& changes, double total,
                             const std::function<bool()>& go) {
  const int32_t top = std::max(scan.core.y0, scan.mask.y0), bottom = std::min(scan.core.y1, scan.mask.y1);
  std::vector<Band> bands;
  bands.push_back(Band{scan.core.y0, scan.core.y1, {}, 0});
  double crossing = 0, done = 0;
  const double walks = double(size_t(count) + kSpareWalks) * double(scan.edges.size());
  double looked = 0;
  for (int32_t y = top; y + 1 < bottom && int(bands.size()) < count && looked <= walks; ++y) {
    crossing += changes[size_t(y - top)], done += crossing * 16;
    if (done < total * double(bands.size()) / count) continue;
    if (!go()) break;
    size_t edges = 0;
    std::optional<Band> next = band_from(scan, y + 1, edges);
    looked += double(edges);
    if (!next) continue;
    bands.back().y1 = y + 1;
    next->y1 = scan.core.y1;
    bands.push_back(std::move(*next));
  }
  return bands;
}

// The threads a scan is worth, as the work its edges make (crossings, their
// heights in sub-scanlines) and the processors it may use (put in `cpus`
// when it is worth more than one), and, for a scan worth more than one, that
// work row by row, kept as the changes in the number of edges crossing each
// row. A scan whose edges, all running its full height, would not make one
// thread's work is known to take one without counting; one whose edges'
// heights make less than two threads' work, without the rows' changes.
int threads_for(const Scan& scan, cpu_set_t& cpus, std::vector<double>& changes, double& total) {
  const int32_t top = std::max(scan.core.y0, scan.mask.y0), bottom = std::min(scan.core.y1, scan.mask.y1);
  if (bottom - top < 16 || double(scan.edges.size()) * double(bottom - top) * 16 < kBandWork) return 1;
  // Each edge's rows within the scan's, from..to, when it has any.
  auto rows = [top, bottom](const Edge& e, double& from, double& to) {
    from = std::max<double>(e.y_top, top), to = std::min<double>(e.y_bottom, bottom);
    return from < to;
  };
  total = 0;
  double from, to;
  for (const Edge& e : scan.edges)
    if (rows(e, from, to)) total += (to - from) * 16;
  if (total / kBandWork < 2) return 1;
  cpus = usable_cpus();
  if (CPU_COUNT(&cpus) < 2) return 1;
  changes.assign(size_t(bottom - top) + 1, 0);
  for (const Edge& e : scan.edges)
    if (rows(e, from, to)) changes[size_t(int64_t(from) - top)] += 1, changes[size_t(int64_t(std::ceil(to)) - top)] -= 1;
  return int(std::min<double>({double(CPU_COUNT(&cpus)), double(kMaxThreads), total / kBandWork}));
}

// Scans the rows in bands taken in turn by this thread and, for a long scan,
// threads of its own on the other processors, so that a thread whose bands
// go faster takes more of them. This thread asks the caller whether to go
// on before each band it takes and now and then within it.
Band::Work scan_bands(const Scan& scan, const KeepGoing& keep_going) {
  std::atomic<bool> stop = false, short_of_memory = false;
  // Only this thread asks the caller; the others stop when it has said to.
  const std::function<bool()> here = [&] {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (keep_going && !keep_going()) return stop = true, false;
    return true;
  };
  const std::function<bool()> there = [&] { return !stop.load(std::memory_order_relaxed); };
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::vector<double> changes;
  double total = 0;
  const int threads = threads_for(scan, cpus, changes, total);
  std::vector<Band> bands;
  if (threads > 1) bands = plan_bands(scan, kBandsPerThread * threads, changes, total, here);
  if (stop) return Band::Work{.cut = true};
  if (bands.size() < 2) return scan_band(scan, Band{scan.core.y0, scan.core.y1, {}, 0}, here);
  std::vector<Band::Work> work(bands.size());
  std::atomic<size_t> taken = 0;
  auto take_bands = [&](const std::function<bool()>& go) {
    for (size_t i; go() && (i = taken++) < bands.size();) work[i] = scan_band(scan, std::move(bands[i]), go);
  };
  // The others start on processors this thread is not on.
  if (const int here_cpu = sched_getcpu(); here_cpu >= 0 && CPU_COUNT(&cpus) > 1) CPU_CLR(here_cpu, &cpus);
  // A thread short of memory for its edges stops them all, and the scan
  // fails as one on this thread alone would.
  auto take_or_stop = [&](const std::function<bool()>& go) {
    try {
      take_bands(go);
    } catch (const std::bad_alloc&) {
      short_of_memory = stop = true;
    }
  };
  std::vector<base::Thread> helpers;
  for (int i = 1; i < threads; ++i) {
    auto started = base::spawn_thread("canvas scan", 0, [&] { take_or_stop(there); }, &cpus);
    if (started) helpers.push_back(std::move(*started));
  }
  take_or_stop(here);
  for (base::Thread& t : helpers) t.join();
  if (short_of_memory) throw std::bad_alloc();
  Band::Work all{.bands = uint32_t(bands.size())};
  for (const Band::Work& w : work) {
    all.crossings += w.crossings, all.visits += w.visits, all.ordered += w.ordered;
    all.cut = all.cut || w.cut || stop;
  }
  return all;
}

// A shape whose edges are all upright (rectangles off the pixel grid, their
// strokes and dashes) crosses each row's sub-scanlines at the same places
// from one edge joining or leaving to the next, so the general steps add
// the same spans at each sub-scanline of such a run. Their coverage parts
// are multiples of 2^-(b + 4) for b the fraction bits of the columns where
// the edges lie, and every sum the general steps make of them in a row's
// columns (in whatever order) stays below the crossings of the row over 16
// in size and the row's coverage below 1: while those stay under 2^(20 - b)
// no sum rounds, so the sums are the exact ones, whatever the order they
// are made in. The run's spans are then added once, times its length, and
// give the general steps' floats bit for bit. The edges' list is kept and
// the work counted as the general steps keep and count them (their steps
// are taken at the first sub-scanline of each run; along the rest the
// crossings stay in order, one comparison each).
//
// Taken for a scan of every row, of one band (see threads_for) and too
// little work to ask whether to go on, with no edge folded outside the
// bounds and too few to be placed (DenseScan); nothing when the edges do
// not make such a shape or a row's sums could round, leaving the mask's
// rows as the general steps would write them, for them to write again.
constexpr size_t kMostUprightEdges = 4096;

// The binary digits after the point of a float's value.
int fraction_bits(float v) {
  const uint32_t bits = std::bit_cast<uint32_t>(v) & 0x7fffffffu;
  if (bits == 0) return 0;
  const int exponent = int(bits >> 23);
  const uint32_t mantissa = exponent ? (bits & 0x7fffffu) | 0x800000u : bits & 0x7fffffu;
  const int low = std::max(exponent, 1) - 150 + std::countr_zero(mantissa);
  return low < 0 ? -low : 0;
}

struct UprightPlace {
  float column;  // as add_span takes the crossing to a column
  int32_t whole;
  float here, next;  // the parts of 1/16 for the column and the next
};

template <FillRule kRule>
std::optional<Band::Work> scan_upright_under(const Scan& scan) {
  const std::vector<Edge>& edges = scan.edges;
  const IRect& core = scan.core;
  Mask& mask = scan.mask;
  const int32_t width = core.x1 - core.x0;
  const float origin = float(core.x0), right_end = float(width);
  const size_t n = edges.size();
  if (n == 0 || n >= kMostUprightEdges || double(n) * double(core.y1 - core.y0) * 16 >= kBandWork) return std::nullopt;
  if (!std::all_of(edges.begin(), edges.end(), [](const Edge& e) { return e.slope == 0; })) return std::nullopt;
  Kept<UprightPlace> kept_places;
  std::vector<UprightPlace>& places = kept_places.v;
  places.resize(n);
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    const Edge& e = edges[i];
    const float v = e.x_top - origin, low = v < 0.0f ? 0.0f : v, f = right_end < low ? right_end : low;
    const int32_t whole = int32_t(f);
    const float part = f - float(whole);
    places[i] = {f, whole, (1 - part) / 16, part / 16};
    bits = std::max(bits, fraction_bits(f));
  }
  if (bits >= 20) return std::nullopt;
  // A row's crossings, one a sub-scanline each, below which no sum rounds.
  const uint64_t most_crossed = uint64_t(1) << (24 - bits);
  Kept<float> kept_acc;
  std::vector<float>& acc = kept_acc.v;
  acc.resize(size_t(width) + 2);  // taken empty: all 0
  float* const changes = acc.data();
  Kept<Active> kept_active;
  Kept<Active, 1> kept_merged;
  std::vector<Active>&active = kept_active.v, &merged = kept_merged.v;
  auto inside = [](int sum) { return kRule == FillRule::EvenOdd ? (sum & 1) != 0 : sum != 0; };
  size_t next = 0;
  Band::Work done;
  // The last row taken in one run of all its sub-scanlines and the columns
  // it wrote: the row below, under the same edges through all of its own,
  // takes the same spans and counts the same work.
  int32_t steady = INT32_MIN;
  std::optional<Written> steady_wrote;
  const size_t stride = size_t(mask.x1 - mask.x0);
  for (int32_t y = core.y0; y < core.y1; ++y) {
    const size_t before = active.size();
    std::erase_if(active, [&](const Active& a) { return edges[a.edge()].y_bottom <= float(y); });
    if (active.empty() && (next == n || !(edges[next].y_top < float(y + 1)))) {
      if (next == n) break;
      steady = INT32_MIN;
      continue;
    }
    const float last = float(y) + kSubScanlineDown[15];
    if (steady == y - 1 && active.size() == before && (next == n || !(edges[next].y_top <= last)) &&
        std::all_of(active.begin(), active.end(), [&](const Active& a) { return last < edges[a.edge()].y_bottom; })) {
      const uint64_t m = active.size();
      done.visits += 16 * m, done.crossings += 16 * m, done.ordered += 16 * (m > 1 ? m - 1 : 0);
      if (steady_wrote) {
        float* row = &mask.values[size_t(y - mask.y0) * stride];
        std::copy(row - stride + steady_wrote->from, row - stride + steady_wrote->to, row + steady_wrote->from);
        if (scan.written) scan.written[y - mask.y0] = *steady_wrote;
      }
      steady = y;
      continue;
    }
    // The sub-scanlines of the row above `limit`, as their places rise.
    alignas(16) float at[16];
    for (size_t k = 0; k < 16; ++k) at[k] = float(y) + kSubScanlineDown[k];
    auto below = [&at](float limit) {
#if defined(__SSE2__)
      const __m128 v = _mm_set1_ps(limit);
      int above = 0;
      for (int q = 0; q < 16; q += 4) above |= _mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(&at[q]), v)) << q;
      return std::countr_one(uint32_t(above));
#else
      int above = 0;
      while (above < 16 && at[above] < limit) ++above;
      return above;
#endif
    };
    int lo = INT32_MAX, hi = -1;
    uint64_t crossed = 0;
    int runs = 0;
    for (int k = 0; k < 16; ++runs) {
      const float t = float(y) + kSubScanlineDown[size_t(k)];
      // The general steps at sub-scanline k.
      const size_t staying = active.size();
      while (next < n && edges[next].y_top <= t) active.push_back(Active::of(next, edges[next])), ++next;
      uint64_t ordered = 0;
      auto by_x = [&ordered](const Active& a, const Active& b) { return ++ordered, a.x < b.x; };
      const size_t kept = order_staying(active, edges, staying, t, by_x);
      // Those joining follow, each crossing at its top's x (as crossing_x
      // gives it, but for the sign of a zero, which no comparison sees).
      size_t live = kept;
      for (size_t i = staying; i < active.size(); ++i)
        if (t < edges[active[i].edge()].y_bottom) active[live++] = {edges[active[i].edge()].x_top, active[i].at};
      done.visits += active.size();
      active.erase(active.begin() + ptrdiff_t(live), active.end());
      done.crossings += live;
      if (kept < live) {
        sort_joining(active, kept, by_x);
        const auto middle = active.begin() + ptrdiff_t(kept);
        if (merged.size() < live) merged.resize(live);
        std::merge(active.begin(), middle, middle, active.end(), merged.begin(), by_x);
        active.swap(merged);
        active.erase(active.begin() + ptrdiff_t(live), active.end());
      }
      done.ordered += ordered;
      // The sub-scanlines after it that no edge joins or leaves at.
      float limit = next < n ? edges[next].y_top : INFINITY;
      for (const Active& a : active) limit = std::min(limit, edges[a.edge()].y_bottom);
      const int end = std::max(k + 1, below(limit));
      const uint64_t rest = uint64_t(end - k - 1), times = uint64_t(end - k);
      done.visits += live * rest, done.crossings += live * rest, done.ordered += (live > 1 ? live - 1 : 0) * rest;
      crossed += live * times;
      // The spans of the walk along the crossings, each added for the whole run.
      const float run = float(times);
      int sum = 0;
      bool in = false;
      size_t from = 0;
      for (size_t c = 0; c < live; ++c) {
        sum += active[c].dir();
        if (inside(sum) == in) continue;
        if (in) {
          const UprightPlace &f = places[active[from].edge()], &e = places[active[c].edge()];
          if (f.column < e.column) {
            changes[f.whole] += f.here * run, changes[f.whole + 1] += f.next * run;
            changes[e.whole] -= e.here * run, changes[e.whole + 1] -= e.next * run;
            lo = std::min(lo, int(f.whole)), hi = std::max(hi, int(e.whole) + 1);
          }
        }
        in = !in, from = c;
      }
      k = end;
    }
    if (crossed >= most_crossed) {
      if (hi >= 0) std::fill(changes + lo, changes + std::min(hi + 2, width + 2), 0.0f);
      return std::nullopt;
    }
    steady = runs == 1 ? y : INT32_MIN;
    steady_wrote.reset();
    if (hi < 0) continue;
    float* row = &mask.values[size_t(y - mask.y0) * stride];
    const int first = mask.x0 - core.x0, right = mask.x1 - core.x0;
    const int end = std::min(hi + 2, width + 2), from = std::clamp(first, lo, end);
    const int to = std::clamp(std::min(width, right), from, end);
    sum_row(changes, lo, from, to, end, row + (from - first), scan.shortcuts);
    steady_wrote = Written{from - first, to - first};
    if (scan.written) scan.written[y - mask.y0] = *steady_wrote;
  }
  return done;
}

std::optional<Band::Work> scan_upright(const Scan& scan) {
  if (scan.rule == FillRule::EvenOdd) return scan_upright_under<FillRule::EvenOdd>(scan);
  return scan_upright_under<FillRule::NonZero>(scan);
}

// Masks of at least this many values are cleared row by row after their
// scan, around the columns it wrote; smaller ones all at once before.
constexpr size_t kClearedAfter = 4096;

// The mask's values, in the memory it holds: all 0 for a small mask; for
// a larger one, or any whose unwritten values may be left, only those
// beyond the memory's own values are set (to 0), and the answer is true:
// clear_unwritten then clears whatever the scan leaves, where asked. The
// memory is not cut to the mask (cut_to_mask does that after the scan),
// so that a mask larger than the one before it in the same memory, after
// one that left its values past its rows there, sets none of them to 0.
bool take_mask_memory(Mask& mask, bool leave_unwritten) {
  const size_t n = size_t(mask.x1 - mask.x0) * size_t(mask.y1 - mask.y0);
  if ((n < kClearedAfter && !leave_unwritten) || mask.values.capacity() < n) {
    mask.values.clear();  // so that the zeros go in as one run
    mask.values.resize(n);
    return false;
  }
  if (mask.values.size() < n) mask.values.resize(n);
  return true;
}

// A mask read as a whole holds its own values alone; one whose unwritten
// values are left keeps the memory's past its rows (see Mask::values).
void cut_to_mask(Mask& mask) {
  if (!mask.unwritten_left) mask.values.resize(size_t(mask.x1 - mask.x0) * size_t(mask.y1 - mask.y0));
}

// Sets to 0 the columns of each row of the mask that its scan did not
// write (all of a row it passed over).
void clear_unwritten(Mask& mask, const std::vector<Written>& written) {
  const size_t stride = size_t(mask.x1 - mask.x0);
  float* row = mask.values.data();
  for (const Written& w : written) {
    // A row whose spans all lie right of the window wrote nothing, from a
    // place past its end.
    const size_t from = std::min(size_t(w.from), stride), to = std::clamp(size_t(w.to), from, stride);
    std::fill(row, row + from, 0.0f);
    std::fill(row + to, row + stride, 0.0f);
    row += stride;
  }
}

// A mask's spans are at least this many columns (or its row) where they
// hold any, so that a compositor taking eight at a time needs no padded
// copy of a short one.
constexpr int32_t kLeastSpan = 8;

// The columns each row wrote (in the mask's spans), within the row (a row
// whose spans all lie right of the window wrote nothing, from a place past
// its end), each grown to kLeastSpan; with `clear_gained` the columns a
// span gains are set to 0, as the mask's unwritten values are not.
// Spans that leave out fewer than kLeastSpan columns of every row save a
// compositor nothing: such a mask's spans are dropped (its unwritten
// values, a few a row, then set to 0).
void finish_spans(Mask& mask, bool clear_gained) {
  const int32_t stride = mask.x1 - mask.x0, least = std::min(kLeastSpan, stride);
  float* row = mask.values.data();
  bool narrow = false;  // whether a span leaves out kLeastSpan columns or more
  for (Mask::Span& span : mask.spans) {
    int32_t from = std::min(span.from, stride), to = std::clamp(span.to, from, stride);
    if (from < to && to - from < least) {
      const int32_t start = std::min(from, stride - least);
      if (clear_gained) std::fill(row + start, row + from, 0.0f), std::fill(row + to, row + start + least, 0.0f);
      from = start, to = start + least;
    }
    span = {from, to};
    narrow = narrow || stride - (to - from) >= kLeastSpan;
    row += stride;
  }
  if (narrow) return;
  if (mask.unwritten_left) clear_unwritten(mask, mask.spans);
  mask.unwritten_left = false;
  mask.spans.clear();
}

}  // namespace

void set_shortcuts(bool on) { shortcuts = on; }

Mask rasterize(const std::vector<Polyline>& lines, FillRule rule, IRect bounds, const Placement& place,
               const KeepGoing& keep_going) {
  if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1) return Mask{};
  Kept<Edge> kept_edges;
  std::vector<Edge>& edges = kept_edges.v;
  OutsideEdges outside(bounds);
  size_t sloped = 0;
  float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  try {
    size_t points = 0;
    for (const Polyline& l : lines) points += l.points.size();
    edges.reserve(points);
    // Each point, moved and made floats, ends one edge and starts the next.
    auto moved = [&place](Point p) {
      return std::pair{float(p.x + place.offset.x), float(p.y + place.offset.y)};
    };
    for (const Polyline& l : lines) {
      size_t n = l.points.size();
      if (n < 2) continue;
      auto [hx, hy] = moved(l.points[0]);
      bool h_finite = std::isfinite(hx) && std::isfinite(hy);
      for (size_t i = 0; i < n; ++i) {
        const float gx = hx, gy = hy;
        const bool g_finite = h_finite;
        std::tie(hx, hy) = moved(l.points[i + 1 < n ? i + 1 : 0]);
        h_finite = std::isfinite(hx) && std::isfinite(hy);
        if (!g_finite || !h_finite) continue;
        min_x = std::min({min_x, gx, hx}), max_x = std::max({max_x, gx, hx});
        if (gy == hy) continue;
        min_y = std::min({min_y, gy, hy}), max_y = std::max({max_y, gy, hy});
        ++sloped;
        // Each part chosen apart and without a branch (the top's x by its
        // bits): an outline's edges go down and up in no order a processor
        // could guess.
        const bool down = gy < hy;
        const uint32_t g_bits = -uint32_t(down);
        const float x_top =
            std::bit_cast<float>((std::bit_cast<uint32_t>(gx) & g_bits) | (std::bit_cast<uint32_t>(hx) & ~g_bits));
        Edge e{x_top, std::min(gy, hy), std::max(gy, hy), (hx - gx) / (hy - gy), int(down) * 2 - 1};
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
  if (edges.size() >= kMostEdges) return Mask{};  // more than 40 GB of edges: taken as no memory for them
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
  if (place.storage) mask.values = std::move(*place.storage);
  if (place.span_storage) mask.spans = std::move(*place.span_storage);
  bool clear_after = false;
  try {
    clear_after = take_mask_memory(mask, place.leave_unwritten);
    mask.spans.assign(size_t(mask.y1 - mask.y0), {});  // nothing written yet
  } catch (const std::bad_alloc&) {
    return Mask{};  // no memory for the coverage: the shape covers nothing
  }
  Mask cut;
  cut.cut = true;
  // Sorting millions of edges takes a while: it is not started for a caller
  // that already says to stop.
  if (keep_going && edges.size() >= kEdgesAskedBeforeSorting && !keep_going()) return cut;
  // A scan of every row of the core may take its edges in the order they
  // join it at, found faster than a sort by tops.
  const bool every_row = mask.y0 <= core.y0 && core.y1 <= mask.y1;
  const bool shortcut = shortcuts.load(std::memory_order_relaxed);
  const Scan scan{edges, outside, core, rule, mask, mask.spans.data(), shortcut};
  size_t split = 0;
  Band::Work work;
  if (shortcut && every_row && !outside.any() && core.y1 - core.y0 <= kMostTwoSidedRows && two_sides(edges, split)) {
    work = scan_two_sides(scan, split);
  } else {
    if (!(every_row && sort_by_sample(edges, core)) && !sort_by_top(edges, keep_going)) return cut;
    std::optional<Band::Work> upright;
    if (shortcut && every_row && !outside.any()) upright = scan_upright(scan);
    work = upright ? *upright : scan_bands(scan, keep_going);
  }
  if (work.cut) return cut;
  mask.unwritten_left = clear_after && place.leave_unwritten;
  if (clear_after && !mask.unwritten_left) clear_unwritten(mask, mask.spans);
  // A padded mask is one a blur spreads past any spans: it keeps none.
  if (place.pad == 0 || mask.unwritten_left)
    finish_spans(mask, mask.unwritten_left);
  else
    mask.spans.clear();
  cut_to_mask(mask);
  mask.crossings = work.crossings, mask.visits = work.visits, mask.ordered = work.ordered, mask.bands = work.bands;
  return mask;
}

}  // namespace raster
}  // namespace canvas
