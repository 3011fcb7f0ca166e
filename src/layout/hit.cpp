// Hit testing: what lies under a point, found by walking the boxes in the
// order they are painted so that the last box hit is the one on top.
#include <algorithm>
#include <cmath>
#include <span>
#include <tuple>

#include "css/transform.h"
#include "layout/depth_order.h"
#include "layout/layout.h"
#include "layout/paint_order.h"
#include "layout/scrollport.h"

namespace layout {

bool has_transform(const css::ComputedStyle& style) {
  bool present = style.rotate_kind != 0 || style.scale_kind != 0 ||
                 (!style.transform_is_none() && style.transform.functions.count > 0);
  // A 3D function may move the box only in depth, which a perspective shows.
  if (!style.transform_is_none() && style.transform.three_d) return true;
  if (!present) return false;
  css::Matrix2 m = css::transform_matrix(style);
  // False for NaN entries, which count as a transform.
  return !(std::fabs(m.a - 1) <= 0.0001f && std::fabs(m.b) <= 0.0001f && std::fabs(m.c) <= 0.0001f &&
           std::fabs(m.d - 1) <= 0.0001f);
}

bool transform_context(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  return !box.anonymous && (!s.transform_is_none() || s.translate[0].kind != css::kMarkerKind || s.rotate_kind != 0 ||
                            s.scale_kind != 0 || s.perspective >= 0 || s.transform_style == 1 ||
                            (s.will_change & css::kWillChangeTransform));
}

bool contains_fixed(const css::ComputedStyle& style) { return style.contains_fixed(); }

namespace {

enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Text inputs (not buttons) and text areas take typed text: the point counts as over text.
bool is_text_field(const LayoutBox& box) {
  if (box.kind == BoxKind::TextArea) return true;
  if (box.kind != BoxKind::Input || !box.replaced) return false;
  const auto* input = std::get_if<InputContent>(box.replaced.get());
  return input && !input->button;
}

// Text is hit where it is visible and its style takes pointer events.
bool hit_by_pointer(const css::ComputedStyle& s) { return s.visibility == 0 && !s.pointer_events_none(); }

bool is_flex_or_grid(const LayoutBox& box) { return box.kind == BoxKind::Flex || box.kind == BoxKind::Grid; }

// A box painted through a layer of its own: transformed, clipped to a path,
// masked or translucent. Past kMaxLayerDepth such boxes inside one another,
// the planes of a 3D space are no longer split further.
bool layered(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  return has_transform(s) || (!box.anonymous && (s.clip_path || s.mask_gradient || s.opacity < 1));
}
constexpr uint32_t kMaxLayerDepth = 6;

// The point in the coordinates of the boxes met, and whether an overflow
// clip around them leaves it out.
struct Place {
  float x, y, viewport_x, viewport_y;
  bool fixed;
  bool clipped = false;
};

// The place for the boxes met here, for the absolutely positioned ones among
// them (as the content of their nearest positioned ancestor had it: clips
// and scroll offsets between do not apply), and the viewport point for fixed
// ones (no box's clip or scroll offset applies), or, inside a box that
// contains fixed boxes, the place its content had.
struct Point : Place {
  Place absolute, fixed_block;
  bool fixed_contained = false;
  float root_viewport_x, root_viewport_y;
  Point(float x, float y, float viewport_x, float viewport_y, bool fixed)
      : Place{x, y, viewport_x, viewport_y, fixed}, absolute(*this), fixed_block(*this), root_viewport_x(viewport_x),
        root_viewport_y(viewport_y) {}
};

struct Deferred {
  const LayoutBox* box;
  Point at;
  int32_t z;
};

struct Layers {
  // `level`: positioned boxes with z-index auto or 0 (and those that make
  // stacking contexts otherwise), which paint over all in-flow content of
  // the context in tree order (a header wrapped in a plain block covers the
  // blocks after it), each followed by those met inside it.
  std::vector<Deferred> negative, positive, level;
  bool negative_pass = false;
  // Set while the later phases of a flow are tested: the boxes they meet
  // that go to these lists were put there when the flow was first walked.
  bool filled = false;
};

// What a flow paints after its blocks' backgrounds, as painting gathers it:
// the floats, then the inline content (a block's lines, its atomic inline
// boxes and flex or grid items, each whole).
struct Phases {
  std::vector<Deferred> floats, content;  // content: z 1 for a box tested whole, 0 for a block's lines
};

void sort_by_z(std::vector<Deferred>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Deferred& a, const Deferred& b) { return a.z < b.z; });
}

