// TrueType glyph outlines: the glyf/loca walker for simple and composite glyphs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "font/face.h"

namespace font {
struct GvarInfo;
}

namespace font::glyf {

struct Point {
  float x = 0, y = 0;
  bool on_curve = false;
};

struct Component {
  float dx = 0, dy = 0;
  float xx = 1, yx = 0, xy = 0, yy = 1;
  uint16_t flags = 0;
  uint16_t glyph = 0;
};

struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The variation context of one outline: the gvar record and the coordinates.
struct GvarContext {
  const GvarInfo* gvar = nullptr;
  std::span<const float> coords;
};

// Work allowed for one outline, counted in glyphs visited, components and
// points read and variation tuples applied; a hostile font that nests composites or stacks
// tuples runs out of it instead of hanging its caller.
inline constexpr uint32_t kOutlineBudget = 200000;

struct Walk {
  OutlineSink* sink = nullptr;
  // Working arrays of a simple glyph: points, contour ends and flags.
  std::vector<Point> scratch;
  std::vector<uint64_t> ends;
  std::vector<uint8_t> flags;
  const GvarContext* gvar = nullptr;
  uint32_t budget = kOutlineBudget;
};

bool emit_glyph(const TrueTypeOutlines& src, std::span<const uint8_t> d, uint16_t glyph, const Transform& t,
                uint32_t depth, Walk& walk);
std::vector<Component> parse_components(std::span<const uint8_t> glyph_bytes);
// The byte range of a glyph in glyf; empty for an empty or unreadable glyph.
std::optional<Range> glyph_range(const TrueTypeOutlines& src, std::span<const uint8_t> d, uint16_t glyph);

}  // namespace font::glyf
