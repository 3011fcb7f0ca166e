// Property names: the table of every property name the engine accepts with
// the longhands it sets, and the vendor-prefix rule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace css {

// One longhand: low byte the longhand kind, high byte the side or sub-index.
using PropertyId = uint16_t;

// The property name without a vendor prefix (-webkit-, -moz-, -ms-, -o-) when
// the rest is a property that is accepted with a prefix; otherwise unchanged.
std::string_view unprefix_property(std::string_view lower_name);

// The longhands a (lower-cased) property name sets, in their fixed order: one
// for a longhand or alias, several for a shorthand, none (an empty list) for
// a name that is accepted and ignored; nullopt for an unknown name.
std::optional<std::span<const PropertyId>> shorthand_longhands(std::string_view lower_name);

}  // namespace css
