// What the frame painter's sections share: the browser, the canvas over its
// surface, the frame's start instant, and the section entry points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "browser/browser.h"
#include "browser/chrome/draw.h"

namespace chrome {

struct Frame {
  Frame(browser::Browser& browser, Instant start);
  browser::Browser& b;
  Canvas c;
  Instant now;
  const Palette& p;
  float s;
  // The frame keeps the chrome's pixels and paints only inside c.frame_clip.
  bool pages_only = false;

  browser::Tab* active() { return b.active(); }
  bool hovered(uint32_t code) const { return b.hover_code == code; }
  bool hovered(uint32_t code, size_t index) const { return b.hover_code == code && b.hover_index == index; }
  // A toolbar button at the control rectangle of `code`.
  void button(uint32_t code, IconKind icon, bool enabled, bool active);
};

inline Rect to_rect(const browser::Browser::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The byte offset of the character at `chars` in UTF-8 text.
size_t byte_offset(std::string_view text, size_t chars);

// Where a text field's selection and caret fall, as offsets from the start
// of its text drawn at `size`.
struct FieldMarks {
  std::optional<std::pair<float, float>> selection;  // only a non-empty one
  float caret = 0;
};
FieldMarks field_marks(Canvas& c, const browser::TextField& field, float size, bool bold = false);
// The selection band from y, h high, for text starting at x.
void paint_selection(Frame& f, const FieldMarks& m, float x, float y, float h);
// The caret, when the blink phase is on and nothing is selected.
void paint_caret(Frame& f, const FieldMarks& m, float x, float y, float h);

// Sections, in the order the frame draws them.
// Paints tab `tab`'s page into `r`; `layer` is the viewport's position in
// page_viewports(), whose kept pixels a frame that only scrolled reuses.
void paint_page(Frame& f, size_t tab, const Rect& r, size_t layer);
void paint_find(Frame& f);
// The page text selection over the active page.
void paint_page_selection(Frame& f);
void paint_drop_zones(Frame& f);
void paint_page_frames(Frame& f);
void paint_progress(Frame& f);
void paint_split(Frame& f);
void paint_toolbar(Frame& f);
// The marks the toolbar shows for a tab's requests: how many were blocked,
// and whether one failed.
struct RequestMarks {
  uint64_t blocked = 0;
  bool problem = false;
  bool operator==(const RequestMarks&) const = default;
};
RequestMarks request_marks(const browser::Tab& tab);
void paint_address_field(Frame& f);
void paint_side_panel(Frame& f);
void paint_status_bubble(Frame& f);
// The offer to save a submitted password; drops an offer whose page is gone first.
void paint_password_bubble(Frame& f);
// The toolbar's saved-passwords key, when the page has a login form with saved logins.
void paint_key_button(Frame& f);
void paint_suggestions(Frame& f);
void paint_fullscreen_hint(Frame& f);
// The permission prompt of the active tab and the notification toasts.
void paint_overlays(Frame& f);
// The pictogram of a permission kind centred at (cx, cy), one unit `u` pixels.
void draw_kind_icon(raster::Surface& surface, permissions::PermissionKind kind, float cx, float cy, float u);
void paint_element_highlight(Frame& f);
void paint_dev_panel(Frame& f);
void paint_tab_search(Frame& f);
void paint_shields_panel(Frame& f);
void paint_print_dialog(Frame& f);

// "1023 B", "1.0 kB", "1.5 MB": one decimal from a kilobyte on.
std::string size_text(uint64_t bytes);

}  // namespace chrome
