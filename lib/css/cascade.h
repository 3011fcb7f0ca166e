// The cascade: rule indexes per tree scope, the per-element walk that matches
// rules and orders declarations, container queries, and the document driver
// that hands every node its shared computed style.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "css/parser.h"
#include "dom/dom.h"
#include "css/style.h"

namespace css {

struct RuleEntry {
  uint64_t normal_low = 0, normal_high = 0;
  uint64_t important_low = 0, important_high = 0;
  SharedSelector selector;
  DeclarationBlock declarations;
  uint32_t layer = 0;
  uint32_t container = 0;  // 1-based into StyleIndex::containers; 0 none
  uint8_t origin = 0;      // 0 user agent, 1 author
  // The selector reads more than the names and attributes of the element
  // and its ancestors: places among siblings, states, contents, siblings.
  bool reads_place = false;
};

// What a rule's selector asks before it is worth matching, kept beside the
// rules so that the walk over an element's candidate rules reads little.
struct RuleSieve {
  std::array<uint32_t, 4> ancestor_hashes{};  // as Selector::ancestor_hashes
  // The subject must be the focused element (:focus, :focus-visible).
  bool focused = false;
  // Every element looked up in the rule's bucket matches: the selector is
  // one compound that asks for nothing but the name it is filed under.
  bool implied = false;
  // The type name the subject's parent must have, where a child combinator
  // ties the subject to a compound that names one (`td > :first-child`):
  // outside shadow trees, an element whose parent has another name does not
  // match. Points into the rule's selector.
  const std::string* parent_type = nullptr;
};

// Whether a selector reads more than the names and attributes of the element
// it tests and of that element's ancestors: two elements alike in those
// match every selector that does not alike.
bool reads_place(const Selector& selector);

struct IndexedContainer {
  std::shared_ptr<const ContainerCondition> condition;
  uint32_t parent = 0;
};

// One sheet handed to the index builder: origin 0 user agent, 1 author.
struct IndexSheet {
  uint8_t origin = 0;
  const RuleList* rules = nullptr;
};

// The subjects of the entries an edit in place of an index took out and
// put in, by the names they are filed under: an element the edit can
// change the matched rules of has one of these ids, classes, type names
// (as written) or attributes (ASCII-lower-cased). `any` when a subject is
// filed by none (universal, :host, ::slotted).
struct EditedSubjects {
  bool any = false;
  std::vector<std::string> ids, classes, types, attributes;
  bool empty() const { return !any && ids.empty() && classes.empty() && types.empty() && attributes.empty(); }
};

struct StyleIndex {
  std::vector<RuleEntry> rules;
  std::vector<RuleSieve> sieves;  // one per rule
  std::vector<uint32_t> universal, host_rules, slotted_rules;
  std::vector<IndexedContainer> containers;
  std::unordered_map<std::string, std::vector<uint32_t>> by_id, by_class, by_tag;
  // Rules whose subject asks for no id, class or type but tests an
  // attribute, by that attribute's ASCII-lower-cased name.
  std::unordered_map<std::string, std::vector<uint32_t>> by_attribute;
  std::shared_ptr<const CustomProperties> property_initials;
  bool quirks = false;
  bool layered = false;
  bool uses_container_units = false;
  // Some selector tests the href attribute: without one, links that differ
  // only in their addresses match the same selectors.
  bool tests_href = false;
  // The ids selectors name, and the attribute selectors that test ids:
  // elements whose ids no selector names and no such test matches match the
  // same of the selectors that read only names and attributes.
  std::unordered_set<std::string> named_ids;
  std::vector<SimpleSelector> id_tests;
  // Whether an element's id can tell it apart, by those selectors, from an
  // element alike in all else with another id.
  bool id_matters(const std::optional<std::string>& id) const;
  // The classes selectors name, and the attribute selectors that test the
  // class attribute (those read its whole text, not its classes one by one).
  std::unordered_set<std::string> named_classes;
  std::vector<SimpleSelector> class_tests;
  // Whether a class can tell its element apart, by name, from one alike in
  // all else without it: it is named, or every class counts (in quirks mode,
  // where classes match ignoring case).
  bool class_matters(const std::string& c) const;
  // Whether two class attributes, by their texts and classes, hold the same
  // of those classes in the same order and give every test of the class
  // attribute the same answer: then no selector tells them apart.
  bool same_named_classes(std::string_view a_text, std::span<const std::string> a, std::string_view b_text,
                          std::span<const std::string> b) const;

