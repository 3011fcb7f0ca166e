/*
 * Collects where the find bar's text occurs on the active page and keeps one of those matches
 * current. `search_page` fills `find_matches` from the laid-out text and, for a PDF, from pages
 * whose text layer is not loaded, then remembers the key it searched with in `find_last`. `step`
 * calls it first, so the index it moves refers to an up-to-date list, and `show_current` scrolls
 * to the result. Match rectangles stay in layout coordinates; `scrolled_by` supplies the offset of
 * scrolled containers separately. The last two functions place the bar and its buttons over the
 * active tab's viewport.
 */
#include "browser/find.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "browser/text_walk.h"
#include "page/page.h"
#include "page/pdfview.h"

namespace find {
namespace {

using browser::Browser;
using browser::FindMatch;

// Searches each fragment on its own, so a match has to lie within one fragment. The query must not
// be empty: the loop advances by its length and would otherwise find the same spot forever.
std::vector<FindMatch> matches_in(const layout::LayoutBox& root, const std::u32string& query) {
  std::vector<FindMatch> out;
  browser::walk_text(root, [&](const layout::TextFragment& f, const layout::LineBox& line,
                               const layout::PlacedLines& il) {
    std::u32string chars = browser::fragment_chars(f);
    if (chars.size() < query.size() || chars.empty()) return;
    float left = il.x(f);
    size_t at = chars.find(query);
    if (at == std::u32string::npos) return;
    std::vector<float> edges;
    // Edges are measured only once a fragment has a match. They are indexed by code point
    // boundary, so a match ending the fragment reads `edges[chars.size()]`.
    f.caret_edges(chars, edges);
    // Matches don't overlap: "aa" in "aaaa" is found at 0 and 2.
    for (; at != std::u32string::npos; at = chars.find(query, at + query.size())) {
      float x = left + edges[at], end = left + edges[at + query.size()];
      if (end < x) std::swap(x, end);  // right-to-left text
      out.push_back({x, il.top(line), std::fmax(1.0f, end - x), line.height, f.node});
    }
  });
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) out.push_back(base::next_utf8(text, pos));
  return out;
}

// Whether the viewer's box for a page holds its text layer: a layer not
// fetched yet, or dropped, is an empty placeholder.
bool layer_loaded(const dom::Document& doc, dom::NodeId page_box) {
  for (auto child = doc.node(page_box).first_child; child; child = doc.node(*child).next_sibling) {
    const dom::ElementData* e = doc.element(*child);
    if (e && e->get_attribute("class") == "lz" && !doc.node(*child).first_child) return false;
  }
  return true;
}

// For a PDF viewer page, the matches in the document's pages whose text
// layer is not in the page, each where it lies in its page's box; going to
// one brings that page into view, and the viewer then loads its layer,
// whose laid-out text the next search finds instead.
std::vector<FindMatch> matches_in_unloaded_pages(const page::Page& page, const render::RenderState& state,
                                                 const std::u32string& query) {
  std::vector<FindMatch> out;
  auto doc = page.document->borrow();
  std::vector<pdfview::DocumentMatch> found = pdfview::find_in_shown_document(*doc, page.url.serialize(), query);
  auto shown = found.empty() ? nullptr : pdfview::shown_document(*doc, page.url.serialize());
  if (!shown) return out;
  std::optional<size_t> last_page;
  std::optional<render::ElementRect> box;
  for (const pdfview::DocumentMatch& m : found) {
    // The box is looked up once per run of matches on a page. `last_page` is set before the
    // checks, so a page that fails them leaves `box` empty and its remaining matches are skipped
    // below.
    if (m.page != last_page) {
      last_page = m.page;
      box.reset();
      auto id = doc->get_element_by_id("page-" + std::to_string(m.page + 1));
      if (!id || layer_loaded(*doc, *id) || m.page >= shown->pages.size()) continue;
      std::vector<render::ElementRect> rects = render::element_client_rects(state, *id);
      if (!rects.empty()) box = rects.front();
    }
    if (!box) continue;
    const pdf::PageInfo& info = shown->pages[m.page];
    // Scales from the page's display size to its box: a box 600 wide for a display width of 300
    // gives 2, so a match at 10 lands 20 from the box's left edge.
    float sx = box->width / std::fmax(info.display_width(), 1.0f), sy = box->height / std::fmax(info.display_height(), 1.0f);
    // No node is given, so `show_current` and `scrolled_by` treat such a match as lying in no
    // scroll container.
    out.push_back({box->x + m.left * sx, box->y + m.top * sy, std::fmax(1.0f, m.width * sx), m.height * sy});
  }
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
  // Must be worked out before `find_last` is replaced below.
  bool new_query = !b.find_last || b.find_last->query != query;
  std::u32string wanted = code_points(query);
  b.find_matches = wanted.empty() || !state->box_tree ? std::vector<FindMatch>{} : matches_in(*state->box_tree, wanted);
  if (!wanted.empty() && state->box_tree) {
    std::vector<FindMatch> more = matches_in_unloaded_pages(*tab->page, *state, wanted);
    if (!more.empty()) {
      b.find_matches.insert(b.find_matches.end(), more.begin(), more.end());
      // The PDF matches were appended at the end; sorting by position lets `step` walk both kinds
      // down the page.
      std::stable_sort(b.find_matches.begin(), b.find_matches.end(),
                       [](const FindMatch& x, const FindMatch& y) { return x.y < y.y || (x.y == y.y && x.x < y.x); });
    }
  }
  b.find_last = std::move(key);
  // A new query starts at the first match at or below the scroll position, or at the first of all
  // if there is none. When only the layout or page changed, the index is kept and nothing scrolls,
  // unless the list has become too short for it.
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

std::pair<float, float> scrolled_by(const page::Page& p, const FindMatch& m) {
  std::pair<float, float> sum{0, 0};
  if (!m.node || p.element_scroll.empty() || p.document->is_borrowed_mut()) return sum;
  auto doc = p.document->borrow();
  // The list may be older than the document, so the node id is checked before use.
  if (*m.node >= doc->nodes.size()) return sum;
  for (auto at = doc->node(*m.node).parent; at; at = doc->node(*at).parent) {
    if (auto it = p.element_scroll.find(*at); it != p.element_scroll.end()) {
      sum.first += it->second.first;
      sum.second += it->second.second;
    }
  }
  return sum;
}

void show_current(Browser& b) {
  browser::Tab* tab = b.active();
  if (b.find_current >= b.find_matches.size() || !tab || !tab->page) return;
  // A copy, so the adjusted position doesn't overwrite the layout position in the list.
  FindMatch m = b.find_matches[b.find_current];
  // The scroll containers around the match scroll to show it first.
  if (m.node) {
    render::ElementRect r = browser::scroll_boxes_to_show(*tab->page, *m.node, {m.x, m.y, m.width, m.height});
    m.x = r.x, m.y = r.y;
  }
  float s = tab->page->scroll_y;
  // Viewport height in CSS px: 1600 device px at scale 2 and zoom 1 give 800.
  float v = b.tab_viewport(b.active_tab).height / (b.device_scale * tab->zoom);
  // Scrolls only when the match is within 40 px of the top, within 20 px of the bottom, or outside
  // the view. It then sits 35% down: with a height of 800, a match at 2000 scrolls to 1720, or
  // less if the document ends sooner.
  if (m.y < s + 40 || m.y + m.height > s + v - 20) {
    float limit = std::fmax(0.0f, browser::document_height(*tab->page) - v);
    tab->page->scroll_y = std::fmin(std::fmax(0.0f, m.y - 0.35f * v), limit);
  }
}

void step(Browser& b, bool forward) {
  search_page(b);
  size_t n = b.find_matches.size();
  if (n > 0) {
    // Adding `n` before subtracting keeps the unsigned index from wrapping below zero: from 0 of
    // 3, backward gives 2.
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

// The order matters: hit testing adds the index to its first button code. The 28 px buttons sit 8
// px inside the 44 px bar, with 4 px between them.
std::array<Browser::Rect, 3> button_rects(const Browser& b) {
  float s = b.device_scale;
  Browser::Rect v = b.tab_viewport(b.active_tab);
  float r = v.x + v.width - 14 * s, y = v.y + 18 * s;
  return {Browser::Rect{r - 100 * s, y, 28 * s, 28 * s}, Browser::Rect{r - 68 * s, y, 28 * s, 28 * s},
          Browser::Rect{r - 36 * s, y, 28 * s, 28 * s}};
}

}  // namespace find
