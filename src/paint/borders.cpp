// Borders of block-level boxes and list markers.
#include <algorithm>
#include <cmath>

#include "css/computed_style.h"
#include "layout/layout.h"
#include "paint/box_style.h"
#include "paint/painter.h"

namespace paint {

namespace {

enum BorderStyle : uint8_t {
  kSolid = 2, kDashed = 3, kDotted = 4, kDouble = 5, kGroove = 6, kRidge = 7, kInset = 8,
  kOutset = 9,
};

// Two thirds of each colour channel, rounded down; alpha unchanged.
css::Color darken(css::Color c) {
  auto third = [](uint8_t v) { return static_cast<uint8_t>((2u * v * 0x5556u) >> 16); };
  return {third(c.r), third(c.g), third(c.b), c.a};
}

// The style a single-colour ring is drawn for, when the sides agree on one.
std::optional<uint8_t> ring_style(const css::ComputedStyle& s, float top_width) {
  const auto& st = s.border_style;
  if (top_width != 0 && !(st[0] == st[1] && st[1] == st[2] && st[2] == st[3])) return std::nullopt;
  return st[0];
}

bool uniform_ring(const css::ComputedStyle& s, float top_width) {
  const auto& c = s.border_color;
  if (!(c[0] == c[1] && c[1] == c[2] && c[2] == c[3])) return false;
  std::optional<uint8_t> style = ring_style(s, top_width);
  return style && (*style == kSolid || (*style >= kDouble && *style <= kOutset));
}

// Side 0 top, 1 right, 2 bottom, 3 left.
uint32_t side_colour(const css::ComputedStyle& s, size_t side, float opacity) {
  uint8_t style = s.border_style[side];
  bool top_left = side == 0 || side == 3;
  bool dark = ((style == kGroove || style == kInset) && top_left) ||
              ((style == kRidge || style == kOutset) && !top_left);
  css::Color c = s.border_color[side];
  return colour_with_opacity(dark ? darken(c) : c, opacity);
}

struct Side {
  float x, y, length, width;  // the side's rectangle start, length along it, thickness
  bool horizontal;
};

void fill_along(raster::Surface& surface, const Side& side, float from, float length,
                float across, float thickness, uint32_t colour) {
  if (side.horizontal) {
    surface.fill_rect(side.x + from, side.y + across, length, thickness, colour);
  } else {
    surface.fill_rect(side.x + across, side.y + from, thickness, length, colour);
  }
}

void paint_side(raster::Surface& surface, const Side& side, uint8_t style, uint32_t colour) {
  float w = side.width;
  if (style == kDashed || style == kDotted) {
    float d = style == kDotted ? w : std::fmax(3 * w, 3.0f);
    for (float pos = 0; pos < side.length; pos += 2 * d) {
      fill_along(surface, side, pos, std::fmin(d, side.length - pos), 0, w, colour);
    }
  } else if (style == kDouble && w >= 3) {
    float u = std::fmax(std::round(w / 3), 1.0f);
    fill_along(surface, side, 0, side.length, 0, u, colour);
    fill_along(surface, side, 0, side.length, w - u, u, colour);
  } else {
    fill_along(surface, side, 0, side.length, 0, w, colour);
  }
}

}  // namespace

void Painter::paint_borders(const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  raster::SideWidths widths = device_border_widths(box, scale);
  auto [t, r, b, l] = widths;
  layout::Rect d = device_rect(box.rect, fixed);
  raster::RoundedRect outer{d.x, d.y, d.w, d.h, border_radii(s, box.rect.w, box.rect.h, scale)};
  bool uniform = uniform_ring(s, t);
  bool ring_allowed = uniform;
  if (!ring_allowed) {
    ring_allowed = true;
    for (size_t i = 0; i < 4; ++i) ring_allowed &= widths[i] == 0 || s.border_style[i] == kSolid;
  }
  bool rounded = std::any_of(outer.radii.begin(), outer.radii.end(), [](float v) { return v > 0; });
  if (rounded && ring_allowed) {
    raster::RoundedRect inner = inner_border_edge(outer, widths);
    if (uniform) {
      surface->fill_rounded_rect(d.x, d.y, d.w, d.h, outer.radii,
                                 colour_with_opacity(s.border_color[0], opacity), inner);
    } else {
      raster::SideColours colours;
      for (size_t i = 0; i < 4; ++i) colours[i] = colour_with_opacity(s.border_color[i], opacity);
      surface->fill_border_ring(d.x, d.y, d.w, d.h, outer.radii, inner, widths, colours);
    }
    return;
  }
  const Side sides[4] = {{d.x, d.y, d.w, t, true},
                         {d.x + d.w - r, d.y, d.h, r, false},
                         {d.x, d.y + d.h - b, d.w, b, true},
                         {d.x, d.y, d.h, l, false}};
  for (size_t i = 0; i < 4; ++i) {
    if (widths[i] == 0) continue;
    paint_side(*surface, sides[i], s.border_style[i], side_colour(s, i, opacity));
  }
}

void Painter::paint_marker(const layout::ListMarker& marker, bool fixed, float opacity) {
  const css::ComputedStyle& ms = *marker.style;
  uint32_t colour = colour_with_opacity(ms.color, opacity);
  float fs = ms.font_size;
  if (marker.bullet == layout::MarkerBullet::Text) {
    text::FaceId face = text->face_for_style(layout::font_style_of(ms));
    draw_text(marker.text, face, fs, marker.x, marker.y, colour, fixed);
    return;
  }
  float radius = 0.18f * fs * scale;
  Point c = map_point(marker.x + 0.18f * fs, marker.y - 0.3f * fs, fixed);
  float x = c.x - radius, y = c.y - radius, size = 2 * radius;
  if (marker.bullet == layout::MarkerBullet::Square) {
    surface->fill_rect(x, y, size, size, colour);
    return;
  }
  std::optional<raster::RoundedRect> hole;
  if (marker.bullet == layout::MarkerBullet::Circle) {
    float ir = std::fmax(radius - scale, 0.0f);
    hole = raster::RoundedRect{x + scale, y + scale, 2 * (radius - scale), 2 * (radius - scale),
                               {ir, ir, ir, ir}};
  }
  surface->fill_rounded_rect(x, y, size, size, {radius, radius, radius, radius}, colour, hole);
}

}  // namespace paint
