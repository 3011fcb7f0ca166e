// about:passwords and about:downloads over a profile with saved logins and downloads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "browser/browser.h"
#include "browser/internal_pages.h"
#include "profile_fixture.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;

// Drives about:passwords and about:downloads by address alone: an action is a query parameter, and
// generating the page carries it out. The tests then check the returned HTML, the browser's lists
// in memory and the files in the private profile. Actions that change or reveal something need the
// browser's token, which both pages take from `passwords.token` and the tests append as `&t=`.
// Each test makes its Folders before any browser, so that the browsers see the private folders.
passwords::SavedLogin login(std::string site, std::string user, std::string password) {
  passwords::SavedLogin l;
  l.site = std::move(site);
  l.username = std::move(user);
  l.set_password(password);
  return l;
}

// Saves three logins and returns a fresh browser that reads them back.
std::unique_ptr<browser::Browser> browser_with_logins() {
  {
    // This browser ends with the inner scope, so the logins can reach the returned one only
    // through the saved file.
    auto b = fixture::make_browser(1000, 700);
    b->passwords.load();
    // The logins are saved out of order on purpose for the sorting check: zeta, alpha, localhost
    // here, but alpha, localhost, zeta on the page.
    b->passwords.entries.push_back(login("https://zeta.example", "zed", "pw-zeta"));
    b->passwords.entries.push_back(login("https://alpha.example", "Ann.Smith", "pw-alpha"));
    b->passwords.entries.push_back(login("http://localhost:8080", "", "pw-local"));
    EXPECT_EQ(b->passwords.save(), std::nullopt);
  }
  return fixture::make_browser(1000, 700);
}

// Calls that drop the result still matter, since generating the page performs its action. A failed
// generation is recorded as a test failure and gives an empty string, so the test runs on. Tests
// that also need the canonical address call generate() themselves.
std::string page(browser::Browser& b, const std::string& address) {
  auto generated = internal_pages::generate(b, 0, *net::Url::parse(address));
  EXPECT_TRUE(generated) << address;
  return generated ? generated->html : std::string();
}

bool has(const std::string& html, std::string_view text) { return html.find(text) != std::string::npos; }

TEST(PasswordsPage, ListsSearchesRevealsAndDeletes) {
  fixture::Folders p;
  auto b = browser_with_logins();
  // Read before the first page is generated, the token stays valid for all later requests to this
  // browser.
  const std::string t = "&t=" + b->passwords.token;
  std::string all = page(*b, "about:passwords");
  EXPECT_TRUE(has(all, "3 saved on this device"));
  EXPECT_LT(all.find("alpha.example"), all.find("localhost"));  // sorted by the site without its scheme
  EXPECT_LT(all.find("localhost"), all.find("zeta.example"));
  EXPECT_FALSE(has(all, "pw-alpha"));
  // The search finds a user name, ignoring case; the token never shows in the address.
  auto found = internal_pages::generate(*b, 0, *net::Url::parse("about:passwords?q=ann.SMITH"));
  EXPECT_TRUE(has(found->html, "alpha.example"));
  EXPECT_FALSE(has(found->html, "zeta.example"));
  EXPECT_EQ(found->canonical, "about:passwords?q=ann.SMITH");
  EXPECT_TRUE(has(page(*b, "about:passwords?q=nothing-like-it"), "No matches."));

  // Sorting affects only what the page shows: `entries` keeps the saved order, so alpha is at
  // index 1 although it is listed first.
  uint64_t alpha = b->passwords.entries[1].id;
  // Without the token (or with a wrong one first) nothing is revealed or deleted.
  EXPECT_FALSE(has(page(*b, "about:passwords?show=" + std::to_string(alpha)), "pw-alpha"));
  // `t` already starts with "&t=", so this address carries two tokens, "wrong" and then the real
  // one; the real one in second place does not help.
  EXPECT_FALSE(has(page(*b, "about:passwords?show=" + std::to_string(alpha) + "&t=wrong" + t), "pw-alpha"));
  page(*b, "about:passwords?del=" + std::to_string(alpha) + "&t=" + std::string(32, '0'));
  EXPECT_EQ(b->passwords.entries.size(), 3u);
  auto shown = internal_pages::generate(*b, 0, *net::Url::parse("about:passwords?show=" + std::to_string(alpha) + t));
  EXPECT_TRUE(has(shown->html, "pw-alpha"));
  EXPECT_EQ(shown->canonical, "about:passwords");  // nothing of the action stays in the address bar

  std::string deleted = page(*b, "about:passwords?del=" + std::to_string(alpha) + t);
  EXPECT_TRUE(has(deleted, "Password deleted."));
  EXPECT_TRUE(has(deleted, "2 saved on this device"));
  // An id that no login has, even with the right token, gives no confirmation.
  EXPECT_FALSE(has(page(*b, "about:passwords?del=999" + t), "Password deleted."));
  // The deletion reached the file: a new run sees two logins.
  auto next = fixture::make_browser(1000, 700);
  next->passwords.load();
  EXPECT_EQ(next->passwords.entries.size(), 2u);
}

