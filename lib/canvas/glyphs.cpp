#include "canvas/glyphs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/cpu.h"
#include "canvas/lanes8.h"
#include "canvas/stroke.h"

namespace canvas {
namespace {

constexpr double kPhases = 4;  // sub-pixel offsets per pixel, each way
constexpr size_t kBandValues = size_t(1) << 16;  // coverage summed at once, at most

// The glyphs of one face under one linear device matrix (a, b, c, d), filled
// or stroked by one pen: a strike. Its masks are keyed by glyph and the
// quarter-pixel offset of the glyph's origin within its device pixel.
struct StrikeKey {
  const font::Face* face;
  double m[4];
  // Line width, miter limit, join, cap and the transform's a, b, c, d of
  // the pen; all 0 for filled glyphs.
  double pen[8];
  bool operator==(const StrikeKey& o) const {
    return face == o.face && std::memcmp(m, o.m, sizeof m) == 0 && std::memcmp(pen, o.pen, sizeof pen) == 0;
  }
};

struct StrikeKeyHash {
  size_t operator()(const StrikeKey& k) const {
    uint64_t h = std::bit_cast<uintptr_t>(k.face) * 0x9E3779B97F4A7C15ull;
    for (double v : k.m) h = (h ^ std::bit_cast<uint64_t>(v)) * 0x100000001B3ull;
    for (double v : k.pen) h = (h ^ std::bit_cast<uint64_t>(v)) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
  }
};

struct Strike {
  // The face, held while its masks are: a document's face freed while still
  // keyed would let a new face at its address take its masks.
  FacePtr face;
  // The masks by glyph << 4 | phase, in open addressing: a power of two of
  // slots, at most half of them taken, each key stored one higher so that
  // 0 marks a free slot.
  // A slot holds its mask's bounds, so that placing a glyph reads no more.
  struct Slot {
    uint32_t key = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const float* values = nullptr;
  };
  std::vector<Slot> slots = std::vector<Slot>(64);
  std::vector<std::unique_ptr<const Mask>> masks;

  size_t slot_of(uint32_t id) const {
    const size_t mask = slots.size() - 1;
    size_t i = size_t((id + 1) * 0x9E3779B1u) & mask;
    while (slots[i].key != 0 && slots[i].key != id + 1) i = (i + 1) & mask;
    return i;
  }
  const Slot& find(uint32_t id) const { return slots[slot_of(id)]; }
  Slot add(uint32_t id, std::unique_ptr<const Mask> m) {
    if (2 * (masks.size() + 1) > slots.size()) {
      std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(2 * slots.size()));
      for (const Slot& o : old)
        if (o.key) slots[slot_of(o.key - 1)] = o;
    }
    const Slot slot{id + 1, m->x0, m->y0, m->x1, m->y1, m->values.data()};
    slots[slot_of(id)] = slot;
    masks.push_back(std::move(m));
    return slot;
  }
};

using Strikes = std::unordered_map<StrikeKey, std::unique_ptr<Strike>, StrikeKeyHash>;

struct GlyphCache {
  Strikes strikes;
  // Strikes dropped while a run was being placed, kept until the next run
  // so that the masks it placed stay valid.
  std::vector<Strikes> retired;
  GlyphCacheStats stats;
  GlyphMasks run;
  std::vector<float> coverage;  // rows of the run, 0 between runs
  std::vector<std::pair<int64_t, int64_t>> spans;  // per row of coverage, its columns summed into
  std::vector<PathCmd> outline;  // the last glyph outline scanned, kept for its room
  const DrawState* pen = nullptr;  // the pen of the run being placed, if stroked

  std::vector<Polyline> coverage_of(const Path& path, const StrikeKey& key) const;

  Strike& strike(const StrikeKey& key, const FacePtr& face) {
    auto [it, added] = strikes.try_emplace(key);
    if (added) it->second = std::make_unique<Strike>(), it->second->face = face;
    return *it->second;
  }

