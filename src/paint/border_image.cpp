// Border images: a picture or gradient cut into nine parts by
// border-image-slice and drawn over the border image area (the border box
// grown by border-image-outset) in place of the border styles, its edges
// and middle stretched, repeated, rounded or spaced.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "css/computed_style.h"
#include "paint/device.h"
#include "paint/gradient_image.h"
#include "paint/images.h"
#include "paint/painter.h"
#include "raster/scale.h"

namespace paint {

namespace {

using css::BorderImageSide;

constexpr uint8_t kStretch = 0, kRepeat = 1, kRound = 2, kSpace = 3;

// The picture the parts are cut from: its pixels, and the size its slices
// are measured in (its natural size in CSS px; a gradient's is the area).
// A part drawn at under half the picture's pixels reads a copy halved as
// often as the scale asks (as mipmaps do), made on first use.
struct Source {
  raster::ImagePtr image;
  float w = 0, h = 0;
  std::vector<std::unique_ptr<image::Image>> halved{};

  const image::Image& at_scale(float device_per_pixel) {
    float level = std::floor(std::log2(1 / device_per_pixel));
    if (!(level >= 1)) return *image;
    size_t n = size_t(std::fmin(level, 12.0f));
    if (halved.size() < n) halved.resize(n);
    std::unique_ptr<image::Image>& out = halved[n - 1];
    if (!out) {
      uint32_t w2 = std::max(image->width >> n, 1u), h2 = std::max(image->height >> n, 1u);
      out = std::make_unique<image::Image>(raster::scale_image(*image, w2, h2, {0, 0, w2, h2}));
    }
    return *out;
  }
};

// One side: its slice of the picture (in the picture's CSS px) and its
// width in the area (whole device px).
struct Edge {
  float slice = 0;
  float width = 0;
  bool drawable() const { return slice > 0 && width > 0; }
  float scale() const { return width / slice; }
};

// How one part's tiles lie along one axis: the tile length, where a tile
// starts and the gap after each tile (device px).
struct Tiles {
  float tile = 0, phase = 0, spacing = 0;
};

// A part's tiles along an axis of rule `rule`, over [pos, pos + extent) for
// a tile of `natural` device px before the rule fits it; none when no tile
// fits (space).
std::optional<Tiles> tiles_along(uint8_t rule, float pos, float extent, float natural) {
  switch (rule) {
    case kRound: {
      float count = std::fmax(1.0f, std::round(extent / natural));
      return Tiles{extent / count, pos, 0};
    }
    case kRepeat:
      // Centred: the middle of the run is the middle of a tile.
      return Tiles{natural, pos + (extent - natural) / 2, 0};
    case kSpace: {
      float count = std::floor(extent / natural);
      if (!(count >= 1)) return std::nullopt;
      float gap = (extent - count * natural) / (count + 1);
      return Tiles{natural, pos + gap, gap};
    }
    default: return Tiles{extent, pos, 0};
  }
}

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return !(w > 0) || !(h > 0); }
};

// One of the nine parts: what it takes of the picture (CSS px of the
// picture), where it goes (whole device px of the area), its rule along
// each axis and the device px per CSS px of the picture its tile takes
// before the rule fits it.
struct Part {
  Rect source, dest;
  uint8_t rule_x = kStretch, rule_y = kStretch;
  float scale_x = 1, scale_y = 1;
};

float slice_of(const BorderImageSide& v, float extent) {
  float value = v.kind == BorderImageSide::Percent ? v.value * extent / 100 : v.value;
  return std::clamp(value, 0.0f, extent);
}

// A side's width in device px: a number of border widths, a length, a
// percentage of the area, or auto (the slice's own size).
float width_of(const BorderImageSide& v, float border, float slice, float area, float scale) {
  switch (v.kind) {
    case BorderImageSide::Number: return std::round(v.value * border);
    case BorderImageSide::Auto: return std::round(slice * scale);
    case BorderImageSide::Percent: return std::round(v.value * area / 100);
    default: return std::round(v.value * scale);
  }
}

