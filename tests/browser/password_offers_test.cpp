// Saved passwords through the browser on loopback pages: login forms found,
// submitted logins offered and saved, the password menu filling them after a restart.
#include "browser/password_offers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "browser/browser.h"
#include "page/page.h"
#include "page/site_server.h"
#include "profile_fixture.h"
#include "text/context.h"

namespace {

using fixture::pump_until;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Loads `address` in tab i over the network and lays the page out.
page::Page& load(browser::Browser& b, size_t i, const std::string& address) {
  // Navigation finishes in later turns of the browser, so the loop is pumped until the tab is idle
  // and has a page. The returned reference is to the page of this load, which is why the tests
  // take a new one after each load.
  b.navigate(i, *net::Url::parse(address), std::nullopt, browser::NavMode::NewEntry);
  EXPECT_TRUE(pump_until(b, [&] { return !b.tabs[i].busy && b.tabs[i].page; }));
  auto v = b.tab_viewport(i);
  // Whether a field can be seen depends on layout, so the page is laid out before the tests look
  // for login fields.
  b.tabs[i].page->update(*b.text, v.width, v.height);
  return *b.tabs[i].page;
}

dom::NodeId by_id(page::Page& p, const char* id) { return *p.document->borrow()->get_element_by_id(id); }

const char* kLogin =
    "<!doctype html><title>Sign in</title>"
    "<form id=f method=post action=/session><input id=user name=user><input id=pw name=pw type=password>"
    "<button id=go>Sign in</button></form>";

// Five ways to hide a field: transparent, placed off screen, invisible, shrunk to nothing and not
// displayed. Each sits in a form of its own, so each would be a candidate if it were visible.
const char* kHidden =
    "<!doctype html><div style='opacity:0'><form><input id=a type=password></form></div>"
    "<div style='position:absolute;left:-5000px'><form><input id=b type=password></form></div>"
    "<div style='visibility:hidden'><form><input id=c type=password></form></div>"
    "<div style='width:0;height:0;overflow:hidden'><form><input id=d type=password style='width:0;height:0;padding:0;border:0'></form></div>"
    "<form style='display:none'><input id=e type=password></form>";

// Types a login into the page and submits it with the button.
void sign_in(browser::Browser& b, page::Page& p, const std::string& user, const std::string& password) {
  (*p.form_state)[by_id(p, "user")] = user;
  (*p.form_state)[by_id(p, "pw")] = password;
  // Submits in the active tab, so the page passed in must be that tab's page. The typed values are
  // read from form_state, which is why they are set first.
  b.submit_form(b.active_tab, p, by_id(p, "go"));
}

TEST(PasswordOffers, LoginIsOfferedSavedAndFilledAfterARestart) {
  fixture::Folders profile;
  pagetest::SiteServer site({{"/login", {"text/html", kLogin}}, {"/session", {"text/html", "<p>welcome"}}});
  std::string origin = site.url("");
  {
    // This browser lives only inside the block. It is gone before the second one opens the same
    // profile, so the login found later must have come from disk.
    auto b = fixture::make_browser(1000, 700);
    b->open_tab(std::nullopt, true, false);
    page::Page& p = load(*b, 0, site.url("/login"));
    auto fields = passwords::find_login_fields(p);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->password, by_id(p, "pw"));
    EXPECT_EQ(fields->username, by_id(p, "user"));

    sign_in(*b, p, " ann ", "s3cret");
    ASSERT_TRUE(b->pending_login);
    EXPECT_EQ(b->pending_login->site, origin);
    EXPECT_EQ(b->pending_login->username, "ann");
    EXPECT_FALSE(b->pending_login->update);
    ASSERT_TRUE(pump_until(*b, [&] { return !b->tabs[0].busy; }));
    EXPECT_EQ(b->tabs[0].page_url()->path, "/session");  // the form went on to the server
    // The submission has moved the tab to /session, and the offer must outlive that one step;
    // otherwise it would vanish before the user could answer it.
    passwords::drop_stale_offer(*b);
    ASSERT_TRUE(b->pending_login);  // one page on: still the offer of this login
    passwords::save_login(*b);
    EXPECT_FALSE(b->pending_login);
    EXPECT_EQ(b->status_text, "Password saved for " + origin.substr(7));
    // The password must not appear as plain text in the stored file.
    EXPECT_EQ(nettest::read_text(profile.file("passwords.bin")).find("s3cret"), std::string::npos);
  }
  auto b = fixture::make_browser(1000, 700);
  b->open_tab(std::nullopt, true, false);
  page::Page& p = load(*b, 0, site.url("/login"));
  // Clears any menu already open, so the one checked below was made by open_menu.
  b->context_menu.reset();
  passwords::open_menu(*b, 900, 60);
  ASSERT_TRUE(b->context_menu);
  ASSERT_EQ(b->context_menu->items.size(), 2u);
  EXPECT_EQ(b->context_menu->items[0].label, "ann  \u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(b->context_menu->items[1].label, "Manage passwords");
  // Opened at 900, a menu 252 wide would end at 1152, outside the 1000 pixel window. It has to
  // move left to 744 or less, which keeps 4 pixels free at the edge.
  EXPECT_LE(b->context_menu->x + 252, 1000 - 4);
  const browser::MenuCommand fill = b->context_menu->items[0].command;
  // The menu command carries all that filling needs: the tab, the page it was opened on and the
  // login chosen.
  EXPECT_TRUE(passwords::fill_login(*b, fill.tab, fill.extra, fill.value));
  EXPECT_EQ((*p.form_state)[by_id(p, "user")], "ann");
  EXPECT_EQ((*p.form_state)[by_id(p, "pw")], "s3cret");
  // The second argument ties the command to one page of the tab. With any other number the fill is
  // refused, so a menu left open cannot fill a page loaded after it.
  EXPECT_FALSE(passwords::fill_login(*b, fill.tab, fill.extra + 1, fill.value));  // another page of the tab

  // The same login again: no offer. Another password: an offer to update it.
  sign_in(*b, p, "ann", "s3cret");
  // User name and password both match the saved entry, so there is nothing to ask.
  EXPECT_FALSE(b->pending_login);
  page::Page& again = load(*b, 0, site.url("/login"));
  sign_in(*b, again, "ann", "n3w");
  ASSERT_TRUE(b->pending_login);
  EXPECT_TRUE(b->pending_login->update);
  passwords::save_login(*b);
  EXPECT_EQ(b->status_text, "Password updated for " + origin.substr(7));
  // The update replaces the password of the existing entry for this site and user name instead of
  // adding a second one.
  ASSERT_EQ(b->passwords.entries.size(), 1u);
  EXPECT_EQ(b->passwords.entries[0].password, "n3w");

  // "Never for this site": remembered in settings.tsv, and no more offers.
  page::Page& third = load(*b, 0, site.url("/login"));
  sign_in(*b, third, "bob", "x");
  ASSERT_TRUE(b->pending_login);
  passwords::never_save_for_site(*b);
  EXPECT_EQ(b->status_text, "Larkspan won't offer to save passwords for " + origin.substr(7));
  // One line in the settings file holds the origin after a tab. The whole line is searched for, so
  // a longer origin that merely starts the same would not pass.
  EXPECT_NE(nettest::read_text(profile.file("settings.tsv")).find("password_never\t" + origin + "\n"), std::string::npos);
  page::Page& fourth = load(*b, 0, site.url("/login"));
  sign_in(*b, fourth, "bob", "x");
  // The same login was offered just above, so only the remembered "never" can be holding this
  // offer back.
  EXPECT_FALSE(b->pending_login);
}

TEST(PasswordOffers, PrivateTabsAndClosedTabsKeepNothing) {
  fixture::Folders profile;
  pagetest::SiteServer site({{"/login", {"text/html", kLogin}}, {"/session", {"text/html", "ok"}}});
  auto b = fixture::make_browser(1000, 700);
  // The last argument makes the tab private. The same form and login bring an offer in the
  // ordinary tab below, so privacy alone prevents it here.
  b->open_tab(std::nullopt, true, true);
  page::Page& p = load(*b, 0, site.url("/login"));
  sign_in(*b, p, "ann", "pw");
  EXPECT_FALSE(b->pending_login);
  // The new tab is opened in front, which sign_in needs because it submits in the active tab.
  b->open_tab(std::nullopt, true, false);
  page::Page& q = load(*b, 1, site.url("/login"));
  sign_in(*b, q, "ann", "pw");
  ASSERT_TRUE(b->pending_login);
  b->close_tab(1);
  // The offer names its tab by id. With that tab closed it has nowhere to be shown and is dropped,
  // and no passwords file is ever written.
  passwords::drop_stale_offer(*b);
  EXPECT_FALSE(b->pending_login);
  EXPECT_FALSE(fs::exists(profile.file("passwords.bin")));
}

TEST(PasswordOffers, OnlySecureOrLocalSitesAreCaptured) {
  // Plain http is accepted only for this machine, by name or by its IPv4 or IPv6 loopback address.
  // Other sites need https, and file pages are left out.
  for (auto [url, allowed] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://a.example/", true}, {"http://localhost:8080/", true}, {"http://127.0.0.1/", true},
           {"http://[::1]/", true}, {"http://a.example/", false}, {"file:///tmp/x.html", false}}) {
    EXPECT_EQ(passwords::capture_allowed(*net::Url::parse(url)), allowed) << url;
  }
}

