// Drawing routines the chrome sections share: the raised box, the soft
// shadow around pages, toolbar buttons, the choice row, the context menu,
// the tab icon, and two small text helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/chrome/canvas.h"
#include "browser/chrome/icons.h"
#include "dom/dom.h"

namespace image {
struct Image;
}
namespace browser {
struct ContextMenu;
}

namespace ui {
// A bordered rounded panel with a soft drop shadow; the border is exactly one
// pixel wide at every scale.
void draw_raised_box(raster::Surface& surface, float x, float y, float w, float h, float radius, uint32_t fill,
                     uint32_t border, float shadow);
}  // namespace ui

namespace chrome {

// The raised box's shadow steps alone, for a box at (x, y, w, h).
void draw_shadow_steps(raster::Surface& surface, float x, float y, float w, float h, float radius, float shadow);

// The shadow of a page rectangle, painted only outside it and inside the
// clip, which it leaves as it was.
void draw_soft_shadow(raster::Surface& surface, float s, const Rect& r);

// A toolbar button at `r`: a fill when active or hovered, the icon centred.
void draw_toolbar_button(Canvas& c, const Rect& r, bool hovered, IconKind icon, bool enabled, bool active);

// The print dialog's hit target: a tag with a payload for tags 0, 1, 3, 4 and
// 5; tag 255 is "nothing".
struct ChoiceId {
  uint8_t tag = 255;
  uint64_t payload = 0;
  bool operator==(const ChoiceId& o) const;
};
struct ChoiceOption {
  std::string label;
  bool selected = false;
  ChoiceId id;
};
struct ChoiceRow {
  float x = 0, width = 0;
  ChoiceId hovered;
  std::string caption;
  std::vector<ChoiceOption> options;
};
struct ChoiceHit {
  Rect rect;
  ChoiceId id;
};
void draw_choice_row(const ChoiceRow& row, Canvas& c, float y, std::vector<ChoiceHit>& hits);

float context_menu_height(const browser::ContextMenu& menu, float s);
// The row rectangle of each item, in order.
std::vector<Rect> context_menu_rows(const browser::ContextMenu& menu, float s);
void paint_context_menu(const browser::ContextMenu& menu, Canvas& c);

using Instant = std::chrono::steady_clock::time_point;

// What the tab icon shows of a tab.
struct TabIconInput {
  bool busy = false;
  Instant load_start{};
  std::shared_ptr<const image::Image> favicon;
  bool unloaded = false;  // no page but some history: unloaded to save memory
  std::string title;
};
// The letter badge's text: the first letter or digit of the title in upper
// case, or a bullet.
std::string badge_letter(std::string_view title);
void draw_tab_icon(Canvas& c, const TabIconInput& tab, float cx, float cy, Instant now);

// A measurement rounded to hundredths: whole numbers as integers, others as
// the shortest text that reads back as the same float.
std::string format_number(float value);

// "div#main.a.b.c", "#text", "#shadow-root" or "".
std::string node_label(const dom::Document& doc, dom::NodeId node);

}  // namespace chrome
