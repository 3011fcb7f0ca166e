#include "page/box_scroll.h"

#include <cmath>

#include "base/num.h"
#include "css/computed_style.h"
#include "layout/scrollport.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "page/render/walk.h"

namespace page {

namespace {

using layout::LayoutBox;

bool scrolls(const css::ComputedStyle& s) {
  auto scrolling = [](uint8_t o) { return o == 3 || o == 4; };  // scroll, auto
  return scrolling(s.overflow_x) || scrolling(s.overflow_y);
}

bool clips(const css::ComputedStyle& s) { return s.overflow_x != 0 || s.overflow_y != 0 || s.paint_contained(); }

layout::Rect padding_box(const LayoutBox& box) {
  const layout::Rect& r = box.rect;
  float top = box.border[0], right = box.border[1], bottom = box.border[2], left = box.border[3];
  return {r.x + left, r.y + top, std::fmax(r.w - left - right, 0.0f), std::fmax(r.h - top - bottom, 0.0f)};
}

int32_t px(float v) { return base::saturating_cast<int32_t>(v); }

// The whole device pixels a rectangle touches, grown by `grow` on each side.
raster::ClipRect outward(const layout::Rect& d, float grow) {
  return {px(std::floor(d.x - grow)), px(std::floor(d.y - grow)), px(std::ceil(d.x + d.w + grow)),
          px(std::ceil(d.y + d.h + grow))};
}

// The whole device pixels that lie wholly inside a rectangle.
raster::ClipRect inward(const layout::Rect& d) {
  return {px(std::ceil(d.x)), px(std::ceil(d.y)), px(std::floor(d.x + d.w)), px(std::floor(d.y + d.h))};
}

bool inside(const raster::ClipRect& a, const raster::ClipRect& b) {
  return a.empty() || (a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1);
}

// The painter's state where a box is met: its offset (the scroll offsets of
// the containers around it), whether it is fixed, and the clip in force.
struct At {
  paint::Point offset;
  bool fixed = false;
  raster::ClipRect clip;
  bool fixed_contained = false;  // a box around contains fixed boxes
};

// Follows the painter into a box: whether it paints in viewport coordinates.
void enter(At& at, const css::ComputedStyle& s) {
  at.fixed = at.fixed || (s.position == paint::kFixed && !at.fixed_contained);
  at.fixed_contained = at.fixed_contained || layout::contains_fixed(s);
}

struct Planner {
  const layout::ScrollOffsets& offsets;
  const paint::CullFacts& cull;
  const DeviceMapping& map;
  BoxScrollPlan plan{};
  // Padding boxes, inside which a background must be one colour over the moved pixels.
  std::vector<raster::ClipRect> uniform;

  layout::Rect device(const layout::Rect& r, const At& at) const {
    float sx = at.fixed ? 0 : map.scroll.x, sy = at.fixed ? 0 : map.scroll.y;
    return {(r.x - sx - at.offset.x) * map.scale + map.origin.x, (r.y - sy - at.offset.y) * map.scale + map.origin.y,
            r.w * map.scale, r.h * map.scale};
  }

  void scroll_into(const LayoutBox& box, At& at) const {
    if (!box.node || !layout::scroll_container(*box.style)) return;
    if (auto it = offsets.find(*box.node); it != offsets.end()) {
      at.offset.x += it->second.first;
      at.offset.y += it->second.second;
    }
  }

  // Where a box's outline may paint, as four strips around its border box.
  bool outline(const LayoutBox& box, const At& at) {
    const css::ComputedStyle& s = *box.style;
    if (box.anonymous || !(s.outline_width > 0)) return true;
    if (!(s.outline_offset >= 0)) return false;  // it may paint over the box's own inside
    layout::Rect d = device(box.rect, at);
    float in = s.outline_offset * map.scale - 1, out = (s.outline_offset + s.outline_width) * map.scale + 1;
    raster::ClipRect o = outward(d, out), i = inward({d.x - in, d.y - in, d.w + 2 * in, d.h + 2 * in});
    plan.repaint.push_back({o.x0, o.y0, o.x1, i.y0});
    plan.repaint.push_back({o.x0, i.y1, o.x1, o.y1});
    plan.repaint.push_back({o.x0, o.y0, i.x0, o.y1});
    plan.repaint.push_back({i.x1, o.y0, o.x1, o.y1});
    return true;
  }

