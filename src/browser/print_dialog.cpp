// Opening, closing and operating the print dialog, and the job it runs.
#include "browser/print_dialog.h"

#include <algorithm>
#include <cmath>

#include "browser/browser.h"
#include "browser/downloads.h"
#include "net/site.h"
#include "page/loader.h"
#include "page/page.h"
#include "platform/input.h"
#include "print/job.h"
#include "print/print.h"

namespace print {

namespace {

using browser::PrintDialog;
using browser::PrintHit;

// The hit under a point: the last drawn rectangle holding it, so that the
// controls win over the dialog and pane drawn first.
const PrintHit* hit_at(const PrintDialog& d, float x, float y) {
  for (auto it = d.hits.rbegin(); it != d.hits.rend(); ++it) {
    // Right and bottom edges lie outside the rectangle, so of two controls that touch only one
    // holds a point on their common edge.
    if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h) return &*it;
  }
  return nullptr;
}

// Applies a control that carries an option's value. Values for paper and margins are capped at 2,
// the last choice.
void choose(browser::Browser& b, PrintDialog& d, uint8_t kind, uint8_t value) {
  switch (kind) {
    case 0: d.printer = value == 1; break;
    case 1:
      d.custom_pages = value == 1;
      // dialog_press has just cleared the focus because the press was not on the field itself, so
      // choosing custom pages gives it back.
      d.range_focused = d.custom_pages;
      if (d.custom_pages) {
        check_page_ranges(b);
      } else {
        // The typed text stays in the field. Choosing custom pages again parses it anew through
        // check_page_ranges.
        d.ranges.clear();
        d.error.reset();
      }
      break;
    case 3: d.options.landscape = value == 1; break;
    case 4: d.options.paper = std::min<uint8_t>(value, 2); break;
    case 5: d.options.margins = std::min<uint8_t>(value, 2); break;
    default: break;
  }
}

// The saved file's name: the page title made safe, with ".pdf".
std::string pdf_file_name(std::string_view title) {
  std::string name = downloads::file_name_from_title(title);
  // The name must be at least three characters long, or the unsigned subtraction would wrap. With
  // "Notes.md" this leaves "Notes", and the result is "Notes.pdf".
  name.resize(name.size() - 3);  // the ".md" it ends with
  return name + ".pdf";
}

std::string pages_text(uint32_t sheets) { return std::to_string(sheets) + (sheets == 1 ? " page" : " pages"); }

}  // namespace

// By the time this message arrives the dialog has normally closed, so the outcome goes to the
// status text and touches no dialog state.
void apply_finished(browser::Browser& b, const page::PrintFinished& m) {
  if (m.outcome) b.status_text = "Sent " + pages_text(m.sheets) + " to the printer";
  else b.status_text = "Printing failed: " + m.outcome.error();
  b.needs_redraw = true;
}

SheetFetcher sheet_fetcher(browser::Browser& b, const browser::Tab& tab) {
  if (!tab.page) return nullptr;
  const page::Page& page = *tab.page;
  // Everything the requests need is copied into the context, and the document is borrowed only
  // long enough to read its quirks flag. The returned function therefore holds no reference to the
  // tab.
  loader::LoadContext ctx{tab.client, b.shields_for(tab), page.url, page.base_url,
                          net::registrable_domain(page.url.host), page.referrer_policy,
                          page.document->borrow()->quirks};
  return [ctx = std::move(ctx)](const render::LinkSheet& link) -> std::optional<std::vector<render::SheetHandle>> {
    // The log is local and dropped on return, so these loads leave no entries with the tab.
    std::vector<pool::NetLogEntry> log;
    auto entry = loader::fetch_sheet_with_imports(ctx, link, log);
    if (!entry) return std::nullopt;
    return std::move(entry->sheets);
  };
}

void open_preview(browser::Browser& b, size_t tab) {
  if (tab >= b.tabs.size()) return;
  b.activate_tab(tab);
  b.print_dialog = PrintDialog{};
  // The tab is remembered by id, since its position can change while the dialog is open.
  b.print_dialog->tab = b.tabs[tab].id;
  b.print_dialog->options.paper = default_paper();
  b.context_menu.reset();
  b.tab_search.reset();
  b.shields_panel_open = false;
  update_preview(b);
  b.needs_redraw = true;
}

