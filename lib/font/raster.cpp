// Glyph rasterisation: transform and flatten, then exact signed-area coverage.
#include "font/raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/cpu.h"
#include "base/fatal.h"
#include "base/num.h"

namespace font::raster {

PathSink::PathSink(std::vector<Line>& lines, const float (&t)[6]) : lines_(lines) { std::copy(t, t + 6, t_); }

PathSink::P PathSink::map(float x, float y) const {
  return P{t_[0] * x + t_[2] * y + t_[4], t_[1] * x + t_[3] * y + t_[5]};
}

void PathSink::add(P p) {
  lines_.push_back(Line{cur_.x, cur_.y, p.x, p.y});
  cur_ = p;
}

void PathSink::open_here() {
  if (!open_) {
    start_ = cur_;
    open_ = true;
  }
}

void PathSink::move_to(float x, float y) {
  if (open_ && !(cur_ == start_)) add(start_);
  cur_ = start_ = map(x, y);
  open_ = true;
}

void PathSink::line_to(float x, float y) {
  open_here();
  P p = map(x, y);
  if (p == cur_) cur_ = p;
  else add(p);
}

namespace {

// The hot loops below are written once and inlined into a plain x86-64 copy
// and an AVX2 copy (where floor, ceil and the conversions are single
// instructions). Both run the same float operations in the same order, and
// the build never fuses a multiply with an add, so both give the same bits.
// (Elsewhere than on x86 the AVX2 copy is never chosen.)
#if defined(__SSE2__)
#define AVX2_COPY __attribute__((target("avx2")))
#else
#define AVX2_COPY
#endif

thread_local bool avx2_allowed = true;

bool use_avx2() { return avx2_allowed && base::have_avx2(); }

using P = PathSink::P;

// A curve is cut into n segments, n from 1 to 100, with
//   n = ceil(sqrt(sqrt(q) * factor / 0.08))
// where q is the squared length of its second difference (for a cubic the
// larger of its two). n never decreases as q grows (every rounding step is
// monotonic), so the largest q giving each n up to 16 is found once, and most
// curves get their n from a few comparisons instead of two roots and a
// division; larger ones take the formula itself.
template <int Quarters>
struct StepLimits {
  static int formula(float q) {
    float n = std::ceil(std::sqrt(std::sqrt(q) * (float(Quarters) * 0.25f) / 0.08f));
    return std::clamp(base::saturating_cast<int>(n), 1, 100);
  }

  StepLimits() {
    // Non-negative floats order as their bit patterns; formula(+inf) is 100.
    for (int k = 1; k <= 16; ++k) {
      uint32_t lo = 0, hi = 0x7F800000;
      while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        (formula(std::bit_cast<float>(mid)) <= k ? lo : hi) = mid;
      }
      limit[k] = std::bit_cast<float>(lo);
    }
  }

  // A NaN fails every comparison and gets 1 step, as with the formula.
  [[gnu::always_inline]] int steps(float q) const {
    if (q > limit[16]) return formula(q);
    int n = 1;
    while (q > limit[n]) ++n;
    return n;
  }

