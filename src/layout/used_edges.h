// The used edges of an element's own box and the block it is placed
// against, as scripts read them through getComputedStyle.
#pragma once

#include <optional>

#include "layout/layout.h"

namespace layout {

// A box's margins and paddings as laid out, the width and height of its
// containing block (the content box of the box around it; for an
// absolutely or fixed-positioned box the padding box of the box that holds
// it, or the viewport; for a sticky box the scrollport it sticks in), and
// how far its margin box lies inside each edge of that block.
struct UsedEdges {
  Sides margin{}, padding{}, inset{};
  float cb_width = 0, cb_height = 0;
};
// Those of the first box of `node` that is neither anonymous nor generated;
// none for a node without a box of its own.
std::optional<UsedEdges> used_edges(const LayoutBox& root, NodeId node, float viewport_width, float viewport_height);
// The same, found through an index of the tree's boxes.
class BoxIndex;
std::optional<UsedEdges> used_edges(const BoxIndex& index, NodeId node, float viewport_width, float viewport_height);

}  // namespace layout