void update_preview(browser::Browser& b) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  browser::Tab* tab = b.tab_by_id(d.tab);
  if (!tab || !tab->page || !b.text) return;
  // Callers may call this after any input, as it paginates only when something differs. A source
  // page that is gone locks to null and so never equals the tab's present page.
  if (d.paginated && d.paginated->options == d.options && d.paginated->source.lock() == tab->page) return;
  auto paginated = std::make_shared<PaginatedPage>(paginate(*tab->page, d.options, *b.text, sheet_fetcher(b, *tab)));
  // Sizes go from CSS px, 96 to the inch, to points, 72 to the inch: a sheet 816 px wide becomes
  // 612 points.
  d.paginated = PrintDialog::Paginated{uint32_t(paginated->sheets.size()), paginated->paper_width * 0.75f,
                                       paginated->paper_height * 0.75f, paginated, d.options, tab->page};
  // A PDF viewer prints the document it shows: its pages are the sheets.
  if (auto shown = shown_pdf(*tab->page)) {
    d.paginated->sheets = shown->pages;
    d.paginated->width = shown->width, d.paginated->height = shown->height;
  }
  // Thumbnails of the earlier pagination show the wrong sheets now, so they go together with the
  // width recorded for them.
  d.thumbnails.clear();
  d.thumbnail_width = 0;
  b.needs_redraw = true;
}

void check_page_ranges(browser::Browser& b) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  // On failure the earlier ranges stay in place, but the error keeps can_print false while custom
  // pages are chosen, so they are not printed.
  if (auto ranges = parse_page_ranges(d.range.text)) {
    d.ranges = std::move(*ranges);
    d.error.reset();
  } else {
    d.error = std::string(browser::kRangeError);
  }
  b.needs_redraw = true;
}

// An error counts only with custom pages chosen, since only then do the ranges take part in the
// job.
bool can_print(const PrintDialog& d) { return d.paginated.has_value() && !(d.custom_pages && d.error); }

void run_job(browser::Browser& b) {
  // Brings the pagination up to date first, so that the job cannot run on old options or on a page
  // the tab has left.
  update_preview(b);
  if (!b.print_dialog || !can_print(*b.print_dialog)) return;
  PrintDialog& d = *b.print_dialog;
  browser::Tab* tab = b.tab_by_id(d.tab);
  if (!tab || !tab->page || !b.text) return;
  PrintOptions options = d.paginated->options;
  // The ranges enter only this copy. Were they kept in d.options, each edit of the range would
  // look like changed options to update_preview and paginate the page again.
  if (d.custom_pages) options.pages = d.ranges;
  const page::Page& page = *tab->page;
  auto [pdf, sheets] = print_to_pdf(*d.paginated->page, page, *b.text, options, jpeg_source_headless(tab->client));
  std::string title = page.title && !page.title->empty() ? *page.title : page.url.serialize();
  if (d.printer) {
    // The outcome comes back from lp's waiting thread as a message, the
    // only road it takes to the browser's state.
    auto done = [results = b.results, waker = b.waker, sheets](base::Result<void> outcome) {
      // The message is sent before the wake, so that it is already waiting when the browser looks.
      // The function captures copies and never the browser, because it runs on another thread.
      if (results) results->send(page::PrintFinished{sheets, std::move(outcome)});
      pool::wake(waker);
    };
    // If the job cannot even be started, the dialog stays open and shows the reason, and the user
    // can choose again.
    if (auto sent = print_with_system(pdf, title, std::move(done)); !sent) {
      d.error = sent.error();
      b.needs_redraw = true;
      return;
    }
    b.status_text = "Sending " + pages_text(sheets) + " to the printer\u2026";
  } else {
    // Saved as a download: a name made safe inside the download folder,
    // and a number added rather than any file replaced.
    downloads::DownloadRequest request{pdf.size(), page.url, pdf_file_name(title),
                                       downloads::Reader::of_bytes(std::move(pdf))};
    // The request's braces are evaluated left to right, so the size was read before the bytes were
    // moved out of pdf.
    downloads::start(b, std::move(request));
  }
  b.print_dialog.reset();
  b.needs_redraw = true;
}

