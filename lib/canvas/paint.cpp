// Gradient tables, pattern and image samplers, and the per-pixel colours they give.
#include "canvas/paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/cpu.h"
#include "canvas/conic.h"
#include "canvas/lanes8.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CANVAS_PAINT_AVX2 1
#endif

namespace canvas {

namespace {

// `outer` after `inner`: (outer ∘ inner)(p) = outer(inner(p)).
Matrix compose(const Matrix& outer, const Matrix& inner) {
  return {outer.a * inner.a + outer.c * inner.b, outer.b * inner.a + outer.d * inner.b,
          outer.a * inner.c + outer.c * inner.d, outer.b * inner.c + outer.d * inner.d,
          outer.a * inner.e + outer.c * inner.f + outer.e, outer.b * inner.e + outer.d * inner.f + outer.f};
}

#if defined(CANVAS_PAINT_AVX2)
// Table entries i .. i + 4 (at out) where they all lie between one pair of
// stops, the pair gradient_table's walk reaches for them (k, moved on as
// it moves it), in its steps four at a time: the parameters and their
// places between the stops in doubles, rounded to floats, the mixes and
// the premultiplied colours in floats, none fused (SSE2 steps, which every
// x86-64 processor has). False where they do not, with k moved on no
// further than the walk moves it for entry i.
bool mixed_entries4(const std::vector<GradientStop>& stops, size_t& k, size_t i, Premul* out) {
  const double last = double(PaintSource::kTableSize - 1);
  const double t0 = double(i) / last, t3 = double(i + 3) / last;
  if (t0 <= stops.front().offset) return false;
  while (k + 1 < stops.size() && !(t0 < stops[k + 1].offset)) ++k;
  if (k + 1 >= stops.size() || !(t3 < stops[k + 1].offset)) return false;
  const GradientStop &p = stops[k], &q = stops[k + 1];
  const __m128d whole = _mm_set1_pd(last), from = _mm_set1_pd(p.offset), span = _mm_set1_pd(q.offset - p.offset);
  auto place = [&](size_t j) {
    const __m128d t = _mm_div_pd(_mm_set_pd(double(j + 1), double(j)), whole);
    return _mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(t, from), span));
  };
  const __m128 f = _mm_movelh_ps(place(i), place(i + 2));
  auto mix = [&](float a, float b) { return _mm_add_ps(_mm_set1_ps(a), _mm_mul_ps(_mm_set1_ps(b - a), f)); };
  __m128 a = mix(p.color.a, q.color.a), r = mix(p.color.r, q.color.r);
  __m128 g = mix(p.color.g, q.color.g), b = mix(p.color.b, q.color.b);
  r = _mm_mul_ps(r, a), g = _mm_mul_ps(g, a), b = _mm_mul_ps(b, a);
  _MM_TRANSPOSE4_PS(a, r, g, b);
  _mm_storeu_ps(&out[0].a, a), _mm_storeu_ps(&out[1].a, r), _mm_storeu_ps(&out[2].a, g), _mm_storeu_ps(&out[3].a, b);
  return true;
}
#endif

std::vector<Premul> gradient_table(std::vector<GradientStop> stops) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const GradientStop& p, const GradientStop& q) { return p.offset < q.offset; });
  // A transparent colour before the kTableSize entries (PaintSource::table).
  std::vector<Premul> table(PaintSource::kTableSize + 1);
  // The pair of stops an entry lies between is the first whose end lies past
  // it; t grows along the table, so that pair is never an earlier one.
  size_t k = 0;
  for (size_t i = 0; i < PaintSource::kTableSize; ++i) {
#if defined(CANVAS_PAINT_AVX2)
    static_assert(PaintSource::kTableSize % 4 == 0);
    if (i % 4 == 0 && mixed_entries4(stops, k, i, &table[i + 1])) {
      i += 3;
      continue;
    }
#endif
    const double t = double(i) / double(PaintSource::kTableSize - 1);
    Color c = stops.back().color;
    if (t <= stops.front().offset) {
      c = stops.front().color;
    } else {
      while (k + 1 < stops.size() && !(t < stops[k + 1].offset)) ++k;
      if (k + 1 < stops.size()) {
        const GradientStop &p = stops[k], &q = stops[k + 1];
        if (q.offset <= p.offset) {
          c = q.color;
        } else {
          float f = float((t - p.offset) / (q.offset - p.offset));
          c = {p.color.r + (q.color.r - p.color.r) * f, p.color.g + (q.color.g - p.color.g) * f,
               p.color.b + (q.color.b - p.color.b) * f, p.color.a + (q.color.a - p.color.a) * f};
        }
      }
    }
    table[i + 1] = premultiply(c);
  }
  return table;
}

// The table of a stop list, from the few made last on this thread when one
// of them has the same stops. A page fills with one gradient many times, and
// the script hands it over afresh each time it becomes the fill, so tables
// are kept by their stop lists, which a stop added changes. Long lists are
// not kept, so the kept stops stay small beside their tables.
std::shared_ptr<const std::vector<Premul>> shared_table(const std::vector<GradientStop>& stops) {
  struct Kept {
    std::vector<GradientStop> stops;
    std::shared_ptr<const std::vector<Premul>> table;
  };
  constexpr size_t kKept = 8, kLongest = 64;
  thread_local std::vector<Kept> kept;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].stops != stops) continue;
    std::rotate(kept.begin(), kept.begin() + ptrdiff_t(i), kept.begin() + ptrdiff_t(i) + 1);
    return kept.front().table;
  }
  auto table = std::make_shared<const std::vector<Premul>>(gradient_table(stops));
  if (stops.size() > kLongest) return table;
  if (kept.size() == kKept) kept.pop_back();
  kept.insert(kept.begin(), Kept{stops, table});
  return table;
}

bool degenerate(const Gradient& g) {
  const double* v = g.geometry;
  if (g.kind == Gradient::Linear) return v[0] == v[2] && v[1] == v[3];
  if (g.kind == Gradient::Radial) return v[0] == v[3] && v[1] == v[4] && v[2] == v[5];
  return false;
}

// The gradient parameter of the point q, or NaN where a radial gradient paints nothing.
double gradient_t(const PaintSource& s, Point q) {
  const double* g = s.geometry;
  switch (s.kind) {
    case PaintSource::Linear: {
      double dx = g[2] - g[0], dy = g[3] - g[1];
      return ((q.x - g[0]) * dx + (q.y - g[1]) * dy) / (dx * dx + dy * dy);
    }
    case PaintSource::Radial: {
      double cdx = g[3] - g[0], cdy = g[4] - g[1], dr = g[5] - g[2];
      double pdx = q.x - g[0], pdy = q.y - g[1];
      double a = cdx * cdx + cdy * cdy - dr * dr;
      double b = pdx * cdx + pdy * cdy + g[2] * dr;
      double c = pdx * pdx + pdy * pdy - g[2] * g[2];
      if (std::fabs(a) < 1e-9) {
        if (b == 0) return NAN;
        double w = c / (2 * b);
        return g[2] + dr * w >= 0 ? w : NAN;
      }
      double disc = b * b - a * c;
      if (disc < 0) return NAN;
      double w1 = (b + std::sqrt(disc)) / a, w2 = (b - std::sqrt(disc)) / a;
      double hi = std::max(w1, w2), lo = std::min(w1, w2);
      if (g[2] + dr * hi >= 0) return hi;
      if (g[2] + dr * lo >= 0) return lo;
      return NAN;
    }
    default: {
      double t = std::fmod((std::atan2(q.y - g[2], q.x - g[1]) - g[0]) / (2 * std::numbers::pi), 1.0);
      return t < 0 ? t + 1 : t;
    }
  }
}

int64_t wrap(int64_t i, int64_t n) {
  if (uint64_t(i) < uint64_t(n)) return i;
  int64_t r = i % n;
  return r < 0 ? r + n : r;
}

Premul mix(Premul p, Premul q, float f) {
  return {p.a + (q.a - p.a) * f, p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f};
}

}  // namespace

std::expected<Pattern, Error> Pattern::make(std::shared_ptr<const image::Image> image, std::string_view repetition) {
  Pattern p;
  if (repetition == "repeat-x") {
    p.repeat_y = false;
  } else if (repetition == "repeat-y") {
    p.repeat_x = false;
  } else if (repetition == "no-repeat") {
    p.repeat_x = p.repeat_y = false;
  } else if (!repetition.empty() && repetition != "repeat") {
    return std::unexpected(Error::SyntaxError);
  }
  if (!image || image->width == 0 || image->height == 0 ||
      image->pixels.size() < size_t(image->width) * image->height)
    return std::unexpected(Error::InvalidStateError);
  p.image = std::move(image);
  return p;
}

void Pattern::set_transform(double a, double b, double c, double d, double e, double f) {
  for (double v : {a, b, c, d, e, f})
    if (!std::isfinite(v)) return;
  matrix = {a, b, c, d, e, f};
}

PaintSource image_source(const image::Image& image, const Matrix& inverse, bool smoothing) {
  PaintSource s;
  s.kind = PaintSource::Image;
  s.inverse = inverse;
  s.smoothing = smoothing;
  s.hi_x = int32_t(image.width) - 1, s.hi_y = int32_t(image.height) - 1;
  s.image = &image;
  return s;
}

