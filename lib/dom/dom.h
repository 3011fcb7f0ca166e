// The document tree: an arena of nodes addressed by 32-bit ids, built by the
// parsers and read or changed by everything else.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace dom {

// Index into Document::nodes. Id 0 is always the document node. An id stays
// valid until its node is released (see Document::release); it is reused only
// after whoever keeps per-node state has taken it from the released list.
using NodeId = uint32_t;

struct Attribute {
  std::string name;  // compared byte for byte; "xlink:href" stays whole
  std::string value;
};

// Whether `attrs` holds an attribute whose name equals `name` exactly.
bool has_attribute(const std::vector<Attribute>& attrs, std::string_view name);

// The tokens of a class attribute's value, split on ASCII white space, in
// order. A list never changes once made and is shared by its copies: elements
// whose values are the same text hold one list, which a small cache of each
// thread finds by that text, so an element whose value was met lately takes
// no allocation for its classes. It reads like a const vector of strings.
class ClassList {
 public:
  using value_type = std::string;
  using const_iterator = const std::string*;
  using iterator = const_iterator;

  ClassList() = default;
  // A list of these tokens, made on its own (for tests and tools).
  ClassList(std::initializer_list<std::string_view> tokens);
  ClassList(const ClassList& other) noexcept : block_(other.block_) { hold(block_); }
  ClassList(ClassList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ClassList& operator=(const ClassList& other) noexcept {
    hold(other.block_);
    release();
    block_ = other.block_;
    return *this;
  }
  ClassList& operator=(ClassList&& other) noexcept {
    if (this != &other) {
      release();
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  ~ClassList() { release(); }

  // The tokens of `value`.
  static ClassList of(std::string_view value);

  const std::string* begin() const { return block_ ? block_->tokens() : nullptr; }
  const std::string* end() const { return begin() + size(); }
  const std::string* data() const { return begin(); }
  size_t size() const { return block_ ? block_->count : 0; }
  bool empty() const { return block_ == nullptr; }
  const std::string& operator[](size_t i) const { return begin()[i]; }
  const std::string& front() const { return *begin(); }

  friend bool operator==(const ClassList& a, const ClassList& b);
  friend bool operator==(const ClassList& a, std::span<const std::string> b);

 private:
  // A list's tokens follow its block in the same allocation.
  struct Block {
    std::atomic<uint32_t> refs{1};
    uint32_t count = 0;
    std::string source;  // the value split, or empty for a list made from tokens

    std::string* tokens() { return reinterpret_cast<std::string*>(this + 1); }
    template <typename Fill>
    static Block* make(std::string_view source, uint32_t count, Fill&& fill);
    static void destroy(Block* block);
  };
  struct Cache;
  explicit ClassList(Block* block) : block_(block) {}
  static void hold(Block* block) {
    if (block) block->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Block::destroy(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;  // null for no tokens
};

struct ElementData {
  std::string name;                // ASCII-lower-cased at creation, unless made as named
  std::vector<Attribute> attrs;    // source order, names keep their case
  ClassList classes;               // cache: tokens of the first "class" attribute
  std::optional<std::string> id;     // cache: value of the first "id" attribute

  // Replaces the value of the first attribute named exactly `name`, or appends
  // one; refreshes the caches when the name is "id" or "class".
  void set_attribute(std::string_view name, std::string_view value);
  // The value of the first attribute named exactly `name`.
  std::optional<std::string_view> get_attribute(std::string_view name) const;
  // Recomputes `id` and `classes` from `attrs`; whoever removes an attribute
  // from `attrs` calls this afterwards.
  void refresh_id_and_classes();
};

struct DocumentData {};
struct DoctypeData {
  std::string name;
  std::string public_id;  // empty when the doctype names none
  std::string system_id;
};
struct TextData {
  std::string text;  // UTF-8
};
struct CommentData {
  std::string text;
};
struct ShadowRootData {
  std::vector<uint32_t> adopted;  // ids of adopted constructed style sheets
  NodeId host = 0;
  bool closed = false;       // mode "closed"
  bool declarative = false;  // made by the HTML parser, not yet claimed by attach_shadow
};

// The kinds of node, in the order of NodeData's alternatives.
enum class NodeKind : uint8_t { Document, Doctype, Element, Text, Comment, ShadowRoot };

// The payload of one node.
struct NodeData {
  std::variant<DocumentData, DoctypeData, ElementData, TextData, CommentData, ShadowRootData> value;

  NodeKind kind() const { return static_cast<NodeKind>(value.index()); }
  bool is_element() const { return kind() == NodeKind::Element; }
  bool is_text() const { return kind() == NodeKind::Text; }

  // The payload of that kind, or null.
  ElementData* element() { return std::get_if<ElementData>(&value); }
  const ElementData* element() const { return std::get_if<ElementData>(&value); }
  TextData* text() { return std::get_if<TextData>(&value); }
  const TextData* text() const { return std::get_if<TextData>(&value); }
  const CommentData* comment() const { return std::get_if<CommentData>(&value); }
  const DoctypeData* doctype() const { return std::get_if<DoctypeData>(&value); }
  ShadowRootData* shadow_root() { return std::get_if<ShadowRootData>(&value); }
  const ShadowRootData* shadow_root() const { return std::get_if<ShadowRootData>(&value); }

  // True for an element whose name equals `name` exactly.
  bool is_element_named(std::string_view name) const {
    const ElementData* e = element();
    return e && e->name == name;
  }

  // A deep copy of the payload.
  NodeData clone() const { return *this; }
};

// A link from a node to another, or none. It reads, converts and compares
// like std::optional<NodeId>, in half the room: the one id no node can have
// stands for none, so the five links of a node take 20 bytes instead of 40.
class NodeLink {
 public:
  constexpr NodeLink() = default;
  constexpr NodeLink(std::nullopt_t) {}
  constexpr NodeLink(NodeId id) : id_(id) {}
  constexpr NodeLink(const std::optional<NodeId>& id) : id_(id ? *id : kNone) {}
  constexpr operator std::optional<NodeId>() const {
    return has_value() ? std::optional<NodeId>(id_) : std::nullopt;
  }

  constexpr bool has_value() const { return id_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr NodeId operator*() const { return id_; }
  constexpr NodeId value_or(NodeId other) const { return has_value() ? id_ : other; }
  constexpr void reset() { id_ = kNone; }

  friend constexpr bool operator==(NodeLink a, NodeLink b) { return a.id_ == b.id_; }
  friend constexpr bool operator==(NodeLink a, NodeId b) { return a.has_value() && a.id_ == b; }
  friend constexpr bool operator==(NodeLink a, const std::optional<NodeId>& b) {
    return b ? a == *b : !a.has_value();
  }
  friend constexpr bool operator==(NodeLink a, std::nullopt_t) { return !a.has_value(); }

  // The id that no node is given.
  static constexpr NodeId kNone = UINT32_MAX;

 private:
  NodeId id_ = kNone;
};

struct Node {
  NodeData data;
  NodeLink parent;  // absent for node 0, shadow roots and detached nodes
  NodeLink first_child;
  NodeLink last_child;
  NodeLink prev_sibling;
  NodeLink next_sibling;
};

// The nodes of a document, indexed by id, in chunks of a fixed size. Growing
// adds a chunk and never moves the nodes already made: a large document is
// not copied (and its memory touched twice) each time it outgrows its
// storage, and a reference to a node stays valid while others are created.
class NodeArena {
 public:
  static constexpr size_t kChunkBits = 10;
  static constexpr size_t kChunk = size_t(1) << kChunkBits;  // nodes per chunk

  NodeArena() = default;
  NodeArena(const NodeArena& other);
  NodeArena& operator=(const NodeArena& other);
  NodeArena(NodeArena&&) noexcept = default;
  NodeArena& operator=(NodeArena&&) noexcept = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The nodes it holds without making another chunk.
  size_t capacity() const { return chunks_.size() << kChunkBits; }
  Node& operator[](size_t i) { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
  const Node& operator[](size_t i) const { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
  Node& back() { return (*this)[size_ - 1]; }
  const Node& back() const { return (*this)[size_ - 1]; }
  void push_back(Node&& node);
  // Appends a node made in its slot from `from`: a Node, or a value that
  // converts to one, which then builds the node where it stays.
  template <typename From>
  Node& emplace_back(From&& from) {
    return chunk_for_next().emplace_back(std::forward<From>(from));
  }
  // Makes the chunks for `n` nodes now (their memory is touched only when
  // nodes are put in it).
  void reserve(size_t n);

  template <typename Arena, typename Value>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iterator() = default;
    Iterator(Arena* arena, size_t at) : arena_(arena), at_(at) {}
    Value& operator*() const { return (*arena_)[at_]; }
    Value* operator->() const { return &(*arena_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) { return Iterator(arena_, at_++); }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    Arena* arena_ = nullptr;
    size_t at_ = 0;
  };
  using iterator = Iterator<NodeArena, Node>;
  using const_iterator = Iterator<const NodeArena, const Node>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  static void populate(const std::vector<Node>& chunk);
  // The chunk that takes the next node, counted in the size already.
  std::vector<Node>& chunk_for_next();

  // Each chunk's capacity is kChunk from its making, so it never reallocates.
  std::vector<std::vector<Node>> chunks_;
  size_t size_ = 0;
};

enum class AttachShadowError : uint8_t { NotAnElement, AlreadyAttached };

// The changes scripts made to the tree since the rendering last restyled, so
// that it restyles only what they can reach. Whoever changes the tree without
// noting it must make the rendering restyle everything.
struct ChangeLog {
  enum class Kind : uint8_t {
    Attribute,  // `node` is the element, `name` the attribute
    Children,   // a child was linked to or unlinked from `node`
    Removed,    // `node` was unlinked from its parent
    Text,       // the data of the text or comment node `node`
    Sheets,     // a constructed sheet's text or an adopted sheet list; `node` is 0
    // The state of the form control `node` changed (its value, checkedness,
    // custom validity message, indeterminate flag, or whether the user
    // interacted with it): what its form-state pseudo-classes, and those of
    // its form, fieldsets and radio group, match may have moved.
    State,
    // The element `node` came to match :hover or :active, or stopped.
    Pointer,
  };
  struct Entry {
    Kind kind;
    NodeId node;
    std::string name;
    // Removed: the node was known to be its parent's last child, or the
    // sibling that followed it when that is known.
    bool last = false;
    std::optional<NodeId> next;
  };
  std::vector<Entry> entries;
  // How many steps of the script realm's change counter the entries describe
  // in full, over the document's life: a step beyond them is a change that
  // was not noted.
  uint64_t described = 0;
  bool overflow = false;  // too many entries were kept: they no longer say it all

  // The id each element whose id attribute the entries name changed had
  // before the first of those changes (none: it had no id): what the
  // rendering last saw of it.
  std::unordered_map<NodeId, std::optional<std::string>> ids_before;
  // The same of classes: those of elements whose class attribute changed.
  std::unordered_map<NodeId, ClassList> classes_before;

  void note(Kind kind, NodeId node, std::string_view name = {}, bool last = false);
  // Notes a change of the element's id attribute, which had the id `before`.
  void note_id(NodeId node, const std::optional<std::string>& before);
  // Notes a change of the element's class attribute, which gave it the
  // classes `before`.
  void note_classes(NodeId node, const ClassList& before);
  // Notes that `node` is being unlinked while `next` follows it (none: it is
  // the last child).
  void note_removed(NodeId node, NodeLink next);
  // Forgets the entries (the rendering has seen them).
  void clear();
};

class Document;

// What form controls' constraints give, as the form-state pseudo-classes
// read them. The answer for an element holds while the document does not
// change: one pass of the selectors keeps them in a Memo.
class ControlCheck {
 public:
  enum State : uint8_t {
    kCandidate = 1,      // its validity counts (:valid or :invalid applies)
    kValid = 2,          // it meets its constraints (a form or fieldset: all its controls do)
    kRanged = 4,         // it has a range (:in-range or :out-of-range applies)
    kInRange = 8,        // its value lies in that range
    kDefault = 16,       // :default
    kIndeterminate = 32,  // :indeterminate
    kEmptyValue = 64      // an input or textarea whose value is empty (:placeholder-shown)
  };
  struct Memo {
    std::unordered_map<NodeId, uint8_t> states;
    // Per radio group (its form or tree root and its name): whether a
    // button of it is checked.
    std::unordered_map<std::string, bool> groups;
    std::unordered_map<NodeId, NodeId> default_buttons;  // form -> its first submit button (0: none)
    // Per control: the constraints it fails and its other states, as the
    // check found them.
    std::unordered_map<NodeId, uint16_t> failed;
    std::unordered_map<NodeId, uint8_t> control_states;
  };
  virtual ~ControlCheck() = default;
  // The bits of State for `element`; 0 for an element none applies to.
  virtual uint8_t states(const Document& doc, NodeId element, Memo& memo) const = 0;
};

class Document {
 public:
  // An empty document holding only node 0.
  Document();

  NodeArena nodes;
  std::vector<uint32_t> adopted;  // ids of the constructed sheets adopted by the document
  std::optional<NodeId> fullscreen_element;
  // The elements above every box of the page, in the order they entered:
  // modal dialogs and open popovers. The last is the topmost.
  struct TopLayerEntry {
    NodeId node;
    bool modal = false;  // a dialog shown modally (:modal); else a popover (:popover-open)
  };
  std::vector<TopLayerEntry> top_layer;
  const TopLayerEntry* top_layer_entry(NodeId node) const;
  // The element that has the focus (:focus), and whether it shows that it
  // has it (:focus-visible): the keyboard moved the focus, or it is a text field.
  std::optional<NodeId> focused_element;
  bool focus_visible = false;
  // The elements :hover and :active match, sorted by id: the element under
  // the pointer (for :active, the one the primary button pressed) with its
  // ancestors in the flat tree and the controls of the labels among them,
  // as they stood when the pointer last moved (css::set_pointer_state).
  std::vector<NodeId> hover_chain, active_chain;
  // The states the page or its script host keeps for form controls a script
  // or the user changed ("on" or "off" for a checkbox or a radio button), by
  // node; none while nothing keeps them. :checked follows a box's state
  // where it has one, else its checked attribute.
  std::shared_ptr<const std::unordered_map<NodeId, std::string>> control_states;
  // The flags of form controls the tree does not hold, by node (bits of
  // ControlFlag; a node without flags has no entry).
  enum ControlFlag : uint8_t {
    kCustomError = 1,    // a script gave it a custom validity message
    kUserValidity = 2,   // the user changed its value or tried to submit its form (:user-valid)
    kUserEdited = 4,     // the user, not a script, gave it its value last (length bounds)
    kIndeterminate = 8,  // a script made the checkbox indeterminate
  };
  std::unordered_map<NodeId, uint8_t> control_flags;
  bool has_control_flag(NodeId node, ControlFlag flag) const {
    auto at = control_flags.find(node);
    return at != control_flags.end() && (at->second & flag) != 0;
  }
  // Sets or clears a flag; answers whether it changed.
  bool set_control_flag(NodeId node, ControlFlag flag, bool on);
  // What a control's constraints give for :valid, :invalid, :in-range and
  // the like: the page's script library answers, as it can run the
  // control's pattern; without one those pseudo-classes match nothing.
  std::shared_ptr<const class ControlCheck> control_check;
  std::unordered_map<NodeId, NodeId> shadow_roots;  // host -> shadow root
  std::unordered_map<uint32_t, std::string> constructed_sheets;  // sheet id -> CSS text
  // Style and link elements whose sheet a script disabled: the cascade
  // skips them.
  std::unordered_set<NodeId> sheets_off;
  // Elements whose style attribute the page's Content-Security-Policy
  // refused: the cascade ignores the attribute until a script's CSSOM write
  // replaces it.
  std::unordered_set<NodeId> refused_styles;
  // Link element -> its sheet's text as a script edited it, which applies
  // in place of the text the link loaded while the link's URL is the
  // sheet's.
  struct LinkSheetText {
    std::string url;
    std::string text;
    std::string answered_at;  // the URL its url()s resolve against
  };
  std::unordered_map<NodeId, LinkSheetText> link_sheets;
  // Where the start tag of each element the parser gave event handler
  // attributes ends in the page's text (zero based line, column in
  // characters): its handlers' positions count from there. A script's
  // write of one of its handler attributes drops the entry.
  struct TextPosition {
    uint32_t line = 0;
    uint32_t column = 0;
  };
  std::unordered_map<NodeId, TextPosition> handler_origins;
  bool quirks = false;
  // Limited-quirks mode (a transitional doctype naming its DTD): only the
  // line height calculation follows quirks mode.
  bool limited_quirks = false;
  // The language the response's Content-Language header names first: the
  // elements' language where neither they, their ancestors nor a meta
  // element give one.
  std::string content_language;
  ChangeLog changes;

  // The node with that id; an id outside the arena stops the program.
  // Inline: selector matching and tree walks call these for every step.
  Node& node(NodeId id) {
    if (id >= nodes.size()) [[unlikely]] node_out_of_range(id);
    return nodes[id];
  }
  const Node& node(NodeId id) const {
    if (id >= nodes.size()) [[unlikely]] node_out_of_range(id);
    return nodes[id];
  }
  // The element payload of the node, or null when it is not an element.
  ElementData* element(NodeId id) { return node(id).data.element(); }
  const ElementData* element(NodeId id) const { return node(id).data.element(); }

  // Node creation: each appends one detached node and returns its id.
  NodeId create_element(std::string_view name, std::vector<Attribute> attrs);
  // An element whose name is stored exactly as given: the elements of XML
  // documents and those made in a namespace keep the case of their names.
  NodeId create_element_as_named(std::string_view name, std::vector<Attribute> attrs);
  NodeId create_text(std::string_view text);
  NodeId create_comment(std::string_view text);
  NodeId create_doctype(std::string_view name, std::string_view public_id = {}, std::string_view system_id = {});
  // Appends a node holding `data` (for payloads copied from elsewhere).
  NodeId append_node(NodeData data);

  // Tree mutation. A call that would make a node its own (shadow-including)
  // ancestor, link node 0 or a shadow root as a child, or insert before a node
  // that is not a child of `parent` stops the program.
  void append_text(NodeId parent, std::string_view text);
  void append_child(NodeId parent, NodeId child);
  // (The reference is a link, which a caller hands over in a register.)
  void insert_before(NodeId parent, NodeId child, NodeLink reference);
  void detach(NodeId node);
  // Unlinks every child of `parent`, noting each and the parent in the
  // change log; answers whether there was one.
  bool detach_children_noted(NodeId parent);

  // Node release. `release` empties a node nobody can reach any more (the
  // caller releases a whole unreachable tree at once) and queues its id;
  // `take_released` hands the queued ids to the one owner of per-node tables,
  // which forgets them, and from then on creation reuses them.
  void release(NodeId id);
  std::vector<NodeId> take_released();
  bool is_released(NodeId id) const { return id < unused_.size() && unused_[id]; }
  // Nodes in the arena that are neither released nor waiting for reuse.
  size_t live_nodes() const { return nodes.size() - free_.size() - released_.size(); }
  // Nodes created over the document's life, reused slots included.
  uint64_t created() const { return created_; }
  // Slots reused over the document's life.
  uint64_t reused() const { return reused_total_; }
  // The slots reused since `reused()` answered `mark`, oldest first (a slot
  // reused twice is listed twice); nullopt once the log has dropped some of
  // them, as it does beyond about one entry a slot of the arena.
  std::optional<std::span<const NodeId>> reused_since(uint64_t mark) const;
  // <video> and <audio> elements created over the document's life, so a
  // document that never had one need not be searched for them.
  uint64_t media_elements_created() const { return media_created_; }
  // iframe elements created over the document's life (and embed and object
  // elements, which may hold a frame too), so a document that never had one
  // need not be searched for its frames.
  uint64_t iframe_elements_created() const { return iframes_created_; }
  // template elements created over the document's life, so a document that
  // never had one need not be searched for declarative shadow roots.
  uint64_t template_elements_created() const { return templates_created_; }
  // Elements named base, link, style, script or #document (a document held
  // as an element) created over the document's
  // life (for any other name, no bound: the most a count can be). Released
  // ones stay counted, so this bounds how many the arena holds, and a pass
  // that looks for them can skip a document that never had one or end once
  // it met as many.
  uint64_t elements_created_named(std::string_view name) const;
  // The svg elements of the SVG namespace in the arena now, attached or not,
  // in no particular order: a released one leaves the set, as does one
  // marked as an HTML element (mark_html_svg), so the inline SVG of a page is
  // found from its few svg elements instead of by walking the whole tree.
  const std::unordered_set<NodeId>& svg_elements() const { return svg_elements_; }
  // The elements the HTML parser put in the MathML namespace, which the tree
  // does not show otherwise; copies made by import_subtree keep the mark, and
  // a released element loses it.
  void mark_mathml(NodeId id) { mathml_elements_.insert(id); }
  bool is_mathml(NodeId id) const { return !mathml_elements_.empty() && mathml_elements_.contains(id); }
  // The svg elements a script made in the HTML namespace (createElement
  // names them so): the tree shows them as HTML elements, not SVG roots.
  // Copies made by import_subtree keep the mark, a released element loses it.
  void mark_html_svg(NodeId id) {
    html_svg_elements_.insert(id);
    svg_elements_.erase(id);
  }
  bool is_html_svg(NodeId id) const { return !html_svg_elements_.empty() && html_svg_elements_.contains(id); }
  // The elements a script made in a namespace other than the HTML one
  // (and SVG's and MathML's), which a tag name matches as written in HTML
  // documents too. Copies made by import_subtree keep the mark, a released
  // element loses it.
  void mark_foreign(NodeId id) { foreign_elements_.insert(id); }
  bool is_foreign(NodeId id) const { return !foreign_elements_.empty() && foreign_elements_.contains(id); }
  bool has_foreign() const { return !foreign_elements_.empty(); }

  // Documents held as elements (named "#document") own the nodes they made
  // and the nodes they held: the document of a node is the top of its tree
  // when that is a document, else the one recorded for that detached top
  // (none recorded: the page's document, node 0). A node unlinked from a
  // tree keeps the document of that tree; `set_owner` records the document
  // of a detached node made or copied for a document held as an element.
  // A document held as an element answers itself.
  NodeId owner_of(NodeId id) const;
  // Whether the node belongs to an XML document: a document held as an
  // element that carries the attribute xml="". In line: until a document
  // is made as an element, which most pages never do, no node does.
  bool in_xml_document(NodeId id) const { return documents_created() != 0 && owned_by_xml_document(id); }
  void set_owner(NodeId root, NodeId owner);

  // A number that changes with every change to any child list (linking,
  // unlinking, releasing). It never repeats across the documents of the
  // process, so a cache keyed by it cannot mistake one tree for another.
  uint64_t tree_version() const { return tree_version_; }
  // The tree version of the last change that linked, unlinked or released
  // an element: lists of elements stay valid over changes of text and
  // comment children (a textarea's value, a cell's text).
  uint64_t element_tree_version() const { return element_tree_version_; }
  // The elements linked, unlinked or released since tree version `mark`,
  // oldest first (one may be listed more than once), while someone follows
  // them: `follow_element_links` starts the log at the current version.
  // Nullopt when the log does not reach back to `mark` (it was not followed
  // then, or dropped entries beyond about one a slot of the arena).
  // (Following changes no content: a const document may be followed.)
  void follow_element_links() const;
  std::optional<std::span<const NodeId>> elements_linked_since(uint64_t mark) const;
  // The top over parent links of the tree `id` is in (the node itself when
  // it has no parent). The tops that climbs found are remembered, for the
  // node asked and a few of its ancestors, and kept over the changes of
  // links that leave them true: a node asked about near one asked before,
  // or built under it, is answered in a few steps however deep it is.
  NodeId parent_top(NodeId id) const;
  // Whether `a` is `b` or one of its ancestors, crossing from shadow roots
  // to their hosts. A node without children or a shadow tree is nobody's
  // ancestor, and one without a parent is an ancestor only as a tree top on
  // the way: neither climbs far.
  bool composed_inclusive_ancestor(NodeId a, NodeId b) const;
  // The children of `parent` in order, all of them and the elements only.
  // The answer comes from a small cache that appends and removals at the end
  // keep up to date, so a loop that appends children and reads the child
  // list stays linear; it is valid until the next change of any child list.
  struct ChildList {
    std::vector<NodeId> all;
    std::vector<NodeId> elements;
  };
  const ChildList& child_list(NodeId parent) const;

  // A detached deep copy of `source_node` of `source` (shadow trees of copied
  // hosts included, their adopted lists emptied).
  NodeId import_subtree(const Document& source, NodeId source_node);
  // The same copy made from a document about to be dropped: the payloads
  // (names, attributes, texts) are moved out of `source` instead of copied,
  // which leaves the moved nodes of `source` empty. `source` must not be
  // this document.
  NodeId take_subtree(Document& source, NodeId source_node);

  // The node's own text when it is a Text node, then that of every Text
  // descendant in tree order; shadow trees are not entered, nor template
  // elements, whose children are their contents, except those listed in
  // `moved_contents` (template -> fragment): their contents moved to the
  // fragment, and their children are children like any other.
  std::string text_content(NodeId node,
                           const std::unordered_map<NodeId, NodeId>* moved_contents = nullptr) const;
  // The first title element's text with white space collapsed; absent when
  // there is none or it is empty.
  std::optional<std::string> title() const;
  std::optional<NodeId> document_element() const;
  // The first body child of the document element.
  std::optional<NodeId> body() const;
  std::optional<NodeId> first_element_named(std::string_view name) const;
  std::optional<NodeId> get_element_by_id(std::string_view id) const;
  // Whether some ancestor of `node` (not the node itself) is a template element.
  bool in_template(NodeId node) const;
  // Whether the node is connected: its parents, and the hosts of the shadow
  // roots on the way, lead to the document node. False for an id out of range.
  bool is_connected(NodeId node) const;

  std::optional<NodeId> shadow_root_of(NodeId host) const;
  void set_shadow_root(NodeId host, NodeId root);
  std::variant<NodeId, AttachShadowError> attach_shadow(NodeId host, bool closed);
  std::optional<NodeId> assigned_slot(NodeId node) const;
  std::vector<NodeId> assigned_nodes(NodeId slot) const;
  // What a slot lookup of `node` needs: the shadow root of its parent and
  // the slot name it asks for ("" for text); none when the node is neither
  // an element nor text, or its parent hosts no shadow tree.
  struct SlotRequest {
    NodeId root;
    std::string_view name;
  };
  std::optional<SlotRequest> slot_request(NodeId node) const;
  // The CSS texts of the sheets adopted by node 0 or by a shadow root.
  std::vector<std::string> adopted_sheet_texts(NodeId scope) const;

  // The node after `id` in a pre-order walk below `root` over child links,
  // or absent when the walk ends. Inline: walks over a whole tree take it
  // for every node.
  std::optional<NodeId> next_in_tree_order(NodeId id, NodeId root) const {
    if (const NodeLink child = node(id).first_child) return *child;
    return next_after_subtree(id, root);
  }
  // The same walk without entering a template element's children: they are
  // its inert contents, not part of the tree the lookups search.
  std::optional<NodeId> next_outside_templates(NodeId node, NodeId root) const;
  // The node after `node`'s subtree in a walk of `root`'s (none: the walk
  // ends there).
  std::optional<NodeId> next_after_subtree(NodeId node, NodeId root) const;

 private:
  [[noreturn]] static void node_out_of_range(NodeId id);
  // A slot for a new node made from `from` (a Node, or a value that converts
  // to one by building it in the slot): a released id when one is free, else
  // a new one.
  template <typename From>
  NodeId new_slot(From&& from);
  void note_reuse(NodeId id);
  // import_subtree and take_subtree: `payload(id)` hands over the payload of
  // the source node `id`, copied or moved.
  template <typename Payload>
  NodeId copy_subtree(const Document& source, NodeId source_node, Payload payload);
  NodeId create_element_with(std::string_view name, std::vector<Attribute> attrs, bool lower);
  // Counts a new element among those made with its name.
  void count_element(std::string_view name, NodeId id);

  // Documents held as elements made over the document's life (unlinking
  // reads it, so it is read in place).
  uint64_t documents_created() const { return resources_created_[4]; }
  // in_xml_document once such a document was made.
  bool owned_by_xml_document(NodeId id) const;
  // The top of the node's tree, crossing from shadow roots to their hosts.
  NodeId tree_top(NodeId id) const;
  // Keeps the document of the tree `id` is being unlinked from.
  void keep_owner(NodeId id, NodeId parent);
  void check_insertion(NodeId parent, NodeId child) const;
  bool top_on_the_way(NodeId top, NodeId id) const;
  void link_last(NodeId parent, NodeId child);
  // Takes `id` out of its parent's child list (detach, without carrying the
  // known tops over).
  void unlink(NodeId id);
  // Moves the tree version on after a change to the child list of `parent`
  // (and the element tree version with it when `child`, the node linked or
  // unlinked, is an element): cached lists of other parents stay valid, the
  // one of `parent` is patched by `patch` (answering false drops it).
  template <typename Patch>
  void child_list_changed(NodeId parent, NodeId child, Patch patch);

  struct CachedChildList {
    NodeId parent = 0;
    uint64_t version = 0;  // the tree version it holds for; 0: empty
    ChildList list;
  };
  mutable std::array<CachedChildList, 4> child_lists_;
  mutable uint8_t next_child_list_ = 0;
  // Whether some cached list may hold for the current tree version.
  mutable bool child_lists_current_ = false;
  uint64_t tree_version_;
  uint64_t element_tree_version_;
  // The log of elements_linked_since: the elements and the tree version
  // of each change, complete for the changes after version link_log_floor_
  // (none while nobody follows: the floor is then past every version).
  mutable std::vector<NodeId> link_log_nodes_;
  mutable std::vector<uint64_t> link_log_versions_;
  mutable uint64_t link_log_floor_ = UINT64_MAX;
  void note_element_link(NodeId id);

  // Nodes whose tree tops (over parent links) are known, all true for the
  // tree version `version`. `filter` has a bit for each node's hash, so a
  // climb passes most nodes after one test.
  struct KnownTops {
    static constexpr uint8_t kSlots = 16;
    uint64_t version = 0;
    uint64_t filter = 0;
    uint8_t used = 0;
    uint8_t next = 0;  // the slot the next entry takes once all are used
    std::array<NodeId, kSlots> node{};
    std::array<NodeId, kSlots> top{};

    static uint64_t bit(NodeId id) { return uint64_t(1) << ((id * 0x9E3779B1u) >> 26); }
    bool may_hold(NodeId id) const { return filter & bit(id); }
    int find(NodeId id) const;
    void add(NodeId id, NodeId top);
    // Drops the entries `drop` answers true for.
    template <typename Drop>
    void drop_if(Drop drop);
  };
  mutable KnownTops known_tops_;
  // Carries the known tops over the move of `child` (a leaf: without
  // children) from `old_parent` (none: a node of no tree) under `parent`,
  // made since the tree version `before`.
  void keep_tops_linked(uint64_t before, NodeId parent, NodeId child, bool leaf, NodeLink old_parent);
  // The same for the unlinking of `id` from `parent`.
  void keep_tops_unlinked(uint64_t before, NodeId parent, NodeId id, bool leaf);
  // Finds the top of `id`'s tree when a known node or the top itself is a
  // few steps up; the nodes on the way are those a change leaves alone
  // (the ancestors of the parent it changed). `met` is the known node met.
  bool near_known_top(NodeId id, NodeId& top, NodeId& met) const;

  std::vector<NodeId> released_;  // emptied, not yet taken by the owner of per-node tables
  std::vector<NodeId> free_;      // taken: creation reuses them, last first
  // The slots reused since reuse_log_base_ reuses had been made.
  std::vector<NodeId> reuse_log_;
  uint64_t reuse_log_base_ = 0;
  uint64_t reused_total_ = 0;
  std::vector<bool> unused_;      // by id: released or free
  uint64_t created_ = 1;
  uint64_t media_created_ = 0;
  uint64_t iframes_created_ = 0;
  uint64_t templates_created_ = 0;
  std::array<uint64_t, 5> resources_created_{};  // base, link, style, script, #document
  std::unordered_set<NodeId> svg_elements_;
  std::unordered_set<NodeId> mathml_elements_;
  std::unordered_set<NodeId> html_svg_elements_;
  std::unordered_set<NodeId> foreign_elements_;
  // detached top -> the document held as an element that owns its tree
  std::unordered_map<NodeId, NodeId> detached_owners_;
};

// Pre-order walk below a root that enters shadow trees: a host is followed by
// its shadow root and the shadow tree, then by its own children. The root
// itself is not yielded.
class ShadowIncludingDescendants {
 public:
  ShadowIncludingDescendants(const Document& doc, NodeId root);
  std::optional<NodeId> next();

 private:
  const Document* doc_;
  NodeId root_;
  std::optional<NodeId> next_;
};

// Whether the node lies in what a closed details element hides: a child of
// one other than its first summary element, or inside such a child.
bool hidden_by_closed_details(const Document& doc, NodeId node);

}  // namespace dom
