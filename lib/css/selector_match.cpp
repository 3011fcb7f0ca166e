// Selector matching: right to left over a document's elements, with a
// four-valued result so that a failed branch stops the walks that cannot
// succeed any more.
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/fatal.h"
#include "base/utf.h"
#include "css/selector.h"
#include "dom/dom.h"

namespace css {

namespace {

using dom::Document;
using dom::ElementData;
using dom::NodeId;
using K = SimpleSelector::Kind;

// The answer of one selector of a pseudo-class argument on one element.
struct ArgumentKey {
  const Selector* selector;
  NodeId element;
  bool operator==(const ArgumentKey&) const = default;
};
struct ArgumentKeyHash {
  size_t operator()(const ArgumentKey& k) const {
    return std::hash<const void*>()(k.selector) ^ size_t(k.element) * 0x9E3779B97F4A7C15ull;
  }
};

// Past this many argument matches in one match, answers are kept: nested
// style rules share their parent's selectors (each `&` is the parent's list),
// so without them a few nested rules of `&&&&` ask the same question
// exponentially many times. Ordinary selectors never get here.
constexpr uint32_t kArgumentMatchesBeforeKeeping = 64;

// The siblings the sibling pseudo-classes walk one by one before they take
// the answers kept for the whole parent (MatchContext::pass_answers).
constexpr int kSiblingsWalked = 64;

// The ancestors the descendant combinator walks up one by one before it
// takes the answers kept for them in the pass (MatchContext::pass_answers).
constexpr int kAncestorsWalked = 64;

// The nodes a :has() walks below its element before it counts its walks
// against the answers found for the whole document (MatchContext::pass_answers).
constexpr uint64_t kNodesWalkedBelow = 64;

// The anchor a relative selector is matched against while the leftmost
// elements of its matches are noted: no node has this id.
constexpr NodeId kNotingAnchor = dom::NodeLink::kNone;

}  // namespace

// A parent's children as one argument sees them, kept for a pass.
struct MatchContext::PassAnswers {
  struct Key {
    NodeId parent;
    const void* selector;
    const ShadowScope* scope;
    Combinator combinator;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<const void*>()(k.selector) ^ size_t(k.parent) * 0x9E3779B97F4A7C15ull;
      return h ^ std::hash<const void*>()(k.scope) * 31 ^ size_t(k.combinator);
    }
  };
  // :nth-child(An+B of S): how many children match S from the first one up
  // to each child, and from the last one down to it (by element position,
  // counted from that end), filled as far as asked.
  struct Counted {
    std::vector<uint32_t> from_start, from_end;
    std::optional<NodeId> next_front, next_back;  // the next child to count
  };
  // :has() with a sibling combinator before S: the children that are the
  // leftmost element of some match of S, by element position, found from
  // the last child towards the first as far as asked.
  struct Leftmost {
    std::vector<uint8_t> flagged;
    uint32_t done = 0;              // children looked below, from the last one
    std::optional<NodeId> next;     // the next child to look below
    int64_t last_flagged = -1;      // the highest position flagged
    // A match was found whose leftmost element lies after the child it was
    // found below: positions alone do not tell the answers then.
    bool exact = true;
    bool filling = false;
  };

  // The ~ combinator outside :has(): what the walk over each child's
  // earlier siblings answers for the compounds on its left (the first
  // answer that is not FailHere), by element position, filled from the
  // first child as far as asked.
  struct Earlier {
    std::vector<MatchResult> found;
    std::optional<NodeId> next;  // the next child to match
  };

  // The descendant combinator outside :has(): what the walk up from each
  // element answers for the compounds on its left (MatchResult + 1 by node
  // id; 0 where not asked yet), so that elements deep below the same
  // ancestors do not each walk all of them again.
  struct Ancestors {
    std::vector<uint8_t> found;
  };

  // :lang() and :dir(): the element whose attribute decides for each
  // element (its id + 1 by node id; kNoneDecides where none does, 0 where
  // not asked yet), so that elements deep below the same ancestors do not
  // each walk all of them again.
  static constexpr uint32_t kNoneDecides = UINT32_MAX;
  std::vector<uint32_t> lang_from, dir_from;
  // :focus-within: the focused element and its ancestors, marked by node id
  // for the focused element they were found for.
  std::optional<NodeId> focus_marked_for;
  std::vector<uint8_t> focus_chain;
  // The form-state pseudo-classes: what the document's control check found
  // for each control, form and fieldset asked.
  dom::ControlCheck::Memo controls;

  // :has() with a descendant combinator before S, or a child one before an
  // S of more than one compound: the elements whose walk below finds a match
  // of S. Until the walks below the elements asked have visited as many
  // nodes as the document holds, each element walks its own subtree; past
  // that the answers of all elements are found at once (mark_below).
  struct Below {
    uint64_t walked = 0;
    std::vector<uint8_t> anchors;  // by node id, once marked
    bool marked = false;
  };

  // What the runs were filled under: the tree version and the context's
  // fields that matching reads.
  uint64_t tree_version = 0;
  std::optional<NodeId> scope_element;
  bool quirks = false;
  std::unordered_map<Key, Counted, KeyHash> counted;
  std::unordered_map<Key, Leftmost, KeyHash> leftmost;
  std::unordered_map<Key, Earlier, KeyHash> earlier;
  std::unordered_map<Key, Below, KeyHash> below;
  std::unordered_map<Key, Ancestors, KeyHash> ancestors;
};

namespace {

// The leftmost run being filled, the parent whose children it is for and
// the position of the child whose subtree is matched.
struct Noting {
  MatchContext::PassAnswers::Leftmost* run;
  NodeId parent;
  uint32_t below;
};

// A walk in tree order over the nodes below `root` (below the first node
// when it has no parent): the next node to visit (none: the subtree ended)
// and the nodes visited.
struct BelowWalk {
  std::optional<NodeId> root;
  std::optional<NodeId> next;
  uint64_t visited = 0;
};

struct Matcher {
  const MatchContext& ctx;
  const ShadowScope* scope;
  // An argument's answer depends only on the selector, the element and the
  // two fields above, so it can be kept for the whole match.
  mutable uint32_t argument_matches = 0;
  mutable std::unique_ptr<std::unordered_map<ArgumentKey, bool, ArgumentKeyHash>> kept;
  // Set while the leftmost elements of a relative selector's matches are
  // noted: its matches against kNotingAnchor note them and fail.
  mutable Noting* noting = nullptr;
  const Document& doc() const { return *ctx.document; }

  const ElementData* element(NodeId id) const { return doc().element(id); }
  // The compound's type name against the element's name: lowered, as HTML
  // documents compare it, except in an XML document when it was written
  // with upper-case letters; and as written, which an element that kept
  // the case of its name matches.
  bool type_matches(const CompoundSelector& c, NodeId e, const ElementData& el) const {
    if (el.name == *c.type_name) return !c.type_written || !doc().in_xml_document(e);
    return c.type_written && el.name == *c.type_written;
  }
  std::optional<NodeId> parent(NodeId id) const { return doc().node(id).parent; }

