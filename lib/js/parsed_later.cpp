#include "js/parsed_later.h"

#include <algorithm>

namespace js {

using dom::NodeId;

void ParsedLater::hold_after(dom::Document& doc, NodeId last) {
  held_.clear();
  next_ = 0;
  for (auto n = doc.node(0).first_child; n; n = doc.next_outside_templates(*n, 0)) {
    if (*n > last) held_.push_back({*n, *doc.node(*n).parent, doc.node(*n).next_sibling});
  }
  if (held_.empty()) return;
  // Last first, so that each unlinked node's parent is still where it was.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    doc.changes.note(dom::ChangeLog::Kind::Children, it->parent);
    doc.changes.note_removed(it->node, doc.node(it->node).next_sibling);
    doc.detach(it->node);
  }
  std::sort(held_.begin(), held_.end(), [](const Held& a, const Held& b) { return a.node < b.node; });
}

std::optional<NodeId> ParsedLater::peek(const dom::Document& doc, NodeId last) {
  for (; next_ != held_.size() && held_[next_].node <= last; ++next_) {
    const Held& h = held_[next_];
    // A script that reached the node through one already back and linked
    // it somewhere has it where it put it; and a node never goes below
    // itself, however the tree came to be.
    if (!doc.node(h.node).parent && !doc.composed_inclusive_ancestor(h.node, h.parent)) return h.node;
  }
  return std::nullopt;
}

std::optional<NodeId> ParsedLater::put_back_next(dom::Document& doc, NodeId last) {
  if (peek(doc, last)) {
    const Held& h = held_[next_++];
    dom::NodeLink before = h.next && doc.node(*h.next).parent == h.parent ? h.next : dom::NodeLink();
    doc.insert_before(h.parent, h.node, before);
    doc.changes.note(dom::ChangeLog::Kind::Children, h.parent);
    return h.node;
  }
  return std::nullopt;
}

bool ParsedLater::holds(NodeId node) const {
  auto it = std::lower_bound(held_.begin() + ptrdiff_t(next_), held_.end(), node,
                             [](const Held& h, NodeId n) { return h.node < n; });
  return it != held_.end() && it->node == node;
}

void ParsedLater::move_held(NodeId from, NodeId to, NodeId until) {
  for (size_t i = next_; i < held_.size() && held_[i].node < until; ++i) {
    if (held_[i].parent != from) continue;
    held_[i].parent = to;
    held_[i].next = dom::NodeLink();
  }
}

NodeId last_of_subtree(const dom::Document& doc, NodeId id) {
  while (const dom::NodeLink child = doc.node(id).last_child) id = *child;
  return id;
}

}  // namespace js
