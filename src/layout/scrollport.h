// Where a scroll container shows what it scrolls, and what inside it stays put.
#pragma once

#include "layout/layout.h"

namespace layout {

// A fieldset's rendered legend; null for any other box.
const LayoutBox* rendered_legend(const LayoutBox& box);
// Where a scroll container shows its scrolled content: its padding box,
// less, in a fieldset, the band its rendered legend takes above the
// content, since the legend stays put while what lies below it scrolls.
// scrollable_size measures from this area's top corner, and leaves the
// legend out.
Rect scrollport(const LayoutBox& box);
// Whether a child moves with its parent's scroll offsets: all but a
// fieldset's rendered legend.
inline bool scrolls_with_parent(const LayoutBox& child) { return !child.rendered_legend; }

}  // namespace layout
