// Vertical alignment of the inline boxes of one line that align by their
// own content or to what holds them.
#include "layout/inline_align.h"

#include <algorithm>

namespace layout {

namespace {

bool to_edge(LineAlign how) { return how == LineAlign::kTop || how == LineAlign::kBottom; }

// How far a box that aligns with its parent moves down from the parent's
// baseline, by its extent and the figure its alignment was given.
float shift_in_parent(const LineAlignBox& b) {
  switch (b.how) {
    case LineAlign::kMiddle: return (b.ascent - b.descent) / 2 - b.shift;
    case LineAlign::kTextTop: return b.ascent - b.shift;
    case LineAlign::kTextBottom: return b.shift - b.descent;
    default: return b.shift;
  }
}

// Makes the box `owner` as tall as the boxes aligned to its edges
// (`children`, which have their extents) and stands each at its top or
// bottom: its shift is then from the owner's baseline.
void fit_edge_aligned(std::span<LineAlignBox> boxes, LineAlignBox& owner,
                      std::span<const std::pair<int32_t, int32_t>> children) {
  float height = owner.ascent + owner.descent;
  for (LineAlign how : {LineAlign::kBottom, LineAlign::kTop}) {
    for (const auto& [o, c] : children) {
      const LineAlignBox& b = boxes[size_t(c)];
      float h = b.ascent + b.descent;
      if (b.how != how || h <= height) continue;
      (how == LineAlign::kBottom ? owner.ascent : owner.descent) += h - height;
      height = h;
    }
  }
  for (const auto& [o, c] : children) {
    LineAlignBox& b = boxes[size_t(c)];
    b.shift = b.how == LineAlign::kTop ? b.ascent - owner.ascent : owner.descent - b.descent;
  }
}

}  // namespace

void align_line_boxes(std::span<LineAlignBox> boxes, std::vector<std::pair<int32_t, int32_t>>& order) {
  // Each box aligned to an edge, with the box whose edges it aligns to:
  // the nearest one around it aligned to an edge, else the root. Owners
  // come last first, their boxes in the line's order.
  order.clear();
  for (size_t i = 1; i < boxes.size(); ++i) {
    if (!to_edge(boxes[i].how)) continue;
    int32_t owner = boxes[i].parent;
    while (owner > 0 && !to_edge(boxes[size_t(owner)].how)) owner = boxes[size_t(owner)].parent;
    order.emplace_back(std::max(owner, 0), int32_t(i));
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  // A box lies after the boxes around it: going backwards, each box has
  // taken in what lies in it before it aligns in its parent.
  size_t next = 0;
  for (size_t i = boxes.size(); i-- > 0;) {
    LineAlignBox& b = boxes[i];
    size_t end = next;
    while (end < order.size() && order[end].first == int32_t(i)) ++end;
    if (end > next) fit_edge_aligned(boxes, b, std::span(order).subspan(next, end - next));
    next = end;
    if (i == 0 || to_edge(b.how)) continue;
    b.shift = shift_in_parent(b);
    LineAlignBox& parent = boxes[size_t(b.parent)];
    parent.ascent = std::max(parent.ascent, b.ascent - b.shift);
    parent.descent = std::max(parent.descent, b.descent + b.shift);
  }
  // Shifts from the parents' baselines become shifts from the root's.
  if (!boxes.empty()) boxes[0].shift = 0;
  for (size_t i = 1; i < boxes.size(); ++i) boxes[i].shift += boxes[size_t(boxes[i].parent)].shift;
}

}  // namespace layout
