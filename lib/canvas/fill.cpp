// Filling, clearing, clipping and hit testing through the scan converter, and the compositor they draw with.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "base/cpu.h"
#include "canvas/aligned.h"
#include "canvas/canvas.h"
#include "canvas/lanes8.h"
#include "image/blend.h"

namespace canvas {

namespace {

constexpr double kTolerance = 0.2;

// The polylines of a path filled are kept for the next while there are at
// most this many, of at most this many bytes of points.
constexpr size_t kKeptPolylines = 64, kKeptPointBytes = size_t(1) << 16;

struct Rgba {
  float r, g, b, a;
};

[[gnu::always_inline]] inline Rgba unpack(uint32_t p) {
  const Premul c = unpack_pixel(p);
  return {c.r, c.g, c.b, c.a};
}

[[gnu::always_inline]] inline uint32_t pack(Rgba c) {
  // Written without branches so that the compiler keeps it in min/max steps.
  auto byte = [](float v) {
    v = v > 0 ? v : 0.0f;  // also NaN
    return uint32_t(std::min(v, 1.0f) * 255 + 0.5f);
  };
  uint32_t a = byte(c.a);
  uint32_t r = std::min(byte(c.r), a), g = std::min(byte(c.g), a), b = std::min(byte(c.b), a);
  return a << 24 | r << 16 | g << 8 | b;
}

// The Porter-Duff operators as factors (Fa, Fb) of result = S·Fa + D·Fb.
void porter_duff(uint8_t op, float as, float ad, float& fa, float& fb) {
  switch (op) {
    case 0: fa = 1, fb = 1 - as; return;
    case 1: fa = ad, fb = 0; return;
    case 2: fa = 1 - ad, fb = 0; return;
    case 3: fa = ad, fb = 1 - as; return;
    case 4: fa = 1 - ad, fb = 1; return;
    case 5: fa = 0, fb = as; return;
    case 6: fa = 0, fb = 1 - as; return;
    case 7: fa = 1 - ad, fb = as; return;
    case 8: fa = 1, fb = 1; return;  // lighter: the sum, limited to 1 below
    case 9: fa = 1, fb = 0; return;
    default: fa = 1 - ad, fb = 1 - as; return;  // xor
  }
}

// The blend modes are canvas operators 11 to 25.
constexpr uint8_t blend_mode(uint8_t op) { return uint8_t(op - 10); }

}  // namespace

namespace {

// source-over without a clip, the common case, in the same arithmetic as composite_premul.
[[gnu::always_inline]] inline uint32_t source_over(const Premul& source, float k, uint32_t pixel) {
  const Rgba d = unpack(pixel);
  const float sa = source.a * k, fb = 1 - sa;
  return pack({source.r * k + d.r * fb, source.g * k + d.g * fb, source.b * k + d.b * fb, sa + d.a * fb});
}

#if defined(__SSE2__)
// Four pixels' channels (at `shift`) as colour values, i / 255 as kByteUnit has
// them. The float quotient is the double product with 1/255 rounded to float,
// for every byte (as the composite tests check), and multiplying in doubles
// is cheaper than dividing in floats.
[[gnu::always_inline]] inline __m128 channel(__m128i pixels, int shift) {
  const __m128i bytes = _mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(255));
  const __m128d unit = _mm_set1_pd(1.0 / 255);
  const __m128d lo = _mm_mul_pd(_mm_cvtepi32_pd(bytes), unit);
  const __m128d hi = _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(bytes, _MM_SHUFFLE(1, 0, 3, 2))), unit);
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// pack's byte for four values: NaN and below 0 give 0, above 1 give 255.
[[gnu::always_inline]] inline __m128i to_byte(__m128 v) {
  v = _mm_max_ps(v, _mm_setzero_ps());  // the second operand when either is NaN
  v = _mm_min_ps(v, _mm_set1_ps(1.0f));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// source_over on four pixels, each channel in the same float steps as the
// single-pixel form, so the results are the same to the bit. `sa`, `sr`, `sg`
// and `sb` hold the four source colours; pixels whose k is not above 0 stay.
[[gnu::always_inline]] inline __m128i source_over4(__m128 sa, __m128 sr, __m128 sg, __m128 sb, __m128 k,
                                                   __m128i pixels) {
  const __m128 a = _mm_mul_ps(sa, k), fb = _mm_sub_ps(_mm_set1_ps(1.0f), a);
  const __m128i oa = to_byte(_mm_add_ps(a, _mm_mul_ps(channel(pixels, 24), fb)));
  auto colour = [&](__m128 s, int shift) {
    // Channel bytes are at most 255, so the 16-bit minimum is the 32-bit one.
    return _mm_min_epi16(to_byte(_mm_add_ps(_mm_mul_ps(s, k), _mm_mul_ps(channel(pixels, shift), fb))), oa);
  };
  const __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(oa, 24), _mm_slli_epi32(colour(sr, 16), 16)),
                                   _mm_or_si128(_mm_slli_epi32(colour(sg, 8), 8), colour(sb, 0)));
  const __m128i keep = _mm_castps_si128(_mm_cmple_ps(k, _mm_setzero_ps()));
  return _mm_or_si128(_mm_and_si128(keep, pixels), _mm_andnot_si128(keep, out));
}
#endif

// The last pixel a solid colour was worked out over along rows, with its
// weight and result, for the rows after it.
struct RowMemo {
  bool known = false;
  uint32_t in = 0, out = 0;
  float k = 0;
};

// An opaque colour written over n pixels of a row, four at a time; the
// last four steps back so that they end with the row.
void fill_row(uint32_t* row, size_t n, uint32_t packed) {
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128i v = _mm_set1_epi32(int32_t(packed));
    for (size_t i = 0; i + 4 < n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + n - 4), v);
    return;
  }
#endif
  std::fill_n(row, n, packed);
}

// What source_over_row draws: colour i, or colours[0] at every pixel when
// `solid`. An opaque solid colour over a fully covered pixel replaces it
// with `packed`, as source_over would work it out; that is worked out once
// for a drawing rather than for each of its rows.
struct RowPaint {
  const Premul* colours;
  bool solid, opaque;
  uint32_t packed;
  bool black;  // solid, with colour channels of 0 (as most shadows are)
};

RowPaint row_paint(const Premul* colours, bool solid) {
  const bool opaque = solid && colours[0].a >= 1;
  const bool black = solid && colours[0].r == 0 && colours[0].g == 0 && colours[0].b == 0;
  return {colours, solid, opaque, opaque ? source_over(colours[0], 1, 0) : 0, black};
}

// Whether compositing a mask visits only the columns of its spans (see
// set_span_shortcuts).
std::atomic<bool> span_shortcuts = true;

// Whether a mask is read by its spans alone: where it has them, as the
// shortcut has it, and always where its other values were left unwritten.
bool by_spans(const Mask& mask) {
  return !mask.spans.empty() && (mask.unwritten_left || span_shortcuts.load(std::memory_order_relaxed));
}

// The columns of a mask's rows that may hold coverage, for rows of n
// columns starting `shift` columns into the mask: row y's are those of
// spans[y] moved left by shift and cut to 0..n.
struct RowColumns {
  const Mask::Span* spans;
  int32_t shift;
  std::pair<size_t, size_t> of(size_t y, size_t n) const {
    const int64_t from = std::clamp<int64_t>(int64_t(spans[y].from) - shift, 0, int64_t(n));
    return {size_t(from), size_t(std::clamp<int64_t>(int64_t(spans[y].to) - shift, from, int64_t(n)))};
  }
};

#if defined(CANVAS_AVX2)
// The four-pixel steps above on eight pixels (canvas/lanes8.h), for
// processors with AVX2 and FMA.

// source_over's source side at weights k: the colour times k, and the weight
// of the pixel beneath, 1 - alpha × k.
struct Over8 {
  __m256 a, r, g, b, fb;
};

CANVAS_TARGET Over8 over_terms8(__m256 sa, __m256 sr, __m256 sg, __m256 sb, __m256 k) {
  const __m256 a = _mm256_mul_ps(sa, k);
  return {a, _mm256_mul_ps(sr, k), _mm256_mul_ps(sg, k), _mm256_mul_ps(sb, k),
          _mm256_sub_ps(_mm256_set1_ps(1.0f), a)};
}

// The pixels' bytes are read as byte_unit_scaled8's values, weighed by
// fb × 2^-24. fb is 1 - a rounded: 0, at least 2^-24 across, or not a
// number, and its product with 2^-24 is exact.
CANVAS_TARGET __m256i blend8(const Over8& s, __m256i pixels) {
  const __m256 fb24 = _mm256_mul_ps(s.fb, _mm256_set1_ps(0x1p-24f));
  const __m256i oa = to_byte8(_mm256_add_ps(s.a, _mm256_mul_ps(byte_unit_scaled8(pixels, 3), fb24)));
  auto colour = [&](__m256 c, int shift) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_min_epi16(
        to_byte8(_mm256_add_ps(c, _mm256_mul_ps(byte_unit_scaled8(pixels, char(shift / 8)), fb24))), oa);
  };
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(oa, 24), _mm256_slli_epi32(colour(s.r, 16), 16)),
                         _mm256_or_si256(_mm256_slli_epi32(colour(s.g, 8), 8), colour(s.b, 0)));
}

// source_over on eight pixels; pixels whose k is not above 0 stay.
CANVAS_TARGET __m256i source_over8(__m256 sa, __m256 sr, __m256 sg, __m256 sb, __m256 k, __m256i pixels) {
  const __m256i out = blend8(over_terms8(sa, sr, sg, sb, k), pixels);
  const __m256i keep = _mm256_castps_si256(_mm256_cmp_ps(k, _mm256_setzero_ps(), _CMP_LE_OQ));
  return _mm256_or_si256(_mm256_and_si256(keep, pixels), _mm256_andnot_si256(keep, out));
}

// source_over8 over eight clear pixels. A clear pixel's channels are +0,
// and +0 times the weight beneath is ±0, which added to the weighted colour
// leaves it as it is (a -0 turns +0, the same byte), so each channel is
// the weighted colour's own: the pixels need not be read.
CANVAS_TARGET __m256i over_clear8(__m256 sa, __m256 sr, __m256 sg, __m256 sb, __m256 k) {
  const Over8 s = over_terms8(sa, sr, sg, sb, k);
  const __m256i oa = to_byte8(s.a);
  auto colour = [&](__m256 c) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_min_epi16(to_byte8(c), oa);
  };
  const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(oa, 24), _mm256_slli_epi32(colour(s.r), 16)),
                                      _mm256_or_si256(_mm256_slli_epi32(colour(s.g), 8), colour(s.b)));
  // Pixels whose k is not above 0 stay clear.
  return _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(k, _mm256_setzero_ps(), _CMP_LE_OQ)), out);
}

// over_clear8 of a colour whose channels are 0: each weighted channel is
// ±0, whose byte is 0, so only the alpha is worked out (a weight not above
// 0 gives an alpha byte of 0, the clear pixel it keeps).
CANVAS_TARGET __m256i over_clear_black8(__m256 sa, __m256 k) {
  return _mm256_slli_epi32(to_byte8(_mm256_mul_ps(sa, k)), 24);
}

// Eight premultiplied colours, colour j (a, r, g, b) as load(j) gives it,
// as the four channels' lanes.
// Colours j and j + 4 go into one register, low and high half, so that one
// transpose of four within each half turns all eight.
template <typename Load>
CANVAS_TARGET void colour_lanes8(Load load, __m256& a, __m256& r, __m256& g, __m256& b) {
  auto pair = [&](int j) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(load(j)), load(j + 4), 1);
  };
  const __m256 p0 = pair(0), p1 = pair(1), p2 = pair(2), p3 = pair(3);
  const __m256 ar01 = _mm256_unpacklo_ps(p0, p1), gb01 = _mm256_unpackhi_ps(p0, p1);
  const __m256 ar23 = _mm256_unpacklo_ps(p2, p3), gb23 = _mm256_unpackhi_ps(p2, p3);
  a = _mm256_shuffle_ps(ar01, ar23, 0x44), r = _mm256_shuffle_ps(ar01, ar23, 0xee);
  g = _mm256_shuffle_ps(gb01, gb23, 0x44), b = _mm256_shuffle_ps(gb01, gb23, 0xee);
}

// Eight premultiplied colours from `c` on as the four channels' lanes.
CANVAS_TARGET void transpose8(const Premul* c, __m256& a, __m256& r, __m256& g, __m256& b) {
  colour_lanes8([&](int j) __attribute__((target("avx2,fma"), always_inline)) { return _mm_loadu_ps(&c[j].a); }, a,
                r, g, b);
}

// Whether the eight values from `v` on are all +0.
CANVAS_TARGET bool zero8(const float* v) {
  const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
  return _mm256_testz_si256(bits, bits);
}

// Walks a row of n pixels eight at a time as the row compositors draw it:
// `step(cover, pixels, i, padded)` works out eight pixels from i. A row
// shorter than eight is drawn through a copy padded with its last pixel and
// coverage (so a row of one colour stays one colour and the last lane is
// one of the row's pixels), after `pad(n)` has padded the step's colours;
// eights of +0 coverage (a mask's margins, the gaps between its shapes)
// are passed over with one test of their bits; the last eight overlap the
// ones before and are read before any is written.
template <typename Pad, typename Step>
CANVAS_TARGET void over_row_in_eights(uint32_t* row, const float* coverage, size_t n, Pad pad, Step step) {
  if (n < 8) {
    alignas(32) uint32_t pixels[8];
    alignas(32) float cover[8];
    std::copy_n(row, n, pixels);
    std::fill(pixels + n, pixels + 8, row[n - 1]);
    std::copy_n(coverage, n, cover);
    std::fill(cover + n, cover + 8, coverage[n - 1]);
    pad(n);
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels));
    if (step(cover, v, size_t(0), true)) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), v);
      std::copy_n(pixels, n, row);
    }
    return;
  }
  const size_t last = n - 8;
  __m256i* const last_at = reinterpret_cast<__m256i*>(row + last);
  __m256i last_pixels = _mm256_loadu_si256(last_at);
  for (size_t i = 0; i < last; i += 8) {
    if (zero8(coverage + i)) continue;
    __m256i* at = reinterpret_cast<__m256i*>(row + i);
    __m256i v = _mm256_loadu_si256(at);
    if (step(coverage + i, v, i, false)) _mm256_storeu_si256(at, v);
  }
  if (!zero8(coverage + last) && step(coverage + last, last_pixels, last, false))
    _mm256_storeu_si256(last_at, last_pixels);
}

// Eight colours of a row's own source_over8 at weights k, some above 0. A
// weighted alpha of 1 leaves the canvas pixel a factor of 0, as in
// source_over_planes8: the pixels need not be read.
CANVAS_TARGET __m256i colours_over8(__m256 sa, __m256 sr, __m256 sg, __m256 sb, __m256 k, __m256i pixels) {
  if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(sa, k), _mm256_set1_ps(1.0f), _CMP_EQ_OQ)) == 255) {
    auto byte = [&](__m256 v) __attribute__((target("avx2,fma"), always_inline)) {
      return to_byte8(_mm256_mul_ps(v, k));
    };
    return _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(int32_t(0xff000000u)), _mm256_slli_epi32(byte(sr), 16)),
                           _mm256_or_si256(_mm256_slli_epi32(byte(sg), 8), byte(sb)));
  }
  return source_over8(sa, sr, sg, sb, k, pixels);
}

// transpose8 of the colours table[entries[0..8]], each read by itself
// (the processor's gathers are slower than eight loads).
CANVAS_TARGET void entries8(const Premul* table, const int32_t* e, __m256& a, __m256& r, __m256& g, __m256& b) {
  colour_lanes8([&](int j) __attribute__((target("avx2,fma"), always_inline)) { return _mm_loadu_ps(&table[e[j]].a); },
                a, r, g, b);
}

