// Box, background, shadow, clip-path and alignment value grammars and their value types.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "css/color.h"
#include "css/gradient.h"
#include "css/values_length.h"

namespace css {

struct ComponentValue;
using ValueList = std::span<const ComponentValue* const>;

// --- display ---------------------------------------------------------------

struct DisplayValue {
  uint8_t code = 2;  // 0 none, 1 block, 2 inline, ... 19 contents
  bool flow_root = false;
  bool operator==(const DisplayValue&) const = default;
};
std::optional<DisplayValue> parse_display(ValueList values);

// --- lengths of boxes --------------------------------------------------------

// Sizes: auto and the intrinsic keywords read as kind Auto; none only when allowed.
std::optional<Length> parse_size(const ComponentValue& value, bool allow_none);
std::optional<Length> parse_gap(const ComponentValue& value);
// thin 1px, medium 3px, thick 5px, or a non-negative length (no percentage).
std::optional<Length> parse_line_width(const ComponentValue& value);
uint8_t parse_outline_style(const ComponentValue& value);
std::optional<ColorValue> parse_outline_color(const ComponentValue& value);
std::optional<Length> parse_length_or_auto(const ComponentValue& value);

struct BorderValue {
  Length width = Length::px(3);
  uint8_t style = 0;
  ColorValue color{ColorValue::CurrentColor, {}, {}};
};
std::optional<BorderValue> parse_border(ValueList values);
std::optional<std::vector<Length>> parse_border_widths(ValueList values);
std::optional<std::vector<uint8_t>> parse_border_styles(ValueList values);
std::optional<std::vector<ColorValue>> parse_border_colors(ValueList values);
std::optional<std::vector<Length>> parse_margin_list(ValueList values);
std::optional<std::vector<Length>> parse_non_negative_list(ValueList values);
std::optional<std::vector<uint8_t>> parse_overflow(ValueList values);
std::optional<std::vector<Length>> parse_gap_pair(ValueList values);
std::optional<std::vector<Length>> border_spacing_lengths(ValueList values);

// The CSS rule for one to four values over top, right, bottom, left.
template <class T>
std::optional<std::vector<T>> expand_four_sides(const std::vector<T>& v) {
  switch (v.size()) {
    case 1: return std::vector<T>{v[0], v[0], v[0], v[0]};
    case 2: return std::vector<T>{v[0], v[1], v[0], v[1]};
    case 3: return std::vector<T>{v[0], v[1], v[2], v[1]};
    case 4: return v;
    default: return std::nullopt;
  }
}
template <class T>
std::optional<std::vector<T>> expand_two(const std::vector<T>& v) {
  if (v.size() == 1) return std::vector<T>{v[0], v[0]};
  if (v.size() == 2) return v;
  return std::nullopt;
}

// --- alignment and containers ------------------------------------------------

// An alignment keyword's code; `modifier`, when given, takes the words
// written with it that the code leaves out (kAlignSafe, kAlignUnsafe and
// the index of the keyword as written, see alignment_written_word).
uint8_t parse_content_distribution(ValueList values, uint8_t normal_code, uint8_t* modifier = nullptr);
uint8_t parse_self_alignment(ValueList values, uint8_t normal_code, uint8_t* modifier = nullptr);
uint8_t parse_container_type(ValueList values);
using NameList = std::shared_ptr<const std::vector<std::string>>;
// Absent (null) for none; nothing when invalid.
std::optional<NameList> parse_container_name(ValueList values);
std::optional<std::vector<std::string>> collect_idents(ValueList values);
bool has_nowrap(ValueList values);
bool text_wrap_balance(ValueList values);
std::optional<std::string> parse_cursor(ValueList values);

// --- positions, backgrounds and masks ----------------------------------------

struct Position {
  Length x, y;
};
// One to four position components; nothing when invalid.
std::optional<Position> parse_position(ValueList values);
std::optional<Position> parse_transform_origin(ValueList values);
// Offset from an edge: the offset itself from left/top (0), 100% − offset otherwise.
Length edge_offset(float edge_percent, const Length& offset);
bool is_position_item(const ComponentValue& value);

// 0 repeat, 1 repeat-x, 2 repeat-y, 3 no-repeat; 255 invalid.
uint8_t parse_background_repeat(ValueList values);
struct BackgroundSize {
  enum Kind : int32_t { Invalid = -2, Keyword = -1, Explicit = 0 };
  int32_t kind = Invalid;
  uint32_t keyword = 0;  // 0 auto, 1 cover, 2 contain
  Length width, height;
};
BackgroundSize parse_background_size(ValueList values);

struct BackgroundLayer {
  std::optional<ImageValue> image;
  std::optional<Position> position;
  std::optional<BackgroundSize> size;
  std::optional<ColorValue> color;
  std::optional<uint8_t> repeat;
  // The box the layer is clipped to, coded as background-clip keeps it
  // (0 border, 1 text, 2 padding, 3 content): the only box keyword given,
  // or the second of two (the first names the origin box).
  std::optional<uint8_t> clip;
};
std::optional<BackgroundLayer> parse_background_layer(ValueList values,
                                                      const UrlResolver& resolver);
// The layer's values without the mask-only keywords.
std::vector<const ComponentValue*> strip_mask_keywords(ValueList values);

// --- shadows and clip paths ---------------------------------------------------

struct BoxShadow {
  Length offset_x, offset_y;
  Length blur = Length::px(0), spread = Length::px(0);
  ColorValue color{ColorValue::CurrentColor, {}, {}};
  bool inset = false;
};
using ShadowList = std::shared_ptr<const std::vector<BoxShadow>>;
// Absent (null) for none; nothing when invalid. Takes the values as written.
std::optional<ShadowList> parse_box_shadow(std::span<const ComponentValue> values);

struct ShapeRadius {
  enum Kind : uint32_t { Px = 1, Percent = 2, ClosestSide = 4, FarthestSide = 5 };
  uint32_t kind = ClosestSide;
  float value = 0;
};
struct ClipShape {
  enum Kind : uint8_t { Inset, Circle, Ellipse, Polygon };
  Kind kind = Inset;
  LengthPercentage inset[4];  // top, right, bottom, left
  LengthPercentage radii[4];  // top-left, top-right, bottom-right, bottom-left
  ShapeRadius rx, ry;         // circle uses rx
  LengthPercentage center_x, center_y;
  std::vector<std::pair<LengthPercentage, LengthPercentage>> points;
};
using ClipPathValue = std::shared_ptr<const ClipShape>;
std::optional<ClipPathValue> parse_clip_path(ValueList values);
std::optional<ShapeRadius> parse_shape_radius(const ComponentValue& value);
std::optional<std::vector<LengthPercentage>> parse_shape_lengths(ValueList values);

}  // namespace css
