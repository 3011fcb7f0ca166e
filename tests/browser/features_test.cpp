/*
 * Exercises the per-tab upkeep of a browser without a window: requests a page has queued, host
 * events, the discarding of idle tabs and late style sheets. Each test builds a profile and then a
 * browser, so the browser is destroyed first, and commits pages with visit. It then queues
 * requests or sets tab state by hand, makes the features call under test and reads the result back
 * from the tab, its history, its console or the browser.
 */
#include "browser/features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "browser/browser.h"
#include "profile_fixture.h"

namespace {

using fixture::make_browser;
using fixture::Profile;
using fixture::url;
using fixture::visit;
using R = render::HostRequest;

// Only queues the request; nothing acts on it until handle_page_requests runs. The tab must
// already have a page, and the queue's borrow ends with the statement, before the handler needs
// it.
void push(browser::Tab& tab, render::HostRequest request) {
  tab.page->requests->borrow_mut()->push_back(std::move(request));
}

TEST(PageRequests, HistoryStepsScrollingAndAlerts) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(std::nullopt, true, false);
  for (const char* a : {"http://127.0.0.1:9/1", "http://127.0.0.1:9/2", "http://127.0.0.1:9/3"}) visit(*b, i, a);
  push(b->tabs[i], R{R::HistoryGo{0}});
  features::handle_page_requests(*b, i);
  EXPECT_FALSE(b->tabs[i].busy);
  push(b->tabs[i], R{R::HistoryGo{-3}});
  features::handle_page_requests(*b, i);
  EXPECT_TRUE(b->tabs[i].busy);
  EXPECT_EQ(b->tabs[i].pending_url->serialize(), "http://127.0.0.1:9/2");
  // The current entry is index 2, so -3 would land at -1. The tab goes back a single step to index
  // 1 instead, neither ignoring the request nor jumping to the oldest entry.
  EXPECT_EQ(b->tabs[i].nav_target, 1u);

  size_t other = b->open_tab(std::nullopt, false, false);
  visit(*b, other, "http://127.0.0.1:9/a");
  visit(*b, other, "http://127.0.0.1:9/b");
  push(b->tabs[other], R{R::HistoryGo{-1}});
  // The refused history step must not stop the requests queued after it. The negative x ends as 0
  // while y keeps its 10.
  push(b->tabs[other], R{R::ScrollTo{-50, 10}});
  push(b->tabs[other], R{R::Alert{"one"}});
  push(b->tabs[other], R{R::Alert{"two"}});
  features::handle_page_requests(*b, other);
  const browser::Tab& t = b->tabs[other];
  EXPECT_FALSE(t.busy);  // a background tab does not step
  EXPECT_EQ(t.page->scroll_x, 0.0f);
  EXPECT_EQ(t.page->scroll_y, 10.0f);
  ASSERT_GE(t.console.size(), 2u);
  // Counted from the end, since the console may hold earlier lines; this also checks that alerts
  // keep their queue order.
  EXPECT_EQ(t.console[t.console.size() - 2].text, "alert: one");
  EXPECT_EQ(t.console.back().text, "alert: two");
  EXPECT_EQ(b->status_text, "Page says: two");
  push(b->tabs[other], R{R::ScrollTo{NAN, 5}});
  features::handle_page_requests(*b, other);
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(b->tabs[other].page->scroll_x));
}

TEST(PageRequests, UrlChangesRewriteTheCurrentEntry) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(std::nullopt, true, false);
  visit(*b, i, "http://127.0.0.1:9/a");
  // Without a stored body here, the check below that it is gone would prove nothing.
  ASSERT_TRUE(b->tabs[i].history.back().body);
  push(b->tabs[i], R{R::UrlChanged{url("http://127.0.0.1:9/b?x")}});
  features::handle_page_requests(*b, i);
  EXPECT_EQ(b->tabs[i].history.back().url.serialize(), "http://127.0.0.1:9/b?x");
  // The body belonged to /a, so it may not stay on an entry that now names /b?x.
  EXPECT_FALSE(b->tabs[i].history.back().body);
  EXPECT_EQ(b->tabs[i].page->url.serialize(), "http://127.0.0.1:9/b?x");
}

