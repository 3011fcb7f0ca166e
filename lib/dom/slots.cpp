// Slot assignment read for many nodes at once (see slots.h).
#include "dom/slots.h"

namespace dom {

// The walk over the shadow tree runs only when try_emplace adds the entry, so a root without slots
// is also read once. Adding other roots later doesn't move an entry, so returned references stay
// good.
SlotAssignment::Tree& SlotAssignment::tree_of(NodeId root) {
  auto [it, made] = trees_.try_emplace(root);
  if (!made) return it->second;
  // The same walk Document::assigned_slot makes, the first slot of a name
  // kept.
  for (auto at = doc_->node(root).first_child; at; at = doc_->next_in_tree_order(*at, root)) {
    const ElementData* e = doc_->node(*at).data.element();
    // A slot without a name attribute is filed under the empty string. try_emplace leaves an
    // existing entry alone, which is how the first slot in tree order wins.
    if (e && e->name == "slot") it->second.first.try_emplace(std::string(e->get_attribute("name").value_or("")), *at);
  }
  return it->second;
}

std::optional<NodeId> SlotAssignment::slot_of(NodeId id) {
  auto request = doc_->slot_request(id);
  if (!request) return std::nullopt;
  const Tree& tree = tree_of(request->root);
  auto found = tree.first.find(std::string(request->name));
  if (found == tree.first.end()) return std::nullopt;
  return found->second;
}

const std::vector<NodeId>& SlotAssignment::assigned_to(NodeId slot) {
  if (!doc_->node(slot).data.is_element_named("slot")) return none_;
  NodeId top = slot;
  while (doc_->node(top).parent) top = *doc_->node(top).parent;
  const ShadowRootData* sr = doc_->node(top).data.shadow_root();
  if (!sr) return none_;
  Tree& tree = tree_of(top);
  if (!tree.assigned_read) {
    // One pass over the host's children fills the lists of all slots, in child order.
    tree.assigned_read = true;
    for (auto c = doc_->node(sr->host).first_child; c; c = doc_->node(*c).next_sibling) {
      if (std::optional<NodeId> to = slot_of(*c)) tree.assigned[*to].push_back(*c);
    }
  }
  auto found = tree.assigned.find(slot);
  // Slots that take nothing share none_, so a reference can be returned.
  return found == tree.assigned.end() ? none_ : found->second;
}

}  // namespace dom
