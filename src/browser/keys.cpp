// Browser::key_down: which modal surface, field, shortcut or page takes a key.
#include <algorithm>
#include <array>
#include <cmath>

#include "browser/fields.h"
#include "browser/page_features.h"
#include "browser/find.h"
#include "browser/input.h"
#include "browser/menu.h"
#include "browser/page_input.h"
#include "browser/select.h"
#include "page/frames/input.h"
#include "page/page.h"
#include "platform/window.h"

namespace browser {
namespace {

using platform::Key;
using platform::Modifiers;

constexpr std::array<float, 17> kZoomLevels = {0.25f, 0.33f, 0.5f, 0.67f, 0.75f, 0.8f, 0.9f, 1.0f, 1.1f,
                                               1.25f, 1.5f,  1.75f, 2.0f, 2.5f,  3.0f, 4.0f, 5.0f};
constexpr float kLineStep = 48, kPageStep = 0.88f, kToEnd = 1e9f;
constexpr auto kFullscreenHint = std::chrono::milliseconds(3500);

bool is_f(Key key, int n) { return key.tag == uint32_t(Key::F1 + n - 1); }

// Ctrl (or the logo key) with a character, Shift as asked: 0 without, 1 with, 2 either.
bool cmd(Key key, Modifiers m, char32_t c, int shift = 0) {
  return m.command() && key.is(c) && (shift == 2 || m.shift == (shift == 1));
}

void menu_key(Browser& b, Key key) {
  ContextMenu& m = *b.context_menu;
  std::vector<size_t> selectable;
  for (size_t i = 0; i < m.items.size(); ++i) {
    if (m.items[i].enabled) selectable.push_back(i);
  }
  std::optional<size_t> pos;
  for (size_t p = 0; p < selectable.size(); ++p) {
    if (m.highlighted == selectable[p]) pos = p;
  }
  size_t n = selectable.size();
  switch (key.tag) {
    case Key::Escape:
      b.context_menu.reset();
      b.needs_redraw = true;
      return;
    case Key::Enter:
      b.needs_redraw = true;
      if (pos) menu::run_command(b, MenuCommand(m.items[selectable[*pos]].command));
      return;
    case Key::Up:
    case Key::Down:
      b.needs_redraw = true;
      if (n == 0) return;
      if (!pos) {
        m.highlighted = selectable[key.tag == Key::Up ? n - 1 : 0];
      } else {
        m.highlighted = selectable[key.tag == Key::Up ? (*pos + n - 1) % n : (*pos + 1) % n];
      }
      return;
    default: return;
  }
}

void leave_page_fullscreen(Browser& b) { fullscreen::exit(b); }

void toggle_window_fullscreen(Browser& b) {
  b.window_fullscreen = !b.window_fullscreen;
  if (b.window_fullscreen) {
    b.fullscreen_hint = true;
    b.fullscreen_hint_until = Clock::now() + kFullscreenHint;
  } else {
    b.fullscreen_hint = false;
    b.fullscreen_hint_until.reset();
  }
  fullscreen::apply_window_state(b);
}

bool guarded(Browser& b) {
  // The focused element of the page, or of the child frame that holds the focus.
  page::FrameHandle frame;
  page::Page* edited = b.edited_page(frame);
  return !b.address_bar_editing && !b.find_field_focused && !(edited && edited->focus);
}

// Ctrl+C, Ctrl+X and Ctrl+V outside the page's fields: the page hears
// "copy", "cut" or "paste" at its body first (a paste with the clipboard's
// text). A cancelled copy or cut puts the text its handlers set, if any, on
// the clipboard in place of the selection; an uncancelled copy copies the
// selection, while cut and paste change no text that cannot be edited.
void page_clipboard(Browser& b, page::frames::UiEventKind kind) {
  using page::frames::UiEventKind;
  Tab* tab = b.active();
  page::frames::ClipboardOutcome outcome;
  if (tab && tab->page && page::frames::has_script_realm(*tab->page)) {
    std::shared_ptr<page::Page> kept = tab->page;
    dom::NodeId target = kept->document->borrow()->body().value_or(0);
    std::optional<std::string> pasted = kind == UiEventKind::Paste ? b.clipboard_text() : std::nullopt;
    outcome = page::frames::clipboard_event(*kept, target, kind, std::move(pasted));
    b.pump_page_requests(b.active_tab);
    if (b.active() != tab || tab->page != kept) return;
  }
  if (outcome.cancelled) {
    if (outcome.text) b.set_clipboard_text(*outcome.text);
    return;
  }
  if (kind == UiEventKind::Copy) selection::copy_to_clipboard(b);
}

void view_source(Browser& b) {
  Tab* tab = b.active();
  auto url = tab ? tab->shown_url() : std::nullopt;
  if (!url || !is_http_scheme(url->scheme)) return;
  if (auto source = net::Url::parse("view-source:" + url->serialize())) b.open_url_in_new_tab(std::move(*source), true);
}

// The first group of shortcuts; true when one took the key.
bool first_shortcuts(Browser& b, Key key, Modifiers m) {
  if (is_f(key, 12)) {
    b.dev_panel_open = !b.dev_panel_open;
  } else if (is_f(key, 3) && b.find_bar_open) {
    find::step(b, !m.shift);
  } else if (m.command() && !m.shift && (key.tag == Key::Insert || key.is('c')) && guarded(b)) {
    page_clipboard(b, page::frames::UiEventKind::Copy);
  } else if (m.command() && !m.shift && (key.is('x') || key.is('v')) && guarded(b)) {
    page_clipboard(b, key.is('x') ? page::frames::UiEventKind::Cut : page::frames::UiEventKind::Paste);
  } else if (cmd(key, m, 'a') && guarded(b)) {
    input::select_all_page_text(b);
  } else if (cmd(key, m, '\\', 2)) {
    input::toggle_split_view(b);
  } else if (cmd(key, m, 'd')) {
    menu::toggle_bookmark(b);
  } else if (cmd(key, m, 'f', 2)) {
    b.open_find_bar();
  } else if (cmd(key, m, 'g', 2) && b.find_bar_open) {
    find::step(b, !m.shift);
  } else if (cmd(key, m, 'o', 1)) {
    b.open_internal_page("about:bookmarks");
  } else if (cmd(key, m, ',')) {
    b.open_internal_page("about:settings");
  } else if (cmd(key, m, 'h') || (m.command() && m.shift && key.tag == Key::Delete)) {
    b.open_history();
  } else if (cmd(key, m, 'j')) {
    b.open_internal_page("about:downloads");
  } else if (cmd(key, m, 'i', 1) || cmd(key, m, 'j', 1)) {
    b.dev_panel_open = !b.dev_panel_open;
  } else if (cmd(key, m, 'u')) {
    view_source(b);
  } else {
    return false;
  }
  b.needs_redraw = true;
  return true;
}

// The second group of shortcuts.
bool second_shortcuts(Browser& b, Key key, Modifiers m) {
  size_t n = b.tabs.size();
  if (m.command() && key.tag == Key::Tab) {
    if (n) b.activate_tab(m.shift ? (b.active_tab + n - 1) % n : (b.active_tab + 1) % n);
  } else if (m.alt && !m.command() && (key.tag == Key::Left || key.tag == Key::Right)) {
    key.tag == Key::Left ? b.go_back() : b.go_forward();
  } else if ((m.command() && is_f(key, 4)) || cmd(key, m, 'w', 2)) {
    b.close_tab(b.active_tab);
  } else if (is_f(key, 5) || (m.command() && !m.alt && key.is('r'))) {
    if (Tab* tab = b.active()) tab->busy = false;
    b.stop_or_reload();
  } else if (m.command() && m.alt && key.is('r')) {
    b.toggle_reader_view();
  } else if (is_f(key, 6) || (m.alt && !m.command() && key.is('d')) || cmd(key, m, 'l', 2)) {
    b.address_bar_editing = true;
    b.address_bar.select_all();
  } else if (cmd(key, m, 't')) {
    b.open_tab(std::nullopt, true, false);
  } else if (cmd(key, m, 'n', 1)) {
    b.open_tab(std::nullopt, true, true);
  } else if (cmd(key, m, 't', 1)) {
    if (!b.closed_tabs.empty()) b.reopen_closed_tab(b.closed_tabs.size() - 1);
  } else if (cmd(key, m, 'a', 1)) {
    input::open_tab_search(b);
  } else if (m.command() && key.tag == Key::Char && key.payload >= '1' && key.payload <= '8') {
    size_t i = key.payload - '1';
    if (i < n) b.activate_tab(i);
  } else if (m.command() && key.is('9')) {
    if (n) b.activate_tab(n - 1);
  } else if (cmd(key, m, 'b', 2)) {
    b.side_panel_open = !b.side_panel_open;
  } else if (m.command() && (key.is('+') || key.is('='))) {
    b.zoom_step(1.1f);
  } else if (m.command() && key.is('-')) {
    b.zoom_step(1 / 1.1f);
  } else if (m.command() && key.is('0')) {
    if (b.active()) b.set_zoom(1.0f);
  } else {
    return false;
  }
  b.needs_redraw = true;
  return true;
}

void scroll_active_page(Browser& b, float amount) {
  Tab* tab = b.active();
  if (!tab || !tab->page || !user_scrolls(*tab->page, false)) return;
  float viewport = b.active_page_css_height().first;
  float limit = std::fmax(document_height(*tab->page) - viewport, 0.0f);
  float next = std::fmin(std::fmax(tab->page->scroll_y + amount, 0.0f), limit);
  if (next != tab->page->scroll_y) {
    tab->page->scroll_y = next;
    b.needs_redraw = true;
  }
}

void page_default(Browser& b, Key key, Modifiers m) {
  float view = b.active_page_css_height().first;
  switch (key.tag) {
    case Key::Escape:
      if (b.active() && b.active()->busy) b.stop_or_reload();
      return;
    case Key::Backspace:
      if (m.shift) b.go_forward();
      return;
    case Key::Up: return scroll_active_page(b, -kLineStep);
    case Key::Down: return scroll_active_page(b, kLineStep);
    case Key::Left: return b.scroll_active_page_by(-kLineStep, 0);
    case Key::Right: return b.scroll_active_page_by(kLineStep, 0);
    case Key::Home: return scroll_active_page(b, -kToEnd);
    case Key::End: return scroll_active_page(b, kToEnd);
    case Key::PageUp: return scroll_active_page(b, -kPageStep * view);
    case Key::PageDown: return scroll_active_page(b, kPageStep * view);
    case Key::Space: return scroll_active_page(b, (m.shift ? -kPageStep : kPageStep) * view);
    default: return;
  }
}

// A key for the page: its scripts hear "keydown" (and "keypress") first,
// at the focused element or the body, and only a key they did not cancel
// edits the focused field, moves the focus or scrolls.
void page_key(Browser& b, Key key, Modifiers m) {
  Tab* tab = b.active();
  if (!tab || !tab->page) return;
  std::shared_ptr<page::Page> kept = tab->page;
  page::Page& p = *kept;
  p.keys_last = true;
  auto held = std::find_if(b.page_keys_held.begin(), b.page_keys_held.end(),
                           [&key](const auto& k) { return k.first == key; });
  if (held == b.page_keys_held.end()) {
    b.page_keys_held.emplace_back(key, kept);
  } else {
    held->second = kept;
  }
  if (!b.find_field_focused) {
    auto [dom_key, code] = page::dom_key_and_code(key.tag, char32_t(key.payload), m.shift);
    page::frames::Routed routed = page::frames::route_key(p, dom_key, code, {m.ctrl, m.shift, m.alt, m.meta}, true);
    // A focused text field in a child frame is edited as the page's own.
    if (routed == page::frames::Routed::EditField) {
      b.form_field_key(key, m);
      b.needs_redraw = true;
      return;
    }
    if (routed == page::frames::Routed::Done) {
      b.pump_page_requests(b.active_tab);
      b.caret_on = true;
      b.caret_reset_at = Clock::now();
      b.needs_redraw = true;
      return;
    }
  }
  bool prevented = page::key_to_page(b, key, m);
  // A handler may have closed the tab or replaced its page.
  if (b.active() != tab || tab->page != kept) return;
  if (prevented) {
    b.drop_next_text = true;
    return;
  }
  if (key.tag == Key::Tab && !m.command() && !m.alt) return b.focus_step(!m.shift);
  if (p.focus && !m.alt && b.list_box_key(key, m)) return;
  if (p.focus && !m.command() && !m.alt && b.step_control_key(key)) return;
  if (p.focus && page::takes_text(p, *p.focus)) {
    b.form_field_key(key, m);
    return;
  }
  if (p.focus && b.focused_control_key(key)) return;
  page_default(b, key, m);
}

}  // namespace

void Browser::zoom_step(float direction) {
  Tab* tab = active();
  if (!tab) return;
  float level = direction > 1.0f ? 5.0f : 0.25f;
  if (direction > 1.0f) {
    for (float l : kZoomLevels) {
      if (l > tab->zoom + 0.001f) {
        level = l;
        break;
      }
    }
  } else {
    for (float l : kZoomLevels) {
      if (l < tab->zoom - 0.001f) level = l;
    }
  }
  set_zoom(level);
}

void Browser::open_find_bar() {
  find_bar_open = true;
  find_field_focused = true;
  address_bar_editing = false;
  find_field.select_all();
  find_last.reset();
  // A query kept from before is searched again on the page shown now.
  find::search_page(*this);
  needs_redraw = true;
}

void Browser::key_up(Key key, Modifiers m) {
  auto held = std::find_if(page_keys_held.begin(), page_keys_held.end(), [&key](const auto& k) { return k.first == key; });
  if (held == page_keys_held.end()) return;
  std::shared_ptr<page::Page> pressed_on = held->second.lock();
  page_keys_held.erase(held);
  if (print_dialog || context_menu || address_bar_editing || find_field_focused || group_rename || tab_search) return;
  Tab* tab = active();
  if (!tab || !tab->page || tab->page != pressed_on) return;
  page::key_to_page(*this, key, m, page::frames::UiEventKind::KeyUp);
}

void Browser::key_down(Key key, Modifiers m) {
  drop_next_text = false;
  if (print_dialog) return print::dialog_key(*this, key.tag, m.shift, m.command(), key.payload);
  if (m.command() && !m.shift && key.is('p')) return print::open_preview(*this, active_tab);
  if (context_menu) return menu_key(*this, key);
  if (key.tag == Key::Escape && page_fullscreen) return leave_page_fullscreen(*this);
  if (key.tag == Key::Escape) {
    if (auto shown = features::shown_prompt(*this)) return features::answer_prompt(*this, *shown, features::PromptChoice::Dismiss);
  }
  if (is_f(key, 11)) {
    if (page_fullscreen) return leave_page_fullscreen(*this);
    return toggle_window_fullscreen(*this);
  }
  if (m.command() && m.shift && (key.is('c') || key.is('C'))) {
    elements_panel.picking = !elements_panel.picking;
    if (elements_panel.picking) {
      dev_panel_open = true;
      dev_panel_tab = 0;
      ElementsPanel::attach_to_active_tab(*this);
    }
    elements_panel.hovered.reset();
    needs_redraw = true;
    return;
  }
  if (key.tag == Key::Escape && elements_panel.picking) {
    elements_panel.picking = false;
    elements_panel.hovered.reset();
    needs_redraw = true;
    return;
  }
  if (first_shortcuts(*this, key, m)) return;
  if (find_field_focused && find_field_key(*this, key, m)) return;
  if (group_rename) return rename_field_key(*this, key, m);
  if (tab_search) return tab_search_key(*this, key, m);
  if (key.tag == Key::Escape && shields_panel_open) {
    shields_panel_open = false;
    needs_redraw = true;
    return;
  }
  if (!m.command() && !m.alt && !address_bar_editing &&
      ElementsPanel::tree_key(*this, key.tag == Key::Up, key.tag == Key::Down, key.tag == Key::Left,
                              key.tag == Key::Right))
    return;
  if (second_shortcuts(*this, key, m)) return;
  if (address_bar_editing) {
    address_bar_key(key, m);
    return;
  }
  page_key(*this, key, m);
}

}  // namespace browser
