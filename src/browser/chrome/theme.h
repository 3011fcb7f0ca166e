// The chrome's look: the light and dark palettes, the fixed colours, the
// scaled metrics, the content area left for pages and the hover codes.
#pragma once

#include <cstdint>

#include "paint/painter.h"
#include "raster/surface.h"

namespace chrome {

// Colours are straight-alpha 0xAARRGGBB, one field per role.
struct Palette {
  uint32_t window_bg;       // window clear, toolbar band, side panel, corner masks
  uint32_t panel;           // popups, find bar, fields, bubbles, unfocused address field
  uint32_t focused_field;   // focused field, developer panel body
  uint32_t border;
  uint32_t strong_border;   // hovered field, inactive split ring, checkbox and button rings
  uint32_t frame_ring;      // the ring around each page
  uint32_t hover;
  uint32_t text;
  uint32_t secondary;       // secondary text and glyphs
  uint32_t muted;
  uint32_t placeholder;
  uint32_t inverse;         // chips, brand tile, dark buttons, Shields on
  uint32_t inverse_hover;
  uint32_t odd_row;
  uint32_t accent;
  uint32_t accent_hover;
  uint32_t on_accent;
  uint32_t success;
  uint32_t success_bg;
  uint32_t warning;
  uint32_t warning_bg;
  uint32_t error;
  uint32_t error_bg;
};

extern const Palette DARK_PALETTE;
extern const Palette LIGHT_PALETTE;

// The column chosen by the browser's process-wide dark flag.
const Palette& palette();

// Colours that do not follow the theme.
inline constexpr uint32_t FIELD_SELECTION = 0x99c6fe1e;
inline constexpr uint32_t DROP_ZONE = 0x40c6fe1e;
inline constexpr uint32_t DEEP_GREEN = 0xff004f32;  // drop-zone ring, star outline
inline constexpr uint32_t PAGE_SELECTION = paint::kSelectedTextColour;  // as the page's fields draw it
inline constexpr uint32_t FIND_CURRENT = 0x99ff8b37;
inline constexpr uint32_t FIND_OTHER = 0x66ffd84b;
inline constexpr uint32_t PICK_BUTTON = 0xff1a73e8;
inline constexpr uint32_t PICK_BUTTON_BG = 0x331a73e8;
inline constexpr uint32_t FULLSCREEN_PILL = 0xe6202124;
inline constexpr uint32_t WHITE = 0xffffffff;
inline constexpr uint32_t TAB_SEARCH_DIM = 0x1a0d0d0d;
inline constexpr uint32_t PRINT_DIM = 0x99000000;

// Scaled metrics; `s` is the device scale.
float toolbar_height(float s);     // rounded
float side_panel_width(float s);   // rounded
float content_margin(float s);     // rounded
float dev_panel_px(float css_height, float s, float window_height);  // rounded, at most 70 % of the window

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
  bool operator==(const Rect&) const = default;
};

struct ContentInput {
  float s = 1;
  float window_w = 0, window_h = 0;
  bool side_panel_open = false;
  bool dev_panel_open = false;
  float dev_panel_css_height = 280;
};
// The rectangle left for pages, at least 1 x 1.
Rect content_area(const ContentInput& in);

// A rectangle as an integer clip: each edge rounded half away from zero,
// NaN as 0, saturating.
raster::ClipRect to_clip(const Rect& r);

// The baseline of a label of `size` centred vertically on the line at `cy`.
inline float baseline(float cy, float size) { return cy + 0.36f * size; }

// Hover codes of the chrome element under the pointer.
namespace hover {
inline constexpr uint32_t NONE = 0;
inline constexpr uint32_t TAB_ROW = 1;
inline constexpr uint32_t TAB_CLOSE = 2;
inline constexpr uint32_t NEW_TAB = 3;
inline constexpr uint32_t BACK = 4;
inline constexpr uint32_t FORWARD = 5;
inline constexpr uint32_t RELOAD = 6;
inline constexpr uint32_t ADDRESS_BAR = 7;
inline constexpr uint32_t SHIELDS = 8;
inline constexpr uint32_t SIDE_PANEL_TOGGLE = 9;
inline constexpr uint32_t HISTORY = 12;
inline constexpr uint32_t DEV_TOOLS = 13;
inline constexpr uint32_t DEV_PANEL_HEADER = 14;
inline constexpr uint32_t SPLIT_DIVIDER = 17;
inline constexpr uint32_t STAR = 18;
inline constexpr uint32_t MARKDOWN = 19;
inline constexpr uint32_t SUGGESTION = 20;
inline constexpr uint32_t SAVED = 21;
inline constexpr uint32_t DOWNLOADS = 22;
inline constexpr uint32_t PANEL_SETTINGS = 23;
inline constexpr uint32_t GROUP_HEADER = 24;
inline constexpr uint32_t TAB_SEARCH = 25;
inline constexpr uint32_t READER = 26;
inline constexpr uint32_t ZOOM_CHIP = 27;
inline constexpr uint32_t GLOBAL_SHIELDS = 29;
inline constexpr uint32_t TAB_SEARCH_ROW = 30;
inline constexpr uint32_t FIND_PREVIOUS = 32;
inline constexpr uint32_t FIND_NEXT = 33;
inline constexpr uint32_t FIND_CLOSE = 34;
inline constexpr uint32_t KEY = 35;
inline constexpr uint32_t PASSWORD_SAVE = 37;
inline constexpr uint32_t PASSWORD_NEVER = 38;
inline constexpr uint32_t PASSWORD_CLOSE = 39;
}  // namespace hover

}  // namespace chrome
