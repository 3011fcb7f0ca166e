// The Elements view of the developer panel: the element tree and the styles
// pane with its box-model diagram, inline style and computed values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/computed_style.h"
#include "js/style/computed_value.h"

namespace browser {
struct Browser;
}

namespace elements {

// Paints the view's body from window y `top` down to the panel's bottom.
void paint(browser::Browser& b, float top);

// The declarations of a style attribute: names lower-cased, both trimmed;
// pieces without a colon are skipped.
std::vector<std::pair<std::string, std::string>> inline_declarations(std::string_view text);

// The computed properties worth showing: those that differ from the initial
// value, and always display, width and height; margins, paddings and
// insets resolved as scripts read them, from `used` (the element's box).
std::vector<std::pair<std::string, std::string>> computed_rows(const css::ComputedStyle& style,
                                                               const css::ComputedStyle& initial,
                                                               const std::optional<js::LayoutRect>& rect,
                                                               const std::optional<js::UsedBox>& used = std::nullopt);

// A box-model width: "–" for 0, else rounded to hundredths.
std::string edge_text(float value);

}  // namespace elements
