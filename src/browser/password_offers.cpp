#include "browser/password_offers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "browser/browser.h"
#include "net/client.h"
#include "page/frames/input.h"
#include "page/page.h"
#include "platform/secrets.h"

namespace passwords {
namespace {

constexpr size_t kMenuLogins = 12;

// The site without its scheme, for notices.
std::string display_site(std::string_view site) {
  size_t sep = site.find("://");
  return std::string(sep == std::string_view::npos ? site : site.substr(sep + 3));
}

browser::Tab* tab_of_page(browser::Browser& b, uint64_t tab_id, uint64_t generation, uint64_t slack) {
  browser::Tab* tab = b.tab_by_id(tab_id);
  if (!tab || tab->nav_generation < generation || tab->nav_generation > generation + slack) return nullptr;
  return tab;
}

// Shows the store's notice once, as the status text.
void show_store_notice(browser::Browser& b) {
  if (!b.passwords.notice_pending || !b.passwords.notice) return;
  b.passwords.notice_pending = false;
  b.status_text = *b.passwords.notice;
}

}  // namespace

PendingLogin& PendingLogin::operator=(PendingLogin&& other) noexcept {
  if (this != &other) {
    platform::wipe(password);
    site = std::move(other.site);
    username = std::move(other.username);
    password = std::move(other.password);
    tab_id = other.tab_id;
    generation = other.generation;
    update = other.update;
  }
  return *this;
}

PendingLogin::~PendingLogin() { platform::wipe(password); }

bool capture_allowed(const net::Url& url) {
  if (url.host.empty()) return false;
  if (url.scheme == "https") return true;
  return url.scheme == "http" && (url.host == "localhost" || url.host == "127.0.0.1" || url.host == "[::1]");
}

void offer_save(browser::Browser& b, size_t tab, std::string site, std::optional<CapturedLogin> login) {
  if (!login || tab >= b.tabs.size() || b.tabs[tab].is_private) return;
  b.passwords.load();
  bool update = false;
  for (SavedLogin* saved : b.passwords.logins_for_site(site)) {
    if (saved->username != login->username) continue;
    if (saved->password == login->password) {
      b.passwords.mark_used(saved->id);
      show_store_notice(b);
      return;
    }
    update = true;
  }
  PendingLogin pending;
  pending.site = std::move(site);
  pending.username = std::move(login->username);
  pending.password = std::move(login->password);
  pending.tab_id = b.tabs[tab].id;
  pending.generation = b.tabs[tab].nav_generation;
  pending.update = update;
  b.pending_login = std::move(pending);
  show_store_notice(b);
  b.needs_redraw = true;
}

void save_login(browser::Browser& b) {
  if (!b.pending_login) return;
  PendingLogin offer = std::move(*b.pending_login);
  b.pending_login.reset();
  b.needs_redraw = true;
  browser::Tab* tab = b.tab_by_id(offer.tab_id);
  if (tab && tab->is_private) return;
  PasswordStore& store = b.passwords;
  store.load();
  auto fail = [&](const std::string& why) { b.status_text = "Couldn't save the password: " + why; };
  if (!offer.site.starts_with("https://") && !offer.site.starts_with("http://")) return fail("not a web site");
  if (offer.site.size() > kMaxFieldBytes || offer.username.size() > kMaxFieldBytes ||
      offer.password.size() > kMaxFieldBytes) {
    return fail("too long to save");
  }
  if (store.entries.size() >= kMaxLogins) return fail("too many saved passwords");
  uint64_t now = unix_now();
  for (SavedLogin& saved : store.entries) {
    if (saved.site != offer.site || saved.username != offer.username) continue;
    if (saved.password == offer.password) {
      b.status_text = "Password saved for " + display_site(offer.site);
      return;
    }
    SavedLogin before = saved;
    saved.set_password(offer.password);
    saved.last_used = now;
    if (auto error = store.save()) {
      saved = std::move(before);
      return fail(*error);
    }
    b.status_text = "Password updated for " + display_site(offer.site);
    return;
  }
  SavedLogin added;
  added.site = offer.site;
  added.username = offer.username;
  added.set_password(offer.password);
  added.id = ++store.next_id;
  added.created = now;
  added.last_used = now;
  store.entries.push_back(std::move(added));
  if (auto error = store.save()) {
    store.entries.pop_back();
    return fail(*error);
  }
  b.status_text = "Password saved for " + display_site(offer.site);
}

void never_save_for_site(browser::Browser& b) {
  if (!b.pending_login) return;
  PendingLogin offer = std::move(*b.pending_login);
  b.pending_login.reset();
  if (b.settings.add_password_never(offer.site)) b.settings.save();
  b.status_text = "Larkspan won't offer to save passwords for " + display_site(offer.site);
  b.needs_redraw = true;
}

void drop_stale_offer(browser::Browser& b) {
  if (!b.pending_login) return;
  if (tab_of_page(b, b.pending_login->tab_id, b.pending_login->generation, 1)) return;
  b.pending_login.reset();
}

void open_menu(browser::Browser& b, float x, float y) {
  browser::Tab* tab = b.active();
  if (!tab || tab->is_private || !tab->page) return;
  auto url = tab->page_url();
  if (!url || (url->scheme != "http" && url->scheme != "https")) return;
  auto logins = b.passwords.logins_for_site(net::origin_text(*url));
  show_store_notice(b);
  if (logins.empty()) return;
  browser::ContextMenu menu;
  for (size_t i = 0; i < logins.size() && i < kMenuLogins; ++i) {
    browser::ContextMenuItem item;
    item.label = (logins[i]->username.empty() ? std::string("(no username)") : logins[i]->username) +
                 "  \u2022\u2022\u2022\u2022\u2022\u2022";
    item.command.tag = browser::MenuTag::FillPassword;
    item.command.tab = tab->id;
    item.command.value = logins[i]->id;
    item.command.extra = tab->nav_generation;
    menu.items.push_back(std::move(item));
  }
  browser::ContextMenuItem manage;
  manage.label = "Manage passwords";
  manage.command.tag = browser::MenuTag::OpenPasswords;
  manage.separator_above = true;
  menu.items.push_back(std::move(manage));
  float s = b.device_scale;
  float width = 252 * s;
  float height = (30 * float(menu.items.size() - 1) + 39 + 12) * s;
  float max_x = float(b.surface.width) - width - 4;
  float max_y = float(b.surface.height) - height - 4;
  menu.x = std::max(4.0f, std::min(x, max_x));
  menu.y = std::max(4.0f, std::min(y, max_y));
  b.context_menu = std::move(menu);
  b.status_text.reset();
  b.needs_redraw = true;
}

std::optional<BubbleLayout> bubble_layout(const browser::Browser& b) {
  if (!b.pending_login || b.active_tab >= b.tabs.size()) return std::nullopt;
  const browser::Tab& tab = b.tabs[b.active_tab];
  const PendingLogin& offer = *b.pending_login;
  if (tab.id != offer.tab_id || tab.is_private || tab.nav_generation < offer.generation ||
      tab.nav_generation > offer.generation + 1) {
    return std::nullopt;
  }
  float s = b.device_scale;
  browser::Browser::Rect a = b.control_rect(7);
  float room = float(b.surface.width) - a.x - 8 * s;
  float w = std::fmax(std::isnan(room) ? 360 * s : std::fmin(360 * s, room), 200 * s);
  float x = std::fmax(a.x + a.width - w, a.x), y = 52 * s;
  BubbleLayout l;
  l.box = {x, y, w, 166 * s};
  l.primary = {x + w - 100 * s, y + 116 * s, 84 * s, 34 * s};
  l.never = {x + w - 258 * s, y + 116 * s, 150 * s, 34 * s};
  l.close = {x + w - 40 * s, y + 10 * s, 28 * s, 28 * s};
  return l;
}

std::optional<BubbleRect> key_button(browser::Browser& b) {
  browser::Tab* tab = b.active();
  if (!tab || !tab->page || !tab->page->render || tab->is_private || tab->busy) return std::nullopt;
  auto url = tab->page_url();
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  uint64_t layout = tab->page->render->borrow()->layout_generation;
  std::array<uint64_t, 3> key{tab->id, tab->nav_generation, layout};
  if (!b.login_form_cache || b.login_form_cache->first != key) {
    b.login_form_cache = std::pair(key, find_login_fields(*tab->page).has_value());
  }
  if (!b.login_form_cache->second || b.passwords.logins_for_site(net::origin_text(*url)).empty()) {
    show_store_notice(b);
    return std::nullopt;
  }
  show_store_notice(b);
  float s = b.device_scale;
  float right = b.address_bar_button_x();
  if (std::fabs(tab->zoom - 1) >= 0.001f) right -= 68 * s;
  return BubbleRect{right - 34 * s, 11 * s, 32 * s, 30 * s};
}

bool fill_login(browser::Browser& b, uint64_t tab_id, uint64_t generation, uint64_t id) {
  browser::Tab* tab = tab_of_page(b, tab_id, generation, 0);
  if (!tab || tab->is_private || !tab->page) return false;
  page::Page& page = *tab->page;
  auto url = tab->page_url();
  SavedLogin* login = b.passwords.find(id);
  if (!url || !login || login->site != net::origin_text(*url)) return false;
  auto fields = find_login_fields(page);
  if (!fields) return false;
  if (fields->username) page::frames::set_control_value(page, *fields->username, login->username);
  page::frames::set_control_value(page, fields->password, login->password);
  b.passwords.mark_used(id);
  show_store_notice(b);
  b.needs_redraw = true;
  return true;
}

}  // namespace passwords

namespace browser {

void Browser::submit_form(size_t index, page::Page& page, dom::NodeId node) {
  if (index >= tabs.size()) return;
  std::optional<passwords::CapturedLogin> login;
  std::string site = net::origin_text(page.url);
  const auto& never = settings.password_never;
  if (!tabs[index].is_private && settings.passwords && passwords::capture_allowed(page.url) &&
      std::find(never.begin(), never.end(), site) == never.end()) {
    login = passwords::capture_login(*page.document->borrow(), *page.form_state, node);
  }
  page::frames::submit_form(page, node, page.requests);
  pump_page_requests(index);
  passwords::offer_save(*this, index, std::move(site), std::move(login));
}

}  // namespace browser
