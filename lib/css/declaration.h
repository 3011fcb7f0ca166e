// Declarations: one "name: value [!important]" into typed longhand values,
// CSS-wide keywords, values waiting for var(), custom properties; and the
// @supports conditions that test them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "css/component_value.h"
#include "css/values.h"

namespace css {

// A declaration with its "!important" flag.
struct DeclaredValue {
  Declaration declaration;
  bool important = false;
};
using DeclarationList = std::vector<DeclaredValue>;

// One declaration split into its parts, before any value grammar runs.
struct RawDeclaration {
  std::string_view name;  // as written
  ValueSlice value;       // trimmed, without "!important"
  bool important = false;
};

// Splits "name: value [!important]"; nullopt when there is no ident name
// followed by a colon.
std::optional<RawDeclaration> split_declaration(ValueSlice values);

// Appends the declarations of one declaration's component values (the name,
// a colon, the value); appends nothing when it is invalid.
void parse_declaration(ValueSlice values, const UrlResolver& resolver, DeclarationList& out);

// Parses the value of a (lower-cased) property into its longhands. On failure
// nothing is left appended and the result is false.
bool parse_longhands(std::string_view lower_name, ValueSlice value, const UrlResolver& resolver,
                     std::vector<Declaration>& out);

// Rewrites url tokens, and url()/src() functions holding a string, to url
// tokens holding the resolver's result.
void resolve_value_urls(std::span<ComponentValue> values, const UrlResolver& resolver);

// Whether the text holds a container-query length unit (50cqw, 2cqmin...).
bool uses_container_units(std::string_view text);

// The result of an @supports condition.
enum class SupportsResult : uint8_t { False = 0, True = 1, Invalid = 2 };

// Evaluates an @supports prelude given as its non-whitespace values.
SupportsResult eval_supports_condition(const std::vector<const ComponentValue*>& values);

}  // namespace css
