// The restyle after script changes: the document's change log says which
// elements changed; only their subtrees (and the siblings the selectors can
// reach) get new styles. A change that only repaints is patched into the box
// tree; anything else rebuilds the boxes for a layout; what the log cannot
// vouch for goes to a full restyle.
#include <algorithm>
#include <unordered_set>

#include "css/ua.h"
#include "layout/table.h"
#include "page/render/render.h"

namespace render {

namespace {

using dom::ChangeLog;
using dom::NodeId;

bool connected(const dom::Document& doc, NodeId id) {
  if (id >= doc.nodes.size() || doc.is_released(id)) return false;
  for (std::optional<NodeId> at = id; at; at = doc.node(*at).parent) {
    if (*at == 0) return true;
  }
  return false;
}

// Whether the node lies in a shadow tree: its parents lead to a shadow root.
bool in_shadow_tree(const dom::Document& doc, NodeId id) {
  if (id >= doc.nodes.size() || doc.is_released(id)) return false;
  std::optional<NodeId> at = id;
  for (; doc.node(*at).parent; at = doc.node(*at).parent) {
  }
  return doc.node(*at).data.shadow_root() != nullptr;
}

// Whether a shadow host lies in the subtree at `root`.
bool holds_host(const dom::Document& doc, NodeId root) {
  for (const auto& [host, shadow] : doc.shadow_roots) {
    for (std::optional<NodeId> at = host; at; at = doc.node(*at).parent) {
      if (*at == root) return true;
    }
  }
  return false;
}

bool named(const dom::Document& doc, NodeId id, std::initializer_list<std::string_view> names) {
  const dom::ElementData* e = doc.element(id);
  return e && std::find(names.begin(), names.end(), e->name) != names.end();
}

// Elements whose attributes reach beyond their own subtree: the sheets, the
// base URL, form state and the columns of a table.
bool reaches_beyond(const dom::Document& doc, NodeId id) {
  return named(doc, id, {"html", "body", "head", "style", "link", "base", "meta", "input", "select", "option",
                         "optgroup", "textarea", "button", "fieldset", "form", "label", "output", "progress",
                         "meter", "details", "dialog", "col", "colgroup", "svg", "math", "slot", "template"});
}

// A disabled fieldset disables what it holds but its first legend child:
// a change to its children may move that, and so the state of every
// control inside.
bool disabled_fieldset(const dom::Document& doc, NodeId id) {
  const dom::ElementData* e = doc.element(id);
  return e && e->name == "fieldset" && e->get_attribute("disabled");
}

// Attributes that change a box only through the element's style.
bool style_only_attribute(std::string_view name) {
  return name == "class" || name == "style" || name.starts_with("data-") || name.starts_with("aria-");
}

// Whether a node is a style, link, base or meta element. The names are
// compared as literals, which check the length and then compare the bytes
// in place: the subtrees looked through are mostly spans and text.
bool sheet_or_base(const dom::Document& doc, NodeId id) {
  const dom::ElementData* e = doc.element(id);
  if (!e) return false;
  const std::string_view name = e->name;
  return name == "style" || name == "link" || name == "base" || name == "meta";
}

bool holds_sheets(const dom::Document& doc, NodeId root) {
  if (named(doc, root, {"style", "link"})) return true;
  for (auto n = doc.node(root).first_child; n; n = doc.next_in_tree_order(*n, root)) {
    if (sheet_or_base(doc, *n)) return true;
  }
  return false;
}

// Whether the children of the root element are such that restyling its
// subtree gives a full pass's answer: the head and the body are those the
// last pass styled, and no other child holds a sheet.
bool root_children_plain(const dom::Document& doc, const StyleMap& styles) {
  auto root = doc.document_element();
  auto body = doc.body();
  if (!root || !body || *doc.node(*body).parent != *root) return false;
  auto styled = [&](NodeId n) { return n < styles.styles.size() && styles.styles[n] != nullptr; };
  for (auto c = doc.node(*root).first_child; c; c = doc.node(*c).next_sibling) {
    if (!doc.node(*c).data.is_element()) continue;
    if (named(doc, *c, {"head", "body"})) {
      if (!styled(*c)) return false;
    } else if (holds_sheets(doc, *c)) {
      return false;
    }
  }
  return true;
}

struct Plan {
  std::vector<NodeId> roots;
  std::vector<NodeId> removed;  // roots of subtrees that left the document
  std::vector<NodeId> rebuild;  // elements whose boxes change whatever their styles do
  bool layout = false;
  bool full = false;
  bool root = false;  // the root element's children changed
  std::vector<NodeId> alone;  // elements restyled without their subtrees
  // Elements whose change alters only their own declarations: their
  // subtrees restyle as far as inheritance carries a change.
  std::vector<NodeId> inheriting;
};

// An attribute no selector tests that changes a box only through the
// element's own declarations (the style attribute) or not at all.
bool own_declarations_only(const css::SelectorReach& reach, std::string_view name) {
  return name != "class" && style_only_attribute(name) && !reach.tests_attribute(name);
}

// Attributes that no pseudo-class and no presentational hint reads: when no
// selector tests one of an element other than the one it styles, a change
// alters only the match of its own element (`abbr[title]`), and so its own
// style, through which its subtree inherits.
bool own_match_only(const css::SelectorReach& reach, std::string_view name) {
  return (name == "title" || name == "alt" || name == "tabindex" || name == "role") &&
         !reach.tests_attribute_apart(name);
}

bool positional_key(const css::SelectorReach& reach, const dom::ElementData& e) {
  return reach.positional_unkeyed || reach.positional_key(e);
}

// Whether a rule that tests the place of the element it styles may match
// `e`, a child of `parent`.
bool placed_key(const css::SelectorReach& reach, const dom::ElementData& e, const dom::ElementData* parent) {
  return reach.placed_unkeyed || reach.placed_key(e, parent);
}

// The children that left each parent, as the removals in the log tell.
struct Departures {
  std::unordered_set<NodeId> moved;  // every node that left a parent
  // Per parent, the children that followed a child that left; `after`
  // the parents with a child that left at a place not known.
  std::unordered_map<NodeId, std::unordered_set<NodeId>> followed;
  std::unordered_set<NodeId> after;
  bool unknown = false;  // a removal whose parent is not known

