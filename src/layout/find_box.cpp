// Finding the box of a node for the inspector and the node hit test, with
// the fixed-position and scroll-container bookkeeping of the walk.
#include <algorithm>
#include <vector>

#include "layout/layout.h"

namespace layout {

namespace {

constexpr uint8_t kPositionFixed = 3;

}  // namespace

void walk_boxes(const LayoutBox& root, const ScrollOffsets& scroll_offsets,
                const std::function<bool(const FoundBox&)>& visit) {
  std::vector<FoundBox> stack{{&root, false, {0, 0}}};
  while (!stack.empty()) {
    FoundBox at = stack.back();
    stack.pop_back();
    const LayoutBox& box = *at.box;
    // A fixed box lies in viewport coordinates unless a box around it
    // contains fixed boxes, with which it then scrolls.
    if (box.style && box.style->position == kPositionFixed && !at.fixed_contained) at.in_fixed = true;
    if (visit(at)) return;
    // What lies below a scrolled container moves by its offset; the
    // container itself does not.
    std::pair<float, float> offset = at.scroll_offset;
    bool contained = at.fixed_contained || (box.style && contains_fixed(*box.style));
    if (box.style && scroll_container(*box.style) && !scroll_offsets.empty() && box.node) {
      if (auto it = scroll_offsets.find(*box.node); it != scroll_offsets.end()) {
        offset.first += it->second.first;
        offset.second += it->second.second;
      }
    }
    // Pushed in reverse so that children pop first to last, then the atomic
    // inline boxes of the lines.
    if (box.inline_layout) {
      const auto& items = box.inline_layout->items;
      for (size_t i = items.size(); i-- > 0;) {
        if (const auto* atomic = std::get_if<AtomicItem>(&items[i]); atomic && atomic->box)
          stack.push_back({atomic->box.get(), at.in_fixed, offset, contained});
      }
    }
    for (size_t i = box.children.size(); i-- > 0;) stack.push_back({&box.children[i], at.in_fixed, offset, contained});
  }
}

std::optional<FoundBox> find_box_for_node(const LayoutBox& root, NodeId node, const ScrollOffsets& scroll_offsets) {
  std::optional<FoundBox> found;
  walk_boxes(root, scroll_offsets, [&](const FoundBox& at) {
    if (at.box->node != node || at.box->generated || at.box->anonymous) return false;
    found = at;
    return true;
  });
  return found;
}

const LayoutBox* first_box_on_path(const LayoutBox& root, NodeId node, std::span<const NodeId> ancestors,
                                   size_t nodes, uint32_t& looked) {
  std::vector<const LayoutBox*> stack;
  stack.reserve(64);
  stack.push_back(&root);
  while (!stack.empty()) {
    const LayoutBox& box = *stack.back();
    stack.pop_back();
    ++looked;
    if (box.node && !box.anonymous && *box.node < nodes) {
      if (*box.node == node) return &box;
      if (std::find(ancestors.begin(), ancestors.end(), *box.node) == ancestors.end()) continue;
    }
    if (box.inline_layout) {
      const auto& items = box.inline_layout->items;
      for (size_t i = items.size(); i-- > 0;) {
        if (const auto* atomic = std::get_if<AtomicItem>(&items[i]); atomic && atomic->box) stack.push_back(atomic->box.get());
      }
    }
    for (size_t i = box.children.size(); i-- > 0;) stack.push_back(&box.children[i]);
  }
  return nullptr;
}

}  // namespace layout
