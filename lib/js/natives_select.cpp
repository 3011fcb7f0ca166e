// Natives that find elements (by name, class, tag, id, custom-element name
// and selector) and the node copy behind cloneNode. Selector texts are parsed
// once per realm; the sibling positions the structural pseudo-classes read
// are worked out a parent at a time, when first asked after a tree change;
// the elements below a root walked twice at one tree version are kept in
// tree order until a child list changes; what a lookup by a list that reads
// only the tree found is kept until the tree or an id or class attribute
// changes.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "css/selector.h"
#include "css/tokenizer.h"
#include "js/element_index.h"
#include "js/held_strings.h"
#include "js/natives_dom.h"
#include "js/same_bytes.h"
#include "net/ascii.h"

namespace js {

using namespace std::string_view_literals;

using dom::NodeId;

// A parsed selector list with what each of its selectors asks of the
// element it matches (its subject): the tag, one class and the id it must
// have, when the selector names them. An element lacking them is passed
// over without running the matcher. When the next compound to the left is
// joined by a descendant or child combinator, some ancestor element must
// have what that compound names, so an element with no such ancestor is
// passed over too.
struct CompiledSelectors {
  struct Needs {
    const std::string* tag = nullptr;
    const std::string* class_name = nullptr;
    const std::string* id = nullptr;
  };
  struct Subject : Needs {
    bool skip = false;  // never matches, or targets a pseudo-element
    bool has_ancestor = false;
    // Names the same tag, class and id as the subject before it, so an
    // element that lacked those lacks these ("a .x, b .x" asks for .x twice).
    bool same_needs = false;
    // The needs checked are the whole selector (one compound, or two joined
    // by a descendant combinator, naming at most a tag, a class and an id
    // each), so an element that has them matches without the matcher.
    bool exact = false;
    Needs ancestor;
  };
  css::SelectorList list;
  std::vector<Subject> subjects;
  // What the subjects of every selector that can match name, when they all
  // name the same: a walk passes over an element lacking it before asking
  // the matcher. Absent when they differ or name nothing.
  std::optional<Needs> common;
  // Every compound names only a tag, classes and ids, joined by the four
  // tree combinators: what the list matches follows from the child lists
  // and the id and class attributes alone.
  bool reads_tree_only = false;
  // The list is one selector whose subject's needs are the whole of it (a
  // compound with no other to its left): an element matches when it has
  // them.
  bool needs_only = false;
};

// Looks selector texts up by view, so a call does not copy its text first.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The elements below one root in tree order, as a walk from the root visits
// them (shadow trees and template contents not entered), read at one tree
// version: lookups below that root that follow one another with no change to
// any child list between them read this list instead of walking the nodes
// again (from the third on; the second walk makes it). Each place names its parent element's place, so a lookup climbs
// ancestors through the list and keeps what it found on the places it
// climbed through (`seen`/`bits`, valid for the lookup numbered `seen`).
struct ElementOrder {
  // The parent of an element that is a child of the root, and of one whose
  // parent is no element (the climb of the descendant combinators stops).
  static constexpr uint32_t kRoot = UINT32_MAX;
  static constexpr uint32_t kNoElement = UINT32_MAX - 1;
  struct Place {
    NodeId id;
    uint32_t parent;
    uint32_t seen;
    // Bit 2s: the answer for subject s is known; bit 2s+1: the element or
    // an ancestor has what the compound left of subject s names.
    uint32_t bits;
    // The element's data, which stays where it is in the arena while the
    // tree is as the order read it.
    const dom::ElementData* element;
  };
  const dom::Document* document = nullptr;
  uint64_t tree_version = 0;
  NodeId root = 0;
  std::vector<Place> places;
};

// What the lookups by selector lists that read the tree only found, by list,
// root and first-only, while no child list and no id or class attribute
// changed: a page that asks the same again before it changes the tree reads
// the answer instead of walking. Each entry holds its list, so a list's
// address names no other list while the entry lasts.
struct FoundSelections {
  struct Key {
    const CompiledSelectors* list;
    NodeId root;
    bool first_only;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>{}(k.list) ^ (size_t{k.root} << 1 | k.first_only) * 0x9e3779b97f4a7c15ull;
    }
  };
  struct Found {
    std::shared_ptr<const CompiledSelectors> list;
    std::vector<NodeId> ids;
  };
  const dom::Document* document = nullptr;
  uint64_t tree_version = 0;
  uint64_t attr_generation = 0;
  bool quirks = false;
  size_t ids_held = 0;
  std::unordered_map<Key, Found, KeyHash> found;
};

struct SelectorState {
  std::unordered_map<std::string, std::shared_ptr<const CompiledSelectors>, TextHash, std::equal_to<>> cache;
  css::MatchContext context;
  bool built = false;
  // The orders of the roots walked last, replaced in turn.
  std::array<ElementOrder, 8> orders;
  size_t next_order = 0;
  // The roots walked last without keeping their order, at the tree version
  // of the walk: an order is kept from the second walk of a root at one
  // version on, so a lookup made once after each change costs a plain walk.
  struct Walked {
    const dom::Document* document = nullptr;
    uint64_t tree_version = 0;
    NodeId root = 0;
  };
  std::array<Walked, 8> walked;
  size_t next_walked = 0;
  // Numbers the lookups that climb through a kept order's places.
  uint32_t lookups = 0;
  // The places of a kept order a lookup checks further.
  std::vector<uint32_t> candidates;
  FoundSelections found;
  // Parsed lists by the script string their text came in.
  HeldStrings<SelectorsRef> held;
  std::vector<NodeId> scratch;
};

