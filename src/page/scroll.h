// The scroll containers under a point of a laid-out page, for wheel steps.
#pragma once

#include <vector>

#include "layout/layout.h"

namespace page {

struct ScrollRange {
  float max_x = 0, max_y = 0;
  dom::NodeId element = 0;
  // Whether the user scrolls the box along x and y: not along an axis whose
  // overflow is hidden or clipped, which a script may have moved all the same.
  bool across = true, down = true;
  // The least x offset: below 0 for a right-to-left box, whose offsets run
  // from there to 0.
  float min_x = 0;
  // Where a wheel step by dx, dy takes the offsets x, y: held to min .. max
  // along the axes the user scrolls, left as they are along the others.
  std::pair<float, float> stepped(float x, float y, float dx, float dy) const;
};

// Every element box under the point whose overflow scrolls and that can move
// by more than half a pixel, outermost first. The page point serves boxes in
// the flow, the viewport point fixed boxes and their insides; `offsets` are
// the element scroll offsets, which move the point for a container's content;
// `sticky` the shifts of the sticky boxes, which move it for theirs.
std::vector<ScrollRange> scroll_containers_at(const layout::LayoutBox& root, float page_x, float page_y,
                                              float viewport_x, float viewport_y,
                                              const layout::ScrollOffsets& offsets,
                                              const layout::StickyShifts* sticky = nullptr);

}  // namespace page
