// The print dialog's state and input: options, the page-range field, the
// hit rectangles of the last frame, and opening and closing the dialog.
// Paginating and printing belong to a print service this build lacks: the
// dialog says so and prints nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/textfield.h"

namespace image {
struct Image;
}

namespace browser {

struct Browser;

struct PrintOptions {
  bool landscape = false;
  uint8_t paper = 0;    // 0 A4, 1 Letter, 2 Legal
  uint8_t margins = 0;  // 0 Default, 1 None, 2 Minimum
  float scale = 1;
  bool headers_footers = false;
  bool background = false;
};

// One rectangle the dialog drew: kind 13 the dialog, 12 the preview pane,
// 0 destination, 1 pages, 3 layout, 4 paper, 5 margins (with the option's
// value), 2 the page-range field, 6 scale minus, 7 scale plus, 8 headers
// and footers, 9 background graphics, 10 Cancel, 11 the primary button.
struct PrintHit {
  float x = 0, y = 0, w = 0, h = 0;
  uint8_t kind = 0, value = 0;
};

struct PrintDialog {
  struct Paginated {
    uint32_t sheets = 0;
    float width = 0, height = 0;  // points
  };
  uint64_t tab = 0;
  PrintOptions options;
  bool printer = false;  // destination: a printer, else PDF
  bool custom_pages = false;
  TextField range;
  bool range_focused = false;
  std::optional<std::string> error;
  std::optional<Paginated> paginated;
  float preview_scroll = 0;
  uint8_t hover_kind = 255, hover_value = 0;
  std::vector<std::shared_ptr<const image::Image>> thumbnails;
  float thumbnail_width = 0;
  std::vector<PrintHit> hits;
};

// What the dialog says while the build has no print service.
inline constexpr std::string_view kNoPrinting = "Printing is not available in this build";

}  // namespace browser

namespace print {

// Makes the tab current and opens the dialog with a fresh state.
void open_preview(browser::Browser& b, size_t tab);
// Paginates the printed page when the options changed; without a print
// service there is nothing to paginate, and the dialog says so.
void update_preview(browser::Browser& b);
// Whether the primary button (Save or Print) can act: only once the page is
// paginated, which never happens without a print service.
bool can_print(const browser::PrintDialog& d);
// A press while the dialog is open; the dialog is modal, so it takes every press.
void dialog_press(browser::Browser& b, float x, float y);
// Pointer moves light the control under the pointer.
void dialog_hover(browser::Browser& b, float x, float y);
// Escape closes the dialog; keys go to the page-range field while it has focus.
void dialog_key(browser::Browser& b, uint32_t key_tag, bool shift);
void dialog_text(browser::Browser& b, std::string_view text);

}  // namespace print
