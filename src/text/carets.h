// Caret positions in shaped text: carets stand between grapheme clusters,
// and a glyph that stands for several clusters (a ligature) shares its
// advance among them evenly, as Chromium places them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "text/context.h"

namespace text {

// Whether a grapheme cluster starts at chars[i]: true at 0 and at the end.
bool starts_grapheme(std::u32string_view chars, size_t i);

// The caret before each character of a run shaped one glyph per character
// (`glyphs`, positions from its left edge, a right-to-left run's standing
// from its right end), then the one after the last, into `out`. A caret
// within a cluster stands where the cluster starts; characters a ligature
// took in, and marks, share their cluster's glyph.
void caret_edges(std::span<const PositionedGlyph> glyphs, std::u32string_view chars, float width,
                 bool right_to_left, std::vector<float>& out);

}  // namespace text
