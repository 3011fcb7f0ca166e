// Mouse input on the browser window: presses and moves on the chrome, drags,
// hover and cursors; button releases, the wheel and leaving the window.
#include <algorithm>
#include <cmath>

#include "browser/page_features.h"
#include "browser/find.h"
#include "browser/groups.h"
#include "browser/input.h"
#include "browser/markdown_page.h"
#include "browser/menu.h"
#include "browser/page_input.h"
#include "browser/select.h"
#include "browser/shields_panel.h"
#include "browser/tabsearch.h"
#include "page/frames/input.h"
#include "page/scroll.h"
#include "page/page.h"
#include "platform/window.h"
#include "text/context.h"

namespace browser {
namespace {

using platform::CursorShape;
using platform::Modifiers;
using platform::MouseButton;

float rnd(float v) { return std::round(v); }

CursorShape cursor_for(uint32_t code) {
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 12: case 13: case 16: case 17: case 18:
    case 19: case 20: case 21: case 32: case 33: case 34: case 35: case 37: case 38: case 39:
      return CursorShape::Hand;
    case 7:
    case 31: return CursorShape::Text;
    default: return CursorShape::Arrow;
  }
}

// Places the caret of the focused address bar at a press.
void place_address_caret(Browser& b, float x, bool extend) {
  float s = b.device_scale;
  float origin = b.control_rect(7).x + 36 * s;
  const std::string& text = b.address_bar.text;
  size_t n = char_count(text), at = 0;
  // Keeps the longest prefix that ends at or before the press, with 2 pixels of leeway. With the
  // text starting at 100 and prefix widths 0, 10 and 20, a press at 109 puts the caret after the
  // first character. Counting up to n itself lets a press past the end reach the end.
  for (size_t i = 0; i <= n; ++i) {
    if (origin + b.text->measure(b.ui_face, 13.5f * s, ui::char_prefix(text, i)) <= x + 2) at = i;
  }
  b.address_bar.set_cursor(at, extend);
}

// A press on the page in pick mode: the element under it is shown in the
// inspector and picking ends.
void pick_under(Browser& b, float x, float y) {
  ElementsPanel::hover_pick(b, x, y);
  b.elements_panel.picking = false;
  if (auto node = b.elements_panel.hovered) ElementsPanel::select_node(b, *node);
  b.elements_panel.hovered.reset();
}

// Carries out a press on the element hit_test found. mouse_down has already dealt with the dialog,
// menu, overlays and the right button, and has made the pane under the pointer active.
void press_chrome(Browser& b, ChromeHit hit, float x, float y, MouseButton button, Modifiers mods, uint32_t clicks) {
  bool middle = button == MouseButton::Middle;
  size_t index = size_t(hit.index);
  switch (hit.code) {
    case 1:
      if (middle) {
        b.close_tab(index);
      } else if (index < b.tabs.size()) {
        b.activate_tab(index);
        // Arms a drag in state 0. It becomes a real one in mouse_move after more than 6 pixels, so
        // an ordinary click merely activates the tab.
        b.tab_drag = TabDrag{index, x, y, 0};
      }
      break;
    case 2: b.close_tab(index); break;
    case 3: b.open_url_in_new_tab(std::nullopt, true); break;
    case 4: b.go_back(); break;
    case 5: b.go_forward(); break;
    case 6: b.stop_or_reload(); break;
    case 7:
      // The press that starts editing selects everything, as does a multiple click; a single press
      // while already editing places the caret, with Shift extending the selection.
      if (clicks == 1 && b.address_bar_editing) {
        place_address_caret(b, x, mods.shift);
      } else {
        b.address_bar_editing = true;
        b.address_bar.select_all();
      }
      break;
    case 8: input::toggle_shields_panel(b); break;
    case 9: b.side_panel_open = !b.side_panel_open; break;
    case 10:
      if (b.elements_panel.picking && button == MouseButton::Left) {
        pick_under(b, x, y);
      } else {
        b.page_mouse_down(x, y, button, mods, clicks);
      }
      break;
    case 11:
      // Stores where the press and the scroll offset were, so mouse_move works out the position
      // from the start of the drag and small errors do not add up.
      b.scrollbar_drag = ScrollbarDrag{y, b.active() && b.active()->page ? b.active()->page->scroll_y : 0};
      break;
    case 36:
      b.scrollbar_drag = ScrollbarDrag{x, b.active() && b.active()->page ? b.active()->page->scroll_x : 0, true};
      break;
    case 12: b.open_history(); break;
    case 13: b.dev_panel_open = !b.dev_panel_open; break;
    case 14:
      if (button == MouseButton::Left) ElementsPanel::click(b, x, y);
      break;
    case 15: b.dev_panel_resize = PanelResize{y, b.dev_panel_height}; break;
    case 17: b.split_divider_drag = true; break;
    case 18: menu::toggle_bookmark(b); break;
    case 19: markdown::save_page_as_markdown(b); break;
    case 20: input::accept_suggestion(b, index); break;
    case 21: b.open_internal_page("about:bookmarks"); break;
    case 22: b.open_internal_page("about:downloads"); break;
    case 23: b.open_internal_page("about:settings"); break;
    case 24:
      // A double click renames. A single press folds or unfolds the group, except while that same
      // group is being renamed.
      if (clicks >= 2) {
        groups::begin_rename(b, hit.index);
      } else if (!b.group_rename || b.group_rename->group != hit.index) {
        groups::toggle_collapsed(b, hit.index);
      }
      break;
    case 25: input::open_tab_search(b); break;
    case 26: b.toggle_reader_view(); break;
    case 27: b.set_zoom(1.0f); break;
    case 35:
      if (b.key_button) passwords::open_menu(b, b.key_button->x, b.key_button->y + b.key_button->height + 4 * b.device_scale);
      break;
    case 37: passwords::save_login(b); break;
    case 38: passwords::never_save_for_site(b); break;
    case 39:
      b.pending_login.reset();
      b.needs_redraw = true;
      break;
    case 28: shields::toggle_active_site(b); break;
    case 29:
      b.shields_panel_open = false;
      b.open_internal_page("about:settings");
      break;
    case 30: TabSearch::choose(b, hit.index); break;
    case 31:
      b.find_field_focused = true;
      b.address_bar_editing = false;
      break;
    case 32: find::step(b, false); break;
    case 33: find::step(b, true); break;
    case 34: find::close(b); break;
    default: break;
  }
  b.needs_redraw = true;
}

// The page area while a tab is dragged: the whole window in full screen.
Browser::Rect drop_area(const Browser& b) {
  float s = b.device_scale, W = float(b.surface.width), H = float(b.surface.height);
  if (b.page_fullscreen || b.window_fullscreen) return {0, 0, W, H};
  float x = b.side_panel_open ? rnd(256 * s) : rnd(8 * s), y = rnd(52 * s);
  // The developer panel takes at most 70 percent of the window's height, plus a gap of 8. With all
  // panels closed, a 1200 by 800 window at scale 1 gives an area at 8, 52 that is 1184 wide and
  // 740 high.
  float dev = b.dev_panel_open ? rnd(std::fmin(b.dev_panel_height * s, 0.7f * H)) + rnd(8 * s) : 0;
  return {x, y, std::fmax(W - x - rnd(8 * s), 1.0f), std::fmax(H - y - rnd(8 * s) - dev, 1.0f)};
}

void drop_in_page(Browser& b, size_t dragged, float x) {
  if (b.tabs.size() < 2) return;
  // The press activated the tab, so the dragged one is usually the active one and needs a
  // neighbour: the next tab, or the previous one when it is last. At least two tabs exist here, so
  // dragged - 1 cannot wrap.
  size_t partner = dragged != b.active_tab ? b.active_tab : (dragged + 1 < b.tabs.size() ? dragged + 1 : dragged - 1);
  Browser::Rect area = drop_area(b);
  bool right = x >= area.x + area.width / 2;
  uint64_t d = b.tabs[dragged].id, p = b.tabs[partner].id;
  b.split = right ? SplitView{p, d, 0.5f} : SplitView{d, p, 0.5f};
  b.activate_tab(dragged);
}

void drop_in_list(Browser& b, size_t dragged, float x, float y) {
  size_t pinned = groups::leading_pinned(b.tabs);
  size_t target = b.tabs.size() - 1;
  // Pinned tabs stay within the leading pinned run and go to the slot whose centre is nearest the
  // pointer.
  if (b.tabs[dragged].pinned) {
    float best = INFINITY;
    for (size_t i = 0; i < pinned; ++i) {
      Browser::Rect r = b.tab_rect(i);
      float d = std::hypot(r.x + r.width / 2 - x, r.y + r.height / 2 - y);
      if (d < best) {
        best = d;
        target = i;
      }
    }
  } else {
    // Other tabs go to the first unpinned row whose lower edge is below the pointer; below the
    // last row the default, the last tab, stands.
    for (size_t i = pinned; i < b.tabs.size(); ++i) {
      Browser::Rect r = b.tab_rect(i);
      if (r.y + r.height > y) {
        target = i;
        break;
      }
    }
  }
  if (target == dragged) return;
  uint64_t active_id = b.tabs[b.active_tab].id;
  Tab tab = std::move(b.tabs[dragged]);
  b.tabs.erase(b.tabs.begin() + ptrdiff_t(dragged));
  // The target is used unchanged after the erase, so the tab ends up at the slot it was dropped
  // on: in A B C D E, B dropped on D gives A C D B E, and D dropped on B gives A D B C E.
  target = std::min(target, b.tabs.size());
  if (!tab.pinned) {
    // Neighbours are read with the dragged tab out of the list. Between two members of one group
    // it joins that group; with at least one neighbour from its own group it stays; anywhere else
    // it leaves.
    std::optional<uint64_t> before = target > 0 ? b.tabs[target - 1].group : std::nullopt;
    std::optional<uint64_t> after = target < b.tabs.size() ? b.tabs[target].group : std::nullopt;
    if (before && before == after) {
      tab.group = before;
    } else if (!(tab.group && (before == tab.group || after == tab.group))) {
      tab.group.reset();
    }
  }
  b.tabs.insert(b.tabs.begin() + ptrdiff_t(target), std::move(tab));
  b.active_tab = 0;
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (b.tabs[i].id == active_id) b.active_tab = i;
  }
  groups::normalize(b);
}

