// Blend arithmetic and rounding helpers shared by the rasteriser's sources.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/num.h"
#include "raster/surface.h"

namespace raster::detail {

// An 8-bit alpha or weight expanded to 0..256.
constexpr uint32_t expand(uint32_t w) { return w + (w >> 7); }

// (S * a + D * (256 - a)) >> 8 per channel, two channels at a time.
constexpr uint32_t solid_blend(uint32_t dst, uint32_t rgb, uint32_t a) {
  uint32_t inv = 256 - a;
  uint32_t rb = ((rgb & 0x00FF00FF) * a + (dst & 0x00FF00FF) * inv) >> 8 & 0x00FF00FF;
  uint32_t g = ((rgb & 0x0000FF00) * a + (dst & 0x0000FF00) * inv) >> 8 & 0x0000FF00;
  return rb | g;
}

// `dst` moved towards `src` by alpha a (0..255), per channel
// (S * a + D * (255 - a)) / 255 rounded to nearest: 255 gives `src`, 0 gives
// `dst`. Two channels at a time, each sum below 2^16; the top bytes are
// dropped.
constexpr uint32_t mix(uint32_t dst, uint32_t src, uint32_t a) {
  uint32_t inv = 255 - a;
  uint32_t rb = (src & 0x00FF00FF) * a + (dst & 0x00FF00FF) * inv + 0x00800080;
  rb = (rb + (rb >> 8 & 0x00FF00FF)) >> 8 & 0x00FF00FF;
  uint32_t g = (src & 0x0000FF00) * a + (dst & 0x0000FF00) * inv + 0x00008000;
  g = (g + (g >> 8 & 0x0000FF00)) >> 8 & 0x0000FF00;
  return rb | g;
}

// Premultiplied pixel `p` over `dst` at opacity o (0..256). A channel sum
// above 255 (only possible for a source that is not properly premultiplied)
// is limited to 255 so it never spills into its neighbour.
constexpr uint32_t premultiplied_blend(uint32_t dst, uint32_t p, uint32_t o) {
  uint32_t m = o * (p >> 24);
  if ((m >> 8) == 0) return dst;
  uint32_t inv = 256 - (m >> 8) - (m >> 15);
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t v = (((p >> shift & 0xFF) * o) >> 8) + (((dst >> shift & 0xFF) * inv) >> 8);
    out |= (v > 255 ? 255 : v) << shift;
  }
  return out;
}

// Float to device pixel: nearest (halves away from zero), floor, ceil.
inline int32_t nearest(float v) { return base::saturating_cast<int32_t>(std::round(v)); }
inline int32_t floor_px(float v) { return base::saturating_cast<int32_t>(std::floor(v)); }
inline int32_t ceil_px(float v) { return base::saturating_cast<int32_t>(std::ceil(v)); }

// Integer part of coverage x alpha, negative as 0.
inline uint32_t coverage_weight(float coverage, uint32_t alpha) {
  int32_t w = base::saturating_cast<int32_t>(coverage * static_cast<float>(alpha));
  return w < 0 ? 0 : static_cast<uint32_t>(w);
}

// Radius clamp: each radius limited to 0..half the shorter side.
inline Radii clamp_radii(const Radii& r, float w, float h) {
  float half = std::fmax(std::fmin(w, h) * 0.5f, 0.0f);
  Radii out;
  for (int i = 0; i < 4; ++i) out[i] = std::fmin(std::fmax(r[i], 0.0f), half);
  return out;
}

inline ClipRect float_bounds(float x, float y, float w, float h) {
  return {floor_px(x), floor_px(y), ceil_px(x + w), ceil_px(y + h)};
}

// Records, in place of drawing, an image of what `draw(surface, dx, dy)`
// paints inside `bounds` (the drawing is translated by (dx, dy)).
template <typename Draw>
void capture(Surface& s, ClipRect bounds, Draw&& draw) {
  ClipRect b = intersect(bounds, s.usable_clip());
  if (b.empty()) return;
  uint64_t w = static_cast<uint64_t>(int64_t{b.x1} - b.x0);
  uint64_t h = static_cast<uint64_t>(int64_t{b.y1} - b.y0);
  if (w * h > 0x4000000) return;
  LayerPair pair(w, h);
  draw(pair.black, -b.x0, -b.y0);
  draw(pair.white, -b.x0, -b.y0);
  auto img = pair.to_image();
  if (!img) return;
  s.recorder->push_back(
      {s.clip, DrawImage{SharedImage{std::make_shared<const image::Image>(std::move(*img))},
                         static_cast<float>(b.x0), static_cast<float>(b.y0),
                         static_cast<float>(w), static_cast<float>(h), 1.0f}});
}

}  // namespace raster::detail
