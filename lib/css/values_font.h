// Font and text value grammars: families, weights, sizes, line heights and variation settings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "css/values_length.h"

namespace css {

struct ComponentValue;
struct Declaration;

struct FontFamilyValue {
  // Lower-cased, the form faces are chosen by.
  std::shared_ptr<const std::vector<std::string>> families;
  uint8_t generic = 1;  // 0 sans-serif, 1 serif, 2 monospace
  // The names in the case they were written, for the computed value; null
  // when every name was written in lower case.
  std::shared_ptr<const std::vector<std::string>> written;
};
struct FontWeight {
  uint16_t kind = 0;  // 0 absolute, 1 bolder, 2 lighter
  uint16_t weight = 400;
  bool operator==(const FontWeight&) const = default;
};
struct FontStyle {
  uint16_t kind = 0;  // 0 normal, 1 italic, 2 oblique
  int16_t angle = 140;  // tenths of a degree, oblique only
  bool operator==(const FontStyle&) const = default;
};
struct FontVariationSetting {
  uint32_t tag;  // first character in the low byte
  float value;
};
// Absent (null) means normal.
using FontVariationSettings = std::shared_ptr<const std::vector<FontVariationSetting>>;

// The generic class of a list of lower-cased family names.
uint8_t resolve_font_family(std::span<const std::string> names);
std::optional<FontFamilyValue> parse_font_family_list(std::span<const ComponentValue* const> values);
std::optional<FontVariationSettings> parse_font_variation_settings(
    std::span<const ComponentValue> values);
std::optional<FontWeight> parse_font_weight(const ComponentValue& value);
std::optional<Length> parse_font_size(const ComponentValue& value);
std::optional<FontStyle> parse_oblique_angle(const ComponentValue& value);
// normal (kind Normal), a number (kind Number) or a length-percentage.
std::optional<Length> parse_line_height(const ComponentValue& value);
// normal gives 0px; negative lengths allowed.
std::optional<Length> parse_spacing(const ComponentValue& value);
// One keyword of a font-variant longhand: it sets `value` in the field of
// `width` bits at `shift` (a group of keywords of which one may be given).
struct VariantWord {
  std::string_view word;
  uint8_t shift, width, value;
};
// The keywords of font-variant-caps (142) up to font-variant-emoji (149) in
// the order their values are written back; empty for another kind.
std::span<const VariantWord> variant_words(uint8_t kind);
// The keywords of one longhand's bits in that order; "normal" for none.
std::string variant_text(uint8_t kind, uint8_t bits);
// Appends font-family, font-size, font-weight, font-style, font-stretch and line-height,
// and resets the font-variant longhands and font-kerning (small-caps sets the caps).
bool parse_font_shorthand(std::span<const ComponentValue* const> values,
                          std::vector<Declaration>& out);

}  // namespace css