class HitWalk {
 public:
  HitWalk(const ScrollOffsets& scroll_offsets, HitResult& result, const StickyShifts* sticky, ContentHit* content)
      : scroll_offsets_(scroll_offsets),
        result_(result),
        sticky_(sticky && !sticky->empty() ? sticky : nullptr),
        content_(content) {}

  // Tests a stacking context: below its own flow the layers with negative
  // z-index, above it those with positive z-index, each in z order.
  void context(const LayoutBox& box, Point at) {
    if (&box != placed_ && starts_preserved_space(box)) return space(box, at);
    // A plane of a 3D space counts once, as the space's layer.
    const bool layer = layered(box) && &box != placed_;
    depth_ += layer;
    Layers layers;
    if (has_negative_z(box)) {
      layers.negative_pass = true;
      walk(box, at, layers, nullptr, true, false);
      layers.negative_pass = false;
      sort_by_z(layers.negative);
    }
    flow(box, at, layers);
    level(layers);
    sort_by_z(layers.positive);
    for (const Deferred& d : layers.positive) context(*d.box, d.at);
    depth_ -= layer;
  }

 private:
  // Tests the planes of the 3D space a preserve-3d box starts, in the order
  // they are painted: each plane is a context of its own, met where the
  // point falls on it through its 4×4.
  void space(const LayoutBox& box, Point at) {
    place(box, at);
    css::Matrix4 page = page_matrix4(*box.style, box.rect, box.seen());
    if (box.style->backface_visibility == 1 && faces_away(page)) return;
    // The planes are where the box's sticky shift took it; the box's own
    // plane is not shifted again.
    const LayoutBox* saved_stuck = std::exchange(stuck_, &box);
    const std::vector<PreservedPlane> planes = preserved_planes(box, page, 1, depth_ < kMaxLayerDepth);
    const LayoutBox* saved_placed = placed_;
    const LayoutBox* saved_apart = apart_;
    ++depth_;
    for (size_t i : planes_back_to_front(planes)) {
      const PreservedPlane& plane = planes[i];
      Point on = at;
      if (!through(flatten(plane.map), on)) continue;
      // The plane is a surface of its own: positioned and fixed boxes in it
      // are placed in it too.
      on.absolute = on;
      on.fixed_block = on;
      on.fixed_contained = true;
      placed_ = plane.box;
      apart_ = plane.holds_children ? plane.box : nullptr;
      context(*plane.box, on);
    }
    --depth_;
    placed_ = saved_placed;
    apart_ = saved_apart;
    stuck_ = saved_stuck;
  }

  // Where the box is met: a fixed box at the viewport point (or in the box
  // that contains it), an absolutely positioned one where its containing
  // block had its content, a sticky one where its shift took it.
  void place(const LayoutBox& box, Point& at) const {
    const css::ComputedStyle& s = *box.style;
    bool to_viewport = s.position == 3 && !at.fixed_contained;
    if (to_viewport) {
      at.viewport_x = at.root_viewport_x;
      at.viewport_y = at.root_viewport_y;
      at.clipped = false;
    }
    if (s.position == 3 && at.fixed_contained) static_cast<Place&>(at) = at.fixed_block;
    if (s.position == 2) static_cast<Place&>(at) = at.absolute;
    if (at.fixed || to_viewport) {
      at.fixed = true;
      at.x = at.viewport_x;
      at.y = at.viewport_y;
    }
    if (sticky_ && s.position == 4 && &box != stuck_) unstick(box, at);
  }