  explicit Departures(const dom::Document& doc) {
    const auto& entries = doc.changes.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
      const ChangeLog::Entry& c = entries[i];
      if (c.kind != ChangeLog::Kind::Removed) continue;
      moved.insert(c.node);
      // Script notes the parent's change just before a removal.
      const ChangeLog::Entry* from =
          i > 0 && entries[i - 1].kind == ChangeLog::Kind::Children ? &entries[i - 1] : nullptr;
      if (c.last) continue;
      if (!from) {
        unknown = true;
      } else if (c.next && *c.next < doc.nodes.size() && doc.node(*c.next).parent == from->node) {
        followed[from->node].insert(*c.next);
      } else {
        after.insert(from->node);
      }
    }
  }
};

// Whether a child that came to `parent` (new, or moved from elsewhere) is or
// holds a sheet, base or meta element. A subtree of the parent that was there
// already holds none that the last pass did not see: one that came to it
// since is a child that came to a parent of its own, in an entry of its own.
bool came_with_sheets(const dom::Document& doc, const StyleMap& styles, const Departures& gone, NodeId parent) {
  for (auto x = doc.node(parent).first_child; x; x = doc.node(*x).next_sibling) {
    bool came = *x >= styles.styles.size() || !styles.styles[*x] || gone.moved.contains(*x);
    if (came && (sheet_or_base(doc, *x) || holds_sheets(doc, *x))) return true;
  }
  return false;
}

// The roots for a change to the children of `parent`, an element that is
// not the root element, when no selector reads an element's contents, so
// that its own match stays: it restyles alone (its text children take its
// style). The children that came (new, or moved from elsewhere) restyle
// whole, as do the others that have the key of a rule that tests the place
// of an element it does not style, and those after a child that came or
// left when a sibling rule ties an element it does not style to its
// sibling (`.a + .b .c`). Every other child can see its new place only in
// its own match (:first-child, `.a + .b`): with the keys of a rule that
// tests the place of the element it styles, it restyles, and its subtree as
// far as its style's change carries; without, its style stays.
// Whether a child's keys are those of `other`: the keys of a rule test its
// type name, id and classes alone, so under the same parent both meet the
// same ones.
bool same_keys(const dom::ElementData& e, const dom::ElementData& other) {
  return e.name == other.name && e.id == other.id && e.classes == other.classes;
}

void add_children(const dom::Document& doc, const StyleMap& styles, const css::SelectorReach& reach,
                  const Departures& gone, NodeId parent, Plan& plan) {
  plan.alone.push_back(parent);
  const dom::ElementData* parent_element = doc.element(parent);
  bool after = gone.unknown || gone.after.contains(parent);
  auto followed = gone.followed.find(parent);
  // The keys met by the last child looked up: siblings mostly share a
  // name and classes, and each lookup hashes them.
  const dom::ElementData* looked_up = nullptr;
  bool positional = false, placed = false;
  // Where no child left but at the end, the children before the first
  // that came keep their places counted from the first child; counted from
  // the last, with only :last-child and :only-child tests, only the last of
  // them may match anew, and it is looked at once the first that came (or
  // the end) is reached.
  bool settled = !after && followed == gone.followed.end() && reach.from_end < 2;
  std::optional<NodeId> last_settled;
  auto look_at_last_settled = [&] {
    settled = false;
    const dom::ElementData* e = last_settled ? doc.element(*last_settled) : nullptr;
    if (!e || reach.from_end == 0) return;
    if (positional_key(reach, *e)) {
      plan.roots.push_back(*last_settled);
    } else if (placed_key(reach, *e, parent_element)) {
      plan.inheriting.push_back(*last_settled);
    }
  };
  for (auto x = doc.node(parent).first_child; x; x = doc.node(*x).next_sibling) {
    if (followed != gone.followed.end() && followed->second.contains(*x)) after = true;
    const dom::ElementData* e = doc.element(*x);
    if (!e) continue;
    bool came = *x >= styles.styles.size() || !styles.styles[*x] || gone.moved.contains(*x);
    if (settled && !came) {
      last_settled = *x;
      continue;
    }
    if (settled) look_at_last_settled();
    if (!came && !(after && reach.deep_siblings) && !(looked_up && same_keys(*e, *looked_up))) {
      looked_up = e;
      positional = positional_key(reach, *e);
      placed = !positional && placed_key(reach, *e, parent_element);
    }
    if (came || (after && reach.deep_siblings) || positional) {
      plan.roots.push_back(*x);
    } else if (placed) {
      plan.inheriting.push_back(*x);
    }
    if (came) after = true;
  }
  if (settled) look_at_last_settled();
}

// The roots for a change to the root element's children. The children that
// came in (new, or moved from elsewhere) restyle whole, as do those with the
// key of a rule that tests the place of an element it does not style, and
// those after one (from the sibling that followed a child that left, all of
// them when that sibling is not known or no longer a child of the root) when
// a sibling rule ties an element it does not style to its sibling. Without
// such a rule a later sibling sees its new siblings only in its own match:
// with the keys of a rule that tests the place of the element it styles, it
// restyles, and its subtree as far as its style's change carries. The root
// element, the body (whose overflow only a restyle alone moves to the
// viewport) and the other children restyle alone.
void add_root_children(const dom::Document& doc, const StyleMap& styles, const css::SelectorReach& reach,
                       const Departures& gone, Plan& plan) {
  NodeId root = *doc.document_element();
  const dom::ElementData* root_element = doc.element(root);
  if (reach.siblings_of || doc.quirks || positional_key(reach, *root_element)) {
    plan.roots.push_back(root);
    return;
  }
  // At a later sibling of a child that came or left.
  bool after = reach.later_siblings && (gone.unknown || gone.after.contains(root));
  auto followed = gone.followed.find(root);
  auto body = doc.body();
  plan.alone.push_back(root);
  for (auto x = doc.node(root).first_child; x; x = doc.node(*x).next_sibling) {
    if (followed != gone.followed.end() && followed->second.contains(*x)) after |= reach.later_siblings;
    const dom::ElementData* e = doc.element(*x);
    if (!e) continue;
    bool came = *x >= styles.styles.size() || !styles.styles[*x] || gone.moved.contains(*x);
    if (came || (after && reach.deep_siblings) || positional_key(reach, *e)) {
      plan.roots.push_back(*x);
    } else if (after && body != x && placed_key(reach, *e, root_element)) {
      plan.inheriting.push_back(*x);
    } else {
      plan.alone.push_back(*x);
    }
    if (came) after |= reach.later_siblings;
  }
}

// Whether the element lies inside an svg or math element, whose drawings
// read ids (use elements, url() references) besides the selectors.
bool inside_drawing(const dom::Document& doc, NodeId id) {
  for (auto at = doc.node(id).parent; at && *at != 0; at = doc.node(*at).parent) {
    if (named(doc, *at, {"svg", "math"})) return true;
  }
  return false;
}

void add_root(const dom::Document& doc, const css::SelectorReach& reach, NodeId id, Plan& plan, bool alone = false);
void add_relative_roots(const dom::Document& doc, const css::SelectorReach& reach, NodeId id, Plan& plan);

using NameReach = css::SelectorReach::NameReach;

// The roots for a change of an element's names (its id or classes) that
// the rules naming them reach as `r` tells: the element restyles, its
// subtree as far as its style's change carries; inside it, the elements
// that have the names of a rule's subject (all of them where a subject has
// none), each as far as its change carries; the later siblings a sibling
// combinator reaches, with their subtrees when a descendant or child
// combinator follows it.
void add_name_roots(const dom::Document& doc, NodeId id, const NameReach& r, Plan& plan) {
  plan.inheriting.push_back(id);
  if (r.subtree) {
    plan.roots.push_back(id);
  } else if (!r.keys.empty()) {
    for (auto n = doc.node(id).first_child; n; n = doc.next_in_tree_order(*n, id)) {
      const dom::ElementData* e = doc.element(*n);
      if (e && std::ranges::any_of(r.keys, [&](const css::SelectorReach::RelativeKey& k) { return k.matches(*e); })) {
        plan.inheriting.push_back(*n);
      }
    }
  }
  uint32_t left = r.siblings;
  for (auto s = doc.node(id).next_sibling; s && left > 0; s = doc.node(*s).next_sibling) {
    if (!doc.element(*s)) continue;
    (r.sibling_subtrees ? plan.roots : plan.inheriting).push_back(*s);
    --left;
  }
}

// What the rules naming the element's id before (when the log knows it,
// else any id) and now reach.
NameReach id_change_reach(const dom::Document& doc, const css::SelectorReach& reach, NodeId id) {
  const dom::ElementData& e = *doc.element(id);
  auto before = doc.changes.ids_before.find(id);
  if (before == doc.changes.ids_before.end()) return reach.any_id;
  NameReach r;
  for (const std::optional<std::string>& name : {before->second, e.id}) {
    if (const NameReach* named = name ? reach.reach_of_id(*name) : nullptr) r.add(*named);
  }
  return r;
}

// What the rules naming the classes the element gained or lost reach; none
// when the log does not know its classes before.
std::optional<NameReach> class_change_reach(const dom::Document& doc, const css::SelectorReach& reach, NodeId id) {
  const dom::ElementData& e = *doc.element(id);
  auto before = doc.changes.classes_before.find(id);
  if (before == doc.changes.classes_before.end()) return std::nullopt;
  NameReach r;
  auto add_missing = [&](const dom::ClassList& from, const dom::ClassList& in) {
    for (const std::string& c : from) {
      if (std::ranges::find(in, c) != in.end()) continue;
      if (const NameReach* named = reach.reach_of_class(c)) r.add(*named);
    }
  };
  add_missing(before->second, e.classes);
  add_missing(e.classes, before->second);
  return r;
}

// The roots for a change of the element's id or class attribute, which
// only selectors read of all that builds boxes; false where the change
// reaches as a class change through add_root: the names before are not
// known, quirks mode matches them without case, a rule tests the attribute
// of another element than the one it styles or names one far from it.
// (Tests of the element's own attribute, as those of a blocker's sheet,
// reach only its own match.)
bool add_names_changed(const dom::Document& doc, const css::SelectorReach& reach, NodeId id, std::string_view name,
                       Plan& plan) {
  if (!doc.element(id) || doc.quirks || reach.tests_attribute_apart(name)) return false;
  std::optional<NameReach> r =
      name == "id" ? std::optional(id_change_reach(doc, reach, id)) : class_change_reach(doc, reach, id);
  if (!r || r->far) return false;
  if (reach.relative) add_relative_roots(doc, reach, id, plan);
  add_name_roots(doc, id, *r, plan);
  return true;
}

// The nearest of the element and its ancestors that takes its direction
// from the text inside it (dir=auto, bdi).
std::optional<NodeId> auto_directional_ancestor(const dom::Document& doc, NodeId id) {
  for (std::optional<NodeId> at = id; at && *at != 0; at = doc.node(*at).parent) {
    if (const dom::ElementData* e = doc.element(*at); e && css::auto_directional(*e)) return at;
  }
  return std::nullopt;
}

// An element whose match may have changed restyles whole, with the siblings
// the selectors reach from it. With `alone`, its own match is known to stay
// (only its children or text changed, and no selector reads those of the
// element it tests): its subtree restyles, and no sibling.
void add_root(const dom::Document& doc, const css::SelectorReach& reach, NodeId id, Plan& plan, bool alone) {
  if (alone) {
    plan.roots.push_back(id);
    return;
  }
  if (reach.siblings_of) {
    if (auto p = doc.node(id).parent; p && *p != 0) id = *p;
  }
  plan.roots.push_back(id);
  if (!reach.later_siblings) return;
  for (auto s = doc.node(id).next_sibling; s; s = doc.node(*s).next_sibling) {
    if (doc.node(*s).data.is_element()) plan.roots.push_back(*s);
  }
}

// The elements whose :has() may see a change at `id`: its ancestors and,
// for arguments that start with a sibling combinator, their earlier
// siblings, that have a key of a compound holding :has().
void add_relative_roots(const dom::Document& doc, const css::SelectorReach& reach, NodeId id, Plan& plan) {
  auto keyed = [&](NodeId n) {
    const dom::ElementData* e = doc.element(n);
    return e && std::any_of(reach.relative_keys.begin(), reach.relative_keys.end(),
                            [&](const css::SelectorReach::RelativeKey& k) { return k.matches(*e); });
  };
  for (std::optional<NodeId> at = id; at && *at != 0; at = doc.node(*at).parent) {
    if (keyed(*at)) add_root(doc, reach, *at, plan);
    if (!reach.relative_siblings) continue;
    // When the roots of a sibling are it with all its later siblings, or
    // their parent, the earliest keyed sibling's hold those of every other:
    // adding each would add the later siblings once for each of them.
    auto parent = doc.node(*at).parent;
    const bool earliest_holds = reach.later_siblings || (reach.siblings_of && parent && *parent != 0);
    std::optional<NodeId> earliest;
    for (auto s = doc.node(*at).prev_sibling; s; s = doc.node(*s).prev_sibling) {
      if (!keyed(*s)) continue;
      if (earliest_holds) {
        earliest = s;
      } else {
        add_root(doc, reach, *s, plan);
      }
    }
    if (earliest) add_root(doc, reach, *earliest, plan);
  }
}

// The elements whose form-state pseudo-classes may see a change of the
// state of `control`: it, the other radio buttons of its group, its form
// and the fieldsets around it. Each restyles alone, its subtree as far as
// its style's change carries, unless a selector tests those states of an
// element it does not style.
bool ascii_equal_folded(std::string_view a, std::string_view b);

void add_state_roots(const dom::Document& doc, const css::SelectorReach& reach, NodeId control, Plan& plan) {
  if (!reach.control_states) return;
  std::vector<NodeId> reached{control};
  const dom::ElementData* e = doc.element(control);
  if (!e) return;
  auto type = e->get_attribute("type");
  auto name = e->get_attribute("name");
  if (e->name == "input" && type && ascii_equal_folded(*type, "radio") && name && !name->empty()) {
    // The group, or more: buttons of that name in other forms restyle too.
    NodeId root = control;
    while (auto p = doc.node(root).parent) root = *p;
    for (auto n = doc.node(root).first_child; n; n = doc.next_in_tree_order(*n, root)) {
      const dom::ElementData* r = doc.element(*n);
      if (*n != control && r && r->name == "input" && r->get_attribute("name") == name) reached.push_back(*n);
    }
  }
  for (size_t k = 0, controls = reached.size(); k < controls; ++k) {
    for (auto p = doc.node(reached[k]).parent; p && *p != 0; p = doc.node(*p).parent) {
      if (named(doc, *p, {"form", "fieldset"})) reached.push_back(*p);
    }
    const dom::ElementData* r = doc.element(reached[k]);
    if (auto form = r->get_attribute("form"); form && !form->empty()) {
      if (auto owner = doc.get_element_by_id(*form)) reached.push_back(*owner);
    }
  }
  for (NodeId n : reached) {
    if (reach.relative) add_relative_roots(doc, reach, n, plan);
    if (reach.control_states_apart) {
      add_root(doc, reach, n, plan);
    } else {
      plan.inheriting.push_back(n);
    }
  }
}

// An element that came to match :hover or :active, or stopped: with the
// keys of a compound testing it of another element than the one styled
// (`li:hover > ul`), it restyles with its subtree and what :has() above it
// reads; with those of one testing the element styled (`a:hover`), it
// restyles alone, its subtree as far as its style's change carries; with
// neither its style stays.
void add_pointer_roots(const dom::Document& doc, const css::SelectorReach& reach, NodeId id, Plan& plan) {
  const dom::ElementData* e = doc.element(id);
  if (!e) return;
  if (reach.pointer_key(*e, true)) {
    if (reach.relative) add_relative_roots(doc, reach, id, plan);
    add_root(doc, reach, id, plan);
  } else if (reach.pointer_key(*e, false)) {
    plan.inheriting.push_back(id);
  }
}

using Entries = std::vector<const ChangeLog::Entry*>;

// The kinds of entry that say the same of a node whichever one it is: the
// plan and the marks read of an entry only its node, its kind and, for an
// attribute, whether the name only restyles and whether selectors can see
// it. Ids and directions have a bit of their own for each entry; classes
// one apart from the other attributes, as the plan reads their names.
uint16_t entry_bit(const ChangeLog::Entry& c, const css::SelectorReach& reach) {
  switch (c.kind) {
    case ChangeLog::Kind::Children: return 1;
    case ChangeLog::Kind::Removed: return 2;
    case ChangeLog::Kind::Text: return 4;
    case ChangeLog::Kind::Sheets: return 64;
    case ChangeLog::Kind::State: return 128;
    case ChangeLog::Kind::Pointer: return 0;
    case ChangeLog::Kind::Attribute:
      if (c.name == "id" || c.name == "dir") return 0;
      if (c.name == "class") return 256;
      if (own_declarations_only(reach, c.name)) return 32;
      return style_only_attribute(c.name) ? 8 : 16;
  }
  return 0;
}

// The entries of the log less those that repeat an earlier one of the same
// node and kind (a list that gains and loses many children names the list
// once). `marks` is a buffer by node, empty before and after.
Entries distinct_entries(const dom::Document& doc, const css::SelectorReach& reach, std::vector<uint16_t>& marks) {
  const auto& entries = doc.changes.entries;
  Entries out;
  out.reserve(entries.size());
  if (marks.size() < doc.nodes.size()) marks.resize(doc.nodes.size());
  for (const ChangeLog::Entry& c : entries) {
    uint16_t bit = entry_bit(c, reach);
    if (c.node < marks.size() && bit) {
      if (marks[c.node] & bit) continue;
      marks[c.node] |= bit;
    }
    out.push_back(&c);
  }
  for (const ChangeLog::Entry& c : entries) {
    if (c.node < marks.size()) marks[c.node] = 0;
  }
  return out;
}

// The style element whose text a change of the log is, or none.
std::optional<NodeId> sheet_text_of(const dom::Document& doc, const ChangeLog::Entry& c) {
  if (c.kind != ChangeLog::Kind::Text && c.kind != ChangeLog::Kind::Children) return std::nullopt;
  NodeId element = c.kind == ChangeLog::Kind::Text ? doc.node(c.node).parent.value_or(0) : c.node;
  if (!named(doc, element, {"style"})) return std::nullopt;
  return element;
}

bool ascii_equal_folded(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Whether the element has a name the edited subjects are filed under: only
// such an element can match a rule the edit took out or put in.
bool has_edited_key(const dom::ElementData& e, const css::EditedSubjects& edited) {
  if (e.id && std::ranges::find(edited.ids, *e.id) != edited.ids.end()) return true;
  for (const std::string& c : e.classes) {
    if (std::ranges::find(edited.classes, c) != edited.classes.end()) return true;
  }
  for (const std::string& t : edited.types) {
    if (ascii_equal_folded(t, e.name)) return true;
  }
  for (const std::string& a : edited.attributes) {
    for (const dom::Attribute& attr : e.attrs) {
      if (ascii_equal_folded(a, attr.name)) return true;
    }
  }
  return false;
}

// The elements of the document (outside shadow trees) with an edited key,
// restyled with their subtrees: what they inherit follows their styles.
void add_edited_roots(const dom::Document& doc, const css::EditedSubjects& edited, Plan& plan) {
  if (edited.empty()) return;
  for (auto id = doc.node(0).first_child; id; id = doc.next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = doc.element(*id);
    if (e && has_edited_key(*e, edited)) plan.roots.push_back(*id);
  }
}

// With `sheets` (what the edit of the document index that took in the
// sheets' new texts changed), a change of a style element's text or of the
// constructed sheets restyles the elements the rules it took out or put in
// may match; without, a change of the constructed sheets restyles all.
Plan plan_restyle(const dom::Document& doc, const StyleMap& styles, const css::SelectorReach& reach,
                  const Entries& entries, const css::EditedSubjects* sheets) {
  Plan plan;
  std::vector<NodeId> parents;  // elements whose children changed, restyled by add_children
  // Quirks mode matches classes without case: the keys cannot tell.
  bool relative_full = reach.relative && (reach.relative_unkeyed || doc.quirks);
  if (doc.changes.overflow || relative_full) return {{}, {}, {}, true, true};
  std::optional<Departures> gone;
  auto departures = [&]() -> const Departures& {
    if (!gone) gone.emplace(doc);
    return *gone;
  };
  for (const ChangeLog::Entry* entry : entries) {
    const ChangeLog::Entry& c = *entry;
    if (c.kind == ChangeLog::Kind::Sheets) {
      if (!sheets) plan.full = true;
      if (plan.full) return plan;
      continue;
    }
    if (c.kind == ChangeLog::Kind::Removed) {
      plan.layout = true;
      // A node made since the styles were computed was not rendered, and
      // held no node that was but with a removal of its own in the log.
      if (c.node >= styles.styles.size()) continue;
      if (c.node >= doc.nodes.size() || doc.is_released(c.node) || connected(doc, c.node)) continue;
      // The styles and boxes of a shadow tree that left go with a full pass.
      if (holds_sheets(doc, c.node) || holds_host(doc, c.node) || named(doc, c.node, {"head", "body"})) plan.full = true;
      plan.removed.push_back(c.node);
      continue;
    }
    if (c.kind == ChangeLog::Kind::State && connected(doc, c.node)) {
      add_state_roots(doc, reach, c.node, plan);
      continue;
    }
    if (c.kind == ChangeLog::Kind::Pointer) {
      // Changes inside shadow trees restyle everything.
      if (connected(doc, c.node)) {
        add_pointer_roots(doc, reach, c.node, plan);
      } else if (in_shadow_tree(doc, c.node)) {
        plan.full = true;
        return plan;
      }
      continue;
    }
    if (!connected(doc, c.node)) {
      // Changes inside shadow trees restyle everything.
      if (in_shadow_tree(doc, c.node)) plan.full = true;
      if (plan.full) return plan;
      continue;
    }
    NodeId element = c.node;
    bool root_children = false;
    if (c.kind == ChangeLog::Kind::Attribute) {
      // The names of the root element and the body reach beyond their
      // subtrees only through their styles, which the restyle checks.
      const bool names = c.name == "id" || c.name == "class";
      const bool root_or_body = named(doc, element, {"html", "body"});
      if (c.name == "dir" || (reaches_beyond(doc, element) && !(names && root_or_body)) ||
          (c.name == "id" && inside_drawing(doc, element))) {
        plan.full = true;
      }
      if (plan.full) return plan;
      if (names && add_names_changed(doc, reach, element, c.name, plan)) continue;
      if (root_or_body) plan.full = true;
      if (plan.full) return plan;
      if (c.name == "id") {
        add_root(doc, reach, element, plan);
        if (reach.relative) add_relative_roots(doc, reach, element, plan);
        continue;
      }
      if (own_declarations_only(reach, c.name)) {
        if (doc.element(element)) plan.inheriting.push_back(element);
        continue;
      }
      if (!style_only_attribute(c.name)) {
        // An attribute read by the boxes (a list item's value, an image's
        // source) may change its siblings' boxes too.
        plan.layout = true;
        plan.rebuild.push_back(doc.node(element).parent.value_or(0));
        if (own_match_only(reach, c.name)) {
          if (doc.element(element)) plan.inheriting.push_back(element);
          continue;
        }
      }
    } else {
      if (auto sheet = sheets ? sheet_text_of(doc, c) : std::nullopt) {
        // A style element a page shows has boxes for its text.
        const css::SharedStyle* own = *sheet < styles.styles.size() ? &styles.styles[*sheet] : nullptr;
        if (!own || !*own || (*own)->display == 0) continue;
      }
      plan.layout = true;
      if (reach.direction) plan.full = true;
      if (c.kind == ChangeLog::Kind::Text) element = doc.node(c.node).parent.value_or(0);
      // An element that takes its direction from its text restyles with it.
      if (auto a = auto_directional_ancestor(doc, element)) plan.roots.push_back(*a);
      root_children = c.kind == ChangeLog::Kind::Children && doc.document_element() == element;
      if (root_children) {
        if (!root_children_plain(doc, styles)) plan.full = true;
        plan.root = true;
      } else if (element == 0 || named(doc, element, {"html", "body", "head", "style", "template"}) ||
                 (c.kind == ChangeLog::Kind::Children && came_with_sheets(doc, styles, departures(), element))) {
        plan.full = true;
      }
    }
    if (plan.full) return plan;
    if (reach.relative) add_relative_roots(doc, reach, element, plan);
    if (c.kind != ChangeLog::Kind::Attribute) plan.rebuild.push_back(element);
    // A change of children or text alters the element's own match only
    // through selectors that read its contents (:empty, :placeholder-shown,
    // :focus-within, :has()); without those, the siblings after it keep
    // theirs. The :has() compounds that may see it were added above, the
    // element itself among them when it has one's key.
    const bool contents_only = c.kind != ChangeLog::Kind::Attribute && !reach.reads_contents;
    if (!doc.element(element) || root_children) continue;
    if (contents_only && c.kind == ChangeLog::Kind::Children && !reach.siblings_of && !doc.quirks &&
        !disabled_fieldset(doc, element)) {
      parents.push_back(element);
    } else {
      add_root(doc, reach, element, plan, contents_only);
    }
  }
  if (sheets) {
    if (sheets->any) plan.full = true;
    if (plan.full) return plan;
    add_edited_roots(doc, *sheets, plan);
  }
  if (plan.root || !parents.empty()) departures();
  if (plan.root) add_root_children(doc, styles, reach, *gone, plan);
  if (!parents.empty()) {
    // A parent that is not rendered restyles with its whole subtree.
    std::vector<NodeId> apart;  // the parents restyled alone
    for (NodeId parent : parents) {
      const css::SharedStyle* style = parent < styles.styles.size() ? &styles.styles[parent] : nullptr;
      if (!style || !*style || (*style)->display == 0) {
        add_root(doc, reach, parent, plan, true);
      } else {
        add_children(doc, styles, reach, *gone, parent, plan);
        apart.push_back(parent);
      }
    }
    // One that restyles for another change too (its own declarations, its
    // place among changed siblings) restyles as far as its change carries
    // rather than alone, which would give up when its style changes: its
    // children restyle for their own places as above all the same.
    std::unordered_set<NodeId> restyling(plan.inheriting.begin(), plan.inheriting.end());
    std::erase_if(apart, [&](NodeId n) { return !restyling.contains(n); });
    std::unordered_set<NodeId> inheriting_parents(apart.begin(), apart.end());
    std::erase_if(plan.alone, [&](NodeId n) { return inheriting_parents.contains(n); });
  }
  // Roots in document order, none inside another's subtree.
  std::sort(plan.roots.begin(), plan.roots.end());
  plan.roots.erase(std::unique(plan.roots.begin(), plan.roots.end()), plan.roots.end());
  std::unordered_set<NodeId> all(plan.roots.begin(), plan.roots.end());
  std::erase_if(plan.roots, [&](NodeId r) {
    for (auto p = doc.node(r).parent; p; p = doc.node(*p).parent) {
      if (all.contains(*p)) return true;
    }
    return false;
  });
  for (NodeId r : plan.roots) {
    // The root element and the body are restyled whole only for a change
    // to the root's children.
    if (named(doc, r, {"html", "body"}) && !plan.root) plan.full = true;
  }
  // Those changed in their own declarations that no root holds, ancestors
  // first: a walk that stops where styles stay may not reach one inside it.
  std::sort(plan.inheriting.begin(), plan.inheriting.end());
  plan.inheriting.erase(std::unique(plan.inheriting.begin(), plan.inheriting.end()), plan.inheriting.end());
  std::vector<std::pair<size_t, NodeId>> by_depth;
  for (NodeId r : plan.inheriting) {
    size_t depth = 0;
    bool held = false;
    for (std::optional<NodeId> at = r; at; at = doc.node(*at).parent, ++depth) held = held || all.contains(*at);
    if (!held) by_depth.emplace_back(depth, r);
  }
  std::stable_sort(by_depth.begin(), by_depth.end());
  plan.inheriting.clear();
  for (auto [depth, r] : by_depth) plan.inheriting.push_back(r);
  // Those restyled alone that no root holds.
  std::sort(plan.alone.begin(), plan.alone.end());
  plan.alone.erase(std::unique(plan.alone.begin(), plan.alone.end()), plan.alone.end());
  std::erase_if(plan.alone, [&](NodeId r) {
    for (std::optional<NodeId> at = r; at; at = doc.node(*at).parent) {
      if (all.contains(*at)) return true;
    }
    return false;
  });
  return plan;
}

void clear_subtree(StyleMap& styles, const dom::Document& doc, NodeId root) {
  for (std::optional<NodeId> n = root; n; n = doc.next_in_tree_order(*n, root)) {
    if (*n < styles.styles.size()) styles.styles[*n] = nullptr;
    styles.before.erase(*n);
    styles.after.erase(*n);
  }
}

// Whether the new style differs from the old only in colours painted on the
// element's own box and in its text colour, which text and the boxes of
// inline elements paint with and descendants inherit (their new styles come
// as changes of their own).
bool paint_only(const css::ComputedStyle& old_style, const css::ComputedStyle& new_style) {
  css::ComputedStyle probe = css::ComputedStyle::clone(new_style);
  probe.background_color = old_style.background_color;
  probe.border_color = old_style.border_color;
  probe.outline_color = old_style.outline_color;
  probe.color = old_style.color;
  if (!(probe == old_style)) return false;
  // Text decorations take their colour from the decorating element when the
  // boxes are built.
  return new_style.color == old_style.color || old_style.text_decoration_line == 0;
}

// Block-level and atomic displays: the element has a box of its own that
// holds its style (block, inline-block, flex, inline-flex, grid, inline-grid, list-item).
bool own_box_display(uint8_t display) { return display == 1 || (display >= 3 && display <= 8); }
// A replaced element left inline is one atomic box of its own too.
bool replaced_inline(const css::ComputedStyle& s) { return s.display == 2 && s.replaced; }
// An inline element keeps its style in its text and, when it has a box of
// its own on the lines, in the items that open and close that box.
bool inline_items_display(const css::ComputedStyle& s) { return s.display == 2 && !s.replaced; }
// Whether an inline element's new style is patched into its items: whether
// it has a background decides whether it has a box on the lines, and so
// whether its items hold its style.
bool inline_patchable(const css::ComputedStyle& old_style, const css::ComputedStyle& new_style) {
  return inline_items_display(old_style) && (old_style.background_color.a != 0) == (new_style.background_color.a != 0);
}

// The displays whose boxes hold their elements' styles as they are and
// read their sizes, margins, paddings and insets only when laid out:
// block, inline-block, flex, inline-flex, grid, inline-grid, list-item and
// table-cell (a table's box holds a copy of its style made by the build).
bool sizes_read_at_layout(uint8_t display) { return display == 1 || (display >= 3 && display <= 8) || display == 15; }

// Whether the new style differs from the old one in colours and in the
// sizes, margins, paddings and insets of an element whose box reads those
// only when laid out: its boxes keep their shape and are laid out again.
bool reflow_only(const css::ComputedStyle& old_style, const css::ComputedStyle& new_style) {
  if (old_style.display != new_style.display || !sizes_read_at_layout(old_style.display)) return false;
  css::ComputedStyle probe = css::ComputedStyle::clone(new_style);
  probe.margin = old_style.margin;
  probe.padding = old_style.padding;
  probe.inset = old_style.inset;
  probe.width = old_style.width;
  probe.height = old_style.height;
  probe.min_width = old_style.min_width;
  probe.min_height = old_style.min_height;
  probe.max_width = old_style.max_width;
  probe.max_height = old_style.max_height;
  probe.viewport_units = old_style.viewport_units;
  probe.viewport_inherited = old_style.viewport_inherited;
  return paint_only(old_style, probe);
}

struct Swap {
  NodeId node;
  css::SharedStyle old_style, new_style;
  bool relayout = false;  // the boxes that take the new style lay out again
};

// The style a cell of a table whose borders collapse takes for a swap that
// lays it out again: its box holds a copy of the old style with its shares
// of the borders, which the new one gets too. Null when the box's copy is
// not of the old style, or the swap changes what the table chose the
// borders from.
css::SharedStyle collapsed_cell_style(const css::ComputedStyle& held, const Swap& swap) {
  const css::ComputedStyle& was = *swap.old_style;
  const css::ComputedStyle& now = *swap.new_style;
  if (!swap.relayout || was.border_color != now.border_color || was.border_style != now.border_style ||
      was.border_width != now.border_width) {
    return nullptr;
  }
  css::ComputedStyle probe = css::ComputedStyle::clone(was);
  probe.border_width = held.border_width;
  if (!(probe == held)) return nullptr;
  css::ComputedStyle next = css::ComputedStyle::clone(now);
  next.border_width = held.border_width;
  return std::make_shared<const css::ComputedStyle>(std::move(next));
}

// Puts the new styles into the boxes of their elements, into the items that
// open and close their inline boxes and into the text of their text
// children; false when some element other than an inline one has no box
// holding its style (or an inline one none, where shadow trees place boxes
// away from their elements' ancestors), or when a list marker or an
// anonymous box keeps a colour of its own making.
bool patch_boxes(layout::LayoutBox& root, const dom::Document& doc, const std::vector<Swap>& swaps) {
  std::unordered_map<NodeId, const Swap*> by_node;
  // Boxes nest as their elements do: only the boxes of the changed elements'
  // ancestors (and boxes without an element) can hold their boxes.
  std::unordered_set<NodeId> on_path;
  for (const Swap& s : swaps) {
    by_node.emplace(s.node, &s);
    for (std::optional<NodeId> at = s.node; at && on_path.insert(*at).second; at = doc.node(*at).parent) {
    }
  }
  std::unordered_set<NodeId> found;
  bool marker_kept = false;
  // Text items name the element whose text they hold (or the text node).
  auto text_swap = [&](layout::TextItem& t) {
    const std::optional<NodeId>& owner = t.node;
    if (!owner || *owner >= doc.nodes.size()) return;
    auto it = by_node.find(*owner);
    if (it == by_node.end() && doc.node(*owner).data.is_text() && doc.node(*owner).parent) {
      it = by_node.find(*doc.node(*owner).parent);
    }
    if (it == by_node.end()) return;
    const Swap& swap = *it->second;
    if (t.style == swap.old_style) {
      t.style = swap.new_style;
    } else if (t.small_caps && *t.style == layout::small_caps_of(*swap.old_style)) {
      // Small capitals set in a smaller copy of the element's style.
      t.style = std::make_shared<const css::ComputedStyle>(layout::small_caps_of(*swap.new_style));
    }
  };
  // The swap of an item's inline element, where the item holds its old style.
  auto inline_swap = [&](const std::optional<NodeId>& node, const css::SharedStyle& style) -> const Swap* {
    if (!node) return nullptr;
    auto it = by_node.find(*node);
    return it != by_node.end() && style == it->second->old_style ? it->second : nullptr;
  };
  // Each box with the styles its parent box changed between, which an
  // anonymous box inherits from, and the box holding it among those seen.
  struct Visit {
    layout::LayoutBox* box;
    css::SharedStyle parent_old, parent_new;
    size_t holder;
  };
  constexpr size_t kNone = ~size_t(0);
  std::vector<Visit> stack{{&root, nullptr, nullptr, kNone}};
  std::vector<std::pair<layout::LayoutBox*, size_t>> seen;  // each box seen, with its holder's place
  std::vector<std::optional<NodeId>> open;  // the elements of the inline boxes open in a box's items
  bool unmatched = false;
  while (!stack.empty()) {
    auto [b, parent_old, parent_new, holder] = stack.back();
    stack.pop_back();
    if (b->node && !b->anonymous && !on_path.contains(*b->node)) continue;
    const size_t here = seen.size();
    seen.emplace_back(b, holder);
    css::SharedStyle was = b->style;
    if (auto it = b->node ? by_node.find(*b->node) : by_node.end(); it != by_node.end()) {
      const Swap& swap = *it->second;
      css::SharedStyle next = b->style == swap.old_style ? swap.new_style
                              : b->collapsed_share        ? collapsed_cell_style(*b->style, swap)
                                                          : nullptr;
      if (next) {
        b->style = std::move(next);
        if (!b->anonymous) found.insert(*b->node);
        // The box and the boxes holding it lay out again.
        for (size_t at = swap.relayout ? here : kNone; at != kNone; at = seen[at].second) seen[at].first->mark_dirty();
        if (b->marker && b->marker->style == swap.old_style) {
          b->marker->style = swap.new_style;
        } else if (b->marker && swap.old_style->color != swap.new_style->color) {
          marker_kept = true;
        }
      }
    }
    // An anonymous box inside a box whose text colour changed takes the
    // colour as a build would; one whose style came some other way asks for
    // the build.
    if (b->anonymous && was == b->style && parent_old && parent_old->color != parent_new->color &&
        b->style->color == parent_old->color) {
      if (*b->style == layout::anonymous_style(*parent_old)) {
        b->style = std::make_shared<const css::ComputedStyle>(layout::anonymous_style(*parent_new));
      } else {
        unmatched = true;
      }
    }
    // What the boxes inside inherit from: the change of this box's style.
    css::SharedStyle now = b->style;
    if (was == now) was = now = nullptr;
    if (b->inline_layout) {
      open.clear();
      for (layout::InlineItem& item : b->inline_layout->items) {
        if (auto* t = std::get_if<layout::TextItem>(&item)) text_swap(*t);
        if (auto* a = std::get_if<layout::AtomicItem>(&item)) stack.push_back({a->box.get(), was, now, here});
        if (auto* start = std::get_if<layout::InlineStart>(&item)) {
          open.push_back(start->node);
          if (const Swap* swap = inline_swap(start->node, start->style)) {
            start->style = swap->new_style;
            found.insert(swap->node);
          }
        }
        if (auto* end = std::get_if<layout::InlineEnd>(&item)) {
          if (open.empty()) continue;
          if (const Swap* swap = inline_swap(open.back(), end->style)) end->style = swap->new_style;
          open.pop_back();
        }
      }
    }
    for (layout::LayoutBox& c : b->children) stack.push_back({&c, was, now, here});
  }
  // An inline element without a box on the lines holds its style only in its
  // text, which the walk met through the boxes around it.
  const bool strict = !doc.shadow_roots.empty();
  return !marker_kept && !unmatched && std::all_of(swaps.begin(), swaps.end(), [&](const Swap& s) {
    return found.contains(s.node) || (!strict && inline_items_display(*s.old_style));
  });
}

void patch_snapshot_styles(RenderState& state, const dom::Document& doc, const std::vector<Swap>& swaps) {
  if (!state.snapshot || state.snapshot->is_borrowed()) return;
  auto snap = state.snapshot->borrow_mut();
  for (const Swap& s : swaps) {
    if (s.node >= snap->styles.size()) continue;
    snap->styles[s.node] = s.new_style;
    for (auto k = doc.node(s.node).first_child; k; k = doc.node(*k).next_sibling) {
      if (*k < snap->styles.size() && snap->styles[*k] == s.old_style) snap->styles[*k] = s.new_style;
    }
  }
}

// The elements of `nodes` that have no ancestor among them.
std::vector<NodeId> topmost(const dom::Document& doc, std::vector<NodeId> nodes) {
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  std::unordered_set<NodeId> all(nodes.begin(), nodes.end());
  std::erase_if(nodes, [&](NodeId n) {
    for (auto p = doc.node(n).parent; p; p = doc.node(*p).parent) {
      if (all.contains(*p)) return true;
    }
    return false;
  });
  return nodes;
}

constexpr uint8_t kTableDisplay = 9, kInlineTableDisplay = 10, kRowGroupDisplay = 11, kRowDisplay = 14,
                  kTableCellDisplay = 15;

bool block_level(uint8_t display) { return display == 1 || display == 4 || display == 6 || display == 8; }
// Inline-block, inline-flex and inline-grid: one atomic box in the line.
bool atomic_inline(uint8_t display) { return display == 3 || display == 5 || display == 7; }
// Block containers and flex and grid containers: their block-level children
// are boxes of their own among the container's children.
bool holds_block_children(uint8_t display) { return display == 1 || (display >= 3 && display <= 8); }

std::unordered_map<NodeId, layout::LayoutBox> keepable_boxes(layout::LayoutBox& root, const dom::Document& doc,
                                                             const StyleMap& styles, const BoxWork& r);

// A text node and an inline element (before and after the change) have no
// box of their own to build again: their text and items lie in the lines
// of the nearest ancestor element that is not inline, whose boxes are built
// again instead.
template <typename Held>
NodeId box_holder(const dom::Document& doc, const StyleMap& styles, NodeId node, const Held& held) {
  auto plain_inline = [](const css::SharedStyle& s) { return s && s->display == 2 && !s->replaced; };
  for (NodeId at = node;;) {
    auto parent = doc.node(at).parent;
    if (!parent || *parent == 0 || !doc.element(*parent)) return at;
    if (doc.element(at)) {
      if (!plain_inline(held(at)) || !plain_inline(at < styles.styles.size() ? styles.styles[at] : nullptr)) return at;
    } else if (!doc.node(at).data.is_text()) {
      return at;
    }
    at = *parent;
  }
}

// The box of an element among the children of its ancestors' boxes (or an
// atomic item in their lines), found by walking down the boxes of the
// ancestors in `chain` (its parent first), with the boxes on the way.
struct ElementBox {
  struct Visit {
    layout::LayoutBox* box;
    size_t parent;
  };
  std::vector<Visit> visits;
  size_t holder = 0, index = 0, found = 0;
  layout::AtomicItem* in_line = nullptr;  // the atomic item holding it in a line

  layout::LayoutBox& box() { return in_line ? *in_line->box : visits[holder].box->children[index]; }
  layout::LayoutBox& holder_box() { return *visits[holder].box; }
  // The boxes holding it lay out again.
  void mark_holders_dirty() {
    for (size_t at = holder;; at = visits[at].parent) {
      visits[at].box->mark_dirty();
      if (at == 0) break;
    }
  }
};

ElementBox find_element_box(layout::LayoutBox& root, NodeId element, const std::vector<NodeId>& chain, bool atomic) {
  std::unordered_set<NodeId> on_path(chain.begin(), chain.end());
  ElementBox out;
  out.visits.push_back({&root, 0});
  std::vector<size_t> stack{0};
  while (!stack.empty()) {
    size_t at = stack.back();
    stack.pop_back();
    layout::LayoutBox* b = out.visits[at].box;
    for (size_t i = 0; i < b->children.size(); ++i) {
      layout::LayoutBox& c = b->children[i];
      if (c.node == element && !c.anonymous && !c.generated) {
        out.holder = at;
        out.index = i;
        ++out.found;
      } else if (c.anonymous || (c.node && on_path.contains(*c.node))) {
        stack.push_back(out.visits.size());
        out.visits.push_back({&c, at});
      }
    }
    if (b->inline_layout) {
      for (layout::InlineItem& item : b->inline_layout->items) {
        auto* a = std::get_if<layout::AtomicItem>(&item);
        if (a && atomic && a->box->node == element && !a->box->anonymous && !a->box->generated) {
          out.holder = at;
          out.in_line = a;
          ++out.found;
        } else if (a && a->box->node && on_path.contains(*a->box->node)) {
          stack.push_back(out.visits.size());
          out.visits.push_back({a->box.get(), at});
        }
      }
    }
  }
  return out;
}

// Builds the boxes of one block-level or atomic inline element (or those
// inside a table cell) again in place of its old ones, taking back those
// inside that no change reached (as a build of the whole tree does). False
// when the element's place in the box tree may have changed, or its box
// cannot be found; the caller then builds the whole tree again.
bool rebuild_element_box(layout::LayoutBox& root, const dom::Document& doc, const StyleMap& styles,
                         text::TextContext& text, const net::Url& base_url, NodeId element,
                         const css::SharedStyle& old_style, const BoxWork& work,
                         const std::unordered_set<std::string>* failed_images) {
  css::SharedStyle style = element < styles.styles.size() ? styles.styles[element] : nullptr;
  auto parent = doc.node(element).parent;
  bool atomic = style && (atomic_inline(style->display) || replaced_inline(*style));
  // A cell whose style stayed keeps its box (with the border widths a table
  // whose borders collapse gave it): its contents are built again.
  const bool cell = style && style == old_style && style->display == kTableCellDisplay && !style->replaced;
  if (!style || !old_style || !parent || *parent == 0 || !(block_level(style->display) || atomic || cell) ||
      style->display != old_style->display || style->position != old_style->position ||
      style->css_float != old_style->css_float) {
    return false;
  }
  // A fieldset's legend stands over its border or in its flow by what the
  // fieldset's build of its children found: that build makes it again.
  if (named(doc, element, {"legend"}) && named(doc, *parent, {"fieldset"})) return false;
  // What the element inherits from its ancestors' boxes, as a full build
  // passes it down: a table hands what it got itself to its cells, past
  // its row groups and rows.
  std::vector<NodeId> chain;
  for (std::optional<NodeId> at = parent; at && *at != 0; at = doc.node(*at).parent) chain.push_back(*at);
  if (chain.size() > 200) return false;
  auto display = [&](NodeId n) { return n < styles.styles.size() && styles.styles[n] ? styles.styles[n]->display : 0; };
  auto table_part = [](uint8_t d) { return d >= kRowGroupDisplay && d <= kRowDisplay; };
  if (cell) {
    size_t up = 0;
    while (up < chain.size() && table_part(display(chain[up]))) ++up;
    if (up == 0 || up == chain.size() || display(chain[0]) != kRowDisplay ||
        (display(chain[up]) != kTableDisplay && display(chain[up]) != kInlineTableDisplay)) {
      return false;
    }
  }
  layout::InheritedInfo info;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    css::SharedStyle s = *it < styles.styles.size() ? styles.styles[*it] : nullptr;
    if (!s || s->display == 19 || s->display == 0) return false;
    if (!table_part(s->display)) info = layout::inherited_info(doc, *it, *s, info);
  }
  const css::ComputedStyle& parent_style = *styles.styles[*parent];
  if (!atomic && !cell && !holds_block_children(parent_style.display)) return false;
  ElementBox at = find_element_box(root, element, chain, atomic);
  if (at.found != 1) return false;
  layout::LayoutBox& old_box = at.box();
  std::unordered_map<NodeId, layout::LayoutBox> kept = keepable_boxes(old_box, doc, styles, work);
  layout::BuildContext cx{doc, styles, text, url_resolver(base_url), {}, uint32_t(chain.size()), &kept};
  cx.failed_images = failed_images;
  if (cell) {
    layout::build_cell_contents(cx, old_box, element, style, info);
    old_box.mark_dirty();
    at.mark_holders_dirty();
    return true;
  }
  layout::LayoutBox box = layout::build_box(cx, element, style, info);
  // The line breaks of the formatting context holding an atomic box are
  // found again when its box lays out.
  if (!at.in_line && parent_style.display >= 4 && parent_style.display <= 7) box.independent = true;
  old_box = std::move(box);
  // The new box has never been laid out; the boxes holding it lay out again.
  at.mark_holders_dirty();
  return true;
}

// The kind of box that holds the boxes of an element's children one to a
// child, which appended children add to: a block holding block boxes, a
// flex or grid container, a table's row group. None for any other.
std::optional<layout::BoxKind> appendable_kind(uint8_t display) {
  if (display == 1 || display == 3 || display == 8) return layout::BoxKind::Block;
  if (display == 4 || display == 5) return layout::BoxKind::Flex;
  if (display == 6 || display == 7) return layout::BoxKind::Grid;
  if (display >= kRowGroupDisplay && display < kRowDisplay) return layout::BoxKind::RowGroup;
  return std::nullopt;
}

// Whether a text child leaves no box among the boxes of its parent's
// children: blank, and in a block where spaces collapse.
bool blank_between_boxes(const dom::TextData& t, const css::ComputedStyle& parent, layout::BoxKind kind) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  if (!std::all_of(t.text.begin(), t.text.end(), space)) return false;
  return kind != layout::BoxKind::Block || parent.white_space == 0 || parent.white_space == 2;
}