  float limit[17] = {};
};

const StepLimits<1> kQuadSteps;
const StepLimits<3> kCubicSteps;

// 1 / n for every step count.
const struct Reciprocals {
  Reciprocals() {
    for (int n = 1; n <= 100; ++n) of[n] = 1.0f / float(n);
  }
  float of[101] = {};
} kReciprocals;

[[gnu::always_inline]] inline void push(std::vector<Line>& lines, P& cur, P p) {
  lines.push_back(Line{cur.x, cur.y, p.x, p.y});
  cur = p;
}

[[gnu::always_inline]] inline void flatten_quad(std::vector<Line>& lines, P& cur, P p1, P p2) {
  P p0 = cur;
  float ex = p0.x - 2 * p1.x + p2.x, ey = p0.y - 2 * p1.y + p2.y;
  int steps = kQuadSteps.steps(ex * ex + ey * ey);
  float step = kReciprocals.of[steps];
  for (int i = 1; i < steps; ++i) {
    float t = float(i) * step, u = 1 - t;
    P q{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
    if (!(q == cur)) push(lines, cur, q);
  }
  if (!(p2 == cur)) push(lines, cur, p2);
}

[[gnu::always_inline]] inline void flatten_cubic(std::vector<Line>& lines, P& cur, P p1, P p2, P p3) {
  P p0 = cur;
  float ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  float bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
  // The larger of the two roots is the root of the larger square (a NaN
  // first square wins either way), so one table serves.
  int steps = kCubicSteps.steps(std::max(ax * ax + ay * ay, bx * bx + by * by));
  float step = kReciprocals.of[steps];
  for (int i = 1; i < steps; ++i) {
    float t = float(i) * step, u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    P q{a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y};
    if (!(q == cur)) push(lines, cur, q);
  }
  if (!(p3 == cur)) push(lines, cur, p3);
}

void flatten_quad_plain(std::vector<Line>& lines, P& cur, P p1, P p2) { flatten_quad(lines, cur, p1, p2); }

AVX2_COPY void flatten_quad_avx2(std::vector<Line>& lines, P& cur, P p1, P p2) {
  flatten_quad(lines, cur, p1, p2);
}

void flatten_cubic_plain(std::vector<Line>& lines, P& cur, P p1, P p2, P p3) {
  flatten_cubic(lines, cur, p1, p2, p3);
}

AVX2_COPY void flatten_cubic_avx2(std::vector<Line>& lines, P& cur, P p1, P p2, P p3) {
  flatten_cubic(lines, cur, p1, p2, p3);
}

}  // namespace

void PathSink::quad_to(float x1, float y1, float x, float y) {
  open_here();
  if (use_avx2()) flatten_quad_avx2(lines_, cur_, map(x1, y1), map(x, y));
  else flatten_quad_plain(lines_, cur_, map(x1, y1), map(x, y));
}

void PathSink::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
  open_here();
  if (use_avx2()) flatten_cubic_avx2(lines_, cur_, map(x1, y1), map(x2, y2), map(x, y));
  else flatten_cubic_plain(lines_, cur_, map(x1, y1), map(x2, y2), map(x, y));
}

void PathSink::close() {
  if (!open_) return;
  if (!(cur_ == start_)) add(start_);
  cur_ = start_;
  open_ = false;
}

