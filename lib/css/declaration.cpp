// Declarations and @supports conditions.
#include "css/declaration.h"

#include <algorithm>

#include "css/property_table.h"
#include "css/selector.h"

namespace css {

namespace {

// Turns one declaration's component values into typed entries appended to a caller's list, and
// answers @supports by running the same parser into a scratch list. parse_declaration splits off
// name, value and importance, then tests the cases in a fixed order: custom property, value
// holding var(), CSS-wide keyword, ordinary grammar. An invalid declaration appends nothing, and
// @supports relies on that: an empty scratch list means unsupported. The two @supports functions
// call each other to follow nested parentheses.
bool is_custom_name(std::string_view name) { return name.size() >= 2 && name[0] == '-' && name[1] == '-'; }

Declaration special(uint8_t kind, DeclarationValue value) {
  Declaration d;
  d.kind = kind;
  d.value = std::move(value);
  return d;
}

// Clones before rewriting urls, because the slice is a view of values that belong to the caller.
std::shared_ptr<const ComponentValues> resolved_copy(ValueSlice value, const UrlResolver& resolver) {
  ComponentValues copy = ComponentValue::clone_list(value);
  resolve_value_urls(copy, resolver);
  return std::make_shared<const ComponentValues>(std::move(copy));
}

void push(DeclarationList& out, Declaration d, bool important) { out.push_back(DeclaredValue{std::move(d), important}); }

void parse_custom(std::string_view name, ValueSlice value, const UrlResolver& resolver, bool important,
                  DeclarationList& out) {
  Custom c;
  c.name = std::string(name);
  // A keyword counts only as the whole value: "initial" gives kind 2 and "inherit" kind 1, while
  // "inherit 4px" stays at 0 and keeps its values. An empty value also stays at 0 and is still
  // pushed, with an empty list.
  if (value.size() == 1 && value[0].is_token(TokenKind::Ident)) {
    if (value[0].is_ident("initial"))
      c.value_kind = 2;
    else if (value[0].is_ident("inherit") || value[0].is_ident("unset") || value[0].is_ident("revert") ||
             value[0].is_ident("revert-layer"))
      c.value_kind = 1;
  }
  if (c.value_kind == 0) c.values = resolved_copy(value, resolver);
  push(out, special(Declaration::kCustom, std::move(c)), important);
}

}  // namespace

std::optional<RawDeclaration> split_declaration(ValueSlice values) {
  ValueSlice v = trim_whitespace(values);
  if (v.size() < 2 || !v[0].is_token(TokenKind::Ident)) return std::nullopt;
  size_t k = 1;
  while (k < v.size() && v[k].is_whitespace()) ++k;
  if (k >= v.size() || !v[k].is_token(TokenKind::Colon)) return std::nullopt;
  // Name and value are views into the input, so the result must not outlive it.
  RawDeclaration d{v[0].token()->text, trim_whitespace(v.subspan(k + 1)), false};
  ValueSlice value = d.value;
  if (!value.empty() && value.back().is_ident("important")) {
    // Whitespace may stand between "!" and "important". For "red ! important", five values, j goes
    // from 4 to 3, finds "!" at index 2 and keeps the first two values, trimmed to "red". Without
    // the "!", the word stays part of the value.
    size_t j = value.size() - 1;
    while (j > 0 && value[j - 1].is_whitespace()) --j;
    if (j > 0 && value[j - 1].is_delim('!')) {
      d.important = true;
      d.value = trim_whitespace(value.subspan(0, j - 1));
    }
  }
  return d;
}

void parse_declaration(ValueSlice values, const UrlResolver& resolver, DeclarationList& out) {
  auto raw = split_declaration(values);
  if (!raw) return;
  std::string_view name = raw->name;
  ValueSlice value = raw->value;
  bool important = raw->important;

  // Tested before lower-casing, since custom names keep their case, and before the empty-value
  // test, since a custom property may be empty.
  if (is_custom_name(name)) {
    parse_custom(name, value, resolver, important, out);
    return;
  }
  std::string lower = ascii_lower(name);
  auto longhands = shorthand_longhands(lower);
  if (!longhands || value.empty()) return;

  // No grammar can judge a value before its var() is replaced, so it is kept whole, once, with the
  // longhands it stands for. This must come before the keyword and grammar steps.
  if (std::any_of(value.begin(), value.end(), [](const ComponentValue& c) { return contains_var(c); })) {
    WithVariables w;
    w.name = std::make_shared<const std::string>(lower);
    w.values = resolved_copy(value, resolver);
    w.properties.assign(longhands->begin(), longhands->end());
    push(out, special(Declaration::kWithVariables, std::move(w)), important);
    return;
  }
  // The keyword is spread over the longhands: a shorthand covering four of them pushes four
  // entries with the same importance.
  if (uint8_t k = single_ident(value); k != kNotCssWide) {
    for (PropertyId id : *longhands) push(out, special(Declaration::kCssWide, CssWide{k, id}), important);
    return;
  }
  std::vector<Declaration> parsed;
  if (!parse_longhands(lower, value, resolver, parsed)) return;
  for (Declaration& d : parsed) push(out, std::move(d), important);
}

bool parse_longhands(std::string_view lower_name, ValueSlice value, const UrlResolver& resolver,
                     std::vector<Declaration>& out) {
  // Parsing may append some longhands before it meets a bad part; cutting back to this size drops
  // them and keeps the caller's earlier entries.
  size_t before = out.size();
  if (parse_property_value(unprefix_property(lower_name), value, resolver, out)) return true;
  out.resize(before);
  return false;
}

void resolve_value_urls(std::span<ComponentValue> values, const UrlResolver& resolver) {
  for (ComponentValue& v : values) {
    if (Token* t = v.token()) {
      if (t->kind == TokenKind::Url) t->text = resolver(t->text);
    } else if (Function* f = v.function()) {
      if (f->name == "url" || f->name == "src") {
        auto s = std::find_if(f->args.begin(), f->args.end(),
                              [](const ComponentValue& a) { return a.is_token(TokenKind::String); });
        if (s == f->args.end()) continue;
        // The token is completed before the assignment below, which destroys the function whose
        // string is being read.
        Token url;
        url.kind = TokenKind::Url;
        url.text = resolver(s->token()->text);
        v.v = std::move(url);
      } else {
        resolve_value_urls(f->args, resolver);
      }
    } else if (Block* b = v.block()) {
      resolve_value_urls(b->contents, resolver);
    }
  }
}

bool uses_container_units(std::string_view text) {
  auto is_name = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  for (size_t at = text.find("cq"); at != std::string_view::npos; at = text.find("cq", at + 1)) {
    if (at == 0 || text[at - 1] < '0' || text[at - 1] > '9') continue;
    std::string_view rest = text.substr(at + 2);
    size_t unit = 0;
    if (rest.substr(0, 3) == "min" || rest.substr(0, 3) == "max")
      unit = 3;
    else if (!rest.empty() && (rest[0] == 'w' || rest[0] == 'h' || rest[0] == 'i' || rest[0] == 'b'))
      unit = 1;
    if (unit == 0) continue;
    // In "2cqmin" the unit is three letters and ends the text, so it matches. In "1cqwide" the
    // letter after "w" continues the name, so the search moves on.
    if (unit == rest.size() || !is_name(rest[unit])) return true;
  }
  return false;
}

namespace {

// Invalid is kept for shapes that cannot be an operand: a bare token or a block not opened by "(".
// An unknown function or empty parentheses are False, which "not" can still turn into True.
SupportsResult eval_supports_in_parens(const ComponentValue& x) {
  if (x.token()) return SupportsResult::Invalid;
  if (const Function* f = x.function()) {
    if (f->name != "selector") return SupportsResult::False;
    return parse_selector_list(f->args) ? SupportsResult::True : SupportsResult::False;
  }
  const Block* b = x.block();
  if (b->bracket != '(') return SupportsResult::Invalid;
  auto w = non_whitespace(b->contents);
  if (w.empty()) return SupportsResult::False;
  if (w[0]->is_block('(') || w[0]->is_ident("not")) {
    SupportsResult r = eval_supports_condition(w);
    // A malformed condition inside parentheses counts as False, so it does not void the whole
    // prelude.
    return r == SupportsResult::True ? r : SupportsResult::False;
  }
  DeclarationList scratch;
  parse_declaration(b->contents, [](std::string_view s) { return std::string(s); }, scratch);
  return scratch.empty() ? SupportsResult::False : SupportsResult::True;
}

}  // namespace

SupportsResult eval_supports_condition(const std::vector<const ComponentValue*>& v) {
  if (v.empty()) return SupportsResult::Invalid;
  if (v[0]->is_ident("not")) {
    // "not" takes exactly one operand and cannot start a chain: "not (a) and (b)" has four values
    // and is Invalid.
    if (v.size() != 2) return SupportsResult::Invalid;
    SupportsResult r = eval_supports_in_parens(*v[1]);
    if (r == SupportsResult::Invalid) return r;
    return r == SupportsResult::True ? SupportsResult::False : SupportsResult::True;
  }
  SupportsResult first = eval_supports_in_parens(*v[0]);
  if (first == SupportsResult::Invalid || v.size() == 1) return first;
  // Operands and operators alternate, so a well-formed chain has an odd length. This also keeps
  // the i + 1 index below in range.
  if (v.size() % 2 == 0) return SupportsResult::Invalid;
  bool is_and = v[1]->is_ident("and");
  if (!is_and && !v[1]->is_ident("or")) return SupportsResult::Invalid;
  bool all = first == SupportsResult::True, any = all;
  // The first operator fixes the kind of chain, so "(a) and (b) or (c)" is Invalid. The loop runs
  // on after the answer is settled, because a later malformed operand must still make the
  // condition Invalid.
  for (size_t i = 1; i < v.size(); i += 2) {
    if (!v[i]->is_ident(is_and ? "and" : "or")) return SupportsResult::Invalid;
    SupportsResult r = eval_supports_in_parens(*v[i + 1]);
    if (r == SupportsResult::Invalid) return r;
    all = all && r == SupportsResult::True;
    any = any || r == SupportsResult::True;
  }
  return (is_and ? all : any) ? SupportsResult::True : SupportsResult::False;
}

}  // namespace css
