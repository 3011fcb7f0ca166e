/*
 * Checks the built-in about: pages by asking internal_pages::generate for an address and searching
 * the HTML that comes back. Generating a page also runs the actions named in its query, so most
 * calls here both change the browser and return the page that reports the change. Those actions
 * count only when the address carries the browser's token, which the with_token helper adds. Tests
 * then read the browser's stores, and in places the files in the profile directory, to see that
 * the change really happened. Steps within a test share one browser, so their order matters. The
 * reader view tests at the end go through toggle_reader_view, which stores the article that the
 * about:reader page later looks up by address.
 */
#include "browser/internal_pages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "browser/browser.h"
#include "browser/features.h"
#include "browser/permission_table.h"
#include "net/url.h"
#include "profile_fixture.h"

namespace {

using fixture::make_browser;
using fixture::Profile;
using fixture::url;
using fixture::visit;

// A plain, case-sensitive substring search. An empty part is found in every text, so the checks
// need a real string to mean anything.
bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The page and its actions, as Browser::navigate runs them.
std::string build(browser::Browser& b, std::string_view address) {
  // Builds for tab 0, so a test must have opened a tab first; tests that need another tab call
  // generate themselves. With a token in the address each call acts again, so it is not a harmless
  // read. When no page is made, the failure is recorded and an empty string returned, which spares
  // the caller from reading an empty optional.
  auto page = internal_pages::generate(b, 0, url(address));
  EXPECT_TRUE(page) << address;
  return page ? page->html : std::string();
}

// Joins with & when the address already has a query and with ? when it has none:
// about:settings?gpc=0 becomes about:settings?gpc=0&t= and the token.
std::string with_token(const browser::Browser& b, std::string address) {
  return address + (has(address, "?") ? "&t=" : "?t=") + b.passwords.token;
}

// Only queues the request, as a page would; nothing happens until features::handle_page_requests
// runs for that tab. The tab must already hold a loaded page, since the queue belongs to the page.
void push(browser::Tab& tab, render::HostRequest request) {
  tab.page->requests->borrow_mut()->push_back(std::move(request));
}

TEST(PageToken, ActionsWithoutTheTokenOnlyShowThePage) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(std::nullopt, true, false);
  visit(*b, i, "about:blank");
  using R = render::HostRequest;
  const net::Url bare = url("about:settings?shields=0&theme=dark");
  const net::Url forged = url("about:settings?shields=0&theme=dark&t=00000000000000000000000000000000");
  // Each entry is one route by which an address can reach the settings page. Some navigate at once
  // and others only queue a request, so the loop below handles the queue after each of them.
  std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"address", [&] { b->navigate(i, bare, std::nullopt, browser::NavMode::NewEntry); }},
      {"forged token", [&] { b->navigate(i, forged, std::nullopt, browser::NavMode::NewEntry); }},
      // What a link click or a script's location change queues.
      {"link", [&] { push(b->tabs[i], R{R::Navigate{bare}}); }},
      {"form get", [&] { push(b->tabs[i], R{R::Submit{bare, "", std::nullopt, false}}); }},
      {"form post", [&] {
         // The body has a name because the begin and end iterators must come from the same string.
         std::string body = "shields=0&theme=dark";
         // Here the action is in the posted body and the address has no query, so a check of the
         // address alone would not cover this route.
         push(b->tabs[i], R{R::Submit{url("about:settings"), "", std::vector<uint8_t>(body.begin(), body.end()), true}});
       }},
      // What a target="_blank" link or window.open queues.
      {"new tab", [&] { push(b->tabs[i], R{R::OpenWindow{bare}}); }},
      {"tab opened", [&] { b->open_tab(bare, false, false); }},
  };
  // Going back to about:blank gives the tab a loaded page with a queue for the next route. The
  // settings are not put back between rounds, so a route that did change them would make the later
  // ones fail too; the first name reported is the one to look at.
  for (auto& [name, way] : ways) {
    visit(*b, i, "about:blank");
    way();
    features::handle_page_requests(*b, i);
    EXPECT_TRUE(b->settings.shields) << name;
    EXPECT_TRUE(b->shields->enabled) << name;
    EXPECT_EQ(b->settings.theme, settings::Theme::System) << name;
  }
  // The page's own links carry the token and act.
  b->navigate(i, url(with_token(*b, "about:settings?shields=0&theme=dark")), std::nullopt, browser::NavMode::NewEntry);
  // Proves that the same query does work with the token; without this the loop above would also
  // pass if the actions did nothing at all. The setting and the live shields object are checked
  // separately because both have to change.
  EXPECT_FALSE(b->settings.shields);
  EXPECT_FALSE(b->shields->enabled);
  EXPECT_EQ(b->settings.theme, settings::Theme::Dark);
  // The address the tab goes to has lost its query, so neither the action nor the token stays in
  // it.
  EXPECT_EQ(b->tabs[i].pending_url->serialize(), "about:settings");
  EXPECT_NE(p.dir() / "settings.tsv", fixture::fs::path());
}