  // Whether an attribute of an element of the given name is one that, of
  // all that styles an element, only selectors and attr() read (a title,
  // alt, rel, target or role attribute, an aria-* or data-* one), and no
  // selector tests it there: two elements alike in all else that differ in
  // it, or in whether they have it, match the same selectors and have the
  // same presentational hints.
  bool attribute_free(std::string_view name, std::string_view element) const;
  // Of those named ones, by their place in the list above, the type names
  // of the compounds that test them (none: a compound of any type, or a
  // selector inside a pseudo-class); whether some selector tests an aria-*
  // or data-* attribute.
  std::array<std::vector<std::optional<std::string>>, 5> free_name_tests;
  bool tests_aria_or_data = false;
  // Bumped each time the index is edited in place after a sheet change:
  // what was worked out from it before is out of date.
  uint64_t edition = 0;
  // What the edit that made this edition changed (empty after a whole build).
  EditedSubjects edited;

  static StyleIndex build(std::span<const IndexSheet> sheets, const MediaEnv& env, bool quirks);
};


void sort_rule_numbers(const StyleIndex& index, std::vector<uint32_t>& numbers);
// Picks normal and important declarations in cascade order (lowest first).
void collect_declarations(const StyleIndex& index, std::span<const uint32_t> element_rules,
                          std::span<const RuleEntry* const> scope_rules, const DeclarationList& hints,
                          const DeclarationList& style, DeclarationRefs& out);

// ---- container queries ----

using ContainerSizes = std::unordered_map<dom::NodeId, std::pair<float, float>>;

struct ContainerRecord {
  NameList container_name;
  uint8_t container_type = 0;
  float font_size = 16;
};

struct ContainerContext {
  std::vector<int32_t> nearest_container;
  std::vector<int32_t> container_parent;
  std::unordered_map<dom::NodeId, ContainerRecord> container_records;
  const ContainerSizes* sizes = nullptr;
  bool size_container_seen = false;
};

enum class QueryResult : uint8_t { False = 0, True = 1, Unknown = 2 };

void register_container(ContainerContext& context, dom::NodeId node, int32_t inherited, const ComputedStyle& style,
                        size_t node_count);
bool container_condition_holds(const ContainerContext& context, std::span<const IndexedContainer> containers,
                               uint32_t condition, int32_t start, float root_font_size);
std::pair<float, float> container_unit_base(const ContainerContext& context, int32_t start, float viewport_width,
                                            float viewport_height);
QueryResult eval_container_query(const MediaCondition& query, float width, float height, float em, float rem);

// ---- the document walk ----

// One shadow tree: its sheet texts, index, host and root.
struct ShadowTreeScope {
  std::vector<std::string> texts;
  std::shared_ptr<const StyleIndex> index;
  dom::NodeId host = 0, root = 0;
};

struct ShadowScopes {
  std::vector<ShadowTreeScope> scopes;
  std::unordered_map<dom::NodeId, uint32_t> scope_of_root, scope_of_host;
  std::unordered_map<dom::NodeId, std::pair<dom::NodeId, uint32_t>> slot_of;
  std::unordered_map<dom::NodeId, std::vector<std::pair<dom::NodeId, uint32_t>>> slot_chain;
  std::unordered_map<dom::NodeId, std::vector<dom::NodeId>> flat_children;
};

// Counts the tag names, ids and classes of the element ancestors of the node
// being styled, so that a rule needing an ancestor nobody has is rejected
// without matching. Each string sets two of 4096 one-byte counters; a counter
// that reaches 255 stays there.
class AncestorFilter {
 public:
  void update(const dom::ElementData& element, bool add);
  // Adds an element as update() does and keeps its hashes, so that leave()
  // takes the latest entered element out again without hashing its names.
  void enter(const dom::ElementData& element);
  void leave();
  // False when some stored ancestor hash certainly names nothing present.
  bool may_match(const std::array<uint32_t, 4>& ancestor_hashes) const;

