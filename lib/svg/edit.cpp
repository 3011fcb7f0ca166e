// Edits of a parsed document: an element's start tag given again, a subtree
// put in or taken out, each building only the records it changes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include "svg/css.h"
#include "svg/document.h"

namespace svg {

namespace {

// Edits go no deeper than this below the root, well inside what the
// reader keeps open.
constexpr size_t kMaxEditDepth = 200;

// One counter serves every document in the process, and fetch_add hands out each value once, so
// edits on different threads still get different serials.
std::atomic<uint64_t> next_edit_serial{uint64_t(1) << 62};

// Families may be equal while held in separate strings, so the pointers are compared first and
// then the contents. The floats must match exactly; any difference counts as a change to pass on
// to the children.
bool same_text_style(const TextStyle& a, const TextStyle& b) {
  bool same_family = a.family == b.family || (a.family && b.family && *a.family == *b.family);
  return same_family && a.size == b.size && a.letter_spacing == b.letter_spacing &&
         a.word_spacing == b.word_spacing && a.weight == b.weight && a.italic == b.italic &&
         a.preserve == b.preserve && a.anchor == b.anchor && a.baseline == b.baseline;
}

const std::string* id_of(const Attributes& attrs) { return find_attribute(attrs, "id"); }

// Whether the parsed markup holds one element at its top (xml[1]) and no
// style sheet. Its nodes come in the order of their start tags, each after
// its parent.
bool one_element(const std::vector<XmlNode>& xml) {
  // xml[0] stands for the document itself. The size test comes first because the other two read
  // xml[0].
  if (xml.size() < 2 || xml[0].children.size() != 1 || xml[0].children[0] != 1) return false;
  // An edit goes on using the present `rules_`, so a style element at any depth of the markup
  // would have no effect and is refused.
  return std::none_of(xml.begin() + 1, xml.end(), [](const XmlNode& x) { return x.name == "style"; });
}

// Whether `text` may refer to the id `name` ("#name" in it); none for an
// empty name.
bool names_id(std::string_view text, std::string_view name) {
  // Every string starts with the empty one, so without this test any '#', even that of a colour,
  // would count as a reference.
  if (name.empty()) return false;
  // Only the start of what follows '#' is compared: for the name "ab", both "#ab" and the colour
  // "#abc" answer true. A false hit costs a needless rebuild or a refused edit, while a missed one
  // would leave a stale reference.
  for (size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at + 1))
    if (text.substr(at + 1).starts_with(name)) return true;
  return false;
}

using Boxes = std::optional<std::vector<Box>>;

Boxes boxes(const std::optional<Box>& b) {
  // None means the change may be anywhere, unlike an empty list, which means nothing changed.
  if (!b) return std::nullopt;
  return std::vector<Box>{*b};
}

// Both parts of the drawing, or none when either is not known.
Boxes both(Boxes a, const Boxes& b) {
  // An unknown part makes the sum unknown, whatever the other one holds.
  if (!a || !b) return std::nullopt;
  a->insert(a->end(), b->begin(), b->end());
  return a;
}

bool holds_id(const std::vector<XmlNode>& xml, size_t from) {
  return std::any_of(xml.begin() + std::ptrdiff_t(from), xml.end(),
                     [](const XmlNode& x) { return x.name != "#text" && id_of(x.attributes); });
}

}  // namespace

void Document::touched(NodeId id) {
  // Ancestors move on too, so that something kept for a group is dropped when an element deep
  // inside it changes.
  for (NodeId at = id;; at = nodes_[at].parent) {
    ++nodes_[at].revision;
    if (at == root_ || at == 0) break;
  }
  serial_ = next_edit_serial.fetch_add(1);
  // The kept text describes the document before the edit.
  source_.reset();
}

std::vector<XmlNode> Document::ancestors(NodeId parent) const {
  std::vector<XmlNode> xml(1);
  // Without rules nothing is matched, so the names and attributes need not be copied.
  if (rules_->empty()) return xml;
  std::vector<NodeId> up;
  // Collected from `parent` up to the root, then copied in reverse so that each node comes after
  // its parent. For a parent directly below the root the result is document node, root, parent:
  // three nodes, and an element built below takes index 3.
  for (NodeId at = parent; at != 0; at = at == root_ ? 0 : nodes_[at].parent) up.push_back(at);
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    XmlNode x;
    x.name = nodes_[*it].name;
    x.attributes = nodes_[*it].attributes;
    x.parent = NodeId(xml.size() - 1);
    xml.back().children = {NodeId(xml.size())};
    xml.push_back(std::move(x));
  }
  return xml;
}

