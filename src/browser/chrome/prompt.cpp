// The page overlays: the permission prompt of the active tab and the
// notification toasts, drawn over the page.
#include <cmath>
#include <numbers>

#include "browser/chrome/frame.h"
#include "browser/page_features.h"

namespace chrome {
namespace {

using permissions::PermissionKind;

// Loaded afresh at each call, so a theme switch shows at the next paint and nothing here needs
// refreshing.
bool dark() { return browser::dark_mode.load(); }
uint32_t pick(uint32_t light, uint32_t dark_colour) { return dark() ? dark_colour : light; }

// Draws a line as a filled four-cornered polygon, 1.5 x u thick with flat ends. The normal is
// scaled to 0.75 x u and added on one side, subtracted on the other: from (0, 0) to (10, 0) with u
// = 1 the corners are (0, 0.75), (10, 0.75), (10, -0.75) and (0, -0.75).
void stroke(raster::Surface& s, float x0, float y0, float x1, float y1, float u, uint32_t colour) {
  float dx = x1 - x0, dy = y1 - y0;
  // The floor keeps a line of no length from dividing by zero; its normal becomes 0 and the
  // polygon shrinks to a point.
  float len = std::fmax(std::hypot(dx, dy), 0.0001f);
  float nx = -dy / len * 0.75f * u, ny = dx / len * 0.75f * u;
  std::pair<float, float> quad[] = {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}};
  s.fill_polygon(quad, colour);
}

// `d` is the diameter: a square whose corner radius is half its side comes out as a circle.
void disc(raster::Surface& s, float cx, float cy, float d, uint32_t colour) {
  float r = d / 2;
  s.fill_rounded_rect(cx - r, cy - r, d, d, {r, r, r, r}, colour);
}

}  // namespace

// Offsets are multiples of `u` around (cx, cy), so one set of numbers serves every scale. There is
// no default case: a kind without a case of its own draws nothing.
void draw_kind_icon(raster::Surface& s, PermissionKind kind, float cx, float cy, float u) {
  uint32_t c = pick(0xff344054, 0xffd4d4d8);
  switch (kind) {
    case PermissionKind::Notifications: {
      for (int k = 0; k < 14; ++k) {
        // Fourteen chords make the upper half circle. Sine is subtracted because y grows
        // downwards: k = 0 starts at the left end (cx - 5.5u, cy), k = 7 at the top (cx, cy -
        // 5.5u), and the last chord ends at the right, where the side strokes take over.
        float a0 = std::numbers::pi_v<float> * float(k) / 14, a1 = std::numbers::pi_v<float> * float(k + 1) / 14;
        stroke(s, cx - 5.5f * u * std::cos(a0), cy - 5.5f * u * std::sin(a0), cx - 5.5f * u * std::cos(a1),
               cy - 5.5f * u * std::sin(a1), u, c);
      }
      stroke(s, cx - 5.5f * u, cy, cx - 5.5f * u, cy + 4 * u, u, c);
      stroke(s, cx + 5.5f * u, cy, cx + 5.5f * u, cy + 4 * u, u, c);
      stroke(s, cx - 7 * u, cy + 4 * u, cx + 7 * u, cy + 4 * u, u, c);
      disc(s, cx, cy + 6.5f * u, 3.2f * u, c);
      return;
    }
    case PermissionKind::Geolocation: {
      disc(s, cx, cy - 2 * u, 10 * u, c);
      // The hole is painted, not cut out, so it has to follow the disc and use the same fill as
      // the box in paint_prompt.
      disc(s, cx, cy - 2 * u, 4 * u, pick(0xffffffff, 0xff1e1e23));
      // The upper corners lie just inside the disc: 2.5u below its centre the disc is about 4.33u
      // wide to each side, against 4.2u here, so no notch shows at the join.
      std::pair<float, float> tri[] = {{cx - 4.2f * u, cy + 0.5f * u}, {cx + 4.2f * u, cy + 0.5f * u}, {cx, cy + 7 * u}};
      s.fill_polygon(tri, c);
      return;
    }
    case PermissionKind::Camera: {
      s.fill_rounded_rect(cx - 7 * u, cy - 4.5f * u, 10 * u, 9 * u, {2 * u, 2 * u, 2 * u, 2 * u}, c);
      std::pair<float, float> tri[] = {{cx + 3.5f * u, cy}, {cx + 7.5f * u, cy - 4 * u}, {cx + 7.5f * u, cy + 4 * u}};
      s.fill_polygon(tri, c);
      return;
    }
    case PermissionKind::Microphone: {
      float r = 2.5f * u;
      s.fill_rounded_rect(cx - 2.5f * u, cy - 7 * u, 5 * u, 9 * u, {r, r, r, r}, c);
      stroke(s, cx, cy + 4.5f * u, cx, cy + 7 * u, u, c);
      stroke(s, cx - 3.5f * u, cy + 7 * u, cx + 3.5f * u, cy + 7 * u, u, c);
      return;
    }
    case PermissionKind::ClipboardRead: {
      float l = cx - 5 * u, t = cy - 5 * u, r = cx + 5 * u, b = cy + 7 * u;
      stroke(s, l, t, r, t, u, c);
      stroke(s, r, t, r, b, u, c);
      stroke(s, r, b, l, b, u, c);
      stroke(s, l, b, l, t, u, c);
      s.fill_rect(cx - 2.5f * u, cy - 7 * u, 5 * u, 3 * u, c);
      return;
    }
  }
}

