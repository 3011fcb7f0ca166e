// Lengths, percentages and math functions: specified and computed lengths, calc() trees and their evaluation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace css {

struct ComponentValue;
struct CalcNode;
struct LengthContext;

// A specified length-percentage as the grammars produce it. Relative units
// stay unresolved until style computation. The grammars use further kinds of
// their own beyond Calc (line-height: 14 normal, 15 a plain number).
struct Length {
  enum Kind : int32_t {
    Invalid = -1,  // parser results only
    Auto = 0,      // auto, or none for the properties that take it
    Px = 1,
    Em,
    Rem,
    Vw,
    Vh,
    Vmin,
    Vmax,
    Cqw,
    Cqh,
    Cqmin,
    Cqmax,
    Percent = 12,
    Calc = 13,  // `calc` holds the shared expression
    Normal = 14,
    Number = 15,
    // The font-relative units measured in the element's first available
    // font (x-height, advance of "0", of U+6C34, cap height) or taken from
    // its computed line height, and the same in the root element's.
    Ex = 16,
    Ch,
    Ic,
    Cap,
    Lh,
    Rex,
    Rch,
    Ric,
    Rcap,
    Rlh,
    // A font-size keyword (medium, small, ...): `value` holds its size at
    // the default medium of 16px. A keyword size is measured anew when the
    // font family moves between monospace and other families.
    FontKeyword,
  };
  int32_t kind = Invalid;
  float value = 0;
  std::shared_ptr<const CalcNode> calc;

  static Length px(float v) { return {Px, v, nullptr}; }
  static Length percent(float v) { return {Percent, v, nullptr}; }
  static Length auto_() { return {Auto, 0, nullptr}; }
  bool valid() const { return kind != Invalid; }
  bool is_plain() const { return (kind >= Px && kind <= Percent) || is_font_unit(); }
  bool is_length() const { return (kind >= Px && kind <= Cqmax) || is_font_unit(); }
  bool is_font_unit() const { return kind >= Ex && kind <= Rlh; }
  // A plain length or percentage below zero; a calc expression never counts.
  bool is_negative() const { return is_plain() && value < 0; }
  bool operator==(const Length& o) const {
    return kind == o.kind && value == o.value && calc == o.calc;
  }

  // The px and percentage parts against a context, clamped to ±10000000 (NaN
  // gives 0); nothing for Auto, Invalid and expressions that give a number.
  struct Parts {
    float px, percent;
  };
  static std::optional<Parts> to_px(const Length& length, const LengthContext& ctx);
};
using LengthPercentageValue = Length;

// The sizes of ex, ch, ic and cap in one font at one size, in px, and the
// line height of line-height: normal there.
struct FontUnitSizes {
  float ex = 0, ch = 0, ic = 0, cap = 0;
  float normal_line_height = 0;
  bool operator==(const FontUnitSizes&) const = default;
  // The sizes with no font to measure: half an em for ex and ch, an em for
  // ic, 0.7 em for cap and 1.2 em for the normal line height.
  static FontUnitSizes fallback(float font_size) {
    return {0.5f * font_size, 0.5f * font_size, font_size, 0.7f * font_size, 1.2f * font_size};
  }
};

// Measures the font-relative units for the lengths of one context, asked
// only when a length uses them: the element's font and the root element's,
// and the computed line heights lh and rlh stand for.
class FontUnitSource {
 public:
  virtual const FontUnitSizes& element_units() const = 0;
  virtual const FontUnitSizes& root_units() const = 0;
  virtual float element_line_height() const = 0;
  virtual float root_line_height() const = 0;

 protected:
  ~FontUnitSource() = default;
};

// What relative lengths resolve against, all in px. With no font unit
// source, ex, ch, ic, cap and lh take their fallback sizes.
struct LengthContext {
  float font_size = 16, root_font_size = 16;
  float viewport_width = 1000, viewport_height = 800;
  float container_width = 1000, container_height = 800;
  const FontUnitSource* font_units = nullptr;
  // When given, set once a length reads the viewport's size: a viewport
  // unit, or a comparison of lengths with percentages in min() or max().
  bool* viewport_read = nullptr;
};
// The fixed context with which math functions are test-evaluated at parse time.
using MathContext = LengthContext;