// source_over_row eight pixels at a time, along `rows` rows of n pixels,
// each row's coverage and pixels `coverage_stride` and `row_stride` values
// after the one before, with the constants set up once for them all (a
// mask's rows are many and short). A row of eight or more ends with the
// eight pixels that end it, worked out from the pixels as they were and
// written last: where they overlap the step before they give the same
// values. A shorter row goes through the same step in a padded copy, whose
// pixels past the row have no coverage. With a solid colour, eight pixels
// that all equal the last pixel worked out, at its weight, take its result
// (rows under a colour are often of one colour themselves); `memo` keeps
// that pixel from row to row. With `columns`, each row is drawn only in
// the columns they give it (the others have no coverage).
__attribute__((target("avx2,fma"))) bool source_over_rows8(const RowPaint& paint, float k_alpha, const float* coverage,
                                                            size_t coverage_stride, uint32_t* row, size_t row_stride,
                                                            size_t n, size_t rows, RowMemo& memo,
                                                            const RowColumns* columns) {
  const Premul* colours = paint.colours;
  const bool solid = paint.solid, opaque = paint.opaque, black = paint.black;
  const uint32_t packed = paint.packed;
  const __m256 ka = _mm256_set1_ps(k_alpha);
  bool drew = false;
  __m256 sa = _mm256_set1_ps(colours[0].a), sr = _mm256_set1_ps(colours[0].r), sg = _mm256_set1_ps(colours[0].g),
         sb = _mm256_set1_ps(colours[0].b);
  bool known = memo.known;
  __m256i memo_in = _mm256_set1_epi32(int32_t(memo.in)), memo_out = _mm256_set1_epi32(int32_t(memo.out));
  __m256 memo_k = _mm256_set1_ps(memo.k);
  const __m256i lane7 = _mm256_set1_epi32(7);
  // The pixels `pixels` with colours from `c` (unused when solid) at the
  // coverage from `cover`; false when they all stay as they are.
  auto step = [&](const Premul* c, const float* cover, __m256i& pixels)
                  __attribute__((target("avx2,fma"), always_inline)) {
    const __m256 k = _mm256_mul_ps(ka, _mm256_loadu_ps(cover));
    if (_mm256_movemask_ps(_mm256_cmp_ps(k, _mm256_setzero_ps(), _CMP_LE_OQ)) == 255) return false;
    drew = true;
    if (opaque && _mm256_movemask_ps(_mm256_cmp_ps(k, _mm256_set1_ps(1.0f), _CMP_GE_OQ)) == 255) {
      pixels = _mm256_set1_epi32(int32_t(packed));
      return true;
    }
    if (!solid) {
      transpose8(c, sa, sr, sg, sb);
      pixels = colours_over8(sa, sr, sg, sb, k, pixels);
      return true;
    }
    if (known && _mm256_movemask_epi8(_mm256_cmpeq_epi32(pixels, memo_in)) == -1 &&
        _mm256_movemask_ps(_mm256_cmp_ps(k, memo_k, _CMP_EQ_OQ)) == 255) {
      pixels = memo_out;
      return true;
    }
    if (_mm256_testz_si256(pixels, pixels)) {
      // Clear pixels are worked out from the colour alone, and left out of
      // the memo (whose pixel and result still go together).
      pixels = black ? over_clear_black8(sa, k) : over_clear8(sa, sr, sg, sb, k);
      return true;
    }
    const __m256i out = source_over8(sa, sr, sg, sb, k, pixels);
    memo_in = _mm256_permutevar8x32_epi32(pixels, lane7);
    memo_out = _mm256_permutevar8x32_epi32(out, lane7);
    memo_k = _mm256_permutevar8x32_ps(k, lane7);
    known = true;
    pixels = out;
    return true;
  };
  // The canvas rows lie a page or more apart, where the processor does not
  // fetch ahead by itself: the pixels of the rows kAhead below the one
  // being drawn are asked for while it is drawn.
  constexpr size_t kAhead = 4;
  auto fetch = [&](size_t y) __attribute__((target("avx2,fma"), always_inline)) {
    const uint32_t* at = row + y * row_stride;
    for (size_t i = 0; i < n; i += 16) _mm_prefetch(reinterpret_cast<const char*>(at + i), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(at + n - 1), _MM_HINT_T0);
  };
  for (size_t y = 0; y < std::min(rows, kAhead); ++y) fetch(y);
  // A short row's colours, padded to eight: made where used, so it is set
  // up once, not cleared for every row.
  Premul picture[8];
  // Columns from..to of a row, its colours from `row_colours` on.
  auto draw = [&](uint32_t* at, const float* cover_at, size_t count, const Premul* row_colours)
                  __attribute__((target("avx2,fma"), always_inline)) {
    auto pad = [&](size_t short_n) {
      if (solid) return;
      std::copy_n(row_colours, short_n, picture);
      std::fill(picture + short_n, picture + 8, Premul{});
    };
    over_row_in_eights(at, cover_at, count, pad,
                       [&](const float* cover, __m256i& v, size_t i, bool padded)
                           __attribute__((target("avx2,fma"), always_inline)) {
                             return step(padded ? picture : solid ? colours : row_colours + i, cover, v);
                           });
  };
  for (size_t y = 0; y < rows; ++y, coverage += coverage_stride, row += row_stride) {
    if (y + kAhead < rows) fetch(kAhead);
    if (!columns) {
      draw(row, coverage, n, colours);
      continue;
    }
    const auto [from, to] = columns->of(y, n);
    if (from < to) draw(row + from, coverage + from, to - from, solid ? colours : colours + from);
  }
  memo.known = known;
  memo.in = uint32_t(_mm256_cvtsi256_si32(memo_in));
  memo.out = uint32_t(_mm256_cvtsi256_si32(memo_out));
  memo.k = _mm256_cvtss_f32(memo_k);
  return drew;
}
#endif

// source-over without a clip along a row: the paint's colours weighted by
// k_alpha × coverage i. Eight or four pixels at a time where the processor
// can, with the same results as source_over. Answers whether any pixel had
// a weight above 0 (the others stay as they are).
bool source_over_row(const RowPaint& paint, float k_alpha, const float* coverage, uint32_t* row, size_t n,
                     RowMemo& memo) {
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma()) return source_over_rows8(paint, k_alpha, coverage, 0, row, 0, n, 1, memo, nullptr);
#endif
  const Premul* colours = paint.colours;
  const bool solid = paint.solid, opaque = paint.opaque;
  const uint32_t packed = paint.packed;
  bool drew = false;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 ka = _mm_set1_ps(k_alpha);
  __m128 sa = _mm_set1_ps(colours[0].a), sr = _mm_set1_ps(colours[0].r), sg = _mm_set1_ps(colours[0].g),
         sb = _mm_set1_ps(colours[0].b);
  for (; i + 4 <= n; i += 4) {
    const __m128 k = _mm_mul_ps(ka, _mm_loadu_ps(coverage + i));
    if (_mm_movemask_ps(_mm_cmple_ps(k, _mm_setzero_ps())) == 15) continue;
    drew = true;
    if (opaque && _mm_movemask_ps(_mm_cmpge_ps(k, _mm_set1_ps(1.0f))) == 15) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_set1_epi32(int32_t(packed)));
      continue;
    }
    if (!solid) {
      // Four premultiplied colours (a, r, g, b each) turned into channels.
      sa = _mm_loadu_ps(&colours[i].a), sr = _mm_loadu_ps(&colours[i + 1].a);
      sg = _mm_loadu_ps(&colours[i + 2].a), sb = _mm_loadu_ps(&colours[i + 3].a);
      _MM_TRANSPOSE4_PS(sa, sr, sg, sb);
    }
    __m128i* at = reinterpret_cast<__m128i*>(row + i);
    _mm_storeu_si128(at, source_over4(sa, sr, sg, sb, k, _mm_loadu_si128(at)));
  }
#endif
  for (; i < n; ++i) {
    const float k = k_alpha * coverage[i];
    if (k <= 0) continue;
    drew = true;
    row[i] = opaque && k >= 1 ? packed : source_over(colours[solid ? 0 : i], k, row[i]);
  }
  return drew;
}

// source_over_row along `rows` rows of a solid colour, each row's coverage
// and pixels `coverage_stride` and `row_stride` values after the one before.
bool source_over_rows(const RowPaint& paint, float k_alpha, const float* coverage, size_t coverage_stride,
                      uint32_t* row, size_t row_stride, size_t n, size_t rows, RowMemo& memo,
                      const RowColumns* columns = nullptr) {
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma())
    return source_over_rows8(paint, k_alpha, coverage, coverage_stride, row, row_stride, n, rows, memo, columns);
#endif
  bool drew = false;
  for (size_t y = 0; y < rows; ++y) {
    const auto [from, to] = columns ? columns->of(y, n) : std::pair<size_t, size_t>{0, n};
    drew |= source_over_row(paint, k_alpha, coverage + y * coverage_stride + from, row + y * row_stride + from,
                            to - from, memo);
  }
  return drew;
}

#if defined(CANVAS_AVX2)
// source_over_row for a row of table colours, colour i table[entries[i]]
// (transparent at -1), eight at a time as source_over_rows8 draws a row of
// colours that are not one: the same steps, the same padding of a short
// row and the same last eight, with the colours read from the table as
// they are needed rather than from a row of them.
__attribute__((target("avx2,fma"))) void source_over_entries8(const Premul* table, const int32_t* entries,
                                                               float k_alpha, const float* coverage, uint32_t* row,
                                                               size_t n) {
  const __m256 ka = _mm256_set1_ps(k_alpha);
  auto step = [&](const int32_t* e, const float* cover, __m256i& pixels)
                  __attribute__((target("avx2,fma"), always_inline)) {
    const __m256 k = _mm256_mul_ps(ka, _mm256_loadu_ps(cover));
    if (_mm256_movemask_ps(_mm256_cmp_ps(k, _mm256_setzero_ps(), _CMP_LE_OQ)) == 255) return false;
    __m256 sa, sr, sg, sb;
    entries8(table, e, sa, sr, sg, sb);
    pixels = colours_over8(sa, sr, sg, sb, k, pixels);
    return true;
  };
  int32_t e[8];
  auto pad = [&](size_t short_n) {
    std::copy_n(entries, short_n, e);
    std::fill(e + short_n, e + 8, -1);
  };
  over_row_in_eights(row, coverage, n, pad, [&](const float* cover, __m256i& v, size_t i, bool padded)
                                                __attribute__((target("avx2,fma"), always_inline)) {
    return step(padded ? e : entries + i, cover, v);
  });
}
#endif

// source_over_row for colour i table[entries[i]], with the table's colour
// before the first (-1) transparent; the pixels source_over_row gives.
// `colours` holds n colours for a processor without the eight-pixel steps.
void source_over_entries(const Premul* table, const int32_t* entries, float k_alpha, const float* coverage,
                         uint32_t* row, size_t n, Premul* colours) {
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma()) return source_over_entries8(table, entries, k_alpha, coverage, row, n);
#endif
  for (size_t i = 0; i < n; ++i) colours[i] = table[entries[i]];
  RowMemo memo;
  source_over_row(row_paint(colours, false), k_alpha, coverage, row, n, memo);
}

}  // namespace

namespace {

#if defined(CANVAS_AVX2)
// All ones in the lanes of the eight pixels whose colour bytes are at most
// their alpha byte.
CANVAS_TARGET __m256i within_alpha8(__m256i pixels) {
  const __m256i alpha_bytes = _mm256_shuffle_epi8(
      pixels, _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11,
                               11, 11, 15, 15, 15, 15));
  return _mm256_cmpeq_epi32(_mm256_max_epu8(pixels, alpha_bytes), alpha_bytes);
}

// Whether each of the n coverages (eight or more) is 1. Only the first and
// the last column of a rectangle's row can be partly covered, so their
// eights are tried first.
__attribute__((target("avx2,fma"))) bool wholly_covered8(const float* c, size_t n) {
  const __m256 one = _mm256_set1_ps(1.0f);
  auto whole8 = [&](size_t i) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(c + i), one, _CMP_EQ_OQ)) == 255;
  };
  if (!whole8(0) || !whole8(n - 8)) return false;
  for (size_t i = 8; i + 8 < n; i += 8)
    if (!whole8(i)) return false;
  return true;
}

