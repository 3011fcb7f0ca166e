// The check the tree fuzzers end each run with: every link of the arena
// agrees with its counterpart and no walk along parents or siblings loops.
#pragma once

#include <optional>

#include "dom/dom.h"

inline bool tree_is_sound(const dom::Document& doc) {
  const size_t n = doc.nodes.size();
  for (dom::NodeId id = 0; id < n; ++id) {
    const dom::Node& node = doc.node(id);
    size_t steps = 0;
    for (auto at = node.parent; at; at = doc.node(*at).parent) {
      if (++steps > n) return false;
    }
    std::optional<dom::NodeId> prev;
    size_t kids = 0;
    for (auto c = node.first_child; c; c = doc.node(*c).next_sibling) {
      if (++kids > n || doc.node(*c).parent != id || doc.node(*c).prev_sibling != prev) return false;
      prev = c;
    }
    if (node.last_child != prev) return false;
  }
  return true;
}