void hover_chrome(Browser& b, float x, float y) {
  ChromeHit hit = b.hit_test(x, y);
  bool indexed = hit.code == 1 || hit.code == 2 || hit.code == 16 || hit.code == 20 || hit.code == 24 ||
                 hit.code == 30;
  if (hit.code != b.hover_code || (indexed && hit.index != b.hover_index)) {
    b.hover_code = uint8_t(hit.code);
    b.hover_index = size_t(hit.index);
    b.needs_redraw = true;
  }
  CursorShape shape = cursor_for(hit.code);
  auto other = b.viewport_at(x, y);
  // Page hover reaches the active tab alone. Over the other pane of a split the pointer is an
  // arrow, and the link text and hover state of the page are cleared as on the chrome.
  if (hit.code == 10 && !(other && *other != b.active_tab)) {
    shape = b.page_hover(x, y);
  } else {
    if (hit.code == 10) shape = CursorShape::Arrow;
    b.unhover_page();
    if (b.status_text || b.hovered_link_node) b.needs_redraw = true;
    b.status_text.reset();
    b.hovered_link_node.reset();
  }
  b.set_cursor(shape);
}

}  // namespace

void Browser::set_cursor(CursorShape shape) {
  if (shape == cursor) return;
  cursor = shape;
  if (window) window->set_cursor(shape);
}