// The shown ::before or ::after style of an element in `map`; null for none.
css::SharedStyle shown_pseudo(const std::unordered_map<NodeId, css::SharedStyle>& map, NodeId element) {
  auto it = map.find(element);
  return it != map.end() && it->second && it->second->display != 0 ? it->second : nullptr;
}

// Whether `b`, a child of the box of `element`, is all that the element's
// ::before or ::after of style `pseudo` makes there: the box of its
// block-level content, or an anonymous box of lines holding its inline
// text and nothing else.
bool made_by_pseudo(const layout::LayoutBox& b, NodeId element, const css::SharedStyle& pseudo) {
  if (b.generated) return b.node == element && b.style == pseudo;
  if (!b.anonymous || !b.inline_layout || !b.children.empty() || b.inline_layout->items.empty()) return false;
  return std::all_of(b.inline_layout->items.begin(), b.inline_layout->items.end(), [&](const layout::InlineItem& i) {
    if (const auto* t = std::get_if<layout::TextItem>(&i)) {
      return !t->source && t->node == element && t->style == pseudo;
    }
    if (const auto* start = std::get_if<layout::InlineStart>(&i)) return start->owner == element && start->style == pseudo;
    if (const auto* end = std::get_if<layout::InlineEnd>(&i)) return end->style == pseudo;
    return false;
  });
}

