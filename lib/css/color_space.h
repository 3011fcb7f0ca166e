// Colours in the spaces CSS writes them in (lab, oklch, display-p3 ...):
// conversions between them, sRGB bytes for painting, and color-mix().
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace css {

struct Color;

// The space a colour was written in. Legacy is sRGB written as a hex
// colour, a keyword, rgb(), hsl() or hwb(): it reads back as rgb().
enum ColorSpaceId : uint8_t {
  kLegacySpace = 0,
  kSrgb,
  kSrgbLinear,
  kDisplayP3,
  kA98Rgb,
  kProphotoRgb,
  kRec2020,
  kXyzD50,
  kXyzD65,
  kLab,
  kLch,
  kOklab,
  kOklch,
  // Interpolation spaces of color-mix() only: the mix reads back in sRGB.
  kHsl,
  kHwb,
  kDisplayP3Linear,
};

// A colour with its space: three components as that space has them
// (lightness, chroma and hue in degrees for lch and oklch; 0..1 channels for
// the rgb spaces) and alpha. Bit i of `none` is set when component i (3 for
// alpha) was written as none; it then counts as 0.
struct SpacedColor {
  uint8_t space = kLegacySpace;
  uint8_t none = 0;
  float c0 = 0, c1 = 0, c2 = 0, alpha = 1;
  bool operator==(const SpacedColor&) const = default;
};

// The space of a color() function's ident (lower case), or nothing.
std::optional<ColorSpaceId> predefined_space(std::string_view name);
// The name color() writes the space with ("display-p3", "xyz-d65").
std::string_view space_name(uint8_t space);

// The colour in another space (components that were none count as 0; the
// result has none set only for a hue that has no meaning: a grey's).
SpacedColor convert_color(const SpacedColor& color, uint8_t space);
// A legacy colour from its bytes.
SpacedColor spaced_from_bytes(const Color& color);
// The bytes painting uses: gamma-encoded sRGB, each channel clipped.
Color spaced_to_bytes(const SpacedColor& color);

// How color-mix() goes round the hue circle.
enum class HueMethod : uint8_t { Shorter, Longer, Increasing, Decreasing };
// color-mix() of two colours in `space` with weights w1 + w2 = 1, premultiplied
// by alpha, the result's alpha then scaled by `alpha_scale`. Mixes in hsl and
// hwb read back as color(srgb ...).
SpacedColor mix_colors(const SpacedColor& a, const SpacedColor& b, uint8_t space, float w1, float w2,
                       HueMethod hue, float alpha_scale);

}  // namespace css