namespace {

constexpr size_t kSelectorCacheMax = 1024;
// The answers kept at most, and the element ids over all of them.
constexpr size_t kFoundMax = 256;
constexpr size_t kFoundIdsMax = size_t{1} << 16;

[[gnu::noinline]] SelectorState& new_state(RealmState& realm) {
  realm.selectors = std::make_shared<SelectorState>();
  return *realm.selectors;
}

// Inlined: every selector call asks for it.
[[gnu::always_inline]] inline SelectorState& state(RealmState& realm) {
  return realm.selectors ? *realm.selectors : new_state(realm);
}

// What the compound `c` names: its tag, its first class and its id.
CompiledSelectors::Needs needs_of(const css::CompoundSelector& c) {
  CompiledSelectors::Needs out;
  // A name with upper-case letters matches two names: the matcher tells.
  if (c.type_name && !c.type_written) out.tag = &*c.type_name;
  for (const css::SimpleSelector& simple : c.simple) {
    if (simple.kind == css::SimpleSelector::Kind::Class && !out.class_name) out.class_name = &simple.value;
    if (simple.kind == css::SimpleSelector::Kind::Id && !out.id) out.id = &simple.value;
  }
  return out;
}

// Whether the compound names nothing beyond what needs_of takes from it.
bool needs_cover(const css::CompoundSelector& c) {
  if (c.type_written) return false;
  int classes = 0, ids = 0;
  for (const css::SimpleSelector& simple : c.simple) {
    if (simple.kind == css::SimpleSelector::Kind::Class) ++classes;
    else if (simple.kind == css::SimpleSelector::Kind::Id) ++ids;
    else return false;
  }
  return classes <= 1 && ids <= 1;
}

bool same_text(const std::string* a, const std::string* b) { return a == b || (a && b && *a == *b); }

bool same_needs(const CompiledSelectors::Needs& a, const CompiledSelectors::Needs& b) {
  return same_text(a.tag, b.tag) && same_text(a.class_name, b.class_name) && same_text(a.id, b.id);
}

bool names_any(const CompiledSelectors::Needs& n) { return n.tag || n.class_name || n.id; }

// The needs all subjects that can match share, if they share some.
std::optional<CompiledSelectors::Needs> common_needs(const std::vector<CompiledSelectors::Subject>& subjects) {
  const CompiledSelectors::Subject* first = nullptr;
  for (const CompiledSelectors::Subject& subject : subjects) {
    if (subject.skip) continue;
    if (!first) first = &subject;
    if (!same_needs(*first, subject)) return std::nullopt;
  }
  if (!first || !names_any(*first)) return std::nullopt;
  return *first;
}

// Whether the compound names nothing but a tag, classes and ids, and is
// joined to the next by a combinator that reads the child lists only.
bool reads_tree_only(const css::CompoundSelector& c) {
  for (const css::SimpleSelector& simple : c.simple)
    if (simple.kind != css::SimpleSelector::Kind::Class && simple.kind != css::SimpleSelector::Kind::Id) return false;
  return c.combinator != css::Combinator::Slotted;
}

std::shared_ptr<const CompiledSelectors> compiled(css::SelectorList list) {
  auto out = std::make_shared<CompiledSelectors>();
  out->list = std::move(list);
  out->reads_tree_only = std::ranges::all_of(out->list, [](const css::SharedSelector& sel) {
    return sel->pseudo_element == css::PseudoElement::NoPseudo &&
           std::ranges::all_of(sel->compounds, [](const css::CompoundSelector& c) { return reads_tree_only(c); });
  });
  for (const css::SharedSelector& sel : out->list) {
    CompiledSelectors::Subject& subject = out->subjects.emplace_back();
    subject.skip = sel->never_matches || sel->pseudo_element != css::PseudoElement::NoPseudo;
    if (sel->compounds.empty()) continue;
    const css::CompoundSelector& c = sel->compounds[0];
    static_cast<CompiledSelectors::Needs&>(subject) = needs_of(c);
    const size_t n = out->subjects.size();
    subject.same_needs = n > 1 && same_needs(subject, out->subjects[n - 2]);
    const bool covered = !subject.skip && needs_cover(c);
    if (sel->compounds.size() < 2) {
      subject.exact = covered;
      continue;
    }
    if (c.combinator != css::Combinator::Descendant && c.combinator != css::Combinator::Child) continue;
    subject.ancestor = needs_of(sel->compounds[1]);
    const CompiledSelectors::Needs& a = subject.ancestor;
    subject.has_ancestor = a.tag || a.class_name || a.id;
    subject.exact = covered && subject.has_ancestor && sel->compounds.size() == 2 &&
                    c.combinator == css::Combinator::Descendant && needs_cover(sel->compounds[1]);
  }
  out->common = common_needs(out->subjects);
  out->needs_only = out->subjects.size() == 1 && !out->subjects[0].skip && out->subjects[0].exact &&
                    !out->subjects[0].has_ancestor;
  return out;
}

// The parsed list for `text`, or null when it does not parse (never cached).
std::shared_ptr<const CompiledSelectors> compile(RealmState& realm, std::string_view text) {
  SelectorState& s = state(realm);
  if (auto it = s.cache.find(text); it != s.cache.end()) return it->second;
  auto list = css::parse_selector_text(std::string(text));
  if (!list) return nullptr;
  if (s.cache.size() > kSelectorCacheMax) s.cache.clear();
  auto shared = compiled(std::move(*list));
  s.cache.emplace(std::string(text), shared);
  return shared;
}

// Class and id names compare as the matcher compares them: ASCII case
// folded in quirks mode. Names of another length are told apart, and the
// same bytes found, without folding: most names that match are written
// alike in the page and the selector.
[[gnu::always_inline]] inline bool same_name(std::string_view a, std::string_view b, bool quirks) {
  if (!quirks) return same_bytes(a, b);
  return a.size() == b.size() && (same_bytes(a, b) || css::eq_ignore_ascii_case(a, b));
}

// Whether the element's classes hold `name`. Most elements have one class or
// none, so the loop is plain.
[[gnu::always_inline]] inline bool has_class(const dom::ElementData& e, std::string_view name) {
  for (const std::string& c : e.classes)
    if (same_bytes(c, name)) return true;
  return false;
}

// Whether the element has what `needs` names.
[[gnu::always_inline]] inline bool has_needs(const CompiledSelectors::Needs& needs, const dom::ElementData& e,
                                             bool quirks) {
  if (needs.tag && !same_bytes(e.name, *needs.tag)) return false;
  if (needs.id && !(e.id && same_name(*e.id, *needs.id, quirks))) return false;
  if (!needs.class_name) return true;
  if (!quirks) return has_class(e, *needs.class_name);
  for (const std::string& c : e.classes)
    if (same_name(c, *needs.class_name, quirks)) return true;
  return false;
}

// Whether an ancestor element of `id`, up the parent elements the matcher's
// descendant and child combinators climb, has what `needs` names. Parent
// links always name nodes of the arena, so they are followed unchecked.
bool ancestor_has(const dom::Document& doc, NodeId id, const CompiledSelectors::Needs& needs, bool quirks) {
  const auto& nodes = doc.nodes;
  for (dom::NodeLink p = doc.node(id).parent; p;) {
    const dom::Node& n = nodes[*p];
    const dom::ElementData* e = n.data.element();
    if (!e) return false;
    if (has_needs(needs, *e, quirks)) return true;
    p = n.parent;
  }
  return false;
}

// Whether any selector of `sel` matches the element `id` (data `e`), as
// css::list_matches answers. A selector is tried only when the element has
// what its subject names (asked once for a run of subjects naming the same,
// and not at all when the caller found the element has the list's common
// needs, `common_checked`, which every subject that can match names) and an
// ancestor has what the compound to its left names, which
// `ancestor(subject, needs)` answers; the matcher runs only when those
// checks are not the whole selector.
template <typename Ancestor>
[[gnu::always_inline]] inline bool matches_with(const CompiledSelectors& sel, NodeId id, const dom::ElementData& e,
                                                const css::MatchContext& mc, bool common_checked,
                                                Ancestor&& ancestor) {
  bool lacks = false;
  for (size_t i = 0; i < sel.list.size(); ++i) {
    const CompiledSelectors::Subject& subject = sel.subjects[i];
    if (!subject.same_needs) lacks = !common_checked && !has_needs(subject, e, mc.quirks);
    if (subject.skip || lacks) continue;
    if (subject.has_ancestor && !ancestor(i, subject.ancestor)) continue;
    if (subject.exact || sel.list[i]->matches(id, mc)) return true;
  }
  return false;
}

// matches_with, climbing the element's ancestors in the tree.
bool matches_climbing(const CompiledSelectors& sel, NodeId id, const dom::ElementData& e,
                      const css::MatchContext& mc, bool common_checked) {
  return matches_with(sel, id, e, mc, common_checked, [&](size_t, const CompiledSelectors::Needs& needs) {
    return ancestor_has(*mc.document, id, needs, mc.quirks);
  });
}

// Whether the element matches the list. A list that is all what it needs
// (a tag, a class, an id) is answered in line.
[[gnu::always_inline]] inline bool matches(const CompiledSelectors& sel, NodeId id, const dom::ElementData& e,
                                           const css::MatchContext& mc, bool common_checked = false) {
  if (sel.needs_only) return common_checked || has_needs(sel.subjects[0], e, mc.quirks);
  return matches_climbing(sel, id, e, mc, common_checked);
}

JSValue bad_selector(JSContext* ctx, std::string_view text) {
  return throw_dom(ctx, "SyntaxError", "'" + std::string(text) + "' is not a valid selector");
}

// The match context for the document as it is now. Sibling positions are
// read a parent at a time as the selectors ask, so a match costs what it
// looks at, not the size of the document.
// Inlined, so that the scope is handed over in registers.
[[gnu::always_inline]] inline const css::MatchContext& prepare(RealmState& realm, const dom::Document& doc,
                                                               std::optional<NodeId> scope) {
  SelectorState& s = state(realm);
  if (!s.built || s.context.document != &doc) {
    s.context = css::MatchContext::lazy(doc);
    s.built = true;
  }
  s.context.new_pass();  // scripts may have changed the document since the last call
  s.context.quirks = doc.quirks;
  s.context.scope_element = scope;
  return s.context;
}

// The element :scope stands for below `root`: the root itself when it is an
// ordinary element or a fragment; none for the document node, a shadow root
// and a parsed document, where :scope is the document element.
std::optional<NodeId> scope_of(const dom::Document& doc, NodeId root) {
  const dom::ElementData* e = doc.element(root);
  if (!e || e->name == "#document"sv) return std::nullopt;
  return root;
}

JSValue id_array(JSContext* ctx, const std::vector<NodeId>& ids) {
  JSValue list = JS_NewArray(ctx);
  for (uint32_t i = 0; i < ids.size(); ++i) JS_SetPropertyUint32(ctx, list, i, node_value(ids[i]));
  return list;
}

[[gnu::always_inline]] inline bool is_template(const dom::ElementData& e) {
  constexpr std::string_view kTemplate = "template";
  return e.name.size() == kTemplate.size() && std::string_view(e.name) == kTemplate;
}

// The kept order of the elements below `root`, when the tree is as it was
// read; else null.
ElementOrder* kept_order(SelectorState& s, const dom::Document& doc, NodeId root) {
  for (ElementOrder& o : s.orders)
    if (o.document == &doc && o.root == root && o.tree_version == doc.tree_version()) return &o;
  return nullptr;
}

// Whether `root` was walked at the tree's version without its order kept;
// notes that it was, when not.
bool walked_before(SelectorState& s, const dom::Document& doc, NodeId root) {
  for (const SelectorState::Walked& w : s.walked)
    if (w.document == &doc && w.root == root && w.tree_version == doc.tree_version()) return true;
  s.walked[s.next_walked] = {&doc, doc.tree_version(), root};
  s.next_walked = (s.next_walked + 1) % s.walked.size();
  return false;
}

// The node after the subtree of `id` in tree order, within `root`.
template <typename Nodes>
[[gnu::always_inline]] inline std::optional<NodeId> after_subtree(const Nodes& nodes, NodeId id, NodeId root) {
  for (NodeId at = id; at != root;) {
    const dom::Node& a = nodes[at];
    if (a.next_sibling) return a.next_sibling;
    if (!a.parent) break;
    at = *a.parent;
  }
  return std::nullopt;
}

// Calls `visit(id, element)` for the elements below `root` in tree order
// (shadow trees and template contents not entered) until it answers false,
// keeping nothing: the walk of next_outside_templates, on the arena
// directly.
template <typename Visit>
void walk_elements(const dom::Document& doc, NodeId root, Visit visit) {
  if (!in_range(doc, root) || doc.node(root).data.is_element_named("template")) return;
  const auto& nodes = doc.nodes;
  for (std::optional<NodeId> n = nodes[root].first_child; n;) {
    const dom::Node& node = nodes[*n];
    const dom::ElementData* e = node.data.element();
    if (e && !visit(*n, *e)) return;
    if (node.first_child && !(e && is_template(*e))) {
      n = node.first_child;
      continue;
    }
    // The next sibling is read from the node in hand; only the climb out of
    // a last child looks nodes up again.
    n = node.next_sibling ? *node.next_sibling : after_subtree(nodes, *n, root);
  }
}

// Calls `visit(order, place, element)` for the elements below `root` in
// tree order (shadow trees and template contents not entered) until it
// answers false: read from the kept order of `root` while the tree is as it
// was read, else found by a walk of the nodes that puts each element in an
// order as it goes (kept when the walk went through the whole subtree). The
// element is at `place` of `order`, after the places of its ancestors below
// the root.
template <typename Visit>
void visit_places(RealmState& realm, const dom::Document& doc, NodeId root, Visit visit) {
  SelectorState& s = state(realm);
  const auto& nodes = doc.nodes;
  if (ElementOrder* kept = kept_order(s, doc, root)) {
    for (uint32_t place = 0; place < kept->places.size(); ++place)
      if (!visit(*kept, place, *kept->places[place].element)) return;
    return;
  }
  if (!in_range(doc, root) || doc.node(root).data.is_element_named("template")) return;
  ElementOrder& order = s.orders[s.next_order];
  s.next_order = (s.next_order + 1) % s.orders.size();
  order.document = nullptr;
  // The places are written into room made ahead (the walk holds where they
  // go), and the list cut to those written when the walk ends.
  auto& places = order.places;
  places.resize(std::min<size_t>(std::max<size_t>(places.capacity(), 64), 1024));
  ElementOrder::Place* room = places.data();
  uint32_t count = 0, room_size = static_cast<uint32_t>(places.size());
  auto finish = [&](bool whole) {
    places.resize(count);
    if (!whole) return;
    order.document = &doc;
    order.tree_version = doc.tree_version();
    order.root = root;
  };
  // The parent place of the children of the node in hand's parent; the
  // parent places of the nodes that are no element (none below a root an
  // ordinary tree has) are put aside while their children are walked.
  uint32_t parent = ElementOrder::kRoot;
  std::vector<uint32_t> aside;
  for (dom::NodeLink n = nodes[root].first_child; n;) {
    const dom::Node* node = &nodes[*n];
    if (const dom::ElementData* e = node->data.element()) {
      if (count == room_size) [[unlikely]] {
        places.resize(size_t{room_size} * 2);
        room = places.data();
        room_size = static_cast<uint32_t>(places.size());
      }
      room[count] = {*n, parent, 0, 0, e};
      const uint32_t place = count++;
      if (!visit(order, place, *e)) return finish(false);
      if (node->first_child && !is_template(*e)) {
        parent = place;
        n = node->first_child;
        continue;
      }
    } else if (node->first_child) {
      aside.push_back(parent);
      parent = ElementOrder::kNoElement;
      n = node->first_child;
      continue;
    }
    // The next sibling of the node, else of its nearest ancestor below the
    // root that has one, leaving the parents climbed out of.
    while (!node->next_sibling) {
      if (!node->parent || *node->parent == root) return finish(true);
      node = &nodes[*node->parent];
      if (node->data.element()) {
        parent = room[parent].parent;
      } else {
        parent = aside.back();
        aside.pop_back();
      }
    }
    n = node->next_sibling;
  }
  finish(true);
}

// visit_places, calling `visit(id, element)`; the first walk of a root at
// a tree version keeps no order.
template <typename Visit>
void visit_elements(RealmState& realm, const dom::Document& doc, NodeId root, Visit visit) {
  SelectorState& s = state(realm);
  if (!kept_order(s, doc, root) && !walked_before(s, doc, root)) return walk_elements(doc, root, visit);
  visit_places(realm, doc, root, [&](const ElementOrder& order, uint32_t place, const dom::ElementData& e)
                                     __attribute__((always_inline)) { return visit(order.places[place].id, e); });
}

// The elements below `root` (tree order, shadow trees and template contents
// not entered) for which `keep` answers true.
template <typename Keep>
std::vector<NodeId> descendants(RealmState& realm, const dom::Document& doc, NodeId root, Keep keep,
                                bool first_only = false) {
  std::vector<NodeId> out;
  visit_elements(realm, doc, root, [&](NodeId id, const dom::ElementData& e) __attribute__((always_inline)) {
    if (!keep(id, e)) return true;
    out.push_back(id);
    return !first_only;
  });
  return out;
}

// What one lookup below `root` learnt of the ancestors of the elements it
// visited: numbered so that the places of a kept order tell what this
// lookup found from what earlier ones did, with the answers for the root's
// own ancestors.
struct Climb {
  const dom::Document& doc;
  NodeId root;
  bool quirks;
  uint32_t lookup;
  uint32_t above_known = 0;
  uint32_t above = 0;
};

// A number for a lookup that no place of a kept order holds.
uint32_t next_lookup(SelectorState& s) {
  if (++s.lookups == 0) {
    for (ElementOrder& o : s.orders)
      for (ElementOrder::Place& p : o.places) p.seen = 0;
    s.lookups = 1;
  }
  return s.lookups;
}

// The subjects whose ancestor answers places keep; later ones climb.
constexpr size_t kClimbSlots = 16;

// Whether the root, or an ancestor element of it, has what `needs` names
// (an element's climb out of the root's subtree goes on from the root).
bool above_root(Climb& c, size_t slot, const CompiledSelectors::Needs& needs) {
  const uint32_t bit = 1u << slot;
  if (!(c.above_known & bit)) {
    const dom::ElementData* e = c.doc.element(c.root);
    if (e && (has_needs(needs, *e, c.quirks) || ancestor_has(c.doc, c.root, needs, c.quirks))) c.above |= bit;
    c.above_known |= bit;
  }
  return c.above & bit;
}

// Whether an ancestor element of the element at `place`, up the parent
// elements the matcher's descendant and child combinators climb, has what
// `needs` (subject `slot`'s compound to the left) names, as ancestor_has
// answers. The climb goes up the order's places and leaves the answer on
// each place it went through, so a later element below them stops there.
bool ancestor_has(ElementOrder& order, uint32_t place, size_t slot, const CompiledSelectors::Needs& needs,
                  Climb& c) {
  auto& places = order.places;
  if (slot >= kClimbSlots) return ancestor_has(c.doc, places[place].id, needs, c.quirks);
  const uint32_t known = 1u << (2 * slot), yes = 2u << (2 * slot);
  bool found = false;
  uint32_t q = places[place].parent;
  while (q < ElementOrder::kNoElement) {
    ElementOrder::Place& at = places[q];
    if (at.seen == c.lookup && (at.bits & known)) {
      found = at.bits & yes;
      break;
    }
    if (has_needs(needs, *at.element, c.quirks)) {
      found = true;
      break;
    }
    q = at.parent;
  }
  if (q == ElementOrder::kRoot) found = above_root(c, slot, needs);
  // The places climbed through, and the one that had the needs.
  const uint32_t mark = known | (found ? yes : 0);
  for (uint32_t r = places[place].parent; r < ElementOrder::kNoElement; r = places[r].parent) {
    ElementOrder::Place& at = places[r];
    if (at.seen != c.lookup) {
      at.seen = c.lookup;
      at.bits = 0;
    } else if (at.bits & known) {
      break;
    }
    at.bits |= mark;
    if (r == q) break;
  }
  return found;
}

std::vector<std::string> split_classes(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  while (i < s.size()) {
    while (i < s.size() && space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !space(s[i])) ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

// The elements below the root argv[0] that match the selector text argv[1],
// in tree order (the first one only when `first_only`); nullopt with an
// exception pending when an argument or the selector is bad.
std::optional<std::vector<NodeId>> select(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv,
                                          bool first_only) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return std::nullopt;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return std::nullopt;
  auto found = selector_select(realm, *root, *text, first_only);
  if (!found) bad_selector(ctx, *text);
  return found;
}

// The elements of the document with what `needs` names for which `keep`
// answers true, read from the lists of the name that lists the fewest (an
// id, a class, a tag); in quirks mode ids and classes match without regard
// to ASCII case, which the lists do not, so only a tag is looked up there.
template <typename Keep>
std::optional<std::vector<NodeId>> indexed_needs(RealmState& realm, const dom::Document& doc,
                                                 const CompiledSelectors::Needs& needs, bool quirks, Keep keep,
                                                 bool first_only) {
  if (needs.id && !quirks) return indexed_elements(realm, doc, IndexList::Id, *needs.id, keep, first_only);
  if (needs.class_name && !quirks) {
    return indexed_elements(realm, doc, IndexList::Class, *needs.class_name, keep, first_only);
  }
  if (needs.tag) return indexed_elements(realm, doc, IndexList::Tag, *needs.tag, keep, first_only);
  return std::nullopt;
}

// The places of `order` whose elements have what `needs` names, in order:
// a loop of its own, as it runs over every element below the root and the
// matching of the few it finds would crowd it. A class or a tag alone is
// compared without asking for the others.
[[gnu::noinline]] void places_with(const ElementOrder& order, const CompiledSelectors::Needs& needs, bool quirks,
                                   std::vector<uint32_t>& out) {
  const ElementOrder::Place* places = order.places.data();
  const auto count = static_cast<uint32_t>(order.places.size());
  // Written into room for all, then cut to those found.
  out.resize(count);
  auto each = [&](auto has) __attribute__((always_inline)) {
    uint32_t* found = out.data();
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
      if (has(*places[i].element)) found[n++] = i;
    out.resize(n);
  };
  if (needs.class_name && !needs.tag && !needs.id && !quirks) {
    const std::string_view name = *needs.class_name;
    return each([name](const dom::ElementData& e) __attribute__((always_inline)) { return has_class(e, name); });
  }
  if (needs.tag && !needs.class_name && !needs.id) {
    const std::string_view tag = *needs.tag;
    return each([tag](const dom::ElementData& e) __attribute__((always_inline)) { return same_bytes(e.name, tag); });
  }
  const CompiledSelectors::Needs copy = needs;
  each([copy, quirks](const dom::ElementData& e) __attribute__((always_inline)) {
    return has_needs(copy, e, quirks);
  });
}

// The order of the elements below `root`, kept after a walk through them;
// null when there are none to walk (a template, a node out of range).
[[gnu::noinline]] ElementOrder* walked_order(RealmState& realm, const dom::Document& doc, NodeId root) {
  visit_places(realm, doc, root, [](ElementOrder&, uint32_t, const dom::ElementData&) { return true; });
  return kept_order(state(realm), doc, root);
}

// The elements below `root` that match `list` (the first only when
// `first_only`), found by a walk or from the lists of the element index,
// put in `out`.
void select_in(RealmState& realm, const dom::Document& doc, NodeId root, const CompiledSelectors& list,
               bool first_only, std::vector<NodeId>& out) {
  const css::MatchContext& mc = prepare(realm, doc, scope_of(doc, root));
  Climb climb{doc, root, mc.quirks, next_lookup(state(realm))};
  auto visit = [&](ElementOrder& order, uint32_t place, const dom::ElementData& e, bool common_checked)
                   __attribute__((always_inline)) {
    const NodeId id = order.places[place].id;
    if (!matches_with(list, id, e, mc, common_checked, [&](size_t subject, const CompiledSelectors::Needs& needs) {
          return ancestor_has(order, place, subject, needs, climb);
        })) {
      return true;
    }
    out.push_back(id);
    return !first_only;
  };
  if (list.common) {
    // Copied, so that the walk keeps the needs at hand across its calls.
    const CompiledSelectors::Needs needs = *list.common;
    const bool quirks = mc.quirks;
    if (root == 0) {
      auto keep = [&list, &mc, needs, quirks](NodeId n, const dom::ElementData& e) {
        return has_needs(needs, e, quirks) && matches(list, n, e, mc, true);
      };
      if (auto listed = indexed_needs(realm, doc, needs, quirks, keep, first_only)) {
        out = std::move(*listed);
        return;
      }
    }
    SelectorState& s = state(realm);
    ElementOrder* kept = kept_order(s, doc, root);
    if (!kept && !walked_before(s, doc, root)) {
      walk_elements(doc, root, [&](NodeId n, const dom::ElementData& e) __attribute__((always_inline)) {
        if (!has_needs(needs, e, quirks) || !matches(list, n, e, mc, true)) return true;
        out.push_back(n);
        return !first_only;
      });
      return;
    }
    // A lookup of all that match reads every element anyway: the order is
    // put together first, by a walk that does nothing else.
    if (!kept && !first_only) kept = walked_order(realm, doc, root);
    if (kept) {
      places_with(*kept, needs, quirks, s.candidates);
      for (uint32_t place : s.candidates)
        if (!visit(*kept, place, *kept->places[place].element, true)) return;
      return;
    }
    visit_places(realm, doc, root, [&](ElementOrder& order, uint32_t place, const dom::ElementData& e)
                                       __attribute__((always_inline)) {
      return !has_needs(needs, e, quirks) || visit(order, place, e, true);
    });
    return;
  }
  SelectorState& s = state(realm);
  if (!kept_order(s, doc, root) && !walked_before(s, doc, root)) {
    walk_elements(doc, root, [&](NodeId n, const dom::ElementData& e) {
      if (!matches(list, n, e, mc)) return true;
      out.push_back(n);
      return !first_only;
    });
    return;
  }
  visit_places(realm, doc, root, [&](ElementOrder& order, uint32_t place, const dom::ElementData& e)
                                     __attribute__((always_inline)) { return visit(order, place, e, false); });
}

// The kept answers, emptied first when the document is not as they read it.
FoundSelections& current_found(RealmState& realm, const dom::Document& doc) {
  FoundSelections& f = state(realm).found;
  if (f.document != &doc || f.tree_version != doc.tree_version() ||
      f.attr_generation != realm.lookup_attr_generation || f.quirks != doc.quirks) {
    f.found.clear();
    f.ids_held = 0;
    f.document = &doc;
    f.tree_version = doc.tree_version();
    f.attr_generation = realm.lookup_attr_generation;
    f.quirks = doc.quirks;
  }
  return f;
}

}  // namespace

const SelectorsRef& selectors_of(JSContext* ctx, RealmState& realm, JSValueConst text, SelectorsRef& loose,
                                 bool* failed) {
  *failed = false;
  HeldStrings<SelectorsRef>& held = state(realm).held;
  if (const SelectorsRef* kept = held.find(text)) return *kept;
  size_t size = 0;
  const char* bytes = JS_ToCStringLen(ctx, &size, text);
  if (!bytes) {
    *failed = true;
    loose = nullptr;
    return loose;
  }
  loose = compile(realm, std::string_view(bytes, size));
  JS_FreeCString(ctx, bytes);
  if (!loose) return loose;
  held.keep(ctx, text, loose);
  const SelectorsRef* kept = held.find(text);
  return kept ? *kept : loose;
}

namespace {

// What selector_select answers, held by the kept answers or by `scratch`:
// valid until the next lookup.
const std::vector<NodeId>& found_by(RealmState& realm, NodeId root, const SelectorsRef& list, bool first_only) {
  std::vector<NodeId>& scratch = state(realm).scratch;
  scratch.clear();
  auto doc = realm.document->borrow();
  if (!in_range(*doc, root)) return scratch;
  if (!list->reads_tree_only) {
    select_in(realm, *doc, root, *list, first_only, scratch);
    return scratch;
  }
  FoundSelections& f = current_found(realm, *doc);
  const FoundSelections::Key key{list.get(), root, first_only};
  if (auto it = f.found.find(key); it != f.found.end()) return it->second.ids;
  select_in(realm, *doc, root, *list, first_only, scratch);
  if (f.found.size() >= kFoundMax || f.ids_held + scratch.size() > kFoundIdsMax) {
    f.found.clear();
    f.ids_held = 0;
  }
  if (scratch.size() > kFoundIdsMax) return scratch;
  f.ids_held += scratch.size();
  return f.found.emplace(key, FoundSelections::Found{list, scratch}).first->second.ids;
}

}  // namespace

const std::vector<NodeId>& selector_select(RealmState& realm, NodeId root, const SelectorsRef& list,
                                           bool first_only) {
  return found_by(realm, root, list, first_only);
}

int64_t selector_first_node(RealmState& realm, NodeId root, const SelectorsRef& list) {
  const std::vector<NodeId>& found = found_by(realm, root, list, true);
  return found.empty() ? -1 : int64_t{found.front()};
}

bool selector_matches(RealmState& realm, NodeId id, const CompiledSelectors& list) {
  auto doc = realm.document->borrow();
  if (!in_range(*doc, id) || !doc->element(id)) return false;
  return matches(list, id, *doc->element(id), prepare(realm, *doc, id));
}

namespace {

// The nodes closest() tries one by one, each climbing its ancestors for
// what the compounds left of the subjects name, before it reads those
// answers for the rest of the nodes up from one climb.
constexpr int kClosestClimbed = 64;

// closest() from `from` up: the nodes from there to the top, and for each
// subject whether an element ancestor of each node has what the compound to
// its left names (as ancestor_has answers), found from the top down once
// the subject asks, so that a deep tree is climbed once, not once for each
// node.
int64_t closest_from_far(const dom::Document& doc, NodeId from, const CompiledSelectors& list,
                         const css::MatchContext& mc) {
  std::vector<NodeId> chain;
  for (dom::NodeLink n = from; n; n = doc.nodes[*n].parent) chain.push_back(*n);
  std::vector<std::vector<uint8_t>> above(list.list.size());
  size_t at = 0;
  auto ancestor = [&](size_t slot, const CompiledSelectors::Needs& needs) {
    std::vector<uint8_t>& a = above[slot];
    if (a.empty()) {
      a.assign(chain.size(), 0);
      for (size_t k = chain.size() - 1; k-- > 0;) {
        const dom::ElementData* p = doc.nodes[chain[k + 1]].data.element();
        a[k] = p && (has_needs(needs, *p, mc.quirks) || a[k + 1]);
      }
    }
    return bool(a[at]);
  };
  for (; at < chain.size(); ++at) {
    const dom::ElementData* e = doc.nodes[chain[at]].data.element();
    if (!e) continue;
    if (list.needs_only ? has_needs(list.subjects[0], *e, mc.quirks)
                        : matches_with(list, chain[at], *e, mc, false, ancestor))
      return chain[at];
  }
  return -1;
}

}  // namespace

int64_t selector_closest_node(RealmState& realm, NodeId id, const CompiledSelectors& list) {
  auto doc = realm.document->borrow();
  if (!in_range(*doc, id)) return -1;
  // :scope is the element closest() was called on.
  const css::MatchContext& mc = prepare(realm, *doc, doc->element(id) ? std::optional<NodeId>(id) : std::nullopt);
  // Parent links always name nodes of the arena.
  int tried = 0;
  for (dom::NodeLink n = id; n;) {
    if (++tried > kClosestClimbed) return closest_from_far(*doc, *n, list, mc);
    const dom::Node& node = doc->nodes[*n];
    const dom::ElementData* e = node.data.element();
    if (e && matches(list, *n, *e, mc)) return *n;
    n = node.parent;
  }
  return -1;
}

std::optional<std::vector<NodeId>> selector_select(RealmState& realm, NodeId root, std::string_view text,
                                                   bool first_only) {
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, root)) return std::vector<NodeId>{};
  }
  auto list = compile(realm, text);
  if (!list) return std::nullopt;
  return selector_select(realm, root, list, first_only);
}

