// The HTML tree builder: turns tokens into a Document by the insertion modes,
// the stack of open elements and the list of active formatting elements.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dom/dom.h"
#include "html/html.h"
#include "html/tokenizer.h"

namespace html {

struct StackEntry {
  dom::NodeId node = 0;
  TagId tag = 0;
  Namespace ns = Namespace::Html;
  bool html_integration_point = false;
};

enum class InsertionMode : uint8_t {
  Initial, BeforeHtml, BeforeHead, InHead, InHeadNoscript, AfterHead, InBody, InText,
  InTable, InCaption, InColumnGroup, InTableBody, InRow, InCell, InSelect, InSelectInTable,
  AfterBody, InFrameset, AfterFrameset, AfterAfterBody, InTemplate,
};

// Where on the open-element stack the stack's walks stop or match, kept as
// the stack changes, so that a walk from the current node down is answered
// by comparing two indexes instead of visiting the entries between them.
// Each entry notes the topmost stop of each kind at or below it, and the
// entry below it of the same tag or name, so that a pop undoes a push.
struct StackIndex {
  // A kind of stop per scope's boundary (in Scope order, but for the select
  // scope, whose walks pass only option and optgroup), then the special
  // elements, the HTML elements, and where a new list item stops looking
  // for an open one.
  static constexpr size_t kSpecial = 4, kHtml = 5, kListItem = 6, kStops = 7;
  using Stops = std::array<int32_t, kStops>;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // The topmost entry of each name: HTML elements of no known tag, and SVG
  // and MathML elements (which match end tags by name).
  using ByName = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;
  std::vector<Stops> stops;         // per entry
  std::vector<int32_t> below_same;  // per entry: the next entry down of its tag or name, or -1
  std::array<int32_t, kTagCount> html_tags;  // topmost HTML element of each known tag, or -1
  ByName html_names, foreign_names;
  StackIndex() { html_tags.fill(-1); }
  // The topmost stop of kind `k`, or -1.
  long top_stop(size_t k) const { return stops.empty() ? -1 : stops.back()[k]; }
  long top_tag(TagId t) const { return html_tags[t]; }
  static long top_name(const ByName& names, std::string_view name) {
    auto it = names.find(name);
    return it == names.end() ? -1 : it->second;
  }
  // The topmost HTML element of tag `t` below `index`, or -1.
  long tag_below(TagId t, size_t index) const {
    long i = html_tags[t];
    while (i >= 0 && size_t(i) >= index) i = below_same[size_t(i)];
    return i;
  }
};

struct FormattingEntry {
  bool marker = false;
  dom::NodeId node = 0;
  TagId tag = 0;
  uint64_t sig = 0;  // of the element's name and attributes, in any order
};

// The entries of the list of active formatting elements after one marker
// (or before the first), counted by signature and by tag, so that the
// checks that look for an equal element or a tag scan only when one is
// there to be found.
struct FormattingSegment {
  std::unordered_map<uint64_t, uint32_t> sigs;
  std::unordered_map<TagId, uint32_t> tags;
};

class TreeBuilder final : public TokenSink {
 public:
  TreeBuilder() = default;

  // The tokenizer whose content state and end tag name the rules switch.
  Tokenizer* tokenizer = nullptr;
  dom::Document document;
  // Whether the document runs scripts: noscript content is then text.
  bool scripting = false;
  // Whether the parser had gone on past the head (into the body or a
  // frameset) when the input ended, templates aside.
  bool past_head = false;
  // Where the text of each script element the parser inserted starts, as an
  // offset in the input.
  std::vector<std::pair<dom::NodeId, size_t>> script_starts;
  // The elements whose start tag gave them an event handler attribute, and
  // where that tag ends (right after its ">") as an offset in the input.
  std::vector<std::pair<dom::NodeId, size_t>> handler_tags;
  // The entries the searches of the list of active formatting elements have
  // passed: what they cost, which hostile markup must not make quadratic.
  uint64_t formatting_steps = 0;

  void process_text(std::string_view text) override;
  void dispatch_start_tag(TagToken& token) override;
  void dispatch_end_tag(std::string_view name, TagId tag) override;
  void process_comment(std::string_view data) override;
  void process_doctype(const DoctypeToken& doctype) override;
  void process_eof() override;
  bool in_foreign() const override { return !open_.empty() && open_.back().ns != Namespace::Html; }

 private:
  enum class Scope : uint8_t { Default, ListItem, Button, Table, Select };
  // Nodes are put no deeper than this index of the open-element stack.
  static constexpr size_t kMaxNestingIndex = 512;
  struct Place {
    dom::NodeId parent;
    std::optional<dom::NodeId> before;
  };

