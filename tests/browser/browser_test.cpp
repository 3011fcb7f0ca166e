/*
 * Drives a whole browser object and checks tabs, navigation, history, shields and zoom through its
 * state and the files it leaves in the profile folder. The tests hand in page results themselves:
 * a navigation leaves the tab busy, loaded() builds a result from the tab's present state, and
 * apply_outcome commits it to the tab and the history. Profile files are read while the browser is
 * made, so a test writes them before make_browser. The Profile is declared first, and therefore
 * outlives the browser.
 */
#include "browser/browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "adblock/shields.h"
#include "base/file.h"
#include "browser/internal_pages.h"
#include "browser/permission_table.h"
#include "browser/shields_panel.h"
#include "js/engine.h"
#include "page/page.h"
#include "profile_fixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::loaded;
using fixture::make_browser;
using fixture::Profile;
using fixture::url;
using fixture::visit;

TEST(BrowserNew, FreshProfileStartsEmptyWithDefaults) {
  Profile p;
  auto b = make_browser();
  EXPECT_EQ(b->surface.width, 200u);
  EXPECT_EQ(b->surface.height, 100u);
  EXPECT_TRUE(b->tabs.empty());
  EXPECT_TRUE(b->settings.shields);
  EXPECT_TRUE(b->shields->enabled);
  EXPECT_TRUE(b->history.entries().empty());
  EXPECT_EQ(b->history.path, (p.dir() / "history.tsv").string());
  EXPECT_FALSE(b->passwords.loaded);
  ASSERT_EQ(b->passwords.token.size(), 32u);
  EXPECT_EQ(b->passwords.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second browser on the same profile has another token, so the token can't be something read
  // back from the folder.
  EXPECT_NE(b->passwords.token, make_browser()->passwords.token);
  EXPECT_TRUE(b->needs_redraw);
}

// A profile folder that cannot be made: the browser starts without one and
// keeps saying so on its status line.
TEST(BrowserNew, AProfileThatCannotBeMadeIsSaid) {
  Profile p;
  fixture::ScopedEnv env;
  std::ofstream(p.root / "file") << "x";
  // APPDATA names a regular file, so making a folder beneath it fails whatever rights the user
  // running the test has. It must be set before make_browser, which looks for the profile.
  env.set("APPDATA", (p.root / "file").string());
  auto b = make_browser();
  ASSERT_TRUE(b->lasting_notice);
  EXPECT_TRUE(b->lasting_notice->starts_with("Your profile can't be saved (cannot create ")) << *b->lasting_notice;
  // With no folder there is no file to name, so the path is empty.
  EXPECT_FALSE(b->history.path);
}

TEST(BrowserNew, DamagedProfileFilesSkipBadLines) {
  Profile p;
  // The broken lines stand between good ones: http3 must still be read after a name without a
  // value and a line that is no setting at all.
  p.write("settings.tsv", "shields\t0\npassword_never\ngarbage line\nhttp3\t1\n");
  // Of these four lines, the times "-5" and "" are refused and "+7" reads as 7, which leaves two
  // entries. The last line has no title field and gets an empty title.
  p.write("history.tsv", "100\thttps://a/\tA\n-5\thttps://bad/\n\thttps://empty/\n+7\thttps://b/\n");
  p.write("bookmarks.tsv", "\xff\xfe not utf-8\n");
  p.write("downloads.tsv",
          "5\tdone\t10\t/tmp/x\thttps://x/\nbad\tdone\t1\t/p\tu\n6\tweird\tx\t/p\tu\n"
          "7\tfailed:disk full\t3\t/y\thttps://y/\n");
  p.write("permissions.tsv", "https://a.example\tgeolocation\tallow\nbroken\n");
  p.write("cookies.txt", "# larkspan-cookies 2\n");
  auto b = make_browser();
  EXPECT_FALSE(b->settings.shields);
  EXPECT_FALSE(b->shields->enabled);
  EXPECT_TRUE(b->net->http3);
  EXPECT_TRUE(b->settings.password_never.empty());
  ASSERT_EQ(b->history.entries().size(), 2u);
  EXPECT_EQ(b->history.entries()[1].time, 7u);
  EXPECT_EQ(b->history.entries()[1].title, "");
  EXPECT_TRUE(b->bookmarks.entries.empty());
  // A line without a valid time is skipped; an unknown state is a failure
  // carrying that text, and a bad size reads as 0.
  ASSERT_EQ(b->downloads.entries.size(), 3u);
  // Ids count the entries that were kept, from 1: the line with the time "bad" uses none up, so
  // the "disk full" line, fourth in the file, gets 3.
  EXPECT_EQ(b->downloads.entries[0].id, 1u);
  EXPECT_EQ(b->downloads.entries[0].total, 10u);
  EXPECT_EQ(b->downloads.entries[1].status.kind, downloads::DownloadStatus::Kind::Failed);
  EXPECT_EQ(b->downloads.entries[1].status.error, "weird");
  EXPECT_EQ(b->downloads.entries[1].received, 0u);
  EXPECT_EQ(b->downloads.entries[2].id, 3u);
  EXPECT_EQ(b->downloads.entries[2].status.error, "disk full");
  EXPECT_EQ(browser::permission_table().borrow()->decisions.size(), 1u);
  EXPECT_TRUE(b->net->cookie_jar.cookies().empty());
}

TEST(BrowserNew, DownloadLinesRoundTripWithoutRunningOnes) {
  downloads::Downloads d;
  d.read_text("5\tdone\t10\t/tmp/x\thttps://x/\n7\tfailed:disk full\t3\t/y\thttps://y/\n");
  // A default entry counts as in progress, so the text written must equal the text read, with no
  // third line.
  d.entries.push_back({});  // in progress: never written
  EXPECT_EQ(d.to_text(), "5\tdone\t10\t/tmp/x\thttps://x/\n7\tfailed:disk full\t3\t/y\thttps://y/\n");
}

TEST(Tabs, ClosingPicksTheNeighbourAndKeepsClosedHistories) {
  Profile p;
  auto b = make_browser();
  // The second argument makes the new tab the active one and the third makes it private, so after
  // three calls the last tab, index 2, is active.
  for (int i = 0; i < 3; ++i) b->open_tab(url("about:blank"), true, false);
  ASSERT_EQ(b->tabs.size(), 3u);
  EXPECT_EQ(b->active_tab, 2u);
  uint64_t middle = b->tabs[1].id, right = b->tabs[2].id;
  b->activate_tab(1);
  // Gives each tab a page of its own, so the one closed has a history to keep.
  for (size_t i = 0; i < 3; ++i) visit(*b, i, "http://127.0.0.1:9/" + std::to_string(i));
  b->close_tab(1);
  // The tab on the right slides into index 1 and becomes active.
  EXPECT_EQ(b->tabs[b->active_tab].id, right);
  EXPECT_EQ(b->closed_tabs.size(), 1u);
  b->close_tab(1);  // the active last tab: the new last tab becomes active
  EXPECT_EQ(b->active_tab, 0u);
  b->close_tab(0);  // the only tab: a fresh new-tab page takes its place
  ASSERT_EQ(b->tabs.size(), 1u);
  EXPECT_EQ(b->tabs[0].pending_url->serialize(), "about:newtab");
  EXPECT_TRUE(b->address_bar_editing);
  // The replacement has an id of its own, not that of the tab closed first, so a late message for
  // that tab can't be taken for one to this tab.
  EXPECT_NE(b->tabs[0].id, middle);
}

// Ctrl+Shift+T brings a closed tab back as it was: at the entry it showed,
// scrolled where it was, with its back/forward list, at its place and in
// its group, made again when the tab was its last member.
TEST(Tabs, AClosedTabReopensAsItWas) {
  Profile p;
  auto b = make_browser();
  for (int i = 0; i < 3; ++i) b->open_tab(url("about:blank"), true, false);
  for (size_t i = 0; i < 3; ++i) visit(*b, i, "http://127.0.0.1:9/" + std::to_string(i));
  visit(*b, 1, "http://127.0.0.1:9/later");
  b->activate_tab(1);
  // Going back from /later to /1 leaves a forward entry, so reopening has to restore both the list
  // of two and the position 0 in it.
  b->go_back();
  b->apply_outcome(loaded(b->tabs[1], "http://127.0.0.1:9/1"));
  ASSERT_EQ(b->tabs[1].history_index, 0u);
  b->tabs[1].page->scroll_y = 40;
  // The group has id 7 and color 2, and the tab is its sole member. Closing the tab removes the
  // group too, so name, color and id must later come from what was kept with the closed tab.
  b->groups.push_back({"work", 7, 2, false});
  b->tabs[1].group = 7;
  uint64_t left = b->tabs[0].id, right = b->tabs[2].id;
  b->close_tab(1);
  EXPECT_TRUE(b->groups.empty());
  // Closing left index 1 active. Moving to 0 first means that active_tab can be 1 again below only
  // through the reopening.
  b->activate_tab(0);
  b->reopen_closed_tab(0);
  EXPECT_TRUE(b->closed_tabs.empty());
  ASSERT_EQ(b->tabs.size(), 3u);
  EXPECT_EQ(b->tabs[0].id, left);
  EXPECT_EQ(b->tabs[2].id, right);
  EXPECT_EQ(b->active_tab, 1u);
  // The reference holds while tabs are neither opened nor closed, which is so for the rest of this
  // test.
  browser::Tab& back = b->tabs[1];
  ASSERT_EQ(back.history.size(), 2u);
  EXPECT_EQ(back.history[1].url.serialize(), "http://127.0.0.1:9/later");
  // Reopening starts a load of the entry that was showing. The page and its scroll are there only
  // once the result has been applied, so they are checked after that.
  ASSERT_TRUE(back.pending_url);
  EXPECT_EQ(back.pending_url->serialize(), "http://127.0.0.1:9/1");
  b->apply_outcome(loaded(back, "http://127.0.0.1:9/1"));
  EXPECT_EQ(back.history_index, 0u);
  ASSERT_TRUE(back.page);
  EXPECT_EQ(back.page->scroll_y, 40);
  ASSERT_EQ(b->groups.size(), 1u);
  EXPECT_EQ(b->groups[0].name, "work");
  EXPECT_EQ(b->groups[0].color, 2);
  EXPECT_EQ(back.group, 7u);
}

TEST(Tabs, NewTabsGoAfterPinnedOnes) {
  Profile p;
  auto b = make_browser();
  for (int i = 0; i < 4; ++i) b->open_tab(url("about:blank"), false, false);
  for (size_t i = 0; i < 3; ++i) b->set_pinned(i, true);
  // With pinned tab 0 active, a place right beside it would be index 1, inside the pinned run. The
  // new tab goes to 3 instead, the first place after that run.
  b->activate_tab(0);
  EXPECT_EQ(b->open_tab(url("about:blank"), false, false), 3u);
  uint64_t last = b->tabs.back().id;
  // Pinning moves the tab from index 4 to 3, the end of the pinned run, so the pinned tabs stay
  // together at the front.
  b->set_pinned(b->tabs.size() - 1, true);
  EXPECT_EQ(b->tabs[3].id, last);
  EXPECT_TRUE(b->tabs[3].pinned);
  // Unpinning moves tab 0 behind the three that are still pinned, which now fill 0 to 2.
  b->set_pinned(0, false);
  EXPECT_FALSE(b->tabs[3].pinned);
  EXPECT_TRUE(b->tabs[2].pinned);
}

TEST(Tabs, PrivateTabsShareOneClientAndLeaveNoTrace) {
  Profile p;
  auto b = make_browser();
  size_t normal = b->open_tab(url("about:blank"), true, false);
  size_t a = b->open_tab(std::nullopt, true, true);
  size_t c = b->open_tab(std::nullopt, true, true);
  EXPECT_EQ(b->tabs[normal].client, b->net);
  EXPECT_EQ(b->tabs[a].client, b->tabs[c].client);
  EXPECT_NE(b->tabs[a].client, b->net);
  // Stored before either visit, so that the private tab's 1.0 shows the table was passed over,
  // while the normal tab's 1.5 shows the entry was there to be found.
  b->zoom.remember("127.0.0.1", 1.5f);
  visit(*b, c, "http://127.0.0.1:9/secret");
  EXPECT_TRUE(b->history.entries().empty());
  EXPECT_EQ(b->tabs[c].zoom, 1.0f);  // the per-site table is not consulted
  // The tab has its own back/forward list although the browser's history stays empty.
  EXPECT_EQ(b->tabs[c].history.size(), 1u);
  visit(*b, normal, "http://127.0.0.1:9/open");
  ASSERT_EQ(b->history.entries().size(), 1u);
  EXPECT_EQ(b->tabs[normal].zoom, 1.5f);
  // c was opened after a, so closing it first leaves index a valid. The tab isn't kept for
  // reopening, since that would preserve its addresses.
  b->close_tab(c);
  EXPECT_TRUE(b->closed_tabs.empty());
  // Once the last private tab is gone, the next one starts with a fresh client.
  auto old_client = b->tabs[a].client;
  b->close_tab(a);
  size_t again = b->open_tab(std::nullopt, true, true);
  EXPECT_NE(b->tabs[again].client, old_client);
}

TEST(Tabs, PrivateNewTabIsThePrivatePage) {
  std::string html = internal_pages::private_tab_page();
  // The size is pinned, so an edit that changes the length of the shared style must change this
  // number as well.
  EXPECT_EQ(internal_pages::shared_style.size(), 2688u);
  EXPECT_TRUE(html.starts_with("<!doctype html><html><head><title>Private tab</title><style>\nhtml{"));
  EXPECT_NE(html.find("<h1>You're browsing privately</h1>"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</div></div></body></html>"));
}

TEST(PageServices, PrivacyOfStorageReferrerAndClient) {
  Profile p;
  auto b = make_browser();
  size_t normal = b->open_tab(url("about:blank"), true, false);
  size_t secret = b->open_tab(std::nullopt, true, true);
  page::PageServices s = b->page_services(b->tabs[normal].id, 1, url("https://a.example/x"));
  EXPECT_EQ(s.storage_folder, p.dir() / "storage");
  EXPECT_EQ(s.referrer->serialize(), "https://a.example/x");
  EXPECT_EQ(s.client, b->net);
  // The private tab gets no storage folder, so its pages aren't given a place on disk, and the
  // file: address passed in as referrer isn't handed on.
  s = b->page_services(b->tabs[secret].id, 1, url("file:///tmp/x"));
  EXPECT_FALSE(s.storage_folder);
  EXPECT_FALSE(s.referrer);
  EXPECT_EQ(s.client, b->tabs[secret].client);
  // A tab closed meanwhile still gets services, with the main client.
  s = b->page_services(9999, 1, std::nullopt);
  EXPECT_EQ(s.client, b->net);
  EXPECT_TRUE(s.storage_folder);
}

TEST(ApplyOutcome, CommitsThePageWithItsTitleAndScroll) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(url("about:blank"), true, false);
  b->navigate(i, url("http://127.0.0.1:9/a"), std::nullopt, browser::NavMode::NewEntry);
  b->apply_outcome(loaded(b->tabs[i], "http://127.0.0.1:9/a", "<title>First</title><p>x"));
  ASSERT_TRUE(b->tabs[i].page);
  EXPECT_EQ(b->tabs[i].page->title, "First");
  ASSERT_EQ(b->history.entries().size(), 1u);
  EXPECT_EQ(b->history.entries()[0].title, "First");
  // The position is set on the live page, which the next visit replaces. It must have been copied
  // to the history entry by then, or going back would have nothing to restore.
  b->tabs[i].page->scroll_y = 1200;
  visit(*b, i, "http://127.0.0.1:9/b");
  EXPECT_EQ(b->tabs[i].page->scroll_y, 0.0f);
  b->go_back();
  b->apply_outcome(loaded(b->tabs[i], "http://127.0.0.1:9/a"));
  EXPECT_EQ(b->tabs[i].page->scroll_y, 1200.0f);  // restored from the entry left
  b->tabs[i].page->scroll_y = 300;
  // The tab is idle, so this call reloads. On a tab that is still loading the same call stops the
  // load.
  b->stop_or_reload();
  b->apply_outcome(loaded(b->tabs[i], "http://127.0.0.1:9/a"));
  EXPECT_EQ(b->tabs[i].page->scroll_y, 300.0f);  // a reload keeps the scroll
  // Two visits made two entries; going back and reloading added none.
  EXPECT_EQ(b->tabs[i].history.size(), 2u);
}

// sessionStorage belongs to the tab: what a page stores is there for the
// pages of its origin the tab goes on to, reloads included, and for no
// other origin and no other tab.
TEST(ApplyOutcome, SessionStorageLastsAcrossTheTabsNavigations) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(url("about:blank"), true, false);
  size_t j = b->open_tab(url("about:blank"), false, false);
  auto read = [&](size_t tab) {
    // Returns text that matches none of the expected values, so a page without an engine fails the
    // comparison instead of dereferencing null.
    if (!b->tabs[tab].page->engine) return std::string("no scripts");
    auto value = b->tabs[tab].page->engine->eval("String(sessionStorage.getItem('k'))");
    return value ? *value : value.error();
  };
  // The script does nothing of interest: it is there so that the page gets an engine in which the
  // test can evaluate.
  const std::string script = "<script>var x</script>";
  visit(*b, i, "http://127.0.0.1:9/a", script);
  ASSERT_TRUE(b->tabs[i].page->engine);
  ASSERT_TRUE(b->tabs[i].page->engine->eval("sessionStorage.setItem('k', 'kept')"));
  visit(*b, i, "http://127.0.0.1:9/b", script);
  EXPECT_EQ(read(i), "kept");
  b->stop_or_reload();
  b->apply_outcome(loaded(b->tabs[i], "http://127.0.0.1:9/b", script));
  EXPECT_EQ(read(i), "kept");
  // Same port but another host name, hence another origin. getItem gives null for a missing key,
  // which String() turns into "null".
  visit(*b, i, "http://localhost:9/c", script);
  EXPECT_EQ(read(i), "null");
  // The origin is the one that stored the value, so the "null" read here is down to the other tab
  // alone.
  visit(*b, j, "http://127.0.0.1:9/a", script);
  EXPECT_EQ(read(j), "null");
}

TEST(ApplyOutcome, StaleResultsAreDropped) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(url("about:blank"), true, false);
  // Built while the load is still under way, so it belongs to the generation that the stop on the
  // next line makes out of date.
  page::BrowserMessage late = loaded(b->tabs[i], "http://127.0.0.1:9/");
  b->stop_or_reload();  // stop: the generation moves on
  EXPECT_FALSE(b->tabs[i].busy);
  b->apply_outcome(std::move(late));
  EXPECT_TRUE(b->tabs[i].history.empty());
  EXPECT_TRUE(b->history.entries().empty());
}

