// The boxes of a laid-out tree by node, found in one walk, so that many
// reads of single elements' boxes do not each walk the whole tree.
#pragma once

#include <optional>
#include <vector>

#include "layout/layout.h"

namespace layout {

class BoxIndex {
 public:
  // Walks the tree in find_box_for_node's order. The boxes must stay where
  // they are (no box built again or dropped) while the index is in use.
  explicit BoxIndex(const LayoutBox& root);

  // The first box of `node` that is neither anonymous nor generated, as
  // find_box_for_node finds it; null for a node without one.
  const LayoutBox* box(NodeId node) const;
  // The boxes from the root down to that box; empty without one.
  std::vector<const LayoutBox*> path(NodeId node) const;
  // find_box_for_node's answer, in the time of the box's depth.
  std::optional<FoundBox> find(NodeId node, const ScrollOffsets& scroll_offsets) const;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    const LayoutBox* box;
    uint32_t parent;  // the entry of the box that holds it; kNone for the root
  };
  std::vector<Entry> boxes_;
  std::vector<uint32_t> by_node_;  // the entry of each node's box, or kNone
};

}  // namespace layout
