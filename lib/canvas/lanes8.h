// Eight-pixel steps of the compositor for processors with AVX2 and FMA, shared by the row compositor and the text path.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CANVAS_AVX2 1
// Each lane takes the float steps of the one-pixel form, so the bits are the same.
#define CANVAS_TARGET __attribute__((target("avx2,fma"), always_inline)) inline

namespace canvas {

// Eight byte values (0..255 in 32-bit lanes) over 255 as floats: 1/255 as
// the float nearest it plus the float nearest the rest, each times the
// byte, summed with one rounding. That is the correctly rounded quotient,
// kByteUnit's value, for every byte (the composite tests check them all),
// in one product and one fused step.
CANVAS_TARGET __m256 byte_unit8(__m256i bytes) {
  constexpr float kHigh = 1.0f / 255, kLow = float(1.0 / 255 - double(kHigh));
  const __m256 v = _mm256_cvtepi32_ps(bytes);
  return _mm256_fmadd_ps(v, _mm256_set1_ps(kHigh), _mm256_mul_ps(v, _mm256_set1_ps(kLow)));
}

// A channel's bytes (at `shift`) over 255 as floats, byte_unit8's values.
CANVAS_TARGET __m256 channel8(__m256i pixels, int shift) {
  return byte_unit8(_mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(255)));
}

// The packed byte of eight values: NaN and below 0 give 0, above 1 give 255.
CANVAS_TARGET __m256i to_byte8(__m256 v) {
  v = _mm256_max_ps(v, _mm256_setzero_ps());  // the second operand when either is NaN
  v = _mm256_min_ps(v, _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

}  // namespace canvas
#endif