std::optional<bool> selector_matches(RealmState& realm, NodeId id, std::string_view text) {
  auto list = compile(realm, text);
  if (!list) return std::nullopt;
  return selector_matches(realm, id, *list);
}

std::optional<std::optional<NodeId>> selector_closest(RealmState& realm, NodeId id, std::string_view text) {
  auto list = compile(realm, text);
  if (!list) return std::nullopt;
  return selector_closest(realm, id, *list);
}

size_t selector_cache_size(const RealmState& realm) { return realm.selectors ? realm.selectors->cache.size() : 0; }

JSValue n_qsa(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto found = select(ctx, realm, argc, argv, false);
  return found ? id_array(ctx, *found) : JS_EXCEPTION;
}

JSValue n_qs(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto found = select(ctx, realm, argc, argv, true);
  if (!found) return JS_EXCEPTION;
  return node_value(found->empty() ? std::nullopt : std::optional<NodeId>((*found)[0]));
}

JSValue n_qsa_list(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto found = select(ctx, realm, argc, argv, false);
  return found ? node_list_of(ctx, realm, *found) : JS_EXCEPTION;
}

JSValue n_matches(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto found = selector_matches(realm, *id, *text);
  return found ? JS_NewBool(ctx, *found) : bad_selector(ctx, *text);
}

