// The elements sharing an id, kept in tree order (see shared_ids.h).
#include "js/shared_ids.h"

#include <algorithm>

namespace js {

using dom::NodeId;

namespace {

// The node and its ancestors, the node first.
void climb(const dom::Document& doc, NodeId n, std::vector<NodeId>& out) {
  out.clear();
  for (std::optional<NodeId> at = n; at; at = doc.node(*at).parent) out.push_back(*at);
}

// Whether sibling `x` comes before sibling `y`: the walk goes both ways from
// `x` at once, so it costs about twice the distance to `y` or to the end of
// the list on the other side, whichever is nearer.
bool sibling_before(const dom::Document& doc, NodeId x, NodeId y) {
  std::optional<NodeId> ahead = doc.node(x).next_sibling, behind = doc.node(x).prev_sibling;
  while (true) {
    if (!ahead) return false;
    if (*ahead == y) return true;
    if (!behind) return true;
    if (*behind == y) return false;
    ahead = doc.node(*ahead).next_sibling;
    behind = doc.node(*behind).prev_sibling;
  }
}

// Whether a walk from the document node visits `n`: its ancestors reach
// the document node through parents, none of them a template element.
bool visited_from_document(const dom::Document& doc, NodeId n) {
  for (auto at = doc.node(n).parent; at; at = doc.node(*at).parent) {
    if (*at == 0) return true;
    if (doc.node(*at).data.is_element_named("template")) return false;
  }
  return false;
}

uint64_t version_of(const dom::Document& doc) { return std::max(doc.tree_version(), doc.element_tree_version()); }

}  // namespace

bool TreeOrder::operator()(NodeId a, NodeId b) const {
  if (a == b) return false;
  thread_local std::vector<NodeId> up_a, up_b;
  climb(*doc, a, up_a);
  climb(*doc, b, up_b);
  // From the top down, the first place the two chains part.
  size_t i = up_a.size(), j = up_b.size();
  while (i > 0 && j > 0 && up_a[i - 1] == up_b[j - 1]) --i, --j;
  if (i == 0) return true;   // `a` is an ancestor of `b`
  if (j == 0) return false;  // and the other way round
  return sibling_before(*doc, up_a[i - 1], up_b[j - 1]);
}

SharedIdOrder::SharedIdOrder(const dom::Document& doc, std::string id, uint64_t attr_generation)
    : doc_(&doc), id_(std::move(id)), attr_generation_(attr_generation), order_(TreeOrder{&doc}) {
  read_tree();
}

const SharedIdOrder::Order& SharedIdOrder::elements(uint64_t attr_generation) {
  if (attr_generation != attr_generation_) {
    attr_generation_ = attr_generation;
    read_tree();
  } else {
    catch_up();
  }
  return order_;
}

void SharedIdOrder::write_ends(NodeId node, std::string_view name, uint64_t attr_generation) {
  if (!following_write_) return;
  following_write_ = false;
  attr_generation_ = attr_generation;
  if (name != "id") return;
  // Many writes between two lookups cost a read of the tree at most.
  if (renamed_.size() > doc_->nodes.size() / 4 + 64) {
    attr_generation_ = attr_generation - 1;
    renamed_.clear();
    return;
  }
  renamed_.push_back(node);
}

// Walks the tree from the document node, outside templates, for the
// elements with the id; they come in tree order, each after the last.
void SharedIdOrder::read_tree() {
  doc_->follow_element_links();
  order_.clear();
  where_.clear();
  renamed_.clear();
  for (auto n = doc_->node(0).first_child; n; n = doc_->next_outside_templates(*n, 0)) {
    const dom::ElementData* e = doc_->element(*n);
    if (e && e->id && *e->id == id_) where_.emplace(*n, order_.emplace_hint(order_.end(), *n));
  }
  version_ = version_of(*doc_);
}

void SharedIdOrder::take_out(NodeId n) {
  auto at = where_.find(n);
  if (at == where_.end()) return;
  order_.erase(at->second);
  where_.erase(at);
}

// Puts an element back in its place, looked for first at the ends (appends
// and prepends are the common changes), else by comparing tree positions.
void SharedIdOrder::put_back_if_visited(NodeId n) {
  if (where_.contains(n) || doc_->is_released(n)) return;
  const dom::ElementData* e = doc_->element(n);
  if (!e || !e->id || *e->id != id_ || !visited_from_document(*doc_, n)) return;
  const TreeOrder before{doc_};
  Order::iterator at;
  if (order_.empty() || before(*order_.rbegin(), n))
    at = order_.emplace_hint(order_.end(), n);
  else if (before(n, *order_.begin()))
    at = order_.emplace_hint(order_.begin(), n);
  else
    at = order_.insert(n).first;
  where_.emplace(n, at);
}

// Takes out every element of the subtrees of the logged elements and of
// the renamed ones, then puts back those with the id a walk visits (or,
// when they are many, reads the tree again). A subtree met before in the
// same catch-up is passed over: its nodes were all read.
void SharedIdOrder::catch_up() {
  const uint64_t now = version_of(*doc_);
  if (now == version_ && renamed_.empty()) return;
  const auto logged = doc_->elements_linked_since(version_);
  if (!logged) {
    read_tree();
    return;
  }
  if (met_.size() < doc_->nodes.size()) met_.resize(doc_->nodes.size(), 0);
  if (++catch_ups_ == 0) {
    std::fill(met_.begin(), met_.end(), 0);
    catch_ups_ = 1;
  }
  std::vector<NodeId> back;
  auto read_subtree = [&](NodeId root) {
    take_out(root);
    if (doc_->is_released(root)) return;
    for (std::optional<NodeId> n = root; n;) {
      if (met_[*n] == catch_ups_) {
        // Read before, with everything below it: on to what follows it.
        n = *n == root ? std::nullopt : doc_->next_after_subtree(*n, root);
        continue;
      }
      met_[*n] = catch_ups_;
      take_out(*n);
      const dom::ElementData* e = doc_->element(*n);
      if (e && e->id && *e->id == id_) back.push_back(*n);
      n = doc_->next_in_tree_order(*n, root);
    }
  };
  for (NodeId n : *logged) read_subtree(n);
  for (NodeId n : renamed_) {
    take_out(n);
    back.push_back(n);
  }
  renamed_.clear();
  // Many to put back (new markup, a large subtree moved) cost less read
  // again in one walk than placed one by one.
  if (back.size() > order_.size() / 8 + 64) {
    read_tree();
    return;
  }
  for (NodeId n : back) put_back_if_visited(n);
  version_ = now;
}

}  // namespace js