 private:
  void change(uint32_t hash, bool add);
  uint32_t class_hash(const std::string& token);
  std::array<uint8_t, 4096> counters_{};
  // The hashes of the entered elements, each element's followed by their count.
  std::vector<uint32_t> entered_;
  // The hashes of the class tokens lately entered, by the token's address:
  // elements whose class attributes have the same text share their tokens,
  // and a token stays where it is while a walk runs.
  struct ClassHash {
    const std::string* token = nullptr;
    uint32_t hash = 0;
  };
  std::array<ClassHash, 256> class_hashes_{};
};

struct DocumentStyles {
  std::vector<SharedStyle> styles;
  std::unordered_map<dom::NodeId, SharedStyle> before, after;
  std::unordered_map<dom::NodeId, std::vector<dom::NodeId>> flat_children;
  bool container_restyle = false;
  bool counters = false;  // some style uses counters: the counter pass ran
  uint32_t restyled = 0;  // the elements the last restyle of subtrees styled again
  uint32_t matched = 0;   // the elements whose rules the last pass or restyle matched
  // The overflow the body gave the viewport (the root's was visible), and the
  // body style left behind without it; 0 and null when it gave none.
  uint8_t body_overflow_x = 0, body_overflow_y = 0;
  SharedStyle body_without_overflow;
  // The elements that a pass or restyle gave a style or a ::before or
  // ::after style with a value computed from the viewport's size. Restyles
  // only add to it: some listed may have none such any more.
  std::vector<dom::NodeId> viewport_nodes;
};

// Starting CSS transitions belongs to the animation engine; the walk calls it
// through this hook when the page renders with its animation store.
struct TransitionContext {
  // (node, pseudo-element 0/1/2, new style, parent style) -> the style to keep.
  SharedStyle (*start_transitions)(void* state, dom::NodeId node, uint8_t pseudo, SharedStyle style,
                                   const ComputedStyle* parent) = nullptr;
  void* state = nullptr;
};

// Parsed style attributes by their text, kept across style passes so that
// an attribute that did not change is not parsed again. Texts that refer to
// URLs are not kept (their meaning follows the document's base URL).
struct InlineStyleCache {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<const DeclarationList>> parsed;
};

// The style-sharing entries of a walk (defined in cascade.cpp).
struct StyleSharing;

// The per-node buffers a subtree restyle works in, kept between restyles so
// that restyling a few elements does not fill and free buffers the size of
// the document: between restyles every entry is empty, and a restyle empties
// again just the entries it wrote. The match context's sibling positions are
// kept too: a parent's are worked out again only after the tree changed.
// So are the style-sharing entries of the latest pass or restyle, with the
// index and environment they were made in: a restyle under the same ones
// starts with them, so that an element restyled alone, or the first of its
// kind in a restyled subtree, can take the style of one styled before.
struct RestyleBuffers {
  std::mutex lock;
  std::vector<std::shared_ptr<const CustomProperties>> custom;
  std::vector<uint32_t> scope_of;
  std::vector<dom::NodeId> written;
  MatchContext match;
  std::shared_ptr<StyleSharing> sharing;
};

// Styles every node of the document. `spare` gets the pass's buffers for the
// restyles after it, and its style-sharing entries when `index_owner` holds
// `document_index`.
void cascade_tree(DocumentStyles& out, const StyleIndex& document_index, const ShadowScopes& scopes,
                  const dom::Document& document, float viewport_width, float viewport_height,
                  const UrlResolver& resolver, const TransitionContext* transition_context,
                  const ContainerSizes* node_state, InlineStyleCache* inline_styles = nullptr,
                  RestyleBuffers* spare = nullptr, std::shared_ptr<const StyleIndex> index_owner = nullptr,
                  const FontMetrics* font_metrics = nullptr);

// ---- the driver ----

struct IndexKey {
  uint32_t width = 0, height = 0, dpr = 0;
  uint8_t color_scheme = 2, quirks = 0, print = 0;  // color scheme 2: nothing cached
  bool operator==(const IndexKey&) const = default;
};

// A top-level author rule of a document index and what the index holds of
// it: its entries `first` .. `first + count` of StyleIndex::rules, and the
// lowest and highest of their cascade positions (for a rule without
// entries, both a free position kept as its place). The positions between
// one rule's `high` and the next one's `low` are free, so that rules put in
// there take positions of their own without renumbering the others.
struct IndexedRule {
  const CssRule* rule = nullptr;
  uint32_t first = 0, count = 0;
  uint32_t low = 0, high = 0;
};

// The document index as last built or edited, with the sheets it was made
// from and their top-level rules in cascade order, so that the next one can
// be this one edited where the rules changed.
struct IndexRecord {
  std::shared_ptr<StyleIndex> index;
  IndexKey key;
  std::shared_ptr<const Stylesheet> ua_sheet;
  std::vector<std::shared_ptr<const Stylesheet>> sheets;
  std::vector<IndexedRule> rules;
  uint32_t floor = 0;    // the last position of the built-in sheets
  uint32_t spacing = 1;  // the distance between positions of a whole build
  size_t dead = 0;       // entries of rules taken out, no longer filed
};

// Edits `record`'s index into the one StyleIndex::build gives for the
// built-in sheets and `author_sheets` (those that apply) under the same
// environment: the rules from the first that differs to the last that
// differs are taken out and the new ones filed. False (and the record
// untouched) where the edit would not give that index: changes to cascade
// layers, container or @property rules, a layered index, positions run
// out, or many entries of rules taken out; the caller builds anew.
bool edit_document_index(IndexRecord& record, std::span<const std::shared_ptr<const Stylesheet>> author_sheets,
                         const MediaEnv& env);
// Builds the document index of the built-in sheets and `author_sheets`
// into `record`.
void build_document_index(IndexRecord& record, std::span<const std::shared_ptr<const Stylesheet>> author_sheets,
                          std::span<const IndexSheet> builtin, const MediaEnv& env, bool quirks);

struct StyleSet {
  std::vector<std::shared_ptr<const Stylesheet>> author_sheets;
  std::vector<std::optional<MediaQueryList>> author_media;
  std::shared_ptr<const Stylesheet> ua_sheet;