// The nine parts over `area` (device px, whole), row by row from the top
// left; a part with nothing to draw has an empty destination.
std::array<Part, 9> nine_parts(const css::BorderImage& b, const Source& src, const raster::ClipRect& area,
                               const layout::Sides& border, float scale) {
  const float aw = float(area.x1 - area.x0), ah = float(area.y1 - area.y0);
  std::array<Edge, 4> e;  // top, right, bottom, left
  for (int i = 0; i < 4; ++i) {
    bool vertical = i == 0 || i == 2;
    e[i].slice = slice_of(b.slice[i], vertical ? src.h : src.w);
    e[i].width = std::fmax(0.0f, width_of(b.width[i], border[i] * scale, e[i].slice, vertical ? ah : aw, scale));
  }
  // Opposite widths that pass the area shrink all four by one factor.
  float f = std::fmin(aw / std::fmax(e[1].width + e[3].width, 1.0f), ah / std::fmax(e[0].width + e[2].width, 1.0f));
  if (f < 1) {
    for (Edge& edge : e) edge.width = std::floor(edge.width * f);
  }
  const Edge &top = e[0], &right = e[1], &bottom = e[2], &left = e[3];
  const float x0 = float(area.x0), y0 = float(area.y0);
  const float mid_sw = src.w - left.slice - right.slice, mid_sh = src.h - top.slice - bottom.slice;
  const float mid_dw = aw - left.width - right.width, mid_dh = ah - top.width - bottom.width;
  const float sx[3] = {0, left.slice, src.w - right.slice}, sw[3] = {left.slice, mid_sw, right.slice};
  const float sy[3] = {0, top.slice, src.h - bottom.slice}, sh[3] = {top.slice, mid_sh, bottom.slice};
  const float dx[3] = {x0, x0 + left.width, x0 + aw - right.width}, dw[3] = {left.width, mid_dw, right.width};
  const float dy[3] = {y0, y0 + top.width, y0 + ah - bottom.width}, dh[3] = {top.width, mid_dh, bottom.width};
  const Edge* column_edge[3] = {&left, nullptr, &right};
  const Edge* row_edge[3] = {&top, nullptr, &bottom};
  std::array<Part, 9> parts;
  size_t n = 0;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      Part& part = parts[n++];
      part.source = {sx[col], sy[row], sw[col], sh[row]};
      part.dest = {dx[col], dy[row], dw[col], dh[row]};
      bool drawable = true;
      if (row != 1 && col != 1) {
        drawable = row_edge[row]->drawable() && column_edge[col]->drawable();
      } else if (row != 1) {  // top or bottom edge
        const Edge& edge = *row_edge[row];
        drawable = edge.drawable();
        part.rule_x = b.repeat[0];
        part.scale_x = part.scale_y = drawable ? edge.scale() : 1;
      } else if (col != 1) {  // left or right edge
        const Edge& edge = *column_edge[col];
        drawable = edge.drawable();
        part.rule_y = b.repeat[1];
        part.scale_x = part.scale_y = drawable ? edge.scale() : 1;
      } else {
        // The middle scales as the top (else the bottom) edge across and as
        // the left (else the right) edge down, unless it stretches.
        drawable = b.fill;
        part.rule_x = b.repeat[0], part.rule_y = b.repeat[1];
        part.scale_x = top.drawable() ? top.scale() : bottom.drawable() ? bottom.scale() : scale;
        part.scale_y = left.drawable() ? left.scale() : right.drawable() ? right.scale() : scale;
      }
      if (!drawable || part.source.empty()) part.dest = {};
    }
  }
  return parts;
}

// Premultiplied bilinear sample at picture pixel (u, v), the pixel centres
// at half-integers, clamped to the columns [c0, c1] and rows [r0, r1].
uint32_t sample(const image::Image& img, float u, float v, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  float fu = std::clamp(u - 0.5f, float(c0), float(c1)), fv = std::clamp(v - 0.5f, float(r0), float(r1));
  int32_t x = int32_t(fu), y = int32_t(fv);
  int32_t x2 = std::min(x + 1, c1), y2 = std::min(y + 1, r1);
  uint32_t wx = uint32_t((fu - float(x)) * 256), wy = uint32_t((fv - float(y)) * 256);
  const uint32_t* row0 = img.pixels.data() + size_t(y) * img.width;
  const uint32_t* row1 = img.pixels.data() + size_t(y2) * img.width;
  uint32_t p[4] = {row0[x], row0[x2], row1[x], row1[x2]};
  uint32_t w[4] = {(256 - wx) * (256 - wy), wx * (256 - wy), (256 - wx) * wy, wx * wy};
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += (p[k] >> shift & 0xff) * w[k];
    out |= ((sum + 32768) >> 16) << shift;
  }
  return out;
}

