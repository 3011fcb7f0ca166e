// An SVG document as plain vector content for targets that keep paths and
// text (printing): solid fills flattened to polygons and text elements as
// strings at their pen position. Absent when the document holds anything
// such a target cannot show as it is drawn here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "svg/document.h"

namespace svg {

// One closed polygon filled with a straight 0xAARRGGBB colour.
struct VectorFill {
  std::vector<std::pair<float, float>> points;
  uint32_t colour = 0;
};

// A text element's characters, white space collapsed, with its font; x is
// the anchor point (0 start, 1 middle, 2 end) on the baseline y.
struct VectorText {
  std::string text;
  float x = 0, y = 0, size = 0;
  std::string family;
  uint16_t weight = 400;
  uint8_t italic = 0, anchor = 0;
  uint32_t colour = 0;
};

using VectorItem = std::variant<VectorFill, VectorText>;

// The document's viewBox fitted to fit_w × fit_h, in that space, painted in
// order; a document without a viewBox is drawn in its user units, so the
// caller sizes it to the box first.
// Absent when something needs the raster renderer: strokes, paint servers,
// group opacity, clip paths, masks, filters, use, text with positioned or
// nested spans, or text under a rotation or an uneven scale.
std::optional<std::vector<VectorItem>> vector_content(const Document& doc, float fit_w, float fit_h,
                                                      uint32_t current_color);

}  // namespace svg
