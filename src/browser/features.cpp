// The page-feature service of the UI thread: host events go to the documents
// they were made for, page requests are carried out, background pages get
// their script ticks, and the memory saver frees idle tabs.
#include "browser/features.h"

#include <algorithm>
#include <cmath>

#include "browser/browser.h"
#include "browser/downloads.h"
#include "browser/page_features.h"
#include "browser/page_input.h"
#include "browser/popups.h"
#include "adblock/shields.h"
#include "js/engine.h"
#include "net/site.h"
#include "page/jobs.h"
#include "page/page.h"
#include "page/sandbox.h"

namespace features {
namespace {

using browser::Browser;
using browser::Clock;
using Duration = Clock::duration;

constexpr int kEventRounds = 4;
constexpr auto kMemoryCheckEvery = std::chrono::seconds(30);

void lower(std::optional<Duration>& deadline, Duration d) {
  d = std::max(d, Duration::zero());
  if (!deadline || d < *deadline) deadline = d;
}

std::optional<size_t> tab_for(const Browser& b, const browser::HostEvent& e) {
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (b.tabs[i].id == e.tab_id && b.tabs[i].nav_generation == e.generation) return i;
  }
  return std::nullopt;
}

// Hands out the queued host events; events for a closed or navigated tab are dropped.
void deliver_host_events(Browser& b) {
  for (int round = 0; round < kEventRounds && !b.pending_host_events.empty(); ++round) {
    std::vector<browser::HostEvent> events = std::exchange(b.pending_host_events, {});
    for (browser::HostEvent& e : events) {
      std::optional<size_t> index = tab_for(b, e);
      if (!index) continue;
      if (auto page = b.tabs[*index].page; page && page->engine) {
        page->engine->host_event(e.kind, e.integer, e.payload);
        page->sync_script_effects();
        page->note_script_due(page->engine->next_timer_due());
      }
      handle_page_requests(b, *index);
      b.needs_redraw = true;
    }
  }
}

float non_negative(float v) { return v < 0 ? 0.0f : v; }  // NaN stays NaN

void history_step(Browser& b, size_t index, int32_t delta) {
  if (index != b.active_tab || delta == 0) return;
  browser::Tab& tab = b.tabs[index];
  uint64_t target = tab.history_index;
  if (delta < 0 && tab.history_index > 0 && tab.history_index <= tab.history.size()) {
    target = tab.history_index - 1;
  } else if (delta > 0 && tab.history_index + 1 < tab.history.size()) {
    target = tab.history_index + 1;
  } else {
    return;
  }
  b.navigate(index, tab.history[size_t(target)].url, std::nullopt, browser::NavMode::History, target);
}

// The page moved to an entry of its own (a fragment or a URL its scripts
// pushed): the tab shows and keeps the new URL, and relative links resolve
// against it unless a base element sets their base.
void url_changed(Browser& b, size_t index, net::Url url) {
  browser::Tab& tab = b.tabs[index];
  // The same URL again (a script replacing the entry with itself) changes
  // nothing the chrome shows.
  bool same = tab.page && tab.page->url == url;
  if (tab.history_index < tab.history.size()) {
    tab.history[tab.history_index].url = url;
    tab.history[tab.history_index].body.reset();
  }
  if (tab.page) {
    if (tab.page->base_url == tab.page->url) tab.page->base_url = url;
    tab.page->url = std::move(url);
  }
  if (index == b.active_tab) b.sync_address_bar();
  (same ? b.pages_redraw : b.needs_redraw) = true;
}

// A form POST's body, sent as the type the form encoded it in.
page::FormBody form_body(const render::HostRequest::Submit& f) {
  page::FormBody body;
  if (f.body) body.bytes.assign(f.body->begin(), f.body->end());
  if (!f.enctype.empty()) body.type = f.enctype;
  return body;
}

// A replacing navigation (location.replace, reload) takes the place of the
// current history entry, as a reload does.
void navigate_from_page(Browser& b, size_t index, net::Url url, std::optional<page::FormBody> body, bool replace,
                        std::optional<net::Url> initiator, net::ReferrerPolicy policy = net::ReferrerPolicy::Empty) {
  if (!nav::target_allowed(b, index, url)) return nav::blocked_navigation_notice(b, index, url);
  if (!initiator) initiator = b.tabs[index].page_url();
  b.navigate(index, std::move(url), std::move(body), replace ? browser::NavMode::Reload : browser::NavMode::NewEntry, 0,
             policy, std::move(initiator));
}

// The sandbox the tab's page's own policy put it in.
page::SandboxFlags page_sandbox(const browser::Tab& tab) {
  if (!tab.page || !tab.page->page_state || tab.page->page_state->is_borrowed_mut()) return {};
  return tab.page->page_state->borrow()->sandbox;
}

// A sandboxed page submits forms, opens windows and shows dialogs only as
// its tokens allow; a refusal is told on the console as for a sandboxed
// frame.
bool sandbox_refuses(browser::Tab& tab, const render::HostRequest& r) {
  using R = render::HostRequest;
  const page::SandboxFlags sandbox = page_sandbox(tab);
  if (!sandbox.sandboxed) return false;
  if (auto* f = std::get_if<R::Submit>(&r.value); f && !sandbox.allow_forms) {
    tab.console.push_back({"Blocked form submission to '" + f->action.serialize() +
                               "' because the form's frame is sandboxed and the 'allow-forms' permission is not set.",
                           1});
    return true;
  }
  if (auto* w = std::get_if<R::OpenWindow>(&r.value); w && !sandbox.allow_popups) {
    tab.console.push_back({"Blocked opening '" + w->target.serialize() +
                               "' in a new window because the request was made in a sandboxed frame whose "
                               "'allow-popups' permission is not set.",
                           1});
    return true;
  }
  if (std::holds_alternative<R::Download>(r.value)) {
    if (auto refused = page::download_refusal(sandbox)) {
      tab.console.push_back({std::move(*refused), 1});
      return true;
    }
  }
  const bool alert = std::holds_alternative<R::Alert>(r.value);
  if (alert || std::holds_alternative<R::Print>(r.value)) {
    if (auto refused = page::modal_refusal(sandbox, alert ? "alert" : "print")) {
      tab.console.push_back({std::move(*refused), 1});
      return true;
    }
  }
  return false;
}

void carry_out(Browser& b, size_t index, render::HostRequest& r) {
  using R = render::HostRequest;
  browser::Tab& tab = b.tabs[index];
  if (sandbox_refuses(tab, r)) return;
  if (auto* n = std::get_if<R::Navigate>(&r.value)) {
    navigate_from_page(b, index, std::move(n->target), std::nullopt, n->replace, std::move(n->initiator), n->policy);
  } else if (auto* f = std::get_if<R::Submit>(&r.value)) {
    std::optional<page::FormBody> body;
    if (f->is_post) body = form_body(*f);
    navigate_from_page(b, index, std::move(f->action), std::move(body), false, std::move(f->initiator));
  } else if (auto* s = std::get_if<R::ScrollTo>(&r.value)) {
    if (!tab.page) return;
    // Not left of the page's range, which runs below 0 for a page whose
    // content runs leftward.
    float view = b.tab_viewport(index).width / (b.device_scale * tab.zoom);
    float least = tab.page->render->borrow()->horizontal_span(view).first;
    tab.page->scroll_x = s->x < least ? least : s->x;  // NaN stays NaN
    tab.page->scroll_y = non_negative(s->y);
    b.needs_redraw = true;
  } else if (auto* a = std::get_if<R::Alert>(&r.value)) {
    tab.console.push_back({"alert: " + a->message, 0});
    b.status_text = "Page says: " + a->message;
    b.needs_redraw = true;
  } else if (auto* h = std::get_if<R::HistoryGo>(&r.value)) {
    history_step(b, index, h->delta);
  } else if (auto* u = std::get_if<R::UrlChanged>(&r.value)) {
    url_changed(b, index, std::move(u->url));
  } else if (auto* w = std::get_if<R::OpenWindow>(&r.value)) {
    if (!w->sandbox) w->sandbox = page::popup_sandbox(page_sandbox(tab));
    popups::open(b, index, *w);
  } else if (auto* f = std::get_if<render::FeatureRequest>(&r.value)) {
    handle_request(b, index, *f);
  } else if (std::holds_alternative<R::Print>(r.value)) {
    print::open_preview(b, index);
  } else if (auto* d = std::get_if<R::Download>(&r.value)) {
    if (d->fetched) return downloads::start(b, std::move(*d->fetched));
    b.download_url(std::move(d->target), std::move(d->name), index);
  }
}

// Style sheets the page's scripts inserted: fetched in the background unless Shields blocks them.
void fetch_late_sheets(Browser& b, browser::Tab& tab, page::Page& page) {
  if (page.render->is_borrowed()) return;
  std::vector<render::LinkSheet> links = std::exchange(page.render->borrow_mut()->pending_sheet_urls, {});
  if (links.empty()) return;
  std::string site = net::registrable_domain(page.url.host);
  page::TabTarget target{b.results, b.waker, tab.id, tab.nav_generation, tab.client};
  const bool quirks = page.document->borrow()->quirks;
  for (render::LinkSheet& link : links) {
    const net::Url& url = link.url;
    bool http = url.scheme == "http" || url.scheme == "https";
    const auto& state = b.shields_for(tab);
    if (http && state && shields::blocks_url(*state, url, site)) {
      tab.net_log.push_back(pool::NetLogEntry::blocked(url.serialize(), "stylesheet"));
      continue;
    }
    b.pool->submit(page::stylesheet_job(target, state, std::move(link), page.url, site, page.referrer_policy, quirks,
                                        page.content_security, page.csp_later, page.opaque_origin()));
  }
}

// The web fonts the page's text or scripts need: each fetched once for all
// tabs; a page asking for one fetched already hears how that went.
void fetch_due_fonts(Browser& b, browser::Tab& tab, page::Page& page) {
  std::vector<page::FontRequest> fonts = page.take_due_fonts();
  if (fonts.empty()) return;
  page::TabTarget target{b.results, b.waker, tab.id, tab.nav_generation, tab.client};
  for (page::FontRequest& font : fonts) {
    if (b.requested.insert(font.request.request_key).second) {
      b.pool->submit(page::font_job(target, std::move(font)));
    } else if (auto done = b.font_outcomes.find(font.request.url.serialize()); done != b.font_outcomes.end()) {
      page.font_settled(done->first, done->second);
    }
  }
}

}  // namespace