void dialog_press(browser::Browser& b, float x, float y) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  b.needs_redraw = true;
  const PrintHit* hit = hit_at(d, x, y);
  if (!hit) {
    b.print_dialog.reset();
    return;
  }
  // Any press off the range field takes the focus from it, also one on the dialog's bare surface.
  d.range_focused = hit->kind == 2;
  switch (hit->kind) {
    case 2: break;
    // The scale is stepped in whole tenths, so repeated presses gather no rounding error: 1.0
    // becomes 10, then 9, then 0.9. It stops at 0.1 here and at 2.0 in the next case.
    case 6: d.options.scale = std::fmax(std::round(d.options.scale * 10) - 1, 1.0f) / 10; break;
    case 7: d.options.scale = std::fmin(std::round(d.options.scale * 10) + 1, 20.0f) / 10; break;
    case 8: d.options.headers_footers = !d.options.headers_footers; break;
    case 9: d.options.background = !d.options.background; break;
    // The dialog, and with it d, no longer exists after the reset, so nothing below may run.
    case 10: b.print_dialog.reset(); return;
    case 11: return run_job(b);
    case 12:
    case 13: return;
    default: choose(b, d, hit->kind, hit->value); break;
  }
  update_preview(b);
}

void dialog_wheel(browser::Browser& b, float dy) {
  if (!b.print_dialog) return;
  b.print_dialog->preview_scroll = std::fmax(b.print_dialog->preview_scroll + dy, 0.0f);
  b.needs_redraw = true;
}

void dialog_hover(browser::Browser& b, float x, float y) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  const PrintHit* hit = hit_at(d, x, y);
  // Kind 255 stands for nothing lit. The dialog's surface and the preview pane never light, and
  // the primary button only when it could act.
  uint8_t kind = hit && hit->kind != 12 && hit->kind != 13 && (hit->kind != 11 || can_print(d)) ? hit->kind : 255;
  uint8_t value = hit ? hit->value : 0;
  if (kind == d.hover_kind && value == d.hover_value) return;
  d.hover_kind = kind;
  d.hover_value = value;
  b.needs_redraw = true;
}

void dialog_key(browser::Browser& b, uint32_t key_tag, bool shift, bool command, uint32_t character) {
  if (!b.print_dialog) return;
  PrintDialog& d = *b.print_dialog;
  b.needs_redraw = true;
  using Key = platform::Key;
  if (key_tag == Key::Escape) {
    b.print_dialog.reset();
    return;
  }
  if (key_tag == Key::Enter) {
    // The field is read again so that Enter works on the text as it stands; a range error then
    // keeps the job from running.
    if (d.custom_pages) check_page_ranges(b);
    if (b.print_dialog && !b.print_dialog->error) run_job(b);
    return;
  }
  if (!d.range_focused) return;
  switch (key_tag) {
    case Key::Backspace: d.range.backspace(command); break;
    case Key::Delete: d.range.delete_forward(); break;
    case Key::Left: d.range.move_left(shift); break;
    case Key::Right: d.range.move_right(shift); break;
    case Key::Home: d.range.move_home(shift); break;
    case Key::End: d.range.move_end(shift); break;
    default:
      // Typed characters arrive through dialog_text, so the only character key handled here is
      // select-all. The rest return without parsing the unchanged text again.
      if (command && key_tag == Key::Char && (character == 'a' || character == 'A')) {
        d.range.select_all();
        break;
      }
      return;
  }
  check_page_ranges(b);
}

void dialog_text(browser::Browser& b, std::string_view text) {
  if (!b.print_dialog || !b.print_dialog->range_focused) return;
  std::string kept;
  // Only characters a range can hold are kept, so pasting "p1-5" inserts "1-5". If the field's
  // text and the new part together pass 200 bytes, the whole insertion is left out.
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '-') kept.push_back(c);
  // A page range is short; pasted novels are cut.
  if (b.print_dialog->range.text.size() + kept.size() <= 200) b.print_dialog->range.insert(kept);
  check_page_ranges(b);
}

}  // namespace print
