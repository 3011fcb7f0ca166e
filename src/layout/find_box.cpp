// Finding the box of a node for the inspector and the node hit test, with
// the fixed-position and scroll-container bookkeeping of the walk.
#include <algorithm>
#include <vector>

#include "layout/layout.h"
#include "layout/used_edges.h"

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

namespace {

constexpr uint8_t kPositionStatic = 0, kPositionAbsolute = 2, kPositionSticky = 4;

// The boxes from the root down to the first box of `node` that is not
// anonymous nor generated, in find_box_for_node's order; empty without one.
std::vector<const LayoutBox*> path_to_box(const LayoutBox& root, NodeId node) {
  std::vector<std::pair<const LayoutBox*, size_t>> stack{{&root, 0}};
  std::vector<const LayoutBox*> path;
  while (!stack.empty()) {
    auto [box, depth] = stack.back();
    stack.pop_back();
    path.resize(depth);
    path.push_back(box);
    if (box->node == node && !box->generated && !box->anonymous) return path;
    if (box->inline_layout) {
      const auto& items = box->inline_layout->items;
      for (size_t i = items.size(); i-- > 0;) {
        if (const auto* atomic = std::get_if<AtomicItem>(&items[i]); atomic && atomic->box)
          stack.push_back({atomic->box.get(), depth + 1});
      }
    }
    for (size_t i = box->children.size(); i-- > 0;) stack.push_back({&box->children[i], depth + 1});
  }
  return {};
}

struct Block {
  float x = 0, y = 0, w = 0, h = 0;
};

// The block the last box of `path` is sized and placed against; for a
// sticky box the scrollport it sticks in, whose size its percentages take.
Block containing_block(const std::vector<const LayoutBox*>& path, float viewport_width, float viewport_height) {
  const css::ComputedStyle& s = *path.back()->style;
  bool out_of_flow = s.position == kPositionAbsolute || s.position == kPositionFixed;
  for (size_t i = path.size() - 1; i-- > 0;) {
    const LayoutBox& a = *path[i];
    if (!a.style) continue;
    const Sides& e = a.border;
    if (s.position == kPositionSticky) {
      if (!scroll_container(*a.style)) continue;
      return {a.rect.x + e[3], a.rect.y + e[0], std::max(a.rect.w - e[1] - e[3], 0.0f),
              std::max(a.rect.h - e[0] - e[2], 0.0f)};
    }
    if (!out_of_flow) {
      const Sides& p = a.padding;
      return {a.rect.x + e[3] + p[3], a.rect.y + e[0] + p[0], std::max(a.rect.w - e[1] - e[3] - p[1] - p[3], 0.0f),
              std::max(a.rect.h - e[0] - e[2] - p[0] - p[2], 0.0f)};
    }
    bool holds = contains_fixed(*a.style) || (s.position == kPositionAbsolute && a.style->position != kPositionStatic);
    if (holds) {
      return {a.rect.x + e[3], a.rect.y + e[0], std::max(a.rect.w - e[1] - e[3], 0.0f),
              std::max(a.rect.h - e[0] - e[2], 0.0f)};
    }
  }
  return {0, 0, viewport_width, viewport_height};
}

}  // namespace

std::optional<UsedEdges> used_edges(const LayoutBox& root, NodeId node, float viewport_width, float viewport_height) {
  std::vector<const LayoutBox*> path = path_to_box(root, node);
  if (path.empty() || !path.back()->style) return std::nullopt;
  const LayoutBox& box = *path.back();
  Block cb = containing_block(path, viewport_width, viewport_height);
  UsedEdges out{box.margin, box.padding, {}, cb.w, cb.h};
  // Margins do not apply to table cells, rows and row groups.
  if (box.kind == BoxKind::Cell || box.kind == BoxKind::Row || box.kind == BoxKind::RowGroup) out.margin = {};
  const Sides& m = box.margin;
  out.inset = {box.rect.y - m[0] - cb.y, cb.x + cb.w - (box.rect.x + box.rect.w + m[1]),
               cb.y + cb.h - (box.rect.y + box.rect.h + m[2]), box.rect.x - m[3] - cb.x};
  return out;
}

}  // namespace layout
