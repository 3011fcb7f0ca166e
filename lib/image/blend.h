// The blend modes' colour formulas, on unpremultiplied channels in 0..1:
// B(cb, cs) of the backdrop and source colours. Canvas compositing and the
// page's mix-blend-mode both blend through them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace image::blend {

// In the order of the mix-blend-mode keywords.
enum Mode : uint8_t {
  kNormal, kMultiply, kScreen, kOverlay, kDarken, kLighten, kColorDodge, kColorBurn,
  kHardLight, kSoftLight, kDifference, kExclusion, kHue, kSaturation, kColor, kLuminosity
};

// Whether the mode blends each channel on its own (kNormal to kExclusion).
constexpr bool separable_mode(uint8_t mode) { return mode <= kExclusion; }

inline float separable(uint8_t mode, float cb, float cs) {
  switch (mode) {
    case kNormal: return cs;
    case kMultiply: return cs * cb;
    case kScreen: return cs + cb - cs * cb;
    case kOverlay: return cb <= 0.5f ? 2 * cs * cb : cs + (2 * cb - 1) - cs * (2 * cb - 1);
    case kDarken: return std::min(cs, cb);
    case kLighten: return std::max(cs, cb);
    case kColorDodge: return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0f, cb / (1 - cs));
    case kColorBurn: return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0f, (1 - cb) / cs);
    case kHardLight: return cs <= 0.5f ? 2 * cs * cb : cb + (2 * cs - 1) - (2 * cs - 1) * cb;
    case kSoftLight: {
      if (cs <= 0.5f) return cb - (1 - 2 * cs) * cb * (1 - cb);
      float e = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
      return cb + (2 * cs - 1) * (e - cb);
    }
    case kDifference: return std::fabs(cs - cb);
    default: return cs + cb - 2 * cs * cb;  // exclusion
  }
}

struct Rgb {
  float c[3];
};

inline float lum(const Rgb& v) { return 0.3f * v.c[0] + 0.59f * v.c[1] + 0.11f * v.c[2]; }
inline float sat(const Rgb& v) {
  return std::max({v.c[0], v.c[1], v.c[2]}) - std::min({v.c[0], v.c[1], v.c[2]});
}

inline Rgb set_sat(Rgb v, float s) {
  int order[3] = {0, 1, 2};  // smallest, middle, largest channel
  std::sort(order, order + 3, [&](int i, int j) { return v.c[i] < v.c[j]; });
  float lo = v.c[order[0]], mid = v.c[order[1]], hi = v.c[order[2]];
  Rgb out{{0, 0, 0}};
  if (hi > lo) {
    out.c[order[1]] = (mid - lo) * s / (hi - lo);
    out.c[order[2]] = s;
  }
  return out;
}

inline Rgb set_lum(Rgb v, float l) {
  float d = l - lum(v);
  for (float& x : v.c) x += d;
  float L = lum(v), n = std::min({v.c[0], v.c[1], v.c[2]}), x = std::max({v.c[0], v.c[1], v.c[2]});
  if (n < 0 && L - n != 0)
    for (float& c : v.c) c = L + (c - L) * L / (L - n);
  if (x > 1 && x - L != 0)
    for (float& c : v.c) c = L + (c - L) * (1 - L) / (x - L);
  return v;
}

// The hue, saturation, color and luminosity modes.
inline Rgb non_separable(uint8_t mode, const Rgb& cb, const Rgb& cs) {
  switch (mode) {
    case kHue: return set_lum(set_sat(cs, sat(cb)), lum(cb));
    case kSaturation: return set_lum(set_sat(cb, sat(cs)), lum(cb));
    case kColor: return set_lum(cs, lum(cb));
    default: return set_lum(cb, lum(cs));  // luminosity
  }
}

// B(cb, cs) for any mode.
inline Rgb blend(uint8_t mode, const Rgb& cb, const Rgb& cs) {
  if (!separable_mode(mode)) return non_separable(mode, cb, cs);
  Rgb out;
  for (int i = 0; i < 3; ++i) out.c[i] = separable(mode, cb.c[i], cs.c[i]);
  return out;
}

}  // namespace image::blend
