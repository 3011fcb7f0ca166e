// Checks the tree invariants of a document after a fuzzed parse: links agree
// in both directions, shadow roots have no parent, and no walk can loop.
#pragma once

#include <cstdlib>
#include <vector>

#include "dom/dom.h"

inline void check_tree(const dom::Document& d) {
  const size_t n = d.nodes.size();
  if (n == 0 || d.nodes[0].parent) std::abort();
  for (dom::NodeId id = 0; id < n; ++id) {
    const dom::Node& node = d.nodes[id];
    if (node.first_child.has_value() != node.last_child.has_value()) std::abort();
    if (node.data.shadow_root() && (node.parent || node.prev_sibling || node.next_sibling)) std::abort();
    std::optional<dom::NodeId> prev;
    size_t count = 0;
    for (auto c = node.first_child; c; c = d.nodes[*c].next_sibling) {
      if (*c >= n || d.nodes[*c].parent != id || d.nodes[*c].prev_sibling != prev || ++count > n) std::abort();
      prev = c;
    }
    if (prev != node.last_child) std::abort();
    // Climbing parents (and hosts) from any node ends within n steps.
    size_t steps = 0;
    for (std::optional<dom::NodeId> at = id; at; ++steps) {
      if (steps > n) std::abort();
      const dom::Node& a = d.nodes[*at];
      if (a.parent)
        at = a.parent;
      else if (const dom::ShadowRootData* sr = a.data.shadow_root())
        at = sr->host;
      else
        at.reset();
    }
  }
  for (const auto& [host, root] : d.shadow_roots) {
    if (root >= n) std::abort();
    const dom::ShadowRootData* sr = d.nodes[root].data.shadow_root();
    if (!sr || sr->host != host) std::abort();
  }
  size_t visited = 0;
  dom::ShadowIncludingDescendants walk(d, 0);
  while (walk.next())
    if (++visited > n) std::abort();
}
