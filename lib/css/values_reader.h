// Small readers over component values shared by the value grammars (internal to lib/css).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "css/component_value.h"

namespace css {

using ValueRefs = std::vector<const ComponentValue*>;
using ValueSpan = std::span<const ComponentValue* const>;

inline const Token* as_token(const ComponentValue& v) { return v.token(); }
inline const Function* as_function(const ComponentValue& v) { return v.function(); }
inline const Block* as_block(const ComponentValue& v) { return v.block(); }

inline bool is_token(const ComponentValue& v, TokenKind kind) {
  auto* t = as_token(v);
  return t && t->kind == kind;
}
inline bool is_delim(const ComponentValue& v, char32_t c) {
  auto* t = as_token(v);
  return t && t->kind == TokenKind::Delim && t->delim == c;
}
inline float token_number(const Token& t) { return t.value; }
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

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  return eq_ignore_ascii_case(a, b);
}
// An ident token equal to the keyword ignoring ASCII case.
bool is_ident(const ComponentValue& v, std::string_view keyword);
// A copy of an ident's text with ASCII letters lower-cased; nothing for any other value.
std::optional<std::string> ident_lowercase(const ComponentValue& v);
// The text of an ident token; nullptr for any other value.
const std::string* ident_text(const ComponentValue& v);

// Splits a list of references at comma tokens.
std::vector<ValueRefs> split_comma_refs(ValueSpan values);

}  // namespace css

namespace css {

// The parts before and after the first top-level "/" delimiter; `has_after`
// is false when there is none.
struct SlashSplit {
  ValueRefs before, after;
  bool has_after = false;
};
SlashSplit split_slash(ValueSpan values);
std::optional<size_t> find_slash(ValueSpan values);

}  // namespace css