// Password fields nobody can see are never filled.
TEST(PasswordOffers, HiddenFieldsAreNotFilled) {
  fixture::Folders profile;
  // The second page is the first plus one visible field at the end. Finding exactly that field
  // shows that the hidden ones are skipped one by one and do not stop the search.
  pagetest::SiteServer site({{"/hidden", {"text/html", kHidden}}, {"/shown", {"text/html", std::string(kHidden) + "<input id=f type=password>"}}});
  auto b = fixture::make_browser(1000, 700);
  b->open_tab(std::nullopt, true, false);
  EXPECT_FALSE(passwords::find_login_fields(load(*b, 0, site.url("/hidden"))));
  page::Page& shown = load(*b, 0, site.url("/shown"));
  auto fields = passwords::find_login_fields(shown);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->password, by_id(shown, "f"));
}

TEST(PasswordOffers, SaveFailuresPutTheStoreBack) {
  fixture::Folders profile;
  auto b = fixture::make_browser(1000, 700);
  b->open_tab(std::nullopt, true, false);
  // Builds the offer by hand, without a form submission, so that save_login itself has to refuse
  // what capture might already have filtered out.
  auto offer = [&](std::string site, std::string password) {
    passwords::PendingLogin l;
    l.site = std::move(site);
    l.username = "u";
    l.password = std::move(password);
    l.tab_id = b->tabs[0].id;
    b->pending_login = std::move(l);
    passwords::save_login(*b);
  };
  offer("https://a.example", std::string(16385, 'p'));
  EXPECT_EQ(b->status_text, "Couldn't save the password: too long to save");
  offer("ftp://a.example", "p");
  EXPECT_EQ(b->status_text, "Couldn't save the password: not a web site");
  // Neither refused login may stay in memory, where it would look saved until the next start.
  EXPECT_TRUE(b->passwords.entries.empty());
  // A store that cannot be written: the login leaves memory again and the notice says why.
  b->passwords.read_failed = true;
  offer("https://a.example", "p");
  EXPECT_EQ(b->status_text, "Couldn't save the password: the passwords file couldn't be read, so it won't be overwritten");
  EXPECT_TRUE(b->passwords.entries.empty());
}

}  // namespace

