/*
 * Tests component values for identifiers and cuts value lists at commas or at a slash. Apart from
 * the lower-cased copy, the functions written out here hand back pointers or positions into the
 * caller's values, so those values must outlive the results.
 */
#include "css/values_reader.h"

#include "css/values_easing.h"

namespace css {

bool is_ident(const ComponentValue& v, std::string_view keyword) {
  auto* t = as_token(v);
  return t && t->kind == TokenKind::Ident && eq_ignore_ascii_case(t->text, keyword);
}

std::optional<std::string> ident_lowercase(const ComponentValue& v) {
  auto* t = as_token(v);
  if (!t || t->kind != TokenKind::Ident) return std::nullopt;
  return ascii_lower(t->text);
}

const std::string* ident_text(const ComponentValue& v) {
  auto* t = as_token(v);
  return t && t->kind == TokenKind::Ident ? &t->text : nullptr;
}

std::vector<ValueRefs> split_comma_refs(ValueSpan values) {
  // Starting with one item keeps back() valid and gives one more item than there are commas:
  // "a,,b" yields three with an empty middle one, and empty input yields one empty item.
  std::vector<ValueRefs> items(1);
  for (auto* v : values) {
    if (is_token(*v, TokenKind::Comma)) {
      items.emplace_back();
    } else {
      items.back().push_back(v);
    }
  }
  return items;
}

std::vector<ValueRefs> split_list_items(std::span<const ComponentValue> values) {
  std::vector<ValueRefs> items;
  for (auto part : split_commas(values)) items.push_back(non_whitespace(part));
  return items;
}

}  // namespace css

namespace css {

std::optional<size_t> find_slash(ValueSpan values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (is_delim(*values[i], '/')) return i;
  }
  return std::nullopt;
}

SlashSplit split_slash(ValueSpan values) {
  SlashSplit s;
  auto at = find_slash(values);
  if (!at) {
    s.before.assign(values.begin(), values.end());
    return s;
  }
  s.before.assign(values.begin(), values.begin() + *at);
  s.after.assign(values.begin() + *at + 1, values.end());
  // Tells "a /" from "a", since `after` is empty in both.
  s.has_after = true;
  return s;
}

}  // namespace css
