// The angle of each pixel about a conic gradient's centre in four double lanes, by a series whose error has a bound.
#include "canvas/conic.h"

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
// give. The lanes' angle is within 10^-14 of the true one (the series' tail
// is below 10^-18, atan(t) is taken within 10^-16 and the few roundings add
// about 10^-15); the start angle's subtraction rounds by at most 2^-40 below
// 10^4, and the product with 1 / 2π by a few units of 2^-53 more than the
// quotient, so the parameter is within 10^-12 of the other's. The doubt
// allowed is a thousand times that.
constexpr double kDoubt = 1e-9;
constexpr double kFarthestStart = 1e4;

#if defined(CANVAS_CONIC_AVX2)
// atan(r) for |r| <= tan(π/16), as the alternating series r - r³/3 + r⁵/5 -
// ... to the term in r²³: the first term left out, below 0.19892²⁵ / 25 <
// 10^-18, bounds the error.
__attribute__((target("avx2,fma"))) __m256d atan_series(__m256d r) {
  const __m256d z = _mm256_mul_pd(r, r);
  constexpr int kTerms = 12;
  __m256d p = _mm256_set1_pd((kTerms % 2 ? 1.0 : -1.0) / (2 * kTerms - 1));
  for (int k = kTerms - 2; k >= 0; --k) p = _mm256_fmadd_pd(p, z, _mm256_set1_pd((k % 2 ? -1.0 : 1.0) / (2 * k + 1)));
  return _mm256_mul_pd(r, p);
}

// atan2(y, x) of four lanes in (-π, π]. The smaller magnitude s over the
// larger b is a ratio in 0..1; atan(s / b) = atan(t) + atan((s - t·b) / (b + t·s))
// for any t, taken as 0, tan(π/8) or 1 by the part of 0..1 the ratio lies in,
// leaves a series argument within ±tan(π/16). The quadrant is put back after.
// Lanes with y = 0 are the caller's to drop (the sign of a zero picks
// between -π and π).
__attribute__((target("avx2,fma"))) __m256d atan2_4(__m256d y, __m256d x) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d ax = _mm256_andnot_pd(sign, x), ay = _mm256_andnot_pd(sign, y);
  const __m256d s = _mm256_min_pd(ax, ay), b = _mm256_max_pd(ax, ay);
  constexpr double kTanEighth = 0.41421356237309503;  // tan(π/8)
  const __m256d middle = _mm256_cmp_pd(s, _mm256_mul_pd(b, _mm256_set1_pd(0.19891236737965801)), _CMP_GT_OQ);
  const __m256d far = _mm256_cmp_pd(s, _mm256_mul_pd(b, _mm256_set1_pd(0.66817863791929891)), _CMP_GT_OQ);
  const __m256d t = _mm256_blendv_pd(_mm256_and_pd(middle, _mm256_set1_pd(kTanEighth)), _mm256_set1_pd(1.0), far);
  const __m256d r = _mm256_div_pd(_mm256_fnmadd_pd(t, b, s), _mm256_fmadd_pd(t, s, b));
  const __m256d base = _mm256_blendv_pd(_mm256_and_pd(middle, _mm256_set1_pd(0.39269908169872414)),
                                        _mm256_set1_pd(std::numbers::pi / 4), far);  // atan(t)
  __m256d angle = _mm256_add_pd(base, atan_series(r));
  angle = _mm256_blendv_pd(angle, _mm256_sub_pd(_mm256_set1_pd(std::numbers::pi / 2), angle),
                           _mm256_cmp_pd(ay, ax, _CMP_GT_OQ));
  angle = _mm256_blendv_pd(angle, _mm256_sub_pd(_mm256_set1_pd(std::numbers::pi), angle),
                           _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ));
  return _mm256_or_pd(angle, _mm256_and_pd(sign, y));
}

// The entries of four pixels from x0 + i, as conic_entries gives them.
__attribute__((target("avx2,fma"))) void entries4(const Matrix& m, const double* g, double last, int32_t y, int32_t x0,
                                                  size_t i, int32_t* out) {
  auto set = [&](double v) __attribute__((target("avx2,fma"), always_inline)) { return _mm256_set1_pd(v); };
  const double py = y + 0.5;
  // The point as Matrix::map gives it, (a·x + c·y) + e, in separate steps
  // (the build never fuses them).
  const __m256d px = _mm256_add_pd(_mm256_add_pd(set(double(x0)), _mm256_add_pd(set(double(i)), _mm256_set_pd(3, 2, 1, 0))),
                                   set(0.5));
  const __m256d qx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(set(m.a), px), set(m.c * py)), set(m.e));
  const __m256d qy = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(set(m.b), px), set(m.d * py)), set(m.f));
  const __m256d dx = _mm256_sub_pd(qx, set(g[1])), dy = _mm256_sub_pd(qy, set(g[2]));
  const __m256d turn = _mm256_mul_pd(_mm256_sub_pd(atan2_4(dy, dx), set(g[0])), set(0.5 / std::numbers::pi));
  const __m256d t = _mm256_sub_pd(turn, _mm256_floor_pd(turn));
  auto entry = [&](__m256d v) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(v, set(last)), set(0.5)));
  };
  const __m256d e = entry(t);
  // Ordered comparisons, so that a lane that is not a number is in doubt.
  const __m256d magnitude = _mm256_max_pd(_mm256_andnot_pd(set(-0.0), dx), _mm256_andnot_pd(set(-0.0), dy));
  __m256d sure = _mm256_and_pd(_mm256_cmp_pd(magnitude, set(1.7976931348623157e308), _CMP_LE_OQ),
                               _mm256_cmp_pd(dy, _mm256_setzero_pd(), _CMP_NEQ_OQ));
  sure = _mm256_and_pd(sure, _mm256_and_pd(_mm256_cmp_pd(t, set(kDoubt), _CMP_GT_OQ),
                                           _mm256_cmp_pd(t, set(1 - kDoubt), _CMP_LT_OQ)));
  sure = _mm256_and_pd(sure, _mm256_and_pd(_mm256_cmp_pd(entry(_mm256_sub_pd(t, set(kDoubt))), e, _CMP_EQ_OQ),
                                           _mm256_cmp_pd(entry(_mm256_add_pd(t, set(kDoubt))), e, _CMP_EQ_OQ)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtpd_epi32(_mm256_blendv_pd(set(-1.0), e, sure)));
}
#endif

}  // namespace

bool conic_entries(const Matrix& inverse, const double* geometry, size_t size, int32_t y, int32_t x0, int32_t* out,
                   size_t n) {
#if defined(CANVAS_CONIC_AVX2)
  if (!base::have_avx2_fma() || !(std::fabs(geometry[0]) <= kFarthestStart) || size < 2) return false;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) entries4(inverse, geometry, double(size - 1), y, x0, i, out);
  for (; i < n; ++i) out[i] = -1;
  return true;
#else
  (void)inverse, (void)geometry, (void)size, (void)y, (void)x0, (void)out, (void)n;
  return false;
#endif
}

}  // namespace canvas