namespace {

// Cells past the last row: a line along the right edge of the last row adds
// to the cell after it.
constexpr size_t kSpareCells = 4;

// Where a line crosses the rows of the mask (y down): x where it enters row
// `r`, dx per unit of y, +1 going down and -1 up, the covered part [yt, yb)
// of the mask's height, and the rows wholly inside it. No rows when r_end is
// r (horizontal lines and lines outside the mask).
struct Span {
  float x = 0, dxdy = 0, dir = 0, yt = 0, yb = 0;
  int32_t r = 0, whole_begin = 0, whole_end = 0, r_end = 0;
};

[[gnu::always_inline]] inline Span span_of(const Line& l, float left, float top, float fh) {
  float X0 = l.x0 - left, Y0 = top - l.y0, X1 = l.x1 - left, Y1 = top - l.y1;
  if (Y0 == Y1) return {};
  float dir = Y0 < Y1 ? 1.0f : -1.0f;
  float xa = X0, ya = Y0, xb = X1, yb_ = Y1;
  if (Y1 < Y0) xa = X1, ya = Y1, xb = X0, yb_ = Y0;
  float yt = std::max(ya, 0.0f), yb = std::min(yb_, fh);
  if (yt >= yb) return {};
  float dxdy = (xb - xa) / (yb_ - ya);
  float x = xa + (yt - ya) * dxdy;
  // Rows below 2048: plain conversions.
  int32_t r_end = int32_t(std::min(fh, std::ceil(yb)));
  int32_t whole_begin = std::min(int32_t(std::ceil(yt)), r_end);
  int32_t whole_end = std::max(std::min(int32_t(std::floor(yb)), r_end), whole_begin);
  return Span{x, dxdy, dir, yt, yb, int32_t(std::floor(yt)), whole_begin, whole_end, r_end};
}

// Adds the signed area a line covers in each cell of its rows.
[[gnu::always_inline]] inline void walk(float* cell, Span s, uint32_t width, float fw) {
  float x = s.x;
  // One row: the line covers dy of its height, from x to x + dxdy * dy.
  auto row = [&](int64_t r, float dy) __attribute__((always_inline)) {
    float xnext = x + s.dxdy * dy;
    float d = dy * s.dir;
    // Clamped as std::clamp would (a NaN stays NaN) but without branches.
    float x0 = std::min(std::max(std::min(x, xnext), 0.0f), fw);
    float x1 = std::min(std::max(std::max(x, xnext), 0.0f), fw);
    float x0f_floor = std::floor(x0), x1c = std::ceil(x1);
    int64_t x0i = int64_t(x0f_floor), x1i = int64_t(x1c);
    size_t base = size_t(r) * width;
    if (x1i <= x0i + 1) {
      float m = (x0 + x1) / 2 - x0f_floor;
      cell[base + size_t(x0i)] += d - d * m;
      cell[base + size_t(x0i) + 1] += d * m;
    } else {
      float inv = 1 / (x1 - x0);
      float x0f = x0 - x0f_floor;
      float a0 = 0.5f * inv * (1 - x0f) * (1 - x0f);
      float x1f = x1 - x1c + 1;
      float am = 0.5f * inv * x1f * x1f;
      cell[base + size_t(x0i)] += d * a0;
      if (x1i == x0i + 2) {
        cell[base + size_t(x0i) + 1] += d * (1 - a0 - am);
      } else {
        float a1 = inv * (1.5f - x0f);
        cell[base + size_t(x0i) + 1] += d * (a1 - a0);
        for (int64_t k = x0i + 2; k <= x1i - 2; ++k) cell[base + size_t(k)] += d * inv;
        float a2 = a1 + float(x1i - x0i - 3) * inv;
        cell[base + size_t(x1i) - 1] += d * (1 - a2 - am);
      }
      cell[base + size_t(x1i)] += d * am;
    }
    x = xnext;
  };
  // A row r covers min(yb, r + 1) - max(yt, r) of its height: exactly 1 for
  // the rows wholly inside [yt, yb], so only the first and last rows need
  // the general form.
  auto partial = [&](int64_t r) __attribute__((always_inline)) {
    float rf = float(r);
    row(r, std::min(s.yb, rf + 1) - std::max(s.yt, rf));
  };
  int64_t r = s.r;
  for (; r < s.whole_begin; ++r) partial(r);
  for (; r < s.whole_end; ++r) row(r, 1.0f);
  for (; r < s.r_end; ++r) partial(r);
}

// The coverage byte of a running sum.
[[gnu::always_inline]] inline uint8_t coverage_byte(float sum) {
  // v is at least 0.5 unless it is NaN, which gives no coverage.
  float v = std::min(std::fabs(sum), 1.0f) * 255 + 0.5f;
  return static_cast<uint8_t>(v >= 0.5f ? static_cast<int32_t>(std::min(v, 255.0f)) : 0);
}

#if defined(__SSE2__)
// coverage_byte of four sums at once, as 32-bit words. The operand order of
// each min keeps a NaN, which truncates to 0x80000000 and saturates to byte 0.
[[gnu::always_inline]] inline __m128i coverage_words4(__m128 sums) {
  const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 a = _mm_min_ps(one, _mm_and_ps(sums, magnitude));
  return _mm_cvttps_epi32(_mm_min_ps(scale, _mm_add_ps(_mm_mul_ps(a, scale), half)));
}

// The coverage bytes of eight sums.
[[gnu::always_inline]] inline void coverage_bytes8(__m128 low, __m128 high, uint8_t* out) {
  __m128i w = _mm_packs_epi32(coverage_words4(low), coverage_words4(high));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
}
#endif

// One running sum over the cells in order, each byte from the sum so far;
// every cell read is left zero for the next glyph. Most cells are zero (away
// from the edges); adding zero leaves the sum's magnitude as it is, so a run
// of eight zero cells repeats the last byte without going through the sum
// one cell at a time.
[[gnu::always_inline]] inline void coverage(float* cell, size_t cells, uint8_t* out) {
  float sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  uint8_t last = 0;
  const __m128 zero = _mm_setzero_ps();
  for (; cells - i >= 8; i += 8) {
    __m128 a = _mm_loadu_ps(cell + i), b = _mm_loadu_ps(cell + i + 4);
    // Not-equal is also true for NaN, which must go through the sum.
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(a, zero), _mm_cmpneq_ps(b, zero))) == 0) {
      std::memset(out + i, last, 8);
      continue;
    }
    // The sums go to vectors through registers (a vector load of values
    // just stored one by one would wait for the stores).
    float s0 = sum + cell[i], s1 = s0 + cell[i + 1], s2 = s1 + cell[i + 2], s3 = s2 + cell[i + 3];
    float s4 = s3 + cell[i + 4], s5 = s4 + cell[i + 5], s6 = s5 + cell[i + 6], s7 = s6 + cell[i + 7];
    sum = s7;
    _mm_storeu_ps(cell + i, zero), _mm_storeu_ps(cell + i + 4, zero);
    coverage_bytes8(_mm_setr_ps(s0, s1, s2, s3), _mm_setr_ps(s4, s5, s6, s7), out + i);
    last = out[i + 7];
  }