TEST(PageToken, PagesPutTheTokenIntoEveryChangingLink) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  b->bookmarks.add("https://a.example/", "A", 1);
  b->history.add_at("https://a.example/", "A", history::unix_now());
  std::string t = "t=" + b->passwords.token;
  std::string settings = build(*b, "about:settings");
  // A fresh profile has shields on and the System theme, so the links offered are the ones that
  // change these. The closing quote in the searched text shows that the token ends the link.
  EXPECT_TRUE(has(settings, "href=\"about:settings?theme=dark&" + t + "\""));
  EXPECT_TRUE(has(settings, "href=\"about:settings?shields=0&" + t + "\""));
  EXPECT_TRUE(has(build(*b, "about:bookmarks"), "about:bookmarks?del=https%3A%2F%2Fa.example%2F&" + t + "\""));
  std::string history = build(*b, "about:history");
  // The form carries the token as a hidden field, so that submitting it sends t along with the
  // user's choices.
  EXPECT_TRUE(has(history, "<input type=\"hidden\" name=\"t\" value=\"" + b->passwords.token + "\">"));
  EXPECT_TRUE(has(history, "about:history?site=a.example&" + t + "\""));
  // The search stays open to plain links and keeps no token in the address.
  auto searched = internal_pages::generate(*b, 0, url("about:history?q=a+b"));
  // The canonical address keeps the query as written, a+b, while the search box shows it decoded,
  // a b.
  EXPECT_EQ(searched->canonical, "about:history?q=a+b");
  EXPECT_TRUE(has(searched->html, "value=\"a b\""));
}

TEST(InternalPages, OtherAboutAddressesAreNotBuilt) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  // Tab 0 is a normal tab, for which about:newtab is not built. The https address shows that a
  // path of settings is not enough without the about: scheme.
  for (const char* a : {"about:blank", "about:srcdoc", "about:nothing", "about:newtab", "https://x.example/settings"}) {
    EXPECT_FALSE(internal_pages::generate(*b, 0, url(a))) << a;
  }
  // The last argument opens a private tab, which becomes the active one. For it the same
  // about:newtab address does give a page.
  b->open_tab(std::nullopt, true, true);
  EXPECT_TRUE(internal_pages::generate(*b, b->active_tab, url("about:newtab")));
}

