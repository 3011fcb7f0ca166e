// Finding the box of a node for the inspector, the node hit test and
// script reads (through an index of the tree), with the fixed-position and
// scroll-container bookkeeping of the walk.
#include <algorithm>
#include <vector>

#include "layout/box_index.h"
#include "layout/layout.h"
#include "layout/scrollport.h"
#include "layout/used_edges.h"

namespace layout {

namespace {

constexpr uint8_t kPositionStatic = 0, kPositionAbsolute = 2, kPositionFixed = 3, kPositionSticky = 4;

// Marks a box met in the walk as fixed when it is one that no box around
// it contains.
void enter(FoundBox& at) {
  const LayoutBox& box = *at.box;
  // A fixed box lies in viewport coordinates unless a box around it
  // contains fixed boxes, with which it then scrolls.
  if (box.style && box.style->position == kPositionFixed && !at.fixed_contained) at.in_fixed = true;
}

// What the walk carries from a box to the boxes inside it.
FoundBox inside(const FoundBox& at, const LayoutBox& child, const ScrollOffsets& scroll_offsets) {
  const LayoutBox& box = *at.box;
  // What lies below a scrolled container moves by its offset; the
  // container itself does not, nor a fieldset's legend.
  std::pair<float, float> offset = at.scroll_offset;
  bool contained = at.fixed_contained || (box.style && contains_fixed(*box.style));
  if (box.style && scroll_container(*box.style) && !scroll_offsets.empty() && box.node && scrolls_with_parent(child)) {
    if (auto it = scroll_offsets.find(*box.node); it != scroll_offsets.end()) {
      offset.first += it->second.first;
      offset.second += it->second.second;
    }
  }
  return {&child, at.in_fixed, offset, contained};
}

// Calls fn on the boxes inside `box` in the reverse of the walk's order, for
// a stack: children pop first to last, then the atomic inline boxes of the
// lines.
template <typename Fn>
void push_inside(const LayoutBox& box, Fn fn) {
  if (box.inline_layout) {
    const auto& items = box.inline_layout->items;
    for (size_t i = items.size(); i-- > 0;) {
      if (const auto* atomic = std::get_if<AtomicItem>(&items[i]); atomic && atomic->box) fn(*atomic->box);
    }
  }
  for (size_t i = box.children.size(); i-- > 0;) fn(box.children[i]);
}

bool own_box(const LayoutBox& box, NodeId node) { return box.node == node && !box.generated && !box.anonymous; }

}  // namespace

void walk_boxes(const LayoutBox& root, const ScrollOffsets& scroll_offsets,
                const std::function<bool(const FoundBox&)>& visit) {
  std::vector<FoundBox> stack{{&root, false, {0, 0}}};
  while (!stack.empty()) {
    FoundBox at = stack.back();
    stack.pop_back();
    enter(at);
    if (visit(at)) return;
    push_inside(*at.box, [&](const LayoutBox& c) { stack.push_back(inside(at, c, scroll_offsets)); });
  }
}

std::optional<FoundBox> find_box_for_node(const LayoutBox& root, NodeId node, const ScrollOffsets& scroll_offsets) {
  std::optional<FoundBox> found;
  walk_boxes(root, scroll_offsets, [&](const FoundBox& at) {
    if (!own_box(*at.box, node)) return false;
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
    if (own_box(*box, node)) return path;
    push_inside(*box, [&, depth = depth](const LayoutBox& c) { stack.push_back({&c, depth + 1}); });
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

namespace {

std::optional<UsedEdges> edges_on_path(const std::vector<const LayoutBox*>& path, float viewport_width,
                                       float viewport_height) {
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

}  // namespace

std::optional<UsedEdges> used_edges(const LayoutBox& root, NodeId node, float viewport_width, float viewport_height) {
  return edges_on_path(path_to_box(root, node), viewport_width, viewport_height);
}

std::optional<UsedEdges> used_edges(const BoxIndex& index, NodeId node, float viewport_width, float viewport_height) {
  return edges_on_path(index.path(node), viewport_width, viewport_height);
}

BoxIndex::BoxIndex(const LayoutBox& root) {
  std::vector<std::pair<const LayoutBox*, uint32_t>> stack{{&root, kNone}};
  while (!stack.empty()) {
    auto [box, parent] = stack.back();
    stack.pop_back();
    const auto at = uint32_t(boxes_.size());
    boxes_.push_back({box, parent});
    if (box->node && !box->generated && !box->anonymous) {
      if (*box->node >= by_node_.size()) by_node_.resize(size_t(*box->node) + 1, kNone);
      // The first box of a node in the walk's order is its own.
      if (by_node_[*box->node] == kNone) by_node_[*box->node] = at;
    }
    push_inside(*box, [&, at = at](const LayoutBox& c) { stack.push_back({&c, at}); });
  }
}

const LayoutBox* BoxIndex::box(NodeId node) const {
  if (node >= by_node_.size() || by_node_[node] == kNone) return nullptr;
  return boxes_[by_node_[node]].box;
}

std::vector<const LayoutBox*> BoxIndex::path(NodeId node) const {
  std::vector<const LayoutBox*> out;
  if (node >= by_node_.size()) return out;
  for (uint32_t at = by_node_[node]; at != kNone; at = boxes_[at].parent) out.push_back(boxes_[at].box);
  std::reverse(out.begin(), out.end());
  return out;
}

std::optional<FoundBox> BoxIndex::find(NodeId node, const ScrollOffsets& scroll_offsets) const {
  std::vector<const LayoutBox*> down = path(node);
  if (down.empty()) return std::nullopt;
  // The walk's bookkeeping, replayed down the boxes around it alone.
  FoundBox at{down.front(), false, {0, 0}};
  enter(at);
  for (size_t i = 1; i < down.size(); ++i) {
    at = inside(at, *down[i], scroll_offsets);
    enter(at);
  }
  return at;
}

}  // namespace layout
