/*
 * Turns a computed gradient into device geometry and raster stops, and fills background tiles with
 * it. paint_gradient_layer sizes and places one tile in CSS px, maps it to the device, then has
 * resolve_gradient work out the shape and raster_stops the colours. Rectangles come in as device
 * pixels, but lengths in the style resolve against CSS px, hence the divisions and multiplications
 * by `scale`.
 */
#include "paint/gradient_image.h"

#include <cmath>

#include "base/num.h"
#include "paint/device.h"
#include "paint/painter.h"

namespace paint {

namespace {

// One radius of an explicit size: a missing or auto value is half the extent.
float explicit_radius(const css::Gradient& g, size_t index, float extent, float scale) {
  if (index >= g.radii.size() || g.radii[index].kind == css::LengthPercentage::Auto) {
    return extent * 0.5f * scale;
  }
  return g.radii[index].resolve(extent) * scale;
}

// Radii (rx, ry) of a radial gradient whose centre is (cx, cy) relative to a
// device rectangle of size W x H.
std::pair<float, float> radial_radii(const css::Gradient& g, float cx, float cy, float W, float H,
                                     float scale) {
  // Absolute distances keep the radii positive when the centre lies outside the rectangle: cx =
  // -10 with W = 100 gives 10 and 110.
  float dx1 = std::fabs(cx), dx2 = std::fabs(W - cx);
  float dy1 = std::fabs(cy), dy2 = std::fabs(H - cy);
  float near_x = std::fmin(dx1, dx2), near_y = std::fmin(dy1, dy2);
  float far_x = std::fmax(dx1, dx2), far_y = std::fmax(dy1, dy2);
  switch (g.size_keyword) {
    case css::Gradient::ClosestSide:
      if (g.circle) return {std::fmin(near_x, near_y), std::fmin(near_x, near_y)};
      return {near_x, near_y};
    case css::Gradient::FarthestSide:
      if (g.circle) return {std::fmax(far_x, far_y), std::fmax(far_x, far_y)};
      return {far_x, far_y};
    case css::Gradient::ClosestCorner:
      if (g.circle) return {std::hypot(near_x, near_y), std::hypot(near_x, near_y)};
      // Scaling both side distances by the square root of 2 keeps the ellipse's proportions and
      // puts the corner on it, as each axis then adds one half to the ellipse equation.
      return {near_x * 1.4142135f, near_y * 1.4142135f};
    case css::Gradient::FarthestCorner:
      if (g.circle) return {std::hypot(far_x, far_y), std::hypot(far_x, far_y)};
      return {far_x * 1.4142135f, far_y * 1.4142135f};
    default: {
      float w = W / scale, h = H / scale;
      float rx = explicit_radius(g, 0, w, scale);
      // A circle reuses the radius resolved against the width, so the height plays no part.
      return {rx, g.circle ? rx : explicit_radius(g, 1, h, scale)};
    }
  }
}

}  // namespace

ResolvedGradient resolve_gradient(const css::Gradient& g, float x, float y, float W, float H,
                                  float scale) {
  ResolvedGradient out;
  float w = W / scale, h = H / scale;
  float cx = g.center_x.resolve(w) * scale;
  float cy = g.center_y.resolve(h) * scale;
  float line_length = 0;
  switch (g.kind) {
    case css::Gradient::Linear: {
      float a = g.angle * 0.017453292f;
      out.geometry = {0, g.angle, 0, 0, 0};
      // The length of the gradient line in CSS px, with the angle in degrees: at 90 over a 200 x
      // 100 device rectangle and scale 2 it is 200 / 2 = 100.
      line_length = (std::fabs(std::cos(a)) * H + std::fabs(std::sin(a)) * W) / scale;
      break;
    }
    case css::Gradient::Radial: {
      auto [rx, ry] = radial_radii(g, cx, cy, W, H, scale);
      out.geometry = {1, x + cx, y + cy, rx, ry};
      // Stops are measured along the horizontal radius, also for an ellipse.
      line_length = rx / scale;
      break;
    }
    case css::Gradient::Conic:
      out.geometry = {2, x + cx, y + cy, g.start_angle, 0};
      break;
  }
  // Raw stops depend on the line length, so they are resolved for each rectangle; otherwise the
  // gradient's own vector is borrowed without a copy, and `g` must outlive the result.
  if (g.raw_stops) {
    out.owned = css::Gradient::resolve_stops(*g.raw_stops, line_length);
  } else {
    out.shared = &g.stops;
  }
  return out;
}

std::vector<raster::GradientStop> raster_stops(std::span<const css::ResolvedStop> stops,
                                               float opacity) {
  std::vector<raster::GradientStop> out;
  out.reserve(stops.size());
  for (const auto& s : stops) {
    // The cast saturates because a plain conversion of an out-of-range float is undefined. Alpha
    // 255 at opacity 0.5 gives 127; the colour channels are not premultiplied.
    int32_t a = base::saturating_cast<int32_t>(static_cast<float>(s.color.a) * opacity);
    uint32_t alpha = a < 0 ? 0 : a > 255 ? 255 : static_cast<uint32_t>(a);
    uint32_t rgb = uint32_t{s.color.r} << 16 | uint32_t{s.color.g} << 8 | s.color.b;
    out.push_back({alpha << 24 | rgb, s.offset});
  }
  return out;
}

namespace {

// One side of a gradient tile: the area's extent when auto.
float tile_side(const css::LengthPercentage& v, float extent) {
  return v.kind == css::LengthPercentage::Auto ? extent : v.resolve(extent);
}

}  // namespace

void Painter::paint_gradient_layer(const css::ComputedStyle& style, const css::Gradient& gradient,
                                   const layout::Rect& area, const layout::Rect& painting,
                                   bool fixed, float opacity) {
  // Written as negations so that NaN is rejected too.
  if (!(area.w > 0) || !(area.h > 0)) return;
  float tw = area.w, th = area.h;
  // With the marker kind in the first entry neither size is resolved and the tile stays as large
  // as the area.
  if (style.background_size[0].kind != css::kMarkerKind) {
    tw = tile_side(style.background_size[0], area.w);
    th = tile_side(style.background_size[1], area.h);
  }
  if (!(tw * scale >= 0.5f) || !(th * scale >= 0.5f)) return;
  // Percentages resolve against the space left over: 50% of a 300 px area with a 100 px tile is
  // 100, and with a 400 px tile -50.
  float ox = style.background_position_x.resolve(area.w - tw);
  float oy = style.background_position_y.resolve(area.h - th);
  // `area` positions the tiles while `painting` bounds what is drawn, so the two may differ.
  ClipScope clip_scope(*surface, rounded_rect(device_rect(painting, fixed)));
  layout::Rect tile = device_rect({area.x + ox, area.y + oy, tw, th}, fixed);
  ResolvedGradient r = resolve_gradient(gradient, tile.x, tile.y, tile.w, tile.h, scale);
  auto stops = raster_stops(r.stops(), opacity);
  uint8_t repeat = style.background_repeat;
  // Repeat 0 sets both flags, 1 only the first, 2 only the second, and another value neither.
  surface->fill_gradient_tiles(tile.x, tile.y, tile.w, tile.h, repeat == 0 || repeat == 1,
                               repeat == 0 || repeat == 2, r.geometry, gradient.repeating, stops);
}

}  // namespace paint
