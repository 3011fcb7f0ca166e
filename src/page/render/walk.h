// Walking a box tree: each box's children, then the atomic inline boxes of its lines.
#pragma once

#include <vector>

#include "layout/layout.h"

namespace render {

// Calls f(child) for every child box, then for every atomic inline box of the
// box's lines, in order. Lines whose layout counted no atomic box are not read.
template <class Box, class F>
void for_each_child(Box& box, F&& f) {
  for (auto& c : box.children) f(c);
  if (box.inline_layout && box.line_atomics != 0) {
    for (auto& item : box.inline_layout->items) {
      if (auto* a = std::get_if<layout::AtomicItem>(&item)) f(*a->box);
    }
  }
}

// Visits every box of the tree before its descendants, with an explicit stack.
// Siblings come out last first; callers that care about order use a pre-order
// walk of their own.
template <class Box, class F>
void for_each_box(Box& root, F&& f) {
  std::vector<Box*> stack{&root};
  while (!stack.empty()) {
    Box* b = stack.back();
    stack.pop_back();
    f(*b);
    for_each_child(*b, [&](Box& c) { stack.push_back(&c); });
  }
}

// Pre-order in document order: a box, then its children's subtrees, then the
// subtrees of its atomic inline boxes.
template <class Box, class F>
void for_each_box_in_order(Box& root, F&& f) {
  std::vector<Box*> stack{&root};
  std::vector<Box*> kids;
  while (!stack.empty()) {
    Box* b = stack.back();
    stack.pop_back();
    f(*b);
    kids.clear();
    for_each_child(*b, [&](Box& c) { kids.push_back(&c); });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace render
