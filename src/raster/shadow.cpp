// Box shadows blurred analytically: products of Gaussian edge profiles, with
// numerical integration in the rows of rounded corners.
#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include "raster/pixel.h"
#include "raster/surface.h"

namespace raster {

using namespace detail;

namespace {

// Past |u| = 4.5 the exp term is below 2e-9 and 1 - q e rounds to 1 in
// float, so the result is exactly +-1; returning it skips an expf that
// underflows, and takes its slow path, far out in a wide blur.
float erf_approx(float u) {
  if (std::fabs(u) > 4.5f) return u < 0 ? -1.0f : 1.0f;
  float t = 1.0f / (1.0f + 0.3275911f * std::fabs(u));
  float q = t * (0.2548296f + t * (-0.28449675f + t * (1.4214138f + t * (-1.453152f + t * 1.0614054f))));
  float e = 1.0f - q * std::exp(-u * u);
  return u < 0 ? -e : e;
}

// Share of a Gaussian (scaled by k) centred at d that falls on [p, q].
float profile(float p, float q, float d, float k) {
  if (p - d >= q - d) return 0;
  return 0.5f * (erf_approx((q - d) * k) - erf_approx((p - d) * k));
}

float max_radius(const Radii& r) {
  return std::fmax(std::fmax(std::fmax(0.0f, r[0]), std::fmax(r[1], r[2])), r[3]);
}

RoundedRect moved(RoundedRect r, int32_t dx, int32_t dy) {
  r.x += static_cast<float>(dx);
  r.y += static_cast<float>(dy);
  return r;
}

struct CornerSample {
  float weight, left, right;
};

// The profiles of a corner row's kept samples across the columns, taken as
// the pixels need them: sample j of column i at i * 8 + j, a column's
// profiles belonging to the row generation in `taken`. Every row whose
// sampled span is the whole shadow height (a blur wider than the shadow)
// samples the same heights, so it has the same kept samples and profiles,
// only weighted differently: those rows share one generation. Any other row
// starts a generation of its own. A sample as wide on the left as on the
// right has the same profile at dx and -dx (erf is odd to the bit), so the
// column mirrored about the centre gives it when its dx is exactly -dx.
struct ProfileTable {
  size_t width = 0;
  int32_t x0 = 0;
  float cx = 0;  // the centre dx is measured from
  std::vector<float> values{};
  std::vector<uint32_t> taken{};
  uint32_t generation = 0;
  bool whole = false;
  const CornerSample* kept = nullptr;
  int kept_n = 0;

  void start_row(bool whole_row, const CornerSample* row_kept, int n) {
    if (values.empty()) {
      values.resize(width * 8);
      taken.assign(width, 0);
    }
    if (!(whole && whole_row)) ++generation;
    whole = whole_row;
    kept = row_kept;
    kept_n = n;
  }

  // h plus the kept samples' weighted profiles at column X, whose mirror
  // column is `mirror`.
  float add(float h, int32_t X, int32_t mirror, float dx, float k) {
    size_t i = static_cast<size_t>(X - x0);
    float* p = values.data() + i * 8;
    if (taken[i] != generation) {
      const float* q = nullptr;
      if (mirror >= x0 && mirror < X) {
        size_t mi = static_cast<size_t>(mirror - x0);
        if (taken[mi] == generation && static_cast<float>(mirror) + 0.5f - cx == -dx) q = values.data() + mi * 8;
      }
      for (int j = 0; j < kept_n; ++j)
        p[j] = q && kept[j].left == kept[j].right ? q[j] : profile(-kept[j].left, kept[j].right, dx, k);
      taken[i] = generation;
    }
    for (int j = 0; j < kept_n; ++j) h += kept[j].weight * p[j];
    return h;
  }
};

// The weights of shadows drawn on the first surface of a layer pair, kept
// until the same shadow is drawn on the second over the same pixels: a
// transformed box's shadow is the costliest part of its layer, and the pair
// paints it twice. A weight depends only on the geometry, the blur and the
// alpha, all in the key; the colour's other channels only blend. A few
// shadows of at most kMaskPixels in all are kept, on the thread that paints
// them, each until it is used or its pair is dropped.
constexpr size_t kMaskPixels = size_t{1} << 21;

struct MaskKey {
  RoundedRect shadow, box;
  float sigma;
  uint32_t alpha;
  bool inset;
  ClipRect bounds;
};

bool same_key(const MaskKey& a, const MaskKey& b) {
  auto same_rect = [](const RoundedRect& p, const RoundedRect& q) {
    return std::bit_cast<uint32_t>(p.x) == std::bit_cast<uint32_t>(q.x) &&
           std::bit_cast<uint32_t>(p.y) == std::bit_cast<uint32_t>(q.y) &&
           std::bit_cast<uint32_t>(p.w) == std::bit_cast<uint32_t>(q.w) &&
           std::bit_cast<uint32_t>(p.h) == std::bit_cast<uint32_t>(q.h) &&
           std::equal(p.radii.begin(), p.radii.end(), q.radii.begin(),
                      [](float u, float v) { return std::bit_cast<uint32_t>(u) == std::bit_cast<uint32_t>(v); });
  };
  return same_rect(a.shadow, b.shadow) && same_rect(a.box, b.box) &&
         std::bit_cast<uint32_t>(a.sigma) == std::bit_cast<uint32_t>(b.sigma) && a.alpha == b.alpha &&
         a.inset == b.inset && a.bounds == b.bounds;
}

struct Mask {
  MaskKey key;
  std::vector<uint16_t> weights;  // row by row over key.bounds
};

struct MaskCache {
  std::deque<Mask> masks;  // the newest last
  size_t pixels = 0;