// Offers the press to one layer after another: print dialog, context menu, overlays, panels, tab
// search, then the chrome and page. A layer that takes the press returns, so the order decides who
// sees it.
void Browser::mouse_down(float x, float y, MouseButton button, Modifiers mods, uint32_t clicks) {
  if (print_dialog) {
    if (button == MouseButton::Left) print::dialog_press(*this, x, y);
    return;
  }
  if (context_menu) {
    // The menu is moved out before the command runs, because run_command resets context_menu. A
    // left press on a disabled row puts it back and it stays open; a press on a separator or
    // outside closes it. In each case the press goes no further.
    ContextMenu open = std::move(*context_menu);
    context_menu.reset();
    needs_redraw = true;
    auto row = menu::item_at(open, x, y, device_scale);
    if (button == MouseButton::Left && row) {
      if (open.items[*row].enabled) return menu::run_command(*this, MenuCommand(open.items[*row].command));
      context_menu = std::move(open);
    }
    return;
  }
  ChromeHit hit = hit_test(x, y);
  if (button == MouseButton::Left && features::overlay_press(*this, x, y)) return;
  // A press in the other pane activates it first, so that press_chrome sends it to that pane's
  // page.
  if (auto other = viewport_at(x, y); other && *other != active_tab && hit.code == 10) activate_tab(*other);
  // Code 8 is left out because press_chrome toggles the panel on it; closed here, the panel would
  // open again at once.
  if (shields_panel_open && hit.code != 8) {
    auto panel = shields::panel_rect(*this);
    if (panel && !panel->contains(x, y)) shields_panel_open = false;
  }
  if (tab_search) {
    if (button == MouseButton::Left && hit.code == 30) {
      TabSearch::choose(*this, hit.index);
      return;
    }
    auto popup = TabSearch::popup_rect(*this);
    // A press elsewhere in the popup is swallowed; one outside closes it and still acts on what it
    // hit.
    if (popup && popup->contains(x, y)) return;
    tab_search.reset();
    needs_redraw = true;
  }
  if (button == MouseButton::Right) return menu::open_context_menu(*this, x, y);
  if (hit.code != 31 && hit.code != 32 && hit.code != 33) find_field_focused = false;
  if (button == MouseButton::Back) return go_back();
  if (button == MouseButton::Forward) return go_forward();
  // Code 20 is a suggestion: its list must survive until accept_suggestion uses the index.
  if (hit.code != 7 && hit.code != 20 && address_bar_editing) {
    address_bar_editing = false;
    suggestions.clear();
    suggestion_selected.reset();
    sync_address_bar();
  }
  press_chrome(*this, hit, x, y, button, mods, clicks);
}

