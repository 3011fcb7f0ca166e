// The navigation guard and the requests a tab's page queues for the
// browser: navigations, form submissions, new windows, scrolling, history
// steps and URL changes within the page.
#include "browser/page_input.h"
#include "page/page.h"

namespace nav {

bool target_allowed(const browser::Browser& b, size_t tab, const net::Url& url) {
  std::optional<std::string> from;
  if (tab < b.tabs.size() && b.tabs[tab].page) from = b.tabs[tab].page->url.scheme;
  const std::string& s = url.scheme;
  if (s == "http" || s == "https") return true;
  if (s == "about" && url.path == "blank") return true;
  if (s == "file") return !from || *from == "about" || *from == "file";
  if (s == "data" || s == "about" || s == "view-source") return !from || *from == "about";
  return false;
}

void blocked_navigation_notice(browser::Browser& b, size_t tab, const net::Url& url) {
  std::string shown(ui::char_prefix(url.serialize(), 120));
  if (tab < b.tabs.size()) {
    b.tabs[tab].console.push_back({"Blocked: this page tried to open " + shown +
                                       ". Web pages can't open browser pages or local files.",
                                   1});
  }
  b.status_text = "Blocked a page from opening a browser page or local file";
  b.needs_redraw = true;
}

}  // namespace nav

namespace browser {
namespace {

void go(Browser& b, size_t index, net::Url url, std::optional<std::string> body) {
  if (!nav::target_allowed(b, index, url)) return nav::blocked_navigation_notice(b, index, url);
  b.navigate(index, std::move(url), std::move(body), NavMode::NewEntry);
}

}  // namespace

void Browser::pump_page_requests(size_t index) {
  if (index >= tabs.size() || !tabs[index].page) return;
  std::vector<render::HostRequest> queued = std::exchange(*tabs[index].page->requests->borrow_mut(), {});
  for (render::HostRequest& r : queued) {
    // A request may replace the page: stop once it is gone.
    if (index >= tabs.size() || !tabs[index].page) return;
    Tab& tab = tabs[index];
    if (auto* n = std::get_if<render::HostRequest::Navigate>(&r.value)) {
      go(*this, index, std::move(n->target), std::nullopt);
    } else if (auto* f = std::get_if<render::HostRequest::Submit>(&r.value)) {
      std::optional<std::string> body;
      if (f->is_post) body = f->body ? std::string(f->body->begin(), f->body->end()) : std::string();
      go(*this, index, std::move(f->action), std::move(body));
    } else if (auto* w = std::get_if<render::HostRequest::OpenWindow>(&r.value)) {
      if (!nav::target_allowed(*this, index, w->target)) {
        nav::blocked_navigation_notice(*this, index, w->target);
      } else {
        open_tab(std::move(w->target), true, active() && active()->is_private);
      }
    } else if (auto* s = std::get_if<render::HostRequest::ScrollTo>(&r.value)) {
      tab.page->scroll_x = std::max(0.0f, s->x);
      tab.page->scroll_y = std::max(0.0f, s->y);
      needs_redraw = true;
    } else if (auto* u = std::get_if<render::HostRequest::UrlChanged>(&r.value)) {
      // The page moved to an entry of its own (a fragment or a URL its
      // scripts pushed): the tab shows and keeps the new URL, and relative
      // links resolve against it unless a base element sets their base.
      if (tab.page->base_url == tab.page->url) tab.page->base_url = u->url;
      tab.page->url = u->url;
      if (tab.history_index < tab.history.size()) tab.history[tab.history_index].url = u->url;
      if (&tab == active()) sync_address_bar();
      needs_redraw = true;
    } else if (auto* h = std::get_if<render::HostRequest::HistoryGo>(&r.value)) {
      int64_t target = int64_t(tab.history_index) + h->delta;
      if (h->delta != 0 && target >= 0 && uint64_t(target) < tab.history.size()) {
        navigate(index, tab.history[size_t(target)].url, std::nullopt, NavMode::History, uint64_t(target));
      }
    }
  }
}

}  // namespace browser