JSValue n_closest(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto found = selector_closest(realm, *id, *text);
  return found ? node_value(*found) : bad_selector(ctx, *text);
}

JSValue n_ids(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto doc = realm.document->borrow();
  JSValue list = JS_NewArray(ctx);
  uint32_t i = 0;
  for (const std::string& id : document_ids(realm, *doc)) JS_SetPropertyUint32(ctx, list, i++, new_string(ctx, id));
  return list;
}

JSValue n_ce_all(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  std::vector<NodeId> out;
  dom::ShadowIncludingDescendants walk(*doc, 0);
  while (auto n = walk.next())
    if (doc->node(*n).data.is_element_named(*name)) out.push_back(*n);
  return id_array(ctx, out);
}

// In an XML document a tag name matches as written. In an HTML one it
// matches an element of the HTML namespace (and SVG's and MathML's, whose
// names the tree holds lowered) lowered, and one of another namespace as
// written.
std::vector<NodeId> elements_by_tag(RealmState& realm, const dom::Document& doc, NodeId root, const std::string& tag) {
  if (tag == "*") {
    return descendants(realm, doc, root, [](NodeId, const dom::ElementData& e) { return !e.name.starts_with('#'); });
  }
  const bool as_written = doc.in_xml_document(root);
  std::string name = as_written ? tag : net::lower_ascii(tag);
  // Only a name with upper-case letters tells the two apart.
  if (name != tag && doc.has_foreign()) {
    return descendants(realm, doc, root, [&](NodeId id, const dom::ElementData& e) {
      return e.name == (doc.is_foreign(id) ? tag : name);
    });
  }
  // A document that never had an iframe element has none to find: the
  // window asks for them before every task.
  if (name == "iframe" && doc.iframe_elements_created() == 0) return {};
  auto keep = [&](NodeId, const dom::ElementData& e) { return e.name == name; };
  if (root == 0) {
    if (auto listed = indexed_elements(realm, doc, IndexList::Tag, name, keep, false)) return std::move(*listed);
  }
  return descendants(realm, doc, root, keep);
}