#endif
  for (; i < cells; ++i) {
    sum += cell[i];
    cell[i] = 0;
    out[i] = coverage_byte(sum);
  }
}

// Every line into the cells, then the coverage bytes.
[[gnu::always_inline]] inline void accumulate(std::span<const Line> lines, float* cells, uint8_t* out, float left,
                                              float top, uint32_t width, uint32_t height) {
  float fw = float(width), fh = float(height);
  for (const Line& l : lines) walk(cells, span_of(l, left, top, fh), width, fw);
  coverage(cells, size_t(width) * height, out);
  // The spare cells past the last row, which lines along the right edge reach.
  std::fill_n(cells + size_t(width) * height, kSpareCells, 0.0f);
}

void accumulate_plain(std::span<const Line> lines, float* cells, uint8_t* out, float left, float top,
                      uint32_t width, uint32_t height) {
  accumulate(lines, cells, out, left, top, width, height);
}

AVX2_COPY void accumulate_avx2(std::span<const Line> lines, float* cells, uint8_t* out, float left, float top,
                               uint32_t width, uint32_t height) {
  accumulate(lines, cells, out, left, top, width, height);
}

// The bounds of the lines; false when a coordinate is not finite. Which of
// two equal bounds is kept matters only for +0 and -0, and the sign of a
// zero bound changes no coverage byte, so any order of comparisons will do.
bool bounds(std::span<const Line> lines, float& min_x, float& max_x, float& min_y, float& max_y) {
#if defined(__SSE2__)
  // A whole line (x0, y0, x1, y1) per step.
  __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY), bad = _mm_setzero_ps();
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), inf = _mm_set1_ps(INFINITY);
  for (const Line& l : lines) {
    __m128 v = _mm_loadu_ps(&l.x0);
    lo = _mm_min_ps(lo, v), hi = _mm_max_ps(hi, v);
    bad = _mm_or_ps(bad, _mm_cmpnlt_ps(_mm_and_ps(v, magnitude), inf));  // infinite or NaN
  }
  if (_mm_movemask_ps(bad) != 0) return false;
  alignas(16) float l4[4], h4[4];
  _mm_store_ps(l4, lo), _mm_store_ps(h4, hi);
  min_x = std::min(l4[0], l4[2]), min_y = std::min(l4[1], l4[3]);
  max_x = std::max(h4[0], h4[2]), max_y = std::max(h4[1], h4[3]);
