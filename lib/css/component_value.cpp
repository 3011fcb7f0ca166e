// Grouping tokens into component values, and the slice helpers.
#include "css/component_value.h"

#include <iterator>

namespace css {

bool ComponentValue::is_token(TokenKind k) const {
  const Token* t = token();
  return t && t->kind == k;
}

bool ComponentValue::is_delim(char32_t c) const {
  const Token* t = token();
  return t && t->is_delim(c);
}

// Identifiers keep the case they were written in, hence the case-blind comparison.
bool ComponentValue::is_ident(std::string_view keyword) const {
  const Token* t = token();
  return t && t->kind == TokenKind::Ident && eq_ignore_ascii_case(t->text, keyword);
}

// An exact comparison: the parser stores function names in lower case, so `name` must be lower
// case too.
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

// Bounds the nesting of parsed values, and with it the depth of recursive walks such as
// contains_var.
constexpr size_t kMaxOpen = 96;

// An open function or block. Its items are on the one list of all items
// from `first` on; those of the containers it holds come after them.
struct Open {
  size_t first = 0;
  bool is_function = false;
  std::string name;
  char32_t bracket = 0;
  int closer = 0;  // 1 ")", 2 "]", 3 "}"
};

int closer_of(TokenKind k) {
  switch (k) {
    case TokenKind::CloseParen: return 1;
    case TokenKind::CloseSquare: return 2;
    case TokenKind::CloseCurly: return 3;
    default: return 0;
  }
}

// The numbers must agree with closer_of, since an opener's number is stored as the closer to wait
// for. A function token includes its parenthesis, so it shares 1.
int opener_of(TokenKind k) {
  switch (k) {
    case TokenKind::Function:
    case TokenKind::OpenParen: return 1;
    case TokenKind::OpenSquare: return 2;
    case TokenKind::OpenCurly: return 3;
    default: return 0;
  }
}

// The items from `first` on, moved into a list of their own size.
ComponentValues take_from(ComponentValues& items, size_t first) {
  ComponentValues out(std::make_move_iterator(items.begin() + static_cast<long>(first)),
                      std::make_move_iterator(items.end()));
  items.erase(items.begin() + static_cast<long>(first), items.end());
  return out;
}

// The items are taken off before the container is pushed, so it lands at index `first`, as the
// next item of its parent.
void close_top(std::vector<Open>& stack, ComponentValues& items) {
  Open c = std::move(stack.back());
  stack.pop_back();
  ComponentValue v;
  if (c.is_function)
    v.v = Function{std::move(c.name), take_from(items, c.first)};
  else
    v.v = Block{c.bracket, take_from(items, c.first)};
  items.push_back(std::move(v));
}

}  // namespace

// Every item goes on one list that keeps its storage; a container's items
// leave it, in one list made at its size, when the container closes.
ComponentValues parse_component_values(std::vector<Token> tokens) {
  ComponentValues items;
  // A token adds at most one item, a container counting for its opener, so the list does not
  // outgrow this.
  items.reserve(tokens.size());
  std::vector<Open> stack;  // the open containers; the top level is not one
  size_t skip = 0;
  for (Token& t : tokens) {
    int open = opener_of(t.kind), close = closer_of(t.kind);
    // Inside a container that is too deep, everything is dropped up to its end; `skip` counts the
    // openers still pending, of any kind.
    if (skip > 0) {
      if (open) ++skip;
      if (close) --skip;
      continue;
    }
    if (open) {
      // The top level counts as one container: at most 96 more may open.
      if (stack.size() + 1 > kMaxOpen) {
        skip = 1;
        continue;
      }
      Open c;
      // In "x,f(y)", x and the comma sit at 0 and 1, so f gets first = 2. Then y goes to 2, and
      // closing f moves it out and puts f there.
      c.first = items.size();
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
    // Only the innermost container can be closed. A closer that does not fit it, or has nothing to
    // close, is kept as an ordinary item below.
    if (close && !stack.empty() && stack.back().closer == close) {
      close_top(stack, items);
      continue;
    }
    items.push_back(ComponentValue{std::move(t)});
  }
  while (!stack.empty()) close_top(stack, items);
  // Containers still open at the end of input have been closed as if their closers were there.
  // Moving the items out gives the caller a list without the spare capacity reserved above.
  return take_from(items, 0);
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
  // Runs one step past the end so that the last part is emitted too. Empty parts are kept: "a,,b"
  // gives three, and empty input gives one. Separators inside functions and blocks are not seen,
  // being nested in a single value.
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

// The pointers refer to the slice's own elements, so the underlying list must outlive them and
// stay unchanged.
std::vector<const ComponentValue*> non_whitespace(ValueSlice values) {
  std::vector<const ComponentValue*> out;
  for (const ComponentValue& v : values)
    if (!v.is_whitespace()) out.push_back(&v);
  return out;
}

// Searches at any depth, so a var() inside calc() or a bracketed block counts.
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

// Gives 0 to 4 only when the keyword stands alone: " Inherit " gives 0, while "inherit inherit" or
// an empty list gives kNotCssWide.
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