void Browser::mouse_move(float x, float y) {
  pointer[0] = x;
  pointer[1] = y;
  pointer_inside = true;
  if (range_drag) range_drag_to(x);
  if (list_box_drag) list_box_drag_to(x, y);
  if (auto over = features::overlay_hit(*this, x, y); over != hovered_overlay) {
    hovered_overlay = over;
    needs_redraw = true;
  }
  if (field_drag) {
    field_drag_to(x, y);
    // The page hears the moves of the drag too.
    if (page_press) page_hover(x, y);
    return;
  }
  if (page_selection.selecting) {
    selection::extend_to(*this, x, y);
    // The page hears the moves of a drag that selects text too.
    if (page_press) page_hover(x, y);
    return;
  }
  if (print_dialog) return print::dialog_hover(*this, x, y);
  float s = device_scale, W = float(surface.width), H = float(surface.height);
  if (dev_panel_resize) {
    // Never below 120, so the clamp's bounds stay in order in a low window.
    float most = std::fmax(H / s * 0.7f, 120.0f);
    // Dragging up makes the panel taller, and window pixels are divided by the scale: at scale 2,
    // moving from 900 up to 800 turns a height of 200 into 250.
    dev_panel_height = std::clamp(dev_panel_resize->height_at_press - (y - dev_panel_resize->press_y) / s, 120.0f, most);
    needs_redraw = true;
    return;
  }
  if (split_divider_drag) {
    bool full = page_fullscreen || window_fullscreen;
    float left = full ? 0 : side_panel_open ? rnd(256 * s) : rnd(8 * s);
    float width = full ? W : std::fmax(W - left - rnd(8 * s), 1.0f);
    // The panes share the width less a divider of 12, measured from its middle. At scale 1 with
    // left 0 and width 1012, x 506 gives (506 - 6) / 1000 = 0.5. The clamp leaves each pane at
    // least a fifth.
    if (split) split->ratio = std::clamp((x - left - 6 * s) / (width - 12 * s), 0.2f, 0.8f);
    needs_redraw = true;
    return;
  }
  if (tab_drag && tab_drag->state == 1) {
    needs_redraw = true;
    return;
  }
  if (tab_drag && tab_drag->state == 0 && (std::fabs(x - tab_drag->x) > 6 || std::fabs(y - tab_drag->y) > 6)) {
    tab_drag->state = 1;
    needs_redraw = true;
    return;
  }
  if (context_menu) {
    auto row = menu::item_at(*context_menu, x, y, s);
    std::optional<size_t> lit = row && context_menu->items[*row].enabled ? row : std::nullopt;
    if (lit != context_menu->highlighted) {
      context_menu->highlighted = lit;
      needs_redraw = true;
    }
  }
  if (scrollbar_drag) {
    Tab* tab = active();
    if (tab && tab->page) {
      // Along the bar: the viewport's length in window pixels, the document's in CSS px.
      bool across = scrollbar_drag->across;
      Rect v = tab_viewport(active_tab);
      float length = across ? v.width : v.height, f = s * tab->zoom;
      float content = across ? document_width(*tab->page) : document_height(*tab->page), view = length / f;
      // Along x the offsets of a page whose content runs leftward end at 0.
      auto [least, most] = across ? tab->page->render->borrow()->horizontal_span(view)
                                  : std::pair{0.0f, std::fmax(content - view, 0.0f)};
      // The thumb's length shows the visible share, with a floor of 24. For a viewport of 800 and
      // a document of 4000 at factor 1, the thumb is 160, the track 640 and the scroll range 3200,
      // so 64 pixels of movement scroll 320.
      float thumb = std::fmax(view * length / std::fmax(content, 1.0f), 24 * s);
      float track = std::fmax(length - thumb, 1.0f);
      float moved = (across ? x : y) - scrollbar_drag->press_at;
      float to = std::clamp(scrollbar_drag->scroll_at_press + moved / track * (most - least), least, most);
      if (across) {
        scroll_active_page_by(to - tab->page->scroll_x, 0);
      } else {
        scroll_active_page_by(0, to - tab->page->scroll_y);
      }
    }
    needs_redraw = true;
    return;
  }
  hover_chrome(*this, x, y);
  ElementsPanel::hover_pick(*this, x, y);
}