std::optional<PaintSource> resolve_paint(const Paint& paint, const Matrix& matrix, bool smoothing) {
  if (const Gradient* g = paint.gradient.get()) {
    if (g->stops.empty() || degenerate(*g)) return std::nullopt;
    std::optional<Matrix> inverse = matrix.inverse();
    if (!inverse) return std::nullopt;
    PaintSource s;
    s.kind = PaintSource::Kind(g->kind);
    std::copy(std::begin(g->geometry), std::end(g->geometry), s.geometry);
    s.table_owner = shared_table(g->stops);
    s.table = std::span<const Premul>(*s.table_owner).subspan(1);
    s.inverse = *inverse;
    return s;
  }
  if (const Pattern* p = paint.pattern.get()) {
    std::optional<Matrix> inverse = compose(matrix, p->matrix).inverse();
    if (!inverse || !p->image) return std::nullopt;
    PaintSource s = image_source(*p->image, *inverse, smoothing);
    s.image_owner = p->image;
    s.mode_x = p->repeat_x ? PaintSource::Wrap : PaintSource::Transparent;
    s.mode_y = p->repeat_y ? PaintSource::Wrap : PaintSource::Transparent;
    return s;
  }
  PaintSource s;
  s.solid = premultiply(paint.color);
  return s;
}

namespace {

// The texel column (or row) index i reads along an axis of n texels under
// the mode: clamped into lo..hi, wrapped into the picture, or -1 (a
// transparent texel) past a picture that does not repeat.
int64_t axis_texel(int64_t i, int64_t n, PaintSource::Mode mode, int32_t lo, int32_t hi) {
  if (mode == PaintSource::Wrap) return wrap(i, n);
  if (mode == PaintSource::Clamp) return std::clamp<int64_t>(i, lo, hi);
  return i >= 0 && i < n ? i : -1;
}

// axis_texel of i and of i + 1, with one wrap between them.
std::pair<int64_t, int64_t> axis_pair(int64_t i, int64_t n, PaintSource::Mode mode, int32_t lo, int32_t hi) {
  if (mode != PaintSource::Wrap) return {axis_texel(i, n, mode, lo, hi), axis_texel(i + 1, n, mode, lo, hi)};
  const int64_t r = wrap(i, n);
  return {r, r + 1 == n ? 0 : r + 1};
}

// A texel index from a picture coordinate's floor: points far outside any
// picture are reduced into range before the integer conversion so that it
// stays defined.
int64_t texel_index(double v) { return std::isfinite(v) ? int64_t(std::clamp(v, -4e18, 4e18)) : INT64_MIN / 2; }

}  // namespace

Premul PaintSource::texel(int64_t ix, int64_t iy) const {
  const int64_t w = image->width, h = image->height;
  if (mode_x == Clamp && mode_y == Clamp) {
    ix = std::clamp<int64_t>(ix, lo_x, hi_x), iy = std::clamp<int64_t>(iy, lo_y, hi_y);
    return unpack_pixel(image->pixels[size_t(iy) * size_t(w) + size_t(ix)]);
  }
  ix = axis_texel(ix, w, mode_x, lo_x, hi_x), iy = axis_texel(iy, h, mode_y, lo_y, hi_y);
  if (ix < 0 || iy < 0) return {};
  return unpack_pixel(image->pixels[size_t(iy) * size_t(w) + size_t(ix)]);
}

namespace {

int32_t clamped_index(double v, int32_t lo, int32_t hi) {
  return std::isnan(v) ? lo : int32_t(std::clamp(v, double(lo), double(hi)));
}

#if defined(CANVAS_PAINT_AVX2)
// one_row's opaque pixels of a row's planes eight at a time, each byte in
// to_byte8's steps (the compositor's): answers how many it did.
__attribute__((target("avx2,fma"))) size_t opaque_pixels8(const float* planes, size_t n, uint32_t* out) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 opaque = _mm256_cmp_ps(_mm256_loadu_ps(planes + i), _mm256_set1_ps(1.0f), _CMP_EQ_OQ);
    auto byte = [&](size_t plane) __attribute__((target("avx2,fma"), always_inline)) {
      return to_byte8(_mm256_loadu_ps(planes + plane * n + i));
    };
    const __m256i packed = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(int32_t(0xff000000u)), _mm256_slli_epi32(byte(1), 16)),
                                           _mm256_or_si256(_mm256_slli_epi32(byte(2), 8), byte(3)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_and_si256(packed, _mm256_castps_si256(opaque)));
  }
  return i;
}

// The columns' mixes below eight at a time, in the same float steps: two
// columns to a register, each column's two texels read together as they lie
// side by side, turned into planes as they are stored. Answers how many
// columns it did.
__attribute__((target("avx2"))) size_t mix_columns8(const Premul* t, const int32_t* i0, const float* fx, float* out,
                                                     size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Columns l and l + 4, a r g b each.
    auto pair = [&](size_t l) __attribute__((target("avx2"), always_inline)) {
      const size_t h = l + 4;
      const __m256 low = _mm256_loadu_ps(&t[i0[l]].a), high = _mm256_loadu_ps(&t[i0[h]].a);
      const __m256 p = _mm256_permute2f128_ps(low, high, 0x20), q = _mm256_permute2f128_ps(low, high, 0x31);
      const __m256 f = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(fx[l])), _mm_set1_ps(fx[h]), 1);
      return _mm256_add_ps(p, _mm256_mul_ps(_mm256_sub_ps(q, p), f));
    };
    const __m256 v[4] = {pair(i), pair(i + 1), pair(i + 2), pair(i + 3)};
    const __m256 ar01 = _mm256_unpacklo_ps(v[0], v[1]), gb01 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 ar23 = _mm256_unpacklo_ps(v[2], v[3]), gb23 = _mm256_unpackhi_ps(v[2], v[3]);
    _mm256_storeu_ps(out + i, _mm256_shuffle_ps(ar01, ar23, 0x44));
    _mm256_storeu_ps(out + n + i, _mm256_shuffle_ps(ar01, ar23, 0xee));
    _mm256_storeu_ps(out + 2 * n + i, _mm256_shuffle_ps(gb01, gb23, 0x44));
    _mm256_storeu_ps(out + 3 * n + i, _mm256_shuffle_ps(gb01, gb23, 0xee));
  }
  return i;
}

// The texels at k[l] and k[l] + 1 of `row` for eight offsets k, each pair
// read as one 64-bit value: the first texels in `first`, the second ones in
// `second`, in the order of k.
__attribute__((target("avx2,fma"), always_inline)) inline void texel_pairs8(const uint32_t* row, const int32_t* k,
                                                                           __m256i& first, __m256i& second) {
  auto two = [&](int a, int b) __attribute__((target("avx2,fma"), always_inline)) {
    const __m128d p = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k[a])));
    return _mm_castpd_ps(_mm_loadh_pd(p, reinterpret_cast<const double*>(row + k[b])));
  };
  const __m256 lo = _mm256_set_m128(two(4, 5), two(0, 1)), hi = _mm256_set_m128(two(6, 7), two(2, 3));
  first = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0x88));
  second = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0xDD));
}

// The columns' mixes straight from a picture's packed texel row r (texels
// 0 .. last), eight at a time: each column's first texel and the next one
// (the first again past `last`, where the weight is 0, which leaves the
// first either way), their channels as unpack_pixel gives them (channel8's
// quotients) and the mix in the same float steps as mix_columns8, stored as
// planes. For a picture scaled down, whose columns read few of its texels.
// Each column's two texels lie side by side and are read as one 64-bit
// value, but for an eight with a column at `last`, whose texel after may lie
// past the picture. Where all sixteen texels are opaque the alpha mix is
// 1 + (1 - 1) × f = 1. Answers how many columns it did.
__attribute__((target("avx2,fma"))) size_t mix_texel_columns8(const uint32_t* r, size_t last, const int32_t* i0,
                                                              const float* fx, float* out, size_t n) {
  const __m256i at_last = _mm256_set1_epi32(int32_t(last));
  const __m256i opaque = _mm256_set1_epi32(int32_t(0xff000000u));
  auto eight = [&](size_t i) __attribute__((target("avx2,fma"), always_inline)) {
    const int32_t* k = i0 + i;
    __m256i p, q;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(k)), at_last)) == 0) {
      texel_pairs8(r, k, p, q);
    } else {
      auto next = [&](int l) { return int32_t(r[std::min(size_t(k[l]) + 1, last)]); };
      p = _mm256_setr_epi32(int32_t(r[k[0]]), int32_t(r[k[1]]), int32_t(r[k[2]]), int32_t(r[k[3]]), int32_t(r[k[4]]),
                            int32_t(r[k[5]]), int32_t(r[k[6]]), int32_t(r[k[7]]));
      q = _mm256_setr_epi32(next(0), next(1), next(2), next(3), next(4), next(5), next(6), next(7));
    }
    const __m256 f = _mm256_loadu_ps(fx + i);
    auto mixed = [&](int shift) __attribute__((target("avx2,fma"), always_inline)) {
      const __m256 t = channel8(p, shift);
      return _mm256_add_ps(t, _mm256_mul_ps(_mm256_sub_ps(channel8(q, shift), t), f));
    };
    const __m256i both = _mm256_and_si256(_mm256_and_si256(p, q), opaque);
    _mm256_storeu_ps(out + i, _mm256_movemask_epi8(_mm256_cmpeq_epi32(both, opaque)) == -1 ? _mm256_set1_ps(1.0f)
                                                                                             : mixed(24));
    for (int c = 1; c < 4; ++c) _mm256_storeu_ps(out + size_t(c) * n + i, mixed(24 - 8 * c));
  };
  if (n < 8) return 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) eight(i);
  // A row that does not end on a whole eight ends with the eight before
  // its end, whose columns in the overlap come out the same.
  if (i < n) eight(n - 8);
  return n;
}