TEST(PasswordsPage, OfferSwitchAndNeverSavedSites) {
  fixture::Folders p;
  auto b = fixture::make_browser(1000, 700);
  const std::string t = "&t=" + b->passwords.token;
  b->settings.add_password_never("https://never.example");
  b->settings.save();
  std::string html = page(*b, "about:passwords");
  EXPECT_TRUE(has(html, "No saved passwords yet."));
  EXPECT_TRUE(has(html, "never.example"));
  // The offer to save passwords is on in a new profile; the request below turns it off.
  EXPECT_TRUE(has(html, "<span class=\"sw on\">"));
  std::string off = page(*b, "about:passwords?offer=yes" + t);
  EXPECT_TRUE(has(off, "Larkspan won't offer to save passwords."));
  EXPECT_FALSE(b->settings.passwords);
  // The switch is written to the settings file by the request itself, as the name, a tab and 0;
  // the test makes no save() call after it.
  EXPECT_NE(nettest::read_text(p.file("settings.tsv")).find("passwords\t0"), std::string::npos);
  std::string forgotten = page(*b, "about:passwords?never_del=https%3A%2F%2Fnever.example" + t);
  EXPECT_TRUE(has(forgotten, "Larkspan will offer to save passwords for never.example again."));
  EXPECT_TRUE(b->settings.password_never.empty());
  EXPECT_TRUE(has(forgotten, "No sites yet."));
}

TEST(PasswordsPage, DamagedStoreShowsTheProblem) {
  fixture::Folders p;
  // Called only for the file it saves; the returned browser is dropped at once, before the file is
  // overwritten.
  browser_with_logins();
  nettest::write_text(p.file("passwords.bin"), "LKPW\x01 damaged beyond repair, long enough to be read");
  auto b = fixture::make_browser(1000, 700);
  std::string html = page(*b, "about:passwords");
  EXPECT_TRUE(has(html, "<div class=\"problem\">Saved passwords couldn't be opened: "));
  // Once the page has shown the problem no notice is left pending, and the damaged file is kept
  // under a new name.
  EXPECT_FALSE(b->passwords.notice_pending);
  EXPECT_TRUE(fs::exists(p.file("passwords.bin.bad")));
}

// Despite the name, `kind` may be InProgress too. The 5 of 5 bytes are the same for each kind, so
// only `kind` tells a running download from a finished one.
downloads::Download finished(uint64_t id, const fs::path& path, downloads::DownloadStatus::Kind kind) {
  downloads::Download d;
  d.id = id;
  d.path = path.string();
  d.url = "https://files.example/" + path.filename().string();
  d.status.kind = kind;
  d.received = 5;
  d.total = 5;
  return d;
}

TEST(DownloadsPage, ActionsNeedTheTokenAndChangeTheList) {
  fixture::Folders p;
  auto b = fixture::make_browser(1000, 700);
  const std::string t = "&t=" + b->passwords.token;
  using K = downloads::DownloadStatus::Kind;
  nettest::write_text(p.download("report.pdf"), "%PDF-");
  nettest::write_text(p.download("setup.sh"), "echo");
  // The running download sits at index 0, where the cancel checks look for its flag. It has no
  // file on disk, unlike the two finished ones.
  b->downloads.entries.push_back(finished(3, p.download("big.iso"), K::InProgress));
  b->downloads.entries.push_back(finished(2, p.download("setup.sh"), K::Done));
  b->downloads.entries.push_back(finished(1, p.download("report.pdf"), K::Done));
  std::string html = page(*b, "about:downloads");
  EXPECT_TRUE(has(html, "report.pdf"));
  EXPECT_TRUE(has(html, "Clear list"));
  // "x" is only a placeholder to get the folder from; the closing "<" makes sure that the path
  // ends there.
  EXPECT_TRUE(has(html, "Saved to " + p.download("x").parent_path().string() + "<"));

  // A program is never opened; without the token nothing happens at all.
  EXPECT_TRUE(has(page(*b, "about:downloads?open=2" + t), "This file type can run programs; open it from its folder instead."));
  EXPECT_FALSE(has(page(*b, "about:downloads?open=2"), "This file type"));
  page(*b, "about:downloads?cancel=3");
  EXPECT_FALSE(b->downloads.entries[0].cancel->load());
  EXPECT_TRUE(has(page(*b, "about:downloads?cancel=3" + t), "Cancelling big.iso"));
  // Cancelling only raises the flag here: no transfer is running to react to it, so the entry
  // stays in the list as a running one.
  EXPECT_TRUE(b->downloads.entries[0].cancel->load());
  EXPECT_FALSE(has(page(*b, "about:downloads?cancel=99" + t), "Cancelling"));

  // Removing a running download keeps it; a finished one leaves the list and the file.
  EXPECT_TRUE(has(page(*b, "about:downloads?del=3" + t), "Removed big.iso from the list. The file stays on disk."));
  EXPECT_EQ(b->downloads.entries.size(), 3u);
  page(*b, "about:downloads?del=2" + t);
  EXPECT_EQ(b->downloads.entries.size(), 2u);
  EXPECT_TRUE(fs::exists(p.download("setup.sh")));
  // The removal is written to the list's file by the same request.
  EXPECT_EQ(nettest::read_text(p.file("downloads.tsv")).find("setup.sh"), std::string::npos);

  page(*b, "about:downloads?clear=1");
  EXPECT_EQ(b->downloads.entries.size(), 2u);
  // Clearing takes only finished downloads: of ids 3 and 1, report.pdf goes and the running
  // big.iso stays. With nothing finished left, the page no longer has "Clear list".
  std::string cleared = page(*b, "about:downloads?clear=1" + t);
  EXPECT_TRUE(has(cleared, "Download list cleared. Files stay in your Downloads folder."));
  ASSERT_EQ(b->downloads.entries.size(), 1u);
  EXPECT_EQ(b->downloads.entries[0].id, 3u);
  EXPECT_FALSE(has(cleared, "Clear list"));
  // The file is empty although the list still holds big.iso, as a running download is not written
  // to it.
  EXPECT_EQ(nettest::read_text(p.file("downloads.tsv")), "");
}

}  // namespace
