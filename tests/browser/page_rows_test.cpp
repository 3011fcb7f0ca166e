/*
 * Checks the HTML built for the browser's own about: pages: rows for downloads, bookmarks,
 * passwords, cookies, permissions and settings, plus the time, escaping and error page helpers
 * they stand beside. The row functions take plain data and return a string, so the tests need no
 * browser and mostly search for the telling fragment. Finished downloads are the exception,
 * because their row also depends on whether the file is on disk. The last test covers the filter
 * that picks saved logins by a search text.
 */
#include "browser/page_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "page/pages.h"

namespace {

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The address contains '&' so that rows must escape it, and the id 7 reappears in the action
// links. The time is left at its default, which the age checks below count from.
downloads::Download download(std::string path, downloads::DownloadStatus::Kind kind, uint64_t received,
                             std::optional<uint64_t> total) {
  downloads::Download d;
  d.path = std::move(path);
  d.url = "https://files.example/get?a=1&b=2";
  d.status.kind = kind;
  d.received = received;
  d.total = total;
  d.id = 7;
  return d;
}

TEST(PageHelpers, TimesEscapesAndTheErrorPage) {
  // Each pair sits on either side of a unit's limit, and ages round down: 200000 seconds is 2.3
  // days and reads "2 days ago". Days have no singular form.
  struct {
    uint64_t ago;
    const char* text;
  } times[] = {{0, "just now"},      {59, "just now"},     {60, "1 min ago"},    {3599, "59 min ago"},
               {3600, "1 h ago"},    {86399, "23 h ago"},  {86400, "1 days ago"}, {200000, "2 days ago"}};
  for (auto& t : times) EXPECT_EQ(pages::time_ago(1'000'000, 1'000'000 - t.ago), t.text) << t.ago;
  // A time later than now, as after a clock change, reads "just now". Subtracting these unsigned
  // numbers unchecked would wrap round to a huge age.
  EXPECT_EQ(pages::time_ago(100, 500), "just now");
  // Text that already looks escaped is escaped again, so it shows literally. Single quotes pass
  // through, so escaped text belongs only in double-quoted attributes.
  EXPECT_EQ(pages::html_escape("&lt; 'a' \"b\" <c>"), "&amp;lt; 'a' &quot;b&quot; &lt;c&gt;");
  std::string page = pages::error_page("http://x/\"<", "refused & gone");
  EXPECT_TRUE(page.starts_with("<!doctype html><html><head><title>Can't reach this page</title><style>\nhtml{"));
  EXPECT_TRUE(page.ends_with("<h1>Can't reach this page</h1>\n<p class=\"muted\">http://x/&quot;&lt;</p><div "
                             "class=\"card\"><b>Details</b><p class=\"muted\">refused &amp; gone</p></div></body></html>"));
}

TEST(PageRows, DownloadBadgesProgressAndStates) {
  using K = downloads::DownloadStatus::Kind;
  // The badge is the last extension in capitals, cut to four letters: "geojson" gives GEOJ. A name
  // whose only dot comes first has no extension and gets FILE.
  struct {
    const char* name;
    const char* badge;
  } badges[] = {{"report.tar.gz", "GZ"}, {"data.geojson", "GEOJ"}, {".profile", "FILE"}, {"README", "FILE"}};
  for (auto& c : badges) {
    std::string row = pages::download_row(0, download(std::string("/nowhere/") + c.name, K::Cancelled, 0, {}), true);
    EXPECT_TRUE(has(row, std::string("<span class=\"ext\">") + c.badge + "</span>")) << c.name;
  }
  // 50 of 200 bytes is 25.0%. Receiving more than the announced total stops at 100%, and an
  // unknown total keeps the bar at 0 and reports the bytes received instead.
  EXPECT_TRUE(has(pages::download_row(0, download("/x/a.bin", K::InProgress, 50, 200), true), "width:25.0%"));
  EXPECT_TRUE(has(pages::download_row(0, download("/x/a.bin", K::InProgress, 500, 200), true), "width:100.0%"));
  std::string open_ended = pages::download_row(0, download("/x/a.bin", K::InProgress, 2048, {}), true);
  EXPECT_TRUE(has(open_ended, "width:0.0%"));
  EXPECT_TRUE(has(open_ended, "2 KB downloaded"));
  EXPECT_TRUE(has(open_ended, "href=\"about:downloads?cancel=7\">Cancel</a></div></div>"));
  EXPECT_TRUE(has(open_ended, "<a class=\"src\" href=\"https://files.example/get?a=1&amp;b=2\">files.example</a>"));

  // The download finished but its path does not exist, so the row is marked dead and offers no
  // Open link.
  std::string gone = pages::download_row(0, download("/nowhere/a.pdf", K::Done, 10, 10), true);
  EXPECT_TRUE(has(gone, "<div class=\"row dead\">"));
  EXPECT_TRUE(has(gone, "Deleted from disk"));
  EXPECT_FALSE(has(gone, "open="));
  auto file = std::filesystem::temp_directory_path() / "larkspan-row-test.sh";
  std::ofstream(file) << "x";
  // The file exists this time, and the false argument is what withholds the Open link, leaving
  // "Show in folder". The age is counted from zero: 100 seconds gives "1 min ago".
  std::string program = pages::download_row(100, download(file.string(), K::Done, 1, 1), false);
  EXPECT_TRUE(has(program, "1 B \u00b7 1 min ago"));
  EXPECT_FALSE(has(program, "open="));
  EXPECT_TRUE(has(program, "<a class=\"act \" href=\"about:downloads?show=7\">Show in folder</a>"));
  EXPECT_TRUE(has(pages::download_row(100, download(file.string(), K::Done, 1, 1), true, "ab"),
                  "<a class=\"act primary\" href=\"about:downloads?open=7&t=ab\">Open</a>"));
  // Removed only now, because the Done rows above need the file on disk to be more than dead rows.
  std::filesystem::remove(file);
  EXPECT_TRUE(has(pages::download_row(0, download("/x/a", K::Failed, 0, {}), true), "Failed \u2014 "));
}

TEST(PageRows, InitialsNamesAndPlurals) {
  bookmarks::Bookmark plain{"www.www.\u00dfite.example/path", "", 0};
  std::string row = pages::bookmark_row(plain);
  EXPECT_TRUE(has(row, "<span class=\"fav\">SS</span>"));
  EXPECT_TRUE(has(row, "<a class=\"title\" href=\"www.www.\u00dfite.example/path\">www.www.\u00dfite.example/path</a>"));
  EXPECT_TRUE(has(row, "<span class=\"host\">www.www.\u00dfite.example</span>"));

  // The query is handed over already encoded, so links must carry "q%26" unchanged; encoding it
  // again would give "q%2526".
  pages::PasswordRowContext context{"q%26", "tok", 1000};
  std::string digit = pages::password_row(context, {"https://www.-9lives.example", "", 3, std::nullopt, 1000});
  EXPECT_TRUE(has(digit, "<span class=\"fav\">9</span>"));
  EXPECT_TRUE(has(digit, "<span class=\"user muted\">No username</span>"));
  // The row is given no password here, so the eight dots cannot reveal its length.
  EXPECT_TRUE(has(digit, "<span class=\"pw\">\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022</span>"));
  EXPECT_TRUE(has(digit, "about:passwords?show=3&q=q%26&t=tok\">Show</a>"));
  std::string shown = pages::password_row(context, {"https://--.example", "me<", 3, "p&w", 0});
  EXPECT_TRUE(has(shown, "<span class=\"fav\">E</span>"));
  EXPECT_TRUE(has(shown, "<span class=\"pw shown\">p&amp;w</span><a class=\"act tg\" href=\"about:passwords?q=q%26\">Hide</a>"));
  // A host without a letter or digit leaves the initial empty.
  EXPECT_TRUE(has(pages::password_row(context, {"https://--", "u", 1, std::nullopt, 0}), "<span class=\"fav\"></span>"));

  EXPECT_TRUE(has(pages::cookie_site_row("a.example", 1), "1 cookie</span>"));
  EXPECT_TRUE(has(pages::cookie_site_row("a.example", 0), "0 cookies</span>"));
  EXPECT_TRUE(has(pages::cookie_site_row("a&b", 2), "cookies_del=a%26b\""));
  using K = permissions::PermissionKind;
  // The same Allow decision reads Blocked for the camera and Allowed for notifications, so the row
  // does not simply repeat the stored decision.
  EXPECT_TRUE(has(pages::permission_row("s", K::Camera, permissions::Decision::Allow), "Camera: Blocked"));
  EXPECT_TRUE(has(pages::permission_row("s", K::Notifications, permissions::Decision::Allow),
                  "Notifications: Allowed</span></span><a class=\"act\" href=\"about:settings?perm_reset=s+notifications\">"));
  EXPECT_EQ(pages::never_save_row("q", "t", "https://a.example"),
            "<div class=\"row\"><span class=\"site\">a.example<span class=\"used\">https://a.example</span></span><a "
            "class=\"act\" href=\"about:passwords?never_del=https%3A%2F%2Fa.example&q=q&t=t\">Remove</a></div>");
  // The link carries the state to switch to, not the present one: a switch that is on links to
  // gpc=0.
  EXPECT_EQ(pages::switch_row("gpc", true, "G<", "d"),
            "<a class=\"row\" href=\"about:settings?gpc=0\"><span class=\"ot\"><span class=\"name\">G&lt;</span><span "
            "class=\"sub\">d</span></span><span class=\"sw on\"><span class=\"k\"></span></span></a>");
}

}  // namespace

#include "browser/login_filter.h"

namespace {

TEST(ListFilters, LoginsMatchBySiteOrUserName) {
  auto login = [](const char* site, const char* user, uint64_t id) {
    passwords::Login l;
    l.site = site;
    l.username = user;
    l.id = id;
    return l;
  };
  std::vector<passwords::Login> logins = {login("https://a.example", "Alice", 1), login("https://bob.example", "", 2),
                                          login("https://c.example", "carol", 3)};
  passwords::LoginFilter f(logins, "b");
  // "b" occurs only in the second login's site. next() then answers null once no further login
  // matches.
  EXPECT_EQ(f.next()->id, 2u);
  EXPECT_EQ(f.next(), nullptr);
  passwords::LoginFilter user(logins, "alice");
  // The match ignores case: "alice" finds the stored "Alice".
  EXPECT_EQ(user.next()->id, 1u);
}

}  // namespace
