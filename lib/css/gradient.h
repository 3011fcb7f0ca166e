// Image values: URLs and gradients, colour-stop resolution and gradient centre positions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "css/color.h"
#include "css/values_length.h"

namespace css {

struct ComponentValue;

// Turns URL text into an absolute URL string (the style sheet's base).
using UrlResolver = std::function<std::string(std::string_view)>;

// An unresolved colour stop.
struct GradientStop {
  uint32_t color = 0;         // Color::to_u32; opaque black for currentcolor until resolved
  uint32_t has_position = 0;  // 1 explicit, 0 none
  float fraction = 0;         // percentage / 100 (conic angles: degrees / 360)
  float length = 0;           // px part
  bool current_color = false;  // the colour is the element's
};

struct ResolvedStop {
  Color color;
  float offset;  // fraction of the gradient line
  bool current_color = false;
  bool operator==(const ResolvedStop&) const = default;
};

// A gradient image, shared by reference count.
struct Gradient {
  enum Kind : uint8_t { Linear, Radial, Conic };
  enum SizeKeyword : uint8_t {
    ClosestSide = 4,
    FarthestSide = 5,
    ClosestCorner = 6,
    FarthestCorner = 7,
  };
  Kind kind = Linear;
  bool repeating = false;
  float angle = 180;        // linear: degrees in [0, 360), 0 pointing up, clockwise
  float start_angle = 0;    // conic "from", not normalised
  bool circle = false;      // radial shape
  uint8_t size_keyword = FarthestCorner;  // 0 when explicit radii are given
  std::vector<LengthPercentage> radii;    // one or two explicit radii (px or percent)
  LengthPercentage center_x = LengthPercentage::percent(50);
  LengthPercentage center_y = LengthPercentage::percent(50);
  std::vector<ResolvedStop> stops;  // resolved for a line of length 0
  // The stops as written, kept only when a position has a non-zero px part.
  std::shared_ptr<const std::vector<GradientStop>> raw_stops;
  bool uses_current_color = false;  // some stop is currentcolor

  // Positions as fractions of a line of `line_length` px: kept non-decreasing,
  // missing ones spread evenly; a single stop is doubled.
  static std::vector<ResolvedStop> resolve_stops(std::span<const GradientStop> stops,
                                                 float line_length);
};

// The gradient with its currentcolor stops in the element's colour; the same
// gradient when it has none.
std::shared_ptr<const Gradient> gradient_in_color(const std::shared_ptr<const Gradient>& gradient, Color color);

struct ImageValue {
  enum Tag : int64_t { Invalid = -1, None = 0, Url = 1, GradientImage = 2 };
  int64_t tag = None;
  std::shared_ptr<const std::string> url;
  std::shared_ptr<const Gradient> gradient;
};

// url(), image-set() and the gradient functions; tag Invalid on failure.
ImageValue parse_image(const ComponentValue& value, const UrlResolver& resolver);

// The angle named by the words after "to": one side or a corner.
std::optional<float> side_or_corner_angle(std::span<const std::string> words);

struct PositionComponent {
  enum Axis : uint8_t { Vertical = 0, Horizontal = 1, Either = 2 };
  uint8_t axis;
  LengthPercentage value;  // px or percent
};
std::optional<PositionComponent> parse_position_component(const ComponentValue& value);
struct CenterPosition {
  LengthPercentage x, y;
};
// One or two values after "at".
std::optional<CenterPosition> parse_center_position(std::span<const ComponentValue* const> values);

}  // namespace css
