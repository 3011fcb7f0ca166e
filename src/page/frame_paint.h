// The frame painter a page's paint pass hands its Painter: it paints each
// iframe's child frame, nested frames included, and records where.
#pragma once

#include <cstdint>

#include "page/page.h"
#include "paint/painter.h"

namespace page {

// Paints the child frames listed in `state`; `origin` is the device position
// of the page's CSS origin and `caret` the pass's caret state, which only the
// focused frame shows.
paint::PaintFrame paint_child_frame(text::TextContext& text, const base::RcCell<PageState>& state,
                                    paint::Point origin, uint8_t caret);

}  // namespace page
