// The chrome canvas helpers.
#include "browser/chrome/canvas.h"

#include <cmath>

namespace chrome {

// Passes chrome drawing on to the raster surface and the text context. Labels and pills hand this
// canvas to the text code as its drawing target, and the glyph and rounded rectangle overrides
// carry that output to the surface.
void Canvas::draw_glyph(const text::GlyphBitmap& bitmap, int32_t x, int32_t y, uint32_t colour) {
  surface.draw_glyph(bitmap, x, y, colour);
}

void Canvas::fill_rounded_rect(float x, float y, float width, float height, const float (&radii)[4],
                               uint32_t colour) {
  surface.fill_rounded_rect(x, y, width, height, {radii[0], radii[1], radii[2], radii[3]}, colour);
}

float Canvas::label(std::string_view s, float x, float y, float size, uint32_t colour, float max_width,
                    bool use_bold) {
  return text::draw_text(*this, text, use_bold ? bold : regular, s, x, y, size, colour, max_width);
}

float Canvas::measure(std::string_view s, float size, bool use_bold) {
  return text.measure(use_bold ? bold : regular, size, s);
}

float Canvas::pill(std::string_view s, float x, float y, float size, uint32_t text_colour, uint32_t pill_colour) {
  return text::draw_pill_label(*this, text, regular, s, x, y, size, text_colour, pill_colour);
}

void Canvas::round(const Rect& r, float radius, uint32_t colour) {
  surface.fill_rounded_rect(r.x, r.y, r.w, r.h, {radius, radius, radius, radius}, colour);
}

// The hole is part of the same fill, so what was painted inside it earlier stays visible.
void Canvas::ring(const Rect& outer, float radius, const Rect& hole, float hole_radius, uint32_t colour) {
  float h = hole_radius;
  surface.fill_rounded_rect(outer.x, outer.y, outer.w, outer.h, {radius, radius, radius, radius}, colour,
                            raster::RoundedRect{hole.x, hole.y, hole.w, hole.h, {h, h, h, h}});
}

void Canvas::clip_to(const Rect& r, bool intersect_current) {
  // The new clip replaces the old one and nothing is stacked. Without intersect_current it starts
  // from frame_clip, so it can be wider than the current clip but never reaches outside what this
  // pass may paint.
  raster::ClipRect c = to_clip(r);
  surface.clip = raster::intersect(intersect_current ? surface.clip : frame_clip, c);
}

}  // namespace chrome