std::vector<NodeId> elements_by_local_name(RealmState& realm, const dom::Document& doc, NodeId root,
                                           const std::string& name) {
  if (name == "*") return elements_by_tag(realm, doc, root, name);
  const std::string lower = net::lower_ascii(name);
  return descendants(realm, doc, root, [&](NodeId, const dom::ElementData& e) {
    const size_t colon = e.name.find(':');
    const std::string_view local = colon == std::string::npos ? std::string_view(e.name)
                                                              : std::string_view(e.name).substr(colon + 1);
    return !e.name.starts_with('#') && (local == lower || local == name);
  });
}

std::vector<std::string> element_ids(RealmState& realm, const dom::Document& doc) {
  std::vector<std::string> out;
  visit_elements(realm, doc, 0, [&](NodeId, const dom::ElementData& e) {
    if (e.id) out.push_back(*e.id);
    return true;
  });
  return out;
}

std::vector<NodeId> elements_by_class(RealmState& realm, const dom::Document& doc, NodeId root,
                                      std::string_view classes) {
  std::vector<std::string> wanted = split_classes(classes);
  if (wanted.empty()) return {};
  if (root == 0) {
    auto keep = [&](NodeId, const dom::ElementData& e) {
      return std::ranges::all_of(wanted, [&](const std::string& w) { return has_class(e, w); });
    };
    if (auto listed = indexed_elements(realm, doc, IndexList::Class, wanted[0], keep, false)) return std::move(*listed);
  }
  if (wanted.size() == 1) {
    const std::string_view name = wanted[0];
    return descendants(realm, doc, root, [&](NodeId, const dom::ElementData& e) { return has_class(e, name); });
  }
  return descendants(realm, doc, root, [&](NodeId, const dom::ElementData& e) {
    for (const std::string& w : wanted)
      if (!has_class(e, w)) return false;
    return true;
  });
}