TEST(FeatureTick, EventsForGoneDocumentsAreDroppedAndIdleTicksHaveNoDeadline) {
  Profile p;
  auto b = make_browser();
  b->settings.memory_saver = settings::MemorySaver::Off;
  size_t i = b->open_tab(std::nullopt, true, false);
  visit(*b, i, "http://127.0.0.1:9/a");
  b->queue_host_event(b->tabs[i], "permission-change", 0, "");
  visit(*b, i, "http://127.0.0.1:9/b");  // the event's document is gone
  b->needs_redraw = false;
  EXPECT_FALSE(features::tick(*b));
  EXPECT_TRUE(b->pending_host_events.empty());
}

TEST(MemorySaver, DiscardsIdleBackgroundTabsOnly) {
  Profile p;
  auto b = make_browser();
  b->settings.memory_saver = settings::MemorySaver::Maximum;
  size_t idle = b->open_tab(std::nullopt, true, false);
  visit(*b, idle, "http://127.0.0.1:9/idle", "<title>Idle</title><p>x");
  b->tabs[idle].page->scroll_y = 40;
  size_t form = b->open_tab(std::nullopt, false, false);
  visit(*b, form, "http://127.0.0.1:9/form");
  b->tabs[form].form_edited = true;
  size_t fresh = b->open_tab(std::nullopt, false, false);
  visit(*b, fresh, "http://127.0.0.1:9/fresh");
  size_t active = b->open_tab(std::nullopt, true, false);
  visit(*b, active, "http://127.0.0.1:9/active");
  auto long_ago = browser::Clock::now() - std::chrono::minutes(6);
  // The fresh tab is left out and stays recent. The other three are equally old, so only the
  // edited form and being active can spare two of them.
  for (size_t k : {idle, form, active}) b->tabs[k].last_active = long_ago;
  // Backdated as well, so that a sweep is due in this call.
  b->memory_saver_swept = long_ago;
  auto next = features::memory_saver(*b);
  ASSERT_TRUE(next);
  EXPECT_GT(*next, std::chrono::seconds(29));
  EXPECT_FALSE(b->tabs[idle].page);
  EXPECT_EQ(b->tabs[idle].discarded_title, "Idle");
  // The page took its scroll position with it, so the history entry has to hold the 40.
  EXPECT_EQ(b->tabs[idle].history[b->tabs[idle].history_index].scroll_y, 40.0f);
  EXPECT_TRUE(b->tabs[form].page);
  EXPECT_TRUE(b->tabs[fresh].page);
  EXPECT_TRUE(b->tabs[active].page);
  // Activating it loads its entry again.
  b->activate_tab(idle);
  EXPECT_TRUE(b->tabs[idle].busy);
  b->settings.memory_saver = settings::MemorySaver::Off;
  EXPECT_FALSE(features::memory_saver(*b));
}

}  // namespace

namespace {

TEST(PageRequests, LateStyleSheetsAreFetchedUnlessShieldsBlockThem) {
  Profile p;
  auto b = make_browser();
  auto css = p.root / "late.css";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it.
  std::ofstream(css) << "p { color: rgb(1, 2, 3) }";
  size_t i = b->open_tab(std::nullopt, true, false);
  visit(*b, i, "file://" + (p.root / "page.html").string());
  {
    // The block ends this mutable borrow before handle_page_requests works on the same render
    // state.
    auto state = b->tabs[i].page->render->borrow_mut();
    state->pending_sheet_urls = {{url("https://doubleclick.net/ads.css"), "", std::nullopt},
                                 {url("file://" + css.string()), "", std::nullopt}};
  }
  features::handle_page_requests(*b, i);
  ASSERT_FALSE(b->tabs[i].net_log.empty());
  EXPECT_EQ(b->tabs[i].net_log.back().url, "https://doubleclick.net/ads.css");
  EXPECT_TRUE(std::holds_alternative<pool::NetBlocked>(b->tabs[i].net_log.back().outcome));
  // The blocked sheet leaves the list too, not just the one being fetched.
  EXPECT_TRUE(b->tabs[i].page->render->borrow()->pending_sheet_urls.empty());
  std::string key = "url:file://" + css.string();
  // The sheet arrives through the results queue and enters the cache when its outcome is applied
  // here. Other messages may come first, so the loop watches the cache, for at most 50 waits of
  // 100 ms, about 5 seconds.
  for (int n = 0; n < 50 && !b->tabs[i].page->render->borrow()->sheet_cache.contains(key); ++n) {
    if (auto m = b->results->recv_timeout(std::chrono::milliseconds(100))) b->apply_outcome(std::move(*m));
  }
  EXPECT_TRUE(b->tabs[i].page->render->borrow()->sheet_cache.contains(key));
  EXPECT_TRUE(b->tabs[i].page->render->borrow()->style_dirty);
}

}  // namespace
