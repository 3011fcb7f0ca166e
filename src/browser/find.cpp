#include "browser/find.h"

#include <cmath>

#include "base/utf.h"
#include "browser/text_walk.h"
#include "page/page.h"

namespace find {
namespace {

using browser::Browser;
using browser::FindMatch;

std::vector<FindMatch> matches_in(const layout::LayoutBox& root, const std::u32string& query) {
  std::vector<FindMatch> out;
  browser::walk_text(root, [&](const layout::TextFragment& f, const layout::LineBox& line,
                               const layout::PlacedLines& il) {
    std::u32string chars = browser::fragment_chars(f);
    if (chars.size() < query.size() || chars.empty()) return;
    float left = il.x(f);
    std::span<const text::PositionedGlyph> glyphs = f.glyphs();
    for (size_t at = chars.find(query); at != std::u32string::npos; at = chars.find(query, at + query.size())) {
      float x = left + glyphs[at].x;
      size_t after = at + query.size();
      float end = after < glyphs.size() ? left + glyphs[after].x : left + f.width;
      out.push_back({x, il.top(line), std::fmax(1.0f, end - x), line.height});
    }
  });
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) out.push_back(base::next_utf8(text, pos));
  return out;
}

}  // namespace

void search_page(Browser& b) {
  browser::Tab* tab = b.active();
  if (!b.find_bar_open || !tab || !tab->page) return;
  std::string query = b.find_field.text;
  auto state = tab->page->render->borrow();
  browser::FindKey key{query, tab->id, tab->nav_generation, state->layout_generation};
  if (b.find_last && b.find_last->query == key.query && b.find_last->tab == key.tab &&
      b.find_last->generation == key.generation && b.find_last->layout == key.layout) {
    return;
  }
  bool new_query = !b.find_last || b.find_last->query != query;
  std::u32string wanted = code_points(query);
  b.find_matches = wanted.empty() || !state->box_tree ? std::vector<FindMatch>{} : matches_in(*state->box_tree, wanted);
  b.find_last = std::move(key);
  if (new_query) {
    b.find_current = 0;
    for (size_t i = 0; i < b.find_matches.size(); ++i) {
      if (b.find_matches[i].y >= tab->page->scroll_y) {
        b.find_current = i;
        break;
      }
    }
    show_current(b);
  } else if (b.find_current >= b.find_matches.size()) {
    b.find_current = 0;
  }
}

void show_current(Browser& b) {
  browser::Tab* tab = b.active();
  if (b.find_current >= b.find_matches.size() || !tab || !tab->page) return;
  const FindMatch& m = b.find_matches[b.find_current];
  float s = tab->page->scroll_y;
  float v = b.tab_viewport(b.active_tab).height / (b.device_scale * tab->zoom);
  if (m.y < s + 40 || m.y + m.height > s + v - 20) {
    float limit = std::fmax(0.0f, browser::document_height(*tab->page) - v);
    tab->page->scroll_y = std::fmin(std::fmax(0.0f, m.y - 0.35f * v), limit);
  }
}

void step(Browser& b, bool forward) {
  search_page(b);
  size_t n = b.find_matches.size();
  if (n > 0) {
    b.find_current = forward ? (b.find_current + 1) % n : (b.find_current + n - 1) % n;
    show_current(b);
  }
  b.needs_redraw = true;
}

void close(Browser& b) {
  b.find_bar_open = false;
  b.find_field_focused = false;
  b.find_matches.clear();
  b.needs_redraw = true;
}

Browser::Rect bar_rect(const Browser& b) {
  float s = b.device_scale;
  Browser::Rect v = b.tab_viewport(b.active_tab);
  float w = std::fmin(400 * s, v.width - 24 * s);
  if (std::isnan(w)) w = 400 * s;
  return {v.x + v.width - w - 14 * s, v.y + 10 * s, w, 44 * s};
}

std::array<Browser::Rect, 3> button_rects(const Browser& b) {
  float s = b.device_scale;
  Browser::Rect v = b.tab_viewport(b.active_tab);
  float r = v.x + v.width - 14 * s, y = v.y + 18 * s;
  return {Browser::Rect{r - 100 * s, y, 28 * s, 28 * s}, Browser::Rect{r - 68 * s, y, 28 * s, 28 * s},
          Browser::Rect{r - 36 * s, y, 28 * s, 28 * s}};
}

}  // namespace find
