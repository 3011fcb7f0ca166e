// The chains of :hover and :active, and the changes a pointer move notes.
#include "css/pointer_state.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "css/tokenizer.h"

namespace css {

namespace {

using dom::NodeId;

bool labelable(const dom::ElementData& e) {
  const std::string_view n = e.name;
  if (n == "input") {
    auto type = e.get_attribute("type");
    return !type || ascii_lower(*type) != "hidden";
  }
  return n == "button" || n == "meter" || n == "output" || n == "progress" || n == "select" || n == "textarea";
}

// The node's parent in the flat tree: the slot it is assigned to when its
// parent hosts a shadow tree (none when it is assigned to no slot), the
// host for the top of a shadow tree, else its parent.
std::optional<NodeId> flat_parent(const dom::Document& doc, NodeId node) {
  std::optional<NodeId> parent = doc.node(node).parent;
  if (!parent) {
    const dom::ShadowRootData* root = doc.node(node).data.shadow_root();
    return root ? std::optional<NodeId>(root->host) : std::nullopt;
  }
  if (doc.shadow_roots.contains(*parent)) return doc.assigned_slot(node);
  if (const dom::ShadowRootData* root = doc.node(*parent).data.shadow_root()) return root->host;
  return parent;
}

}  // namespace

std::optional<NodeId> labeled_control(const dom::Document& doc, NodeId label) {
  const dom::ElementData* e = doc.element(label);
  if (!e) return std::nullopt;
  if (auto id = e->get_attribute("for")) {
    auto target = doc.get_element_by_id(*id);
    const dom::ElementData* t = target ? doc.element(*target) : nullptr;
    return t && labelable(*t) ? target : std::nullopt;
  }
  for (auto d = doc.next_in_tree_order(label, label); d; d = doc.next_in_tree_order(*d, label)) {
    const dom::ElementData* f = doc.element(*d);
    if (f && labelable(*f)) return d;
  }
  return std::nullopt;
}

std::vector<NodeId> pointer_chain(const dom::Document& doc, std::optional<NodeId> node) {
  std::vector<NodeId> chain;
  if (!node || *node >= doc.nodes.size() || !doc.is_connected(*node)) return chain;
  for (std::optional<NodeId> at = node; at && *at != 0; at = flat_parent(doc, *at)) {
    const dom::ElementData* e = doc.element(*at);
    if (!e) continue;
    chain.push_back(*at);
    if (e->name == "label") {
      if (auto control = labeled_control(doc, *at)) chain.push_back(*control);
    }
  }
  std::sort(chain.begin(), chain.end());
  chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
  return chain;
}

bool set_pointer_state(dom::Document& doc, PointerState state, std::optional<NodeId> node) {
  std::vector<NodeId> chain = pointer_chain(doc, node);
  std::vector<NodeId>& kept = state == PointerState::Hover ? doc.hover_chain : doc.active_chain;
  if (chain == kept) return false;
  std::vector<NodeId> moved;
  std::set_symmetric_difference(kept.begin(), kept.end(), chain.begin(), chain.end(), std::back_inserter(moved));
  kept = std::move(chain);
  for (NodeId n : moved) doc.changes.note(dom::ChangeLog::Kind::Pointer, n);
  return true;
}

}  // namespace css