  // The glyph's mask at offset (qx, qy) quarter pixels; `strike` may be
  // replaced when the cache starts afresh.
  Strike::Slot get(Strike*& strike_in, const StrikeKey& key, uint16_t glyph, int qx, int qy) {
    const uint32_t id = uint32_t(glyph) << 4 | uint32_t(qx << 2 | qy);
    if (const Strike::Slot& found = strike_in->find(id); found.key) {
      ++stats.hits;
      return found;
    }
    ++stats.misses;
    // The glyph alone at its offset, through the same outline and flattening as a whole run.
    const Matrix local{key.m[0], key.m[1], key.m[2], key.m[3], qx / kPhases, qy / kPhases};
    // The outline's commands go into the room the last glyph's left.
    Path path;
    path.commands = std::move(outline);
    path.commands.clear();
    emit_glyph_outline(*strike_in->face, glyph, local, path);
    constexpr int32_t kReach = 1 << 13;
    auto mask = std::make_unique<Mask>(
        raster::rasterize(coverage_of(path, key), FillRule::NonZero, {-kReach, -kReach, kReach, kReach}));
    outline = std::move(path.commands);
    mask->crossings = mask->visits = mask->ordered = 0;
    mask->spans = {};  // a run's mask is made afresh from the glyphs' values, without them
    const size_t bytes = mask->values.size() * sizeof(float) + sizeof(Mask) + sizeof(StrikeKey);
    if (stats.bytes + bytes > kGlyphCacheBytes) {
      FacePtr face = strike_in->face;
      retired.push_back(std::move(strikes));
      strikes.clear();
      stats.bytes = 0, stats.entries = 0;
      strike_in = &strike(key, face);
    }
    stats.bytes += bytes;
    ++stats.entries;
    return strike_in->add(id, std::move(mask));
  }
};

// What a glyph's outline covers: its inside, or its stroke under the pen.
std::vector<Polyline> GlyphCache::coverage_of(const Path& path, const StrikeKey& key) const {
  if (!pen) return flatten(path.commands, 0.2);
  const Matrix forward{key.pen[4], key.pen[5], key.pen[6], key.pen[7], 0, 0};
  std::optional<std::vector<Polyline>> lines = device_stroke(*pen, path, forward);
  return lines ? std::move(*lines) : std::vector<Polyline>{};
}

GlyphCache& cache() {
  thread_local GlyphCache c;
  return c;
}

// to[i] += from[i] over n values, four at a time where the processor can.
void add_row(float* to, const float* from, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(to + i, _mm_add_ps(_mm_loadu_ps(to + i), _mm_loadu_ps(from + i)));
#endif
  for (; i < n; ++i) to[i] += from[i];
}

// Glyphs that overlap cover a pixel at most whole.
void limit_row(float* v, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(v + i, _mm_min_ps(_mm_set1_ps(1.0f), _mm_loadu_ps(v + i)));  // std::min's pick
#endif
  for (; i < n; ++i) v[i] = std::min(v[i], 1.0f);
}

// Adds the run's glyph rows at device row y into `cov` (the run's columns from run.x0).
void add_glyph_rows(const GlyphMasks& run, int64_t y, float* cov) {
  for (const PlacedMask& p : run.placed) {
    if (y < p.y0 || y >= p.y1) continue;
    const int64_t gx0 = std::max(p.x0, run.x0), gx1 = std::min(p.x1, run.x1);
    if (gx0 >= gx1) continue;  // wholly beside the bounds
    const float* from = p.values + size_t(y - p.y0) * size_t(p.x1 - p.x0) + size_t(gx0 - p.x0);
    add_row(cov + (gx0 - run.x0), from, size_t(gx1 - gx0));
  }
}

#if defined(CANVAS_AVX2)
CANVAS_TARGET __m256i pack8(__m256i a, __m256i r, __m256i g, __m256i b) {
  // Channel bytes are at most 255, so the 16-bit minimum is the 32-bit one.
  r = _mm256_min_epi16(r, a), g = _mm256_min_epi16(g, a), b = _mm256_min_epi16(b, a);
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                         _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
}

struct Solid8 {
  __m256 a, r, g, b, ka;
  __m256i packed;  // the colour over a pixel wholly covered
  bool opaque;
};

__attribute__((target("avx2,fma"))) Solid8 solid8(const Premul& c, float k_alpha) {
  Solid8 s{_mm256_set1_ps(c.a), _mm256_set1_ps(c.r), _mm256_set1_ps(c.g), _mm256_set1_ps(c.b),
           _mm256_set1_ps(k_alpha), {}, c.a >= 1};
  s.packed = pack8(to_byte8(s.a), to_byte8(s.r), to_byte8(s.g), to_byte8(s.b));
  return s;
}

// to[i] += from[i] over n values, eight at a time; `to` has room for eight
// past n, which gain 0.
__attribute__((target("avx2"))) void add_row8(float* to, const float* from, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(to + i, _mm256_add_ps(_mm256_loadu_ps(to + i), _mm256_loadu_ps(from + i)));
  if (i == n) return;
  const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(n - i)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  _mm256_storeu_ps(to + i, _mm256_add_ps(_mm256_loadu_ps(to + i), _mm256_maskload_ps(from + i, lanes)));
}

// Source-over of the solid colour weighted by ka × coverage onto n pixels,
// each channel in the same float steps as the compositor's source_over: a
// transparent pixel's channels are 0 and drop out of its sums exactly. The
// coverage is taken at most 1 (where glyphs overlap) and left 0, up to eight
// past n read as well, which hold 0. Answers whether any coverage was above 0.
//
// With kClip, `clip` holds the clip's values under the n pixels and the
// result is blended with the pixel as composite_premul blends it: a pixel
// the clip hides stays, one it shows whole takes the result, and one in
// between takes d + c × (result - d) in each channel before the rounding.
template <bool kClip>
__attribute__((target("avx2,fma"))) bool over_row8(const Solid8& s, float* cov, uint32_t* row, const float* clip,
                                                    size_t n, size_t room) {
  __m256 any = _mm256_setzero_ps();
  for (size_t i = 0; i < n; i += 8) {
    const __m256 c = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_loadu_ps(cov + i));  // std::min's pick
    _mm256_storeu_ps(cov + i, _mm256_setzero_ps());
    any = _mm256_or_ps(any, _mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_GT_OQ));
    const __m256 k = _mm256_mul_ps(s.ka, c);
    __m256 none = _mm256_cmp_ps(k, _mm256_setzero_ps(), _CMP_LE_OQ);
    if (_mm256_movemask_ps(none) == 255) continue;
    // Pixels past n take no coverage and are written back as they were;
    // past the end of the canvas row they are not touched at all.
    const bool whole = room - i >= 8;
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(std::min<size_t>(n - i, 8))),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256 cv = _mm256_set1_ps(1.0f), part = _mm256_setzero_ps();
    if constexpr (kClip) {
      cv = whole ? _mm256_loadu_ps(clip + i) : _mm256_maskload_ps(clip + i, lanes);
      none = _mm256_or_ps(none, _mm256_cmp_ps(cv, _mm256_setzero_ps(), _CMP_LE_OQ));
      if (_mm256_movemask_ps(none) == 255) continue;
      part = _mm256_cmp_ps(cv, _mm256_set1_ps(1.0f), _CMP_LT_OQ);
    }
    const bool clipped = kClip && _mm256_movemask_ps(part) != 0;
    int* at = reinterpret_cast<int*>(row + i);
    const __m256i pixels = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))
                                 : _mm256_maskload_epi32(at, lanes);
    __m256i out;
    if (s.opaque && !clipped && _mm256_movemask_ps(_mm256_cmp_ps(k, _mm256_set1_ps(1.0f), _CMP_GE_OQ)) == 255) {
      out = s.packed;
    } else {
      const __m256 a = _mm256_mul_ps(s.a, k);
      const __m256 fb = _mm256_sub_ps(_mm256_set1_ps(1.0f), a);
      auto blend = [&](__m256 da, __m256 dr, __m256 dg, __m256 db) __attribute__((target("avx2,fma"), always_inline)) {
        __m256 ra = _mm256_add_ps(a, _mm256_mul_ps(da, fb));
        __m256 rr = _mm256_add_ps(_mm256_mul_ps(s.r, k), _mm256_mul_ps(dr, fb));
        __m256 rg = _mm256_add_ps(_mm256_mul_ps(s.g, k), _mm256_mul_ps(dg, fb));
        __m256 rb = _mm256_add_ps(_mm256_mul_ps(s.b, k), _mm256_mul_ps(db, fb));
        if (clipped) {
          auto lerp = [&](__m256 d, __m256 r) __attribute__((target("avx2,fma"), always_inline)) {
            return _mm256_blendv_ps(r, _mm256_add_ps(d, _mm256_mul_ps(cv, _mm256_sub_ps(r, d))), part);
          };
          ra = lerp(da, ra), rr = lerp(dr, rr), rg = lerp(dg, rg), rb = lerp(db, rb);
        }
        return pack8(to_byte8(ra), to_byte8(rr), to_byte8(rg), to_byte8(rb));
      };
      // Eight pixels alike (a background, or a transparent canvas) are
      // read once.
      const uint32_t first = uint32_t(_mm256_cvtsi256_si32(pixels));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(pixels, _mm256_set1_epi32(int32_t(first)))) != -1) {
        out = blend(channel8(pixels, 24), channel8(pixels, 16), channel8(pixels, 8), channel8(pixels, 0));
      } else if (first == 0 && !clipped) {
        out = pack8(to_byte8(a), to_byte8(_mm256_mul_ps(s.r, k)), to_byte8(_mm256_mul_ps(s.g, k)),
                    to_byte8(_mm256_mul_ps(s.b, k)));
      } else {
        const Premul d = unpack_pixel(first);
        out = blend(_mm256_set1_ps(d.a), _mm256_set1_ps(d.r), _mm256_set1_ps(d.g), _mm256_set1_ps(d.b));
      }
      const __m256i keep = _mm256_castps_si256(none);
      out = _mm256_or_si256(_mm256_and_si256(keep, pixels), _mm256_andnot_si256(keep, out));
    }
    if (whole)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), out);
    else
      _mm256_maskstore_epi32(at, lanes, out);
  }
  return _mm256_movemask_ps(any) != 0;
}
#endif

}  // namespace

