// Grouping tokens into component values, and the slice helpers.
#include "css/component_value.h"

namespace css {

bool ComponentValue::is_token(TokenKind k) const {
  const Token* t = token();
  return t && t->kind == k;
}

bool ComponentValue::is_delim(char32_t c) const {
  const Token* t = token();
  return t && t->is_delim(c);
}

bool ComponentValue::is_ident(std::string_view keyword) const {
  const Token* t = token();
  return t && t->kind == TokenKind::Ident && eq_ignore_ascii_case(t->text, keyword);
}

bool ComponentValue::is_function(std::string_view name) const {
  const Function* f = function();
  return f && f->name == name;
}

bool ComponentValue::is_block(char32_t bracket) const {
  const Block* b = block();
  return b && b->bracket == bracket;
}

ComponentValues ComponentValue::clone_list(ValueSlice values) {
  return ComponentValues(values.begin(), values.end());
}

namespace {

constexpr size_t kMaxOpen = 96;

struct Container {
  ComponentValues items;
  bool is_function = false;
  std::string name;
  char32_t bracket = 0;
  int closer = 0;  // 1 ")", 2 "]", 3 "}"; 0 for the top level
};

int closer_of(TokenKind k) {
  switch (k) {
    case TokenKind::CloseParen: return 1;
    case TokenKind::CloseSquare: return 2;
    case TokenKind::CloseCurly: return 3;
    default: return 0;
  }
}

int opener_of(TokenKind k) {
  switch (k) {
    case TokenKind::Function:
    case TokenKind::OpenParen: return 1;
    case TokenKind::OpenSquare: return 2;
    case TokenKind::OpenCurly: return 3;
    default: return 0;
  }
}

void close_top(std::vector<Container>& stack) {
  Container c = std::move(stack.back());
  stack.pop_back();
  ComponentValue v;
  if (c.is_function)
    v.v = Function{std::move(c.name), std::move(c.items)};
  else
    v.v = Block{c.bracket, std::move(c.items)};
  stack.back().items.push_back(std::move(v));
}

}  // namespace

ComponentValues parse_component_values(std::vector<Token> tokens) {
  std::vector<Container> stack(1);
  size_t skip = 0;
  for (Token& t : tokens) {
    int open = opener_of(t.kind), close = closer_of(t.kind);
    if (skip > 0) {
      if (open) ++skip;
      if (close) --skip;
      continue;
    }
    if (open) {
      // The top level counts as one container: at most 96 more may open.
      if (stack.size() > kMaxOpen) {
        skip = 1;
        continue;
      }
      Container c;
      c.closer = open;
      if (t.kind == TokenKind::Function) {
        c.is_function = true;
        c.name = ascii_lower(t.text);
      } else {
        c.bracket = open == 1 ? U'(' : open == 2 ? U'[' : U'{';
      }
      stack.push_back(std::move(c));
      continue;
    }
    if (close && stack.size() > 1 && stack.back().closer == close) {
      close_top(stack);
      continue;
    }
    stack.back().items.push_back(ComponentValue{std::move(t)});
  }
  while (stack.size() > 1) close_top(stack);
  return std::move(stack.front().items);
}

ComponentValues parse_component_values(std::string_view text) {
  return parse_component_values(tokenize(text));
}

ValueSlice trim_whitespace(ValueSlice values) {
  size_t b = 0, e = values.size();
  while (b < e && values[b].is_whitespace()) ++b;
  while (e > b && values[e - 1].is_whitespace()) --e;
  return values.subspan(b, e - b);
}

namespace {

std::vector<ValueSlice> split_at(ValueSlice values, TokenKind separator, bool trim) {
  std::vector<ValueSlice> parts;
  size_t start = 0;
  for (size_t i = 0; i <= values.size(); ++i) {
    if (i < values.size() && !values[i].is_token(separator)) continue;
    ValueSlice part = values.subspan(start, i - start);
    parts.push_back(trim ? trim_whitespace(part) : part);
    start = i + 1;
  }
  return parts;
}

}  // namespace

std::vector<ValueSlice> split_commas(ValueSlice values) { return split_at(values, TokenKind::Comma, true); }

std::vector<ValueSlice> split_semicolons(ValueSlice values) { return split_at(values, TokenKind::Semicolon, false); }

std::vector<const ComponentValue*> non_whitespace(ValueSlice values) {
  std::vector<const ComponentValue*> out;
  for (const ComponentValue& v : values)
    if (!v.is_whitespace()) out.push_back(&v);
  return out;
}

bool contains_var(const ComponentValue& value) {
  if (const Function* f = value.function()) {
    if (f->name == "var" || f->name == "env") return true;
    for (const ComponentValue& a : f->args)
      if (contains_var(a)) return true;
  } else if (const Block* b = value.block()) {
    for (const ComponentValue& c : b->contents)
      if (contains_var(c)) return true;
  }
  return false;
}

uint8_t single_ident(ValueSlice values) {
  ValueSlice v = trim_whitespace(values);
  if (v.size() != 1) return kNotCssWide;
  if (v[0].is_ident("inherit")) return 0;
  if (v[0].is_ident("initial")) return 1;
  if (v[0].is_ident("unset")) return 2;
  if (v[0].is_ident("revert")) return 3;
  if (v[0].is_ident("revert-layer")) return 4;
  return kNotCssWide;
}

}  // namespace css
