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

// A channel's byte c (0 blue, 1 green, 2 red, 3 alpha) of eight pixels
// over 255, times 2^24, as floats: the byte three times over is the
// quotient's first 24 bits, x, and x + x × 2^-24, rounded once, is
// byte_unit8's value times 2^24 for every byte (as the tests check). Times
// a weight w × 2^-24 it gives the byte unit's product with w to the bit
// (the same real product), in one step fewer than byte_unit8's.
CANVAS_TARGET __m256 byte_unit_scaled8(__m256i pixels, char c) {
  // Byte shuffle indices with the top bit set, still set after c is added, give 0.
  const char z = char(0x80);
  const __m256i first = _mm256_setr_epi8(0, 0, 0, z, 4, 4, 4, z, 8, 8, 8, z, 12, 12, 12, z, 0, 0, 0, z, 4, 4, 4, z, 8, 8,
                                         8, z, 12, 12, 12, z);
  const __m256i at = _mm256_add_epi8(first, _mm256_set1_epi8(c));
  const __m256 x = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(pixels, at));
  return _mm256_fmadd_ps(x, _mm256_set1_ps(0x1p-24f), x);
}

// A channel's bytes (at `shift`, a multiple of 8) over 255 as floats,
// byte_unit8's values. The alpha's byte is the top one, which a shift alone
// leaves; the others are moved down by one byte shuffle (whose indices
// with the top bit set, still set after the byte's number is added, give 0).
CANVAS_TARGET __m256 channel8(__m256i pixels, int shift) {
  if (shift == 24) return byte_unit8(_mm256_srli_epi32(pixels, 24));
  const char z = char(0x80);
  const __m256i first = _mm256_setr_epi8(0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z, 0, z, z, z, 4, z, z, z, 8, z,
                                         z, z, 12, z, z, z);
  return byte_unit8(_mm256_shuffle_epi8(pixels, _mm256_add_epi8(first, _mm256_set1_epi8(char(shift / 8)))));
}

// The packed byte of eight values: NaN and below 0 give 0, above 1 give 255.
CANVAS_TARGET __m256i to_byte8(__m256 v) {
  v = _mm256_max_ps(v, _mm256_setzero_ps());  // the second operand when either is NaN
  v = _mm256_min_ps(v, _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

}  // namespace canvas
#endif
