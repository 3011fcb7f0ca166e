// The bubble under the address bar that offers to save or update a submitted password.
#include <cmath>

#include "browser/chrome/frame.h"
#include "browser/chrome/icons.h"

namespace chrome {
namespace {

Rect rect_of(const passwords::BubbleRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

// Stale offers are dropped before the layout is asked for, so the bubble is laid out from what is
// still pending. The dereference of pending_login below has no test of its own: it relies on
// bubble_layout giving a value only while an offer exists.
void paint_password_bubble(Frame& f) {
  passwords::drop_stale_offer(f.b);
  auto layout = passwords::bubble_layout(f.b);
  if (!layout) return;
  const passwords::PendingLogin& offer = *f.b.pending_login;
  float s = f.s;
  Rect box = rect_of(layout->box);
  float x = box.x, y = box.y, w = box.w;
  ui::draw_raised_box(f.c.surface, x, y, w, box.h, 14 * s, f.p.panel, f.p.border, 16 * s);
  f.c.round({x + 16 * s, y + 16 * s, 28 * s, 28 * s}, 8 * s, f.p.inverse);
  draw_key(f.c.surface, x + 30 * s, y + 30 * s, s, f.p.accent, f.p.inverse);
  std::string_view site = offer.site;
  if (size_t sep = site.find("://"); sep != std::string_view::npos) site.remove_prefix(sep + 3);
  std::string title = (offer.update ? "Update password for " : "Save password for ") + std::string(site) + "?";
  float size = 14.5f * s;
  // The text starts 54 units in and may be w - 100 wide, which keeps 46 units at the right free
  // for the close button.
  f.c.label(title, x + 54 * s, y + 30 * s + 0.36f * size, size, f.p.text, w - 100 * s, true);

  Rect close = rect_of(layout->close);
  float cx = close.x + close.w / 2, cy = close.y + close.h / 2;
  if (f.hovered(hover::PASSWORD_CLOSE)) f.c.disc(cx, cy, 13 * s, f.p.hover);
  draw_icon(f.c.surface, IconKind::Close, cx, cy, 0.75f * s, f.p.muted);

  f.c.round({x + 16 * s, y + 54 * s, w - 32 * s, 52 * s}, 10 * s, f.p.window_bg);
  f.c.label("Username", x + 28 * s, y + 74 * s, 12 * s, f.p.muted, 76 * s);
  // Both arms are made string_view so that the conditional has one type and the username is not
  // copied. The width keeps 28 units free at the right: 108 + 28 = 136.
  f.c.label(offer.username.empty() ? std::string_view("No username") : std::string_view(offer.username), x + 108 * s,
            y + 74 * s, 13 * s, f.p.text, w - 136 * s);
  f.c.label("Password", x + 28 * s, y + 95 * s, 12 * s, f.p.muted, 76 * s);
  // The password itself never reaches the screen: always ten bullets.
  f.c.label("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022", x + 108 * s, y + 95 * s, 13 * s,
            f.p.secondary, w - 136 * s);

  Rect never = rect_of(layout->never);
  f.c.round(never, 10 * s, f.p.strong_border);
  // The outline is what remains visible of the larger fill beneath. The radius shrinks by the same
  // pixel as the box, so the line keeps its thickness round the corners.
  f.c.round(inflate(never, -1), 10 * s - 1, f.hovered(hover::PASSWORD_NEVER) ? f.p.hover : f.p.panel);
  std::string_view never_label = "Never for this site";
  float nw = f.c.measure(never_label, 13 * s, true);
  f.c.label(never_label, never.x + (never.w - nw) / 2, baseline(never.y + never.h / 2, 13 * s), 13 * s, f.p.secondary,
            never.w, true);

  Rect save = rect_of(layout->primary);
  f.c.round(save, 10 * s, f.hovered(hover::PASSWORD_SAVE) ? f.p.inverse_hover : f.p.inverse);
  std::string_view save_label = offer.update ? "Update" : "Save";
  float sw = f.c.measure(save_label, 13 * s, true);
  f.c.label(save_label, save.x + (save.w - sw) / 2, baseline(save.y + save.h / 2, 13 * s), 13 * s, WHITE, save.w,
            true);
}

// The button's rectangle is worked out on each call and stored in the browser state, so the stored
// value matches what was last painted, and is empty when there is no button.
void paint_key_button(Frame& f) {
  f.b.key_button = passwords::key_button(f.b);
  if (!f.b.key_button) return;
  Rect r = rect_of(*f.b.key_button);
  const auto& menu = f.b.context_menu;
  // The empty test has to come before items[0]. The menu counts as this button's own when its
  // first entry is a FillPassword command, and that state wins over hovering in the choice of fill
  // below.
  bool open = menu && !menu->items.empty() && menu->items[0].command.tag == browser::MenuTag::FillPassword;
  uint32_t fill = open ? f.p.accent : f.hovered(hover::KEY) ? f.p.hover : f.p.panel;
  f.c.round(r, 7 * f.s, fill);
  draw_key(f.c.surface, r.x + r.w / 2, r.y + r.h / 2, f.s, open ? f.p.inverse : f.p.secondary, fill);
}

}  // namespace chrome
