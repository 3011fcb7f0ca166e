// Stacking contexts: which boxes paint in which order, and everything one box
// paints for itself around its children.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "css/computed_style.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "paint/painter.h"

namespace paint {

namespace {

using layout::BoxKind;

constexpr uint8_t kOverflowScroll = 3, kOverflowAuto = 4;

bool is_flex_or_grid(const LayoutBox& box) {
  return box.kind == BoxKind::Flex || box.kind == BoxKind::Grid;
}

bool positioned(const css::ComputedStyle& s) { return s.position != kStatic; }

// Overflow other than visible, or paint containment, which clips as overflow: clip does.
bool overflow_clips(const css::ComputedStyle& s) {
  return s.overflow_x != 0 || s.overflow_y != 0 || s.paint_contained();
}

bool scrolls(const css::ComputedStyle& s) {
  auto scrolling = [](uint8_t o) { return o == kOverflowScroll || o == kOverflowAuto; };
  return scrolling(s.overflow_x) || scrolling(s.overflow_y);
}

// A box whose z-index makes it a stacking context of its own, lifted out of
// the flow's painting order.
bool is_z_box(const LayoutBox& box, bool in_flex_or_grid) {
  const css::ComputedStyle& s = *box.style;
  return s.z_index && (positioned(s) || in_flex_or_grid);
}

template <typename Visit>
void for_each_atomic(const LayoutBox& box, Visit&& visit) {
  // Lines that layout found no atomic box in are not searched for one.
  if (!box.inline_layout || box.inline_layout->atomics == 0) return;
  for (const layout::InlineItem& item : box.inline_layout->items) {
    if (auto* atomic = std::get_if<layout::AtomicItem>(&item); atomic && atomic->box) {
      visit(*atomic->box);
    }
  }
}

// Whether the stacking context of `root` holds a box with a negative z-index.
bool has_negative_z(const LayoutBox& root) {
  std::vector<std::pair<const LayoutBox*, bool>> stack;
  auto push_contents = [&stack](const LayoutBox& box) {
    bool flag = is_flex_or_grid(box);
    for (const LayoutBox& child : box.children) stack.emplace_back(&child, flag);
    for_each_atomic(box, [&stack](const LayoutBox& b) { stack.emplace_back(&b, false); });
  };
  push_contents(root);
  while (!stack.empty()) {
    auto [box, flag] = stack.back();
    stack.pop_back();
    if (is_z_box(*box, flag)) {
      if (*box->style->z_index < 0) return true;
      continue;
    }
    push_contents(*box);
  }
  return false;
}

// By z-index, then tree order.
void sort_by_z(std::vector<DeferredPaint>& list) {
  std::stable_sort(list.begin(), list.end(), [](const DeferredPaint& a, const DeferredPaint& b) {
    return a.z != b.z ? a.z < b.z : earlier(a.order.get(), b.order.get());
  });
}

// The padding box: the border box less the border widths, never negative.
layout::Rect padding_box(const LayoutBox& box) {
  const layout::Rect& r = box.rect;
  float top = box.border[0], right = box.border[1], bottom = box.border[2], left = box.border[3];
  return {r.x + left, r.y + top, std::fmax(r.w - left - right, 0.0f),
          std::fmax(r.h - top - bottom, 0.0f)};
}

// Wholly outside the clip (a NaN width is never culled).
bool culled(const layout::Rect& d, const raster::ClipRect& clip) {
  if (std::isnan(d.w)) return false;
  return d.x >= static_cast<float>(clip.x1) || d.y >= static_cast<float>(clip.y1) ||
         d.x + d.w <= static_cast<float>(clip.x0) || d.y + d.h <= static_cast<float>(clip.y0);
}

}  // namespace

bool earlier(const PaintOrder* a, const PaintOrder* b) {
  const uint32_t da = a ? a->depth : 0, db = b ? b->depth : 0;
  // The places of the two at the depth of the shallower one.
  const PaintOrder* x = a;
  const PaintOrder* y = b;
  for (uint32_t d = da; d > db; --d) x = x->parent.get();
  for (uint32_t d = db; d > da; --d) y = y->parent.get();
  // One lies inside the other (or they are one): the outer one comes first.
  if (x == y) return da < db;
  while (x->parent != y->parent) x = x->parent.get(), y = y->parent.get();
  return x->index < y->index;
}

void Painter::paint_plain(const LayoutBox& box, bool fixed, float opacity,
                          const LayoutBox* canvas_box) {
  StackingLists lists;
  lists.canvas_box = canvas_box;
  if ((!cull || cull->negative_z) && has_negative_z(box)) {
    raster::ClipRect saved_clip = surface->clip;
    Point saved_offset = offset;
    lists.negative_pass = true;
    paint_box(box, fixed, opacity, lists, true, false);
    lists.negative_pass = false;
    sort_by_z(lists.negative);
    surface->clip = saved_clip;
    offset = saved_offset;
  }
  paint_box(box, fixed, opacity, lists, true, false);
  paint_level(lists);
  sort_by_z(lists.positive);
  paint_deferred(std::move(lists.positive));
}

// The containing block `box` paints from when met here: a fixed or
// absolutely positioned box takes its own (when on this surface), any
// other box the state in force.
static ContainingBlock block_met(const Painter& p, const LayoutBox& box) {
  uint8_t position = box.style->position;
  const ContainingBlock* c = position == kFixed ? &p.fixed_block : position == kAbsolute ? &p.absolute_block : nullptr;
  return c && c->surface == p.surface ? *c : ContainingBlock{p.surface, p.surface->clip, p.offset};
}

// The state in force where `box` was met, to paint it from a list later.
static DeferredPaint deferral(const Painter& p, const LayoutBox& box, int32_t z, float opacity,
                              bool fixed, StackingLists& lists) {
  uint32_t depth = lists.order_prefix ? lists.order_prefix->depth + 1 : 1;
  auto order = std::make_shared<const PaintOrder>(PaintOrder{lists.order_prefix, lists.met++, depth});
  ContainingBlock met = block_met(p, box);
  return DeferredPaint{&box, met.clip, z, opacity, met.offset, fixed, std::move(order),
                       p.absolute_block, p.fixed_block, p.fixed_contained};
}

// Returns true when the box was handed on (deferred, painted as a context of
// its own or through a layer) instead of being painted here.
static bool hand_on(Painter& p, const LayoutBox& box, bool fixed, float opacity,
                    StackingLists& lists, bool in_flex_or_grid) {
  if (is_z_box(box, in_flex_or_grid)) {
    int32_t z = *box.style->z_index;
    if (lists.negative_pass) {
      if (z < 0) lists.negative.push_back(deferral(p, box, z, opacity, fixed, lists));
    } else if (z > 0) {
      lists.positive.push_back(deferral(p, box, z, opacity, fixed, lists));
    } else if (z == 0) {
      lists.level.push_back(deferral(p, box, 0, opacity, fixed, lists));
    }
    return true;
  }
  bool transformed = needs_transform(*box.style);
  bool layered = !transformed && needs_layer(box);
  bool contained =
      !transformed && !layered && ((box.style->paint_contained() && !box.anonymous) || layout::transform_context(box));
  // The negative pass looks inside positioned boxes with z-index auto: their
  // negative z-index descendants belong to this context.
  if (lists.negative_pass) return transformed || layered || contained;
  // Positioned boxes with z-index auto paint over all in-flow content of
  // the context, so a header wrapped in a plain block is not covered by the
  // blocks that follow it. A box that makes a stacking context without a
  // z-index (transformed, even by a transform that leaves it in place,
  // clipped to a path, masked or paint-contained)
  // paints there too, as a context of its own, from paint_level.
  if (positioned(*box.style) || contained || transformed || layered) {
    lists.level.push_back(deferral(p, box, 0, opacity, fixed, lists));
    return true;
  }
  return false;
}

// Calls `visit` with the children of `box` in tree order, leaving out plain
// children that paint_box would cull (above or below the clip) when the cull
// facts sum up the box's children: whole ranges of them go at once.
template <typename Visit>
static void for_each_child_near(const Painter& p, const LayoutBox& box, bool fixed, Visit&& visit) {
  const ChildRanges* ranges = nullptr;
  if (p.cull && !p.cull->many_children.empty()) {
    if (auto it = p.cull->many_children.find(&box); it != p.cull->many_children.end()) ranges = &it->second;
  }
  if (!ranges) {
    for (const LayoutBox& child : box.children) visit(child);
    return;
  }
  size_t n = box.children.size();
  auto walk = [&](auto& self, size_t node, size_t first, size_t width) -> void {
    if (first >= n) return;
    const ChildRanges::Range& r = ranges->nodes[node];
    if (r.plain && p.culled_in_y(r.min_y, r.max_y, r.max_h, fixed)) return;
    if (width == 1) return visit(box.children[first]);
    self(self, 2 * node, first, width / 2);
    self(self, 2 * node + 1, first + width / 2, width / 2);
  };
  walk(walk, 1, 0, ranges->leaves);
}

void Painter::paint_level(StackingLists& lists) {
  if (lists.level.empty()) return;
  std::vector<DeferredPaint> list = std::exchange(lists.level, {});
  raster::ClipRect saved_clip = surface->clip;
  Point saved_offset = offset;
  std::shared_ptr<const PaintOrder> saved_prefix = lists.order_prefix;
  uint32_t saved_met = lists.met;
  ContainingBlock saved_absolute = absolute_block, saved_fixed = fixed_block;
  bool saved_contained = fixed_contained;
  for (DeferredPaint& entry : list) {
    surface->clip = entry.clip;
    offset = entry.offset;
    absolute_block = entry.absolute_block;
    fixed_block = entry.fixed_block;
    fixed_contained = entry.fixed_contained;
    lists.order_prefix = std::move(entry.order);
    lists.met = 0;
    const LayoutBox& b = *entry.box;
    if (b.style->z_index) {
      dispatch(b, entry.fixed, entry.opacity, nullptr);
    } else if (needs_transform(*b.style) || needs_layer(b) || (b.style->paint_contained() && !b.anonymous) ||
               layout::transform_context(b)) {
      dispatch(b, entry.fixed, entry.opacity, lists.canvas_box);
    } else {
      // Painted as if it made a stacking context, but its z-index
      // descendants still join this one (`is_root` keeps it from being
      // handed on again).
      paint_box(b, entry.fixed, entry.opacity, lists, true, false);
    }
    paint_level(lists);
  }
  surface->clip = saved_clip;
  offset = saved_offset;
  absolute_block = saved_absolute;
  fixed_block = saved_fixed;
  fixed_contained = saved_contained;
  lists.order_prefix = std::move(saved_prefix);
  lists.met = saved_met;
}

void Painter::paint_box(const LayoutBox& box, bool fixed, float opacity, StackingLists& lists,
                        bool is_root, bool in_flex_or_grid) {
  // An atomic inline box past a text-overflow cut is not drawn.
  if (box.past_cut) return;
  if (!is_root && drawn_apart && drawn_apart->contains(&box)) return;
  if (!is_root && hand_on(*this, box, fixed, opacity, lists, in_flex_or_grid)) return;
  // A sticky box not met through dispatch is shifted here, for the rest of its paint.
  struct Unshift {
    Point& offset;
    std::optional<Point> was;
    ~Unshift() {
      if (was) offset = *was;
    }
  } unshift{offset, std::nullopt};
  if (stuck != &box) {
    if (std::optional<Point> shift = sticky_shift(box)) {
      unshift.was = offset;
      offset.x -= shift->x;
      offset.y -= shift->y;
    }
  }
  const css::ComputedStyle& s = *box.style;
  fixed = fixed_flag(fixed, s);
  if (!cull || fixed || !cull->uncullable.contains(&box)) {
    layout::Rect d = device_rect(box.overflow, fixed);
    float r = cull ? cull->reach * scale : 0;
    if (culled({d.x - r, d.y - r, d.w + 2 * r, d.h + 2 * r}, surface->clip)) return;
  }
  opacity *= s.opacity;
  if (!(opacity > 0.003f)) return;

  bool visible = s.visibility == 0;
  bool decorate = visible && !box.anonymous && !lists.negative_pass;
  if (decorate) {
    paint_box_shadows(box, fixed, opacity, false);
    // The canvas-background box's colour was painted by the caller as the canvas.
    if (&box != lists.canvas_box) paint_background(box, fixed, opacity);
    paint_box_shadows(box, fixed, opacity, true);
    // A table whose borders collapse paints them over its cells, below.
    bool own_borders = !box.collapsed && !box.collapsed_share;
    if (own_borders && (box.border[0] > 0 || box.border[1] > 0 || box.border[2] > 0 || box.border[3] > 0)) {
      paint_borders(box, fixed, opacity);
    }
  }
  if (is_root && !lists.negative_pass && !lists.negative.empty()) {
    paint_deferred(std::exchange(lists.negative, {}));
  }

  raster::ClipRect saved_clip = surface->clip;
  if (overflow_clips(s) && !box.anonymous) {
    // overflow: clip on one axis with visible on the other clips that axis
    // alone (no other pair of values leaves one axis visible).
    raster::ClipRect cut = rounded_rect(device_rect(padding_box(box), fixed));
    bool contained = s.paint_contained();
    if (!contained && !layout::clips_along(s, true)) cut.x0 = surface->clip.x0, cut.x1 = surface->clip.x1;
    if (!contained && !layout::clips_along(s, false)) cut.y0 = surface->clip.y0, cut.y1 = surface->clip.y1;
    surface->clip = raster::intersect(surface->clip, cut);
  }
  if ((s.mask_image || s.mask_gradient) && !box.anonymous) {
    surface->clip = raster::intersect(surface->clip, rounded_rect(device_rect(box.rect, fixed)));
  }

  Point scrolled{0, 0};
  // Any scroll container moves its content by its offsets; only one the
  // user scrolls shows a thumb.
  bool thumb = scrolls(s) && !box.anonymous;
  if (box.node && layout::scroll_container(s)) {
    if (auto it = scroll_offsets.find(*box.node); it != scroll_offsets.end()) {
      scrolled = {it->second.first, it->second.second};
    }
  }
  offset.x += scrolled.x;
  offset.y += scrolled.y;
  // The content box of a positioned box contains its absolutely positioned
  // descendants; that of a box that contains fixed ones contains both.
  ContainingBlock saved_absolute = absolute_block, saved_fixed = fixed_block;
  bool saved_contained = fixed_contained;
  bool holds_fixed = layout::contains_fixed(s);
  if (positioned(s) || holds_fixed) absolute_block = {surface, surface->clip, offset};
  if (holds_fixed) fixed_block = absolute_block, fixed_contained = true;

  // content-visibility: hidden skips the contents: the box paints alone.
  bool contents = !s.contents_hidden() || box.anonymous;
  if (visible && !lists.negative_pass && contents) {
    if (box.marker) paint_marker(*box.marker, fixed, opacity);
    if (layout::is_replaced(box.kind)) paint_replaced(box, fixed, opacity);
  }

  bool flag = is_flex_or_grid(box);
  std::vector<const LayoutBox*> later;
  if (contents) {
    for_each_child_near(*this, box, fixed, [&](const LayoutBox& child) {
      const css::ComputedStyle& cs = *child.style;
      // Positioned children and the ones that make stacking contexts are
      // met in tree order here; they paint from the context's lists.
      if (positioned(cs) || cs.css_float == 0) {
        paint_box(child, fixed, opacity, lists, false, flag);
      } else {
        later.push_back(&child);
      }
    });
  }
  if (box.kind == BoxKind::Inline && contents) {
    if (!lists.negative_pass) paint_lines(box, fixed, opacity);
    for_each_atomic(box, [&](const LayoutBox& b) { paint_box(b, fixed, opacity, lists, false, false); });
  }
  auto key = [](const LayoutBox* b) -> int32_t {
    const css::ComputedStyle& cs = *b->style;
    if (cs.position == kStatic && cs.css_float != 0) return -1;
    return cs.z_index.value_or(0);
  };
  std::stable_sort(later.begin(), later.end(),
                   [&key](const LayoutBox* a, const LayoutBox* b) { return key(a) < key(b); });
  for (const LayoutBox* child : later) paint_box(*child, fixed, opacity, lists, false, flag);

  offset.x -= scrolled.x;
  offset.y -= scrolled.y;
  absolute_block = saved_absolute;
  fixed_block = saved_fixed;
  fixed_contained = saved_contained;

  if (thumb && !lists.negative_pass) {
    paint_scrollbar(padding_box(box), box.scroll_size.second, scrolled.y, fixed);
  }
  surface->clip = saved_clip;
  if (decorate && box.collapsed && contents) paint_collapsed_borders(box, fixed, opacity);
  if (decorate && s.outline_width > 0) paint_outline(box, fixed, opacity);
}

void Painter::paint_scrollbar(const layout::Rect& padding, float content_height, float dy,
                              bool fixed) {
  float ph = padding.h;
  if (!(ph > 20 && ph + 1 < content_height)) return;
  float length = std::fmax(ph * ph * scale / content_height, 16 * scale);
  float t = std::clamp(dy / (content_height - ph), 0.0f, 1.0f);
  layout::Rect d = device_rect(padding, fixed);
  float top = d.y + (ph * scale - length) * t;
  float left = d.x + d.w - 4 * scale - 2 * scale;
  float r = 2 * scale;
  surface->fill_rounded_rect(left, top, 4 * scale, length, {r, r, r, r}, 0x80808080u);
}

}  // namespace paint