TEST(ApplyOutcome, HistoryListFollowsNavigationModes) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(url("about:blank"), true, false);
  for (int k = 0; k < 4; ++k) visit(*b, i, "http://127.0.0.1:9/" + std::to_string(k));
  browser::Tab& t = b->tabs[i];
  ASSERT_EQ(t.history.size(), 4u);
  EXPECT_EQ(t.history_index, 3u);
  EXPECT_FALSE(t.busy);
  // Going back just starts a load: the tab is busy in History mode, and the index reaches 2 when
  // the result is applied. The list keeps its four entries, so going forward remains possible.
  b->go_back();
  EXPECT_TRUE(t.busy);
  EXPECT_EQ(t.nav_mode, browser::NavMode::History);
  b->apply_outcome(loaded(t, "http://127.0.0.1:9/2"));
  EXPECT_EQ(t.history_index, 2u);
  EXPECT_EQ(t.history.size(), 4u);
  // A new navigation from the middle drops the forward entries.
  visit(*b, i, "http://127.0.0.1:9/new");
  ASSERT_EQ(t.history.size(), 4u);
  EXPECT_EQ(t.history[3].url.serialize(), "http://127.0.0.1:9/new");
  // A history navigation beyond the list lands on the last entry.
  b->navigate(i, url("http://127.0.0.1:9/0"), std::nullopt, browser::NavMode::History, 99);
  b->apply_outcome(loaded(t, "http://127.0.0.1:9/0"));
  EXPECT_EQ(t.history_index, 3u);
  // Bodies are kept only near the current entry.
  EXPECT_FALSE(t.history[3].body->body->empty());
  for (int k = 0; k < 5; ++k) visit(*b, i, "http://127.0.0.1:9/more" + std::to_string(k));
  // The list now has nine entries and the current one is index 8. Entry 3, five steps back, has
  // lost its body, while entry 5, three steps back, still has one.
  EXPECT_FALSE(t.history[3].body);
  EXPECT_TRUE(t.history[5].body);
  EXPECT_EQ(b->address_bar.text, "http://127.0.0.1:9/more4");
}

