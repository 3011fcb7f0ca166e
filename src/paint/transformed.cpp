// Boxes with a rotate, scale or transform: painted untransformed into a
// black/white layer pair at a suitable resolution and drawn through the
// inverse matrix, or recorded untransformed inside the matrix.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "base/num.h"
#include "css/computed_style.h"
#include "css/transform.h"
#include "paint/box_style.h"
#include "layout/depth_order.h"
#include "paint/painter.h"

namespace paint {

namespace {

constexpr int32_t kMaxLayerSide = 4096;
constexpr float kMaxLayerPixels = 8388608;

struct Bounds {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(Point p) {
    x0 = std::fmin(x0, p.x);
    y0 = std::fmin(y0, p.y);
    x1 = std::fmax(x1, p.x);
    y1 = std::fmax(y1, p.y);
  }
  bool finite() const {
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
  }
};

// p' = M (p - o) + o.
Point apply(const css::Matrix2& m, Point o, Point p) {
  float dx = p.x - o.x, dy = p.y - o.y;
  return {m.a * dx + m.c * dy + o.x, m.b * dx + m.d * dy + o.y};
}

Bounds corners_through(const css::Matrix2& m, Point o, float x0, float y0, float x1, float y1) {
  Bounds b;
  for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) b.add(apply(m, o, p));
  return b;
}

// The border box with what the box itself paints past it: its outer
// shadows (a blur reaches 1.5 times its length and a device pixel past the
// spread shape; twice the length and 2 px keep that at any scale down to a
// half), its outline and its border image's outset.
layout::Rect own_ink(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  const layout::Rect& r = box.rect;
  float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
  if (s.box_shadow) {
    for (const css::Shadow& sh : *s.box_shadow) {
      if (sh.inset || sh.color.a == 0) continue;
      float grow = std::fmax(sh.spread, 0.0f) + 2 * std::fmax(sh.blur, 0.0f) + 2;
      x0 = std::fmin(x0, r.x + sh.offset_x - grow);
      y0 = std::fmin(y0, r.y + sh.offset_y - grow);
      x1 = std::fmax(x1, r.x + r.w + sh.offset_x + grow);
      y1 = std::fmax(y1, r.y + r.h + sh.offset_y + grow);
    }
  }
  if (s.outline_width > 0) {
    float m = std::fmax(s.outline_offset + s.outline_width, 0.0f) + 1;
    x0 = std::fmin(x0, r.x - m);
    y0 = std::fmin(y0, r.y - m);
    x1 = std::fmax(x1, r.x + r.w + m);
    y1 = std::fmax(y1, r.y + r.h + m);
  }
  if (float m = border_image_outset(s); m > 0) {
    x0 = std::fmin(x0, r.x - m - 1), y0 = std::fmin(y0, r.y - m - 1);
    x1 = std::fmax(x1, r.x + r.w + m + 1), y1 = std::fmax(y1, r.y + r.h + m + 1);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

int32_t to_i32(float v) { return base::saturating_cast<int32_t>(v); }

layout::Rect ink_and_overflow(const LayoutBox& box) {
  const layout::Rect r = own_ink(box);
  const layout::Rect& o = box.overflow;
  if (std::isnan(o.w) || (o.w <= 0 && o.h <= 0)) return r;
  if (r.w <= 0 && r.h <= 0) return o;
  float x0 = std::fmin(r.x, o.x), y0 = std::fmin(r.y, o.y);
  float x1 = std::fmax(r.x + r.w, o.x + o.w), y1 = std::fmax(r.y + r.h, o.y + o.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

layout::Rect painted_area(const LayoutBox& box) {
  const layout::Rect r = ink_and_overflow(box);
  if (!has_effects(box)) return r;
  const std::array<float, 4> reach = effects_reach(*box.style);
  return {r.x - reach[3], r.y - reach[0], r.w + reach[1] + reach[3], r.h + reach[0] + reach[2]};
}

std::optional<layout::Rect> transformed_extent(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  if (layout::Affine p = layout::transform_map(s, box.rect, box.seen()); !p.affine()) {
    return layout::projected_bounds(p, painted_area(box)).value_or(layout::Rect{box.rect.x, box.rect.y, 0, 0});
  }
  css::Matrix2 m = css::transform_matrix(s);
  float det = m.a * m.d - m.b * m.c;
  if (!(std::fabs(det) >= 1e-6f) || !std::isfinite(det)) return layout::Rect{box.rect.x, box.rect.y, 0, 0};
  css::Point2 origin_px = css::transform_origin_px(s, box.rect.w, box.rect.h);
  Point o{box.rect.x + origin_px.x, box.rect.y + origin_px.y};
  layout::Rect area = painted_area(box);
  Bounds mapped = corners_through(m, o, area.x, area.y, area.x + area.w, area.y + area.h);
  if (!mapped.finite()) return std::nullopt;
  return layout::Rect{mapped.x0, mapped.y0, mapped.x1 - mapped.x0, mapped.y1 - mapped.y0};
}

void Painter::paint_transformed(const LayoutBox& box, bool fixed, float opacity,
                                const LayoutBox* canvas_box) {
  const css::ComputedStyle& s = *box.style;
  if (s.backface_visibility == 1 || layout::starts_preserved_space(box)) {
    css::Matrix4 page = layout::page_matrix4(s, box.rect, box.seen());
    if (s.backface_visibility == 1 && layout::faces_away(page)) return;
    if (layout::starts_preserved_space(box)) {
      paint_preserved(box, page, fixed, opacity, canvas_box);
      return;
    }
  }
  if (layout::Affine p = layout::transform_map(s, box.rect, box.seen()); !p.affine()) {
    paint_projective(box, p, fixed, opacity, canvas_box);
    return;
  }
  css::Matrix2 m = css::transform_matrix(s);
  float det = m.a * m.d - m.b * m.c;
  if (!(std::fabs(det) >= 1e-6f) || !std::isfinite(det) || !(opacity > 0.003f)) return;
  bool fx = fixed_flag(fixed, s);

  css::Point2 origin_px = css::transform_origin_px(s, box.rect.w, box.rect.h);
  Point o = map_point(box.rect.x + origin_px.x, box.rect.y + origin_px.y, fx);
  layout::Rect area = device_rect(painted_area(box), fx);
  Bounds mapped = corners_through(m, o, area.x, area.y, area.x + area.w, area.y + area.h);
  if (!mapped.finite()) return;
  raster::ClipRect target{to_i32(std::fmax(std::floor(mapped.x0), -1e9f)),
                          to_i32(std::fmax(std::floor(mapped.y0), -1e9f)),
                          to_i32(std::fmin(std::ceil(mapped.x1), 1e9f)),
                          to_i32(std::fmin(std::ceil(mapped.y1), 1e9f))};
  target = raster::intersect(target, surface->usable_clip());
  if (target.empty()) return;

  css::Matrix2 inv{m.d / det, -m.b / det, -m.c / det, m.a / det};
  Bounds src = corners_through(inv, o, static_cast<float>(target.x0), static_cast<float>(target.y0),
                               static_cast<float>(target.x1), static_cast<float>(target.y1));
  float sx0 = std::fmax(src.x0 - 1, area.x - 1), sy0 = std::fmax(src.y0 - 1, area.y - 1);
  float sx1 = std::fmin(src.x1 + 1, area.x + area.w + 1);
  float sy1 = std::fmin(src.y1 + 1, area.y + area.h + 1);
  int32_t x0 = to_i32(std::floor(sx0)), y0 = to_i32(std::floor(sy0));
  int32_t x1 = to_i32(std::ceil(sx1)), y1 = to_i32(std::ceil(sy1));
  if (x1 <= x0 || y1 <= y0) return;

  float sw = static_cast<float>(int64_t{x1} - x0), sh = static_cast<float>(int64_t{y1} - y0);
  float res = std::clamp(std::fmax(std::hypot(m.a, m.b), std::hypot(m.c, m.d)), 0.25f, 4.0f);
  res = std::fmin(res, static_cast<float>(kMaxLayerSide) / sw);
  res = std::fmin(res, static_cast<float>(kMaxLayerSide) / sh);
  res = std::fmin(res, std::sqrt(kMaxLayerPixels / (sw * sh)));
  auto side = [res](float len) {
    return static_cast<size_t>(std::clamp(to_i32(std::ceil(len * res)), 1, kMaxLayerSide));
  };

  auto paint_inside = [&](float layer_opacity) { paint_untransformed(box, fixed, layer_opacity, canvas_box); };
  // A recording keeps the box's own commands, in its untransformed space,
  // between the matrix and its end, when that space lies on the surface
  // (where its primitives record): text stays text, paths stay paths. The
  // nesting is bounded as layers are.
  raster::ClipRect whole = surface->bounds();
  if (surface->recorder && layer_depth < kMaxLayerDepth && area.x >= float(whole.x0) && area.y >= float(whole.y0) &&
      area.x + area.w <= float(whole.x1) && area.y + area.h <= float(whole.y1)) {
    raster::ClipRect saved_clip = surface->clip;
    std::array<float, 6> matrix{m.a, m.b, m.c, m.d, o.x - m.a * o.x - m.c * o.y, o.y - m.b * o.x - m.d * o.y};
    surface->recorder->push_back({saved_clip, raster::BeginTransform{matrix}});
    surface->clip = whole;
    ++layer_depth;
    paint_inside(opacity);
    --layer_depth;
    surface->clip = saved_clip;
    surface->recorder->push_back({saved_clip, raster::EndTransform{}});
    return;
  }
  std::optional<raster::LayerPair> pair =
      layer_depth < kMaxLayerDepth ? raster::LayerPair::make(side(sw), side(sh), layer_budget) : std::nullopt;
  if (!pair) {
    // Past the bounds for layers: the box paints in place, untransformed.
    paint_inside(opacity);
    return;
  }
  raster::Surface* target_surface = surface;
  Point saved_origin = origin;
  float saved_scale = scale;
  origin = {(origin.x - static_cast<float>(x0)) * res, (origin.y - static_cast<float>(y0)) * res};
  scale *= res;
  // The layer is drawn at the box's opacity too, so the box's own opacity
  // needs no layer of its own.
  const float own = groups_opacity(box) && grouped != &box ? s.opacity : 1.0f;
  const LayoutBox* saved_grouped = grouped;
  if (own < 1) grouped = &box;
  ++layer_depth;
  for (raster::Surface* layer : {&pair->black, &pair->white}) {
    surface = layer;
    paint_inside(1.0f);
  }
  --layer_depth;
  grouped = saved_grouped;
  surface = target_surface;
  origin = saved_origin;
  scale = saved_scale;
  opacity *= own;

  // Layer point q = res (M^-1 (p - o) + o - (x0, y0)).
  Point t = apply(inv, o, {0, 0});
  std::array<float, 6> to_layer{res * inv.a,
                                res * inv.b,
                                res * inv.c,
                                res * inv.d,
                                res * (t.x - static_cast<float>(x0)),
                                res * (t.y - static_cast<float>(y0))};
  if (s.mix_blend_mode == 0) {
    surface->draw_layer_transformed(*pair, to_layer, target, opacity);
    return;
  }
  // A blended box: its layer turned into a pair over the target first,
  // whose pixels then blend with what lies under them.
  const size_t tw = static_cast<size_t>(int64_t{target.x1} - target.x0);
  const size_t th = static_cast<size_t>(int64_t{target.y1} - target.y0);
  std::optional<raster::LayerPair> flat = raster::LayerPair::make(tw, th, layer_budget);
  if (!flat) return surface->draw_layer_transformed(*pair, to_layer, target, opacity);
  const float tx = static_cast<float>(target.x0), ty = static_cast<float>(target.y0);
  std::array<float, 6> from_flat = to_layer;
  from_flat[4] += to_layer[0] * tx + to_layer[2] * ty;
  from_flat[5] += to_layer[1] * tx + to_layer[3] * ty;
  for (raster::Surface* layer : {&flat->black, &flat->white}) {
    layer->draw_layer_transformed(*pair, from_flat, layer->bounds(), 1.0f);
  }
  if (std::optional<image::Image> img = flat->to_image()) {
    draw_blended_group(*img, target.x0, target.y0, s.mix_blend_mode, opacity);
  }
}

void Painter::paint_projective(const LayoutBox& box, const layout::Affine& map, bool fixed, float opacity,
                               const LayoutBox* canvas_box) {
  if (!(opacity > 0.003f)) return;
  const bool fx = fixed_flag(fixed, *box.style);
  // The map in device pixels: page to device is p·scale + d0.
  const Point d0 = map_point(0, 0, fx);
  const layout::Affine to_device{scale, 0, 0, scale, d0.x, d0.y};
  const layout::Affine from_device{1 / scale, 0, 0, 1 / scale, -d0.x / scale, -d0.y / scale};
  const layout::Affine device = to_device.after(map.after(from_device));
  std::optional<layout::Affine> inverse = device.inverse();
  layout::Rect area = device_rect(painted_area(box), fx);
  std::optional<layout::Rect> mapped = layout::projected_bounds(device, area);
  if (!inverse || !mapped) return;
  raster::ClipRect target{to_i32(std::floor(mapped->x)), to_i32(std::floor(mapped->y)),
                          to_i32(std::ceil(mapped->x + mapped->w)), to_i32(std::ceil(mapped->y + mapped->h))};
  target = raster::intersect(target, surface->usable_clip());
  if (target.empty()) return;

  int32_t x0 = to_i32(std::floor(area.x - 1)), y0 = to_i32(std::floor(area.y - 1));
  int32_t x1 = to_i32(std::ceil(area.x + area.w + 1)), y1 = to_i32(std::ceil(area.y + area.h + 1));
  if (x1 <= x0 || y1 <= y0) return;
  float sw = static_cast<float>(int64_t{x1} - x0), sh = static_cast<float>(int64_t{y1} - y0);
  // The resolution: the most any side of the box grows on its way through
  // the map (where it lies in front of the viewer).
  float grow = 0.25f;
  const Point corners[4] = {{area.x, area.y}, {area.x + area.w, area.y}, {area.x + area.w, area.y + area.h},
                            {area.x, area.y + area.h}};
  for (int k = 0; k < 4; ++k) {
    Point p = corners[k], q = corners[(k + 1) % 4];
    float w0 = device.g * p.x + device.h * p.y + device.i, w1 = device.g * q.x + device.h * q.y + device.i;
    if (!(w0 > 0 && w1 > 0)) continue;
    auto [px, py] = device.apply(p.x, p.y);
    auto [qx, qy] = device.apply(q.x, q.y);
    float length = std::hypot(q.x - p.x, q.y - p.y);
    if (length > 0) grow = std::fmax(grow, std::hypot(qx - px, qy - py) / length);
  }
  float res = std::clamp(grow, 0.25f, 4.0f);
  res = std::fmin(res, static_cast<float>(kMaxLayerSide) / sw);
  res = std::fmin(res, static_cast<float>(kMaxLayerSide) / sh);
  res = std::fmin(res, std::sqrt(kMaxLayerPixels / (sw * sh)));
  auto side = [res](float len) {
    return static_cast<size_t>(std::clamp(to_i32(std::ceil(len * res)), 1, kMaxLayerSide));
  };
  std::optional<raster::LayerPair> pair =
      layer_depth < kMaxLayerDepth ? raster::LayerPair::make(side(sw), side(sh), layer_budget) : std::nullopt;
  if (!pair) return;
  raster::Surface* target_surface = surface;
  Point saved_origin = origin;
  float saved_scale = scale;
  origin = {(origin.x - static_cast<float>(x0)) * res, (origin.y - static_cast<float>(y0)) * res};
  scale *= res;
  // As in paint_transformed, the layer takes the box's own opacity.
  const float own = groups_opacity(box) && grouped != &box ? box.style->opacity : 1.0f;
  const LayoutBox* saved_grouped = grouped;
  if (own < 1) grouped = &box;
  ++layer_depth;
  for (raster::Surface* layer : {&pair->black, &pair->white}) {
    surface = layer;
    paint_untransformed(box, fixed, 1.0f, canvas_box);
  }
  --layer_depth;
  grouped = saved_grouped;
  surface = target_surface;
  origin = saved_origin;
  scale = saved_scale;
  opacity *= own;

  // Layer point q = res (M^-1 (p) - (x0, y0)).
  const layout::Affine& v = *inverse;
  const double r = res;
  std::array<double, 9> to_layer{r * (v.a - x0 * v.g), r * (v.c - x0 * v.h), r * (v.e - x0 * v.i),
                                 r * (v.b - y0 * v.g), r * (v.d - y0 * v.h), r * (v.f - y0 * v.i),
                                 v.g,                  v.h,                  v.i};
  surface->draw_layer_projective(*pair, to_layer, target, opacity);
}

void Painter::paint_preserved(const LayoutBox& box, const css::Matrix4& map, bool fixed, float opacity,
                              const LayoutBox* canvas_box) {
  // Every plane of the 3D space the box starts: its own layer, each child
  // flattened into its own plane, and the planes of the children that keep
  // the space (preserve-3d) in turn, painted back to front by depth, tree
  // order where depth does not decide.
  const std::vector<layout::PreservedPlane> planes =
      layout::preserved_planes(box, map, opacity, layer_depth < kMaxLayerDepth);
  for (size_t i : layout::planes_back_to_front(planes)) {
    const layout::PreservedPlane& p = planes[i];
    if (!p.holds_children) {
      paint_projective(*p.box, layout::flatten(p.map), fixed, p.opacity, canvas_box);
      continue;
    }
    BoxSet apart;
    for (const LayoutBox& c : p.box->children) apart.insert(&c);
    const BoxSet* saved = std::exchange(drawn_apart, &apart);
    paint_projective(*p.box, layout::flatten(p.map), fixed, p.opacity, canvas_box);
    drawn_apart = saved;
  }
}

}  // namespace paint
