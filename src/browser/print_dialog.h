// The print dialog's state and input: options, the page-range field, the
// paginated page its preview shows, the hit rectangles of the last frame,
// and the job it runs (saving a PDF or handing one to the system's printer).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/textfield.h"
#include "print/options.h"

namespace image {
struct Image;
}
namespace page {
class Page;
struct PrintFinished;
}
namespace print {
struct PaginatedPage;
}

namespace browser {

struct Browser;
struct Tab;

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
    std::shared_ptr<const print::PaginatedPage> page;
    print::PrintOptions options;  // what it was paginated with
    std::weak_ptr<page::Page> source;  // the tab's page it was made from
  };
  uint64_t tab = 0;
  print::PrintOptions options;  // its `pages` stay empty: `ranges` hold the dialog's
  bool printer = false;  // destination: a printer, else PDF
  bool custom_pages = false;
  TextField range;
  bool range_focused = false;
  std::optional<std::string> error;
  std::vector<print::PageRange> ranges;  // the parsed range text; empty: all
  std::optional<Paginated> paginated;
  float preview_scroll = 0;
  uint8_t hover_kind = 255, hover_value = 0;
  std::vector<std::shared_ptr<const image::Image>> thumbnails;
  float thumbnail_width = 0;
  std::vector<PrintHit> hits;
};

// The error the range field shows for text it cannot read.
inline constexpr std::string_view kRangeError = "Enter pages like 1-5, 8, 11-13";

}  // namespace browser

namespace print {

// Makes the tab current and opens the dialog with a fresh state and the
// locale's paper.
void open_preview(browser::Browser& b, size_t tab);
// Paginates the printed page again when the options changed since, or
// when the tab shows another page than the one paginated.
void update_preview(browser::Browser& b);
// Reads the trimmed range text: its ranges on success, else the range error.
void check_page_ranges(browser::Browser& b);
// Carries out the dialog's choice: saves the PDF as a download, or hands it
// to the system's print command; the dialog closes once the job is on its way.
void run_job(browser::Browser& b);
// Shows how a job handed to the system's print command ended: the sheets
// sent, or lp's reason for refusing them.
void apply_finished(browser::Browser& b, const page::PrintFinished& m);
// Whether the primary button (Save or Print) can act: once the page is
// paginated and the range text reads.
bool can_print(const browser::PrintDialog& d);
// A press while the dialog is open; the dialog is modal, so it takes every press.
void dialog_press(browser::Browser& b, float x, float y);
// The wheel scrolls the preview (the painter keeps it within the sheets).
void dialog_wheel(browser::Browser& b, float dy);
// Pointer moves light the control under the pointer.
void dialog_hover(browser::Browser& b, float x, float y);
// Escape closes the dialog and Enter runs the job; other keys go to the
// page-range field while it has focus.
void dialog_key(browser::Browser& b, uint32_t key_tag, bool shift, bool command = false, uint32_t character = 0);
void dialog_text(browser::Browser& b, std::string_view text);

// Loads the style sheets a tab's printed page needs that the page never
// loaded, as the tab's own requests.
SheetFetcher sheet_fetcher(browser::Browser& b, const browser::Tab& tab);

}  // namespace print
