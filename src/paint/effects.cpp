// Boxes with filter functions (blurs, colour matrices, drop shadows) or a
// blend mode: painted into a black/white layer pair, the group's premultiplied
// pixels filtered and composited back over what lies under them.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/num.h"
#include "css/computed_style.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "paint/painter.h"
#include "raster/blur.h"
#include "raster/effects.h"

namespace paint {

namespace {

constexpr float kDegToRad = 0.017453292f;

// The matrices of the colour functions, as the filter effects define them
// on straight sRGB colours.
raster::ColourMatrix colour_matrix(const css::ComputedFilter& f) {
  raster::ColourMatrix m;
  const float v = f.amount, a = 1 - std::min(v, 1.0f);
  switch (f.kind) {
    case css::FilterKind::Grayscale:
      m.rgb = {0.2126f + 0.7874f * a, 0.7152f - 0.7152f * a, 0.0722f - 0.0722f * a, 0,
               0.2126f - 0.2126f * a, 0.7152f + 0.2848f * a, 0.0722f - 0.0722f * a, 0,
               0.2126f - 0.2126f * a, 0.7152f - 0.7152f * a, 0.0722f + 0.9278f * a, 0};
      break;
    case css::FilterKind::Sepia:
      m.rgb = {0.393f + 0.607f * a, 0.769f - 0.769f * a, 0.189f - 0.189f * a, 0,
               0.349f - 0.349f * a, 0.686f + 0.314f * a, 0.168f - 0.168f * a, 0,
               0.272f - 0.272f * a, 0.534f - 0.534f * a, 0.131f + 0.869f * a, 0};
      break;
    case css::FilterKind::Saturate:
      m.rgb = {0.213f + 0.787f * v, 0.715f - 0.715f * v, 0.072f - 0.072f * v, 0,
               0.213f - 0.213f * v, 0.715f + 0.285f * v, 0.072f - 0.072f * v, 0,
               0.213f - 0.213f * v, 0.715f - 0.715f * v, 0.072f + 0.928f * v, 0};
      break;
    case css::FilterKind::HueRotate: {
      const float c = std::cos(v * kDegToRad), s = std::sin(v * kDegToRad);
      m.rgb = {0.213f + 0.787f * c - 0.213f * s, 0.715f - 0.715f * c - 0.715f * s, 0.072f - 0.072f * c + 0.928f * s, 0,
               0.213f - 0.213f * c + 0.143f * s, 0.715f + 0.285f * c + 0.140f * s, 0.072f - 0.072f * c - 0.283f * s, 0,
               0.213f - 0.213f * c - 0.787f * s, 0.715f - 0.715f * c + 0.715f * s, 0.072f + 0.928f * c + 0.072f * s, 0};
      break;
    }
    case css::FilterKind::Invert: {
      const float k = std::min(v, 1.0f);
      m.rgb = {1 - 2 * k, 0, 0, k, 0, 1 - 2 * k, 0, k, 0, 0, 1 - 2 * k, k};
      break;
    }
    case css::FilterKind::Brightness: m.rgb = {v, 0, 0, 0, 0, v, 0, 0, 0, 0, v, 0}; break;
    case css::FilterKind::Contrast: {
      const float o = 0.5f - 0.5f * v;
      m.rgb = {v, 0, 0, o, 0, v, 0, o, 0, 0, v, o};
      break;
    }
    case css::FilterKind::Opacity: m.alpha = std::min(v, 1.0f); break;
    default: break;
  }
  return m;
}

uint32_t argb(const css::Color& c) {
  return uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

}  // namespace

bool has_effects(const LayoutBox& box) {
  if (box.anonymous) return false;
  const css::ComputedStyle& s = *box.style;
  if (s.mix_blend_mode != 0) return true;
  return s.filters && std::any_of(s.filters->begin(), s.filters->end(), [](const css::ComputedFilter& f) {
           return f.kind != css::FilterKind::Blur || f.radius > 0;
         });
}

// Each function works on what the one before drew: the reaches add up.
std::array<float, 4> effects_reach(const css::ComputedStyle& s) {
  std::array<float, 4> r{};
  if (!s.filters) return r;
  for (const css::ComputedFilter& f : *s.filters) {
    const float blur = 3 * f.radius;
    if (f.kind == css::FilterKind::Blur) {
      for (float& side : r) side += blur;
      continue;
    }
    if (f.kind != css::FilterKind::DropShadow) continue;
    r[0] += std::fmax(blur - f.dy, 0.0f);
    r[1] += std::fmax(blur + f.dx, 0.0f);
    r[2] += std::fmax(blur + f.dy, 0.0f);
    r[3] += std::fmax(blur - f.dx, 0.0f);
  }
  return r;
}

float effects_outset(const css::ComputedStyle& s) {
  std::array<float, 4> r = effects_reach(s);
  return std::fmax(std::fmax(r[0], r[1]), std::fmax(r[2], r[3]));
}

void Painter::draw_blended_group(const image::Image& img, int32_t x, int32_t y, uint8_t mode, float opacity) {
  if (mode == 0 || !backdrop || backdrop->surface != surface) {
    // Over the page (opaque), or normally within a layer that is no group of its own.
    return raster::draw_blended(*surface, img, x, y, backdrop ? 0 : mode, opacity);
  }
  BlendBackdrop& b = *backdrop;
  const size_t k = b.next++;
  const raster::ClipRect r = raster::blended_pixels(*surface, img, x, y);
  if (b.pass == 0) {
    b.under.push_back(raster::copy_pixels(*surface, r));
  } else if (b.pass == 1) {
    if (k < b.under.size()) b.alpha.push_back(raster::pair_alpha(b.under[k], *surface, r));
  } else if (k < b.alpha.size()) {
    return raster::draw_blended_in_group(*surface, img, x, y, mode, opacity, b.alpha[k]);
  }
  raster::draw_blended(*surface, img, x, y, 0, opacity);
}

void Painter::paint_effects(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box) {
  const css::ComputedStyle& s = *box.style;
  const float own = groups_opacity(box) && grouped != &box ? s.opacity : 1.0f;
  if (!(opacity * own > 0.003f)) return;
  // The layer holds what the box paints where it can be seen, and what
  // casts a shadow or blurs there from outside the clip.
  const std::array<float, 4> reach = effects_reach(s);
  auto grow = [&](raster::ClipRect r, bool out) {
    auto side = [&](float v) { return base::saturating_cast<int32_t>(std::ceil(v * scale) + 1); };
    auto add = [](int32_t a, int32_t b) {
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
    };
    // Growing the clip by the reach on the far side finds the casters.
    const int32_t t = side(reach[out ? 0 : 2]), rt = side(reach[out ? 1 : 3]), b = side(reach[out ? 2 : 0]),
                  l = side(reach[out ? 3 : 1]);
    return raster::ClipRect{add(r.x0, -l), add(r.y0, -t), add(r.x1, rt), add(r.y1, b)};
  };
  raster::ClipRect rect = grow(surface->usable_clip(), false);
  if (!cull || !cull->uncullable.contains(&box)) {
    layout::Rect d = device_rect(painted_area(box), fixed_flag(fixed, s));
    float r = (cull ? cull->reach : 0) * scale + 1;
    if (!std::isnan(d.w)) {
      raster::ClipRect area{round_px(std::floor(d.x - r)), round_px(std::floor(d.y - r)),
                            round_px(std::ceil(d.x + d.w + r)), round_px(std::ceil(d.y + d.h + r))};
      rect = raster::intersect(rect, area);
    }
  }
  // What lies past the surface's edges may spread into it: the layer reaches
  // that far, though no further than the surface is wide or tall.
  const raster::ClipRect b = surface->bounds();
  const int32_t most = std::max(b.x1 - b.x0, b.y1 - b.y0);
  const raster::ClipRect room = grow(b, false);
  rect = raster::intersect(rect, {std::max(room.x0, b.x0 - most), std::max(room.y0, b.y0 - most),
                                  std::min(room.x1, b.x1 + most), std::min(room.y1, b.y1 + most)});
  const size_t w = static_cast<size_t>(int64_t{rect.x1} - rect.x0), h = static_cast<size_t>(int64_t{rect.y1} - rect.y0);
  // On a recording (a printed sheet) too the group is painted into pixels,
  // at the recording's scale, and recorded as a picture.
  std::optional<raster::LayerPair> pair = !rect.empty() && layer_depth < kMaxLayerDepth
                                              ? raster::LayerPair::make(w, h, layer_budget)
                                              : std::nullopt;
  const LayoutBox* saved_effected = std::exchange(effected, &box);
  if (!pair) {
    // Past the bounds for layers: the box paints without its effects.
    if (!rect.empty()) paint_untransformed(box, fixed, opacity, canvas_box);
    effected = saved_effected;
    return;
  }
  ++layer_depth;
  auto paint_pass = [&](raster::Surface& layer) {
    with_layer(layer, rect.x0, rect.y0, &box, true, [&] { paint_untransformed(box, fixed, 1.0f, canvas_box); });
  };
  if (cull && !cull->blend_groups.empty() && cull->blend_groups.contains(&box)) {
    BlendBackdrop group;
    BlendBackdrop* saved_backdrop = std::exchange(backdrop, &group);
    for (uint8_t pass : {0, 1}) {
      raster::Surface& layer = pass == 0 ? pair->black : pair->white;
      group = {&layer, pass, std::move(group.under), std::move(group.alpha), 0};
      paint_pass(layer);
    }
    if (!group.under.empty()) {
      // The drawing's transparency, white less black, goes on top of the
      // blended drawing over black; past what the passes drew both layers
      // stay as they started.
      raster::Surface blended(w, h);
      group = {&blended, 2, std::move(group.under), std::move(group.alpha), 0};
      paint_pass(blended);
      const raster::ClipRect d = pair->drawn_bounds();
      for (int32_t y = d.y0; y < d.y1; ++y) {
        for (size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(d.x0), end = i + static_cast<size_t>(d.x1 - d.x0);
             i < end; ++i) {
          const uint32_t b = pair->black.pixels[i], wp = pair->white.pixels[i], c = blended.pixels[i];
          uint32_t white = 0;
          for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t bc = b >> shift & 0xFF, wc = wp >> shift & 0xFF;
            white |= std::min<uint32_t>((c >> shift & 0xFF) + (wc > bc ? wc - bc : 0), 255) << shift;
          }
          pair->black.pixels[i] = c;
          pair->white.pixels[i] = white;
        }
      }
    }
    backdrop = saved_backdrop;
  } else {
    for (raster::Surface* layer : {&pair->black, &pair->white}) paint_pass(*layer);
  }
  --layer_depth;
  effected = saved_effected;
  // Only the pixels the box touched, and the room its blurs and shadows take, are filtered and drawn.
  raster::ClipRect drawn = pair->drawn_bounds();
  if (drawn.empty()) return;
  drawn = raster::intersect(grow(drawn, true), pair->black.bounds());
  std::optional<image::Image> img = pair->to_image(drawn);
  if (!img) return;
  if (s.filters) {
    for (const css::ComputedFilter& f : *s.filters) {
      if (f.kind == css::FilterKind::Blur) {
        raster::blur_image(*img, f.radius * scale);
      } else if (f.kind == css::FilterKind::DropShadow) {
        raster::apply_drop_shadow(*img, static_cast<int32_t>(std::lround(f.dx * scale)),
                                  static_cast<int32_t>(std::lround(f.dy * scale)), f.radius * scale, argb(f.color));
      } else {
        raster::apply_colour_matrix(*img, colour_matrix(f));
      }
    }
  }
  // A transformed box blends where its layer is drawn, turned; on a
  // recording its commands are kept turned, and the picture with its mode.
  const uint8_t mode = needs_transform(s) && !surface->recorder ? 0 : s.mix_blend_mode;
  draw_blended_group(*img, rect.x0 + drawn.x0, rect.y0 + drawn.y0, mode, opacity * own);
}

}  // namespace paint
