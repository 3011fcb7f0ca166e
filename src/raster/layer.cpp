// Compositing of black/white layer pairs: transformed (bilinear) and masked.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "raster/pixel.h"
#include "raster/surface.h"

namespace raster {

using namespace detail;

namespace {

uint32_t channel(uint32_t px, int c) { return px >> (16 - 8 * c) & 0xFF; }

// v = (T * D / 255 + K - D) * weight + D, nearest, limited to 0..255.
uint32_t composite(float t, float k, uint32_t d, float weight) {
  float fd = static_cast<float>(d);
  float v = (t * fd * (1.0f / 255.0f) + k - fd) * weight + fd;
  return static_cast<uint32_t>(std::clamp(nearest(v), 0, 255));
}

// clamp(nearest(v), 0, 255) without the library calls: halves away from
// zero, NaN as 0. For v in 0.5..254.5 the fraction v - trunc(v) is exact.
uint32_t round_to_byte(float v) {
  if (!(v >= 0.5f)) return 0;
  if (v >= 254.5f) return 255;
  auto i = static_cast<uint32_t>(v);
  return i + (v - static_cast<float>(i) >= 0.5f ? 1u : 0u);
}

// floor_px for |v| below 2^30, where the truncation to int32 is exact and
// every value at or past 2^23 is already whole.
int64_t floor_fast(float v) {
  if (!(v > -1073741824.0f && v < 1073741824.0f)) return floor_px(v);
  auto i = static_cast<int32_t>(v);
  return i - (static_cast<float>(i) > v ? 1 : 0);
}

std::atomic<bool> fast_layers{true};

// One destination pixel `d` over the bilinear sample at (sx_f, sy_f), whose
// top-left sample (sx, sy) may lie outside the layer (those samples count
// as transparent: black 0, white 255).
uint32_t sample_any(const uint32_t* B, const uint32_t* W, int64_t lw, int64_t lh,
                    int64_t sx, int64_t sy, float sx_f, float sy_f, uint32_t d, float op) {
  float wx = sx_f - static_cast<float>(sx), wy = sy_f - static_cast<float>(sy);
  const float weights[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
  float K[3] = {0, 0, 0}, T[3] = {0, 0, 0};
  for (int s = 0; s < 4; ++s) {
    int64_t px = sx + (s & 1), py = sy + (s >> 1);
    bool inside = px >= 0 && px < lw && py >= 0 && py < lh;
    size_t i = inside ? static_cast<size_t>(py * lw + px) : 0;
    for (int ch = 0; ch < 3; ++ch) {
      float k = 0, t = 255;
      if (inside) {
        uint32_t bc = channel(B[i], ch), wc = channel(W[i], ch);
        k = static_cast<float>(bc);
        t = wc > bc ? static_cast<float>(wc - bc) : 0.0f;
      }
      K[ch] += weights[s] * k;
      T[ch] += weights[s] * t;
    }
  }
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) out |= composite(T[ch], K[ch], channel(d, ch), op) << (16 - 8 * ch);
  return out;
}

// sample_any from the four samples' pixels, each pair (bs[s], ws[s]) a
// layer pixel or, for a sample outside the layer, the transparent pair
// (0, 0xFFFFFF), whose k = 0 and t = 255 are what sample_any counts there:
// per channel the same products summed in the same order, so the same
// result bit for bit, without the bounds tests and the rounding library
// calls; four equal samples take the shortcuts below, which round to the
// same bytes. The weights must not be NaN.
uint32_t sample_pairs(const uint32_t bs[4], const uint32_t ws[4], float wx, float wy, uint32_t d, float op) {
  if (bs[0] == bs[1] && bs[0] == bs[2] && bs[0] == bs[3] && ws[0] == ws[1] && ws[0] == ws[2] &&
      ws[0] == ws[3]) {
    // Four equal samples: K and T are k and t within 1.1e-4 (the weights sum
    // to 1 within 3 float roundings, and each product and sum rounds once
    // more), so v lies within 4e-4 of its exact value. A transparent sample
    // leaves v within that of D at any weight: D stays. At weight 1 the
    // exact value t * D / 255 + k is never nearer than 1/510 to a half (255
    // is odd), so v rounds as it does: k + round(t * D / 255).
    if (bs[0] == 0 && ws[0] == 0xFFFFFF) return d;
    if (op == 1.0f) {
      if (bs[0] == ws[0]) return bs[0];
      uint32_t out = 0;
      for (int ch = 0; ch < 3; ++ch) {
        uint32_t bc = channel(bs[0], ch), wc = channel(ws[0], ch);
        uint32_t td = (wc > bc ? wc - bc : 0) * channel(d, ch);
        out |= std::min<uint32_t>(bc + (2 * td + 255) / 510, 255) << (16 - 8 * ch);
      }
      return out;
    }
  }
  const float weights[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    float K = 0, T = 0;
    for (int s = 0; s < 4; ++s) {
      uint32_t bc = channel(bs[s], ch), wc = channel(ws[s], ch);
      K += weights[s] * static_cast<float>(bc);
      T += weights[s] * (wc > bc ? static_cast<float>(wc - bc) : 0.0f);
    }
    float fd = static_cast<float>(channel(d, ch));
    float v = (T * fd * (1.0f / 255.0f) + K - fd) * op + fd;
    out |= round_to_byte(v) << (16 - 8 * ch);
  }
  return out;
}

// sample_pairs for a sample whose four pixels all lie inside the layer, `b`
// and `w` at its top-left one.
uint32_t sample_inside(const uint32_t* b, const uint32_t* w, size_t lw, float wx, float wy, uint32_t d,
                       float op) {
  const uint32_t bs[4] = {b[0], b[1], b[lw], b[lw + 1]};
  const uint32_t ws[4] = {w[0], w[1], w[lw], w[lw + 1]};
  return sample_pairs(bs, ws, wx, wy, d, op);
}

// Whether the four pixels of the sample at `b` and `w` (rows `lw` apart)
// are one pair, and that pair.
inline bool uniform(const uint32_t* b, const uint32_t* w, size_t lw, uint32_t& pair_b, uint32_t& pair_w) {
  uint64_t b0, b1, w0, w1;
  std::memcpy(&b0, b, 8);
  std::memcpy(&b1, b + lw, 8);
  std::memcpy(&w0, w, 8);
  std::memcpy(&w1, w + lw, 8);
  pair_b = static_cast<uint32_t>(b0);
  pair_w = static_cast<uint32_t>(w0);
  return b0 == b1 && w0 == w1 && pair_b == b0 >> 32 && pair_w == w0 >> 32;
}

// sample_pairs for four equal samples (b, w), not transparent, when that
// does not hang on the weights. At weight 1 it never does. Below 1, v is
// taken with K = k and T = t, which lies within 7e-4 of sample_pairs' v (K
// and T within 1.5e-4 of k and t, and each of the six float steps of either
// rounding by at most 3e-5); a v farther than 1/256 from every half rounds
// as sample_pairs' does. False, and `out` unset, for a v nearer a half.
bool uniform_pair(uint32_t b, uint32_t w, uint32_t d, float op, uint32_t& out) {
  constexpr float kMargin = 1.0f / 256;
  uint32_t result = 0;
  if (op == 1.0f) {
    // sample_pairs' shortcut at weight 1.
    for (int ch = 0; ch < 3; ++ch) {
      uint32_t bc = channel(b, ch), wc = channel(w, ch);
      uint32_t td = (wc > bc ? wc - bc : 0) * channel(d, ch);
      result |= std::min<uint32_t>(bc + (2 * td + 255) / 510, 255) << (16 - 8 * ch);
    }
    out = result;
    return true;
  }
  for (int ch = 0; ch < 3; ++ch) {
    uint32_t bc = channel(b, ch), wc = channel(w, ch);
    float K = static_cast<float>(bc), T = wc > bc ? static_cast<float>(wc - bc) : 0.0f;
    float fd = static_cast<float>(channel(d, ch));
    float v = (T * fd * (1.0f / 255.0f) + K - fd) * op + fd;
    uint32_t byte;
    if (v < 0.5f - kMargin) {
      byte = 0;
    } else if (v >= 254.5f + kMargin) {
      byte = 255;
    } else {
      auto i = static_cast<uint32_t>(v);
      float fraction = v - static_cast<float>(i);
      if (std::fabs(fraction - 0.5f) < kMargin) return false;
      byte = i + (fraction > 0.5f ? 1u : 0u);
    }
    result |= byte << (16 - 8 * ch);
  }
  out = result;
  return true;
}

// sample_pairs for a sample at top-left pixel (sx, sy), -1 <= sx < lw and
// -1 <= sy < lh, some of whose pixels lie outside the layer.
uint32_t sample_edge(const uint32_t* B, const uint32_t* W, int64_t lw, int64_t lh, int64_t sx, int64_t sy,
                     float wx, float wy, uint32_t d, float op) {
  uint32_t bs[4], ws[4];
  for (int s = 0; s < 4; ++s) {
    int64_t px = sx + (s & 1), py = sy + (s >> 1);
    bool inside = px >= 0 && px < lw && py >= 0 && py < lh;
    size_t i = inside ? static_cast<size_t>(py * lw + px) : 0;
    bs[s] = inside ? B[i] : 0;
    ws[s] = inside ? W[i] : 0xFFFFFF;
  }
  return sample_pairs(bs, ws, wx, wy, d, op);
}

// Destination rows are drawn in bands of this many, each band in columns
// of this many pixels, so the layer pixels one tile samples (a rotated
// patch of the layer) stay in cache between its rows; every row still
// steps its position by the same additions from its first pixel.
constexpr int32_t kBandRows = 32;
constexpr int32_t kTileColumns = 64;

}  // namespace

void set_layer_fast_paths_enabled(bool enabled) { fast_layers.store(enabled); }

void Surface::draw_layer_projective(const LayerPair& layer, const std::array<double, 9>& m, const ClipRect& dest,
                                    float opacity) {
  if (recorder) {
    capture(*this, dest, [&](Surface& s, int32_t dx, int32_t dy) {
      // Capture pixel (X, Y) is destination pixel (X - dx, Y - dy).
      std::array<double, 9> t = m;
      for (int r = 0; r < 3; ++r) t[3 * r + 2] = m[3 * r + 2] - m[3 * r] * dx - m[3 * r + 1] * dy;
      ClipRect d{dest.x0 + dx, dest.y0 + dy, dest.x1 + dx, dest.y1 + dy};
      s.draw_layer_projective(layer, t, d, opacity);
    });
    return;
  }
  ClipRect r = intersect(dest, usable_clip());
  float op = std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  int64_t lw = static_cast<int64_t>(layer.width()), lh = static_cast<int64_t>(layer.height());
  if (!(op > 0) || r.empty() || lw == 0 || lh == 0) return;
  const auto& B = layer.black.pixels;
  const auto& W = layer.white.pixels;
  for (int32_t Y = r.y0; Y < r.y1; ++Y) {
    uint32_t* line = pixels.data() + static_cast<size_t>(Y) * width;
    const double fy = Y + 0.5;
    for (int32_t X = r.x0; X < r.x1; ++X) {
      const double fx = X + 0.5;
      double s = m[6] * fx + m[7] * fy + m[8];
      if (!(s > 1e-12)) continue;
      double u = (m[0] * fx + m[1] * fy + m[2]) / s - 0.5, v = (m[3] * fx + m[4] * fy + m[5]) / s - 0.5;
      if (!(u >= -1 && u < double(lw) && v >= -1 && v < double(lh))) continue;
      float sx_f = static_cast<float>(u), sy_f = static_cast<float>(v);
      int64_t sx = floor_px(sx_f), sy = floor_px(sy_f);
      if (sx < -1 || sx >= lw || sy < -1 || sy >= lh) continue;
      line[X] = sample_any(B.data(), W.data(), lw, lh, sx, sy, sx_f, sy_f, line[X], op);
    }
  }
}

void Surface::draw_layer_transformed(const LayerPair& layer, const std::array<float, 6>& m,
                                     const ClipRect& dest, float opacity) {
  if (recorder) {
    capture(*this, dest, [&](Surface& s, int32_t dx, int32_t dy) {
      // Capture pixel (X, Y) is destination pixel (X - dx, Y - dy).
      std::array<float, 6> t = m;
      t[4] = m[4] - m[0] * static_cast<float>(dx) - m[2] * static_cast<float>(dy);
      t[5] = m[5] - m[1] * static_cast<float>(dx) - m[3] * static_cast<float>(dy);
      ClipRect d{dest.x0 + dx, dest.y0 + dy, dest.x1 + dx, dest.y1 + dy};
      s.draw_layer_transformed(layer, t, d, opacity);
    });
    return;
  }
  ClipRect r = intersect(dest, usable_clip());
  float op = std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  int64_t lw = static_cast<int64_t>(layer.width()), lh = static_cast<int64_t>(layer.height());
  if (!(op > 0) || r.empty() || lw == 0 || lh == 0) return;
  const auto& B = layer.black.pixels;
  const auto& W = layer.white.pixels;
  auto [a, b, c, d, e, f] = m;
  bool fast = fast_layers.load(std::memory_order_relaxed);
  // floor(v) < -1 exactly when v < -1 and floor(v) >= n exactly when v >= n
  // for a whole n, so a position outside needs no floor (n below 2^24 is a
  // float exactly).
  bool float_bounds = fast && lw < (int64_t{1} << 24) && lh < (int64_t{1} << 24);
  float lw_f = static_cast<float>(lw), lh_f = static_cast<float>(lh);
  auto row_start = [&](int32_t Y, float& sx_f, float& sy_f) {
    float fx0 = static_cast<float>(r.x0) + 0.5f, fy = static_cast<float>(Y) + 0.5f;
    sx_f = a * fx0 + c * fy + e - 0.5f;
    sy_f = b * fx0 + d * fy + f - 0.5f;
  };
  // Pixels X0..X1 of row Y through every test, (sx_f, sy_f) the position
  // at X0.
  auto checked_span = [&](int32_t Y, int32_t X0, int32_t X1, float sx_f, float sy_f) {
    uint32_t* line = pixels.data() + static_cast<size_t>(Y) * width;
    for (int32_t X = X0; X < X1; ++X, sx_f += a, sy_f += b) {
      if (float_bounds && (sx_f < -1.0f || sx_f >= lw_f || sy_f < -1.0f || sy_f >= lh_f)) continue;
      int64_t sx = fast ? floor_fast(sx_f) : floor_px(sx_f), sy = fast ? floor_fast(sy_f) : floor_px(sy_f);
      if (sx < -1 || sx >= lw || sy < -1 || sy >= lh) continue;
      float wx = sx_f - static_cast<float>(sx), wy = sy_f - static_cast<float>(sy);
      // A NaN position (from a NaN matrix) floors to 0 and leaves NaN weights.
      if (fast && sx >= 0 && sx + 1 < lw && sy >= 0 && sy + 1 < lh && wx >= 0 && wy >= 0) {
        size_t i = static_cast<size_t>(sy * lw + sx);
        line[X] = sample_inside(B.data() + i, W.data() + i, static_cast<size_t>(lw), wx, wy, line[X], op);
      } else {
        line[X] = sample_any(B.data(), W.data(), lw, lh, sx, sy, sx_f, sy_f, line[X], op);
      }
    }
  };
  if (!float_bounds || !std::isfinite(a) || !std::isfinite(b)) {
    for (int32_t Y = r.y0; Y < r.y1; ++Y) {
      float sx_f, sy_f;
      row_start(Y, sx_f, sy_f);
      checked_span(Y, r.x0, r.x1, sx_f, sy_f);
    }
    return;
  }
  // With a and b finite, a row starting at a finite position never reaches
  // NaN, and its positions only grow or only shrink along each axis (a
  // rounded sum is monotonic), so the pixels whose samples touch the layer
  // are one run of the row: once it has left the layer the row is done.
  // Inside that run a position in [0, n - 1) on both axes has its four
  // samples in the layer and floors by truncation.
  float lw1_f = static_cast<float>(lw - 1), lh1_f = static_cast<float>(lh - 1);
  enum : uint8_t { kBefore, kInside, kDone };
  struct Row {
    float sx_f, sy_f;
    uint8_t state;
  };
  std::array<Row, kBandRows> rows;
  // The last result of uniform_pair, for the next pixel over the same pair
  // and destination colour (the transparent pair never gets there).
  uint32_t last_b = 0, last_w = 0xFFFFFF, last_d = 0, last_out = 0;
  for (int32_t y0 = r.y0; y0 < r.y1; y0 += std::min(kBandRows, r.y1 - y0)) {
    int32_t n = std::min(kBandRows, r.y1 - y0);
    for (int32_t j = 0; j < n; ++j) {
      Row& row = rows[static_cast<size_t>(j)];
      row_start(y0 + j, row.sx_f, row.sy_f);
      row.state = kBefore;
      if (!std::isfinite(row.sx_f) || !std::isfinite(row.sy_f)) {
        checked_span(y0 + j, r.x0, r.x1, row.sx_f, row.sy_f);
        row.state = kDone;
      }
    }
    for (int32_t x0 = r.x0; x0 < r.x1; x0 += std::min(kTileColumns, r.x1 - x0)) {
      int32_t x1 = x0 + std::min(kTileColumns, r.x1 - x0);
      for (int32_t j = 0; j < n; ++j) {
        Row& row = rows[static_cast<size_t>(j)];
        if (row.state == kDone) continue;
        uint32_t* line = pixels.data() + static_cast<size_t>(y0 + j) * width;
        float sx_f = row.sx_f, sy_f = row.sy_f;
        uint8_t state = row.state;
        for (int32_t X = x0; X < x1; ++X, sx_f += a, sy_f += b) {
          if (!(sx_f >= -1.0f && sx_f < lw_f && sy_f >= -1.0f && sy_f < lh_f)) {
            if (state == kInside) {
              state = kDone;
              break;
            }
            continue;
          }
          state = kInside;
          if (sx_f >= 0 && sx_f < lw1_f && sy_f >= 0 && sy_f < lh1_f) {
            auto sx = static_cast<int32_t>(sx_f), sy = static_cast<int32_t>(sy_f);
            size_t i = static_cast<size_t>(sy) * static_cast<size_t>(lw) + static_cast<size_t>(sx);
            // Four equal samples, transparent or opaque at full opacity, are
            // sample_pairs' first shortcuts, taken here without the call.
            uint32_t pair_b, pair_w;
            if (uniform(B.data() + i, W.data() + i, static_cast<size_t>(lw), pair_b, pair_w)) {
              if (pair_b == 0 && pair_w == 0xFFFFFF) continue;
              if (op == 1.0f && pair_b == pair_w) {
                line[X] = pair_b;
                continue;
              }
              if (pair_b == last_b && pair_w == last_w && line[X] == last_d) {
                line[X] = last_out;
                continue;
              }
              uint32_t out;
              if (uniform_pair(pair_b, pair_w, line[X], op, out)) {
                last_b = pair_b, last_w = pair_w, last_d = line[X], last_out = out;
                line[X] = out;
                continue;
              }
            }
            float wx = sx_f - static_cast<float>(sx), wy = sy_f - static_cast<float>(sy);
            line[X] = sample_inside(B.data() + i, W.data() + i, static_cast<size_t>(lw), wx, wy, line[X], op);
          } else {
            int64_t sx = floor_fast(sx_f), sy = floor_fast(sy_f);
            float wx = sx_f - static_cast<float>(sx), wy = sy_f - static_cast<float>(sy);
            line[X] = sample_edge(B.data(), W.data(), lw, lh, sx, sy, wx, wy, line[X], op);
          }
        }
        row.sx_f = sx_f;
        row.sy_f = sy_f;
        row.state = state;
      }
    }
  }
}

void Surface::draw_layer_masked(const LayerPair& layer, int32_t x, int32_t y,
                                std::span<const uint8_t> mask, float opacity) {
  size_t lw = layer.width(), lh = layer.height();
  auto end = [](int32_t v, size_t n) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{v} + static_cast<int64_t>(n), INT32_MAX));
  };
  if (recorder) {
    capture(*this, {x, y, end(x, lw), end(y, lh)}, [&](Surface& s, int32_t dx, int32_t dy) {
      s.draw_layer_masked(layer, x + dx, y + dy, mask, opacity);
    });
    return;
  }
  float p = std::fmin(std::fmax(opacity, 0.0f), 1.0f) * (1.0f / 255.0f);
  if (!(p > 0)) return;
  ClipRect r = intersect({x, y, end(x, lw), end(y, lh)}, usable_clip());
  if (r.empty() || mask.size() < lw * lh) return;
  const auto& B = layer.black.pixels;
  const auto& W = layer.white.pixels;
  for (int32_t Y = r.y0; Y < r.y1; ++Y) {
    uint32_t* line = pixels.data() + static_cast<size_t>(Y) * width;
    for (int32_t X = r.x0; X < r.x1; ++X) {
      size_t i = static_cast<size_t>(Y - y) * lw + static_cast<size_t>(X - x);
      float A = static_cast<float>(mask[i]) * p;
      if (!(A > 0)) continue;
      if (B[i] == 0x000000 && W[i] == 0xFFFFFF) continue;
      uint32_t out = 0;
      for (int ch = 0; ch < 3; ++ch) {
        uint32_t bc = channel(B[i], ch), wc = channel(W[i], ch);
        float t = wc > bc ? static_cast<float>(wc - bc) : 0.0f;
        out |= composite(t, static_cast<float>(bc), channel(line[X], ch), A) << (16 - 8 * ch);
      }
      line[X] = out;
    }
  }
}

}  // namespace raster