void Browser::mouse_up(MouseButton button, float x, float y) {
  if (button == MouseButton::Left) {
    end_range_drag();
    // The press held the pressed element :active until now.
    for (Tab& tab : tabs) {
      if (!tab.page) continue;
      page::point_at(*this, *tab.page, std::nullopt, css::PointerState::Active);
      page::frames::clear_active(*tab.page);
    }
  }
  // Releasing some other button does not end the page's press.
  if (page_press && page_press->button == button) page_mouse_up(x, y);
  if (button == MouseButton::Left) end_list_box_drag();
  if (button == MouseButton::Left) end_frame_field_drag();
  if (button == MouseButton::Left) field_drag.reset();
  if (button == MouseButton::Middle) return;
  scrollbar_drag.reset();
  dev_panel_resize.reset();
  page_selection.selecting = false;
  if (split_divider_drag) {
    split_divider_drag = false;
    needs_redraw = true;
  }
  // Cleared before the drop is judged, so the drag ends on every path from here. The index is
  // checked because the list may have shrunk since the press.
  std::optional<TabDrag> drag = std::exchange(tab_drag, std::nullopt);
  if (!drag || drag->state != 1 || drag->index >= tabs.size()) return;
  needs_redraw = true;
  // In full screen this area is the whole window, so a drop there makes a split even over the side
  // panel's place.
  if (drop_area(*this).contains(x, y)) {
    drop_in_page(*this, drag->index, x);
  } else if (side_panel_open && x < rnd(256 * device_scale)) {
    drop_in_list(*this, drag->index, x, y);
  }
}

void Browser::mouse_leave() {
  pointer_inside = false;
  unhover_page();
  hover_code = 0;
  hover_index = 0;
  status_text.reset();
  hovered_link_node.reset();
  needs_redraw = true;
}