TEST(ApplyOutcome, TabHistoryIsCappedAndPasswordsPageKeepsNoBody) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(url("about:blank"), true, false);
  for (int k = 0; k < 201; ++k) visit(*b, i, "http://127.0.0.1:9/" + std::to_string(k));
  browser::Tab& t = b->tabs[i];
  // The list holds 200 entries, so the 201st visit pushed out the oldest, /0, and /1 is now at the
  // front.
  EXPECT_EQ(t.history.size(), 200u);
  EXPECT_EQ(t.history_index, 199u);
  EXPECT_EQ(t.history.front().url.serialize(), "http://127.0.0.1:9/1");
  visit(*b, i, "about:passwords");
  EXPECT_FALSE(t.history.back().body);
  // The browser's own history isn't bound by the tab's cap of 200 and still has all 201 visits.
  EXPECT_EQ(b->history.entries().size(), 201u);  // about: pages are not visits
}

TEST(ApplyOutcome, BodiesOf8MiBAreNotKept) {
  // The limit itself is already too much: exactly 8 MiB is refused and one byte less is kept. With
  // true as the second argument the smaller body is refused too.
  auto big = std::make_shared<const net::Bytes>(size_t(8) << 20);
  auto small = std::make_shared<const net::Bytes>((size_t(8) << 20) - 1);
  EXPECT_FALSE(browser::keep_history_body(page::Preloaded{big, "text/html", {}}, false));
  EXPECT_TRUE(browser::keep_history_body(page::Preloaded{small, "text/html", {}}, false));
  EXPECT_FALSE(browser::keep_history_body(page::Preloaded{small, "text/html", {}}, true));
}

