// Flex layout: ordering, item sizing, line breaking, flexible lengths, cross
// sizes, stretching and placement along the main axis.
#include "layout/flex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "layout/layout.h"
#include "layout/sizing.h"

namespace layout {

namespace {

using namespace sizing;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint8_t kAlignStretch = 1, kAlignEnd = 3, kAlignCenter = 4, kAlignBaseline = 5;


struct Container {
  LayoutBox& box;
  LayoutContext& ctx;
  float x = 0, y = 0, cw = 0;
  std::optional<float> ch{};
  bool row = true;
  bool mirror = false;    // reversed with a definite main size: positions run from the end edge
  bool backward = false;  // reversed with an indefinite main size: items taken in reverse order
  bool cross_mirror = false;  // wrap-reverse: lines and cross positions run from the cross end
  float cross_total = 0;
  Side main_start = kLeft, main_end = kRight, cross_start = kTop, cross_end = kBottom;
  float g = 0, cg = 0;
  std::optional<float> minh{}, maxh{};
  std::vector<float> ascent{};  // per child: margin top to first baseline, for baseline-aligned items
};

uint8_t align_of(const css::ComputedStyle& item, const css::ComputedStyle& container) {
  return item.align_self != 0 ? item.align_self : container.align_items;
}

// Whether the item is a control that a percentage width or maximum lets
// shrink to its edges in a row: a text field, select, text area, range or
// colour well (not a button, date or file field, nor a picture).
bool compressible_control(const LayoutBox& k) {
  if (k.kind == BoxKind::Select || k.kind == BoxKind::TextArea || k.kind == BoxKind::Range ||
      k.kind == BoxKind::Color) {
    return true;
  }
  const auto* input = k.kind == BoxKind::Input && k.replaced ? std::get_if<InputContent>(k.replaced.get()) : nullptr;
  return input && !input->button && !input->file && input->date == DateKind::None;
}

// The item's content min-content width (margin box), whatever its own width
// says: the intrinsic widths of a box with a fixed width are that width, which
// would stop every fixed-width item from shrinking. A percentage width or
// maximum lets a compressible control shrink to its edges, as its own widths
// say; other replaced items keep their natural width.
float content_min_width(LayoutBox& k, LayoutContext& ctx) {
  const css::ComputedStyle& s = *k.style;
  bool percent = s.width.kind == LP::Percent || s.max_width.kind == LP::Percent;
  if (s.min_width_keyword == 0 && percent && compressible_control(k)) return intrinsic_widths(k, ctx).first;
  if (auto_width(s) && s.min_width_keyword == 0 && !(percent && is_replaced(k.kind))) {
    return intrinsic_widths(k, ctx).first;
  }
  css::SharedStyle own = k.style;
  auto cached = k.intrinsic;
  uint32_t cached_epoch = k.intrinsic_epoch;
  auto measured = std::make_shared<css::ComputedStyle>(*own);
  measured->width = LP{};
  measured->min_width = LP{};
  measured->max_width = LP{};
  measured->width_keyword = measured->min_width_keyword = measured->max_width_keyword = 0;
  k.style = measured;
  k.intrinsic.reset();
  float mn = intrinsic_widths(k, ctx).first;
  k.style = own;
  k.intrinsic = cached;
  k.intrinsic_epoch = cached_epoch;
  return mn;
}

// The border-box height a row item will be stretched to, when that is known
// before the lines are built: a single-line container of definite height.
std::optional<float> stretched_cross(const Container& c, const LayoutBox& k, const FlexItem& it) {
  const css::ComputedStyle& s = *k.style;
  if (!c.ch || c.box.style->flex_wrap != 0 || align_of(s, *c.box.style) != kAlignStretch || !auto_height(s) ||
      is_auto(s.margin[kTop]) || is_auto(s.margin[kBottom]))
    return std::nullopt;
  return std::max(*c.ch - it.margins[kTop] - it.margins[kBottom], 0.0f);
}

float automatic_min_width(Container& c, LayoutBox& k, const FlexItem& it);

void size_row_item(Container& c, LayoutBox& k, FlexItem& it) {
  const css::ComputedStyle& s = *k.style;
  float bp = edges_h(s, c.cw);
  it.edges = bp;
  float margins = it.margins[kLeft] + it.margins[kRight];
  if (!is_auto(s.flex_basis)) {
    it.base = as_border_box(used_length(s.flex_basis, c.cw), bp, s);
  } else if (s.flex_basis_keyword != 0) {
    // The content's own size, whatever the width says; content sizes the
    // item as max-content does.
    uint8_t keyword = s.flex_basis_keyword == 4 ? 2 : s.flex_basis_keyword;
    it.base = std::max(keyword_width(keyword, content_intrinsic_widths(k, c.ctx), c.cw) - margins, bp);
  } else if (!is_auto(s.width)) {
    it.base = as_border_box(used_length(s.width, c.cw), bp, s);
  } else if (auto cross = stretched_cross(c, k, it); cross && is_replaced(k.kind)) {
    // A replaced item stretched to a definite cross size takes its width from
    // that height and its aspect ratio.
    it.base =
        replaced_size(k, c.ctx, true, c.cw, c.ch.has_value(), c.ch.value_or(0), std::nullopt, *cross, false).first;
  } else if (s.width_keyword == 0 && fills_by_ratio(k, c.ctx)) {
    // One with only a ratio starts from the container's width, as it would
    // fill a block.
    it.base =
        replaced_size(k, c.ctx, true, c.cw, c.ch.has_value(), c.ch.value_or(0), std::nullopt, std::nullopt, false)
            .first;
  } else {
    // The content's size before the item's own min- and max-width: those
    // clamp the hypothetical size, while the shrink weights and the free
    // space come from this (a wide item held by its max-width still takes
    // most of the shrinking).
    const auto content = content_intrinsic_widths(k, c.ctx);
    it.base = std::max(keyword_width(s.width_keyword == 0 ? 2 : s.width_keyword, content, c.cw) - margins, bp);
  }
  it.max = is_none(s.max_width) ? kInfinity : as_border_box(used_length(s.max_width, c.cw), bp, s);
  if (s.max_width_keyword != 0 && is_none(s.max_width)) {
    it.max = std::max(keyword_width(s.max_width_keyword, content_intrinsic_widths(k, c.ctx), c.cw) - margins, bp);
  }
  if (!is_auto(s.min_width)) {
    it.min = as_border_box(used_length(s.min_width, c.cw), bp, s);
  } else if (s.min_width_keyword != 0) {
    it.min = std::max(keyword_width(s.min_width_keyword, content_intrinsic_widths(k, c.ctx), c.cw) - margins, bp);
  } else if (s.overflow_x != 0) {
    it.min = bp;
  } else if (is_auto(s.width)) {
    it.min = std::fmin(std::max(content_min_width(k, c.ctx) - margins, bp), it.max);
  } else if (float w = as_border_box(used_length(s.width, c.cw), bp, s); it.base >= w && it.max >= w) {
    // The automatic minimum is at most the width, which the base size and
    // the maximum reach: until the item shrinks below its width, the width
    // stands for it and gives the same sizes, and the walk of the item's
    // content that measures it is left until then (or never made).
    it.min = w;
    it.min_owed = true;
  } else {
    it.min = automatic_min_width(c, k, it);
  }
}

// The automatic minimum of a row item with a definite width: its content's
// min-content width, at most the width and at most the maximum (which the
// content measured without the item's own sizes may pass).
float automatic_min_width(Container& c, LayoutBox& k, const FlexItem& it) {
  const css::ComputedStyle& s = *k.style;
  float bp = edges_h(s, c.cw);
  float margins = it.margins[kLeft] + it.margins[kRight];
  float mn = std::max(content_min_width(k, c.ctx) - margins, bp);
  return std::fmin(std::fmin(mn, as_border_box(used_length(s.width, c.cw), bp, s)), it.max);
}

// Puts the measured automatic minimum in place of the width that stood for it.
void settle_min(Container& c, FlexItem& it) {
  if (!it.min_owed) return;
  it.min = automatic_min_width(c, c.box.children[it.index], it);
  it.min_owed = false;
}

float measure_height(Container& c, LayoutBox& k, float cross, std::optional<float> cb_height) {
  FloatLists fresh;
  layout_box(k, c.ctx, c.x, c.y, c.cw, cb_height, cross, std::nullopt, fresh);
  return k.rect.h;
}

// The height the item's content needs at the given width, whatever its own
// height says: measured with a fixed height, every such item would keep that
// height as its minimum and never shrink.
float measure_content_height_now(Container& c, LayoutBox& k, float cross, bool cleared) {
  if (!cleared) return measure_height(c, k, cross, std::nullopt);
  css::SharedStyle own = k.style;
  auto measured = std::make_shared<css::ComputedStyle>(*own);
  measured->height = LP{};
  measured->min_height = LP{};
  k.style = measured;
  float h = measure_height(c, k, cross, std::nullopt);
  k.style = own;
  return h;
}

// As measured before in this pass with the same, when it was: the layout the
// measuring makes is only read for its height (the item is laid out again
// to place it), and a box laid out with the same is laid out the same.
float measure_content_height(Container& c, LayoutBox& k, float cross) {
  bool cleared = !is_auto(k.style->height) || !is_auto(k.style->min_height);
  MinHeightMemo key{.pass = c.ctx.pass, .style = k.style.get(), .cleared = cleared, .depth = c.ctx.depth,
                    .x = c.x, .y = c.y, .cb_width = c.cw, .width = cross};
  const MinHeightMemo* m = k.min_height_memo.get();
  if (m && !k.dirty && m->same_question(key)) return m->height;
  key.height = measure_content_height_now(c, k, cross, cleared);
  if (!k.min_height_memo) k.min_height_memo = std::make_unique<MinHeightMemo>();
  *k.min_height_memo = key;
  return key.height;
}

void size_column_item(Container& c, LayoutBox& k, FlexItem& it) {
  const css::ComputedStyle& s = *k.style;
  float bp = edges_v(s, c.cw);
  it.edges = bp;
  float cross = shrink_to_fit_width(k, c.ctx, c.box.style->align_items, c.cw, it.margins[kRight], it.margins[kLeft]);
  auto height = resolve_height(s.height, c.ch);
  // A percentage basis of a container without a definite height is the
  // content's height (flex: 1 in a column of auto height), not the item's.
  const bool content_basis = s.flex_basis.kind == LP::Percent && !c.ch;
  if (auto basis = resolve_height(s.flex_basis, c.ch)) {
    it.base = as_border_box(*basis, bp, s);
  } else if (content_basis) {
    it.base = measure_content_height(c, k, cross);
  } else if (height) {
    it.base = as_border_box(*height, bp, s);
  } else {
    it.base = measure_height(c, k, cross, c.ch);
    it.measured = true;
    it.measured_main = it.base;
  }
  // As limits of a height, the sizing keywords are all the content's height.
  auto content_height = [&] { return it.measured ? it.measured_main : measure_content_height(c, k, cross); };
  if (auto v = is_auto(s.min_height) ? std::nullopt : resolve_height(s.min_height, c.ch)) {
    it.min = as_border_box(*v, bp, s);
  } else if (s.min_height_keyword != 0) {
    it.min = content_height();
  } else if (s.overflow_y != 0) {
    it.min = bp;
  } else {
    it.min = content_height();
    if (height) it.min = std::fmin(it.min, as_border_box(*height, bp, s));
  }
  auto mx = is_none(s.max_height) ? std::nullopt : resolve_height(s.max_height, c.ch);
  it.max = mx ? as_border_box(*mx, bp, s) : kInfinity;
  if (s.max_height_keyword != 0 && is_none(s.max_height)) it.max = content_height();
}

float clamped_base(const FlexItem& it) { return std::min(it.max, std::max(it.min, it.base)); }

// An item shrinks in proportion to its shrink factor times its base size
// inside its padding and border (which never shrink).
float shrink_weight(const FlexItem& it) { return it.shrink * std::max(it.base - it.edges, 0.0f); }

float main_margins(const FlexItem& it, bool row) {
  return row ? it.margins[kLeft] + it.margins[kRight] : it.margins[kTop] + it.margins[kBottom];
}

std::vector<FlexItem> size_items(Container& c, const std::vector<size_t>& order) {
  std::vector<FlexItem> items;
  items.reserve(order.size());
  for (size_t index : order) {
    LayoutBox& k = c.box.children[index];
    const css::ComputedStyle& s = *k.style;
    FlexItem it;
    it.index = index;
    it.margins = resolve_sides(s.margin, c.cw);
    it.grow = s.flex_grow;
    it.shrink = s.flex_shrink;
    if (c.row) {
      size_row_item(c, k, it);
    } else {
      size_column_item(c, k, it);
    }
    it.max = std::max(it.max, it.min);
    it.target = clamped_base(it);
    items.push_back(it);
  }
  return items;
}

std::vector<FlexLine> break_lines(const Container& c, const std::vector<FlexItem>& items, std::optional<float> main) {
  std::vector<FlexLine> lines{FlexLine{0, 0}};
  float limit = main ? *main + 0.01f : kInfinity;
  bool wraps = c.box.style->flex_wrap != 0 && main;
  float running = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    float outer = items[i].target + main_margins(items[i], c.row);
    FlexLine& line = lines.back();
    bool empty = line.end == line.start;
    if (wraps && !empty && running + c.g + outer > limit) {
      lines.push_back(FlexLine{i, i + 1});
      running = outer;
      continue;
    }
    running += (empty ? 0 : c.g) + outer;
    line.end = i + 1;
  }
  return lines;
}

void resolve_flexible_lengths(Container& c, std::span<FlexItem> line, float main) {
  float g = c.g;
  bool row = c.row;
  float margins = 0, hyp = 0;
  for (FlexItem& it : line) {
    it.frozen = false;
    it.target = it.base;
    margins += main_margins(it, row);
    hyp += clamped_base(it);
  }
  float gaps = line.empty() ? 0 : float(line.size() - 1) * g;
  bool growing = main > hyp + margins + gaps;
  for (FlexItem& it : line) {
    // An item that cannot flex the way the line goes, or whose limits already
    // hold it past its base size that way, keeps its clamped size.
    bool freeze = growing ? (it.grow == 0 || it.base > clamped_base(it) + 0.01f)
                          : (it.shrink == 0 || it.base < clamped_base(it) - 0.01f);
    if (freeze) {
      it.frozen = true;
      it.target = clamped_base(it);
    }
  }
  std::optional<float> initial_free;
  for (int pass = 0; pass < 6; ++pass) {
    float used = 0, factors = 0, scaled = 0;
    size_t unfrozen = 0;
    for (const FlexItem& it : line) {
      used += it.frozen ? it.target : it.base;
      if (it.frozen) continue;
      ++unfrozen;
      factors += growing ? it.grow : it.shrink;
      scaled += shrink_weight(it);
    }
    if (unfrozen == 0) break;
    float free = main - margins - gaps - used;
    if (!initial_free) initial_free = free;
    // Factors of the items still flexing that sum below 1 hand out only
    // that fraction of the first free space, when that is less than what
    // is left (a lone item with flex-shrink 0.5 takes half the overflow).
    if (factors < 1 && std::fabs(*initial_free * factors) < std::fabs(free)) free = *initial_free * factors;
    // The free space goes out item by item in whole 64ths of a pixel, each
    // item taking its share of what the ones before left, so that the
    // shares add up to it.
    float left = growing ? std::max(free, 0.0f) : std::min(free, 0.0f);
    float weights = growing ? factors : scaled;
    float violation = 0;
    for (FlexItem& it : line) {
      if (it.frozen) continue;
      float weight = growing ? it.grow : shrink_weight(it);
      float share = weights > 0 ? std::round(left * std::min(weight / weights, 1.0f) * 64) / 64 : 0;
      left -= share;
      weights -= weight;
      float v = it.base + share;
      // An owed minimum is the width, which gives the same target unless v is below it.
      if (it.min_owed && v < it.min) settle_min(c, it);
      it.target = std::min(it.max, std::max(it.min, v));
      violation += it.target - v;
    }
    if (std::fabs(violation) < 0.01f) break;
    for (FlexItem& it : line) {
      if (it.frozen) continue;
      // The measured minimum is at most the width: only a target near the width asks for it.
      if (it.min_owed && violation > 0 && it.target <= it.min + 0.001f) settle_min(c, it);
      if ((violation > 0 && it.target <= it.min + 0.001f) || (violation < 0 && it.target >= it.max - 0.001f)) {
        it.frozen = true;
      }
    }
  }
}

bool has_percent_height_child(const LayoutBox& k) {
  return std::any_of(k.children.begin(), k.children.end(),
                     [](const LayoutBox& c) { return c.style->height.kind == LP::Percent; });
}

// The height an item's layout gave it, before any stretch.
float laid_out_height(const LayoutBox& k) { return k.unstretched_height >= 0 ? k.unstretched_height : k.rect.h; }

void lay_out_item(Container& c, FlexItem& it) {
  LayoutBox& k = c.box.children[it.index];
  FloatLists fresh;
  if (c.row) {
    layout_box(k, c.ctx, c.x, c.y, c.cw, c.ch, it.target, std::nullopt, fresh);
    it.cross = laid_out_height(k);
    return;
  }
  float cross = shrink_to_fit_width(k, c.ctx, c.box.style->align_items, c.cw, it.margins[kRight], it.margins[kLeft]);
  bool same_main = it.measured && std::fabs(it.measured_main - it.target) <= 0.01f;
  if (!(same_main && std::fabs(k.rect.w - cross) <= 0.01f)) {
    std::optional<float> height = same_main ? std::nullopt : std::optional<float>(it.target);
    layout_box(k, c.ctx, c.x, c.y, c.cw, c.ch, cross, height, fresh);
  }
  it.cross = k.rect.w;
}

// Row items that align stretch take the line's cross size.
void stretch_item(Container& c, FlexItem& it, float line_cross) {
  LayoutBox& k = c.box.children[it.index];
  const css::ComputedStyle& s = *k.style;
  if (align_of(s, *c.box.style) != kAlignStretch || !auto_height(s) || is_auto(s.margin[kTop]) ||
      is_auto(s.margin[kBottom]))
    return;
  float bp = edges_v(s, c.cw);
  float h = std::max(line_cross - it.margins[kTop] - it.margins[kBottom], 0.0f);
  if (!is_none(s.max_height)) {
    if (auto v = resolve_height(s.max_height, c.ch)) h = std::fmin(h, as_border_box(*v, bp, s));
  }
  if (!is_auto(s.min_height)) {
    if (auto v = resolve_height(s.min_height, c.ch)) h = std::fmax(h, as_border_box(*v, bp, s));
  }
  h = std::max(h, bp);
  float old = k.rect.h;
  // The stretched height is definite: children with percentage heights are
  // laid out again even when it did not change, since their first layout had
  // no height to resolve against.
  bool percent_children = has_percent_height_child(k);
  if (!percent_children && std::fabs(h - old) <= 0.01f) return;
  if (k.kind == BoxKind::Flex || k.kind == BoxKind::Grid || percent_children) {
    FloatLists fresh;
    layout_box(k, c.ctx, c.x, c.y, c.cw, c.ch, it.target, h, fresh);
  } else {
    k.rect.h = h;
    bool button = k.node && c.ctx.document.node(*k.node).data.is_element_named("button");
    if (button) {
      k.forget_layout();
      if (h - old > 0.5f) k.shift_contents((h - old) / 2);
    } else {
      // The item's geometry may still be kept by a later pass that lays it
      // out as before, which then measures it by the height it had; this
      // pass fills its overflow anew.
      if (k.unstretched_height < 0) k.unstretched_height = old;
      k.last_layout.kept = false;
    }
  }
  it.cross = k.rect.h;
}

// Baseline alignment applies to row items with both vertical margins set.
bool aligns_baseline(const Container& c, const css::ComputedStyle& s) {
  return c.row && !c.cross_mirror && align_of(s, *c.box.style) == kAlignBaseline && !is_auto(s.margin[kTop]) &&
         !is_auto(s.margin[kBottom]);
}

float cross_shift(const Container& c, const FlexItem& it, const css::ComputedStyle& s, float line_cross,
                  float line_baseline) {
  if (aligns_baseline(c, s)) return line_baseline - c.ascent[it.index];
  float diff = line_cross - (it.cross + it.margins[c.cross_start] + it.margins[c.cross_end]);
  bool start_auto = is_auto(s.margin[c.cross_start]), end_auto = is_auto(s.margin[c.cross_end]);
  if (start_auto) return end_auto ? diff / 2 : diff;
  if (end_auto) return 0;
  uint8_t align = align_of(s, *c.box.style);
  if (align == kAlignEnd) return diff;
  if (align == kAlignCenter) return diff / 2;
  return 0;
}

// Places the items of one line; returns the line's main extent.
float place_line(Container& c, std::span<FlexItem> line, std::optional<float> main, float line_cross,
                 float line_baseline, float o) {
  float used = 0;
  size_t autos = 0;
  for (const FlexItem& it : line) {
    used += it.target + main_margins(it, c.row);
    autos += size_t(it.auto_start) + size_t(it.auto_end);
  }
  if (!line.empty()) used += float(line.size() - 1) * c.g;
  float free = main ? *main - used : 0;
  float share = 0;
  Spacing sp;
  if (free > 0 && autos > 0) {
    share = free / float(autos);
  } else {
    sp = distribute(c.box.style->justify_content, free, line.size());
  }
  float p = sp.offset;
  for (size_t n = 0; n < line.size(); ++n) {
    FlexItem& it = line[c.backward ? line.size() - 1 - n : n];
    LayoutBox& k = c.box.children[it.index];
    if (it.auto_start) p += share;
    float main_pos = p + it.margins[c.main_start];
    if (c.mirror) main_pos = *main - main_pos - it.target;
    float cross_pos = o + cross_shift(c, it, *k.style, line_cross, line_baseline) + it.margins[c.cross_start];
    if (c.cross_mirror) cross_pos = c.cross_total - cross_pos - it.cross;
    float tx = c.row ? c.x + main_pos : c.x + cross_pos;
    float ty = c.row ? c.y + cross_pos : c.y + main_pos;
    // Laid out at the content origin; moving by the difference keeps any relative offset.
    k.place(tx - (c.x + k.margin[kLeft]), ty - c.y);
    const Sides laid_out = k.margin;
    k.margin = it.margins;
    if (it.auto_start) k.margin[c.main_start] = share;
    if (it.auto_end) k.margin[c.main_end] = share;
    // Auto margins across the line hold the room the item was moved through.
    if (!aligns_baseline(c, *k.style)) {
      float diff = line_cross - (it.cross + it.margins[c.cross_start] + it.margins[c.cross_end]);
      bool start_auto = is_auto(k.style->margin[c.cross_start]), end_auto = is_auto(k.style->margin[c.cross_end]);
      if (start_auto) k.margin[c.cross_start] = end_auto ? diff / 2 : diff;
      if (end_auto) k.margin[c.cross_end] = start_auto ? diff - diff / 2 : diff;
    }
    // A later pass may keep the item's geometry where its margins are
    // those its layout gave it, which placing it reads.
    if (k.margin != laid_out) k.forget_layout();
    p += it.margins[c.main_start] + it.target + it.margins[c.main_end] + c.g + sp.between;
    if (it.auto_end) p += share;
  }
  return p - c.g - sp.between;
}

Container make_container(LayoutBox& b, LayoutContext& ctx, float x, float y, float cw, std::optional<float> ch,
                         std::optional<float> cb_height) {
  const css::ComputedStyle& s = *b.style;
  Container c{b, ctx};
  c.x = x, c.y = y, c.cw = cw, c.ch = ch;
  c.row = s.flex_direction < 2;
  if (c.row) {
    c.g = gap(s.column_gap, cw);
    c.cg = gap(s.row_gap, ch.value_or(0));
  } else {
    c.g = gap(s.row_gap, ch.value_or(0));
    c.cg = gap(s.column_gap, cw);
    c.main_start = kTop, c.main_end = kBottom, c.cross_start = kLeft, c.cross_end = kRight;
  }
  if (s.flex_wrap == 2) {
    c.cross_mirror = true;
    std::swap(c.cross_start, c.cross_end);
  }
  if (!ch && !is_auto(s.min_height)) {
    float bp = b.border[kTop] + b.border[kBottom] + b.padding[kTop] + b.padding[kBottom];
    if (auto v = resolve_height(s.min_height, cb_height)) c.minh = std::max(as_border_box(*v, bp, s) - bp, 0.0f);
  }
  if (!ch && !is_none(s.max_height)) {
    float bp = b.border[kTop] + b.border[kBottom] + b.padding[kTop] + b.padding[kBottom];
    if (auto v = resolve_height(s.max_height, cb_height)) c.maxh = std::max(as_border_box(*v, bp, s) - bp, 0.0f);
  }
  return c;
}

float sum_with_gaps(const std::vector<float>& sizes, float gap) {
  return std::accumulate(sizes.begin(), sizes.end(), 0.0f) + float(sizes.size() - 1) * gap;
}

// Line cross sizes: the tallest item of each line (baseline-aligned items
// counted by how far they reach above and below the line's baseline), then
// the container's definite cross size (or min- and max-height) for a single line, or
// a stretch share. `baselines` receives each line's baseline offset.
std::vector<float> line_cross_sizes(const Container& c, const std::vector<FlexLine>& lines,
                                    const std::vector<FlexItem>& items, std::optional<float> cross_size,
                                    std::vector<float>& baselines) {
  std::vector<float> sizes;
  for (const FlexLine& l : lines) {
    float size = 0, above = 0, below = 0;
    for (size_t i = l.start; i < l.end; ++i) {
      float outer = items[i].cross + items[i].margins[c.cross_start] + items[i].margins[c.cross_end];
      size = std::max(size, outer);
      if (aligns_baseline(c, *c.box.children[items[i].index].style)) {
        above = std::max(above, c.ascent[items[i].index]);
        below = std::max(below, outer - c.ascent[items[i].index]);
      }
    }
    sizes.push_back(std::max(size, above + below));
    baselines.push_back(above);
  }
  float total = sum_with_gaps(sizes, c.cg);
  if (lines.size() == 1) {
    if (cross_size) {
      sizes[0] = *cross_size;
    } else {
      // A single-line row's line keeps within the container's height limits.
      if (c.row && c.maxh && c.box.style->flex_wrap == 0) sizes[0] = std::min(sizes[0], *c.maxh);
      if (c.row && c.minh) sizes[0] = std::max(sizes[0], *c.minh);
    }
  } else if (cross_size && c.box.style->align_content == kDistributeStretch && *cross_size > total) {
    float extra = (*cross_size - total) / float(lines.size());
    for (float& l : sizes) l += extra;
  }
  return sizes;
}

// An absolutely positioned child stands where it would as the container's
// only item: along the main axis as justify-content places a single item,
// across as its own alignment does (stretch as start). Only the axes it
// keeps its static position on move.
void align_out_of_flow(const Container& c, float main_size, float cross_size, bool reverse) {
  const css::ComputedStyle& s = *c.box.style;
  for (LayoutBox& k : c.box.children) {
    const css::ComputedStyle& ks = *k.style;
    if (!is_out_of_flow(ks)) continue;
    float outer_w = k.rect.w + k.margin[kLeft] + k.margin[kRight];
    float outer_h = k.rect.h + k.margin[kTop] + k.margin[kBottom];
    float free = main_size - (c.row ? outer_w : outer_h), diff = cross_size - (c.row ? outer_h : outer_w);
    uint8_t j = s.justify_content;
    bool centred = j == kDistributeCenter || j == kSpaceAround || j == kSpaceEvenly;
    float along = j == kDistributeEnd ? free : centred ? free / 2 : 0;
    if (reverse) along = free - along;
    uint8_t a = align_of(ks, s);
    float across = a == kAlignEnd ? diff : a == kAlignCenter ? diff / 2 : 0;
    if (c.cross_mirror) across = diff - across;
    float dx = c.row ? along : across, dy = c.row ? across : along;
    if (!keeps_static_position(ks, true)) dx = 0;
    if (!keeps_static_position(ks, false)) dy = 0;
    if (dx != 0 || dy != 0) k.translate(dx, dy);
  }
}

}  // namespace

