#include "dom/dom.h"
#include "dom/slots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "base/fatal.h"
#include "base/utf.h"

namespace dom {

namespace {

// Tab, line feed, form feed, carriage return and space, by one test of a bit.
constexpr uint64_t kAsciiWhitespace = (uint64_t(1) << '\t') | (uint64_t(1) << '\n') | (uint64_t(1) << '\f') |
                                      (uint64_t(1) << '\r') | (uint64_t(1) << ' ');

bool is_ascii_whitespace(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kAsciiWhitespace >> u) & 1) != 0;
}

// Splits on Unicode white space, drops empty pieces and joins with one space.
std::string collapse_white_space(std::string_view s) {
  std::string out;
  bool pending_space = false;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t c = base::next_utf8(s, pos);
    if (base::is_unicode_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.append(s.substr(start, pos - start));
  }
  return out;
}

// Calls `f` with each token of a class attribute's value, in order.
template <typename F>
void for_each_class(std::string_view v, F&& f) {
  for (size_t i = 0; i < v.size();) {
    while (i < v.size() && is_ascii_whitespace(v[i])) ++i;
    const size_t start = i;
    while (i < v.size() && !is_ascii_whitespace(v[i])) ++i;
    if (i > start) f(v.substr(start, i - start));
  }
}

}  // namespace

bool has_attribute(const std::vector<Attribute>& attrs, std::string_view name) {
  for (const Attribute& a : attrs)
    if (a.name == name) return true;
  return false;
}

void ElementData::set_attribute(std::string_view attr_name, std::string_view value) {
  bool found = false;
  for (Attribute& a : attrs) {
    if (a.name == attr_name) {
      a.value.assign(value);
      found = true;
      break;
    }
  }
  if (!found) attrs.push_back(Attribute{std::string(attr_name), std::string(value)});
  if (attr_name == "id" || attr_name == "class") refresh_id_and_classes();
}

std::optional<std::string_view> ElementData::get_attribute(std::string_view attr_name) const {
  for (const Attribute& a : attrs)
    if (a.name == attr_name) return std::string_view(a.value);
  return std::nullopt;
}

void ElementData::refresh_id_and_classes() {
  // One pass finds the first of each; names are told apart by their length
  // before their bytes are compared.
  const std::string* id_value = nullptr;
  const std::string* class_value = nullptr;
  for (const Attribute& a : attrs) {
    const std::string_view n = a.name;
    if (n.size() == 2) {
      if (!id_value && n == "id") id_value = &a.value;
    } else if (n.size() == 5) {
      if (!class_value && n == "class") class_value = &a.value;
    }
  }
  if (id_value)
    id = *id_value;
  else
    id.reset();
  classes = class_value ? ClassList::of(*class_value) : ClassList();
}

// A block holding `count` tokens given one by one to `fill`, with one
// reference: the caller's.
template <typename Fill>
ClassList::Block* ClassList::Block::make(std::string_view source, uint32_t count, Fill&& fill) {
  static_assert(sizeof(Block) % alignof(std::string) == 0);
  void* memory = ::operator new(sizeof(Block) + count * sizeof(std::string));
  Block* block = new (memory) Block;
  block->source.assign(source);
  std::string* out = block->tokens();
  fill([&](std::string_view token) { new (out + block->count++) std::string(token); });
  return block;
}

void ClassList::Block::destroy(Block* block) {
  std::string* tokens = block->tokens();
  for (uint32_t i = 0; i < block->count; ++i) tokens[i].~basic_string();
  block->~Block();
  ::operator delete(block);
}

// The lists this thread made lately, found by their value: two ways for each
// of 256 hashes, the one used last first. Each list it holds keeps a
// reference. A page's class values repeat (the Python manual's 13,000 class
// attributes have 125 values), so most elements find theirs here.
struct ClassList::Cache {
  static constexpr size_t kSets = 256;
  std::array<Block*, kSets * 2> ways{};

  ~Cache() {
    for (Block* block : ways)
      if (block) ClassList(block).release();
  }

  // The set of a value: its length and its first and last eight bytes
  // mixed: values alike in those share a set, whose two ways hold both.
  static size_t set_of(std::string_view v) {
    uint64_t h = v.size();
    if (v.size() >= 8) {
      uint64_t head = 0, tail = 0;
      std::memcpy(&head, v.data(), 8);
      std::memcpy(&tail, v.data() + v.size() - 8, 8);
      h = (h ^ head) * 0x9E3779B97F4A7C15u;
      h = (h ^ (h >> 29) ^ tail) * 0xC2B2AE3D27D4EB4Fu;
    } else {
      for (char c : v) h = h * 0x100000001B3u ^ static_cast<unsigned char>(c);
      h *= 0x9E3779B97F4A7C15u;
    }
    return static_cast<size_t>(h >> 56) & (kSets - 1);
  }

  ClassList find_or_make(std::string_view value) {
    Block** set = &ways[set_of(value) * 2];
    if (set[0] && set[0]->source == value) return share(set[0]);
    if (set[1] && set[1]->source == value) {
      std::swap(set[0], set[1]);
      return share(set[0]);
    }
    uint32_t count = 0;
    for_each_class(value, [&](std::string_view) { ++count; });
    if (count == 0) return {};
    Block* made = Block::make(value, count, [&](auto&& put) { for_each_class(value, put); });
    if (set[1]) ClassList(set[1]).release();
    set[1] = set[0];
    set[0] = made;
    return share(made);
  }