// source_over_planes eight pixels at a time; answers how many it did. With
// kOneRow the two rows are one and the same and the weight 0, and the mix
// t + (t - t) × 0 is t for every finite t and NaN for NaN (the samplers'
// colours are never infinite), so it is left out. With kTexels the colours
// are those of the packed `texels` instead (source_over_texels), each
// opaque one its own pixel at full weight.
template <bool kOneRow, bool kTexels = false>
__attribute__((target("avx2,fma"))) size_t source_over_planes8(const PaintSource::PlaneRows& colours, float k_alpha,
                                                                const float* coverage, uint32_t* row, size_t n,
                                                                const uint32_t* texels = nullptr) {
  const __m256 ka = _mm256_set1_ps(k_alpha), fy = _mm256_set1_ps(colours.fy);
  const uint32_t* opaque = kTexels ? texels : kOneRow ? colours.opaque : nullptr;
  // Texels at a weight above 0 and at most 1 (a picture under a global
  // alpha, or at full weight) where all eight pixels are wholly covered:
  // source_over8's steps at that one weight, each pixel worked out. With
  // every value in bounds the bytes need no limits. Each sum is at least
  // +0 (no factor is negative). The alpha's is at most 1 + 2^-23 (the weighted alpha and
  // what it leaves of 1, rounded), whose byte is 255 as the limited one. A
  // colour's above 1 (a texel whose colour passes its alpha) gives a byte
  // past 255 (at most 510, within 16 bits) where the limited one gives 255,
  // and the alpha byte cuts both to itself.
  // The bytes are read as byte_unit_scaled8's values, each weight taken
  // times 2^-24, which is exact for the global alpha from 2^-100 on and
  // for what it leaves of 1 (0, or at least 2^-24).
  const bool faded = kTexels && k_alpha >= 0x1p-100f && k_alpha <= 1, whole = k_alpha == 1;
  const __m256 one = _mm256_set1_ps(1.0f), ka24 = _mm256_set1_ps(k_alpha * 0x1p-24f);
  // The channels' bytes come out of the pixels, and go back in, by byte
  // shuffles and packs, which leave the ports of the float steps free.
  // Over eight opaque pixels (kOpaque) the alpha byte is 255 whatever the
  // texels: a pixel's alpha of 255, read as a byte unit times 2^24, is 2^24,
  // so its weighted alpha is fb itself, and the texel's weighted alpha a
  // (0 to 1) and fb = 1 - a, rounded, sum to within 2^-23 of 1, whose byte
  // is 255. The colour bytes then need no cut to it: the packs' limits
  // take those past 255 (at most 510) to 255. Over eight clear pixels
  // (kClear) each channel of the pixel is +0, whose product with the
  // weight beneath (0 to 1) is +0, and a weighted texel channel (not below
  // +0) plus +0 is itself: the pixels need not be read.
  auto faded_step = [&]<bool kOpaque, bool kClear = false>(size_t i, __m256i& pixels)
                        __attribute__((target("avx2,fma"), always_inline)) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
    const __m256 a = _mm256_mul_ps(byte_unit_scaled8(t, 3), ka24), fb = _mm256_sub_ps(one, a);
    const __m256 fb24 = _mm256_mul_ps(fb, _mm256_set1_ps(0x1p-24f));
    auto byte = [&](__m256 v) __attribute__((target("avx2,fma"), always_inline)) {
      return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
    };
    // The weighted texel channel c plus the pixel's beneath it.
    auto over = [&](char c, __m256 texel) __attribute__((target("avx2,fma"), always_inline)) {
      if (kClear) return texel;
      return _mm256_add_ps(texel, _mm256_mul_ps(byte_unit_scaled8(pixels, c), fb24));
    };
    const __m256i oa = kOpaque ? _mm256_set1_epi32(255) : byte(over(3, a));
    // Channel byte c (0 blue, 1 green, 2 red) of each pixel as a 32-bit value.
    auto colour = [&](char c) __attribute__((target("avx2,fma"), always_inline)) {
      const __m256 v = over(c, _mm256_mul_ps(byte_unit_scaled8(t, c), ka24));
      return kOpaque ? byte(v) : _mm256_min_epi16(byte(v), oa);
    };
    // Blue and green, red and alpha packed to 16 bits, then all four to
    // bytes, each half's four pixels channel by channel, turned pixel by
    // pixel.
    const __m256i channels =
        _mm256_packus_epi16(_mm256_packus_epi32(colour(0), colour(1)), _mm256_packus_epi32(colour(2), oa));
    pixels = _mm256_shuffle_epi8(channels, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                            12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  };
  // Eight wholly covered pixels under the global alpha, by what lies beneath.
  auto faded_eight = [&](size_t i, __m256i& pixels) __attribute__((target("avx2,fma"), always_inline)) {
    if (_mm256_testc_si256(pixels, _mm256_set1_epi32(int32_t(0xff000000u))))
      faded_step.template operator()<true>(i, pixels);
    else if (_mm256_testz_si256(pixels, pixels))
      faded_step.template operator()<false, true>(i, pixels);
    else
      faded_step.template operator()<false>(i, pixels);
  };
  // The eight pixels from i, `pixels` as they are beneath; false where
  // none is covered and they stay.
  auto step = [&](size_t i, __m256i& pixels) __attribute__((target("avx2,fma"), always_inline)) {
    const __m256 cover = _mm256_loadu_ps(coverage + i);
    if (faded && _mm256_movemask_ps(_mm256_cmp_ps(cover, one, _CMP_EQ_OQ)) == 255) {
      if (whole) {
        // At full weight, eight opaque texels are their own pixels (as the
        // weighted alpha of 1 leaves them below), and eight clear ones
        // leave pixels whose colour bytes are at most their alpha byte as
        // they are (as the clear colours leave them below).
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
        if (_mm256_testc_si256(t, _mm256_set1_epi32(int32_t(0xff000000u)))) {
          pixels = t;
          return true;
        }
        if (_mm256_testz_si256(t, t) && _mm256_movemask_epi8(within_alpha8(pixels)) == -1) return false;
      }
      faded_eight(i, pixels);
      return true;
    }
    const __m256 k = _mm256_mul_ps(ka, cover);
    const __m256 uncovered = _mm256_cmp_ps(k, _mm256_setzero_ps(), _CMP_LE_OQ);
    if (_mm256_movemask_ps(uncovered) == 255) return false;
    // Opaque colours at full weight: the pixels worked out below, made once
    // for the row (lanes of all ones where there are).
    __m256i packed = _mm256_setzero_si256(), full = _mm256_setzero_si256();
    if (opaque) {
      packed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(opaque + i));
      full = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(k, _mm256_set1_ps(1.0f), _CMP_EQ_OQ)),
                              _mm256_cmpeq_epi32(_mm256_srli_epi32(packed, 24), _mm256_set1_epi32(255)));
      if (_mm256_movemask_epi8(full) == -1) {
        pixels = packed;
        return true;
      }
    }
    auto plane = [&](size_t c) __attribute__((target("avx2,fma"), always_inline)) {
      const __m256 t = _mm256_loadu_ps(colours.top + c * n + i);
      if (kOneRow) return t;
      const __m256 b = _mm256_loadu_ps(colours.bottom + c * n + i);
      return _mm256_add_ps(t, _mm256_mul_ps(_mm256_sub_ps(b, t), fy));
    };
    __m256 sa, sr, sg, sb;
    if constexpr (kTexels) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
      sa = channel8(t, 24), sr = channel8(t, 16), sg = channel8(t, 8), sb = channel8(t, 0);
    } else {
      sa = plane(0), sr = plane(1), sg = plane(2), sb = plane(3);
    }
    // A clear colour (every channel ±0) leaves a pixel whose colour bytes
    // are at most its alpha byte as it is (its bytes come back from their
    // float quotients unchanged, and the colours are not cut to the
    // alpha); with the uncovered pixels and the opaque ones at full weight,
    // the eight need no steps of their own.
    const __m256 zero = _mm256_setzero_ps();
    const __m256 clear = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(sa, zero, _CMP_EQ_OQ), _mm256_cmp_ps(sr, zero, _CMP_EQ_OQ)),
                                       _mm256_and_ps(_mm256_cmp_ps(sg, zero, _CMP_EQ_OQ), _mm256_cmp_ps(sb, zero, _CMP_EQ_OQ)));
    if (_mm256_movemask_ps(clear) != 0) {
      const __m256i kept = within_alpha8(pixels);
      const __m256i stay = _mm256_or_si256(_mm256_castps_si256(uncovered),
                                           _mm256_and_si256(_mm256_castps_si256(clear), kept));
      if (_mm256_movemask_epi8(_mm256_or_si256(stay, full)) == -1) {
        if (_mm256_movemask_epi8(full) == 0) return false;
        pixels = _mm256_blendv_epi8(pixels, packed, full);
        return true;
      }
    }
    if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(sa, k), _mm256_set1_ps(1.0f), _CMP_EQ_OQ)) == 255) {
      // A weighted alpha of 1 leaves the canvas pixel a factor of 0: each
      // channel is the weighted source's and the alpha byte 255.
      auto byte = [&](__m256 c) __attribute__((target("avx2,fma"), always_inline)) {
        return to_byte8(_mm256_mul_ps(c, k));
      };
      pixels = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(int32_t(0xff000000u)), _mm256_slli_epi32(byte(sr), 16)),
                               _mm256_or_si256(_mm256_slli_epi32(byte(sg), 8), byte(sb)));
      return true;
    }
    pixels = source_over8(sa, sr, sg, sb, k, pixels);
    return true;
  };
  if (n < 8) return 0;
  // A row that does not end on a whole eight ends with the eight before its
  // end, worked out from its pixels as they were, read before any is
  // written, and written last: where it overlaps the eight before, it gives
  // the same values.
  const size_t last = n - 8;
  if constexpr (kTexels) {
    if (faded && !whole && wholly_covered8(coverage, n)) {
      // A picture under a global alpha over a row it wholly covers, as a
      // fade draws most of its rows: each eight takes step()'s faded steps
      // without its tests of the coverage and the weight, which have one
      // answer for the whole row.
      __m256i* const last_at = reinterpret_cast<__m256i*>(row + last);
      __m256i last_pixels = _mm256_loadu_si256(last_at);
      for (size_t i = 0; i < last; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(row + i);
        __m256i pixels = _mm256_loadu_si256(at);
        faded_eight(i, pixels);
        _mm256_storeu_si256(at, pixels);
      }
      faded_eight(last, last_pixels);
      _mm256_storeu_si256(last_at, last_pixels);
      return n;
    }
  }
  __m256i* const last_at = reinterpret_cast<__m256i*>(row + last);
  __m256i last_pixels = _mm256_loadu_si256(last_at);
  for (size_t i = 0; i < last; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(row + i);
    __m256i pixels = _mm256_loadu_si256(at);
    if (step(i, pixels)) _mm256_storeu_si256(at, pixels);
  }
  if (step(last, last_pixels)) _mm256_storeu_si256(last_at, last_pixels);
  return n;
}
#endif

}  // namespace

void source_over_planes(const PaintSource::PlaneRows& colours, float k_alpha, const float* coverage, uint32_t* row,
                        size_t n) {
  size_t i = 0;
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma())
    i = colours.top == colours.bottom && colours.fy == 0
            ? source_over_planes8<true>(colours, k_alpha, coverage, row, n)
            : source_over_planes8<false>(colours, k_alpha, coverage, row, n);
#endif
  const float fy = colours.fy;
  auto value = [&](size_t c, size_t at) {
    const float t = colours.top[c * n + at];
    return t + (colours.bottom[c * n + at] - t) * fy;
  };
#if defined(__SSE2__)
  const __m128 ka = _mm_set1_ps(k_alpha), f = _mm_set1_ps(fy);
  for (; i + 4 <= n; i += 4) {
    const __m128 k = _mm_mul_ps(ka, _mm_loadu_ps(coverage + i));
    if (_mm_movemask_ps(_mm_cmple_ps(k, _mm_setzero_ps())) == 15) continue;
    auto plane = [&](size_t c) {
      const __m128 t = _mm_loadu_ps(colours.top + c * n + i), b = _mm_loadu_ps(colours.bottom + c * n + i);
      return _mm_add_ps(t, _mm_mul_ps(_mm_sub_ps(b, t), f));
    };
    __m128i* at = reinterpret_cast<__m128i*>(row + i);
    _mm_storeu_si128(at, source_over4(plane(0), plane(1), plane(2), plane(3), k, _mm_loadu_si128(at)));
  }
#endif
  for (; i < n; ++i) {
    const float k = k_alpha * coverage[i];
    if (k > 0) row[i] = source_over({value(0, i), value(1, i), value(2, i), value(3, i)}, k, row[i]);
  }
}

void source_over_texels(const uint32_t* texels, float k_alpha, const float* coverage, uint32_t* row, size_t n) {
#if defined(CANVAS_AVX2)
  if (n >= 8 && base::have_avx2_fma()) {
    source_over_planes8<true, true>({}, k_alpha, coverage, row, n, texels);
    return;
  }
#endif
  // The texels' colours as planes, as the picture sampler unpacks them.
  thread_local std::vector<float> planes;
  planes.resize(4 * n);
  for (size_t i = 0; i < n; ++i) {
    const Premul c = unpack_pixel(texels[i]);
    planes[i] = c.a, planes[n + i] = c.r, planes[2 * n + i] = c.g, planes[3 * n + i] = c.b;
  }
  source_over_planes({planes.data(), planes.data(), 0.0f}, k_alpha, coverage, row, n);
}

namespace {

#if defined(CANVAS_AVX2)
// porter_duff's weights of eight source and canvas alphas.
CANVAS_TARGET void porter_duff8(uint8_t op, __m256 as, __m256 ad, __m256& fa, __m256& fb) {
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  switch (op) {
    case 0: fa = one, fb = _mm256_sub_ps(one, as); return;
    case 1: fa = ad, fb = zero; return;
    case 2: fa = _mm256_sub_ps(one, ad), fb = zero; return;
    case 3: fa = ad, fb = _mm256_sub_ps(one, as); return;
    case 4: fa = _mm256_sub_ps(one, ad), fb = one; return;
    case 5: fa = zero, fb = as; return;
    case 6: fa = zero, fb = _mm256_sub_ps(one, as); return;
    case 7: fa = _mm256_sub_ps(one, ad), fb = as; return;
    case 8: fa = one, fb = one; return;
    case 9: fa = one, fb = zero; return;
    default: fa = _mm256_sub_ps(one, ad), fb = _mm256_sub_ps(one, as); return;
  }
}

// separable on eight pixels' channels, in its float steps (no fused ones).
template <uint8_t kOp>
CANVAS_TARGET __m256 separable8(__m256 cb, __m256 cs) {
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), two = _mm256_set1_ps(2.0f),
               half = _mm256_set1_ps(0.5f);
  auto le = [&](__m256 a, __m256 b) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_cmp_ps(a, b, _CMP_LE_OQ);
  };
  // cs ⊕ cb per op; std::min(a, b) is b < a ? b : a, _mm256_min_ps(b, a).
  if constexpr (kOp == 11) return _mm256_mul_ps(cs, cb);
  if constexpr (kOp == 12) return _mm256_sub_ps(_mm256_add_ps(cs, cb), _mm256_mul_ps(cs, cb));
  if constexpr (kOp == 13 || kOp == 18) {
    // Overlay is hard-light with the two sides swapped: `x` picks the half.
    const __m256 x = kOp == 13 ? cb : cs, y = kOp == 13 ? cs : cb, t = _mm256_sub_ps(_mm256_mul_ps(two, x), one);
    const __m256 low = _mm256_mul_ps(_mm256_mul_ps(two, cs), cb);
    const __m256 high = _mm256_sub_ps(_mm256_add_ps(y, t), _mm256_mul_ps(y, t));
    return _mm256_blendv_ps(high, low, le(x, half));
  }
  if constexpr (kOp == 14) return _mm256_min_ps(cb, cs);
  if constexpr (kOp == 15) return _mm256_max_ps(cb, cs);
  if constexpr (kOp == 16) {
    __m256 v = _mm256_min_ps(_mm256_div_ps(cb, _mm256_sub_ps(one, cs)), one);
    v = _mm256_blendv_ps(v, one, _mm256_cmp_ps(cs, one, _CMP_GE_OQ));
    return _mm256_blendv_ps(v, zero, _mm256_cmp_ps(cb, zero, _CMP_EQ_OQ));
  }
  if constexpr (kOp == 17) {
    __m256 v = _mm256_sub_ps(one, _mm256_min_ps(_mm256_div_ps(_mm256_sub_ps(one, cb), cs), one));
    v = _mm256_blendv_ps(v, zero, le(cs, zero));
    return _mm256_blendv_ps(v, one, _mm256_cmp_ps(cb, one, _CMP_GE_OQ));
  }
  if constexpr (kOp == 19) {
    const __m256 low = _mm256_sub_ps(
        cb, _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(two, cs)), cb), _mm256_sub_ps(one, cb)));
    const __m256 poly = _mm256_mul_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(16.0f), cb), _mm256_set1_ps(12.0f)), cb),
                      _mm256_set1_ps(4.0f)),
        cb);
    const __m256 e = _mm256_blendv_ps(_mm256_sqrt_ps(cb), poly, le(cb, _mm256_set1_ps(0.25f)));
    const __m256 high =
        _mm256_add_ps(cb, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(two, cs), one), _mm256_sub_ps(e, cb)));
    return _mm256_blendv_ps(high, low, le(cs, half));
  }
  if constexpr (kOp == 20) return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(cs, cb));
  if constexpr (kOp == 21) return _mm256_sub_ps(_mm256_add_ps(cs, cb), _mm256_mul_ps(_mm256_mul_ps(two, cs), cb));
  return zero;
}

// Eight pixels' colours as three channels' lanes, for the non-separable modes.
struct Rgb8 {
  __m256 c[3];
};

CANVAS_TARGET __m256 lum8(const Rgb8& v) {
  const __m256 rg =
      _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.3f), v.c[0]), _mm256_mul_ps(_mm256_set1_ps(0.59f), v.c[1]));
  return _mm256_add_ps(rg, _mm256_mul_ps(_mm256_set1_ps(0.11f), v.c[2]));
}
CANVAS_TARGET __m256 min3(const Rgb8& v) { return _mm256_min_ps(_mm256_min_ps(v.c[0], v.c[1]), v.c[2]); }
CANVAS_TARGET __m256 max3(const Rgb8& v) { return _mm256_max_ps(_mm256_max_ps(v.c[0], v.c[1]), v.c[2]); }

