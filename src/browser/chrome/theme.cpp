// Palettes, theme flag, metrics and the content area.
#include "browser/chrome/theme.h"

#include <cmath>

#include "base/num.h"
#include "browser/browser.h"

namespace chrome {

// Designated initialisers must keep the field order of Palette, and a field left out would be 0,
// fully transparent.
const Palette DARK_PALETTE{
    .window_bg = 0xff0c0c0e,
    .panel = 0xff1e1e23,
    .focused_field = 0xff141416,
    .border = 0xff2a2a30,
    .strong_border = 0xff3f3f46,
    .frame_ring = 0xff3a3a42,
    .hover = 0xff26262c,
    .text = 0xfff4f4f5,
    .secondary = 0xffd4d4d8,
    .muted = 0xffa1a1aa,
    .placeholder = 0xff71717a,
    .inverse = 0xff2a2a31,
    .inverse_hover = 0xff3a3a42,
    .odd_row = 0xff18181c,
    .accent = 0xffc6fe1e,
    .accent_hover = 0xffb5ec0f,
    .on_accent = 0xff0d0d0d,
    .success = 0xff32d583,
    .success_bg = 0xff0b2e1f,
    .warning = 0xfffdb022,
    .warning_bg = 0xff3a2604,
    .error = 0xfff97066,
    .error_bg = 0xff3b1412,
};

const Palette LIGHT_PALETTE{
    .window_bg = 0xfff6f7f9,
    .panel = 0xffffffff,
    .focused_field = 0xffffffff,
    .border = 0xffe7e7e7,
    .strong_border = 0xffd0d5dd,
    .frame_ring = 0xffe4e7ec,
    .hover = 0xffeceef2,
    .text = 0xff0d0d0d,
    .secondary = 0xff344054,
    .muted = 0xff64748b,
    .placeholder = 0xff98a2b3,
    .inverse = 0xff0d0d0d,
    .inverse_hover = 0xff2a2a2a,
    .odd_row = 0xfffbfbfc,
    .accent = 0xffc6fe1e,
    .accent_hover = 0xffb5ec0f,
    .on_accent = 0xff0d0d0d,
    .success = 0xff00ad64,
    .success_bg = 0xffe7f8ef,
    .warning = 0xffb54708,
    .warning_bg = 0xfffffaeb,
    .error = 0xffd92d20,
    .error_bg = 0xfffef3f2,
};

// Relaxed order is enough because the flag only selects between two constants. A reference kept
// across a theme switch still names the old palette.
const Palette& palette() { return browser::dark_mode.load(std::memory_order_relaxed) ? DARK_PALETTE : LIGHT_PALETTE; }

// Rounded to whole pixels: at scale 1.25 the three metrics are 65, 320 and 10.
float toolbar_height(float s) { return std::round(52 * s); }
float side_panel_width(float s) { return std::round(256 * s); }
float content_margin(float s) { return std::round(8 * s); }

float dev_panel_px(float css_height, float s, float window_height) {
  // A height of 280 at scale 2 asks for 560, but a window 700 high allows 490.
  return std::round(std::fmin(css_height * s, 0.7f * window_height));
}

// At scale 1, a 1200 x 800 window with the side panel and a 280 high developer panel gives x =
// 256, y = 52, width 1200 - 256 - 8 = 936 and height 800 - 52 - 8 - 288 = 452.
Rect content_area(const ContentInput& in) {
  float m = content_margin(in.s);
  float x0 = in.side_panel_open ? side_panel_width(in.s) : m;
  float y0 = toolbar_height(in.s);
  float dev = in.dev_panel_open ? dev_panel_px(in.dev_panel_css_height, in.s, in.window_h) + m : 0;
  return {x0, y0, std::fmax(in.window_w - x0 - m, 1.0f), std::fmax(in.window_h - y0 - m - dev, 1.0f)};
}

raster::ClipRect to_clip(const Rect& r) {
  auto edge = [](float v) { return base::saturating_cast<int32_t>(std::round(v)); };
  // Edges are rounded, not the size, so rectangles that share an edge still meet: x = 0.4 with w =
  // 10.2 gives 0 to 11.
  return {edge(r.x), edge(r.y), edge(r.x + r.w), edge(r.y + r.h)};
}

}  // namespace chrome
