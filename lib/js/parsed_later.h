// The nodes the parser made after a script that runs while the page loads:
// held out of the document while the script runs, so that it sees only the
// markup before it, and put back afterwards where the parser puts nodes.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "dom/dom.h"

namespace js {

class ParsedLater {
 public:
  // Unlinks every node of the document's tree made after `last` (the arena
  // gives the parser's order), each from its own parent, leaving template
  // contents and shadow trees with their elements.
  void hold_after(dom::Document& doc, dom::NodeId last);
  // Links back the next held node made up to `last` and answers it, or
  // none once every such node is back. It goes last into the parent the
  // parser gave it, wherever that parent is now, or before the sibling that
  // followed it when that one is still a child there (the parser put it
  // in front of a node made earlier).
  std::optional<dom::NodeId> put_back_next(dom::Document& doc, dom::NodeId last);
  // The node put_back_next would link back next, if any (passing over
  // those a script already linked somewhere, which stay there).
  std::optional<dom::NodeId> peek(const dom::Document& doc, dom::NodeId last);
  bool empty() const { return next_ == held_.size(); }
  // Whether `node` is held, not yet back.
  bool holds(dom::NodeId node) const;
  // The held nodes that go back into `from` and were made before `until`
  // go last into `to` instead: where a parser that went on into `to` before
  // reading them puts them.
  void move_held(dom::NodeId from, dom::NodeId to, dom::NodeId until);
  // The nodes still held, and the parents and siblings they go back to:
  // all must outlive the scripts that run meanwhile.
  template <typename Visit>
  void for_each_held(Visit visit) const {
    for (size_t i = next_; i < held_.size(); ++i) {
      visit(held_[i].node);
      visit(held_[i].parent);
      if (held_[i].next) visit(*held_[i].next);
    }
  }

 private:
  struct Held {
    dom::NodeId node;
    dom::NodeId parent;
    dom::NodeLink next;
  };
  std::vector<Held> held_;  // in arena order
  size_t next_ = 0;
};

// The last node of `id`'s subtree in tree order: where the parser stands
// once it has read the element's end tag.
dom::NodeId last_of_subtree(const dom::Document& doc, dom::NodeId id);

}  // namespace js
