// Sizing helpers shared by the layout algorithms: border-box
// sizes, heights against an optional basis, and a box's edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "css/computed_style.h"

namespace layout::sizing {

using LP = css::LengthPercentage;
enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

inline bool is_auto(const LP& v) { return v.kind == LP::Auto; }
// max-width and max-height: none is the marker kind (or auto).
inline bool is_none(const LP& v) { return v.kind == css::kMarkerKind || v.kind == LP::Auto; }
// A width or height that is auto without a sizing keyword: the box fills or
// stretches; with a keyword it takes its content's size.
inline bool auto_width(const css::ComputedStyle& s) { return is_auto(s.width) && s.width_keyword == 0; }
inline bool auto_height(const css::ComputedStyle& s) { return is_auto(s.height) && s.height_keyword == 0; }
inline bool is_out_of_flow(const css::ComputedStyle& s) { return s.position == 2 || s.position == 3; }
// The side a float goes to (0 none, 1 left, 2 right) in a containing block
// of `cb_direction` (1: right-to-left): inline-start and inline-end go by
// that direction, whatever the float's own.
inline uint8_t float_side(const css::ComputedStyle& s, uint8_t cb_direction) {
  if (s.css_float < css::kFloatInlineStart) return s.css_float;
  return (s.css_float == css::kFloatInlineStart) == (cb_direction != 1) ? 1 : 2;
}
// The sides a box clears (1 left, 2 right, 3 both) in a containing block of
// `cb_direction`, inline-start and inline-end going by it.
inline uint8_t clear_sides(const css::ComputedStyle& s, uint8_t cb_direction) {
  if (s.clear < css::kClearInlineStart) return s.clear;
  return (s.clear == css::kClearInlineStart) == (cb_direction != 1) ? 1 : 2;
}
// Whether both insets of an axis are auto: a positioned box keeps its
// static position on that axis.
inline bool keeps_static_position(const css::ComputedStyle& s, bool horizontal) {
  return horizontal ? is_auto(s.inset[kLeft]) && is_auto(s.inset[kRight])
                    : is_auto(s.inset[kTop]) && is_auto(s.inset[kBottom]);
}
// inline, inline-block, inline-flex, inline-grid and inline-table.
inline bool is_inline_display(uint8_t display) {
  return display == 2 || display == 3 || display == 5 || display == 7 || display == 10;
}

// Layout works in 64ths of a pixel, as a reference browser does: a length
// it resolves drops what lies past its last 64th (toward zero). Margins of
// 1em at 14.4 px would otherwise leave a 64th over each, pixels down a
// long page.
inline float to_layout_unit(float v) { return std::trunc(v * 64) / 64; }
// Content widths round up to the next 64th instead, so that a box sized
// to its content still holds it.
inline float layout_unit_above(float v) { return std::ceil(v * 64) / 64; }
inline float used_length(const LP& v, float basis) { return to_layout_unit(v.resolve(basis)); }

// A computed size taken as a border-box size, by box-sizing.
inline float as_border_box(float v, float edges, const css::ComputedStyle& s) {
  return s.box_sizing == 1 ? std::max(v, edges) : v + edges;
}

// The border-box size an aspect-ratio gives one side from the other's
// border-box size `from`: the ratio holds between the boxes box-sizing
// names, or between the content boxes for "auto W / H". `edges_from` and
// `edges_to` are the padding and border across each side; `ratio` is the
// size of the side asked for over the given one's.
inline float ratio_side(float from, float edges_from, float edges_to, float ratio, const css::ComputedStyle& s) {
  if (s.box_sizing == 1 && !s.aspect_ratio_auto) return from * ratio;
  return std::max(from - edges_from, 0.0f) * ratio + edges_to;
}

// A height against an optional basis: a percentage needs the basis; calc
// takes 0 for its percentage part without one.
inline std::optional<float> resolve_height(const LP& v, std::optional<float> basis) {
  switch (v.kind) {
    case LP::Px: return to_layout_unit(v.a);
    case LP::Percent: return basis ? std::optional<float>(to_layout_unit(v.a * *basis / 100)) : std::nullopt;
    case LP::Calc: return to_layout_unit(v.a + v.b * basis.value_or(0) / 100);
    default: return std::nullopt;
  }
}

// Horizontal and vertical borders plus padding, percentages against `basis`.
inline float edges_h(const css::ComputedStyle& s, float basis) {
  return s.border_width[kLeft] + s.border_width[kRight] + used_length(s.padding[kLeft], basis) +
         used_length(s.padding[kRight], basis);
}
inline float edges_v(const css::ComputedStyle& s, float basis) {
  return s.border_width[kTop] + s.border_width[kBottom] + used_length(s.padding[kTop], basis) +
         used_length(s.padding[kBottom], basis);
}

// A gap value: normal (auto) is 0.
inline float gap(const LP& v, float basis) { return is_auto(v) ? 0 : v.resolve(basis); }

// The side text-align puts lines on (its codes: 0 left, 1 right, 2 center,
// 3 justify, 4 -webkit-center): start and end are right and left in
// right-to-left text.
inline uint8_t used_text_align(const css::ComputedStyle& style) {
  if (style.text_align_logical && style.direction == 1 && style.text_align < 2) return uint8_t(1 - style.text_align);
  return style.text_align;
}

// The side text-align-last puts the lines that end a paragraph or a forced
// break on, in text-align's codes: auto keeps text-align's (but a justified
// paragraph's last line lies at its start).
inline uint8_t used_text_align_last(const css::ComputedStyle& style) {
  const bool rtl = style.direction == 1;
  switch (style.text_align_last) {
    case 1: return uint8_t(rtl);
    case 2: return uint8_t(!rtl);
    case 3: return 0;
    case 4: return 1;
    case 5: return 2;
    case 6: return 3;
    default: {
      uint8_t align = used_text_align(style);
      return align == 3 ? uint8_t(rtl) : align;
    }
  }
}

// Codes of the content distribution keywords (justify-content and
// align-content); start is 0.
inline constexpr uint8_t kDistributeEnd = 1, kDistributeCenter = 2, kSpaceBetween = 3, kSpaceAround = 4,
                         kSpaceEvenly = 5, kDistributeStretch = 6;

struct Spacing {
  float offset = 0, between = 0;
};

// Where the first of `count` things starts and the extra space between them,
// for a distribution keyword and the free space.
inline Spacing distribute(uint8_t keyword, float free, size_t count) {
  float f = std::max(free, 0.0f);
  Spacing sp;
  switch (keyword) {
    case kDistributeEnd: sp.offset = free; break;
    case kDistributeCenter: sp.offset = free / 2; break;
    case kSpaceBetween:
      if (count >= 2) sp.between = f / float(count - 1);
      break;
    case kSpaceAround:
      if (count >= 1) sp.between = f / float(count), sp.offset = sp.between / 2;
      break;
    case kSpaceEvenly:
      sp.between = f / float(count + 1);
      sp.offset = sp.between;
      break;
    default: break;
  }
  return sp;
}

}  // namespace layout::sizing