  // Returns true when the box belongs to another layer than the flow it
  // sits in. While the later phases of a flow are tested, such boxes were
  // handed on already and are passed over.
  bool hand_on(const LayoutBox& box, const Point& at, Layers& layers, bool in_flex_or_grid) {
    const bool keep = !layers.filled;
    if (is_z_box(box, in_flex_or_grid)) {
      int32_t z = *box.style->z_index;
      if (!keep) return true;
      if (layers.negative_pass) {
        if (z < 0) layers.negative.push_back({&box, at, z});
      } else if (z > 0) {
        layers.positive.push_back({&box, at, z});
      } else if (z == 0) {
        layers.level.push_back({&box, at, 0});
      }
      return true;
    }
    bool context_of_its_own = own_stacking_context(box);
    if (layers.negative_pass) return context_of_its_own;
    // Positioned boxes with z-index auto and boxes painted as contexts of
    // their own are painted over all in-flow content of the context, in
    // tree order.
    if (box.style->position != 0 || context_of_its_own) {
      if (keep) layers.level.push_back({&box, at, 0});
      return true;
    }
    return false;
  }

  void level(Layers& layers) {
    if (layers.level.empty()) return;
    std::vector<Deferred> list = std::exchange(layers.level, {});
    for (const Deferred& d : list) {
      if (d.box->style->z_index || own_stacking_context(*d.box)) {
        context(*d.box, d.at);
      } else {
        flow(*d.box, d.at, layers);
      }
      level(layers);
    }
  }

  // Tests a box and its flow in the phases it is painted in: the blocks'
  // own rectangles, then the floats, then the inline content.
  void flow(const LayoutBox& box, const Point& at, Layers& layers) {
    Phases phases;
    walk(box, at, layers, &phases, true, false);
    if (phases.floats.empty() && phases.content.empty()) return;
    const bool saved_filled = std::exchange(layers.filled, true);
    for (const Deferred& d : phases.floats) flow(*d.box, d.at, layers);
    for (const Deferred& d : phases.content) {
      if (d.z) {
        flow(*d.box, d.at, layers);
      } else if (!d.at.clipped) {
        text(d.box->placed_lines(), d.at);
      }
    }
    layers.filled = saved_filled;
  }

