// The document's elements by tag, class and id (see element_index.h).
#include "js/element_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "js/realm.h"

namespace js {

using dom::NodeId;

namespace {

ElementIndex& index_of(RealmState& realm) {
  if (!realm.element_index) realm.element_index = std::make_shared<ElementIndex>();
  return *realm.element_index;
}

// Whether a slot was reused since the lists read the arena: every node made
// since then went to a new slot exactly when the arena grew by as many.
bool slots_reused(const ElementIndex& x, const dom::Document& doc) {
  return doc.created() - x.created != doc.nodes.size() - x.scanned;
}

// Whether the lists hold for the document as it is, but for the slots made
// or reused since they were read, which the document can still tell.
bool lists_hold(const ElementIndex& x, const RealmState& realm, const dom::Document& doc) {
  return x.document == &doc && x.attr_generation == realm.lookup_attr_generation &&
         (!slots_reused(x, doc) || doc.reused_since(x.reused));
}

uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t mix(uint64_t h) {
  h ^= h >> 32;
  h *= 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 29);
}

// The hash a name of `list` is listed under, seeded by the list and the
// name's size. The bytes are read eight at a time, the last word of a name
// overlapping the one before it, and a name shorter than eight bytes in two
// overlapping halves or three bytes: a tag or class name costs a few loads,
// not a step for each byte, when the arena is read.
[[gnu::always_inline]] inline uint32_t name_hash(IndexList list, std::string_view name) {
  const char* p = name.data();
  const size_t n = name.size();
  uint64_t h = (static_cast<uint64_t>(list) << 56) ^ n;
  uint64_t last = 0;
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) h = mix(h ^ load64(p + i));
    last = load64(p + n - 8);
  } else if (n >= 4) {
    last = load32(p) | load32(p + n - 4) << 32;
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
    last = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
  }
  h = mix(h ^ last);
  return static_cast<uint32_t>(h);
}

// The value of the element's first attribute named "name", as
// get_attribute("name") answers it.
const std::string* name_attribute(const dom::ElementData& e) {
  for (const dom::Attribute& a : e.attrs)
    if (a.name.size() == 4 && std::memcmp(a.name.data(), "name", 4) == 0) return &a.value;
  return nullptr;
}

template <typename Add>
void each_name(const dom::ElementData& e, bool with_tag, Add add) {
  if (with_tag) add(name_hash(IndexList::Tag, e.name));
  for (const std::string& c : e.classes) add(name_hash(IndexList::Class, c));
  if (e.id) add(name_hash(IndexList::Id, *e.id));
  if (const std::string* name = name_attribute(e)) add(name_hash(IndexList::Name, *name));
}

// Groups of entries: a power of two near an eighth of their count.
uint32_t group_bits(size_t entries) {
  uint32_t bits = 6;
  while (bits < 20 && (size_t{1} << (bits + 3)) < entries) ++bits;
  return bits;
}

// The group of the entries a hash is listed in.
uint32_t group_of(const ElementIndex& x, uint32_t hash) {
  return hash & static_cast<uint32_t>(x.starts.size() - 2);
}

// Adds an entry after the last full read, to the chain of its group.
void add_entry(ElementIndex& x, uint32_t hash, NodeId node) {
  const uint32_t g = group_of(x, hash);
  x.added_next.push_back(x.added_heads[g]);
  x.added_heads[g] = static_cast<uint32_t>(x.added.size());
  x.added.push_back({hash, node});
}

// Reads every slot of the arena: the elements with an id and, with
// `names`, every name into grouped entries. The entries are first put in
// `added`, whose room the additions then reuse.
void read_all_slots(ElementIndex& x, const dom::Document& doc, bool names) {
  std::vector<ElementIndex::Entry>& read = x.added;
  read.clear();
  // About two names for each slot: one growth at most instead of several
  // copies of a list the size of the arena.
  if (names) read.reserve(doc.nodes.size() * 2);
  x.identified.clear();
  for (NodeId n = 0; n < doc.nodes.size(); ++n) {
    const dom::ElementData* e = doc.nodes[n].data.element();
    if (!e || doc.is_released(n)) continue;
    if (names) each_name(*e, true, [&](uint32_t h) { read.push_back({h, n}); });
    if (e->id) x.identified.push_back(n);
  }
  const uint32_t mask = (1u << group_bits(read.size())) - 1;
  x.starts.assign(mask + 2, 0);
  for (const ElementIndex::Entry& entry : read) ++x.starts[(entry.hash & mask) + 1];
  for (size_t g = 1; g < x.starts.size(); ++g) x.starts[g] += x.starts[g - 1];
  x.entries.resize(read.size());
  std::vector<uint32_t> next(x.starts.begin(), x.starts.end() - 1);
  for (const ElementIndex::Entry& entry : read) x.entries[next[entry.hash & mask]++] = entry;
  read.clear();
  x.added_heads.assign(mask + 1, ElementIndex::kNoEntry);
  x.added_next.clear();
  x.names = names;
  x.scanned = doc.nodes.size();
  x.created = doc.created();
  x.reused = doc.reused();
  x.identified_read = x.identified.size();
}

