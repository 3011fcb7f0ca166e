// Windows of other tabs for page scripts. A popup's messages reach only the
// tab its handle names and only when that tab's document has the origin the
// sender asked for; nothing of the recipient's URL goes back to the sender.
#include "browser/popups.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "browser/features.h"
#include "browser/page_input.h"
#include "js/engine.h"
#include "js/frames.h"
#include "page/page.h"
#include "pool/pool.h"

namespace popups {
namespace {

using browser::Browser;
using browser::Tab;
using V = page::WindowAction::Verb;

// Bounds how many passes one deliver call makes over the queue. Two windows that answer each
// other's messages would otherwise hold the caller forever; what is left after the eighth pass
// stays in window_work for the next call.
constexpr int kRounds = 8;

// Links between tabs are kept as ids and turned into positions only when used, because a position
// in b.tabs shifts as tabs close. Id 0 stands for no tab, which is what DropOpener stores.
std::optional<size_t> index_of(const Browser& b, uint64_t id) {
  if (id == 0) return std::nullopt;
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (b.tabs[i].id == id) return i;
  }
  return std::nullopt;
}

// The tab of the window that handle names for the sender's document.
std::optional<size_t> target_of(const Browser& b, size_t from, const std::shared_ptr<page::DocumentWindows>& doc,
                                uint32_t handle) {
  const Tab& sender = b.tabs[from];
  if (handle == page::kOpenerHandle) {
    if (!sender.opener->present || sender.opener->closed) return std::nullopt;
    return index_of(b, sender.opener_tab);
  }
  // A handle means something only together with the document that opened the window, so both must
  // match. The doc passed in is never null, so a tab whose opening document is gone, and whose
  // lock() gives null, cannot match.
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (b.tabs[i].opened_handle == handle && b.tabs[i].opened_by.lock() == doc) return i;
  }
  return std::nullopt;
}

void warn(Tab& tab, std::string text) { tab.console.push_back({std::move(text), 1}); }

// Scripts close only the tabs a script opened, or ones that never went
// past their first page.
void close_by_script(Browser& b, size_t from, size_t to) {
  Tab& target = b.tabs[to];
  if (target.opener->script_opened || target.history.size() <= 1) {
    // The reference into b.tabs must not be used after this call, hence the immediate return.
    b.close_tab(to);
    return;
  }
  warn(b.tabs[from], "Scripts may close only the windows that were opened by them.");
}

void post(Browser& b, size_t from, size_t to, page::WindowAction& a) {
  Tab& target = b.tabs[to];
  // A copy of the shared pointer keeps the page alive while its scripts run below, even if the tab
  // lets go of it meanwhile.
  std::shared_ptr<page::Page> page = target.page;
  if (!page || !page->engine || !a.data) return;
  const Tab& sender = b.tabs[from];
  // The source is the window the recipient's scripts know the sender by.
  int32_t source = -1;
  // A message sent to the opener arrives with the handle under which the opener knows this popup:
  // if it opened the popup as handle 3, source is 3. If the opener's tab has since loaded another
  // document, the link no longer matches and source stays -1. In the other direction the sender is
  // the recipient's opener.
  if (a.handle == page::kOpenerHandle) {
    if (sender.opened_by.lock() == page->windows) source = int32_t(sender.opened_handle);
  } else if (target.opener->present && target.opener_tab == sender.id) {
    source = int32_t(page::kOpenerHandle);
  }
  if (!page->engine->window_message(std::move(*a.data), a.origin, a.target_origin, source)) {
    warn(b.tabs[from], "Failed to execute 'postMessage' on 'DOMWindow': The target origin provided ('" +
                           a.target_origin.value_or("*") + "') does not match the recipient window's origin ('" +
                           js::frames::script_origin(page->engine->realm().origin) + "').");
    return;
  }
  // The message handler may have changed the page, set timers or asked something of the browser,
  // so those results are picked up right after it ran.
  page->sync_script_effects();
  page->note_script_due(page->engine->next_timer_due());
  features::handle_page_requests(b, to);
  b.needs_redraw = true;
}

