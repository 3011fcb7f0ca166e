// Row filters shared by the JPEG and VP8 chroma upsampling.
#include "image/chroma_upsample.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace image {

void h2_filter(const int16_t* t, size_t w, int a, int b, int shift, uint8_t* out) {
  size_t x = 0;
#if defined(__SSE2__)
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
    out[x] = static_cast<uint8_t>(v >> shift);
  }
}

void vertical_filter(const uint8_t* near, const uint8_t* far, size_t n, int16_t* t) {
  size_t i = 0;
#if defined(__SSE2__)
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
  for (; i < n; ++i) t[i] = static_cast<int16_t>(far ? 3 * near[i] + far[i] : near[i]);
}

}  // namespace image
