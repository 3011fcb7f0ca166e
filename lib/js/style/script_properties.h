// The CSS property names scripts know: element.style has an accessor for
// each, CSS.supports and the computed style list them; and which of them
// the cascade does not read (their declarations kept as written).
#pragma once

#include <string_view>

namespace js::style {

// The standard property names, sorted, separated by single spaces.
std::string_view script_property_words();
// The vendor-prefixed names scripts know, in the same form.
std::string_view vendor_property_words();
// Whether a (lower-cased) name is one scripts know but the cascade's
// property table does not hold.
bool unread_property(std::string_view name);

}  // namespace js::style