  // Without `phases` (the negative pass, or a float or atomic box looked
  // through for the boxes it hands on) nothing is tested.
  void walk(const LayoutBox& box, Point at, Layers& layers, Phases* phases, bool is_root, bool in_flex_or_grid) {
    // An atomic inline box past a text-overflow cut is not drawn, so not hit.
    if (box.past_cut) return;
    if (!is_root && hand_on(box, at, layers, in_flex_or_grid)) return;
    const css::ComputedStyle& s = *box.style;
    place(box, at);
    // A transformed box and what is inside it are met where its transform
    // drew them: the point goes back through it. A transform that flattens
    // the box draws nothing, nor does one that turns a box with
    // backface-visibility: hidden away from the viewer. A plane of a 3D
    // space was met through its own map already.
    if (has_transform(s) && &box != placed_) {
      if (s.backface_visibility == 1 && faces_away(page_matrix4(s, box.rect, box.seen()))) return;
      if (!through(transform_map(s, box.rect, box.seen()), at)) return;
    }
    bool contained = s.paint_contained() && !box.anonymous;
    bool clips = s.overflow_x != 0 || s.overflow_y != 0 || contained;
    // A clipping box's overflow rectangle is its own: positioned boxes inside
    // it that its clip does not cut may lie anywhere, and so may a sticky box
    // inside the rows of a table, and a transformed box inside may be drawn
    // past it.
    if (!inside(box.overflow, at.x, at.y) && !clips && !box.transformed_inside &&
        !(sticky_ && sticky_->holders.contains(&box))) {
      return;
    }
    if (s.display == 0) return;
    bool has_content = !box.children.empty() || box.inline_layout;
    if (s.visibility != 0 && !has_content) return;
    bool testing = phases && !at.clipped;
    // A hidden box is never reported itself, nor one with pointer-events:
    // none (the point falls through to what lies beneath); their
    // descendants that are visible and take pointer events still can be.
    // Nor is a table row or row group, which shows only under its cells:
    // a point between them falls to the table, and one where a cell from
    // a row above spans down to that cell, as in Chromium.
    const bool row_part = box.kind == BoxKind::Row || box.kind == BoxKind::RowGroup;
    if (testing && !row_part && inside(box.rect, at.x, at.y) && !box.anonymous && s.visibility == 0) {
      if (!s.pointer_events_none()) {
        if (box.node) {
          result_.path.push_back(*box.node);
          result_.node = box.node;
        }
        result_.link = box.link;
        result_.cursor = s.cursor;
        result_.over_text = is_text_field(box) ? 1 : 0;
      }
      // The shapes of an inline svg answer for themselves.
      if (content_ && box.node && box.replaced && std::holds_alternative<EmbedContent>(*box.replaced)) {
        content_->descend(box, at.x, at.y, result_);
      }
    }
    if (is_root && phases) {
      for (const Deferred& d : std::exchange(layers.negative, {})) context(*d.box, d.at);
    }
    // A fieldset's legend is neither clipped nor scrolled with the rest.
    Point unscrolled = at;
    if (clips) {
      // overflow: clip beside visible clips one axis alone.
      Rect pad = scrollport(box);
      bool across = contained || clips_along(s, true), down = contained || clips_along(s, false);
      if ((across && !(at.x >= pad.x && at.x < pad.x + pad.w)) || (down && !(at.y >= pad.y && at.y < pad.y + pad.h))) {
        at.clipped = true;
      }
    }
    scroll(box, at);
    bool holds_fixed = contains_fixed(s);
    if (s.position != 0 || holds_fixed) at.absolute = at;
    if (holds_fixed) at.fixed_block = at, at.fixed_contained = true;
    unscrolled.absolute = at.absolute;
    unscrolled.fixed_block = at.fixed_block;
    unscrolled.fixed_contained = at.fixed_contained;

    // Skipped contents are neither painted nor hit.
    if (skips_contents(box)) return;
    bool flag = is_flex_or_grid(box);
    if (box.inline_layout && phases && s.visibility == 0) phases->content.push_back({&box, at, 0});
    // A float, an atomic inline box or a flex or grid item is tested whole
    // at its phase; the boxes inside it that go to the context's lists are
    // taken in tree order now.
    auto whole = [&](const LayoutBox& b, bool item, std::vector<Deferred>* into) {
      if (b.past_cut || hand_on(b, at, layers, item)) return;
      if (!layers.filled) walk(b, at, layers, nullptr, true, item);
      if (phases) into->push_back({&b, at, 1});
    };
    // A plane of a 3D space that holds children is drawn without them: they
    // are planes of their own.
    for (const LayoutBox& c : &box == apart_ ? std::span<const LayoutBox>{} : std::span{box.children}) {
      if (!scrolls_with_parent(c)) {
        walk(c, unscrolled, layers, phases, false, flag);
        continue;
      }
      switch (flow_part(c, flag)) {
        case FlowPart::Block: walk(c, at, layers, phases, false, flag); break;
        case FlowPart::Float: whole(c, flag, phases ? &phases->floats : nullptr); break;
        case FlowPart::Atomic: whole(c, flag, phases ? &phases->content : nullptr); break;
      }
    }
    // Floats the lines placed are tested with the other floats.
    if (box.inline_layout) {
      for_each_atomic(box, [&](const LayoutBox& a) {
        bool floated = a.style->css_float != 0;
        whole(a, false, phases ? floated ? &phases->floats : &phases->content : nullptr);
      });
    }
  }

  void scroll(const LayoutBox& box, Point& at) const {
    if (!box.node || !scroll_container(*box.style)) return;
    auto it = scroll_offsets_.find(*box.node);
    if (it == scroll_offsets_.end()) return;
    at.x += it->second.first;
    at.y += it->second.second;
    at.viewport_x += it->second.first;
    at.viewport_y += it->second.second;
  }

