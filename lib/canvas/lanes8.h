// Eight-pixel steps of the compositor for processors with AVX2 and FMA, shared by the row compositor and the text path.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CANVAS_AVX2 1
// Each lane takes the float steps of the one-pixel form, so the bits are the same.
#define CANVAS_TARGET __attribute__((target("avx2,fma"), always_inline)) inline

namespace canvas {

// A channel's bytes (at `shift`) over 255 as floats: the product with the
// float 1/255, corrected by one fused step on its remainder, is the
// correctly rounded quotient, which for every byte is kByteUnit's value.
CANVAS_TARGET __m256 channel8(__m256i pixels, int shift) {
  const __m256 v = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(255)));
  const __m256 unit = _mm256_set1_ps(1.0f / 255);
  const __m256 q = _mm256_mul_ps(v, unit);
  return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, _mm256_set1_ps(255.0f), v), unit, q);
}

// The packed byte of eight values: NaN and below 0 give 0, above 1 give 255.
CANVAS_TARGET __m256i to_byte8(__m256 v) {
  v = _mm256_max_ps(v, _mm256_setzero_ps());  // the second operand when either is NaN
  v = _mm256_min_ps(v, _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

}  // namespace canvas
#endif
