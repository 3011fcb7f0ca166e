// Downloads through the browser: navigations that save their response, the
// download threads' messages, naming collisions, cancelling and failures.
#include "browser/downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "browser/browser.h"
#include "browser/features.h"
#include "browser/markdown_page.h"
#include "net/url.h"
#include "page/page.h"
#include "profile_fixture.h"
#include "support/servers.h"

namespace {

using fixture::pump_until;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using downloads::DownloadStatus;

// An empty list counts as not finished, so a wait on this can't end before the first download has
// been entered. Failed and cancelled downloads count as finished, which is why the tests check the
// status afterwards.
bool all_finished(const browser::Browser& b) {
  for (const auto& d : b.downloads.entries) {
    if (d.status.kind == DownloadStatus::Kind::InProgress) return false;
  }
  return !b.downloads.entries.empty();
}

// The i / 1000 term keeps the bytes from repeating every 256: byte 256 equals byte 0, but byte
// 1024 is 1 (7168 + 1 = 7169, modulo 256) where byte 0 is 0. A block written twice, lost or out of
// order therefore shows in a comparison.
std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char(i * 7 + i / 1000);
  return s;
}

// Answers every request with `head` fields and `body`, the second half after `pause`.
nettest::ScriptServer server(std::string head, std::string body, std::chrono::milliseconds pause = 0ms,
                             size_t announced = 0) {
  // Captured by copy, since the handler runs after this function's parameters are gone.
  return nettest::ScriptServer([=](int fd, int) {
    nettest::ScriptServer::read_request(fd);
    // Zero means the true size. A larger number promises bytes that never come, which is how a
    // body cut short is made.
    size_t length = announced ? announced : body.size();
    // `head` is the rest of the status line plus any fields, without a final line break, because
    // the next field's separator is added here. The half is rounded down, so a body of odd length
    // sends its extra byte after the pause.
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(length) +
                                            "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 2));
    std::this_thread::sleep_for(pause);
    nettest::ScriptServer::send_all(fd, body.substr(body.size() / 2));
  });
}

std::string address(const nettest::ScriptServer& s, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(s.port()) + path;
}

downloads::DownloadRequest memory_request(std::string name, const std::string& text) {
  // Braced initialisers are evaluated left to right, so the URL is built from `name` before the
  // name is moved away. Swapping these two would build the URL from a moved-from string.
  return {text.size(), *net::Url::parse("https://x.example/" + name), std::move(name),
          downloads::Reader::of_bytes(std::vector<uint8_t>(text.begin(), text.end()))};
}