std::vector<NodeId> elements_by_name(RealmState& realm, const dom::Document& doc, NodeId root,
                                     const std::string& name) {
  auto keep = [&](NodeId, const dom::ElementData& e) {
    auto v = e.get_attribute("name");
    return v && *v == name;
  };
  if (root == 0) {
    if (auto listed = indexed_elements(realm, doc, IndexList::Name, name, keep, false)) return std::move(*listed);
  }
  return descendants(realm, doc, root, keep);
}

JSValue n_by_tag(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto tag = arg_string(ctx, argc, argv, 1);
  if (!tag) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  return id_array(ctx, found_elements(realm, *doc, 0, *root, *tag));
}

JSValue n_by_class(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto names = arg_string(ctx, argc, argv, 1);
  if (!names) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  return id_array(ctx, found_elements(realm, *doc, 1, *root, *names));
}

JSValue n_by_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  return id_array(ctx, found_elements(realm, *doc, 2, *root, *name));
}

dom::NodeId copy_nodes(const RealmState& from, const dom::Document& src, RealmState& to, dom::Document& dst,
                       dom::NodeId id, bool deep) {
  // A copied script keeps its started mark, so a deep copy never runs the
  // scripts of the original again.
  auto copy_node = [&](NodeId source) {
    NodeId copy = dst.append_node(src.node(source).data.clone());
    if (from.started_scripts.contains(source)) to.started_scripts.insert(copy);
    if (src.is_mathml(source)) dst.mark_mathml(copy);
    if (src.is_html_svg(source)) dst.mark_html_svg(copy);
    if (src.is_foreign(source)) dst.mark_foreign(copy);
    return copy;
  };
  NodeId top = copy_node(id);
  if (!deep) return top;
  std::vector<std::pair<NodeId, NodeId>> work{{id, top}};
  while (!work.empty()) {
    auto [source, copy] = work.back();
    work.pop_back();
    // A template's copy takes a copy of its content, as its own children
    // until scripts ask for the copy's content.
    NodeId holder = source;
    if (src.node(source).data.is_element_named("template")) {
      auto it = from.template_contents.find(source);
      if (it != from.template_contents.end() && in_range(src, it->second)) holder = it->second;
    }
    for (auto c = src.node(holder).first_child; c; c = src.node(*c).next_sibling) {
      NodeId k = copy_node(*c);
      dst.append_child(copy, k);
      work.emplace_back(*c, k);
    }
  }
  return top;
}

JSValue n_clone(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto deep = arg_bool(ctx, argc, argv, 1);
  if (!deep) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id)) return node_value(std::nullopt);
  const NodeId copy = copy_nodes(realm, *doc, realm, *doc, *id, *deep);
  // A copy belongs to the document of what it copies (a copied document
  // to none).
  if (!doc->node(*id).data.is_element_named("#document")) {
    if (const NodeId owner = doc->owner_of(*id)) doc->set_owner(copy, owner);
  }
  return node_value(copy);
}

}  // namespace js
