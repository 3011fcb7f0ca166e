// Canvas text from cached glyph coverage: single-glyph masks per thread, keyed by face, glyph, device matrix and quarter-pixel offset, within a byte bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "canvas/raster.h"
#include "canvas/text.h"

namespace canvas {

// The coverage of the laid-out glyphs as emit_glyph_outlines places them
// (size, text matrix `t`, horizontal scale `sx`, `oblique`), cut to `bounds`:
// each glyph's mask, scanned once at its offset within its device pixel
// rounded to a quarter pixel each way, is added where the glyph lies.
// Nothing when a glyph is too large to keep or lies too far out; the caller
// then fills the outlines.
std::optional<Mask> glyph_run_mask(const std::vector<PlacedGlyph>& glyphs, double size, const Matrix& t, double sx,
                                   bool oblique, IRect bounds);

struct GlyphCacheStats {
  uint64_t hits = 0, misses = 0;
  size_t bytes = 0, entries = 0;
};
// This thread's cache so far.
GlyphCacheStats glyph_cache_stats();

// The cache keeps at most this many bytes of masks; past it, it starts afresh.
inline constexpr size_t kGlyphCacheBytes = size_t(8) << 20;
// Glyphs whose em is larger than this in device pixels are not cached.
inline constexpr double kGlyphCacheMaxEm = 256;

}  // namespace canvas
