// Stacking contexts: which boxes paint in which order, and everything one box
// paints for itself around its children.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "css/computed_style.h"
#include "layout/paint_order.h"
#include "layout/scrollport.h"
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

using layout::for_each_atomic;
using layout::has_negative_z;
using layout::is_z_box;

// By z-index, then tree order.
void sort_by_z(std::vector<DeferredPaint>& list) {
  std::stable_sort(list.begin(), list.end(), [](const DeferredPaint& a, const DeferredPaint& b) {
    return a.z != b.z ? a.z < b.z : earlier(a.order.get(), b.order.get());
  });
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

// The state in force now, to paint part of `box` at a later phase of its flow.
static FlowEntry flow_entry(const Painter& p, const LayoutBox& box, FlowEntry::Part part, float opacity,
                            bool fixed) {
  return FlowEntry{part, DeferredPaint{&box, p.surface->clip, 0, opacity, p.offset, fixed, nullptr, p.absolute_block,
                                       p.fixed_block, p.fixed_contained}};
}

// Returns true when the box was handed on (deferred, painted as a context of
// its own or through a layer) instead of being painted here. While the
// phases of a flow paint (`lists.filled`), such boxes were handed on
// already when the flow was first walked and are passed over.
static bool hand_on(Painter& p, const LayoutBox& box, bool fixed, float opacity,
                    StackingLists& lists, bool in_flex_or_grid) {
  const bool keep = !lists.filled;
  if (is_z_box(box, in_flex_or_grid)) {
    int32_t z = *box.style->z_index;
    if (!keep) return true;
    if (lists.negative_pass) {
      if (z < 0) lists.negative.push_back(deferral(p, box, z, opacity, fixed, lists));
    } else if (z > 0) {
      lists.positive.push_back(deferral(p, box, z, opacity, fixed, lists));
    } else if (z == 0) {
      lists.level.push_back(deferral(p, box, 0, opacity, fixed, lists));
    }
    return true;
  }
  bool context = layout::own_stacking_context(box);
  // The negative pass looks inside positioned boxes with z-index auto: their
  // negative z-index descendants belong to this context.
  if (lists.negative_pass) return context;
  // Positioned boxes with z-index auto paint over all in-flow content of
  // the context, so a header wrapped in a plain block is not covered by the
  // blocks that follow it. A box that makes a stacking context without a
  // z-index (transformed, even by a transform that leaves it in place,
  // translucent, filtered, clipped to a path, masked or contained) paints
  // there too, as a context of its own, from paint_level.
  if (positioned(*box.style) || context) {
    if (keep) lists.level.push_back(deferral(p, box, 0, opacity, fixed, lists));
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
    } else if (layout::own_stacking_context(b)) {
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
  // The negative pass paints nothing: it only fills the list.
  if (lists.negative_pass) return walk_flow(box, fixed, opacity, lists, nullptr, is_root, in_flex_or_grid);
  FlowPhases phases;
  walk_flow(box, fixed, opacity, lists, &phases, is_root, in_flex_or_grid);
  paint_phases(phases, lists);
}

void Painter::paint_phases(FlowPhases& phases, StackingLists& lists) {
  if (phases.floats.empty() && phases.content.empty() && phases.outlines.empty()) return;
  raster::ClipRect saved_clip = surface->clip;
  Point saved_offset = offset;
  ContainingBlock saved_absolute = absolute_block, saved_fixed = fixed_block;
  bool saved_contained = fixed_contained;
  const bool saved_filled = std::exchange(lists.filled, true);
  for (const std::vector<FlowEntry>* list : {&phases.floats, &phases.content, &phases.outlines}) {
    for (const FlowEntry& e : *list) {
      const DeferredPaint& at = e.at;
      surface->clip = at.clip;
      offset = at.offset;
      absolute_block = at.absolute_block;
      fixed_block = at.fixed_block;
      fixed_contained = at.fixed_contained;
      const LayoutBox& b = *at.box;
      const bool visible = b.style->visibility == 0;
      switch (e.part) {
        case FlowEntry::Whole: paint_box(b, at.fixed, at.opacity, lists, true, false); break;
        case FlowEntry::Content:
          if (visible && b.marker) paint_marker(*b.marker, at.fixed, at.opacity);
          if (visible && layout::is_replaced(b.kind)) paint_replaced(b, at.fixed, at.opacity);
          if (b.kind == BoxKind::Inline) paint_lines(b, at.fixed, at.opacity);
          break;
        case FlowEntry::Scrollbar: {
          float dy = 0;
          if (auto it = b.node ? scroll_offsets.find(*b.node) : scroll_offsets.end(); it != scroll_offsets.end()) {
            dy = it->second.second;
          }
          paint_scrollbar(layout::scrollport(b), b.scroll_size.second, dy, at.fixed,
                          layout::scrolls_leftward(*b.style));
          break;
        }
        case FlowEntry::Outline: paint_outline(b, at.fixed, at.opacity); break;
      }
    }
  }
  lists.filled = saved_filled;
  surface->clip = saved_clip;
  offset = saved_offset;
  absolute_block = saved_absolute;
  fixed_block = saved_fixed;
  fixed_contained = saved_contained;
}

void Painter::walk_flow(const LayoutBox& box, bool fixed, float opacity, StackingLists& lists, FlowPhases* phases,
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
  // The layer a translucent box is painted into takes its opacity whole.
  if (&box != grouped) opacity *= s.opacity;
  if (!(opacity > 0.003f)) return;

  // Without phases (the negative pass, or a float or atomic box looked
  // through for the boxes it hands on) nothing is painted here.
  bool visible = s.visibility == 0;
  bool decorate = visible && !box.anonymous && phases;
  if (decorate) {
    paint_box_shadows(box, fixed, opacity, false);
    // The canvas-background box's colour was painted by the caller as the canvas.
    // A button or text field in its native look draws its own face in
    // place of its background and border.
    if (s.native_face) {
      paint_native_face(box, fixed, opacity);
    } else if (&box != lists.canvas_box) {
      paint_background(box, fixed, opacity);
    }
    paint_box_shadows(box, fixed, opacity, true);
    // A table whose borders collapse paints them over its cells, below.
    bool own_borders = !s.native_face && !box.collapsed && !box.collapsed_share;
    bool bordered = box.border[0] > 0 || box.border[1] > 0 || box.border[2] > 0 || box.border[3] > 0;
    if (own_borders && (bordered || has_border_image(s))) {
      paint_borders(box, fixed, opacity);
    }
  }
  if (is_root && phases && !lists.negative.empty()) {
    paint_deferred(std::exchange(lists.negative, {}));
  }

  raster::ClipRect saved_clip = surface->clip;
  if (overflow_clips(s) && !box.anonymous) {
    // overflow: clip on one axis with visible on the other clips that axis
    // alone (no other pair of values leaves one axis visible).
    raster::ClipRect cut = rounded_rect(device_rect(layout::scrollport(box), fixed));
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
  bool contents = !layout::skips_contents(box);
  bool own_content = (visible && (box.marker || layout::is_replaced(box.kind))) || box.kind == BoxKind::Inline;
  if (phases && contents && own_content) phases->content.push_back(flow_entry(*this, box, FlowEntry::Content, opacity, fixed));

  // A float, an atomic inline box or a flex or grid item paints whole at its
  // phase; the boxes inside it that go to the context's lists are taken in
  // tree order now.
  auto whole = [&](const LayoutBox& b, bool flag, std::vector<FlowEntry>* into) {
    if (b.past_cut || (drawn_apart && drawn_apart->contains(&b))) return;
    if (hand_on(*this, b, fixed, opacity, lists, flag)) return;
    if (!lists.filled) walk_flow(b, fixed, opacity, lists, nullptr, true, flag);
    if (phases) into->push_back(flow_entry(*this, b, FlowEntry::Whole, opacity, fixed));
  };
  bool flag = is_flex_or_grid(box);
  auto child_flow = [&](const LayoutBox& child) {
    switch (layout::flow_part(child, flag)) {
      case layout::FlowPart::Block: walk_flow(child, fixed, opacity, lists, phases, false, flag); break;
      case layout::FlowPart::Float: whole(child, flag, phases ? &phases->floats : nullptr); break;
      case layout::FlowPart::Atomic: whole(child, flag, phases ? &phases->content : nullptr); break;
    }
  };
  if (contents) {
    // A fieldset's legend stands outside the area its fieldset clips and
    // scrolls.
    if (const LayoutBox* legend = layout::rendered_legend(box)) {
      raster::ClipRect clip = std::exchange(surface->clip, saved_clip);
      offset.x -= scrolled.x;
      offset.y -= scrolled.y;
      child_flow(*legend);
      offset.x += scrolled.x;
      offset.y += scrolled.y;
      surface->clip = clip;
    }
    for_each_child_near(*this, box, fixed, [&](const LayoutBox& child) {
      if (layout::scrolls_with_parent(child)) child_flow(child);
    });
    if (box.kind == BoxKind::Inline) {
      // Floats the lines placed paint with the other floats.
      for_each_atomic(box, [&](const LayoutBox& b) {
        bool floated = b.style->css_float != 0;
        whole(b, false, phases ? floated ? &phases->floats : &phases->content : nullptr);
      });
    }
  }

  offset.x -= scrolled.x;
  offset.y -= scrolled.y;
  absolute_block = saved_absolute;
  fixed_block = saved_fixed;
  fixed_contained = saved_contained;

  // The thumb lies over the container's content.
  if (thumb && phases) phases->content.push_back(flow_entry(*this, box, FlowEntry::Scrollbar, opacity, fixed));
  surface->clip = saved_clip;
  // The collapsed borders are the cells' (an anonymous table draws them too).
  if (visible && phases && box.collapsed && contents) paint_collapsed_borders(box, fixed, opacity);
  if (decorate && s.outline_width > 0) phases->outlines.push_back(flow_entry(*this, box, FlowEntry::Outline, opacity, fixed));
}

void Painter::paint_scrollbar(const layout::Rect& padding, float content_height, float dy, bool fixed,
                              bool left_side) {
  float ph = padding.h;
  if (!(ph > 20 && ph + 1 < content_height)) return;
  float length = std::fmax(ph * ph * scale / content_height, 16 * scale);
  float t = std::clamp(dy / (content_height - ph), 0.0f, 1.0f);
  layout::Rect d = device_rect(padding, fixed);
  float top = d.y + (ph * scale - length) * t;
  // Down the right edge, or the left one of a right-to-left box, as
  // Chromium puts its scrollbar.
  float left = left_side ? d.x + 2 * scale : d.x + d.w - 4 * scale - 2 * scale;
  float r = 2 * scale;
  surface->fill_rounded_rect(left, top, 4 * scale, length, {r, r, r, r}, 0x80808080u);
}

}  // namespace paint
