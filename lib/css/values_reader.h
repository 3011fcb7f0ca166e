// Small readers over component values shared by the value grammars (internal to lib/css).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "css/tokenizer.h"

namespace css {

using ValueRefs = std::vector<const ComponentValue*>;
using ValueSpan = std::span<const ComponentValue* const>;

// The component values that are not whitespace tokens, in order.
ValueRefs non_whitespace(std::span<const ComponentValue> values);

inline const Token* as_token(const ComponentValue& v) { return std::get_if<Token>(&v.value); }
inline const Function* as_function(const ComponentValue& v) {
  return std::get_if<Function>(&v.value);
}
inline const Block* as_block(const ComponentValue& v) { return std::get_if<Block>(&v.value); }

inline bool is_token(const ComponentValue& v, TokenKind kind) {
  auto* t = as_token(v);
  return t && t->kind == kind;
}
inline bool is_delim(const ComponentValue& v, char32_t c) {
  auto* t = as_token(v);
  return t && t->kind == TokenKind::Delim && t->delim() == c;
}
inline float token_number(const Token& t) { return t.number(); }
inline const std::string& function_name(const ComponentValue& v) { return as_function(v)->name; }
inline std::span<const ComponentValue> function_args(const ComponentValue& v) {
  return as_function(v)->args;
}
inline bool is_function(const ComponentValue& v, std::string_view name) {
  auto* f = as_function(v);
  return f && f->name == name;
}
inline bool is_block(const ComponentValue& v, char32_t bracket) {
  auto* b = as_block(v);
  return b && b->bracket == bracket;
}

bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view s);
// An ident token equal to the keyword ignoring ASCII case.
bool is_ident(const ComponentValue& v, std::string_view keyword);
// A copy of an ident's text with ASCII letters lower-cased; nothing for any other value.
std::optional<std::string> ident_lowercase(const ComponentValue& v);
// The text of an ident token; nullptr for any other value.
const std::string* ident_text(const ComponentValue& v);

// Splits a list of references at comma tokens.
std::vector<ValueRefs> split_comma_refs(ValueSpan values);
// Splits the component values at top-level commas, each item without whitespace.
std::vector<ValueRefs> split_list_items(std::span<const ComponentValue> values);

}  // namespace css
