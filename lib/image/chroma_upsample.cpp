// Row filters shared by the JPEG and VP8 chroma upsampling.
#include "image/chroma_upsample.h"

#include "base/cpu.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace image {

#if defined(__SSE2__)
namespace {

// h2_filter for outputs [0, w) rounded down to a multiple of 32, sixteen
// entries of t a step; returns how many outputs it made. Within each 128-bit
// half the even and odd outputs interleave and pack exactly as in the
// 16-output step, and the halves hold outputs 0-15 and 16-31.
__attribute__((target("avx2"))) size_t h2_filter_avx2(const int16_t* t, size_t w, int a, int b, int shift,
                                                      uint8_t* out) {
  // One rounding term serves the even outputs and the other the odd ones.
  const __m256i va = _mm256_set1_epi16(static_cast<int16_t>(a)), vb = _mm256_set1_epi16(static_cast<int16_t>(b));
  const __m128i sh = _mm_cvtsi32_si128(shift);
  size_t x = 0;
  for (; x + 32 <= w; x += 32) {
    // Each entry of t yields two outputs, so the input advances at half the pace of x.
    const int16_t* c = t + x / 2;
    __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
    // For x = 0 this reads t[-1], so the caller must provide an entry before the row.
    __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - 1));
    __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 1));
    __m256i c3 = _mm256_add_epi16(cur, _mm256_add_epi16(cur, cur));
    // The shift fills with zeros, so the 16-bit sums must not be negative. Entries from
    // vertical_filter are at most 1020, and four times that leaves ample room.
    __m256i even = _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, left), va), sh);
    __m256i odd = _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, right), vb), sh);
    __m256i lo = _mm256_unpacklo_epi16(even, odd), hi = _mm256_unpackhi_epi16(even, odd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
  }
  return x;
}

// vertical_filter for entries [0, n) rounded down to a multiple of 16.
__attribute__((target("avx2"))) size_t vertical_filter_avx2(const uint8_t* near, const uint8_t* far, size_t n,
                                                            int16_t* t) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Widened to 16 bits because 3 * 255 + 255 = 1020 does not fit in a byte.
    __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(near + i)));
    __m256i v = a;
    if (far != nullptr) {
      __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(far + i)));
      v = _mm256_add_epi16(_mm256_add_epi16(a, _mm256_add_epi16(a, a)), b);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + i), v);
  }
  return i;
}

}  // namespace
#endif

// Doubles a row horizontally, weighting the nearer entry 3 to 1. With t[-1] = t[0] = 40, t[1] =
// 80, a = 8, b = 7 and shift = 4, outputs 0 and 1 are 168 >> 4 = 10 and 207 >> 4 = 12. An even w
// also needs t[w / 2] to be readable.
void h2_filter(const int16_t* t, size_t w, int a, int b, int shift, uint8_t* out) {
  size_t x = 0;
#if defined(__SSE2__)
  // The AVX2 version may run only after this check, as other processors lack its instructions.
  // Each loop resumes where the last stopped: for w = 53 they make 32, 16 and 5 outputs.
  if (base::have_avx2()) x = h2_filter_avx2(t, w, a, b, shift, out);
  const __m128i va = _mm_set1_epi16(static_cast<int16_t>(a)), vb = _mm_set1_epi16(static_cast<int16_t>(b));
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (; x + 16 <= w; x += 16) {
    const int16_t* c = t + x / 2;
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c - 1));
    __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 1));
    __m128i c3 = _mm_add_epi16(cur, _mm_add_epi16(cur, cur));
    __m128i even = _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(c3, left), va), sh);
    __m128i odd = _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(c3, right), vb), sh);
    __m128i lo = _mm_unpacklo_epi16(even, odd), hi = _mm_unpackhi_epi16(even, odd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < w; ++x) {
    const int16_t* c = t + x / 2;
    int v = (x & 1) ? 3 * c[0] + c[1] + b : 3 * c[0] + c[-1] + a;
    // The cast wraps where the vector pack saturates, so the paths agree for results within 0 to
    // 255.
    out[x] = static_cast<uint8_t>(v >> shift);
  }
}

// Blends two rows 3 to 1 without dividing: near 100 and far 60 give 360. With a null `far` the
// entry is plain near, 100, on a scale four times smaller, so the shift later given to h2_filter
// must be two less.
void vertical_filter(const uint8_t* near, const uint8_t* far, size_t n, int16_t* t) {
  size_t i = 0;
#if defined(__SSE2__)
  if (base::have_avx2()) i = vertical_filter_avx2(near, far, n, t);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(near + i)), zero);
    __m128i v = a;
    if (far != nullptr) {
      __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(far + i)), zero);
      v = _mm_add_epi16(_mm_add_epi16(a, _mm_add_epi16(a, a)), b);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), v);
  }
#endif
  // Finishes the entries left by the vector loops, or the whole row without SSE2.
  for (; i < n; ++i) t[i] = static_cast<int16_t>(far ? 3 * near[i] + far[i] : near[i]);
}

}  // namespace image