TEST(ApplyOutcome, VisitsAreSavedToTheHistoryFile) {
  Profile p;
  {
    // The inner scope destroys the browser before the file is read, so the check also holds if the
    // write waits until then.
    auto b = make_browser();
    size_t i = b->open_tab(url("about:blank"), true, false);
    visit(*b, i, "http://127.0.0.1:9/a");
  }
  auto text = base::read_file((p.dir() / "history.tsv").string());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\thttp://127.0.0.1:9/a\t"), std::string::npos);
}

TEST(ShieldsPanel, SiteSwitchWritesTheSortedFile) {
  Profile p;
  // The spaces around the name and the empty line must not survive: the file written later holds
  // bare names, one to a line, in sorted order.
  p.write("shields-down.txt", "  zeta.example \n\n");
  auto b = make_browser();
  size_t i = b->open_tab(url("about:blank"), true, false);
  browser::Tab& t = b->tabs[i];
  t.busy = false;
  t.pending_url.reset();
  t.history = {{url("https://www.alpha.example/x"), std::nullopt, 0}};
  EXPECT_EQ(shields::active_site(*b), "alpha.example");
  shields::toggle_active_site(*b);
  EXPECT_EQ(b->status_text, "Shields down for alpha.example");
  EXPECT_EQ(base::read_file((p.dir() / "shields-down.txt").string()).value_or(""), "alpha.example\nzeta.example\n");
  shields::toggle_active_site(*b);
  EXPECT_EQ(b->status_text, "Shields up for alpha.example");
  EXPECT_EQ(base::read_file((p.dir() / "shields-down.txt").string()).value_or(""), "zeta.example\n");
  // An about: page belongs to no site, so there is nothing to switch.
  t.history = {{url("about:settings"), std::nullopt, 0}};
  EXPECT_FALSE(shields::active_site(*b));
}