void handle_page_requests(Browser& b, size_t index) {
  if (index >= b.tabs.size() || !b.tabs[index].page) return;
  std::shared_ptr<page::Page> page = b.tabs[index].page;
  browser::Tab& tab = b.tabs[index];
  if (!page->console.empty()) {
    for (page::ConsoleLine& line : page->console) tab.console.push_back(std::move(line));
    page->console.clear();
    if (b.dev_panel_open) b.needs_redraw = true;
  }
  if (!page->render->is_borrowed()) {
    auto state = page->render->borrow();
    // What the page's scripts changed in it shows in the page; what changes
    // the chrome (the title, the address) is seen by the frame painter.
    if (state->style_dirty || state->layout_dirty || state->repaint_needed) b.pages_redraw = true;
  }
  std::vector<render::HostRequest> queued = std::exchange(*page->requests->borrow_mut(), {});
  popups::collect(b, index, *page);
  fetch_late_sheets(b, tab, *page);
  fetch_due_fonts(b, tab, *page);
  for (render::HostRequest& r : queued) {
    // A request may close the tab or replace its page: look it up again each time.
    if (index >= b.tabs.size() || b.tabs[index].page != page) return;
    carry_out(b, index, r);
  }
}

void tick_active_page(Browser& b) {
  browser::Tab* tab = b.active();
  if (!tab || !tab->page) return;
  if (tab->page->has_pending_work() && tab->page->tick(*b.text)) b.pages_redraw = true;
  handle_page_requests(b, b.active_tab);
}