  // The document element: a child of the document node, or of the "#document"
  // element that holds a document parsed by script.
  bool is_root(NodeId id) const {
    auto p = parent(id);
    return p && (*p == 0 || doc().node(*p).data.is_element_named("#document"));
  }
  std::optional<NodeId> parent_element(NodeId id) const {
    auto p = parent(id);
    if (p && element(*p)) return p;
    return std::nullopt;
  }
  std::optional<NodeId> prev_element(NodeId id) const {
    for (auto s = doc().node(id).prev_sibling; s; s = doc().node(*s).prev_sibling)
      if (element(*s)) return s;
    return std::nullopt;
  }
  std::optional<NodeId> next_element(NodeId id) const {
    for (auto s = doc().node(id).next_sibling; s; s = doc().node(*s).next_sibling)
      if (element(*s)) return s;
    return std::nullopt;
  }

  std::optional<NodeId> next_candidate(NodeId e, Combinator c) const;
  bool leading_relation(NodeId e, NodeId anchor, Combinator leading) const;
  MatchResult match(std::span<const CompoundSelector> cs, size_t i, NodeId e, NodeId anchor,
                    std::optional<Combinator> leading) const;
  MatchResult earlier_sibling_match(std::span<const CompoundSelector> cs, size_t i, NodeId e, NodeId nearest) const;
  MatchResult earlier_from_run(std::span<const CompoundSelector> cs, size_t i, NodeId e) const;
  MatchResult ancestor_match(std::span<const CompoundSelector> cs, size_t i, NodeId nearest) const;
  MatchResult ancestors_from_run(std::span<const CompoundSelector> cs, size_t i, NodeId from) const;
  // Inlined into its one caller, match(): out of line it costs a call for
  // every simple selector tried.
  [[gnu::always_inline]] bool simple_matches(const SimpleSelector& s, NodeId e, const ElementData& el) const;
  bool any_matches(const SelectorList& list, NodeId e) const;
  bool argument_matches_at(const Selector& s, NodeId e) const;
  bool has_matches(const SimpleSelector& s, NodeId e) const;
  bool compound_matches(const CompoundSelector& c, NodeId e) const;
  bool has_matching_descendant(NodeId anchor, std::optional<NodeId> first, const Selector& sel,
                               Combinator leading) const;
  bool walk_below(NodeId anchor, const Selector& sel, Combinator leading, BelowWalk& walk, uint64_t limit) const;
  bool has_below(const Selector& sel, Combinator leading, NodeId e) const;
  void mark_below(const Selector& sel, Combinator leading, MatchContext::PassAnswers::Below& run) const;
  void reach(Combinator c, NodeId e, std::vector<uint8_t>& reached) const;
  bool matches_at_or_below(const Selector& sel, Combinator leading, NodeId f, NodeId anchor) const;
  bool later_sibling_matches(const Selector& sel, Combinator leading, NodeId e, int limit) const;
  bool leftmost_after(const Selector& sel, Combinator leading, NodeId e) const;
  void note_leftmost(NodeId e) const;
  // Whether `runs` holds one for the parent of `e` in this scope: once a
  // parent's run is kept, its other children read it without first walking
  // their siblings.
  template <class Runs>
  bool kept_for_parent(Runs MatchContext::PassAnswers::*runs, const void* selector, Combinator c, NodeId e) const {
    const MatchContext::PassAnswers* kept = ctx.kept_answers();
    if (!kept || (kept->*runs).empty()) return false;
    auto p = parent(e);
    return p && (kept->*runs).contains({*p, selector, scope, c});
  }
  bool nth_child(const SimpleSelector& s, NodeId e) const;
  int64_t of_position(const SimpleSelector& s, NodeId e) const;
  int64_t counted_position(const SimpleSelector& s, NodeId e) const;
  bool nth_of_type(const SimpleSelector& s, NodeId e) const;
  bool lang_matches(const SimpleSelector& s, NodeId e) const;
  // What the document's control check answers for `e` (bits of
  // dom::ControlCheck::State), kept for the pass.
  uint8_t control_states(NodeId e) const {
    const dom::ControlCheck* check = doc().control_check.get();
    return check ? check->states(doc(), e, ctx.pass_answers().controls) : 0;
  }
  std::optional<NodeId> deciding_ancestor(NodeId e, bool lang) const;
  std::optional<NodeId> deciding_from_run(NodeId e, bool lang) const;
  bool decides(NodeId e, bool lang) const;
  bool focus_within(NodeId e) const;
  bool dir_matches(const SimpleSelector& s, NodeId e) const;
};

bool an_plus_b(int32_t a, int32_t b, int64_t p) {
  if (a == 0) return p == b;
  int64_t d = p - b;
  return d % a == 0 && d / a >= 0;
}

bool is_disableable(std::string_view name) {
  return name == "input" || name == "button" || name == "select" || name == "textarea" || name == "optgroup" ||
         name == "option" || name == "fieldset";
}

// Whether `child` is the first legend element among the children of
// `fieldset`.
bool first_legend_child(const Document& doc, NodeId fieldset, NodeId child) {
  for (auto c = doc.node(fieldset).first_child; c; c = doc.node(*c).next_sibling) {
    const ElementData* e = doc.element(*c);
    if (e && e->name == "legend") return *c == child;
  }
  return false;
}

// Whether a fieldset with a "disabled" attribute holds `e` outside its
// first legend child: the legend and what it holds stay enabled unless an
// outer disabled fieldset holds them.
bool in_disabled_fieldset(const Document& doc, NodeId e) {
  NodeId below = e;
  for (std::optional<NodeId> n = doc.node(e).parent; n; below = *n, n = doc.node(*n).parent) {
    const ElementData* up = doc.element(*n);
    if (up && up->name == "fieldset" && dom::has_attribute(up->attrs, "disabled") &&
        !first_legend_child(doc, *n, below)) {
      return true;
    }
  }
  return false;
}

// Whether the element `e` named `name` (a disableable one) is disabled: by
// its own "disabled" attribute, a disabled fieldset around it (the
// controls and fieldsets), or, for an option or an optgroup, the optgroup
// and select elements that hold it.
bool actually_disabled(const Document& doc, NodeId e, const ElementData& el) {
  if (dom::has_attribute(el.attrs, "disabled")) return true;
  const std::string& name = el.name;
  if (name != "option" && name != "optgroup") return in_disabled_fieldset(doc, e);
  std::optional<NodeId> up = doc.node(e).parent;
  const ElementData* parent = up ? doc.element(*up) : nullptr;
  if (parent && name == "option" && parent->name == "optgroup") {
    if (dom::has_attribute(parent->attrs, "disabled")) return true;
    up = doc.node(*up).parent;
    parent = up ? doc.element(*up) : nullptr;
  }
  return parent && parent->name == "select" && actually_disabled(doc, *up, *parent);
}

bool is_text_control(const ElementData& el) {
  if (el.name == "textarea") return true;
  if (el.name != "input") return false;
  auto type = el.get_attribute("type");
  if (!type || type->empty()) return true;
  static constexpr std::string_view kTypes[] = {"text", "search", "url", "tel", "email", "password", "date",
                                                "month", "week", "time", "datetime-local", "number"};
  std::string t = ascii_lower(*type);
  return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes);
}