  // The mask of that key, taken out of the cache; none when not kept.
  std::optional<Mask> take(const MaskKey& key) {
    for (auto it = masks.begin(); it != masks.end(); ++it) {
      if (!same_key(it->key, key)) continue;
      Mask m = std::move(*it);
      pixels -= m.weights.size();
      masks.erase(it);
      return m;
    }
    return std::nullopt;
  }
  void keep(Mask&& m) {
    pixels += m.weights.size();
    masks.push_back(std::move(m));
    while (pixels > kMaskPixels || masks.size() > 16) {
      pixels -= masks.front().weights.size();
      masks.pop_front();
    }
  }
};

thread_local MaskCache mask_cache;

}  // namespace

void forget_shadow_masks() {
  mask_cache.masks.clear();
  mask_cache.pixels = 0;
}

void Surface::draw_box_shadow(const RoundedRect& shadow, float sigma, uint32_t colour, bool inset,
                              const RoundedRect& box) {
  uint32_t alpha = colour >> 24;
  if (!(sigma > 0) || alpha == 0) return;
  float m = 3 * sigma + 1;
  ClipRect bounds = inset ? float_bounds(box.x, box.y, box.w, box.h)
                          : ClipRect{floor_px(shadow.x - m), floor_px(shadow.y - m),
                                     ceil_px(shadow.x + shadow.w + m), ceil_px(shadow.y + shadow.h + m)};
  if (recorder) {
    capture(*this, bounds, [&](Surface& s, int32_t dx, int32_t dy) {
      s.draw_box_shadow(moved(shadow, dx, dy), sigma, colour, inset, moved(box, dx, dy));
    });
    return;
  }
  ClipRect b = intersect(bounds, usable_clip());
  if (b.empty()) return;
  if (inset && !(box.w > 0 && box.h > 0)) return;
  uint32_t rgb = colour & 0x00FFFFFF;
  MaskKey key{shadow, box, sigma, alpha, inset, b};
  size_t cols = static_cast<size_t>(int64_t{b.x1} - b.x0);
  size_t area = cols * static_cast<size_t>(int64_t{b.y1} - b.y0);
  std::optional<Mask> kept;
  if (!keeps_shadow_masks) kept = mask_cache.take(key);
  if (kept) {
    const uint16_t* wt = kept->weights.data();
    for (int32_t Y = b.y0; Y < b.y1; ++Y, wt += cols) {
      uint32_t* line = pixels.data() + static_cast<size_t>(Y) * width + b.x0;
      for (size_t i = 0; i < cols; ++i)
        if (wt[i] > 0) line[i] = solid_blend(line[i], rgb, expand(wt[i]));
    }
    return;
  }
  Mask kept_mask;
  bool keeping = keeps_shadow_masks && area <= kMaskPixels / 2;
  if (keeping) kept_mask.weights.assign(area, 0);
  Radii br = clamp_radii(box.radii, box.w, box.h);
  float sw = std::fmax(shadow.w, 0.0f), sh = std::fmax(shadow.h, 0.0f);
  Radii sr = clamp_radii(shadow.radii, sw, sh);
  float max_r = max_radius(sr);
  float s = std::sqrt(sigma * sigma + 1.0f / 12.0f);
  float k = 0.70710677f / s;
  float hw = shadow.w / 2, hh = shadow.h / 2;
  float cx = shadow.x + hw, cy = shadow.y + hh;
  float flat_x = max_r > 0 ? hw - max_r - 3 * s : INFINITY;
  float flat_y = max_r > 0 ? hh - max_r - 3 * s : INFINITY;

  std::vector<float> columns(static_cast<size_t>(b.x1 - b.x0));
  for (int32_t X = b.x0; X < b.x1; ++X)
    columns[static_cast<size_t>(X - b.x0)] = profile(-hw, hw, static_cast<float>(X) + 0.5f - cx, k);

  ProfileTable table{static_cast<size_t>(b.x1 - b.x0), b.x0, cx};
  // The column whose centre mirrors X's about cx is mirror_sum - X.
  float twice = std::round(2 * cx - 1);
  int32_t mirror_sum = std::fabs(twice) < 1e9f ? static_cast<int32_t>(twice) : INT32_MIN;
  for (int32_t Y = b.y0; Y < b.y1; ++Y) {
    float dy = static_cast<float>(Y) + 0.5f - cy;
    float row_profile = profile(-hh, hh, dy, k);
    bool corner_row = std::fabs(dy) > flat_y;
    float full = 0, norm = 0;
    CornerSample kept[8];
    int kept_n = 0;
    if (corner_row) {
      float lo = std::fmax(dy - 3 * s, -hh), hi = std::fmin(dy + 3 * s, hh);
      if (lo < hi) {
        float total = 0;
        for (int j = 0; j < 8; ++j) {
          float yj = (static_cast<float>(j) + 0.5f) * (hi - lo) * 0.125f + lo;
          float zj = (yj - dy) / s;
          float wj = std::exp(-0.5f * zj * zj);
          total += wj;
          float dist = hh - std::fabs(yj);
          float rl = yj < 0 ? sr[0] : sr[3], rr = yj < 0 ? sr[1] : sr[2];
          if (dist >= rl && dist >= rr) {
            full += wj;
            continue;
          }
          auto extent = [&](float r) {
            float e = std::fmax(r - dist, 0.0f);
            return (hw - r) + std::sqrt(std::fmax(r * r - e * e, 0.0f));
          };
          kept[kept_n++] = {wj, extent(rl), extent(rr)};
        }
        norm = total > 0 ? profile(lo, hi, dy, k) / total : 0.0f;
        if (kept_n > 0) table.start_row(lo == -hh && hi == hh, kept, kept_n);
      }
    }
    std::pair<int32_t, int32_t> under{0, 0};
    float py = static_cast<float>(Y) + 0.5f;
    if (!inset) under = rounded_rect_inner_span(py, box.x, box.y, box.w, box.h, br, b.x0, b.x1);
    uint32_t* line = pixels.data() + static_cast<size_t>(Y) * width;
    for (int32_t X = b.x0; X < b.x1; ++X) {
      if (under.first <= X && X < under.second) continue;
      float col = columns[static_cast<size_t>(X - b.x0)];
      float g = col * row_profile;
      if (!inset && g * static_cast<float>(alpha) < 0.5f) continue;
      float px = static_cast<float>(X) + 0.5f;
      float dx = px - cx;
      if (corner_row && std::fabs(dx) > flat_x) {
        float h = col * full;
        if (kept_n > 0) h = table.add(h, X, mirror_sum == INT32_MIN ? INT32_MIN : mirror_sum - X, dx, k);
        g = h * norm;
      }
      float cov = rounded_rect_coverage(px, py, box.x, box.y, box.w, box.h, br);
      float value = inset ? (1 - g) * cov : g * (1 - cov);
      int32_t w = base::saturating_cast<int32_t>(value * static_cast<float>(alpha) + 0.5f);
      if (w <= 0) continue;
      line[X] = solid_blend(line[X], rgb, expand(static_cast<uint32_t>(w)));
      if (keeping) {
        keeping = w <= 0xFFFF;
        kept_mask.weights[static_cast<size_t>(Y - b.y0) * cols + static_cast<size_t>(X - b.x0)] =
            static_cast<uint16_t>(w);
      }
    }
  }
  if (keeping) {
    kept_mask.key = key;
    mask_cache.keep(std::move(kept_mask));
  }
}

}  // namespace raster