// Adds to the box of `element` the boxes of the children that came after
// the last child that has one, keeping the boxes of the children before
// them with their geometry: the element and the boxes holding it lay out
// again, taking the kept boxes' layout where their inputs stayed. That is
// what a build of the element's box would make when its style and what it
// passes down stayed, no child before them left, moved or changed, and
// each child that came is a box of its own there (see appendable_kind and
// layout::build_appended_boxes); false otherwise, and nothing changed.
// Whether the box of `child`, a child that stayed, holds all that changed
// of it though a change reached it: only its own style changed (a new
// :last-child match of the child that was last), and that went into its
// box in place (it holds the new style); nothing inside it changed and no
// box of it is to be built again (`asked`, sorted).
bool patched_alone(const dom::Document& doc, const BoxWork& work, const std::vector<NodeId>& asked, NodeId child,
                   const layout::LayoutBox& box) {
  if (box.replaced || work.below.contains(child) || !std::binary_search(work.changed.begin(), work.changed.end(), child) ||
      std::binary_search(asked.begin(), asked.end(), child)) {
    return false;
  }
  for (auto c = doc.node(child).first_child; c; c = doc.node(*c).next_sibling) {
    if (work.reached.contains(*c)) return false;
  }
  return true;
}

bool add_appended_boxes(layout::LayoutBox& root, const dom::Document& doc, const StyleMap& styles,
                        text::TextContext& text, const net::Url& base_url, NodeId element, const BoxWork& work,
                        const std::vector<NodeId>& asked, const std::unordered_set<std::string>* failed_images) {
  css::SharedStyle style = element < styles.styles.size() ? styles.styles[element] : nullptr;
  auto parent = doc.node(element).parent;
  if (!style || !parent || *parent == 0 || !doc.shadow_roots.empty() || style->replaced ||
      std::binary_search(work.changed.begin(), work.changed.end(), element) ||
      named(doc, element, {"details", "fieldset", "legend"})) {
    return false;
  }
  std::optional<layout::BoxKind> kind = appendable_kind(style->display);
  if (!kind) return false;
  std::vector<NodeId> chain;
  for (std::optional<NodeId> at = parent; at && *at != 0; at = doc.node(*at).parent) chain.push_back(*at);
  if (chain.size() > 200) return false;
  for (std::optional<NodeId> at = element; at; at = doc.node(*at).parent) {
    if (work.below.contains(*at)) return false;
  }
  // What the element passes down, as a build from the root would: table
  // parts pass on what their table got.
  auto table_part = [](uint8_t d) { return d >= kRowGroupDisplay && d <= kRowDisplay; };
  layout::InheritedInfo info;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    css::SharedStyle s = *it < styles.styles.size() ? styles.styles[*it] : nullptr;
    if (!s || s->display == 19 || s->display == 0) return false;
    if (!table_part(s->display)) info = layout::inherited_info(doc, *it, *s, info);
  }
  if (!table_part(style->display)) info = layout::inherited_info(doc, element, *style, info);
  ElementBox at = find_element_box(root, element, chain, atomic_inline(style->display));
  if (at.found != 1) return false;
  layout::LayoutBox& box = at.box();
  if (box.kind != *kind || box.inline_layout || box.replaced || box.details_slot || box.style != style) return false;
  // A row group adds rows to its table's box; where the table's borders
  // collapse, they are chosen again over the grid the rows joined.
  layout::LayoutBox& table = at.holder_box();
  if (*kind == layout::BoxKind::RowGroup &&
      (at.in_line || table.kind != layout::BoxKind::Table || table.anonymous || table.node != parent)) {
    return false;
  }
  // The boxes of its ::before and ::after content stand first and last,
  // the new boxes go before the latter. Content of counters or quotes
  // follows the children.
  const css::SharedStyle before = shown_pseudo(styles.before, element), after = shown_pseudo(styles.after, element);
  if ((before && before->content_items) || (after && after->content_items)) return false;
  const size_t lead = before && !box.children.empty() && made_by_pseudo(box.children.front(), element, before);
  const size_t trail = after && box.children.size() > lead && made_by_pseudo(box.children.back(), element, after);
  const size_t end = box.children.size() - trail;
  // The children's boxes in order; the children past the last one have
  // none yet.
  size_t k = lead;
  std::optional<NodeId> c = doc.node(element).first_child;
  for (; c && k < end; c = doc.node(*c).next_sibling) {
    const dom::NodeData& data = doc.node(*c).data;
    if (const dom::TextData* t = data.text()) {
      if (!blank_between_boxes(*t, *style, *kind)) return false;
      continue;
    }
    if (!data.is_element()) continue;
    css::SharedStyle own = *c < styles.styles.size() ? styles.styles[*c] : nullptr;
    if (!own) return false;
    if (own->display == 0) continue;
    const layout::LayoutBox& b = box.children[k];
    if (b.anonymous || b.generated || b.node != *c || b.style != own) return false;
    // A row's style feeds the borders of a table that collapses them, which
    // are taken over for the rows that stayed.
    if (work.reached.contains(*c) && (*kind == layout::BoxKind::RowGroup || !patched_alone(doc, work, asked, *c, b))) {
      return false;
    }
    ++k;
  }
  if (k != end) return false;
  std::vector<NodeId> came;
  for (; c; c = doc.node(*c).next_sibling) came.push_back(*c);
  layout::BuildContext cx{doc, styles, text, url_resolver(base_url), {}, uint32_t(chain.size() + 1), nullptr};
  cx.failed_images = failed_images;
  std::vector<layout::LayoutBox> boxes;
  if (!layout::build_appended_boxes(cx, *style, *kind, info, came, boxes)) return false;
  const auto first = std::ptrdiff_t(end);
  box.children.insert(box.children.begin() + first, std::make_move_iterator(boxes.begin()),
                      std::make_move_iterator(boxes.end()));
  if (*kind == layout::BoxKind::RowGroup && table.collapsed) {
    // A cell's own style is the one it had before taking its share: its
    // element's. An anonymous cell draws no border, whose width then
    // counts for nothing: its style with the share stands for its own.
    auto given = [&](const layout::LayoutBox& cell) -> const css::SharedStyle* {
      if (!cell.collapsed_share) return &cell.style;
      if (cell.node && !cell.anonymous) return *cell.node < styles.styles.size() ? &styles.styles[*cell.node] : nullptr;
      const auto& sides = cell.style->border_style;
      return std::all_of(sides.begin(), sides.end(), [](uint8_t b) { return b <= 1; }) ? &cell.style : nullptr;
    };
    // The rows before the new ones stayed as they were: where the row
    // group is the table's last, they are the grid's first rows, and the
    // edges chosen among them last are taken over.
    uint32_t kept_rows = 0, rows_before = 0;
    bool last_group = false;
    for (const layout::LayoutBox& g : table.children) {
      if (g.kind != layout::BoxKind::RowGroup) continue;
      last_group = &g == &box;
      if (last_group) rows_before += uint32_t(first);
      if (!last_group) rows_before += uint32_t(g.children.size());
    }
    if (last_group) kept_rows = rows_before;
    if (!layout::collapse_table_borders_again(table, styles.styles[*parent],
                                              layout::table_columns(doc, styles, *parent), given, kept_rows)) {
      box.children.erase(box.children.begin() + first, box.children.begin() + first + std::ptrdiff_t(boxes.size()));
      return false;
    }
  }
  box.mark_dirty();
  at.mark_holders_dirty();
  return true;
}

