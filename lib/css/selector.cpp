// Selector parsing: compounds, combinators, attribute selectors, the fixed
// vocabulary of pseudo-classes and pseudo-elements, nesting ("&"), An+B,
// specificity and ancestor hashes.
#include "css/selector.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/num.h"

namespace css {

namespace {

using K = SimpleSelector::Kind;

// Each specificity component saturates here, the most that ten bits hold.
constexpr uint32_t kMaxComponent = 1023;
// Counts the compounds written in the source. The ones run() adds afterwards for nesting and
// ::slotted() come on top of it.
constexpr size_t kMaxCompounds = 64;
// Bounds the recursion through nested selector arguments: depth 12 still parses, depth 13 fails in
// parse_complex().
constexpr uint32_t kMaxDepth = 12;

// A specificity is one integer with ten bits per component: ids from bit 20, classes and their
// like from bit 10, types and pseudo-elements from bit 0. Comparing two packed values as plain
// integers therefore compares ids first, then classes, then types.
uint32_t spec_a(uint32_t s) { return (s >> 20) & 1023; }
uint32_t spec_b(uint32_t s) { return (s >> 10) & 1023; }
uint32_t spec_c(uint32_t s) { return s & 1023; }
// Clamping before the shift keeps a large count from carrying into the next component. Without it
// 1024 types would read as one class; with it they stay at 1023.
uint32_t pack(uint32_t a, uint32_t b, uint32_t c) {
  return (std::min(a, kMaxComponent) << 20) | (std::min(b, kMaxComponent) << 10) | std::min(c, kMaxComponent);
}
// Adds component by component rather than adding the packed integers, so each sum goes through the
// clamp in pack(). For example (0,1,1) plus (1,0,1) gives (1,1,2), and 1023 types plus one more
// stay at 1023.
uint32_t add_spec(uint32_t x, uint32_t y) {
  return pack(spec_a(x) + spec_a(y), spec_b(x) + spec_b(y), spec_c(x) + spec_c(y));
}
// The highest specificity in the list, or 0 for an empty one, so a functional pseudo-class with an
// empty list adds nothing of its own.
uint32_t max_spec(const SelectorList& list) {
  uint32_t m = 0;
  for (const SharedSelector& s : list) m = std::max(m, s->specificity);
  return m;
}

// substr() cuts the count to what is there, so a string shorter than the prefix compares unequal
// instead of reading past its end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Attributes whose values the HTML standard compares case-insensitively in
// selectors.
bool html_case_insensitive_attribute(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "accept", "accept-charset", "align", "alink", "axis", "bgcolor", "charset", "checked", "clear",
      "codetype", "color", "compact", "declare", "defer", "dir", "direction", "disabled", "enctype",
      "face", "frame", "hreflang", "http-equiv", "lang", "language", "link", "media", "method",
      "multiple", "nohref", "noresize", "noshade", "nowrap", "readonly", "rel", "rev", "rules",
      "scope", "scrolling", "selected", "shape", "target", "text", "type", "valign", "valuetype",
      "vlink"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

// The state pseudo-classes: accepted; those without a kind of their own
// (simple_pseudo_class) never match.
bool is_state_pseudo_class(std::string_view n) {
  // This list overlaps the table in simple_pseudo_class(). parse_pseudo_class() asks that table
  // first, so there only the remaining names end as Never. After a pseudo-element parse_compound()
  // asks this list alone, so in that place even :hover becomes Never.
  static constexpr std::string_view kNames[] = {
      "hover", "active", "focus", "focus-visible", "focus-within", "target", "target-within", "visited",
      "local-link", "user-invalid", "user-valid", "invalid", "valid", "in-range", "out-of-range",
      "indeterminate", "default", "autofill", "-webkit-autofill", "playing", "paused", "seeking",
      "buffering", "stalled", "muted", "volume-locked", "picture-in-picture",
      "blank", "current", "past", "future", "drop", "user-error", "-moz-focusring", "-moz-ui-invalid",
      "-moz-placeholder", "-webkit-input-placeholder", "-ms-input-placeholder", "focus-ring",
      "scope-hover"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

// Pseudo-elements that parse but match nothing. Accepting them matters because one failing
// selector makes parse_selector_list() drop the whole list, so "a, b::selection" still works for
// its first part.
bool is_unsupported_pseudo_element(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "cue", "column", "backdrop", "selection", "checkmark", "first-line", "placeholder",
      "target-text", "search-text", "picker-icon", "first-letter", "grammar-error", "scroll-marker",
      "spelling-error", "details-content", "view-transition", "scroll-marker-group",
      "file-selector-button"};
  if (std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames)) return true;
  return starts_with(n, "-webkit-") || (n.size() >= 15 && starts_with(n, "view-transition"));
}

// The functional counterpart of is_unsupported_pseudo_element(), for names written with
// parentheses such as ::part(x).
bool is_unsupported_pseudo_function(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "cue", "part", "picker", "highlight", "scroll-button", "view-transition-old", "view-transition-new",
      "view-transition-group", "view-transition-image-pair"};
  if (std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames)) return true;
  return starts_with(n, "-webkit-");
}

// Maps a name to a kind that needs no argument; several spellings may share one, as "link" and
// "any-link" do. No result does not mean an error yet, since parse_pseudo_class() goes on to other
// names.
std::optional<K> simple_pseudo_class(std::string_view n) {
  struct Entry { std::string_view name; K kind; };
  static constexpr Entry kTable[] = {
      {"root", K::Root}, {"scope", K::Scope}, {"link", K::Link}, {"any-link", K::Link},
      {"-webkit-any-link", K::Link}, {"-moz-any-link", K::Link}, {"first-child", K::FirstChild},
      {"last-child", K::LastChild}, {"only-child", K::OnlyChild}, {"first-of-type", K::FirstOfType},
      {"last-of-type", K::LastOfType}, {"only-of-type", K::OnlyOfType}, {"empty", K::Empty},
      {"checked", K::Checked}, {"disabled", K::Disabled}, {"enabled", K::Enabled},
      {"required", K::Required}, {"optional", K::Optional}, {"read-only", K::ReadOnly},
      {"read-write", K::ReadWrite}, {"placeholder-shown", K::PlaceholderShown}, {"valid", K::Valid},
      {"invalid", K::Invalid}, {"user-valid", K::UserValid}, {"user-invalid", K::UserInvalid},
      {"in-range", K::InRange}, {"out-of-range", K::OutOfRange}, {"default", K::Default},
      {"indeterminate", K::Indeterminate}, {"open", K::Open},
      {"fullscreen", K::Fullscreen}, {"-webkit-full-screen", K::Fullscreen}, {"modal", K::Modal},
      {"popover-open", K::PopoverOpen}, {"focus", K::Focus},
      {"focus-visible", K::FocusVisible}, {"focus-within", K::FocusWithin}, {"hover", K::Hover},
      {"active", K::Active}};
  for (const Entry& e : kTable)
    if (e.name == n) return e.kind;
  return std::nullopt;
}

SimpleSelector simple(K kind) {
  SimpleSelector s;
  s.kind = kind;
  return s;
}

// Flags the :hover and :active of a compound that holds nothing but those
// (`:hover`, `*:active`): in quirks mode such a compound matches only links.
void mark_pointer_quirk(CompoundSelector& c) {
  // "*" leaves type_name unset, so "*:hover" goes on while "a:hover" stops here. A bare "*" has no
  // simple selectors and stops as well.
  if (c.type_name || c.simple.empty()) return;
  for (const SimpleSelector& s : c.simple) {
    // One other simple selector is enough to leave the compound unflagged, so all are checked
    // before the loop below changes any.
    if (s.kind != K::Hover && s.kind != K::Active) return;
  }
  for (SimpleSelector& s : c.simple) s.flag = true;
}

// Shortest decimal text of a 32-bit float (1.50 gives "1.5", +1 gives "1").
std::string float_text(float v) {
  // The shortest text of a float is far below 64 characters, so the conversion can't run out of
  // room and its error code needs no check.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// What the parser of one selector needs to know about where it stands.
struct Scope {
  // The selectors "&" stands for. Null outside nesting, where "&" is parsed as the root instead.
  const SelectorList* parents = nullptr;
  // How many functional arguments enclose this selector. It feeds the limit in parse_complex(),
  // and only depth 0 gets the quirks-mode flags.
  uint32_t depth = 0;
  bool in_has = false;  // inside a :has() argument, where :has() is refused
};

// The result of one selector. The leading combinator is filled in only for a relative parse, that
// is for :has(); in a nested rule it is worked into the compounds instead.
struct Parsed {
  Selector selector;
  std::optional<Combinator> leading;
};

// Declared ahead because the recursion is mutual: the parser meets a functional pseudo-class,
// parses its argument list, and each part of that list is a complex selector again.
std::optional<Parsed> parse_complex(ValueSlice values, Scope scope, bool implicit_nesting, bool relative);

// Expresses "&" as an :is() over the parent selectors, which are shared by pointer and not parsed
// again. The flag stays unset, so it weighs as much as the heaviest parent: under ".a, #b" it
// counts (1,0,0).
CompoundSelector nesting_compound(const SelectorList& parents) {
  SimpleSelector is = simple(K::Is);
  // The list must exist even when no parent gets in, because a parent that ends in a
  // pseudo-element is left out below.
  is.list = SelectorList{};
  for (const SharedSelector& p : parents)
    if (p->pseudo_element == PseudoElement::NoPseudo) is.list->push_back(p);
  CompoundSelector c;
  c.simple.push_back(std::move(is));
  return c;
}

// The comma-separated argument of a functional pseudo-class. Forgiving lists
// drop the parts that fail; strict lists fail with them.
std::optional<SelectorList> parse_nested_list(ValueSlice values, Scope scope, bool forgiving) {
  SelectorList out;
  ValueSlice trimmed = trim_whitespace(values);
  // An empty argument is decided here, before splitting: ":is()" gives an empty list, ":not()"
  // fails.
  if (trimmed.empty()) {
    if (forgiving) return out;
    return std::nullopt;
  }
  Scope inner = scope;
  // Every level of functional nesting passes through an increment like this one, which is what
  // makes the depth limit hold.
  ++inner.depth;
  for (ValueSlice part : split_commas(trimmed)) {
    // Neither implicit nesting nor a relative start is allowed inside an argument, so ":is(> a)"
    // loses that part and ":not(> a)" fails.
    auto p = parse_complex(part, inner, false, false);
    if (!p || p->selector.pseudo_element != PseudoElement::NoPseudo) {
      if (forgiving) continue;
      return std::nullopt;
    }
    out.push_back(std::make_shared<const Selector>(std::move(p->selector)));
  }
  return out;
}

bool single_compound_each(const SelectorList& list) {
  return std::all_of(list.begin(), list.end(), [](const SharedSelector& s) { return s->compounds.size() == 1; });
}

// Parses the compounds of one complex selector in source order.
class ComplexParser {
 public:
  // A parser serves a single selector: run() moves the collected compounds out, so it must not be
  // called twice on one object.
  ComplexParser(ValueSlice v, Scope scope) : v_(v), scope_(scope) {}

  std::optional<Parsed> run(bool implicit_nesting, bool relative);

 private:
  bool at_end() const { return i_ >= v_.size(); }
  const ComponentValue& cur() const { return v_[i_]; }
  // Null past the end, so callers test the pointer instead of comparing indexes.
  const ComponentValue* peek(size_t k) const { return i_ + k < v_.size() ? &v_[i_ + k] : nullptr; }
  // A comma ends a compound but nothing consumes it. A stray one makes the next parse_compound()
  // read nothing and fail, which rejects the selector instead of looping.
  bool compound_ends() const {
    if (at_end()) return true;
    const ComponentValue& c = cur();
    return c.is_whitespace() || c.is_token(TokenKind::Comma) || c.is_delim('>') || c.is_delim('+') ||
           c.is_delim('~');
  }

  bool parse_compound(CompoundSelector& out);
  bool parse_type(CompoundSelector& out);
  bool parse_attribute(const Block& block, CompoundSelector& out);
  bool parse_pseudo_class(std::string_view name, CompoundSelector& out);
  bool parse_functional(const Function& f, CompoundSelector& out);
  bool parse_pseudo_element(const ComponentValue& v, CompoundSelector& out);
  // Hands the scope on, so "&" and the ban on :has() inside :has() also apply within the argument.
  std::optional<SelectorList> nested(ValueSlice args, bool forgiving) { return parse_nested_list(args, scope_, forgiving); }

  ValueSlice v_;
  Scope scope_;
  size_t i_ = 0;
  std::vector<CompoundSelector> compounds_;  // source order
  // Holds at most one value per selector: a compound refuses a second pseudo-element, and run()
  // refuses a compound after one that has any.
  PseudoElement pseudo_ = PseudoElement::NoPseudo;
  // Set for a pseudo-element that is accepted but not supported; run() turns it into
  // never_matches, while pseudo_ stays NoPseudo.
  bool unsupported_pseudo_ = false;
  bool compound_has_pseudo_ = false;  // the current compound holds a pseudo-element
  // Set once an "&" is read among this selector's own compounds. It stops run() from putting the
  // parents in front a second time.
  bool amp_ = false;
  // The argument of ::slotted(), held back until run() can place it in front of the reversed
  // compounds.
  std::optional<CompoundSelector> slotted_;
};

bool ComplexParser::parse_type(CompoundSelector& out) {
  // [namespace "|"] (name | "*"); the namespace is dropped.
  auto name_or_star = [&](const ComponentValue* v) {
    if (!v) return false;
    if (v->is_token(TokenKind::Ident)) {
      out.type_name = ascii_lower(v->token()->text);
      // The spelling is kept only when lowering changed it: "foreignObject" stores both forms,
      // "div" only type_name. compute_ancestor_hashes() relies on this difference.
      if (*out.type_name != v->token()->text) out.type_written = v->token()->text;
      return true;
    }
    // "*" succeeds without setting type_name, so the universal selector adds nothing to the
    // specificity.
    return v->is_delim('*');
  };
  const ComponentValue& c = cur();
  if (c.is_delim('|')) {
    if (!name_or_star(peek(1))) return false;
    i_ += 2;
    return true;
  }
  const ComponentValue* bar = peek(1);
  if (bar && bar->is_delim('|')) {
    const ComponentValue* n = peek(2);
    // Tested before anything is stored, so a bar without a name or "*" behind it fails the
    // compound.
    if (!n || !(n->is_token(TokenKind::Ident) || n->is_delim('*'))) return false;
    name_or_star(n);
    i_ += 3;
    return true;
  }
  // The result needs no check: parse_compound() calls only on a name, "*" or "|", and the bar was
  // handled above.
  name_or_star(&c);
  ++i_;
  return true;
}

bool ComplexParser::parse_compound(CompoundSelector& out) {
  // The flag describes one compound, so it starts afresh here; run() copies it after the call to
  // remember it for the next one.
  compound_has_pseudo_ = false;
  bool first = true;
  while (!compound_ends()) {
    const ComponentValue& c = cur();
    bool is_type = c.is_token(TokenKind::Ident) || c.is_delim('*') || c.is_delim('|');
    if (compound_has_pseudo_) {
      // Only state pseudo-classes may follow a pseudo-element.
      const ComponentValue* n = peek(1);
      if (!c.is_token(TokenKind::Colon) || !n || !n->is_token(TokenKind::Ident)) return false;
      if (!is_state_pseudo_class(ascii_lower(n->token()->text))) return false;
      // A state on a pseudo-element, as in "::before:hover", is valid but matches nothing. The
      // Never makes run() mark the whole selector.
      out.simple.push_back(simple(K::Never));
      i_ += 2;
    } else if (is_type) {
      // A type may only open a compound: "a.b" parses, ".b*" does not.
      if (!first || !parse_type(out)) return false;
    } else if (const Token* t = c.token(); t && t->kind == TokenKind::Hash) {
      // Only a hash token that forms an identifier is an id selector, so "#1a" fails here.
      if (!t->flag) return false;
      SimpleSelector s = simple(K::Id);
      s.value = t->text;
      out.simple.push_back(std::move(s));
      ++i_;
    } else if (c.is_delim('.')) {
      const ComponentValue* n = peek(1);
      if (!n || !n->is_token(TokenKind::Ident)) return false;
      SimpleSelector s = simple(K::Class);
      s.value = n->token()->text;
      out.simple.push_back(std::move(s));
      i_ += 2;
    } else if (c.is_delim('&')) {
      // nesting_compound() gives a compound with exactly one simple selector, which joins the
      // current one. Thus "&.b" under ".a" becomes ":is(.a).b" in a single compound.
      if (scope_.parents)
        out.simple.push_back(std::move(nesting_compound(*scope_.parents).simple[0]));
      else
        out.simple.push_back(simple(K::Root));
      amp_ = true;
      ++i_;
    } else if (c.is_block('[')) {
      if (!parse_attribute(*c.block(), out)) return false;
      ++i_;
    } else if (c.is_token(TokenKind::Colon)) {
      const ComponentValue* n = peek(1);
      if (!n) return false;
      if (n->is_token(TokenKind::Colon)) {
        const ComponentValue* e = peek(2);
        if (!e || !parse_pseudo_element(*e, out)) return false;
        // Steps over both colons and the name or function after them; the single-colon forms below
        // take two values.
        i_ += 3;
      } else if (n->is_token(TokenKind::Ident)) {
        if (!parse_pseudo_class(ascii_lower(n->token()->text), out)) return false;
        i_ += 2;
      } else if (const Function* f = n->function()) {
        if (!parse_functional(*f, out)) return false;
        i_ += 2;
      } else {
        return false;
      }
    } else {
      return false;
    }
    first = false;
  }
  // Still the first means nothing was read, and an empty compound is a failure.
  return !first;
}

bool ComplexParser::parse_attribute(const Block& block, CompoundSelector& out) {
  std::vector<const ComponentValue*> items = non_whitespace(block.contents);
  // Index of the first item not yet read; items holds no whitespace, so the offsets below count
  // real parts only.
  size_t k = 0;
  auto at = [&](size_t j) -> const ComponentValue* { return j < items.size() ? items[j] : nullptr; };
  auto is_ident = [](const ComponentValue* v) { return v && v->is_token(TokenKind::Ident); };
  auto is_delim = [](const ComponentValue* v, char32_t c) { return v && v->is_delim(c); };

  SimpleSelector s = simple(K::Attr);
  if (is_delim(at(0), '|') && is_ident(at(1))) {
    s.name = at(1)->token()->text;
    k = 2;
  } else if ((is_delim(at(0), '*') || is_ident(at(0))) && is_delim(at(1), '|') && is_ident(at(2))) {
    s.name = at(2)->token()->text;
    k = 3;
  } else if (is_ident(at(0))) {
    // "[lang|=en]" lands here although a bar follows the name: the item after the bar is "=", not
    // a name, so the namespace form above doesn't apply and the bar is left for the operator.
    s.name = at(0)->token()->text;
    k = 1;
  } else {
    return false;
  }
  s.name = ascii_lower(s.name);
  // The default for the attribute, which an explicit "i" or "s" after the value overrides.
  s.flag = html_case_insensitive_attribute(s.name);
  // Nothing after the name: "[href]" is complete without an operator or a value.
  if (k == items.size()) {
    out.simple.push_back(std::move(s));
    return true;
  }
  const ComponentValue* op = at(k);
  if (!op->token() || op->token()->kind != TokenKind::Delim) return false;
  if (op->is_delim('=')) {
    s.op = AttrOperator::Equals;
    k += 1;
  } else {
    // Apart from "=", operators arrive as two delimiters, such as "^" and "=", so the second is
    // checked before the first picks the kind.
    if (!is_delim(at(k + 1), '=')) return false;
    switch (op->token()->delim) {
      case '~': s.op = AttrOperator::Includes; break;
      case '|': s.op = AttrOperator::DashMatch; break;
      case '^': s.op = AttrOperator::Prefix; break;
      case '$': s.op = AttrOperator::Suffix; break;
      case '*': s.op = AttrOperator::Substring; break;
      default: return false;
    }
    k += 2;
  }
  const ComponentValue* value = at(k);
  const Token* vt = value ? value->token() : nullptr;
  if (!vt) return false;
  if (vt->kind == TokenKind::Ident || vt->kind == TokenKind::String)
    s.value = vt->text;
  else if (vt->kind == TokenKind::Number)
    s.value = float_text(vt->value);
  else
    return false;
  ++k;
  if (const ComponentValue* flag = at(k)) {
    if (flag->is_ident("i"))
      s.flag = true;
    else if (flag->is_ident("s"))
      s.flag = false;
    else
      return false;
    ++k;
  }
  // Anything left over, such as a second value, refuses the selector.
  if (k != items.size()) return false;
  out.simple.push_back(std::move(s));
  return true;
}

bool ComplexParser::parse_pseudo_class(std::string_view name, CompoundSelector& out) {
  // This lookup comes first because names such as "hover" are also state pseudo-classes, and the
  // later branch would turn them into Never.
  if (auto kind = simple_pseudo_class(name)) {
    out.simple.push_back(simple(*kind));
  } else if (name == "host") {
    out.simple.push_back(simple(K::ShadowHost));
  } else if (name == "defined") {
    SimpleSelector s = simple(K::Negation);
    // ":defined" is held as a negation with nothing to exclude. A written ":not()" can't produce
    // this, since strict lists fail when empty. The list has to be set because specificity() reads
    // it unchecked.
    s.list = SelectorList{};
    out.simple.push_back(std::move(s));
  } else if (name == "before" || name == "after") {
    // The old single-colon spelling ":before" gives the same result as "::before".
    pseudo_ = name == "before" ? PseudoElement::Before : PseudoElement::After;
    compound_has_pseudo_ = true;
  } else if (name == "first-line" || name == "first-letter") {
    unsupported_pseudo_ = true;
    compound_has_pseudo_ = true;
  } else if (is_state_pseudo_class(name)) {
    out.simple.push_back(simple(K::Never));
  } else {
    return false;
  }
  return true;
}

bool ComplexParser::parse_functional(const Function& f, CompoundSelector& out) {
  const std::string& n = f.name;
  if (n == "is" || n == "matches" || n == "-moz-any" || n == "-webkit-any" || n == "where") {
    SimpleSelector s = simple(K::Is);
    // Forgiving parsing always returns a list, so unlike the strict cases below no check is
    // needed.
    s.list = nested(f.args, true);
    // The flag marks ":where()", whose arguments add no specificity.
    s.flag = n == "where";
    out.simple.push_back(std::move(s));
    return true;
  }
  if (n == "not") {
    SimpleSelector s = simple(K::Negation);
    s.list = nested(f.args, false);
    if (!s.list) return false;
    out.simple.push_back(std::move(s));
    return true;
  }
  if (n == "has") {
    // A :has() inside another would make matching cost grow with a power of
    // the document size; it is refused.
    if (scope_.in_has) return false;
    Scope inner = scope_;
    // These parts go straight to parse_complex() and not through parse_nested_list(), so the depth
    // is raised here.
    inner.depth++;
    inner.in_has = true;
    SimpleSelector s = simple(K::Has);
    s.list = SelectorList{};
    for (ValueSlice part : split_commas(f.args)) {
      auto p = parse_complex(part, inner, false, true);
      if (!p || p->selector.pseudo_element != PseudoElement::NoPseudo) return false;
      // Runs parallel to the list, one entry per part: ":has(> a, b)" stores Child and Descendant.
      // Both must grow together.
      s.has_combinators.push_back(p->leading.value_or(Combinator::Descendant));
      s.list->push_back(std::make_shared<const Selector>(std::move(p->selector)));
    }
    out.simple.push_back(std::move(s));
    return true;
  }
  if (n == "nth-child" || n == "nth-last-child" || n == "nth-of-type" || n == "nth-last-of-type") {
    bool child = n == "nth-child" || n == "nth-last-child";
    SimpleSelector s = simple(child ? K::NthChild : K::NthOfType);
    // The flag means counting from the end.
    s.flag = n == "nth-last-child" || n == "nth-last-of-type";
    ValueSlice args = f.args;
    size_t split = args.size();
    // Only the child forms take "of" and a selector list. In the type forms the word stays in the
    // An+B text, which then fails to parse.
    if (child) {
      for (size_t j = 0; j < args.size(); ++j)
        if (args[j].is_ident("of")) {
          split = j;
          break;
        }
    }
    auto ab = parse_an_plus_b(args.subspan(0, split));
    if (!ab) return false;
    s.a = ab->first;
    s.b = ab->second;
    if (split < args.size()) {
      // The list is set only when "of" was written; specificity() tells the two cases apart by it.
      s.list = nested(args.subspan(split + 1), false);
      if (!s.list) return false;
    }
    out.simple.push_back(std::move(s));
    return true;
  }
  if (n == "lang") {
    SimpleSelector s = simple(K::Lang);
    for (ValueSlice part : split_commas(f.args)) {
      if (part.size() != 1) return false;
      const Token* t = part[0].token();
      if (!t || (t->kind != TokenKind::Ident && t->kind != TokenKind::String)) return false;
      s.langs.push_back(ascii_lower(t->text));
    }
    out.simple.push_back(std::move(s));
    return true;
  }
  if (n == "dir") {
    ValueSlice arg = trim_whitespace(f.args);
    if (arg.size() != 1 || !(arg[0].is_ident("ltr") || arg[0].is_ident("rtl"))) return false;
    SimpleSelector s = simple(K::Dir);
    s.flag = arg[0].is_ident("ltr");
    out.simple.push_back(std::move(s));
    return true;
  }
  if (n == "host" || n == "host-context") {
    SimpleSelector s = simple(n == "host" ? K::ShadowHost : K::HostContext);
    s.list = nested(f.args, false);
    // The host is tested by itself, so each argument must be one compound: ":host(.a.b)" parses,
    // ":host(.a .b)" fails.
    if (!s.list || !single_compound_each(*s.list)) return false;
    out.simple.push_back(std::move(s));
    return true;
  }
  if (n == "state" || n == "active-view-transition-type") {
    out.simple.push_back(simple(K::Never));
    return true;
  }
  return false;
}

bool ComplexParser::parse_pseudo_element(const ComponentValue& v, CompoundSelector&) {
  if (compound_has_pseudo_) return false;
  if (const Token* t = v.token()) {
    if (t->kind != TokenKind::Ident) return false;
    std::string name = ascii_lower(t->text);
    if (name == "before" || name == "after") {
      pseudo_ = name == "before" ? PseudoElement::Before : PseudoElement::After;
    } else if (name == "marker") {
      pseudo_ = PseudoElement::Marker;
    } else if (is_unsupported_pseudo_element(name)) {
      unsupported_pseudo_ = true;
    } else {
      return false;
    }
    compound_has_pseudo_ = true;
    return true;
  }
  const Function* f = v.function();
  if (!f) return false;
  if (f->name == "slotted") {
    // The argument gets no parents, so "&" inside it doesn't expand to them, while the depth and
    // the :has() state carry over.
    auto list = parse_nested_list(f->args, Scope{nullptr, scope_.depth, scope_.in_has}, false);
    // Exactly one selector of one compound is allowed: "::slotted(a, b)" and "::slotted(a b)" both
    // fail.
    if (!list || list->size() != 1 || (*list)[0]->compounds.size() != 1) return false;
    // Copied and not moved, because the selector in the list is shared and const.
    slotted_ = (*list)[0]->compounds[0];
  } else if (is_unsupported_pseudo_function(f->name)) {
    unsupported_pseudo_ = true;
  } else {
    return false;
  }
  compound_has_pseudo_ = true;
  return true;
}

// Collects up to four distinct hashes of ids, classes and types that ancestors of the subject must
// carry. Every stored hash has to be a true requirement, since one that isn't would rule out
// elements that match; leaving some out only weakens the filter.
void compute_ancestor_hashes(Selector& sel) {
  size_t stored = 0;
  auto store = [&](uint32_t h) {
    // Further hashes are dropped. Within a compound ids are stored first, then classes, then the
    // type, so the type is the first to go.
    if (stored == 4) return;
    for (size_t j = 0; j < stored; ++j)
      if (sel.ancestor_hashes[j] == h) return;
    sel.ancestor_hashes[stored++] = h;
  };
  for (size_t i = 1; i < sel.compounds.size(); ++i) {
    // Compounds run from right to left, and the combinator that ties compound i to its right
    // neighbour is stored on that neighbour. For ".a > .b + .c" the order is .c, .b, .a: .b is
    // skipped as a sibling, while .a is stored, being the parent of .b and so of .c too.
    Combinator link = sel.compounds[i - 1].combinator;
    if (link != Combinator::Descendant && link != Combinator::Child) continue;
    const CompoundSelector* c = &sel.compounds[i];
    // Looks through an :is() with a single selector, the form "&" takes under one parent: its
    // subject compound must match that same ancestor. With several selectors none of them is
    // required, so those are not looked into.
    if (!c->type_name && c->simple.size() == 1 && c->simple[0].kind == K::Is && c->simple[0].list &&
        c->simple[0].list->size() == 1)
      c = &(*c->simple[0].list)[0]->compounds[0];
    for (const SimpleSelector& s : c->simple)
      if (s.kind == K::Id) store(selector_hash(HashKind::Id, s.value));
    for (const SimpleSelector& s : c->simple)
      if (s.kind == K::Class) store(selector_hash(HashKind::Class, s.value));
    // An element may match a name as written, whose hash is not the lowered
    // one: such a name filters nothing.
    if (c->type_name && !c->type_written) store(selector_hash(HashKind::Type, *c->type_name));
  }
}

std::optional<Parsed> ComplexParser::run(bool implicit_nesting, bool relative) {
  std::optional<Combinator> leading, pending;
  bool prev_had_pseudo = false;
  for (;;) {
    // Skips whitespace and takes at most one combinator. Whitespace alone leaves pending unset,
    // which reads as Descendant below.
    while (!at_end()) {
      const ComponentValue& c = cur();
      std::optional<Combinator> comb;
      if (c.is_whitespace()) {
        ++i_;
        continue;
      }
      if (c.is_delim('>')) comb = Combinator::Child;
      else if (c.is_delim('+')) comb = Combinator::NextSibling;
      else if (c.is_delim('~')) comb = Combinator::SubsequentSibling;
      else break;
      // A combinator before the first compound is the leading one, later ones join two compounds.
      // A second in the same gap, as in "a > > b", fails.
      std::optional<Combinator>& slot = compounds_.empty() ? leading : pending;
      if (slot) return std::nullopt;
      slot = comb;
      ++i_;
    }
    if (at_end()) break;
    // A pseudo-element may stand only in the last compound, so "a::before b" fails.
    if (prev_had_pseudo) return std::nullopt;
    CompoundSelector compound;
    if (!compounds_.empty()) compound.combinator = pending.value_or(Combinator::Descendant);
    pending.reset();
    if (!parse_compound(compound)) return std::nullopt;
    if (compounds_.size() == kMaxCompounds) return std::nullopt;
    prev_had_pseudo = compound_has_pseudo_;
    compounds_.push_back(std::move(compound));
  }
  // Catches a selector with no compound at all and one that ends in a combinator, such as "a >".
  if (compounds_.empty() || pending) return std::nullopt;

  const SelectorList* parents = scope_.parents;
  bool nest = parents && implicit_nesting;
  Parsed out;
  // A leading combinator has three outcomes: :has() keeps it for the caller, a nested rule joins
  // it to the parents, so "> .b" under ".a" becomes ":is(.a) > .b", and elsewhere it is an error.
  if (leading) {
    if (relative) {
      out.leading = leading;
    } else if (nest) {
      compounds_[0].combinator = *leading;
      compounds_.insert(compounds_.begin(), nesting_compound(*parents));
    } else {
      return std::nullopt;
    }
  } else if (nest && !relative && !amp_) {
    compounds_[0].combinator = Combinator::Descendant;
    compounds_.insert(compounds_.begin(), nesting_compound(*parents));
  }

  Selector& sel = out.selector;
  // Reverses the source order, so index 0 is the subject and each compound's combinator leads to
  // the next index.
  sel.compounds.assign(std::make_move_iterator(compounds_.rbegin()), std::make_move_iterator(compounds_.rend()));
  // The leftmost compound has nothing to its left, so its combinator is set to a fixed value.
  sel.compounds.back().combinator = Combinator::Descendant;
  for (const CompoundSelector& c : sel.compounds) sel.specificity = add_spec(sel.specificity, c.specificity());
  // Follows the summing loop so that the slotted compound is counted once, with one more for the
  // pseudo-element itself: "::slotted(.x)" gives (0,1,1). It then becomes the subject, tied by
  // Slotted to the compound that was written before it.
  if (slotted_) {
    sel.specificity = add_spec(sel.specificity, add_spec(slotted_->specificity(), pack(0, 0, 1)));
    slotted_->combinator = Combinator::Slotted;
    sel.compounds.insert(sel.compounds.begin(), std::move(*slotted_));
  }
  if (pseudo_ != PseudoElement::NoPseudo) sel.specificity = add_spec(sel.specificity, pack(0, 0, 1));
  sel.pseudo_element = pseudo_;
  sel.never_matches = unsupported_pseudo_;
  if (scope_.depth == 0) {
    // With a pseudo-element the subject compound is skipped: the pseudo-element isn't among its
    // simple selectors, so ":hover::before" would wrongly look like a bare ":hover".
    for (size_t i = pseudo_ != PseudoElement::NoPseudo ? 1 : 0; i < sel.compounds.size(); ++i) {
      mark_pointer_quirk(sel.compounds[i]);
    }
  }
  // All compounds have to match, so one Never settles the whole selector. Lists inside functional
  // pseudo-classes aren't searched; their selectors carry a never_matches of their own.
  for (const CompoundSelector& c : sel.compounds)
    for (const SimpleSelector& s : c.simple)
      if (s.kind == K::Never) sel.never_matches = true;
  bool slotted = std::any_of(sel.compounds.begin(), sel.compounds.end(),
                             [](const CompoundSelector& c) { return c.combinator == Combinator::Slotted; });
  // The compounds left of ::slotted() describe the slot and its ancestors in the shadow tree. They
  // aren't ancestors of the slotted element in its own tree, so their hashes must not filter it.
  if (!slotted) compute_ancestor_hashes(sel);
  return out;
}

std::optional<Parsed> parse_complex(ValueSlice values, Scope scope, bool implicit_nesting, bool relative) {
  ValueSlice v = trim_whitespace(values);
  // An empty part, as between the commas of "a,,b", fails here.
  if (v.empty() || scope.depth > kMaxDepth) return std::nullopt;
  return ComplexParser(v, scope).run(implicit_nesting, relative);
}

// A decimal integer with an optional sign; nullopt on anything else or overflow.
std::optional<int64_t> parse_int(std::string_view s) {
  // from_chars() accepts a minus but no plus, so the plus is removed first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || (s[0] == '-' && s.size() == 1)) return std::nullopt;
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be used up, otherwise "3x" would pass as 3.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// Counts the simple selectors and the type only. Pseudo-elements and ::slotted() aren't part of a
// compound, so run() adds them.
uint32_t CompoundSelector::specificity() const {
  uint32_t s = type_name ? pack(0, 0, 1) : 0;
  const uint32_t one_b = pack(0, 1, 0);
  for (const SimpleSelector& x : simple) {
    switch (x.kind) {
      case K::Id: s = add_spec(s, pack(1, 0, 0)); break;
      // With "of" the heaviest listed selector comes on top of the pseudo-class itself:
      // ":nth-child(2 of .a, #b)" gives (0,1,0) plus (1,0,0), so (1,1,0).
      case K::NthChild: s = add_spec(s, x.list ? add_spec(one_b, max_spec(*x.list)) : one_b); break;
      case K::Negation:
      // Reads the list unchecked: whoever creates a Negation or Has must set it, even if empty.
      case K::Has: s = add_spec(s, max_spec(*x.list)); break;
      case K::Is:
        if (!x.flag && x.list) s = add_spec(s, max_spec(*x.list));
        break;
      case K::ShadowHost:
      case K::HostContext: s = add_spec(s, x.list ? add_spec(one_b, max_spec(*x.list)) : one_b); break;
      default: s = add_spec(s, one_b); break;
    }
  }
  return s;
}

// Each kind starts from its own value, so "#a", ".a" and "a" hash apart. Whatever hashes elements
// for comparison with ancestor_hashes has to use this same function.
uint32_t selector_hash(HashKind kind, std::string_view text) {
  uint32_t h = kind == HashKind::Id ? 3178393271u : kind == HashKind::Class ? 1538978030u : 522970236u;
  // Unsigned characters keep bytes above 127 from being sign-extended; the multiplication wraps,
  // which is well defined for uint32_t.
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  // Zero is never returned, so it can't be mistaken for a real hash.
  return h == 0 ? 1 : h;
}

// The tokenizer cuts An+B in many ways: "2n+1" is a dimension and a number, "2n-1" a single
// dimension with the unit "n-1", "-n+3" an identifier and a number. The tokens are therefore
// joined back into one text, which is then split at the "n".
std::optional<std::pair<int32_t, int32_t>> parse_an_plus_b(ValueSlice values) {
  std::string text;
  for (const ComponentValue& v : values) {
    const Token* t = v.token();
    if (!t) return std::nullopt;
    switch (t->kind) {
      case TokenKind::Whitespace: break;
      case TokenKind::Ident: text += t->text; break;
      case TokenKind::Delim:
        if (t->delim != '+' && t->delim != '-') return std::nullopt;
        text += char(t->delim);
        break;
      case TokenKind::Number: {
        // Only integers are allowed, so "1.5" fails, as a fractional dimension does below.
        if (!t->flag) return std::nullopt;
        int64_t n = base::saturating_cast<int64_t>(t->value);
        // The number's text has lost its plus sign. It is put back after an "n", since the part
        // behind the "n" must start with a sign; a negative number brings its own.
        if (!text.empty() && (text.back() == 'n' || text.back() == 'N') && n >= 0) text += '+';
        text += std::to_string(n);
        break;
      }
      case TokenKind::Dimension:
        if (std::trunc(t->value) != t->value) return std::nullopt;
        text += std::to_string(base::saturating_cast<int64_t>(t->value));
        text += t->text;
        break;
      default: return std::nullopt;
    }
  }
  text = ascii_lower(text);
  int64_t a = 0, b = 0;
  if (text == "even") {
    a = 2;
  } else if (text == "odd") {
    a = 2, b = 1;
  } else if (size_t n = text.find('n'); n != std::string::npos) {
    std::string_view before = std::string_view(text).substr(0, n), after = std::string_view(text).substr(n + 1);
    if (before.empty() || before == "+") a = 1;
    else if (before == "-") a = -1;
    else if (auto v = parse_int(before)) a = *v;
    else return std::nullopt;
    if (!after.empty()) {
      if (after[0] != '+' && after[0] != '-') return std::nullopt;
      while (!after.empty() && after[0] == '+') after.remove_prefix(1);
      std::string_view digits = after.substr(!after.empty() && after[0] == '-' ? 1 : 0);
      // Refuses a sign with no digits behind it, as in "2n+".
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
      auto v = parse_int(after);
      if (!v) return std::nullopt;
      b = *v;
    }
  } else {
    // Without an "n" the text is a plain position: "5" gives a = 0 and b = 5.
    auto v = parse_int(text);
    if (!v) return std::nullopt;
    b = *v;
  }
  // Huge values are limited, not refused: a factor past the 64-bit range was saturated above,
  // still parses, and ends as 1000000. The bound also makes the narrowing to 32 bits lossless.
  auto clamp = [](int64_t x) { return int32_t(std::clamp<int64_t>(x, -1000000, 1000000)); };
  return std::pair{clamp(a), clamp(b)};
}

// One part that fails rejects the whole list, unlike the forgiving lists of :is(). Parts start at
// depth 0 with implicit nesting on, which has an effect only when parents are given.
std::optional<SelectorList> parse_selector_list(ValueSlice values, const SelectorList* parents) {
  ValueSlice v = trim_whitespace(values);
  if (v.empty()) return std::nullopt;
  SelectorList out;
  for (ValueSlice part : split_commas(v)) {
    auto p = parse_complex(part, Scope{parents, 0, false}, true, false);
    if (!p) return std::nullopt;
    out.push_back(std::make_shared<const Selector>(std::move(p->selector)));
  }
  return out;
}

// Blank text yields no value, as parse_selector_list() refuses an empty list.
std::optional<SelectorList> parse_selector_text(std::string_view text) {
  ComponentValues values = parse_component_values(text);
  return parse_selector_list(values);
}

}  // namespace css
