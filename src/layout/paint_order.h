// Which boxes make stacking contexts and in which phase of its context's
// flow a box paints: the order painting and hit testing share, so that the
// box hit at a point is the one painted on top there.
#pragma once

#include "layout/layout.h"

namespace layout {

// A box whose z-index lifts it into its context's z-ordered lists: a
// positioned box or a flex or grid item with a z-index other than auto.
bool is_z_box(const LayoutBox& box, bool in_flex_or_grid);

// Whether the box makes a stacking context without a z-index: a transform
// property (transform_context), opacity below 1, a filter, a clip-path or
// mask, a blend mode, isolation, layout or paint containment, or a
// will-change naming one of those.
// Anonymous boxes never do.
bool own_stacking_context(const LayoutBox& box);

// Whether the stacking context of `root` holds a box with a negative
// z-index (contexts inside it are not searched: their boxes are theirs).
bool has_negative_z(const LayoutBox& root);

// Calls `visit` with each atomic inline box (inline-block, inline flex or
// grid, inline table, replaced element) of the box's inline content.
template <typename Visit>
void for_each_atomic(const LayoutBox& box, Visit&& visit) {
  // Lines that layout found no atomic box in are not searched for one.
  if (!box.inline_layout || box.inline_layout->atomics == 0) return;
  for (const InlineItem& item : box.inline_layout->items) {
    if (const auto* a = std::get_if<AtomicItem>(&item); a && a->box) visit(*a->box);
  }
}

// How a box met in its context's flow paints there (a box handed to the
// context's lists aside). In-flow blocks paint in phases across the whole
// context: first every block's background and borders in tree order, then
// the floats, then the inline content (lines, replaced content, atomic
// inline boxes), then the outlines. A float, an atomic inline box and a
// flex or grid item paint whole at their phase, as if they made a stacking
// context (its positioned descendants still join the context's lists).
enum class FlowPart : uint8_t { Block, Float, Atomic };
FlowPart flow_part(const LayoutBox& child, bool in_flex_or_grid);

}  // namespace layout
