// Boxes with a clip-path shape or a gradient mask-image, painted into a
// black/white layer pair and composited through an 8-bit coverage mask, and
// translucent boxes, painted into a group layer mixed back at their opacity.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/num.h"
#include "css/computed_style.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "paint/gradient_image.h"
#include "paint/painter.h"
#include "raster/group.h"

namespace paint {

namespace {

constexpr float kDegToRad = 0.017453292f;

// The clip-path shape in device pixels.
struct Shape {
  css::ClipShape::Kind kind = css::ClipShape::Inset;
  raster::RoundedRect rect;  // inset
  float cx = 0, cy = 0, rx = 0, ry = 0;
  std::vector<std::pair<float, float>> points;
};

// The reference box: the border box in device pixels and its CSS size.
struct Reference {
  // Mixes two units: `device` is already scaled, while css_w and css_h are not. `len` resolves a
  // percentage against a CSS-pixel basis and scales afterwards, so 50% of 200 at scale 2 gives 200
  // device pixels. Passing it a side of `device` as the basis would scale twice.
  layout::Rect device;
  float css_w = 0, css_h = 0, scale = 1;
  float len(const css::LengthPercentage& v, float basis) const { return v.resolve(basis) * scale; }
};

// `closest` and `farthest` arrive in device pixels and are returned as they are; only the length
// and percentage cases start from CSS pixels and need the scale.
float shape_radius(const css::ShapeRadius& r, float percent_basis, float closest, float farthest,
                   float scale) {
  switch (r.kind) {
    case css::ShapeRadius::Px: return r.value * scale;
    case css::ShapeRadius::Percent: return r.value * percent_basis / 100.0f * scale;
    case css::ShapeRadius::FarthestSide: return farthest;
    default: return closest;
  }
}

Shape resolve_shape(const css::ClipShape& c, const Reference& ref) {
  Shape s;
  s.kind = c.kind;
  float W = ref.device.w, H = ref.device.h, w = ref.css_w, h = ref.css_h;
  float ox = ref.device.x, oy = ref.device.y;
  switch (c.kind) {
    case css::ClipShape::Inset: {
      float top = ref.len(c.inset[0], h), right = ref.len(c.inset[1], w);
      float bottom = ref.len(c.inset[2], h), left = ref.len(c.inset[3], w);
      // Insets that meet or cross leave a side of zero, not a negative one: with W = 100, left =
      // 70 and right = 50 the width is 0. `half` is then 0 too, which takes the radii below to 0.
      float rw = std::fmax(W - left - right, 0.0f), rh = std::fmax(H - top - bottom, 0.0f);
      float half = std::fmax(std::fmin(rw, rh) / 2, 0.0f);
      s.rect = {ox + left, oy + top, rw, rh, {}};
      for (size_t i = 0; i < 4; ++i) s.rect.radii[i] = std::clamp(ref.len(c.radii[i], w), 0.0f, half);
      break;
    }
    case css::ClipShape::Circle:
    case css::ClipShape::Ellipse: {
      float cx = ref.len(c.center_x, w), cy = ref.len(c.center_y, h);
      // The centre may lie outside the box, where a plain difference would be negative, so the
      // distances to the four sides are absolute values. All are in device pixels, relative to the
      // box's corner; the origin is added only at the end.
      float dx0 = std::fabs(cx), dx1 = std::fabs(W - cx), dy0 = std::fabs(cy), dy1 = std::fabs(H - cy);
      if (c.kind == css::ClipShape::Circle) {
        float closest = std::fmin(std::fmin(dx0, dx1), std::fmin(dy0, dy1));
        float farthest = std::fmax(std::fmax(dx0, dx1), std::fmax(dy0, dy1));
        // A circle has one radius, so its percentage goes by the diagonal over the square root of
        // two: a 300 x 400 box has the basis 500 / 1.4142 = 353.6, and 50% is 176.8 CSS pixels.
        s.rx = s.ry = shape_radius(c.rx, std::hypot(w, h) / 1.4142135f, closest, farthest, ref.scale);
      } else {
        s.rx = shape_radius(c.rx, w, std::fmin(dx0, dx1), std::fmax(dx0, dx1), ref.scale);
        s.ry = shape_radius(c.ry, h, std::fmin(dy0, dy1), std::fmax(dy0, dy1), ref.scale);
      }
      s.cx = ox + cx;
      s.cy = oy + cy;
      break;
    }
    case css::ClipShape::Polygon:
      for (const auto& [px, py] : c.points) s.points.emplace_back(ox + ref.len(px, w), oy + ref.len(py, h));
      break;
  }
  return s;
}

layout::Rect shape_bounds(const Shape& s) {
  switch (s.kind) {
    case css::ClipShape::Inset: return {s.rect.x, s.rect.y, s.rect.w, s.rect.h};
    case css::ClipShape::Polygon: {
      // Without points the infinities below would stay in the result; a zero-sized rectangle is
      // returned in their place.
      if (s.points.empty()) return {};
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (auto [x, y] : s.points) {
        x0 = std::fmin(x0, x);
        y0 = std::fmin(y0, y);
        x1 = std::fmax(x1, x);
        y1 = std::fmax(y1, y);
      }
      return {x0, y0, x1 - x0, y1 - y0};
    }
    default: return {s.cx - s.rx, s.cy - s.ry, 2 * s.rx, 2 * s.ry};
  }
}

// Pixel centres of the layer's rows and columns.
struct LayerGrid {
  raster::ClipRect r;
  // The edges are widened to 64 bits before subtracting, so that far-apart ones do not overflow.
  // The cast to an unsigned size needs x1 >= x0; the painting methods return on an empty rectangle
  // before they build a grid.
  size_t width() const { return static_cast<size_t>(int64_t{r.x1} - r.x0); }
  size_t height() const { return static_cast<size_t>(int64_t{r.y1} - r.y0); }
  float px(size_t i) const { return static_cast<float>(r.x0) + static_cast<float>(i) + 0.5f; }
  float py(size_t j) const { return static_cast<float>(r.y0) + static_cast<float>(j) + 0.5f; }
};

uint8_t coverage_byte(float coverage) {
  return base::saturating_cast<uint8_t>(std::round(coverage * 255));
}

// `d` is 1 on the outline, and (d - 1) times the shorter radius stands for the distance from it in
// pixels. Coverage is a half on the edge and falls off across one pixel: for a circle of radius
// 10, a pixel centre 10.25 away has d = 1.025 and coverage 0.25. The least radius of 0.001 avoids
// a division by zero.
float ellipse_coverage(float px, float py, float cx, float cy, float rx, float ry) {
  rx = std::fmax(rx, 0.001f);
  ry = std::fmax(ry, 0.001f);
  float d = std::hypot((px - cx) / rx, (py - cy) / ry);
  return std::fmin(std::fmax(0.5f - (d - 1) * std::fmin(rx, ry), 0.0f), 1.0f);
}

std::vector<uint8_t> shape_coverage(const Shape& s, const LayerGrid& g) {
  size_t w = g.width(), h = g.height();
  std::vector<uint8_t> out(w * h);
  if (s.kind == css::ClipShape::Polygon) {
    std::vector<float> buf(w * h + 1, 0.0f);
    float ox = static_cast<float>(g.r.x0), oy = static_cast<float>(g.r.y0);
    for (size_t i = 1; i <= s.points.size(); ++i) {
      auto [ax, ay] = s.points[i - 1];
      // The modulo closes the outline: with three points, the last round joins point 2 to point 0.
      auto [bx, by] = s.points[i % s.points.size()];
      // Edges are moved from device pixels to the layer's own, whose first pixel is at (0, 0).
      raster::accumulate_edge(buf, w, h, ax - ox, ay - oy, bx - ox, by - oy);
    }
    for (size_t j = 0; j < h; ++j) {
      float acc = 0;
      for (size_t i = 0; i < w; ++i) {
        // The buffer holds changes along a row, so the running sum is the signed coverage at each
        // pixel, and it starts anew on each row. The absolute value makes the winding direction of
        // the points irrelevant, and the cap at 1 handles areas wound more than once.
        acc += buf[j * w + i];
        out[j * w + i] = coverage_byte(std::fmin(std::fabs(acc), 1.0f));
      }
    }
    return out;
  }
  for (size_t j = 0; j < h; ++j) {
    for (size_t i = 0; i < w; ++i) {
      float px = g.px(i), py = g.py(j);
      float c = s.kind == css::ClipShape::Inset
                    ? raster::rounded_rect_coverage(px, py, s.rect.x, s.rect.y, s.rect.w, s.rect.h,
                                                    s.rect.radii)
                    : ellipse_coverage(px, py, s.cx, s.cy, s.rx, s.ry);
      out[j * w + i] = coverage_byte(c);
    }
  }
  return out;
}

// The gradient's position at a pixel centre, before repetition.
float gradient_position(const raster::GradientGeometry& geo, const layout::Rect& ref, float px,
                        float py) {
  // Kind 0 is linear with its angle in p1, kind 1 radial with centre (p1, p2) and radii (p3, p4),
  // and the rest is conic with centre (p1, p2) and start angle p3. Angles are in degrees.
  if (geo.kind == 0) {
    float a = geo.p1 * kDegToRad;
    float sa = std::sin(a), ca = std::cos(a);
    float cx = ref.x + ref.w / 2, cy = ref.y + ref.h / 2;
    // The gradient line runs along the angle, so its length takes the width
    // through the sine and the height through the cosine.
    float len = std::fmax(std::fabs(sa) * ref.w + std::fabs(ca) * ref.h, 0.001f);
    // Device y grows downwards, hence the minus: at angle 0 the position runs from 0 at the bottom
    // edge to 1 at the top. At 90 degrees it runs from 0 at the left edge to 1 at the right.
    return ((px - cx) * sa - (py - cy) * ca) / len + 0.5f;
  }
  if (geo.kind == 1) {
    return std::hypot((px - geo.p1) / std::fmax(geo.p3, 0.001f),
                      (py - geo.p2) / std::fmax(geo.p4, 0.001f));
  }
  // Swapping the usual atan2 arguments measures clockwise from straight up, as a fraction of a
  // turn. fmod keeps the sign of its dividend, so a point straight left of the centre, with start
  // angle 0, comes out as -0.25 and is wrapped to 0.75 below.
  float t = std::fmod((std::atan2(px - geo.p1, geo.p2 - py) - geo.p3 * kDegToRad) / 6.2831855f, 1.0f);
  return t < 0 ? t + 1 : t;
}

// Mask bytes from the alpha of a gradient mask-image; all zero when the
// gradient cannot be laid out.
std::vector<uint8_t> gradient_mask(const css::Gradient& gradient, const layout::Rect& ref,
                                   float scale, const LayerGrid& g) {
  std::vector<uint8_t> out(g.width() * g.height(), 0);
  // Written as a negated comparison so that a NaN side is turned away as well as a zero or
  // negative one.
  if (!(ref.w > 0) || !(ref.h > 0)) return out;
  ResolvedGradient resolved = resolve_gradient(gradient, ref.x, ref.y, ref.w, ref.h, scale);
  std::vector<raster::GradientStop> stops = raster_stops(resolved.stops(), 1.0f);
  if (stops.empty()) return out;
  float first = stops.front().position, last = stops.back().position;
  // Stops that nearly coincide do not repeat, since the span between them is a divisor further
  // down. The range is then 0 to 1.
  bool repeating = gradient.repeating && last - first > 0.0001f;
  if (!repeating) {
    first = 0;
    last = 1;
  }
  float span = last - first;
  // Alpha is sampled once at 1024 even steps from `first` to `last`, so that a pixel costs a table
  // lookup and not a search through the stops. Only the top byte of the colour, its alpha, matters
  // to the mask.
  std::array<uint8_t, 1024> table;
  for (size_t i = 0; i < table.size(); ++i) {
    float pos = first + static_cast<float>(i) * span / 1023.0f;
    table[i] = static_cast<uint8_t>(raster::gradient_color_at(stops, pos) >> 24);
  }
  for (size_t j = 0; j < g.height(); ++j) {
    for (size_t i = 0; i < g.width(); ++i) {
      float t = gradient_position(resolved.geometry, ref, g.px(i), g.py(j));
      if (repeating) {
        // Folds the position into one period: with stops from 0 to 0.25, 0.6 becomes about 0.1.
        // The shift by a ten-thousandth of the span makes a position exactly on the end of a
        // period take the last stop, not jump to the first.
        t = std::fmod(t - first - 0.0001f * span, span);
        if (t < 0) t += span;
        t += first;
      }
      // Positions outside the range take the alpha at its nearer end.
      float u = std::fmin(std::fmax((t - first) / span, 0.0f), 1.0f);
      out[j * g.width() + i] = table[base::saturating_cast<size_t>(std::round(u * 1023))];
    }
  }
  return out;
}

// m x c / 255, rounded, per byte.
void multiply_mask(std::vector<uint8_t>& mask, const std::vector<uint8_t>& coverage) {
  for (size_t i = 0; i < mask.size(); ++i) {
    // Divides by 255 without a division: 128 x 128 gives 16511 after the 127 is added, and 64
    // after the shift. The largest product, 65152 x 0x8081, still fits in 32 bits. Both vectors
    // must cover the same grid.
    uint32_t v = (uint32_t{mask[i]} * coverage[i] + 127) * 0x8081u >> 23;
    mask[i] = static_cast<uint8_t>(v);
  }
}

}  // namespace

// Works out the smallest useful rectangle first, then the mask, and only then paints the box, once
// into each layer of the pair. The mask and the opacity are applied together when the pair is
// drawn back.
void Painter::paint_layer(const LayoutBox& box, bool fixed, float opacity,
                          const LayoutBox* canvas_box) {
  const css::ComputedStyle& s = *box.style;
  bool fx = fixed_flag(fixed, s);
  Reference ref{device_rect(box.rect, fx), box.rect.w, box.rect.h, scale};
  std::optional<Shape> shape;
  if (s.clip_path) shape = resolve_shape(*s.clip_path, ref);

  // A shape may reach outside the border box, but the mask gradient covers only that box, so its
  // rectangle is cut down to it. The clip comes last and keeps the layers no larger than what can
  // show.
  raster::ClipRect rect = rounded_rect(shape ? shape_bounds(*shape) : ref.device);
  if (s.mask_gradient) rect = raster::intersect(rect, rounded_rect(ref.device));
  rect = raster::intersect(rect, surface->usable_clip());
  // The layer is drawn at the box's opacity too: the box needs no opacity layer of its own.
  const float own = groups_opacity(box) && grouped != &box ? s.opacity : 1.0f;
  // An opacity of 0.003 is less than one step of 8-bit alpha (1/255, about 0.0039). The negated
  // test also returns on NaN.
  if (rect.empty() || !(opacity * own > 0.003f)) return;
  LayerGrid grid{rect};

  std::vector<uint8_t> mask = s.mask_gradient ? gradient_mask(*s.mask_gradient, ref.device, scale, grid)
                                              : std::vector<uint8_t>(grid.width() * grid.height(), 255);
  if (shape) multiply_mask(mask, shape_coverage(*shape, grid));
  if (std::all_of(mask.begin(), mask.end(), [](uint8_t m) { return m == 0; })) return;

  // Each nested pair paints its contents twice, so the work doubles with every level: three levels
  // paint the innermost box eight times. The depth limit bounds that, and the budget is handed to
  // `make` along with the size.
  std::optional<raster::LayerPair> pair =
      layer_depth < kMaxLayerDepth ? raster::LayerPair::make(grid.width(), grid.height(), layer_budget) : std::nullopt;
  if (!pair) {
    // Past the bounds for layers: the box paints in place, unmasked.
    paint_plain(box, fixed, opacity, canvas_box);
    return;
  }
  ++layer_depth;
  for (raster::Surface* layer : {&pair->black, &pair->white}) {
    // With an opacity of its own, the box is named as the group, because that opacity is applied
    // when the pair is drawn; otherwise the enclosing group stays in force.
    paint_into_layer(*layer, rect.x0, rect.y0, box, fixed, canvas_box, own < 1 ? &box : grouped, true);
  }
  --layer_depth;
  surface->draw_layer_masked(*pair, rect.x0, rect.y0, mask, opacity * own);
}

void Painter::paint_into_layer(raster::Surface& layer, int x0, int y0, const LayoutBox& box, bool fixed,
                               const LayoutBox* canvas_box, const LayoutBox* group, bool whole) {
  // Calls paint_plain directly, since going through dispatch would choose a layer for the same box
  // again. Contents paint at opacity 1 because the callers apply the opacity when they draw the
  // layer back.
  with_layer(layer, x0, y0, group, whole, [&] { paint_plain(box, fixed, 1.0f, canvas_box); });
}

namespace {

// Whether the box paints one part at most (a background colour, a
// background picture or one shadow) and nothing inside it: that part then
// overlaps nothing, and drawing it at the box's opacity gives what a layer
// would.
bool paints_one_part(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  if (!box.children.empty() || box.inline_layout || box.marker || layout::is_replaced(box.kind)) return false;
  if (s.outline_width > 0 || box.collapsed || box.collapsed_share || has_border_image(s)) return false;
  if (box.border[0] > 0 || box.border[1] > 0 || box.border[2] > 0 || box.border[3] > 0) return false;
  // An image and a gradient count as one part together, while each shadow counts by itself: a
  // colour with one shadow makes two parts and needs a group.
  size_t parts = (s.background_color.a != 0) + (s.background_image || s.background_gradient) +
                 (s.box_shadow ? s.box_shadow->size() : 0);
  return parts <= 1;
}

}  // namespace

void Painter::paint_group(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box) {
  const float alpha = opacity * box.style->opacity;
  if (!(alpha > 0.003f)) return;
  if (paints_one_part(box)) return paint_plain(box, fixed, opacity, canvas_box);
  // Where the box and its descendants paint: their rectangles and the ink
  // past them, or, for a box whose descendants may paint past its
  // rectangles (see CullFacts), the whole clip.
  raster::ClipRect rect = surface->usable_clip();
  // Without cull facts the rectangle is still narrowed, with a reach of 0.
  if (!cull || !cull->uncullable.contains(&box)) {
    layout::Rect d = device_rect(painted_area(box), fixed_flag(fixed, *box.style));
    float reach = 0;
    if (cull) {
      auto it = cull->group_reach.find(&box);
      reach = it != cull->group_reach.end() ? it->second : cull->reach;
    }
    // The reach is in CSS pixels; the extra 1 is a device pixel of margin. With reach 8 at scale
    // 2, r is 17, and a left edge at 100.5 starts the layer at 83.
    float r = reach * scale + 1;
    // A NaN width cannot be turned into a rectangle, so the whole clip is kept.
    if (!std::isnan(d.w)) {
      rect = raster::intersect(rect, {round_px(std::floor(d.x - r)), round_px(std::floor(d.y - r)),
                                      round_px(std::ceil(d.x + d.w + r)), round_px(std::ceil(d.y + d.h + r))});
    }
  }
  if (rect.empty()) return;
  if (surface->recorder) return paint_recorded_group(box, fixed, opacity, rect, canvas_box);
  std::optional<raster::GroupLayer> layer = raster::GroupLayer::take(*surface, rect, layer_budget);
  if (!layer) {
    // Past the bounds for layers: each part paints at the opacity.
    paint_plain(box, fixed, opacity, canvas_box);
    return;
  }
  // A group layer is painted once, unlike a pair; its contents are mixed back at the caller's
  // opacity times the box's own.
  paint_into_layer(layer->surface(), rect.x0, rect.y0, box, fixed, canvas_box, &box, false);
  layer->draw_into(*surface, alpha);
}

// The group for a recording surface: the same pair of layers as in paint_layer, under a mask of
// 255 throughout, so that only the opacity acts. `rect` must not be empty, which paint_group
// checks before calling.
void Painter::paint_recorded_group(const LayoutBox& box, bool fixed, float opacity, const raster::ClipRect& rect,
                                   const LayoutBox* canvas_box) {
  LayerGrid grid{rect};
  std::optional<raster::LayerPair> pair =
      layer_depth < kMaxLayerDepth ? raster::LayerPair::make(grid.width(), grid.height(), layer_budget) : std::nullopt;
  if (!pair) {
    paint_plain(box, fixed, opacity, canvas_box);
    return;
  }
  ++layer_depth;
  for (raster::Surface* layer : {&pair->black, &pair->white}) {
    paint_into_layer(*layer, rect.x0, rect.y0, box, fixed, canvas_box, &box, true);
  }
  --layer_depth;
  surface->draw_layer_masked(*pair, rect.x0, rect.y0, std::vector<uint8_t>(grid.width() * grid.height(), 255),
                            opacity * box.style->opacity);
}

}  // namespace paint
