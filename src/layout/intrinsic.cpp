// Intrinsic widths: the min-content and max-content widths of boxes and of
// inline content, cached per box for one layout pass, and shrink-to-fit.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/utf.h"
#include "layout/grid.h"
#include "layout/layout.h"
#include "layout/line_breaks.h"
#include "layout/sizing.h"
#include "layout/tab_stops.h"
#include "layout/table.h"

namespace layout {

namespace {

using namespace sizing;

constexpr uint32_t kMaxIntrinsicDepth = 900;
constexpr uint8_t kAlignNormal = 0, kAlignStretch = 1;

bool length_or_calc(const LP& v) { return v.kind == LP::Px || v.kind == LP::Calc; }

float side_edges(const css::ComputedStyle& s, Side side) {
  return used_length(s.margin[side], 0) + s.border_width[side] + used_length(s.padding[side], 0);
}

std::pair<float, float> flex_content_widths(LayoutBox& b, LayoutContext& ctx) {
  const css::ComputedStyle& s = *b.style;
  bool column = s.flex_direction == 2 || s.flex_direction == 3;
  bool wraps = s.flex_wrap != 0;
  float mn = 0, mx = 0;
  size_t n = 0;
  for (LayoutBox& c : b.children) {
    if (is_out_of_flow(*c.style)) continue;
    auto [cmn, cmx] = intrinsic_widths(c, ctx);
    ++n;
    if (column) {
      mn = std::max(mn, cmn);
      mx = std::max(mx, cmx);
    } else {
      mn = wraps ? std::max(mn, cmn) : mn + cmn;
      mx += cmx;
    }
  }
  if (!column && n >= 2) {
    float gaps = (is_auto(s.column_gap) ? 0 : s.column_gap.resolve(0)) * float(n - 1);
    mx += gaps;
    if (!wraps) mn += gaps;
  }
  return {mn, mx};
}

// Block containers: the widest child; floats and inline runs side by side
// add up, and so do the floats right before a box that keeps off them (a
// table, a box of a formatting context of its own) and that box, unless it
// clears them. Any other block ends the floats' run, as in Chromium.
std::pair<float, float> block_content_widths(LayoutBox& b, LayoutContext& ctx) {
  float mn = 0, mx = 0, run = 0, left = 0, right = 0;
  for (LayoutBox& c : b.children) {
    const css::ComputedStyle& cs = *c.style;
    if (is_out_of_flow(cs)) continue;
    auto [cmn, cmx] = intrinsic_widths(c, ctx);
    mn = std::max(mn, cmn);
    const uint8_t clears = clear_sides(cs, b.style->direction);
    if (clears & 1) left = 0;
    if (clears & 2) right = 0;
    bool floating = cs.css_float != 0;
    bool joins = floating || (c.anonymous && c.kind == BoxKind::Inline);
    float beside = !joins && (starts_formatting_context(c) || c.kind == BoxKind::Table || is_replaced(c.kind))
                       ? left + right
                       : 0;
    run = joins ? run + cmx : 0;
    mx = std::max({mx, cmx + beside, run});
    if (floating) {
      (float_side(cs, b.style->direction) == 1 ? left : right) += cmx;
    } else {
      left = right = 0;
    }
  }
  return {mn, mx};
}

bool percent_max_width(const css::ComputedStyle& s) {
  return s.max_width.kind == LP::Percent || (s.max_width.kind == LP::Calc && s.max_width.b != 0);
}

// The content widths of a replaced box, before its own min- and max-width
// (which its intrinsic widths apply after, as for any box).
std::pair<float, float> replaced_content_widths(LayoutBox& b, LayoutContext& ctx) {
  const css::ComputedStyle& s = *b.style;
  float w = replaced_size(b, ctx, false, 0, false, 0, std::nullopt, std::nullopt, false).first -
            s.border_width[kLeft] - s.border_width[kRight];
  bool percent = s.width.kind == LP::Percent || s.max_width.kind == LP::Percent;
  return {percent ? 0 : w, w};
}

// The sizing keywords of width, max-width and min-width in the box's
// (min-content, max-content) contributions `lo` and `hi`, its content being
// `content_min` and `content_max` wide. fit-content is the min-content width
// in the first and the max-content width in the second, so as a limit it
// changes neither.
void apply_width_keywords(const css::ComputedStyle& s, float content_min, float content_max, float& lo, float& hi) {
  auto limit = [&](uint8_t keyword) { return keyword == 1 ? content_min : content_max; };
  if (is_auto(s.width) && s.width_keyword == 1) hi = lo;
  if (is_auto(s.width) && s.width_keyword == 2) lo = std::max(lo, hi);
  if (is_none(s.max_width) && (s.max_width_keyword == 1 || s.max_width_keyword == 2)) {
    lo = std::fmin(lo, limit(s.max_width_keyword));
    hi = std::fmin(hi, limit(s.max_width_keyword));
  }
  if (is_auto(s.min_width) && (s.min_width_keyword == 1 || s.min_width_keyword == 2)) {
    lo = std::fmax(lo, limit(s.min_width_keyword));
    hi = std::fmax(hi, limit(s.min_width_keyword));
  }
}

std::pair<float, float> compute_intrinsic(LayoutBox& b, LayoutContext& ctx) {
  const css::ComputedStyle& s = *b.style;
  float edges = s.border_width[kLeft] + s.border_width[kRight] + used_length(s.padding[kLeft], 0) +
                used_length(s.padding[kRight], 0);
  float margins = used_length(s.margin[kLeft], 0) + used_length(s.margin[kRight], 0);
  std::optional<float> set_width;
  // Keywords of the limits and of a flex basis need the content's widths
  // even where the width is set.
  bool limit_keywords = s.min_width_keyword != 0 || s.max_width_keyword != 0 || s.flex_basis_keyword != 0;
  // A calc() mixing in a percentage of the width still to be found counts
  // as auto, as in Chromium.
  if (length_or_calc(s.width) && !(s.width.kind == LP::Calc && s.width.b != 0)) {
    set_width = std::max(clamp_width(as_border_box(used_length(s.width, 0), edges, s), edges, s, std::nullopt), edges);
    // A table cell is never narrower than its content's minimum, whatever
    // width it asks for (width="1" is how pages shrink a column to fit),
    // and a set width wider than that is its maximum only: a squeezed
    // table narrows such a column down to the content's minimum.
    // A table is never narrower than its columns' minimums either.
    if (b.kind != BoxKind::Cell && b.kind != BoxKind::Table && !limit_keywords) {
      // A picture whose max-width is a percentage gives way entirely: its
      // minimum counts that limit as taken of nothing, leaving its edges
      // and min-width (icons in flex rows and narrow cells shrink so).
      bool picture = b.kind == BoxKind::Image || b.kind == BoxKind::Media || b.kind == BoxKind::Embed;
      float lo = picture && percent_max_width(s) ? clamp_width(edges, edges, s, std::nullopt) : *set_width;
      return {margins + lo, margins + *set_width};
    }
  }
  std::pair<float, float> content{0, 0};
  bool holds_edges = false;
  if (size_contained(b, false)) {
    // Size containment in the inline axis: the content counts as empty, or
    // as wide as contain-intrinsic-width asks.
    content = {s.contain_intrinsic[0].length, s.contain_intrinsic[0].length};
  } else if (s.container_type != 0) {
    // Size containment: the content does not count.
  } else if (is_replaced(b.kind)) {
    content = replaced_content_widths(b, ctx);
  } else if (b.kind == BoxKind::Inline) {
    float indent = is_auto(s.text_indent) ? 0 : s.text_indent.resolve(0);
    content = inline_intrinsic_widths(*b.inline_layout, ctx, s, indent);
  } else if (b.kind == BoxKind::Flex) {
    content = flex_content_widths(b, ctx);
  } else if (b.kind == BoxKind::Grid) {
    content = grid_intrinsic_widths(b, ctx);
  } else if (b.kind == BoxKind::Table) {
    content = table_intrinsic_widths(b, ctx);
    holds_edges = true;  // a table's widths already hold its borders and padding
  } else {
    content = block_content_widths(b, ctx);
  }
  auto [cmin, cmax] = content;
  if (!holds_edges) {
    cmin += edges;
    cmax += edges;
  }
  const float content_min = cmin, content_max = std::max(cmax, cmin);
  b.content_widths = {margins + content_min, margins + content_max};
  if (set_width && b.kind != BoxKind::Cell && b.kind != BoxKind::Table) {
    float lo = *set_width, hi = *set_width;
    apply_width_keywords(s, content_min, content_max, lo, hi);
    return {margins + lo, margins + hi};
  }
  // A table is never narrower than its columns' least widths, whatever
  // its max-width.
  cmin = b.kind == BoxKind::Table ? std::max(clamp_width(cmin, edges, s, std::nullopt), content_min)
                                  : clamp_width(cmin, edges, s, std::nullopt);
  cmax = clamp_width(cmax, edges, s, std::nullopt);
  apply_width_keywords(s, content_min, content_max, cmin, cmax);
  if (set_width && b.kind == BoxKind::Table) {
    float w = std::max(*set_width, cmin);
    return {margins + w, margins + w};
  }
  if (set_width) return {margins + cmin, margins + std::max(*set_width, cmin)};
  return {margins + cmin, margins + std::max(cmax, cmin)};
}

}  // namespace

// Without a basis a max-width calc() with a percentage does not limit: its
// length part alone (calc(100% - 100px) gives -100px) would squeeze the
// content to nothing. The limit holds once the box has a width to take the
// percentage of.
float clamp_width(float w, float edges, const css::ComputedStyle& s, std::optional<float> basis) {
  auto usable = [&](const LP& v) { return basis ? !is_auto(v) : length_or_calc(v); };
  bool percent_calc = !basis && s.max_width.kind == LP::Calc && s.max_width.b != 0;
  if (!is_none(s.max_width) && usable(s.max_width) && !percent_calc) {
    w = std::fmin(w, as_border_box(s.max_width.resolve(basis.value_or(0)), edges, s));
  }
  if (usable(s.min_width)) w = std::fmax(w, as_border_box(s.min_width.resolve(basis.value_or(0)), edges, s));
  return w;
}

std::pair<float, float> intrinsic_widths(LayoutBox& b, LayoutContext& ctx) {
  if (b.intrinsic && b.intrinsic_epoch == ctx.widths_epoch) return *b.intrinsic;
  ++ctx.depth;
  std::pair<float, float> result{0, 0};
  if (ctx.depth <= kMaxIntrinsicDepth) result = compute_intrinsic(b, ctx);
  --ctx.depth;
  b.intrinsic = result;
  b.intrinsic_epoch = ctx.widths_epoch;
  return result;
}

namespace {

// The width layout gives a run of text: up to the next 64th of a pixel,
// the unit it measures in, with a hair's breadth of float error not a 64th
// more (fifteen advances of 15.75 px sum to a little over 236.25).
float text_width_above(float w) { return std::ceil(w * 64 - 0.001f) / 64; }

// The advance of a piece's widest glyph (its trailing spaces aside): the
// least width its text needs where a line may break between any letters.
float widest_glyph(const text::TextPiece& p) {
  std::span<const text::PositionedGlyph> g = p.glyphs();
  float widest = 0, end = p.width - p.trailing_space_width;
  for (size_t i = 0; i < g.size(); ++i) {
    float next = i + 1 < g.size() ? g[i + 1].x : end;
    widest = std::max(widest, next - g[i].x);
  }
  return widest;
}

}  // namespace

std::pair<float, float> inline_intrinsic_widths(InlineLayout& il, LayoutContext& ctx, const css::ComputedStyle& block,
                                                float indent) {
  // The first line starts at the indent, which its first word glues to.
  float best = 0, glue = indent, line = indent, longest = 0;
  // The inline boxes open around the current item: an atomic inline breaks
  // from its neighbours only where the box around it lets lines wrap.
  std::vector<const css::ComputedStyle*> open;
  // Collapsible spaces that end the line so far: they are removed where a line
  // ends, so they never widen the longest line.
  float line_space = 0;
  // How the text before ends, when nothing but inline box edges came since,
  // whether that text wraps, and how many of the open boxes held it too.
  TextEnd last_end;
  bool last_wraps = true;
  size_t shared = 0;
  // The stops of the block's tabs, once a tab needed them.
  std::optional<TabStops> stops;
  for (InlineItem& item : il.items) {
    if (const auto* t = std::get_if<TextItem>(&item)) {
      uint8_t ws = t->style->white_space;
      bool unbreakable = ws == 1 || ws == 2;
      // break-all, word-break: break-word and overflow-wrap: anywhere let a
      // line break between any letters, down to the widest one;
      // overflow-wrap: break-word breaks words only where nothing fits, so
      // they count whole.
      const css::ComputedStyle& ts = *t->style;
      bool anywhere = ts.word_break_keyword == 1 || ts.word_break_keyword == 2 || ts.overflow_wrap_keyword == 1;
      // A line lays each element's run of text out to the next 64th of a
      // pixel (see snap_text_widths): so does the longest line here.
      const float line_before = line;
      for (const text::TextPiece& piece : t->pieces) {
        text::TextPiece tab;
        const bool tab_here = is_tab_piece(piece);
        if (tab_here) [[unlikely]] {
          if (!stops) stops = tab_stops(ctx.text, block);
          tab = placed_tab(piece, *stops, line, !unbreakable);
        }
        const text::TextPiece& p = tab_here ? tab : piece;
        // An empty element's piece (or a <br>'s mark) takes no room and
        // leaves the spaces before it ending the line.
        if (p.text.empty() && p.width == 0) continue;
        // Text that goes on with the word the previous text ended with
        // glues to it; elsewhere a line may break before it.
        bool first_piece = &piece == &t->pieces.front();
        if (first_piece && last_end.before != 0 && !word_goes_on(last_end, p.text) &&
            may_break_between(last_wraps, (shared == 0 ? block : *open[shared - 1]).white_space)) {
          glue = 0;
        }
        last_end = text_end(p.text);
        if (unbreakable) {
          glue += p.width;
          line += p.width;
          line_space = ws == 2 ? p.trailing_space_width : 0;
          // Collapsible spaces that end a nowrap run hang past its end.
          best = std::max(best, glue - line_space);
          continue;
        }
        if (anywhere) [[unlikely]] {
          best = std::max(best, glue + widest_glyph(p));
          line += p.width;
          line_space = ws == 3 ? 0 : p.trailing_space_width;
          glue = 0;
          continue;
        }
        // Each word's text takes its width up to the next 64th, as on a line.
        float candidate = glue + text_width_above(p.width - p.trailing_space_width);
        // A line that breaks after a soft hyphen ends with the hyphen it shows.
        bool soft_hyphen = ends_in_soft_hyphen(p.text) && t->style->hyphens != css::kHyphensNone;
        float shown = soft_hyphen ? shown_hyphen(ctx.text, t->face, t->style->font_size).width : 0;
        best = std::max(best, candidate + shown);
        line += p.width;
        line_space = ws == 3 ? 0 : p.trailing_space_width;
        // Pieces are cut where a line may break: only the last one's end
        // depends on the text after it.
        bool last_piece = &piece == &t->pieces.back();
        bool ends_word = !last_piece || p.trailing_space_width > 0 || ends_in_zero_width_space(p.text) ||
                         soft_hyphen;
        glue = ends_word ? 0 : candidate;
      }
      if (line > line_before) line = line_before + text_width_above(line - line_before);
      last_wraps = !unbreakable;
      shared = open.size();
    } else if (const auto* start = std::get_if<InlineStart>(&item)) {
      float e = start->continued ? 0 : side_edges(*start->style, kLeft);
      glue += e;
      line += e;
      open.push_back(&*start->style);
    } else if (const auto* end = std::get_if<InlineEnd>(&item)) {
      if (!open.empty()) open.pop_back();
      shared = std::min(shared, open.size());
      float e = side_edges(*end->style, kRight);
      // The end edges of a box stay on the line of the word they close,
      // past the collapsible spaces a line's end removes.
      if (glue > 0) best = std::max(best, glue - line_space + e);
      glue += e;
      line += e;
    } else if (auto* a = std::get_if<AtomicItem>(&item)) {
      if (is_out_of_flow(*a->box->style)) continue;  // takes no room in the line
      auto [m, M] = intrinsic_widths(*a->box, ctx);
      uint8_t ws = (open.empty() ? block : *open.back()).white_space;
      if (a->box->style->css_float != 0) {
        // A float stands beside the line, not among its words: it widens
        // the line, and the spaces before it still end it.
        best = std::max(best, m);
        line += M;
        longest = std::max(longest, line - line_space);
        continue;
      }
      if (ws == 1 || ws == 2) {
        glue += m;
        best = std::max(best, glue);
      } else {
        best = std::max(best, m);
        glue = 0;
      }
      line += M;
      line_space = 0;
      last_end = {};
    } else {
      last_end = {};
      glue = 0;
      line = 0;
      line_space = 0;
    }
    longest = std::max(longest, line - line_space);
  }
  return {text_width_above(best), text_width_above(std::max(best, longest))};
}

float keyword_width(uint8_t keyword, std::pair<float, float> widths, float available) {
  auto [mn, mx] = widths;
  if (keyword == 1) return mn;
  if (keyword == 2) return std::max(mx, mn);
  return std::max(std::min(mx, available), mn);
}

std::pair<float, float> content_intrinsic_widths(LayoutBox& b, LayoutContext& ctx) {
  intrinsic_widths(b, ctx);
  return b.content_widths;
}

float clamp_to_width_keywords(LayoutBox& b, LayoutContext& ctx, float w, float margins, float available) {
  const css::ComputedStyle& s = *b.style;
  if (s.max_width_keyword != 0 && is_none(s.max_width)) {
    w = std::fmin(w, keyword_width(s.max_width_keyword, content_intrinsic_widths(b, ctx), available) - margins);
  }
  if (s.min_width_keyword != 0 && is_auto(s.min_width)) {
    w = std::fmax(w, keyword_width(s.min_width_keyword, content_intrinsic_widths(b, ctx), available) - margins);
  }
  return w;
}

float shrink_to_fit_width(LayoutBox& b, LayoutContext& ctx, uint8_t default_align, float available, float a,
                          float margin_b) {
  const css::ComputedStyle& s = *b.style;
  float edges = s.border_width[kLeft] + s.border_width[kRight] + s.padding[kLeft].resolve(available) +
                s.padding[kRight].resolve(available);
  if (!is_auto(s.width)) {
    float w = clamp_width(as_border_box(s.width.resolve(available), edges, s), edges, s, available);
    return std::max(w, edges);
  }
  if (is_replaced(b.kind)) return replaced_size(b, ctx, true, available, false, 0).first;
  float room = std::max(available - a - margin_b, 0.0f);
  uint8_t align = s.align_self != 0 ? s.align_self : default_align;
  float w;
  bool stretch = align == kAlignStretch || align == kAlignNormal;
  if (stretch && s.width_keyword == 0 && !is_auto(s.margin[kLeft]) && !is_auto(s.margin[kRight])) {
    w = room;
  } else {
    w = keyword_width(s.width_keyword, intrinsic_widths(b, ctx), room + a + margin_b) - a - margin_b;
  }
  w = clamp_to_width_keywords(b, ctx, w, a + margin_b, room + a + margin_b);
  return std::max(clamp_width(w, edges, s, available), edges);
}

}  // namespace layout
