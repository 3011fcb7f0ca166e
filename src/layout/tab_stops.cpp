/*
 * Derives a block's stop interval from its style and shaped space, then sizes a tab from where it
 * starts.
 */
#include "layout/tab_stops.h"

#include <cmath>

#include "css/computed_style.h"
#include "layout/layout.h"

namespace layout {

float TabStops::advance(float at) const {
  // A zero interval would make fmod give NaN.
  if (interval <= 0) return 0;
  // Starting on a stop gives a whole interval; with interval 32 and least 2, 40 gives 24 and 31
  // gives 1 + 32 = 33.
  float gap = interval - std::fmod(std::fmax(at, 0.0f), interval);
  return gap < least ? gap + interval : gap;
}

TabStops tab_stops(text::TextContext& text, const css::ComputedStyle& block) {
  text::FontStyle fs = font_style_of(block);
  std::vector<text::PositionedGlyph> glyphs;
  float space = text.shape(text.face_for_style(fs), fs.size, " ", block.letter_spacing, block.word_spacing, glyphs);
  // Even a px tab size needs the space's width, for the least gap.
  return {block.tab_size_px ? block.tab_size : block.tab_size * space, space / 2};
}

std::shared_ptr<const std::vector<text::PositionedGlyph>> tab_glyphs(text::FaceId face) {
  return std::make_shared<const std::vector<text::PositionedGlyph>>(
      std::vector<text::PositionedGlyph>{{0, face, 0xFFFF}});
}

text::TextPiece placed_tab(const text::TextPiece& p, const TabStops& stops, float at, bool wraps) {
  text::TextPiece tab = p;
  tab.width = stops.advance(at);
  tab.trailing_space_width = wraps ? tab.width : 0;
  return tab;
}

}  // namespace layout
