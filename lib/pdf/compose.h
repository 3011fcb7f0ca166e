// Compositing for transparency: the blend modes of the graphics state and
// the soft masks made from a rendered group, over premultiplied pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pdf/object.h"
#include "svg/clip_mask.h"

namespace pdf {

class Function;

enum class BlendMode : uint8_t {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity
};

// A /BM value: a name, or an array whose first known name counts. Unknown
// names give Normal.
BlendMode blend_mode(const Document& doc, const Object& o);

// Composites premultiplied `src` over `dst` with `mode`.
uint32_t blend_pixel(uint32_t dst, uint32_t src, BlendMode mode);

// Composites the `rect` part of the layer `src` over `dst` (both width wide).
void composite(std::span<uint32_t> dst, std::span<const uint32_t> src, uint32_t width, svg::raster::ClipRect rect,
               BlendMode mode);

enum class MaskKind : uint8_t { Alpha, Luminosity };

// A soft mask from a group rendered onto its backdrop: per pixel the
// group's alpha or the luminosity of its colour, through the transfer
// function `tr` when given.
svg::raster::ClipMask soft_mask(std::span<const uint32_t> group, uint32_t width, uint32_t height, MaskKind kind,
                                const Function* tr);

}  // namespace pdf