#else
  for (const Line& l : lines)
    if (!std::isfinite(l.x0) || !std::isfinite(l.y0) || !std::isfinite(l.x1) || !std::isfinite(l.y1)) return false;
  min_x = min_y = INFINITY, max_x = max_y = -INFINITY;
  for (const Line& l : lines) {
    min_x = std::min(min_x, std::min(l.x0, l.x1));
    max_x = std::max(max_x, std::max(l.x0, l.x1));
    min_y = std::min(min_y, std::min(l.y0, l.y1));
    max_y = std::max(max_y, std::max(l.y0, l.y1));
  }
#endif
  return true;
}

Mask widen(const Mask& src, float w) {
  float b = std::min(w, 16.0f);
  int n = int(std::floor(b));
  float f = b - float(n);
  uint32_t extra = uint32_t(std::ceil(b));
  Mask out{{}, src.width + extra, src.height, src.left, src.top};
  out.coverage.resize(size_t(out.width) * out.height);  // every byte is written below
  for (uint32_t row = 0; row < src.height; ++row) {
    const uint8_t* s = src.coverage.data() + size_t(row) * src.width;
    uint8_t* o = out.coverage.data() + size_t(row) * out.width;
    for (int64_t i = 0; i < int64_t(out.width); ++i) {
      uint8_t v = 0;
      for (int k = 0; k <= n; ++k) {
        int64_t c = i - k;
        if (c >= 0 && c < int64_t(src.width)) v = std::max(v, s[c]);
      }
      int64_t c = i - n - 1;
      if (f > 0 && c >= 0 && c < int64_t(src.width))
        v = std::max(v, base::saturating_cast<uint8_t>(std::clamp(float(s[c]) * f, 0.0f, 255.0f)));
      o[i] = v;
    }
  }
  return out;
}

}  // namespace

Mask fill(std::span<const Line> lines, Scratch& scratch) {
  if (lines.empty()) return {};
  float min_x, max_x, min_y, max_y;
  if (!bounds(lines, min_x, max_x, min_y, max_y)) return {};
  float left = std::floor(min_x), top = std::ceil(max_y);
  float width = std::ceil(max_x) - left, height = top - std::floor(min_y);
  if (height > 2048 || width > 2048 || height <= 0 || width <= 0) return {};
  Mask m;
  m.width = uint32_t(width), m.height = uint32_t(height);
  m.left = base::saturating_cast<int32_t>(left), m.top = base::saturating_cast<int32_t>(top);
  size_t cells = size_t(m.width) * m.height;
  // All zero between fills: only cells never used before need clearing.
  if (scratch.cells.size() < cells + kSpareCells) scratch.cells.resize(cells + kSpareCells, 0.0f);
  m.coverage.resize(cells);
  if (use_avx2()) accumulate_avx2(lines, scratch.cells.data(), m.coverage.data(), left, top, m.width, m.height);
  else accumulate_plain(lines, scratch.cells.data(), m.coverage.data(), left, top, m.width, m.height);
  return m;
}

void allow_avx2(bool allowed) { avx2_allowed = allowed; }

Scratch& thread_scratch() {
  thread_local Scratch scratch;
  return scratch;
}

Mask rasterize(const GlyphRequest& q) {
  float widening = q.synthetic_bold ? std::max(q.px / 24, 0.6f) : 0;
  if (q.px == 0 || !q.face) return {};
  Scratch& scratch = thread_scratch();
  if (scratch.in_use) base::fatal("glyph rasteriser scratch used twice at once");
  scratch.in_use = true;
  float scale = q.px / float(q.face->units_per_em);
  float skew = q.synthetic_italic ? 0.2f * scale : 0;
  float t[6] = {scale, 0, skew, scale, float(q.phase) * 0.25f, 0};
  scratch.lines.clear();
  PathSink sink(scratch.lines, t);
  bool drawn = q.face->outline(q.glyph, q.coords, sink);
  sink.close();
  Mask m = drawn ? fill(scratch.lines, scratch) : Mask{};
  scratch.in_use = false;
  if (widening > 0 && m.width > 0) m = widen(m, widening);
  return m;
}

}  // namespace font::raster