// Where a device pixel centre `c` falls in a run of tiles: the fraction of
// its tile, or none in a gap.
std::optional<float> within_tile(const Tiles& t, float c) {
  float period = t.tile + t.spacing;
  float along = c - t.phase;
  float k = std::floor(along / period);
  float in = along - k * period;
  if (in >= t.tile) return std::nullopt;
  return in / t.tile;
}

// Draws one part into `out`, whose top left is device pixel (ox, oy).
void draw_part(const Part& part, Source& src, image::Image& out, int32_t ox, int32_t oy) {
  if (part.dest.empty()) return;
  std::optional<Tiles> tx = tiles_along(part.rule_x, part.dest.x, part.dest.w, part.source.w * part.scale_x);
  std::optional<Tiles> ty = tiles_along(part.rule_y, part.dest.y, part.dest.h, part.source.h * part.scale_y);
  if (!tx || !ty || !(tx->tile > 0) || !(ty->tile > 0)) return;
  // Device px per picture pixel, the smaller of the two axes.
  const float per_pixel = std::fmin(tx->tile / (part.source.w * float(src.image->width) / src.w),
                                    ty->tile / (part.source.h * float(src.image->height) / src.h));
  const image::Image& img = src.at_scale(per_pixel);
  const float kx = float(img.width) / src.w, ky = float(img.height) / src.h;
  // The picture pixels the part may read: those its source rectangle touches.
  const float px0 = part.source.x * kx, px1 = (part.source.x + part.source.w) * kx;
  const float py0 = part.source.y * ky, py1 = (part.source.y + part.source.h) * ky;
  auto last = [](float v, uint32_t size) { return std::clamp(int32_t(std::ceil(v)) - 1, 0, int32_t(size) - 1); };
  const int32_t c0 = std::clamp(int32_t(px0), 0, int32_t(img.width) - 1), c1 = std::max(c0, last(px1, img.width));
  const int32_t r0 = std::clamp(int32_t(py0), 0, int32_t(img.height) - 1), r1 = std::max(r0, last(py1, img.height));
  const int32_t x_from = std::max(int32_t(part.dest.x), ox), x_to = std::min(int32_t(part.dest.x + part.dest.w), ox + int32_t(out.width));
  const int32_t y_from = std::max(int32_t(part.dest.y), oy), y_to = std::min(int32_t(part.dest.y + part.dest.h), oy + int32_t(out.height));
  for (int32_t y = y_from; y < y_to; ++y) {
    std::optional<float> fy = within_tile(*ty, float(y) + 0.5f);
    if (!fy) continue;
    float v = py0 + *fy * (py1 - py0);
    uint32_t* row = out.pixels.data() + size_t(y - oy) * out.width;
    for (int32_t x = x_from; x < x_to; ++x) {
      std::optional<float> fx = within_tile(*tx, float(x) + 0.5f);
      if (!fx) continue;
      row[x - ox] = sample(img, px0 + *fx * (px1 - px0), v, c0, c1, r0, r1);
    }
  }
}

// The gradient drawn over a picture of w x h device px. The rasteriser
// blends over opaque pixels, so it is drawn over black and over white:
// their difference gives the alpha, the black one the premultiplied colour.
raster::ImagePtr gradient_picture(const css::Gradient& g, uint32_t w, uint32_t h, float scale) {
  ResolvedGradient r = resolve_gradient(g, 0, 0, float(w), float(h), scale);
  auto stops = raster_stops(r.stops(), 1.0f);
  raster::Surface black(w, h), white(w, h);
  std::fill(black.pixels.begin(), black.pixels.end(), 0xFF000000u);
  std::fill(white.pixels.begin(), white.pixels.end(), 0xFFFFFFFFu);
  for (raster::Surface* s : {&black, &white}) s->fill_gradient(0, 0, float(w), float(h), r.geometry, g.repeating, stops, {});
  auto out = std::make_shared<image::Image>();
  out->width = w, out->height = h;
  out->pixels.resize(size_t(w) * h);
  for (size_t i = 0; i < out->pixels.size(); ++i) {
    uint32_t b = black.pixels[i], wh = white.pixels[i];
    uint32_t alpha = 255 - std::min(255u, (wh >> 8 & 0xff) - (b >> 8 & 0xff));
    out->pixels[i] = alpha << 24 | (b & 0xFFFFFF);
  }
  return out;
}

constexpr uint32_t kMaxGradientSide = 2048;