GlyphCacheStats glyph_cache_stats() { return cache().stats; }

const GlyphMasks* place_glyph_masks(const std::vector<PlacedGlyph>& glyphs, double size, const Matrix& t, double sx,
                                    bool oblique, IRect bounds, const DrawState* pen) {
  const double k = oblique ? 0.2 : 0;
  const double em = size * std::max(std::hypot(sx * t.a, sx * t.b), std::hypot(t.c, t.d));
  if (!(em <= kGlyphCacheMaxEm)) return nullptr;
  double pen_key[8] = {};
  if (pen) {
    const Matrix& m = pen->matrix;
    const double stretch = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    if (!pen->dash.empty() || !(pen->line_width * stretch <= kGlyphCacheMaxPen) || !(em <= kGlyphCacheMaxStrokedEm))
      return nullptr;
    // The miter limit only shapes miter joins.
    const double miter = pen->line_join == LineJoin::Miter ? pen->miter_limit : 0;
    const double values[8] = {pen->line_width, miter, double(pen->line_join), double(pen->line_cap),
                              m.a, m.b, m.c, m.d};
    std::memcpy(pen_key, values, sizeof pen_key);
  }
  GlyphCache& c = cache();
  c.pen = pen;
  c.retired.clear();
  GlyphMasks& run = c.run;
  run.placed.clear();
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  const font::Face* face = nullptr;
  Strike* strike = nullptr;
  StrikeKey key{};
  for (const PlacedGlyph& g : glyphs) {
    if (!g.face->units_per_em) continue;
    const double s = size / g.face->units_per_em;
    // The glyph matrix of emit_glyph_outlines, its translation split into
    // whole device pixels and the offset within one.
    const double ex = g.x * sx * t.a + t.e, ey = g.x * sx * t.b + t.f;
    if (!(std::fabs(ex) < 1e7 && std::fabs(ey) < 1e7)) return nullptr;
    // The offset within the pixel is rounded to a quarter pixel each way,
    // so that text at any position finds one of sixteen masks per glyph; a
    // glyph moves by at most an eighth of a pixel, which coverage
    // antialiased over a pixel hardly shows.
    auto split = [](double v, double& whole) {
      whole = std::floor(v);
      const double q = std::round((v - whole) * kPhases);
      if (q >= kPhases) return whole += 1, 0;
      return int(q);
    };
    double ix = 0, iy = 0;
    const int qx = split(ex, ix), qy = split(ey, iy);
    if (g.face.get() != face) {
      key = {g.face.get(), {sx * s * t.a, sx * s * t.b, k * s * t.a - s * t.c, k * s * t.b - s * t.d}, {}};
      std::memcpy(key.pen, pen_key, sizeof pen_key);
      for (double v : key.m)
        if (!std::isfinite(v)) return nullptr;
      face = g.face.get();
      strike = &c.strike(key, g.face);
    }
    const Strike::Slot m = c.get(strike, key, g.glyph, qx, qy);
    if (m.x0 >= m.x1 || m.y0 >= m.y1) continue;
    if (size_t(m.x1 - m.x0) * size_t(m.y1 - m.y0) > (size_t(1) << 20)) return nullptr;
    const int64_t gx = int64_t(ix), gy = int64_t(iy);
    const PlacedMask p{m.values, gx + m.x0, gy + m.y0, gx + m.x1, gy + m.y1};
    x0 = std::min(x0, std::max<int64_t>(p.x0, bounds.x0));
    y0 = std::min(y0, std::max<int64_t>(p.y0, bounds.y0));
    x1 = std::max(x1, std::min<int64_t>(p.x1, bounds.x1));
    y1 = std::max(y1, std::min<int64_t>(p.y1, bounds.y1));
    run.placed.push_back(p);
  }
  run.x0 = x0, run.y0 = y0, run.x1 = x1, run.y1 = y1;
  return &run;
}

