// Edits of a parsed document: an element's start tag given again, a subtree
// put in or taken out, each building only the records it changes.
#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "svg/css.h"
#include "svg/document.h"

namespace svg {

namespace {

// Edits go no deeper than this below the root, well inside what the
// reader keeps open.
constexpr size_t kMaxEditDepth = 200;

std::atomic<uint64_t> next_edit_serial{uint64_t(1) << 62};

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
  if (xml.size() < 2 || xml[0].children.size() != 1 || xml[0].children[0] != 1) return false;
  return std::none_of(xml.begin() + 1, xml.end(), [](const XmlNode& x) { return x.name == "style"; });
}

bool holds_id(const std::vector<XmlNode>& xml, size_t from) {
  return std::any_of(xml.begin() + std::ptrdiff_t(from), xml.end(),
                     [](const XmlNode& x) { return x.name != "#text" && id_of(x.attributes); });
}

}  // namespace

void Document::touched(NodeId id) {
  for (NodeId at = id;; at = nodes_[at].parent) {
    ++nodes_[at].revision;
    if (at == root_ || at == 0) break;
  }
  serial_ = next_edit_serial.fetch_add(1);
  source_.reset();
}

bool Document::record_again(NodeId id, XmlNode x, float w, float h) {
  Node& n = nodes_[id];
  std::vector<XmlNode> xml(2);
  x.children.clear();
  x.parent = 0;
  xml[1] = std::move(x);
  xml[0].children = {1};
  std::vector<Node> out(2);
  build_nodes(xml, {}, ids_, out, 1, w, h, nodes_[n.parent].text_style);
  Node& built = out[1];
  bool inherited = !same_text_style(*built.text_style, *n.text_style) ||
                   child_viewport(built, w, h) != child_viewport(n, n.viewport_w, n.viewport_h);
  built.children = std::move(n.children);
  built.parent = n.parent;
  built.offset = n.offset;
  built.revision = n.revision + 1;
  n = std::move(built);
  return inherited;
}

void Document::record_below(NodeId id) {
  const Node& n = nodes_[id];
  auto [w, h] = child_viewport(n, n.viewport_w, n.viewport_h);
  std::vector<NodeId> children = n.children;
  for (NodeId c : children) {
    const Node& child = nodes_[c];
    XmlNode x;
    x.name = child.name;
    x.attributes = child.attributes;
    x.text = child.text;
    if (record_again(c, std::move(x), w, h)) record_below(c);
  }
}

bool Document::set_start_tag(NodeId id, std::string_view start_tag) {
  if (!editable_ || id == root_ || id == 0 || id >= nodes_.size()) return false;
  const Node& n = nodes_[id];
  if (n.kind == NodeKind::CharData) return false;
  Markup markup = read_markup(start_tag);
  std::vector<XmlNode>& xml = markup.nodes;
  if (xml.size() != 2 || xml[0].children.size() != 1 || xml[1].name != n.name) return false;
  const std::string *was = id_of(n.attributes), *now = id_of(xml[1].attributes);
  if ((was || now) && !(was && now && *was == *now)) return false;
  if (record_again(id, std::move(xml[1]), n.viewport_w, n.viewport_h)) record_below(id);
  touched(id);
  return true;
}

std::optional<NodeId> Document::append_fragment(NodeId parent, std::vector<XmlNode>& xml) {
  const Node& p = nodes_[parent];
  if (p.kind == NodeKind::CharData || nodes_.size() + xml.size() > kMaxNodes) return std::nullopt;
  size_t depth = 0;
  for (NodeId at = parent; at != root_ && at != 0; at = nodes_[at].parent) ++depth;
  std::vector<size_t> depths(xml.size(), 0);
  for (size_t i = 2; i < xml.size(); ++i) {
    depths[i] = depths[xml[i].parent] + 1;
    if (depth + depths[i] > kMaxEditDepth) return std::nullopt;
  }
  auto [w, h] = child_viewport(p, p.viewport_w, p.viewport_h);
  std::vector<Node> out(xml.size());
  build_nodes(xml, {}, ids_, out, 1, w, h, p.text_style);
  // The fragment's node k becomes node base + k.
  const NodeId base = NodeId(nodes_.size() - 1);
  for (size_t k = 1; k < xml.size(); ++k) {
    Node& n = out[k];
    for (NodeId& c : n.children) c += base;
    n.parent = k == 1 ? parent : NodeId(xml[k].parent + base);
    n.offset = xml[k].offset;
    nodes_.push_back(std::move(n));
  }
  return base + 1;
}

std::optional<NodeId> Document::insert_markup(NodeId parent, size_t index, std::string_view markup) {
  if (!editable_ || parent == 0 || parent >= nodes_.size() || index > nodes_[parent].children.size())
    return std::nullopt;
  Markup read = read_markup(markup);
  if (!one_element(read.nodes) || holds_id(read.nodes, 1)) return std::nullopt;
  auto top = append_fragment(parent, read.nodes);
  if (!top) return std::nullopt;
  std::vector<NodeId>& children = nodes_[parent].children;
  children.insert(children.begin() + std::ptrdiff_t(index), *top);
  touched(parent);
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
  if (old_ids.size() != new_ids.size()) return std::nullopt;
  for (const auto& [id, node] : old_ids)
    if (!new_ids.contains(id)) return std::nullopt;
  auto top = append_fragment(parent, xml);
  if (!top) return std::nullopt;
  nodes_[parent].children[index] = *top;
  // The ids and the references resolved to the old elements go to the new.
  std::unordered_map<NodeId, NodeId> moved;
  for (const auto& [id, node] : old_ids) {
    NodeId now = new_ids[id] + *top - 1;
    moved.emplace(node, now);
    if (auto at = ids_.find(id); at != ids_.end() && at->second == node) at->second = now;
  }
  if (!moved.empty()) {
    auto follow = [&](NodeId& target) {
      if (auto at = moved.find(target); at != moved.end()) target = at->second;
    };
    for (Node& n : nodes_) {
      if (n.style.fill.tag == DeclaredPaint::Ref) follow(n.style.fill.target);
      if (n.style.stroke.tag == DeclaredPaint::Ref) follow(n.style.stroke.target);
      if (n.style.clip_path) follow(*n.style.clip_path);
      if (n.style.mask) follow(*n.style.mask);
    }
  }
  dropped_ += count;
  touched(parent);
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
    if (n.kind != NodeKind::CharData && id_of(n.attributes)) return false;
    work.insert(work.end(), n.children.begin(), n.children.end());
    ++count;
  }
  std::vector<NodeId>& children = nodes_[parent].children;
  children.erase(children.begin() + std::ptrdiff_t(index));
  dropped_ += count;
  touched(parent);
  return true;
}

}  // namespace svg
