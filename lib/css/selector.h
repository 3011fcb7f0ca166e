// Selectors: parsing selector lists into right-to-left compound selectors with
// precomputed specificity and ancestor hashes, and matching them against the
// elements of a document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "css/component_value.h"

namespace dom {
class Document;
using NodeId = uint32_t;
}  // namespace dom

namespace css {

enum class Combinator : uint8_t { Descendant = 0, Child = 1, NextSibling = 2, SubsequentSibling = 3, Slotted = 4 };
enum class PseudoElement : uint8_t { Before = 0, After = 1, NoPseudo = 2, Marker = 3 };
enum class AttrOperator : uint8_t { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };

struct Selector;
struct ShadowScope;
using SharedSelector = std::shared_ptr<const Selector>;
using SelectorList = std::vector<SharedSelector>;

struct SimpleSelector {
  // The numbers are the matcher's dispatch order.
  enum class Kind : uint8_t {
    Id, Class, Attr, Root, FirstChild, LastChild, OnlyChild, FirstOfType, LastOfType, OnlyOfType,
    Empty, Link, Checked, Disabled, Enabled, Required, Optional, ReadOnly, ReadWrite,
    PlaceholderShown, Valid, Invalid, UserValid, UserInvalid, InRange, OutOfRange, Default, Indeterminate, Open, Fullscreen, Modal, PopoverOpen, Focus, FocusVisible, FocusWithin, Hover, Active, Lang, Dir, Never, NthChild, NthOfType, Negation, Is, Has,
    ShadowHost, HostContext, Scope,
  };
  Kind kind = Kind::Never;
  std::string value;  // Id, Class: as written; Attr: the value
  std::string name;   // Attr: ASCII-lower-cased
  AttrOperator op = AttrOperator::Exists;
  // Attr: case-insensitive values; Dir: ltr; NthChild, NthOfType: "last";
  // Is: written :where(); Hover, Active: the compound holds nothing else
  // (no type, id, class, attribute or other pseudo-class), outside any
  // pseudo-class argument, so that in quirks mode it matches only links.
  bool flag = false;
  int32_t a = 0, b = 0;             // NthChild, NthOfType
  std::vector<std::string> langs;   // Lang: ranges, ASCII-lower-cased
  // NthChild "of", Negation, Is, Has, ShadowHost (with an argument), HostContext.
  std::optional<SelectorList> list;
  std::vector<Combinator> has_combinators;  // Has: the leading combinator of each list entry
};

struct CompoundSelector {
  std::vector<SimpleSelector> simple;  // source order
  std::optional<std::string> type_name;  // ASCII-lower-cased; absent for "*" or none
  // The type name as written when that has upper-case letters: an element
  // that kept the case of its name (one of an XML document, or made in a
  // namespace) matches it too, as XML names are case-sensitive.
  std::optional<std::string> type_written;
  // The relation to the compound on the left (the next entry of compounds).
  Combinator combinator = Combinator::Descendant;

  // Packed specificity: a in bits 20-29, b in bits 10-19, c in bits 0-9.
  uint32_t specificity() const;
};

// What the matcher reads of the document besides the tree, built once per
// document state.
struct MatchContext {
  const dom::Document* document = nullptr;
  std::vector<uint32_t> element_index;  // 1-based position among element siblings; 0 without parent
  std::vector<uint32_t> element_count;  // number of element children
  bool quirks = false;
  // The element :scope stands for (the element a DOM selector method was
  // called on); without one :scope matches what :root matches.
  std::optional<dom::NodeId> scope_element;

  // Both tables filled for the whole document, for matching every element.
  static MatchContext build(const dom::Document& doc);
  // Tables filled a parent at a time as the matcher asks, for matching a few
  // elements (the DOM selector methods): what a parent's entries hold is
  // refreshed when the document's tree version moved since they were filled.
  // One context serves many calls on the same document.
  static MatchContext lazy(const dom::Document& doc);

  // The element's 1-based position among its parent's element children (0
  // without parent), and the number of element children of `parent`.
  uint32_t index_of(dom::NodeId element) const;
  uint32_t count_of(dom::NodeId parent) const;
  // Whether `id` lies in the tables (the lazy tables grow as needed).
  bool covers(dom::NodeId id) const;
  // The element's 1-based position among its parent's element children of
  // its name, counted from the first one or (from_end) the last one; 1
  // without parent. Filled a parent at a time as asked, in either kind of
  // context: counting the siblings for each element would take time
  // growing with the square of a parent's children.
  uint32_t type_index_of(dom::NodeId element, bool from_end) const;

