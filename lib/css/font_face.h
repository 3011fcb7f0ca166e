// @font-face rules: the family, sources, weight range, style, width range,
// display and unicode ranges of one web font.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/component_value.h"

namespace css {

// Turns a URL text as written in a sheet into the string to store.
using UrlResolver = std::function<std::string(std::string_view)>;

enum class FontDisplay : uint8_t { Auto = 0, Block = 1, Swap = 2, Fallback = 3, Optional = 4 };

struct FontSource {
  enum class Kind : uint8_t { Remote, Local };
  Kind kind = Kind::Remote;
  std::string url;                    // Remote: the resolved URL
  std::optional<std::string> format;  // Remote: format() text, ASCII-lower-cased
  std::string name;                   // Local: the font name, lower-cased
};

struct FontFaceRule {
  std::string family;  // lower-cased, never empty
  std::string family_text;  // the family as written
  std::vector<FontSource> sources;  // preference order, never empty
  std::vector<std::pair<uint32_t, uint32_t>> unicode_ranges;  // inclusive, sorted
  uint16_t weight_min = 400;
  uint16_t weight_max = 400;
  bool weight_unset = true;
  bool italic = false;
  bool oblique = false;  // italic given as "oblique"
  float stretch_min = 100, stretch_max = 100;  // font-stretch (font-width), in percent
  FontDisplay display = FontDisplay::Auto;
};

// How far a face of widths `lo` to `hi` (percent) is from the width asked
// for, in the order faces are tried: a range holding it first (0); then,
// for widths up to 100%, narrower faces before wider ones, above 100% wider
// before narrower, each nearest first.
float width_distance(float lo, float hi, float wanted);

// The rule of one @font-face block, or nullopt when it names no family or no
// usable source. `raw_unicode_range` is the descriptor's text taken from the
// source when available (tokenizing loses forms such as U+0025-00FF).
std::optional<FontFaceRule> parse_font_face(ValueSlice block, const UrlResolver& resolver,
                                            const std::optional<std::string>& raw_unicode_range);

// A family name: one string, or idents joined by single spaces; lower-cased.
std::optional<std::string> parse_family_name(ValueSlice values);

// The ranges of a unicode-range text; invalid items are skipped. Sorted.
std::vector<std::pair<uint32_t, uint32_t>> parse_unicode_range_text(std::string_view text);

// Unicode lower-casing (full case mapping).
std::string unicode_lower(std::string_view s);

}  // namespace css