// Work waits in the queue between collect and this call, so the sending tab may have closed or
// moved to another document by now; such work is dropped without a word.
void carry_out(Browser& b, browser::WindowWork& w) {
  std::optional<size_t> from = index_of(b, w.from_tab);
  std::shared_ptr<page::DocumentWindows> doc = w.from.lock();
  // The asking document must still be its tab's page.
  if (!from || !doc || !b.tabs[*from].page || b.tabs[*from].page->windows != doc) return;
  page::WindowAction& a = w.action;
  // The next two verbs concern the sending tab itself and carry no target, so they are settled
  // before a handle is looked up.
  if (a.verb == V::CloseSelf) return close_by_script(b, *from, *from);
  if (a.verb == V::DropOpener) {
    // Only the popup's way to its opener is cut. opened_by and opened_handle stay, so the opener
    // can still reach the popup.
    b.tabs[*from].opener->present = false;
    b.tabs[*from].opener_tab = 0;
    return;
  }
  std::optional<size_t> to = target_of(b, *from, doc, a.handle);
  if (!to) return;
  switch (a.verb) {
    case V::Post: post(b, *from, *to, a); break;
    case V::Close: close_by_script(b, *from, *to); break;
    case V::Focus: b.activate_tab(*to); break;
    case V::Navigate:
      // The sender's page decides what is allowed, not the page in the target tab: an https page
      // cannot send its popup to a file: address.
      if (!nav::target_allowed(b, *from, a.url)) return nav::blocked_navigation_notice(b, *from, a.url);
      b.navigate(*to, std::move(a.url), std::nullopt, a.replace ? browser::NavMode::Reload : browser::NavMode::NewEntry,
                 0, net::ReferrerPolicy::Empty, b.tabs[*from].page_url());
      break;
    case V::CloseSelf: case V::DropOpener: break;
  }
}

}  // namespace

void open(Browser& b, size_t opener, render::HostRequest::OpenWindow& request) {
  if (!nav::target_allowed(b, opener, request.target)) {
    return nav::blocked_navigation_notice(b, opener, request.target);
  }
  // Both are read before open_tab, which adds to b.tabs and may move its elements, leaving the
  // opener's index or references unreliable.
  const uint64_t opener_id = b.tabs[opener].id;
  std::shared_ptr<page::DocumentWindows> doc = b.tabs[opener].page ? b.tabs[opener].page->windows : nullptr;
  size_t at = b.open_tab(std::move(request.target), true, b.tabs[opener].is_private, std::move(request.sandbox));
  Tab& tab = b.tabs[at];
  tab.opener->script_opened = true;
  tab.opener->name = std::move(request.name);
  // kOpenerHandle in the request means it carries no handle of its own. Such a tab still counts as
  // script-opened but gets no link either way.
  if (request.handle != page::kOpenerHandle && doc) {
    tab.opener->present = true;
    tab.opener_tab = opener_id;
    tab.opened_by = doc;
    tab.opened_handle = request.handle;
  }
}

void tab_closing(Browser& b, const Tab& tab) {
  for (Tab& other : b.tabs) {
    // The link is marked closed instead of being removed, so present still tells that there was an
    // opener.
    if (other.opener_tab == tab.id && other.opener->present) other.opener->closed = true;
  }
  if (auto doc = tab.opened_by.lock(); doc && tab.opened_handle != page::kOpenerHandle) {
    doc->closed.insert(tab.opened_handle);
  }
}

void collect(Browser& b, size_t index, page::Page& page) {
  if (!page.windows || page.windows->outbox.empty()) return;
  // The outbox is emptied first and each action is stored with the tab's id and its document, the
  // two things carry_out checks again later.
  for (page::WindowAction& a : std::exchange(page.windows->outbox, {})) {
    b.window_work.push_back({b.tabs[index].id, page.windows, std::move(a)});
  }
  pool::wake(b.waker);
}

bool deliver(Browser& b) {
  bool any = false;
  for (int round = 0; round < kRounds && !b.window_work.empty(); ++round) {
    // The queue is taken whole before the loop, so work added while carrying out an item lands in
    // the emptied queue and waits for the next round instead of disturbing this iteration.
    for (browser::WindowWork& w : std::exchange(b.window_work, {})) {
      carry_out(b, w);
      any = true;
    }
  }
  if (any) b.needs_redraw = true;
  return any;
}

}  // namespace popups