namespace flex {

float outer_hypothetical_sum(std::span<const FlexItem> items, bool row) {
  float sum = 0;
  for (const FlexItem& it : items) sum += clamped_base(it) + main_margins(it, row);
  return sum;
}

}  // namespace flex

float layout_flex(LayoutBox& b, LayoutContext& ctx, float x, float y, float cw, std::optional<float> ch,
                  std::optional<float> cb_height) {
  const css::ComputedStyle& s = *b.style;
  Container c = make_container(b, ctx, x, y, cw, ch, cb_height);

  std::vector<size_t> order = in_flow_items_by_order(b, ctx, x, y);

  std::optional<float> main = c.row ? std::optional<float>(cw) : ch;
  std::vector<FlexItem> items = size_items(c, order);
  if (!c.row && !ch && c.minh) {
    float need = flex::outer_hypothetical_sum(items, false) + (items.empty() ? 0 : float(items.size() - 1) * c.g);
    if (need <= *c.minh) main = c.minh;
  }
  bool reverse = s.flex_direction == 1 || s.flex_direction == 3;
  c.mirror = reverse && main;
  c.backward = reverse && !main;
  if (c.mirror) std::swap(c.main_start, c.main_end);
  for (FlexItem& it : items) {
    const css::ComputedStyle& ks = *b.children[it.index].style;
    it.auto_start = is_auto(ks.margin[c.main_start]);
    it.auto_end = is_auto(ks.margin[c.main_end]);
  }

  std::vector<FlexLine> lines = break_lines(c, items, main);
  if (main) {
    for (const FlexLine& l : lines) {
      resolve_flexible_lengths(c, std::span(items).subspan(l.start, l.end - l.start), *main);
    }
  }
  c.ascent.assign(b.children.size(), 0);
  for (FlexItem& it : items) {
    lay_out_item(c, it);
    const LayoutBox& k = b.children[it.index];
    if (aligns_baseline(c, *k.style)) {
      c.ascent[it.index] = it.margins[kTop] + k.first_baseline().value_or(k.rect.y + laid_out_height(k)) - k.rect.y;
    }
  }

  std::optional<float> cross_size = c.row ? ch : std::optional<float>(cw);
  std::vector<float> baselines;
  std::vector<float> line_cross = line_cross_sizes(c, lines, items, cross_size, baselines);
  c.cross_total = cross_size ? *cross_size : sum_with_gaps(line_cross, c.cg);
  Spacing lines_spacing;
  if (cross_size && lines.size() >= 2) {
    lines_spacing = distribute(s.align_content, std::max(*cross_size - sum_with_gaps(line_cross, c.cg), 0.0f),
                               lines.size());
  }

  float o = lines_spacing.offset, extent = 0;
  for (size_t li = 0; li < lines.size(); ++li) {
    std::span<FlexItem> line = std::span(items).subspan(lines[li].start, lines[li].end - lines[li].start);
    if (c.row) {
      for (FlexItem& it : line) stretch_item(c, it, line_cross[li]);
    }
    extent = std::max(extent, place_line(c, line, main, line_cross[li], baselines[li], o));
    o += line_cross[li] + c.cg + lines_spacing.between;
  }

  float height = c.row ? sum_with_gaps(line_cross, c.cg) : ch ? *ch : std::max(extent, 0.0f);
  align_out_of_flow(c, c.row ? cw : height, c.row ? height : cw, reverse);
  return height;
}

}  // namespace layout