bool Document::record_again(NodeId id, XmlNode x, float w, float h) {
  Node& n = nodes_[id];
  std::vector<XmlNode> xml = ancestors(n.parent);
  const NodeId at = NodeId(xml.size());
  // The children's indexes belong to another tree. With none listed, build_nodes reaches only this
  // element, and its real children are put back below.
  x.children.clear();
  x.parent = at - 1;
  xml.back().children = {at};
  xml.push_back(std::move(x));
  std::vector<Node> out(xml.size());
  // Uses the parent's current text style and the current id map, so a parent has to be built
  // before its children and the map brought up to date before references are resolved.
  build_nodes(xml, *rules_, ids_, out, at, w, h, nodes_[n.parent].text_style);
  Node& built = out[at];
  // `n` is still the old record here. The comparison has to come before the moves below, which
  // empty its children and then overwrite it.
  bool inherited = !same_text_style(*built.text_style, *n.text_style) ||
                   child_viewport(built, w, h) != child_viewport(n, n.viewport_w, n.viewport_h);
  built.children = std::move(n.children);
  built.parent = n.parent;
  built.offset = n.offset;
  // The new record starts at revision 0, so counting goes on from the old one; otherwise a value
  // kept for an earlier revision could pass as current.
  built.revision = n.revision + 1;
  n = std::move(built);
  return inherited;
}

void Document::record_below(NodeId id) {
  const Node& n = nodes_[id];
  // Read from the record as already rebuilt, so the children get the new percentage bases.
  auto [w, h] = child_viewport(n, n.viewport_w, n.viewport_h);
  std::vector<NodeId> children = n.children;
  for (NodeId c : children) {
    const Node& child = nodes_[c];
    XmlNode x;
    x.name = child.name;
    x.attributes = child.attributes;
    x.text = child.text;
    // Selectors that look at ancestors may match otherwise below a change.
    if (record_again(c, std::move(x), w, h) || rules_reach_below_) record_below(c);
  }
}

std::optional<NodeId> Document::first_with_id(std::string_view name) const {
  for (std::vector<NodeId> work{root_}; !work.empty();) {
    const NodeId at = work.back();
    const Node& n = nodes_[at];
    work.pop_back();
    if (n.kind == NodeKind::CharData) continue;
    if (const std::string* id = id_of(n.attributes); id && *id == name) return at;
    // Pushed in reverse, so the first child is popped first and the walk follows tree order, which
    // decides between duplicate ids.
    work.insert(work.end(), n.children.rbegin(), n.children.rend());
  }
  return std::nullopt;
}

Document::Boxes Document::ids_moved(NodeId id, const std::string& was, const std::string& now) {
  if (!was.empty()) {
    // Expects the record of `id` to hold its new attributes already, or the search below would
    // find it under its old id again. An entry that points to another element is left alone.
    if (auto at = ids_.find(was); at != ids_.end() && at->second == id) {
      // A later element with the same id is found by it now.
      if (auto other = first_with_id(was)) at->second = *other;
      else ids_.erase(at);
    }
  }
  if (!now.empty()) {
    // If the id is already taken, the first holder in tree order gets the entry, which may be
    // either element.
    if (auto at = ids_.find(now); at == ids_.end()) ids_.emplace(now, id);
    else if (auto first = first_with_id(now)) at->second = *first;
  }
  // References by url() were resolved when their elements were built.
  std::vector<NodeId> refer;
  for (std::vector<NodeId> work{root_}; !work.empty();) {
    const NodeId at = work.back();
    const Node& n = nodes_[at];
    work.pop_back();
    if (n.kind == NodeKind::CharData) continue;
    if (std::any_of(n.attributes.begin(), n.attributes.end(),
                    [&](const auto& a) { return names_id(a.second, was) || names_id(a.second, now); }))
      refer.push_back(at);
    work.insert(work.end(), n.children.begin(), n.children.end());
  }
  // Starts as an empty list, not as none, which would make every sum below unknown.
  Boxes area = std::vector<Box>{};
  for (NodeId at : refer) {
    const Node& n = nodes_[at];
    XmlNode x;
    x.name = n.name;
    x.attributes = n.attributes;
    // Measured before and after the rebuild: a shape that loses its paint must be cleared where it
    // was, and one that gains it must be drawn.
    area = both(area, boxes(drawn_area(at)));
    // The name and attributes are unchanged here, so the same selectors match below and only
    // inherited values can force a descent.
    if (record_again(at, std::move(x), n.viewport_w, n.viewport_h)) record_below(at);
    area = both(area, boxes(drawn_area(at)));
    touched(at);
  }
  return area;
}