std::optional<Duration> tick(Browser& b) {
  std::optional<Duration> deadline;
  if (auto next = overlays_tick(b)) lower(deadline, *next);
  deliver_host_events(b);
  auto now = Clock::now();
  if (b.fullscreen_hint_until) {
    if (now >= *b.fullscreen_hint_until) {
      b.fullscreen_hint_until.reset();
      b.fullscreen_hint = false;
      b.needs_redraw = true;
    } else {
      lower(deadline, *b.fullscreen_hint_until - now);
    }
  }
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    std::shared_ptr<page::Page> page = b.tabs[i].page;
    if (!page) continue;
    if (auto due = page->run_scripts_tick(false)) lower(deadline, std::chrono::duration_cast<Duration>(*due));
    if (page->engine) handle_page_requests(b, i);
  }
  // What scripts asked of other tabs' windows, this pass's included.
  popups::deliver(b);
  if (!b.window_work.empty()) lower(deadline, Duration::zero());
  if (auto next = memory_saver(b)) lower(deadline, *next);
  return deadline;
}

void permissions_changed(Browser& b, std::string_view) {
  // Every scripted page reads its permission states again; a page of another
  // site finds nothing changed.
  for (const browser::Tab& tab : b.tabs) {
    if (tab.page && tab.page->engine) b.queue_host_event(tab, "permission-change", 0, {});
  }
}

}  // namespace features
