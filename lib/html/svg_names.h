// The SVG spellings of element and attribute names that HTML parsing folds to
// lower case (the HTML standard's SVG adjustment tables).
#pragma once

#include <optional>
#include <string_view>

namespace html {

// The mixed-case SVG element name equal to `name` ignoring ASCII case
// ("lineargradient" gives "linearGradient"), if there is one.
std::optional<std::string_view> svg_element_name(std::string_view name);
// The same for SVG attribute names ("viewbox" gives "viewBox").
std::optional<std::string_view> svg_attribute_name(std::string_view name);

}  // namespace html
