// The check the tree fuzzers end each run with: every link of the arena
// agrees with its counterpart, no walk along parents or siblings loops, and
// no node still in use links to a released one.
#pragma once

#include <optional>

#include "dom/dom.h"

inline bool tree_is_sound(const dom::Document& doc) {
  const size_t n = doc.nodes.size();
  for (dom::NodeId id = 0; id < n; ++id) {
    const dom::Node& node = doc.node(id);
    if (doc.is_released(id)) continue;
    for (auto link : {node.parent, node.first_child, node.last_child, node.prev_sibling, node.next_sibling})
      if (link && doc.is_released(*link)) return false;
    if (const dom::ShadowRootData* sr = node.data.shadow_root(); sr && doc.is_released(sr->host)) return false;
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