TEST(InternalPages, IdsFollowTheNumberRule) {
  // One leading plus is allowed, then digits only, up to the largest 64-bit value. The last case
  // is ten times 2^64, which would wrap round to exactly 0 if the overflow went unnoticed.
  struct {
    const char* text;
    std::optional<uint64_t> id;
  } cases[] = {{"42", 42},        {"+7", 7},           {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
               {"1a", std::nullopt}, {"18446744073709551615", UINT64_MAX}, {"184467440737095516160", std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(internal_pages::parse_id(c.text), c.id) << c.text;
}

TEST(SettingsPage, ActionsChangeTheStoreAndLeaveTheLastNotice) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  // The cases run in order on one browser and their effects add up. When a query holds two actions
  // both are done and the later one gives the notice: theme=dark&engine=bing reports the engine,
  // and the theme is checked after the loop. An unknown engine name gives no notice.
  struct {
    const char* query;
    const char* notice;  // nullptr: none
  } cases[] = {
      {"shields=yes", "Shields are off"},
      {"shields=1", "Shields are on"},
      {"theme=dark&engine=bing", "Search engine set to Bing"},
      {"engine=altavista", nullptr},
      {"gpc=0", "Saved. This takes effect the next time Larkspan starts."},
      {"memory_saver=maximum", "Memory Saver updated. Unloaded tabs reload when you open them."},
      {"perm_reset=", "Nothing to reset"},
  };
  for (auto& c : cases) {
    std::string html = build(*b, with_token(*b, std::string("about:settings?") + c.query));
    // Looks for any notice at all, so a case that expects none fails whatever the text would be.
    bool shown = has(html, "<div class=\"notice\">");
    EXPECT_EQ(shown, c.notice != nullptr) << c.query;
    if (c.notice) EXPECT_TRUE(has(html, std::string("<div class=\"notice\">") + c.notice + "</div>")) << c.query;
  }
  // Still 3, the value set by engine=bing: the unknown name that followed left it alone.
  EXPECT_EQ(b->settings.engine, 3);
  EXPECT_EQ(browser::search_engine.load(), 3);
  EXPECT_EQ(b->settings.theme, settings::Theme::Dark);
  EXPECT_FALSE(b->settings.gpc);
  // Loads the file afresh, which shows that the actions were saved and not just kept in memory.
  settings::Settings saved = settings::Settings::load((p.dir() / "settings.tsv").string());
  EXPECT_EQ(saved.engine, 3);
  EXPECT_EQ(saved.memory_saver, settings::MemorySaver::Maximum);
  browser::settings_changed(*b);  // back to the process default for later tests
  b->settings.theme = settings::Theme::System;
  browser::settings_changed(*b);
}

TEST(SettingsPage, PermissionResetsBySiteAndKind) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  using K = permissions::PermissionKind;
  // Fills the table shared outside the browser object, keyed by site and kind. The mutable borrow
  // ends when the lambda returns, before a page is built from the table. The last reset in this
  // test leaves the table empty again.
  auto fill = [] {
    auto t = browser::permission_table().borrow_mut();
    t->decisions = {{{"https://a.example", K::Camera}, permissions::Decision::Allow},
                    {{"https://a.example", K::Notifications}, permissions::Decision::Allow},
                    {{"https://b.example", K::Geolocation}, permissions::Decision::Block}};
  };
  fill();
  std::string html = build(*b, "about:settings");
  EXPECT_TRUE(has(html, "Camera: Blocked"));
  EXPECT_TRUE(has(html, "Notifications: Allowed"));
  EXPECT_TRUE(has(html, "Reset all"));
  // The value is the site, a space (written as +) and the kind. Only that one decision goes, so
  // three become two.
  html = build(*b, with_token(*b, "about:settings?perm_reset=https%3A%2F%2Fa.example+camera"));
  EXPECT_TRUE(has(html, "Reset permissions for https://a.example</div>"));
  EXPECT_EQ(browser::permission_table().borrow()->decisions.size(), 2u);
  // A kind that isn't known resets whatever the site has left, here its notifications, and
  // b.example keeps its decision.
  build(*b, with_token(*b, "about:settings?perm_reset=https%3A%2F%2Fa.example+bogus"));
  EXPECT_EQ(browser::permission_table().borrow()->decisions.size(), 1u);
  // An empty value means every site. With nothing left to reset the button goes too.
  html = build(*b, with_token(*b, "about:settings?perm_reset="));
  EXPECT_TRUE(has(html, "Reset every site's permissions"));
  EXPECT_TRUE(has(html, "No site has asked yet."));
  EXPECT_FALSE(has(html, "Reset all"));
}

TEST(SettingsPage, CookiesBySiteAndCounts) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  std::string html = build(*b, "about:settings");
  EXPECT_TRUE(has(html, "0 cookies from 0 sites."));
  EXPECT_TRUE(has(html, "No cookies stored."));
  EXPECT_FALSE(has(html, "cookies_clear"));
  net::CookieJar& jar = b->net->cookie_jar;
  jar.set_cookie(url("https://example.com/"), "a=1; Domain=example.com", false);
  html = build(*b, "about:settings");
  EXPECT_TRUE(has(html, "1 cookie from 1 site."));
  jar.set_cookie(url("https://www.example.com/"), "b=1", false);
  // Ends in the same letters as example.com but is another site, so the removal below must match
  // whole labels of the host name.
  jar.set_cookie(url("https://notexample.com/"), "c=1", false);
  html = build(*b, with_token(*b, "about:settings?cookies_del=.Example.COM"));
  EXPECT_TRUE(has(html, "Removed 2 cookies for .Example.COM"));
  // Stops the test here if the count is wrong, since the next line reads the first element.
  ASSERT_EQ(jar.sites().size(), 1u);
  EXPECT_EQ(jar.sites()[0].first, "notexample.com");
  html = build(*b, with_token(*b, "about:settings?cookies_clear=1"));
  EXPECT_TRUE(jar.sites().empty());
  EXPECT_TRUE(has(html, "Removed all cookies and site data."));
}