  // What the siblings of a parent match of an argument (:nth-child(An+B of
  // S), :has() after a sibling combinator) or of the compounds left of a ~
  // combinator is kept per parent as it is first asked, so that a long run
  // of siblings is matched once, not once for each element tested; so are,
  // past a budget, the answers of :has() below every element and those of
  // the walks up (the descendant combinator, :lang(), :dir(),
  // :focus-within), so that a deep tree is not walked once for each
  // element. Those answers hang on attributes and states, which change
  // without the tree version moving: they hold for one pass over a document
  // that does not change (and are dropped when the tree version, the scope
  // element or the quirks flag moved). A holder that keeps a context across
  // changes to the document calls new_pass() before it matches again.
  struct PassAnswers;
  PassAnswers& pass_answers() const;
  // The answers kept in this pass, if any (none made yet: null).
  PassAnswers* kept_answers() const;
  void new_pass() {
    if (answers_) forget_answers();
  }

  MatchContext();
  MatchContext(MatchContext&&) noexcept;
  MatchContext& operator=(MatchContext&&) noexcept;
  ~MatchContext();

 private:
  void fill(dom::NodeId parent) const;
  void fill_types(dom::NodeId parent) const;
  void forget_answers();
  bool lazy_ = false;
  // Lazy tables: the tree version each parent's entries were filled at.
  mutable std::vector<uint64_t> filled_at_;
  mutable std::vector<uint32_t> lazy_index_;
  mutable std::vector<uint32_t> lazy_count_;
  // Positions among same-name siblings, and the tree version each parent's
  // entries were filled at.
  mutable std::vector<uint64_t> types_filled_at_;
  mutable std::vector<uint32_t> type_index_, type_index_from_end_;
  mutable std::unique_ptr<PassAnswers> answers_;
};

// The shadow tree whose style sheet is being matched.
struct ShadowScope {
  // Node -> (slot, tree key) for each shadow tree the node is slotted into.
  std::unordered_map<dom::NodeId, std::vector<std::pair<dom::NodeId, uint32_t>>> slot_assignments;
  uint32_t tree_key = 0;
  dom::NodeId host = 0;
  dom::NodeId shadow_root = 0;
};

enum class MatchResult : uint8_t { Matched = 0, FailGlobally = 1, FailSiblings = 2, FailHere = 3 };

struct Selector {
  std::vector<CompoundSelector> compounds;  // right to left: [0] is the subject
  std::array<uint32_t, 4> ancestor_hashes{};  // required of some ancestor; 0 = none
  uint32_t specificity = 0;
  // Holds a state pseudo-class or an unsupported pseudo-element: never matches.
  bool never_matches = false;
  PseudoElement pseudo_element = PseudoElement::NoPseudo;

  // Right-to-left match from compound `index` on `element`. `leading` is the
  // combinator that ties the leftmost compound to `anchor` (relative
  // selectors of :has()); nullopt elsewhere.
  static MatchResult matches(std::span<const CompoundSelector> compounds, size_t index, dom::NodeId element,
                             const MatchContext& ctx, const ShadowScope* scope, dom::NodeId anchor,
                             std::optional<Combinator> leading);

  // Whether the element matches this selector (the never_matches and
  // pseudo-element checks are the caller's).
  bool matches(dom::NodeId element, const MatchContext& ctx, const ShadowScope* scope = nullptr) const;
};

// Parses a comma-separated selector list; `parents` is the list of the
// enclosing style rule for a nested rule. Nullopt when any part is invalid.
std::optional<SelectorList> parse_selector_list(ValueSlice values, const SelectorList* parents = nullptr);

// Tokenizes and parses selector text (the DOM's selector methods).
std::optional<SelectorList> parse_selector_text(std::string_view text);

// The An+B notation of :nth-child() and friends, clamped to +-1000000.
std::optional<std::pair<int32_t, int32_t>> parse_an_plus_b(ValueSlice values);

// The hash an ancestor must carry for a selector to possibly match.
enum class HashKind : uint8_t { Id, Class, Type };
uint32_t selector_hash(HashKind kind, std::string_view text);

// Whether any selector of the list matches the element, skipping those that
// can never match or target a pseudo-element (what the DOM's matches() does).
bool list_matches(const SelectorList& list, dom::NodeId element, const MatchContext& ctx);
// Whether an attribute selector matches an attribute of this value (whose
// name it asks for).
bool attribute_value_matches(const SimpleSelector& s, std::string_view value);

}  // namespace css