// Eight colours from their planes a, r, g and b, stored one after another.
__attribute__((target("avx2"), always_inline)) inline void store_colours8(__m256 a, __m256 r, __m256 g, __m256 b,
                                                                           Premul* out) {
  const __m256 ar_lo = _mm256_unpacklo_ps(a, r), gb_lo = _mm256_unpacklo_ps(g, b);
  const __m256 ar_hi = _mm256_unpackhi_ps(a, r), gb_hi = _mm256_unpackhi_ps(g, b);
  // Pixels 0 and 4, 1 and 5, 2 and 6, 3 and 7.
  const __m256 p04 = _mm256_shuffle_ps(ar_lo, gb_lo, 0x44), p15 = _mm256_shuffle_ps(ar_lo, gb_lo, 0xee);
  const __m256 p26 = _mm256_shuffle_ps(ar_hi, gb_hi, 0x44), p37 = _mm256_shuffle_ps(ar_hi, gb_hi, 0xee);
  float* o = &out->a;
  _mm256_storeu_ps(o, _mm256_permute2f128_ps(p04, p15, 0x20));
  _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(p26, p37, 0x20));
  _mm256_storeu_ps(o + 16, _mm256_permute2f128_ps(p04, p15, 0x31));
  _mm256_storeu_ps(o + 24, _mm256_permute2f128_ps(p26, p37, 0x31));
}

// unpack_pixel on eight pixels at a time: channel8 gives the float quotient
// i / 255 that kByteUnit holds. Answers how many it did.
__attribute__((target("avx2,fma"))) size_t unpack_pixels8(const uint32_t* px, Premul* out, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    store_colours8(channel8(p, 24), channel8(p, 16), channel8(p, 8), channel8(p, 0), &out[i]);
  }
  return i;
}

// The control of a byte shuffle that moves byte k of each 32-bit word to the
// word's low byte and clears the rest.
__attribute__((target("avx2"))) inline __m256i byte_channel(int k) {
  const char z = char(0x80);
  return _mm256_setr_epi8(char(k), z, z, z, char(4 + k), z, z, z, char(8 + k), z, z, z, char(12 + k), z, z, z,
                          char(k), z, z, z, char(4 + k), z, z, z, char(8 + k), z, z, z, char(12 + k), z, z, z);
}

// A pattern's four taps of eight pixels as texel() reads them, from the
// floors fu and fv of their coordinates (two halves of four): each column
// (and row) index wrapped into the picture, or past a picture that does not
// repeat along the axis a transparent texel (0, whose colour is texel()'s).
// Floors within 2^30 of 0 along sides below 2^20 are wrapped in the lanes:
// the product of a floor and the side's inverse is then within 2^-22 of
// their quotient, nearer than the 2^-20 between a quotient that is not
// whole and the whole numbers beside it, so its floor is the quotient's,
// or one below a whole quotient, which leaves a remainder of the side, put
// right. An eight with a floor further off or not a number, or a side
// longer, reads its taps one by one through axis_pair. Where each tap's two
// texels lie side by side in the picture they are read as one 64-bit value,
// else texel by texel.
__attribute__((target("avx2,fma"), always_inline)) inline void pattern_taps8(const PaintSource& s, const __m256d* fu,
                                                                            const __m256d* fv, __m256i& t00,
                                                                            __m256i& t01, __m256i& t10, __m256i& t11) {
  const int32_t w = int32_t(s.image->width), h = int32_t(s.image->height);
  const uint32_t* px = s.image->pixels.data();
  auto near = [&](__m256d v) __attribute__((target("avx2,fma"), always_inline)) {
    return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), _mm256_set1_pd(0x1p30), _CMP_LT_OQ);
  };
  const __m256d all_near =
      _mm256_and_pd(_mm256_and_pd(near(fu[0]), near(fu[1])), _mm256_and_pd(near(fv[0]), near(fv[1])));
  if (_mm256_movemask_pd(all_near) != 15 || w >= (1 << 20) || h >= (1 << 20)) {
    alignas(32) double u[8], v[8];
    _mm256_store_pd(u, fu[0]), _mm256_store_pd(u + 4, fu[1]), _mm256_store_pd(v, fv[0]), _mm256_store_pd(v + 4, fv[1]);
    alignas(32) int32_t taps[4][8];
    for (int l = 0; l < 8; ++l) {
      const auto [c0, c1] = axis_pair(texel_index(u[l]), w, s.mode_x, s.lo_x, s.hi_x);
      const auto [r0, r1] = axis_pair(texel_index(v[l]), h, s.mode_y, s.lo_y, s.hi_y);
      auto at = [&](int64_t c, int64_t r) {
        return c < 0 || r < 0 ? 0 : int32_t(px[size_t(r) * size_t(w) + size_t(c)]);
      };
      taps[0][l] = at(c0, r0), taps[1][l] = at(c1, r0), taps[2][l] = at(c0, r1), taps[3][l] = at(c1, r1);
    }
    t00 = _mm256_load_si256(reinterpret_cast<const __m256i*>(taps[0]));
    t01 = _mm256_load_si256(reinterpret_cast<const __m256i*>(taps[1]));
    t10 = _mm256_load_si256(reinterpret_cast<const __m256i*>(taps[2]));
    t11 = _mm256_load_si256(reinterpret_cast<const __m256i*>(taps[3]));
    return;
  }
  // An axis's two indices of each lane, and the lanes where each reads a
  // texel of the picture (all of them where it repeats).
  auto axis = [&](const __m256d* f, int32_t side, PaintSource::Mode mode, __m256i& i0, __m256i& i1, __m256i& in0,
                 __m256i& in1) __attribute__((target("avx2,fma"), always_inline)) {
    const __m256i i = _mm256_set_m128i(_mm256_cvttpd_epi32(f[1]), _mm256_cvttpd_epi32(f[0]));
    const __m256i n = _mm256_set1_epi32(side), one = _mm256_set1_epi32(1);
    if (mode == PaintSource::Wrap) {
      const __m256d inverse = _mm256_set1_pd(1.0 / side);
      const __m256i q = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_mul_pd(f[1], inverse))),
                                         _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_mul_pd(f[0], inverse))));
      __m256i r = _mm256_sub_epi32(i, _mm256_mullo_epi32(q, n));
      r = _mm256_sub_epi32(r, _mm256_and_si256(_mm256_cmpeq_epi32(r, n), n));
      const __m256i next = _mm256_add_epi32(r, one);
      i0 = r, i1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(next, n), next);
      in0 = in1 = _mm256_set1_epi32(-1);
      return;
    }
    i0 = i, i1 = _mm256_add_epi32(i, one);
    const __m256i below = _mm256_set1_epi32(-1);
    in0 = _mm256_and_si256(_mm256_cmpgt_epi32(i0, below), _mm256_cmpgt_epi32(n, i0));
    in1 = _mm256_and_si256(_mm256_cmpgt_epi32(i1, below), _mm256_cmpgt_epi32(n, i1));
  };
  __m256i c0, c1, cin0, cin1, r0, r1, rin0, rin1;
  axis(fu, w, s.mode_x, c0, c1, cin0, cin1);
  axis(fv, h, s.mode_y, r0, r1, rin0, rin1);
  const __m256i wide = _mm256_set1_epi32(w);
  const __m256i in00 = _mm256_and_si256(cin0, rin0), in01 = _mm256_and_si256(cin1, rin0);
  const __m256i in10 = _mm256_and_si256(cin0, rin1), in11 = _mm256_and_si256(cin1, rin1);
  const __m256i every = _mm256_and_si256(_mm256_and_si256(in00, in01), _mm256_and_si256(in10, in11));
  const __m256i beside = _mm256_cmpeq_epi32(c1, _mm256_add_epi32(c0, _mm256_set1_epi32(1)));
  const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(r0, wide), c0);
  const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(r1, wide), c0);
  if (_mm256_movemask_epi8(_mm256_and_si256(every, beside)) == -1) {
    alignas(32) int32_t k[8], j[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), top);
    _mm256_store_si256(reinterpret_cast<__m256i*>(j), bottom);
    texel_pairs8(px, k, t00, t01);
    texel_pairs8(px, j, t10, t11);
    return;
  }
  // Texel by texel, a lane off the picture reading texel 0 and keeping 0.
  auto texels = [&](__m256i at, __m256i in) __attribute__((target("avx2,fma"), always_inline)) {
    alignas(32) int32_t k[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), _mm256_and_si256(at, in));
    const __m256i t = _mm256_setr_epi32(int32_t(px[k[0]]), int32_t(px[k[1]]), int32_t(px[k[2]]), int32_t(px[k[3]]),
                                        int32_t(px[k[4]]), int32_t(px[k[5]]), int32_t(px[k[6]]), int32_t(px[k[7]]));
    return _mm256_and_si256(t, in);
  };
  const __m256i right = _mm256_sub_epi32(c1, c0);
  t00 = texels(top, in00), t01 = texels(_mm256_add_epi32(top, right), in01);
  t10 = texels(bottom, in10), t11 = texels(_mm256_add_epi32(bottom, right), in11);
}