// Shields switched in a private tab hold for private tabs only, are written
// nowhere and are gone with the last private tab.
TEST(ShieldsPanel, APrivateTabsSwitchLeavesNoTrace) {
  Profile p;
  auto b = make_browser();
  auto show = [&](size_t i, const char* address) {
    browser::Tab& t = b->tabs[i];
    t.busy = false;
    t.pending_url.reset();
    t.history = {{url(address), std::nullopt, 0}};
  };
  size_t normal = b->open_tab(url("about:blank"), true, false);
  show(normal, "https://www.beta.example/");
  size_t one = b->open_tab(url("about:blank"), true, true);
  // Opened in the background, so the private tab "one" stays active and the switch below acts on
  // its site.
  size_t two = b->open_tab(url("about:blank"), false, true);
  show(one, "https://www.alpha.example/x");
  show(two, "https://alpha.example/y");
  fs::path file = p.dir() / "shields-down.txt";
  shields::toggle_active_site(*b);
  EXPECT_EQ(b->status_text, "Shields down for alpha.example");
  EXPECT_FALSE(fs::exists(file));
  // The second private tab was not switched itself; it follows because private tabs share one set
  // of shields. The normal tab below keeps its own.
  EXPECT_FALSE(shields::is_active_for(*b->shields_for(b->tabs[two]), "alpha.example"));
  EXPECT_TRUE(shields::is_active_for(*b->shields_for(b->tabs[normal]), "alpha.example"));
  // A normal tab's switch is written as before, without the private one's site.
  b->activate_tab(normal);
  shields::toggle_active_site(*b);
  EXPECT_EQ(base::read_file(file.string()).value_or(""), "beta.example\n");
  // The master switch reaches private tabs too.
  shields::set_enabled(*b, false);
  EXPECT_FALSE(b->shields_for(b->tabs[one])->enabled);
  shields::set_enabled(*b, true);
  // The private set must last while one private tab is left and go with the last one. Closing the
  // later tab first keeps index "one" valid.
  b->close_tab(two);
  EXPECT_TRUE(b->private_shields);
  b->close_tab(one);
  EXPECT_FALSE(b->private_shields);
  // Read again after the private tabs are gone, to show that dropping their shields wrote nothing
  // to the file.
  EXPECT_EQ(base::read_file(file.string()).value_or(""), "beta.example\n");
}