// A textarea, or an input of a type that shows a placeholder: the date and
// time fields show their own format in its place.
bool shows_placeholder(const ElementData& el) {
  if (el.name == "textarea") return true;
  if (el.name != "input") return false;
  auto type = el.get_attribute("type");
  if (!type || type->empty()) return true;
  static constexpr std::string_view kTypes[] = {"text", "search", "url", "tel", "email", "password", "number"};
  const std::string t = ascii_lower(*type);
  return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes);
}

bool attr_value_equals(std::string_view a, std::string_view b, bool ci) {
  return ci ? eq_ignore_ascii_case(a, b) : a == b;
}

bool contains_whitespace(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size())
    if (base::is_unicode_white_space(base::next_utf8(s, pos))) return true;
  return false;
}

bool whitespace_list_contains(std::string_view list, std::string_view value, bool ci) {
  size_t i = 0;
  while (i < list.size()) {
    size_t j = list.find_first_of("\t\n\f\r ", i);
    if (j == std::string_view::npos) j = list.size();
    if (j > i && attr_value_equals(list.substr(i, j - i), value, ci)) return true;
    i = j + 1;
  }
  return false;
}

bool is_continuation(std::string_view s, size_t at) {
  return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
}

const dom::Attribute* find_attribute(const ElementData& el, std::string_view name) {
  for (const dom::Attribute& a : el.attrs)
    if (a.name == name) return &a;
  for (const dom::Attribute& a : el.attrs)
    if (eq_ignore_ascii_case(a.name, name)) return &a;
  return nullptr;
}

bool attribute_matches(const SimpleSelector& s, const ElementData& el) {
  const dom::Attribute* attr = find_attribute(el, s.name);
  return attr && attribute_value_matches(s, attr->value);
}

bool names_equal(std::string_view a, std::string_view b, bool quirks) {
  return quirks ? eq_ignore_ascii_case(a, b) : a == b;
}

std::optional<NodeId> Matcher::next_candidate(NodeId e, Combinator c) const {
  if (!scope) {
    switch (c) {
      case Combinator::Descendant:
      case Combinator::Child: return parent_element(e);
      case Combinator::NextSibling:
      case Combinator::SubsequentSibling: return prev_element(e);
      case Combinator::Slotted: return std::nullopt;
    }
    return std::nullopt;
  }
  if (c == Combinator::Slotted) {
    auto it = scope->slot_assignments.find(e);
    if (it == scope->slot_assignments.end()) return std::nullopt;
    for (const auto& [slot, key] : it->second)
      if (key == scope->tree_key) return slot;
    return std::nullopt;
  }
  if (e == scope->host) return std::nullopt;
  if (c == Combinator::NextSibling || c == Combinator::SubsequentSibling) return prev_element(e);
  auto p = parent(e);
  if (p && *p == scope->shadow_root) return scope->host;
  return parent_element(e);
}

bool Matcher::leading_relation(NodeId e, NodeId anchor, Combinator leading) const {
  switch (leading) {
    case Combinator::Descendant:
      for (auto p = parent(e); p; p = parent(*p))
        if (*p == anchor) return true;
      return false;
    case Combinator::Child: return parent(e) == anchor;
    case Combinator::NextSibling: return prev_element(e) == anchor;
    case Combinator::SubsequentSibling:
      for (auto s = prev_element(e); s; s = prev_element(*s))
        if (*s == anchor) return true;
      return false;
    case Combinator::Slotted: return false;
  }
  return false;
}

// Whether the element matches the compound alone: matched as a selector of
// that one compound.
bool Matcher::compound_matches(const CompoundSelector& c, NodeId e) const {
  return match(std::span<const CompoundSelector>(&c, 1), 0, e, e, std::nullopt) == MatchResult::Matched;
}

MatchResult Matcher::match(std::span<const CompoundSelector> cs, size_t i, NodeId e, NodeId anchor,
                           std::optional<Combinator> leading) const {
  const ElementData* el = element(e);
  if (!el) return MatchResult::FailHere;
  const CompoundSelector& c = cs[i];
  if (c.type_name && !type_matches(c, e, *el)) return MatchResult::FailHere;
  for (const SimpleSelector& s : c.simple)
    if (!simple_matches(s, e, *el)) return MatchResult::FailHere;
  if (i + 1 == cs.size()) {
    if (!leading) return MatchResult::Matched;
    if (anchor == kNotingAnchor) {
      note_leftmost(e);
      return MatchResult::FailHere;
    }
    return leading_relation(e, anchor, *leading) ? MatchResult::Matched : MatchResult::FailHere;
  }
  Combinator comb = c.combinator;
  auto n = next_candidate(e, comb);
  if (!n) {
    bool sibling = comb == Combinator::NextSibling || comb == Combinator::SubsequentSibling;
    return sibling ? MatchResult::FailSiblings : MatchResult::FailGlobally;
  }
  bool sibling_or_slot = comb == Combinator::NextSibling || comb == Combinator::SubsequentSibling ||
                         comb == Combinator::Slotted;
  if (leading && !sibling_or_slot) {
    // Inside :has(): compounds between the subject and the leftmost one are
    // only looked for strictly inside the anchor's subtree.
    for (;;) {
      if (*n == anchor) return MatchResult::FailGlobally;
      MatchResult r = match(cs, i + 1, *n, anchor, leading);
      if (r == MatchResult::Matched || r == MatchResult::FailGlobally) return r;
      if (comb == Combinator::Child) return MatchResult::FailSiblings;
      n = next_candidate(*n, Combinator::Descendant);
      if (!n) return MatchResult::FailGlobally;
    }
  }
  if (comb == Combinator::SubsequentSibling && !leading) return earlier_sibling_match(cs, i + 1, e, *n);
  if (comb == Combinator::Descendant && !leading) return ancestor_match(cs, i + 1, *n);
  for (;;) {
    MatchResult r = match(cs, i + 1, *n, anchor, leading);
    if (r == MatchResult::Matched || r == MatchResult::FailGlobally) return r;
    switch (comb) {
      case Combinator::NextSibling:
      case Combinator::Slotted: return r;
      case Combinator::Child: return MatchResult::FailSiblings;
      case Combinator::SubsequentSibling:
        if (r == MatchResult::FailSiblings) return r;
        n = prev_element(*n);
        if (!n) return MatchResult::FailSiblings;
        break;
      case Combinator::Descendant:
        n = next_candidate(*n, Combinator::Descendant);
        if (!n) return MatchResult::FailGlobally;
        break;
    }
  }
}