// The source of the style's border image over an area of aw x ah device
// px; none while its picture is loading or when it failed.
std::optional<Source> border_source(Painter& p, const css::BorderImage& b, uint32_t aw, uint32_t ah) {
  if (b.gradient) {
    // A large area's gradient is drawn at fewer pixels, its sides at most
    // kMaxGradientSide, and sampled up.
    float k = std::fmin(1.0f, float(kMaxGradientSide) / float(std::max(aw, ah)));
    uint32_t gw = std::max(1u, uint32_t(std::ceil(float(aw) * k))), gh = std::max(1u, uint32_t(std::ceil(float(ah) * k)));
    return Source{gradient_picture(*b.gradient, gw, gh, p.scale * k), float(aw) / p.scale, float(ah) / p.scale};
  }
  if (!b.source) return std::nullopt;
  auto it = p.images.find(*b.source);
  if (it == p.images.end() || !it->second || !it->second->width || !it->second->height) return std::nullopt;
  const raster::ImagePtr& img = it->second;
  auto [w, h] = p.image_size(p.image_sizes, *b.source, img->width, img->height);
  // A picture without a natural side takes the area's; one with only a
  // ratio is the largest of that ratio inside the area.
  const float area_w = float(aw) / p.scale, area_h = float(ah) / p.scale;
  auto known = p.image_sizes.find(*b.source);
  if (known != p.image_sizes.end() && known->second.first == 0 && known->second.second != 0) {
    float ratio = float(known->second.second) / 65536;  // height / width
    w = std::fmin(area_w, area_h / ratio), h = w * ratio;
  }
  if (known != p.image_sizes.end() && known->second.first == layout::kNoNaturalSide) w = area_w;
  if (known != p.image_sizes.end() && known->second.second == layout::kNoNaturalSide) h = area_h;
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  uint32_t dw = uint32_t(std::clamp(std::ceil(w * p.scale), 1.0f, 8000.0f));
  uint32_t dh = uint32_t(std::clamp(std::ceil(h * p.scale), 1.0f, 8000.0f));
  if (raster::ImagePtr vectors = svg_image_at(p, *b.source, w, h, dw, dh)) return Source{vectors, w, h};
  return Source{img, w, h};
}

// The outset of one side in CSS px.
float outset_of(const BorderImageSide& v, float border) {
  return std::fmax(0.0f, v.kind == BorderImageSide::Number ? v.value * border : v.value);
}

}  // namespace

bool has_border_image(const css::ComputedStyle& s) {
  return s.border_image && (s.border_image->source || s.border_image->gradient);
}

float border_image_outset(const css::ComputedStyle& s) {
  if (!has_border_image(s)) return 0;
  float out = 0;
  for (int i = 0; i < 4; ++i) out = std::fmax(out, outset_of(s.border_image->outset[i], s.border_width[i]));
  return out;
}

bool Painter::paint_border_image(const LayoutBox& box, bool fixed, float opacity) {
  return paint_border_image(*box.style, box.border_box(), box.border, fixed, opacity);
}

bool Painter::paint_border_image(const css::ComputedStyle& s, const layout::Rect& r, const layout::Sides& border,
                                 bool fixed, float opacity) {
  if (!has_border_image(s)) return false;
  const css::BorderImage& b = *s.border_image;
  const float top = outset_of(b.outset[0], border[0]), right = outset_of(b.outset[1], border[1]);
  const float bottom = outset_of(b.outset[2], border[2]), left = outset_of(b.outset[3], border[3]);
  raster::ClipRect area = rounded_rect(device_rect({r.x - left, r.y - top, r.w + left + right, r.h + top + bottom}, fixed));
  // Only the part of the area inside the clip is drawn; the border lies
  // inside the area, so nothing of either shows when none of it does.
  raster::ClipRect seen = raster::intersect(area, surface->usable_clip());
  if (seen.empty()) return true;
  // Areas past a side of 2^24 device px are left to the border styles.
  const int64_t aw = int64_t(area.x1) - area.x0, ah = int64_t(area.y1) - area.y0;
  if (aw > (int64_t{1} << 24) || ah > (int64_t{1} << 24)) return false;
  std::optional<Source> src = border_source(*this, b, uint32_t(aw), uint32_t(ah));
  if (!src) return false;
  auto out = std::make_shared<image::Image>();
  out->width = uint32_t(seen.x1 - seen.x0), out->height = uint32_t(seen.y1 - seen.y0);
  out->pixels.assign(size_t(out->width) * out->height, 0);
  for (const Part& part : nine_parts(b, *src, area, border, scale)) draw_part(part, *src, *out, seen.x0, seen.y0);
  surface->draw_image(out, seen.x0, seen.y0, opacity);
  return true;
}

}  // namespace paint