TEST(ShieldsPanel, BlockedHostsAndPanelHeight) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(url("about:blank"), true, false);
  // b.example is blocked twice and so leads the list with a count of 2. Text that isn't a URL has
  // no host to show and is listed as it stands.
  for (const char* u : {"https://b.example/1", "https://a.example/1", "https://b.example/2", "not a url"}) {
    b->tabs[i].net_log.push_back(pool::NetLogEntry::blocked(u, "image"));
  }
  // A request that got an answer is no blocked one, so c.example must not become a fourth host.
  pool::NetLogEntry loaded_entry;
  loaded_entry.url = "https://c.example/";
  loaded_entry.outcome = pool::NetOk{200};
  b->tabs[i].net_log.push_back(loaded_entry);
  auto hosts = shields::blocked_hosts(*b);
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_EQ(hosts[0], (std::pair<std::string, uint64_t>{"b.example", 2}));
  EXPECT_EQ(hosts[1].first, "a.example");
  EXPECT_EQ(hosts[2].first, "not a url");
  // A closed panel has no rectangle, even with blocked hosts to show.
  EXPECT_FALSE(shields::panel_rect(*b));
  b->shields_panel_open = true;
  // The height follows the list: 240 with three hosts, and 150 once the log is cleared.
  EXPECT_EQ(shields::panel_rect(*b)->height, 174.0f + 66.0f);
  b->tabs[i].net_log.clear();
  EXPECT_EQ(shields::panel_rect(*b)->height, 150.0f);
  // The panel is placed from the right edge of the surface. This one is 200 wide, less than the
  // panel needs, so x is -132.
  EXPECT_EQ(shields::panel_rect(*b)->x, 200.0f - 332.0f);
}

