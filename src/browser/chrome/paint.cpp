// The frame painter: mode, section order and the full-screen correction.
#include "browser/chrome/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/utf.h"
#include "browser/chrome/frame.h"
#include "browser/elements.h"
#include "browser/page_features.h"
#include "page/kept_paint.h"
#include "page/page.h"

namespace chrome {

Frame::Frame(browser::Browser& browser, Instant start)
    : b(browser),
      c(browser.surface, *browser.text, browser.ui_face, browser.ui_bold_face, browser.device_scale),
      now(start),
      p(palette()),
      s(browser.device_scale) {}

void Frame::button(uint32_t code, IconKind icon, bool enabled, bool active) {
  draw_toolbar_button(c, to_rect(b.control_rect(code)), hovered(code), icon, enabled, active);
}

size_t byte_offset(std::string_view text, size_t chars) {
  size_t pos = 0;
  for (size_t i = 0; i < chars && pos < text.size(); ++i) base::next_utf8(text, pos);
  return pos;
}

FieldMarks field_marks(Canvas& c, const browser::TextField& field, float size, bool bold) {
  std::string_view text = field.text;
  auto width_to = [&](size_t chars) { return c.measure(text.substr(0, byte_offset(text, chars)), size, bold); };
  FieldMarks m;
  m.caret = width_to(field.cursor);
  if (field.anchor && *field.anchor != field.cursor) {
    float a = width_to(*field.anchor);
    m.selection = std::pair{std::fmin(a, m.caret), std::fmax(a, m.caret)};
  }
  return m;
}

void paint_selection(Frame& f, const FieldMarks& m, float x, float y, float h) {
  if (m.selection) f.c.rect({x + m.selection->first, y, m.selection->second - m.selection->first, h}, FIELD_SELECTION);
}

void paint_caret(Frame& f, const FieldMarks& m, float x, float y, float h) {
  if (!m.selection && f.b.caret_on) f.c.rect({x + m.caret, y, std::fmax(1.5f * f.s, 1.0f), h}, f.p.text);
}

// A viewport's page as last painted, at the window's pixel positions. The
// surface is made (window-sized) by the paint that first keeps the page's
// pixels, which is none while every paint finds the page changed: a
// headless run, which paints the page at each step of its load, paints
// straight into the window and never holds a second window-sized surface.
struct PageLayer {
  raster::Surface surface{0, 0};
  page::KeptPaint kept;
};

namespace {

// The viewport's kept layer; what it kept at another window size is dropped.
PageLayer& layer_for(browser::Browser& b, size_t index) {
  if (b.page_layers.size() <= index) b.page_layers.resize(index + 1);
  auto& slot = b.page_layers[index];
  if (!slot) slot = std::make_shared<PageLayer>();
  bool sized = slot->surface.width == b.surface.width && slot->surface.height == b.surface.height;
  if (!sized && slot->surface.width != 0) {
    slot->surface = raster::Surface(0, 0);
    slot->kept = {};
  }
  return *slot;
}

// Copies the rect's pixels from the layer into the window's surface.
void show_layer(const PageLayer& layer, raster::Surface& surface, const Rect& r) {
  raster::ClipRect c = raster::intersect(
      {int32_t(r.x), int32_t(r.y), int32_t(r.x + r.w), int32_t(r.y + r.h)}, surface.bounds());
  if (c.empty()) return;
  size_t bytes = size_t(c.x1 - c.x0) * 4;
  for (int32_t y = c.y0; y < c.y1; ++y) {
    size_t at = size_t(y) * surface.width + size_t(c.x0);
    std::memcpy(surface.pixels.data() + at, layer.surface.pixels.data() + at, bytes);
  }
}

bool whole_rect(const Rect& r) {
  return r.x == std::round(r.x) && r.y == std::round(r.y) && r.w == std::round(r.w) && r.h == std::round(r.h);
}

}  // namespace

void paint_page(Frame& f, size_t tab, const Rect& r, size_t layer) {
  if (tab >= f.b.tabs.size()) return;
  browser::Browser& b = f.b;
  browser::Tab& t = b.tabs[tab];
  // A tab without a page shows the empty page colour; a committed document is
  // brought up to date and painted by its page, which also starts the image
  // loads it needs.
  if (!t.page) return f.c.rect(r, browser::dark_mode ? 0xff141416 : 0xffffffff);
  page::TabTarget target{b.results, b.waker, t.id, t.nav_generation, t.client};
  auto inputs = [&](raster::Surface& surface) {
    page::PaintInputs in(surface, *b.text, b.image_cache);
    in.device_scale = b.device_scale;
    in.tab_zoom = t.zoom;
    in.dark_theme = browser::dark_mode;
    in.active = &t == b.active();
    in.caret_on = b.caret_on;
    in.unseen = b.frame_unseen;
    in.pool = b.pool.get();
    in.target = &target;
    in.shields = b.shields_for(t).get();
    in.net_log = &t.net_log;
    return in;
  };
  page::PaintInputs in = inputs(b.surface);
  raster::ClipRect clip = b.surface.clip;
  page::PageRect rect{r.x, r.y, r.w, r.h};
  // A viewport of whole pixels may keep its page's pixels in a layer, painted over them and shown in the window.
  if (whole_rect(r)) {
    PageLayer& kept = layer_for(b, layer);
    auto into_layer = [&] {
      if (kept.surface.width == 0) kept.surface = raster::Surface(b.surface.width, b.surface.height);
      return inputs(kept.surface);
    };
    if (page::paint_window(in, t.page.get(), rect, kept.kept, into_layer)) show_layer(kept, b.surface, r);
  } else {
    page::Page::paint(in, t.page.get(), rect);
  }
  b.surface.clip = clip;
}

namespace {

// Whether the document's full-screen element is still in its tree.
bool fullscreen_element_connected(const page::Page& page) {
  if (!page.document) return false;
  auto doc = page.document->borrow();
  return doc->fullscreen_element && elements::in_document(*doc, *doc->fullscreen_element);
}

// Element full screen ends when its tab is no longer the active one or its
// document no longer holds the element.
void correct_fullscreen(browser::Browser& b) {
  if (!b.page_fullscreen) return;
  browser::Tab* tab = b.tab_by_id(b.page_fullscreen->tab_id);
  if (tab && tab != b.active()) return fullscreen::exit(b);
  if (tab && tab->page && fullscreen_element_connected(*tab->page)) return;
  // The page already knows its element left: no event goes back.
  b.page_fullscreen.reset();
  b.fullscreen_hint = false;
  fullscreen::apply_window_state(b);
}

void paint_menu(Frame& f) {
  if (!f.b.context_menu) return;
  // Taken out for the call and put back, as the menu code owns it.
  browser::ContextMenu menu = std::move(*f.b.context_menu);
  paint_context_menu(menu, f.c);
  f.b.context_menu = std::move(menu);
}

void paint_fullscreen(Frame& f) {
  float W = f.c.width(), H = f.c.height();
  f.c.rect({0, 0, W, H}, 0xff000000);
  paint_page(f, f.b.active_tab, {0, 0, W, H}, 0);
  if (f.b.fullscreen_hint) paint_fullscreen_hint(f);
  paint_overlays(f);
  paint_menu(f);
}

// The window's background. A lone viewport of whole pixels showing a tab is
// left out: its page covers every pixel of it with opaque paint, whatever
// the background put there. A frame that keeps the chrome paints inside
// the viewports' bounds, which one viewport covers in full.
void paint_window_background(Frame& f, const std::vector<browser::Browser::PageViewport>& views) {
  float W = f.c.width(), H = f.c.height();
  if (views.size() != 1 || views[0].tab >= f.b.tabs.size() || !whole_rect(to_rect(views[0].rect)))
    return f.c.rect({0, 0, W, H}, f.p.window_bg);
  if (f.pages_only) return;
  Rect r = to_rect(views[0].rect);
  for (const Rect& band : {Rect{0, 0, W, r.y}, Rect{0, r.y + r.h, W, H - (r.y + r.h)}, Rect{0, r.y, r.x, r.h},
                           Rect{r.x + r.w, r.y, W - (r.x + r.w), r.h}})
    if (band.w > 0 && band.h > 0) f.c.rect(band, f.p.window_bg);
}

// The part of the window that the toolbar and the side panel leave. Both
// are painted after the pages and cover all of their areas with opaque
// paint, so a viewport's shadow is not painted there.
raster::ClipRect below_toolbar(const Frame& f) {
  float x0 = f.b.side_panel_open ? side_panel_width(f.s) : 0;
  return {int32_t(x0), int32_t(toolbar_height(f.s)), int32_t(f.c.width()), int32_t(f.c.height())};
}

void paint_normal(Frame& f) {
  browser::Browser& b = f.b;
  auto views = b.page_viewports();
  paint_window_background(f, views);
  size_t layer = 0;
  for (const auto& v : views) {
    raster::ClipRect clip = b.surface.clip;
    b.surface.clip = raster::intersect(clip, below_toolbar(f));
    draw_soft_shadow(b.surface, f.s, to_rect(v.rect));
    b.surface.clip = clip;
    paint_page(f, v.tab, to_rect(v.rect), layer++);
  }
  paint_page_selection(f);
  if (b.find_bar_open) paint_find(f);
  paint_element_highlight(f);
  if (b.tab_drag && b.tab_drag->state != 0 && b.tab_drag->state != 2) paint_drop_zones(f);
  paint_page_frames(f);
  paint_progress(f);
  paint_split(f);
  if (b.dev_panel_open) paint_dev_panel(f);
  paint_toolbar(f);
  if (b.side_panel_open) paint_side_panel(f);
  paint_password_bubble(f);
  if (b.status_text || b.lasting_notice) paint_status_bubble(f);
  if (b.address_bar_editing) paint_suggestions(f);
  paint_overlays(f);
  paint_tab_search(f);
  paint_shields_panel(f);
  paint_menu(f);
  paint_print_dialog(f);
}

}  // namespace

// What the chrome of a frame shows beyond what only its own events change
// (those ask for a full frame): the window, the tabs, the active tab's
// address, history and request marks, the buttons the toolbar decides on
// while it paints, and where the page viewports are.
struct ChromeShown {
  struct Shown {
    uint32_t width = 0, height = 0;
    float scale = 1;
    bool dark = false, fullscreen = false, dev_panel = false, side_panel = false, find_bar = false;
    size_t active = 0;
    // Per tab: title, loading, zoom, icon, whether a page is held.
    std::vector<std::tuple<std::string, bool, float, const void*, bool>> tabs;
    std::vector<std::pair<size_t, browser::Browser::Rect>> viewports;
    std::string address;
    std::optional<std::string> shown_url;
    size_t history_index = 0, history_size = 0;
    RequestMarks marks;
    uint8_t reader_state = 2;
    bool reader_button = false;
    std::optional<std::array<float, 4>> key_button;
    std::optional<std::string> status, notice;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> last;
};

namespace {

ChromeShown::Shown shown_now(const browser::Browser& b) {
  ChromeShown::Shown s;
  s.width = uint32_t(b.surface.width), s.height = uint32_t(b.surface.height);
  s.scale = b.device_scale;
  s.dark = browser::dark_mode;
  s.fullscreen = b.page_fullscreen || b.window_fullscreen;
  s.dev_panel = b.dev_panel_open, s.side_panel = b.side_panel_open, s.find_bar = b.find_bar_open;
  s.active = b.active_tab;
  for (const browser::Tab& t : b.tabs) s.tabs.emplace_back(t.title(), t.busy, t.zoom, t.favicon.get(), bool(t.page));
  for (const auto& v : b.page_viewports()) s.viewports.emplace_back(v.tab, v.rect);
  s.address = b.address_bar.text;
  if (b.active_tab < b.tabs.size()) {
    const browser::Tab& t = b.tabs[b.active_tab];
    if (auto url = t.shown_url()) s.shown_url = url->serialize();
    s.history_index = t.history_index, s.history_size = t.history.size();
    s.marks = request_marks(t);
    s.reader_state = t.reader_state;
  }
  s.reader_button = b.reader_button_shown();
  if (const auto& k = b.key_button) s.key_button = std::array{k->x, k->y, k->width, k->height};
  s.status = b.status_text, s.notice = b.lasting_notice;
  return s;
}

// The part of the window a frame that keeps the chrome paints: the page
// viewports' bounds; nothing when the frame must be painted in full.
std::optional<raster::ClipRect> pages_area(const browser::Browser& b, const ChromeShown::Shown& now) {
  if (now.fullscreen || now.dev_panel || now.viewports.empty()) return std::nullopt;
  raster::ClipRect area{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& [tab, r] : now.viewports) {
    if (!whole_rect(to_rect(r))) return std::nullopt;
    area.x0 = std::min(area.x0, int32_t(r.x)), area.y0 = std::min(area.y0, int32_t(r.y));
    area.x1 = std::max(area.x1, int32_t(r.x + r.width)), area.y1 = std::max(area.y1, int32_t(r.y + r.height));
  }
  return raster::intersect(area, b.surface.bounds());
}

}  // namespace

size_t kept_layer_bytes(const browser::Browser& b) {
  size_t bytes = 0;
  for (const auto& layer : b.page_layers)
    if (layer) bytes += layer->surface.pixels.size() * sizeof(uint32_t);
  return bytes;
}

void paint(browser::Browser& b, bool pages_only) {
  if (!b.text || b.surface.width == 0 || b.surface.height == 0) return;
  correct_fullscreen(b);
  if (!b.chrome_shown) b.chrome_shown = std::make_shared<ChromeShown>();
  // A frame nobody sees runs all of the chrome's painting, which decides on
  // some buttons and brings the pages up to date, under a clip that takes no
  // pixel. The pages paint inside their own viewports as in any frame. The
  // chrome the window held is then no longer known to be shown, so the next
  // frame paints it in full.
  bool unseen = b.frame_unseen;
  std::optional<raster::ClipRect> area;
  if (pages_only && !unseen && b.chrome_shown->last == shown_now(b)) area = pages_area(b, *b.chrome_shown->last);
  Frame f(b, Instant::clock::now());
  f.pages_only = area.has_value();
  f.c.frame_clip = unseen ? raster::ClipRect{} : area ? *area : b.surface.bounds();
  b.surface.clip = f.c.frame_clip;
  if (b.page_fullscreen || b.window_fullscreen)
    paint_fullscreen(f);
  else
    paint_normal(f);
  b.surface.clip = b.surface.bounds();
  if (unseen) {
    b.chrome_shown->last.reset();
    return;
  }
  // What the chrome shows as this frame's painting left it: the toolbar
  // decides on some of its buttons as it paints, and the pages' own updates
  // may change what a tab shows. A frame that kept the chrome while that
  // changed is painted again in full.
  ChromeShown::Shown now = shown_now(b);
  bool kept_stale = f.pages_only && now != *b.chrome_shown->last;
  b.chrome_shown->last = std::move(now);
  if (kept_stale) paint(b, false);
}

}  // namespace chrome