TEST(HistoryPage, RemovesVisitsSitesAndRanges) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  uint64_t now = history::unix_now();
  const char* urls[] = {"https://a.example/1", "https://www.a.example/2", "https://sub.a.example/x",
                        "https://notaexample.com/", "https://b.example/", "https://c.example/old"};
  // The last address is 90000 seconds old, 25 hours: too old for the day range used below, yet
  // within the last 7 days.
  for (size_t k = 0; k < std::size(urls); ++k) b->history.add_at(urls[k], "", k == 5 ? now - 90000 : now);
  std::string html = build(*b, "about:history");
  EXPECT_TRUE(has(html, "<h3>Last hour</h3>"));
  EXPECT_TRUE(has(html, "<h3>Last 7 days</h3>"));
  EXPECT_TRUE(has(html, "6 visits stored"));
  html = build(*b, with_token(*b, "about:history?site=https%3A%2F%2Fwww.A.example%2Fpath"));
  EXPECT_TRUE(has(html, "Deleted 3 visits from A.example."));
  ASSERT_EQ(b->history.entries().size(), 3u);
  uint64_t first = b->history.entries()[0].id;
  // Several del values may be given at once. The one that is not a number is skipped and does not
  // count.
  html = build(*b, with_token(*b, "about:history?del=" + std::to_string(first) + "&del=zz"));
  EXPECT_TRUE(has(html, "Removed 1 visit."));
  // An unknown range clears nothing and gives no notice, even with things to clear selected.
  html = build(*b, with_token(*b, "about:history?range=year&h=1&c=1"));
  EXPECT_FALSE(has(html, "<div class=\"notice\">"));
  // h=1 selects the visits and k=1 the cached files. One recent visit is left by now, and the
  // 25-hour-old one falls outside the day.
  html = build(*b, with_token(*b, "about:history?range=day&h=1&k=1"));
  EXPECT_TRUE(has(html, "Cleared 1 visits, cached files."));
  ASSERT_EQ(b->history.entries().size(), 1u);
  EXPECT_EQ(b->history.entries()[0].url, "https://c.example/old");
  history::History saved = history::History::open((p.dir() / "history.tsv").string());
  EXPECT_EQ(saved.entries().size(), 1u);
  html = build(*b, with_token(*b, "about:history?range=all"));
  EXPECT_TRUE(has(html, "Nothing selected."));
  html = build(*b, "about:history?q=zzz");
  EXPECT_TRUE(has(html, "No matches."));
}

TEST(BookmarksPage, RemovalsAndEmptyTexts) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  // With no bookmarks at all the page says so even during a search; No matches is kept for a
  // search that fails among existing ones.
  std::string html = build(*b, "about:bookmarks?q=x");
  EXPECT_TRUE(has(html, "No bookmarks yet. Press Ctrl+D"));
  b->bookmarks.add("https://a.example/", "", 1);
  b->bookmarks.add("https://a.example/", "Again", 2);
  // Markup in both the address and the title, to see each escaped for its place: entities in the
  // shown title, percent codes in the removal link.
  b->bookmarks.add("https://b.example/<x>", "B & \"co\"", 3);
  html = build(*b, "about:bookmarks?q=nothing");
  EXPECT_TRUE(has(html, "No matches."));
  html = build(*b, "about:bookmarks");
  EXPECT_TRUE(has(html, "B &amp; &quot;co&quot;"));
  EXPECT_TRUE(has(html, "del=https%3A%2F%2Fb.example%2F%3Cx%3E"));
  html = build(*b, with_token(*b, "about:bookmarks?del=https%3A%2F%2Fa.example%2F"));
  EXPECT_TRUE(has(html, "<div class=\"notice\">Bookmark removed.</div>"));
  // The address was added twice, and one removal leaves no entry for it: only b.example remains.
  EXPECT_EQ(b->bookmarks.entries.size(), 1u);
  html = build(*b, with_token(*b, "about:bookmarks?del=https%3A%2F%2Fnone.example%2F"));
  EXPECT_FALSE(has(html, "notice\">"));
}

