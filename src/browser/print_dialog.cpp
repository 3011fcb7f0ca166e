// Opening, closing and operating the print dialog.
#include "browser/print_dialog.h"

#include <algorithm>
#include <cmath>

#include "browser/browser.h"
#include "platform/input.h"

namespace print {

namespace {

using browser::PrintDialog;
using browser::PrintHit;

// The hit under a point: the last drawn rectangle holding it, so that the
// controls win over the dialog and pane drawn first.
const PrintHit* hit_at(const PrintDialog& d, float x, float y) {
  for (auto it = d.hits.rbegin(); it != d.hits.rend(); ++it) {
    if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h) return &*it;
  }
  return nullptr;
}

void choose(PrintDialog& d, uint8_t kind, uint8_t value) {
  switch (kind) {
    case 0: d.printer = value == 1; break;
    case 1:
      d.custom_pages = value == 1;
      d.range_focused = d.custom_pages;
      break;
    case 3: d.options.landscape = value == 1; break;
    case 4: d.options.paper = std::min<uint8_t>(value, 2); break;
    case 5: d.options.margins = std::min<uint8_t>(value, 2); break;
    default: break;
  }
}

}  // namespace

void open_preview(browser::Browser& b, size_t tab) {
  if (tab >= b.tabs.size()) return;
  b.activate_tab(tab);
  b.print_dialog = PrintDialog{};
  b.print_dialog->tab = b.tabs[tab].id;
  b.context_menu.reset();
  b.tab_search.reset();
  b.shields_panel_open = false;
  update_preview(b);
  b.needs_redraw = true;
}

void update_preview(browser::Browser& b) {
  if (!b.print_dialog) return;
  b.print_dialog->paginated.reset();
  b.print_dialog->thumbnails.clear();
  b.print_dialog->error = std::string(browser::kNoPrinting);
}

bool can_print(const PrintDialog& d) { return d.paginated.has_value(); }

void dialog_press(browser::Browser& b, float x, float y) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  b.needs_redraw = true;
  const PrintHit* hit = hit_at(d, x, y);
  if (!hit) return;
  if (hit->kind != 2) d.range_focused = false;
  switch (hit->kind) {
    case 2: d.range_focused = true; break;
    case 6: d.options.scale = std::fmax(std::round(d.options.scale * 10 - 1) / 10, 0.1f); break;
    case 7: d.options.scale = std::fmin(std::round(d.options.scale * 10 + 1) / 10, 2.0f); break;
    case 8: d.options.headers_footers = !d.options.headers_footers; break;
    case 9: d.options.background = !d.options.background; break;
    case 10: b.print_dialog.reset(); return;
    case 11: return;  // disabled until there is a paginated page to print
    case 12:
    case 13: return;
    default: choose(d, hit->kind, hit->value); break;
  }
  update_preview(b);
}

void dialog_hover(browser::Browser& b, float x, float y) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  const PrintHit* hit = hit_at(d, x, y);
  uint8_t kind = hit && hit->kind != 12 && hit->kind != 13 && (hit->kind != 11 || can_print(d)) ? hit->kind : 255;
  uint8_t value = hit ? hit->value : 0;
  if (kind == d.hover_kind && value == d.hover_value) return;
  d.hover_kind = kind;
  d.hover_value = value;
  b.needs_redraw = true;
}

void dialog_key(browser::Browser& b, uint32_t key_tag, bool shift) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  b.needs_redraw = true;
  using Key = platform::Key;
  if (key_tag == Key::Escape) {
    b.print_dialog.reset();
    return;
  }
  if (!d.range_focused) return;
  switch (key_tag) {
    case Key::Backspace: d.range.backspace(false); break;
    case Key::Delete: d.range.delete_forward(); break;
    case Key::Left: d.range.move_left(shift); break;
    case Key::Right: d.range.move_right(shift); break;
    case Key::Home: d.range.move_home(shift); break;
    case Key::End: d.range.move_end(shift); break;
    default: break;
  }
}

void dialog_text(browser::Browser& b, std::string_view text) {
  if (!b.print_dialog || !b.print_dialog->range_focused) return;
  // A page range is short; pasted novels are cut.
  if (b.print_dialog->range.text.size() + text.size() <= 200) b.print_dialog->range.insert(text);
  b.needs_redraw = true;
}

}  // namespace print
