// Canvas text from cached glyph coverage: single-glyph masks per thread, keyed by face, glyph, device matrix, pen and quarter-pixel offset, within a byte bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "canvas/raster.h"
#include "canvas/text.h"

namespace canvas {

// A cached glyph mask placed on the device: its coverage of the pixels
// x0..x1 × y0..y1 (exclusive ends), row-major.
struct PlacedMask {
  const float* values;
  int64_t x0, y0, x1, y1;
};

// The masks of a laid-out run and the box they cover within the bounds they
// were placed in. The masks stay valid until the next run is placed on the
// same thread.
struct GlyphMasks {
  std::vector<PlacedMask> placed;  // in the run's order, empty masks left out
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return placed.empty() || x0 >= x1 || y0 >= y1; }
};

// The laid-out glyphs as emit_glyph_outlines places them (size, text matrix
// `t`, horizontal scale `sx`, `oblique`), each as its mask scanned once at its
// offset within its device pixel rounded to a quarter pixel each way, cut to
// `bounds`. Nothing when a glyph is too large to keep or lies too far out;
// the caller then fills the outlines. The answer is this thread's scratch,
// overwritten by the next call.
//
// With a pen, each mask is the glyph's stroke under the pen's line width,
// joins, caps and miter limit and the linear part of its transform, as
// strokeText draws it (the pen's dashes are not looked at: dashed text is
// stroked from the outlines); nothing when the stroke is too wide to keep.
const GlyphMasks* place_glyph_masks(const std::vector<PlacedGlyph>& glyphs, double size, const Matrix& t, double sx,
                                    bool oblique, IRect bounds, const DrawState* pen = nullptr);

// The run's coverage as one mask: each glyph's mask added where it lies,
// and a pixel covered at most whole where glyphs overlap.
Mask glyph_run_mask(const GlyphMasks& run);

// Whether composite_glyphs_over can draw on this processor.
bool glyphs_over_supported();

// A clip's values within its bounds, a row of the bounds at a time; none
// for no clip.
struct ClipRows {
  std::span<const float> values;
  IRect bounds{0, 0, 0, 0};
};

// The run's coverage (as glyph_run_mask has it) drawn in `colour` with
// source-over onto premultiplied pixels `width` to a row, the run's box lying
// within them and within the clip's bounds, through the clip's values when
// given: the same pixels as the general compositor gives, row by row without
// the whole mask. Answers whether any coverage was above 0.
bool composite_glyphs_over(const GlyphMasks& run, const Premul& colour, float k_alpha, uint32_t* pixels,
                           size_t width, ClipRows clip = {});

struct GlyphCacheStats {
  uint64_t hits = 0, misses = 0;
  size_t bytes = 0, entries = 0;
};
// This thread's cache so far.
GlyphCacheStats glyph_cache_stats();

// The cache keeps at most this many bytes of masks; past it, it starts afresh.
inline constexpr size_t kGlyphCacheBytes = size_t(32) << 20;
// Glyphs whose em is larger than this in device pixels are not cached.
inline constexpr double kGlyphCacheMaxEm = 256;
// Nor strokes wider than this in device pixels.
inline constexpr double kGlyphCacheMaxPen = 64;
// Nor stroked glyphs whose em is larger than this: their masks cost as much
// to scan as the outlines and fill the cache so fast that text in many
// large sizes would miss on every glyph (seeded strings of 8 to 68 px, 1 000
// calls: 770 us a call from the outlines, 915 with masks up to 64 px, 484
// with masks up to 32 px).
inline constexpr double kGlyphCacheMaxStrokedEm = 32;

}  // namespace canvas
