// Absolutely and fixed-positioned boxes: sized and placed against their
// containing block, or held at their static position until its height is known.
#include <algorithm>
#include <cmath>

#include "layout/layout.h"
#include "layout/sizing.h"

namespace layout {

namespace {

using namespace sizing;
constexpr uint8_t kPosAbsolute = 2, kPosFixed = 3;

bool percent_or_calc(const LP& v) { return v.kind == LP::Percent || v.kind == LP::Calc; }

// Whether the box's vertical placement needs its containing block's height.
bool waits_for_height(const css::ComputedStyle& s) {
  return !is_auto(s.inset[kBottom]) || (!is_auto(s.inset[kTop]) && s.inset[kTop].kind != LP::Px) ||
         percent_or_calc(s.height) || percent_or_calc(s.min_height) || percent_or_calc(s.max_height);
}

// A vertical value against the containing block's height when known: a
// percentage counts as unset without it, calc takes 0 for its percentage part.
std::optional<float> vertical(const LP& v, std::optional<float> R) {
  switch (v.kind) {
    case LP::Px: return v.a;
    case LP::Percent: return R ? std::optional<float>(v.resolve(*R)) : std::nullopt;
    case LP::Calc: return v.resolve(R.value_or(0));
    default: return std::nullopt;
  }
}

std::optional<float> horizontal(const LP& v, float Q) {
  if (is_auto(v)) return std::nullopt;
  return v.resolve(Q);
}

float border_box(float v, float edges, const css::ComputedStyle& s) {
  return s.box_sizing == 1 ? std::max(v, edges) : v + edges;
}

// The width a positive aspect-ratio gives from a definite height.
std::optional<float> width_from_ratio(const css::ComputedStyle& s, float Q, std::optional<float> R) {
  auto height = vertical(s.height, R);
  if (!height) return std::nullopt;
  float bp_v = s.border_width[kTop] + s.border_width[kBottom] + s.padding[kTop].resolve(Q) +
               s.padding[kBottom].resolve(Q);
  float bp_h = s.border_width[kLeft] + s.border_width[kRight] + s.padding[kLeft].resolve(Q) +
               s.padding[kRight].resolve(Q);
  float hb = border_box(*height, bp_v, s);
  if (auto v = is_none(s.max_height) ? std::nullopt : vertical(s.max_height, R)) hb = std::fmin(hb, border_box(*v, bp_v, s));
  if (auto v = vertical(s.min_height, R)) hb = std::fmax(hb, border_box(*v, bp_v, s));
  hb = std::max(hb, bp_v);
  float w = ratio_side(hb, bp_v, bp_h, s.aspect_ratio, s);
  if (!is_none(s.max_width)) w = std::fmin(w, border_box(s.max_width.resolve(Q), bp_h, s));
  if (!is_auto(s.min_width)) w = std::fmax(w, border_box(s.min_width.resolve(Q), bp_h, s));
  return w;
}

struct Insets {
  std::optional<float> top, right, bottom, left;
};

std::optional<float> width_override(LayoutBox& b, LayoutContext& ctx, const Insets& in, const Sides& m, float Q,
                                    std::optional<float> R) {
  const css::ComputedStyle& s = *b.style;
  bool replaced = is_replaced(b.kind);
  if (s.aspect_ratio_kind != 0 && s.aspect_ratio > 0 && is_auto(s.width) && !replaced) {
    if (auto w = width_from_ratio(s, Q, R)) return w;
  }
  if (!is_auto(s.width) || replaced) return std::nullopt;
  float w, margins;
  float avail = std::max(Q - in.left.value_or(0) - in.right.value_or(0), 0.0f);
  if (in.left && in.right && s.width_keyword == 0) {
    margins = m[kLeft] + m[kRight];
    w = Q - *in.left - *in.right - margins;
  } else {
    Sides am = resolve_sides(s.margin, avail);
    margins = am[kRight] + am[kLeft];
    w = keyword_width(s.width_keyword, intrinsic_widths(b, ctx), avail) - margins;
  }
  return std::max(clamp_to_width_keywords(b, ctx, w, margins, avail), 0.0f);
}

// Auto margins of a box whose two opposite insets are set share the free space.
void horizontal_auto_margins(LayoutBox& b, const Insets& in, const Sides& m, float Q) {
  const css::ComputedStyle& s = *b.style;
  bool left_auto = is_auto(s.margin[kLeft]), right_auto = is_auto(s.margin[kRight]);
  if (!(in.left && in.right)) {
    // Without both insets auto margins are 0, whatever the box layout made of them.
    if (left_auto) b.margin[kLeft] = 0;
    if (right_auto) b.margin[kRight] = 0;
    return;
  }
  if (!left_auto && !right_auto) return;
  float free = Q - *in.left - *in.right - b.rect.w - (left_auto ? 0 : m[kLeft]) - (right_auto ? 0 : m[kRight]);
  if (!left_auto) {
    b.margin[kRight] = free;
  } else if (!right_auto) {
    b.margin[kLeft] = free;
  } else if (free > 0) {
    b.margin[kLeft] = b.margin[kRight] = free / 2;
  } else {
    b.margin[kLeft] = 0;
    b.margin[kRight] = free;
  }
}

void vertical_auto_margins(LayoutBox& b, const Insets& in, std::optional<float> R) {
  const css::ComputedStyle& s = *b.style;
  if (!(in.top && in.bottom && R)) return;
  float free = *R - *in.top - *in.bottom - b.rect.h;
  bool top_auto = is_auto(s.margin[kTop]), bottom_auto = is_auto(s.margin[kBottom]);
  if (top_auto && bottom_auto) {
    b.margin[kTop] = std::max(free, 0.0f) / 2;
    b.margin[kBottom] = free - b.margin[kTop];
  } else if (top_auto) {
    b.margin[kTop] = free - b.margin[kBottom];
  } else if (bottom_auto) {
    b.margin[kBottom] = free - b.margin[kTop];
  }
}

// The containing block entry of an out-of-flow box: the nearest one for an
// absolutely positioned box, the nearest that holds fixed boxes for a fixed
// one; none for the viewport.
ContainingBlock* containing_entry(const css::ComputedStyle& s, LayoutContext& ctx) {
  auto& list = ctx.containing_blocks;
  if (s.position != kPosFixed) return list.empty() ? nullptr : &list.back();
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i].holds_fixed) return &list[i];
  }
  return nullptr;
}

}  // namespace

