// The box layout entry (widths, auto margins, heights, list markers) and
// block flow with margin collapsing, floats and clearance.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "layout/flex.h"
#include "layout/grid.h"
#include "layout/layout.h"
#include "layout/sizing.h"
#include "layout/table.h"

namespace layout {

namespace {

using namespace sizing;

constexpr uint32_t kMaxLayoutDepth = 900;
constexpr uint8_t kPosStatic = 0, kPosRelative = 1;
constexpr uint8_t kWrapBalance = 1;
constexpr uint8_t kAlignRight = 1, kAlignCenter = 2, kAlignWebkitCenter = 4;

float fmin_nan(float a, float b) { return std::fmin(a, b); }
float fmax_nan(float a, float b) { return std::fmax(a, b); }

// A border-box height held to the box's max-height and min-height that
// resolve against `cb_height`.
float held_to_height_limits(float h, const css::ComputedStyle& s, std::optional<float> cb_height, float bp_v) {
  if (!is_none(s.max_height)) {
    if (auto v = resolve_height(s.max_height, cb_height)) h = fmin_nan(h, as_border_box(*v, bp_v, s));
  }
  if (!is_auto(s.min_height)) {
    if (auto v = resolve_height(s.min_height, cb_height)) h = fmax_nan(h, as_border_box(*v, bp_v, s));
  }
  return h;
}

float edge_h(const LayoutBox& b) { return b.border[kLeft] + b.border[kRight] + b.padding[kLeft] + b.padding[kRight]; }
float edge_v(const LayoutBox& b) { return b.border[kTop] + b.border[kBottom] + b.padding[kTop] + b.padding[kBottom]; }

bool is_root(const LayoutContext& ctx, const LayoutBox& b) { return b.node && b.node == ctx.root_element; }

float clearance_limit(const FloatLists& floats, uint8_t clear) {
  return floats.lowest_bottom(clear, -std::numeric_limits<float>::max());
}

// In quirks mode the outside marker of a list item whose first in-flow
// child is a list (ul or ol) gets a line of its own above that list.
bool marker_line_of_its_own(const LayoutContext& ctx, const LayoutBox& b) {
  if (!ctx.document.quirks || !b.marker || b.kind != BoxKind::Block) return false;
  const css::ComputedStyle& s = *b.style;
  if (s.display != 8 || s.list_style_type == 0 || s.list_style_position != 0) return false;
  for (const LayoutBox& c : b.children) {
    if (is_out_of_flow(*c.style) || c.style->css_float != 0) continue;
    if (c.kind != BoxKind::Block || c.anonymous || !c.node) return false;
    const dom::Node& n = ctx.document.node(*c.node);
    return n.data.is_element_named("ul") || n.data.is_element_named("ol");
  }
  return false;
}

bool has_outside_marker(const LayoutBox& b) {
  const css::ComputedStyle& s = *b.style;
  return s.display == 8 && s.list_style_type != 0 && s.list_style_position == 0 && b.marker;
}

bool marker_without_line(const LayoutContext& ctx, const LayoutBox& b) {
  return has_outside_marker(b) && !marker_line_of_its_own(ctx, b) && !b.first_baseline();
}

bool passes_top_margin_down(const LayoutContext& ctx, const LayoutBox& b, float basis) {
  const css::ComputedStyle& s = *b.style;
  return b.kind == BoxKind::Block && !b.independent && !starts_formatting_context(b) && s.border_width[kTop] == 0 &&
         s.padding[kTop].resolve(basis) == 0 && !marker_line_of_its_own(ctx, b);
}

float own_width_basis(const LayoutBox& b, float basis) {
  return is_auto(b.style->width) ? basis : b.style->width.resolve(basis);
}

bool has_percentage(const LP& v) { return v.kind == LP::Percent || v.kind == LP::Calc; }

// Whether the basis a box gives its children follows the basis it was given.
bool own_basis_follows(const LayoutBox& b) { return is_auto(b.style->width) || has_percentage(b.style->width); }

using MarginPair = std::pair<float, float>;  // (largest positive, most negative)

void fold(MarginPair& pair, float v) {
  if (v > 0) {
    pair.first = std::max(pair.first, v);
  } else {
    pair.second = std::min(pair.second, v);
  }
}

void merge(MarginPair& pair, const MarginPair& more) {
  pair.first = std::max(pair.first, more.first);
  pair.second = std::min(pair.second, more.second);
}

bool quirky_margin(const css::ComputedStyle& s, size_t side) { return s.quirky_margins >> side & 1; }

void fold(CollapsedMargins& m, float v, bool quirky) {
  fold(m.pair, v);
  if (!quirky) m.plain = std::max(m.plain, v);
}

void merge(CollapsedMargins& m, const CollapsedMargins& more) {
  merge(m.pair, more.pair);
  m.plain = std::max(m.plain, more.plain);
}

// The margins without the quirky ones, as a quirks-mode body or table cell
// keeps them at its content edges (quirky margins are never negative).
CollapsedMargins plain_only(const CollapsedMargins& m) { return {{m.plain, m.pair.second}, m.plain}; }

bool is_body(const LayoutContext& ctx, const LayoutBox& b) {
  if (!b.node || b.kind != BoxKind::Block) return false;
  const dom::Node& n = ctx.document.node(*b.node);
  return n.data.is_element_named("body") && (n.parent ? n.parent == ctx.root_element : !ctx.root_element);
}

// In quirks mode the body and table cells drop the quirky margins that meet
// their content edges, at the top however deep in first children, at the
// bottom where the margins do not pass out through the box's bottom.
bool quirky_container(const LayoutContext& ctx, const LayoutBox& b) {
  return ctx.document.quirks && (b.kind == BoxKind::Cell || is_body(ctx, b));
}

// ---- the margin-collapsing walks ----
//
// Each walk asks about a box's whole subtree, and block flow asks again at
// every level of nesting, so the answers are remembered per box for the
// layout pass: with them the walks visit each box a bounded number of times
// however deep the nesting. An answer holds for the width basis it was found
// with; one that no percentage went into holds for every basis, which is
// what keeps boxes of different widths from working their subtrees out anew.

template <class T>
struct Found {
  T value;
  bool uses_basis;
};

FlowMemo& memo_for(const LayoutBox& b, const LayoutContext& ctx) {
  FlowMemo& m = b.flow_memo;
  // The answers depend on the subtree alone, so an unchanged box keeps them
  // from the pass that found them when the pass may reuse geometry.
  bool kept = ctx.reuse && !b.dirty && m.pass != 0;
  if (m.pass != ctx.pass && !kept) {
    m = FlowMemo{};
    m.pass = ctx.pass;
  }
  return m;
}

template <class T>
std::optional<Found<T>> recall(const FlowMemo::Key& key, const T& value, float basis) {
  bool same = std::bit_cast<uint32_t>(key.basis) == std::bit_cast<uint32_t>(basis);
  if (key.state == 2 || (key.state == 1 && same)) return Found<T>{value, key.state == 1};
  return std::nullopt;
}

template <class T>
Found<T> remember(FlowMemo::Key& key, T& slot, float basis, Found<T> found) {
  key = FlowMemo::Key{basis, uint8_t(found.uses_basis ? 1 : 2)};
  slot = found.value;
  return found;
}

Found<bool> through_walk(const LayoutBox& b, float basis, LayoutContext& ctx, bool clear_counts);

// Whether a block's top and bottom margins collapse through it: no content,
// edges or height between them. clear keeps them apart only while some
// float could be cleared (`clear_counts`): with none in the formatting
// context a cleared box gets no clearance and collapses as any other.
Found<bool> work_out_through(const LayoutBox& b, float basis, LayoutContext& ctx, bool clear_counts) {
  const css::ComputedStyle& s = *b.style;
  // Lines of empty elements alone take no room: margins pass through them.
  const bool phantom = b.kind == BoxKind::Inline && b.inline_layout && b.inline_layout->phantom;
  if ((b.kind != BoxKind::Block && !phantom) || (b.anonymous && !phantom) || b.independent ||
      starts_formatting_context(b) || (s.clear != 0 && clear_counts) || b.marker)
    return {false, false};
  if (s.border_width[kTop] != 0 || s.border_width[kBottom] != 0) return {false, false};
  bool uses = has_percentage(s.padding[kTop]) || has_percentage(s.padding[kBottom]);
  if (s.padding[kTop].resolve(basis) != 0 || s.padding[kBottom].resolve(basis) != 0) return {false, uses};
  if (!(is_auto(s.height) || (s.height.kind == LP::Px && s.height.a == 0))) return {false, uses};
  if (!is_auto(s.min_height)) {
    uses = uses || has_percentage(s.min_height);
    if (s.min_height.resolve(basis) != 0) return {false, uses};
  }
  if (s.aspect_ratio_kind != 0) return {false, uses};
  float own = own_width_basis(b, basis);
  bool follows = own_basis_follows(b);
  // Floats are out of the flow: a box holding only floats is empty too.
  for (const LayoutBox& c : b.children) {
    if (is_out_of_flow(*c.style) || c.style->css_float != 0) continue;
    Found<bool> inner = through_walk(c, own, ctx, clear_counts);
    uses = uses || (inner.uses_basis && follows);
    if (!inner.value) return {false, uses};
  }
  return {true, uses};
}

Found<bool> through_walk(const LayoutBox& b, float basis, LayoutContext& ctx, bool clear_counts) {
  FlowMemo& m = memo_for(b, ctx);
  int form = clear_counts ? 1 : 0;
  if (auto known = recall(m.through_key[form], m.through[form], basis)) return *known;
  ++ctx.collapse_walk_boxes;
  return remember(m.through_key[form], m.through[form], basis, work_out_through(b, basis, ctx, clear_counts));
}

// The margins of a box that collapses through, and of its descendants.
Found<CollapsedMargins> margins_walk(const LayoutBox& b, float basis, LayoutContext& ctx) {
  FlowMemo& m = memo_for(b, ctx);
  if (auto known = recall(m.margins_key, m.margins, basis)) return *known;
  ++ctx.collapse_walk_boxes;
  const css::ComputedStyle& s = *b.style;
  CollapsedMargins pair;
  // A box the margins collapse through whose top margin is quirky has its
  // bottom margin dropped with it, whoever gave that one.
  fold(pair, used_length(s.margin[kTop], basis), quirky_margin(s, kTop));
  fold(pair, used_length(s.margin[kBottom], basis), quirky_margin(s, kTop) || quirky_margin(s, kBottom));
  bool uses = has_percentage(s.margin[kTop]) || has_percentage(s.margin[kBottom]);
  float own = own_width_basis(b, basis);
  bool follows = own_basis_follows(b);
  for (const LayoutBox& c : b.children) {
    if (is_out_of_flow(*c.style) || c.style->css_float != 0) continue;
    Found<CollapsedMargins> inner = margins_walk(c, own, ctx);
    merge(pair, inner.value);
    uses = uses || (inner.uses_basis && follows);
  }
  return remember(m.margins_key, m.margins, basis, Found<CollapsedMargins>{pair, uses});
}

uint8_t clear_sides_at_top(const LayoutBox& k, LayoutContext& ctx, float cw, uint8_t cb_direction);

// The collapsed top margin of an in-flow child, with the margins of the
// descendants that collapse through its top. A float passed on the way
// makes clear count for the rest of the walk, as it does in block flow.
Found<CollapsedMargins> top_margin_walk(const LayoutBox& k, float cw, LayoutContext& ctx, bool clear_counts) {
  FlowMemo& m = memo_for(k, ctx);
  int form = clear_counts ? 1 : 0;
  if (auto known = recall(m.top_key[form], m.top_margin[form], cw)) return *known;
  ++ctx.collapse_walk_boxes;
  const css::ComputedStyle& ks = *k.style;
  CollapsedMargins pm;
  fold(pm, used_length(ks.margin[kTop], cw), quirky_margin(ks, kTop));
  bool uses = has_percentage(ks.margin[kTop]) || has_percentage(ks.padding[kTop]);
  if (passes_top_margin_down(ctx, k, cw)) {
    bool edge = quirky_container(ctx, k);
    float basis = own_width_basis(k, cw);
    bool follows = own_basis_follows(k);
    // The sides of the floats that may need clearing: any side for the
    // walk's outer floats, a passed float's own side.
    uint8_t sides = clear_counts ? 3 : 0;
    for (const LayoutBox& c : k.children) {
      const css::ComputedStyle& s = *c.style;
      if (is_out_of_flow(s)) continue;
      if (s.css_float != 0) {
        sides |= float_side(s, ks.direction);
        continue;
      }
      if (clear_sides(s, ks.direction) & sides) break;
      bool counts = sides != 0 && (clear_sides_at_top(c, ctx, basis, ks.direction) & sides) != 0;
      Found<bool> through = through_walk(c, basis, ctx, counts);
      Found<CollapsedMargins> inner =
          through.value ? margins_walk(c, basis, ctx) : top_margin_walk(c, basis, ctx, counts);
      merge(pm, edge ? plain_only(inner.value) : inner.value);
      uses = uses || ((through.uses_basis || inner.uses_basis) && follows);
      if (!through.value) break;
    }
  }
  return remember(m.top_key[form], m.top_margin[form], cw, Found<CollapsedMargins>{pm, uses});
}

// The largest positive of the margins that are not quirky among those
// collapsing at the bottom of a laid-out in-flow child: its own and, where
// its bottom margin passes up through it, those of its last in-flow
// children and of the empty ones after them.
float plain_bottom_margin(const LayoutBox& k, LayoutContext& ctx) {
  const css::ComputedStyle& s = *k.style;
  float v = quirky_margin(s, kBottom) ? 0 : std::max(k.margin[kBottom], 0.0f);
  bool passes = k.kind == BoxKind::Block && !k.independent && !starts_formatting_context(k) &&
                k.border[kBottom] == 0 && k.padding[kBottom] == 0 && is_auto(s.height) && s.aspect_ratio_kind == 0;
  if (!passes) return v;
  float basis = std::max(k.rect.w - edge_h(k), 0.0f);
  for (size_t i = k.children.size(); i-- > 0;) {
    const LayoutBox& c = k.children[i];
    if (is_out_of_flow(*c.style) || c.style->css_float != 0) continue;
    if (c.rect.h == 0 && through_walk(c, basis, ctx, false).value) {
      v = std::max(v, margins_walk(c, basis, ctx).value.plain);
      continue;
    }
    return std::max(v, plain_bottom_margin(c, ctx));
  }
  return v;
}

struct FlowResult {
  float content_height = 0;
  float bottom_margin = 0;
};

// The vertical relative offset a child's flow position does not include.
float relative_dy(const css::ComputedStyle& s, std::optional<float> cb) {
  if (auto top = resolve_height(s.inset[kTop], cb)) return *top;
  if (auto bottom = resolve_height(s.inset[kBottom], cb)) return -*bottom;
  return 0;
}

// Asks the memory early for what laying out or keeping a later child will
// read: its style, its children and their lines. Block flow visits children
// in order, and without this each child waits on its boxes in turn.
void prefetch_ahead(const std::vector<LayoutBox>& children, size_t i) {
  constexpr size_t kNear = 4, kFar = 8;
  if (i + kFar < children.size()) {
    const LayoutBox& far = children[i + kFar];
    __builtin_prefetch(far.style.get());
    for (const LayoutBox& c : far.children) __builtin_prefetch(&c);
  }
  if (i + kNear < children.size()) {
    for (const LayoutBox& c : children[i + kNear].children) {
      __builtin_prefetch(c.style.get());
      if (c.inline_layout) __builtin_prefetch(c.inline_layout.get());
      for (const LayoutBox& g : c.children) __builtin_prefetch(&g);
    }
  }
}

// The content height a table's rows fill: its height, or its min-height
// when that is more; none when it asks for neither.
std::optional<float> table_grid_height(const LayoutBox& b, std::optional<float> cb_height,
                                       std::optional<float> content_h) {
  const css::ComputedStyle& s = *b.style;
  if (is_auto(s.min_height)) return content_h;
  auto v = resolve_height(s.min_height, cb_height);
  if (!v) return content_h;
  float edges = b.border[kTop] + b.border[kBottom] + b.padding[kTop] + b.padding[kBottom];
  float least = std::max(as_border_box(*v, edges, s) - edges, 0.0f);
  return content_h ? std::max(*content_h, least) : least;
}

// A box that starts a formatting context of its own, a table or a replaced
// box keeps its border box off the floats of the context it sits in.
bool avoids_floats(const LayoutBox& k) {
  return starts_formatting_context(k) || k.kind == BoxKind::Table || is_replaced(k.kind);
}

// Lays out a box that avoids floats at the first place from y down where
// its border box meets none: beside the floats it is narrowed to the room
// they leave (its margins reach under them, counted from the containing
// block's edges), and where its width does not fit that room or its height
// would run into floats that narrow it more, it moves down to below the
// next float that ends. Gives its bottom margin as layout_box does.
float place_beside_floats(LayoutBox& k, LayoutContext& ctx, float cx, float y, float cw,
                          std::optional<float> cb_height, FloatLists& floats) {
  constexpr float kThin = 0.01f;
  const bool centered = ctx.center_next;
  Sides m = resolve_sides(k.style->margin, cw);
  float ml = m[kLeft], mr = m[kRight];
  float band = kThin;
  for (int attempt = 0;; ++attempt) {
    bool met = false;
    FloatLists::Room room = floats.room(y, y + band, cx, cx + cw, met);
    // Beside floats the border box lies in the room between them, or
    // further in where a margin reaches past a float; a negative margin
    // counts for nothing there.
    float left = met ? std::max(room.left, cx + std::max(ml, 0.0f)) : cx + ml;
    float right = met ? std::min(room.right, cx + cw - std::max(mr, 0.0f)) : cx + cw - mr;
    right = std::max(right, left);
    float x = left - ml;
    ctx.center_next = centered;
    if (met) ctx.fill_width_next = right + mr - x;
    float bottom = layout_box(k, ctx, x, y, cw, cb_height, std::nullopt, std::nullopt, floats);
    if (attempt >= 200) return bottom;
    float tall = std::max(k.rect.h, kThin);
    bool fits = !met || k.rect.w <= right - left + kThin;
    if (fits && tall > band) {
      // Taller than the band looked at: floats beside the rest of it may
      // leave less room.
      bool more = false;
      FloatLists::Room whole = floats.room(y, y + tall, cx, cx + cw, more);
      if (more != met || whole.left != room.left || whole.right != room.right) {
        band = tall;
        continue;
      }
    }
    if (fits) return bottom;
    float next = floats.next_bottom_below(y);
    if (!std::isfinite(next)) return bottom;
    y = next;
    band = kThin;
  }
}

// The sides cleared by in-flow child `k` of a box of `cb_direction` and by
// the descendants whose top margins collapse with its own.
uint8_t clear_sides_at_top(const LayoutBox& k, LayoutContext& ctx, float cw, uint8_t cb_direction) {
  uint8_t sides = clear_sides(*k.style, cb_direction);
  if (sides == 3 || !passes_top_margin_down(ctx, k, cw)) return sides;
  float basis = own_width_basis(k, cw);
  for (const LayoutBox& c : k.children) {
    if (is_out_of_flow(*c.style) || c.style->css_float != 0) continue;
    sides |= clear_sides_at_top(c, ctx, basis, k.style->direction);
    if (!through_walk(c, basis, ctx, false).value) break;
  }
  return sides;
}

// Whether a float on a side that in-flow child `k` (or a descendant whose
// top margin collapses with it) clears reaches below its hypothetical top
// (where it would lie with clear taken as none), so that it may need
// clearance. Floats on the other side leave its margins alone.
bool clears_a_float(const LayoutBox& k, LayoutContext& ctx, float cw, uint8_t cb_direction, const FloatLists& floats,
                    std::pair<float, float> pending, float cursor, bool plain) {
  if (floats.empty()) return false;
  uint8_t sides = clear_sides_at_top(k, ctx, cw, cb_direction);
  if (sides == 0) return false;
  const CollapsedMargins walked = top_margin_walk(k, cw, ctx, false).value;
  MarginPair pm = plain ? plain_only(walked).pair : walked.pair;
  float y = cursor + std::max(pending.first, pm.first) + std::min(pending.second, pm.second);
  return clearance_limit(floats, sides) > y;
}

// Whether an empty child with clear that needs no clearance still keeps
// the margins before it apart from those after it and from its parent's
// bottom, as Chromium does: when a float on a side it clears reaches
// further below the parent's content top (`top`) than the margins
// collapsed at the child (`pending`) take. Sphinx ends each page's body
// with such a clearing block after a right-floated sidebar.
bool keeps_margins_apart(uint8_t clears, const FloatLists& floats, float top, std::pair<float, float> pending) {
  if (clears == 0 || floats.empty()) return false;
  return clearance_limit(floats, clears) - top > pending.first + pending.second;
}

FlowResult block_flow(LayoutBox& b, LayoutContext& ctx, float cx, float cy, float cw, std::optional<float> content_h,
                      std::optional<float> cb_height, FloatLists& outer_floats) {
  const css::ComputedStyle& bs = *b.style;
  bool own_floats = starts_formatting_context(b) || b.independent || b.kind == BoxKind::Cell;
  FloatLists fresh;
  FloatLists& floats = own_floats ? fresh : outer_floats;

  std::optional<float> child_cb;
  if (content_h) {
    child_cb = content_h;
  } else if (ctx.document.quirks && bs.position == kPosStatic && !b.independent) {
    if (b.kind == BoxKind::Block && (is_root(ctx, b) || is_body(ctx, b))) {
      if (cb_height) child_cb = std::max(*cb_height - b.margin[kTop] - b.margin[kBottom] - edge_v(b), 0.0f);
    } else {
      child_cb = cb_height;
    }
  }

  bool collapse_with_parent = b.kind == BoxKind::Block && !is_root(ctx, b) && passes_top_margin_down(ctx, b, cw) &&
                              !b.independent;
  float cursor = cy;
  if (marker_line_of_its_own(ctx, b)) cursor += line_strut(ctx, *b.style).line_height;
  std::pair<float, float> pending{0, 0};
  // A quirks-mode body or cell drops the quirky margins at its content
  // edges: those of the children before the first with content, and those
  // after the last (`pending_plain` is what is left of `pending` then).
  const bool quirky_edge = quirky_container(ctx, b);
  bool at_start = true;
  float pending_plain = 0;
  // The margins after an empty cleared child that keeps them apart (see
  // keeps_margins_apart) stay inside the box.
  bool pending_kept = false;

  for (size_t i = 0; i < b.children.size(); ++i) {
    prefetch_ahead(b.children, i);
    LayoutBox& k = b.children[i];
    // A fieldset's rendered legend stands on its border (lay_out).
    if (k.rendered_legend) continue;
    const css::ComputedStyle& ks = *k.style;
    float y0 = cursor + pending.first + pending.second;
    if (is_out_of_flow(ks)) {
      layout_absolute(k, ctx, cx, y0);
      continue;
    }
    if (ks.css_float != 0) {
      layout_float(k, ctx, cx, y0, cw, child_cb, floats, bs.direction);
      continue;
    }
    const uint8_t clears = clear_sides(ks, bs.direction);
    // clear keeps margins apart only while a float reaches below where
    // the box would lie without clearance; floats it has passed already
    // take nothing from its margins.
    bool clear_counts = clears_a_float(k, ctx, cw, bs.direction, floats, collapse_with_parent ? std::pair<float, float>{0, 0} : pending,
                                       cursor, quirky_edge && at_start);
    const CollapsedMargins walked = top_margin_walk(k, cw, ctx, clear_counts).value;
    MarginPair pm = quirky_edge && at_start ? plain_only(walked).pair : walked.pair;
    bool empty = through_walk(k, cw, ctx, clear_counts).value;
    bool through_parent = false;
    if (collapse_with_parent && (clears == 0 || !clear_counts)) {
      through_parent = true;
      collapse_with_parent = empty;
    } else {
      pending = {std::max(pending.first, pm.first), std::min(pending.second, pm.second)};
      collapse_with_parent = false;
    }
    float y = cursor + pending.first + pending.second;
    if (clears != 0) {
      float limit = clearance_limit(floats, clears);
      if (y < limit) {
        y = limit;
        empty = false;
      }
    }
    float x = cx, available = cw;
    float m;
    if (!floats.empty() && avoids_floats(k)) {
      ctx.center_next = bs.text_align == 4;
      ctx.rtl_next = bs.direction == 1;
      m = place_beside_floats(k, ctx, cx, y, cw, child_cb, floats);
    } else if (k.anonymous && k.kind == BoxKind::Inline) {
      k.margin = {};
      m = layout_box(k, ctx, x, y, available, child_cb, available, std::nullopt, floats);
    } else {
      ctx.center_next = bs.text_align == 4;
      ctx.rtl_next = bs.direction == 1;
      m = layout_box(k, ctx, x, y, available, child_cb, std::nullopt, std::nullopt, floats);
    }
    if (empty && k.rect.h == 0) {
      if (!through_parent && !quirky_edge && keeps_margins_apart(clears, floats, cy, pending)) {
        cursor = k.rect.y;
        pending = {std::max(m, 0.0f), std::min(m, 0.0f)};
        pending_kept = true;
        at_start = false;
        continue;
      }
      if (quirky_edge) {
        const CollapsedMargins inside = margins_walk(k, cw, ctx).value;
        pending_plain = std::max(pending_plain, inside.plain);
        if (at_start) {
          if (!through_parent) merge(pending, plain_only(inside).pair);
          continue;
        }
      }
      if (!through_parent) pending = {std::max(pending.first, std::max(m, 0.0f)), std::min(pending.second, std::min(m, 0.0f))};
      continue;
    }
    cursor = k.rect.y + k.rect.h;
    if (ks.position == kPosRelative) cursor -= relative_dy(ks, child_cb);
    pending = {std::max(m, 0.0f), std::min(m, 0.0f)};
    pending_kept = false;
    if (quirky_edge) pending_plain = plain_bottom_margin(k, ctx);
    at_start = false;
  }

  FlowResult r;
  float mb = b.margin[kBottom];
  if (b.border[kBottom] == 0 && b.padding[kBottom] == 0 && !content_h && !own_floats && !is_root(ctx, b) &&
      b.kind == BoxKind::Block && !pending_kept) {
    r.content_height = cursor - cy;
    r.bottom_margin = std::min(pending.second, std::min(mb, 0.0f)) + std::max(pending.first, std::max(mb, 0.0f));
  } else {
    float positive = quirky_edge ? std::min(pending.first, pending_plain) : pending.first;
    r.content_height = std::max(positive + pending.second + cursor - cy, 0.0f);
    r.bottom_margin = mb;
  }
  if (own_floats) {
    float lowest = floats.lowest_bottom(3, cy);
    r.content_height = std::max(r.content_height, lowest - cy);
  }
  return r;
}

// Where an outside list marker sits: left of the content box (right of it
// for a right-to-left item), on the first baseline, or on the line of its
// own it may have in quirks mode.
void place_marker(LayoutBox& b, LayoutContext& ctx, float content_x, float content_y) {
  ListMarker& mk = *b.marker;
  const bool rtl = b.style->direction == 1;
  const float content_right = b.rect.x + b.rect.w - b.border[kRight] - b.padding[kRight];
  float fs = mk.style->font_size;
  text::FaceId face = ctx.text.face_for_style(font_style_of(*mk.style));
  float ascent = ctx.text.ascent_descent(face, fs).first;
  const bool own_line = marker_line_of_its_own(ctx, b);
  float baseline = own_line ? content_y + line_strut(ctx, *b.style).ascent : content_y + ascent;
  // An item holding its lines itself puts the marker on the first one's baseline.
  if (!own_line && b.kind == BoxKind::Inline) baseline = b.first_baseline().value_or(baseline);
  for (const LayoutBox& c : own_line ? std::span<const LayoutBox>() : std::span<const LayoutBox>(b.children)) {
    const css::ComputedStyle& s = *c.style;
    if (is_out_of_flow(s) || s.css_float != 0) continue;
    if (auto fb = c.first_baseline()) {
      baseline = *fb;
      break;
    }
    if (c.rect.h > 0) break;
  }
  mk.y = baseline;
  if (mk.bullet != MarkerBullet::Text) {
    // A bullet is a square of whole pixels sized by the font's ascent, as
    // other browsers draw it: its side half of two thirds of the ascent,
    // standing two thirds of the ascent and 7 px before the content, its
    // top whole pixels above the baseline's pixel: the ascent less half as
    // much again as the third left over, and a pixel.
    int a = int(ascent), third = 2 * a / 3;
    mk.bullet_size = float((third + 1) / 2);
    mk.bullet_rise = float(a - 3 * (a - third) / 2 - 1) + (baseline - std::floor(baseline));
    mk.x = content_x - float(third) - 7;
    if (rtl) mk.x = content_right + float(third) + 7 - mk.bullet_size;
    return;
  }
  std::vector<text::PositionedGlyph> glyphs;
  float width = ctx.text.shape(face, fs, mk.text, 0, 0, glyphs);
  // A marker from content stands right by the content, a counter's text
  // half its font size away.
  const float gap = mk.from_content ? 0 : 0.5f * fs;
  mk.x = rtl ? content_right + gap : content_x - width - gap;
}

}  // namespace

uint64_t next_layout_pass() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

uint32_t next_widths_epoch() {
  static std::atomic<uint32_t> last{0};
  return ++last;
}

Sides resolve_sides(const std::array<LP, 4>& sides, float basis) {
  Sides out;
  // Most sides are lengths, read here without a call.
  for (size_t i = 0; i < 4; ++i) {
    const LP& v = sides[i];
    out[i] = v.kind == LP::Px ? to_layout_unit(v.a) : is_auto(v) ? 0 : used_length(v, basis);
  }
  return out;
}

bool starts_formatting_context(const LayoutBox& b) {
  const css::ComputedStyle& s = *b.style;
  uint8_t d = s.display;
  return b.fieldset || s.display_flow_root || s.container_type != 0 || s.layout_contained() || s.paint_contained() ||
         s.overflow_x == 1 || s.overflow_x == 3 ||
         s.overflow_x == 4 || s.css_float != 0 || is_out_of_flow(s) || d == 3 || d == 4 || d == 5 || d == 6 ||
         d == 7 || d == 9 || d == 10 || d == 15 || d == 18;
}

void size_float(LayoutBox& f, LayoutContext& ctx, float cb_width, std::optional<float> cb_height) {
  const css::ComputedStyle& s = *f.style;
  std::optional<float> width_override;
  // A replaced float with an auto width is as wide as its own sizing makes
  // it; only one filling the width by its ratio differs from its intrinsic width.
  bool own_width = s.width_keyword == 0 && s.min_width_keyword == 0 && s.max_width_keyword == 0 &&
                   fills_by_ratio(f, ctx);
  if (is_auto(s.width) && !own_width) {
    Sides m = resolve_sides(s.margin, cb_width);
    float margins = m[kRight] + m[kLeft];
    float w = keyword_width(s.width_keyword, intrinsic_widths(f, ctx), cb_width) - margins;
    width_override = std::max(clamp_to_width_keywords(f, ctx, w, margins, cb_width), 0.0f);
  }
  FloatLists fresh;
  layout_box(f, ctx, 0, 0, cb_width, cb_height, width_override, std::nullopt, fresh);
  // A float's auto margins are 0: it goes to its side whatever room is left.
  if (is_auto(s.margin[kLeft])) f.margin[kLeft] = 0;
  if (is_auto(s.margin[kRight])) f.margin[kRight] = 0;
}

float float_top(const LayoutBox& f, float y, const FloatLists& floats, uint8_t cb_direction) {
  uint8_t clear = clear_sides(*f.style, cb_direction);
  if (clear != 0) y = std::max(y, clearance_limit(floats, clear));
  // A float never starts above one placed before it, so floats keep their
  // source order from top to bottom.
  return floats.highest_top(y);
}

void place_float(LayoutBox& f, float x, float y, float cb_width, FloatLists& floats, uint8_t cb_direction) {
  y = float_top(f, y, floats, cb_direction);
  float mw = f.margin[kLeft] + f.margin[kRight] + f.rect.w;
  float mh = f.margin[kTop] + f.margin[kBottom] + f.rect.h;
  float band = std::max(mh, 0.01f);
  float L = x, R = x + cb_width, left = L, right = R;
  for (int attempt = 0; attempt < 200; ++attempt) {
    bool any = false;
    FloatLists::Room room = floats.room(y, y + band, L, R, any);
    left = room.left;
    right = std::max(room.right, left);
    if (!any || mw - 0.01f <= right - left) break;
    float next = floats.next_bottom_below(y);
    left = L;
    right = R;
    if (!std::isfinite(next)) break;
    y = next;
    if (attempt == 199) left = L, right = R;
  }
  uint8_t side = float_side(*f.style, cb_direction);
  float box_left = side == 1 ? left : right - mw;
  // The float's relative offset moves its box but not the room it takes.
  f.place(box_left + f.margin[kLeft] + f.relative_dx - f.rect.x, y + f.margin[kTop] + f.relative_dy - f.rect.y);
  floats.add(side, FloatRect{box_left, y, mw, mh});
}

void layout_float(LayoutBox& f, LayoutContext& ctx, float x, float y, float cb_width, std::optional<float> cb_height,
                  FloatLists& floats, uint8_t cb_direction) {
  size_float(f, ctx, cb_width, cb_height);
  place_float(f, x, y, cb_width, floats, cb_direction);
}

std::optional<float> balance_lines(InlineLayout& il, LayoutContext& ctx, const css::ComputedStyle& style, float x,
                                   float y, float width, FloatLists& floats, std::optional<float> cb_height) {
  size_t n = il.lines.size();
  if (width <= 1 || n < 2 || n > 6) return std::nullopt;
  // The narrowest width (within 1 px, at most 10 halvings) that still gives n lines.
  float lo = width / float(n), hi = width;
  for (int step = 0; step < 10 && hi - lo >= 1; ++step) {
    float mid = (lo + hi) / 2;
    layout_inline(il, ctx, style, x, y, mid, floats, cb_height);
    (il.lines.size() > n ? lo : hi) = mid;
  }
  float slack = width - hi;
  uint8_t ta = used_text_align(style);
  float offset = ta == kAlignRight ? slack : (ta == kAlignCenter || ta == kAlignWebkitCenter) ? slack / 2 : 0;
  float height = layout_inline(il, ctx, style, x + offset, y, hi, floats, cb_height);
  if (il.lines.size() == n) return height;
  return layout_inline(il, ctx, style, x, y, width, floats, cb_height);
}

namespace {

// The border-box width of a rendered legend with an auto width: shrunk to
// fit the fieldset's content width, within its own min and max widths.
float legend_width(LayoutBox& legend, LayoutContext& ctx, float available) {
  const css::ComputedStyle& s = *legend.style;
  Sides m = resolve_sides(s.margin, available);
  float margins = m[kLeft] + m[kRight];
  float w = keyword_width(s.width_keyword, intrinsic_widths(legend, ctx), available) - margins;
  float edges = edges_h(s, available);
  if (!is_none(s.max_width)) w = fmin_nan(w, as_border_box(used_length(s.max_width, available), edges, s));
  if (!is_auto(s.min_width)) w = fmax_nan(w, as_border_box(used_length(s.min_width, available), edges, s));
  return std::max(clamp_to_width_keywords(legend, ctx, w, margins, available), edges);
}

// Where a rendered legend stands along the fieldset's top edge: after its
// start margin at the content box's start; with room to spare, where its
// auto margins put it, else its text-align: centred in the content box
// (moved by its start margin), or at the end less its end margin.
float legend_x(const LayoutBox& legend, float content_x, float content_w, bool rtl) {
  const css::ComputedStyle& s = *legend.style;
  Sides m = resolve_sides(s.margin, content_w);
  float w = legend.rect.w;
  bool left_auto = is_auto(s.margin[kLeft]), right_auto = is_auto(s.margin[kRight]);
  if (left_auto || right_auto) {
    float free = std::max(content_w - w - m[kLeft] - m[kRight], 0.0f);
    float left = content_x + m[kLeft];
    if (left_auto && right_auto) return left + free / 2;
    return left_auto ? left + free : left;
  }
  float start_margin = rtl ? m[kRight] : m[kLeft], end_margin = rtl ? m[kLeft] : m[kRight];
  // How far the legend's border box lies from the content box's start edge.
  float offset = start_margin;
  float room = content_w - w;
  if (room > 0) {
    uint8_t align = used_text_align(s);
    if (align == 2 || align == 4) offset += room / 2;
    else if (align == (rtl ? 0 : 1)) offset += room - end_margin;
  }
  return rtl ? content_x + content_w - offset - w : content_x + offset;
}

// Lays a fieldset's rendered legend out over its top border (at y, the
// fieldset's top): its border box centred on the border, or, when taller,
// at the top, the border then running through its middle. Its top margin
// moves nothing; the content starts below the border or below the
// legend's bottom margin, whichever is lower. Gives how much lower than
// below the border.
float place_rendered_legend(LayoutBox& b, LayoutContext& ctx, float content_x, float content_w, float y) {
  b.caption_height = 0;
  auto it = std::find_if(b.children.begin(), b.children.end(), [](const LayoutBox& k) { return k.rendered_legend; });
  if (it == b.children.end()) return 0;
  LayoutBox& legend = *it;
  std::optional<float> width;
  if (is_auto(legend.style->width)) width = legend_width(legend, ctx, content_w);
  FloatLists fresh;
  layout_box(legend, ctx, content_x, y, content_w, std::nullopt, width, std::nullopt, fresh);
  float border = b.border[kTop];
  float top = std::max((border - legend.rect.h) / 2, 0.0f);
  float extra = std::max(top + legend.rect.h + legend.margin[kBottom] - border, 0.0f);
  b.caption_height = std::max((legend.rect.h - border) / 2, 0.0f);
  float at_x = legend_x(legend, content_x, content_w, b.style->direction == 1);
  // A relatively positioned legend keeps its offset from that place.
  legend.translate(at_x + legend.relative_dx - legend.rect.x, y + top + legend.relative_dy - legend.rect.y);
  // A later pass that keeps the legend's layout puts it back here.
  legend.last_layout.at_x = legend.rect.x;
  legend.last_layout.at_y = legend.rect.y;
  return extra;
}

float lay_out(LayoutBox& b, LayoutContext& ctx, float x, float y, float cb_width, std::optional<float> cb_height,
              std::optional<float> width_override, std::optional<float> height_override, FloatLists& floats) {
  ++ctx.depth;
  bool centered = ctx.center_next;
  ctx.center_next = false;
  const bool rtl_parent = std::exchange(ctx.rtl_next, false);
  bool row_cell = ctx.row_cell_next && b.kind == BoxKind::Cell;
  ctx.row_cell_next = false;
  const float fill_width = ctx.fill_width_next.value_or(cb_width);
  ctx.fill_width_next.reset();
  const css::ComputedStyle& s = *b.style;

  b.border = {s.border_width[kTop], s.border_width[kRight], s.border_width[kBottom], s.border_width[kLeft]};
  b.padding = resolve_sides(s.padding, cb_width);
  Sides m = resolve_sides(s.margin, cb_width);
  float bp_h = edge_h(b), bp_v = edge_v(b);

  bool replaced = is_replaced(b.kind);
  if ((b.kind == BoxKind::Input || b.kind == BoxKind::Select) && b.replaced) measure_control_line(b, ctx);
  auto replaced_box = [&](std::optional<float> used_width = std::nullopt) {
    return replaced_size(b, ctx, true, cb_width, cb_height.has_value(), cb_height.value_or(0), used_width);
  };

  // Width.
  float W;
  bool fills = false, clamped = false;
  if (width_override) {
    W = *width_override;
  } else {
    if (!is_auto(s.width)) {
      W = as_border_box(used_length(s.width, cb_width), bp_h, s);
    } else if (replaced) {
      W = replaced_box().first;
    } else if (s.width_keyword != 0 && b.kind != BoxKind::Table) {
      W = std::max(keyword_width(s.width_keyword, intrinsic_widths(b, ctx), fill_width) - m[kLeft] - m[kRight], 0.0f);
    } else if (b.kind == BoxKind::Table) {
      auto [mn, mx] = intrinsic_widths(b, ctx);
      W = fmax_nan(fmin_nan(mx, fill_width), mn) - (m[kRight] + m[kLeft]);
    } else {
      W = fill_width - m[kLeft] - m[kRight];
      fills = true;
    }
    float before = W;
    if (!is_none(s.max_width)) W = fmin_nan(W, as_border_box(used_length(s.max_width, cb_width), bp_h, s));
    if (!is_auto(s.min_width)) W = fmax_nan(W, as_border_box(used_length(s.min_width, cb_width), bp_h, s));
    if (!replaced && b.kind != BoxKind::Table) W = clamp_to_width_keywords(b, ctx, W, m[kLeft] + m[kRight], fill_width);
    // A table is never narrower than its columns' least widths, whatever
    // its width or max-width ask.
    if (b.kind == BoxKind::Table) {
      W = fmax_nan(W, intrinsic_widths(b, ctx).first - m[kLeft] - m[kRight]);
    }
    W = std::max(W, bp_h);
    clamped = std::fabs(W - before) > 0.01f;
  }
  // A table's collapsed columns give up their room once its columns share
  // its width: it is that much narrower, before its margins take the rest.
  float collapsed_width = 0;
  if (b.kind == BoxKind::Table) {
    collapsed_width = collapsed_columns_width(b, ctx, std::max(W - bp_h, 0.0f));
    W -= collapsed_width;
  }

  // Auto margins.
  bool skip_margins = (fills && !clamped && b.kind != BoxKind::Table && !replaced) || (width_override && replaced);
  if (!skip_margins) {
    float free = fill_width - W - m[kRight] - m[kLeft];
    bool left_auto = is_auto(s.margin[kLeft]), right_auto = is_auto(s.margin[kRight]);
    if (free > 0) {
      if (left_auto && right_auto) {
        m[kLeft] = m[kRight] = free / 2;
      } else if (left_auto) {
        m[kLeft] = free;
      } else if (!right_auto && centered) {
        m[kLeft] += free / 2;
        m[kRight] += free / 2;
      }
    }
    // In a right-to-left block a box whose margins are both set keeps its
    // right margin: the room left over (or missing) goes to its left one.
    if (rtl_parent && !left_auto && !right_auto && !(centered && free > 0)) m[kLeft] += free;
  }

  b.margin = m;
  b.rect = Rect{x + m[kLeft], y, std::max(W, 0.0f), 0};
  float content_x = b.rect.x + b.border[kLeft] + b.padding[kLeft];
  float content_y = y + b.border[kTop] + b.padding[kTop];
  float content_w = std::max(W - bp_h, 0.0f);
  // A legend taller than the fieldset's top border widens the band above
  // its content: the content starts lower and, when the fieldset's height
  // is given, has that much less room.
  float band = 0;
  if (b.fieldset && ctx.depth <= kMaxLayoutDepth) band = place_rendered_legend(b, ctx, content_x, content_w, y);
  content_y += band;

  // Height.
  std::optional<float> H;
  if (height_override) {
    H = height_override;
  } else if (auto v = resolve_height(s.height, cb_height)) {
    H = as_border_box(*v, bp_v, s);
  } else if (s.aspect_ratio_kind != 0 && s.aspect_ratio > 0 && !replaced) {
    H = ratio_side(b.rect.w, bp_h, bp_v, 1 / s.aspect_ratio, s);
  } else if (s.aspect_ratio_kind != 0 && !replaced) {
    H = 0;
  }
  bool auto_height = !height_override && !resolve_height(s.height, cb_height);
  // A definite height is held to the limits before the content sees it:
  // percentages inside resolve against the height the box takes. A cell's
  // and a table's heights are least heights, which the limits leave alone.
  if (H && !height_override && !row_cell && b.kind != BoxKind::Table) H = held_to_height_limits(*H, s, cb_height, bp_v);
  bp_v += band;
  std::optional<float> content_h;
  if (H) content_h = std::max(*H - bp_v, 0.0f);

  // A positioned box contains its absolutely positioned descendants; one
  // that contains fixed ones contains both, positioned or not.
  bool holds_fixed = contains_fixed(s);
  bool positioned = s.position != kPosStatic || holds_fixed;
  if (positioned) {
    ContainingBlock cb;
    cb.holds_fixed = holds_fixed;
    cb.rtl = s.direction == 1;
    cb.height_known = H ? 1 : 0;
    cb.height = H ? std::max(*H - b.border[kTop] - b.border[kBottom] - band, 0.0f) : 0;
    cb.x = b.rect.x + b.border[kLeft];
    cb.y = y + b.border[kTop] + band;
    cb.width = b.rect.w - b.border[kLeft] - b.border[kRight];
    // A cell in a table's rows is stretched and moved after its layout:
    // what it contains is laid out against it then (layout_table).
    cb.defers = row_cell;
    ctx.containing_blocks.push_back(cb);
  }

  // Content.
  float C = 0, collapsed_height = 0;
  float bottom_margin = m[kBottom];
  bool cut_off = ctx.depth > kMaxLayoutDepth;
  if (b.kind == BoxKind::Table) b.caption_height = b.caption_below = 0;
  if (!cut_off) {
    switch (b.kind) {
      case BoxKind::Inline: {
        // A box that starts a formatting context keeps the floats of its
        // lines to itself and grows to hold them.
        bool own_floats = starts_formatting_context(b) || b.independent;
        FloatLists fresh;
        FloatLists& line_floats = own_floats ? fresh : floats;
        C = layout_inline(*b.inline_layout, ctx, s, content_x, content_y, content_w, line_floats, content_h);
        if (s.text_wrap_style == kWrapBalance && line_floats.empty()) {
          if (auto balanced =
                  balance_lines(*b.inline_layout, ctx, s, content_x, content_y, content_w, line_floats, content_h)) {
            C = *balanced;
          }
        }
        if (own_floats) C = std::max(C, fresh.lowest_bottom(3, content_y) - content_y);
        b.lines_laid_out();
        break;
      }
      case BoxKind::RowGroup:
      case BoxKind::Row:
        break;
      case BoxKind::Flex:
        C = layout_flex(b, ctx, content_x, content_y, content_w, content_h, cb_height);
        break;
      case BoxKind::Table:
        b.caption_height = layout_table_captions(b, ctx, b.rect.x, y, b.rect.w, false);
        C = layout_table(b, ctx, content_x, content_y + b.caption_height, content_w,
                         table_grid_height(b, cb_height, content_h), collapsed_width, &collapsed_height);
        break;
      case BoxKind::Grid:
        C = layout_grid(b, ctx, content_x, content_y, content_w, content_h);
        break;
      default: {
        if (replaced) {
          // A width given by the container decides an auto height through the ratio.
          C = replaced_box(width_override ? std::optional(W) : std::nullopt).second - bp_v;
          break;
        }
        FlowResult r = block_flow(b, ctx, content_x, content_y, content_w, content_h, cb_height, floats);
        C = r.content_height;
        if (b.kind == BoxKind::Block || b.kind == BoxKind::Cell) bottom_margin = r.bottom_margin;
        break;
      }
    }
  }

  // An outside marker with no line of the item's to stand on makes one:
  // the item is at least that line tall.
  if (marker_without_line(ctx, b)) C = std::max(C, line_strut(ctx, s).line_height);
  b.flow_height = C;

  // Final height. A cell in a table's rows is as tall as its content: its own
  // height is a least height for its row, which table layout applies. A cell
  // box outside a table's rows keeps its height like any block.
  bool sized = H && !(row_cell && !height_override);
  // Size containment: the content counts as empty, or as tall as
  // contain-intrinsic-height asks.
  float content = C;
  if (s.container_type == 1) content = 0;
  if (size_contained(b, true)) content = s.contain_intrinsic[1].length;
  float h = sized ? *H : bp_v + content;
  // A table's height is a least height: its rows still fit.
  if (sized && b.kind == BoxKind::Table) h = fmax_nan(h, bp_v + content);
  // So is the height an aspect ratio gives, while min-height is auto and
  // the content does not scroll: the content still fits.
  if (sized && !height_override && auto_height && s.aspect_ratio_kind != 0 && !replaced &&
      is_auto(s.min_height) && s.overflow_y == 0) {
    h = fmax_nan(h, bp_v + content);
  }
  if (!height_override) {
    h = held_to_height_limits(h, s, cb_height, bp_v);
    // As limits of a height, min-content, max-content and fit-content are all
    // the content's height. A table leaves its keywords aside, as it does
    // its width's.
    if (b.kind != BoxKind::Table) {
      if (s.max_height_keyword != 0 && is_none(s.max_height)) h = fmin_nan(h, bp_v + content);
      if (s.min_height_keyword != 0 && is_auto(s.min_height)) h = fmax_nan(h, bp_v + content);
    }
  }
  // Its collapsed rows gave up the height they took of it.
  if (b.kind == BoxKind::Table) h = fmax_nan(h - collapsed_height, bp_v + content);
  h = std::max(h, bp_v);
  // A table's rectangle holds its captions above and below its grid.
  if (b.kind == BoxKind::Table && !cut_off) {
    b.caption_below = layout_table_captions(b, ctx, b.rect.x, y + b.caption_height + h, b.rect.w, true);
    h += b.caption_height + b.caption_below;
  }
  if (ctx.document.quirks && auto_height && b.kind == BoxKind::Block && b.node && cb_height) {
    const dom::Node& n = ctx.document.node(*b.node);
    bool body = n.data.is_element_named("body") && (n.parent ? n.parent == ctx.root_element : !ctx.root_element);
    if (is_root(ctx, b) || body) h = std::max(h, *cb_height - m[kTop] - m[kBottom]);
  }
  b.rect.h = std::max(h, 0.0f);

  // A button centres its content in the room its height leaves; the node
  // is read only for a box with such room, which spares nearly every box
  // a cache miss on its element.
  float room = b.rect.h - bp_v - C;
  if (!cut_off && room > 0.5f && b.node && ctx.document.node(*b.node).data.is_element_named("button")) {
    b.shift_contents(room / 2);
  }

  if (has_outside_marker(b)) {
    place_marker(b, ctx, content_x, content_y);
  }

  if (positioned) {
    if (!H && !cut_off && !row_cell && !ctx.containing_blocks.empty()) {
      ctx.containing_blocks.back().height_known = 1;
      ctx.containing_blocks.back().height = std::max(b.rect.h - b.border[kTop] - b.border[kBottom] - band, 0.0f);
      relayout_waiting_positioned(b, ctx, ctx.containing_blocks.back().waiting_fixed > 0);
    }
    if (!ctx.containing_blocks.empty()) ctx.containing_blocks.pop_back();
  }

  b.relative_dx = b.relative_dy = 0;
  if (s.position == kPosRelative) {
    float dx = 0;
    if (!is_auto(s.inset[kLeft])) {
      dx = s.inset[kLeft].resolve(cb_width);
    } else if (!is_auto(s.inset[kRight])) {
      dx = -s.inset[kRight].resolve(cb_width);
    }
    float dy = relative_dy(s, cb_height);
    b.translate(dx, dy);
    b.relative_dx = dx;
    b.relative_dy = dy;
  }

  --ctx.depth;
  return cut_off ? m[kBottom] : bottom_margin;
}

bool translated(const css::ComputedStyle& s) {
  return !s.transform_is_none() || s.translate[0].kind != css::kMarkerKind;
}

// Whether the box or a box inside it is placed or moved after block layout.
// Boxes this pass laid out or kept answer from their records.
bool moves_after_layout(const LayoutBox& b, uint64_t pass) {
  if (b.last_layout.pass == pass) return b.last_layout.moves;
  if (b.style && (is_out_of_flow(*b.style) || translated(*b.style))) return true;
  auto inside = [&](const LayoutBox& c) { return moves_after_layout(c, pass); };
  if (std::any_of(b.children.begin(), b.children.end(), inside)) return true;
  if (b.inline_layout && b.line_atomics != 0) {
    for (const InlineItem& item : b.inline_layout->items) {
      if (const auto* a = std::get_if<AtomicItem>(&item); a && inside(*a->box)) return true;
    }
  }
  return false;
}

bool no_floats(const FloatLists& floats) { return floats.empty(); }

}  // namespace

void LayoutBox::mark_dirty() {
  dirty = true;
  intrinsic.reset();
  flow_memo = FlowMemo{};
  min_height_memo.reset();
}

namespace {

// The layout_box calls under way in this thread.
thread_local uint32_t layouts_under_way = 0;

float layout_nested(LayoutBox& b, LayoutContext& ctx, float x, float y, float cb_width, std::optional<float> cb_height,
                    std::optional<float> width_override, std::optional<float> height_override, FloatLists& floats);

}  // namespace

float layout_box(LayoutBox& b, LayoutContext& ctx, float x, float y, float cb_width, std::optional<float> cb_height,
                 std::optional<float> width_override, std::optional<float> height_override, FloatLists& floats) {
  if (layouts_under_way > 0) return layout_nested(b, ctx, x, y, cb_width, cb_height, width_override, height_override, floats);
  // The outermost call: the moves its kept boxes owe are made before anyone
  // reads the tree, and forgotten with the pass if it fails.
  ++layouts_under_way;
  try {
    float answer = layout_nested(b, ctx, x, y, cb_width, cb_height, width_override, height_override, floats);
    --layouts_under_way;
    settle_moves();
    return answer;
  } catch (...) {
    --layouts_under_way;
    drop_owed_moves();
    throw;
  }
}

namespace {

float layout_nested(LayoutBox& b, LayoutContext& ctx, float x, float y, float cb_width, std::optional<float> cb_height,
                    std::optional<float> width_override, std::optional<float> height_override, FloatLists& floats) {
  LayoutRecord& r = b.last_layout;
  bool centered = ctx.center_next, rtl = ctx.rtl_next;
  bool row_cell = ctx.row_cell_next && b.kind == BoxKind::Cell;
  bool floats_in = !no_floats(floats);
  if (ctx.reuse && !b.dirty && r.pass != 0 && r.reusable && !floats_in && r.depth == ctx.depth &&
      r.cb_width == cb_width && r.cb_height == cb_height && r.width_override == width_override &&
      r.height_override == height_override && r.centered == centered && r.row_cell == row_cell && r.rtl == rtl) {
    // Laid out as before: the same geometry, moved to where the layout
    // would put it now.
    ctx.center_next = false;
    ctx.rtl_next = false;
    ctx.row_cell_next = false;
    ctx.fill_width_next.reset();
    b.translate_later(r.at_x + (x - r.x) - b.rect.x, r.at_y + (y - r.y) - b.rect.y);
    // A box this pass laid out already (in a flex item, laid out to measure
    // it and again to place it) stays laid out by it: what the pass works out
    // after layout for the boxes it laid out (overflow, images) is still due.
    r.kept = r.kept || r.pass != ctx.pass;
    r.pass = ctx.pass;
    r.x = x;
    r.y = y;
    r.at_x = b.rect.x;
    r.at_y = b.rect.y;
    ++ctx.reused_boxes;
    return r.bottom_margin;
  }
  uint32_t depth = ctx.depth;
  // Laying out reads and moves what is inside the box.
  settle_moves();
  float answer = lay_out(b, ctx, x, y, cb_width, cb_height, width_override, height_override, floats);
  b.unstretched_height = -1;
  r = LayoutRecord{.pass = ctx.pass, .x = x, .y = y, .cb_width = cb_width, .cb_height = cb_height,
                   .width_override = width_override, .height_override = height_override,
                   .depth = uint16_t(std::min<uint32_t>(depth, 65535)), .centered = centered, .row_cell = row_cell,
                   .rtl = rtl};
  r.moves = is_out_of_flow(*b.style) || translated(*b.style);
  auto inside = [&](const LayoutBox& c) { return moves_after_layout(c, ctx.pass); };
  r.moves = r.moves || std::any_of(b.children.begin(), b.children.end(), inside);
  if (!r.moves && b.inline_layout && b.line_atomics != 0) {
    for (const InlineItem& item : b.inline_layout->items) {
      if (const auto* a = std::get_if<AtomicItem>(&item); a && inside(*a->box)) r.moves = true;
    }
  }
  r.reusable = !r.moves && !floats_in && no_floats(floats) && depth < kMaxLayoutDepth;
  r.at_x = b.rect.x;
  r.at_y = b.rect.y;
  r.bottom_margin = answer;
  b.dirty = false;
  return answer;
}

}  // namespace

}  // namespace layout