bool Document::set_start_tag(NodeId id, std::string_view start_tag) {
  if (!editable_ || id == root_ || id == 0 || id >= nodes_.size()) return false;
  const Node& n = nodes_[id];
  if (n.kind == NodeKind::CharData || n.name == "style") return false;
  Markup markup = read_markup(start_tag);
  std::vector<XmlNode>& xml = markup.nodes;
  // Exactly the document node and one element: markup with content, or with another element name,
  // is refused.
  if (xml.size() != 2 || xml[0].children.size() != 1 || xml[1].name != n.name) return false;
  const std::string *was_id = id_of(n.attributes), *now_id = id_of(xml[1].attributes);
  // Copied, because the pointers lead into attributes that record_again replaces or takes over. A
  // missing id and an empty one both become the empty string.
  std::string was = was_id ? *was_id : std::string(), now = now_id ? *now_id : std::string();
  // The root is built only by a parse, and so are references from rules.
  if (was != now) {
    auto refers = [&](const std::string& text) { return names_id(text, was) || names_id(text, now); };
    for (const auto& [name, value] : nodes_[root_].attributes)
      if (refers(value)) return false;
    for (const Rule& r : *rules_)
      for (const Declaration& d : r.declarations)
        if (refers(d.value)) return false;
  }
  // Taken before anything calls touched, which may happen several times when an id moves; the
  // noted damage then spans all those serials.
  const uint64_t before = serial_;
  Boxes area = boxes(drawn_area(id));
  if (record_again(id, std::move(xml[1]), n.viewport_w, n.viewport_h) || rules_reach_below_) record_below(id);
  area = both(area, boxes(drawn_area(id)));
  // What refers to either id draws with the element that has it now.
  if (was != now) area = both(area, ids_moved(id, was, now));
  touched(id);
  damaged(before, area);
  return true;
}

std::optional<NodeId> Document::append_fragment(NodeId parent, std::vector<XmlNode>& fragment) {
  const Node& p = nodes_[parent];
  // Replaced and removed records stay in `nodes_`, so they count towards the limit too.
  if (p.kind == NodeKind::CharData || nodes_.size() + fragment.size() > kMaxNodes) return std::nullopt;
  size_t depth = 0;
  for (NodeId at = parent; at != root_ && at != 0; at = nodes_[at].parent) ++depth;
  std::vector<size_t> depths(fragment.size(), 0);
  // Each node comes after its parent, so the parent's depth is already known. With `parent` 198
  // levels below the root, fragment depth 2 gives 200 and passes, while 3 gives 201 and is
  // refused.
  for (size_t i = 2; i < fragment.size(); ++i) {
    depths[i] = depths[fragment[i].parent] + 1;
    if (depth + depths[i] > kMaxEditDepth) return std::nullopt;
  }
  auto [w, h] = child_viewport(p, p.viewport_w, p.viewport_h);
  // The fragment goes below what selectors see of its parent: its node k
  // becomes node k + shift there.
  std::vector<XmlNode> xml = ancestors(parent);
  // The index of the parent in the chain. With document node, root and parent it is 2, so fragment
  // node 1 becomes node 3; without rules it is 0.
  const NodeId shift = NodeId(xml.size() - 1);
  xml.back().children = {shift + 1};
  for (size_t k = 1; k < fragment.size(); ++k) {
    XmlNode x = std::move(fragment[k]);
    for (NodeId& c : x.children) c += shift;
    x.parent = k == 1 ? shift : x.parent + shift;
    xml.push_back(std::move(x));
  }
  std::vector<Node> out(xml.size());
  // The last use of `p`: the push_back below may move the records and leave the reference
  // dangling.
  build_nodes(xml, *rules_, ids_, out, shift + 1, w, h, p.text_style);
  // The fragment's node k becomes node base + k.
  const NodeId base = NodeId(nodes_.size() - 1);
  for (size_t k = 1; k < fragment.size(); ++k) {
    Node& n = out[k + shift];
    for (NodeId& c : n.children) c = c - shift + base;
    n.parent = k == 1 ? parent : NodeId(xml[k + shift].parent - shift + base);
    n.offset = xml[k + shift].offset;
    nodes_.push_back(std::move(n));
  }
  return base + 1;
}

std::optional<NodeId> Document::insert_markup(NodeId parent, size_t index, std::string_view markup) {
  if (!editable_ || parent == 0 || parent >= nodes_.size() || index > nodes_[parent].children.size())
    return std::nullopt;
  Markup read = read_markup(markup);
  // Ids are refused because nothing here enters them in the id map or rebuilds what refers to
  // them.
  if (!one_element(read.nodes) || holds_id(read.nodes, 1)) return std::nullopt;
  auto top = append_fragment(parent, read.nodes);
  if (!top) return std::nullopt;
  // Looked up only now, since append_fragment may have moved the records.
  std::vector<NodeId>& children = nodes_[parent].children;
  children.insert(children.begin() + std::ptrdiff_t(index), *top);
  const uint64_t before = serial_;
  touched(parent);
  damaged(before, boxes(drawn_area(*top)));
  return top;
}

