// An SVG document as plain vector content for targets that keep paths and
// text (printing): fills and strokes flattened to filled paths, and text as
// glyphs placed where the renderer draws them. Absent when the document
// holds anything such a target cannot show as it is drawn here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "svg/document.h"
#include "svg/text.h"

namespace svg {

// Closed straight subpaths filled at once with a straight 0xAARRGGBB colour:
// subpath k ends before point ends[k]; the even-odd rule, else non-zero.
struct VectorFill {
  std::vector<std::pair<float, float>> points;
  std::vector<uint32_t> ends;
  uint32_t colour = 0;
  bool even_odd = false;
};

// One glyph of the text provider's `face` standing for character `ch`;
// `matrix` [a b c d e f] maps its em square (y down) into the fitted space.
struct VectorGlyph {
  char32_t ch = 0;
  uint32_t face = 0, glyph = 0;
  std::array<float, 6> matrix{};
  uint32_t colour = 0;
};

using VectorItem = std::variant<VectorFill, VectorGlyph>;

// The document's viewBox fitted to fit_w × fit_h, in that space, painted in
// order; a document without a viewBox is drawn in its user units, so the
// caller sizes it to the box first. Text is shaped by `text`.
// Absent when something needs the raster renderer: paint servers, group
// opacity, clip paths, masks, filters, use, or text without a provider or
// whose provider gives no glyph numbers.
std::optional<std::vector<VectorItem>> vector_content(const Document& doc, float fit_w, float fit_h,
                                                      uint32_t current_color, TextProvider* text);

}  // namespace svg
