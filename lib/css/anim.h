// Animatable properties: the 41 properties animations and transitions act on and their typed values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "css/computed_style.h"

namespace css {

// A property id 0 to 40 paired with its side or corner (ignored unless the
// id is sided): the animation key.
struct AnimatableProperty {
  uint8_t id = 0;
  uint8_t side = 0;

  static constexpr uint8_t kCount = 41;
  static constexpr uint8_t kNotAnimatable = 255;
  static bool is_sided(uint8_t id);
  // The CSS name ("margin-left"); only the low two bits of the side are used.
  static std::string name(uint8_t id, uint8_t side);
  // Key order: by id, then by side for sided ids.
  bool operator<(const AnimatableProperty& o) const;
  bool same_key(const AnimatableProperty& o) const;
};

// One animatable value; the variant index is the value kind.
struct AnimatableValue {
  struct Number {
    float value = 0;
    bool operator==(const Number&) const = default;
  };
  struct Integer {
    uint32_t present = 0;  // 0 = auto
    int32_t value = 0;
    bool operator==(const Integer&) const = default;
  };
  struct Length {
    LengthPercentage value;
    bool operator==(const Length&) const = default;
  };
  struct Translate {
    std::array<LengthPercentage, 2> xy;
    bool operator==(const Translate&) const = default;
  };
  struct Scale {
    uint32_t kind = 0;  // 0 none
    float x = 1, y = 1;
    bool operator==(const Scale&) const = default;
  };
  struct Rotate {
    uint32_t kind = 0;  // 0 none
    float angle = 0;
    bool operator==(const Rotate&) const = default;
  };
  struct Shadows {
    std::shared_ptr<const std::vector<Shadow>> list;  // null = none
    bool operator==(const Shadows&) const = default;
  };
  struct Visibility {
    uint8_t value = 0;  // visible, hidden, collapse
    bool operator==(const Visibility&) const = default;
  };
  struct Filters {
    ComputedFilters list;  // null = none
  };
  enum Kind : uint8_t {
    kNumber, kInteger, kLength, kColor, kOptionalColor, kLineHeight, kTransform,
    kTranslate, kScale, kRotate, kShadows, kVisibility, kPaint, kFilters
  };
  using Payload = std::variant<Number, Integer, Length, Color, OptionalColor, LineHeight, TransformList,
                               Translate, Scale, Rotate, Shadows, Visibility, PaintValue, Filters>;
  Payload payload;

  Kind kind() const { return Kind(payload.index()); }
  // Value equality: floats compare as floats (NaN never equal, -0 equals 0).
  static bool equals(const AnimatableValue& a, const AnimatableValue& b);
  bool operator==(const AnimatableValue& o) const { return equals(*this, o); }
  // The value between from (t = 0) and to (t = 1); t may lie outside [0, 1].
  // Kinds without a mix, and mismatched kinds, switch at t = 0.5.
  static AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);

  // The property's value in a computed style; sided ids read their side.
  static AnimatableValue from_style(uint8_t id, uint8_t side, const ComputedStyle& style);
  // The value with written-out identities (zero translations, unit scales,
  // zero angles, identity transforms) turned into none.
  static AnimatableValue canonicalize(const AnimatableValue& value);
  // The value as CSS text, as script reads it for the property.
  static std::string to_css(const AnimatableValue& value, AnimatableProperty property);
  // A copy; the shared shadow list and paint URL take a new reference.
  static AnimatableValue clone(const AnimatableValue& value) { return value; }
};

// CSS text of the parts of animatable values.
std::string length_percentage_to_css(const LengthPercentage& value);
std::string color_to_css(const Color& color);
std::string paint_to_css(const PaintValue& paint);

Color interpolate_color(const Color& from, const Color& to, double t);
// Entry by entry, the shorter list padded with blank shadows.
std::vector<Shadow> interpolate_shadows(const std::vector<Shadow>& from, const std::vector<Shadow>& to, double t);
// Function by function where the lists' kinds line up, the shorter list
// (none counting as empty) padded with the functions' initial values; the
// amounts kept within their ranges. Nothing when the kinds differ.
std::optional<std::vector<ComputedFilter>> interpolate_filters(const std::vector<ComputedFilter>& from,
                                                               const std::vector<ComputedFilter>& to, double t);
bool length_percentage_equals(const LengthPercentage& a, const LengthPercentage& b);
bool transform_list_equals(const TransformList& a, const TransformList& b);
bool shadows_equal(const std::vector<Shadow>& a, const std::vector<Shadow>& b);
bool paints_equal(const PaintValue& a, const PaintValue& b);

// The animatable property of a longhand declaration (kind and sub byte), or
// kNotAnimatable. Sided properties keep the sub byte as their side.
uint8_t animatable_property_of(uint8_t kind, uint8_t sub);
// Sorted keys without consecutive duplicates.
void dedup_animated_properties(std::vector<AnimatableProperty>& keys);
// The shortest plain text of a number: integers as integers, otherwise four
// decimals with trailing zeros removed.
std::string format_number(float value);

}  // namespace css
