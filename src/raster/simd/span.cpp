#include "raster/simd/span.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace raster::simd {
namespace {

// 0 = not yet asked, then bit 0 set, bit 1 AVX2, bit 2 SSE4.1.
std::atomic<int> features{0};
std::atomic<bool> vector_enabled{true};

int query() {
  int f = features.load(std::memory_order_relaxed);
  if (f == 0) {
    __builtin_cpu_init();
    f = 1 | (__builtin_cpu_supports("avx2") ? 2 : 0) | (__builtin_cpu_supports("sse4.1") ? 4 : 0);
    features.store(f, std::memory_order_relaxed);
  }
  return f;
}

// Eight pixels at span become (S * w + D * (256 - w)) >> 8 per channel, the
// scalar blend: s_rb_w and s_g_w hold the source's red-blue and green halves
// already multiplied by w, and wi holds 256 - w, in both 16-bit halves.
__attribute__((target("avx2"))) inline void blend_x8(uint32_t* span, __m256i s_rb_w, __m256i s_g_w,
                                                     __m256i wi) {
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span));
  __m256i d_rb = _mm256_and_si256(d, mask);
  __m256i d_g = _mm256_and_si256(_mm256_srli_epi32(d, 8), mask);
  __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(s_rb_w, _mm256_mullo_epi16(d_rb, wi)), 8);
  __m256i g = _mm256_srli_epi16(_mm256_add_epi16(s_g_w, _mm256_mullo_epi16(d_g, wi)), 8);
  g = _mm256_and_si256(g, _mm256_set1_epi32(0xFF));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(span), _mm256_or_si256(rb, _mm256_slli_epi32(g, 8)));
}

}  // namespace

bool has_avx2() { return vector_enabled.load(std::memory_order_relaxed) && (query() & 2); }
bool has_sse41() { return vector_enabled.load(std::memory_order_relaxed) && (query() & 4); }
void set_vector_paths_enabled(bool enabled) { vector_enabled.store(enabled); }

// One unaligned store for the first eight pixels, aligned stores four at a time
// from the first 32-byte boundary on, and an unaligned store ending at the last
// pixel: the overlaps write the same value again.
__attribute__((target("avx2"))) void fill_solid_x8(uint32_t* span, size_t count, uint32_t rgb) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(rgb));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(span), v);
  uintptr_t misaligned = reinterpret_cast<uintptr_t>(span) & 31;  // a multiple of 4
  size_t i = misaligned == 0 ? 8 : (32 - misaligned) / 4;
  for (; i + 32 <= count; i += 32) {
    auto* q = reinterpret_cast<__m256i*>(span + i);
    _mm256_store_si256(q, v);
    _mm256_store_si256(q + 1, v);
    _mm256_store_si256(q + 2, v);
    _mm256_store_si256(q + 3, v);
  }
  for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(span + i), v);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(span + count - 8), v);
}

__attribute__((target("avx2"))) size_t fill_span_x8(uint32_t* span, size_t count, uint32_t rgb,
                                                   uint32_t a) {
  size_t n = count / 8 * 8;
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i src = _mm256_set1_epi32(static_cast<int>(rgb));
  const __m256i s_rb = _mm256_and_si256(src, mask);
  const __m256i s_g = _mm256_and_si256(_mm256_srli_epi32(src, 8), mask);
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(a));
  const __m256i wi = _mm256_set1_epi16(static_cast<short>(256 - a));
  const __m256i s_rb_a = _mm256_mullo_epi16(s_rb, wa);
  const __m256i s_g_a = _mm256_mullo_epi16(s_g, wa);
  for (size_t i = 0; i < n; i += 8) blend_x8(span + i, s_rb_a, s_g_a, wi);
  return n;
}

