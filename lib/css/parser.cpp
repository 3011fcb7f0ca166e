// The style sheet parser: rule lists, at-rules, nesting, @keyframes and the
// unicode-range pre-scan that keeps @font-face ranges intact.
#include "css/parser.h"

#include <algorithm>
#include <unordered_map>

namespace css {

namespace {

using Values = std::vector<const ComponentValue*>;

// Turns style sheet text into a Stylesheet, and later finds @keyframes rules by name.
// parse_stylesheet builds a value tree, pre-scans the raw text for unicode-range when needed, and
// hands the tree to parse_rule_list, which recurses with parse_style_block and
// parse_block_at_rule. Style and grouping rules go to the current output list in source order,
// while imports, font faces and keyframes collect in this shared context, the last two with a copy
// of the enclosing media stack. Slices and block pointers refer into the tree, so it must stay
// alive and unchanged until parsing ends.
struct SheetParseContext {
  const UrlResolver& resolver;
  std::vector<ImportRule> imports;
  std::vector<std::pair<FontFaceRule, std::vector<MediaQueryList>>> font_faces;
  // The @media lists around the current position, outermost first. Pushes and pops must balance,
  // or later font faces and keyframes would carry conditions that don't enclose them.
  std::vector<MediaQueryList> media_stack;
  std::vector<KeyframesEntry> keyframes;
  // Keyed by block address, which identifies an @font-face as long as the tree is not copied or
  // changed.
  std::unordered_map<const Block*, std::string> unicode_range_texts;
  // Above zero while inside an @container body, where @font-face is dropped.
  unsigned container_depth = 0;
};

// Declared ahead because rule lists and style blocks reach each other through the at-rule
// functions.
void parse_rule_list(ValueSlice values, bool top_level, SheetParseContext& ctx, RuleList& out);
void parse_style_block(ValueSlice values, const SelectorList& parent, SheetParseContext& ctx, RuleList& out);

// A bare "--" passes too; parse_property_rule excludes it by testing the length again.
bool is_custom_property_name(const ComponentValue& v) {
  const Token* t = v.token();
  return t && t->kind == TokenKind::Ident && t->text.size() >= 2 && t->text[0] == '-' && t->text[1] == '-';
}

// The index of the first Semicolon token or {} block at or after `from`.
size_t find_statement_end(ValueSlice values, size_t from) {
  while (from < values.size() && !values[from].is_token(TokenKind::Semicolon) && !values[from].is_block('{')) ++from;
  return from;
}

// ---- the unicode-range pre-scan ----

bool is_at_name_byte(unsigned char c) {
  // Bytes from 0x80 up belong to UTF-8 sequences, which CSS allows in names, so "@font-face"
  // followed by one is a different, longer name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c >= 0x80;
}
bool is_space_byte(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The raw unicode-range text of each @font-face in the source, in order (absent
// for a rule without one).
std::vector<std::optional<std::string>> prescan_unicode_ranges(std::string_view s) {
  std::vector<std::optional<std::string>> entries;
  // Holds the open @font-face blocks, innermost last, with the brace depth of their contents.
  std::vector<std::pair<size_t, size_t>> stack;  // (entry, depth)
  size_t depth = 0;
  bool pending = false;  // between an @font-face name and its "{"
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      ++i;
      while (i < s.size() && s[i] != c && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
      // A backslash skips two bytes, so an escaped quote doesn't end the string. An unescaped
      // newline does end it and is left unread, which limits a missing quote to its line.
      if (i < s.size() && s[i] == c) ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      // An unclosed comment runs to the end of the text.
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '\\') {
      // The escaped byte is stepped over, so "\{" doesn't count as a brace.
      i += 2;
    } else if (c == ';') {
      // A semicolon before any "{" means the rule has no block. Its entry stays, absent, and pairs
      // with the null that font_face_blocks records.
      pending = false;
      ++i;
    } else if (c == '@') {
      size_t j = i + 1;
      while (j < s.size() && is_at_name_byte(static_cast<unsigned char>(s[j]))) ++j;
      // The entry is added at the name, not at the brace, because font_face_blocks also records
      // one item per at-keyword and the two lists are paired by index.
      if (eq_ignore_ascii_case(s.substr(i + 1, j - i - 1), "font-face")) {
        entries.emplace_back();
        pending = true;
      }
      i = j;
    } else if (c == '{') {
      ++depth;
      // The depth has already been raised, so a block opened at the outermost level is stored with
      // depth 1, the value its declarations will see.
      if (pending) stack.emplace_back(entries.size() - 1, depth);
      pending = false;
      ++i;
    } else if (c == '}') {
      // The comparison needs the depth inside the block, so it comes before the decrement.
      if (!stack.empty() && stack.back().second == depth) stack.pop_back();
      if (depth > 0) --depth;
      ++i;
    } else if ((c == 'u' || c == 'U') && !stack.empty() && stack.back().second == depth &&
               (i == 0 || std::string_view("\t\n\r /;{").find(s[i - 1]) != std::string_view::npos) &&
               eq_ignore_ascii_case(s.substr(i, 13), "unicode-range")) {
      // Reached only for a name directly inside an open @font-face block and after a separator, so
      // "x-unicode-range" doesn't count. The name is 13 bytes long.
      size_t j = i + 13;
      while (j < s.size() && is_space_byte(s[j])) ++j;
      // Without a colon this is no declaration; one byte is skipped and normal scanning resumes.
      if (j >= s.size() || s[j] != ':') {
        ++i;
        continue;
      }
      // The value stops before a priority, a semicolon or the closing brace.
      size_t end = s.find_first_of("!;}", j + 1);
      if (end == std::string_view::npos) end = s.size();
      std::string_view value = s.substr(j + 1, end - j - 1);
      std::string text;
      for (size_t k = 0; k < value.size();) {
        // Comments are left out of the copied text; an unclosed one swallows the rest of the
        // value.
        if (value.substr(k, 2) == "/*") {
          size_t close = value.find("*/", k + 2);
          k = close == std::string_view::npos ? value.size() : close + 2;
        } else {
          text += value[k++];
        }
      }
      // Assignment lets a later unicode-range in the same block replace an earlier one.
      entries[stack.back().first] = std::move(text);
      // The terminator is left for the main loop, so a "}" still closes the block and lowers the
      // depth.
      i = end;
    } else {
      ++i;
    }
  }
  return entries;
}

// The {} block after each @font-face at-keyword of the tree (null when a
// semicolon or the end comes first), depth first.
void font_face_blocks(ValueSlice values, unsigned depth, std::vector<const Block*>& out) {
  // Bounds the recursion on deeply nested input. Blocks below the limit go unrecorded, and a
  // resulting difference in count makes fill_unicode_range_texts discard the raw texts.
  if (depth > 96) return;
  for (size_t i = 0; i < values.size(); ++i) {
    const ComponentValue& v = values[i];
    if (const Token* t = v.token(); t && t->kind == TokenKind::AtKeyword && eq_ignore_ascii_case(t->text, "font-face")) {
      size_t end = find_statement_end(values, i + 1);
      // The loop doesn't jump past the block found here. It reaches it later and descends, so a
      // nested @font-face comes after its outer one, as in the text scan.
      out.push_back(end < values.size() && values[end].is_block('{') ? values[end].block() : nullptr);
    } else if (const Function* f = v.function()) {
      font_face_blocks(f->args, depth + 1, out);
    } else if (const Block* b = v.block()) {
      font_face_blocks(b->contents, depth + 1, out);
    }
  }
}

void fill_unicode_range_texts(std::string_view text, const ComponentValues& tree, SheetParseContext& ctx) {
  auto raw = prescan_unicode_ranges(text);
  std::vector<const Block*> blocks;
  font_face_blocks(tree, 0, blocks);
  // Differing counts mean the two walks disagree about the rules. Pairing by index could then
  // attach a range to the wrong font, so no raw text is used at all.
  if (raw.size() != blocks.size()) return;
  for (size_t i = 0; i < raw.size(); ++i)
    if (blocks[i] && raw[i]) ctx.unicode_range_texts[blocks[i]] = std::move(*raw[i]);
}

// ---- at-rules ----

// The URL of an @import prelude and the position after it.
std::optional<std::pair<std::string, size_t>> import_url(ValueSlice prelude) {
  for (size_t i = 0; i < prelude.size(); ++i) {
    const ComponentValue& v = prelude[i];
    if (v.is_whitespace()) continue;
    // The position returned is just past the URL, where parse_import goes on reading.
    if (v.is_token(TokenKind::String) || v.is_token(TokenKind::Url)) return std::pair(v.token()->text, i + 1);
    if (v.is_function("url")) {
      const auto& args = v.function()->args;
      auto s = std::find_if(args.begin(), args.end(), [](const ComponentValue& a) { return a.is_token(TokenKind::String); });
      if (s != args.end()) return std::pair(s->token()->text, i + 1);
      continue;
    }
    // A value other than whitespace or a URL form in this place makes the import malformed.
    return std::nullopt;
  }
  return std::nullopt;
}

// supports(): a supports condition, or a bare declaration.
bool import_supported(const Function& f) {
  Values args = non_whitespace(f.args);
  // The condition grammar is tried first. Only Invalid leads on to the declaration reading, so a
  // well-formed condition that is false or unknown refuses the import.
  SupportsResult r = eval_supports_condition(args);
  if (r != SupportsResult::Invalid) return r == SupportsResult::True;
  DeclarationList scratch;
  // The declaration is parsed just to learn whether it is accepted, so URLs pass through
  // unresolved and the result is thrown away.
  parse_declaration(f.args, [](std::string_view s) { return std::string(s); }, scratch);
  return !scratch.empty();
}

// "@import url [layer | layer(name)] [supports(...)] [media queries]";
// nullopt when the rule is malformed or its supports() condition is false.
std::optional<ImportRule> parse_import(ValueSlice prelude, const UrlResolver& resolver) {
  auto url = import_url(prelude);
  if (!url) return std::nullopt;
  ImportRule rule;
  rule.url = resolver(url->first);
  size_t i = url->second;
  // Skips whitespace and peeks without consuming; the caller advances i once it accepts the value.
  // Null marks the end of the prelude.
  auto next = [&]() -> const ComponentValue* {
    while (i < prelude.size() && prelude[i].is_whitespace()) ++i;
    return i < prelude.size() ? &prelude[i] : nullptr;
  };
  const ComponentValue* v = next();
  // The bare keyword leaves the layer name unset, which together with the layered flag means an
  // anonymous layer.
  if (v && (v->is_ident("layer") || v->is_function("layer"))) {
    rule.layered = true;
    if (v->function()) {
      auto names = parse_layer_name_list(v->function()->args);
      // An import goes into one layer, so "layer()" and "layer(a, b)" both drop it.
      if (!names || names->size() != 1) return std::nullopt;
      rule.layer = std::move((*names)[0]);
    }
    ++i;
    v = next();
  }
  if (v && v->is_function("supports")) {
    if (!import_supported(*v->function())) return std::nullopt;
    ++i;
  }
  // Whatever the optional parts did not consume is the media list. That is why layer and supports
  // are tested first and in this order.
  rule.media = parse_media_query_list(prelude.subspan(i));
  return rule;
}

// A parent selector list means the group sits inside a style rule, so its body may hold bare
// declarations. With a null parent the body is a plain rule list, parsed as not top level, so
// imports in it are ignored.
void parse_group_body(const Block& block, const SelectorList* parent, SheetParseContext& ctx, RuleList& out) {
  if (parent)
    parse_style_block(block.contents, *parent, ctx, out);
  else
    parse_rule_list(block.contents, false, ctx, out);
}

// Flags are only ever set, so the result is the union over the condition tree: a width test joined
// by "or" to a height test needs both axes.
void container_axes(const MediaCondition& c, ContainerCondition& out) {
  if (c.kind == MediaCondition::Kind::Feature) {
    const std::string& n = c.feature.name;
    if (n == "width" || n == "inline-size") out.needs_inline = true;
    if (n == "height" || n == "block-size") out.needs_block = true;
    if (n == "orientation" || n == "aspect-ratio") out.needs_inline = out.needs_block = true;
  }
  for (const MediaCondition& child : c.children) container_axes(child, out);
}

void parse_container(ValueSlice prelude, const Block& block, const SelectorList* parent, SheetParseContext& ctx,
                     RuleList& out) {
  Values v = non_whitespace(prelude);
  auto cond = std::make_shared<ContainerCondition>();
  bool valid = true;
  size_t start = 0;
  // A leading identifier is the container's name, except "not", which already belongs to the
  // condition.
  if (!v.empty() && v[0]->is_token(TokenKind::Ident) && !v[0]->is_ident("not")) {
    // Reserved words can't name a container. The flag is checked at the end, when the rule would
    // be added.
    for (const char* reserved : {"or", "and", "none", "unset", "revert", "default", "initial", "inherit", "revert-layer"})
      if (v[0]->is_ident(reserved)) valid = false;
    cond->name = std::make_shared<const std::string>(v[0]->token()->text);
    start = 1;
  }
  Values rest(v.begin() + std::ptrdiff_t(start), v.end());
  std::optional<MediaCondition> parsed;
  // A name without a condition leaves this empty, and the rule is then treated as invalid.
  if (!rest.empty()) parsed = parse_media_condition(rest, true);
  if (parsed) {
    cond->condition = std::move(*parsed);
    container_axes(cond->condition, *cond);
  } else {
    valid = false;
  }
  RuleList rules;
  // Raised around the body so that parse_block_at_rule can refuse @font-face at any nesting level
  // below.
  ++ctx.container_depth;
  parse_group_body(block, parent, ctx, rules);
  --ctx.container_depth;
  if (valid && !rules.empty()) out.push_back(CssRule{ContainerRule{std::move(cond), std::move(rules)}});
}

void parse_property_rule(ValueSlice prelude, const Block& block, RuleList& out) {
  ValueSlice p = trim_whitespace(prelude);
  // The prelude must be one custom property name with at least one character after the dashes.
  if (p.size() != 1 || !is_custom_property_name(p[0]) || p[0].token()->text.size() <= 2) return;
  for (ValueSlice part : split_semicolons(block.contents)) {
    auto d = split_declaration(part);
    if (!d) return;  // an empty part, or one without "name:", ends the scan
    if (!eq_ignore_ascii_case(d->name, "initial-value")) continue;
    // The value is cloned because the tree it points into is destroyed when parse_stylesheet
    // returns. An empty value adds no rule.
    if (!d->value.empty()) out.push_back(CssRule{PropertyRule{p[0].token()->text, ComponentValue::clone_list(d->value)}});
    return;
  }
}

// ---- @keyframes ----

std::optional<std::vector<float>> keyframe_offsets(ValueSlice selector) {
  // Offsets are fractions from 0 to 1, so "50%" becomes 0.5. One bad piece or a percentage outside
  // 0 to 100 rejects the whole selector, not just that piece.
  std::vector<float> offsets;
  ValueSlice s = trim_whitespace(selector);
  if (s.empty()) return std::nullopt;
  for (ValueSlice piece : split_commas(s)) {
    if (piece.size() != 1) return std::nullopt;
    const ComponentValue& v = piece[0];
    if (const Token* t = v.token(); t && t->kind == TokenKind::Percentage && t->value >= 0 && t->value <= 100)
      offsets.push_back(t->value / 100);
    else if (v.is_ident("from"))
      offsets.push_back(0);
    else if (v.is_ident("to"))
      offsets.push_back(1);
    else
      return std::nullopt;
  }
  return offsets;
}

KeyframeBlock parse_keyframe_block(const Block& block, std::vector<float> offsets, const UrlResolver& resolver) {
  KeyframeBlock kf;
  kf.offsets = std::move(offsets);
  DeclarationList decls;
  for (ValueSlice raw : split_semicolons(block.contents)) {
    ValueSlice part = trim_whitespace(raw);
    if (part.empty() || !part[0].is_token(TokenKind::Ident)) continue;
    std::string name = ascii_lower(part[0].token()->text);
    // The timing function describes how to move on from this keyframe, so it is kept apart from
    // the animated declarations.
    if (name == "animation-timing-function" || name == "-webkit-animation-timing-function") {
      DeclarationList scratch;
      parse_declaration(part, resolver, scratch);
      for (const DeclaredValue& d : scratch) {
        if (d.declaration.kind != 119) continue;
        // A keyframe has one easing, so only the first of the list counts. A null or empty list
        // clears what an earlier declaration set.
        const auto& list = d.declaration.get<SharedList<Easing>>();
        if (list && !list->empty())
          kf.easing = list->front();
        else
          kf.easing.reset();
      }
      continue;
    }
    // One part can add several declarations. If any is important, they are removed together: with
    // 3 before and 4 added, the list shrinks back to 3.
    size_t before = decls.size();
    parse_declaration(part, resolver, decls);
    if (std::any_of(decls.begin() + std::ptrdiff_t(before), decls.end(), [](const DeclaredValue& d) { return d.important; }))
      decls.resize(before);
  }
  kf.declarations = std::make_shared<const DeclarationList>(std::move(decls));
  return kf;
}

void parse_keyframes(ValueSlice prelude, const Block& block, SheetParseContext& ctx) {
  ValueSlice p = trim_whitespace(prelude);
  if (p.size() != 1) return;
  const Token* t = p[0].token();
  // The identifier "none" is refused because animation-name uses it for no animation; as a quoted
  // string it is accepted.
  if (!t || !(t->kind == TokenKind::String || (t->kind == TokenKind::Ident && !p[0].is_ident("none")))) return;
  auto rule = std::make_shared<KeyframesRule>();
  rule->name = std::make_shared<const std::string>(t->text);
  ValueSlice body = block.contents;
  size_t pos = 0;
  while (pos < body.size()) {
    // A selector is whatever stands between the previous block and the next one. Trailing values
    // without a block end the loop.
    size_t b = pos;
    while (b < body.size() && !body[b].is_block('{')) ++b;
    if (b == body.size()) break;
    // A block with an unreadable selector is skipped alone, and the others in the rule are kept.
    if (auto offsets = keyframe_offsets(body.subspan(pos, b - pos)))
      rule->keyframes.push_back(parse_keyframe_block(*body[b].block(), std::move(*offsets), ctx.resolver));
    pos = b + 1;
  }
  // The entry is added even when no block was usable, so an empty rule still takes part in the
  // lookup by name.
  ctx.keyframes.push_back(KeyframesEntry{std::move(rule), ctx.media_stack});
}

// The name must arrive lower-cased. A non-null parent is the selector list of the enclosing style
// rule and limits which at-rules are accepted.
void parse_block_at_rule(std::string_view name, ValueSlice prelude, const Block& block, const SelectorList* parent,
                         SheetParseContext& ctx, RuleList& out) {
  if (name == "media") {
    MediaQueryList queries = parse_media_query_list(prelude);
    // Pushes a copy, because the list itself is moved into the MediaRule after the body has been
    // parsed.
    ctx.media_stack.push_back(queries);
    RuleList rules;
    parse_group_body(block, parent, ctx, rules);
    ctx.media_stack.pop_back();
    // A body that yields no rules leaves no wrapper. Font faces and keyframes in it are not lost,
    // since they went to the context with the media stack.
    if (!rules.empty()) out.push_back(CssRule{MediaRule{std::move(queries), std::move(rules)}});
  } else if (name == "supports") {
    // Support is settled while parsing, so the inner rules join the outer list directly, with no
    // wrapper. Unknown and invalid conditions drop the body.
    if (eval_supports_condition(non_whitespace(prelude)) == SupportsResult::True)
      parse_group_body(block, parent, ctx, out);
  } else if (name == "layer") {
    auto names = parse_layer_name_list(prelude);
    // The block form takes no name or one; "@layer a, b { }" is dropped.
    if (!names || names->size() > 1) return;
    RuleList rules;
    parse_group_body(block, parent, ctx, rules);
    std::optional<std::string> layer;
    if (!names->empty()) layer = std::move((*names)[0]);
    // Added even when the body is empty, because the first mention of a layer fixes its place in
    // the layer order.
    out.push_back(CssRule{LayerBlockRule{std::move(layer), std::move(rules)}});
  } else if (name == "container") {
    parse_container(prelude, block, parent, ctx, out);
  } else if (parent) {
    return;  // the rules below are refused inside style rules
  } else if (name == "property") {
    parse_property_rule(prelude, block, out);
  } else if (name == "font-face") {
    if (ctx.container_depth > 0) return;
    // Finds the block by the address recorded during the pre-scan. Without an entry, the font face
    // is parsed with no raw range text.
    auto raw = ctx.unicode_range_texts.find(&block);
    std::optional<std::string> raw_text;
    if (raw != ctx.unicode_range_texts.end()) raw_text = raw->second;
    if (auto rule = parse_font_face(block.contents, ctx.resolver, raw_text))
      ctx.font_faces.emplace_back(std::move(*rule), ctx.media_stack);
  } else if (name == "keyframes" || name == "-webkit-keyframes" || name == "-moz-keyframes" || name == "-o-keyframes") {
    parse_keyframes(prelude, block, ctx);
  }
}

// ---- rule lists and style blocks ----

void parse_rule_list(ValueSlice values, bool top_level, SheetParseContext& ctx, RuleList& out) {
  // Imports count only in the outermost list and before rules such as style rules or @media; once
  // this turns false it stays false.
  bool imports_allowed = top_level;
  size_t pos = 0;
  while (auto raw = next_raw_rule(values, pos, top_level)) {
    if (!raw->at_rule) {
      if (!raw->block) return;  // a qualified rule without a block drops the rest
      imports_allowed = false;
      // If the selector list doesn't parse, the whole rule goes, including rules nested in it.
      if (auto selectors = parse_selector_list(raw->prelude)) parse_style_block(raw->block->contents, *selectors, ctx, out);
      continue;
    }
    std::string name = ascii_lower(raw->name);
    if (name == "import") {
      if (imports_allowed)
        if (auto rule = parse_import(raw->prelude, ctx.resolver)) ctx.imports.push_back(std::move(*rule));
    } else if (raw->block) {
      parse_block_at_rule(name, raw->prelude, *raw->block, nullptr, ctx, out);
    } else if (name == "layer") {
      // The statement form, such as "@layer a, b;", declares order only and needs at least one
      // name.
      auto names = parse_layer_name_list(raw->prelude);
      if (names && !names->empty()) out.push_back(CssRule{LayerStatementRule{std::move(*names)}});
    }
    if (name != "import" && name != "layer" && name != "charset" && name != "namespace") imports_allowed = false;
  }
}

// Declarations before and after a nested rule become separate style rules of
// the parent's selectors, placed around it.
void flush_style_rule(const SelectorList& parent, DeclarationList& gathered, RuleList& out) {
  if (gathered.empty()) return;
  out.push_back(CssRule{StyleRule{parent, std::make_shared<const DeclarationList>(std::move(gathered))}});
  // A moved-from vector has no guaranteed contents, and the caller goes on gathering into this
  // one.
  gathered.clear();
}

void parse_style_block(ValueSlice values, const SelectorList& parent, SheetParseContext& ctx, RuleList& out) {
  DeclarationList gathered;
  size_t pos = 0;
  while (auto item = next_block_item(values, pos)) {
    switch (item->kind) {
      case RawBlockItem::Kind::Declaration:
        parse_declaration(item->values, ctx.resolver, gathered);
        break;
      case RawBlockItem::Kind::AtRule:
        // Leaving before the flush keeps the declarations on both sides of an ignored statement in
        // one style rule.
        if (!item->block) break;  // statements are ignored here
        // Flushing first puts the earlier declarations ahead of the nested rules in the output,
        // which preserves source order for the cascade.
        flush_style_rule(parent, gathered, out);
        parse_block_at_rule(ascii_lower(item->name), item->values, *item->block, &parent, ctx, out);
        break;
      case RawBlockItem::Kind::NestedRule:
        flush_style_rule(parent, gathered, out);
        // The parent is passed so that nested selectors can be read relative to it. The block
        // pointer is set here, because next_block_item reports NestedRule only when it found one.
        if (auto selectors = parse_selector_list(item->values, &parent))
          parse_style_block(item->block->contents, *selectors, ctx, out);
        break;
    }
  }
  // Emits the declarations after the last nested rule, or the only rule of a block without
  // nesting.
  flush_style_rule(parent, gathered, out);
}

}  // namespace

// Each call reads one item and moves pos past its terminator. Whether a semicolon or a {} block
// comes first decides between declaration and nested rule, so "a:hover { }" is a rule although it
// starts like a declaration.
std::optional<RawBlockItem> next_block_item(ValueSlice values, size_t& pos) {
  while (pos < values.size() && (values[pos].is_whitespace() || values[pos].is_token(TokenKind::Semicolon))) ++pos;
  if (pos >= values.size()) return std::nullopt;
  const ComponentValue& v = values[pos];
  RawBlockItem item;
  if (is_custom_property_name(v)) {
    // A custom property runs to its semicolon, {} blocks included.
    size_t end = pos;
    while (end < values.size() && !values[end].is_token(TokenKind::Semicolon)) ++end;
    item.values = values.subspan(pos, end - pos);
    pos = end + 1;
    return item;
  }
  bool at_keyword = v.is_token(TokenKind::AtKeyword);
  size_t start = at_keyword ? pos + 1 : pos;
  size_t end = find_statement_end(values, start);
  if (end < values.size() && values[end].is_block('{')) item.block = values[end].block();
  if (at_keyword) {
    item.kind = RawBlockItem::Kind::AtRule;
    item.name = v.token()->text;
  } else if (item.block) {
    item.kind = RawBlockItem::Kind::NestedRule;
  }
  // For an at-rule the slice starts after the keyword, so it holds just the prelude; the
  // terminator is excluded in each case.
  item.values = values.subspan(start, end - start);
  // When the input ended without a terminator, pos lands one beyond the size. The next call's
  // bounds checks then report the end.
  pos = end + 1;
  return item;
}

std::optional<RawRule> next_raw_rule(ValueSlice values, size_t& pos, bool top_level) {
  while (pos < values.size()) {
    const ComponentValue& v = values[pos];
    // The HTML comment marks "<!--" and "-->" are ignored between top-level rules only; elsewhere
    // they become part of a prelude.
    if (v.is_whitespace() || (top_level && (v.is_token(TokenKind::Cdo) || v.is_token(TokenKind::Cdc)))) {
      ++pos;
      continue;
    }
    RawRule r;
    if (const Token* t = v.token(); t && t->kind == TokenKind::AtKeyword) {
      r.at_rule = true;
      r.name = t->text;
      size_t end = find_statement_end(values, pos + 1);
      r.prelude = values.subspan(pos + 1, end - pos - 1);
      if (end < values.size() && values[end].is_block('{')) r.block = values[end].block();
      pos = end + 1;
      return r;
    }
    // A semicolon doesn't end a qualified rule: in "x; a { }" the prelude is "x; a". If no block
    // follows, it takes the rest of the input and the block stays null.
    size_t end = pos;
    while (end < values.size() && !values[end].is_block('{')) ++end;
    r.prelude = values.subspan(pos, end - pos);
    if (end < values.size()) r.block = values[end].block();
    pos = end + 1;
    return r;
  }
  return std::nullopt;
}

// An empty prelude gives an empty list rather than nullopt, which block rules read as an anonymous
// layer. "a.b, c" gives the two names "a.b" and "c".
std::optional<std::vector<std::string>> parse_layer_name_list(ValueSlice prelude) {
  std::vector<std::string> names;
  std::string cur;
  bool last_ident = false;
  for (const ComponentValue& v : prelude) {
    if (v.is_whitespace()) continue;
    if (v.is_token(TokenKind::Ident)) {
      // Two identifiers need a dot or comma between them, so "a b" fails.
      if (last_ident) return std::nullopt;
      cur += v.token()->text;
      last_ident = true;
    } else if (v.is_delim('.')) {
      if (!last_ident) return std::nullopt;
      cur += '.';
      last_ident = false;
    } else if (v.is_token(TokenKind::Comma)) {
      // Refuses a leading comma, a doubled comma and a name ending in a dot.
      if (!last_ident) return std::nullopt;
      names.push_back(std::move(cur));
      cur.clear();
      last_ident = false;
    } else {
      return std::nullopt;
    }
  }
  if (!cur.empty()) {
    // The last name may not end in a dot, as in "a.".
    if (!last_ident) return std::nullopt;
    names.push_back(std::move(cur));
  } else if (!names.empty()) {
    return std::nullopt;  // a trailing comma
  }
  return names;
}

Stylesheet parse_stylesheet(std::string_view text, const UrlResolver& resolver) {
  // The tree owns what the context's block pointers and the rule slices refer to, so it has to
  // outlive both walks below.
  ComponentValues tree = parse_component_values(text);
  SheetParseContext ctx{resolver, {}, {}, {}, {}, {}, 0};
  // A cheap test that spares most sheets the second scan. Leaving out the first letter lets one
  // search cover both "unicode-range" and "Unicode-range".
  if (text.find("nicode-range") != std::string_view::npos || text.find("NICODE-RANGE") != std::string_view::npos)
    fill_unicode_range_texts(text, tree, ctx);
  Stylesheet sheet;
  parse_rule_list(tree, true, ctx, sheet.rules);
  // The pairs are split into two parallel vectors; index n in one belongs to index n in the other.
  for (auto& [rule, media] : ctx.font_faces) {
    sheet.font_faces.push_back(std::move(rule));
    sheet.font_face_media.push_back(std::move(media));
  }
  sheet.imports = std::move(ctx.imports);
  sheet.keyframes = std::move(ctx.keyframes);
  sheet.uses_container_units = uses_container_units(text);
  // Page rules come from a separate walk of the same tree with its own media stack, because
  // parse_rule_list doesn't collect them.
  if (text.find("@page") != std::string_view::npos) {
    std::vector<MediaQueryList> stack;
    parse_page_rules(tree, stack, sheet.pages);
  }
  return sheet;
}

// Wraps an imported sheet in the conditions of its @import. Media is applied first and the layer
// second, so the nesting becomes layer, then media, then the sheet's own rules.
Stylesheet place_imported_sheet(Stylesheet sheet, const ImportRule& rule) {
  if (!rule.media.queries.empty()) {
    RuleList inner = std::move(sheet.rules);
    sheet.rules.clear();
    sheet.rules.push_back(CssRule{MediaRule{rule.media, std::move(inner)}});
    // The lists run outermost first, and the import encloses the whole sheet, so its list goes to
    // the front.
    for (auto& media : sheet.font_face_media) media.insert(media.begin(), rule.media);
    for (KeyframesEntry& k : sheet.keyframes) k.media.insert(k.media.begin(), rule.media);
  }
  if (rule.layered) {
    RuleList inner = std::move(sheet.rules);
    sheet.rules.clear();
    // The layer name may be unset, which makes the layer anonymous. The wrapper is added even
    // around an empty sheet.
    sheet.rules.push_back(CssRule{LayerBlockRule{rule.layer, std::move(inner)}});
  }
  return sheet;
}

// Searches backwards, so the last matching rule of that name wins whole; keyframes of equally
// named rules are not merged. One whose media lists don't match is passed over in favour of an
// earlier one.
std::shared_ptr<const KeyframesRule> find_keyframes_in_sheet(std::span<const KeyframesEntry> entries,
                                                             std::string_view name, const MediaEnv& env) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (*it->rule->name == name && all_match(it->media, env)) return it->rule;
  return nullptr;
}

// Later sheets take precedence, so the search starts from the end and stops at the first sheet
// with a match. Null is returned when none has one.
std::shared_ptr<const KeyframesRule> find_keyframes(std::span<const SheetRef> sheets, std::string_view name,
                                                    const MediaEnv& env) {
  for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
    if (!it->sheet) continue;
    // A missing or empty media list puts no condition on the sheet.
    if (it->media && !it->media->queries.empty() && !it->media->matches(env)) continue;
    if (auto rule = find_keyframes_in_sheet(it->sheet->keyframes, name, env)) return rule;
  }
  return nullptr;
}

}  // namespace css