// Bilinear colours of the pixels x0 .. x0 + n of row y (n at least 8), for
// a clamped picture under any transform (or a pattern, whose taps
// pattern_taps8 reads), eight at a time, each eight handed to `colours` as
// Premul or to `planes` as four planes of n values (the other null): the
// same float and double steps as
// sample_clamped's (the mixes stay multiplies and adds, never fused), so the
// colours are the same to the bit. The row's constants are set up once. An
// eight whose taps all lie inside the bounds reads each tap's two texels as
// one 64-bit value; one with a tap outside clamps each tap's index into the
// bounds as clamped_index does it (a coordinate that is not a number reads
// the low bound) and reads the texels one by one, so a span runs through
// the picture's edges and beyond them in lanes without falling back pixel
// by pixel. Either is quicker here than gathering the texels. Each channel
// comes out of the texels with one byte shuffle. A span that does not end
// on a whole eight ends with the eight before its end, whose colours in the
// overlap are the same.
__attribute__((target("avx2,fma"), always_inline)) inline void bilinear_row(const PaintSource& s, int32_t y,
                                                                         int32_t x0, size_t n, Premul* colours,
                                                                         float* planes) {
  const Matrix& m = s.inverse;
  const double py = y + 0.5;
  const __m256d ma = _mm256_set1_pd(m.a), mb = _mm256_set1_pd(m.b), me = _mm256_set1_pd(m.e), mf = _mm256_set1_pd(m.f);
  const __m256d mcy = _mm256_set1_pd(m.c * py), mdy = _mm256_set1_pd(m.d * py);
  const __m256d step = _mm256_set_pd(3, 2, 1, 0), four = _mm256_set1_pd(4), half = _mm256_set1_pd(0.5);
  const __m256d one = _mm256_set1_pd(1), start = _mm256_set1_pd(double(x0));
  const __m256d lox = _mm256_set1_pd(s.lo_x), hix = _mm256_set1_pd(s.hi_x);
  const __m256d loy = _mm256_set1_pd(s.lo_y), hiy = _mm256_set1_pd(s.hi_y);
  // The taps' bounds for the floors as whole numbers: lo <= f is f > lo - 1,
  // and f + 1 <= hi is f < hi. A floor beyond the 32-bit integers (or not a
  // number) turns into the least of them, below every bound of a picture,
  // which are 0 or more.
  const __m256i below_lox = _mm256_set1_epi32(s.lo_x - 1), hix_i = _mm256_set1_epi32(s.hi_x);
  const __m256i below_loy = _mm256_set1_epi32(s.lo_y - 1), hiy_i = _mm256_set1_epi32(s.hi_y);
  const __m256i w = _mm256_set1_epi32(int32_t(s.image->width));
  const uint32_t* px = s.image->pixels.data();
  const uint32_t* below = px + s.image->width;
  const __m256i red = byte_channel(2), green = byte_channel(1), blue = byte_channel(0);
  const bool pattern = s.mode_x != PaintSource::Clamp;
  // The columns' centres of the first eight: whole numbers and halves, which
  // stepping by 8 keeps exact, so each eight's are the sums x0 + i + 0.5.
  const __m256d first[2] = {_mm256_add_pd(_mm256_add_pd(start, step), half),
                            _mm256_add_pd(_mm256_add_pd(start, _mm256_add_pd(step, four)), half)};
  auto group = [&](size_t i, const __m256d* x) __attribute__((target("avx2,fma"), always_inline)) {
    __m256d fu[2], fv[2];
    __m128 fx[2], fy[2];
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      const __m256d u = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ma, x[h]), mcy), me), half);
      const __m256d v = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(mb, x[h]), mdy), mf), half);
      fu[h] = _mm256_floor_pd(u), fv[h] = _mm256_floor_pd(v);
      fx[h] = _mm256_cvtpd_ps(_mm256_sub_pd(u, fu[h])), fy[h] = _mm256_cvtpd_ps(_mm256_sub_pd(v, fv[h]));
    }
    const __m256 wx = _mm256_set_m128(fx[1], fx[0]), wy = _mm256_set_m128(fy[1], fy[0]);
    const __m256i left = _mm256_set_m128i(_mm256_cvttpd_epi32(fu[1]), _mm256_cvttpd_epi32(fu[0]));
    const __m256i rows = _mm256_set_m128i(_mm256_cvttpd_epi32(fv[1]), _mm256_cvttpd_epi32(fv[0]));
    const __m256i in = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(left, below_lox), _mm256_cmpgt_epi32(hix_i, left)),
        _mm256_and_si256(_mm256_cmpgt_epi32(rows, below_loy), _mm256_cmpgt_epi32(hiy_i, rows)));
    __m256i t00, t01, t10, t11;
    if (pattern) {
      pattern_taps8(s, fu, fv, t00, t01, t10, t11);
    } else if (_mm256_movemask_epi8(in) == -1) {
      alignas(32) int32_t k[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(k), _mm256_add_epi32(_mm256_mullo_epi32(rows, w), left));
      // Each tap's two texels lie side by side.
      texel_pairs8(px, k, t00, t01);
      texel_pairs8(below, k, t10, t11);
    } else {
      // max_pd answers its second operand when either is NaN: the low bound.
      auto clamp = [](__m256d v, __m256d lo, __m256d hi) __attribute__((target("avx2,fma"), always_inline)) {
        return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, lo), hi));
      };
      __m128i i0[2], i1[2], j0[2], j1[2];
#pragma GCC unroll 2
      for (int h = 0; h < 2; ++h) {
        i0[h] = clamp(fu[h], lox, hix), i1[h] = clamp(_mm256_add_pd(fu[h], one), lox, hix);
        j0[h] = clamp(fv[h], loy, hiy), j1[h] = clamp(_mm256_add_pd(fv[h], one), loy, hiy);
      }
      const __m256i left = _mm256_set_m128i(i0[1], i0[0]);
      const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set_m128i(j0[1], j0[0]), w), left);
      const __m256i right = _mm256_sub_epi32(_mm256_set_m128i(i1[1], i1[0]), left);
      const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set_m128i(j1[1], j1[0]), w), left);
      // Texel by texel: eight loads are quicker here than a gather.
      auto texels = [&](__m256i at) __attribute__((target("avx2,fma"), always_inline)) {
        alignas(32) int32_t k[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(k), at);
        return _mm256_setr_epi32(px[k[0]], px[k[1]], px[k[2]], px[k[3]], px[k[4]], px[k[5]], px[k[6]], px[k[7]]);
      };
      t00 = texels(top), t01 = texels(_mm256_add_epi32(top, right));
      t10 = texels(bottom), t11 = texels(_mm256_add_epi32(bottom, right));
    }
    auto lerp = [&](__m256 p, __m256 q, __m256 f) __attribute__((target("avx2,fma"), always_inline)) {
      return _mm256_add_ps(p, _mm256_mul_ps(_mm256_sub_ps(q, p), f));
    };
    // A channel's bytes of the four taps as units, mixed across and then down.
    auto mixed = [&](__m256i p00, __m256i p01, __m256i p10, __m256i p11)
                     __attribute__((target("avx2,fma"), always_inline)) {
      return lerp(lerp(byte_unit8(p00), byte_unit8(p01), wx), lerp(byte_unit8(p10), byte_unit8(p11), wx), wy);
    };
    auto shuffled = [&](__m256i mask) __attribute__((target("avx2,fma"), always_inline)) {
      return mixed(_mm256_shuffle_epi8(t00, mask), _mm256_shuffle_epi8(t01, mask), _mm256_shuffle_epi8(t10, mask),
                   _mm256_shuffle_epi8(t11, mask));
    };
    // Where every tap is opaque the alpha mix is 1 + (1 - 1) × f = 1 (most
    // pictures are opaque throughout), so it is not worked out.
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xff000000u));
    const __m256i alphas = _mm256_and_si256(_mm256_and_si256(t00, t01), _mm256_and_si256(t10, t11));
    const __m256 alpha = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(alphas, opaque), opaque)) == -1
                             ? _mm256_set1_ps(1.0f)
                             : mixed(_mm256_srli_epi32(t00, 24), _mm256_srli_epi32(t01, 24), _mm256_srli_epi32(t10, 24),
                                     _mm256_srli_epi32(t11, 24));
    const __m256 c[4] = {alpha, shuffled(red), shuffled(green), shuffled(blue)};
    if (colours) {
      store_colours8(c[0], c[1], c[2], c[3], &colours[i]);
      return;
    }
    for (size_t k = 0; k < 4; ++k) _mm256_storeu_ps(planes + k * n + i, c[k]);
  };
  const __m256d eight = _mm256_set1_pd(8);
  __m256d x[2] = {first[0], first[1]};
  size_t i = 0;
  for (; i + 8 <= n; i += 8, x[0] = _mm256_add_pd(x[0], eight), x[1] = _mm256_add_pd(x[1], eight)) group(i, x);
  if (i < n) {
    const __m256d back = _mm256_set1_pd(double(n - 8));
    const __m256d last[2] = {_mm256_add_pd(first[0], back), _mm256_add_pd(first[1], back)};
    group(n - 8, last);
  }
}