TEST(ReaderPage, ArticleSizesAndExpiry) {
  Profile p;
  auto b = make_browser();
  b->open_tab(std::nullopt, true, false);
  // The article's address has a query of its own, so the reader address must percent-encode it
  // whole; otherwise its & and y=2 would be read as the reader's own parameters.
  b->remember_article({"Title <1>", "site.example", "https://site.example/a?x=1&y=2", "<p>Body</p>", 461});
  std::string html = build(*b, "about:reader?url=https%3A%2F%2Fsite.example%2Fa%3Fx%3D1%26y%3D2");
  EXPECT_TRUE(has(html, "<title>Title &lt;1&gt;</title>"));
  // The title is escaped but the article body goes in as HTML.
  EXPECT_TRUE(has(html, "<div class=\"meta\">2 min read</div>\n<p>Body</p></div></body></html>"));
  EXPECT_TRUE(has(html, "<a href=\"https://site.example/a?x=1&amp;y=2\">"));
  EXPECT_FALSE(has(html, "html{background:#ffffff}"));  // no shared sheet
  // The size links move by 2 and stop at 14 and 28: at 14 the smaller link stays at 14, and at 28
  // the larger one stays at 28.
  struct {
    const char* size;
    const char* smaller;
    const char* larger;
  } sizes[] = {{"14", "&size=14&", "&size=16&"}, {"28", "&size=26&", "&size=28&"}};
  for (auto& s : sizes) {
    html = build(*b, with_token(*b, "about:reader?url=https%3A%2F%2Fsite.example%2Fa%3Fx%3D1%26y%3D2&size=" +
                                        std::string(s.size)));
    EXPECT_EQ(b->settings.reader_size, uint32_t(std::stoul(s.size)));
    EXPECT_TRUE(has(html, s.smaller)) << s.size;
    EXPECT_TRUE(has(html, s.larger)) << s.size;
  }
  // Without the token the choices are not taken.
  build(*b, "about:reader?url=x&size=20");
  // Still the 28 stored by the last round of the loop, not the 20 asked for.
  EXPECT_EQ(b->settings.reader_size, 28u);
  // An article that isn't stored gives a page with a link to the original, not a failure, and the
  // canonical address keeps that url.
  auto expired = internal_pages::generate(*b, 0, url("about:reader?url=https%3A%2F%2Fnever.example%2F"));
  EXPECT_TRUE(has(expired->html, "<h1>Reader view expired</h1>"));
  EXPECT_TRUE(has(expired->html, "<a href=\"https://never.example/\">https://never.example/</a>"));
  EXPECT_EQ(expired->canonical, "about:reader?url=https%3A%2F%2Fnever.example%2F");
}

}  // namespace

