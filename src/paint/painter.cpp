#include "paint/painter.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "base/num.h"
#include "css/computed_style.h"
#include "css/transform.h"
#include "layout/paint_order.h"
#include "paint/box_style.h"

namespace paint {

const Images& no_images() {
  static const Images empty;
  return empty;
}
const SvgImages& no_svg_images() {
  static const SvgImages empty;
  return empty;
}
const FormValues& no_form_values() {
  static const FormValues empty;
  return empty;
}
const ScrollOffsets& no_scroll_offsets() {
  static const ScrollOffsets empty;
  return empty;
}
const SvgDocuments& no_svg_documents() {
  static const SvgDocuments empty;
  return empty;
}
const ImageSizes& no_image_sizes() {
  static const ImageSizes empty;
  return empty;
}
const Canvases& no_canvases() {
  static const Canvases empty;
  return empty;
}
const MediaFrames& no_media_frames() {
  static const MediaFrames empty;
  return empty;
}
const PaintFrame& no_frames() {
  static const PaintFrame none = [](uint32_t, raster::Surface&, raster::ScaledImageCache&, float,
                                    float, float) { return false; };
  return none;
}

uint32_t colour_with_opacity(css::Color colour, float opacity) {
  int32_t a = base::saturating_cast<int32_t>(static_cast<float>(colour.a) * opacity);
  uint32_t alpha = a < 0 ? 0 : a > 255 ? 255 : static_cast<uint32_t>(a);
  return alpha << 24 | uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
}

raster::Radii adjust_radius(const raster::Radii& radii, float d) {
  raster::Radii out;
  for (size_t i = 0; i < 4; ++i) {
    float r = radii[i];
    if (r <= 0) {
      out[i] = 0;
    } else if (d <= 0) {
      out[i] = std::fmax(r + d, 0.0f);
    } else if (r < d) {
      float k = r / d - 1;
      out[i] = r + d * (1 + k * k * k);
    } else {
      out[i] = r + d;
    }
  }
  return out;
}

float device_border_width(float css_width, float scale) {
  if (!(css_width > 0)) return 0;
  return std::round(std::fmax(css_width * scale, 1.0f));
}

raster::Radii border_radii(const css::ComputedStyle& style, float width, float height, float scale) {
  std::array<float, 4> across, down;  // horizontal and vertical radius of each corner
  for (size_t i = 0; i < 4; ++i) {
    across[i] = std::fmax(style.border_radius[i].resolve(width), 0.0f);
    down[i] = std::fmax(style.border_radius[i].resolve(height), 0.0f);
  }
  float factor = 1;
  auto fit = [&factor](float side, float a, float b) {
    if (a + b > side) factor = std::fmin(factor, std::fmax(side, 0.0f) / (a + b));
  };
  fit(width, across[0], across[1]);
  fit(width, across[3], across[2]);
  fit(height, down[0], down[3]);
  fit(height, down[1], down[2]);
  raster::Radii out;
  for (size_t i = 0; i < 4; ++i) out[i] = std::fmin(across[i], down[i]) * factor * scale;
  return out;
}

bool needs_transform(const css::ComputedStyle& style) { return layout::has_transform(style); }

bool needs_layer(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  return !box.anonymous && (s.clip_path || s.mask_gradient);
}

bool groups_opacity(const LayoutBox& box) { return !box.anonymous && box.style->opacity < 1; }

bool Painter::fixed_flag(bool fixed, const css::ComputedStyle& s) const {
  return fixed || (s.position == kFixed && !fixed_contained);
}

Point Painter::map_point(float x, float y, bool fixed) const {
  float sx = fixed ? 0 : scroll.x;
  float sy = fixed ? 0 : scroll.y;
  return {(x - sx - offset.x) * scale + origin.x, (y - sy - offset.y) * scale + origin.y};
}

layout::Rect Painter::device_rect(const layout::Rect& rect, bool fixed) const {
  Point p = map_point(rect.x, rect.y, fixed);
  return {p.x, p.y, rect.w * scale, rect.h * scale};
}

bool Painter::culled_in_y(float min_y, float max_y, float max_h, bool fixed) const {
  // As paint_box widens the device rectangle by the reach: each step of the
  // sums grows with the top and the height, so the least top decides the
  // cull below the clip and the greatest top and height the cull above it.
  float r = cull ? cull->reach * scale : 0;
  if (map_point(0, min_y, fixed).y - r >= static_cast<float>(surface->clip.y1)) return true;
  return (map_point(0, max_y, fixed).y - r) + (max_h * scale + 2 * r) <= static_cast<float>(surface->clip.y0);
}

std::optional<Point> Painter::sticky_shift(const LayoutBox& box) const {
  if (!sticky || box.style->position != kSticky) return std::nullopt;
  auto it = sticky->moved.find(&box);
  if (it == sticky->moved.end()) return std::nullopt;
  return Point{it->second.first, it->second.second};
}

void Painter::dispatch(const LayoutBox& box, bool fixed, float opacity,
                       const LayoutBox* canvas_box) {
  // A sticky box is shifted before its transform or layer is set up, so
  // that those land where the box is.
  if (std::optional<Point> shift = sticky_shift(box)) {
    Point saved_offset = offset;
    const LayoutBox* saved_stuck = std::exchange(stuck, &box);
    offset.x -= shift->x;
    offset.y -= shift->y;
    dispatch_unshifted(box, fixed, opacity, canvas_box);
    offset = saved_offset;
    stuck = saved_stuck;
    return;
  }
  dispatch_unshifted(box, fixed, opacity, canvas_box);
}

void Painter::dispatch_unshifted(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box) {
  if (needs_transform(*box.style)) {
    paint_transformed(box, fixed, opacity, canvas_box);
  } else {
    paint_untransformed(box, fixed, opacity, canvas_box);
  }
}

void Painter::paint_untransformed(const LayoutBox& box, bool fixed, float opacity, const LayoutBox* canvas_box) {
  const bool blend_group = cull && !cull->blend_groups.empty() && cull->blend_groups.contains(&box);
  if ((blend_group || has_effects(box)) && effected != &box) {
    paint_effects(box, fixed, opacity, canvas_box);
  } else if (needs_layer(box)) {
    paint_layer(box, fixed, opacity, canvas_box);
  } else if (groups_opacity(box) && grouped != &box) {
    paint_group(box, fixed, opacity, canvas_box);
  } else {
    paint_plain(box, fixed, opacity, canvas_box);
  }
}

namespace {

bool has_background_picture(const css::ComputedStyle& s) {
  return s.background_image || s.background_gradient;
}

// The first in-flow element child of a root with a transparent background
// gives its background colour to the canvas; that box must not paint it again.
const LayoutBox* find_canvas_box(const LayoutBox& root) {
  const css::ComputedStyle& rs = *root.style;
  if (rs.background_color.a != 0 || has_background_picture(rs)) return nullptr;
  for (const LayoutBox& child : root.children) {
    uint8_t position = child.style->position;
    if (child.anonymous || !child.node || position == kAbsolute || position == kFixed) continue;
    return has_background_picture(*child.style) ? nullptr : &child;
  }
  return nullptr;
}

}  // namespace

namespace {

// How far past its rectangles a box's shadows, outline and blur may reach.
float decoration_outset(const css::ComputedStyle& s) {
  float out = 0;
  if (s.box_shadow) {
    for (const css::Shadow& sh : *s.box_shadow) {
      if (sh.inset) continue;
      float reach = std::fmax(std::fabs(sh.offset_x), std::fabs(sh.offset_y)) + std::fmax(sh.spread, 0.0f) +
                    2 * std::fmax(sh.blur, 0.0f);
      out = std::fmax(out, reach);
    }
  }
  if (s.outline_width > 0) out = std::fmax(out, s.outline_offset + s.outline_width);
  if (s.filters) out = std::fmax(out, effects_outset(s));
  return std::fmax(out, border_image_outset(s));
}

float finite_or_max(float v) { return std::isfinite(v) ? v : std::numeric_limits<float>::max(); }

// As ink_outset, less the glyphs' share for a box that holds no text: no
// lines, no marker, no control, and not an inline box (whose font sets
// glyphs in its block's lines).
float own_ink_outset(const LayoutBox& b) {
  const bool text = b.inline_layout || b.marker || layout::is_replaced(b.kind) || b.kind == layout::BoxKind::Inline;
  return text ? ink_outset(*b.style) : finite_or_max(decoration_outset(*b.style));
}

}  // namespace

float ink_outset(const css::ComputedStyle& s) {
  return finite_or_max(std::fmax(std::fmax(s.font_size, 0.0f), decoration_outset(s)));
}

namespace {

// Boxes with fewer children or lines are walked whole: a summary would cost more than it saves.
constexpr size_t kManyChildren = 64, kManyLines = 64;

bool finite(const layout::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// A child that paint_box culls by its own overflow rectangle wherever it
// paints it, with nothing painted before the cull: without z-index,
// transform (not even one that moves nothing), float or layer, not fixed
// or sticky, not uncullable,
// with a finite overflow rectangle. A relatively or absolutely positioned
// one is handed on to its context's list and culled there, with the clip
// and offset it was met with; leaving it out only numbers the boxes met
// after it one less, which keeps their order.
bool plain_child(const LayoutBox& c, const BoxSet& uncullable) {
  const css::ComputedStyle& s = *c.style;
  bool placed = s.position == kStatic || s.position == kRelative || s.position == kAbsolute;
  return placed && !s.z_index && s.css_float == 0 && !needs_transform(s) && !layout::transform_context(c) &&
         !s.clip_path && !s.mask_gradient && !uncullable.contains(&c) && finite(c.overflow);
}

ChildRanges child_ranges(const LayoutBox& box, const BoxSet& uncullable) {
  ChildRanges out;
  size_t n = box.children.size();
  out.leaves = std::bit_ceil(n);
  out.nodes.assign(2 * out.leaves, ChildRanges::Range{INFINITY, -INFINITY, -INFINITY, true});
  for (size_t i = 0; i < n; ++i) {
    const LayoutBox& c = box.children[i];
    out.nodes[out.leaves + i] = {c.overflow.y, c.overflow.y, c.overflow.h, plain_child(c, uncullable)};
  }
  for (size_t k = out.leaves; k-- > 1;) {
    const ChildRanges::Range &a = out.nodes[2 * k], &b = out.nodes[2 * k + 1];
    out.nodes[k] = {std::fmin(a.min_y, b.min_y), std::fmax(a.max_y, b.max_y), std::fmax(a.max_h, b.max_h),
                    a.plain && b.plain};
  }
  return out;
}

// The tallest of many lines that lie one under another, none holding an
// atomic box; nothing for other lines.
std::optional<float> stacked_height(const layout::InlineLayout& il) {
  if (il.lines.size() < kManyLines || il.atomics != 0) return std::nullopt;
  float tallest = 0, top = -INFINITY;
  for (const layout::LineBox& line : il.lines) {
    if (!std::isfinite(line.top) || !std::isfinite(line.height) || line.top < top) return std::nullopt;
    top = line.top;
    tallest = std::fmax(tallest, line.height);
  }
  return tallest;
}

}  // namespace

CullFacts cull_facts(const LayoutBox& root) {
  // Pre-order with each box's parent, then back to front so that a box is
  // seen after everything below it.
  std::vector<std::pair<const LayoutBox*, size_t>> order{{&root, 0}};
  for (size_t i = 0; i < order.size(); ++i) {
    const LayoutBox& b = *order[i].first;
    for (const LayoutBox& c : b.children) order.emplace_back(&c, i);
    // Lines that layout found no atomic box in are not searched for one.
    if (b.inline_layout && b.inline_layout->atomics != 0) {
      for (const auto& item : b.inline_layout->items) {
        if (const auto* a = std::get_if<layout::AtomicItem>(&item)) order.emplace_back(a->box.get(), i);
      }
    }
  }
  // Whether an overflow clip lies between a box and its containing block
  // (its nearest positioned ancestor), which an absolutely positioned box
  // then paints past.
  std::vector<bool> clip_between(order.size(), false);
  for (size_t i = 1; i < order.size(); ++i) {
    size_t p = order[i].second;
    const LayoutBox& parent = *order[p].first;
    const css::ComputedStyle& ps = *parent.style;
    bool clips = (ps.overflow_x != 0 || ps.overflow_y != 0 || ps.paint_contained()) && !parent.anonymous;
    clip_between[i] = ps.position == kStatic && !layout::contains_fixed(ps) && (clip_between[p] || clips);
  }
  CullFacts out;
  // The reach of each box's own painting and of everything below it.
  std::vector<float> below(order.size(), 0.0f);
  for (size_t i = order.size(); i-- > 0;) {
    const LayoutBox* b = order[i].first;
    out.reach = std::fmax(out.reach, ink_outset(*b->style));
    below[i] = std::fmax(below[i], own_ink_outset(*b));
    if (b->style->z_index && *b->style->z_index < 0) out.negative_z = true;
    if (layout::has_transform(*b->style)) {
      // A transformed box's layer may land past its own rectangles.
      std::optional<layout::Rect> e = transformed_extent(*b);
      const layout::Rect& r = b->overflow;
      float past = e ? std::fmax(std::fmax(r.x - e->x, r.y - e->y),
                                 std::fmax(e->x + e->w - r.x - r.w, e->y + e->h - r.y - r.h))
                     : std::numeric_limits<float>::max();
      if (std::isnan(past)) past = std::numeric_limits<float>::max();
      out.reach = std::fmax(out.reach, past + ink_outset(*b->style));
      below[i] = std::fmax(below[i], past + ink_outset(*b->style));
    }
    if (i > 0) below[order[i].second] = std::fmax(below[order[i].second], below[i]);
    if (groups_opacity(*b)) out.group_reach.emplace(b, below[i]);
    bool past_clip = b->style->position == kAbsolute && clip_between[i];
    if (past_clip) out.uncullable.insert(b);
    // A sticky box may be shifted out of the rows of a table around it,
    // whose rectangles do not hold where it paints then.
    uint8_t position = b->style->position;
    if (i > 0 && (position == kFixed || position == kSticky || out.uncullable.contains(b))) {
      out.uncullable.insert(order[order[i].second].first);
    }
  }
  // The nearest stacking context above each blended box, short of the root.
  for (size_t i = 1; i < order.size(); ++i) {
    if (order[i].first->anonymous || order[i].first->style->mix_blend_mode == 0) continue;
    for (size_t j = order[i].second; j != 0; j = order[j].second) {
      const LayoutBox& c = *order[j].first;
      const layout::BoxKind up = order[order[j].second].first->kind;
      const uint8_t position = c.style->position;
      if (layout::own_stacking_context(c) || position == kFixed || position == kSticky ||
          layout::is_z_box(c, up == layout::BoxKind::Flex || up == layout::BoxKind::Grid)) {
        out.blend_groups.insert(&c);
        break;
      }
    }
  }
  for (const auto& [b, parent] : order) {
    if (b->children.size() >= kManyChildren) out.many_children.emplace(b, child_ranges(*b, out.uncullable));
    if (b->inline_layout) {
      if (std::optional<float> tallest = stacked_height(*b->inline_layout)) out.stacked_lines.emplace(b, *tallest);
    }
  }
  return out;
}

void Painter::paint(const LayoutBox& root) {
  if (!cull) {
    found_cull = cull_facts(root);
    cull = &found_cull;
  }
  surface->clip = clip;
  absolute_block = {surface, clip, offset};
  fixed_block = {surface, fixed_clip.value_or(clip), offset};
  fixed_contained = false;
  dispatch(root, false, 1.0f, find_canvas_box(root));
  surface->clip = clip;
}

void Painter::paint_detached(const LayoutBox& top) {
  found_cull = cull_facts(top);
  cull = &found_cull;
  surface->clip = clip;
  absolute_block = {surface, clip, offset};
  fixed_block = absolute_block;
  fixed_contained = false;
  dispatch(top, false, 1.0f, nullptr);
  surface->clip = clip;
}

void Painter::paint_child(const LayoutBox& box, bool fixed, float opacity) {
  dispatch(box, fixed, opacity, nullptr);
}

void Painter::paint_deferred(std::vector<DeferredPaint> list) {
  raster::ClipRect saved_clip = surface->clip;
  Point saved_offset = offset;
  ContainingBlock saved_absolute = absolute_block, saved_fixed = fixed_block;
  bool saved_contained = fixed_contained;
  for (const DeferredPaint& entry : list) {
    surface->clip = entry.clip;
    offset = entry.offset;
    absolute_block = entry.absolute_block;
    fixed_block = entry.fixed_block;
    fixed_contained = entry.fixed_contained;
    dispatch(*entry.box, entry.fixed, entry.opacity, nullptr);
  }
  surface->clip = saved_clip;
  offset = saved_offset;
  absolute_block = saved_absolute;
  fixed_block = saved_fixed;
  fixed_contained = saved_contained;
}

}  // namespace paint