  std::mutex index_lock;
  IndexKey index_key;
  std::shared_ptr<const StyleIndex> document_index;
  IndexRecord index_record;
  std::mutex sheet_cache_lock;
  std::unordered_map<std::string, std::shared_ptr<const Stylesheet>> sheet_cache;
  std::mutex scope_cache_lock;
  std::unordered_map<std::string, std::pair<IndexKey, std::shared_ptr<const StyleIndex>>> scope_index_cache;
  InlineStyleCache inline_styles;
  RestyleBuffers restyle_buffers;

  // Forgets the cached document index (the author sheets changed).
  void invalidate();
};

// The document index for the set's sheets under `env`: the one kept when
// it is for that environment, else the kept one edited in place or a new
// one (and kept).
std::shared_ptr<const StyleIndex> current_document_index(StyleSet& set, const dom::Document& doc, const MediaEnv& env);

// What a change of the viewport's size does to the document index.
struct ViewportReindex {
  // Only a whole pass gives the styles: the index kept is not for the same
  // environment but the size, it has cascade layers that the change moves,
  // or an @keyframes or @font-face rule comes or goes with a media query.
  bool full = false;
  // The selectors of the entries that one of the indexes for the old and
  // the new size has and the other lacks: their media queries' answers
  // changed. Empty when none did (the index kept then serves the new size).
  std::vector<SharedSelector> toggled;
  // The selectors among those of entries that declare a property elements
  // inherit (or one whose value waits for var()): their subjects' subtrees
  // may change.
  std::vector<SharedSelector> inherited;
};
// Makes the set's document index the one for `env`, after the viewport's
// size alone changed since the index kept was made: where no media query
// of the sheets (nor of the sheets' own media lists) answers differently,
// the index kept is taken for the new size as it is, else one is built.
ViewportReindex reindex_for_viewport(StyleSet& set, const dom::Document& doc, const MediaEnv& env);

std::vector<dom::NodeId> children(const dom::Document& document, dom::NodeId node);
std::vector<dom::NodeId> flat_children(const dom::Document& document, const DocumentStyles& styles, dom::NodeId node);

void style_document(DocumentStyles& out, StyleSet& style_set, const dom::Document& document, const MediaEnv& env,
                    const UrlResolver& resolver, const TransitionContext* transition_context = nullptr,
                    const ContainerSizes* node_state = nullptr);

// What the document's selectors can reach from an element besides the
// element and its descendants.
struct SelectorReach {
  // What an element must have to match a compound that holds :has(): its
  // type name, ids and classes, as written.
  struct RelativeKey {
    std::optional<std::string> type_name;
    std::vector<std::string> ids, classes;
    bool matches(const dom::ElementData& element) const;
    bool operator==(const RelativeKey&) const = default;
  };
  bool later_siblings = false;  // `+` or `~`: the siblings after it
  // A `+` or `~` that ties an element other than the one styled to its
  // sibling (`.a + .b .c`): the subtrees of the siblings after it too.
  bool deep_siblings = false;
  bool siblings_of = false;     // :nth-*(... of S): every sibling
  bool relative = false;        // :has(): its ancestors and their siblings
  bool direction = false;       // :dir(): text and dir attributes inside an ancestor
  // :empty, :placeholder-shown or :focus-within: an element's match can
  // follow its children and text, so a change there can reach the siblings
  // after it.
  bool reads_contents = false;
  // The form-state pseudo-classes (:checked, :valid, :in-range, ...): a
  // control's change of state alters the match of it, its form and its
  // fieldsets; `control_states_apart` when one tests another element than
  // the one styled, whose subtree and later siblings then restyle too.
  bool control_states = false;
  bool control_states_apart = false;
  // The :has() compounds: a change can alter only the styles of its
  // ancestors (and of their earlier siblings with `relative_siblings`) that
  // have one of these keys; `relative_unkeyed` when some compound has none.
  std::vector<RelativeKey> relative_keys;
  bool relative_unkeyed = false;
  bool relative_siblings = false;  // a :has() argument starts with `+` or `~`
  // The compounds that test an element's place among its siblings (:first-child,
  // :nth-of-type(), :empty and the like) for another element than the one
  // styled (a compound left of a combinator): a change of place alters the
  // styles inside an element only when it has one of these keys;
  // `positional_unkeyed` when some compound has none.
  std::vector<RelativeKey> positional_keys;
  bool positional_unkeyed = false;
  // The compounds that test the place among its siblings of the element
  // they style (`li:first-child`, `td > :last-child`, `.a + .b`), with the
  // key of its parent where a child combinator ties it to one: a change of
  // place alters an element's own match only when it and its parent have
  // the keys of one of them; `placed_unkeyed` when some compound has
  // neither key.
  struct PlacedKey {
    RelativeKey element;
    std::optional<RelativeKey> parent;
  };
  std::vector<PlacedKey> placed_keys;
  bool placed_unkeyed = false;
  // How the position tests count from an element's last sibling: 0 none
  // do, 1 only :last-child and :only-child (children that come after an
  // element move only the last one's match), 2 others (:nth-last-child(),
  // the -of-type forms) too.
  uint8_t from_end = 0;
  // Whether a change of place may alter the styles inside `element` (it
  // has one of the positional keys), and its own match (it and `parent`
  // have the keys of one of the placed keys); the unkeyed flags aside.
  bool positional_key(const dom::ElementData& element) const;
  bool placed_key(const dom::ElementData& element, const dom::ElementData* parent) const;
  // The positions of keys in their list by a name an element must have to
  // match them: the type name, else the first id, else the first class.
  // An element is tried only against the keys filed under its names, not
  // against every key of the sheets; a placed key with only a parent key
  // is filed by that key's names, under which its parent looks.
  struct KeyIndex {
    std::unordered_map<std::string, std::vector<uint32_t>> by_type, by_id, by_class;
    std::vector<uint32_t> rest;
    void add(const RelativeKey& key, uint32_t position);
    // Whether `test` holds for the position of some key `element` may match.
    template <class Test>
    bool any(const dom::ElementData& element, const Test& test) const;
  };
  KeyIndex positional_index, placed_index, placed_by_parent;  // filed by selector_reach()
  // The compounds that hold :hover or :active: a change of an element's
  // pointer state alters its own match only when it has the keys of one
  // of `pointer_own` (compounds of the element styled), and the matches of
  // its subtree and later siblings when it has those of one of
  // `pointer_apart` (left of a combinator, inside :has() or an "of" list);
  // the unkeyed flags when some compound has no key.
  std::vector<RelativeKey> pointer_own, pointer_apart;
  bool pointer_own_unkeyed = false, pointer_apart_unkeyed = false;
  KeyIndex pointer_own_index, pointer_apart_index;  // filed by selector_reach()
  bool pointer_key(const dom::ElementData& element, bool apart) const;
  // What giving an element an id or a class, or taking it away, can alter
  // through the selectors that name it: its own match (`#x`, `p.x:hover`),
  // the matches of elements inside it (`.x p`, `#x > .a`: those with one of
  // `keys`, the subject's names; every one with `subtree`, for a subject
  // without names), of up to `siblings` later siblings (`#x + p` one,
  // `.x ~ p` all) and of every element inside those (`.x + div p`). `far`
  // when a selector names it inside :has(), an "of" list, :host() or an
  // :is() or :not() of another element than the one styled: the change then
  // reaches the element's subtree and the siblings any sibling rule reaches.
  struct NameReach {
    bool own = false, subtree = false, sibling_subtrees = false, far = false;
    std::vector<RelativeKey> keys;
    uint32_t siblings = 0;
    void add(const NameReach& other);
  };
  // By name as written; `any_id` the reach of all ids together, for a change
  // whose id before is not known. A name no selector names reaches nothing.
  std::unordered_map<std::string, NameReach> id_reach, class_reach;
  NameReach any_id;
  const NameReach* reach_of_id(const std::string& id) const;
  const NameReach* reach_of_class(const std::string& name) const;
  // The names attribute selectors test, ASCII-lower-cased: a change to any
  // other attribute alters no selector's match.
  std::vector<std::string> attributes;
  bool tests_attribute(std::string_view name) const;
  // Those of them tested of another element than the one styled: in a
  // compound left of a combinator, inside :has() or an "of" list.
  std::vector<std::string> attributes_apart;
  bool tests_attribute_apart(std::string_view name) const;
};
SelectorReach selector_reach(const StyleIndex& index);
// Adds what the selectors of the index's entries from `from` on reach. An
// index edited in place keeps its entries and appends the new ones, so the
// reach of its last edition extended by them reaches at least as far as
// its own (the entries taken out reach on, which only restyles more).
void extend_selector_reach(SelectorReach& reach, const StyleIndex& index, size_t from);

// A node whose styles a subtree restyle changed, with what it had before.
struct ReplacedStyle {
  dom::NodeId node = 0;
  SharedStyle style;        // its style before the restyle (null: none)
  bool had_pseudo = false;  // it had a ::before or ::after style
};

// Restyles the subtrees of `roots` in `out`, which holds the styles of a full
// pass over the same document with the same sheets and environment; the
// styles of every other node stay. A node whose style comes out equal keeps
// its old style object. `changed` gets the nodes whose own style or
// ::before/::after style changed. False, with `out` as it was, when only a
// full pass gives the right answer: a root inside a shadow tree, assigned to
// a slot or holding a shadow host, container queries, counters, animations
// or transitions, or a sheet index that is not the current one.
// `alone`: elements restyled without their subtrees, which keep their styles;
// false when the style of one of them changes.
// `inheriting`: roots whose change alters no selector's match anywhere (only
// their own declarations), restyled before `roots`, ancestors first: below
// them an element whose styles come out as they were keeps those of its
// subtree, which only inheritance could have changed.
// `replaced`, when given, gets one entry for each node added to `changed`,
// in no particular order: what the node had before this restyle.
bool restyle_subtrees(DocumentStyles& out, StyleSet& style_set, const dom::Document& document, const MediaEnv& env,
                      const UrlResolver& resolver, std::span<const dom::NodeId> roots,
                      std::vector<dom::NodeId>& changed, std::span<const dom::NodeId> alone = {},
                      std::span<const dom::NodeId> inheriting = {}, std::vector<ReplacedStyle>* replaced = nullptr);


// The buffers style_unrendered works in, kept between calls: a call writes
// only the entries of the nodes it styles and empties them again, so that it
// does not fill tables the size of the document.
struct UnrenderedBuffers {
  DocumentStyles styles;
  std::vector<std::shared_ptr<const CustomProperties>> custom;
  std::vector<uint32_t> scope_of;
};

// The style a pass would give the element `node` had no ancestor of it been
// display: none, for an element `styles` (the styles of the latest pass and
// restyles, under the sheets of `set` and environment `env`) leaves without
// one: its chain up the flat tree to its nearest styled ancestor is styled
// with the same index, shadow tree scopes, inheritance and custom
// properties; `styles` stays as it is. An element that has a style answers
// it. Null when the node is no element, is not connected, or the kept index
// is not that of `env`.
// With `pseudo` (1 ::before, 2 ::after, 4 ::marker) the answer is instead
// the style of that pseudo-element of a styled element as a script reads
// it, whether or not it has content (a marker's from its element alone).
SharedStyle style_unrendered(const DocumentStyles& styles, StyleSet& set, const dom::Document& document,
                             const MediaEnv& env, const UrlResolver& resolver, dom::NodeId node,
                             UnrenderedBuffers& buffers, uint8_t pseudo = 0);

}  // namespace css