namespace {

// The bubble sits under the address bar of the offer's tab only, and its buttons answer the offer.
TEST(PasswordBubble, LayoutHitsAndAnswers) {
  fixture::Folders profile;
  auto b = fixture::make_browser(1000, 700);
  b->open_tab(std::nullopt, true, false);
  // The second tab opens in the background, so tab 0 stays active until activate_tab below.
  b->open_tab(std::nullopt, false, false);
  EXPECT_FALSE(passwords::bubble_layout(*b));
  passwords::PendingLogin offer;
  offer.site = "https://a.example";
  offer.username = "ann";
  offer.password = "pw";
  offer.tab_id = b->tabs[1].id;
  // The offer is bound to a tab and to the page generation it came from, so both are filled in
  // here as a real submission would leave them.
  offer.generation = b->tabs[1].nav_generation;
  b->pending_login = std::move(offer);
  EXPECT_FALSE(passwords::bubble_layout(*b));  // a background tab's offer waits
  b->activate_tab(1);
  auto layout = passwords::bubble_layout(*b);
  ASSERT_TRUE(layout);
  auto address = b->control_rect(7);
  EXPECT_FLOAT_EQ(layout->box.width, 360);
  // The bubble's right edge lines up with the address bar's right edge, so its left edge is that
  // edge less the full width of 360.
  EXPECT_FLOAT_EQ(layout->box.x, address.x + address.width - 360);
  EXPECT_FLOAT_EQ(layout->box.y, 52);
  auto centre = [](const passwords::BubbleRect& r) { return std::pair(r.x + r.width / 2, r.y + r.height / 2); };
  auto [cx, cy] = centre(layout->close);
  // Hit testing at each button's centre must answer that button's code, which ties the drawn
  // layout to what a click does. The codes are 39 for close, 38 for never and 37 for the primary
  // button.
  EXPECT_EQ(b->hit_test(cx, cy).code, 39u);
  auto [nx, ny] = centre(layout->never);
  EXPECT_EQ(b->hit_test(nx, ny).code, 38u);
  auto [px, py] = centre(layout->primary);
  EXPECT_EQ(b->hit_test(px, py).code, 37u);
  // The press alone answers the offer; no release is needed. It clears the offer and saves the
  // login at once.
  b->mouse_down(px, py, platform::MouseButton::Left, {}, 1);
  EXPECT_FALSE(b->pending_login);
  EXPECT_EQ(b->status_text, "Password saved for a.example");
  EXPECT_EQ(b->passwords.entries.size(), 1u);
}

// A window too narrow for the full bubble still gets the narrowest one, at the address bar's left edge.
TEST(PasswordBubble, NarrowWindow) {
  fixture::Folders profile;
  auto made = browser::Browser::create(420, 400, 1.0f);
  ASSERT_TRUE(made);
  // create() answers a result that holds an owning pointer, hence the two dereferences. b refers
  // into made, which must outlive it.
  auto& b = **made;
  b.open_tab(std::nullopt, true, false);
  passwords::PendingLogin offer;
  offer.site = "https://a.example";
  offer.tab_id = b.tabs[0].id;
  offer.generation = b.tabs[0].nav_generation;
  b.pending_login = std::move(offer);
  auto layout = passwords::bubble_layout(b);
  ASSERT_TRUE(layout);
  EXPECT_FLOAT_EQ(layout->box.width, 200);
  // At the minimum width the bubble starts at the address bar's left edge instead of being
  // measured back from the right one.
  EXPECT_FLOAT_EQ(layout->box.x, b.control_rect(7).x);
}

}  // namespace