// Content-Disposition decides here, not the type: text/html would otherwise be a page to show. The
// "../" in the suggested name must not lead out of the downloads folder, so the file is expected
// as plain report.pdf.
TEST(Downloads, AttachmentNavigationSavesTheBody) {
  // Declared before the browser, so it is destroyed after it and the folders outlast the browser
  // that writes to them.
  fixture::Folders env;
  std::string body = pattern(700'000);
  auto s = server("200 OK\r\nContent-Type: text/html\r\nContent-Disposition: attachment; filename=\"../report.pdf\"",
                  body, 150ms);
  auto b = fixture::make_browser(400, 300);
  b->open_tab(*net::Url::parse("about:blank"), true, false);
  // The blank page has to be committed first, or there would be no page for the tab to keep when
  // the next navigation turns into a download.
  ASSERT_TRUE(pump_until(*b, [&] { return !b->tabs[0].busy; }));
  b->navigate(0, *net::Url::parse(address(s, "/get")), std::nullopt, browser::NavMode::NewEntry);
  ASSERT_TRUE(pump_until(*b, [&] { return all_finished(*b); }));

  // A reference into the list, so it is good only while no download is added or removed.
  const downloads::Download& d = b->downloads.entries[0];
  EXPECT_EQ(d.status.kind, DownloadStatus::Kind::Done) << d.status.error;
  EXPECT_EQ(fs::path(d.path), env.downloads() / "report.pdf");
  EXPECT_EQ(d.received, body.size());
  EXPECT_EQ(d.total, body.size());
  EXPECT_EQ(nettest::read_text(env.downloads() / "report.pdf"), body);
  // The body is written under a ".part" name first; once the download is done that name must be
  // gone and only the final one left.
  EXPECT_FALSE(fs::exists(env.downloads() / "report.pdf.part"));
  // 700000 / 1024 is 683.6, shown rounded as 684 KB.
  EXPECT_EQ(b->status_text, "Saved report.pdf (684 KB) to Downloads");
  EXPECT_TRUE(b->downloads_button_shown());
  // The tab stopped loading and kept its page.
  EXPECT_FALSE(b->tabs[0].busy);
  EXPECT_EQ(b->tabs[0].page_url()->serialize(), "about:blank");
  // One line per download, its fields separated by tabs: start time, outcome, bytes, path and
  // address. Comparing the whole file also proves that nothing else was logged.
  EXPECT_EQ(nettest::read_text(env.file("downloads.tsv")),
            std::to_string(d.started) + "\tdone\t700000\t" + d.path + "\t" + address(s, "/get") + "\n");
}

// A PDF sent as an attachment is saved (without the header the viewer
// shows it).
TEST(Downloads, PdfAttachmentInANewTabSavesAndShowsTheDownloadsPage) {
  fixture::Folders env;
  // The header gives no filename, so the name comes from the last part of the URL's path, doc.pdf.
  auto s = server("200 OK\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment", "%PDF-1.4\n%%EOF\n");
  auto b = fixture::make_browser(400, 300);
  b->open_tab(*net::Url::parse(address(s, "/files/doc.pdf")), true, false);
  ASSERT_TRUE(pump_until(*b, [&] { return all_finished(*b); }));
  EXPECT_EQ(b->downloads.entries[0].status.kind, DownloadStatus::Kind::Done);
  EXPECT_EQ(nettest::read_text(env.downloads() / "doc.pdf"), "%PDF-1.4\n%%EOF\n");
  // A tab opened only for the download turns to the downloads page.
  ASSERT_TRUE(b->tabs[0].pending_url || b->tabs[0].page);
  // The downloads page may still be loading or already be committed at this point, so the test
  // asks for the shown URL, which covers both.
  EXPECT_EQ(b->tabs[0].shown_url()->serialize(), "about:downloads");
}

// The entries are checked before anything is pumped, so targets, ids and the status text must all
// be settled by the time start() returns. The second download has to avoid a name that so far
// exists only in the first one's entry.
TEST(Downloads, SameNamesStartedTogetherGetDifferentTargets) {
  fixture::Folders env;
  auto b = fixture::make_browser(400, 300);
  downloads::start(*b, memory_request("same.txt", "one"));
  downloads::start(*b, memory_request("same.txt", "two"));
  // A name of ".." would point at the parent folder, so it is replaced by the fallback "download".
  downloads::start(*b, memory_request("..", "three"));
  ASSERT_EQ(b->downloads.entries.size(), 3u);
  // Newest first; the names were decided before any file existed.
  EXPECT_EQ(fs::path(b->downloads.entries[2].path).filename(), "same.txt");
  EXPECT_EQ(fs::path(b->downloads.entries[1].path).filename(), "same (1).txt");
  // Ids grow in the order of starting while the list runs the other way, so index 2 holds the
  // lowest id.
  EXPECT_EQ(b->downloads.entries[1].id, b->downloads.entries[2].id + 1);
  EXPECT_EQ(fs::path(b->downloads.entries[0].path).filename(), "download");  // made safe once more
  EXPECT_EQ(b->status_text, "Downloading download\u2026");
  ASSERT_TRUE(pump_until(*b, [&] { return all_finished(*b); }));
  EXPECT_EQ(nettest::read_text(env.downloads() / "same.txt"), "one");
  EXPECT_EQ(nettest::read_text(env.downloads() / "same (1).txt"), "two");
  // Every target lies inside the downloads folder.
  for (const auto& d : b->downloads.entries) EXPECT_EQ(fs::path(d.path).parent_path(), env.downloads()) << d.path;
}

TEST(Downloads, CancelRemovesThePartFile) {
  fixture::Folders env;
  // The first 200,000 bytes arrive at once and the rest 600 ms later, which leaves a window in
  // which the download is surely unfinished.
  auto s = server("200 OK\r\nContent-Type: application/zip", pattern(400'000), 600ms);
  auto b = fixture::make_browser(400, 300);
  b->download_url(*net::Url::parse(address(s, "/a.zip")));  // no active tab: nothing
  EXPECT_FALSE(b->status_text);
  b->open_tab(*net::Url::parse("about:blank"), true, false);
  b->download_url(*net::Url::parse(address(s, "/a.zip")));
  EXPECT_EQ(b->status_text, "Starting download of " + address(s, "/a.zip"));
  // Cancelling waits for the part file, otherwise the checks below could pass merely because
  // nothing had been written yet.
  ASSERT_TRUE(pump_until(*b, [&] { return fs::exists(env.downloads() / "a.zip.part"); }));
  // Setting the flag is only a request. The entry turns to Cancelled when the download's closing
  // message is handled, hence the pumping that follows.
  b->downloads.entries[0].cancel->store(true);
  ASSERT_TRUE(pump_until(*b, [&] { return all_finished(*b); }));
  EXPECT_EQ(b->downloads.entries[0].status.kind, DownloadStatus::Kind::Cancelled);
  EXPECT_EQ(b->status_text, "Cancelled a.zip");
  EXPECT_FALSE(fs::exists(env.downloads() / "a.zip.part"));
  EXPECT_FALSE(fs::exists(env.downloads() / "a.zip"));
  EXPECT_NE(nettest::read_text(env.file("downloads.tsv")).find("\tcancelled\t"), std::string::npos);
}

TEST(Downloads, FailuresAreNeverReportedAsDone) {
  fixture::Folders env;
  // The body ends early: a network error, the ".part" file removed.
  auto s = server("200 OK\r\nContent-Type: application/zip", pattern(5000), 0ms, 100'000);
  auto b = fixture::make_browser(400, 300);
  b->open_tab(*net::Url::parse("about:blank"), true, false);
  b->download_url(*net::Url::parse(address(s, "/t.zip")));
  ASSERT_TRUE(pump_until(*b, [&] { return all_finished(*b); }));
  const downloads::Download& d = b->downloads.entries[0];
  EXPECT_EQ(d.status.kind, DownloadStatus::Kind::Failed);
  EXPECT_TRUE(d.status.error.starts_with("Network error: ")) << d.status.error;
  EXPECT_EQ(b->status_text, "Download of t.zip failed: " + d.status.error);
  // An empty folder rules out both the part file and a truncated t.zip.
  EXPECT_TRUE(fs::is_empty(env.downloads()));
  EXPECT_NE(nettest::read_text(env.file("downloads.tsv")).find("\tfailed:Network error: "), std::string::npos);

  // A forced download answered with an error status starts nothing.
  auto missing = server("404 Not Found\r\nContent-Type: text/html", "gone");
  b->download_url(*net::Url::parse(address(missing, "/x")));
  // The text left by the first failure begins "Download of t.zip failed", so it can't satisfy this
  // prefix and end the wait early.
  ASSERT_TRUE(pump_until(*b, [&] { return b->status_text->starts_with("Download failed"); }));
  EXPECT_EQ(b->status_text, "Download failed: server answered 404");
  // Still the single entry of t.zip: the 404 answer added none.
  EXPECT_EQ(b->downloads.entries.size(), 1u);

  // A downloads folder that cannot be made: a notice and no entry.
  nettest::write_text(env.root() / "file", "x");
  ::setenv("LARKSPAN_DOWNLOAD_DIR", (env.root() / "file" / "sub").c_str(), 1);
  // The configured folder lies beneath a regular file, so creating it must fail. The notice is
  // expected straight after the call, without pumping.
  downloads::start(*b, memory_request("n.txt", "x"));
  EXPECT_TRUE(b->status_text->starts_with("Download failed: Can't create " + (env.root() / "file" / "sub").string() + ": "))
      << *b->status_text;
  EXPECT_EQ(b->downloads.entries.size(), 1u);
}

// The name a download link suggests holds for an answer of the origin the
// link named; one a redirect brought from another origin keeps its own name.
TEST(Downloads, SuggestedNamesHoldOnlyForTheOriginAsked) {
  fixture::Folders env;
  // The two servers listen on different ports, and a port is part of an origin, so the redirect
  // between them crosses origins although both are on 127.0.0.1.
  auto target = server("200 OK\r\nContent-Type: text/csv", "a,b\n");
  auto redirect = server("302 Found\r\nLocation: " + address(target, "/report.csv"), "");
  struct Case {
    std::string url;
    const char* saved;
  } cases[] = {{address(target, "/report.csv"), "chosen.txt"}, {address(redirect, "/go"), "report.csv"}};
  auto b = fixture::make_browser(400, 300);
  b->open_tab(*net::Url::parse("about:blank"), true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // From the second case on, the list already holds a finished entry, so all_finished() alone
    // would be true at once. The count has to grow as well.
    size_t before = b->downloads.entries.size();
    b->download_url(*net::Url::parse(c.url), "chosen.txt");
    ASSERT_TRUE(pump_until(*b, [&] { return b->downloads.entries.size() > before && all_finished(*b); }));
    EXPECT_EQ(fs::path(b->downloads.entries[0].path).filename(), c.saved);
    // Clears the folder, so one case's file can't push the next case to a numbered name.
    fs::remove(b->downloads.entries[0].path);
  }
}

// A loopback site: "/page?BODY" is an HTML page of BODY (as written,
// percent-encoded by the URL), anything else a text file.
nettest::ScriptServer site() {
  return nettest::ScriptServer([](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    // Takes the text between the method and the next space: in "GET /file.txt HTTP/1.1" the space
    // is at 13, so 13 - 4 = 9 characters, "/file.txt". The offset of 4 holds only for GET.
    std::string path = head.substr(4, head.find(' ', 4) - 4);
    std::string fields = "Content-Type: text/plain", body = "file body";
    if (path.starts_with("/page?")) {
      fields = "Content-Type: text/html";
      // The first 6 characters are "/page?"; what follows is the markup, decoded because the URL
      // parser percent-encoded it.
      body = net::url::percent_decode(path.substr(6), false);
    }
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\n" + fields + "\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  });
}

// The names of the files the downloads loading `page` of `s` started have
// saved, a second after the page loaded.
std::vector<std::string> saved_by(const nettest::ScriptServer& s, const std::string& page) {
  auto b = fixture::make_browser(400, 300);
  b->settings.memory_saver = settings::MemorySaver::Off;
  b->open_tab(*net::Url::parse(address(s, "/page?" + page)), true, false);
  // A page that rightly saves nothing gives no event to wait for, so the loop runs for at least a
  // second to give an unwanted download time to appear.
  auto until = std::chrono::steady_clock::now() + 1s;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one. An empty list is accepted as an end state here, unlike in all_finished().
  EXPECT_TRUE(pump_until(*b, [&] {
    // The page's scripts, frames and requests run as the window's loop runs them.
    features::tick(*b);
    features::tick_active_page(*b);
    return std::chrono::steady_clock::now() > until && !b->tabs[0].busy &&
           (b->downloads.entries.empty() || all_finished(*b));
  }));
  std::vector<std::string> names;
  for (const auto& d : b->downloads.entries) {
    if (d.status.kind == DownloadStatus::Kind::Done) names.push_back(fs::path(d.path).filename().string());
  }
  // The list is newest first; sorting makes the result independent of the order of starting.
  std::sort(names.begin(), names.end());
  return names;
}

// A script's click on a download link saves the page's own file (once
// without the user's activation), a blob's bytes included.
TEST(Downloads, ScriptClicksOnDownloadLinksSave) {
  // Shared start of the pages, left inside an open script element; each case adds its calls and
  // the closing tag.
  const std::string click =
      "<body><script>function save(href, name) { const a = document.createElement('a'); a.href = href;"
      " a.download = name; document.body.append(a); a.click(); }";
  struct Case {
    const char* label;
    std::string page;
    std::vector<std::string> saved;
  } cases[] = {
      {"own file", click + "save('/file.txt', 'chosen.txt')</script>", {"chosen.txt"}},
      {"second click without activation", click + "save('/file.txt', 'a.txt'); save('/file.txt', 'b.txt')</script>",
       {"a.txt"}},
      {"blob", click + "save(URL.createObjectURL(new Blob(['made'])), 'made.txt')</script>", {"made.txt"}},
  };
  auto s = site();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Fresh folders for each case, so an earlier file can't affect the names. They outlive the
    // browser inside saved_by(), so the blob's file can still be read below.
    fixture::Folders env;
    EXPECT_EQ(saved_by(s, c.page), c.saved);
    if (std::string_view(c.label) == "blob") EXPECT_EQ(nettest::read_text(env.downloads() / "made.txt"), "made");
  }
}

TEST(Downloads, ProgressUpdatesTheEntry) {
  fixture::Folders env;
  auto b = fixture::make_browser(400, 300);
  downloads::start(*b, memory_request("p.txt", "abc"));
  uint64_t id = b->downloads.entries[0].id;
  // Cleared after start(), so that a set flag below can only come from the progress message.
  b->needs_redraw = false;
  b->apply_outcome(downloads::DownloadProgress{id, 2});
  EXPECT_EQ(b->downloads.entries[0].received, 2u);
  EXPECT_TRUE(b->needs_redraw);
  b->apply_outcome(downloads::DownloadProgress{id + 50, 9});  // unknown id: nothing
  ASSERT_TRUE(pump_until(*b, [&] { return all_finished(*b); }));
  // The thread's own count ends at the true size of 3, replacing the 2 set by hand and untouched
  // by the stray 9.
  EXPECT_EQ(b->downloads.entries[0].received, 3u);
}

// The document result of the tab's navigation in flight.
void commit(browser::Browser& b, size_t i, std::string_view address) {
  auto outcome = std::make_unique<page::LoadOutcome>(page::LoadOutcome::from_html(*net::Url::parse(address), "", {}));
  // Id and generation are read from the tab at the moment of the call, so the message answers its
  // latest navigation. Call it after that navigation has started.
  b.apply_outcome(page::NavigationMessage{std::move(outcome), b.tabs[i].id, b.tabs[i].nav_generation});
}

TEST(Downloads, DownloadsPageRefreshesAtMostTwiceASecondUnlessForced) {
  fixture::Folders env;
  auto b = fixture::make_browser(400, 300);
  for (const char* address : {"about:downloads", "about:blank", "about:downloads"}) {
    b->open_tab(*net::Url::parse(address), false, false);
    commit(*b, b->tabs.size() - 1, address);
  }
  b->tabs[2].busy = true;  // a tab still loading is left alone
  // A navigation raises its tab's generation by one, so comparing these lists shows which tabs
  // were reloaded without waiting for any load.
  auto generations = [&] {
    std::vector<uint64_t> g;
    for (const auto& t : b->tabs) g.push_back(t.nav_generation);
    return g;
  };
  auto before = generations();
  // One second back is longer than the half second required between refreshes, so the first call
  // is due.
  b->downloads_refreshed = browser::Clock::now() - 1s;
  downloads::show_page(*b, false);
  EXPECT_EQ(generations(), (std::vector<uint64_t>{before[0] + 1, before[1], before[2]}));
  EXPECT_EQ(b->tabs[0].nav_mode, browser::NavMode::Reload);
  // Ends the reload. Otherwise the next call might skip the tab for being busy, and the time limit
  // would go untested.
  commit(*b, 0, "about:downloads");
  downloads::show_page(*b, false);  // too soon after the last refresh
  EXPECT_EQ(generations()[0], before[0] + 1);
  commit(*b, 0, "about:downloads");
  // Forced, so it reloads although the last refresh has only just happened: the second rise in
  // total.
  downloads::show_page(*b, true);
  EXPECT_EQ(generations()[0], before[0] + 2);
}

// A download that ends while the downloads page is on its way (built while
// the download still ran) must not leave it showing a running download.
TEST(Downloads, ADownloadEndingWhileItsPageLoadsIsShownEnded) {
  fixture::Folders env;
  auto b = fixture::make_browser(400, 300);
  b->open_tab(*net::Url::parse("about:blank"), true, false);
  commit(*b, 0, "about:blank");
  // An entry made by hand with no thread behind it, so it ends exactly when the test sends the
  // message.
  downloads::Download running;
  running.id = 42;
  running.path = (env.downloads() / "x.bin").string();
  running.url = "https://x.example/x.bin";
  b->downloads.entries.push_back(running);
  // Keeps ids handed out later from colliding with the 42 used above.
  b->downloads.next_id = 43;
  auto shown_text = [&] {
    auto document = b->tabs[0].page->document->borrow();
    return document->text_content(*document->document_element());
  };
  // The user opens the page (a new entry) and, in another case, reloads it.
  for (browser::NavMode mode : {browser::NavMode::NewEntry, browser::NavMode::Reload}) {
    // Back to running, since the previous round left the entry failed.
    b->downloads.entries[0].status = {};
    size_t entries = b->tabs[0].history.size();
    b->navigate(0, *net::Url::parse("about:downloads"), std::nullopt, mode);
    ASSERT_TRUE(b->tabs[0].busy);
    // Sent after the navigation has begun and before anything is pumped, so the end falls while
    // the page is still on its way.
    b->apply_outcome(downloads::DownloadFinished{42, base::fail("Network error: reset")});
    ASSERT_TRUE(pump_until(*b, [&] { return !b->tabs[0].busy; }));
    std::string text = shown_text();
    EXPECT_NE(text.find("Network error: reset"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cancel"), std::string::npos) << text;
    // Bringing the page up to date must not add a history entry of its own: opening it adds
    // exactly one, reloading none.
    EXPECT_EQ(b->tabs[0].history.size(), mode == browser::NavMode::NewEntry ? entries + 1 : entries);
  }
}

TEST(Downloads, SavePageAsMarkdown) {
  fixture::Folders env;
  auto b = fixture::make_browser(400, 300);
  markdown::save_page_as_markdown(*b);  // no tab, no page: nothing
  EXPECT_TRUE(b->downloads.entries.empty());

  b->open_tab(*net::Url::parse("https://news.example/a"), true, false);
  auto outcome = std::make_unique<page::LoadOutcome>(page::LoadOutcome::from_html(
      *net::Url::parse("https://news.example/a"), "<title>  Big\n news: a/b  </title><p>Text *here*", {}));
  b->apply_outcome(page::NavigationMessage{std::move(outcome), b->tabs[0].id, b->tabs[0].nav_generation});
  auto record = markdown::active_page_markdown(*b);
  ASSERT_TRUE(record);
  // Runs of whitespace, line breaks included, collapse to one space and the ends are trimmed.
  EXPECT_EQ(record->title, "Big news: a/b");
  markdown::save_page_as_markdown(*b);
  ASSERT_EQ(b->downloads.entries.size(), 1u);
  // The text is complete in memory before the download starts, so the total is known at once.
  EXPECT_EQ(b->downloads.entries[0].total, record->markdown.size());
  EXPECT_EQ(b->downloads.entries[0].url, "https://news.example/a");
  ASSERT_TRUE(pump_until(*b, [&] { return all_finished(*b); }));
  // The title becomes the file name with ":" and "/" replaced by "_", as a slash would name a
  // folder. The record's title keeps both characters.
  EXPECT_EQ(nettest::read_text(env.downloads() / "Big news_ a_b.md"), record->markdown);
  // The literal asterisks are escaped, or Markdown would read them as emphasis.
  EXPECT_NE(record->markdown.find("\nText \\*here\\*\n"), std::string::npos) << record->markdown;
}

}  // namespace
