// Slot assignment read for many nodes at once. Document::assigned_slot and
// assigned_nodes work it out from the tree on every call, reading the whole
// shadow tree for each node; a caller that asks for every child of a host,
// or for every slot of a shadow tree, reads each shadow tree once through
// this instead and gets the same answers while the tree and its attributes
// stay as they were.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dom/dom.h"

namespace dom {

class SlotAssignment {
 public:
  explicit SlotAssignment(const Document& doc) : doc_(&doc) {}

  // What Document::assigned_slot answers.
  std::optional<NodeId> slot_of(NodeId id);
  // What Document::assigned_nodes answers.
  const std::vector<NodeId>& assigned_to(NodeId slot);

 private:
  // A shadow tree's slots: the first of each name in tree order, and, once
  // asked for, the host's children each slot takes.
  struct Tree {
    std::unordered_map<std::string, NodeId> first;
    bool assigned_read = false;
    std::unordered_map<NodeId, std::vector<NodeId>> assigned;
  };
  Tree& tree_of(NodeId root);

  const Document* doc_;
  std::unordered_map<NodeId, Tree> trees_;
  const std::vector<NodeId> none_;
};

}  // namespace dom
