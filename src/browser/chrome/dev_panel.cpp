// The developer panel docked under the pages: its header with the pick
// button, views, filter and summary, the Network and Console lists, and the
// element highlight drawn over the page.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "browser/chrome/frame.h"
#include "browser/chrome/inspector.h"
#include "browser/elements.h"
#include "page/page.h"

namespace chrome {

namespace {

using browser::ElementsPanel;

// Page texts are cut before they are measured or shaped.
constexpr size_t kMaxShownChars = 400;

// Totals for the panel header, worked out afresh by count() on each paint. They cover the whole
// log and console even while the list is filtered to problems, so the summary does not change with
// the filter.
struct Counts {
  size_t requests = 0, issues = 0, blocked = 0, messages = 0, console_problems = 0;
  uint64_t bytes = 0;
  uint32_t slowest = 0;
};

Counts count(const std::vector<pool::NetLogEntry>& log, const std::vector<page::ConsoleLine>& console) {
  Counts n;
  n.requests = log.size();
  for (const pool::NetLogEntry& e : log) {
    uint8_t k = browser::request_kind(e);
    // Blocked requests are kept apart from issues because the summary names both. The Problems
    // button adds them up again: two requests of kind 1 and three of kind 2 give 2 issues, 3
    // blocked and "Problems 5".
    n.issues += k == 1 || k == 3 || k == 4;
    n.blocked += k == 2;
    n.bytes += e.bytes;
    n.slowest = std::max(n.slowest, e.elapsed_ms);
  }
  n.messages = console.size();
  for (const page::ConsoleLine& l : console) n.console_problems += l.level != 0;
  return n;
}

void pick_glyph(Frame& f, const Rect& button, uint32_t colour) {
  float s = f.s, w = 1.4f * s, cx = button.x + button.w / 2, cy = button.y + button.h / 2;
  raster::Surface& sf = f.c.surface;
  // A box open at its lower right, and an arrow entering it there.
  float l = cx - 7 * s, t = cy - 7 * s, r = cx + 4 * s, b = cy + 4 * s;
  fill_stroke(sf, l, t, r, t, w, colour);
  fill_stroke(sf, l, t, l, b, w, colour);
  // The bottom edge stops at cx - 2 * s and there is no right edge, which leaves the corner open
  // for the arrow.
  fill_stroke(sf, l, b, cx - 2 * s, b, w, colour);
  fill_stroke(sf, cx + 7 * s, cy + 7 * s, cx + 1 * s, cy + 1 * s, w, colour);
  // The points run tip, right barb, notch, lower barb. The shaft ends at +1 * s, just past the
  // notch at +1.5 * s, so the two join without a gap.
  std::pair<float, float> head[4] = {
      {cx - 2 * s, cy - 2 * s}, {cx + 4.5f * s, cy - 0.5f * s}, {cx + 1.5f * s, cy + 1.5f * s}, {cx - 0.5f * s, cy + 4.5f * s}};
  sf.fill_polygon(head, colour);
}

void paint_header(Frame& f, const Rect& P, const Counts& n) {
  browser::Browser& b = f.b;
  const ElementsPanel& ep = b.elements_panel;
  float s = f.s, px = b.pointer[0], py = b.pointer[1];
  bool header_hover = f.hovered(hover::DEV_PANEL_HEADER);
  Rect pick{P.x + 10 * s, P.y + 6 * s, 30 * s, 28 * s};
  if (ep.picking) {
    f.c.round(pick, 6 * s, PICK_BUTTON_BG);
    pick_glyph(f, pick, PICK_BUTTON);
  } else {
    // The hover state covers the whole header, so the pointer position decides which button is
    // lit.
    if (header_hover && pick.contains(px, py)) f.c.round(pick, 6 * s, f.p.hover);
    pick_glyph(f, pick, f.p.secondary);
  }
  struct ViewLabel {
    std::string text;
    float x, width, bar;
  };
  // The array order is the tab number that dev_panel_tab is compared with. Positions and widths
  // are unscaled here and multiplied by s when drawn. Each label ends where the next begins (52 +
  // 92 = 144, 144 + 104 = 248), and the last ends at 352, before the filter buttons at 360.
  ViewLabel views[3] = {{"Elements", 52, 92, 72},
                        {"Network  " + std::to_string(n.requests), 144, 104, 84},
                        {"Console  " + std::to_string(n.messages), 248, 104, 84}};
  float size = 13 * s;
  for (uint8_t i = 0; i < 3; ++i) {
    bool on = b.dev_panel_tab == i;
    const ViewLabel& v = views[i];
    f.c.label(v.text, P.x + v.x * s, baseline(P.y + 20 * s, size), size, on ? f.p.text : f.p.muted, v.width * s, on);
    if (on) f.c.rect({P.x + v.x * s, P.y + 38 * s, v.bar * s, 2 * s}, f.p.text);
  }
  Rect close{P.x + P.w - 40 * s, P.y + 6 * s, 28 * s, 30 * s};
  if (b.dev_panel_tab != 0) {
    size_t problems = b.dev_panel_tab == 1 ? n.issues + n.blocked : n.console_problems;
    Rect all{P.x + 360 * s, P.y + 8 * s, 44 * s, 24 * s}, only{P.x + 408 * s, P.y + 8 * s, 96 * s, 24 * s};
    std::string only_text = "Problems " + std::to_string(problems);
    for (auto [r, text, on] : {std::tuple{all, std::string("All"), !ep.problems_only},
                               std::tuple{only, only_text, ep.problems_only}}) {
      f.c.round(r, 12 * s, on ? f.p.inverse : f.p.window_bg);
      // Capping the measured width at the button keeps the centring offset from going negative; a
      // text that is too wide starts at the left edge and is cut by the label.
      float t = std::fmin(f.c.measure(text, 12 * s), r.w);
      f.c.label(text, r.x + (r.w - t) / 2, baseline(r.y + r.h / 2, 12 * s), 12 * s, on ? WHITE : f.p.secondary, r.w);
    }
    std::string dot = " \u00b7 ";
    std::string summary = std::to_string(n.requests) + " requests" + dot + std::to_string(n.issues) + " issues" + dot +
                          std::to_string(n.blocked) + " blocked" + dot + size_text(n.bytes) + dot +
                          std::to_string(n.slowest) + " ms";
    float t = f.c.measure(summary, 12 * s);
    // The summary is right-aligned 16 * s before the close button but never starts closer than 16
    // * s to the Problems button. At scale 1 in a panel 900 wide from 0, close.x is 860: a text of
    // 300 starts at 544, while one of 400 is held at 520 and cut to 332.
    float x = std::fmax(close.x - 16 * s - t, only.x + only.w + 16 * s);
    f.c.label(summary, x, baseline(P.y + 20 * s, 12 * s), 12 * s, f.p.muted, std::fmax(close.x - 8 * s - x, 0.0f));
  }
  if (header_hover && close.contains(px, py)) f.c.round(close, 6 * s, f.p.hover);
  draw_icon(f.c.surface, IconKind::Close, close.x + close.w / 2, close.y + close.h / 2, 0.9f * s, f.p.secondary);
}

void paint_column_head(Frame& f, const Rect& P) {
  float s = f.s;
  // The band runs from 40 * s to 66 * s, where paint_list starts its rows.
  Rect row{P.x, P.y + 40 * s, P.w, 26 * s};
  f.c.rect(row, f.p.window_bg);
  f.c.rect({row.x, row.y, row.w, 1}, f.p.border);
  f.c.rect({row.x, row.y + row.h - 1, row.w, 1}, f.p.border);
  float y = row.y + row.h / 2 + 0.36f * 12 * s, size = 11.5f * s, right = P.x + P.w;
  auto head = [&](std::string_view text, float x) { f.c.label(text, x, y, size, f.p.muted, 200 * s, true); };
  if (f.b.dev_panel_tab == 2) return head("Message", P.x + 14 * s);
  // These offsets are repeated in network_row and have to change together with it. The last two
  // columns are measured from the right edge, so the name column takes up any change in panel
  // width.
  head("Status", P.x + 14 * s);
  head("Type", P.x + 104 * s);
  head("Name", P.x + 190 * s);
  head("Size / reason", right - 300 * s);
  head("Time", right - 64 * s);
}

std::string without_scheme(std::string_view url) {
  size_t at = url.find("://");
  return std::string(at == std::string_view::npos ? url : url.substr(at + 3));
}

struct Badge {
  std::string text, detail;
  uint32_t fg, bg, detail_colour;
};

Badge badge(const Frame& f, const pool::NetLogEntry& e) {
  const Palette& p = f.p;
  // Each case reads the outcome alternative that belongs to its kind, and std::get throws if the
  // two disagree. The default reads NetUnsupported, so a new kind with another outcome needs its
  // own case.
  switch (browser::request_kind(e)) {
    case 0: {
      // The detail grows by parts: 12288 bytes from the cache over "h2" reads "12.0 kB (cache) ·
      // h2".
      std::string size = size_text(e.bytes);
      if (e.from_cache) size += " (cache)";
      if (e.protocol) size += " \u00b7 " + *e.protocol;
      return {std::to_string(std::get<pool::NetOk>(e.outcome).status), size, p.success, p.success_bg, p.muted};
    }
    case 1: {
      uint16_t code = std::get<pool::NetHttp>(e.outcome).status;
      return {std::to_string(code), "HTTP " + std::to_string(code), p.error, p.error_bg, p.error};
    }
    case 2: return {"Blocked", "Shields: tracker or ad", p.warning, p.warning_bg, p.warning};
    case 3: return {"Failed", std::get<pool::NetFailed>(e.outcome).message, p.error, p.error_bg, p.error};
    default: return {"Skipped", std::get<pool::NetUnsupported>(e.outcome).message, p.warning, p.warning_bg, p.warning};
  }
}

void network_row(Frame& f, const Rect& P, const pool::NetLogEntry& e, float top) {
  float s = f.s, mid = top + 12 * s, y = baseline(mid, 12 * s), right = P.x + P.w;
  Badge bd = badge(f, e);
  f.c.pill(bd.text, P.x + 14 * s, mid, 11 * s, bd.fg, bd.bg);
  f.c.label(elements::display_text(e.kind, 60), P.x + 104 * s, y, 12 * s, f.p.secondary, 78 * s);
  // The scheme is removed before the cut, so it uses up none of the allowed characters.
  std::string name = elements::display_text(without_scheme(e.url), kMaxShownChars);
  // The name ends 12 * s before the size column. At scale 1 in a panel 800 wide from 0, that
  // leaves 800 - 312 - 190 = 298; a narrow panel gives 0 instead of a negative width.
  f.c.label(name, P.x + 190 * s, y, 12 * s, f.p.text, std::fmax(right - 312 * s - (P.x + 190 * s), 0.0f));
  f.c.label(elements::display_text(bd.detail, kMaxShownChars), right - 300 * s, y, 12 * s, bd.detail_colour, 226 * s);
  // A time of zero leaves the column blank.
  if (e.elapsed_ms != 0) f.c.label(std::to_string(e.elapsed_ms) + " ms", right - 64 * s, y, 12 * s, f.p.muted, 60 * s);
}

void console_row(Frame& f, const Rect& P, const page::ConsoleLine& line, float top) {
  float s = f.s, mid = top + 12 * s;
  uint32_t dot = f.p.muted, text = f.p.text;
  if (line.level == 1) {
    f.c.rect({P.x, top, P.w, 24 * s}, f.p.warning_bg);
    dot = text = f.p.warning;
  } else if (line.level != 0) {
    f.c.rect({P.x, top, P.w, 24 * s}, f.p.error_bg);
    dot = text = f.p.error;
  }
  f.c.disc(P.x + 18 * s, mid, 3 * s, dot);
  f.c.label(elements::display_text(line.text, kMaxShownChars), P.x + 30 * s, baseline(mid, 12 * s), 12 * s, text,
            std::fmax(P.w - 44 * s, 0.0f));
}

void paint_list(Frame& f, const Rect& P, const std::vector<pool::NetLogEntry>& log,
                const std::vector<page::ConsoleLine>& console) {
  browser::Browser& b = f.b;
  ElementsPanel& ep = b.elements_panel;
  float s = f.s, list_top = P.y + 66 * s, row_h = 24 * s;
  Rect area{P.x, list_top, P.w, std::fmax(P.y + P.h - list_top, 0.0f)};
  bool network = b.dev_panel_tab == 1;
  // Holds indices into the log or console, so the scroll range and row positions count only the
  // rows that pass the filter.
  std::vector<size_t> shown;
  size_t total = network ? log.size() : console.size();
  for (size_t i = 0; i < total; ++i) {
    bool problem = network ? browser::request_kind(log[i]) != 0 : console[i].level != 0;
    if (!ep.problems_only || problem) shown.push_back(i);
  }
  float most = std::fmax(float(shown.size()) * row_h - area.h, 0.0f);
  // Painting writes the scroll position back to the browser state. This pulls it in when the
  // filter, a shorter list or a taller panel reduces the range: 15 rows of 24 in an area of 240
  // allow at most 120.
  ep.list_scroll = std::clamp(ep.list_scroll, 0.0f, most);
  // Rows scrolled partly out of view would otherwise paint over the column head.
  f.c.clip_to(area);
  float first_top = list_top - ep.list_scroll;
  if (shown.empty()) {
    std::string_view text = !network ? "No messages." : log.empty() ? "No requests yet." : "No problems on this page.";
    f.c.label(text, P.x + 14 * s, baseline(first_top + 12 * s, 12 * s), 12 * s, f.p.muted, std::fmax(P.w - 28 * s, 0.0f));
  }
  for (size_t k = 0; k < shown.size(); ++k) {
    float top = first_top + float(k) * row_h;
    // Tops only increase, so rows above the area are skipped and the first one below it ends the
    // loop. Only rows that show are shaped and drawn.
    if (top + row_h <= list_top) continue;
    if (top >= area.y + area.h) break;
    if (network) {
      // Stripes follow the visible position and not the log index, so they still alternate when
      // rows are filtered out.
      if (k % 2 == 1) f.c.rect({P.x, top, P.w, row_h}, f.p.odd_row);
      network_row(f, P, log[shown[k]], top);
    } else {
      console_row(f, P, console[shown[k]], top);
    }
  }
  f.c.reset_clip();
}

// Fills the band between two boxes with four strips that do not overlap, since a translucent
// colour would show darker where two met. Top and bottom take the full outer width, the sides only
// the inner height: outer 100 by 50 with inner 80 by 40 centred gives two strips of 100 by 5 and
// two of 10 by 40. Where inner reaches past outer, as with a negative margin, the strip's
// thickness becomes 0.
void strips(Frame& f, const elements::WindowRect& outer, const elements::WindowRect& inner, uint32_t colour) {
  auto z = [](float v) { return std::fmax(v, 0.0f); };
  f.c.rect({outer.x, outer.y, outer.w, z(inner.y - outer.y)}, colour);
  f.c.rect({outer.x, inner.y + inner.h, outer.w, z(outer.y + outer.h - inner.y - inner.h)}, colour);
  f.c.rect({outer.x, inner.y, z(inner.x - outer.x), inner.h}, colour);
  f.c.rect({inner.x + inner.w, inner.y, z(outer.x + outer.w - inner.x - inner.w), inner.h}, colour);
}

}  // namespace

std::string size_text(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  char text[64];
  // Units step by 1024: 1023 gives "1023 B", 1536 gives "1.5 kB" and 1048576 gives "1.0 MB". There
  // is no larger unit, so big totals stay in MB.
  bool kilo = bytes < 1048576;
  std::snprintf(text, sizeof text, kilo ? "%.1f kB" : "%.1f MB", double(bytes) / (kilo ? 1024.0 : 1048576.0));
  return text;
}

void paint_dev_panel(Frame& f) {
  browser::Browser& b = f.b;
  Rect P = to_rect(b.dev_panel_rect());
  float s = f.s;
  draw_soft_shadow(f.c.surface, s, P);
  f.c.reset_clip();
  f.c.rect(P, f.p.focused_field);
  const browser::Tab* tab = f.active();
  // The lists are copied for this paint, and both are empty without a tab, so the code below needs
  // no further tab check.
  std::vector<pool::NetLogEntry> log = tab ? tab->net_log : std::vector<pool::NetLogEntry>{};
  std::vector<page::ConsoleLine> console = tab ? tab->console : std::vector<page::ConsoleLine>{};
  Counts n = count(log, console);
  paint_header(f, P, n);
  if (b.dev_panel_tab == 0) {
    f.c.rect({P.x, P.y + 40 * s, P.w, 1}, f.p.border);
    elements::paint(b, P.y + 40 * s + 1);
    f.c.reset_clip();
  } else {
    paint_column_head(f, P);
    paint_list(f, P, log, console);
  }
  // The fill and contents above have square corners. This ring covers what lies outside the
  // rounded outline with the window colour, so it has to come after them; the frame line then goes
  // on top, one pixel wide.
  f.c.ring({P.x - 1, P.y - 1, P.w + 2, P.h + 2}, 0, P, 12 * s, f.p.window_bg);
  f.c.ring(P, 12 * s, inflate(P, -1), 12 * s - 1, f.p.frame_ring);
}

void paint_element_highlight(Frame& f) {
  browser::Browser& b = f.b;
  const ElementsPanel& ep = b.elements_panel;
  if (!b.dev_panel_open || !(ep.picking || b.dev_panel_tab == 0)) return;
  // While picking, only the hovered node counts, so nothing is highlighted until the pointer finds
  // one. Otherwise hovering takes precedence and the selected node is the fallback.
  std::optional<dom::NodeId> node = ep.picking ? ep.hovered : ep.hovered ? ep.hovered : ep.selected;
  if (!node) return;
  auto h = ElementsPanel::highlight_boxes(b, *node);
  if (!h) return;
  const browser::Tab* tab = f.active();
  std::string name;
  {
    // The document is borrowed just for this block; the name is copied out, so drawing does not
    // hold the borrow.
    auto doc = tab->page->document->borrow();
    name = elements::display_text(node_label(*doc, *node), 120);
  }
  float s = f.s;
  Rect V = to_rect(b.tab_viewport(b.active_tab));
  f.c.clip_to(V);
  // From the outside in, each call fills only its own band and the content box is filled last, so
  // the colours never mix.
  strips(f, h->margin, h->border, 0xa8f6b26b);
  strips(f, h->border, h->padding, 0xa8ffe599);
  strips(f, h->padding, h->content, 0x8c93c47d);
  f.c.rect({h->content.x, h->content.y, h->content.w, h->content.h}, 0xa86fa8dc);
  std::string size = format_number(h->box.rect[2]) + " \u00d7 " + format_number(h->box.rect[3]);
  float n = f.c.measure(name, 12 * s, true), z = f.c.measure(size, 12 * s);
  // The 26 * s is 9 before the name, 8 between name and size, and 9 after the size.
  float w = 26 * s + n + z, H = 24 * s;
  const elements::WindowRect& border = h->border;
  float y = border.y + border.h + 6 * s;
  // Without room below, the label moves above the element: 30 * s is its height of 24 plus the gap
  // of 6. At scale 1 in a view from 0 to 600, a box from 500 to 590 would put it at 596, ending at
  // 620, so it goes to 470. It stays at least 2 * s below the top of the view.
  if (y + H > V.y + V.h) y = std::fmax(border.y - 30 * s, V.y + 2 * s);
  float lo = V.x + 2 * s, hi = V.x + V.w - w - 2 * s;
  // std::clamp is undefined when its upper bound is below the lower, which happens when the label
  // is wider than the view; it then starts at the left margin.
  float x = hi < lo ? lo : std::clamp(border.x, lo, hi);
  ui::draw_raised_box(f.c.surface, x, y, w, H, 4 * s, 0xffffffff, 0xffd0d5dd, 6 * s);
  f.c.clip_to(V);
  // The extra 1 on the measured width keeps rounding from cutting the text with an ellipsis.
  f.c.label(name, x + 9 * s, baseline(y + H / 2, 12 * s), 12 * s, 0xff881280, n + 1, true);
  f.c.label(size, x + 17 * s + n, baseline(y + H / 2, 12 * s), 12 * s, 0xff5f6368, z + 1);
  f.c.reset_clip();
}

}  // namespace chrome
