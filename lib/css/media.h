// Media queries: parsing media query lists and conditions, and evaluating
// them against a description of the viewport and device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/component_value.h"

namespace css {

class FontMetrics;

// What a page tells media queries about its viewport and device.
struct MediaEnv {
  float width = 0;               // viewport width, CSS px
  float height = 0;              // viewport height, CSS px
  float device_pixel_ratio = 1;  // 0 or less reads as 1
  uint8_t color_scheme = 0;      // 0 light, anything else dark
  bool print = false;
  // What ex, ch, ic and cap measure in the styles computed for this
  // environment; null: their fallback sizes.
  const FontMetrics* font_metrics = nullptr;
};

// The comparison reads "feature op value".
enum class ComparisonOp : uint8_t { Less = 0, LessEqual = 1, Equal = 2, GreaterEqual = 3, Greater = 4 };

struct MediaValue {
  // InitialFontUnit: a length in ex, ch, ic or cap, measured in the initial
  // font when the query is evaluated.
  enum class Kind : uint8_t { Number, Length, Ratio, Resolution, FontRelative, RootFontRelative, Ident, InitialFontUnit };
  Kind kind = Kind::Number;
  float number = 0;   // px for Length, dppx for Resolution, em/rem for the font-relative kinds
  std::string ident;  // Ident: ASCII-lower-cased; the unit of InitialFontUnit
};

struct MediaComparison {
  ComparisonOp op = ComparisonOp::Equal;
  MediaValue value;
};

struct MediaFeature {
  std::string name;  // lower-cased, min-/max- and vendor prefixes removed
  std::vector<MediaComparison> comparisons;  // empty for the boolean form
};

struct MediaCondition {
  enum class Kind : uint8_t { Not, And, Or, Feature, Unknown };
  Kind kind = Kind::Unknown;
  std::vector<MediaCondition> children;  // Not: one; And, Or: two or more
  MediaFeature feature;                  // Feature

  bool matches(const MediaEnv& env) const;
  MediaCondition clone() const { return *this; }
};

enum class MediaType : uint8_t { All = 0, Screen = 1, Print = 2, Unknown = 3 };

struct MediaQuery {
  std::optional<MediaCondition> condition;
  bool negated = false;
  MediaType media_type = MediaType::All;

  bool matches(const MediaEnv& env) const;
};

// An empty list matches every environment.
struct MediaQueryList {
  std::vector<MediaQuery> queries;

  bool matches(const MediaEnv& env) const;
  MediaQueryList clone() const { return *this; }
};

// Parses media text (a link's media attribute, matchMedia). Never fails: a
// query that cannot be read becomes "not all".
MediaQueryList parse_media_list(std::string_view text);

// The same over the prelude of an @media rule.
MediaQueryList parse_media_query_list(ValueSlice prelude);

// A condition over non-whitespace values; `container` selects the stricter
// grammar of container queries. Nullopt when it does not parse.
std::optional<MediaCondition> parse_media_condition(const std::vector<const ComponentValue*>& values,
                                                    bool container);

// Whether every list matches (the enclosing @media rules of a nested rule).
bool all_match(const std::vector<MediaQueryList>& lists, const MediaEnv& env);

}  // namespace css
