// The browser side of saved passwords: offers to save a submitted login, answering them, and filling a saved login from the password menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/login_fields.h"

namespace browser {
struct Browser;
}

namespace passwords {

// The login a submitted form carried, waiting for the user's answer; the
// password is zeroed when the offer is dropped or replaced.
struct PendingLogin {
  std::string site;  // the page's origin text
  std::string username;
  std::string password;
  uint64_t tab_id = 0;
  uint64_t generation = 0;  // the tab's page when the login was captured
  bool update = false;      // the store holds this site and user name with another password

  PendingLogin() = default;
  PendingLogin(PendingLogin&&) noexcept = default;
  PendingLogin& operator=(PendingLogin&&) noexcept;
  ~PendingLogin();
};

// Makes the offer for a login captured on `site` (or marks an identical saved login used).
void offer_save(browser::Browser& b, size_t tab, std::string site, std::optional<CapturedLogin> login);
// The user accepted the offer: the login is saved or updated, and a notice says how it went.
void save_login(browser::Browser& b);
// The user answered "Never for this site".
void never_save_for_site(browser::Browser& b);
// Drops an offer whose tab closed or moved on by more than one page.
void drop_stale_offer(browser::Browser& b);
// The password button: a menu of the saved logins of the active page's site.
void open_menu(browser::Browser& b, float x, float y);
// Fills the saved login `id` into the page of tab `tab_id`, when it still shows page `generation`.
bool fill_login(browser::Browser& b, uint64_t tab_id, uint64_t generation, uint64_t id);
// The save bubble under the address bar, window pixels: shown only for the
// offer of the active tab's page (or the page after it), never in a private tab.
struct BubbleRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(float px, float py) const { return x <= px && px < x + width && y <= py && py < y + height; }
};
struct BubbleLayout {
  BubbleRect box, primary, never, close;
};
std::optional<BubbleLayout> bubble_layout(const browser::Browser& b);
// The key button of the toolbar: shown when the active page has a login form
// and its site has saved logins.
std::optional<BubbleRect> key_button(browser::Browser& b);
// Whether a site may have its logins captured: https, or http on the local machine.
bool capture_allowed(const net::Url& url);

}  // namespace passwords