void layout_absolute(LayoutBox& b, LayoutContext& ctx, float static_x, float static_y) {
  const css::ComputedStyle& s = *b.style;
  ContainingBlock cb{1, ctx.viewport_height, 0, 0, ctx.viewport_width};
  ContainingBlock* entry = containing_entry(s, ctx);
  if (entry) cb = *entry;
  float Q = cb.width;
  std::optional<float> R;
  if (cb.height_known) R = cb.height;
  Sides m = resolve_sides(s.margin, Q);

  if (entry && (entry->defers || (!R && waits_for_height(s)))) {
    if (s.position == kPosFixed) ++entry->waiting_fixed;
    b.margin = m;
    b.translate(static_x + m[kLeft] - b.rect.x, static_y + m[kTop] - b.rect.y);
    return;
  }

  Insets in{vertical(s.inset[kTop], R), horizontal(s.inset[kRight], Q), vertical(s.inset[kBottom], R),
            horizontal(s.inset[kLeft], Q)};
  std::optional<float> wo = width_override(b, ctx, in, m, Q, R);
  std::optional<float> ho;
  // Only a non-replaced box stretches between top and bottom: a replaced box keeps the height
  // its natural size and ratio give, and a set width with aspect-ratio gives the height too.
  bool replaced = is_replaced(b.kind);
  bool ratio_gives_height = s.aspect_ratio_kind != 0 && !is_auto(s.width) && !replaced;
  if (auto_height(s) && in.top && in.bottom && R && !replaced && !ratio_gives_height) {
    ho = std::max(*R - *in.top - *in.bottom - m[kTop] - m[kBottom], 0.0f);
  }
  FloatLists fresh;
  layout_box(b, ctx, 0, 0, Q, R, wo, ho, fresh);

  horizontal_auto_margins(b, in, m, Q);
  vertical_auto_margins(b, in, R);

  float x, y;
  if (in.left && !(in.right && cb.rtl)) {
    x = cb.x + *in.left + b.margin[kLeft];
  } else if (in.right) {
    x = cb.x + Q - *in.right - b.rect.w - b.margin[kRight];
  } else {
    x = static_x + b.margin[kLeft];
  }
  if (in.top) {
    y = cb.y + *in.top + b.margin[kTop];
  } else if (in.bottom && R) {
    y = cb.y + *R - *in.bottom - b.rect.h - b.margin[kBottom];
  } else {
    y = static_y + b.margin[kTop];
  }
  b.translate(x - b.rect.x, y - b.rect.y);
}