// Eight pixels at a time, skipped where all eight bytes of coverage are 0;
// each pixel's weight w stands in both 16-bit halves of its lane, so that the
// red and blue channels and the green one take (S * w + D * (256 - w)) >> 8
// as the scalar blend does.
__attribute__((target("avx2"))) size_t blend_coverage_x8(uint32_t* span, const uint8_t* coverage,
                                                        size_t count, const uint16_t* weights,
                                                        uint32_t rgb) {
  size_t n = count / 8 * 8;
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i src = _mm256_set1_epi32(static_cast<int>(rgb));
  const __m256i s_rb = _mm256_and_si256(src, mask);
  const __m256i s_g = _mm256_and_si256(_mm256_srli_epi32(src, 8), mask);
  const __m256i full = _mm256_set1_epi16(256);
  for (size_t i = 0; i < n; i += 8) {
    const uint8_t* c = coverage + i;
    uint64_t bytes;
    __builtin_memcpy(&bytes, c, 8);
    if (bytes == 0) continue;
    __m256i w = _mm256_setr_epi32(weights[c[0]], weights[c[1]], weights[c[2]], weights[c[3]],
                                  weights[c[4]], weights[c[5]], weights[c[6]], weights[c[7]]);
    __m256i wa = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    __m256i wi = _mm256_sub_epi16(full, wa);
    blend_x8(span + i, _mm256_mullo_epi16(s_rb, wa), _mm256_mullo_epi16(s_g, wa), wi);
  }
  return n;
}

// The lanes of the first `count` coverage bytes that are not 0 are the ones
// loaded and stored, so every other pixel is left unread and unwritten, as
// the scalar loop leaves the pixels of empty coverage.
__attribute__((target("avx2"))) void blend_coverage_tail_x8(uint32_t* span, const uint8_t* coverage,
                                                           size_t count, const uint16_t* weights,
                                                           uint32_t rgb) {
  uint64_t bytes;
  __builtin_memcpy(&bytes, coverage, 8);
  if (count < 8) bytes &= (uint64_t{1} << (8 * count)) - 1;
  if (bytes == 0) return;
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  __m256i on = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes))),
                                  _mm256_setzero_si256());
  auto weight = [&](int k) { return static_cast<int>(weights[(bytes >> (8 * k)) & 0xFF]); };
  __m256i w = _mm256_setr_epi32(weight(0), weight(1), weight(2), weight(3), weight(4), weight(5), weight(6),
                                weight(7));
  __m256i wa = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  __m256i wi = _mm256_sub_epi16(_mm256_set1_epi16(256), wa);
  const __m256i src = _mm256_set1_epi32(static_cast<int>(rgb));
  __m256i s_rb = _mm256_mullo_epi16(_mm256_and_si256(src, mask), wa);
  __m256i s_g = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(src, 8), mask), wa);
  __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(span), on);
  __m256i d_rb = _mm256_and_si256(d, mask);
  __m256i d_g = _mm256_and_si256(_mm256_srli_epi32(d, 8), mask);
  __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(s_rb, _mm256_mullo_epi16(d_rb, wi)), 8);
  __m256i g = _mm256_and_si256(_mm256_srli_epi16(_mm256_add_epi16(s_g, _mm256_mullo_epi16(d_g, wi)), 8),
                               _mm256_set1_epi32(0xFF));
  _mm256_maskstore_epi32(reinterpret_cast<int*>(span), on, _mm256_or_si256(rb, _mm256_slli_epi32(g, 8)));
}

// Each 128-bit lane's four pixels become 12 bytes at the lane's start, then
// the two lanes' 12 bytes are moved together: 24 bytes out of every 32 stored.
__attribute__((target("avx2"))) size_t pack_rgb_x8(const uint32_t* pixels, size_t count,
                                                  uint8_t* out) {
  size_t n = count >= 11 ? (count - 3) / 8 * 8 : 0;
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  for (size_t i = 0; i < n; i += 8) {
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p, order), together);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * i), bytes);
  }
  return n;
}

namespace {

// One channel of the premultiplied blend on 32-bit lanes:
// ((P * o) >> 8) + ((D * inv) >> 8), limited to 255.
template <int Shift>
__attribute__((target("avx2"))) __m256i blend_channel8(__m256i s, __m256i d, __m256i o,
                                                       __m256i inv) {
  const __m256i ff = _mm256_set1_epi32(0xFF);
  __m256i pc = _mm256_and_si256(_mm256_srli_epi32(s, Shift), ff);
  __m256i dc = _mm256_and_si256(_mm256_srli_epi32(d, Shift), ff);
  __m256i v = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(pc, o), 8),
                               _mm256_srli_epi32(_mm256_mullo_epi32(dc, inv), 8));
  return _mm256_slli_epi32(_mm256_min_epu32(v, ff), Shift);
}

template <int Shift>
__attribute__((target("sse4.1"))) __m128i blend_channel4(__m128i s, __m128i d, __m128i o,
                                                         __m128i inv) {
  const __m128i ff = _mm_set1_epi32(0xFF);
  __m128i pc = _mm_and_si128(_mm_srli_epi32(s, Shift), ff);
  __m128i dc = _mm_and_si128(_mm_srli_epi32(d, Shift), ff);
  __m128i v = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi32(pc, o), 8),
                            _mm_srli_epi32(_mm_mullo_epi32(dc, inv), 8));
  return _mm_slli_epi32(_mm_min_epu32(v, ff), Shift);
}

}  // namespace

