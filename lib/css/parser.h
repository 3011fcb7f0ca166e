// Style sheets: CSS text into the tree of style rules and group rules, with
// the side lists other parts read directly (@import URLs, @font-face,
// @keyframes and @page rules). A parsed sheet is immutable; its shared parts
// use atomic reference counts so sheets can move between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "css/declaration.h"
#include "css/font_face.h"
#include "css/media.h"
#include "css/page.h"
#include "css/selector.h"

namespace css {

using DeclarationBlock = std::shared_ptr<const DeclarationList>;

struct KeyframeBlock {
  std::vector<float> offsets;     // 0 to 1, one per selector, as written
  std::optional<Easing> easing;   // from the block's animation-timing-function
  DeclarationBlock declarations;  // the others, none important
};

struct KeyframesRule {
  std::shared_ptr<const std::string> name;
  std::vector<KeyframeBlock> keyframes;
};

// A @keyframes rule with the query lists of its enclosing @media rules.
struct KeyframesEntry {
  std::shared_ptr<const KeyframesRule> rule;
  std::vector<MediaQueryList> media;
};

struct ContainerCondition {
  MediaCondition condition;
  std::shared_ptr<const std::string> name;  // as written
  bool needs_inline = false;
  bool needs_block = false;
};

struct CssRule;
using RuleList = std::vector<CssRule>;

struct StyleRule {
  SelectorList selectors;
  DeclarationBlock declarations;  // never empty
};
struct MediaRule {
  MediaQueryList queries;
  RuleList rules;
};
struct ContainerRule {
  std::shared_ptr<const ContainerCondition> condition;
  RuleList rules;
};
struct LayerBlockRule {
  std::optional<std::string> name;  // dotted, as written; absent when anonymous
  RuleList rules;
};
struct LayerStatementRule {
  std::vector<std::string> names;  // never empty
};
struct PropertyRule {
  std::string name;                // with its two hyphens, as written
  ComponentValues initial_value;   // trimmed, never empty
};

// The alternatives' order is fixed: the cascade walks the tree by it.
struct CssRule {
  std::variant<StyleRule, MediaRule, ContainerRule, LayerBlockRule, LayerStatementRule, PropertyRule> v;
};

// An accepted @import rule: the resolved URL and the conditions the imported
// sheet is under. A false supports() condition leaves the rule out.
struct ImportRule {
  std::string url;
  MediaQueryList media;              // empty: every environment
  bool layered = false;              // "layer" or "layer(name)" was given
  std::optional<std::string> layer;  // the dotted name; absent for an anonymous layer
};

struct Stylesheet {
  RuleList rules;
  std::vector<ImportRule> imports;  // in order
  std::vector<FontFaceRule> font_faces;
  std::vector<std::vector<MediaQueryList>> font_face_media;  // per font face: enclosing @media lists
  std::vector<KeyframesEntry> keyframes;
  std::vector<PageRule> pages;
  bool uses_container_units = false;
};

// Parses one style sheet. Never fails: what does not parse is left out. The
// resolver turns every URL text met (imports, url() values, font sources)
// into the string to store.
Stylesheet parse_stylesheet(std::string_view text, const UrlResolver& resolver);

// Parsed pieces of sheet texts, each a run of top-level rules ending at the
// "}" of a rule's block, kept by their text: a sheet edited in one place
// parses again only the pieces that changed. The pieces read since the last
// sweep() stay at the sweep; the others go.
struct SheetPieces {
  // Looked up by the piece's text in place.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Map = std::unordered_map<std::string, std::shared_ptr<const Stylesheet>, TextHash, std::equal_to<>>;
  Map read, kept;
  void sweep();
};

// The text a sheet read in pieces last had, where its top-level rules end
// and its parsed pieces: piece i runs up to ends[i], and a last one holds
// the rest of the text when any is left. The next text read with it is
// split and looked up again only where it differs from this one: the
// pieces before the first changed byte are the same, and so are those from
// where a rule end of the new text lands on one of the old text within
// their common end.
struct PieceSplit {
  std::string text;
  std::vector<size_t> ends;
  std::vector<std::shared_ptr<const Stylesheet>> pieces;
};

// The same sheet as parse_stylesheet(text, resolver) gives, built from the
// parsed pieces of the text (parsing those not in `pieces` yet). The
// resolver must be the one every piece in `pieces` (and in `last`) was
// parsed with. With `last`, the split of the text the same sheet had before
// is reused where the texts agree, and `last` becomes this text's.
Stylesheet parse_stylesheet_in_pieces(std::string_view text, const UrlResolver& resolver, SheetPieces& pieces,
                                      PieceSplit* last = nullptr);

// A sheet brought in by an @import rule, its rules (and its font faces and
// keyframes) placed under that rule's media list and cascade layer.
Stylesheet place_imported_sheet(Stylesheet sheet, const ImportRule& rule);

// A dotted layer-name list ("a.b, c"); nullopt when malformed.
std::optional<std::vector<std::string>> parse_layer_name_list(ValueSlice prelude);

// The newest @keyframes of one sheet with that name (compared exactly) whose
// enclosing media lists all match; null when none.
std::shared_ptr<const KeyframesRule> find_keyframes_in_sheet(std::span<const KeyframesEntry> entries,
                                                             std::string_view name, const MediaEnv& env);

// A sheet as a document holds it, with its own media list (absent or empty:
// it always applies).
struct SheetRef {
  const Stylesheet* sheet = nullptr;
  const MediaQueryList* media = nullptr;
};

// The @keyframes rule an animation name refers to: the last matching one in
// document order, over sheets given in document order.
std::shared_ptr<const KeyframesRule> find_keyframes(std::span<const SheetRef> sheets, std::string_view name,
                                                    const MediaEnv& env);

// The low-level split of a rule list used by the sheet parser: an at-rule
// (name, prelude, optional {} block) or a qualified rule (prelude, block).
// Exposed for tools and tests.
struct RawRule {
  bool at_rule = false;
  std::string_view name;  // at-rule name as written
  ValueSlice prelude;
  const Block* block = nullptr;  // a qualified rule without a block has none
};

// The next rule of `values` from `pos`, skipping whitespace (and CDO/CDC at
// the top level); advances `pos`. Nullopt at the end.
std::optional<RawRule> next_raw_rule(ValueSlice values, size_t& pos, bool top_level);

// The same for the contents of a style rule's block: a declaration (up to its
// semicolon), an at-rule (with a block, or a statement) or a nested rule.
struct RawBlockItem {
  enum class Kind : uint8_t { Declaration, AtRule, NestedRule };
  Kind kind = Kind::Declaration;
  std::string_view name;  // AtRule: the name as written
  ValueSlice values;      // Declaration: its values; AtRule, NestedRule: the prelude
  const Block* block = nullptr;
};
std::optional<RawBlockItem> next_block_item(ValueSlice values, size_t& pos);

}  // namespace css
