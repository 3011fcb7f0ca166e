// List boxes the user operates: a press chooses, a drag with the button held
// chooses from the pressed option to the one under the pointer (scrolling
// the rows past their edges), the keys move, extend and toggle the choice,
// and typing into a focused select finds an option by its label.
#include "browser/list_box.h"

#include <algorithm>
#include <cmath>

#include "browser/browser.h"
#include "page/forms.h"
#include "page/frames/input.h"

namespace browser {

using namespace std::chrono_literals;

namespace {

// How long typed letters add up to one label.
constexpr auto kTypeAheadPause = 1s;

// The states a list box keeps: the select's (its chosen label) and its
// options' (their selectedness).
std::vector<std::optional<std::string>> kept_states(const page::Page& p, dom::NodeId control,
                                                    const page::ListOptions& o) {
  // The control's own entry comes first, then one per option in list order. A missing entry stays
  // distinct from an empty string, so comparing two such lists shows whether a drag changed
  // anything.
  std::vector<std::optional<std::string>> states;
  auto state_of = [&](dom::NodeId id) -> std::optional<std::string> {
    auto it = p.form_state->find(id);
    if (it == p.form_state->end()) return std::nullopt;
    return it->second;
  };
  states.push_back(state_of(control));
  for (dom::NodeId id : o.ids) states.push_back(state_of(id));
  return states;
}

// Turns a remembered option into its position in this list. An option that has left the list gives
// none, so callers can fall back instead of using a stale index.
std::optional<size_t> index_of(const page::ListOptions& o, std::optional<dom::NodeId> option) {
  if (!option) return std::nullopt;
  auto at = std::find(o.ids.begin(), o.ids.end(), *option);
  if (at == o.ids.end()) return std::nullopt;
  return size_t(at - o.ids.begin());
}

// The enabled option a key moves to from `from` (none: before the first).
std::optional<size_t> key_target(const page::ListOptions& o, std::optional<size_t> from, platform::Key key) {
  using K = platform::Key;
  auto enabled = [&](size_t i) { return !o.disabled[i]; };
  std::optional<size_t> found;
  size_t n = o.ids.size();
  // Down with no starting option acts as Home, while Up without one finds nothing.
  if (key.tag == K::Home || (key.tag == K::Down && !from)) {
    for (size_t i = 0; i < n && !found; ++i) if (enabled(i)) found = i;
  } else if (key.tag == K::End) {
    // The test comes before the decrement, so the unsigned index reaches 0 without wrapping: with
    // n = 3 the body sees 2, 1, 0.
    for (size_t i = n; i-- > 0 && !found;) if (enabled(i)) found = i;
  } else if (key.tag == K::Down) {
    // `from` is set here, since Down without it went to the first branch.
    for (size_t i = *from + 1; i < n && !found; ++i) if (enabled(i)) found = i;
  } else if (key.tag == K::Up && from) {
    for (size_t i = *from; i-- > 0 && !found;) if (enabled(i)) found = i;
  }
  return found;
}

// A label starts with what was typed, letter case aside (ASCII).
bool starts_with_typed(std::string_view label, std::string_view typed) {
  size_t start = label.find_first_not_of(' ');
  // Only the label's leading spaces are skipped. A label of nothing but spaces matches only when
  // nothing was typed.
  if (start == std::string_view::npos) return typed.empty();
  label.remove_prefix(start);
  if (label.size() < typed.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i) {
    // Bytes outside A to Z compare exactly, so an accented letter must be typed in the label's own
    // case.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(label[i]) != lower(typed[i])) return false;
  }
  return true;
}

// The first character of a UTF-8 text, whole.
std::string_view first_character(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx and join the byte before them: for C3 A9, n grows
  // from 1 to 2. An empty text gives an empty view.
  size_t n = text.empty() ? 0 : 1;
  while (n < text.size() && (uint8_t(text[n]) & 0xc0) == 0x80) ++n;
  return text.substr(0, n);
}

}  // namespace

std::pair<float, float> ListBoxView::to_box(const page::PagePoint& point) const {
  return {(fixed ? point.view_x : point.doc_x) + container_scroll.first,
          (fixed ? point.view_y : point.doc_y) + container_scroll.second};
}

std::optional<size_t> ListBoxView::row_at(float x, float y) const {
  if (x < frame.x || x >= frame.x + frame.w || y < frame.y || y >= frame.y + frame.h) return std::nullopt;
  // With rows 20 high, a scroll of 30 and a point 15 below the area's top, the row is floor(45 /
  // 20) = 2. A zero row height gives -1 rather than a division by zero.
  float k = row_height > 0 ? std::floor((y - area.y + scroll) / row_height) : -1;
  // The range is checked as a float, because a negative value must not be converted to size_t.
  if (k < 0 || k >= float(options.size())) return std::nullopt;
  return size_t(k);
}

std::optional<size_t> ListBoxView::nearest_row(float y) const {
  if (options.empty() || row_height <= 0) return std::nullopt;
  // The rows' visible span is the frame cut to where the rows really lie, so the empty space under
  // a short list belongs to no row.
  float top = std::fmax(frame.y, area.y - scroll), bottom = std::fmin(frame.y + frame.h, area.y - scroll +
                                                                       float(options.size()) * row_height);
  if (!(bottom > top)) return std::nullopt;
  // The bottom edge itself is excluded: with three rows of 20 from 0, y = 60 would give row 3,
  // while the value just below it gives row 2.
  y = std::clamp(y, top, std::nextafter(bottom, top));
  float k = std::floor((y - area.y + scroll) / row_height);
  return size_t(std::clamp(k, 0.0f, float(options.size() - 1)));
}

std::optional<ListBoxView> list_box_view(const page::Page& p, dom::NodeId control) {
  auto state = p.render->borrow();
  if (!state->box_tree) return std::nullopt;
  auto found = layout::find_box_for_node(*state->box_tree, control, p.element_scroll);
  if (!found || found->box->kind != layout::BoxKind::Select || !found->box->replaced) return std::nullopt;
  const auto* select = std::get_if<layout::SelectContent>(&*found->box->replaced);
  if (!select || !select->list_size) return std::nullopt;
  const layout::LayoutBox& box = *found->box;
  ListBoxView view;
  view.area = layout::list_box_rows_area(box);
  // Padding is indexed top, right, bottom, left.
  view.frame = {view.area.x - box.padding[3], view.area.y - box.padding[0],
                view.area.w + box.padding[3] + box.padding[1], view.area.h + box.padding[0] + box.padding[2]};
  view.row_height = select->row_height;
  view.max_scroll = layout::list_box_max_scroll(box, *select);
  auto it = p.element_scroll.find(control);
  // The stored scroll is clamped to the present layout, since it may have been set when there were
  // more rows. No entry means unscrolled.
  view.scroll = std::clamp(it == p.element_scroll.end() ? 0.0f : it->second.second, 0.0f, view.max_scroll);
  for (const layout::ListRow& row : select->rows) view.options.push_back(row.option);
  view.fixed = found->in_fixed;
  view.container_scroll = found->scroll_offset;
  return view;
}

void show_list_box_option(page::Page& p, dom::NodeId control, std::optional<dom::NodeId> option) {
  auto view = list_box_view(p, control);
  if (!view) return;
  // The select's state holds a label, not an option, so among options with equal labels the first
  // one is shown.
  if (!option) {
    auto chosen = p.form_state->find(control);
    if (chosen == p.form_state->end()) return;
    page::ListOptions o = page::list_options(p, control);
    auto label = std::find(o.labels.begin(), o.labels.end(), chosen->second);
    if (label == o.labels.end()) return;
    option = o.ids[size_t(label - o.labels.begin())];
  }
  // The position counts group labels as well, so it can differ from the option's index in
  // ListOptions. Those label rows hold no option and can't match here.
  auto row = std::find(view->options.begin(), view->options.end(), option);
  if (row == view->options.end()) return;
  float top = float(row - view->options.begin()) * view->row_height;
  // This binds to the map entry itself, creating it if needed, so assigning y below is what
  // scrolls the list.
  auto& [x, y] = p.element_scroll[control];
  y = view->scroll;
  // A row already in full view moves nothing. With rows 20 high and an area of 100 at scroll 0,
  // row 6 spans 120 to 140, so y becomes 40.
  if (top < y) y = top;
  if (top + view->row_height > y + view->area.h) y = top + view->row_height - view->area.h;
  // Rows scroll by whole pixels, as a script reads them.
  y = std::round(std::clamp(y, 0.0f, view->max_scroll));
}

// The result says whether the press fell on a list box, not whether it chose anything. Scripts are
// not told here: end_list_box_drag does that once for the press and the drag together.
bool Browser::press_list_box(page::Page& p, dom::NodeId control, float x, float y, platform::Modifiers mods,
                             bool cancelled) {
  auto view = list_box_view(p, control);
  if (!view) return false;
  list_box_pressed = true;
  auto facts = page::control_facts(*p.document->borrow(), control);
  // A cancelled press or a disabled select still counts as handled, but takes no focus and starts
  // no drag.
  if (cancelled || !facts || facts->disabled) return true;
  p.focus = control;
  page_field.set_text("");
  page::ListOptions before = page::list_options(p, control);
  // The states are taken before the press changes them, so the comparison at the end of the drag
  // covers the press too.
  ListBoxDrag drag{tabs[active_tab].page, control, {}, 0, kept_states(p, control, before), Clock::now()};
  auto [bx, by] = view->to_box(page::window_to_page(*this, x, y));
  auto row = view->row_at(bx, by);
  needs_redraw = true;
  // A press off the options (on a group's label, past the rows) chooses
  // and drags nothing.
  if (!row || !view->options[*row]) return true;
  if (auto k = index_of(before, view->options[*row]); !k || before.disabled[*k]) return true;
  page::press_list_box(p, control, *view->options[*row], mods.command(), mods.shift);
  // The options are read again after the press: this snapshot is what each later drag position is
  // worked out from.
  drag.pressed = page::list_options(p, control);
  std::optional<size_t> anchor = index_of(drag.pressed, drag.pressed.multiple ? p.list_box_anchor : p.list_box_active);
  if (!anchor) return true;
  drag.anchor = *anchor;
  list_box_drag = std::move(drag);
  return true;
}

// Works out the choice for one pointer position. Only the vertical position picks the row, so the
// pointer may stray sideways.
void Browser::list_box_drag_to(float x, float y) {
  Tab* tab = active();
  if (!list_box_drag || !tab || tab->page != list_box_drag->page) return;
  page::Page& p = *tab->page;
  ListBoxDrag& drag = *list_box_drag;
  auto view = list_box_view(p, drag.control);
  if (!view || drag.pressed.ids.empty()) return;
  auto [bx, by] = view->to_box(page::window_to_page(*this, x, y));
  auto row = view->nearest_row(by);
  if (!row || !view->options[*row]) return;
  std::optional<size_t> k = index_of(drag.pressed, view->options[*row]);
  if (!k || drag.anchor >= drag.pressed.ids.size()) return;
  // Starting from the snapshot rather than the current choice gives options back their state when
  // the pointer retreats. With the anchor at 2, dragging to 5 and back to 3 leaves 4 and 5 as they
  // were after the press.
  page::ListOptions now = drag.pressed;
  if (now.multiple) {
    // The range from the pressed option takes the state the press gave it.
    bool state = drag.pressed.selected[drag.anchor];
    for (size_t i = std::min(*k, drag.anchor); i <= std::max(*k, drag.anchor); ++i) {
      now.selected[i] = state && !now.disabled[i];
    }
    p.list_box_active = now.ids[*k];
    if (page::set_list_selection(p, drag.control, now)) needs_redraw = true;
  } else if (!now.disabled[*k] && page::press_list_box(p, drag.control, now.ids[*k], false, false)) {
    needs_redraw = true;
  }
}

// Returns true while the rows can still scroll towards the pointer, also when this step came too
// early to move them. False means the pointer is level with the frame or the end is reached.
bool Browser::list_box_drag_step() {
  Tab* tab = active();
  if (!list_box_drag || !tab || tab->page != list_box_drag->page) return false;
  page::Page& p = *tab->page;
  auto view = list_box_view(p, list_box_drag->control);
  if (!view) return false;
  auto [bx, by] = view->to_box(page::window_to_page(*this, pointer[0], pointer[1]));
  // Past the top or the bottom of the rows, they scroll that way by as
  // much as the pointer is past (a row at most) at each step.
  float past = by < view->frame.y ? by - view->frame.y
             : by >= view->frame.y + view->frame.h ? by - (view->frame.y + view->frame.h) + 1 : 0.0f;
  float to = std::round(std::clamp(view->scroll + std::clamp(past, -view->row_height, view->row_height), 0.0f,
                                   view->max_scroll));
  if (past == 0 || std::fabs(to - view->scroll) < 0.01f) return false;
  auto now = Clock::now();
  if (now - list_box_drag->scrolled < ListBoxDrag::kScrollPace) return true;
  list_box_drag->scrolled = now;
  // The new scroll must be stored before list_box_drag_to, which builds its view from it and so
  // extends the choice to the rows just revealed, though the pointer hasn't moved.
  p.element_scroll[list_box_drag->control] = {0.0f, to};
  list_box_drag_to(pointer[0], pointer[1]);
  needs_redraw = true;
  return true;
}

void Browser::end_list_box_drag() {
  // The drag is taken out first, so it is over on every path below, and before any script is told.
  std::optional<ListBoxDrag> drag = std::exchange(list_box_drag, std::nullopt);
  Tab* tab = active();
  if (!drag || !tab || tab->page != drag->page) return;
  page::Page& p = *tab->page;
  // A drag that ends with the states it began with reports no choice.
  if (kept_states(p, drag->control, page::list_options(p, drag->control)) == drag->before) return;
  if (page::frames::has_script_realm(p)) {
    page::frames::choice_made(p, drag->control);
    pump_page_requests(active_tab);
  }
  needs_redraw = true;
}

// Handles keys for multiple list boxes only; false leaves the key to the caller. True means it was
// consumed, even if nothing changed.
bool Browser::list_box_key(platform::Key key, platform::Modifiers mods) {
  using K = platform::Key;
  Tab* tab = active();
  if (!tab || !tab->page || !tab->page->focus) return false;
  // This holds the page for the whole call, even if the tab lets go of it meanwhile.
  std::shared_ptr<page::Page> kept = tab->page;
  page::Page& p = *kept;
  dom::NodeId control = *p.focus;
  bool moves = key.tag == K::Up || key.tag == K::Down || key.tag == K::Home || key.tag == K::End;
  if (!moves && key.tag != K::Space) return false;
  auto facts = page::control_facts(*p.document->borrow(), control);
  if (!facts || facts->name != "select" || facts->disabled || !list_box_view(p, control)) return false;
  page::ListOptions o = page::list_options(p, control);
  if (!o.multiple) return false;
  std::optional<size_t> active = index_of(o, p.list_box_active);
  // Without a remembered active option, the keys start from the first selected one, if there is
  // one.
  if (!active) {
    auto first = std::find(o.selected.begin(), o.selected.end(), true);
    if (first != o.selected.end()) active = size_t(first - o.selected.begin());
  }
  page::ListOptions now = o;
  std::optional<size_t> to = active;
  if (key.tag == K::Space) {
    // Space toggles the focused option once Ctrl moved it off the choice.
    if (!active || o.disabled[*active] || !(mods.command() || p.list_box_toggling)) return true;
    now.selected[*active] = !now.selected[*active];
    p.list_box_anchor = o.ids[*active];
  } else {
    to = key_target(o, active, key);
    // A key with nowhere to go, such as Down on the last enabled option, is still consumed.
    if (!to) return true;
    if (mods.command()) {
      // Ctrl moves the focused option alone.
      p.list_box_toggling = true;
    } else if (mods.shift) {
      std::optional<size_t> anchor = index_of(o, p.list_box_anchor);
      // Without an anchor the range starts at the active option, or covers the target alone if
      // there is none either.
      if (!anchor) anchor = active.value_or(*to);
      // The old choice is dropped unless Ctrl moves came before, in which case the range adds to
      // it. With the anchor at 1 and the active option at 3, Shift+Down selects 1 to 4.
      if (!p.list_box_toggling) std::fill(now.selected.begin(), now.selected.end(), false);
      for (size_t i = std::min(*anchor, *to); i <= std::max(*anchor, *to); ++i) now.selected[i] = !o.disabled[i];
      p.list_box_anchor = o.ids[*anchor];
    } else {
      std::fill(now.selected.begin(), now.selected.end(), false);
      now.selected[*to] = true;
      p.list_box_anchor = o.ids[*to];
      p.list_box_toggling = false;
    }
    p.list_box_active = o.ids[*to];
  }
  if (to) show_list_box_option(p, control, o.ids[*to]);
  needs_redraw = true;
  // The selection is stored first, whether or not the page has scripts; they hear of it only if it
  // changed.
  if (page::set_list_selection(p, control, now) && page::frames::has_script_realm(p)) {
    page::frames::choice_made(p, control);
    pump_page_requests(active_tab);
  }
  return true;
}

// Returns true for a focused select even when no label matches, so the text goes nowhere else.
bool Browser::type_into_select(std::string_view text) {
  Tab* tab = active();
  if (!tab || !tab->page || !tab->page->focus || text.empty()) return false;
  std::shared_ptr<page::Page> kept = tab->page;
  page::Page& p = *kept;
  dom::NodeId control = *p.focus;
  auto facts = page::control_facts(*p.document->borrow(), control);
  if (!facts || facts->name != "select") return false;
  if (facts->disabled) return true;
  auto now = Clock::now();
  // The pause is measured from the latest text, not the first, and moving to another select starts
  // afresh.
  if (type_ahead.control != control || now - type_ahead.at > kTypeAheadPause) type_ahead.typed.clear();
  type_ahead.control = control;
  type_ahead.at = now;
  // A space types nothing before a letter.
  if (type_ahead.typed.empty() && text.find_first_not_of(' ') == std::string_view::npos) return true;
  type_ahead.typed += text;
  // The same letter again and again goes through the options starting
  // with it; other letters add up to a label's start.
  std::string_view first = first_character(type_ahead.typed);
  // "aa" repeats its first character and searches for "a", while "ab" fails at the second one and
  // is searched whole. A single letter counts as cycling too. The comparison is exact, so "aA"
  // does not cycle.
  bool cycling = true;
  for (size_t i = 0; i < type_ahead.typed.size() && cycling; i += first.size()) {
    cycling = std::string_view(type_ahead.typed).substr(i, first.size()) == first;
  }
  std::string_view typed = cycling ? first : std::string_view(type_ahead.typed);
  page::ListOptions o = page::list_options(p, control);
  if (o.ids.empty()) return true;
  auto selected = std::find(o.selected.begin(), o.selected.end(), true);
  // Cycling starts after the current choice so that a repeated letter moves on; a longer text
  // starts at the choice itself, which may still match. With option 2 chosen, "b" searches from 3
  // and "be" from 2.
  size_t start = selected == o.selected.end() ? 0 : size_t(selected - o.selected.begin()) + (cycling ? 1 : 0);
  for (size_t i = 0; i < o.ids.size(); ++i) {
    // The search wraps round, which also brings a start just past the last option back to 0.
    size_t k = (start + i) % o.ids.size();
    if (o.disabled[k] || !starts_with_typed(o.labels[k], typed)) continue;
    if (page::press_list_box(p, control, o.ids[k], false, false)) {
      show_list_box_option(p, control, o.ids[k]);
      if (page::frames::has_script_realm(p)) {
        page::frames::choice_made(p, control);
        pump_page_requests(active_tab);
      }
    }
    needs_redraw = true;
    break;
  }
  return true;
}

}  // namespace browser
