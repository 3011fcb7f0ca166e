// One chrome drawing pass: the window surface with the UI text context,
// faces and device scale, and the few shape and label helpers every
// section uses.
#pragma once

#include <cstdint>
#include <string_view>

#include "browser/chrome/theme.h"
#include "raster/surface.h"
#include "text/ui_text.h"

namespace chrome {

class Canvas : public text::Surface {
 public:
  Canvas(raster::Surface& surface, text::TextContext& text, text::FaceId regular, text::FaceId bold, float scale)
      : surface(surface), text(text), regular(regular), bold(bold), s(scale), frame_clip(surface.bounds()) {}

  raster::Surface& surface;
  text::TextContext& text;
  text::FaceId regular, bold;
  float s;
  // What this pass may paint: the whole surface, or the part of it that changed.
  raster::ClipRect frame_clip;

  // text::Surface: glyphs and pills go straight to the raster surface.
  void draw_glyph(const text::GlyphBitmap& bitmap, int32_t x, int32_t y, uint32_t colour) override;
  void fill_rounded_rect(float x, float y, float width, float height, const float (&radii)[4],
                         uint32_t colour) override;

  const Palette& pal() const { return palette(); }
  float width() const { return static_cast<float>(surface.width); }
  float height() const { return static_cast<float>(surface.height); }

  // A label with its baseline at y, cut with an ellipsis beyond max_width;
  // returns the width drawn.
  float label(std::string_view s, float x, float y, float size, uint32_t colour, float max_width, bool bold = false);
  float measure(std::string_view s, float size, bool bold = false);
  float pill(std::string_view s, float x, float y, float size, uint32_t text_colour, uint32_t pill_colour);

  void rect(const Rect& r, uint32_t colour) { surface.fill_rect(r.x, r.y, r.w, r.h, colour); }
  void round(const Rect& r, float radius, uint32_t colour);
  // The rounded rectangle minus a hole.
  void ring(const Rect& outer, float radius, const Rect& hole, float hole_radius, uint32_t colour);
  void disc(float cx, float cy, float radius, uint32_t colour) {
    round({cx - radius, cy - radius, 2 * radius, 2 * radius}, radius, colour);
  }

  // Clip to a rectangle (intersected with the current clip when asked) and
  // back to the whole frame clip.
  void clip_to(const Rect& r, bool intersect_current = false);
  void reset_clip() { surface.clip = frame_clip; }
};

// `r` grown by d on every side (shrunk for negative d).
inline Rect inflate(const Rect& r, float d) { return {r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d}; }

}  // namespace chrome