// The ~ combinator's walk over the earlier siblings of `e`, from the nearest
// one: the first answer of the compounds from `i` that is not FailHere, else
// FailSiblings. Outside :has() an answer does not depend on the element the
// walk started from, so past 64 siblings (at once when the parent's run is
// kept) it is read from the answers kept for the parent's children.
MatchResult Matcher::earlier_sibling_match(std::span<const CompoundSelector> cs, size_t i, NodeId e,
                                           NodeId nearest) const {
  if (kept_for_parent(&MatchContext::PassAnswers::earlier, &cs[i], Combinator::SubsequentSibling, e))
    return earlier_from_run(cs, i, e);
  int walked = 0;
  for (std::optional<NodeId> n = nearest; n; n = prev_element(*n)) {
    if (++walked > kSiblingsWalked) return earlier_from_run(cs, i, e);
    MatchResult r = match(cs, i, *n, *n, std::nullopt);
    if (r != MatchResult::FailHere) return r;
  }
  return MatchResult::FailSiblings;
}

MatchResult Matcher::earlier_from_run(std::span<const CompoundSelector> cs, size_t i, NodeId e) const {
  const NodeId p = *parent(e);
  MatchContext::PassAnswers::Earlier& run =
      ctx.pass_answers().earlier[{p, &cs[i], scope, Combinator::SubsequentSibling}];
  const uint32_t at = ctx.index_of(e) - 1;
  if (run.found.empty()) {
    run.found.push_back(MatchResult::FailSiblings);  // the first child has no earlier sibling
    run.next = doc().node(p).first_child;
    if (run.next && !element(*run.next)) run.next = next_element(*run.next);
  }
  while (run.found.size() <= at) {
    MatchResult r = match(cs, i, *run.next, *run.next, std::nullopt);
    run.found.push_back(r != MatchResult::FailHere ? r : run.found.back());
    run.next = next_element(*run.next);
  }
  return run.found[at];
}

// The descendant combinator's walk up from `nearest`: the first answer of
// the compounds from `i` that is Matched or FailGlobally, else FailGlobally.
// Outside :has() an answer does not depend on the element the walk started
// from, so past 64 ancestors it is read from the answers kept for them.
MatchResult Matcher::ancestor_match(std::span<const CompoundSelector> cs, size_t i, NodeId nearest) const {
  int walked = 0;
  for (std::optional<NodeId> n = nearest; n; n = next_candidate(*n, Combinator::Descendant)) {
    if (++walked > kAncestorsWalked) return ancestors_from_run(cs, i, *n);
    MatchResult r = match(cs, i, *n, *n, std::nullopt);
    if (r == MatchResult::Matched || r == MatchResult::FailGlobally) return r;
  }
  return MatchResult::FailGlobally;
}

// The walk up from `from`, stopping at an ancestor whose answer is kept;
// every element walked takes the answer found.
MatchResult Matcher::ancestors_from_run(std::span<const CompoundSelector> cs, size_t i, NodeId from) const {
  std::vector<uint8_t>& found =
      ctx.pass_answers().ancestors[{0, &cs[i], scope, Combinator::Descendant}].found;
  if (found.size() < doc().nodes.size()) found.resize(doc().nodes.size(), 0);
  std::vector<NodeId> walked;
  MatchResult r = MatchResult::FailGlobally;
  for (std::optional<NodeId> n = from; n; n = next_candidate(*n, Combinator::Descendant)) {
    if (found[*n]) {
      r = MatchResult(found[*n] - 1);
      break;
    }
    walked.push_back(*n);
    MatchResult here = match(cs, i, *n, *n, std::nullopt);
    if (here == MatchResult::Matched || here == MatchResult::FailGlobally) {
      r = here;
      break;
    }
  }
  for (NodeId n : walked) found[n] = uint8_t(r) + 1;
  return r;
}

// A selector of a pseudo-class argument. One that can never match (it holds
// a state pseudo-class or an unsupported pseudo-element) simply does not
// match, so :is() gains nothing from it and :not() excludes nothing.
bool Matcher::any_matches(const SelectorList& list, NodeId e) const {
  for (const SharedSelector& s : list)
    if (!s->never_matches && argument_matches_at(*s, e)) return true;
  return false;
}

bool Matcher::argument_matches_at(const Selector& s, NodeId e) const {
  if (++argument_matches <= kArgumentMatchesBeforeKeeping)
    return match(s.compounds, 0, e, e, std::nullopt) == MatchResult::Matched;
  if (!kept) kept = std::make_unique<std::unordered_map<ArgumentKey, bool, ArgumentKeyHash>>();
  if (auto it = kept->find({&s, e}); it != kept->end()) return it->second;
  bool matched = match(s.compounds, 0, e, e, std::nullopt) == MatchResult::Matched;
  kept->emplace(ArgumentKey{&s, e}, matched);
  return matched;
}

bool Matcher::has_matching_descendant(NodeId anchor, std::optional<NodeId> first, const Selector& sel,
                                      Combinator leading) const {
  if (!first) return false;
  BelowWalk walk{parent(*first), first};
  return walk_below(anchor, sel, leading, walk, UINT64_MAX);
}

// Matches the relative selector at the nodes of the walk from walk.next on,
// until a match (true), the end of the subtree (false, walk.next empty) or
// `limit` nodes visited (false).
bool Matcher::walk_below(NodeId anchor, const Selector& sel, Combinator leading, BelowWalk& walk,
                         uint64_t limit) const {
  for (uint64_t visited = 0; walk.next && visited < limit; ++visited) {
    NodeId n = *walk.next;
    if (walk.root)
      walk.next = doc().next_in_tree_order(n, *walk.root);
    else
      walk.next = doc().node(n).first_child;
    ++walk.visited;
    if (element(n) && match(sel.compounds, 0, n, anchor, leading) == MatchResult::Matched) return true;
  }
  return false;
}

// :has() with a descendant combinator (or a child one before more than one
// compound) before S: a walk of the element's subtree, while the walks of
// the pass stay within the size of the document; past that the answers for
// every element, marked at once.
bool Matcher::has_below(const Selector& sel, Combinator leading, NodeId e) const {
  BelowWalk walk{e, doc().node(e).first_child};
  if (walk_below(e, sel, leading, walk, kNodesWalkedBelow)) return true;
  if (!walk.next) return false;
  const bool markable = !scope && std::all_of(sel.compounds.begin(), sel.compounds.end(), [](const CompoundSelector& c) {
    return c.combinator != Combinator::Slotted;
  });
  if (!markable) return walk_below(e, sel, leading, walk, UINT64_MAX);
  MatchContext::PassAnswers::Below& run = ctx.pass_answers().below[{0, &sel, nullptr, leading}];
  const uint64_t budget = doc().nodes.size();
  if (!run.marked && run.walked < budget) {
    const uint64_t before = walk.visited;
    bool found = walk_below(e, sel, leading, walk, budget - run.walked);
    run.walked += walk.visited - before;
    if (found) return true;
    if (!walk.next) return false;
  }
  if (!run.marked) mark_below(sel, leading, run);
  return run.anchors[e];
}