// A parsed math expression. Children are owned by their parent; the whole
// expression is shared by the Lengths that hold it.
struct CalcNode {
  // Round holds the value and the step, its strategy in `number`
  // (RoundStrategy); Mod and Rem the value and the divisor.
  enum Kind : uint8_t { Number, Leaf, Sum, Difference, Product, Quotient, Min, Max, Clamp, Round, Mod, Rem };
  enum RoundStrategy : uint8_t { Nearest, Up, Down, ToZero };
  Kind kind = Number;
  float number = 0;          // Number
  Length leaf;               // Leaf: a length or percentage (or a shared expression)
  std::vector<CalcNode> children;

  // True when every leaf is a number or a px length: such an expression
  // folds into a plain px length at parse time.
  static bool is_absolute(const CalcNode& node);
};

struct CalcValue {
  enum Type : uint8_t { LengthPercentage = 0, Number = 1, Invalid = 2 };
  float px = 0, percent = 0, number = 0;
  uint8_t type = Invalid;
};

// Computed length-percentage: the form computed styles keep.
struct LengthPercentage {
  enum Kind : uint32_t { Auto = 0, Px = 1, Percent = 2, Calc = 3 };
  uint32_t kind = Auto;
  float a = 0;  // px, or the percentage for kind 2
  float b = 0;  // the percentage of kind 3
  static LengthPercentage px(float v) { return {Px, v, 0}; }
  static LengthPercentage percent(float v) { return {Percent, v, 0}; }
  bool operator==(const LengthPercentage&) const = default;
  // The value against a reference length (percentages refer to it).
  float resolve(float reference) const;
};

// Unit text (lower case) and value to a Length; nothing for a non-length unit.
std::optional<Length> length_from_dimension(float value, std::string_view unit);
bool is_math_function(std::string_view name);

// The recursive-descent math parser. Depth counts nested math functions
// (two levels each) and parenthesised groups (one level); 33 is refused.
std::optional<CalcNode> parse_math_function(std::string_view name,
                                            std::span<const ComponentValue> args,
                                            uint32_t depth);
std::optional<CalcNode> parse_calc_sum(std::span<const ComponentValue* const> values,
                                       uint32_t depth);
std::optional<CalcNode> parse_calc_value(const ComponentValue& value, uint32_t depth);
CalcValue evaluate_calc(const CalcNode& node, const LengthContext& ctx, uint32_t depth = 0);

// One component value to a specified length-percentage: 0, a percentage, a
// length dimension or a math function (absolute ones folded into px).
std::optional<Length> parse_length_percentage(const ComponentValue& value);
// As above, refusing a plain length or percentage below zero. A math
// function is accepted whatever its sign; a folded one is clamped to 0 here,
// which is what clamping at use gives for an absolute value.
std::optional<Length> parse_non_negative_length_percentage(const ComponentValue& value);

LengthPercentage compute_length_percentage(const Length& length, const LengthContext& ctx);
float resolve_length(const Length& length, const LengthContext& ctx, float percent_base);

// A math function that evaluates to a plain number (no unit), or nothing.
std::optional<float> math_function_number(const ComponentValue& value);
// The same contract under the name the integer and track grammars use.
std::optional<float> calc_number(const ComponentValue& value);
// A number token, or a math function giving a plain number.
bool is_number(const ComponentValue& value);
std::optional<float> number_value(const ComponentValue& value);
// A percentage divided by 100, or a number as above (opacity, scale factors).
std::optional<float> number_or_percentage(const ComponentValue& value);
// An integer number token, or a math function rounded half away from zero;
// clamped to ±2e9 (NaN gives 0).
std::optional<int32_t> parse_integer(const ComponentValue& value);

// Value cursor steppers over a list of component values.
struct ValueCursor {
  std::span<const ComponentValue* const> values;
  size_t pos = 0;
  bool error = false;
  bool at_end() const { return pos >= values.size(); }
};
// auto (kind Auto) or a length-percentage; nothing at the end or on error.
std::optional<Length> next_auto_or_length(ValueCursor& cursor);
// An overflow keyword code; 255 at the end or (with the error flag) on error.
uint8_t next_overflow_keyword(ValueCursor& cursor);

}  // namespace css