TEST(ShieldsPanel, MasterSwitchIsSaved) {
  Profile p;
  auto b = make_browser();
  shields::set_enabled(*b, false);
  EXPECT_FALSE(b->shields->enabled);
  // Read while the browser is still alive, so the setting must be on disk by the time set_enabled
  // returns.
  EXPECT_NE(base::read_file((p.dir() / "settings.tsv").string()).value_or("").find("shields\t0\n"), std::string::npos);
}

TEST(Zoom, PrivateTabsKeepTheirZoomToThemselves) {
  Profile p;
  auto b = make_browser();
  size_t a = b->open_tab(url("about:blank"), true, false);
  size_t c = b->open_tab(url("about:blank"), true, false);
  size_t s = b->open_tab(std::nullopt, true, true);
  // The three tabs differ in port but share the host, which is what zoom is remembered by.
  for (size_t i : {a, c, s}) b->tabs[i].history = {{url("https://site.example:" + std::to_string(8000 + i) + "/"), std::nullopt, 0}};
  // The private tab goes first, so a zoom that leaked out of it would show in the normal tab and
  // in the table.
  b->activate_tab(s);
  b->set_zoom(1.5f);
  EXPECT_EQ(b->tabs[s].zoom, 1.5f);
  EXPECT_EQ(b->tabs[a].zoom, 1.0f);
  EXPECT_TRUE(b->zoom.sites.empty());
  EXPECT_EQ(b->status_text, "Zoom 150%");
  b->activate_tab(a);
  b->set_zoom(1.1f);
  EXPECT_EQ(b->tabs[c].zoom, 1.1f);  // another port of the same host
  EXPECT_EQ(b->tabs[s].zoom, 1.5f);
  // The whole file is compared: one line for the host, without a port, and no trace of the private
  // 1.5.
  EXPECT_EQ(base::read_file((p.dir() / "zoom.tsv").string()).value_or(""), "site.example\t1.1\n");
}

}  // namespace
