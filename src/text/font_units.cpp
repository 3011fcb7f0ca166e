// The font-relative unit sizes of a face: x-height, the advances of "0" and
// of U+6C34, the cap height and the widths text fields are sized by, as
// fractions of the em.
#include <cmath>
#include <optional>

#include "font/face.h"
#include "text/context.h"

namespace text {

namespace {

// The top of a glyph's outline above the baseline, as a fraction of the
// em; nothing for a missing glyph or one without an outline.
std::optional<float> outline_top(TextContext& cx, FaceId id, uint16_t glyph) {
  if (glyph == 0) return std::nullopt;
  auto path = outline_to_svg_path(cx, id, glyph);
  auto bounds = path ? path->bounds() : std::nullopt;
  if (!bounds || -(*bounds)[1] <= 0) return std::nullopt;
  return -(*bounds)[1];
}

}  // namespace

std::array<float, 4> FontUnitFractions::at(float size) const {
  // The drawn glyph's top is taken at the pixel edge above it; a hair's
  // breadth of float error is not a pixel more.
  auto pixel_top = [](float v) { return std::ceil(v - 1e-3f); };
  float x = ex * size, c = cap * size;
  // The advance of "0" is read from the face set to its size in 64ths of a
  // pixel, the size font files are set to (15.2px reads as 15.1875), as
  // Chromium reads it: 60ch boxes come out the same width.
  float ch_size = std::trunc(size * 64) / 64;
  return {ex_outline ? pixel_top(x) : x, ch * ch_size, ic * size, cap_outline ? pixel_top(c) : c};
}

const FontUnitFractions& TextContext::font_unit_fractions(FaceId id) {
  if (auto it = unit_fractions_.find(id); it != unit_fractions_.end()) return it->second;
  FontFace& f = face(id);
  // A chain's units are those of its first available face.
  if (f.chain) return font_unit_fractions(f.chain->first_available);
  const font::Face& base = *f.face;
  const float em = base.units_per_em ? float(base.units_per_em) : 1000.0f;
  FontUnitFractions u;
  // The OS/2 table's figures, else the outlines of "x" and "H"; with
  // neither, half an em for ex and the ascent for cap.
  if (base.x_height > 0) {
    u.ex = float(base.x_height) / em;
  } else if (auto top = outline_top(*this, id, f.glyph('x').first)) {
    u.ex = *top, u.ex_outline = true;
  }
  if (base.cap_height > 0) {
    u.cap = float(base.cap_height) / em;
  } else if (auto top = outline_top(*this, id, f.glyph('H').first)) {
    u.cap = *top, u.cap_outline = true;
  } else {
    u.cap = f.ascent;
  }
  auto [zero, zero_advance] = f.glyph('0');
  u.ch = zero != 0 ? zero_advance : 0.5f;
  auto [water, water_advance] = f.glyph(0x6C34);
  u.ic = water != 0 ? water_advance : 1.0f;
  u.avg = float(base.avg_char_width) / em;
  u.bounds = float(base.bounds_width) / em;
  return unit_fractions_.emplace(id, u).first->second;
}

}  // namespace text