// The elements the walks of has_below() would find a match below, all at
// once. A match of S is a chain of elements from its subject to the element
// of its leftmost compound L; all of the chain lies below any element L lies
// below, so an element finds a match below it exactly when some L of some
// chain lies below it (descendant combinator) or is its child (child
// combinator). The elements that can stand for each compound in some chain
// are found from the subject's compound leftwards, each set from the one
// before: those matching the compound that the combinator reaches from an
// element of the set before.
void Matcher::mark_below(const Selector& sel, Combinator leading, MatchContext::PassAnswers::Below& run) const {
  const size_t n = doc().nodes.size();
  std::vector<uint8_t> in(n, 0), reached;
  for (NodeId id = 0; id < n; ++id) in[id] = compound_matches(sel.compounds[0], id);
  for (size_t i = 0; i + 1 < sel.compounds.size(); ++i) {
    reached.assign(n, 0);
    for (NodeId id = 0; id < n; ++id)
      if (in[id]) reach(sel.compounds[i].combinator, id, reached);
    for (NodeId id = 0; id < n; ++id) in[id] = reached[id] && compound_matches(sel.compounds[i + 1], id);
  }
  run.anchors.assign(n, 0);
  for (NodeId id = 0; id < n; ++id) {
    if (!in[id]) continue;
    if (leading == Combinator::Child) {
      if (auto p = parent(id)) run.anchors[*p] = 1;
      continue;
    }
    for (auto p = parent(id); p && !run.anchors[*p]; p = parent(*p)) run.anchors[*p] = 1;
  }
  run.marked = true;
}

// Flags the elements the combinator reaches from `e` (leftwards, as the
// matcher walks it). The walks over all ancestors or all earlier siblings
// stop at one flagged before: those beyond it were flagged with it.
void Matcher::reach(Combinator c, NodeId e, std::vector<uint8_t>& reached) const {
  switch (c) {
    case Combinator::Child:
      if (auto p = parent_element(e)) reached[*p] = 1;
      break;
    case Combinator::NextSibling:
      if (auto s = prev_element(e)) reached[*s] = 1;
      break;
    case Combinator::Descendant:
      for (auto p = parent_element(e); p && !reached[*p]; p = parent_element(*p)) reached[*p] = 1;
      break;
    case Combinator::SubsequentSibling:
      for (auto s = prev_element(e); s && !reached[*s]; s = prev_element(*s)) reached[*s] = 1;
      break;
    case Combinator::Slotted: break;
  }
}

bool Matcher::has_matches(const SimpleSelector& s, NodeId e) const {
  for (size_t k = 0; k < s.list->size(); ++k) {
    const Selector& sel = *(*s.list)[k];
    if (sel.never_matches) continue;
    Combinator comb = s.has_combinators[k];
    bool one = sel.compounds.size() == 1;
    auto try_one = [&](NodeId n) { return match(sel.compounds, 0, n, e, comb) == MatchResult::Matched; };
    switch (comb) {
      case Combinator::Descendant:
        if (has_below(sel, comb, e)) return true;
        break;
      case Combinator::Child:
        if (!one) {
          if (has_below(sel, comb, e)) return true;
          break;
        }
        for (auto c = doc().node(e).first_child; c; c = doc().node(*c).next_sibling)
          if (element(*c) && try_one(*c)) return true;
        break;
      case Combinator::NextSibling:
      case Combinator::SubsequentSibling:
        if (comb == Combinator::NextSibling && one) {
          auto n = next_element(e);
          if (n && try_one(*n)) return true;
          break;
        }
        if (later_sibling_matches(sel, comb, e, kSiblingsWalked)) return true;
        break;
      case Combinator::Slotted: break;
    }
  }
  return false;
}

// A match of a relative selector (after a sibling combinator) at the later
// sibling `f` of the anchor, or, when it has more than one compound, below it.
bool Matcher::matches_at_or_below(const Selector& sel, Combinator leading, NodeId f, NodeId anchor) const {
  if (match(sel.compounds, 0, f, anchor, leading) == MatchResult::Matched) return true;
  return sel.compounds.size() > 1 && has_matching_descendant(anchor, doc().node(f).first_child, sel, leading);
}

// Whether a relative selector after a sibling combinator matches at or below
// a later sibling of `e`. Past `limit` siblings (a negative one: none) the
// answer is read from the leftmost elements of the matches below all the
// parent's children, found once for the parent.
bool Matcher::later_sibling_matches(const Selector& sel, Combinator leading, NodeId e, int limit) const {
  if (limit >= 0 && kept_for_parent(&MatchContext::PassAnswers::leftmost, &sel, leading, e))
    return leftmost_after(sel, leading, e);
  int walked = 0;
  for (auto f = next_element(e); f; f = next_element(*f)) {
    if (++walked > limit && limit >= 0) return leftmost_after(sel, leading, e);
    if (matches_at_or_below(sel, leading, *f, e)) return true;
  }
  return false;
}

// A match below a later sibling f of the anchor e ties its leftmost element
// L to e, and that is all it reads of e: L is a sibling of e, after it (or
// right after it). As L lies at f or before it, the matches found below every
// child, noting their L instead of testing it, tell each child's answer: for
// ~ whether some L lies after it, for + whether the next one is an L.
bool Matcher::leftmost_after(const Selector& sel, Combinator leading, NodeId e) const {
  const NodeId p = *parent(e);
  MatchContext::PassAnswers::Leftmost& run = ctx.pass_answers().leftmost[{p, &sel, scope, leading}];
  const uint32_t at = ctx.index_of(e) - 1, count = ctx.count_of(p);
  if (run.flagged.empty() && run.exact) {
    run.flagged.assign(count, 0);
    run.next = doc().node(p).last_child;
    if (run.next && !element(*run.next)) run.next = prev_element(*run.next);
  }
  if (run.exact && !run.filling) {
    run.filling = true;
    Noting noted{&run, p, 0};
    Noting* outer = std::exchange(noting, &noted);
    while (count - run.done > at + 1 && run.exact) {
      noted.below = count - 1 - run.done;
      matches_at_or_below(sel, leading, *run.next, kNotingAnchor);
      run.next = prev_element(*run.next);
      ++run.done;
    }
    noting = outer;
    run.filling = false;
  }
  if (!run.exact || count - run.done > at + 1) return later_sibling_matches(sel, leading, e, -1);
  if (leading == Combinator::SubsequentSibling) return run.last_flagged > int64_t(at);
  return at + 1 < count && run.flagged[at + 1];
}

void Matcher::note_leftmost(NodeId e) const {
  Noting& n = *noting;
  if (parent(e) != n.parent) return;
  const uint32_t at = ctx.index_of(e) - 1;
  if (at > n.below) {
    n.run->exact = false;
    return;
  }
  n.run->flagged[at] = 1;
  n.run->last_flagged = std::max(n.run->last_flagged, int64_t(at));
}

