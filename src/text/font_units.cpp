// The font-relative unit sizes of a face: x-height, the advances of "0" and
// of U+6C34, the cap height and the widths text fields are sized by, as
// fractions of the em.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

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

// The zone of glyph tops that the top of the flat letter `flat` (x, H)
// lies in, in font units: from that top up to the median top of the round
// letters that overshoot it, as an auto-hinter finds its zones (nothing
// above the flat top when the round ones reach no higher). Nothing when the
// flat letter has no outline.
std::optional<TopZone> top_zone(TextContext& cx, FaceId id, char flat, std::string_view round) {
  FontFace& f = cx.face(id);
  const float em = float(f.face->units_per_em);
  auto top = [&](char c) -> std::optional<int32_t> {
    auto t = outline_top(cx, id, f.glyph(uint8_t(c)).first);
    if (!t) return std::nullopt;
    return int32_t(std::lround(*t * em));
  };
  auto ref = top(flat);
  if (!ref) return std::nullopt;
  std::vector<int32_t> tops;
  for (char c : round)
    if (auto t = top(c)) tops.push_back(*t);
  std::sort(tops.begin(), tops.end());
  int32_t shoot = tops.empty() ? *ref : tops[tops.size() / 2];
  return TopZone{*ref, std::max(shoot, *ref)};
}

// Font engines' fixed-point arithmetic, rounding to nearest: 16.16
// products and quotients (in 128 bits: sizes of millions of pixels fit).
int64_t mul_div(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  __int128 p = __int128(a) * b;
  __int128 q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return int64_t(q);
}
int64_t mul_fix(int64_t a, int64_t b) { return mul_div(a, b, 65536); }
int64_t div_fix(int64_t a, int64_t b) { return mul_div(a, 65536, b); }

// The vertical scale (16.16, font units to 64ths of a pixel) a light
// auto-hinter sets a face to at `size64` (the size in 64ths of a pixel): it
// stretches or shrinks the em a little so that the overshoot of the x
// height lands on a pixel edge (rounding up from 40/64 of a pixel), unless
// that moved the em by two pixels or more.
int64_t hinted_scale(const FontUnitFractions& u, int64_t size64) {
  int64_t scale = div_fix(size64, u.units_per_em);
  if (u.x_zone.shoot <= 0) return scale;
  int64_t scaled = mul_fix(u.x_zone.shoot, scale);
  int64_t fitted = (scaled + 40) & ~int64_t(63);
  if (scaled == fitted || scaled <= 0) return scale;
  int64_t fitted_scale = mul_div(scale, fitted, scaled);
  int64_t moved = mul_fix(u.units_per_em, fitted_scale - scale);
  return (std::abs(moved) & ~int64_t(127)) == 0 ? fitted_scale : scale;
}

// The top of a flat letter of `zone` as a light auto-hinter draws it at
// `size64`, in px. Below 8 px nothing is fitted: the outline is only
// scaled. Above, the scale is the fitted one, and a zone less than 45/64 of
// a pixel tall aligns the letter to the nearest pixel edge (Chromium's
// DejaVu Sans aligns its 27-unit zones up to 52 px, not at 52.5 px).
float hinted_top(const FontUnitFractions& u, const TopZone& zone, int64_t size64) {
  if (size64 < 8 * 64) return float(mul_fix(zone.ref, div_fix(size64, u.units_per_em))) / 64;
  int64_t scale = hinted_scale(u, size64);
  int64_t top = mul_fix(zone.ref, scale);
  if (mul_fix(zone.shoot - zone.ref, scale) < 45) top = (top + 32) & ~int64_t(63);
  return float(top) / 64;
}

}  // namespace

float keyed_size(float size) {
  // In float, as the font cache takes it.
  float hundredths = std::trunc(size * 100.0f);
  if (!(hundredths < 1e9f)) return size;  // too large (or not a number) to key: kept as given
  return hundredths / 100.0f;
}

float engine_size(float size) { return std::trunc(keyed_size(size) * 64.0f) / 64; }

std::array<float, 4> FontUnitFractions::at(float size) const {
  const float keyed = keyed_size(size);
  const float set = engine_size(size);
  const int64_t size64 = std::isfinite(set) && set > 0 ? int64_t(std::fmin(set, 1e9f) * 64) : 0;
  // Heights measured on outlines are the hinted glyphs', at the size the
  // font is set to.
  float x = ex_outline ? hinted_top(*this, x_zone, size64) : ex * keyed;
  float c = cap_outline ? hinted_top(*this, cap_zone, size64) : cap * keyed;
  // The advance of "0" at the size the font is set to, as glyphs advance
  // (see engine_size): 60ch boxes come out as wide as 60 zeros.
  return {x, ch * set, ic * size, c};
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
  u.units_per_em = base.units_per_em ? base.units_per_em : 1000;
  if (base.x_height > 0) {
    u.ex = float(base.x_height) / em;
  } else if (auto zone = top_zone(*this, id, 'x', "roesc")) {
    u.x_zone = *zone, u.ex_outline = true;
    u.ex = float(zone->ref) / em;
  }
  if (base.cap_height > 0) {
    u.cap = float(base.cap_height) / em;
  } else if (auto zone = top_zone(*this, id, 'H', "OCQS")) {
    u.cap_zone = *zone, u.cap_outline = true;
    u.cap = float(zone->ref) / em;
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
