/*
 * Shapes a string in unscaled units and maps its glyph pens to device pixels, then either appends
 * glyph commands to the surface's recorder or rasterises and draws the bitmaps at once.
 */
#include "paint/text_run.h"

#include <cmath>
#include <vector>

#include "base/num.h"
#include "base/utf.h"
#include "paint/painter.h"

namespace paint {

void draw_glyph(const GlyphRun& run, text::FaceId face, uint16_t glyph, uint32_t character,
                float x) {
  raster::Surface& s = run.surface;
  if (s.recorder) {
    if (s.clip.empty()) return;
    raster::Glyph g{run.link, character, run.size, x, static_cast<float>(run.baseline),
                    run.colour, face, glyph};
    s.recorder->push_back({s.clip, g});
    return;
  }
  auto bitmap = run.text.rasterize_glyph(face, glyph, run.size, x);
  // The floor of x places the bitmap: x 10.6 with a left of -1 starts at column 9.
  int32_t left = base::saturating_cast<int32_t>(std::floor(x)) + bitmap->left;
  s.draw_glyph(*bitmap, left, run.baseline - bitmap->top, run.colour);
}

float Painter::draw_text(std::string_view str, text::FaceId face, float size, float x,
                         float baseline_y, uint32_t colour, bool fixed) {
  std::vector<text::PositionedGlyph> glyphs;
  float advance = text->shape(face, size, str, 0, 0, glyphs);
  // Fully transparent text draws nothing but still advances the caller.
  if ((colour >> 24) == 0) return advance;
  std::vector<uint32_t> chars;
  for (size_t i = 0; i < str.size();) chars.push_back(base::next_utf8(str, i));
  // Pairing by index needs equal counts; two characters shaped into one glyph leave the whole
  // string recorded as 0xFFFFFFFF.
  bool one_to_one = chars.size() == glyphs.size();
  Point origin_pt = map_point(x, baseline_y, fixed);
  // The baseline rounds to one device row for the run, while each x keeps its fraction.
  GlyphRun run{*surface, *text, size * scale,
               base::saturating_cast<int32_t>(std::round(origin_pt.y)), colour, std::nullopt};
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].glyph == 0xFFFF) continue;
    float dx = map_point(x + glyphs[i].x, baseline_y, fixed).x;
    draw_glyph(run, glyphs[i].face, glyphs[i].glyph, one_to_one ? chars[i] : 0xFFFFFFFF, dx);
  }
  return advance;
}

}  // namespace paint