bool Matcher::nth_child(const SimpleSelector& s, NodeId e) const {
  int64_t p;
  if (!s.list) {
    if (s.flag) {
      auto par = parent(e);
      if (!par) return false;
      p = int64_t(ctx.count_of(*par)) - ctx.index_of(e) + 1;
    } else {
      p = ctx.index_of(e);
    }
  } else {
    if (!any_matches(*s.list, e)) return false;
    p = of_position(s, e);
  }
  return an_plus_b(s.a, s.b, p);
}

// The position of `e` (which matches S) among the siblings that match the S
// of :nth-child(An+B of S), from the first one or (flag) the last one.
int64_t Matcher::of_position(const SimpleSelector& s, NodeId e) const {
  if (kept_for_parent(&MatchContext::PassAnswers::counted, &*s.list, Combinator::Child, e))
    return counted_position(s, e);
  int64_t p = 1;
  int walked = 0;
  for (auto n = s.flag ? next_element(e) : prev_element(e); n; n = s.flag ? next_element(*n) : prev_element(*n)) {
    if (++walked > kSiblingsWalked) return counted_position(s, e);
    if (any_matches(*s.list, *n)) ++p;
  }
  return p;
}

// The same position read from counts kept for the parent, which grow from
// either end as far as an element asks.
int64_t Matcher::counted_position(const SimpleSelector& s, NodeId e) const {
  const NodeId p = *parent(e);
  const bool from_end = s.flag;
  MatchContext::PassAnswers::Counted& run = ctx.pass_answers().counted[{p, &*s.list, scope, Combinator::Child}];
  std::vector<uint32_t>& counts = from_end ? run.from_end : run.from_start;
  std::optional<NodeId>& next = from_end ? run.next_back : run.next_front;
  const uint32_t at = ctx.index_of(e) - 1;
  const size_t wanted = from_end ? ctx.count_of(p) - at : at + 1;
  if (counts.empty()) {
    next = from_end ? doc().node(p).last_child : doc().node(p).first_child;
    if (next && !element(*next)) next = from_end ? prev_element(*next) : next_element(*next);
  }
  while (counts.size() < wanted) {
    uint32_t before = counts.empty() ? 0 : counts.back();
    counts.push_back(before + any_matches(*s.list, *next));
    next = from_end ? prev_element(*next) : next_element(*next);
  }
  return counts[wanted - 1];
}

bool Matcher::nth_of_type(const SimpleSelector& s, NodeId e) const {
  return an_plus_b(s.a, s.b, ctx.type_index_of(e, s.flag));
}

// Whether the element's attribute decides :lang() (a lang or xml:lang
// attribute) or :dir() (a dir attribute of ltr or rtl) for it and the
// elements below it.
bool Matcher::decides(NodeId e, bool lang) const {
  const ElementData* el = element(e);
  if (lang) return el->get_attribute("lang") || el->get_attribute("xml:lang");
  auto v = el->get_attribute("dir");
  if (!v) return false;
  std::string d = ascii_lower(*v);
  return d == "ltr" || d == "rtl";
}

// The nearest of the element and its element ancestors whose attribute
// decides :lang() or :dir(); past 64 ancestors read from those kept for the
// pass.
std::optional<NodeId> Matcher::deciding_ancestor(NodeId e, bool lang) const {
  int walked = 0;
  for (std::optional<NodeId> n = e; n && element(*n); n = parent(*n)) {
    if (++walked > kAncestorsWalked) return deciding_from_run(*n, lang);
    if (decides(*n, lang)) return n;
  }
  return std::nullopt;
}

// The walk up from `from`, stopping at an ancestor whose answer is kept;
// every element walked takes the answer found.
std::optional<NodeId> Matcher::deciding_from_run(NodeId from, bool lang) const {
  MatchContext::PassAnswers& runs = ctx.pass_answers();
  std::vector<uint32_t>& found = lang ? runs.lang_from : runs.dir_from;
  if (found.size() < doc().nodes.size()) found.resize(doc().nodes.size(), 0);
  constexpr uint32_t kNone = MatchContext::PassAnswers::kNoneDecides;
  std::vector<NodeId> walked;
  uint32_t answer = kNone;
  for (std::optional<NodeId> n = from; n && element(*n); n = parent(*n)) {
    if (found[*n]) {
      answer = found[*n];
      break;
    }
    walked.push_back(*n);
    if (decides(*n, lang)) {
      answer = *n + 1;
      break;
    }
  }
  for (NodeId n : walked) found[n] = answer;
  if (answer == kNone) return std::nullopt;
  return NodeId(answer - 1);
}

bool Matcher::lang_matches(const SimpleSelector& s, NodeId e) const {
  std::optional<NodeId> n = deciding_ancestor(e, true);
  if (!n) return false;
  const ElementData* el = element(*n);
  auto v = el->get_attribute("lang");
  if (!v) v = el->get_attribute("xml:lang");
  std::string value = ascii_lower(*v);
  for (const std::string& range : s.langs) {
    if (range == "*" || range == value) return true;
    if (value.size() > range.size() && value.compare(0, range.size(), range) == 0 && value[range.size()] == '-')
      return true;
  }
  return false;
}

bool Matcher::dir_matches(const SimpleSelector& s, NodeId e) const {
  std::optional<NodeId> n = deciding_ancestor(e, false);
  if (!n) return s.flag;
  return ascii_lower(*element(*n)->get_attribute("dir")) == "ltr" ? s.flag : !s.flag;
}

// Whether the focused element is `e` or lies below it: read from the focused
// element's ancestors, marked once in the pass.
bool Matcher::focus_within(NodeId e) const {
  const std::optional<NodeId> focused = doc().focused_element;
  if (!focused) return false;
  MatchContext::PassAnswers& runs = ctx.pass_answers();
  if (runs.focus_marked_for != focused) {
    runs.focus_chain.assign(doc().nodes.size(), 0);
    for (std::optional<NodeId> at = focused; at; at = doc().node(*at).parent) runs.focus_chain[*at] = 1;
    runs.focus_marked_for = focused;
  }
  return e < runs.focus_chain.size() && runs.focus_chain[e];
}

// The nearest siblings answer for most elements; past a few dozen of other
// names (each element of its own name, as a page may make them) the
// positions among same-name siblings do, which one pass over the parent's
// children finds for all of them.
bool has_same_name_sibling(const Matcher& m, NodeId e, const std::string& name, bool forward) {
  constexpr int kSiblingsWalked = 64;
  int walked = 0;
  for (auto n = forward ? m.next_element(e) : m.prev_element(e); n; n = forward ? m.next_element(*n) : m.prev_element(*n)) {
    if (m.element(*n)->name == name) return true;
    if (++walked == kSiblingsWalked) return m.ctx.type_index_of(e, forward) > 1;
  }
  return false;
}

