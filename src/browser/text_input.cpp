// Browser::text_input: typed text for the field or page element that has focus.
#include <utility>

#include "base/utf.h"
#include "browser/find.h"
#include "browser/input.h"
#include "browser/nav.h"
#include "browser/page_input.h"
#include "page/frames/input.h"
#include "page/page.h"
#include "pool/pool.h"

namespace browser {
namespace {

constexpr size_t kGroupNameLimit = 40;

// Up to `room` characters of the text, control characters left out.
std::string printable_prefix(std::string_view text, size_t room) {
  std::string out;
  for (size_t pos = 0; pos < text.size() && room > 0;) {
    char32_t c = base::next_utf8(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    base::append_utf8(out, c);
    --room;
  }
  return out;
}

// Warms up a connection to the site being typed once the text looks like a host.
void typing_preconnect(Browser& b) {
  const std::string& text = b.address_bar.text;
  if (text.find(' ') != std::string::npos || text.find('.') == std::string::npos || !b.pool) return;
  if (auto url = nav::text_to_url(text, search_engine)) b.pool->submit_preconnect(b.net, std::move(*url));
}

}  // namespace

void Browser::text_input(std::string_view text) {
  if (print_dialog) return print::dialog_text(*this, text);
  if (group_rename) {
    size_t used = char_count(group_rename->field.text);
    if (used < kGroupNameLimit) group_rename->field.insert(printable_prefix(text, kGroupNameLimit - used));
    needs_redraw = true;
    return;
  }
  if (tab_search) {
    tab_search->query.insert(text);
    tab_search->selected = 0;
    needs_redraw = true;
    return;
  }
  if (find_field_focused) {
    find_field.insert(text);
    // The page is searched as the query is typed.
    find::search_page(*this);
    needs_redraw = true;
    return;
  }
  if (address_bar_editing) {
    address_bar.insert(text);
    input::update_suggestions(*this);
    needs_redraw = true;
    typing_preconnect(*this);
    return;
  }
  Tab* tab = active();
  if (!tab || !tab->page) return;
  // The page cancelled the key that typed this text.
  if (std::exchange(drop_next_text, false)) return;
  if (page::frames::route_text(*tab->page, text, true) == page::frames::Routed::Done) {
    pump_page_requests(active_tab);
    caret_on = true;
    caret_reset_at = Clock::now();
    needs_redraw = true;
    return;
  }
  if (type_into_select(text)) return;
  // The page's own focused field, or a child frame's (which the routing
  // left to this editing).
  page::FrameHandle frame;
  page::Page* edited = edited_page(frame);
  if (edited && edited->focus && page::takes_text(*edited, *edited->focus)) {
    page::Page& p = *edited;
    std::shared_ptr<page::Page> kept = tab->page;
    dom::NodeId control = *p.focus;
    if (page::frames::edit_cancelled(p, control, {"insertText", std::string(text)})) return;
    // A handler may have closed the tab, replaced its page, removed the
    // frame or moved the focus.
    page::FrameHandle now;
    if (active() != tab || tab->page != kept || edited_page(now) != &p || now != frame || p.focus != control) return;
    sync_page_field();
    page_field.insert(text);
    commit_form_field("insertText", std::string(text));
  }
}

}  // namespace browser
