// The per-property handler table of the value parser (internal to lib/css).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "css/values.h"
#include "css/values_keywords.h"
#include "css/values_reader.h"

namespace css {

// What every property handler reads: the name, the values as written, the
// non-whitespace values, the single value (when there is exactly one) and its
// lower-cased text when it is an ident.
struct Input {
  std::string_view name;
  std::span<const ComponentValue> raw;
  ValueRefs values;
  const ComponentValue* single = nullptr;
  std::optional<std::string> keyword;
  const UrlResolver& resolver;
  std::vector<Declaration>& out;

  bool push_value(uint8_t kind, uint8_t sub, DeclarationValue value);
  template <class T>
  bool push(uint8_t kind, uint8_t sub, T value) {
    return push_value(kind, sub, DeclarationValue(std::move(value)));
  }
};

// Appends a keyword code; false for 255 (not a keyword of the property).
inline bool push_code(Input& in, uint8_t kind, uint8_t code) {
  return code != 255 && in.push(kind, 0, code);
}
// The single keyword looked up in a table.
template <size_t N>
bool keyword_longhand(Input& in, uint8_t kind, const KeywordCode (&table)[N]) {
  return in.keyword && push_code(in, kind, lookup_keyword(table, *in.keyword));
}
inline bool code_longhand(Input& in, uint8_t kind, uint8_t (*table)(std::string_view)) {
  return in.keyword && push_code(in, kind, table(*in.keyword));
}

using HandlerTable = std::unordered_map<std::string_view, bool (*)(Input&)>;
void add_flex_and_grid_handlers(HandlerTable& table);
void add_text_handlers(HandlerTable& table);
void add_background_handlers(HandlerTable& table);

}  // namespace css
