// SVG presentation properties: one setter for presentation attributes, style
// sheet declarations and style attributes, and the value readers it uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "svg/document.h"

namespace svg {

// Stores `value` into the slot of property `name` (ASCII lower case for
// declarations, as written for attributes). Unknown names and invalid values
// change nothing; (vw, vh) are the percentage bases.
void set_property(const IdMap& ids, DeclaredStyle& style, std::string_view name,
                  std::string_view value, float vw, float vh);

// A url( … ) reference: the id and the text after ")"; absent without ")".
struct UrlRef {
  std::string id;
  std::string_view rest;
};
std::optional<UrlRef> parse_url_ref(std::string_view value);

std::optional<DeclaredPaint> parse_paint(const IdMap& ids, std::string_view value);
std::optional<ScaledValue> parse_font_size(std::string_view value);
// kind 0 value, 1 bolder, 2 lighter.
std::optional<std::pair<uint16_t, uint16_t>> parse_font_weight(std::string_view value);
std::optional<ScaledValue> parse_spacing(std::string_view value);
std::optional<uint8_t> parse_baseline(std::string_view value);
// A number or percentage, clamped to [0, 1].
std::optional<float> parse_alpha(std::string_view value);
std::optional<uint8_t> parse_fill_rule(std::string_view value);

}  // namespace svg