  // A scroll container's thumb, drawn over its content at the right edge
  // (the left one of a right-to-left box).
  void scrollbar(const LayoutBox& box, const At& at) {
    if (box.anonymous || !scrolls(*box.style)) return;
    layout::Rect d = device(padding_box(box), at);
    float strip = 6 * map.scale + 2;
    float x = layout::scrolls_leftward(*box.style) ? d.x : d.x + d.w - strip;
    plan.repaint.push_back(outward({x, d.y, strip, d.h}, 1));
  }

  // A box painting under the moved pixels: its background must be one colour
  // there (no picture, shadow or marker, and rounded corners only on the
  // container itself, whose corner squares are then painted again).
  bool decorations(const LayoutBox& box, const At& at, bool container) {
    const css::ComputedStyle& s = *box.style;
    if (box.marker) return false;
    if (box.anonymous || s.visibility != 0) return true;
    bool bordered = box.border[0] > 0 || box.border[1] > 0 || box.border[2] > 0 || box.border[3] > 0;
    if (s.background_color.a == 0 && !s.background_image && !s.background_gradient && !s.box_shadow && !bordered)
      return true;
    if (s.background_image || s.background_gradient || (s.box_shadow && !s.box_shadow->empty())) return false;
    if (paint::has_border_image(s)) return false;
    float round = 0;
    for (float r : paint::border_radii(s, box.rect.w, box.rect.h, map.scale)) round = std::fmax(round, r);
    if (round > 0 && !container) return false;
    if (round > 0) {
      layout::Rect d = device(box.rect, at);
      float size = round + 2;
      for (float x : {d.x - 1, d.x + d.w - size + 1})
        for (float y : {d.y - 1, d.y + d.h - size + 1}) plan.corners.push_back(outward({x, y, size, size}, 0));
    }
    uniform.push_back(inward(device(padding_box(box), at)));
    return true;
  }

  // Everything a box met beside the way to the container paints, which may
  // reach over the container's pixels. The overflow rectangle of an
  // uncullable box does not place all it paints (a fixed box's place mixed
  // in, a positioned box past a clip left out): its own parts and its
  // children are taken one by one.
  void foreign(const LayoutBox& box, At at) {
    enter(at, *box.style);
    float reach = cull.reach * map.scale + 1;
    if (!cull.uncullable.contains(&box)) {
      plan.repaint.push_back(outward(device(box.overflow, at), reach));
      return;
    }
    // Lines of an uncullable box may run past its rectangle.
    plan.repaint.push_back(box.inline_layout ? map.clip : outward(device(box.rect, at), reach));
    scroll_into(box, at);
    render::for_each_child(box, [&](const LayoutBox& c) { foreign(c, at); });
  }

  // Transformed boxes inside the container: their layers are cut where the
  // clip cuts them, so the areas they land on are painted whole.
  void transformed(const LayoutBox& box, At at) {
    enter(at, *box.style);
    if (layout::has_transform(*box.style)) {
      std::optional<layout::Rect> e = paint::transformed_extent(box);
      plan.transformed.push_back(e ? outward(device(*e, at), 2) : map.clip);
      return;
    }
    scroll_into(box, at);
    render::for_each_child(box, [&](const LayoutBox& c) { transformed(c, at); });
  }

