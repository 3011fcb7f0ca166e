/*
 * Combines premultiplied pixels, with alpha in the top byte, and derives masks from them.
 * composite walks a rectangle and calls blend_pixel, which divides the alpha out of both colours,
 * lets blend_color mix them and folds the result back into premultiplied form. Most modes work
 * channel by channel, while Hue, Saturation, Color and Luminosity need the whole colour. soft_mask
 * is separate and turns a rendered group into coverage values.
 */
#include "pdf/compose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pdf/document.h"
#include "pdf/function.h"

namespace pdf {
namespace {

using Rgb = std::array<float, 3>;

constexpr std::pair<std::string_view, BlendMode> mode_names[] = {
    {"Normal", BlendMode::Normal},         {"Compatible", BlendMode::Normal},
    {"Multiply", BlendMode::Multiply},     {"Screen", BlendMode::Screen},
    {"Overlay", BlendMode::Overlay},       {"Darken", BlendMode::Darken},
    {"Lighten", BlendMode::Lighten},       {"ColorDodge", BlendMode::ColorDodge},
    {"ColorBurn", BlendMode::ColorBurn},   {"HardLight", BlendMode::HardLight},
    {"SoftLight", BlendMode::SoftLight},   {"Difference", BlendMode::Difference},
    {"Exclusion", BlendMode::Exclusion},   {"Hue", BlendMode::Hue},
    {"Saturation", BlendMode::Saturation}, {"Color", BlendMode::Color},
    {"Luminosity", BlendMode::Luminosity},
};

// None is kept apart from Normal so that blend_mode can pass over an unknown name in an array and
// try the next one.
std::optional<BlendMode> named_mode(const Object& o) {
  if (o.type != Object::Type::Name) return std::nullopt;
  for (const auto& [name, mode] : mode_names)
    if (o.str() == name) return mode;
  return std::nullopt;
}

float multiply(float b, float s) { return b * s; }
float screen(float b, float s) { return b + s - b * s; }
float hard_light(float b, float s) { return s <= 0.5f ? multiply(b, 2 * s) : screen(b, 2 * s - 1); }

float soft_light(float b, float s) {
  if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
  // The polynomial replaces the square root near black, where the root is too steep; both give 0.5
  // at b = 0.25.
  float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
  return b + (2 * s - 1) * (d - b);
}

float separable(BlendMode m, float b, float s) {
  switch (m) {
    case BlendMode::Multiply:
      return multiply(b, s);
    case BlendMode::Screen:
      return screen(b, s);
    case BlendMode::Overlay:
      // Hard light with the arguments swapped, so the backdrop decides between multiply and
      // screen.
      return hard_light(s, b);
    case BlendMode::Darken:
      return std::min(b, s);
    case BlendMode::Lighten:
      return std::max(b, s);
    case BlendMode::ColorDodge:
      // Testing b first keeps black black even under a full source; the s >= 1 test then avoids
      // dividing by zero. ColorBurn mirrors this, with white as the fixed point.
      if (b <= 0) return 0;
      return s >= 1 ? 1 : std::min(1.0f, b / (1 - s));
    case BlendMode::ColorBurn:
      if (b >= 1) return 1;
      return s <= 0 ? 0 : 1 - std::min(1.0f, (1 - b) / s);
    case BlendMode::HardLight:
      return hard_light(b, s);
    case BlendMode::SoftLight:
      return soft_light(b, s);
    case BlendMode::Difference:
      return std::fabs(b - s);
    case BlendMode::Exclusion:
      return b + s - 2 * b * s;
    default:
      return s;
  }
}

// The non-separable modes work on luminosity and saturation of whole colours.
float lum(const Rgb& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// Pulls the channels toward the luminosity l until they fit 0 to 1, which leaves l unchanged. For
// (1.2, 0.6, 0.6), l is 0.78 and the factor 0.22 / 0.42, giving about (1, 0.686, 0.686). The
// limits n and x are taken before the loop because it changes c.
Rgb clip_color(Rgb c) {
  float l = lum(c);
  float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (float& v : c) {
    if (n < 0 && l - n > 0) v = l + (v - l) * l / (l - n);
    if (x > 1 && x - l > 0) v = l + (v - l) * (1 - l) / (x - l);
  }
  return c;
}

Rgb set_lum(Rgb c, float l) {
  // The weights in lum add up to 1, so shifting each channel by d moves the luminosity by exactly
  // d.
  float d = l - lum(c);
  for (float& v : c) v += d;
  return clip_color(c);
}

float sat(const Rgb& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

Rgb set_sat(Rgb c, float s) {
  // The largest component becomes s, the smallest 0, the middle one scales.
  std::array<int, 3> i{0, 1, 2};
  // Sorts indices rather than values, so the references below write to the right channels of c.
  // With s 0.3, (0.2, 0.5, 0.8) becomes (0, 0.15, 0.3).
  std::sort(i.begin(), i.end(), [&](int a, int b) { return c[size_t(a)] < c[size_t(b)]; });
  float& lo = c[size_t(i[0])];
  float& mid = c[size_t(i[1])];
  float& hi = c[size_t(i[2])];
  if (hi > lo) {
    mid = (mid - lo) * s / (hi - lo);
    hi = s;
  } else {
    mid = hi = 0;
  }
  // Cleared last, since the scaling of mid still reads the old minimum.
  lo = 0;
  return c;
}

Rgb blend_color(BlendMode m, const Rgb& b, const Rgb& s) {
  switch (m) {
    case BlendMode::Hue:
      // set_lum has to come last, because set_sat changes the luminosity.
      return set_lum(set_sat(s, sat(b)), lum(b));
    case BlendMode::Saturation:
      return set_lum(set_sat(b, sat(s)), lum(b));
    case BlendMode::Color:
      return set_lum(s, lum(b));
    case BlendMode::Luminosity:
      return set_lum(b, lum(s));
    default:
      return {separable(m, b[0], s[0]), separable(m, b[1], s[1]), separable(m, b[2], s[2])};
  }
}

}  // namespace

BlendMode blend_mode(const Document& doc, const Object& o) {
  Object v = doc.deref(o);
  if (auto m = named_mode(v)) return *m;
  if (const Array* a = v.as_array())
    for (const Object& item : *a)
      if (auto m = named_mode(doc.deref(item))) return *m;
  return BlendMode::Normal;
}

uint32_t blend_pixel(uint32_t dst, uint32_t src, BlendMode mode) {
  const uint32_t sa8 = src >> 24, da8 = dst >> 24;
  // A transparent source changes nothing, and returning here also keeps the divisions by sa below
  // away from zero.
  if (sa8 == 0) return dst;
  const float sa = float(sa8) / 255, da = float(da8) / 255;
  Rgb s, b, sp, dp;
  for (int k = 0; k < 3; ++k) {
    int shift = 16 - 8 * k;
    sp[size_t(k)] = float(src >> shift & 0xFF) / 255;
    dp[size_t(k)] = float(dst >> shift & 0xFF) / 255;
    // Rounding can leave a premultiplied channel slightly above its alpha; the limit keeps the
    // recovered colour within 1.
    s[size_t(k)] = std::min(1.0f, sp[size_t(k)] / sa);
    b[size_t(k)] = da > 0 ? std::min(1.0f, dp[size_t(k)] / da) : 0;
  }
  Rgb mixed = blend_color(mode, b, s);
  // Result = (1 − αb)·Cs·αs + (1 − αs)·Cb·αb + αs·αb·B(Cb, Cs), premultiplied.
  float ra = sa + da - sa * da;
  uint32_t out = uint32_t(std::lround(std::clamp(ra, 0.0f, 1.0f) * 255)) << 24;
  for (int k = 0; k < 3; ++k) {
    float v = (1 - da) * sp[size_t(k)] + (1 - sa) * dp[size_t(k)] + sa * da * std::clamp(mixed[size_t(k)], 0.0f, 1.0f);
    // Limiting to ra instead of 1 keeps each channel at or below the alpha, as premultiplied
    // pixels require.
    out |= uint32_t(std::lround(std::clamp(v, 0.0f, ra) * 255)) << (16 - 8 * k);
  }
  return out;
}

// x1 and y1 are exclusive. Both layers are indexed with the same row offset, so rect must lie
// inside each of them.
void composite(std::span<uint32_t> dst, std::span<const uint32_t> src, uint32_t width, svg::raster::ClipRect rect,
               BlendMode mode) {
  for (uint32_t y = rect.y0; y < rect.y1; ++y) {
    const size_t row = size_t(y) * width;
    for (uint32_t x = rect.x0; x < rect.x1; ++x) {
      uint32_t s = src[row + x];
      if (s >> 24) dst[row + x] = blend_pixel(dst[row + x], s, mode);
    }
  }
}

svg::raster::ClipMask soft_mask(std::span<const uint32_t> group, uint32_t width, uint32_t height, MaskKind kind,
                                const Function* tr) {
  svg::raster::ClipMask mask(width, height);
  // Every value goes through the transfer function, so it is tabulated.
  std::array<float, 256> table;
  std::vector<float> out;
  for (int i = 0; i < 256; ++i) {
    float v = float(i) / 255;
    if (tr) {
      tr->eval(std::span<const float>(&v, 1), out);
      // A function that yields nothing, or a value that is not finite, leaves the level as it was.
      v = out.empty() || !std::isfinite(out[0]) ? v : std::clamp(out[0], 0.0f, 1.0f);
    }
    table[size_t(i)] = v;
  }
  // group needs at least as many pixels as the mask has coverage entries.
  for (size_t i = 0; i < mask.coverage.size(); ++i) {
    uint32_t p = group[i];
    uint32_t v = p >> 24;
    if (kind == MaskKind::Luminosity) {
      // The channels are used as stored, without dividing out alpha. Opaque pure green gives 0.59
      // * 255, rounded to 150, and takes table[150].
      float l = 0.3f * float(p >> 16 & 0xFF) + 0.59f * float(p >> 8 & 0xFF) + 0.11f * float(p & 0xFF);
      v = uint32_t(std::clamp(std::lround(l), 0L, 255L));
    }
    mask.coverage[i] = table[v];
  }
  // The transfer function may map 0 to some coverage, so even pixels the group left empty can
  // count and the bounds span the whole mask.
  mask.bounds = svg::raster::ClipRect{0, 0, width, height};
  return mask;
}

}  // namespace pdf
