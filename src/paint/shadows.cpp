// Box shadows (outer and inset) and outlines.
#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "css/computed_style.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "paint/painter.h"

namespace paint {

namespace {

// Counted from the front of the list over outer and inset entries together, so an entry past the
// 32nd is painted in neither pass.
constexpr size_t kMaxShadows = 32;


// Lets a pass stop before any geometry is worked out. Fully transparent entries don't count.
bool any_shadow(const std::vector<css::Shadow>& list, bool inset) {
  return std::any_of(list.begin(), list.end(), [inset](const css::Shadow& sh) {
    return (sh.inset != 0) == inset && sh.color.a != 0;
  });
}

}  // namespace

// Widths come as top, right, bottom, left, and radii run clockwise from the top left. Each corner
// loses the wider of its two borders: a radius of 10 between a left border of 4 and a top one of 6
// leaves 4. Width and height can come out negative, so the caller has to check them.
raster::RoundedRect inner_border_edge(const raster::RoundedRect& outer,
                                      const raster::SideWidths& widths) {
  auto [t, r, b, l] = widths;
  const raster::Radii& rad = outer.radii;
  return {outer.x + l,
          outer.y + t,
          outer.w - l - r,
          outer.h - t - b,
          {std::fmax(rad[0] - std::fmax(l, t), 0.0f), std::fmax(rad[1] - std::fmax(r, t), 0.0f),
           std::fmax(rad[2] - std::fmax(r, b), 0.0f), std::fmax(rad[3] - std::fmax(l, b), 0.0f)}};
}

raster::SideWidths device_border_widths(const LayoutBox& box, float scale) {
  return {device_border_width(box.border[0], scale), device_border_width(box.border[1], scale),
          device_border_width(box.border[2], scale), device_border_width(box.border[3], scale)};
}

// walk_flow calls this twice for a box: outer shadows go under the background, inset ones over it
// but under the borders.
void Painter::paint_box_shadows(const LayoutBox& box, bool fixed, float opacity, bool inset) {
  const css::ComputedStyle& s = *box.style;
  if (!s.box_shadow || !any_shadow(*s.box_shadow, inset)) return;
  const layout::Rect r = box.border_box();
  layout::Rect d = device_rect(r, fixed);
  // An empty border box still casts an outer shadow when the spread grows it to a real area.
  if (!(d.w >= 0) || !(d.h >= 0)) return;
  raster::RoundedRect area{d.x, d.y, d.w, d.h, {}};
  // No radius exceeds half the shorter side, 20 for a 100 by 40 box, so neighbouring curves can't
  // overlap.
  float half = std::fmax(std::fmin(d.w, d.h) * 0.5f, 0.0f);
  raster::Radii radii = border_radii(s, r.w, r.h, scale);
  for (float& r : radii) r = std::clamp(r, 0.0f, half);
  area.radii = radii;

  raster::ClipRect saved_clip = surface->clip;
  if (inset) {
    area = inner_border_edge(area, device_border_widths(box, scale));
    // Borders may use up the whole box. Returning here needs no restore, since the clip is still
    // untouched.
    if (!(area.w > 0) || !(area.h > 0)) return;
    surface->clip = raster::intersect(surface->clip, rounded_rect({area.x, area.y, area.w, area.h}));
  }
  float k = std::clamp(opacity, 0.0f, 1.0f);
  const std::vector<css::Shadow>& list = *s.box_shadow;
  // Runs backwards because the first shadow listed lies on top and must be painted last.
  for (size_t i = std::min(list.size(), kMaxShadows); i-- > 0;) {
    const css::Shadow& sh = list[i];
    if ((sh.inset != 0) != inset) continue;
    int32_t a = base::saturating_cast<int32_t>(std::round(static_cast<float>(sh.color.a) * k));
    if (a <= 0) continue;
    uint32_t colour = static_cast<uint32_t>(std::min(a, 255)) << 24 | uint32_t{sh.color.r} << 16 |
                      uint32_t{sh.color.g} << 8 | sh.color.b;
    float blur = std::fmin(std::fmax(sh.blur * scale, 0.0f), 4000.0f);
    float spread = std::fmin(std::fmax(sh.spread * scale, -4000.0f), 4000.0f);
    // The rectangle below grows by the spread, but an inset shadow's rectangle is its hole, which
    // a positive spread has to shrink.
    if (inset) spread = -spread;
    raster::RoundedRect shadow{area.x + sh.offset_x * scale - spread,
                               area.y + sh.offset_y * scale - spread, area.w + 2 * spread,
                               area.h + 2 * spread, adjust_radius(area.radii, spread)};
    bool has_area = shadow.w > 0 && shadow.h > 0;
    if (blur > 0) {
      // An inset shadow is drawn even when its hole has closed, as it then covers the whole area.
      if (inset || has_area) surface->draw_box_shadow(shadow, blur / 2, colour, inset, area);
    } else if (!inset) {
      if (has_area) {
        surface->fill_rounded_rect(shadow.x, shadow.y, shadow.w, shadow.h, shadow.radii, colour,
                                   area);
      }
    } else {
      // Left empty when the spread has closed the hole, so the area is filled solid.
      std::optional<raster::RoundedRect> hole;
      if (has_area) hole = shadow;
      surface->fill_rounded_rect(area.x, area.y, area.w, area.h, area.radii, colour, hole);
    }
  }
  surface->clip = saved_clip;
}

// Fills the ring between two grown copies of the box: offset 2 and width 3 at scale 1 put its
// edges 2 and 5 outside. A negative offset can leave no inner rectangle, and the fill then has no
// hole.
void Painter::paint_outline(const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  float o = s.outline_offset * scale;
  float m = o + s.outline_width * scale;
  raster::Radii radii = border_radii(s, box.rect.w, box.rect.h, scale);
  layout::Rect d = device_rect(box.rect, fixed);
  raster::RoundedRect inner{d.x - o, d.y - o, d.w + 2 * o, d.h + 2 * o, adjust_radius(radii, o)};
  std::optional<raster::RoundedRect> hole;
  if (inner.w > 0 && inner.h > 0) hole = inner;
  surface->fill_rounded_rect(d.x - m, d.y - m, d.w + 2 * m, d.h + 2 * m, adjust_radius(radii, m),
                             colour_with_opacity(s.outline_color, opacity), hole);
}

}  // namespace paint
