// The print dialog over the dimmed window: the preview pane and the settings
// column with its choice rows, page-range field, scale stepper, check rows
// and buttons; it records what it drew for the dialog's input handling.
#include <cmath>
#include <string>

#include "browser/chrome/frame.h"
#include "browser/print_dialog.h"

namespace chrome {

namespace {

using browser::PrintDialog;
using browser::PrintHit;

struct Column {
  float L, C, y;
};

void hit(PrintDialog& d, const Rect& r, uint8_t kind, uint8_t value = 0) {
  d.hits.push_back({r.x, r.y, r.w, r.h, kind, value});
}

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
  for (const ChoiceHit& h : hits) hit(d, h.rect, h.id.tag, uint8_t(h.id.payload));
  col.y += 52 * f.s;
}

void range_field(Frame& f, PrintDialog& d, Column& col) {
  float s = f.s;
  Rect field{col.L, col.y + 4 * s, col.C, 30 * s};
  uint32_t ring = d.error && *d.error != browser::kNoPrinting ? f.p.error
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
  col.y += 40 * s;
}

void scale_stepper(Frame& f, PrintDialog& d, Column& col) {
  float s = f.s;
  f.c.label("Scale", col.L, col.y + 14 * s, 12 * s, f.p.muted, col.C);
  Rect bar{col.L, col.y + 22 * s, col.C, 30 * s};
  f.c.round(bar, 9 * s, f.p.window_bg);
  Rect minus{col.L, bar.y, 44 * s, 30 * s}, plus{col.L + col.C - 44 * s, bar.y, 44 * s, 30 * s};
  for (auto [r, kind] : {std::pair{minus, uint8_t(6)}, std::pair{plus, uint8_t(7)}}) {
    if (d.hover_kind == kind) f.c.round(inflate(r, -2 * s), 7 * s, f.p.hover);
    float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    f.c.rect({cx - 6 * s, cy - 0.8f * s, 12 * s, 1.6f * s}, f.p.secondary);
    if (kind == 7) f.c.rect({cx - 0.8f * s, cy - 6 * s, 1.6f * s, 12 * s}, f.p.secondary);
    hit(d, r, kind);
  }
  std::string value = std::to_string(int64_t(std::round(d.options.scale * 100))) + "%";
  float t = f.c.measure(value, 13 * s);
  f.c.label(value, col.L + (col.C - t) / 2, baseline(bar.y + 15 * s, 13 * s), 13 * s, f.p.text, t + 1);
  col.y = bar.y + 30 * s + 6 * s;
}

void check_row(Frame& f, PrintDialog& d, Column& col, uint8_t kind, std::string_view label, bool on) {
  float s = f.s, top = col.y;
  Rect row{col.L - 6 * s, top, col.C + 12 * s, 28 * s};
  if (d.hover_kind == kind) f.c.round(row, 7 * s, f.p.hover);
  Rect box{col.L, top + 6 * s, 16 * s, 16 * s};
  if (on) {
    f.c.round(box, 4 * s, f.p.accent);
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
  hit(d, primary, 11);
}

}  // namespace

void paint_print_dialog(Frame& f) {
  browser::Browser& b = f.b;
  if (!b.print_dialog) return;
  print::update_preview(b);
  PrintDialog& d = *b.print_dialog;
  browser::Tab* tab = b.tab_by_id(d.tab);
  if (!tab || !tab->page) return;
  float s = f.s, W = f.c.width(), H = f.c.height();
  f.c.reset_clip();
  f.c.rect({0, 0, W, H}, PRINT_DIM);
  float dw = std::fmax(std::fmin(920 * s, W - 32 * s), 200.0f), dh = std::fmax(std::fmin(640 * s, H - 32 * s), 200.0f);
  Rect D{(W - dw) / 2, (H - dh) / 2, dw, dh};
  ui::draw_raised_box(f.c.surface, D.x, D.y, D.w, D.h, 16 * s, f.p.panel, f.p.border, 24 * s);
  f.c.reset_clip();
  d.hits.clear();
  float c = std::fmin(340 * s, 0.55f * D.w);
  Rect pane{D.x + 1, D.y + 1, D.w - c - 1, D.h - 2};
  hit(d, D, 13);
  hit(d, pane, 12);
  // The preview pane: sheets come from the print service; without one the
  // pane stays empty and the settings column says why.
  f.c.clip_to(pane);
  f.c.surface.fill_rounded_rect(pane.x, pane.y, pane.w, pane.h, {15 * s, 0, 0, 15 * s}, f.p.window_bg);
  f.c.reset_clip();

  Column col{D.x + D.w - c + 20 * s, c - 40 * s, D.y + 64 * s};
  f.c.label("Print", col.L, D.y + 40 * s, 20 * s, f.p.text, col.C, true);
  uint32_t pages = d.paginated ? d.paginated->sheets : 0;
  std::string count = std::to_string(pages) + (d.printer ? " sheet" : " page") + (pages == 1 ? "" : "s") +
                      (d.printer ? " of paper" : "");
  float t = f.c.measure(count, 13 * s);
  f.c.label(count, col.L + col.C - t, D.y + 40 * s, 13 * s, f.p.muted, t + 1);
  choice_row(f, d, col, 0, "Destination", {"Save as PDF", "Printer"}, d.printer ? 1 : 0);
  choice_row(f, d, col, 1, "Pages", {"All", "Custom"}, d.custom_pages ? 1 : 0);
  if (d.custom_pages) range_field(f, d, col);
  choice_row(f, d, col, 3, "Layout", {"Portrait", "Landscape"}, d.options.landscape ? 1 : 0);
  choice_row(f, d, col, 4, "Paper size", {"A4", "Letter", "Legal"}, d.options.paper);
  choice_row(f, d, col, 5, "Margins", {"Default", "None", "Minimum"}, d.options.margins);
  scale_stepper(f, d, col);
  float checks_top = col.y;
  check_row(f, d, col, 8, "Headers and footers", d.options.headers_footers);
  check_row(f, d, col, 9, "Background graphics", d.options.background);
  if (d.error) {
    float y = checks_top + 32 * s + 32 * s + 18 * s;
    f.c.label(*d.error, col.L, y, 12 * s, f.p.error, col.C);
  }
  buttons(f, d, col, D);
}

}  // namespace chrome