// A control the required attribute applies to and is set on: a select, a
// textarea or an input of a type that takes a value the user gives.
bool required_control(const ElementData& el) {
  if (el.name != "input") return (el.name == "select" || el.name == "textarea") && dom::has_attribute(el.attrs, "required");
  if (!dom::has_attribute(el.attrs, "required")) return false;
  auto type = el.get_attribute("type");
  if (!type) return true;
  const std::string t = ascii_lower(*type);
  static constexpr std::string_view kNotRequired[] = {"hidden", "range", "color", "submit", "reset", "button", "image"};
  return std::find(std::begin(kNotRequired), std::end(kNotRequired), t) == std::end(kNotRequired);
}

inline bool Matcher::simple_matches(const SimpleSelector& s, NodeId e, const ElementData& el) const {
  const auto& n = el.name;
  auto has = [&](std::string_view a) { return dom::has_attribute(el.attrs, a); };
  switch (s.kind) {
    case K::Id: return el.id && names_equal(*el.id, s.value, ctx.quirks);
    case K::Class:
      return std::any_of(el.classes.begin(), el.classes.end(),
                         [&](const std::string& c) { return names_equal(c, s.value, ctx.quirks); });
    case K::Attr: return attribute_matches(s, el);
    case K::Root: return is_root(e);
    case K::Scope: return ctx.scope_element ? e == *ctx.scope_element : is_root(e);
    // The nearest element siblings tell these: the positions among all
    // siblings would read every child of the parent.
    case K::FirstChild: return parent(e) && !prev_element(e);
    case K::LastChild: return parent(e) && !next_element(e);
    case K::OnlyChild: return parent(e) && !prev_element(e) && !next_element(e);
    case K::FirstOfType: return !has_same_name_sibling(*this, e, n, false);
    case K::LastOfType: return !has_same_name_sibling(*this, e, n, true);
    case K::OnlyOfType: return !has_same_name_sibling(*this, e, n, false) && !has_same_name_sibling(*this, e, n, true);
    case K::Empty:
      for (auto c = doc().node(e).first_child; c; c = doc().node(*c).next_sibling) {
        const dom::NodeData& d = doc().node(*c).data;
        if (d.comment()) continue;
        if (d.text() && d.text()->text.empty()) continue;
        return false;
      }
      return true;
    case K::Link: return (n == "a" || n == "area") && has("href");
    case K::Checked: {
      if (n == "option") {
        // The option's selectedness where a pick changed it, else its attribute.
        if (const auto* states = doc().control_states.get()) {
          if (auto at = states->find(e); at != states->end()) return at->second == "on";
        }
        return has("selected");
      }
      if (n != "input") return false;
      // The box's state where the page keeps one, else its attribute.
      bool on = has("checked");
      if (const auto* states = doc().control_states.get()) {
        if (auto at = states->find(e); at != states->end()) on = at->second == "on";
      }
      if (!on) return false;
      auto type = el.get_attribute("type");
      if (!type) return false;
      std::string t = ascii_lower(*type);
      return t == "checkbox" || t == "radio";
    }
    case K::Disabled: return is_disableable(n) && actually_disabled(doc(), e, el);
    case K::Enabled: return is_disableable(n) && !actually_disabled(doc(), e, el);
    case K::Required: return required_control(el);
    case K::Optional: return (n == "input" || n == "select" || n == "textarea" || n == "button") && !required_control(el);
    case K::ReadOnly:
    case K::ReadWrite: {
      bool writable;
      if (is_text_control(el) && !has("readonly") && !actually_disabled(doc(), e, el)) {
        writable = true;
      } else {
        auto ce = el.get_attribute("contenteditable");
        writable = ce && *ce != "false";
      }
      return s.kind == K::ReadWrite ? writable : !writable;
    }
    case K::PlaceholderShown: {
      if (!shows_placeholder(el) || !has("placeholder")) return false;
      // Its value as the control holds it (a number's default that is no
      // number is no value).
      if (doc().control_check) return (control_states(e) & dom::ControlCheck::kEmptyValue) != 0;
      // The value the user or a script gave it, else its default.
      if (const auto* states = doc().control_states.get()) {
        if (auto at = states->find(e); at != states->end()) return at->second.empty();
      }
      if (n == "textarea") return doc().text_content(e).empty();
      auto v = el.get_attribute("value");
      return !v || v->empty();
    }
    case K::Valid:
    case K::Invalid:
    case K::UserValid:
    case K::UserInvalid: {
      const uint8_t states = control_states(e);
      if ((states & dom::ControlCheck::kCandidate) == 0) return false;
      const bool valid = (states & dom::ControlCheck::kValid) != 0;
      if (s.kind == K::Valid || s.kind == K::Invalid) return valid == (s.kind == K::Valid);
      return doc().has_control_flag(e, dom::Document::kUserValidity) && valid == (s.kind == K::UserValid);
    }
    case K::InRange:
    case K::OutOfRange: {
      const uint8_t states = control_states(e);
      if ((states & dom::ControlCheck::kRanged) == 0) return false;
      return ((states & dom::ControlCheck::kInRange) != 0) == (s.kind == K::InRange);
    }
    case K::Default: return (control_states(e) & dom::ControlCheck::kDefault) != 0;
    case K::Indeterminate: return (control_states(e) & dom::ControlCheck::kIndeterminate) != 0;
    case K::Open: return (n == "details" || n == "dialog") && has("open");
    case K::Fullscreen: return doc().fullscreen_element == e;
    case K::Modal:
    case K::PopoverOpen: {
      const dom::Document::TopLayerEntry* entry = doc().top_layer_entry(e);
      return entry && entry->modal == (s.kind == K::Modal);
    }
    case K::Focus: return doc().focused_element == e;
    case K::FocusVisible: return doc().focused_element == e && doc().focus_visible;
    case K::FocusWithin: return focus_within(e);
    case K::Hover:
    case K::Active: {
      const std::vector<NodeId>& chain = s.kind == K::Hover ? doc().hover_chain : doc().active_chain;
      if (!std::binary_search(chain.begin(), chain.end(), e)) return false;
      // In quirks mode a compound of nothing but :hover or :active matches links only.
      return !s.flag || !ctx.quirks || ((n == "a" || n == "area") && has("href"));
    }
    case K::Lang: return lang_matches(s, e);
    case K::Dir: return dir_matches(s, e);
    case K::Never: return false;
    case K::NthChild: return nth_child(s, e);
    case K::NthOfType: return nth_of_type(s, e);
    case K::Negation: return !any_matches(*s.list, e);
    case K::Is: return s.list && any_matches(*s.list, e);
    case K::Has: return has_matches(s, e);
    case K::ShadowHost: return scope && e == scope->host && (!s.list || any_matches(*s.list, e));
    case K::HostContext:
      if (!scope || e != scope->host) return false;
      for (std::optional<NodeId> a = e; a && element(*a); a = parent(*a))
        if (any_matches(*s.list, *a)) return true;
      return false;
  }
  return false;
}

}  // namespace

