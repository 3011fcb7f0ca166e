// Browser::navigate: internal pages built in place, same-document fragment
// steps, and the navigation job for everything else.
#include "adblock/shields.h"
#include "browser/browser.h"
#include "browser/internal_pages.h"
#include "page/jobs.h"
#include "page/page.h"

namespace browser {
namespace {

// Copies the text into an immutable, reference-counted buffer labelled as UTF-8 HTML, so a
// generated page enters the navigation job as a body that is already there.
page::Preloaded inline_html(std::string html) {
  auto bytes = std::make_shared<const net::Bytes>(html.begin(), html.end());
  return page::Preloaded{std::move(bytes), "text/html", std::string("utf-8")};
}

// Works on copies because the fragments are removed before comparing. "p?q=1#a" and "p?q=1" match,
// while "p?q=2" does not, since the query still counts.
bool same_document(const net::Url& a, const net::Url& b) {
  net::Url x = a, y = b;
  x.fragment.reset();
  y.fragment.reset();
  return x.serialize() == y.serialize();
}

// The origin of the document at `initiator`: the tab's page's own when it
// is that page (opaque, "null", when sandboxed), else the URL's.
std::string page_origin(const Tab& tab, const net::Url& initiator) {
  std::optional<std::string> own = initiator.origin_string();
  if (own && tab.page && tab.page->page_state && tab.page->url == initiator &&
      !tab.page->page_state->is_borrowed_mut() && tab.page->page_state->borrow()->origin.text == "null") {
    return "null";
  }
  return own.value_or("null");
}

}  // namespace

void Browser::navigate(size_t index, net::Url url, std::optional<page::FormBody> form_body, NavMode mode,
                       uint64_t target, net::ReferrerPolicy link_policy, std::optional<net::Url> referrer) {
  std::optional<page::Preloaded> generated;
  // The actions of an internal page run even when the tab is gone.
  if (auto built = internal_pages::generate(*this, index, url)) {
    // The canonical address replaces the requested one before history or the address bar see it;
    // if it does not parse, the requested one stays.
    generated = inline_html(std::move(built->html));
    if (auto canonical = net::Url::parse(built->canonical)) url = std::move(*canonical);
  }
  // The generator was handed the whole browser, so the index is checked, and the tab reference
  // taken, only after it has run.
  if (index >= tabs.size()) return;
  Tab& tab = tabs[index];
  bool post = form_body.has_value();

  // Going from "p.html" to "p.html#a" stays in the loaded page and starts no job. A form post, a
  // reload, a history step or a URL without a fragment takes the full path below.
  if (!post && mode == NavMode::NewEntry && url.fragment && tab.page && same_document(*tab.page_url(), url)) {
    float scroll = tab.page->scroll_y;
    std::optional<page::Preloaded> body;
    if (tab.history_index < tab.history.size()) {
      tab.history[tab.history_index].scroll_y = scroll;
      body = tab.history[tab.history_index].body;
    }
    tab.page->find_fragment_target(*url.fragment);
    tab.page->url = url;
    // Drops the forward entries: at index 1 of 4, two remain and the new one lands at index 2. The
    // minimum keeps the resize from ever adding blank entries.
    if (!tab.history.empty()) tab.history.resize(std::min<size_t>(tab.history_index + 1, tab.history.size()));
    tab.history.push_back({url, std::move(body), scroll, {}});
    tab.history_index = tab.history.size() - 1;
    needs_redraw = true;
    sync_address_bar();
    return;
  }

  // Saved on the entry being left while its page still exists; commit reads both back on a history
  // step.
  if (tab.page && tab.history_index < tab.history.size()) {
    tab.history[tab.history_index].scroll_y = tab.page->scroll_y;
    tab.history[tab.history_index].form = page::save_form_state(*tab.page);
  }
  // Must precede the job target below, which carries this number: results of earlier jobs then no
  // longer match the tab in apply_outcome.
  ++tab.nav_generation;
  tab.busy = true;
  tab.nav_mode = mode;
  tab.nav_target = target;
  tab.pending_url = url;
  tab.nav_started_at = Clock::now();

  // A history step reuses the body stored with its entry, unless an internal page was just
  // generated afresh.
  if (!generated && mode == NavMode::History && target < tab.history.size()) generated = tab.history[target].body;
  std::optional<std::string> initiator_origin;
  // Taken from the full referrer before the next line narrows it to an http URL or nothing.
  // History steps send neither.
  if (referrer && mode != NavMode::History) initiator_origin = page_origin(tab, *referrer);
  referrer = mode == NavMode::History ? std::nullopt : http_url_or_none(std::move(referrer));

  page::TabTarget job_target{results, waker, tab.id, tab.nav_generation, tab.client};
  page::NavigationRequest request{std::move(url), std::move(form_body), std::move(referrer), post,
                                  std::move(generated)};
  request.referrer_policy =
      net::referrer_policy_or(link_policy, tab.page ? tab.page->referrer_policy : net::ReferrerPolicy::Empty);
  request.initiator_origin = std::move(initiator_origin);
  request.kept_policies = tab.sandbox;
  pool->submit_urgent(page::navigation_job(std::move(job_target), shields_for(tab), std::move(request)));

  if (index == active_tab) {
    address_bar_editing = false;
    sync_address_bar();
  }
  needs_redraw = true;
}

}  // namespace browser
