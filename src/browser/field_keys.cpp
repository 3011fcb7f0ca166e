// Keys in the browser's text fields: the find field, the group rename field,
// the tab-search query, the address bar and the page form control being edited.
#include "browser/fields.h"

#include "browser/find.h"
#include "browser/input.h"
#include "browser/nav.h"
#include "browser/tabsearch.h"
#include "history/history.h"
#include "page/forms.h"
#include "page/frames/input.h"
#include "page/page.h"

namespace browser {
namespace {

using platform::Key;
using platform::Modifiers;

std::string trimmed(std::optional<std::string> text) {
  return std::string(history::trim_unicode_space(text.value_or("")));
}

}  // namespace

bool edit_field(TextField& field, Key key, Modifiers mods) {
  bool extend = mods.shift;
  switch (key.tag) {
    case Key::Backspace: field.backspace(mods.command()); return true;
    case Key::Delete: field.delete_forward(); return true;
    case Key::Left: field.move_left(extend); return true;
    case Key::Right: field.move_right(extend); return true;
    case Key::Home: field.move_home(extend); return true;
    case Key::End: field.move_end(extend); return true;
    default: break;
  }
  if (mods.command() && key.is('a')) {
    field.select_all();
    return true;
  }
  return false;
}

bool find_field_key(Browser& b, Key key, Modifiers mods) {
  if (key.tag == Key::Escape) {
    find::close(b);
    b.find_field_focused = false;
    return true;
  }
  if (key.tag == Key::Enter || key.tag == Key::F1 + 2) {
    find::step(b, !mods.shift);
    return true;
  }
  if (mods.command() && key.is('v')) {
    if (b.window) b.find_field.insert(trimmed(b.clipboard_text()));
    find::search_page(b);
    b.needs_redraw = true;
    return true;
  }
  if (!edit_field(b.find_field, key, mods)) return false;
  find::search_page(b);
  b.needs_redraw = true;
  return true;
}

void rename_field_key(Browser& b, Key key, Modifiers mods) {
  GroupRename& rename = *b.group_rename;
  b.needs_redraw = true;
  if (key.tag == Key::Escape) {
    b.group_rename.reset();
  } else if (key.tag == Key::Enter) {
    std::string name(history::trim_unicode_space(rename.field.text));
    uint64_t id = rename.group;
    b.group_rename.reset();
    for (TabGroup& g : b.groups) {
      if (g.id == id) g.name = name;
    }
  } else {
    edit_field(rename.field, key, mods);
  }
}

void tab_search_key(Browser& b, Key key, Modifiers mods) {
  TabSearchState& search = *b.tab_search;
  size_t n = TabSearch::results(b).size();
  b.needs_redraw = true;
  switch (key.tag) {
    case Key::Escape: b.tab_search.reset(); return;
    case Key::Enter: TabSearch::choose(b, search.selected); return;
    case Key::Up:
      if (n) search.selected = (search.selected + n - 1) % n;
      return;
    case Key::Down:
      if (n) search.selected = (search.selected + 1) % n;
      return;
    default: break;
  }
  if (edit_field(search.query, key, mods) && key.tag == Key::Backspace) search.selected = 0;
}

bool Browser::address_bar_key(Key key, Modifiers mods) {
  bool listed = !suggestions.empty();
  if (listed && key.tag == Key::Escape) {
    suggestions.clear();
    suggestion_selected.reset();
  } else if (listed && key.tag == Key::Enter && suggestion_selected) {
    input::accept_suggestion(*this, *suggestion_selected);
  } else if (listed && (key.tag == Key::Up || key.tag == Key::Down)) {
    size_t n = suggestions.size();
    if (!suggestion_selected) {
      suggestion_selected = key.tag == Key::Up ? n - 1 : 0;
    } else {
      suggestion_selected = key.tag == Key::Up ? (*suggestion_selected + n - 1) % n : (*suggestion_selected + 1) % n;
    }
  } else if (key.tag == Key::Escape) {
    address_bar_editing = false;
    sync_address_bar();
  } else if (key.tag == Key::Enter) {
    if (auto url = nav::text_to_url(address_bar.text, search_engine)) {
      address_bar_editing = false;
      bool is_private = active() && active()->is_private;
      if (mods.alt) {
        open_tab(std::move(*url), true, is_private);
      } else {
        navigate(active_tab, std::move(*url), std::nullopt, NavMode::NewEntry);
      }
    }
    suggestions.clear();
    suggestion_selected.reset();
  } else if (key.tag == Key::Backspace || key.tag == Key::Delete) {
    edit_field(address_bar, key, mods);
    input::update_suggestions(*this);
  } else if ((mods.ctrl || mods.meta) && key.tag == Key::Char &&
             (key.is('c') || key.is('x') || key.is('v'))) {
    if (key.is('v')) {
      if (window) {
        if (auto text = clipboard_text()) address_bar.insert(trimmed(text));
      }
    } else {
      if (window) set_clipboard_text(address_bar.selected_text().value_or(address_bar.text));
      if (key.is('x') && !address_bar.delete_selection()) address_bar.clear();
    }
    if (!key.is('c')) input::update_suggestions(*this);
  } else if (!edit_field(address_bar, key, mods)) {
    return false;
  }
  needs_redraw = true;
  return true;
}

page::Page* Browser::edited_page(page::FrameHandle& frame) {
  frame.reset();
  Tab* tab = active();
  if (!tab || !tab->page) return nullptr;
  if (auto inner = page::frames::innermost_focused_frame(*tab->page)) {
    frame = inner->frame;
    return inner->page;
  }
  return tab->page.get();
}

void Browser::commit_form_field(std::string_view input_type, std::optional<std::string> data) {
  Tab* tab = active();
  if (!tab) return;
  tab->form_edited = true;
  page::FrameHandle frame;
  page::Page* p = edited_page(frame);
  if (p && p->focus) {
    // The page's "input" handlers read the caret where the edit left it.
    store_page_selection();
    page::frames::TextEdit edit{std::string(input_type), std::move(data)};
    page::frames::set_control_value(*p, *p->focus, page_field.text, edit);
  }
  pump_page_requests(active_tab);
  sync_page_field();
  caret_on = true;
  caret_reset_at = Clock::now();
  needs_redraw = true;
}

void Browser::sync_page_field() {
  page::FrameHandle frame;
  page::Page* edited = edited_page(frame);
  if (!edited || !edited->focus) return;
  page::Page& p = *edited;
  std::string shown = page::control_value(p, *p.focus);
  if (shown != page_field.text) page_field.set_text(shown);
  const dom::ElementData* e = p.document->borrow()->element(*p.focus);
  page_field.multiline = e && e->name == "textarea";
  // Without a stored selection the caret is at the end of the value.
  const js::TextSelections& selections = p.form_state.selections();
  auto at = selections.find(*p.focus);
  size_t length = char_count(page_field.text);
  if (at == selections.end()) {
    page_field.cursor = length;
    page_field.anchor.reset();
    return;
  }
  size_t start = chars_before_unit(page_field.text, at->second.start);
  size_t end = chars_before_unit(page_field.text, at->second.end);
  bool backward = at->second.direction == js::TextSelection::Backward;
  page_field.cursor = backward ? start : end;
  if (start == end) {
    page_field.anchor.reset();
  } else {
    page_field.anchor = backward ? end : start;
  }
}

void Browser::store_page_selection() {
  page::FrameHandle frame;
  page::Page* edited = edited_page(frame);
  if (!edited || !edited->focus) return;
  size_t cursor = utf16_units(page_field.text, page_field.cursor);
  size_t anchor = page_field.anchor ? utf16_units(page_field.text, *page_field.anchor) : cursor;
  js::TextSelection selection{uint32_t(std::min(anchor, cursor)), uint32_t(std::max(anchor, cursor)),
                              anchor == cursor  ? js::TextSelection::None
                              : anchor < cursor ? js::TextSelection::Forward
                                                : js::TextSelection::Backward};
  page::Page& p = *edited;
  dom::NodeId control = *p.focus;
  js::TextSelections& selections = p.form_state.selections();
  auto at = selections.find(control);
  if (at != selections.end() && at->second == selection) return;
  selections[control] = selection;
  if (page::frames::has_script_realm(p)) {
    page::frames::dispatch_input_event(p, control,
                                       page::frames::UiEvent{.kind = page::frames::UiEventKind::SelectionChange});
  }
}

namespace {

// The kind of edit a key makes to a text field, as "beforeinput" names it;
// empty for a key that only moves the caret or the selection.
std::string edit_kind(Key key, Modifiers mods) {
  switch (key.tag) {
    case Key::Backspace: return mods.command() ? "deleteWordBackward" : "deleteContentBackward";
    case Key::Delete: return "deleteContentForward";
    default: return {};
  }
}

}  // namespace

// The key's default action in the page's text field; the page has already
// heard its "keydown" and not cancelled it.
bool Browser::form_field_key(Key key, Modifiers mods) {
  Tab* tab = active();
  page::FrameHandle frame;
  page::Page* edited = edited_page(frame);
  if (!tab || !edited || !edited->focus) return false;
  std::shared_ptr<page::Page> top = tab->page;
  page::Page& p = *edited;
  dom::NodeId control = *p.focus;
  // Whether the field is still the one edited: a handler may have closed
  // the tab, replaced its page, removed the frame or moved the focus.
  auto still_editing = [&] {
    page::FrameHandle now;
    return active() == tab && tab->page == top && edited_page(now) == &p && now == frame && p.focus == control;
  };
  // Asks the page before an edit; false when a handler cancelled it or took the field away.
  auto allowed = [&](const char* kind, std::optional<std::string> data) {
    if (page::frames::edit_cancelled(p, control, {kind, std::move(data)})) return false;
    return still_editing();
  };
  sync_page_field();
  if (key.tag == Key::Escape) {
    // Every edit reached the page as it was made.
    p.focus.reset();
    needs_redraw = true;
    return true;
  }
  if (key.tag == Key::Enter) {
    const dom::ElementData* e = p.document->borrow()->element(control);
    if (e && e->name == "textarea") {
      if (!allowed("insertLineBreak", std::nullopt)) return true;
      page_field.insert("\n");
      commit_form_field("insertLineBreak");
    } else {
      // An Enter in a frame's field submits before it reaches here.
      if (frame) return true;
      page::frames::commit_field(p, control);
      pump_page_requests(active_tab);
      if (!still_editing()) return true;
      submit_form(active_tab, p, control);
    }
    return true;
  }
  if (mods.command() && (key.is('c') || key.is('x'))) {
    // A password never leaves its field: neither copy nor cut takes it, nor
    // does the page hear of them.
    auto facts = page::control_facts(*p.document->borrow(), control);
    if (facts && facts->name == "input" && facts->type == "password") return true;
    // The page hears "copy" or "cut" first; cancelling it keeps the field
    // as it is and the clipboard gets the text its handlers set, if any.
    auto outcome = page::frames::clipboard_event(
        p, control, key.is('c') ? page::frames::UiEventKind::Copy : page::frames::UiEventKind::Cut);
    pump_page_requests(active_tab);
    if (!still_editing()) return true;
    if (outcome.cancelled) {
      if (outcome.text && window) set_clipboard_text(*outcome.text);
      return true;
    }
    sync_page_field();
    auto selected = page_field.selected_text();
    if (!selected) return true;
    if (window) set_clipboard_text(*selected);
    if (key.is('c') || !allowed("deleteByCut", std::nullopt)) return true;
    page_field.delete_selection();
    commit_form_field("deleteByCut");
    return true;
  }
  if (mods.command() && key.is('v')) {
    // The page reads the pasted text in its "paste" handlers, and only there.
    auto text = window ? clipboard_text() : std::nullopt;
    auto outcome = page::frames::clipboard_event(p, control, page::frames::UiEventKind::Paste, text);
    pump_page_requests(active_tab);
    if (outcome.cancelled || !still_editing()) return true;
    sync_page_field();
    if (!text || text->empty() || !allowed("insertFromPaste", *text)) return true;
    page_field.insert(*text);
    commit_form_field("insertFromPaste", *text);
    return true;
  }
  std::string kind = edit_kind(key, mods);
  if (!kind.empty() && !allowed(kind.c_str(), std::nullopt)) return true;
  std::string before = page_field.text;
  std::optional<std::string> selected_before = page_field.selected_text();
  size_t cursor_before = page_field.cursor;
  if (!edit_field(page_field, key, mods)) return false;
  if (page_field.text != before) {
    commit_form_field(kind.empty() ? "insertText" : kind);
    return true;
  }
  // The caret or the selection moved; a selection the user made or changed
  // tells the page "select".
  store_page_selection();
  caret_on = true;
  caret_reset_at = Clock::now();
  needs_redraw = true;
  std::optional<std::string> selected = page_field.selected_text();
  if (selected && (selected != selected_before || page_field.cursor != cursor_before) &&
      page::frames::has_script_realm(p)) {
    page::frames::dispatch_input_event(p, control, page::frames::UiEvent{.kind = page::frames::UiEventKind::Select});
    pump_page_requests(active_tab);
  }
  return true;
}

}  // namespace browser