// Lists the element in slot `n`, one made or reused since the last read.
void read_slot(ElementIndex& x, const dom::Document& doc, NodeId n) {
  const dom::ElementData* e = doc.nodes[n].data.element();
  if (!e || doc.is_released(n)) return;
  if (x.names) each_name(*e, true, [&](uint32_t h) { add_entry(x, h, n); });
  if (e->id) x.identified.push_back(n);
}

// Reads the slots reused and made since the last read. A slot reused more
// than once is read once for each time; the entries of the nodes it held
// before stay, which the check of the name passes over.
void read_new_slots(ElementIndex& x, const dom::Document& doc) {
  if (slots_reused(x, doc)) {
    const std::span<const NodeId> reused = *doc.reused_since(x.reused);
    for (NodeId n : reused)
      if (n < x.scanned) read_slot(x, doc, n);
  }
  for (NodeId n = static_cast<NodeId>(x.scanned); n < doc.nodes.size(); ++n) read_slot(x, doc, n);
  x.scanned = doc.nodes.size();
  x.created = doc.created();
  x.reused = doc.reused();
}

// The lists for the document as it is now, the entries of the names among
// them when `names` asks for them. Once the entries added since the last
// full read outnumber an eighth of the others, or the elements with an id
// listed since those the read found, the arena is read again. The
// names are read from the first lookup by a name on: a realm that only asked
// for the elements with ids (the window does, before each task) is spared
// hashing every tag and class of the arena.
ElementIndex& current_lists(RealmState& realm, const dom::Document& doc, bool names) {
  ElementIndex& x = index_of(realm);
  if (!lists_hold(x, realm, doc) || (names && !x.names) || x.added.size() * 8 > x.entries.size() + 64 ||
      x.identified.size() > 2 * x.identified_read + 64) {
    x.document = &doc;
    x.attr_generation = realm.lookup_attr_generation;
    read_all_slots(x, doc, names || x.names);
  } else {
    read_new_slots(x, doc);
  }
  return x;
}

[[gnu::always_inline]] inline bool is_template(const dom::ElementData& e) {
  return std::string_view(e.name) == std::string_view("template");
}

// Positions among siblings, found by counting back to a sibling whose
// position is known (or to the first child) and kept for every node passed:
// the siblings of one parent are counted once however many lookups meet them.
// The positions are kept by node id in the index's room, which is left
// cleared again for the next ordering.
class SiblingPositions {
 public:
  SiblingPositions(const dom::Document& doc, ElementIndex& x)
      : doc_(doc), known_(x.sibling_positions), counted_(x.counted_siblings) {
    if (known_.size() < doc.nodes.size()) known_.resize(doc.nodes.size(), kUnknown);
  }
  SiblingPositions(const SiblingPositions&) = delete;
  SiblingPositions& operator=(const SiblingPositions&) = delete;
  ~SiblingPositions() {
    for (NodeId n : counted_) known_[n] = kUnknown;
    counted_.clear();
  }

  uint32_t of(NodeId id) {
    const size_t first = counted_.size();
    uint32_t position = 0;
    for (std::optional<NodeId> at = id; at; at = doc_.node(*at).prev_sibling) {
      if (known_[*at] != kUnknown) {
        position = known_[*at] + 1;
        break;
      }
      counted_.push_back(*at);
    }
    // The last passed is the first of the run: it takes `position`.
    for (size_t i = counted_.size(); i > first; --i) known_[counted_[i - 1]] = position++;
    return position - 1;
  }

 private:
  static constexpr uint32_t kUnknown = UINT32_MAX;
  const dom::Document& doc_;
  std::vector<uint32_t>& known_;
  std::vector<NodeId>& counted_;
};

// The places of the listed elements a walk from the document node visits:
// each one's sibling positions from the document node down, all held in one
// buffer (an element's run of positions is `path[from, from + size)`).
struct Places {
  struct Place {
    NodeId id;
    uint32_t from, size;
  };
  std::vector<Place> places;
  std::vector<uint32_t> path;

  std::span<const uint32_t> of(const Place& p) const { return {path.data() + p.from, p.size}; }
};

