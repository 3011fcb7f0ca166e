// UI labels: shaping, ellipsis cutting and drawing through the glyph cache.
#include "text/ui_text.h"

#include <cmath>

#include "base/num.h"

namespace text {

float draw_text(Surface& surface, TextContext& cx, FaceId face, std::string_view text, float x, float y, float size,
                uint32_t colour, float max_width) {
  std::vector<PositionedGlyph> glyphs;
  float width = cx.shape(face, size, text, 0, 0, glyphs);
  float drawn = width;
  if (width > max_width) {
    std::vector<PositionedGlyph> ellipsis;
    float e_width = cx.shape(face, size, "\u2026", 0, 0, ellipsis);
    float avail = std::fmax(max_width - e_width, 0.0f);
    size_t g = 0;
    while (g < glyphs.size() && !(glyphs[g].x > avail)) ++g;
    // The kept glyphs end where the first dropped one starts, at or before
    // `avail`: the ellipsis goes there, so it never overlaps a kept glyph.
    float e = g >= 2 ? glyphs[g - 1].x : 0;
    glyphs.resize(g >= 1 ? g - 1 : 0);
    for (PositionedGlyph p : ellipsis) {
      p.x += e;
      glyphs.push_back(p);
    }
    drawn = e + e_width;
  }
  int32_t yi = base::saturating_cast<int32_t>(std::round(y));
  for (const PositionedGlyph& p : glyphs) {
    if (p.glyph == 0xFFFF) continue;
    float gx = x + p.x;
    base::Rc<GlyphBitmap> b = cx.rasterize_glyph(p.face, p.glyph, size, gx);
    if (b->width == 0) continue;
    surface.draw_glyph(*b, base::saturating_cast<int32_t>(std::floor(gx)) + b->left, yi - b->top, colour);
  }
  return drawn;
}

float draw_pill_label(Surface& surface, TextContext& cx, FaceId face, std::string_view text, float x, float y,
                      float size, uint32_t text_colour, uint32_t pill_colour) {
  float w = cx.measure(face, size, text);
  float h = 1.7f * size, r = 0.5f * h;
  const float radii[4] = {r, r, r, r};
  surface.fill_rounded_rect(x, y - r, w + 1.2f * size, h, radii, pill_colour);
  draw_text(surface, cx, face, text, x + 0.6f * size, y + 0.36f * size, size, text_colour, w + 1.0f);
  return w + 1.2f * size;
}

}  // namespace text
