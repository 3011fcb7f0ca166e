// The laid-out text of a page in box-tree order, as find in page and text selection read it.
#pragma once

#include <functional>

#include "layout/layout.h"

namespace browser {

// Calls `visit` for every text fragment with its line and the lines' layout
// (which places them), depth first with an
// explicit stack: a box's own lines, then its child boxes, then the inline
// boxes embedded in its lines.
void walk_text(const layout::LayoutBox& root,
               const std::function<void(const layout::TextFragment&, const layout::LineBox&, const layout::PlacedLines&)>& visit);

// The fragment's text as code points; empty unless there is one glyph per
// code point (ligatures and clusters cannot be measured per character).
std::u32string fragment_chars(const layout::TextFragment& fragment);

}  // namespace browser
