// The toolbar band: navigation buttons, the address bar's end buttons and
// zoom chip, developer tools, downloads with their progress ring, Shields.
#include <cmath>
#include <numbers>
#include <string>

#include "adblock/shields.h"
#include "browser/chrome/frame.h"
#include "net/site.h"
#include "page/page.h"
#include "reader/reader.h"

namespace chrome {

namespace {

using browser::Browser;
using browser::Tab;

// A tab without a shown address is not a reader page.
bool reader_page(const Tab& tab) {
  auto url = tab.shown_url();
  return url && url->scheme == "about" && url->path.starts_with("reader");
}

// Whether reader view is offered is decided once per loaded page; only web
// pages are looked at.
void decide_reader_availability(Tab& tab) {
  // State 2 means undecided. Returning here leaves it at 2, so the next paint tries again until
  // the page has finished loading.
  if (tab.reader_state != 2 || tab.busy || !tab.page || !tab.page->document) return;
  const net::Url& url = tab.page->url;
  bool web = url.scheme == "http" || url.scheme == "https";
  // The scheme is tested first, so other pages settle at 0 without an extraction. Once 0 or 1 is
  // stored, the check above keeps later paints from repeating the work.
  tab.reader_state = web && reader::extract_article(*tab.page->document->borrow(), url) ? 1 : 0;
}

void paint_reader_button(Frame& f, const Tab& tab) {
  if (!f.b.reader_button_shown()) return;
  Rect r = to_rect(f.b.control_rect(hover::READER));
  float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  // On a reader page the button is lit in the accent colour whether hovered or not.
  if (reader_page(tab)) {
    f.c.round(r, 7 * f.s, f.p.accent);
    draw_icon(f.c.surface, IconKind::Reader, cx, cy, f.s, f.p.inverse);
    return;
  }
  if (f.hovered(hover::READER)) f.c.round(r, 7 * f.s, f.p.hover);
  draw_icon(f.c.surface, IconKind::Reader, cx, cy, f.s, f.p.secondary);
}

void paint_zoom_chip(Frame& f, const Tab& tab) {
  auto badge = f.b.zoom_badge_rect();
  if (!badge) return;
  Rect r = to_rect(*badge);
  float s = f.s;
  f.c.round(r, 13 * s, f.hovered(hover::ZOOM_CHIP) ? f.p.border : f.p.hover);
  draw_icon(f.c.surface, IconKind::Search, r.x + 13 * s, r.y + 13 * s, 0.7f * s, f.p.secondary);
  // Rounded because a cast alone truncates: a factor stored slightly under 1.1 would otherwise
  // read 109%.
  std::string label = std::to_string(static_cast<int64_t>(std::round(tab.zoom * 100))) + "%";
  f.c.label(label, r.x + 23 * s, baseline(r.y + r.h / 2, 11.5f * s), 11.5f * s, f.p.secondary, 38 * s, true);
}

void paint_page_buttons(Frame& f) {
  // Both buttons depend on this value; without a page that can be bookmarked neither is drawn.
  auto page = f.b.bookmarkable_page();
  if (!page) return;
  Rect md = to_rect(f.b.control_rect(hover::MARKDOWN));
  if (f.hovered(hover::MARKDOWN)) f.c.round(md, 7 * f.s, f.p.hover);
  draw_icon(f.c.surface, IconKind::Markdown, md.x + md.w / 2, md.y + md.h / 2, f.s, f.p.secondary);
  Rect star = to_rect(f.b.control_rect(hover::STAR));
  if (f.hovered(hover::STAR)) f.c.round(star, 7 * f.s, f.p.hover);
  bool saved = false;
  // The star is filled when any entry has exactly the page's address.
  for (const auto& bm : f.b.bookmarks.entries) saved |= bm.url == page->first;
  draw_star(f.c.surface, star.x + star.w / 2, star.y + star.h / 2, 7.5f * f.s, saved, f.s);
}


// A ring of `n` straight pieces from the top, clockwise, `angle` radians long.
void ring_segments(Frame& f, float cx, float cy, float radius, float angle, int n, uint32_t colour) {
  float half = f.s;  // pieces are 2 x s wide across the arc
  // `n` must be positive; the callers pass 42 or a count floored at 1.
  float step = angle / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    // Angle -pi/2 is the top, and since y grows downwards a rising angle runs clockwise.
    float a0 = -std::numbers::pi_v<float> / 2 + step * static_cast<float>(i), a1 = a0 + step;
    float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    const std::pair<float, float> quad[4] = {{cx + (radius + half) * c0, cy + (radius + half) * s0},
                                             {cx + (radius + half) * c1, cy + (radius + half) * s1},
                                             {cx + (radius - half) * c1, cy + (radius - half) * s1},
                                             {cx + (radius - half) * c0, cy + (radius - half) * s0}};
    f.c.surface.fill_polygon(quad, colour);
  }
}

void paint_downloads(Frame& f) {
  if (!f.b.downloads_button_shown()) return;
  f.button(hover::DOWNLOADS, IconKind::Download, true, false);
  bool running = false, all_known = true;
  float angle = 0, known_total = 0;
  for (const auto& d : f.b.downloads.entries) {
    // Only downloads in progress count; when there are none, the button stays without a ring.
    if (d.status.kind != downloads::DownloadStatus::Kind::InProgress) continue;
    running = true;
    if (!d.total) {
      all_known = false;
      continue;
    }
    known_total += static_cast<float>(*d.total);
    // A known total of 0 would divide by zero, so its share is set to 0.
    float share = *d.total > 0 ? static_cast<float>(d.received) / static_cast<float>(*d.total) : 0.0f;
    // The share is held between 0.04 and 1, so a download that has barely started still adds a
    // visible piece of about 0.25 radians.
    angle += 2 * std::numbers::pi_v<float> * std::fmax(0.04f, std::fmin(1.0f, share));
  }
  if (!running) return;
  // One download of unknown size, or totals that are all 0, replaces the sum with a fixed arc of
  // 54 degrees, 15 % of the circle.
  if (!all_known || !(known_total > 0)) angle = 0.9424779f;
  float s = f.s, cx = f.c.width() - 136 * s, cy = 26 * s;
  // The full grey track goes first, and the progress arc is laid over it with the same centre and
  // radius.
  ring_segments(f, cx, cy, 13 * s, 2 * std::numbers::pi_v<float>, 42, f.p.border);
  // Keeps each piece at or under 0.15 radians, so short arcs stay as smooth as long ones: half a
  // circle takes ceil(20.9) = 21 pieces, a whole one 42, like the track.
  int n = std::max(1, static_cast<int>(std::ceil(angle / 0.15f)));
  ring_segments(f, cx, cy, 13 * s, angle, n, f.p.success);
}

// The registrable domain of the active tab's http(s) address.
std::optional<std::string> active_site(const Tab& tab) {
  auto url = tab.shown_url();
  // Other schemes have no site, and paint_shields then keeps the general setting.
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  return net::registrable_domain(url->host);
}

void paint_shields(Frame& f, const Tab* tab) {
  Rect r = to_rect(f.b.control_rect(hover::SHIELDS));
  float s = f.s;
  // Without a tab the browser's own shields stand in. A null state counts as off.
  const auto& state = tab ? f.b.shields_for(*tab) : f.b.shields;
  bool on = state && state->enabled;
  if (on && tab)
    if (auto site = active_site(*tab)) on = shields::is_active_for(*state, *site);
  uint32_t glyph = on ? f.p.accent : f.p.muted;
  if (on) {
    f.c.round(r, 16 * s, f.hovered(hover::SHIELDS) ? f.p.inverse_hover : f.p.inverse);
  } else {
    f.c.round(r, 16 * s, f.p.window_bg);
    // The off state is an outline one pixel wide around the band's own colour.
    f.c.ring(r, 16 * s, inflate(r, -1), 16 * s - 1, f.p.border);
  }
  draw_icon(f.c.surface, IconKind::Shield, r.x + 17 * s, r.y + 16 * s, 0.85f * s, glyph);
  uint64_t blocked = tab ? request_marks(*tab).blocked : 0;
  // Whole thousands, cut and not rounded: 999 stays "999", while 1000 and 1999 both read "1k".
  std::string count = blocked < 1000 ? std::to_string(blocked) : std::to_string(blocked / 1000) + "k";
  f.c.label(count, r.x + 30 * s, baseline(r.y + r.h / 2, 12 * s), 12 * s, on ? WHITE : f.p.muted, 32 * s, true);
}

}  // namespace