namespace {

// Which boxes a walk lays out again: those that waited for their
// containing block's height, or (`all`) every one it contains.
void relayout_deferred(LayoutBox& d, LayoutContext& ctx, bool all);
void relayout_fixed_contents(LayoutBox& b, LayoutContext& ctx, bool all);

// The boxes of a static box's flow and of its lines, positioned ones too
// (but those a positioned inline element of the lines contains: theirs is
// no block's height).
void relayout_contents(LayoutBox& b, LayoutContext& ctx, bool all) {
  for (LayoutBox& d : b.children) relayout_deferred(d, ctx, all);
  if (!b.inline_layout || b.line_atomics == 0) return;
  const auto& held = b.inline_layout->inline_held;
  auto by_inline = [&](uint32_t i) {
    return std::any_of(held.begin(), held.end(), [i](const auto& h) { return h.first == i; });
  };
  auto& items = b.inline_layout->items;
  for (uint32_t i = 0; i < items.size(); ++i) {
    if (auto* a = std::get_if<AtomicItem>(&items[i]); a && !by_inline(i)) relayout_deferred(*a->box, ctx, all);
  }
}

void relayout_deferred(LayoutBox& d, LayoutContext& ctx, bool all) {
  const css::ComputedStyle& s = *d.style;
  if (s.position == 0 && !contains_fixed(s)) {
    relayout_contents(d, ctx, all);
  } else if (s.position == kPosAbsolute && (all || waits_for_height(s))) {
    layout_absolute(d, ctx, d.rect.x - d.margin[kLeft], d.rect.y - d.margin[kTop]);
  }
}

void relayout_fixed(LayoutBox& d, LayoutContext& ctx, bool all) {
  const css::ComputedStyle& s = *d.style;
  if (contains_fixed(s)) return;
  if (s.position == kPosFixed && (all || waits_for_height(s))) {
    layout_absolute(d, ctx, d.rect.x - d.margin[kLeft], d.rect.y - d.margin[kTop]);
    return;
  }
  relayout_fixed_contents(d, ctx, all);
}

// Every fixed box below, through positioned boxes too, up to the boxes that
// contain fixed ones themselves; a fixed box laid out again lays out its own.
void relayout_fixed_contents(LayoutBox& b, LayoutContext& ctx, bool all) {
  for (LayoutBox& d : b.children) relayout_fixed(d, ctx, all);
  if (!b.inline_layout || b.line_atomics == 0) return;
  for (InlineItem& item : b.inline_layout->items) {
    if (auto* a = std::get_if<AtomicItem>(&item)) relayout_fixed(*a->box, ctx, all);
  }
}

}  // namespace

void relayout_waiting_positioned(LayoutBox& cb, LayoutContext& ctx, bool fixed) {
  relayout_contents(cb, ctx, false);
  if (fixed) relayout_fixed_contents(cb, ctx, false);
}

void relayout_contained_positioned(LayoutBox& cb, LayoutContext& ctx, bool fixed) {
  relayout_contents(cb, ctx, true);
  if (fixed) relayout_fixed_contents(cb, ctx, true);
}

std::vector<size_t> in_flow_items_by_order(LayoutBox& container, LayoutContext& ctx, float x, float y) {
  std::vector<size_t> order;
  for (size_t i = 0; i < container.children.size(); ++i) {
    LayoutBox& k = container.children[i];
    if (is_out_of_flow(*k.style)) {
      layout_absolute(k, ctx, x, y);
      continue;
    }
    // A fieldset's rendered legend stands on its border, not among its items.
    if (!k.rendered_legend) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t l, size_t r) {
    return container.children[l].style->order < container.children[r].style->order;
  });
  return order;
}

}  // namespace layout
