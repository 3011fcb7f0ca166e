// The print dialog over the dimmed window: the preview pane and the settings
// column with its choice rows, page-range field, scale stepper, check rows
// and buttons; it records what it drew for the dialog's input handling.
#include <algorithm>
#include <cmath>
#include <string>

#include "browser/chrome/frame.h"
#include "browser/print_dialog.h"
#include "image/image.h"
#include "page/page.h"
#include "print/print.h"
#include "raster/surface.h"

namespace chrome {

namespace {

using browser::PrintDialog;
using browser::PrintHit;

// The layout cursor for the settings column: L is the left edge, C the width, and y the top of the
// next row. Each row function moves y down by the height it used, so the order of calls is the
// order on screen.
struct Column {
  float L, C, y;
};

// Records a clickable area in drawing order. The dialog and pane areas go in before the controls
// lying on them, so a reader of the list has to let later entries win where areas overlap.
void hit(PrintDialog& d, const Rect& r, uint8_t kind, uint8_t value = 0) {
  d.hits.push_back({r.x, r.y, r.w, r.h, kind, value});
}

// Each option's value is its position in `labels`, starting at 0. The order of the labels is
// therefore part of the meaning: with "A4", "Letter", "Legal", a stored paper value of 1 marks
// "Letter". Reordering them changes what a click selects.
void choice_row(Frame& f, PrintDialog& d, Column& col, uint8_t kind, std::string caption,
                std::initializer_list<std::string> labels, uint8_t selected) {
  ChoiceRow row;
  row.x = col.L;
  row.width = col.C;
  row.caption = std::move(caption);
  if (d.hover_kind == kind) row.hovered = ChoiceId{kind, d.hover_value};
  uint8_t value = 0;
  for (const std::string& label : labels) {
    row.options.push_back({label, value == selected, ChoiceId{kind, value}});
    ++value;
  }
  std::vector<ChoiceHit> hits;
  draw_choice_row(row, f.c, col.y, hits);
  // The id set on each option comes back with its rectangle, so the row's kind and the option's
  // value go into the hit list as they were assigned above.
  for (const ChoiceHit& h : hits) hit(d, h.rect, h.id.tag, uint8_t(h.id.payload));
  col.y += 52 * f.s;
}

void range_field(Frame& f, PrintDialog& d, Column& col) {
  float s = f.s;
  Rect field{col.L, col.y + 4 * s, col.C, 30 * s};
  // Only the range error colours this field; another error is shown as text but leaves the ring
  // alone. The error wins over focus, so a focused field with a bad range still shows it.
  uint32_t ring = d.error && *d.error == browser::kRangeError ? f.p.error
                  : d.range_focused                          ? f.p.text
                                                             : f.p.strong_border;
  f.c.round(field, 8 * s, ring);
  f.c.round(inflate(field, -1), std::fmax(8 * s - 1, 0.0f), f.p.panel);
  float size = 13 * s, line = baseline(field.y + field.h / 2, size);
  if (d.range.text.empty()) {
    f.c.label("e.g. 1-5, 8, 11-13", col.L + 10 * s, line, size, f.p.placeholder, col.C - 20 * s);
  } else {
    f.c.label(d.range.text, col.L + 10 * s, line, size, f.p.text, col.C - 20 * s);
  }
  if (d.range_focused && f.b.caret_on) {
    float caret = field_marks(f.c, d.range, size).caret;
    f.c.rect({col.L + 10 * s + caret, field.y + 7 * s, 1.5f * s, 16 * s}, f.p.text);
  }
  hit(d, field, 2);
  // Covers the 4 units above the field, its 30 units of height and a gap of 6.
  col.y += 40 * s;
}

void scale_stepper(Frame& f, PrintDialog& d, Column& col) {
  float s = f.s;
  f.c.label("Scale", col.L, col.y + 14 * s, 12 * s, f.p.muted, col.C);
  Rect bar{col.L, col.y + 22 * s, col.C, 30 * s};
  f.c.round(bar, 9 * s, f.p.window_bg);
  Rect minus{col.L, bar.y, 44 * s, 30 * s}, plus{col.L + col.C - 44 * s, bar.y, 44 * s, 30 * s};
  // Both buttons share the horizontal bar, and kind 7 adds the vertical one that turns a minus
  // into a plus. The kinds here must match the ones the hover state and the input handling use.
  for (auto [r, kind] : {std::pair{minus, uint8_t(6)}, std::pair{plus, uint8_t(7)}}) {
    if (d.hover_kind == kind) f.c.round(inflate(r, -2 * s), 7 * s, f.p.hover);
    float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    f.c.rect({cx - 6 * s, cy - 0.8f * s, 12 * s, 1.6f * s}, f.p.secondary);
    if (kind == 7) f.c.rect({cx - 0.8f * s, cy - 6 * s, 1.6f * s, 12 * s}, f.p.secondary);
    hit(d, r, kind);
  }
  // Rounded rather than cut off, because a scale such as 0.85 has no exact binary form and could
  // otherwise show one percent too low.
  std::string value = std::to_string(int64_t(std::round(d.options.scale * 100))) + "%";
  float t = f.c.measure(value, 13 * s);
  f.c.label(value, col.L + (col.C - t) / 2, baseline(bar.y + 15 * s, 13 * s), 13 * s, f.p.text, t + 1);
  col.y = bar.y + 30 * s + 6 * s;
}

void check_row(Frame& f, PrintDialog& d, Column& col, uint8_t kind, std::string_view label, bool on) {
  float s = f.s, top = col.y;
  // The highlight and the clickable area reach 6 units beyond the column on both sides, while the
  // box and its label stay aligned with the other rows.
  Rect row{col.L - 6 * s, top, col.C + 12 * s, 28 * s};
  if (d.hover_kind == kind) f.c.round(row, 7 * s, f.p.hover);
  Rect box{col.L, top + 6 * s, 16 * s, 16 * s};
  if (on) {
    f.c.round(box, 4 * s, f.p.accent);
    // The tick is two strokes that share the point (6.8, 11.8) inside the 16-unit box, so moving
    // that corner means changing both lines.
    fill_stroke(f.c.surface, box.x + 3.5f * s, box.y + 8.5f * s, box.x + 6.8f * s, box.y + 11.8f * s, 1.8f * s, 0xff0d0d0d);
    fill_stroke(f.c.surface, box.x + 6.8f * s, box.y + 11.8f * s, box.x + 12.5f * s, box.y + 4.5f * s, 1.8f * s, 0xff0d0d0d);
  } else {
    f.c.ring(box, 4 * s, inflate(box, -1), std::fmax(4 * s - 1, 0.0f), f.p.strong_border);
    f.c.round(inflate(box, -1), std::fmax(4 * s - 1, 0.0f), f.p.panel);
  }
  f.c.label(label, col.L + 26 * s, top + 19 * s, 13 * s, f.p.text, col.C - 26 * s);
  hit(d, row, kind);
  col.y += 32 * s;
}

void buttons(Frame& f, PrintDialog& d, const Column& col, const Rect& D) {
  // Placed from the dialog's bottom edge, with a 20-unit margin below the 38-unit buttons; of the
  // column only the horizontal extent is used, so extra rows above do not push them down.
  float s = f.s, y = D.y + D.h - 20 * s - 38 * s, size = 13.5f * s;
  Rect primary{col.L + col.C - 110 * s, y, 110 * s, 38 * s}, cancel{primary.x - 10 * s - 100 * s, y, 100 * s, 38 * s};
  // Greyed out while there is nothing it could print.
  bool enabled = print::can_print(d);
  f.c.round(primary, 10 * s, !enabled ? f.p.hover : d.hover_kind == 11 ? 0xffb5ec0f : f.p.accent);
  std::string_view label = d.printer ? "Print" : "Save";
  float t = f.c.measure(label, size, true);
  f.c.label(label, primary.x + (primary.w - t) / 2, baseline(y + 19 * s, size), size,
            enabled ? 0xff0d0d0d : f.p.placeholder, t + 1, true);
  f.c.round(cancel, 10 * s, f.p.strong_border);
  f.c.round(inflate(cancel, -1), std::fmax(10 * s - 1, 0.0f), d.hover_kind == 10 ? f.p.hover : f.p.panel);
  t = f.c.measure("Cancel", size, true);
  f.c.label("Cancel", cancel.x + (cancel.w - t) / 2, baseline(y + 19 * s, size), size, f.p.secondary, t + 1, true);
  hit(d, cancel, 10);
  // The area is recorded whether or not the button is enabled, so greying it does not by itself
  // keep a click from being reported.
  hit(d, primary, 11);
}

// One sheet painted at `width` pixels across, on white, fully opaque.
std::shared_ptr<const image::Image> thumbnail(Frame& f, const PrintDialog& d, const page::Page& page, uint32_t sheet,
                                              uint32_t width) {
  // The caller has to make sure that there is a pagination. The height follows the sheet's
  // proportions and is at least 1: a sheet of 600 by 800 at width 300 gives 400.
  const PrintDialog::Paginated& p = *d.paginated;
  uint32_t height = std::max<uint32_t>(uint32_t(std::lround(p.height * float(width) / p.width)), 1);
  // A thumbnail supplied for a shown PDF page is used as it is, and the painting below is skipped.
  if (auto pdf_page = print::shown_pdf_thumbnail(page, sheet, width, height)) return pdf_page;
  raster::Surface surface(width, height);
  surface.fill_rect(0, 0, float(width), float(height), 0xFFFFFFFF);
  // The sheet's paper is in CSS px, its size here in points.
  print::paint_sheet(*p.page, page, *f.b.text, surface, sheet, float(width) / p.page->paper_width);
  auto img = std::make_shared<image::Image>();
  img->width = width, img->height = height;
  img->pixels.resize(size_t(width) * height);
  // Forces the alpha byte to 255 and leaves the colour bits alone, so fading a sheet depends only
  // on the opacity given when it is drawn.
  for (size_t k = 0; k < img->pixels.size(); ++k) img->pixels[k] = surface.pixels[k] | 0xFF000000u;
  return img;
}

// The sheets down the pane, each drawn once and kept at the pane's width;
// the sheets outside the chosen pages are faded.
void preview(Frame& f, PrintDialog& d, browser::Tab& tab, const Rect& pane) {
  float s = f.s;
  const PrintDialog::Paginated& p = *d.paginated;
  float ratio = p.height / p.width;
  // The sheet is as wide as fits both ways. At s = 1, a 579 by 638 pane and a ratio of 1.4 give
  // min(562 / 1.4, 523), about 401, so a whole sheet is visible at once. The 40-pixel floor keeps
  // the width positive in a narrow pane.
  float pw = std::fmin((pane.h - 20 * s - 56 * s) / ratio, std::fmax(pane.w - 56 * s, 40.0f));
  float ph = pw * ratio, step = ph + 40 * s;
  // Clamped on each paint, because a resize or a new sheet count can leave the old offset past the
  // end. With three sheets, a step of 602 and a 638 pane, the limit is 3 * 602 + 28 - 638 = 1196;
  // content shorter than the pane gives 0.
  d.preview_scroll = std::clamp(d.preview_scroll, 0.0f, std::fmax(float(p.sheets) * step + 28 * s - pane.h, 0.0f));
  uint32_t width = uint32_t(std::max(std::lround(pw), 1L));
  // The kept images are dropped when the pixel width or the sheet count changes. A change of
  // content that leaves both the same is not noticed here, so it has to clear the thumbnails
  // elsewhere.
  if (float(width) != d.thumbnail_width || d.thumbnails.size() != p.sheets) {
    d.thumbnails.assign(p.sheets, nullptr);
    d.thumbnail_width = float(width);
  }
  // Choosing "All" passes an empty list of ranges, so ranges typed earlier have no effect while
  // that choice is on.
  std::vector<uint32_t> chosen = print::expand_page_ranges(d.custom_pages ? d.ranges : std::vector<print::PageRange>{},
                                                           p.sheets);
  float x = pane.x + (pane.w - pw) / 2;
  for (uint32_t j = 0; j < p.sheets; ++j) {
    float y = pane.y + 28 * s + float(j) * step - d.preview_scroll;
    // Sheets wholly outside the pane are skipped before their thumbnail is made, so a long
    // document is rendered only as it is scrolled into view.
    if (y >= pane.y + pane.h || y + ph <= pane.y) continue;
    if (!d.thumbnails[j] && tab.page) d.thumbnails[j] = thumbnail(f, d, *tab.page, j, width);
    ui::draw_raised_box(f.c.surface, x - 1, y - 1, pw + 2, ph + 2, 2, 0xFFFFFFFF, f.p.strong_border, 10 * s);
    f.c.clip_to(pane);
    // Page numbers count from 1 and j from 0, hence j + 1. The search needs `chosen` to be in
    // ascending order.
    bool selected = std::binary_search(chosen.begin(), chosen.end(), j + 1);
    if (d.thumbnails[j])
      f.c.surface.draw_image(*d.thumbnails[j], int32_t(std::lround(x)), int32_t(std::lround(y)), selected ? 1.0f : 0.35f);
    std::string label = std::to_string(j + 1) + " of " + std::to_string(p.sheets);
    float t = f.c.measure(label, 11.5f * s);
    f.c.label(label, x + (pw - t) / 2, y + ph + 22 * s, 11.5f * s, f.p.muted, t + 1);
  }
}

}  // namespace

void paint_print_dialog(Frame& f) {
  browser::Browser& b = f.b;
  if (!b.print_dialog) return;
  // The preview is brought up to date before anything reads the pagination, so the sheets, the
  // page count and the button state drawn below come from the same result.
  print::update_preview(b);
  PrintDialog& d = *b.print_dialog;
  browser::Tab* tab = b.tab_by_id(d.tab);
  if (!tab || !tab->page) return;
  float s = f.s, W = f.c.width(), H = f.c.height();
  f.c.reset_clip();
  f.c.rect({0, 0, W, H}, PRINT_DIM);
  // Leaves 16 units on each side when the window is small: 800 by 600 at s = 1 gives a 768 by 568
  // dialog. Neither side goes below 200 pixels, even if the window is smaller.
  float dw = std::fmax(std::fmin(920 * s, W - 32 * s), 200.0f), dh = std::fmax(std::fmin(640 * s, H - 32 * s), 200.0f);
  Rect D{(W - dw) / 2, (H - dh) / 2, dw, dh};
  ui::draw_raised_box(f.c.surface, D.x, D.y, D.w, D.h, 16 * s, f.p.panel, f.p.border, 24 * s);
  f.c.reset_clip();
  // The list is rebuilt from nothing on each paint; without this, areas from earlier frames would
  // pile up and keep answering at old positions.
  d.hits.clear();
  float c = std::fmin(340 * s, 0.55f * D.w);
  // Inset by one pixel so that the pane's background does not cover the dialog's border.
  Rect pane{D.x + 1, D.y + 1, D.w - c - 1, D.h - 2};
  hit(d, D, 13);
  hit(d, pane, 12);
  f.c.clip_to(pane);
  f.c.surface.fill_rounded_rect(pane.x, pane.y, pane.w, pane.h, {15 * s, 0, 0, 15 * s}, f.p.window_bg);
  if (d.paginated && d.paginated->sheets > 0) preview(f, d, *tab, pane);
  f.c.reset_clip();

  Column col{D.x + D.w - c + 20 * s, c - 40 * s, D.y + 64 * s};
  f.c.label("Print", col.L, D.y + 40 * s, 20 * s, f.p.text, col.C, true);
  // Counts the pages that the chosen ranges cover, using the same expansion as the preview's
  // fading, or 0 while there is no pagination.
  uint32_t pages = d.paginated ? uint32_t(print::expand_page_ranges(d.custom_pages ? d.ranges : std::vector<print::PageRange>{},
                                                                    d.paginated->sheets).size())
                              : 0;
  // Gives "1 page" or "3 pages" for a PDF and "1 sheet of paper" or "3 sheets of paper" for a
  // printer; 0 takes the plural.
  std::string count = std::to_string(pages) + (d.printer ? " sheet" : " page") + (pages == 1 ? "" : "s") +
                      (d.printer ? " of paper" : "");
  float t = f.c.measure(count, 13 * s);
  f.c.label(count, col.L + col.C - t, D.y + 40 * s, 13 * s, f.p.muted, t + 1);
  choice_row(f, d, col, 0, "Destination", {"Save as PDF", "Printer"}, d.printer ? 1 : 0);
  choice_row(f, d, col, 1, "Pages", {"All", "Custom"}, d.custom_pages ? 1 : 0);
  // Present only for custom pages, and it pushes the rows below down by 40 units.
  if (d.custom_pages) range_field(f, d, col);
  choice_row(f, d, col, 3, "Layout", {"Portrait", "Landscape"}, d.options.landscape ? 1 : 0);
  choice_row(f, d, col, 4, "Paper size", {"A4", "Letter", "Legal"}, d.options.paper);
  choice_row(f, d, col, 5, "Margins", {"Default", "None", "Minimum"}, d.options.margins);
  scale_stepper(f, d, col);
  float checks_top = col.y;
  check_row(f, d, col, 8, "Headers and footers", d.options.headers_footers);
  check_row(f, d, col, 9, "Background graphics", d.options.background);
  if (d.error) {
    // Two check rows of 32 units and 18 more put the baseline below both rows. The sum repeats
    // check_row's step, so a change to that step or a further check row has to be carried over
    // here.
    float y = checks_top + 32 * s + 32 * s + 18 * s;
    f.c.label(*d.error, col.L, y, 12 * s, f.p.error, col.C);
  }
  buttons(f, d, col, D);
}

}  // namespace chrome