// How a walk from the document node goes: the lookups' walk stays out of
// shadow trees and template elements; the shadow-including walk (`moved` set)
// enters shadow trees, each before its host's children, and the children of
// a template whose contents moved to a fragment of their own (`moved` lists
// them), which are children like any other.
struct WalkKind {
  const TemplateContents* moved = nullptr;
  bool shadows() const { return moved != nullptr; }
  // Whether the walk leaves out the children of element `e`, node `id`.
  bool skips_children(NodeId id, const dom::ElementData& e) const {
    return is_template(e) && !(moved && moved->contains(id));
  }
};

// Adds the place of `id` when a walk from the document node visits it: its
// ancestors reach the document node through parents (and, in the
// shadow-including walk, from a shadow root to its host, where the root
// takes position 0 and the host's children count from 1), none of them an
// element whose children the walk leaves out.
void place(const dom::Document& doc, NodeId id, WalkKind walk, SiblingPositions& positions, Places& out) {
  const auto from = static_cast<uint32_t>(out.path.size());
  for (NodeId at = id; at != 0;) {
    const dom::Node& node = doc.node(at);
    const dom::ElementData* e = at != id ? node.data.element() : nullptr;
    const dom::ShadowRootData* root = walk.shadows() && !node.parent ? node.data.shadow_root() : nullptr;
    if ((e && walk.skips_children(at, *e)) || (!node.parent && !root)) {
      out.path.resize(from);
      return;
    }
    if (root) {
      out.path.push_back(0);
      at = root->host;
      continue;
    }
    out.path.push_back(positions.of(at) + (walk.shadows() ? 1 : 0));
    at = *node.parent;
  }
  std::reverse(out.path.begin() + from, out.path.end());
  out.places.push_back({id, from, static_cast<uint32_t>(out.path.size() - from)});
}

// Whether a walk from the document node visits `id`: the climb `place` makes.
bool visited(const dom::Document& doc, NodeId id, WalkKind walk) {
  for (NodeId at = id; at != 0;) {
    const dom::Node& node = doc.node(at);
    const dom::ElementData* e = at != id ? node.data.element() : nullptr;
    if (e && walk.skips_children(at, *e)) return false;
    if (node.parent) {
      at = *node.parent;
      continue;
    }
    const dom::ShadowRootData* root = walk.shadows() ? node.data.shadow_root() : nullptr;
    if (!root) return false;
    at = root->host;
  }
  return true;
}

// The listed elements a walk from the document node visits, in its order.
// One element needs no ordering, only the check that the walk visits it:
// its siblings are not counted.
std::vector<NodeId> in_tree_order(ElementIndex& x, const dom::Document& doc, std::vector<NodeId>& listed,
                                  WalkKind walk = {}) {
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  if (listed.size() == 1) return visited(doc, listed[0], walk) ? listed : std::vector<NodeId>{};
  SiblingPositions positions(doc, x);
  Places placed;
  placed.places.reserve(listed.size());
  for (NodeId id : listed) place(doc, id, walk, positions, placed);
  std::sort(placed.places.begin(), placed.places.end(), [&](const Places::Place& a, const Places::Place& b) {
    return std::ranges::lexicographical_compare(placed.of(a), placed.of(b));
  });
  std::vector<NodeId> out;
  out.reserve(placed.places.size());
  for (const Places::Place& p : placed.places) out.push_back(p.id);
  return out;
}

// Whether element `e` has the name `key` of `list`.
bool named(const dom::ElementData& e, IndexList list, std::string_view key) {
  switch (list) {
    case IndexList::Tag: return std::string_view(e.name) == key;
    case IndexList::Class: return std::ranges::find(e.classes, key) != e.classes.end();
    case IndexList::Name: {
      const std::string* name = name_attribute(e);
      return name && std::string_view(*name) == key;
    }
    case IndexList::Id: break;
  }
  return e.id && std::string_view(*e.id) == key;
}

// The elements listed under the name, each that has it once; nullopt past
// `most` entries, known as soon as one more is met: a name many elements
// share costs a lookup no more than `most` entries, however many share it.
std::optional<std::vector<NodeId>> listed_under(const ElementIndex& x, const dom::Document& doc, IndexList list,
                                                std::string_view key, size_t most) {
  const uint32_t h = name_hash(list, key);
  std::vector<NodeId> out;
  auto consider = [&](const ElementIndex::Entry& entry) {
    if (entry.hash == h) out.push_back(entry.node);
    return out.size() <= most;
  };
  if (!x.starts.empty()) {
    const uint32_t g = group_of(x, h);
    for (uint32_t i = x.starts[g]; i < x.starts[g + 1]; ++i)
      if (!consider(x.entries[i])) return std::nullopt;
    for (uint32_t i = x.added_heads[g]; i != ElementIndex::kNoEntry; i = x.added_next[i])
      if (!consider(x.added[i])) return std::nullopt;
  }
  std::erase_if(out, [&](NodeId n) {
    const dom::ElementData* e = n < doc.nodes.size() && !doc.is_released(n) ? doc.nodes[n].data.element() : nullptr;
    return !e || !named(*e, list, key);
  });
  return out;
}

