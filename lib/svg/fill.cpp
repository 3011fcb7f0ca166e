#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "svg/clip_mask.h"
#include "svg/raster.h"
#include "svg/scan.h"

namespace svg::raster {

namespace {

// x·a/255 rounded to nearest for each byte of x, two bytes at a time.
inline uint32_t scale_pair(uint32_t pair, uint32_t a) {
  uint32_t t = pair * a;
  return ((t + ((t + 0x00800080u) >> 8 & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
}

inline uint32_t scale(uint32_t c, uint32_t a) {
  return scale_pair(c & 0x00FF00FFu, a) | scale_pair(c >> 8 & 0x00FF00FFu, a) << 8;
}

inline uint32_t over(uint32_t s, uint32_t d) {
  uint32_t sa = s >> 24;
  return sa == 255 ? s : s + scale(d, 255 - sa);
}

inline uint32_t alpha_of(float v) {
  int32_t a = base::saturating_cast<int32_t>(std::fmin(v, 1.0f) * 255.0f + 0.5f);
  return uint32_t(std::clamp(a, 0, 255));
}

// Paints colour s at coverage alpha a (1…255) over d.
inline uint32_t paint_pixel(uint32_t s, uint32_t a, uint32_t d) {
  if (a < 255) s = scale(s, a);
  return over(s, d);
}

float spread_t(float t, Paint::Spread spread) {
  switch (spread) {
    case Paint::Repeat:
      return t - std::floor(t);
    case Paint::Reflect: {
      float r = std::fmod(t, 2.0f);
      if (r < 0) r += 2;
      return r > 1 ? 2 - r : r;
    }
    default:
      return std::fmin(std::fmax(t, 0.0f), 1.0f);
  }
}

float radial_t(const Paint& p, float px, float py) {
  const float* m = p.m;
  float x = m[0] * px + m[2] * py + m[4], y = m[1] * px + m[3] * py + m[5];
  // t such that p lies on the circle of radius t·r about f + t·(c − f).
  float cfx = p.center.x - p.focal.x, cfy = p.center.y - p.focal.y;
  float pfx = x - p.focal.x, pfy = y - p.focal.y;
  float a = cfx * cfx + cfy * cfy - p.r * p.r;
  float b = pfx * cfx + pfy * cfy;
  float c = pfx * pfx + pfy * pfy;
  if (std::fabs(a) >= 1e-9f) return (b - std::sqrt(std::fmax(0.0f, b * b - a * c))) / a;
  return std::fabs(b) > 1e-12f ? c / (2 * b) : 0.0f;
}

// The image's colour at device point (px, py): the four pixels around its
// place in the image blended by their distance, rows and columns past the
// edges repeating the edge ones.
uint32_t image_at(const Paint& p, float px, float py) {
  if (p.image_w == 0 || p.image_h == 0 || p.image.size() < size_t{p.image_w} * p.image_h) return 0;
  const float* m = p.m;
  float ix = m[0] * px + m[2] * py + m[4] - 0.5f, iy = m[1] * px + m[3] * py + m[5] - 0.5f;
  if (!std::isfinite(ix) || !std::isfinite(iy)) return 0;
  ix = std::clamp(ix, 0.0f, float(p.image_w - 1)), iy = std::clamp(iy, 0.0f, float(p.image_h - 1));
  uint32_t x0 = uint32_t(ix), y0 = uint32_t(iy);
  uint32_t x1 = std::min(x0 + 1, p.image_w - 1), y1 = std::min(y0 + 1, p.image_h - 1);
  uint32_t fx = uint32_t((ix - float(x0)) * 256.0f), fy = uint32_t((iy - float(y0)) * 256.0f);
  auto at = [&](uint32_t x, uint32_t y) { return p.image[size_t{y} * p.image_w + x]; };
  // Two bytes at a time: each channel of c0 and c1 mixed by f of 256.
  auto mix = [](uint32_t c0, uint32_t c1, uint32_t f) {
    uint32_t lo = ((c0 & 0x00FF00FFu) * (256 - f) + (c1 & 0x00FF00FFu) * f) >> 8 & 0x00FF00FFu;
    uint32_t hi = ((c0 >> 8 & 0x00FF00FFu) * (256 - f) + (c1 >> 8 & 0x00FF00FFu) * f) >> 8 & 0x00FF00FFu;
    return lo | hi << 8;
  };
  uint32_t c = mix(mix(at(x0, y0), at(x1, y0), fx), mix(at(x0, y1), at(x1, y1), fx), fy);
  return p.image_alpha >= 256 ? c : scale(c, std::min<uint32_t>(p.image_alpha, 255));
}

// The paint's colour at the centre of device pixel (x, y).
uint32_t color_at(const Paint& p, uint32_t x, uint32_t y) {
  if (p.kind == Paint::Image) return image_at(p, float(x) + 0.5f, float(y) + 0.5f);
  if (p.kind == Paint::Solid || p.table.size() < 256) return p.kind == Paint::Solid ? p.color : 0;
  float px = float(x) + 0.5f, py = float(y) + 0.5f;
  float t = p.kind == Paint::Linear ? p.lin_a * px + p.lin_b * py + p.lin_c : radial_t(p, px, py);
  int32_t i = base::saturating_cast<int32_t>(spread_t(t, p.spread) * 255.0f + 0.5f);
  return p.table[size_t(std::clamp(i, 0, 255))];
}

struct Target {
  uint32_t* pixels;
  uint32_t width;
  const detail::Area& area;
  // The columns painted, relative to the area's origin (the rows are the
  // area's kept rows).
  uint32_t k0 = 0, k1 = UINT32_MAX;
  uint32_t* row_ptr(uint32_t i) const { return pixels + size_t{area.oy + i} * width + area.ox; }
  // Narrows columns [c0, c1) to what is painted; false for none.
  bool keep(uint32_t, uint32_t& c0, uint32_t& c1) const {
    c0 = std::max(c0, k0), c1 = std::min(c1, k1);
    return c0 < c1;
  }
};

// Solid colour without a mask: constant spans are stored or blended in bulk.
void fill_solid(Rasterizer& r, const Target& t, bool evenodd, uint32_t color) {
  detail::integrate(
      r, t.area, evenodd,
      [&](uint32_t i, uint32_t c0, uint32_t c1, float cov) {
        uint32_t a = alpha_of(cov);
        if (a == 0 || !t.keep(i, c0, c1)) return;
        uint32_t* px = t.row_ptr(i);
        uint32_t s = a < 255 ? scale(color, a) : color;
        if (s >> 24 == 255) {
          std::fill(px + c0, px + c1, s);
        } else {
          uint32_t inv = 255 - (s >> 24);
          for (uint32_t k = c0; k < c1; ++k) px[k] = s + scale(px[k], inv);
        }
      },
      [&](uint32_t i, uint32_t c0, uint32_t c1, const float* cov) {
        if (!t.keep(i, c0, c1)) return;
        uint32_t* px = t.row_ptr(i);
        for (uint32_t k = c0; k < c1; ++k)
          if (uint32_t a = alpha_of(cov[k])) px[k] = paint_pixel(color, a, px[k]);
      });
}

// Gradients or a clip mask: every pixel is painted on its own.
void fill_general(Rasterizer& r, const Target& t, bool evenodd, const Paint& paint,
                  const ClipMask* clip) {
  const detail::Area& a = t.area;
  auto pixel = [&](uint32_t i, uint32_t k, float cov) {
    uint32_t x = a.ox + k, y = a.oy + i;
    if (clip) cov *= clip->coverage[size_t{y} * t.width + x];
    uint32_t al = alpha_of(cov);
    if (al == 0) return;
    uint32_t* px = t.row_ptr(i) + k;
    *px = paint_pixel(color_at(paint, x, y), al, *px);
  };
  detail::integrate(
      r, a, evenodd,
      [&](uint32_t i, uint32_t c0, uint32_t c1, float cov) {
        if (!t.keep(i, c0, c1)) return;
        for (uint32_t k = c0; k < c1; ++k) pixel(i, k, cov);
      },
      [&](uint32_t i, uint32_t c0, uint32_t c1, const float* cov) {
        if (!t.keep(i, c0, c1)) return;
        for (uint32_t k = c0; k < c1; ++k) pixel(i, k, cov[k]);
      });
}

}  // namespace

void fill(Rasterizer& r, std::span<uint32_t> pixels, uint32_t width, uint32_t height,
          const EdgeList& edges, uint8_t rule, const Paint& paint, const ClipMask* clip,
          ClipRect rect, const ClipRect* paint_only) {
  ClipRect box{std::min(width, rect.x0), std::min(height, rect.y0), std::min(width, rect.x1),
               std::min(height, rect.y1)};
  if (box.x0 >= box.x1 || box.y0 >= box.y1 || pixels.size() < size_t{width} * height) return;
  if (clip) {
    if (!clip->bounds || clip->width != width || clip->coverage.size() < size_t{width} * height)
      return;
    box = {std::max(box.x0, clip->bounds->x0), std::max(box.y0, clip->bounds->y0),
           std::min(box.x1, clip->bounds->x1), std::min(box.y1, clip->bounds->y1)};
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
  }
  if (paint_only && !edges.edges.empty()) {
    // Nothing outside the box of the edges' pixels is painted.
    const Box& b = edges.bounds;
    if (!(std::floor(b.min_x) < double(paint_only->x1) && std::ceil(b.max_x) > double(paint_only->x0) &&
          std::floor(b.min_y) < double(paint_only->y1) && std::ceil(b.max_y) > double(paint_only->y0)))
      return;
  }
  detail::Area area;
  if (!detail::accumulate(r, edges, box, area, paint_only)) return;
  Target t{pixels.data(), width, area};
  if (paint_only) {
    auto local = [](uint32_t v, uint32_t origin) { return v > origin ? v - origin : 0; };
    t.k0 = local(paint_only->x0, area.ox), t.k1 = local(paint_only->x1, area.ox);
  }
  bool evenodd = rule != nonzero;
  if (paint.kind == Paint::Solid && !clip)
    fill_solid(r, t, evenodd, paint.color);
  else
    fill_general(r, t, evenodd, paint, clip);
}

uint32_t premultiply(uint32_t straight, float opacity) {
  float o = std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  uint32_t a = std::min<uint32_t>(
      base::saturating_cast<uint32_t>(o * float(straight >> 24) + 0.5f), 255);
  auto ch = [&](int shift) { return ((straight >> shift & 0xFF) * a + 127) / 255 << shift; };
  return a << 24 | ch(16) | ch(8) | ch(0);
}

}  // namespace svg::raster