// bilinear_row's colours stored as n Premul.
__attribute__((target("avx2,fma"))) void bilinear_colours(const PaintSource& s, int32_t y, int32_t x0, size_t n,
                                                           Premul* out) {
  bilinear_row(s, y, x0, n, out, nullptr);
}

// bilinear_row's colours stored in four planes of n values from `planes`.
__attribute__((target("avx2,fma"))) void bilinear_planes(const PaintSource& s, int32_t y, int32_t x0, size_t n,
                                                          float* planes) {
  bilinear_row(s, y, x0, n, nullptr, planes);
}

// t + (b - t) × f over n values, eight at a time; answers how many it did.
__attribute__((target("avx2"))) size_t mix_values8(const float* t, const float* b, float f, float* out, size_t n) {
  const __m256 k = _mm256_set1_ps(f);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 top = _mm256_loadu_ps(t + i);
    _mm256_storeu_ps(out + i, _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(b + i), top), k)));
  }
  return i;
}
#endif

// The row cache's columns for the device columns x0 .. x0 + n of row y
// (see sample_planes), worked out when they are not those of the last rows.
void set_up_columns(const PaintSource& s, int32_t y, int32_t x0, size_t n) {
  PaintSource::RowCache& cache = s.rows;
  if (cache.x0 == x0 && cache.fx.size() == n) return;
  const int64_t w = s.image->width;
  const bool clamped = s.mode_x == PaintSource::Clamp;
  cache.x0 = x0;
  cache.i0.resize(n), cache.fx.resize(n);
  const bool every_row = !clamped && size_t(s.image->height) * 4 * n * sizeof(float) <= PaintSource::kKeptPatternBytes;
  const size_t kept = every_row ? s.image->height : 2;
  cache.mixed.resize(kept);
  cache.mixed_row.assign(kept, -1);
  cache.opaque.resize(kept);
  cache.opaque_row.assign(kept, -1);
  cache.texel_row.clear();  // made when first asked for
  cache.lo = s.hi_x, cache.hi = s.lo_x;
  // The slot of a pattern's texel column i (-1 for a transparent one).
  auto slot = [&](int64_t i) -> int32_t {
    if (s.mode_x == PaintSource::Wrap) return int32_t(wrap(i, w));
    return int32_t(std::clamp<int64_t>(i, -2, w)) + 2;
  };
  cache.aligned = true;
  for (size_t i = 0; i < n; ++i) {
    const Point q = s.inverse.map(x0 + double(i) + 0.5, y + 0.5);
    int32_t i1 = 0;
    if (!clamped) {
      if (!s.smoothing) {
        cache.i0[i] = slot(texel_index(std::floor(q.x))), cache.fx[i] = 0;
      } else {
        const double u = q.x - 0.5, fu = std::floor(u);
        cache.i0[i] = slot(texel_index(fu)), cache.fx[i] = float(u - fu);
      }
    } else if (!s.smoothing) {
      cache.i0[i] = i1 = clamped_index(std::floor(q.x), s.lo_x, s.hi_x);
      cache.fx[i] = 0;
    } else {
      const double u = q.x - 0.5, fu = std::floor(u);
      cache.i0[i] = clamped_index(fu, s.lo_x, s.hi_x), i1 = clamped_index(fu + 1, s.lo_x, s.hi_x);
      // The second texel is the next one, or the same one at a clamped
      // edge, where p + (p - p) × f is p as p + (q - p) × 0 is for any q.
      cache.fx[i] = i1 == cache.i0[i] ? 0.0f : float(u - fu);
    }
    if (clamped) cache.lo = std::min(cache.lo, cache.i0[i]), cache.hi = std::max(cache.hi, i1);
    cache.aligned = cache.aligned && cache.fx[i] == 0;
  }
  if (clamped) {
    for (size_t i = 0; i < n; ++i) cache.i0[i] -= cache.lo;
    // One more than the columns read, so that the texel after the last can
    // be read with it; it is never written, so stays a number.
    cache.texels.assign(size_t(cache.hi - cache.lo) + 2, Premul{});
  } else {
    cache.lo = 0;
    cache.texels.assign(s.mode_x == PaintSource::Wrap ? w + 1 : w + 4, Premul{});
  }
}

// The texel row a device row reads at the picture coordinate v: clamped,
// wrapped, or -1 (transparent) past a pattern that does not repeat.
int64_t texel_row_at(const PaintSource& s, double v) {
  if (s.mode_y == PaintSource::Clamp) return clamped_index(v, s.lo_y, s.hi_y);
  return axis_texel(texel_index(v), int64_t(s.image->height), s.mode_y, s.lo_y, s.hi_y);
}

// Keeps texel row j's texels along the columns in the row cache's slot k,
// and whether they are all opaque.
void keep_opaque_texels(const PaintSource& s, int64_t j, size_t k, size_t n) {
  PaintSource::RowCache& cache = s.rows;
  if (cache.texel_row.size() != cache.mixed.size()) {
    cache.texel_rows.resize(cache.mixed.size());
    cache.texel_row.assign(cache.mixed.size(), -1);
    cache.texel_row_opaque.resize(cache.mixed.size());
  }
  cache.texel_row[k] = int32_t(j);
  const uint32_t* r = s.image->pixels.data() + size_t(j) * s.image->width;
  // The texels the columns may read: a clamped picture's from lo to hi, a
  // pattern's whole row; a column of a pattern that does not repeat may
  // read a clear slot past the picture instead.
  const bool clamped = s.mode_x == PaintSource::Clamp;
  const size_t w = s.image->width, first = clamped ? size_t(cache.lo) : 0;
  const size_t count = clamped ? size_t(cache.hi - cache.lo) + 1 : w;
  bool opaque = std::all_of(r + first, r + first + count, [](uint32_t p) { return p >> 24 == 255; });
  if (opaque) {
    std::vector<uint32_t>& packed = cache.texel_rows[k];
    packed.resize(n);
    const size_t skip = s.mode_x == PaintSource::Transparent ? 2 : 0;
    for (size_t i = 0; i < n && opaque; ++i) {
      const size_t t = first + size_t(cache.i0[i]) - skip;
      opaque = t < w;
      packed[i] = opaque ? r[t] : 0;
    }
  }
  cache.texel_row_opaque[k] = opaque;
}

// Texel row j's texels along the columns where every column reads one
// (all weights 0) and all of them are opaque, else null: these colours are
// the texels' own, and an opaque texel's packed pixel is the one its colour
// leaves at full weight, to_byte8 giving back the byte each channel's
// quotient came from. Kept as the mixed rows are.
inline const uint32_t* opaque_texels(const PaintSource& s, int64_t j, size_t n) {
  PaintSource::RowCache& cache = s.rows;
  if (!cache.aligned || j < 0) return nullptr;
  const size_t k = cache.mixed.size() == 2 ? size_t(j) % 2 : size_t(j);
  if (cache.texel_row.size() != cache.mixed.size() || cache.texel_row[k] != j) keep_opaque_texels(s, j, k, n);
  return cache.texel_row_opaque[k] ? cache.texel_rows[k].data() : nullptr;
}

}  // namespace

