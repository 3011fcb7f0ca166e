// Single-line labels for the browser's own interface, drawn straight onto a
// surface: text cut with an ellipsis, and labels on pill-shaped backgrounds.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/context.h"

namespace text {

// The two drawing primitives the labels need from a painting surface.
class Surface {
 public:
  virtual ~Surface() = default;
  // Blends the bitmap's coverage in `colour` (straight-alpha 0xAARRGGBB) with
  // its top-left pixel at (x, y).
  virtual void draw_glyph(const GlyphBitmap& bitmap, int32_t x, int32_t y, uint32_t colour) = 0;
  virtual void fill_rounded_rect(float x, float y, float width, float height, const float (&radii)[4],
                                 uint32_t colour) = 0;
};

float draw_text(Surface& surface, TextContext& cx, FaceId face, std::string_view text, float x, float y, float size,
                uint32_t colour, float max_width);
float draw_pill_label(Surface& surface, TextContext& cx, FaceId face, std::string_view text, float x, float y,
                      float size, uint32_t text_colour, uint32_t pill_colour);

}  // namespace text
