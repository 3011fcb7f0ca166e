// Subset TrueType fonts for PDF output: the same glyph ids, unneeded glyphs emptied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "font/face.h"

namespace font {

// A TrueType sfnt keeping only `glyphs`, their components and glyph 0;
// nothing for CFF faces or malformed input.
std::optional<std::vector<uint8_t>> subset_glyphs(const Face& face, std::span<const uint16_t> glyphs);

}  // namespace font