// The tree-ordered elements of an id many elements share.
const SharedIdOrder::Order& shared_id_elements(RealmState& realm, ElementIndex& x, const dom::Document& doc,
                                               std::string_view id) {
  std::erase_if(x.shared_ids, [&](const ElementIndex::Shared& s) { return !s.order->follows(doc); });
  auto at = std::ranges::find_if(x.shared_ids, [&](const ElementIndex::Shared& s) { return s.order->id() == id; });
  if (at == x.shared_ids.end()) {
    if (x.shared_ids.size() >= ElementIndex::kSharedIds)
      x.shared_ids.erase(std::ranges::min_element(x.shared_ids, {}, &ElementIndex::Shared::used));
    x.shared_ids.push_back(
        {std::make_unique<SharedIdOrder>(doc, std::string(id), realm.lookup_attr_generation), 0});
    at = x.shared_ids.end() - 1;
  }
  at->used = ++x.shared_uses;
  return at->order->elements(realm.lookup_attr_generation);
}

}  // namespace

std::vector<NodeId> identified_elements(RealmState& realm, const dom::Document& doc,
                                        const std::function<bool(NodeId, const dom::ElementData&)>& keep) {
  ElementIndex& x = current_lists(realm, doc, false);
  std::vector<NodeId> listed = x.identified;
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  std::erase_if(listed, [&](NodeId n) {
    const dom::ElementData* e = doc.is_released(n) ? nullptr : doc.nodes[n].data.element();
    return !e || !e->id || !keep(n, *e);
  });
  return in_tree_order(x, doc, listed);
}

std::optional<std::vector<NodeId>> indexed_elements(
    RealmState& realm, const dom::Document& doc, IndexList list, std::string_view key,
    const std::function<bool(NodeId, const dom::ElementData&)>& keep, bool first_only) {
  ElementIndex& x = current_lists(realm, doc, true);
  // An id kept in tree order stays so while it is looked up: its elements
  // come in order for a few steps, where the lists would order them again.
  const bool shared = list == IndexList::Id && std::ranges::any_of(x.shared_ids, [&](const ElementIndex::Shared& s) {
                        return s.order->follows(doc) && s.order->id() == key;
                      });
  // Past this many the ordering costs about what a walk does.
  std::optional<std::vector<NodeId>> listed;
  if (!shared) listed = listed_under(x, doc, list, key, std::max<size_t>(64, doc.nodes.size() / 64));
  std::vector<NodeId> out;
  if (!listed && list == IndexList::Id) {
    for (NodeId id : shared_id_elements(realm, x, doc, key)) {
      if (!keep(id, *doc.nodes[id].data.element())) continue;
      out.push_back(id);
      if (first_only) break;
    }
    return out;
  }
  if (!listed) return std::nullopt;
  for (NodeId id : in_tree_order(x, doc, *listed)) {
    if (!keep(id, *doc.nodes[id].data.element())) continue;
    out.push_back(id);
    if (first_only) break;
  }
  return out;
}

std::optional<std::vector<NodeId>> connected_elements_named(RealmState& realm, const dom::Document& doc,
                                                            std::string_view tag) {
  ElementIndex& x = current_lists(realm, doc, true);
  auto listed = listed_under(x, doc, IndexList::Tag, tag, std::max<size_t>(64, doc.nodes.size() / 64));
  if (!listed) return std::nullopt;
  return in_tree_order(x, doc, *listed, WalkKind{&realm.template_contents});
}

void index_write_begins(RealmState& realm, const dom::Document& doc, NodeId, std::string_view name) {
  ElementIndex& x = index_of(realm);
  x.following = (name == "id" || name == "class" || name == "name") && lists_hold(x, realm, doc);
  for (ElementIndex::Shared& s : x.shared_ids) s.order->write_begins(realm.lookup_attr_generation);
}

void index_write_ends(RealmState& realm, const dom::Document& doc, NodeId id, std::string_view name) {
  ElementIndex& x = index_of(realm);
  for (ElementIndex::Shared& s : x.shared_ids) s.order->write_ends(id, name, realm.lookup_attr_generation);
  if (!x.following) return;
  x.following = false;
  x.attr_generation = realm.lookup_attr_generation;
  const dom::ElementData* e = doc.element(id);
  if ((name != "id" && name != "class" && name != "name") || id >= x.scanned || !e) return;
  if (x.names) each_name(*e, false, [&](uint32_t h) { add_entry(x, h, id); });
  if (name == "id" && e->id) x.identified.push_back(id);
}

}  // namespace js