  // Follows the painter from the root to the container along `path`.
  bool walk(const std::vector<const LayoutBox*>& path) {
    At at{{0, 0}, false, map.clip};
    for (size_t i = 0; i < path.size(); ++i) {
      const LayoutBox& box = *path[i];
      const css::ComputedStyle& s = *box.style;
      bool last = i + 1 == path.size();
      if (layout::has_transform(s) || paint::needs_layer(box) || (s.mask_image && !box.anonymous)) return false;
      if (!last && box.inline_layout) return false;  // its lines paint under the container
      // A scrolled fieldset's legend does not move with what is inside it.
      if (!last && layout::rendered_legend(box) && layout::scroll_container(s)) return false;
      enter(at, s);
      if (!decorations(box, at, last) || !outline(box, at)) return false;
      if (clips(s) && !box.anonymous) at.clip = raster::intersect(at.clip, paint::rounded_rect(device(padding_box(box), at)));
      scrollbar(box, at);
      if (last) {
        plan.view = at.clip;
        scroll_into(box, at);
        render::for_each_child(box, [&](const LayoutBox& c) { transformed(c, at); });
        return true;
      }
      At inner = at;
      scroll_into(box, inner);
      render::for_each_child(box, [&](const LayoutBox& c) {
        if (&c != path[i + 1]) foreign(c, inner);
      });
      at = inner;
    }
    return false;
  }
};

bool find_path(const LayoutBox& box, dom::NodeId node, std::vector<const LayoutBox*>& path) {
  path.push_back(&box);
  if (box.node == node && !box.anonymous) return true;
  for (const LayoutBox& c : box.children)
    if (find_path(c, node, path)) return true;
  path.pop_back();
  return false;
}

// Keeps the areas that fall inside `view`, cut to it.
std::vector<raster::ClipRect> within(const std::vector<raster::ClipRect>& areas, const raster::ClipRect& view) {
  std::vector<raster::ClipRect> out;
  for (const raster::ClipRect& a : areas) {
    raster::ClipRect c = raster::intersect(a, view);
    if (!c.empty()) out.push_back(c);
  }
  return out;
}

raster::ClipRect unite(const raster::ClipRect& a, const raster::ClipRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

std::vector<raster::ClipRect> merged(std::vector<raster::ClipRect> areas) {
  std::vector<raster::ClipRect> out;
  for (raster::ClipRect at : areas) {
    for (size_t i = 0; i < out.size();) {
      if (!raster::intersect(out[i], at).empty()) {
        at = unite(at, out[i]);
        out.erase(out.begin() + std::ptrdiff_t(i));
        i = 0;
      } else {
        ++i;
      }
    }
    out.push_back(at);
  }
  return out;
}

std::optional<BoxScrollPlan> plan_box_scroll(const layout::LayoutBox& root, dom::NodeId container,
                                             const layout::ScrollOffsets& offsets, const paint::CullFacts& cull,
                                             const DeviceMapping& map) {
  std::vector<const LayoutBox*> path;
  if (!find_path(root, container, path)) return std::nullopt;
  const LayoutBox& box = *path.back();
  // A fieldset's legend stays put over the band its content scrolls under.
  if (!scrolls(*box.style) || layout::is_replaced(box.kind) || layout::rendered_legend(box)) return std::nullopt;
  // A fixed or absolutely positioned box inside that paints past the
  // container's clip moves with its content outside the view as well.
  if (cull.uncullable.contains(&box)) return std::nullopt;
  Planner p{offsets, cull, map};
  if (!p.walk(path) || p.plan.view.empty()) return std::nullopt;
  raster::ClipRect view = p.plan.view;
  raster::ClipRect moved{view.x0 + 1, view.y0 + 1, view.x1 - 1, view.y1 - 1};
  for (const raster::ClipRect& u : p.uniform)
    if (!inside(moved, u)) return std::nullopt;
  p.plan.repaint = merged(within(p.plan.repaint, view));
  p.plan.transformed = merged(within(p.plan.transformed, view));
  p.plan.corners = within(p.plan.corners, view);
  return std::move(p.plan);
}

}  // namespace page