// set_sat on eight pixels. Its sort of three is an insertion sort, which
// keeps equal channels in their order, so a channel's place is the number
// of channels below it and of equal ones before it.
CANVAS_TARGET Rgb8 set_sat8(const Rgb8& v, __m256 s) {
  const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
  // 1 where a < b (or with `equal`, a <= b), else 0.
  auto before = [&](__m256 a, __m256 b, bool equal) __attribute__((target("avx2,fma"), always_inline)) {
    const __m256 m = equal ? _mm256_cmp_ps(a, b, _CMP_LE_OQ) : _mm256_cmp_ps(a, b, _CMP_LT_OQ);
    return _mm256_srli_epi32(_mm256_castps_si256(m), 31);
  };
  const __m256i place[3] = {_mm256_add_epi32(before(v.c[1], v.c[0], false), before(v.c[2], v.c[0], false)),
                            _mm256_add_epi32(before(v.c[0], v.c[1], true), before(v.c[2], v.c[1], false)),
                            _mm256_add_epi32(before(v.c[0], v.c[2], true), before(v.c[1], v.c[2], true))};
  const __m256 lo = min3(v), hi = max3(v);
  __m256 mid = v.c[2];
#pragma GCC unroll 3
  for (int i = 1; i >= 0; --i)
    mid = _mm256_blendv_ps(mid, v.c[i], _mm256_castsi256_ps(_mm256_cmpeq_epi32(place[i], one)));
  const __m256 middle = _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(mid, lo), s), _mm256_sub_ps(hi, lo));
  const __m256 spread = _mm256_cmp_ps(hi, lo, _CMP_GT_OQ);
  Rgb8 out;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    __m256 c = _mm256_blendv_ps(_mm256_setzero_ps(), middle, _mm256_castsi256_ps(_mm256_cmpeq_epi32(place[i], one)));
    c = _mm256_blendv_ps(c, s, _mm256_castsi256_ps(_mm256_cmpeq_epi32(place[i], two)));
    out.c[i] = _mm256_and_ps(c, spread);
  }
  return out;
}

// set_lum on eight pixels.
CANVAS_TARGET Rgb8 set_lum8(Rgb8 v, __m256 l) {
  const __m256 d = _mm256_sub_ps(l, lum8(v)), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
#pragma GCC unroll 3
  for (__m256& c : v.c) c = _mm256_add_ps(c, d);
  const __m256 L = lum8(v), n = min3(v), x = max3(v);
  const __m256 below = _mm256_and_ps(_mm256_cmp_ps(n, zero, _CMP_LT_OQ),
                                     _mm256_cmp_ps(_mm256_sub_ps(L, n), zero, _CMP_NEQ_UQ));
  const __m256 above = _mm256_and_ps(_mm256_cmp_ps(x, one, _CMP_GT_OQ),
                                     _mm256_cmp_ps(_mm256_sub_ps(x, L), zero, _CMP_NEQ_UQ));
  // Colours within 0 to 1, as most are, need neither step.
  // c moved towards L by `by` over `over`, where `where` is set.
  auto towards = [&](__m256 c, __m256 by, __m256 over, __m256 where)
                     __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_blendv_ps(c, _mm256_add_ps(L, _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(c, L), by), over)), where);
  };
  if (_mm256_movemask_ps(below) != 0)
#pragma GCC unroll 3
    for (__m256& c : v.c) c = towards(c, L, _mm256_sub_ps(L, n), below);
  if (_mm256_movemask_ps(above) != 0)
#pragma GCC unroll 3
    for (__m256& c : v.c) c = towards(c, _mm256_sub_ps(one, L), _mm256_sub_ps(x, L), above);
  return v;
}

// non_separable on eight pixels.
template <uint8_t kOp>
CANVAS_TARGET Rgb8 non_separable8(const Rgb8& cb, const Rgb8& cs) {
  if constexpr (kOp == 22) return set_lum8(set_sat8(cs, _mm256_sub_ps(max3(cb), min3(cb))), lum8(cb));
  if constexpr (kOp == 23) return set_lum8(set_sat8(cb, _mm256_sub_ps(max3(cs), min3(cs))), lum8(cb));
  if constexpr (kOp == 24) return set_lum8(cs, lum8(cb));
  return set_lum8(cb, lum8(cs));
}

// The colours of an operator row: colour i, or colours[0] at every pixel
// when `solid`, or where `planes` is given a sampler's two rows of planes
// (`stride` values a plane) mixed by their weight, as planes_as_colours
// mixes them, or where `texels` is given those packed texels' colours.
struct RowColours {
  const Premul* colours = nullptr;
  bool solid = false;
  const PaintSource::PlaneRows* planes = nullptr;
  size_t stride = 0;
  const uint32_t* texels = nullptr;
};

// Which of RowColours' sources a row draws from. The operator rows are
// made for each one, and with a clip or without, so that each keeps in
// registers only the values its own steps need.
enum class RowSource : uint8_t { Colours, Solid, Planes, Texels };

RowSource row_source(const RowColours& from) {
  if (from.planes) return RowSource::Planes;
  if (from.texels) return RowSource::Texels;
  return from.solid ? RowSource::Solid : RowSource::Colours;
}

// Eight values (or pixels) from p, or with `part` only the lanes set in
// `lanes`, the others 0 and not read; and eight pixels written to p, with
// `part` only those lanes.
CANVAS_TARGET __m256 load_lanes(const float* p, __m256i lanes, bool part) {
  return part ? _mm256_maskload_ps(p, lanes) : _mm256_loadu_ps(p);
}
CANVAS_TARGET __m256i load_pixels(const uint32_t* p, __m256i lanes, bool part) {
  return part ? _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes)
              : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
CANVAS_TARGET void store_pixels(uint32_t* p, __m256i v, __m256i lanes, bool part) {
  if (part) return _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, v);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The byte of eight values as to_byte8 gives it, but for values below 0
// (or NaN), whose bytes here are at most 0 as 32-bit numbers:
// pack_bytes8 takes those as 0. _mm256_min_ps gives its second operand
// where either is NaN, so a NaN stays one, and turns the least number.
CANVAS_TARGET __m256i byte_at8(__m256 v) {
  const __m256 at_most_one = _mm256_min_ps(_mm256_set1_ps(1.0f), v);
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(at_most_one, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Eight pixels of byte_at8's alpha bytes `a` and colour bytes, each
// colour's cut to the alpha's: as to_byte8's bytes would make them, the
// 32-bit minimums of bytes below 0 being below 0 where one of them is,
// and the packs' limits taking those to 0. The packs put the four pixels
// of each half channel by channel; a shuffle turns them pixel by pixel.
CANVAS_TARGET __m256i pack_bytes8(__m256i a, __m256i r, __m256i g, __m256i b) {
  const __m256i channels = _mm256_packus_epi16(_mm256_packus_epi32(_mm256_min_epi32(b, a), _mm256_min_epi32(g, a)),
                                               _mm256_packus_epi32(_mm256_min_epi32(r, a), a));
  return _mm256_shuffle_epi8(channels, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                        12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// pack_bytes8 with an alpha byte of 255: byte_at8's bytes are at most 255,
// so their cuts to it leave them as they are.
CANVAS_TARGET __m256i pack_opaque_bytes8(__m256i r, __m256i g, __m256i b) {
  const __m256i channels =
      _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, _mm256_set1_epi32(255)));
  return _mm256_shuffle_epi8(channels, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                        12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// composite_premul along a row for the operator kOp (any of them), eight
// pixels at a time in its float steps: the colours weighted by k_alpha ×
// coverage, and for a Porter-Duff operator the canvas pixels' weights and
// the sum (limited to 1 for lighter), for a blend mode the blend of both
// sides' unpremultiplied colours weighed in with them; then the mix with
// the pixel beneath by the clip's value where there is one (kClip), and
// its bytes.
// A bounded operator leaves pixels of no weight as they are, and the clip
// those it hides. Each pixel is worked out from its
// own pixel beneath alone, so a row of eight or more ends with the eight
// that end it, worked out from the pixels as they were (read before any is
// written) and written last; a shorter row goes through copies padded to
// eight, only its pixels written back.
template <uint8_t kOp, RowSource kSource, bool kClip>
__attribute__((target("avx2,fma"))) void operator_row8_of(const RowColours& from, float k_alpha,
                                                             const float* coverage, const float* clip, uint32_t* row,
                                                             size_t n) {
  constexpr bool bounded = CompositeOp{kOp}.bounded();
  const __m256 ka = _mm256_set1_ps(k_alpha), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  // A solid colour's channels (a, r, g, b), set up once for the row.
  __m256 solid[4] = {zero, zero, zero, zero};
  if constexpr (kSource == RowSource::Solid)
    solid[0] = _mm256_set1_ps(from.colours[0].a), solid[1] = _mm256_set1_ps(from.colours[0].r),
    solid[2] = _mm256_set1_ps(from.colours[0].g), solid[3] = _mm256_set1_ps(from.colours[0].b);
  // The lanes of a row shorter than eight.
  const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(std::min<size_t>(n, 8))),
                                           _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  // Eight pixels from i of the coverage, the clip's values (unused without
  // one) and the colours `c` over the pixels at `beneath`, written to `at`
  // unless all of them stay; with `part` only the row's lanes, the others
  // neither read nor written (their coverage is 0).
  auto step = [&](const RowColours& c, size_t i, const uint32_t* beneath, uint32_t* at, bool part)
                  __attribute__((target("avx2,fma"), always_inline)) {
    const __m256 k = _mm256_mul_ps(ka, load_lanes(coverage + i, lanes, part));
    __m256 keep = bounded ? _mm256_cmp_ps(k, zero, _CMP_LE_OQ) : zero;
    const __m256 shows = kClip ? load_lanes(clip + i, lanes, part) : one;
    if (kClip) keep = _mm256_or_ps(keep, _mm256_cmp_ps(shows, zero, _CMP_LE_OQ));
    if (_mm256_movemask_ps(keep) == 255) return;
    // The source's alpha, and its colour channel `p` (1 red, 2 green, 3
    // blue) as it is needed, so that few values are held at once.
    __m256 ca, colours[3];
    __m256i texels = _mm256_setzero_si256();
    if constexpr (kSource == RowSource::Solid) {
      ca = solid[0], colours[0] = solid[1], colours[1] = solid[2], colours[2] = solid[3];
    } else if constexpr (kSource == RowSource::Colours) {
      transpose8(c.colours + i, ca, colours[0], colours[1], colours[2]);
    } else if constexpr (kSource == RowSource::Texels) {
      texels = load_pixels(c.texels + i, lanes, part);
      ca = channel8(texels, 24);
    }
    auto plane = [&](size_t p) __attribute__((target("avx2,fma"), always_inline)) {
      const __m256 fy = _mm256_set1_ps(c.planes->fy);
      const __m256 t = load_lanes(c.planes->top + p * c.stride + i, lanes, part);
      return _mm256_add_ps(t, _mm256_mul_ps(_mm256_sub_ps(load_lanes(c.planes->bottom + p * c.stride + i, lanes, part), t), fy));
    };
    if constexpr (kSource == RowSource::Planes) ca = plane(0);
    auto paint = [&](size_t p) __attribute__((target("avx2,fma"), always_inline)) {
      if constexpr (kSource == RowSource::Planes) return plane(p);
      if constexpr (kSource == RowSource::Texels) return channel8(texels, int(24 - 8 * p));
      return colours[p - 1];
    };
    const __m256 sa = _mm256_mul_ps(ca, k);
    if (kOp == 6 && !kClip && _mm256_movemask_ps(_mm256_cmp_ps(sa, one, _CMP_EQ_OQ)) == (part ? _mm256_movemask_ps(_mm256_castsi256_ps(lanes)) : 255)) {
      // destination-out at a weighted alpha of 1 weighs the pixel beneath
      // by 0 and the source too: each channel is +0, whatever lies beneath.
      store_pixels(at, _mm256_setzero_si256(), lanes, part);
      return;
    }
    const __m256i under = load_pixels(beneath, lanes, part);
    // The pixels' alpha, worked out where it is needed: the blend modes
    // over opaque pixels know it is 1.
    auto alpha_beneath = [&] __attribute__((target("avx2,fma"), always_inline)) { return channel8(under, 24); };
    const __m256 partly = _mm256_cmp_ps(shows, one, _CMP_LT_OQ);
    // The result v of a channel over d, mixed with d by the clip's value.
    auto shown = [&](__m256 v, __m256 d) __attribute__((target("avx2,fma"), always_inline)) {
      if constexpr (!kClip) return v;
      return _mm256_blendv_ps(v, _mm256_add_ps(d, _mm256_mul_ps(shows, _mm256_sub_ps(v, d))), partly);
    };
    // The bytes of the alpha and of each channel p (1 red, 2 green, 3 blue),
    // as byte_at8 makes them; `opaque_out` where the alpha's is 255 in
    // every lane and oa is not set.
    __m256i oa = _mm256_setzero_si256(), out[3];
    bool opaque_out = false;
    if constexpr (kOp <= 10) {
      __m256 fa, fb;
      const __m256 da = alpha_beneath();
      porter_duff8(kOp, sa, da, fa, fb);
      auto channel = [&](__m256 s, __m256 d) __attribute__((target("avx2,fma"), always_inline)) {
        __m256 v = _mm256_add_ps(_mm256_mul_ps(s, fa), _mm256_mul_ps(d, fb));
        if (kOp == 8) v = _mm256_min_ps(one, v);  // std::min(v, 1.0f), NaN kept as it keeps it
        return shown(v, d);
      };
      oa = byte_at8(channel(sa, da));
#pragma GCC unroll 3
      for (size_t p = 1; p <= 3; ++p)
        out[p - 1] = byte_at8(channel(_mm256_mul_ps(paint(p), k), channel8(under, int(24 - 8 * p))));
    } else {
      // The blend modes: the colours unpremultiplied on both sides, blended,
      // and the blend weighed in with the colours by the two alphas. Over
      // eight opaque pixels (kOpaque), as most canvases are, the pixels'
      // own weight 1 - 1 is +0: its product with a weighted colour (finite
      // and not below 0 where the weight is a number) is +0, and adding
      // that to the other weighted colour (not below +0) leaves it as it
      // is, so it is left out. At a weight of 1 in every lane (kUnit: a
      // picture at whole pixels, no global alpha) the colours times the
      // weight are the colours themselves.
      auto blend = [&]<bool kOpaque, bool kUnit>() __attribute__((target("avx2,fma"), always_inline)) {
        // Over opaque pixels da is 1, so both is sa itself, and the alpha
        // (sa + 1) - sa, rounded twice, lies within 2^-23 of 1 for any sa
        // from 0 to 1: its byte is 255 (without a clip to mix it).
        const __m256 da = kOpaque ? one : alpha_beneath();
        const __m256 both = kOpaque ? sa : _mm256_mul_ps(sa, da), not_d = _mm256_sub_ps(one, da),
                     not_s = _mm256_sub_ps(one, sa);
        if (kOpaque && !kClip) opaque_out = true;
        else oa = byte_at8(shown(_mm256_sub_ps(_mm256_add_ps(sa, da), both), da));
        __m256 s[3], d[3];
#pragma GCC unroll 3
        for (size_t p = 1; p <= 3; ++p)
          s[p - 1] = kUnit ? paint(p) : _mm256_mul_ps(paint(p), k), d[p - 1] = channel8(under, int(24 - 8 * p));
        // Each side over its alpha, which an alpha of 1 (opaque pixels and
        // paints, as most are) leaves as it is.
        auto unpremultiply = [&](const __m256 (&v)[3], __m256 a) __attribute__((target("avx2,fma"), always_inline)) {
          Rgb8 out;
          const bool whole = _mm256_movemask_ps(_mm256_cmp_ps(a, one, _CMP_EQ_OQ)) == 255;
          const __m256 shows = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
#pragma GCC unroll 3
          for (int p = 0; p < 3; ++p) out.c[p] = whole ? v[p] : _mm256_and_ps(_mm256_div_ps(v[p], a), shows);
          return out;
        };
        const Rgb8 cs = unpremultiply(s, sa), cd = kOpaque ? Rgb8{{d[0], d[1], d[2]}} : unpremultiply(d, da);
        Rgb8 b;
        if constexpr (kOp <= 21)
#pragma GCC unroll 3
          for (int p = 0; p < 3; ++p) b.c[p] = separable8<kOp>(cd.c[p], cs.c[p]);
        else
          b = non_separable8<kOp>(cd, cs);
#pragma GCC unroll 3
        for (int p = 0; p < 3; ++p) {
          const __m256 over = _mm256_mul_ps(not_s, d[p]);
          const __m256 mixed = kOpaque ? over : _mm256_add_ps(_mm256_mul_ps(not_d, s[p]), over);
          out[p] = byte_at8(shown(_mm256_add_ps(mixed, _mm256_mul_ps(both, b.c[p])), d[p]));
        }
      };
      // An alpha byte of 255 is the one whose byte unit is 1.
      const bool opaque = _mm256_testc_si256(under, _mm256_set1_epi32(int32_t(0xff000000u))) &&
                          _mm256_movemask_ps(_mm256_cmp_ps(k, k, _CMP_ORD_Q)) == 255;
      const bool unit = _mm256_movemask_ps(_mm256_cmp_ps(k, one, _CMP_EQ_OQ)) == 255;
      if (opaque && unit) blend.template operator()<true, true>();
      else if (opaque) blend.template operator()<true, false>();
      else if (unit) blend.template operator()<false, true>();
      else blend.template operator()<false, false>();
    }
    const __m256i pixels =
        opaque_out ? pack_opaque_bytes8(out[0], out[1], out[2]) : pack_bytes8(oa, out[0], out[1], out[2]);
    store_pixels(at, _mm256_blendv_epi8(pixels, under, _mm256_castps_si256(keep)), lanes, part);
  };
  if (n >= 8) {
    const size_t last = n - 8;
    alignas(32) uint32_t last_under[8];
    std::copy_n(row + last, 8, last_under);
    for (size_t i = 0; i < last; i += 8) step(from, i, row + i, row + i, false);
    step(from, last, last_under, row + last, false);
    return;
  }
  if constexpr (kSource != RowSource::Colours) return step(from, 0, row, row, true);
  // A row of colours through a copy padded to eight (the lanes past the
  // row weigh them by 0 and are not written).
  Premul padded[8];
  std::copy_n(from.colours, n, padded);
  step({padded, false}, 0, row, row, true);
}

using OperatorRow = void (*)(const RowColours&, float, const float*, const float*, uint32_t*, size_t);

// operator_row8_of for the operator kOp, by RowSource and by whether there is a clip.
template <uint8_t kOp>
struct OperatorRows {
  template <RowSource kSource>
  static constexpr OperatorRow kClipOrNot[2] = {operator_row8_of<kOp, kSource, false>,
                                                operator_row8_of<kOp, kSource, true>};
  static constexpr const OperatorRow* kBySource[4] = {kClipOrNot<RowSource::Colours>, kClipOrNot<RowSource::Solid>,
                                                      kClipOrNot<RowSource::Planes>, kClipOrNot<RowSource::Texels>};
};

// operator_row8_of for the operator op.
template <uint8_t... kOps>
void operator_row8_in(std::integer_sequence<uint8_t, kOps...>, CompositeOp op, const RowColours& from, float k_alpha,
                      const float* coverage, const float* clip, uint32_t* row, size_t n) {
  static constexpr const OperatorRow* const* kRows[] = {OperatorRows<kOps>::kBySource...};
  kRows[op.value][size_t(row_source(from))][clip != nullptr](from, k_alpha, coverage, clip, row, n);
}

void operator_row8(CompositeOp op, const RowColours& from, float k_alpha, const float* coverage, const float* clip,
                   uint32_t* row, size_t n) {
  operator_row8_in(std::make_integer_sequence<uint8_t, 26>{}, op, from, k_alpha, coverage, clip, row, n);
}
#endif

}  // namespace

uint32_t composite_pixel(CompositeOp op, Color source, float k, uint32_t pixel, const float* clip) {
  return composite_premul(op, premultiply(source), k, pixel, clip);
}

uint32_t composite_premul(CompositeOp op, Premul source, float k, uint32_t pixel, const float* clip) {
  if (op.bounded() && k <= 0) return pixel;
  const Rgba d = unpack(pixel);
  const Rgba s{source.r * k, source.g * k, source.b * k, source.a * k};
  Rgba r;
  if (op.value <= 10) {
    float fa, fb;
    porter_duff(op.value, s.a, d.a, fa, fb);
    r = {s.r * fa + d.r * fb, s.g * fa + d.g * fb, s.b * fa + d.b * fb, s.a * fa + d.a * fb};
    if (op.value == 8) r = {std::min(r.r, 1.0f), std::min(r.g, 1.0f), std::min(r.b, 1.0f), std::min(r.a, 1.0f)};
  } else {
    const float sx[3] = {s.r, s.g, s.b}, dx[3] = {d.r, d.g, d.b};
    image::blend::Rgb cs, cb, b;
    for (int i = 0; i < 3; ++i) {
      cs.c[i] = s.a > 0 ? sx[i] / s.a : 0;
      cb.c[i] = d.a > 0 ? dx[i] / d.a : 0;
    }
    b = image::blend::blend(blend_mode(op.value), cb, cs);
    float out[3];
    for (int i = 0; i < 3; ++i) out[i] = (1 - d.a) * sx[i] + (1 - s.a) * dx[i] + s.a * d.a * b.c[i];
    r = {out[0], out[1], out[2], s.a + d.a - s.a * d.a};
  }
  if (clip) {
    const float c = *clip;
    if (c <= 0) return pixel;
    if (c < 1) r = {d.r + c * (r.r - d.r), d.g + c * (r.g - d.g), d.b + c * (r.b - d.b), d.a + c * (r.a - d.a)};
  }
  return pack(r);
}

namespace {

#if defined(CANVAS_AVX2)
// Whether the eight coverages from c are all at most 0 (ordered: NaN is not).
CANVAS_TARGET bool uncovered8(const float* c) {
  return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(c), _mm256_setzero_ps(), _CMP_LE_OQ)) == 255;
}

// The start of the first eight of the n coverages with one above 0 (or of
// the part after the last whole eight).
__attribute__((target("avx2,fma"))) size_t first_covered8(const float* c, size_t n) {
  size_t i = 0;
  while (i + 8 <= n && uncovered8(c + i)) i += 8;
  return i;
}

// The end of the last eight of the coverages from `first` to n with one
// above 0 (or of the part before the first whole eight).
__attribute__((target("avx2,fma"))) size_t last_covered8(const float* c, size_t first, size_t n) {
  size_t end = n;
  while (end >= first + 8 && uncovered8(c + end - 8)) end -= 8;
  return end;
}
#endif

// The first of the n coverages that is not at most 0 (n where none is),
// eight at a time where the processor can.
size_t first_covered(const float* c, size_t n) {
  size_t i = 0;
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma()) i = first_covered8(c, n);
#endif
  while (i < n && c[i] <= 0) ++i;
  return i;
}

