// @page rules: paper size, orientation and margins for printing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "css/component_value.h"
#include "css/media.h"

namespace css {

struct PageSize {
  enum class Kind : uint8_t { Orientation = 0, Dimensions = 1, Auto = 2 };
  Kind kind = Kind::Auto;
  bool landscape = false;        // Orientation
  float width = 0, height = 0;   // Dimensions, CSS px
};

struct PageRule {
  std::optional<float> margin_top, margin_right, margin_bottom, margin_left;  // CSS px
  PageSize size;
  std::vector<MediaQueryList> media;  // enclosing @media lists, outermost first
};

// Collects the unnamed @page rules of a sheet's values, looking inside
// @media, true @supports and @layer blocks.
void parse_page_rules(ValueSlice values, std::vector<MediaQueryList>& media_stack, std::vector<PageRule>& out);

// An absolute length in CSS px (or the number 0); nullopt for anything else.
std::optional<float> page_length(const ComponentValue& value);

}  // namespace css