Mask glyph_run_mask(const GlyphMasks& run) {
  Mask out;
  if (run.empty()) return out;
  out.x0 = int32_t(run.x0), out.y0 = int32_t(run.y0), out.x1 = int32_t(run.x1), out.y1 = int32_t(run.y1);
  const size_t w = size_t(run.x1 - run.x0);
  out.values.assign(w * size_t(run.y1 - run.y0), 0.0f);
  for (int64_t y = run.y0; y < run.y1; ++y) add_glyph_rows(run, y, &out.values[size_t(y - run.y0) * w]);
  limit_row(out.values.data(), out.values.size());
  return out;
}

bool glyphs_over_supported() {
#if defined(CANVAS_AVX2)
  return base::have_avx2_fma();
#else
  return false;
#endif
}

bool composite_glyphs_over(const GlyphMasks& run, const Premul& colour, float k_alpha, uint32_t* pixels,
                           size_t width, ClipRows clip_rows) {
#if defined(CANVAS_AVX2)
  if (run.empty() || !glyphs_over_supported()) return false;
  const size_t w = size_t(run.x1 - run.x0), stride = w + 8;  // eight columns of 0 after each row
  // The rows are summed a band at a time, glyph by glyph.
  const size_t band = std::clamp<size_t>(kBandValues / stride, 1, size_t(run.y1 - run.y0));
  GlyphCache& c = cache();
  std::vector<float>& cov = c.coverage;
  if (cov.size() < stride * band) cov.assign(stride * band, 0.0f);
  c.spans.resize(band);
  const Solid8 s = solid8(colour, k_alpha);
  const float* clip = clip_rows.values.empty() ? nullptr : clip_rows.values.data();
  const size_t clip_stride = size_t(clip_rows.bounds.x1 - clip_rows.bounds.x0);
  // Where the clip's value under pixel (x, y) lies among its values.
  auto clip_offset = [&](int64_t x, int64_t y) {
    return size_t(y - clip_rows.bounds.y0) * clip_stride + size_t(x - clip_rows.bounds.x0);
  };
  // The run's pixel rows (and clip rows) lie a canvas row apart, too far
  // apart for the processor to foresee: all are asked for before the sums.
  for (int64_t y = run.y0; y < run.y1; ++y) {
    const char* from = reinterpret_cast<const char*>(pixels + size_t(y) * width + size_t(run.x0));
    for (size_t at = 0; at < w * sizeof(uint32_t) + 64; at += 64) __builtin_prefetch(from + at, 1);
    if (!clip) continue;
    const char* values = reinterpret_cast<const char*>(clip + clip_offset(run.x0, y));
    for (size_t at = 0; at < w * sizeof(float) + 64; at += 64) __builtin_prefetch(values + at, 0);
  }
  bool drew = false;
  for (int64_t by0 = run.y0; by0 < run.y1; by0 += int64_t(band)) {
    const int64_t by1 = std::min(by0 + int64_t(band), run.y1);
    std::fill(c.spans.begin(), c.spans.end(), std::pair{INT64_MAX, INT64_MIN});
    for (const PlacedMask& p : run.placed) {
      const int64_t gy0 = std::max(p.y0, by0), gy1 = std::min(p.y1, by1);
      const int64_t gx0 = std::max(p.x0, run.x0), gx1 = std::min(p.x1, run.x1);
      if (gy0 >= gy1 || gx0 >= gx1) continue;
      const size_t mw = size_t(p.x1 - p.x0), n = size_t(gx1 - gx0);
      const float* from = p.values + size_t(gy0 - p.y0) * mw + size_t(gx0 - p.x0);
      for (int64_t y = gy0; y < gy1; ++y, from += mw) {
        auto& [lo, hi] = c.spans[size_t(y - by0)];
        add_row8(&cov[size_t(y - by0) * stride + size_t(gx0 - run.x0)], from, n);
        lo = std::min(lo, gx0 - run.x0), hi = std::max(hi, gx1 - run.x0);
      }
    }
    for (int64_t y = by0; y < by1; ++y) {
      const auto [lo, hi] = c.spans[size_t(y - by0)];
      if (lo >= hi) continue;
      float* row_cov = &cov[size_t(y - by0) * stride + size_t(lo)];
      const size_t at = size_t(y) * width + size_t(run.x0 + lo), room = width - size_t(run.x0 + lo);
      if (!clip) {
        drew |= over_row8<false>(s, row_cov, pixels + at, nullptr, size_t(hi - lo), room);
        continue;
      }
      // Eight values are read at once only while both rows have them.
      const size_t shown = clip_offset(run.x0 + lo, y);
      drew |= over_row8<true>(s, row_cov, pixels + at, clip + shown, size_t(hi - lo),
                              std::min(room, clip_rows.values.size() - shown));
    }
  }
  return drew;
#else
  (void)run, (void)colour, (void)k_alpha, (void)pixels, (void)width, (void)clip_rows;
  return false;
#endif
}

}  // namespace canvas
