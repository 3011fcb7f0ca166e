// CSS text of parsed component values, escaped so that the text parses back to the same values.
#pragma once

#include <string>
#include <string_view>

#include "css/component_value.h"

namespace css {

// Appends the values' text to `out`.
void serialize_component_values(ValueSlice values, std::string& out);
// Escaped forms: an identifier, a quoted string, and the body of url(...).
void serialize_identifier(std::string_view name, std::string& out);
void serialize_string(std::string_view text, std::string& out);
void serialize_url(std::string_view text, std::string& out);
// A token number: integers below 1e9 as integers, otherwise the shortest
// decimal that reads back as the same float, never with an exponent.
std::string format_token_number(float value);

}  // namespace css