// For a picture that is only scaled and moved (the inverse has no rotation or
// skew) a device column maps to the same texel columns on every row, so those
// are worked out once, and a texel row mixed across them is kept for the
// device rows below that read it again, so that a picture scaled up mixes
// each texel row across once. The arithmetic is sample_clamped's (and for a
// pattern, that of sample_row's texel by texel steps), so the colours are
// the same; without smoothing the weights are 0 and both texels of a column
// the same one, which gives that texel.
//
// A clamped picture's texels lo..hi are kept in a row, each column reading
// the kept texel of its first column and the next one. A pattern keeps
// slots of its whole texel row so that a column's two texels also lie side
// by side: repeating, the first texel again after the last; not repeating,
// two transparent slots on either side, where the columns beyond the
// picture read two of them.
PaintSource::PlaneRows PaintSource::sample_planes(int32_t y, int32_t x0, size_t n, bool whole) const {
  const uint32_t* px = image->pixels.data();
  const size_t w = image->width;
  RowCache& cache = rows;
  const bool clamped = mode_x == Clamp;
  set_up_columns(*this, y, x0, n);
  // A texel row r's colours into the slots t: a clamped picture's `span`
  // texels, or a pattern's whole row as its slots lay it out (transparent
  // slots stay 0).
  auto keep_texels = [&](const uint32_t* r, Premul* t, size_t span) {
    if (clamped) {
      size_t i = 0;
#if defined(CANVAS_PAINT_AVX2)
      if (base::have_avx2_fma()) i = unpack_pixels8(r, t, span);
#endif
      for (; i < span; ++i) t[i] = unpack_pixel(r[i]);
      return;
    }
    Premul* first = mode_x == Wrap ? t : t + 2;
    size_t i = 0;
#if defined(CANVAS_PAINT_AVX2)
    if (base::have_avx2_fma()) i = unpack_pixels8(r, first, w);
#endif
    for (; i < w; ++i) first[i] = unpack_pixel(r[i]);
    if (mode_x == Wrap) t[w] = t[0];
  };
  // Slot k alone, as keep_texels would fill it.
  auto keep_slot = [&](const uint32_t* r, Premul* t, size_t k) {
    if (clamped) return (void)(t[k] = unpack_pixel(r[k]));
    if (mode_x == Wrap) return (void)(t[k] = unpack_pixel(r[k < w ? k : 0]));
    if (k >= 2 && k < w + 2) t[k] = unpack_pixel(r[k - 2]);
  };
  // Texel row j mixed across the columns, from those kept: of two kept,
  // a row that is neither takes the place of the one `keep` is not.
  size_t slot = 0;  // where the last row mixed is kept
  auto mixed = [&](int32_t j, int32_t keep) -> const float* {
    size_t k = size_t(j);
    if (cache.mixed.size() == 2) {
      for (k = 0; k < 2; ++k)
        if (cache.mixed_row[k] == j) return slot = k, cache.mixed[k].data();
      k = cache.mixed_row[0] == keep ? 1 : 0;
    } else if (cache.mixed_row[k] == j) {
      return slot = k, cache.mixed[k].data();
    }
    slot = k;
    std::vector<float>& m = cache.mixed[k];
    m.resize(4 * n);
    const uint32_t* r = px + size_t(j) * w + size_t(cache.lo);
    Premul* t = cache.texels.data();
    const int32_t* i0 = cache.i0.data();
    const size_t span = clamped ? cache.texels.size() - 1 : cache.texels.size();
    size_t i = 0;
    if (span <= 2 * n) {
      keep_texels(r, t, clamped ? span : w);
    } else {
      // Scaled down: only the texels the columns read, a picture's mixed
      // straight from its row where the processor can.
#if defined(CANVAS_PAINT_AVX2)
      if (clamped && base::have_avx2_fma()) i = mix_texel_columns8(r, span - 1, i0, cache.fx.data(), m.data(), n);
#endif
      for (size_t c = i; c < n; ++c) {
        const size_t k = size_t(i0[c]);
        keep_slot(r, t, k);
        if (k + 1 < span) keep_slot(r, t, k + 1);
      }
    }
#if defined(CANVAS_PAINT_AVX2)
    if (i == 0 && base::have_avx2()) i = mix_columns8(t, i0, cache.fx.data(), m.data(), n);
#endif
    for (; i < n; ++i) {
      const Premul c = mix(t[i0[i]], t[i0[i] + 1], cache.fx[i]);
      m[i] = c.a, m[n + i] = c.r, m[2 * n + i] = c.g, m[3 * n + i] = c.b;
    }
    cache.mixed_row[k] = j;
    return m.data();
  };
  // A transparent row (0 in every plane), never written once made.
  auto clear_row = [&](std::vector<float>& clear) -> const float* {
    if (clear.size() != 4 * n) clear.assign(4 * n, 0.0f);
    return clear.data();
  };
  // The row just mixed alone, with its opaque pixels: the bytes the row
  // compositor gives an opaque colour at full weight (to_byte8's steps).
  auto one_row = [&](const float* row) -> PlaneRows {
    if (row != cache.mixed[slot].data()) return {row, row, 0.0f};  // a transparent row
    std::vector<uint32_t>& packed = cache.opaque[slot];
    if (cache.opaque_row[slot] != cache.mixed_row[slot]) {
      auto byte = [](float v) { return uint32_t(std::min(v > 0 ? v : 0.0f, 1.0f) * 255.0f + 0.5f); };
      packed.resize(n);
      size_t i = 0;
#if defined(CANVAS_PAINT_AVX2)
      if (base::have_avx2_fma()) i = opaque_pixels8(row, n, packed.data());
#endif
      for (; i < n; ++i)
        packed[i] = row[i] == 1 ? 0xff000000u | byte(row[n + i]) << 16 | byte(row[2 * n + i]) << 8 | byte(row[3 * n + i])
                                : 0;
      cache.opaque_row[slot] = cache.mixed_row[slot];
    }
    return {row, row, 0.0f, packed.data()};
  };
  // A row that reads one texel row (no smoothing, or a weight of 0 between
  // two) gives its opaque texels as they are where the caller asks.
  auto texels = [&](int64_t j) { return whole ? opaque_texels(*this, j, n) : nullptr; };
  const Point q = inverse.map(x0 + 0.5, y + 0.5);
  if (!smoothing) {
    const int64_t j = texel_row_at(*this, std::floor(q.y));
    if (const uint32_t* t = texels(j)) return {nullptr, nullptr, 0.0f, nullptr, t};
    return one_row(j >= 0 ? mixed(int32_t(j), -1) : clear_row(cache.clear));
  }
  const double v = q.y - 0.5, fv = std::floor(v);
  const bool one = float(v - fv) == 0;
  if (!clamped) {
    // Both rows of a pattern from their own texel indices, as texel() takes them.
    const int64_t iy = texel_index(fv);
    const int64_t j0 = axis_texel(iy, int64_t(image->height), mode_y, lo_y, hi_y);
    const int64_t j1 = axis_texel(iy + 1, int64_t(image->height), mode_y, lo_y, hi_y);
    if (one)
      if (const uint32_t* t = texels(j0)) return {nullptr, nullptr, 0.0f, nullptr, t};
    auto pattern_row = [&](int64_t j, int64_t other) -> const float* {
      return j >= 0 ? mixed(int32_t(j), int32_t(other)) : clear_row(j == j0 ? cache.clear : cache.clear_below);
    };
    const float* top = pattern_row(j0, j1);
    // At a weight of 0 the top row's t + (b - t) × 0 is t: the row below is not needed.
    if (one) return one_row(top);
    return {top, pattern_row(j1, j0), float(v - fv)};
  }
  const int32_t j0 = clamped_index(fv, lo_y, hi_y), j1 = clamped_index(fv + 1, lo_y, hi_y);
  if (one)
    if (const uint32_t* t = texels(j0)) return {nullptr, nullptr, 0.0f, nullptr, t};
  const float* top = mixed(j0, j1);
  if (one) return one_row(top);
  return {top, mixed(j1, j0), float(v - fv)};
}

#if defined(CANVAS_PAINT_AVX2)
namespace {

// Whether bilinear_row samples n pixels of the source: a smoothed picture
// under a turn or skew, clamped along both axes or along neither (a
// pattern), whose texels 32-bit indexes reach, on a processor with AVX2.
bool lanes_sample(const PaintSource& s, size_t n) {
  return s.kind == PaintSource::Image && (s.mode_x == PaintSource::Clamp) == (s.mode_y == PaintSource::Clamp) &&
         s.smoothing && !s.planar() && n >= 8 && base::have_avx2_fma() &&
         size_t(s.image->width) * s.image->height < (size_t(1) << 31);
}

}  // namespace
#endif

// A turned picture's or pattern's colours of at least eight pixels,
// straight from the lanes as planes, without the colours in between: the
// same values sample_row gives.
const float* PaintSource::sample_lanes(int32_t y, int32_t x0, size_t n) const {
#if defined(CANVAS_PAINT_AVX2)
  if (!lanes_sample(*this, n)) return nullptr;
  rows.planes.resize(4 * n);
  float* p = rows.planes.data();
  bilinear_planes(*this, y, x0, n, p);
  return p;
#else
  (void)y, (void)x0, (void)n;
  return nullptr;
#endif
}

const uint32_t* PaintSource::texel_row(int32_t y, int32_t x0, size_t n) const {
  if (kind != Image || mode_x != Clamp || mode_y != Clamp) return nullptr;
  const Matrix& m = inverse;
  if (m.a != 1 || m.b != 0 || m.c != 0 || m.d != 1 || !(std::fabs(m.e) < 0x1p31) || !(std::fabs(m.f) < 0x1p31))
    return nullptr;
  const int64_t ex = int64_t(m.e), ey = int64_t(m.f);
  if (double(ex) != m.e || double(ey) != m.f) return nullptr;
  const int64_t tx = int64_t(x0) + ex, ty = int64_t(y) + ey;
  if (tx < lo_x || tx + int64_t(n) - 1 > hi_x || ty < lo_y || ty > hi_y) return nullptr;
  return &image->pixels[size_t(ty) * image->width + size_t(tx)];
}