  // Maps the point back through the map a box is drawn through: into the
  // coordinates the box and its content were laid out in. In a fixed
  // subtree those are the viewport's, which the point is taken from again
  // at each box. False where the map flattens the plane (seen edge-on) or
  // the point lies on the part of the plane behind the viewer.
  static bool through(const Affine& map, Point& at) {
    std::optional<Affine> inverse = map.inverse();
    if (!inverse) return false;
    std::tie(at.x, at.y) = inverse->apply(at.x, at.y);
    // Seen in perspective, only what lies in front of the viewer is hit.
    if (!map.affine() && !(map.g * at.x + map.h * at.y + map.i > 0)) return false;
    if (at.fixed) std::tie(at.viewport_x, at.viewport_y) = inverse->apply(at.viewport_x, at.viewport_y);
    return true;
  }

  // A sticky box and what is inside it are met where its shift took them:
  // the point moves the other way.
  void unstick(const LayoutBox& box, Point& at) const {
    auto it = sticky_->moved.find(&box);
    if (it == sticky_->moved.end()) return;
    auto [dx, dy] = it->second;
    at.x -= dx;
    at.y -= dy;
    at.viewport_x -= dx;
    at.viewport_y -= dy;
  }

  void text(const PlacedLines& il, const Point& at) {
    for (const LineBox& line : il.lines) {
      float top = il.top(line);
      if (!(top <= at.y && at.y < top + line.height)) continue;
      for (const LineFragment& f : line.fragments) {
        const auto* t = std::get_if<TextFragment>(&f);
        if (!t || !(il.x(*t) <= at.x && at.x < il.x(*t) + t->width) || il.style(*t).visibility != 0) continue;
        const TextItem& item = il.item(*t);
        // Text that takes no pointer events leaves the point to the
        // innermost inline element around it that does (a link around a
        // span marked none is still hit), else to its block.
        if (il.style(*t).pointer_events_none()) {
          if (!item.pointer_target) continue;
          result_.node = item.pointer_target->element;
          result_.link = item.pointer_target->link;
          result_.cursor = il.style(*t).cursor;
          result_.over_text = 0;
          continue;
        }
        result_.node = t->node;
        result_.link = item.link;
        result_.cursor = il.style(*t).cursor;
        result_.over_text = 1;
      }
      // The ellipsis covers what it hides: a point over it is over the last text kept before it.
      float e = il.ellipsis_x(line);
      if (line.ellipsis_owner >= 0 && e <= at.x && at.x < e + line.ellipsis_width &&
          hit_by_pointer(il.style(std::get<TextFragment>(line.fragments[size_t(line.ellipsis_owner)])))) {
        const auto& t = std::get<TextFragment>(line.fragments[size_t(line.ellipsis_owner)]);
        result_.node = t.node;
        result_.link = il.item(t).link;
        result_.cursor = il.style(t).cursor;
        result_.over_text = 1;
      }
    }
  }

  const ScrollOffsets& scroll_offsets_;
  HitResult& result_;
  const StickyShifts* sticky_;
  ContentHit* content_;
  // The plane of a 3D space being tested, met through its map already, and
  // the plane whose children are planes of their own.
  const LayoutBox* placed_ = nullptr;
  const LayoutBox* apart_ = nullptr;
  const LayoutBox* stuck_ = nullptr;
  // How many boxes painted through layers of their own lie around.
  uint32_t depth_ = 0;
};

}  // namespace

void hit_test(const LayoutBox& box, float x, float y, float viewport_x, float viewport_y, bool inside_fixed,
              const ScrollOffsets& scroll_offsets, HitResult& result, const StickyShifts* sticky,
              ContentHit* content) {
  HitWalk(scroll_offsets, result, sticky, content).context(box, Point{x, y, viewport_x, viewport_y, inside_fixed});
}

}  // namespace layout
