// The text of one computed style property as scripts and the inspector see it
// (getComputedStyle), made from a computed style and an optional border box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "css/computed_style.h"

namespace js {

// An element's border box in CSS px, as last laid out. An element without a
// box of its own (an inline element that is not replaced) has the union of
// what it holds on its lines instead, which `boxed` false tells.
struct LayoutRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool boxed = true;
  bool operator==(const LayoutRect&) const = default;
};

// The used edges of an element's own box in CSS px (top, right, bottom,
// left): margins, paddings, how far its margin box lies inside each edge of
// its containing block, and that block's width and height.
struct UsedBox {
  std::array<float, 4> margin{}, padding{}, inset{};
  float cb_width = 0, cb_height = 0;
  bool operator==(const UsedBox&) const = default;
};

// The property's text; none for a property this serializer does not know.
// An undeclared custom property answers the empty string. The rectangle's
// width and height are the references of the percentages of transforms (0
// without one); width and height are the box's own, and their computed
// values without a box. Margins, paddings and insets are resolved values:
// the used ones of `used`, the element's own box, where it has one and the
// computed value is not a length already; computed values otherwise (an
// element without a box, or an inline one). A minimum size of auto reads
// auto on a flex or grid item (`flex_or_grid_item`) and on a box with an
// aspect ratio, 0px on other boxes.
std::optional<std::string> serialize_computed_value(const css::ComputedStyle& style,
                                                    const std::optional<LayoutRect>& rect, std::string_view name,
                                                    const std::optional<UsedBox>& used = std::nullopt,
                                                    bool flex_or_grid_item = true);
// Whether the property's text reads the element's used edges (a UsedBox):
// a margin, padding or inset whose computed value is not a length of its
// own, on an element that may have a box.
bool reads_used_box(const css::ComputedStyle& style, std::string_view name);
// The property's text for an element that has no box (one inside a
// display: none subtree), as Chromium answers it: not transformed, its
// transform origin as computed, its sizes and offsets as computed; its
// minimum sizes as serialize_computed_value's.
std::optional<std::string> serialize_boxless_value(const css::ComputedStyle& style, std::string_view name,
                                                  bool flex_or_grid_item = true);

namespace style {

// Six significant digits, in exponent form past them (1e+06, 1e-05); 0
// for float noise about zero and for -0.
std::string format_number(float x);
std::string format_px(float x);
std::string format_int(int32_t n);
// "rgb(r, g, b)" or "rgba(r, g, b, a)".
std::string format_color(const css::Color& color);
// A colour in the space it was written in ("oklch(0.7 0.1 200)",
// "color(display-p3 1 0 0 / 0.5)"); a legacy one as format_color of its bytes.
std::string format_spaced_color(const css::SpacedColor& spaced, const css::Color& bytes);
// auto, px, a percentage, or px of a length plus a percentage of `basis`.
std::string format_length(const css::LengthPercentage& length, float basis);
// The side named after `prefix` ("-top" 0, "-right" 1, "-bottom" 2, "-left" 3).
std::optional<uint8_t> side_suffix(std::string_view name, std::string_view prefix);

}  // namespace style
}  // namespace js