__attribute__((target("avx2"))) size_t blend_image_span_x8(uint32_t* dst, size_t dst_len,
                                                          const uint32_t* src, size_t src_len,
                                                          uint32_t o) {
  size_t n = std::min(dst_len, src_len) / 8 * 8;
  const __m256i vo = _mm256_set1_epi32(static_cast<int>(o));
  const __m256i v256 = _mm256_set1_epi32(256);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rgb_mask = _mm256_set1_epi32(0x00FFFFFF);
  for (size_t i = 0; i < n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i alpha = _mm256_srli_epi32(s, 24);
    if (o == 256 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, _mm256_set1_epi32(255))) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_and_si256(s, rgb_mask));
      continue;
    }
    __m256i m = _mm256_mullo_epi32(alpha, vo);
    __m256i m8 = _mm256_srli_epi32(m, 8);
    __m256i inv = _mm256_sub_epi32(_mm256_sub_epi32(v256, m8), _mm256_srli_epi32(m, 15));
    __m256i out = _mm256_or_si256(
        _mm256_or_si256(blend_channel8<16>(s, d, vo, inv), blend_channel8<8>(s, d, vo, inv)),
        blend_channel8<0>(s, d, vo, inv));
    // Pixels whose weight rounds to nothing keep the destination unchanged.
    __m256i keep = _mm256_cmpeq_epi32(m8, zero);
    out = _mm256_blendv_epi8(out, d, keep);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  return n;
}

__attribute__((target("sse4.1"))) size_t blend_image_span_x4(uint32_t* dst, size_t dst_len,
                                                            const uint32_t* src, size_t src_len,
                                                            uint32_t o) {
  size_t n = std::min(dst_len, src_len) / 4 * 4;
  const __m128i vo = _mm_set1_epi32(static_cast<int>(o));
  const __m128i v256 = _mm_set1_epi32(256);
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i m = _mm_mullo_epi32(_mm_srli_epi32(s, 24), vo);
    __m128i m8 = _mm_srli_epi32(m, 8);
    __m128i inv = _mm_sub_epi32(_mm_sub_epi32(v256, m8), _mm_srli_epi32(m, 15));
    __m128i out = _mm_or_si128(
        _mm_or_si128(blend_channel4<16>(s, d, vo, inv), blend_channel4<8>(s, d, vo, inv)),
        blend_channel4<0>(s, d, vo, inv));
    out = _mm_blendv_epi8(out, d, _mm_cmpeq_epi32(m8, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
  return n;
}

namespace {

// (S * a + D * ai) / 255, rounded, on 16-bit lanes of channel values: with
// t = S a + D ai + 128 (below 2^16), (t + (t >> 8)) >> 8.
__attribute__((target("avx2"))) inline __m256i mix_lanes(__m256i s, __m256i d, __m256i a, __m256i ai) {
  __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, ai)),
                               _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

}  // namespace

// The red-blue and green halves of each pixel as 16-bit lanes; eight
// pixels the layer holds unchanged are left unwritten. The last pixels of
// the span are loaded and stored through a lane mask.
__attribute__((target("avx2"))) void mix_span_x8(uint32_t* dst, const uint32_t* src, size_t count, uint32_t a) {
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i va = _mm256_set1_epi16(static_cast<short>(a));
  const __m256i vi = _mm256_set1_epi16(static_cast<short>(255 - a));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (size_t i = 0; i < count; i += 8) {
    const bool whole = count - i >= 8;
    const __m256i on = whole ? _mm256_set1_epi32(-1)
                             : _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - i)), lanes);
    __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), on);
    __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), on);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, d)) == -1) continue;
    __m256i rb = mix_lanes(_mm256_and_si256(s, mask), _mm256_and_si256(d, mask), va, vi);
    __m256i g = mix_lanes(_mm256_and_si256(_mm256_srli_epi32(s, 8), mask),
                          _mm256_and_si256(_mm256_srli_epi32(d, 8), mask), va, vi);
    g = _mm256_and_si256(g, _mm256_set1_epi32(0xFF));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), on, _mm256_or_si256(rb, _mm256_slli_epi32(g, 8)));
  }
}

}  // namespace raster::simd