std::optional<NodeId> Document::replace_child(NodeId parent, size_t index, std::string_view markup) {
  if (!editable_ || parent == 0 || parent >= nodes_.size() || index >= nodes_[parent].children.size())
    return std::nullopt;
  const NodeId old = nodes_[parent].children[index];
  std::unordered_map<std::string, NodeId> old_ids, new_ids;
  size_t count = 0;
  for (std::vector<NodeId> work{old}; !work.empty();) {
    const Node& n = nodes_[work.back()];
    // A duplicate id within the old subtree leaves no single element to map from, so the edit is
    // refused.
    if (const std::string* id = n.kind == NodeKind::CharData ? nullptr : id_of(n.attributes))
      if (!old_ids.emplace(*id, work.back()).second) return std::nullopt;
    work.pop_back();
    work.insert(work.end(), n.children.begin(), n.children.end());
    ++count;
  }
  Markup read = read_markup(markup);
  std::vector<XmlNode>& xml = read.nodes;
  if (!one_element(xml)) return std::nullopt;
  for (size_t k = 1; k < xml.size(); ++k) {
    const std::string* id = xml[k].name == "#text" ? nullptr : id_of(xml[k].attributes);
    if (id && !new_ids.emplace(*id, NodeId(k)).second) return std::nullopt;
  }
  // Equal counts, and every old id present among the new, make the two sets the same.
  if (old_ids.size() != new_ids.size()) return std::nullopt;
  for (const auto& [id, node] : old_ids)
    if (!new_ids.contains(id)) return std::nullopt;
  // Elements with ids may be drawn through references elsewhere, so the changed part is then taken
  // as unknown.
  Boxes area = old_ids.empty() ? boxes(drawn_area(old)) : std::nullopt;
  auto top = append_fragment(parent, xml);
  if (!top) return std::nullopt;
  nodes_[parent].children[index] = *top;
  area = both(area, old_ids.empty() ? boxes(drawn_area(*top)) : std::nullopt);
  // The ids and the references resolved to the old elements go to the new.
  std::unordered_map<NodeId, NodeId> moved;
  for (const auto& [id, node] : old_ids) {
    // Fragment node k has id *top + k - 1: with *top at 50, node 3 is 52.
    NodeId now = new_ids[id] + *top - 1;
    moved.emplace(node, now);
    if (auto at = ids_.find(id); at != ids_.end() && at->second == node) at->second = now;
  }
  if (!moved.empty()) {
    auto follow = [&](NodeId& target) {
      if (auto at = moved.find(target); at != moved.end()) target = at->second;
    };
    // The new records are included on purpose: they were built while the id map still named the
    // old elements, so references inside the markup point there as well.
    for (Node& n : nodes_) {
      if (n.style.fill.tag == DeclaredPaint::Ref) follow(n.style.fill.target);
      if (n.style.stroke.tag == DeclaredPaint::Ref) follow(n.style.stroke.target);
      if (n.style.clip_path) follow(*n.style.clip_path);
      if (n.style.mask) follow(*n.style.mask);
    }
  }
  dropped_ += count;
  const uint64_t before = serial_;
  touched(parent);
  damaged(before, area);
  return top;
}

bool Document::remove_child(NodeId parent, size_t index) {
  if (!editable_ || parent >= nodes_.size() || index >= nodes_[parent].children.size()) return false;
  NodeId child = nodes_[parent].children[index];
  std::vector<NodeId> work{child};
  size_t count = 0;
  while (!work.empty()) {
    const Node& n = nodes_[work.back()];
    work.pop_back();
    // Checked over the whole subtree before anything changes, so a refusal leaves the document as
    // it was.
    if (n.kind != NodeKind::CharData && (id_of(n.attributes) || n.name == "style")) return false;
    work.insert(work.end(), n.children.begin(), n.children.end());
    ++count;
  }
  // Measured while the child is still in the tree; what it covered has to be drawn again without
  // it.
  Boxes area = boxes(drawn_area(child));
  std::vector<NodeId>& children = nodes_[parent].children;
  // Only the link goes. The records keep their places in `nodes_`, so the ids of other elements
  // stay valid.
  children.erase(children.begin() + std::ptrdiff_t(index));
  dropped_ += count;
  const uint64_t before = serial_;
  touched(parent);
  damaged(before, area);
  return true;
}

}  // namespace svg