// What the changes reached, for keeping boxes: `reached` gets every node a
// change touched and its ancestors (their boxes are built again); `below`
// the nodes whose change may alter any box inside them (a style that passes
// down something else, an attribute boxes read, a subtree that left or
// moved).
void mark(BoxWork& w, const dom::Document& doc, NodeId n) {
  for (std::optional<NodeId> at = n; at && w.reached.insert(*at).second; at = doc.node(*at).parent) {
  }
}
void mark_below(BoxWork& w, const dom::Document& doc, NodeId n) {
  w.below.insert(n);
  mark(w, doc, n);
}

void note_reached(BoxWork& w, const dom::Document& doc, const StyleMap& styles, const Entries& entries,
                  const std::vector<NodeId>& rebuild, const std::vector<NodeId>& changed,
                  const std::vector<css::ReplacedStyle>& replaced) {
  // Only the boxes of nodes in the document are kept, and the marks they
  // read are those of their ancestors: a node out of the document now
  // marks nothing they read.
  for (const ChangeLog::Entry* entry : entries) {
    const ChangeLog::Entry& c = *entry;
    if (!connected(doc, c.node)) continue;
    switch (c.kind) {
      case ChangeLog::Kind::Attribute:
        // An attribute read only through styles changes the boxes inside
        // through the styles it changed, which are among `changed`.
        if (style_only_attribute(c.name) || c.name == "id") {
          mark(w, doc, c.node);
        } else {
          mark_below(w, doc, c.node);
        }
        break;
      case ChangeLog::Kind::Removed: mark_below(w, doc, c.node); break;
      case ChangeLog::Kind::Children: mark(w, doc, c.node); break;
      case ChangeLog::Kind::Text: mark(w, doc, doc.node(c.node).parent.value_or(c.node)); break;
      case ChangeLog::Kind::Sheets: break;
      case ChangeLog::Kind::State: mark(w, doc, c.node); break;
      // What :hover and :active change reaches the boxes through the styles.
      case ChangeLog::Kind::Pointer: break;
    }
  }
  // A new style changes the boxes inside its element that keep their own
  // styles only through what it passes down to them; where it puts the
  // element (a float, a positioned box) is for layout, which lays out again
  // or moves what it keeps inside.
  std::unordered_map<NodeId, const css::ComputedStyle*> before;
  for (const css::ReplacedStyle& was : replaced) before.emplace(was.node, was.style.get());
  for (NodeId n : changed) {
    if (n >= doc.nodes.size()) continue;
    auto was = before.find(n);
    const css::ComputedStyle* now = n < styles.styles.size() ? styles.styles[n].get() : nullptr;
    if (was != before.end() && was->second && now && layout::passes_same_down(*was->second, *now)) {
      mark(w, doc, n);
    } else {
      mark_below(w, doc, n);
    }
  }
  for (NodeId n : rebuild) {
    if (n < doc.nodes.size()) mark(w, doc, n);
  }
}