bool attribute_value_matches(const SimpleSelector& s, std::string_view v) {
  std::string_view sv = s.value;
  bool ci = s.flag;
  switch (s.op) {
    case AttrOperator::Exists: return true;
    case AttrOperator::Equals: return attr_value_equals(v, sv, ci);
    case AttrOperator::Includes:
      return !sv.empty() && !contains_whitespace(sv) && whitespace_list_contains(v, sv, ci);
    case AttrOperator::DashMatch:
      return attr_value_equals(v, sv, ci) ||
             (v.size() > sv.size() && v[sv.size()] == '-' && attr_value_equals(v.substr(0, sv.size()), sv, ci));
    case AttrOperator::Prefix:
      return !sv.empty() && sv.size() <= v.size() && !is_continuation(v, sv.size()) &&
             attr_value_equals(v.substr(0, sv.size()), sv, ci);
    case AttrOperator::Suffix:
      return !sv.empty() && sv.size() <= v.size() && !is_continuation(v, v.size() - sv.size()) &&
             attr_value_equals(v.substr(v.size() - sv.size()), sv, ci);
    case AttrOperator::Substring:
      if (sv.empty()) return false;
      if (ci) return ascii_lower(v).find(ascii_lower(sv)) != std::string::npos;
      return v.find(sv) != std::string_view::npos;
  }
  return false;
}

MatchContext::MatchContext() = default;
MatchContext::MatchContext(MatchContext&&) noexcept = default;
MatchContext& MatchContext::operator=(MatchContext&&) noexcept = default;
MatchContext::~MatchContext() = default;

MatchContext::PassAnswers& MatchContext::pass_answers() const {
  if (!answers_) answers_ = std::make_unique<PassAnswers>();
  return *kept_answers();
}

MatchContext::PassAnswers* MatchContext::kept_answers() const {
  if (!answers_) return nullptr;
  if (answers_->tree_version != document->tree_version() || answers_->scope_element != scope_element ||
      answers_->quirks != quirks) {
    answers_->counted.clear();
    answers_->leftmost.clear();
    answers_->earlier.clear();
    answers_->below.clear();
    answers_->ancestors.clear();
    answers_->lang_from.clear();
    answers_->dir_from.clear();
    answers_->focus_marked_for.reset();
    answers_->tree_version = document->tree_version();
    answers_->scope_element = scope_element;
    answers_->quirks = quirks;
  }
  return answers_.get();
}

void MatchContext::forget_answers() { answers_.reset(); }

MatchContext MatchContext::build(const Document& doc) {
  MatchContext ctx;
  ctx.document = &doc;
  ctx.quirks = doc.quirks;
  ctx.element_index.assign(doc.nodes.size(), 0);
  ctx.element_count.assign(doc.nodes.size(), 0);
  for (NodeId id = 0; id < doc.nodes.size(); ++id) {
    uint32_t count = 0;
    for (auto c = doc.nodes[id].first_child; c; c = doc.nodes[*c].next_sibling)
      if (doc.nodes[*c].data.is_element()) ctx.element_index[*c] = ++count;
    ctx.element_count[id] = count;
  }
  return ctx;
}

MatchContext MatchContext::lazy(const Document& doc) {
  MatchContext ctx;
  ctx.document = &doc;
  ctx.quirks = doc.quirks;
  ctx.lazy_ = true;
  return ctx;
}

bool MatchContext::covers(NodeId id) const {
  return lazy_ ? document && id < document->nodes.size() : id < element_index.size();
}

void MatchContext::fill(NodeId parent) const {
  const Document& doc = *document;
  if (filled_at_.size() < doc.nodes.size()) {
    // Tables that move take room for a quarter more nodes: those scripts add
    // after a pass then find room without copying the tables into memory
    // touched for the first time.
    const size_t n = doc.nodes.size();
    if (filled_at_.capacity() < n) {
      filled_at_.reserve(n + n / 4);
      lazy_index_.reserve(n + n / 4);
      lazy_count_.reserve(n + n / 4);
    }
    filled_at_.resize(n, 0);
    lazy_index_.resize(n, 0);
    lazy_count_.resize(n, 0);
  }
  if (filled_at_[parent] == doc.tree_version()) return;
  uint32_t count = 0;
  for (auto c = doc.nodes[parent].first_child; c; c = doc.nodes[*c].next_sibling)
    if (doc.nodes[*c].data.is_element()) lazy_index_[*c] = ++count;
  lazy_count_[parent] = count;
  filled_at_[parent] = doc.tree_version();
}

uint32_t MatchContext::index_of(NodeId element) const {
  if (!lazy_) return element_index[element];
  auto parent = document->nodes[element].parent;
  if (!parent) return 0;
  fill(*parent);
  return lazy_index_[element];
}

uint32_t MatchContext::count_of(NodeId parent) const {
  if (!lazy_) return element_count[parent];
  fill(parent);
  return lazy_count_[parent];
}

void MatchContext::fill_types(NodeId parent) const {
  const Document& doc = *document;
  if (types_filled_at_.size() < doc.nodes.size()) {
    const size_t n = doc.nodes.size();
    types_filled_at_.resize(n, 0);
    type_index_.resize(n, 0);
    type_index_from_end_.resize(n, 0);
  }
  if (types_filled_at_[parent] == doc.tree_version()) return;
  std::unordered_map<std::string_view, uint32_t> seen;
  std::optional<NodeId> last;
  for (auto c = doc.nodes[parent].first_child; c; c = doc.nodes[*c].next_sibling) {
    if (const ElementData* el = doc.element(*c)) type_index_[*c] = ++seen[el->name];
    last = c;
  }
  seen.clear();
  for (auto c = last; c; c = doc.nodes[*c].prev_sibling) {
    if (const ElementData* el = doc.element(*c)) type_index_from_end_[*c] = ++seen[el->name];
  }
  types_filled_at_[parent] = doc.tree_version();
}

uint32_t MatchContext::type_index_of(NodeId element, bool from_end) const {
  auto parent = document->nodes[element].parent;
  if (!parent) return 1;
  fill_types(*parent);
  return from_end ? type_index_from_end_[element] : type_index_[element];
}

MatchResult Selector::matches(std::span<const CompoundSelector> compounds, size_t index, NodeId element,
                              const MatchContext& ctx, const ShadowScope* scope, NodeId anchor,
                              std::optional<Combinator> leading) {
  if (!ctx.covers(element) || index >= compounds.size())
    base::fatal("selector matching: element or compound outside the match context");
  return Matcher{ctx, scope, 0, nullptr}.match(compounds, index, element, anchor, leading);
}

bool Selector::matches(NodeId element, const MatchContext& ctx, const ShadowScope* scope) const {
  return matches(compounds, 0, element, ctx, scope, element, std::nullopt) == MatchResult::Matched;
}

bool list_matches(const SelectorList& list, NodeId element, const MatchContext& ctx) {
  for (const SharedSelector& s : list)
    if (!s->never_matches && s->pseudo_element == PseudoElement::NoPseudo && s->matches(element, ctx)) return true;
  return false;
}

}  // namespace css