// One past the last of the coverages from `first` to n that is not at most
// 0, where coverage `first` is not (first_covered's answer, below n).
size_t last_covered(const float* c, size_t first, size_t n) {
  size_t end = n;
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma()) end = last_covered8(c, first, n);
#endif
  while (end > first && c[end - 1] <= 0) --end;
  return end;
}

// The columns x0..x1 (canvas x) of row y within `rows` that may hold the
// mask's coverage: those of its span where it is read by them, else all.
std::pair<int32_t, int32_t> covered_columns(const Mask& mask, const IRect& rows, int32_t y) {
  if (!by_spans(mask)) return {rows.x0, rows.x1};
  const Mask::Span& s = mask.spans[size_t(y - mask.y0)];
  const int32_t x0 = std::max(rows.x0, mask.x0 + s.from);
  return {x0, std::max(x0, std::min(rows.x1, mask.x0 + s.to))};
}

}  // namespace

void set_span_shortcuts(bool on) { span_shortcuts = on; }

bool Canvas::has_shadow() const {
  const DrawState& s = state_;
  return s.shadow_color.a > 0 &&
         (s.shadow_blur > 0 || s.shadow_offset_x != 0 || s.shadow_offset_y != 0);
}

template <typename Cover>
void Canvas::composite(IRect rows, Cover cover, const PaintSource& source, CompositeOp op, double alpha) {
  if (!op.bounded()) rows = {0, 0, int32_t(width_), int32_t(height_)};
  rows = on_canvas(rows);
  // Pixels the clip hides stay as they are, whatever the operator.
  const ClipMask* clip = state_.clip.get();
  if (clip) {
    if (clip->values.empty()) return;
    const IRect& b = clip->bounds;
    rows = {std::max(rows.x0, b.x0), std::max(rows.y0, b.y0), std::min(rows.x1, b.x1), std::min(rows.y1, b.y1)};
  }
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return;
  const size_t n = size_t(rows.x1 - rows.x0);
  uint32_t* const px = written_pixels().data();
  // The scratch rows leave the canvas while in use, so a nested use cannot share them.
  std::vector<float> coverage = std::move(coverage_row_);
  std::vector<Premul> colours = std::move(colour_row_);
  if (coverage.size() < n) coverage.resize(n);
  if (colours.size() < n) colours.resize(n);
  const bool solid = source.solid_kind();
  if (solid) std::fill_n(colours.begin(), n, source.solid);
  const float k_alpha = float(alpha);
  const bool bounded = op.bounded(), over = op.value == 0 && !clip;
  const bool one_colour_rows = over && source.same_along_rows();
  bool drew = false;
  RowMemo memo;
  const RowPaint paint = row_paint(colours.data(), solid);
  std::vector<int32_t> entries;
  // Whether a picture's texels may be its colours (texel_row), until a row says they are not.
  bool texel_rows = source.kind == PaintSource::Image;
  auto texel_row = [&](int32_t y, int32_t x0, size_t n) {
    const uint32_t* texels = texel_rows ? source.texel_row(y, x0, n) : nullptr;
    texel_rows = texels != nullptr;
    return texels;
  };
  for (int32_t y = rows.y0; y < rows.y1; ++y) {
    cover(y, rows.x0, coverage.data(), n);
    const size_t first = bounded ? first_covered(coverage.data(), n) : 0;
    if (bounded && first == n) continue;
    drew = true;
    if (!solid && bounded) {
      // A bounded operator leaves uncovered pixels as they are, so only the
      // covered run of the row is sampled; the colours beside it are 0,
      // which an uncovered pixel multiplies by its coverage of 0.
      const size_t last = last_covered(coverage.data(), first, n);
      if (over) {
        // Colours the sampler gives as planes go to the compositor as they
        // are: a pattern's two mixed texel rows, or a row's planes mixed
        // with themselves, which are those planes.
        if (const uint32_t* texels = texel_row(y, rows.x0 + int32_t(first), last - first)) {
          source_over_texels(texels, k_alpha, coverage.data() + first, &px[size_t(y) * width_] + rows.x0 + first,
                             last - first);
          continue;
        }
        if (source.kind == PaintSource::Image && source.planar()) {
          source_over_planes(source.sample_planes(y, rows.x0 + int32_t(first), last - first), k_alpha,
                             coverage.data() + first, &px[size_t(y) * width_] + rows.x0 + first, last - first);
          continue;
        }
        if (const float* planes = source.sample_lanes(y, rows.x0 + int32_t(first), last - first)) {
          source_over_planes({planes, planes, 0.0f}, k_alpha, coverage.data() + first,
                             &px[size_t(y) * width_] + rows.x0 + first, last - first);
          continue;
        }
      }
      if (one_colour_rows) {
        // One colour along the row: the solid compositor's pixels, which
        // are those of the entries' compositor.
        int32_t entry;
        source.sample_entries(y, rows.x0 + int32_t(first), &entry, 1);
        RowMemo row_memo;
        source_over_row(row_paint(&source.table[size_t(entry)], true), k_alpha, coverage.data(),
                        &px[size_t(y) * width_] + rows.x0, n, row_memo);
        continue;
      }
      if (over && source.gradient_kind()) {
        // A gradient's colours go to the compositor as table entries, -1
        // (transparent) beside the covered run, as the colours would.
        if (entries.size() < n) entries.resize(n);
        std::fill(entries.begin(), entries.begin() + ptrdiff_t(first), -1);
        std::fill(entries.begin() + ptrdiff_t(last), entries.begin() + ptrdiff_t(n), -1);
        source.sample_entries(y, rows.x0 + int32_t(first), entries.data() + first, last - first);
        source_over_entries(source.table.data(), entries.data(), k_alpha, coverage.data(),
                            &px[size_t(y) * width_] + rows.x0, n, colours.data());
        continue;
      }
#if defined(CANVAS_AVX2)
      if (source.kind == PaintSource::Image && source.planar() && base::have_avx2_fma()) {
        // The sampler's planes (or the picture's texels where they are the
        // colours) go to the row as they are, over the covered run.
        const uint32_t* texels = texel_row(y, rows.x0 + int32_t(first), last - first);
        const PaintSource::PlaneRows planes =
            texels ? PaintSource::PlaneRows{} : source.sample_planes(y, rows.x0 + int32_t(first), last - first);
        operator_row8(op, {nullptr, false, texels ? nullptr : &planes, last - first, texels}, k_alpha,
                      coverage.data() + first, clip ? clip->at(rows.x0 + int32_t(first), y) : nullptr,
                      &px[size_t(y) * width_] + rows.x0 + first, last - first);
        continue;
      }
#endif
      std::fill(colours.begin(), colours.begin() + ptrdiff_t(first), Premul{});
      std::fill(colours.begin() + ptrdiff_t(last), colours.begin() + ptrdiff_t(n), Premul{});
      source.sample_row(y, rows.x0 + int32_t(first), colours.data() + first, last - first);
    } else if (!solid) {
      source.sample_row(y, rows.x0, colours.data(), n);
    }
    uint32_t* row = &px[size_t(y) * width_] + rows.x0;
    if (over) {
      source_over_row(paint, k_alpha, coverage.data(), row, n, memo);
      continue;
    }
    const float* clip_row = clip ? clip->at(rows.x0, y) : nullptr;
    size_t i = 0;
#if defined(CANVAS_AVX2)
    if (base::have_avx2_fma()) {
      // A bounded operator leaves the pixels beside the covered run as they are.
      const size_t from = bounded ? first : 0, to = bounded ? last_covered(coverage.data(), first, n) : n;
      operator_row8(op, {colours.data() + from, solid}, k_alpha, coverage.data() + from,
                    clip_row ? clip_row + from : nullptr, row + from, to - from);
      i = n;
    }
#endif
    for (; i < n; ++i) {
      const float k = k_alpha * coverage[i];
      if (bounded && k <= 0) continue;
      row[i] = composite_premul(op, colours[i], k, row[i], clip_row ? clip_row + i : nullptr);
    }
  }
  coverage_row_ = std::move(coverage);
  colour_row_ = std::move(colours);
  if (drew) ++version_;
}