  // Mode machine: each handler returns true when the token is to be
  // reprocessed in the (new) current mode.
  void process_start_tag(TagToken& t);
  void process_end_tag(std::string_view name, TagId tag);
  bool start_tag_step(TagToken& t);
  bool end_tag_step(std::string_view name, TagId tag);
  bool text_step(std::string_view& text);
  bool in_head_start_tag(TagToken& t);
  bool in_body_start_tag(TagToken& t);
  bool in_body_end_tag(std::string_view name, TagId tag);
  void any_other_end_tag(std::string_view name, TagId tag);
  bool in_table_start_tag(TagToken& t);
  bool in_table_end_tag(std::string_view name, TagId tag);
  bool in_select_start_tag(TagToken& t);
  bool in_select_end_tag(std::string_view name, TagId tag);
  bool table_body_start_tag(TagToken& t);
  bool table_body_end_tag(std::string_view name, TagId tag);
  bool row_start_tag(TagToken& t);
  bool row_end_tag(std::string_view name, TagId tag);
  bool close_cell();
  bool cell_start_tag(TagToken& t);
  bool cell_end_tag(std::string_view name, TagId tag);
  bool close_caption();
  bool caption_start_tag(TagToken& t);
  bool caption_end_tag(std::string_view name, TagId tag);
  bool column_group_start_tag(TagToken& t);
  bool column_group_end_tag(std::string_view name, TagId tag);
  bool frameset_start_tag(TagToken& t);
  void list_item_start_tag(TagToken& t);
  void a_start_tag(TagToken& t);
  void foster_text(std::string_view text);
  bool foster_start_tag(TagToken& t);
  bool foster_end_tag(std::string_view name, TagId tag);
  void foreign_start_tag(TagToken& t);

  // The open-element stack.
  const StackEntry& current() const { return open_.back(); }
  bool current_is(TagId tag) const;
  bool is_open(dom::NodeId node) const { return node < open_flags_.size() && open_flags_[node]; }
  void push_open(dom::NodeId node, TagId tag, Namespace ns, bool integration_point);
  void pop();
  void remove_open_at(size_t index);
  void insert_open_at(size_t index, StackEntry entry);
  // Adds open_[i], the topmost entry not yet indexed, to index_; takes the
  // topmost indexed one out again.
  void index_entry(size_t i, bool add);
  static const std::array<std::array<uint8_t, kTagCount>, 3>& stop_masks();
  void remove_open(dom::NodeId node);
  void pop_until(TagId tag);
  void pop_until_any(std::initializer_list<TagId> tags);
  void clear_stack_to(std::initializer_list<TagId> tags);
  bool in_scope(TagId tag, Scope scope = Scope::Default) const;
  bool node_in_scope(dom::NodeId node) const;
  static bool is_boundary(const StackEntry& e, Scope scope);
  static bool is_special(const StackEntry& e);
  void generate_implied_end_tags(TagId spare = 0);
  void close_p();
  void close_p_in_button_scope();
  bool template_open() const { return open_counts_[tag::template_] != 0; }

  // Insertion.
  // Where a node goes: after the current node's children, unless foster
  // parenting or the nesting limit says otherwise.
  Place appropriate_place() const {
    if (!foster_parenting_ && !open_.empty() && open_.size() <= kMaxNestingIndex) return {open_.back().node, {}};
    return place_for(std::nullopt);
  }
  // The same with `override_target` (when given) in place of the current node.
  Place place_for(std::optional<dom::NodeId> override_target) const;
  void insert_at(const Place& place, dom::NodeId node);
  static std::vector<dom::Attribute> take_attributes(TagToken& t);
  dom::NodeId insert_html_element(TagToken& t);
  void note_handler_tag(dom::NodeId node, const std::vector<dom::Attribute>& attrs);
  dom::NodeId insert_element_named(std::string_view name);
  void insert_and_pop(TagToken& t);
  void insert_root(TagToken* t);
  void insert_text(std::string_view text);
  void insert_foreign_element(TagToken& t, Namespace ns);
  void raw_content(TagToken& t, ContentState state);
  void merge_attributes(dom::NodeId node, TagToken& t);
  void end_template();
  void reset_insertion_mode();

  // Active formatting elements.
  void reconstruct_formatting();
  void push_formatting(dom::NodeId node);
  void push_marker();
  void clear_formatting_to_marker();
  void insert_formatting_at(size_t index, dom::NodeId node);
  void remove_formatting_at(size_t index);
  void replace_formatting_node(size_t index, dom::NodeId clone);
  FormattingSegment& formatting_segment(size_t index);
  std::optional<size_t> last_formatting(TagId tag);
  void set_listed(dom::NodeId node, bool listed);
  std::optional<size_t> formatting_index(dom::NodeId node);
  bool adoption_agency(TagId subject, std::string_view name);
  dom::NodeId clone_element(dom::NodeId node);
  const dom::ElementData& element(dom::NodeId node) const { return *document.nodes[node].data.element(); }

  std::vector<StackEntry> open_;
  StackIndex index_;
  std::vector<uint8_t> open_flags_;
  std::vector<FormattingEntry> formatting_;
  std::vector<size_t> markers_;                // where formatting_ holds markers
  std::vector<FormattingSegment> segments_;    // one per marker, and the first
  std::vector<uint8_t> listed_;                // by node: in formatting_
  std::optional<dom::NodeId> head_element_;
  std::optional<dom::NodeId> form_element_;
  std::array<uint32_t, kTagCount> open_counts_{};
  uint32_t passes_ = 0;
  bool frameset_ok_ = true;
  bool foster_parenting_ = false;
  InsertionMode mode_ = InsertionMode::Initial;
  InsertionMode saved_mode_ = InsertionMode::Initial;
  // One entry per open template: the mode its contents are parsed in, which
  // the first start tag inside it settles (a row, a cell, body content...).
  std::vector<InsertionMode> template_modes_;
  bool template_start_tag(TagToken& t);
};

}  // namespace html
