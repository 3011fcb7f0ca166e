// Tab stops: how far a preserved tab advances the line, to the next stop
// after it, stops lying a tab's size apart from the block's content edge.
#pragma once

#include <memory>
#include <vector>

#include "text/context.h"

namespace css {
struct ComputedStyle;
}

namespace layout {

// A preserved tab is a piece of its own, holding the tab alone: its width is
// known only where a line places it.
inline bool is_tab_piece(const text::TextPiece& p) { return p.text.size() == 1 && p.text.front() == '\t'; }

// The stops of a block's tabs: its tab-size apart, in px or in its font's
// spaces (with its letter and word spacing). A tab that would end less
// than half a space from where it starts goes on to the stop after.
struct TabStops {
  float interval = 0, least = 0;
  // The width of a tab that starts `at` from the content edge.
  float advance(float at) const;
};
TabStops tab_stops(text::TextContext& text, const css::ComputedStyle& block);

// The glyph array of tab pieces in a face: one glyph that draws nothing.
std::shared_ptr<const std::vector<text::PositionedGlyph>> tab_glyphs(text::FaceId face);

// The tab piece `p` as it stands `at` from the content edge: as wide as its
// stop makes it, and hanging past the line's end where the line wraps, as
// preserved spaces do.
text::TextPiece placed_tab(const text::TextPiece& p, const TabStops& stops, float at, bool wraps);

}  // namespace layout