namespace {

// A page with a menu and a footer around six paragraphs of 178 characters each, over a thousand in
// all. The number goes only into the title.
std::string long_article(int n) {
  std::string body = "<title>T" + std::to_string(n) + "</title><nav><a href=/>Home</a> <a href=/x>Menu link</a></nav>"
                     "<article>";
  // Runs from 0 to 5, so finding Paragraph 5 in a reader page shows that the article was kept to
  // its end.
  for (int k = 0; k < 6; ++k) {
    body += "<p>Paragraph " + std::to_string(k) +
            " of a long article, written out at length so that reader view has well over seven hundred "
            "characters of paragraph text to work with, and commas, many commas, to score.</p>";
  }
  return body + "</article><footer>Footer text</footer>";
}

TEST(ReaderView, EntersWithTheArticleAndLeavesBack) {
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(std::nullopt, true, false);
  visit(*b, i, "http://127.0.0.1:9/short", "<p>Too short.</p>");
  b->toggle_reader_view();
  EXPECT_EQ(b->status_text, "Reader view isn't available for this page");
  // A refused toggle must not leave the tab waiting for a load.
  EXPECT_FALSE(b->tabs[i].busy);

  for (int n = 0; n < 21; ++n) {
    // Loads an ordinary page each round, so the toggle enters reader view again and does not leave
    // it.
    visit(*b, i, "http://127.0.0.1:9/a" + std::to_string(n), long_article(n));
    b->toggle_reader_view();
    ASSERT_TRUE(b->tabs[i].pending_url) << n;
    EXPECT_EQ(b->tabs[i].pending_url->serialize(), "about:reader?url=http%3A%2F%2F127.0.0.1%3A9%2Fa" + std::to_string(n));
  }
  // 21 articles went in and 20 are kept. The oldest, a0, is dropped, which puts a1 in front and
  // makes a0's reader address show the expired page below.
  ASSERT_EQ(b->reader_articles.size(), 20u);
  EXPECT_EQ(b->reader_articles.front().url, "http://127.0.0.1:9/a1");
  std::string page = build(*b, "about:reader?url=http%3A%2F%2F127.0.0.1%3A9%2Fa20");
  EXPECT_TRUE(has(page, "Paragraph 5 of a long article"));
  EXPECT_FALSE(has(page, "Menu link"));
  EXPECT_FALSE(has(page, "Footer text"));
  EXPECT_TRUE(has(build(*b, "about:reader?url=http%3A%2F%2F127.0.0.1%3A9%2Fa0"), "Reader view expired"));

  // Leaving goes back one entry.
  b->apply_outcome(fixture::loaded(b->tabs[i], "about:reader?url=http%3A%2F%2F127.0.0.1%3A9%2Fa20", page));
  EXPECT_TRUE(b->reader_button_shown());
  // Read before the toggle, so the target can be compared with the entry the reader page itself
  // holds.
  uint64_t at = b->tabs[i].history_index;
  b->toggle_reader_view();
  EXPECT_EQ(b->tabs[i].nav_target, at - 1);
  EXPECT_EQ(b->tabs[i].pending_url->serialize(), "http://127.0.0.1:9/a20");
}

// An article read in a private tab is shown to private tabs only and is
// forgotten with the last of them.
TEST(ReaderView, PrivateTabsArticlesStayPrivate) {
  Profile p;
  auto b = make_browser();
  size_t normal = b->open_tab(std::nullopt, true, false);
  // Opened as the active tab, which is the one that toggle_reader_view works on.
  size_t secret = b->open_tab(std::nullopt, true, true);
  visit(*b, secret, "http://127.0.0.1:9/secret", long_article(7));
  b->toggle_reader_view();
  ASSERT_TRUE(b->tabs[secret].pending_url);
  EXPECT_TRUE(b->reader_articles.empty());
  ASSERT_EQ(b->private_reader_articles.size(), 1u);
  auto address = url("about:reader?url=http%3A%2F%2F127.0.0.1%3A9%2Fsecret");
  // The same address is built for two tabs; only the tab index differs, and it decides whether the
  // private articles may be used.
  auto in_private = internal_pages::generate(*b, secret, address);
  auto in_normal = internal_pages::generate(*b, normal, address);
  ASSERT_TRUE(in_private && in_normal);
  EXPECT_TRUE(has(in_private->html, "Paragraph 5 of a long article"));
  EXPECT_TRUE(has(in_normal->html, "Reader view expired"));
  EXPECT_FALSE(has(in_normal->html, "Paragraph 5 of a long article"));
  b->close_tab(secret);
  EXPECT_TRUE(b->private_reader_articles.empty());
}

// Debian's own Python manual page, when the system has it: the article only.
TEST(ReaderView, DebianPythonPolicyShowsTheArticleOnly) {
  const char* path = "/usr/share/doc/python3/python-policy.html";
  std::ifstream in(path);
  if (!in) GTEST_SKIP() << path << " is not installed";
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Profile p;
  auto b = make_browser();
  size_t i = b->open_tab(std::nullopt, true, false);
  visit(*b, i, "http://127.0.0.1:9/python-policy.html", html);
  b->toggle_reader_view();
  ASSERT_EQ(b->reader_articles.size(), 1u);
  std::string page = build(*b, "about:reader?url=http%3A%2F%2F127.0.0.1%3A9%2Fpython-policy.html");
  EXPECT_TRUE(has(page, "Software in the Public Interest"));
  EXPECT_FALSE(has(page, "Table of Contents"));  // the side bar stays out
  // A lower bound and not an exact count, since the text comes from whatever the system has
  // installed.
  EXPECT_GE(b->reader_articles[0].words, 2000u);
}

}  // namespace
