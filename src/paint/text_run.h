// Glyphs drawn at device positions: rasterised into the surface, or recorded
// as glyph commands (with the character and link) on a recording surface.
#pragma once

#include <cstdint>
#include <optional>

#include "raster/surface.h"
#include "text/context.h"

namespace paint {

struct GlyphRun {
  raster::Surface& surface;
  text::TextContext& text;
  float size = 0;        // device pixels
  int32_t baseline = 0;  // device y
  uint32_t colour = 0;   // 0xAARRGGBB
  std::optional<uint32_t> link;
};

// Draws glyph `glyph` of `face` (for `character`, 0xFFFFFFFF when unknown)
// with its pen at device x. Nothing is recorded when the surface clip is empty.
void draw_glyph(const GlyphRun& run, text::FaceId face, uint16_t glyph, uint32_t character,
                float x);

}  // namespace paint