namespace {

// A planar() source's colours of a row, from its planes.
void planes_as_colours(const PaintSource& s, int32_t y, int32_t x0, Premul* out, size_t n) {
  const PaintSource::PlaneRows rows = s.sample_planes(y, x0, n);
  std::vector<float>& planes = s.rows.planes;
  planes.resize(4 * n);
  float* p = planes.data();
  size_t i = 0;
#if defined(CANVAS_PAINT_AVX2)
  if (base::have_avx2()) i = mix_values8(rows.top, rows.bottom, rows.fy, p, 4 * n);
#endif
  for (; i < 4 * n; ++i) p[i] = rows.top[i] + (rows.bottom[i] - rows.top[i]) * rows.fy;
  for (i = 0; i < n; ++i) out[i] = {p[i], p[n + i], p[2 * n + i], p[3 * n + i]};
}

// The image sampler with both axes clamped (drawImage): texel indices are kept
// inside the bounds before reading, the same values texel() gives.
void sample_clamped(const PaintSource& s, int32_t y, int32_t x0, Premul* out, size_t n) {
  const uint32_t* px = s.image->pixels.data();
  const size_t w = s.image->width;
  if (s.planar()) return planes_as_colours(s, y, x0, out, n);
  auto at = clamped_index;
  size_t i = 0;
#if defined(CANVAS_PAINT_AVX2)
  // Eight at a time; the gathers index in 32 bits, so only pictures whose
  // texels they reach. A span that does not end on a whole eight ends with
  // the eight before its end, whose colours in the overlap are the same.
  if (s.smoothing && n >= 8 && base::have_avx2_fma() && size_t(s.image->width) * s.image->height < (size_t(1) << 31)) {
    bilinear_colours(s, y, x0, n, out);
    return;
  }
#endif
  for (; i < n; ++i) {
    const Point q = s.inverse.map(x0 + double(i) + 0.5, y + 0.5);
    if (!s.smoothing) {
      const int32_t ix = at(std::floor(q.x), s.lo_x, s.hi_x), iy = at(std::floor(q.y), s.lo_y, s.hi_y);
      out[i] = unpack_pixel(px[size_t(iy) * w + size_t(ix)]);
      continue;
    }
    const double u = q.x - 0.5, v = q.y - 0.5, fu = std::floor(u), fv = std::floor(v);
    const float fx = float(u - fu), fy = float(v - fv);
    const int32_t i0 = at(fu, s.lo_x, s.hi_x), i1 = at(fu + 1, s.lo_x, s.hi_x);
    const int32_t j0 = at(fv, s.lo_y, s.hi_y), j1 = at(fv + 1, s.lo_y, s.hi_y);
    const uint32_t* r0 = px + size_t(j0) * w;
    const uint32_t* r1 = px + size_t(j1) * w;
    const Premul top = mix(unpack_pixel(r0[i0]), unpack_pixel(r0[i1]), fx);
    const Premul bottom = mix(unpack_pixel(r1[i0]), unpack_pixel(r1[i1]), fx);
    out[i] = mix(top, bottom, fy);
  }
}

}  // namespace

namespace {

// The table entry of the gradient parameter t, which is not NaN.
inline size_t table_entry(double t) {
  return size_t(std::clamp(t, 0.0, 1.0) * double(PaintSource::kTableSize - 1) + 0.5);
}

// The table entry of the pixel (x, y) of a gradient, worked out alone: -1
// where a radial gradient paints nothing, and the first entry where another
// gradient's parameter is not a number.
int32_t pixel_entry(const PaintSource& s, int32_t y, int32_t x0, size_t i) {
  const double t = gradient_t(s, s.inverse.map(x0 + double(i) + 0.5, y + 0.5));
  if (std::isnan(t)) return s.kind == PaintSource::Radial ? -1 : 0;
  return int32_t(table_entry(t));
}

#if defined(CANVAS_PAINT_AVX2)
// The parameters of a linear or radial gradient at the pixels x0 + i ..
// x0 + i + 4 of row y, in gradient_t's double steps four lanes at a time
// (never fused), so each is the one it gives, with NaN where a radial one
// paints nothing. Answers false, writing nothing, where a lane meets a value
// that is not finite, whose order of comparisons the lanes do not keep, or
// a radial gradient whose circles make the quadratic a straight line.
__attribute__((target("avx2"), always_inline)) inline bool gradient_t4(const PaintSource& s, int32_t y, int32_t x0,
                                                                     size_t i, __m256d& t) {
  const Matrix& m = s.inverse;
  const double* g = s.geometry;
  const double py = y + 0.5;
  auto set = [&](double v) __attribute__((target("avx2"), always_inline)) { return _mm256_set1_pd(v); };
  const __m256d px = _mm256_add_pd(_mm256_add_pd(set(double(x0)), _mm256_add_pd(set(double(i)), _mm256_set_pd(3, 2, 1, 0))),
                                   set(0.5));
  const __m256d qx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(set(m.a), px), set(m.c * py)), set(m.e));
  const __m256d qy = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(set(m.b), px), set(m.d * py)), set(m.f));
  auto finite = [](__m256d v) __attribute__((target("avx2"), always_inline)) {
    const __m256d mag = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
    return _mm256_movemask_pd(_mm256_cmp_pd(mag, _mm256_set1_pd(1.7976931348623157e308), _CMP_LE_OQ)) == 15;
  };
  if (s.kind == PaintSource::Linear) {
    const double dx = g[2] - g[0], dy = g[3] - g[1];
    const __m256d dot = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(qx, set(g[0])), set(dx)),
                                      _mm256_mul_pd(_mm256_sub_pd(qy, set(g[1])), set(dy)));
    const __m256d v = _mm256_div_pd(dot, set(dx * dx + dy * dy));
    if (!finite(v)) return false;
    t = v;
    return true;
  }
  const double cdx = g[3] - g[0], cdy = g[4] - g[1], dr = g[5] - g[2];
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  if (std::fabs(a) < 1e-9) return false;
  const __m256d pdx = _mm256_sub_pd(qx, set(g[0])), pdy = _mm256_sub_pd(qy, set(g[1]));
  const __m256d b = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(pdx, set(cdx)), _mm256_mul_pd(pdy, set(cdy))), set(g[2] * dr));
  const __m256d c = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(pdx, pdx), _mm256_mul_pd(pdy, pdy)), set(g[2] * g[2]));
  const __m256d disc = _mm256_sub_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(set(a), c));
  const __m256d none = _mm256_cmp_pd(disc, _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d root = _mm256_sqrt_pd(_mm256_max_pd(disc, _mm256_setzero_pd()));
  auto reaches = [&](__m256d w) __attribute__((target("avx2"), always_inline)) {
    return _mm256_cmp_pd(_mm256_add_pd(set(g[2]), _mm256_mul_pd(set(dr), w)), _mm256_setzero_pd(), _CMP_GE_OQ);
  };
  // The larger root is the one with the square root added when a > 0 and
  // the one with it taken away when a < 0 (the other is no larger, or beyond
  // the doubles on the far side), so it is std::max's; where it reaches, it
  // is the parameter, and the other root is not needed.
  const __m256d larger = _mm256_div_pd(a > 0 ? _mm256_add_pd(b, root) : _mm256_sub_pd(b, root), set(a));
  if (finite(disc) && finite(larger) && _mm256_movemask_pd(_mm256_or_pd(reaches(larger), none)) == 15) {
    t = _mm256_blendv_pd(larger, set(NAN), none);
    return true;
  }
  const __m256d w1 = _mm256_div_pd(_mm256_add_pd(b, root), set(a));
  const __m256d w2 = _mm256_div_pd(_mm256_sub_pd(b, root), set(a));
  if (!finite(disc) || !finite(w1) || !finite(w2)) return false;
  // std::max and std::min: the second only when the first is less (greater).
  const __m256d hi = _mm256_blendv_pd(w1, w2, _mm256_cmp_pd(w1, w2, _CMP_LT_OQ));
  const __m256d lo = _mm256_blendv_pd(w1, w2, _mm256_cmp_pd(w2, w1, _CMP_LT_OQ));
  const __m256d take_hi = reaches(hi), take_lo = reaches(lo);
  __m256d v = _mm256_blendv_pd(_mm256_blendv_pd(set(NAN), lo, take_lo), hi, take_hi);
  t = _mm256_blendv_pd(v, set(NAN), none);
  return true;
}

// table_entry of four parameters in the same double steps, and -1 for NaN.
__attribute__((target("avx2"), always_inline)) inline void table_entries4(__m256d v, int32_t* out) {
  const __m256d number = _mm256_cmp_pd(v, v, _CMP_ORD_Q);
  // std::clamp(t, 0, 1) keeps t unless it lies outside; max and min give the
  // same for numbers (either zero for a zero).
  const __m256d clamped = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(1.0));
  const __m256d at = _mm256_add_pd(_mm256_mul_pd(clamped, _mm256_set1_pd(double(PaintSource::kTableSize - 1))),
                                   _mm256_set1_pd(0.5));
  const __m128i entries = _mm256_cvttpd_epi32(_mm256_blendv_pd(_mm256_set1_pd(-1.0), at, number));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), entries);
}