// Walks the tab's whole log at each call, and paint_toolbar and paint_shields both call it in one
// paint. A blocked request raises the count but does not set `problem`.
RequestMarks request_marks(const Tab& tab) {
  RequestMarks marks;
  for (const auto& e : tab.net_log) {
    // The bool adds 0 or 1.
    marks.blocked += std::holds_alternative<pool::NetBlocked>(e.outcome);
    marks.problem = marks.problem || std::holds_alternative<pool::NetHttp>(e.outcome) ||
                    std::holds_alternative<pool::NetFailed>(e.outcome) ||
                    std::holds_alternative<pool::NetUnsupported>(e.outcome);
  }
  return marks;
}

void paint_toolbar(Frame& f) {
  Browser& b = f.b;
  // The band starts where an open side panel ends, so the panel's header is not painted over.
  float x0 = b.side_panel_open ? side_panel_width(f.s) : 0;
  f.c.rect({x0, 0, f.c.width() - x0, toolbar_height(f.s)}, f.p.window_bg);
  // Settled before any button is drawn, so this same paint can already use the result. It needs
  // the mutable tab; the drawing below takes a const one.
  if (Tab* active = f.active()) decide_reader_availability(*active);
  const Tab* tab = b.active();
  bool back = tab && tab->history_index != 0;
  // Written with + 1 on the index because size() - 1 would wrap round for an empty history. With
  // three entries and index 1 both directions are enabled.
  bool forward = tab && tab->history_index + 1 < tab->history.size();
  bool busy = tab && tab->busy;
  f.button(hover::SIDE_PANEL_TOGGLE, IconKind::SidePanel, true, false);
  f.button(hover::BACK, IconKind::Back, back, false);
  f.button(hover::FORWARD, IconKind::Forward, forward, false);
  f.button(hover::RELOAD, busy ? IconKind::Stop : IconKind::Reload, true, false);
  paint_address_field(f);
  if (tab) {
    paint_reader_button(f, *tab);
    paint_zoom_chip(f, *tab);
  }
  paint_page_buttons(f);
  paint_key_button(f);
  f.button(hover::DEV_TOOLS, IconKind::Console, true, b.dev_panel_open);
  // Drawn after the developer tools button so that the error dot lies on top of it.
  if (tab && request_marks(*tab).problem)
    f.c.round({f.c.width() - 94.5f * f.s, 13.5f * f.s, 7 * f.s, 7 * f.s}, 3.5f * f.s, f.p.error);
  paint_downloads(f);
  paint_shields(f, tab);
}

}  // namespace chrome
