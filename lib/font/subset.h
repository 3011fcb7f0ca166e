// Fonts cut down for PDF output: the same glyph ids, unneeded glyphs emptied.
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

// A bare CFF program (CFF, not CFF2) drawing only `glyphs` and glyph 0, each
// selected by its old glyph id: the CID of a CID-keyed program (which keeps
// only those glyphs and the font dicts they select), the glyph id of a
// name-keyed one (whose other glyphs are emptied). Nothing for other faces
// or malformed input.
std::optional<std::vector<uint8_t>> subset_cff(const Face& face, std::span<const uint16_t> glyphs);

// The face standing alone in an sfnt of its own: every table of its
// directory copied out of the file (a collection, say) it came from.
std::optional<std::vector<uint8_t>> extract_face(const Face& face);

}  // namespace font
