#include "canvas/glyphs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace canvas {
namespace {

// A glyph as the scan converter sees it: its face and id, the linear part of
// its device matrix, and the offset of its origin within a device pixel.
struct GlyphKey {
  const font::Face* face;
  uint16_t glyph;
  double m[6];  // a, b, c, d, then the x and y offsets
  bool operator==(const GlyphKey& o) const {
    return face == o.face && glyph == o.glyph && std::memcmp(m, o.m, sizeof m) == 0;
  }
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t h = std::bit_cast<uintptr_t>(k.face) * 0x9E3779B97F4A7C15ull ^ k.glyph;
    for (double v : k.m) h = (h ^ std::bit_cast<uint64_t>(v)) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
  }
};

using MaskPtr = std::shared_ptr<const Mask>;

constexpr double kPhases = 4;  // sub-pixel offsets per pixel, each way

struct GlyphCache {
  std::unordered_map<GlyphKey, MaskPtr, GlyphKeyHash> masks;
  // The faces of the keys, held while their masks are: a document's face
  // freed while still keyed would let a new face at its address take its masks.
  std::unordered_map<const font::Face*, FacePtr> faces;
  GlyphCacheStats stats;

  MaskPtr get(const GlyphKey& key, const FacePtr& face) {
    if (auto it = masks.find(key); it != masks.end()) {
      ++stats.hits;
      return it->second;
    }
    ++stats.misses;
    // The glyph alone at its offset, through the same outline and flattening as a whole run.
    const Matrix local{key.m[0], key.m[1], key.m[2], key.m[3], key.m[4], key.m[5]};
    Path path;
    emit_glyph_outline(*face, key.glyph, local, path);
    constexpr int32_t kReach = 1 << 13;
    auto mask = std::make_shared<Mask>(
        raster::rasterize(flatten(path.commands, 0.2), FillRule::NonZero, {-kReach, -kReach, kReach, kReach}));
    mask->crossings = mask->visits = mask->ordered = 0;
    const size_t bytes = mask->values.size() * sizeof(float) + sizeof(Mask) + sizeof(GlyphKey);
    if (stats.bytes + bytes > kGlyphCacheBytes) masks.clear(), faces.clear(), stats.bytes = 0;
    stats.bytes += bytes;
    masks.emplace(key, mask);
    faces.try_emplace(key.face, face);
    stats.entries = masks.size();
    return mask;
  }
};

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

struct Placed {
  MaskPtr mask;
  int64_t x, y;  // the device pixel of the glyph's origin
};

}  // namespace

GlyphCacheStats glyph_cache_stats() {
  GlyphCacheStats s = cache().stats;
  s.entries = cache().masks.size();
  return s;
}

std::optional<Mask> glyph_run_mask(const std::vector<PlacedGlyph>& glyphs, double size, const Matrix& t, double sx,
                                   bool oblique, IRect bounds) {
  const double k = oblique ? 0.2 : 0;
  const double em = size * std::max(std::hypot(sx * t.a, sx * t.b), std::hypot(t.c, t.d));
  if (!(em <= kGlyphCacheMaxEm)) return std::nullopt;
  GlyphCache& c = cache();
  std::vector<Placed> placed;
  placed.reserve(glyphs.size());
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (const PlacedGlyph& g : glyphs) {
    if (!g.face->units_per_em) continue;
    const double s = size / g.face->units_per_em;
    // The glyph matrix of emit_glyph_outlines, its translation split into
    // whole device pixels and the offset within one.
    const double ex = g.x * sx * t.a + t.e, ey = g.x * sx * t.b + t.f;
    if (!(std::fabs(ex) < 1e7 && std::fabs(ey) < 1e7)) return std::nullopt;
    // The offset within the pixel is rounded to a quarter pixel each way,
    // so that text at any position finds one of sixteen masks per glyph; a
    // glyph moves by at most an eighth of a pixel, which coverage
    // antialiased over a pixel hardly shows.
    auto split = [](double v, double& whole) {
      whole = std::floor(v);
      const double q = std::round((v - whole) * kPhases) / kPhases;
      if (q >= 1) return whole += 1, 0.0;
      return q;
    };
    double ix = 0, iy = 0;
    const double fx = split(ex, ix), fy = split(ey, iy);
    GlyphKey key{g.face.get(), g.glyph, {sx * s * t.a, sx * s * t.b, k * s * t.a - s * t.c, k * s * t.b - s * t.d,
                                         fx, fy}};
    for (double v : key.m)
      if (!std::isfinite(v)) return std::nullopt;
    MaskPtr mask = c.get(key, g.face);
    if (mask->empty()) continue;
    if (size_t(mask->x1 - mask->x0) * size_t(mask->y1 - mask->y0) > (size_t(1) << 20)) return std::nullopt;
    Placed p{std::move(mask), int64_t(ix), int64_t(iy)};
    x0 = std::min(x0, std::max<int64_t>(p.x + p.mask->x0, bounds.x0));
    y0 = std::min(y0, std::max<int64_t>(p.y + p.mask->y0, bounds.y0));
    x1 = std::max(x1, std::min<int64_t>(p.x + p.mask->x1, bounds.x1));
    y1 = std::max(y1, std::min<int64_t>(p.y + p.mask->y1, bounds.y1));
    placed.push_back(std::move(p));
  }
  Mask run;
  if (placed.empty() || x0 >= x1 || y0 >= y1) return run;
  run.x0 = int32_t(x0), run.y0 = int32_t(y0), run.x1 = int32_t(x1), run.y1 = int32_t(y1);
  const size_t w = size_t(x1 - x0);
  run.values.assign(w * size_t(y1 - y0), 0.0f);
  for (const Placed& p : placed) {
    const Mask& m = *p.mask;
    const int64_t gx0 = std::max<int64_t>(p.x + m.x0, x0), gx1 = std::min<int64_t>(p.x + m.x1, x1);
    const int64_t gy0 = std::max<int64_t>(p.y + m.y0, y0), gy1 = std::min<int64_t>(p.y + m.y1, y1);
    const size_t mw = size_t(m.x1 - m.x0);
    if (gx0 >= gx1) continue;  // wholly beside the bounds
    for (int64_t y = gy0; y < gy1; ++y) {
      const float* from = &m.values[size_t(y - p.y - m.y0) * mw + size_t(gx0 - p.x - m.x0)];
      float* to = &run.values[size_t(y - y0) * w + size_t(gx0 - x0)];
      add_row(to, from, size_t(gx1 - gx0));
    }
  }
  // Glyphs that overlap cover a pixel at most whole.
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= run.values.size(); i += 4)
    _mm_storeu_ps(&run.values[i], _mm_min_ps(_mm_set1_ps(1.0f), _mm_loadu_ps(&run.values[i])));  // std::min's pick
#endif
  for (; i < run.values.size(); ++i) run.values[i] = std::min(run.values[i], 1.0f);
  return run;
}

}  // namespace canvas