void Canvas::composite_mask(const Mask& mask, const PaintSource& source, CompositeOp op, double alpha) {
  if (source.solid_kind() && op.value == 0 && !state_.clip) return over_mask(mask, source.solid, float(alpha));
  if (source.solid_kind() && !state_.clip && operator_mask(mask, source.solid, op, float(alpha))) return;
  composite(IRect{mask.x0, mask.y0, mask.x1, mask.y1},
            [&](int32_t y, int32_t x0, float* out, size_t n) {
              // The row's part within the mask that may be covered is
              // copied, the rest is 0.
              const int64_t end = int64_t(x0) + int64_t(n);
              int64_t left = mask.x0, right = mask.x1;
              if (y >= mask.y0 && y < mask.y1 && by_spans(mask)) {
                const Mask::Span& s = mask.spans[size_t(y - mask.y0)];
                left = int64_t(mask.x0) + s.from, right = int64_t(mask.x0) + s.to;
              }
              const int64_t from = std::clamp<int64_t>(left, x0, end), to = std::clamp<int64_t>(right, from, end);
              if (y < mask.y0 || y >= mask.y1 || from == to) return (void)std::fill_n(out, n, 0.0f);
              std::fill(out, out + (from - x0), 0.0f);
              std::copy_n(&mask.values[size_t(y - mask.y0) * size_t(mask.x1 - mask.x0) + size_t(from - mask.x0)],
                          size_t(to - from), out + (from - x0));
              std::fill(out + (to - x0), out + n, 0.0f);
            },
            source, op, alpha);
}

// A solid colour source-over a mask without a clip, as most fills and
// strokes draw: each row's coverage goes from the mask to the row compositor
// as it lies, and the colour's terms are worked out once for the drawing.
// The pixels are those composite() gives.
void Canvas::over_mask(const Mask& mask, const Premul& colour, float k_alpha) {
  const IRect rows = on_canvas({mask.x0, mask.y0, mask.x1, mask.y1});
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return;
  const size_t w = size_t(mask.x1 - mask.x0), n = size_t(rows.x1 - rows.x0);
  uint32_t* const px = written_pixels().data();
  RowMemo memo;
  const float* cover = &mask.values[size_t(rows.y0 - mask.y0) * w + size_t(rows.x0 - mask.x0)];
  // Each row is drawn in the columns its scan wrote alone.
  const bool spans = by_spans(mask);
  const RowColumns columns{spans ? &mask.spans[size_t(rows.y0 - mask.y0)] : nullptr, rows.x0 - mask.x0};
  if (source_over_rows(row_paint(&colour, true), k_alpha, cover, w, &px[size_t(rows.y0) * width_] + rows.x0,
                       width_, n, size_t(rows.y1 - rows.y0), memo, spans ? &columns : nullptr))
    ++version_;
}

// A solid colour under a bounded operator (a Porter-Duff one or a blend
// mode) through a mask without a clip, as particles, erasers and blended
// shapes draw: each row's covered run
// goes from the mask to the operator row as it lies, eight pixels at a
// time. The pixels are those composite() gives; false (drawing nothing)
// where the processor or the operator has no such row.
bool Canvas::operator_mask(const Mask& mask, const Premul& colour, CompositeOp op, float k_alpha) {
#if defined(CANVAS_AVX2)
  if (!op.bounded() || !base::have_avx2_fma()) return false;
  const IRect rows = on_canvas({mask.x0, mask.y0, mask.x1, mask.y1});
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return true;
  const size_t w = size_t(mask.x1 - mask.x0);
  uint32_t* const px = written_pixels().data();
  bool drew = false;
  for (int32_t y = rows.y0; y < rows.y1; ++y) {
    const auto [x0, x1] = covered_columns(mask, rows, y);
    const size_t n = size_t(x1 - x0);
    const float* cover = &mask.values[size_t(y - mask.y0) * w + size_t(x0 - mask.x0)];
    const size_t first = first_covered(cover, n);
    if (first == n) continue;
    drew = true;
    const size_t last = last_covered(cover, first, n);
    operator_row8(op, {&colour, true}, k_alpha, cover + first, nullptr, &px[size_t(y) * width_] + x0 + first,
                  last - first);
  }
  if (drew) ++version_;
  return true;
#else
  (void)mask, (void)colour, (void)op, (void)k_alpha;
  return false;
#endif
}

void Canvas::composite_rect(const DeviceRect& r, const PaintSource& source, CompositeOp op, double alpha) {
  if (source.solid_kind() && op.value == 0 && !state_.clip) return over_rect(r, source.solid, float(alpha));
  if (source.planar() && op.value == 0 && !state_.clip) return over_image_rect(r, source, float(alpha));
  // Every row starts at the same column, so the column coverage is worked
  // out once, and a row covered as much as the one before (the rows wholly
  // inside) keeps the coverage it left in the row.
  std::vector<double> columns;
  const float* made = nullptr;
  double made_cy = -1;
  composite(r.pixels,
            [&](int32_t y, int32_t x0, float* out, size_t n) {
              if (columns.size() != n) {
                columns.resize(n);
                made = nullptr;
                for (size_t i = 0; i < n; ++i) {
                  double x = x0 + double(i);
                  columns[i] = std::max(0.0, std::min(x + 1, r.x1) - std::max(x, r.x0));
                }
              }
              double cy = std::max(0.0, std::min(y + 1.0, r.y1) - std::max(double(y), r.y0));
              if (out == made && cy == made_cy) return;
              for (size_t i = 0; i < n; ++i) out[i] = float(columns[i] * cy);
              made = out, made_cy = cy;
            },
            source, op, alpha);
}

// A solid colour source-over a rectangle without a clip, as most fillRect
// calls draw: every row wholly inside it has the same coverage, worked out
// once, and each row goes straight to the row compositor. The coverage and
// the pixels are those composite() gives.
void Canvas::over_rect(const DeviceRect& r, const Premul& colour, float k_alpha) {
  const IRect rows = on_canvas(r.pixels);
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return;
  const size_t n = size_t(rows.x1 - rows.x0);
  uint32_t* const px = written_pixels().data();
  std::vector<float>& inside = coverage_row_;
  if (inside.size() < 2 * n) inside.resize(2 * n);
  float* whole = inside.data();  // the rows of coverage 1 along y
  float* part = whole + n;       // a row partly covered along y
  auto column = [&](size_t i) {
    const double x = rows.x0 + double(i);
    return std::max(0.0, std::min(x + 1, r.x1) - std::max(x, r.x0));
  };
  bool whole_made = false, whole_any = false, whole_replaced = false, drew = false;
  RowMemo memo;
  const RowPaint paint = row_paint(&colour, true);
  const uint32_t packed = source_over(colour, 1, 0);
  auto row_cover = [&](int32_t y) { return std::max(0.0, std::min(y + 1.0, r.y1) - std::max(double(y), r.y0)); };
  for (int32_t y = rows.y0; y < rows.y1; ++y) {
    const double cy = row_cover(y);
    if (cy == 1) {
      if (!whole_made) {
        // Only the first and the last column can be partly covered: the
        // ones between cover a whole pixel. An opaque colour at full weight
        // over every pixel of the row replaces them all, as the row
        // compositor would.
        std::fill_n(whole, n, 1.0f);
        whole[0] = float(column(0)), whole[n - 1] = float(column(n - 1));
        whole_any = n > 2 || whole[0] > 0 || whole[n - 1] > 0;
        whole_replaced = colour.a >= 1 && k_alpha * whole[0] >= 1 && k_alpha * whole[n - 1] >= 1 && k_alpha >= 1;
        whole_made = true;
      }
      if (whole_replaced) {
        fill_row(&px[size_t(y) * width_] + rows.x0, n, packed);
        drew = true;
        continue;
      }
      // The rows wholly covered along y share their coverage, and go to
      // the row compositor together.
      int32_t end = y + 1;
      while (end < rows.y1 && row_cover(end) == 1) ++end;
      if (whole_any) {
        source_over_rows(paint, k_alpha, whole, 0, &px[size_t(y) * width_] + rows.x0, width_, n, size_t(end - y),
                         memo);
        drew = true;
      }
      y = end - 1;
      continue;
    }
    bool any = false;
    for (size_t i = 0; i < n; ++i) part[i] = float(column(i) * cy), any = any || part[i] > 0;
    if (!any) continue;
    drew = true;
    source_over_row(paint, k_alpha, part, &px[size_t(y) * width_] + rows.x0, n, memo);
  }
  if (drew) ++version_;
}

std::optional<DeviceRect> Canvas::device_rect(double x, double y, double w, double h) const {
  const Matrix& m = state_.matrix;
  if (m.b != 0 || m.c != 0) return std::nullopt;
  double ax = m.a * x + m.e, ay = m.d * y + m.f;
  double bx = m.a * (x + w) + m.e, by = m.d * (y + h) + m.f;
  auto lo = [](double p, double q) {
    double v = std::min(p, q);
    return std::isnan(v) ? p : v;
  };
  auto hi = [](double p, double q) {
    double v = std::max(p, q);
    return std::isnan(v) ? p : v;
  };
  DeviceRect r{lo(ax, bx), lo(ay, by), hi(ax, bx), hi(ay, by), {}};
  auto clamp = [](double v, uint32_t limit) {
    return int32_t(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, double(limit)));
  };
  r.pixels = {clamp(std::floor(r.x0), width_), clamp(std::floor(r.y0), height_),
              clamp(std::ceil(r.x1), width_), clamp(std::ceil(r.y1), height_)};
  return r;
}

namespace {

// Lines blurred side by side: the lanes of a strip. Thirty-two of them keep
// eight running sums of four lanes each on the way at once, which hides the
// latency of each sum's additions better than sixteen.
constexpr size_t kBlurLanes = 32;

// Three running-sum box blurs of radius r along `length` values of the
// first `lanes` of kBlurLanes lines lying side by side in `a` (value i of
// line j at i * kBlurLanes + j), values beyond the line counting as 0; `b`
// is scratch of the same size. Each line's sums are the same steps in the
// same order as that line alone would take, so every lane ends as a line
// blurred on its own does, however many lanes the processor adds at once.
// Answers where the result lies (`a` or `b`); lanes past `lanes` there hold
// nothing of use.
[[gnu::always_inline]] inline const float* blur_strip_steps(float* a, float* b, size_t length, int32_t r,
                                                            size_t lanes) {
  const float scale = 1.0f / float(2 * r + 1);
  const int64_t n = int64_t(length), reach = r;
  float* __restrict from = a;
  float* __restrict to = b;
  for (int round = 0; round < 3; ++round) {
    double sums[kBlurLanes] = {};
    for (int64_t i = 0; i < std::min(reach, n); ++i)
      for (size_t j = 0; j < lanes; ++j) sums[j] += from[size_t(i) * kBlurLanes + j];
    for (int64_t i = 0; i < n; ++i) {
      if (i + reach < n)
        for (size_t j = 0; j < lanes; ++j) sums[j] += from[size_t(i + reach) * kBlurLanes + j];
      if (i - reach - 1 >= 0)
        for (size_t j = 0; j < lanes; ++j) sums[j] -= from[size_t(i - reach - 1) * kBlurLanes + j];
      for (size_t j = 0; j < lanes; ++j) to[size_t(i) * kBlurLanes + j] = float(std::max(sums[j], 0.0)) * scale;
    }
    std::swap(from, to);
  }
  return from;
}

const float* blur_strip_plain(float* a, float* b, size_t length, int32_t r, size_t lanes) {
  return blur_strip_steps(a, b, length, r, lanes);
}
#if defined(CANVAS_AVX2)
// blur_strip_steps with the sums in registers of four doubles, kGroups of
// them (the lanes in use, rounded up to four): the same conversions,
// additions and subtractions, and a maximum that keeps the sum as std::max
// does (a NaN or -0 stays as it is). The groups are unrolled so that the
// sums stay in registers, and each round runs in three stretches (values
// that only add the value entering the box, those that add it and take away
// the one leaving, those that only take away) instead of testing both at
// every value; each sum still adds before it subtracts, as the steps do.
template <int kGroups>
__attribute__((target("avx2"))) const float* blur_groups_avx2(float* a, float* b, size_t length, int32_t r) {
  const __m128 scale = _mm_set1_ps(1.0f / float(2 * r + 1));
  const __m256d zero = _mm256_setzero_pd();
  const int64_t n = int64_t(length), reach = r;
  float* from = a;
  float* to = b;
  // Value i of the round: the sums as the box reaching from i - r to i + r
  // leaves them, stored.
  auto store = [&](__m256d* sums, int64_t i) __attribute__((target("avx2"), always_inline)) {
#pragma GCC unroll 8
    for (int q = 0; q < kGroups; ++q)
      _mm_storeu_ps(to + size_t(i) * kBlurLanes + 4 * q, _mm_mul_ps(_mm256_cvtpd_ps(_mm256_max_pd(zero, sums[q])), scale));
  };
  auto add = [&](__m256d* sums, int64_t i) __attribute__((target("avx2"), always_inline)) {
#pragma GCC unroll 8
    for (int q = 0; q < kGroups; ++q)
      sums[q] = _mm256_add_pd(sums[q], _mm256_cvtps_pd(_mm_loadu_ps(from + size_t(i) * kBlurLanes + 4 * q)));
  };
  auto sub = [&](__m256d* sums, int64_t i) __attribute__((target("avx2"), always_inline)) {
#pragma GCC unroll 8
    for (int q = 0; q < kGroups; ++q)
      sums[q] = _mm256_sub_pd(sums[q], _mm256_cvtps_pd(_mm_loadu_ps(from + size_t(i) * kBlurLanes + 4 * q)));
  };
  // The values i that add value i + r lie below n - r; those that take away
  // value i - r - 1 lie from r + 1 on.
  const int64_t adding = std::max<int64_t>(0, n - reach), taking = std::min(n, reach + 1);
  for (int round = 0; round < 3; ++round) {
    __m256d sums[kGroups];
#pragma GCC unroll 8
    for (int q = 0; q < kGroups; ++q) sums[q] = zero;
    for (int64_t i = 0; i < std::min(reach, n); ++i) add(sums, i);
    int64_t i = 0;
    for (; i < std::min(adding, taking); ++i) add(sums, i + reach), store(sums, i);
    for (; i < adding; ++i) add(sums, i + reach), sub(sums, i - reach - 1), store(sums, i);
    for (; i < taking; ++i) store(sums, i);
    for (; i < n; ++i) sub(sums, i - reach - 1), store(sums, i);
    std::swap(from, to);
  }
  return from;
}

// Only the groups of four lanes that hold lines are blurred: a strip of the
// few kinds of row a rectangle's mask has is mostly empty lanes.
const float* blur_strip_avx2(float* a, float* b, size_t length, int32_t r, size_t lanes) {
  static_assert(kBlurLanes == 32);
  switch ((lanes + 3) / 4) {
    case 1: return blur_groups_avx2<1>(a, b, length, r);
    case 2: return blur_groups_avx2<2>(a, b, length, r);
    case 3: return blur_groups_avx2<3>(a, b, length, r);
    case 4: return blur_groups_avx2<4>(a, b, length, r);
    case 5: return blur_groups_avx2<5>(a, b, length, r);
    case 6: return blur_groups_avx2<6>(a, b, length, r);
    case 7: return blur_groups_avx2<7>(a, b, length, r);
    default: return blur_groups_avx2<8>(a, b, length, r);
  }
}
#endif

// The first `lanes` lines of the strip in `a` blurred; answers where they lie.
const float* blur_strip(std::vector<float>& a, std::vector<float>& b, size_t length, int32_t r, size_t lanes) {
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma()) return blur_strip_avx2(a.data(), b.data(), length, r, lanes);
#endif
  return blur_strip_plain(a.data(), b.data(), length, r, lanes);
}

// n copies of v from p on, four at a time where the processor can (the
// last four step back so that they end with the run).
void fill_values(float* p, size_t n, float v) {
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128 four = _mm_set1_ps(v);
    for (size_t i = 0; i + 4 < n; i += 4) _mm_storeu_ps(p + i, four);
    _mm_storeu_ps(p + n - 4, four);
    return;
  }
