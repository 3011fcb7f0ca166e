// SVG colour values: keywords, hexadecimal, rgb() and hsl() functions and
// currentColor, as the SVG style code reads them for fill, stroke, color and
// stop-color.
#pragma once

#include <cstdint>
#include <string_view>

namespace svg {

struct ColorValue {
  enum Tag : uint8_t { Color = 0, CurrentColor = 1, Invalid = 2 };
  Tag tag = Invalid;
  uint32_t value = 0;  // Color: straight 0xAARRGGBB
  friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

ColorValue parse_color(std::string_view text);

}  // namespace svg
