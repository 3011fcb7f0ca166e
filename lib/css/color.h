// Colours: the shared 8-bit sRGB Color, CSS colour parsing and colour-space conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "css/color_space.h"

namespace css {

struct ComponentValue;

// Four sRGB-encoded bytes with straight alpha (255 = opaque). Read as a
// little-endian u32, r is the low byte and a the high byte.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  // The one place where float colours become bytes: each of x × 255, rounded
  // half away from zero and clamped to 0..255; NaN gives 0.
  static Color from_unit_floats(float r, float g, float b, float a);
  uint32_t to_u32() const { return r | (g << 8) | (b << 16) | (uint32_t(a) << 24); }
  static Color from_u32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  bool operator==(const Color&) const = default;
};

inline constexpr Color kOpaqueBlack{0, 0, 0, 255};

// A parsed colour: a literal colour, or currentcolor (resolved during style
// computation). A literal keeps the space it was written in too, which
// scripts read back; `color` is what it paints as.
struct ColorValue {
  enum Kind : uint8_t { Literal = 0, CurrentColor = 1 };
  uint8_t kind = Literal;
  Color color;
  SpacedColor spaced;
  bool operator==(const ColorValue&) const = default;
  // currentcolor read as opaque black, where no element colour is at hand.
  Color or_black() const { return kind == CurrentColor ? kOpaqueBlack : color; }
};

// One component value to a colour, or nothing when it is not a colour. Callers
// pass depth 0; nesting (light-dark(), color-mix()) deeper than 8 fails.
std::optional<ColorValue> parse_color(const ComponentValue& value, uint32_t depth = 0);
// The characters of a hash token after "#": 3, 4, 6 or 8 hex digits.
std::optional<Color> parse_hex_color(std::string_view digits);
// ASCII-case-insensitive lookup of the named colours, then the system colours.
std::optional<Color> named_color(std::string_view name);
// One of the 148 colour keywords (not "transparent", no system colours),
// given in ASCII lower case, as 0xRRGGBB.
std::optional<uint32_t> keyword_rgb(std::string_view lower_name);

// Gamma-encoded sRGB fractions, nominally 0..1 and not clamped.
struct Rgb {
  float r, g, b;
};
Rgb hsl_to_srgb(float hue_degrees, float saturation, float lightness);

}  // namespace css