void Browser::wheel(float dx, float dy, Modifiers mods) {
  float s = device_scale, x = pointer[0], y = pointer[1];
  // The print dialog is modal: the wheel moves its preview, not the page.
  if (print_dialog) return print::dialog_wheel(*this, dy);
  if (context_menu) {
    // The open menu has no scroll offset of its own: it always fits the window.
    needs_redraw = true;
    return;
  }
  // The two factors are inverses, so a step in and a step out cancel.
  if (mods.ctrl) return zoom_step(dy < 0 ? 1.1f : 1 / 1.1f);
  if (dev_panel_open && hit_test(x, y).code == 14) {
    ElementsPanel::wheel(*this, x, dy);
    needs_redraw = true;
    return;
  }
  if (side_panel_open && x < rnd(256 * s)) {
    tab_list_scroll = std::fmax(0.0f, tab_list_scroll + dy);
    needs_redraw = true;
    return;
  }
  auto under = viewport_at(x, y);
  if (under && *under != active_tab) {
    Tab& other = tabs[*under];
    if (!other.page || !user_scrolls(*other.page, false)) return;
    float f = s * other.zoom, h = tab_viewport(*under).height;
    float most = std::fmax(0.0f, document_height(*other.page) - h / f);
    other.page->scroll_y = std::fmin(most, std::fmax(0.0f, other.page->scroll_y + dy / f));
    pages_redraw = true;
    return;
  }
  Tab* tab = active();
  if (!tab || !tab->page) return;
  page::Page& p = *tab->page;
  float f = s * tab->zoom;
  // Window pixels become CSS pixels: at scale 2 and zoom 1.5, a dy of 90 scrolls 30. Shift turns
  // the vertical wheel sideways.
  float step_x = (mods.shift ? dy : dx) / f, step_y = mods.shift ? 0 : dy / f;
  page::PagePoint point = page::window_to_page(*this, x, y);
  if (point.inside) {
    // A frame under the pointer is asked first, then scrolling elements, and the page takes the
    // step when neither used it.
    if (page::frames::wheel_scroll(p, point.view_x, point.view_y, step_x, step_y)) {
      // Only what the frame shows changed: the next frame keeps the chrome's
      // pixels and repaints the viewport (the frame's box over the kept page)
      // instead of the whole window.
      if (auto state = p.page_state->borrow(); state->tree) state->tree->frames_changed = false;
      pages_redraw = true;
      return;
    }
    std::vector<page::ScrollRange> ranges;
    {
      // The inner block ends this borrow before scroll_active_page_by borrows render again.
      auto state = p.render->borrow();
      if (state->box_tree) {
        layout::StickyShifts sticky = render::sticky_shifts(*state, p.scroll_x, p.scroll_y, p.element_scroll);
        ranges = page::scroll_containers_at(*state->box_tree, point.doc_x, point.doc_y, point.view_x, point.view_y,
                                            p.element_scroll, &sticky);
      }
    }
    // Tried from the back of the list; the first element that can move takes the whole step. One
    // already at its end moves no more than 0.01 and passes the wheel on.
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
      auto [cx, cy] = p.element_scroll.contains(r->element) ? p.element_scroll[r->element] : std::pair{0.0f, 0.0f};
      auto [nx, ny] = r->stepped(cx, cy, step_x, step_y);
      if (std::fabs(nx - cx) > 0.01f || std::fabs(ny - cy) > 0.01f) {
        p.element_scroll[r->element] = {nx, ny};
        pages_redraw = true;
        return;
      }
    }
  }
  scroll_active_page_by(step_x, step_y);
}

// Moves by CSS pixels within the document's bounds, for the wheel and the scrollbar alike. An axis
// with a zero step, or one the page does not let the user scroll, keeps its offset as it is.
void Browser::scroll_active_page_by(float dx, float dy) {
  Tab* tab = active();
  if (!tab || !tab->page) return;
  page::Page& p = *tab->page;
  Rect view = tab_viewport(active_tab);
  float f = device_scale * tab->zoom;
  float next_x = p.scroll_x, next_y = p.scroll_y;
  if (dx != 0 && user_scrolls(p, true)) {
    auto [least, most] = p.render->borrow()->horizontal_span(view.width / f);
    next_x = std::clamp(p.scroll_x + dx, least, most);
  }
  if (dy != 0 && user_scrolls(p, false)) {
    next_y = std::clamp(p.scroll_y + dy, 0.0f, std::fmax(0.0f, document_height(p) - view.height / f));
  }
  if (next_x == p.scroll_x && next_y == p.scroll_y) return;
  p.scroll_x = next_x;
  p.scroll_y = next_y;
  pages_redraw = true;
  if (p.host_state) {
    // Keeps the offsets held in the host state equal to the page's own; without this the two would
    // drift apart.
    auto snap = p.host_state->borrow_mut();
    snap->scroll_x = next_x;
    snap->scroll_y = next_y;
  }
}

}  // namespace browser
