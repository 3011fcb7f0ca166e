// Helpers of the value tests: parse a property from text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "css/values.h"

namespace valuetest {

inline std::string resolve(std::string_view url) { return "https://example.test/" + std::string(url); }

// The Declarations of `name: text`, or nothing when the value is invalid.
inline std::optional<std::vector<css::Declaration>> parse(const std::string& name,
                                                          const std::string& text) {
  css::ComponentValues values = css::parse_component_values(text);
  std::vector<css::Declaration> out;
  if (!css::parse_property_value(name, values, resolve, out)) return std::nullopt;
  return out;
}

inline css::ComponentValues values_of(const std::string& text) {
  return css::parse_component_values(text);
}

// The single non-whitespace component value of the text.
inline const css::ComponentValue& one(const css::ComponentValues& values) {
  for (const auto& v : values) {
    if (!v.is_whitespace()) return v;
  }
  return values.front();
}

}  // namespace valuetest
