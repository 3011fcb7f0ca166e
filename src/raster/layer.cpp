// Compositing of black/white layer pairs: transformed (bilinear) and masked.
#include <algorithm>
#include <cmath>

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

}  // namespace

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
  for (int32_t Y = r.y0; Y < r.y1; ++Y) {
    float fx0 = static_cast<float>(r.x0) + 0.5f, fy = static_cast<float>(Y) + 0.5f;
    float sx_f = a * fx0 + c * fy + e - 0.5f;
    float sy_f = b * fx0 + d * fy + f - 0.5f;
    uint32_t* line = pixels.data() + static_cast<size_t>(Y) * width;
    for (int32_t X = r.x0; X < r.x1; ++X, sx_f += a, sy_f += b) {
      int64_t sx = floor_px(sx_f), sy = floor_px(sy_f);
      if (sx < -1 || sx >= lw || sy < -1 || sy >= lh) continue;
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
      for (int ch = 0; ch < 3; ++ch)
        out |= composite(T[ch], K[ch], channel(line[X], ch), op) << (16 - 8 * ch);
      line[X] = out;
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
