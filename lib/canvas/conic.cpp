// The angle of each pixel about a conic gradient's centre in eight float lanes, by a series whose error has a bound.
#include "canvas/conic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/cpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CANVAS_CONIC_AVX2 1
#endif

namespace canvas {

namespace {

// How far a lane's parameter may lie from the one std::atan2 and std::fmod
// give. The point's offsets from the centre are exact doubles; rounded to
// floats (2^-24 of each) their ratio is within 1.3e-7 of theirs, the
// series' argument (two float roundings more) within 1.7e-7, and its sum
// (the tail below 6e-10, six roundings of terms below 0.24) within 2.6e-7
// of the exact arc tangent. The quadrant is put back in floats: the
// constants atan(1/2) or π/4, π/2 and π are each within half a float step
// of theirs (1.5e-8, 3e-8, 6e-8 and 1.2e-7), and the sum and the two
// differences round within 6e-8, 6e-8 and 1.2e-7, so the angle is within
// 7.1e-7 of atan2's. The start angle is brought within π of 0 in doubles
// (below 10^4 a turn, at most 1e-12 off, as the other path's own division
// is); as a float it is within 1.2e-7 of that, its difference from the
// angle rounds within 2.4e-7, and the turn, the product with the float 1 /
// 2π (within 6e-8 of the turn) rounded within 3e-8, and its fraction
// within 3e-8 more, so the parameter is within 3e-7 of the other's. The
// entries of the parameter ± the doubt round within 9e-8 of those of the
// exact values, so the doubt allowed is five times what it needs.
constexpr double kDoubt = 2e-6;
constexpr double kFarthestStart = 1e4;
// The float entries' roundings above hold for tables up to this size.
constexpr size_t kLargestTable = 1024;
// Offsets whose floats keep their 24 bits: no overflow, no subnormals.
constexpr double kSmallest = 1e-30, kLargest = 1e30;

#if defined(CANVAS_CONIC_AVX2)
// atan(s / b) - atan(t) of eight float lanes, for the ratio s / b in 0..1
// and t = 0, 1/2 or 1 by the part of 0..1 it lies in: that is atan(r) for
// r = (s - t·b) / (b + t·s), within ±(√5 - 2), taken as the alternating
// series r - r³/3 + r⁵/5 - ... to the term in r¹¹, whose first term left
// out, below 0.2361¹³ / 13 < 6e-10, bounds its error. `t` answers the t
// taken, whose arc tangent the caller adds in doubles.
__attribute__((target("avx2,fma"), always_inline)) inline __m256 atan_part(__m256 s, __m256 b, __m256& t) {
  const __m256 middle = _mm256_cmp_ps(s, _mm256_mul_ps(b, _mm256_set1_ps(0.2360679775f)), _CMP_GT_OQ);
  const __m256 far = _mm256_cmp_ps(s, _mm256_mul_ps(b, _mm256_set1_ps(0.72075922f)), _CMP_GT_OQ);
  t = _mm256_blendv_ps(_mm256_and_ps(middle, _mm256_set1_ps(0.5f)), _mm256_set1_ps(1.0f), far);
  const __m256 r = _mm256_div_ps(_mm256_fnmadd_ps(t, b, s), _mm256_fmadd_ps(t, s, b));
  const __m256 z = _mm256_mul_ps(r, r);
  constexpr int kTerms = 6;
  __m256 p = _mm256_set1_ps((kTerms % 2 ? 1.0f : -1.0f) / (2 * kTerms - 1));
  for (int k = kTerms - 2; k >= 0; --k)
    p = _mm256_fmadd_ps(p, z, _mm256_set1_ps((k % 2 ? -1.0f : 1.0f) / float(2 * k + 1)));
  return _mm256_mul_ps(r, p);
}

// The entries of the pixels x0 .. x0 + n (n at least 8), as conic_entries
// gives them, eight at a time with the row's constants set up once; a span
// that does not end on a whole eight ends with the eight before its end,
// whose entries in the overlap are the same.
template <bool kFlat>
__attribute__((target("avx2,fma"))) void entries_row(const Matrix& m, const double* g, double last, int32_t y,
                                                     int32_t x0, int32_t* out, size_t n) {
  const double py = y + 0.5;
  const __m256d ma = _mm256_set1_pd(m.a), mb = _mm256_set1_pd(m.b), me = _mm256_set1_pd(m.e), mf = _mm256_set1_pd(m.f);
  const __m256d mcy = _mm256_set1_pd(m.c * py), mdy = _mm256_set1_pd(m.d * py);
  const __m256d start = _mm256_set1_pd(double(x0)), half = _mm256_set1_pd(0.5), four = _mm256_set1_pd(4);
  const __m256d step = _mm256_set_pd(3, 2, 1, 0), cx = _mm256_set1_pd(g[1]), cy = _mm256_set1_pd(g[2]);
  // The start angle less its whole turns.
  const double start_angle = g[0] - std::nearbyint(g[0] / (2 * std::numbers::pi)) * (2 * std::numbers::pi);
  const __m256 angle0 = _mm256_set1_ps(float(start_angle)), per_turn = _mm256_set1_ps(float(0.5 / std::numbers::pi));
  const __m256 entries = _mm256_set1_ps(float(last)), fhalf = _mm256_set1_ps(0.5f);
  const __m256 doubt = _mm256_set1_ps(float(kDoubt)), below_one = _mm256_set1_ps(float(1 - kDoubt));
  const __m256 none = _mm256_set1_ps(-1.0f);
  const __m256 fsign = _mm256_set1_ps(-0.0f), fzero = _mm256_setzero_ps();
  const __m256 fquarter = _mm256_set1_ps(float(std::numbers::pi / 4));
  const __m256 fright = _mm256_set1_ps(float(std::numbers::pi / 2));
  const __m256 fstraight = _mm256_set1_ps(float(std::numbers::pi)), fatan_half = _mm256_set1_ps(0.4636476090008061f);
  const __m256 flargest = _mm256_set1_ps(float(kLargest)), fsmallest = _mm256_set1_ps(float(kSmallest));
  // The point as Matrix::map gives it, (a·x + c·y) + e, in separate steps
  // (the build never fuses them): its offsets from the centre at the
  // columns' centres px.
  auto offset_x = [&](__m256d px) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ma, px), mcy), me), cx);
  };
  auto offset_y = [&](__m256d px) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(mb, px), mdy), mf), cy);
  };
  // Flat: the inverse takes x to no y (its b is 0) and the columns' centres
  // are all above 0, so b × x is the same zero at every column and the y
  // offset the same along the row.
  __m256 row_fy = fzero;
  if constexpr (kFlat) {
    const __m128 y4 = _mm256_cvtpd_ps(offset_y(_mm256_add_pd(_mm256_add_pd(start, step), half)));
    row_fy = _mm256_set_m128(y4, y4);
  }
  auto group = [&](size_t i) __attribute__((target("avx2,fma"), always_inline)) {
    __m256d dx[2], dy[2];
    __m256d lane = _mm256_add_pd(_mm256_set1_pd(double(i)), step);
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h, lane = _mm256_add_pd(lane, four)) {
      const __m256d px = _mm256_add_pd(_mm256_add_pd(start, lane), half);
      dx[h] = offset_x(px);
      if constexpr (!kFlat) dy[h] = offset_y(px);
    }
    const __m256 fx = _mm256_set_m128(_mm256_cvtpd_ps(dx[1]), _mm256_cvtpd_ps(dx[0]));
    __m256 fy = row_fy;
    if constexpr (!kFlat) fy = _mm256_set_m128(_mm256_cvtpd_ps(dy[1]), _mm256_cvtpd_ps(dy[0]));
    const __m256 ax = _mm256_andnot_ps(fsign, fx), ay = _mm256_andnot_ps(fsign, fy);
    const __m256 larger = _mm256_max_ps(ax, ay);
    __m256 moved;
    const __m256 part = atan_part(_mm256_min_ps(ax, ay), larger, moved);
    // atan(t): 0, atan(1/2) or π/4.
    const __m256 at_half = _mm256_and_ps(_mm256_cmp_ps(moved, _mm256_set1_ps(0.5f), _CMP_EQ_OQ), fatan_half);
    const __m256 base = _mm256_blendv_ps(at_half, fquarter, _mm256_cmp_ps(moved, _mm256_set1_ps(1.0f), _CMP_EQ_OQ));
    __m256 angle = _mm256_add_ps(base, part);
    // The quadrant from the offsets' floats, which keep the order of the
    // doubles or tie; where they tie the ratio is 1 and either side gives
    // π/4, and an x offset too small for a float, on the y axis, gives π/2
    // either side. The y offset's float keeps its sign.
    angle = _mm256_blendv_ps(angle, _mm256_sub_ps(fright, angle), _mm256_cmp_ps(ay, ax, _CMP_GT_OQ));
    angle = _mm256_blendv_ps(angle, _mm256_sub_ps(fstraight, angle), _mm256_cmp_ps(fx, fzero, _CMP_LT_OQ));
    angle = _mm256_or_ps(angle, _mm256_and_ps(fsign, fy));
    // Ordered comparisons, so that a lane that is not a number is in doubt;
    // a y offset that is 0 as a float is in doubt too, as a point on the
    // line through the centre is.
    const __m256 fits = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(larger, flargest, _CMP_LE_OQ), _mm256_cmp_ps(larger, fsmallest, _CMP_GE_OQ)),
        _mm256_cmp_ps(fy, fzero, _CMP_NEQ_OQ));
    const __m256 turn = _mm256_mul_ps(_mm256_sub_ps(angle, angle0), per_turn);
    const __m256 v = _mm256_sub_ps(turn, _mm256_floor_ps(turn));
    auto entry = [&](__m256 w) __attribute__((target("avx2,fma"), always_inline)) {
      return _mm256_floor_ps(_mm256_add_ps(_mm256_mul_ps(w, entries), fhalf));
    };
    // The entry of v lies between those of v ± the doubt, as the entry
    // never falls as its argument grows (each rounding keeps the order),
    // so where those two agree it is theirs.
    const __m256 e = entry(_mm256_sub_ps(v, doubt));
    __m256 sure = _mm256_and_ps(fits, _mm256_and_ps(_mm256_cmp_ps(v, doubt, _CMP_GT_OQ),
                                                    _mm256_cmp_ps(v, below_one, _CMP_LT_OQ)));
    sure = _mm256_and_ps(sure, _mm256_cmp_ps(entry(_mm256_add_ps(v, doubt)), e, _CMP_EQ_OQ));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtps_epi32(_mm256_blendv_ps(none, e, sure)));
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) group(i);
  if (i < n) group(n - 8);
}
#endif

}  // namespace

bool conic_entries(const Matrix& inverse, const double* geometry, size_t size, int32_t y, int32_t x0, int32_t* out,
                   size_t n) {
#if defined(CANVAS_CONIC_AVX2)
  if (!base::have_avx2_fma() || !(std::fabs(geometry[0]) <= kFarthestStart) || size < 2 || size > kLargestTable)
    return false;
  const double last = double(size - 1);
  auto row = inverse.b == 0 && x0 >= 0 ? entries_row<true> : entries_row<false>;
  if (n < 8) {
    // A short span through the steps of eight, the lanes past it dropped.
    int32_t eight[8];
    row(inverse, geometry, last, y, x0, eight, 8);
    std::copy_n(eight, n, out);
    return true;
  }
  row(inverse, geometry, last, y, x0, out, n);
  return true;
#else
  (void)inverse, (void)geometry, (void)size, (void)y, (void)x0, (void)out, (void)n;
  return false;
#endif
}

}  // namespace canvas