// Block, inline-block, flex, inline-flex, grid and inline-grid: a box built
// from the element alone. A list item's marker counts its siblings.
bool keepable_display(uint8_t display) { return display == 1 || (display >= 3 && display <= 7); }

// Takes out of the old box tree the boxes of the elements no change reached,
// with the styles the elements have now, for the new build to put back. None
// in a document with shadow trees, whose boxes follow the flattened tree.
std::unordered_map<NodeId, layout::LayoutBox> keepable_boxes(layout::LayoutBox& root, const dom::Document& doc,
                                                             const StyleMap& styles, const BoxWork& r) {
  std::unordered_map<NodeId, layout::LayoutBox> kept;
  if (!doc.shadow_roots.empty()) return kept;
  std::unordered_set<NodeId> twice;
  // A table gives the box of an element out of place in it the shape of a
  // cell: it turns the element's own box into a cell (its lines moved into
  // an anonymous box), or wraps it in a cell of the element that takes its
  // link and spans. Either is the box the build made only in that place, so
  // neither is kept: the element's box is built again wherever it goes.
  auto reshaped = [](const layout::LayoutBox& b, const layout::LayoutBox& holder) {
    return b.kind == layout::BoxKind::Cell || (holder.kind == layout::BoxKind::Cell && holder.node == b.node);
  };
  auto take = [&](layout::LayoutBox& b, const layout::LayoutBox& holder) {
    if (!b.node || b.anonymous || b.generated || b.marker || r.reached.contains(*b.node)) return false;
    if (reshaped(b, holder)) return false;
    NodeId n = *b.node;
    if (n >= styles.styles.size() || !b.style || b.style != styles.styles[n] ||
        !(keepable_display(b.style->display) || replaced_inline(*b.style))) {
      return false;
    }
    for (auto p = doc.node(n).parent; p; p = doc.node(*p).parent) {
      if (r.below.contains(*p)) return false;
    }
    if (!kept.emplace(n, std::move(b)).second) twice.insert(n);
    return true;
  };
  std::vector<layout::LayoutBox*> stack{&root};
  while (!stack.empty()) {
    layout::LayoutBox* b = stack.back();
    stack.pop_back();
    for (layout::LayoutBox& c : b->children) {
      if (!take(c, *b)) stack.push_back(&c);
    }
    if (!b->inline_layout) continue;
    for (layout::InlineItem& item : b->inline_layout->items) {
      auto* a = std::get_if<layout::AtomicItem>(&item);
      if (a && a->box && !take(*a->box, *b)) stack.push_back(a->box.get());
    }
  }
  // An element with two boxes is built again.
  for (NodeId n : twice) kept.erase(n);
  return kept;
}

