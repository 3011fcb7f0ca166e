// Helpers shared by the frame input files.
#pragma once

#include <memory>

#include "layout/layout.h"
#include "page/frames/input.h"

namespace page::frames::detail {

// The hit test of a page at a point of its viewport.
layout::HitResult hit_page(const Page& page, const layout::LayoutBox& root, float x, float y);
// The tree the page belongs to; null for a page that gets no frames.
std::shared_ptr<FrameTree> tree_of(const Page& page);
// Asks for a repaint of the tab holding the page.
void mark_frames_changed(const Page& page);
// An event with no payload.
UiEvent plain_event(UiEventKind kind);
// Remembers that the user pressed a button or key in the page now.
void note_activation(Page& page);

}  // namespace page::frames::detail