namespace {

// Greedy wrapping at single blanks within `width`; a first word is never moved.
std::vector<std::string> wrap(Canvas& c, const std::string& text, float size, float width) {
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  // The break is what ends the loop, as blank + 1 never exceeds the size. After a trailing blank
  // `start` equals the size, where substr still gives an empty word. Empty text yields no lines.
  while (start <= text.size()) {
    size_t blank = text.find(' ', start);
    std::string word = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    std::string joined = line.empty() ? word : line + " " + word;
    // An empty line takes the word unmeasured, so a word wider than `width` gets a line to itself
    // and is not split here.
    if (line.empty() || c.measure(joined, size) <= width) {
      line = joined;
    } else {
      lines.push_back(line);
      line = word;
    }
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void paint_prompt(Frame& f, const features::PromptLayout& l, const features::PermissionPrompt& p) {
  float s = f.s;
  const auto& box = l.box;
  ui::draw_raised_box(f.c.surface, box.x, box.y, box.width, box.height, 12 * s, pick(0xffffffff, 0xff1e1e23),
                      pick(0xffe7e7e7, 0xff2a2a30), 18 * s);
  f.c.label(p.site_label + " wants to", box.x + 18 * s, box.y + 28 * s, 14 * s, pick(0xff0d0d0d, 0xfff4f4f5),
            box.width - 18 * s - 44 * s, true);
  // Shows the first kind only, which requires p.kinds to have at least one element.
  draw_kind_icon(f.c.surface, p.kinds[0], box.x + 26 * s, box.y + 56 * s, s);
  // 4.68 is 0.36 x 13, the rule of baseline() for this size, which centres the text on the icon's
  // line.
  f.c.label(features::prompt_description(p), box.x + 44 * s, box.y + 56 * s + 4.68f * s, 13 * s,
            pick(0xff344054, 0xffd4d4d8), box.width - 36 * s - 26 * s);
  if (auto note = features::prompt_note(p)) {
    auto lines = wrap(f.c, *note, 12 * s, box.width - 36 * s);
    // Two lines at most, with baselines 84 x s and 101 x s below the box top; further lines are
    // dropped.
    for (size_t i = 0; i < lines.size() && i < 2; ++i) {
      f.c.label(lines[i], box.x + 18 * s, box.y + 56 * s + (28 + 17 * float(i)) * s, 12 * s,
                pick(0xff64748b, 0xffa1a1aa), box.width - 36 * s);
    }
  }
  // With exactly two entries in the layout, a button other than Close is drawn filled and reads
  // "OK"; otherwise the kind decides between "Allow" and "Block".
  bool media = l.buttons.size() == 2;
  for (const features::PromptButton& button : l.buttons) {
    Rect r = to_rect(button.rect);
    bool hot = f.b.hovered_overlay && f.b.hovered_overlay->kind == button.kind;
    if (button.kind == features::OverlayKind::Close) {
      if (hot) f.c.round(r, 6 * s, pick(0xffeceef2, 0xff26262c));
      draw_icon(f.c.surface, IconKind::Close, r.x + r.w / 2, r.y + r.h / 2, 0.8f * s, pick(0xff344054, 0xffd4d4d8));
      continue;
    }
    bool primary = button.kind == features::OverlayKind::Allow || media;
    std::string_view text = media ? "OK" : primary ? "Allow" : "Block";
    f.c.round(r, 16 * s, primary ? 0xff1a73e8 : pick(0xffd0d5dd, 0xff3f3f46));
    uint32_t inner = primary ? (hot ? 0xff1765cc : 0xff1a73e8)
                             : hot ? pick(0xffeceef2, 0xff26262c) : pick(0xffffffff, 0xff1e1e23);
    // The first fill stays visible as a one-pixel ring around this inset one. The radius is
    // floored at 0 because 16 x s - 1 turns negative at very small scales.
    f.c.round(inflate(r, -1), std::fmax(16 * s - 1, 0.0f), inner);
    float w = f.c.measure(text, 13 * s, true);
    f.c.label(text, r.x + (r.w - w) * 0.5f, r.y + r.h * 0.5f + 0.36f * 13 * s, 13 * s,
              primary ? 0xffffffff : 0xff1a73e8, r.w, true);
  }
}

void paint_toast(Frame& f, const notifications::ToastRect& t, const features::Notification& n) {
  float s = f.s;
  Rect r = to_rect(t.rect);
  ui::draw_raised_box(f.c.surface, r.x, r.y, r.w, r.h, 12 * s, pick(0xffffffff, 0xff1e1e23),
                      pick(0xffe7e7e7, 0xff2a2a30), 18 * s);
  draw_kind_icon(f.c.surface, PermissionKind::Notifications, r.x + 26 * s, r.y + 24 * s, s);
  // The text ends 36 x s before the right edge, which leaves 6 x s before the close button.
  float x = r.x + 46 * s, max = r.w - 82 * s;
  f.c.label("Larkspan \u00b7 " + n.site, x, r.y + 22 * s, 11.5f * s, pick(0xff64748b, 0xffa1a1aa), max);
  f.c.label(n.title, x, r.y + 42 * s, 13.5f * s, pick(0xff0d0d0d, 0xfff4f4f5), max, true);
  f.c.label(n.body, x, r.y + 61 * s, 12.5f * s, pick(0xff344054, 0xffd4d4d8), max);
  Rect close{r.x + r.w - 30 * s, r.y + 6 * s, 24 * s, 24 * s};
  const auto& hot = f.b.hovered_overlay;
  // The kind alone would light the close button of each toast, so the key must match too.
  if (hot && hot->kind == features::OverlayKind::ToastClose && hot->key == t.key) {
    f.c.round(close, 6 * s, pick(0xffeceef2, 0xff26262c));
  }
  draw_icon(f.c.surface, IconKind::Close, close.x + close.w / 2, close.y + close.h / 2, 0.7f * s,
            pick(0xff344054, 0xffd4d4d8));
}

}  // namespace

void paint_overlays(Frame& f) {
  f.c.reset_clip();
  // Dereferencing shown_prompt relies on it having a value whenever prompt_layout returns one.
  if (auto l = features::prompt_layout(f.b)) paint_prompt(f, *l, f.b.prompts[*features::shown_prompt(f.b)]);
  // Called at each paint, with or without a prompt, and after the prompt's drawing calls.
  features::note_prompt_drawn(f.b, std::chrono::steady_clock::now());
  for (const notifications::ToastRect& t : notifications::toast_rects(f.b)) {
    // Rectangles and notifications are paired by key; a rectangle whose key matches no
    // notification draws nothing. Toasts come after the prompt and so cover it where they overlap.
    for (const features::Notification& n : f.b.notifications) {
      if (n.key == t.key) paint_toast(f, t, n);
    }
  }
}

}  // namespace chrome