  static ClassList share(Block* block) {
    block->refs.fetch_add(1, std::memory_order_relaxed);
    return ClassList(block);
  }
};

ClassList::ClassList(std::initializer_list<std::string_view> tokens) {
  if (tokens.size() == 0) return;
  block_ = Block::make({}, static_cast<uint32_t>(tokens.size()), [&](auto&& put) {
    for (std::string_view token : tokens) put(token);
  });
}

ClassList ClassList::of(std::string_view value) {
  if (value.empty()) return {};
  thread_local Cache cache;
  return cache.find_or_make(value);
}

bool operator==(const ClassList& a, const ClassList& b) {
  return a.block_ == b.block_ || a == std::span<const std::string>(b.data(), b.size());
}

bool operator==(const ClassList& a, std::span<const std::string> b) {
  return std::ranges::equal(std::span<const std::string>(a.data(), a.size()), b);
}

namespace {

// Tree versions are drawn from one sequence for the whole process.
uint64_t next_tree_version() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

NodeArena::NodeArena(const NodeArena& other) : size_(0) {
  reserve(other.size_);
  for (const Node& n : other) push_back(Node(n));
}

NodeArena& NodeArena::operator=(const NodeArena& other) {
  if (this != &other) *this = NodeArena(other);
  return *this;
}

// A chunk after the first is entered only by a document that keeps on
// growing, which will fill most of it: its pages are made present in one
// call instead of one fault each as nodes reach them. The first chunk is left
// to fault page by page, since most documents (fragments, script-made ones)
// hold a few nodes. Failing to populate (an old kernel) costs only speed.
void NodeArena::populate(const std::vector<Node>& chunk) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<uintptr_t>(chunk.data());
  const uintptr_t start = (from + page - 1) & ~(page - 1);
  const uintptr_t end = (from + chunk.capacity() * sizeof(Node)) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

std::vector<Node>& NodeArena::chunk_for_next() {
  if (size_ == capacity()) reserve(size_ + 1);
  std::vector<Node>& chunk = chunks_[size_ >> kChunkBits];
  if (chunk.empty() && size_ != 0) populate(chunk);
  ++size_;
  return chunk;
}

void NodeArena::push_back(Node&& node) { chunk_for_next().push_back(std::move(node)); }


void NodeArena::reserve(size_t n) {
  while (capacity() < n) chunks_.emplace_back().reserve(kChunk);
}

Document::Document() : tree_version_(next_tree_version()), element_tree_version_(tree_version_) {
  nodes.reserve(1024);
  nodes.push_back(Node{NodeData{DocumentData{}}, {}, {}, {}, {}, {}});
}

void Document::node_out_of_range(NodeId id) {
  base::fatal("node id " + std::to_string(id) + " outside the document");
}

namespace {

// A value that converts to what `make` returns by calling it. Handed to an
// emplace in place of the value itself, it has the value built straight in
// the place the emplace gives it, instead of built first and then moved.
template <typename Make>
struct MadeBy {
  Make make;
  operator std::invoke_result_t<Make&>() { return make(); }
};
template <typename Make>
MadeBy(Make) -> MadeBy<Make>;

// What makes an unlinked node whose payload, of type P, `make` returns: the
// node, its payload and the payload's members are each built once, in place.
template <typename P, typename Make>
auto node_of(Make make) {
  return MadeBy{[make] {
    return Node{NodeData{decltype(NodeData::value)(std::in_place_type<P>, MadeBy{make})}, {}, {}, {}, {}, {}};
  }};
}

// The slot of resources_created_ that counts elements named `name`, or -1.
int resource_slot(std::string_view name) {
  switch (name.size()) {
    case 4:
      if (name == "base") return 0;
      if (name == "link") return 1;
      return -1;
    case 5: return name == "style" ? 2 : -1;
    case 6: return name == "script" ? 3 : -1;
    case 9: return name == "#document" ? 4 : -1;
    default: return -1;
  }
}

}  // namespace

uint64_t Document::elements_created_named(std::string_view name) const {
  const int slot = resource_slot(name);
  return slot < 0 ? UINT64_MAX : resources_created_[static_cast<size_t>(slot)];
}

// The log keeps at most about one entry a slot: a reader further behind
// reads the whole arena again anyway.
void Document::note_reuse(NodeId id) {
  if (reuse_log_.size() >= std::max<size_t>(4096, nodes.size())) {
    reuse_log_base_ += reuse_log_.size();
    reuse_log_.clear();
  }
  reuse_log_.push_back(id);
  ++reused_total_;
}

void Document::follow_element_links() const {
  if (link_log_floor_ == UINT64_MAX) link_log_floor_ = std::max(tree_version_, element_tree_version_);
}

// Logs the element changed at the current tree version (a release takes
// the element tree version). A full log is dropped and starts again, as the
// reuse log does: its followers then read the tree afresh.
void Document::note_element_link(NodeId id) {
  const uint64_t version = std::max(tree_version_, element_tree_version_);
  if (link_log_nodes_.size() >= std::max<size_t>(4096, nodes.size())) {
    link_log_nodes_.clear();
    link_log_versions_.clear();
    link_log_floor_ = version - 1;
  }
  link_log_nodes_.push_back(id);
  link_log_versions_.push_back(version);
}

std::optional<std::span<const NodeId>> Document::elements_linked_since(uint64_t mark) const {
  if (mark < link_log_floor_) return std::nullopt;
  const size_t from = static_cast<size_t>(
      std::upper_bound(link_log_versions_.begin(), link_log_versions_.end(), mark) - link_log_versions_.begin());
  return std::span<const NodeId>(link_log_nodes_).subspan(from);
}

std::optional<std::span<const NodeId>> Document::reused_since(uint64_t mark) const {
  if (mark < reuse_log_base_ || mark > reused_total_) return std::nullopt;
  return std::span<const NodeId>(reuse_log_).subspan(static_cast<size_t>(mark - reuse_log_base_));
}

template <typename From>
NodeId Document::new_slot(From&& from) {
  ++created_;
  if (!free_.empty()) {
    NodeId id = free_.back();
    free_.pop_back();
    unused_[id] = false;
    nodes[id] = Node(std::forward<From>(from));
    note_reuse(id);
    return id;
  }
  if (nodes.size() >= NodeLink::kNone) base::fatal("document holds more nodes than ids can name");
  nodes.emplace_back(std::forward<From>(from));
  return static_cast<NodeId>(nodes.size() - 1);
}

void Document::count_element(std::string_view name, NodeId id) {
  // One switch on the length for all the names counted; within a length,
  // each name is one compare of that many bytes.
  auto is = [&]<size_t N>(const char (&known)[N]) { return std::memcmp(name.data(), known, N - 1) == 0; };
  switch (name.size()) {
    case 3:
      if (is("svg")) svg_elements_.insert(id);
      return;
    case 4:
      if (is("base")) ++resources_created_[0];
      if (is("link")) ++resources_created_[1];
      return;
    case 5:
      if (is("video") || is("audio")) ++media_created_;
      if (is("embed")) ++iframes_created_;
      if (is("style")) ++resources_created_[2];
      return;
    case 6:
      if (is("iframe") || is("object")) ++iframes_created_;
      if (is("script")) ++resources_created_[3];
      return;
    default:
      if (name == "template") ++templates_created_;
      if (name == "#document") ++resources_created_[4];
      return;
  }
}

const Document::TopLayerEntry* Document::top_layer_entry(NodeId node) const {
  for (const TopLayerEntry& e : top_layer)
    if (e.node == node) return &e;
  return nullptr;
}

NodeId Document::append_node(NodeData data) {
  NodeId id = new_slot(Node{std::move(data), {}, {}, {}, {}, {}});
  if (const ElementData* e = nodes[id].data.element()) count_element(e->name, id);
  return id;
}

// The node keeps a slot in the arena as an empty, unlinked comment, so a stale
// id read before the owner forgets it finds a harmless node.
void Document::release(NodeId id) {
  if (id == 0) base::fatal("the document node cannot be released");
  if (is_released(id)) return;
  shadow_roots.erase(id);
  if (!sheets_off.empty()) sheets_off.erase(id);
  if (!refused_styles.empty()) refused_styles.erase(id);
  if (!link_sheets.empty()) link_sheets.erase(id);
  if (!handler_origins.empty()) handler_origins.erase(id);
  if (fullscreen_element == id) fullscreen_element.reset();
  if (!top_layer.empty()) std::erase_if(top_layer, [id](const TopLayerEntry& e) { return e.node == id; });
  if (focused_element == id) focused_element.reset();
  for (std::vector<NodeId>* chain : {&hover_chain, &active_chain}) {
    if (!chain->empty()) std::erase(*chain, id);
  }
  if (!control_flags.empty()) control_flags.erase(id);
  if (nodes[id].data.is_element_named("svg")) svg_elements_.erase(id);
  if (!mathml_elements_.empty()) mathml_elements_.erase(id);
  if (!html_svg_elements_.empty()) html_svg_elements_.erase(id);
  if (!foreign_elements_.empty()) foreign_elements_.erase(id);
  if (!detached_owners_.empty()) {
    detached_owners_.erase(id);
    // Trees it owned fall back to the page's document rather than to a
    // later document given the same id.
    if (nodes[id].data.is_element_named("#document"))
      std::erase_if(detached_owners_, [id](const auto& entry) { return entry.second == id; });
  }
  // An element's id may stand in a list of elements: those are read again.
  if (nodes[id].data.is_element()) {
    element_tree_version_ = next_tree_version();
    if (link_log_floor_ != UINT64_MAX) note_element_link(id);
  }
  nodes[id] = Node{NodeData{CommentData{}}, {}, {}, {}, {}, {}};
  child_list_changed(id, id, [](ChildList&) { return false; });
  if (unused_.size() < nodes.size()) unused_.resize(nodes.size(), false);
  unused_[id] = true;
  released_.push_back(id);
}

std::vector<NodeId> Document::take_released() {
  std::vector<NodeId> taken = std::move(released_);
  released_.clear();
  free_.insert(free_.end(), taken.begin(), taken.end());
  return taken;
}

// Each node is made in its slot, where it stays, with its payload and the
// payload's strings, instead of being made beside it and moved in.
NodeId Document::create_element(std::string_view name, std::vector<Attribute> attrs) {
  return create_element_with(name, std::move(attrs), true);
}

NodeId Document::create_element_as_named(std::string_view name, std::vector<Attribute> attrs) {
  return create_element_with(name, std::move(attrs), false);
}

NodeId Document::create_element_with(std::string_view name, std::vector<Attribute> attrs, bool lower) {
  NodeId id = new_slot(node_of<ElementData>([&] {
    ElementData e{std::string(name), std::move(attrs), {}, {}};
    if (lower) {
      for (char& c : e.name)
        if (static_cast<unsigned char>(c - 'A') < 26) c = static_cast<char>(c + 0x20);
    }
    if (!e.attrs.empty()) e.refresh_id_and_classes();
    return e;
  }));
  count_element(nodes[id].data.element()->name, id);
  return id;
}

NodeId Document::create_text(std::string_view text) {
  return new_slot(node_of<TextData>([&] { return TextData{std::string(text)}; }));
}

NodeId Document::create_comment(std::string_view text) {
  return new_slot(node_of<CommentData>([&] { return CommentData{std::string(text)}; }));
}

NodeId Document::create_doctype(std::string_view name, std::string_view public_id, std::string_view system_id) {
  return new_slot(node_of<DoctypeData>(
      [&] { return DoctypeData{std::string(name), std::string(public_id), std::string(system_id)}; }));
}

// Linking `child` under `parent` must keep the tree a tree: every walk relies
// on the links being acyclic, so a caller that breaks this is a fatal bug.
// The check crosses from a shadow root to its host, so a host can never end
// up inside its own shadow tree either.
void Document::check_insertion(NodeId parent, NodeId child) const {
  const Node& c = node(child);
  if (child == 0) base::fatal("the document node cannot become a child");
  if (c.data.kind() == NodeKind::ShadowRoot) base::fatal("a shadow root cannot become a child");
  if (composed_inclusive_ancestor(child, parent)) base::fatal("tree mutation would make a node its own ancestor");
}

// Whether `top`, a node without a parent, is the top of one of the trees
// the climb from `id` to its hosts passes.
bool Document::top_on_the_way(NodeId top, NodeId id) const {
  // The climb crosses as many shadow roots as the arena has nodes at most.
  for (size_t steps = 0; steps <= nodes.size(); ++steps) {
    id = parent_top(id);
    if (id == top) return true;
    const ShadowRootData* sr = node(id).data.shadow_root();
    if (!sr) return false;
    id = sr->host;
  }
  return false;
}

bool Document::composed_inclusive_ancestor(NodeId a, NodeId b) const {
  if (a == b) return true;
  const Node& n = node(a);
  if (!n.first_child && (shadow_roots.empty() || !shadow_roots.contains(a))) return false;
  if (!n.parent) return top_on_the_way(a, b);
  // A child of a top (a fragment's, say) is above `b` only when `b` is in
  // the same tree.
  if (const NodeId up = *n.parent; !node(up).parent && !top_on_the_way(up, b)) return false;
  NodeLink at = b;
  for (size_t steps = 0; at && steps <= nodes.size(); ++steps) {
    if (*at == a) return true;
    const Node& up = node(*at);
    if (up.parent) {
      at = up.parent;
    } else if (const ShadowRootData* sr = up.data.shadow_root()) {
      at = sr->host;
    } else {
      return false;
    }
  }
  return false;
}

template <typename Patch>
void Document::child_list_changed(NodeId parent, NodeId child, Patch patch) {
  uint64_t old = tree_version_;
  tree_version_ = next_tree_version();
  if (nodes[child].data.is_element()) {
    element_tree_version_ = tree_version_;
    if (link_log_floor_ != UINT64_MAX) note_element_link(child);
  }
  // While the tree is built no list is cached, and nothing is left to patch.
  if (!child_lists_current_) return;
  bool any = false;
  for (CachedChildList& c : child_lists_) {
    if (c.version != old) continue;
    c.version = c.parent != parent || patch(c.list) ? tree_version_ : 0;
    any = any || c.version != 0;
  }
  child_lists_current_ = any;
}

const Document::ChildList& Document::child_list(NodeId parent) const {
  for (CachedChildList& c : child_lists_)
    if (c.version == tree_version_ && c.parent == parent) return c.list;
  CachedChildList& c = child_lists_[next_child_list_];
  next_child_list_ = static_cast<uint8_t>((next_child_list_ + 1) % child_lists_.size());
  c.parent = parent;
  c.version = tree_version_;
  child_lists_current_ = true;
  c.list.all.clear();
  c.list.elements.clear();
  for (auto k = node(parent).first_child; k; k = nodes[*k].next_sibling) {
    c.list.all.push_back(*k);
    if (nodes[*k].data.is_element()) c.list.elements.push_back(*k);
  }
  return c.list;
}

void Document::link_last(NodeId parent, NodeId child) {
  child_list_changed(parent, child, [&](ChildList& l) {
    l.all.push_back(child);
    if (nodes[child].data.is_element()) l.elements.push_back(child);
    return true;
  });
  Node& c = nodes[child];
  Node& p = nodes[parent];
  c.parent = parent;
  c.prev_sibling = p.last_child;
  c.next_sibling.reset();
  if (p.last_child)
    nodes[*p.last_child].next_sibling = child;
  else
    p.first_child = child;
  p.last_child = child;
}

void Document::append_text(NodeId parent, std::string_view text) {
  Node& p = node(parent);
  if (p.last_child) {
    if (TextData* t = nodes[*p.last_child].data.text()) {
      t->text.append(text);
      return;
    }
  }
  NodeId t = create_text(text);
  link_last(parent, t);
}

void Document::append_child(NodeId parent, NodeId child) {
  const uint64_t before = tree_version_;
  // A node unlinked, without children and in a document without shadow
  // trees (every node the parser appends) is nobody's ancestor and has
  // nothing to unlink: the checks come down to these tests.
  const Node& c = node(child);
  if (!c.parent && !c.first_child && shadow_roots.empty() && child != 0 && child != parent &&
      c.data.kind() != NodeKind::ShadowRoot) {
    link_last(parent, child);
    keep_tops_linked(before, parent, child, true, NodeLink());
    return;
  }
  check_insertion(parent, child);
  const NodeLink old = c.parent;
  const bool leaf = !c.first_child;
  unlink(child);
  link_last(parent, child);
  keep_tops_linked(before, parent, child, leaf, old);
}

void Document::insert_before(NodeId parent, NodeId child, NodeLink reference) {
  if (!reference) {
    append_child(parent, child);
    return;
  }
  const uint64_t before = tree_version_;
  check_insertion(parent, child);
  NodeId r = *reference;
  if (node(r).parent != parent) base::fatal("insert_before: the reference is not a child of the parent");
  if (r == child) base::fatal("insert_before: a node cannot be inserted before itself");
  const NodeLink old = node(child).parent;
  const bool leaf = !node(child).first_child;
  unlink(child);
  child_list_changed(parent, child, [](ChildList&) { return false; });
  Node& c = nodes[child];
  Node& ref = nodes[r];
  c.parent = parent;
  c.prev_sibling = ref.prev_sibling;
  c.next_sibling = r;
  ref.prev_sibling = child;
  if (c.prev_sibling)
    nodes[*c.prev_sibling].next_sibling = child;
  else
    nodes[parent].first_child = child;
  keep_tops_linked(before, parent, child, leaf, old);
}

bool Document::detach_children_noted(NodeId parent) {
  bool any = false;
  while (auto c = node(parent).first_child) {
    changes.note(ChangeLog::Kind::Removed, *c);
    detach(*c);
    any = true;
  }
  if (any) changes.note(ChangeLog::Kind::Children, parent);
  return any;
}

int Document::KnownTops::find(NodeId id) const {
  for (int k = 0; k < used; ++k)
    if (node[k] == id) return k;
  return -1;
}

void Document::KnownTops::add(NodeId id, NodeId t) {
  if (may_hold(id)) {
    if (const int k = find(id); k >= 0) {
      top[k] = t;
      return;
    }
  }
  if (used < kSlots) {
    node[used] = id;
    top[used++] = t;
    filter |= bit(id);
    return;
  }
  // The oldest entry makes way.
  node[next] = id;
  top[next] = t;
  next = static_cast<uint8_t>((next + 1) % kSlots);
  filter = 0;
  for (NodeId n : node) filter |= bit(n);
}

template <typename Drop>
void Document::KnownTops::drop_if(Drop drop) {
  std::array<NodeId, kSlots> kept_node, kept_top;
  uint8_t kept = 0;
  filter = 0;
  // In age order, oldest first, so that the ring goes on from slot `kept`.
  for (uint8_t i = 0; i < used; ++i) {
    const uint8_t k = used == kSlots ? static_cast<uint8_t>((next + i) % kSlots) : i;
    if (drop(node[k], top[k])) continue;
    kept_node[kept] = node[k];
    kept_top[kept++] = top[k];
    filter |= bit(node[k]);
  }
  node = kept_node;
  top = kept_top;
  used = kept;
  next = 0;
}

NodeId Document::parent_top(NodeId id) const {
  KnownTops& known = known_tops_;
  const bool current = known.version == tree_version_ && known.used != 0;
  // The nodes passed 1, 4, 16, 64, ... steps up are remembered: a later
  // climb from the node or its siblings meets the first after a step, and
  // one from a node near it meets one of them after at most about four
  // times as many steps as it started away.
  std::array<NodeId, 8> passed;
  size_t kept = 0, steps = 0, mark = 1;
  NodeId at = id, top;
  for (;;) {
    if (current && known.may_hold(at)) {
      if (const int k = known.find(at); k >= 0) {
        top = known.top[k];
        break;
      }
    }
    const NodeLink up = nodes[at].parent;
    if (!up) {
      top = at;
      break;
    }
    at = *up;
    if (++steps == mark && kept < passed.size()) {
      passed[kept++] = at;
      mark *= 4;
    }
  }
  // The node passed last may be the one the climb ended at.
  if (kept != 0 && (passed[kept - 1] == at)) --kept;
  if (kept == 0) return top;
  if (!current) known = KnownTops{.version = tree_version_};
  for (size_t k = 0; k < kept; ++k) known.add(passed[k], top);
  return top;
}

bool Document::near_known_top(NodeId id, NodeId& top, NodeId& met) const {
  const KnownTops& known = known_tops_;
  for (int steps = 0; steps < 4; ++steps) {
    if (known.may_hold(id)) {
      if (const int k = known.find(id); k >= 0) {
        top = known.top[k];
        met = id;
        return true;
      }
    }
    const NodeLink up = nodes[id].parent;
    if (!up) {
      top = id;
      return true;
    }
    id = *up;
  }
  return false;
}

void Document::keep_tops_linked(uint64_t before, NodeId parent, NodeId child, bool leaf, NodeLink old_parent) {
  KnownTops& known = known_tops_;
  if (known.version != before || known.used == 0) return;
  known.version = tree_version_;
  // The child alone changed trees: it takes the parent's top when that is
  // known, else nothing is known of it.
  if (leaf && !known.may_hold(child)) return;
  NodeId top = 0, met = parent;
  const bool known_parent = near_known_top(parent, top, met);
  if (leaf) {
    if (const int c = known.find(child); c >= 0 && known_parent) {
      known.top[c] = top;
    } else if (c >= 0) {
      known.drop_if([child](NodeId n, NodeId) { return n == child; });
    }
    return;
  }
  // The child's subtree moved from the tree of top `was`: only nodes that
  // had that top can have changed theirs.
  NodeId was = child, met_old = parent;
  if (old_parent && !near_known_top(*old_parent, was, met_old)) {
    const int c = known.may_hold(child) ? known.find(child) : -1;
    if (c < 0) {
      known.version = 0;
      return;
    }
    was = known.top[c];
  }
  if (known_parent && top == was) return;
  // A whole tree went under the parent: all of its nodes share its top now.
  if (was == child && known_parent) {
    for (uint8_t k = 0; k < known.used; ++k)
      if (known.top[k] == was) known.top[k] = top;
    return;
  }
  // Of the nodes that had the top, those below the child are not told from
  // the others (the old parent and the ancestors of both parents met above
  // are none of them).
  known.drop_if([was, old_parent, met, met_old](NodeId n, NodeId t) {
    return t == was && n != met && n != met_old && !(old_parent && *old_parent == n);
  });
}

void Document::keep_tops_unlinked(uint64_t before, NodeId parent, NodeId id, bool leaf) {
  KnownTops& known = known_tops_;
  if (known.version != before || known.used == 0) return;
  known.version = tree_version_;
  if (leaf) {
    if (known.may_hold(id)) known.drop_if([id](NodeId n, NodeId) { return n == id; });
    return;
  }
  NodeId was = parent, met = parent;
  if (!near_known_top(parent, was, met)) {
    const int c = known.may_hold(id) ? known.find(id) : -1;
    if (c < 0) {
      known.version = 0;
      return;
    }
    was = known.top[c];
  }
  // The nodes below `id` now have it as their top; which of those that had
  // the parent's top they are is not known (the parent and the ancestor of
  // it met above are none of them).
  known.drop_if([was, parent, met](NodeId n, NodeId t) { return t == was && n != parent && n != met; });
}

NodeId Document::tree_top(NodeId id) const {
  NodeId top = id;
  // The climb crosses as many shadow roots as the arena has nodes at most.
  for (size_t steps = 0; steps <= nodes.size(); ++steps) {
    top = parent_top(top);
    const ShadowRootData* sr = node(top).data.shadow_root();
    if (!sr || sr->host >= nodes.size()) break;
    top = sr->host;
  }
  return top;
}

NodeId Document::owner_of(NodeId id) const {
  // No document held as an element was ever made: every node is the page's.
  if (documents_created() == 0) return 0;
  const NodeId top = tree_top(id);
  if (node(top).data.is_element_named("#document")) return top;
  if (detached_owners_.empty()) return 0;
  const auto found = detached_owners_.find(top);
  return found == detached_owners_.end() ? 0 : found->second;
}

bool Document::owned_by_xml_document(NodeId id) const {
  const NodeId owner = owner_of(id);
  const ElementData* e = owner == 0 ? nullptr : element(owner);
  return e && e->name == "#document" && has_attribute(e->attrs, "xml");
}

void Document::set_owner(NodeId root, NodeId owner) {
  if (owner == 0 || !node(owner).data.is_element_named("#document")) {
    detached_owners_.erase(root);
    return;
  }
  detached_owners_[root] = owner;
}

void Document::keep_owner(NodeId id, NodeId parent) {
  if (documents_created() == 0) return;
  const NodeId owner = owner_of(parent);
  if (owner == 0 && detached_owners_.empty()) return;
  set_owner(id, owner);
}

void Document::detach(NodeId id) {
  const Node& n = node(id);
  if (!n.parent) return;
  const uint64_t before = tree_version_;
  const NodeId parent = *n.parent;
  const bool leaf = !n.first_child;
  unlink(id);
  keep_tops_unlinked(before, parent, id, leaf);
}

void Document::unlink(NodeId id) {
  Node& n = node(id);
  if (!n.parent) return;
  keep_owner(id, *n.parent);
  // Removing the last child (the common case) patches a cached list in place.
  child_list_changed(*n.parent, id, [&](ChildList& l) {
    if (l.all.empty() || l.all.back() != id) return false;
    l.all.pop_back();
    if (!l.elements.empty() && l.elements.back() == id) l.elements.pop_back();
    return true;
  });
  Node& p = nodes[*n.parent];
  if (n.prev_sibling)
    nodes[*n.prev_sibling].next_sibling = n.next_sibling;
  else
    p.first_child = n.next_sibling;
  if (n.next_sibling)
    nodes[*n.next_sibling].prev_sibling = n.prev_sibling;
  else
    p.last_child = n.prev_sibling;
  n.parent.reset();
  n.prev_sibling.reset();
  n.next_sibling.reset();
}

template <typename Payload>
NodeId Document::copy_subtree(const Document& source, NodeId source_node, Payload payload) {
  const uint64_t before = tree_version_;
  // Payloads are copied before each append: `source` may be this document.
  NodeId root = append_node(payload(source_node));
  if (source.is_mathml(source_node)) mark_mathml(root);
  if (source.is_html_svg(source_node)) mark_html_svg(root);
  if (source.is_foreign(source_node)) mark_foreign(root);
  std::vector<std::pair<NodeId, NodeId>> stack{{source_node, root}};
  while (!stack.empty()) {
    auto [s, c] = stack.back();
    if (auto t = source.shadow_root_of(s)) {
      NodeData copy = payload(*t);
      if (ShadowRootData* sr = copy.shadow_root()) {
        sr->host = c;
        sr->adopted.clear();
      }
      NodeId u = append_node(std::move(copy));
      shadow_roots[c] = u;
      stack.back() = {*t, u};
    } else {
      stack.pop_back();
    }
    for (auto k = source.node(s).first_child; k; k = source.node(*k).next_sibling) {
      NodeId n = append_node(payload(*k));
      if (source.is_mathml(*k)) mark_mathml(n);
      if (source.is_html_svg(*k)) mark_html_svg(n);
      if (source.is_foreign(*k)) mark_foreign(n);
      link_last(c, n);
      stack.emplace_back(*k, n);
    }
  }
  // The copy links only nodes of its own: no known top has changed.
  if (known_tops_.version == before) known_tops_.version = tree_version_;
  return root;
}

NodeId Document::import_subtree(const Document& source, NodeId source_node) {
  return copy_subtree(source, source_node, [&source](NodeId id) { return source.node(id).data.clone(); });
}

NodeId Document::take_subtree(Document& source, NodeId source_node) {
  if (&source == this) base::fatal("a subtree cannot be taken from its own document");
  // Only payloads move: the links `copy_subtree` follows stay in `source`.
  return copy_subtree(source, source_node, [&source](NodeId id) { return std::move(source.nodes[id].data); });
}

std::optional<NodeId> Document::next_outside_templates(NodeId id, NodeId root) const {
  const Node& n = node(id);
  if (n.first_child && !n.data.is_element_named("template")) return n.first_child;
  return next_after_subtree(id, root);
}

std::optional<NodeId> Document::next_after_subtree(NodeId id, NodeId root) const {
  for (NodeId at = id; at != root;) {
    const Node& a = nodes[at];
    if (a.next_sibling) return a.next_sibling;
    if (!a.parent) break;
    at = *a.parent;
  }
  return std::nullopt;
}

// A template's contents belong to no tree its ancestors' text is read from:
// they are passed over, and a template holding them has no text of its own.
std::string Document::text_content(NodeId id, const std::unordered_map<NodeId, NodeId>* moved_contents) const {
  std::string out;
  const Node& n = node(id);
  if (const TextData* t = n.data.text()) out = t->text;
  auto enters = [&](NodeId at, const Node& a) {
    return !a.data.is_element_named("template") || (moved_contents && moved_contents->contains(at));
  };
  if (!enters(id, n)) return out;
  for (auto at = n.first_child; at;) {
    const Node& a = nodes[*at];
    if (const TextData* t = a.data.text()) out += t->text;
    at = a.first_child && enters(*at, a) ? std::optional<NodeId>(a.first_child) : next_after_subtree(*at, id);
  }
  return out;
}

std::optional<std::string> Document::title() const {
  auto t = first_element_named("title");
  if (!t) return std::nullopt;
  std::string collapsed = collapse_white_space(text_content(*t));
  if (collapsed.empty()) return std::nullopt;
  return collapsed;
}

std::optional<NodeId> Document::document_element() const {
  for (auto c = nodes[0].first_child; c; c = nodes[*c].next_sibling)
    if (nodes[*c].data.is_element()) return c;
  return std::nullopt;
}

std::optional<NodeId> Document::body() const {
  auto html = document_element();
  if (!html) return std::nullopt;
  for (auto c = nodes[*html].first_child; c; c = nodes[*c].next_sibling)
    if (nodes[*c].data.is_element_named("body")) return c;
  return std::nullopt;
}

std::optional<NodeId> Document::first_element_named(std::string_view name) const {
  for (auto at = nodes[0].first_child; at; at = next_in_tree_order(*at, 0))
    if (nodes[*at].data.is_element_named(name)) return at;
  return std::nullopt;
}

std::optional<NodeId> Document::get_element_by_id(std::string_view id) const {
  for (auto at = nodes[0].first_child; at; at = next_in_tree_order(*at, 0)) {
    const ElementData* e = nodes[*at].data.element();
    if (e && e->id && *e->id == id) return at;
  }
  return std::nullopt;
}

bool Document::in_template(NodeId id) const {
  for (auto at = node(id).parent; at; at = nodes[*at].parent)
    if (nodes[*at].data.is_element_named("template")) return true;
  return false;
}

bool Document::is_connected(NodeId id) const {
  if (id >= nodes.size()) return false;
  return tree_top(id) == 0;
}

std::optional<NodeId> Document::shadow_root_of(NodeId host) const {
  // Most documents have no shadow tree: their walks ask this of every node.
  if (shadow_roots.empty()) return std::nullopt;
  auto it = shadow_roots.find(host);
  if (it == shadow_roots.end()) return std::nullopt;
  return it->second;
}

// The map and the root's host field must agree, and the root must not hold
// its own host: the shadow-including walks follow both directions.
void Document::set_shadow_root(NodeId host, NodeId root) {
  const ShadowRootData* sr = node(root).data.shadow_root();
  if (!sr || sr->host != host) base::fatal("set_shadow_root: the root is not a shadow root of that host");
  if (node(root).parent) base::fatal("set_shadow_root: a shadow root cannot have a parent");
  for (std::optional<NodeId> at = host; at;) {
    const Node& n = node(*at);
    if (*at == root) base::fatal("tree mutation would make a node its own ancestor");
    if (n.parent)
      at = n.parent;
    else if (const ShadowRootData* s = n.data.shadow_root())
      at = s->host;
    else
      at.reset();
  }
  shadow_roots[host] = root;
}

std::variant<NodeId, AttachShadowError> Document::attach_shadow(NodeId host, bool closed) {
  if (!node(host).data.is_element()) return AttachShadowError::NotAnElement;
  if (auto existing = shadow_root_of(host)) {
    ShadowRootData* sr = nodes[*existing].data.shadow_root();
    if (!sr || !sr->declarative || sr->closed != closed) return AttachShadowError::AlreadyAttached;
    sr->declarative = false;
    while (auto c = nodes[*existing].first_child) detach(*c);
    return *existing;
  }
  NodeId root = append_node(NodeData{ShadowRootData{{}, host, closed, false}});
  shadow_roots[host] = root;
  return root;
}

std::optional<Document::SlotRequest> Document::slot_request(NodeId id) const {
  const Node& n = node(id);
  std::string_view wanted;
  if (const ElementData* e = n.data.element()) {
    wanted = e->get_attribute("slot").value_or("");
  } else if (!n.data.is_text()) {
    return std::nullopt;
  }
  if (!n.parent) return std::nullopt;
  auto root = shadow_root_of(*n.parent);
  if (!root) return std::nullopt;
  return SlotRequest{*root, wanted};
}

std::optional<NodeId> Document::assigned_slot(NodeId id) const {
  auto request = slot_request(id);
  if (!request) return std::nullopt;
  for (auto at = nodes[request->root].first_child; at; at = next_in_tree_order(*at, request->root)) {
    const ElementData* e = nodes[*at].data.element();
    if (e && e->name == "slot" && e->get_attribute("name").value_or("") == request->name) return at;
  }
  return std::nullopt;
}

std::vector<NodeId> Document::assigned_nodes(NodeId slot) const { return SlotAssignment(*this).assigned_to(slot); }

std::vector<std::string> Document::adopted_sheet_texts(NodeId scope) const {
  const std::vector<uint32_t>* ids = nullptr;
  if (scope == 0)
    ids = &adopted;
  else if (const ShadowRootData* sr = node(scope).data.shadow_root())
    ids = &sr->adopted;
  std::vector<std::string> out;
  if (!ids) return out;
  for (uint32_t id : *ids) {
    auto it = constructed_sheets.find(id);
    if (it != constructed_sheets.end()) out.push_back(it->second);
  }
  return out;
}

ShadowIncludingDescendants::ShadowIncludingDescendants(const Document& doc, NodeId root)
    : doc_(&doc), root_(root) {
  next_ = doc.shadow_root_of(root);
  if (!next_) next_ = doc.node(root).first_child;
}

std::optional<NodeId> ShadowIncludingDescendants::next() {
  if (!next_) return std::nullopt;
  NodeId c = *next_;
  next_.reset();
  if (auto sr = doc_->shadow_root_of(c)) {
    next_ = sr;
    return c;
  }
  if (auto fc = doc_->node(c).first_child) {
    next_ = fc;
    return c;
  }
  NodeId b = c;
  while (b != root_) {
    const Node& n = doc_->node(b);
    if (const ShadowRootData* sr = n.data.shadow_root()) {
      if (auto fc = doc_->node(sr->host).first_child) {
        next_ = fc;
        break;
      }
      b = sr->host;
      continue;
    }
    if (n.next_sibling) {
      next_ = n.next_sibling;
      break;
    }
    if (!n.parent) break;
    b = *n.parent;
  }
  return c;
}

// A page that changes the tree many times between renderings is restyled
// whole, which then costs less than going through every entry.
constexpr size_t kMaxChangeEntries = 4096;

bool Document::set_control_flag(NodeId node, ControlFlag flag, bool on) {
  auto at = control_flags.find(node);
  const uint8_t was = at == control_flags.end() ? 0 : at->second;
  const uint8_t now = on ? was | flag : was & ~flag;
  if (now == was) return false;
  if (now == 0) {
    control_flags.erase(at);
  } else {
    control_flags[node] = now;
  }
  return true;
}

void ChangeLog::note(Kind kind, NodeId node, std::string_view name, bool last) {
  if (overflow) return;
  if (entries.size() >= kMaxChangeEntries) {
    overflow = true;
    entries.clear();
    ids_before.clear();
    classes_before.clear();
    return;
  }
  entries.push_back({kind, node, std::string(name), last});
}

void ChangeLog::note_id(NodeId node, const std::optional<std::string>& before) {
  note(Kind::Attribute, node, "id");
  if (!overflow) ids_before.try_emplace(node, before);
}

void ChangeLog::note_classes(NodeId node, const ClassList& before) {
  note(Kind::Attribute, node, "class");
  if (!overflow) classes_before.try_emplace(node, before);
}

void ChangeLog::note_removed(NodeId node, NodeLink next) {
  note(Kind::Removed, node, {}, !next);
  if (!overflow) entries.back().next = next;
}

void ChangeLog::clear() {
  entries.clear();
  ids_before.clear();
  classes_before.clear();
  overflow = false;
}

bool hidden_by_closed_details(const Document& doc, NodeId node) {
  for (NodeLink at = node, parent = doc.node(node).parent; parent; at = parent, parent = doc.node(*parent).parent) {
    const ElementData* details = doc.element(*parent);
    if (!details || details->name != "details" || has_attribute(details->attrs, "open")) continue;
    NodeLink summary = doc.node(*parent).first_child;
    while (summary && !(doc.element(*summary) && doc.element(*summary)->name == "summary")) {
      summary = doc.node(*summary).next_sibling;
    }
    if (!summary || *summary != *at) return true;
  }
  return false;
}

}  // namespace dom