#endif
  std::fill_n(p, n, v);
}

// Rows lying apart in memory read into and written from a strip, whose
// value i of lane j is at i * kBlurLanes + j: eight values of eight rows at
// a time, turned by shuffles where the processor has AVX2 (the values are
// only moved, so the bits are the same), one at a time past the last eight.
#if defined(CANVAS_AVX2)
// Eight vectors of eight floats turned: value t of vector q goes to value q
// of vector t.
__attribute__((target("avx2"), always_inline)) inline void turn8x8(__m256 (&v)[8]) {
  __m256 t[8], u[8];
  for (int q = 0; q < 8; q += 2)
    t[q] = _mm256_unpacklo_ps(v[q], v[q + 1]), t[q + 1] = _mm256_unpackhi_ps(v[q], v[q + 1]);
  for (int q = 0; q < 8; q += 4) {
    u[q] = _mm256_shuffle_ps(t[q], t[q + 2], 0x44), u[q + 1] = _mm256_shuffle_ps(t[q], t[q + 2], 0xee);
    u[q + 2] = _mm256_shuffle_ps(t[q + 1], t[q + 3], 0x44), u[q + 3] = _mm256_shuffle_ps(t[q + 1], t[q + 3], 0xee);
  }
  for (int q = 0; q < 4; ++q)
    v[q] = _mm256_permute2f128_ps(u[q], u[q + 4], 0x20), v[q + 4] = _mm256_permute2f128_ps(u[q], u[q + 4], 0x31);
}

// Values [0, length) of the rows lines[0..lanes) into lanes 0..lanes of the
// strip `to`; lanes past `lanes` up to the next eight get copies of row 0.
// Answers whether any value read is not 0 (a NaN counts as not 0).
__attribute__((target("avx2"))) bool rows_into_strip8(const float* const* lines, size_t lanes, size_t length,
                                                       float* to) {
  const float* from[kBlurLanes];
  for (size_t j = 0; j < kBlurLanes; ++j) from[j] = lines[j < lanes ? j : 0];
  __m256 seen = _mm256_setzero_ps();
  size_t i = 0;
  for (; i + 8 <= length; i += 8)
    for (size_t g = 0; g < lanes; g += 8) {
      __m256 v[8];
      for (int q = 0; q < 8; ++q) {
        v[q] = _mm256_loadu_ps(from[g + size_t(q)] + i);
        seen = _mm256_or_ps(seen, _mm256_cmp_ps(v[q], _mm256_setzero_ps(), _CMP_NEQ_UQ));
      }
      turn8x8(v);
      for (int t = 0; t < 8; ++t) _mm256_storeu_ps(to + (i + size_t(t)) * kBlurLanes + g, v[t]);
    }
  bool any = _mm256_movemask_ps(seen) != 0;
  for (; i < length; ++i)
    for (size_t j = 0; j < lanes; ++j) any = (to[i * kBlurLanes + j] = from[j][i]) != 0 || any;
  return any;
}

// Values [0, length) of lanes 0..lanes of the strip `from` out to the rows
// lines[0..lanes).
__attribute__((target("avx2"))) void strip_into_rows8(const float* from, size_t lanes, size_t length,
                                                       float* const* lines) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8)
    for (size_t g = 0; g < lanes; g += 8) {
      __m256 v[8];
      for (int t = 0; t < 8; ++t) v[t] = _mm256_loadu_ps(from + (i + size_t(t)) * kBlurLanes + g);
      turn8x8(v);
      for (size_t q = 0; q < std::min<size_t>(8, lanes - g); ++q) _mm256_storeu_ps(lines[g + q] + i, v[q]);
    }
  for (; i < length; ++i)
    for (size_t j = 0; j < lanes; ++j) lines[j][i] = from[i * kBlurLanes + j];
}
#endif

bool rows_into_strip(const float* const* lines, size_t lanes, size_t length, float* to) {
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma()) return rows_into_strip8(lines, lanes, length, to);
#endif
  bool any = false;
  for (size_t i = 0; i < length; ++i)
    for (size_t j = 0; j < lanes; ++j) any = (to[i * kBlurLanes + j] = lines[j][i]) != 0 || any;
  return any;
}

void strip_into_rows(const float* from, size_t lanes, size_t length, float* const* lines) {
#if defined(CANVAS_AVX2)
  if (base::have_avx2_fma()) return strip_into_rows8(from, lanes, length, lines);
#endif
  for (size_t i = 0; i < length; ++i)
    for (size_t j = 0; j < lanes; ++j) lines[j][i] = from[i * kBlurLanes + j];
}

// The lines of `values` from `first` to `last`, each `length` long, value i
// of line k at k * across + i * along, as runs of lines equal to the one
// before them, to the bit: `runs` gets the first line of each run and then
// `last`. With `only`, the lines are compared at those values alone (each
// stands for the values up to the next, which equal it in every line).
void line_runs(const float* values, size_t across, size_t along, size_t first, size_t last, size_t length,
               std::vector<size_t>& runs, const std::vector<size_t>* only = nullptr) {
  auto same = [&](size_t k) {
    // The line before is indexed from its own start: i * along - across
    // would wrap below zero in unsigned arithmetic.
    const float* line = values + k * across;
    const float* before = line - across;
    if (along == 1) return std::memcmp(line, before, length * sizeof(float)) == 0;
    auto at = [&](size_t i) {
      return std::bit_cast<uint32_t>(line[i * along]) == std::bit_cast<uint32_t>(before[i * along]);
    };
    if (only) return std::all_of(only->begin(), only->end() - 1, at);
    for (size_t i = 0; i < length; ++i)
      if (!at(i)) return false;
    return true;
  };
  runs.clear();
  for (size_t k = first; k < last; ++k)
    if (k == first || !same(k)) runs.push_back(k);
  runs.push_back(last);
}

// What blur_lines works in: two strips, the runs of rows and of columns,
// the pieces of a strip and where each value is read.
struct BlurScratch {
  std::vector<float> a, b;
  std::vector<size_t> runs, rows, pieces, stand;
};

// The lines of `values` from `first` to `last` (laid out as line_runs has
// them) blurred, kBlurLanes runs at a time: each lane of a strip takes the
// same steps as a line alone would, so a line equal to another to the bit
// blurs to the same bits, and only the first line of each run is blurred and
// its result copied to the others (unless `spread` is false, when the
// others keep what they held). Lanes past the runs of a strip hold what an
// earlier strip left, are blurred only as far as their group of four lanes,
// and are not written back. A strip with no coverage is left as it is. A
// line of +0 blurs to +0, so only a line holding -0 could tell which strip
// it lay in; the scan gives none (its sums start at +0), and a coverage of
// -0 would composite as 0 does. With `only` (a list as line_runs makes, of
// the values along the lines that stand for the ones up to the next), the
// lines are compared and read at those values alone, and every value of
// the lines is written. `runs` (one of the scratch's) gets the runs of
// lines.
void blur_lines(float* values, size_t across, size_t along, size_t first, size_t last, size_t length, int32_t r,
                BlurScratch& scratch, std::vector<size_t>& runs, const std::vector<size_t>* only = nullptr,
                bool spread = true) {
  std::vector<float>& a = scratch.a;
  std::vector<float>& b = scratch.b;
  std::vector<size_t>& pieces = scratch.pieces;
  if (a.size() < kBlurLanes * length) a.resize(kBlurLanes * length), b.resize(kBlurLanes * length);
  line_runs(values, across, along, first, last, length, runs, only);
  // Value i of the lines is read where it is in place: at i itself, or
  // with `only`, at the last of them not past i.
  std::vector<size_t>& stand = scratch.stand;
  if (only) {
    stand.resize(length);
    for (size_t q = 0; q + 1 < only->size(); ++q)
      std::fill(stand.begin() + ptrdiff_t((*only)[q]), stand.begin() + ptrdiff_t((*only)[q + 1]), (*only)[q]);
  }
  auto in_place = [&](size_t i) { return only ? stand[i] : i; };
  for (size_t g = 0; g + 1 < runs.size(); g += kBlurLanes) {
    const size_t lanes = std::min(kBlurLanes, runs.size() - 1 - g);
    const size_t* start = &runs[g];
    // Lines side by side in the mask (its columns) are copied a row at a
    // time, as pieces of lanes whose runs but the last are single columns
    // one after another; `pieces` holds the first lane of each and then
    // the lanes' end.
    pieces.clear();
    if (across == 1)
      for (size_t j = 0; j < lanes; ++j)
        if (j == 0 || start[j] != start[j - 1] + 1) pieces.push_back(j);
    pieces.push_back(lanes);
    const bool side_by_side = across == 1 && start[lanes] - start[0] == lanes;
    float* lines[kBlurLanes];
    for (size_t j = 0; j < lanes; ++j) lines[j] = values + start[j] * across;
    // Lines that are rows, each read in place, are read as a block.
    const bool rows = along == 1 && !only;
    bool any = rows && rows_into_strip(lines, lanes, length, a.data());
    for (size_t i = 0; i < length && !rows; ++i) {
      float* to = &a[i * kBlurLanes];
      const size_t at = in_place(i) * along;
      if (across == 1) {
        for (size_t p = 0; p + 1 < pieces.size(); ++p)
          std::copy_n(values + start[pieces[p]] + at, pieces[p + 1] - pieces[p], to + pieces[p]);
      } else {
        for (size_t j = 0; j < lanes; ++j) to[j] = values[start[j] * across + at];
      }
      if (!any) any = std::any_of(to, to + lanes, [](float v) { return v != 0; });
    }
    if (!any) {
      // The strip stays as it is, and its values out of place take their
      // places' values.
      for (size_t i = 0; i < length; ++i)
        if (in_place(i) != i)
          for (size_t j = 0; j < lanes; ++j)
            for (size_t k = start[j]; k < start[j + 1]; ++k)
              values[k * across + i * along] = values[k * across + in_place(i) * along];
      continue;
    }
    const float* blurred = blur_strip(a, b, length, r, lanes);
    if (along == 1) {
      // Lines that are rows: the first of each run is written from its
      // lane, the others copied from it unless the caller reads the first
      // for them all.
      strip_into_rows(blurred, lanes, length, lines);
      if (spread)
        for (size_t j = 0; j < lanes; ++j)
          for (size_t k = start[j] + 1; k < start[j + 1]; ++k) std::copy_n(lines[j], length, values + k * across);
      continue;
    }
    for (size_t i = 0; i < length; ++i) {
      const float* from = blurred + i * kBlurLanes;
      if (side_by_side) {
        std::copy_n(from, lanes, values + start[0] + i * along);
        continue;
      }
      // Lines that are columns: the runs lie side by side along the row.
      float* row = values + i * along;
      if (across == 1) {
        for (size_t p = 0; p + 1 < pieces.size(); ++p) {
          const size_t j = pieces[p], end = pieces[p + 1];
          std::copy_n(from + j, end - j, row + start[j]);
          // The last run of a piece may be wider than a column.
          fill_values(row + start[end - 1] + 1, start[end] - start[end - 1] - 1, from[end - 1]);
        }
        continue;
      }
      for (size_t j = 0; j < lanes; ++j)
        for (size_t k = start[j]; k < start[j + 1]; ++k) row[k * across] = from[j];
    }
  }
}

// Three running-sum box blurs of radius r along every row, then along every
// column from x0 to x1 (the columns that are shown; the others hold nothing
// of use after it); values beyond the mask count as 0. The rows of a run of
// equal rows stay equal when blurred, so only the first row of each run is
// written by the row pass, and the columns are compared and read at those
// rows alone. The scratch strips are kept by the thread from call to call
// while they stay small.
void box_blur(Mask& mask, int32_t r, int32_t x0, int32_t x1) {
  const size_t w = size_t(mask.x1 - mask.x0), h = size_t(mask.y1 - mask.y0);
  mask.spans.clear();  // the blur spreads coverage past them
  if (w == 0 || h == 0) return;
  constexpr size_t kKept = size_t(1) << 18;  // floats of each strip kept between calls
  thread_local BlurScratch kept;
  BlurScratch scratch = std::move(kept);
  blur_lines(mask.values.data(), w, 1, 0, h, w, r, scratch, scratch.rows, nullptr, false);
  const size_t c0 = size_t(std::clamp(int64_t(x0) - mask.x0, int64_t(0), int64_t(w)));
  const size_t c1 = size_t(std::clamp(int64_t(x1) - mask.x0, int64_t(c0), int64_t(w)));
  blur_lines(mask.values.data(), 1, w, c0, c1, h, r, scratch, scratch.runs, &scratch.rows);
  if (scratch.a.size() <= kKept) kept = std::move(scratch);
}

}  // namespace

int32_t Canvas::shadow_margin() const {
  const double sigma = state_.shadow_blur / 2;
  return sigma > 0 ? int32_t(std::min(std::ceil(3 * sigma), 512.0)) : 0;
}

CullBox Canvas::drawn_box() const {
  CullBox box{0, 0, double(width_), double(height_)};
  // Nothing shows outside the clip's pixels.
  if (const ClipMask* clip = state_.clip.get()) {
    const IRect& b = clip->bounds;
    box = {double(b.x0), double(b.y0), double(b.x1), double(b.y1)};
  }
  if (!has_shadow()) return box;
  const double m = shadow_margin(), dx = state_.shadow_offset_x, dy = state_.shadow_offset_y;
  const CullBox shown = box;
  box.x0 = std::min(shown.x0, shown.x0 - m - dx), box.y0 = std::min(shown.y0, shown.y0 - m - dy);
  box.x1 = std::max(shown.x1, shown.x1 + m - dx), box.y1 = std::max(shown.y1, shown.y1 + m - dy);
  return box;
}

namespace {
std::atomic<bool> leave_out_covered = true;  // see set_shadow_shortcuts
std::atomic<bool> mask_cache_on = true;       // see set_mask_cache
}  // namespace

void set_shadow_shortcuts(bool on) { leave_out_covered = on; }
void set_mask_cache(bool on) { mask_cache_on = on; }

namespace {
// The shadow's coverage made 0 where the shape's is 1: there an opaque
// colour drawn over it at full weight leaves its own colour whatever lies
// beneath, so those shadow pixels need not be drawn.
void leave_out_beneath(Mask& shadow, const Mask& shape) {
  const int32_t x0 = std::max(shadow.x0, shape.x0), x1 = std::min(shadow.x1, shape.x1);
  const int32_t y0 = std::max(shadow.y0, shape.y0), y1 = std::min(shadow.y1, shape.y1);
  if (x0 >= x1 || y0 >= y1) return;
  const size_t n = size_t(x1 - x0), sw = size_t(shadow.x1 - shadow.x0), cw = size_t(shape.x1 - shape.x0);
  for (int32_t y = y0; y < y1; ++y) {
    float* row = &shadow.values[size_t(y - shadow.y0) * sw + size_t(x0 - shadow.x0)];
    const float* cover = &shape.values[size_t(y - shape.y0) * cw + size_t(x0 - shape.x0)];
    size_t i = 0;
#if defined(__SSE2__)
    // The shadow is written only where the shape covers some pixel wholly
    // (a thin stroke's box holds few such pixels).
    const __m128 one = _mm_set1_ps(1.0f);
    for (; i + 4 <= n; i += 4) {
      const __m128 whole = _mm_cmpeq_ps(_mm_loadu_ps(cover + i), one);
      if (_mm_movemask_ps(whole)) _mm_storeu_ps(row + i, _mm_andnot_ps(whole, _mm_loadu_ps(row + i)));
    }
#endif
    for (; i < n; ++i) row[i] = cover[i] == 1.0f ? 0.0f : row[i];
  }
}

// Pixels of a shape's mask held while its shadow is drawn, at most.
constexpr size_t kHeldMask = size_t(1) << 20;

// Whether the mask of the shape within `box` is no larger than kHeldMask
// and the polygons' areas add up to a quarter of their extent or more.
bool worth_leaving_out(const std::vector<Polyline>& lines, IRect box) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, area = 0;
  for (const Polyline& l : lines) {
    double twice = 0;  // the polygon's signed area, twice over
    for (size_t i = 0; i < l.points.size(); ++i) {
      const Point p = l.points[i], q = l.points[i + 1 < l.points.size() ? i + 1 : 0];
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      twice += p.x * q.y - q.x * p.y;
    }
    area += std::fabs(twice) / 2;
  }
  // NaN points are left out of the extent by the min and max, and make the
  // area NaN, which answers false.
  const double w = std::min(std::ceil(x1), double(box.x1)) - std::max(std::floor(x0), double(box.x0));
  const double h = std::min(std::ceil(y1), double(box.y1)) - std::max(std::floor(y0), double(box.y0));
  if (w > 0 && h > 0 && w * h > double(kHeldMask)) return false;
  return area * 4 >= (x1 - x0) * (y1 - y0);
}
}  // namespace