// Whether building the boxes of `nodes` again each in its place would look
// through more boxes than a build of the whole tree makes: each finds its
// box among the children of its ancestors' boxes, about as many as the
// ancestors' children, so many siblings built again under one long parent
// would each look through all of them.
bool finding_costs_more_than_a_build(const dom::Document& doc, const std::vector<NodeId>& nodes) {
  // A box looked through costs a small part of one built (a fiftieth or so:
  // a set lookup against building and styling its box).
  constexpr uint64_t kLookedPerBuilt = 32;
  const uint64_t most = kLookedPerBuilt * doc.live_nodes();
  std::unordered_map<NodeId, uint64_t> children;
  uint64_t looked = 0;
  for (NodeId n : nodes) {
    for (auto p = doc.node(n).parent; p && *p != 0; p = doc.node(*p).parent) {
      auto [count, fresh] = children.try_emplace(*p, 0);
      if (fresh) {
        for (auto c = doc.node(*p).first_child; c; c = doc.node(*c).next_sibling) ++count->second;
      }
      looked += count->second;
      if (looked > most) return true;
    }
  }
  return false;
}

bool animations_idle(RenderState& state) {
  if (!state.animated_properties.empty() || state.animations->is_borrowed()) return false;
  auto store = state.animations->borrow();
  return store->animations.empty() && store->bases.empty();
}

}  // namespace

void note_script_mutations(RenderState& state, uint64_t counter) {
  if (counter == state.script_mutations_seen) return;
  uint64_t steps = counter - state.script_mutations_seen;
  state.script_mutations_seen = counter;
  bool described = false;
  if (!state.document->is_borrowed()) {
    auto doc = state.document->borrow();
    described = doc->changes.described - state.changes_described_seen == steps;
    state.changes_described_seen = doc->changes.described;
  }
  if (described) {
    state.restyle_pending = true;
  } else {
    state.style_dirty = true;
    state.layout_dirty = true;
  }
}

namespace {

// Whether the logged changes hold a change of a style element's text or of
// the constructed sheets, in a document where the edited subjects' names
// tell the elements a rule can match (classes and ids match
// case-sensitively; no shadow tree).
bool sheet_texts_changed(const RenderState& state) {
  auto doc = state.document->borrow();
  if (doc->quirks || !doc->shadow_roots.empty()) return false;
  return std::ranges::any_of(doc->changes.entries, [&](const ChangeLog::Entry& c) {
    return c.kind == ChangeLog::Kind::Sheets || (connected(*doc, c.node) && sheet_text_of(*doc, c));
  });
}

// Takes the sheets' new texts into the document index, which an edit in
// place brings from the last edition to the next: what that edit changed.
// None when the index was built anew (or the edition moved on by more),
// which may match anything differently.
std::optional<css::EditedSubjects> take_in_sheet_texts(RenderState& state, const css::MediaEnv& env) {
  const css::StyleIndex* was = nullptr;
  uint64_t edition = 0;
  {
    std::lock_guard lock(state.style_set.index_lock);
    if (!state.style_set.document_index) return std::nullopt;
    was = state.style_set.document_index.get();
    edition = state.style_set.document_index->edition;
  }
  collect_sheets(state);
  auto doc = state.document->borrow();
  std::shared_ptr<const css::StyleIndex> index = css::current_document_index(state.style_set, *doc, env);
  if (index.get() != was) return std::nullopt;
  if (index->edition == edition) return css::EditedSubjects{};
  if (index->edition != edition + 1) return std::nullopt;
  return index->edited;
}

}  // namespace

bool restyle_styles(RenderState& state, const css::MediaEnv& env, std::vector<NodeId>* restyled) {
  state.restyle_pending = false;
  if (!state.styles || !state.box_tree || state.media_kind != kScreen || !animations_idle(state)) return false;
  std::optional<css::EditedSubjects> sheets;
  if (sheet_texts_changed(state)) {
    sheets = take_in_sheet_texts(state, env);
    if (!sheets) return false;
  }
  auto doc = state.document->borrow_mut();
  // Changes noted after the counter was last compared may come with others
  // that were not noted. Boxes of the top layer stand apart from their
  // elements' places: the whole tree is built again.
  if (doc->fullscreen_element || !doc->top_layer.empty() || doc->changes.described != state.changes_described_seen) return false;
  std::shared_ptr<const css::StyleIndex> index;
  {
    std::lock_guard lock(state.style_set.index_lock);
    index = state.style_set.document_index;
  }
  if (!index) return false;
  if (state.reach_index.lock() != index) {
    state.reach = css::selector_reach(*index);
    state.reach_index = index;
  } else if (state.reach_edition != index->edition) {
    css::extend_selector_reach(state.reach, *index, state.reach_entries);
  }
  state.reach_edition = index->edition;
  state.reach_entries = index->rules.size();
  Entries entries = distinct_entries(*doc, state.reach, state.entry_marks);
  Plan plan = plan_restyle(*doc, *state.styles, state.reach, entries, sheets ? &*sheets : nullptr);
  if (plan.full) return false;

  StyleMap& styles = *state.styles;
  // Nodes made since the styles were computed had none.
  const size_t styled_before = styles.styles.size();
  const std::pair body_overflow{styles.body_overflow_x, styles.body_overflow_y};
  css::UrlResolver resolver = url_resolver(state.base_url);
  std::vector<NodeId> changed;
  std::vector<css::ReplacedStyle> replaced;
  if (!css::restyle_subtrees(styles, state.style_set, *doc, env, resolver, plan.roots, changed, plan.alone,
                             plan.inheriting, &replaced)) {
    return false;
  }
  for (NodeId r : plan.removed) clear_subtree(styles, *doc, r);
  BoxWork& work = state.box_work ? *state.box_work : state.box_work.emplace();
  note_reached(work, *doc, styles, entries, plan.rebuild, changed, replaced);
  journal_changes(state.changes, doc->changes, true);
  doc->changes.clear();
  ++state.style_generation;
  ++state.styles_version;
  if (restyled) {
    for (const std::vector<NodeId>* trees : {&plan.roots, &plan.inheriting, &plan.alone, &plan.removed})
      restyled->insert(restyled->end(), trees->begin(), trees->end());
  }

  // The viewport's overflow is taken at the layout.
  const bool overflow_moved = body_overflow != std::pair{styles.body_overflow_x, styles.body_overflow_y};
  work.layout = work.layout || plan.layout || !plan.removed.empty() || overflow_moved;
  // The style the boxes of an element hold is the one from before the
  // first restyle that changed it (a node made since has none).
  for (const css::ReplacedStyle& was : replaced) {
    if (was.node < styled_before) work.held.emplace(was.node, was.style);
    if (was.had_pseudo) work.had_pseudo.insert(was.node);
  }
  work.changed.insert(work.changed.end(), changed.begin(), changed.end());
  work.rebuild.insert(work.rebuild.end(), plan.rebuild.begin(), plan.rebuild.end());
  work.removed.insert(work.removed.end(), plan.removed.begin(), plan.removed.end());
  return true;
}

namespace {

// The names the subjects of some selectors ask for: an element that has
// none of them matches none of the selectors (`any`: some subject asks for
// no name). In quirks mode ids and classes match ignoring case: every
// element may match then.
struct SubjectNames {
  bool any = false;
  std::unordered_set<std::string> types, ids, classes;