// The table entries of the pixels x0 .. x0 + n of row y (n at least 4),
// four at a time, as gradient_t4 and table_entries4 give them, with the
// row's constants set up once. The columns' centres step by 4 from the
// first four's, whole numbers and halves that the sums give exactly. A
// radial four whose larger roots all give the parameter (or paint nothing)
// takes gradient_t4's first steps alone; another four, or one meeting a
// value that is not finite, goes through gradient_t4 itself. A span that
// does not end on a whole four ends with the four before its end, whose
// entries in the overlap are the same. False where gradient_t4 is for one
// of them.
template <bool kRadial, bool kFlat>
__attribute__((target("avx2"))) bool gradient_row4(const PaintSource& s, int32_t y, int32_t x0, int32_t* out,
                                                   size_t n) {
  const Matrix& m = s.inverse;
  const double* g = s.geometry;
  const double py = y + 0.5;
  auto set = [&](double v) __attribute__((target("avx2"), always_inline)) { return _mm256_set1_pd(v); };
  const __m256d ma = set(m.a), mb = set(m.b), mcy = set(m.c * py), mdy = set(m.d * py), me = set(m.e), mf = set(m.f);
  const __m256d gx = set(g[0]), gy = set(g[1]), zero = _mm256_setzero_pd(), four = set(4);
  const __m256d first =
      _mm256_add_pd(_mm256_add_pd(set(double(x0)), _mm256_add_pd(set(0.0), _mm256_set_pd(3, 2, 1, 0))), set(0.5));
  const __m256d entries = set(double(PaintSource::kTableSize - 1)), one = set(1.0), half = set(0.5);
  // Whether all four values are finite: x - x is 0 for them and NaN else.
  auto finite = [&](__m256d v) __attribute__((target("avx2"), always_inline)) {
    return _mm256_cmp_pd(_mm256_sub_pd(v, v), zero, _CMP_EQ_OQ);
  };
  // table_entries4's entries of four numbers, -1 where `none`.
  auto store = [&](__m256d v, __m256d none, size_t i) __attribute__((target("avx2"), always_inline)) {
    const __m256d at = _mm256_add_pd(_mm256_mul_pd(_mm256_min_pd(_mm256_max_pd(v, zero), one), entries), half);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_cvttpd_epi32(_mm256_blendv_pd(at, set(-1.0), none)));
  };
  const double cdx = kRadial ? g[3] - g[0] : g[2] - g[0], cdy = kRadial ? g[4] - g[1] : g[3] - g[1];
  const double dr = kRadial ? g[5] - g[2] : 0;
  const double a = kRadial ? cdx * cdx + cdy * cdy - dr * dr : cdx * cdx + cdy * cdy;
  if (kRadial && std::fabs(a) < 1e-9) return false;
  const __m256d vcdx = set(cdx), vcdy = set(cdy), va = set(a), vdr = set(dr), r0 = set(g[2]);
  const __m256d r0dr = set(g[2] * dr), r0r0 = set(g[2] * g[2]);
  const bool add_root = a > 0;
  // The y offset's terms, pdy·cdy and pdy², of the columns from px.
  auto y_terms = [&](__m256d px, __m256d& by, __m256d& cy) __attribute__((target("avx2"), always_inline)) {
    const __m256d pdy = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(mb, px), mdy), mf), gy);
    by = _mm256_mul_pd(pdy, vcdy), cy = _mm256_mul_pd(pdy, pdy);
  };
  // Flat: the inverse takes x to no y (its b is 0) and the columns' centres
  // are all above 0, so b × x is the same zero at every column and the
  // point's y, and with it the y terms, the same along the row.
  __m256d row_by = zero, row_cy = zero;
  if constexpr (kFlat) y_terms(first, row_by, row_cy);
  auto group = [&](size_t i, __m256d px) __attribute__((target("avx2"), always_inline)) {
    const __m256d pdx = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ma, px), mcy), me), gx);
    __m256d by = row_by, cy = row_cy;
    if constexpr (!kFlat) y_terms(px, by, cy);
    if constexpr (!kRadial) {
      const __m256d v = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(pdx, vcdx), by), va);
      if (_mm256_movemask_pd(finite(v)) != 15) return false;
      store(v, zero, i);
      return true;
    } else {
      const __m256d b = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(pdx, vcdx), by), r0dr);
      const __m256d c = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(pdx, pdx), cy), r0r0);
      const __m256d disc = _mm256_sub_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(va, c));
      const __m256d none = _mm256_cmp_pd(disc, zero, _CMP_LT_OQ);
      const __m256d root = _mm256_sqrt_pd(_mm256_max_pd(disc, zero));
      const __m256d larger = _mm256_div_pd(add_root ? _mm256_add_pd(b, root) : _mm256_sub_pd(b, root), va);
      const __m256d reaches = _mm256_cmp_pd(_mm256_add_pd(r0, _mm256_mul_pd(vdr, larger)), zero, _CMP_GE_OQ);
      const __m256d taken = _mm256_and_pd(_mm256_and_pd(finite(disc), finite(larger)), _mm256_or_pd(reaches, none));
      if (_mm256_movemask_pd(taken) == 15) {
        store(larger, none, i);
        return true;
      }
      __m256d t;
      if (!gradient_t4(s, y, x0, i, t)) return false;
      table_entries4(t, out + i);
      return true;
    }
  };
  size_t i = 0;
  __m256d px = first;
  for (; i + 4 <= n; i += 4, px = _mm256_add_pd(px, four))
    if (!group(i, px)) return false;
  if (i < n && !group(n - 4, _mm256_add_pd(first, set(double(n - 4))))) return false;
  return true;
}
#endif

#if defined(CANVAS_PAINT_AVX2)
// Whether one of the eight values from v is negative, by their sign bits.
__attribute__((target("avx2"))) inline bool negative8(const int32_t* v) {
  return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)))) != 0;
}
#endif

// A linear or radial gradient's table entries, four at a time where the
// lanes can give them; each is the one the pixel-by-pixel path gives.
bool gradient_entries(const PaintSource& s, int32_t y, int32_t x0, int32_t* out, size_t n) {
#if defined(CANVAS_PAINT_AVX2)
  if (!base::have_avx2() || n < 4) return false;
  const bool flat = s.inverse.b == 0 && x0 >= 0;
  if (s.kind == PaintSource::Radial)
    return flat ? gradient_row4<true, true>(s, y, x0, out, n) : gradient_row4<true, false>(s, y, x0, out, n);
  return flat ? gradient_row4<false, true>(s, y, x0, out, n) : gradient_row4<false, false>(s, y, x0, out, n);
#else
  (void)s, (void)y, (void)x0, (void)out, (void)n;
  return false;
#endif
}

// A conic gradient's entries from the lanes, the entries in doubt by
// gradient_t, so that each is the one the pixel-by-pixel path gives.
// The lanes leave few in doubt, so eight entries are looked at together,
// by their sign bits, where the processor can.
bool conic_row_entries(const PaintSource& s, int32_t y, int32_t x0, int32_t* out, size_t n) {
  if (!conic_entries(s.inverse, s.geometry, s.table.size(), y, x0, out, n)) return false;
  auto settle = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (out[i] < 0) out[i] = pixel_entry(s, y, x0, i);
  };
  size_t i = 0;
#if defined(CANVAS_PAINT_AVX2)
  if (base::have_avx2())
    for (; i + 8 <= n; i += 8)
      if (negative8(out + i)) settle(i, i + 8);
#endif
  settle(i, n);
  return true;
}

}  // namespace

void PaintSource::sample_entries(int32_t y, int32_t x0, int32_t* out, size_t n) const {
  if ((kind == Linear || kind == Radial) && gradient_entries(*this, y, x0, out, n)) return;
  if (kind == Conic && conic_row_entries(*this, y, x0, out, n)) return;
  for (size_t i = 0; i < n; ++i) out[i] = pixel_entry(*this, y, x0, i);
}

// The parameter is (q − p0)·(p1 − p0) / |p1 − p0|² at q = inverse(x, y):
// x reaches it only through inverse.a × x times dx and inverse.b × x times
// dy, each exactly 0 when one of its factors is, for the finite values of
// a canvas's pixels.
bool PaintSource::same_along_rows() const {
  if (kind != Linear) return false;
  const double dx = geometry[2] - geometry[0], dy = geometry[3] - geometry[1];
  return (dx == 0 || inverse.a == 0) && (dy == 0 || inverse.b == 0);
}

void PaintSource::sample_row(int32_t y, int32_t x0, Premul* out, size_t n) const {
  if (kind == Solid) {
    std::fill_n(out, n, solid);
    return;
  }
  if (kind == Image && mode_x == Clamp && mode_y == Clamp) return sample_clamped(*this, y, x0, out, n);
  if (gradient_kind()) {
    // The entries a stretch at a time, each stretch's pixels the ones its
    // own start gives them.
    constexpr size_t kChunk = 64;
    int32_t entries[kChunk];
    for (size_t i = 0; i < n; i += kChunk) {
      const size_t m = std::min(kChunk, n - i);
      sample_entries(y, x0 + int32_t(i), entries, m);
      for (size_t k = 0; k < m; ++k) out[i + k] = table.data()[entries[k]];
    }
    return;
  }
  if (kind == Image && planar()) return planes_as_colours(*this, y, x0, out, n);
#if defined(CANVAS_PAINT_AVX2)
  if (lanes_sample(*this, n)) return bilinear_colours(*this, y, x0, n, out);
#endif
  // A repeating or bounded picture under a turn or skew: each pixel's
  // texels as texel() reads them, the columns (and rows) i and i + 1 found
  // together and the texels read in place.
  const Matrix& m = inverse;
  const int64_t w = image->width, h = image->height;
  const uint32_t* pixels = image->pixels.data();
  auto at = [&](int64_t ix, int64_t iy) {
    return ix < 0 || iy < 0 ? Premul{} : unpack_pixel(pixels[size_t(iy) * size_t(w) + size_t(ix)]);
  };
  for (size_t i = 0; i < n; ++i) {
    const double px = x0 + double(i) + 0.5, py = y + 0.5;
    const Point q = m.map(px, py);
    auto index = texel_index;
    if (!smoothing) {
      out[i] = at(axis_texel(index(std::floor(q.x)), w, mode_x, lo_x, hi_x),
                  axis_texel(index(std::floor(q.y)), h, mode_y, lo_y, hi_y));
      continue;
    }
    const double u = q.x - 0.5, v = q.y - 0.5, fu = std::floor(u), fv = std::floor(v);
    const auto [c0, c1] = axis_pair(index(fu), w, mode_x, lo_x, hi_x);
    const auto [r0, r1] = axis_pair(index(fv), h, mode_y, lo_y, hi_y);
    const float fx = float(u - fu), fy = float(v - fv);
    Premul top = mix(at(c0, r0), at(c1, r0), fx);
    Premul bottom = mix(at(c0, r1), at(c1, r1), fx);
    out[i] = mix(top, bottom, fy);
  }
}

}  // namespace canvas