void Canvas::keep_mask_memory(Mask& mask, std::vector<float>& kept) {
  // The memory kept stays within twice the canvas's own (or 256 kB for a
  // small canvas), which holds a mask of any shape on it and a shadow
  // blurred by a few dozen pixels. A mask that did not take the kept memory
  // (an empty one) leaves it there. The values stay: the next scan writes
  // over them, and keeping them saves it setting them to 0 first.
  const size_t most = std::max(size_t(2) * width_ * height_, size_t(1) << 16);
  if (mask.values.capacity() > kept.capacity() && mask.values.capacity() <= most) kept = std::move(mask.values);
}

void Canvas::keep_span_memory(Mask& mask) {
  if (mask.spans.capacity() > mask_spans_.capacity()) mask_spans_ = std::move(mask.spans);
}

void Canvas::draw_shadow(const std::vector<Polyline>& lines, FillRule rule, const PaintSource& source,
                         const Mask* above) {
  const DrawState& s = state_;
  const double sigma = s.shadow_blur / 2;
  const int32_t m = shadow_margin();
  // Past 10^8 the box average of any mask is below what a pixel can show, so
  // the radius is limited there and stays an integer for every finite blur.
  const double radius = std::round((std::sqrt(4 * sigma * sigma + 1) - 1) / 2);
  const int32_t r = int32_t(std::clamp(std::isnan(radius) ? 1e8 : radius, 1.0, 1e8));
  // The three box passes reach 3r pixels, so mask pixels further than that
  // from the canvas never show and are not kept.
  raster::Placement place;
  place.offset = {s.shadow_offset_x, s.shadow_offset_y}, place.pad = m, place.storage = &mask_values_;
  place.span_storage = &mask_spans_;
  if (sigma > 0) {
    const int32_t reach = 3 * r + 1;
    place.window = {-reach, -reach, int32_t(width_) + reach, int32_t(height_) + reach};
  }
  Mask mask;
  try {
    mask = raster::rasterize(lines, rule, {-m, -m, int32_t(width_) + m, int32_t(height_) + m}, place, keep_going_);
    if (mask.cut) return (void)++cut_drawings_;
    if (source.solid_kind()) {
      // An alpha of 1 leaves each coverage as it is.
      if (source.solid.a != 1)
        for (float& v : mask.values) v *= source.solid.a;
    } else if (!mask.empty()) {
      // Each shadow pixel takes the alpha of the paint where its shape pixel lies.
      const double dx = std::round(s.shadow_offset_x), dy = std::round(s.shadow_offset_y);
      const size_t w = size_t(mask.x1 - mask.x0);
      std::vector<Premul>& row = colour_row_;
      if (row.size() < w) row.resize(w);
      for (int32_t y = mask.y0; y < mask.y1; ++y) {
        // Only the covered run of the row is sampled: the rest stays 0.
        float* values = &mask.values[size_t(y - mask.y0) * w];
        size_t first = 0, last = w;
        while (first < last && values[first] == 0) ++first;
        while (last > first && values[last - 1] == 0) --last;
        if (first == last) continue;
        source.sample_row(int32_t(std::clamp(y - dy, -2e9, 2e9)),
                          int32_t(std::clamp(mask.x0 + double(first) - dx, -2e9, 2e9)), row.data(), last - first);
        for (size_t i = first; i < last; ++i) values[i] *= row[i - first].a;
      }
    }
    if (sigma > 0 && !mask.empty()) box_blur(mask, r, 0, int32_t(width_));
    if (above) leave_out_beneath(mask, *above);
  } catch (const std::bad_alloc&) {
    return;  // no memory for the shadow: the shape is drawn without it
  }
  PaintSource colour;
  colour.solid = premultiply(s.shadow_color);
  composite_mask(mask, colour, s.composite, s.global_alpha);
  keep_mask_memory(mask, mask_values_);
  keep_span_memory(mask);
}

void Canvas::fill_resolved(const std::vector<Polyline>& lines, FillRule rule, const PaintSource& source) {
  // The shape is scanned only where the clip lets it show.
  IRect box{0, 0, int32_t(width_), int32_t(height_)};
  if (const ClipMask* clip = state_.clip.get()) {
    box = {std::max(box.x0, clip->bounds.x0), std::max(box.y0, clip->bounds.y0), std::min(box.x1, clip->bounds.x1),
           std::min(box.y1, clip->bounds.y1)};
  }
  // An opaque shape drawn over its shadow at full weight replaces the
  // pixels it wholly covers, so a shape that fills much of its extent (not
  // a thin stroke, whose mask would be looked through for little) with a
  // small mask is scanned first and its shadow leaves those out; another is
  // scanned after the shadow, so that only one large mask is held at a
  // time, in the same memory.
  const bool shadow = has_shadow();
  const bool first = shadow && leave_out_covered.load(std::memory_order_relaxed) && source.solid_kind() &&
                     source.solid.a >= 1 && state_.global_alpha == 1 && state_.composite.value == 0 && !state_.clip &&
                     worth_leaving_out(lines, box);
  std::vector<float>& memory = first ? held_values_ : mask_values_;
  // A shape drawn again without a shadow takes the mask its last scan gave.
  const bool cached = !shadow && mask_cache_on.load(std::memory_order_relaxed);
  const MaskCache::Key key = cached ? MaskCache::key_of(lines, rule, box) : MaskCache::Key{};
  if (cached) {
    if (const Mask* kept = mask_cache_.find(key, lines)) {
      if (!kept->empty() || !state_.composite.bounded())
        composite_mask(*kept, source, state_.composite, state_.global_alpha);
      return;
    }
  }
  Mask mask;
  auto scan = [&] {
    // A mask only composited is read by its spans, and the columns its
    // scan does not write are not set to 0 (a shadow's leaving out reads
    // the first one whole).
    mask = raster::coverage(lines, rule, box, keep_going_, &memory, first ? nullptr : &mask_spans_,
                            !first && span_shortcuts.load(std::memory_order_relaxed));
    crossings_scanned_ += mask.crossings;
  };
  if (first) scan();
  if (shadow) draw_shadow(lines, rule, source, first && !mask.cut ? &mask : nullptr);
  if (!first) scan();
  if (mask.cut) return (void)++cut_drawings_;
  if (!mask.empty() || !state_.composite.bounded()) composite_mask(mask, source, state_.composite, state_.global_alpha);
  if (cached) mask_cache_.offer(key, lines, mask, size_t(width_) * height_);
  keep_mask_memory(mask, memory);
  if (!first) keep_span_memory(mask);
}

void Canvas::fill_polylines(const std::vector<Polyline>& lines, FillRule rule, const Paint& paint) {
  std::optional<PaintSource> source = resolve_paint(paint, state_.matrix, state_.image_smoothing);
  if (source) fill_resolved(lines, rule, *source);
}

void Canvas::fill(FillRule rule) {
  Pace pace(keep_going_);
  // The polylines leave the canvas while in use, so a nested fill cannot share them.
  std::vector<Polyline> lines = std::move(flat_lines_);
  flatten_into(path_.commands, kTolerance, lines, &pace);
  if (pace.stopped()) {
    ++cut_drawings_;
  } else {
    fill_polylines(lines, rule, state_.fill);
  }
  // Kept for the next fill while small, as most paths filled are.
  size_t points = 0;
  for (const Polyline& l : lines) points += l.points.capacity();
  if (lines.size() <= kKeptPolylines && points * sizeof(Point) <= kKeptPointBytes) flat_lines_ = std::move(lines);
}

namespace {
std::vector<Polyline> rect_polygon(const Matrix& m, double x, double y, double w, double h) {
  Polyline p;
  p.points = {m.map(x, y), m.map(x + w, y), m.map(x + w, y + h), m.map(x, y + h)};
  p.closed = p.has_segments = true;
  return {p};
}
bool all_finite(double x, double y, double w, double h) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}
}  // namespace

void Canvas::fill_rect(double x, double y, double w, double h) {
  if (!all_finite(x, y, w, h)) return;
  if (!has_shadow()) {
    if (std::optional<DeviceRect> r = device_rect(x, y, w, h)) {
      std::optional<PaintSource> source = resolve_paint(state_.fill, state_.matrix, state_.image_smoothing);
      if (source) composite_rect(*r, *source, state_.composite, state_.global_alpha);
      return;
    }
  }
  fill_polylines(rect_polygon(state_.matrix, x, y, w, h), FillRule::NonZero, state_.fill);
}

void Canvas::clear_rect(double x, double y, double w, double h) {
  if (!all_finite(x, y, w, h)) return;
  PaintSource black;
  black.solid = {1, 0, 0, 0};
  const CompositeOp out{6};
  std::optional<DeviceRect> r = state_.clip ? std::nullopt : device_rect(x, y, w, h);
  if (r) {
    auto whole = [](double v) { return v == std::floor(v); };
    if (!(whole(r->x0) && whole(r->y0) && whole(r->x1) && whole(r->y1)))
      return composite_rect(*r, black, out, 1.0);
    // An empty rectangle touches no pixels (nor the shared ones' copy).
    if (r->pixels.x0 < r->pixels.x1 && r->pixels.y0 < r->pixels.y1) {
      uint32_t* const px = written_pixels().data();
      for (int32_t row = r->pixels.y0; row < r->pixels.y1; ++row)
        std::fill_n(&px[size_t(row) * width_ + size_t(r->pixels.x0)], r->pixels.x1 - r->pixels.x0, 0u);
    }
    ++version_;
    return;
  }
  Mask mask = raster::rasterize(rect_polygon(state_.matrix, x, y, w, h), FillRule::NonZero,
                                {0, 0, int32_t(width_), int32_t(height_)});
  composite_mask(mask, black, out, 1.0);
}

namespace {
// Whether every value within the clip's bounds is 1; a curved or
// fractional clip answers at its first edge pixel.
bool whole_within(const ClipMask& clip) {
  const IRect& b = clip.bounds;
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return false;
  return std::all_of(clip.values.begin(), clip.values.end(), [](float v) { return v == 1.0f; });
}
}  // namespace

void Canvas::clip(FillRule rule) {
  if (state_.clip && state_.clip->values.empty()) return;  // already hides everything
  Pace pace(keep_going_);
  std::vector<Polyline> lines = flatten(path_.commands, kTolerance, &pace);
  Mask mask;
  if (!pace.stopped()) mask = raster::coverage(lines, rule, {0, 0, int32_t(width_), int32_t(height_)}, keep_going_);
  if (pace.stopped() || mask.cut) ++cut_drawings_;  // and the clip hides everything
  // The values are kept within the bounds only, the shape's within those
  // of the clip before: beyond them every product is 0.
  ClipMask next;
  IRect& b = next.bounds;
  b = mask.empty() ? IRect{0, 0, 0, 0} : IRect{mask.x0, mask.y0, mask.x1, mask.y1};
  const ClipMask* before = state_.clip.get();
  if (before) {
    b = {std::max(b.x0, before->bounds.x0), std::max(b.y0, before->bounds.y0), std::min(b.x1, before->bounds.x1),
         std::min(b.y1, before->bounds.y1)};
  }
  if (b.x0 >= b.x1 || b.y0 >= b.y1) b = {0, 0, 0, 0};
  try {
    next.values.resize(next.stride() * size_t(b.y1 - b.y0));
  } catch (const std::bad_alloc&) {
    // Without memory for the clip nothing can be shown through it: an empty
    // mask hides every later drawing.
    state_.clip = base::Rc<ClipMask>::make();
    return;
  }
  // Row by row: the bounds lie within the mask's box (when they hold any
  // pixel), so a value is the mask's own within the columns it wrote (all
  // of them unless it left the others unwritten) and 0 beyond them, as
  // Mask::at gives it, times the clip's before.
  const int32_t width = b.x1 - b.x0;
  for (int32_t y = b.y0; y < b.y1; ++y) {
    float* row = next.values.data() + size_t(y - b.y0) * next.stride();
    const size_t mask_row = size_t(y - mask.y0) * size_t(mask.x1 - mask.x0);
    const float* values = mask.values.data() + mask_row + size_t(b.x0 - mask.x0);
    int32_t from = 0, to = width;  // the columns of b whose values the mask holds
    if (mask.unwritten_left) {
      const Mask::Span& s = mask.spans[size_t(y - mask.y0)];
      from = std::clamp(s.from - (b.x0 - mask.x0), 0, width), to = std::clamp(s.to - (b.x0 - mask.x0), from, width);
    }
    const float* was = before ? before->at(b.x0, y) : nullptr;
    for (int32_t i = 0; i < width; ++i) {
      float v = i >= from && i < to ? values[i] : 0.0f;
      if (was) v *= was[i];
      row[i] = v;
    }
  }
  next.whole_within = whole_within(next);
  state_.clip = base::Rc<ClipMask>::make(std::move(next));
}

namespace {
// Whether the commands are the same bit for bit (so that their flattening is).
bool same_bits(const std::vector<PathCmd>& a, const std::vector<PathCmd>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].tag != b[i].tag || std::memcmp(a[i].p, b[i].p, sizeof a[i].p) != 0) return false;
  return true;
}
}  // namespace

bool Canvas::is_point_in_path(double x, double y, FillRule rule) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  if (!tested_ || !same_bits(tested_commands_, path_.commands)) {
    tested_ = false;
    if (!hit_shape_of(path_, tested_shape_)) return false;
    size_t points = 0;
    for (const Polyline& l : tested_shape_.lines) points += l.points.capacity();
    if (tested_shape_.lines.size() > kKeptPolylines || points * sizeof(Point) > kKeptPointBytes) {
      // Too large to keep: tested once and let go.
      const bool inside = is_point_in_shape(tested_shape_, x, y, rule);
      tested_shape_ = {}, tested_commands_ = {};
      return inside;
    }
    tested_commands_.assign(path_.commands.begin(), path_.commands.end());
    tested_ = true;
  }
  return is_point_in_shape(tested_shape_, x, y, rule);
}

bool Canvas::hit_shape_of(const Path& path, HitShape& shape) const {
  Pace pace(keep_going_);
  flatten_into(path.commands, kTolerance, shape.lines, &pace);
  if (pace.stopped()) return ++cut_drawings_, false;
  shape.find_boxes();
  return true;
}

bool Canvas::is_point_in_shape(const HitShape& shape, double x, double y, FillRule rule) const {
  Pace pace(keep_going_);
  const bool inside = hit_shape_contains(shape, x, y, rule, &pace);
  if (pace.stopped()) ++cut_drawings_;
  return inside;
}

}  // namespace canvas
