/*
 * Turns the active page's laid-out text into runs of characters with caret offsets and keeps a
 * selection over them as two positions, each a run and an index within it. Presses and drags first
 * bring the runs up to date through refresh_text_runs, then map the window point to page
 * coordinates and to the nearest caret position. A press sets both ends according to its click
 * count, and a drag moves only the focus. Reading or copying the selection does not refresh the
 * runs; it first checks that they still belong to the active tab and its current navigation.
 */
#include "browser/select.h"

#include <unicode/uchar.h>

#include <cmath>

#include "base/utf.h"
#include "browser/text_walk.h"
#include "history/history.h"
#include "page/page.h"

namespace selection {
namespace {

using browser::Browser;
using browser::TextPosition;
using browser::TextRun;

std::vector<TextRun> collect_runs(const layout::LayoutBox& root) {
  std::vector<TextRun> runs;
  browser::walk_text(root, [&](const layout::TextFragment& f, const layout::LineBox& line,
                               const layout::PlacedLines& il) {
    std::u32string chars = browser::fragment_chars(f);
    // Fragments without characters are left out, so each run has a first and a last character to
    // look at.
    if (chars.empty()) return;
    TextRun run;
    run.characters = std::move(chars);
    f.caret_edges(run.characters, run.offsets);
    run.x = il.x(f);
    run.y = il.top(line);
    run.height = line.height;
    run.width = f.width;
    runs.push_back(std::move(run));
  });
  return runs;
}

// Zero inside the range, otherwise the gap to the nearer end.
float distance(float v, float low, float high) {
  if (v < low) return low - v;
  if (v > high) return v - high;
  return 0;
}

// Whether run `b` goes on where run `a` ends, on the same line with no gap:
// a word split between inline elements (<b>be</b><i>ta</i>) is one word.
bool continues(const TextRun& a, const TextRun& b) {
  return !a.characters.empty() && !b.characters.empty() && std::fabs(a.y - b.y) < 0.5f &&
         std::fabs(a.x + a.width - b.x) < 1.0f;
}

// The ends of the word around a position, across the runs it continues into.
std::pair<TextPosition, TextPosition> word_around(const std::vector<TextRun>& runs, TextPosition at) {
  TextPosition start = at, end = at;
  for (;;) {
    const std::u32string& chars = runs[start.run].characters;
    while (start.index > 0 && word_char(chars[start.index - 1])) --start.index;
    // The walk moves to the previous run only when it has reached the start of this one, the two
    // touch, and both characters at the seam belong to a word. With the runs "be" and "ta", a
    // position inside "ta" gives a start at index 0 of "be". The second loop does the same
    // forwards.
    if (start.index > 0 || start.run == 0 || !continues(runs[start.run - 1], runs[start.run]) ||
        !word_char(runs[start.run - 1].characters.back()) || !word_char(chars.front()))
      break;
    --start.run;
    start.index = runs[start.run].characters.size();
  }
  for (;;) {
    const std::u32string& chars = runs[end.run].characters;
    while (end.index < chars.size() && word_char(chars[end.index])) ++end.index;
    if (end.index < chars.size() || end.run + 1 == runs.size() || !continues(runs[end.run], runs[end.run + 1]) ||
        !word_char(runs[end.run + 1].characters.front()) || !word_char(chars.back()))
      break;
    ++end.run;
    end.index = 0;
  }
  return {start, end};
}

// A window point in the active page's CSS px, with its viewport; none outside
// the viewport or without a page.
std::optional<std::pair<float, float>> to_page(const Browser& b, float x, float y) {
  // The tab and its page are used here without a check, so callers make sure of both first, and of
  // the point lying in the viewport.
  const browser::Tab& tab = b.tabs[b.active_tab];
  Browser::Rect v = b.tab_viewport(b.active_tab);
  // Window pixels per CSS px: at a device scale of 2 and a zoom of 1.5 this is 3, so a point 300
  // pixels from the viewport's left edge is 100 CSS px into the view, plus the scroll.
  float f = b.device_scale * tab.zoom;
  return std::pair{(x - v.x) / f + tab.page->scroll_x, (y - v.y) / f + tab.page->scroll_y};
}

}  // namespace

bool word_char(char32_t c) {
  // The apostrophe and underscore join words, so a double click on "don't" takes all of it.
  if (c == U'_' || c == U'\'') return true;
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  auto u = UChar32(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_isdigit(u) || u_getNumericValue(u) != U_NO_NUMERIC_VALUE;
}

void refresh_text_runs(Browser& b) {
  browser::Tab* tab = b.active();
  if (!tab || !tab->page) return;
  auto state = tab->page->render->borrow();
  // The runs stay valid as long as the tab, its navigation and its layout are the same; a change
  // in one of them rebuilds the list.
  std::array<uint64_t, 3> key{tab->id, tab->nav_generation, state->layout_generation};
  browser::PageSelection& sel = b.page_selection;
  if (sel.key && *sel.key == key) return;
  sel.runs = state->box_tree ? collect_runs(*state->box_tree) : std::vector<TextRun>{};
  // A new layout of the same document keeps the selection, though its positions may now lie past
  // the end of the new runs. Readers of the selection have to allow for that.
  if (sel.key && ((*sel.key)[0] != key[0] || (*sel.key)[1] != key[1])) {
    sel.anchor.reset();
    sel.focus.reset();
  }
  sel.key = key;
}

std::optional<TextPosition> position_at(const std::vector<TextRun>& runs, float x, float y) {
  std::optional<size_t> best;
  float best_score = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const TextRun& r = runs[i];
    // Vertical distance weighs a thousandfold, so the nearest line wins before the nearest run on
    // it: a run 300 px to the side on the same line scores 300, while one 2 px above scores 2000.
    float score = distance(y, r.y, r.y + r.height) * 1000 + distance(x, r.x, r.x + r.width);
    if (!best || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  if (!best) return std::nullopt;
  const TextRun& r = runs[*best];
  // The caret position nearest the point (right-to-left text has its
  // positions from right to left).
  size_t index = 0;
  for (size_t i = 1; i < r.offsets.size() && i <= r.characters.size(); ++i) {
    if (std::fabs(r.x + r.offsets[i] - x) < std::fabs(r.x + r.offsets[index] - x)) index = i;
  }
  return TextPosition{*best, index};
}

void begin_at(Browser& b, float x, float y, uint32_t clicks, bool shift) {
  refresh_text_runs(b);
  browser::Tab* tab = b.active();
  if (!tab || !tab->page || !b.tab_viewport(b.active_tab).contains(x, y)) return;
  auto [px, py] = *to_page(b, x, y);
  browser::PageSelection& sel = b.page_selection;
  auto at = position_at(sel.runs, px, py);
  if (!at) {
    clear(b);
    return;
  }
  // The count wraps, so a fourth click places the caret like a first one, a fifth takes the word
  // and a sixth the line.
  switch (clicks % 3) {
    case 1:
      // With shift held an existing anchor stays, so the press stretches the selection to this
      // point.
      if (!shift || !sel.anchor) sel.anchor = at;
      sel.focus = at;
      // Only a single press arms dragging; extend_to does nothing until this is set.
      sel.selecting = true;
      break;
    case 2: {
      auto [start, end] = word_around(sel.runs, *at);
      sel.anchor = start;
      sel.focus = end;
      break;
    }
    default: {
      // The line is made of the neighbouring runs whose tops lie within half a pixel of the
      // pressed run's top.
      float top = sel.runs[at->run].y;
      size_t first = at->run, last = at->run;
      while (first > 0 && std::fabs(sel.runs[first - 1].y - top) < 0.5f) --first;
      while (last + 1 < sel.runs.size() && std::fabs(sel.runs[last + 1].y - top) < 0.5f) ++last;
      sel.anchor = TextPosition{first, 0};
      sel.focus = TextPosition{last, sel.runs[last].characters.size()};
      break;
    }
  }
  b.needs_redraw = true;
}

void extend_to(Browser& b, float x, float y) {
  if (!b.page_selection.selecting) return;
  refresh_text_runs(b);
  browser::Tab* tab = b.active();
  if (!tab || !tab->page) return;
  Browser::Rect v = b.tab_viewport(b.active_tab);
  float f = b.device_scale * tab->zoom;
  float scroll = tab->page->scroll_y;
  // Dragging beyond the top or bottom edge scrolls by the distance past it, at most 60 a call, so
  // the pointer's distance sets the speed.
  if (y < v.y) scroll -= std::fmin(v.y - y, 60.0f);
  if (y >= v.y + v.height) scroll += std::fmin(y - (v.y + v.height), 60.0f);
  // The viewport is divided by the scale to compare it with the document in CSS px: 2000 px of
  // document and 800 window pixels at scale 2 leave 1600 to scroll. A document shorter than the
  // view gives 0.
  float limit = std::fmax(0.0f, browser::document_height(*tab->page) - v.height / f);
  scroll = std::fmin(std::fmax(scroll, 0.0f), limit);
  if (scroll != tab->page->scroll_y) {
    tab->page->scroll_y = scroll;
    b.needs_redraw = true;
  }
  if (v.height < 1) return;
  // A point above or below the view is pulled onto its edge after scrolling, so the focus follows
  // the lines just brought into view. A viewport under one pixel high has no such row and was
  // turned away above.
  y = std::fmin(std::fmax(y, v.y), v.y + v.height - 1);
  if (x < v.x || x >= v.x + v.width) return;
  auto [px, py] = *to_page(b, x, y);
  auto at = position_at(b.page_selection.runs, px, py);
  if (at && at != b.page_selection.focus) {
    b.page_selection.focus = at;
    b.needs_redraw = true;
  }
}

bool of_active_page(const Browser& b) {
  if (b.active_tab >= b.tabs.size()) return false;
  const browser::Tab* tab = &b.tabs[b.active_tab];
  const auto& key = b.page_selection.key;
  // The layout generation is not compared, because a selection outlives a new layout of the same
  // document.
  return key && (*key)[0] == tab->id && (*key)[1] == tab->nav_generation;
}

std::optional<std::string> selected_text(const Browser& b) {
  const browser::PageSelection& sel = b.page_selection;
  if (!of_active_page(b) || !sel.anchor || !sel.focus || *sel.anchor == *sel.focus || sel.runs.empty()) return std::nullopt;
  // A backward drag leaves the focus before the anchor, so the ends are put in order first.
  TextPosition start = std::min(*sel.anchor, *sel.focus), end = std::max(*sel.anchor, *sel.focus);
  // The run and the indexes are cut to what exists, as the list may have become shorter since the
  // ends were set. If the start itself lies past the end, the loop does not run and there is no
  // text.
  size_t last = std::min(end.run, sel.runs.size() - 1);
  std::u32string out;
  for (size_t i = start.run; i <= last; ++i) {
    const TextRun& r = sel.runs[i];
    size_t from = i == start.run ? std::min(start.index, r.characters.size()) : 0;
    size_t to = i == end.run ? std::min(end.index, r.characters.size()) : r.characters.size();
    // A run more than 1 px lower than the one before starts a new line, and spaces left at the end
    // of the old line are removed. Runs on the same line are joined as they are.
    if (i != start.run && r.y > sel.runs[i - 1].y + 1) {
      while (!out.empty() && out.back() == U' ') out.pop_back();
      out.push_back(U'\n');
    }
    if (from < to) out.append(r.characters, from, to - from);
  }
  std::string text;
  // No-break spaces become plain spaces, so pasted text holds ordinary ones.
  for (char32_t c : out) base::append_utf8(text, c == 0xA0 ? U' ' : c);
  std::string_view trimmed = history::trim_unicode_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool copy_to_clipboard(Browser& b) {
  auto text = selected_text(b);
  if (!text) return false;
  b.set_clipboard_text(*text);
  // Counts characters and not the bytes of the UTF-8 text.
  b.status_text = "Copied " + std::to_string(browser::char_count(*text)) + " characters";
  b.needs_redraw = true;
  return true;
}

bool has_range(const Browser& b) {
  const browser::PageSelection& sel = b.page_selection;
  // Compares only the positions and not the text between them, so a range over nothing but spaces
  // counts here although selected_text gives none for it.
  return of_active_page(b) && sel.anchor && sel.focus && *sel.anchor != *sel.focus;
}

// Drops the two ends only; the runs and their key stay and can serve the next press.
void clear(Browser& b) {
  b.page_selection.anchor.reset();
  b.page_selection.focus.reset();
}

}  // namespace selection