  SubjectNames(std::span<const css::SharedSelector> selectors, bool quirks) {
    for (const css::SharedSelector& selector : selectors) {
      if (!selector || selector->compounds.empty()) continue;
      const css::CompoundSelector& subject = selector->compounds[0];
      bool named = false;
      for (const css::SimpleSelector& simple : subject.simple) {
        if (simple.kind == css::SimpleSelector::Kind::Id) ids.insert(simple.value);
        if (simple.kind == css::SimpleSelector::Kind::Class) classes.insert(simple.value);
        named |= simple.kind == css::SimpleSelector::Kind::Id || simple.kind == css::SimpleSelector::Kind::Class;
      }
      any |= named && quirks;
      if (!named && subject.type_name) {
        types.insert(*subject.type_name);
        if (subject.type_written) types.insert(*subject.type_written);
        named = true;
      }
      any |= !named;
    }
  }
  bool may_match(const dom::ElementData& e) const {
    if (any || types.contains(e.name) || (e.id && ids.contains(*e.id))) return true;
    return std::ranges::any_of(e.classes, [&](const std::string& c) { return classes.contains(c); });
  }
  bool empty() const { return !any && types.empty() && ids.empty() && classes.empty(); }
};

bool from_viewport(const css::SharedStyle& style) { return style && style->viewport_units; }

}  // namespace

bool restyle_viewport(RenderState& state, const css::MediaEnv& before, const css::MediaEnv& env,
                      std::vector<NodeId>* restyled) {
  if (state.restyle_pending && !restyle_styles(state, before, restyled)) return false;
  if (!state.styles || !state.box_tree || state.media_kind != kScreen || !animations_idle(state)) return false;
  auto doc = state.document->borrow();
  StyleMap& styles = *state.styles;
  if (doc->fullscreen_element || !doc->top_layer.empty() || !doc->shadow_roots.empty() || styles.container_restyle) {
    return false;
  }
  css::ViewportReindex reindex = css::reindex_for_viewport(state.style_set, *doc, env);
  if (reindex.full) return false;
  // The elements whose own declarations may differ now: a rule whose
  // media query answers otherwise may match them, or a value of their
  // styles was computed from the viewport's size. The list of the latter
  // keeps only those that still are.
  std::vector<NodeId>& listed = styles.viewport_nodes;
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  auto pseudo_from_viewport = [&](const std::unordered_map<NodeId, css::SharedStyle>& map, NodeId n) {
    auto it = map.find(n);
    return it != map.end() && from_viewport(it->second);
  };
  std::erase_if(listed, [&](NodeId n) {
    return n >= styles.styles.size() || !(from_viewport(styles.styles[n]) || pseudo_from_viewport(styles.before, n) ||
                                          pseudo_from_viewport(styles.after, n));
  });
  std::vector<NodeId> roots = listed;
  // Those a rule that a query turned may match, and among them those its
  // values passed down may reach below.
  std::vector<bool> passing;
  const SubjectNames names(reindex.toggled, doc->quirks), inheriting(reindex.inherited, doc->quirks);
  if (!names.empty()) {
    auto root = doc->document_element();
    for (std::optional<NodeId> n = root; n; n = doc->next_in_tree_order(*n, *root)) {
      const dom::ElementData* e = doc->element(*n);
      if (!e || *n >= styles.styles.size() || !styles.styles[*n] || !names.may_match(*e)) continue;
      roots.push_back(*n);
      passing.push_back(inheriting.may_match(*e));
    }
  }
  // The children of an element whose style changes are styled again, and
  // the whole subtree when rules passing values down (an inherited
  // property, a custom one) may have come or gone for it; an element whose values
  // from the viewport's size are of properties that do not inherit is
  // styled alone. Past half of the page's nodes, a full pass costs less:
  // it shares styles between look-alike elements and builds boxes without
  // looking for old ones.
  const size_t most = doc->nodes.size() / 2;
  size_t reached = 0;
  for (size_t k = 0; k < roots.size() && reached <= most; ++k) {
    const NodeId r = roots[k];
    if (k >= listed.size() && passing[k - listed.size()]) {
      for (std::optional<NodeId> in = r; in && reached <= most; in = doc->next_in_tree_order(*in, r)) ++reached;
    } else if (k < listed.size() && styles.styles[r] && !styles.styles[r]->viewport_inherited) {
      ++reached;
    } else {
      for (std::optional<NodeId> c = doc->node(r).first_child; c && reached <= most; c = doc->node(*c).next_sibling) {
        ++reached;
      }
    }
  }
  if (reached > most) return false;
  // Styles worked out for unrendered elements hold for the old size.
  ++state.style_generation;
  if (roots.empty()) return true;
  ++state.styles_version;
  const size_t styled_before = styles.styles.size();
  const std::pair body_overflow{styles.body_overflow_x, styles.body_overflow_y};
  std::vector<NodeId> changed;
  std::vector<css::ReplacedStyle> replaced;
  if (!css::restyle_subtrees(styles, state.style_set, *doc, env, url_resolver(state.base_url), {}, changed, {}, roots,
                             &replaced)) {
    return false;
  }
  BoxWork& work = state.box_work ? *state.box_work : state.box_work.emplace();
  note_reached(work, *doc, styles, {}, {}, changed, replaced);
  if (restyled) restyled->insert(restyled->end(), roots.begin(), roots.end());
  work.layout = work.layout || body_overflow != std::pair{styles.body_overflow_x, styles.body_overflow_y};
  for (const css::ReplacedStyle& was : replaced) {
    if (was.node < styled_before) work.held.emplace(was.node, was.style);
    if (was.had_pseudo) work.had_pseudo.insert(was.node);
  }
  work.changed.insert(work.changed.end(), changed.begin(), changed.end());
  return true;
}

RestyleOutcome restyle_boxes(RenderState& state, text::TextContext& text) {
  if (!state.box_work) return RestyleOutcome::Patched;
  BoxWork work = std::move(*state.box_work);
  state.box_work.reset();
  if (!state.styles || !state.box_tree) return RestyleOutcome::Full;
  auto doc = state.document->borrow();
  StyleMap& styles = *state.styles;
  // The style the boxes of an element hold: for one a restyle changed, its
  // style before; for any other, its style now.
  auto held = [&](NodeId node) -> css::SharedStyle {
    auto was = work.held.find(node);
    if (was != work.held.end()) return was->second;
    return node < styles.styles.size() ? styles.styles[node] : nullptr;
  };
  std::sort(work.changed.begin(), work.changed.end());
  work.changed.erase(std::unique(work.changed.begin(), work.changed.end()), work.changed.end());
  // The new styles that change only colours are patched into the boxes, as
  // are those that change only the sizes, margins and paddings of boxes
  // that read them at layout, which lay those boxes out again; the boxes of
  // the other changed elements are built again and laid out. Where a patch
  // fails, all are built again.
  bool layout = work.layout;
  std::vector<Swap> swaps;
  std::vector<NodeId> unpatched;
  for (NodeId node : work.changed) {
    css::SharedStyle old_style = held(node);
    css::SharedStyle now = node < styles.styles.size() ? styles.styles[node] : nullptr;
    // The same object means that only a ::before or ::after style changed.
    bool pseudo = styles.before.contains(node) || styles.after.contains(node) || work.had_pseudo.contains(node) ||
                  old_style == now;
    if (pseudo || !old_style || !now) {
      unpatched.push_back(node);
    } else if ((own_box_display(old_style->display) || replaced_inline(*old_style) ||
                inline_patchable(*old_style, *now)) &&
               paint_only(*old_style, *now)) {
      swaps.push_back({node, old_style, now});
    } else if (reflow_only(*old_style, *now)) {
      swaps.push_back({node, old_style, now, true});
      layout = true;
    } else {
      unpatched.push_back(node);
    }
  }
  if (!unpatched.empty()) layout = true;
  if (!swaps.empty() && !patch_boxes(*state.box_tree, *doc, swaps)) {
    layout = true;
    unpatched = work.changed;
  }
  if (layout) {
    state.boxes_replaced();
    std::vector<NodeId> rebuild = work.rebuild;
    rebuild.insert(rebuild.end(), unpatched.begin(), unpatched.end());
    bool rebuilt = !std::count(rebuild.begin(), rebuild.end(), NodeId(0));
    // Every box asked to be built again, before those inside others drop out.
    std::vector<NodeId> asked;
    if (rebuilt) {
      for (NodeId& node : rebuild) node = box_holder(*doc, styles, node, held);
      asked = rebuild;
      std::sort(asked.begin(), asked.end());
      rebuild = topmost(*doc, std::move(rebuild));
    }
    if (rebuilt && finding_costs_more_than_a_build(*doc, rebuild)) rebuilt = false;
    if (rebuilt) {
      // Children appended to a container add their boxes to the container's.
      std::vector<NodeId> appended;
      std::erase_if(rebuild, [&](NodeId node) {
        bool added = add_appended_boxes(*state.box_tree, *doc, styles, text, state.base_url, node, work, asked,
                                        &state.failed_images);
        if (added) appended.push_back(node);
        return added;
      });
      state.rects_rebuilt.insert(state.rects_rebuilt.end(), appended.begin(), appended.end());
      state.appended_into += appended.size();
    }
    for (NodeId node : rebuilt ? rebuild : std::vector<NodeId>{}) {
      if (!rebuild_element_box(*state.box_tree, *doc, styles, text, state.base_url, node, held(node), work,
                               &state.failed_images)) {
        rebuilt = false;
        break;
      }
    }
    if (!rebuilt) {
      // The whole tree is built again, taking the boxes no change reached.
      std::unordered_map<NodeId, layout::LayoutBox> kept = keepable_boxes(*state.box_tree, *doc, styles, work);
      state.box_tree = build_box_tree(*doc, styles, text, state.base_url, &kept, &state.failed_images);
      if (auto root = doc->document_element()) rebuild.push_back(*root);
    }
    state.rects_rebuilt.insert(state.rects_rebuilt.end(), rebuild.begin(), rebuild.end());
    state.rects_rebuilt.insert(state.rects_rebuilt.end(), work.removed.begin(), work.removed.end());
    patch_snapshot_styles(state, *doc, swaps);
    // Boxes outside the rebuilt ones keep their geometry unless something
    // else already asked for a layout.
    state.layout_reusable = !state.layout_dirty;
    state.layout_dirty = true;
    return RestyleOutcome::Layout;
  }
  patch_snapshot_styles(state, *doc, swaps);
  if (!swaps.empty()) ask_repaint(state);
  return RestyleOutcome::Patched;
}

RestyleOutcome restyle_changes(RenderState& state, text::TextContext& text, const css::MediaEnv& env,
                               std::vector<NodeId>* restyled) {
  // With only boxes left to build, the log holds nothing.
  if ((state.restyle_pending || !state.box_work) && !restyle_styles(state, env, restyled)) return RestyleOutcome::Full;
  return restyle_boxes(state, text);
}

}  // namespace render
