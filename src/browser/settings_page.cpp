// about:settings: its actions (each a query pair of a link on the page) and
// the page of cards built from the stored state afterwards.
#include <filesystem>

#include "adblock/shields.h"
#include "base/utf.h"
#include "browser/browser.h"
#include "browser/features.h"
#include "browser/internal_pages.h"
#include "browser/page_rows.h"
#include "browser/permission_table.h"
#include "browser/shields_panel.h"
#include "browser/site_data.h"
#include "page/page.h"
#include "platform/process.h"

namespace internal_pages {
namespace {

using Notice = std::optional<std::string>;

// The value is a site, optionally followed by a space and a permission kind. An empty value
// matches all decisions, and a site alone matches its decisions of each kind.
Notice reset_permissions(browser::Browser& b, std::string_view value) {
  size_t space = value.find(' ');
  // Without a space the position is npos, and substr then takes the whole value.
  std::string site(value.substr(0, space));
  std::optional<permissions::PermissionKind> kind;
  if (space != std::string_view::npos) kind = permissions::kind_from_name(value.substr(space + 1));
  size_t removed = 0;
  {
    // The mutable borrow ends with this block, before permissions_changed runs.
    auto table = browser::permission_table().borrow_mut();
    removed = std::erase_if(table->decisions, [&](const auto& entry) {
      return (site.empty() || entry.first.first == site) && (!kind || entry.first.second == *kind);
    });
    // The table is written only when at least one decision went away.
    if (removed) table->save();
  }
  features::permissions_changed(b, site);
  if (!removed) return "Nothing to reset";
  if (site.empty()) return "Reset every site's permissions";
  return "Reset permissions for " + site;
}

// Brings the typed or linked name to one form before asking the jar: " .Example.COM" becomes
// "example.com". The notice repeats the value as it was given.
Notice remove_site_cookies(browser::Browser& b, std::string_view value) {
  std::string_view trimmed = history::trim_unicode_space(value);
  while (trimmed.starts_with('.')) trimmed.remove_prefix(1);
  std::string site(trimmed);
  // Only ASCII capitals change, by adding 32 ('A' is 65, 'a' is 97); the bytes of other UTF-8
  // characters stay as they are.
  for (char& c : site) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  // A value of only spaces and dots is empty by now; it removes nothing and reports 0.
  size_t removed = site.empty() ? 0 : b.net->cookie_jar.remove_site(site);
  (void)b.net->cookie_jar.save();
  return "Removed " + std::to_string(removed) + " cookies for " + std::string(value);
}

Notice open_downloads_folder(browser::Browser& b) {
  std::filesystem::path folder = downloads::folder(b.downloads);
  std::error_code ec;
  // The folder may not exist before the first download, so it is made first. The error code
  // overload doesn't throw on a file system error, and the result shown to the user is that of
  // opening the folder.
  std::filesystem::create_directories(folder, ec);
  auto opened = platform::open_with_desktop(folder.string());
  if (opened) return "Opened the Downloads folder";
  return "Couldn't open the folder: " + opened.error();
}

// A pair the settings store takes; the notice by key when it was applied.
Notice apply_setting(browser::Browser& b, std::string_view key, std::string_view value) {
  // A pair the store doesn't take ends here: no change is announced, no file is saved and no
  // notice appears.
  if (!b.settings.apply_pair(key, value)) return std::nullopt;
  // The running browser is told before the settings are saved.
  browser::settings_changed(b);
  b.settings.save();
  if (key == "gpc" || key == "http2" || key == "http3") return "Saved. This takes effect the next time Larkspan starts.";
  if (key == "theme") return "Theme updated";
  // The engine number indexes kSearchEngines. It is read after apply_pair, so the notice names the
  // newly chosen engine.
  if (key == "engine") return std::string("Search engine set to ") + settings::kSearchEngines[b.settings.engine].name;
  if (key == "startup") return "Startup setting saved";
  if (key == "memory_saver") return "Memory Saver updated. Unloaded tabs reload when you open them.";
  return "Saved";
}

// Performs one query pair. Keys with work beyond storing a value are handled first, and what
// remains goes to the settings store. An absent result means there is nothing to tell the user.
Notice run_action(browser::Browser& b, std::string_view key, std::string_view value) {
  // Ends here without a notice, so this pair never reaches the settings store.
  if (key == "t") return std::nullopt;
  if (key == "shields") {
    // Only "1" switches on; any other value switches off.
    bool on = value == "1";
    // Handled apart from the stored settings because set_enabled must also change the live shields
    // state; it saves the setting itself.
    shields::set_enabled(b, on);
    return on ? "Shields are on" : "Shields are off";
  }
  if (key == "perm_reset") return reset_permissions(b, value);
  if (key == "cookies_del") return remove_site_cookies(b, value);
  if (key == "cookies_clear") {
    b.net->cookie_jar.clear();
    (void)b.net->cookie_jar.save();
    browser::clear_site_data(b);
    return "Removed all cookies and site data. You'll be signed out of sites.";
  }
  if (key == "open_downloads") return open_downloads_folder(b);
  return apply_setting(b, key, value);
}

// Both arguments go into the markup as they are, so callers must pass finished HTML with any
// outside text already escaped.
std::string card(std::string_view title, std::string_view content) {
  return "<h2>" + std::string(title) + "</h2><div class=\"card\">" + std::string(content) + "</div>\n";
}

// Zero takes the plural too: "0 cookies", "1 cookie", "2 cookies".
std::string plural(size_t n) { return n == 1 ? "" : "s"; }

// One row of a fixed choice list. The link already holds the key and value that run_action will
// receive; the token is added when the row is built, since it isn't known at compile time.
struct Choice {
  const char* link;
  const char* name;
  const char* description;
};

std::string appearance(const settings::Settings& s, std::string_view token) {
  static constexpr Choice kRows[] = {
      {"about:settings?theme=system", "System", "Follow your computer's light or dark setting"},
      {"about:settings?theme=light", "Light", "White surfaces"},
      {"about:settings?theme=dark", "Dark", "Dark surfaces; sites that support it go dark too"},
  };
  std::string out;
  for (size_t i = 0; i < 3; ++i) {
    // The row number is compared with the numeric value of the theme, so the rows must stay in the
    // order of the theme enum: row 1, Light, is marked when the value is 1.
    out += pages::option_row(kRows[i].link + token_pair(token), size_t(s.theme) == i, kRows[i].name,
                             kRows[i].description);
  }
  return out;
}

std::string engines(const settings::Settings& s, std::string_view token) {
  std::string out;
  // The rows follow kSearchEngines, the same array that apply_setting indexes for its notice, so
  // an added engine appears here without further change.
  for (size_t i = 0; i < settings::kSearchEngines.size(); ++i) {
    out += pages::engine_option_row(s, i, settings::kSearchEngines[i], token);
  }
  return out;
}

std::string startup(const settings::Settings& s, std::string_view token) {
  // Both rows use this one flag, the second inverted, so exactly one is marked.
  bool restore = s.startup == settings::Startup::Restore;
  return pages::option_row("about:settings?startup=restore" + token_pair(token), restore,
                           "Continue where you left off", "Reopen your tabs, pinned tabs included") +
         pages::option_row("about:settings?startup=newtab" + token_pair(token), !restore, "Open the New Tab page",
                           "Start fresh every time");
}

std::string memory_saver(const settings::Settings& s, std::string_view token) {
  static constexpr Choice kRows[] = {
      {"about:settings?memory_saver=balanced", "Balanced", "Unload tabs you haven't used for 30 minutes"},
      {"about:settings?memory_saver=maximum", "Maximum savings", "Unload tabs you haven't used for 5 minutes"},
      {"about:settings?memory_saver=off", "Off", "Keep every tab loaded"},
  };
  // Parallel to kRows: entry i must be the level that link i sets. Comparing through this array
  // leaves the row order independent of the enum's numbering, unlike in the theme list.
  static constexpr settings::MemorySaver kLevels[] = {settings::MemorySaver::Balanced, settings::MemorySaver::Maximum,
                                                       settings::MemorySaver::Off};
  std::string out;
  for (size_t i = 0; i < 3; ++i) {
    out += pages::option_row(kRows[i].link + token_pair(token), s.memory_saver == kLevels[i], kRows[i].name,
                             kRows[i].description);
  }
  return out;
}

// The switch keys are the ones run_action and apply_setting test: shields has its own branch,
// while gpc, http2 and http3 give the restart notice. The last two rows only lead to other pages
// and so carry no token.
std::string privacy(const settings::Settings& s, std::string_view token) {
  return pages::switch_row("shields", s.shields, "Shields", "Block trackers, ads and third-party cookies on every site",
                           token) +
         pages::switch_row("gpc", s.gpc, "Global Privacy Control",
                           "Ask sites not to sell or share your data (after restart)", token) +
         pages::switch_row("http2", s.http2, "HTTP/2", "Faster page loads over one connection per site (after restart)",
                           token) +
         pages::switch_row("http3", s.http3, "HTTP/3 (experimental)",
                           "Use QUIC when a site offers it, falling back to HTTP/2 (after restart)", token) +
         pages::switch_row("passwords", s.passwords, "Offer to save passwords",
                           "Ask to save the password when you sign in to a secure site", token) +
         "<a class=\"row\" href=\"about:passwords\"><span class=\"ot\"><span class=\"name\">Passwords</span>"
         "<span class=\"sub\">Saved passwords and sites that never save</span></span><span class=\"go\">\u203a</span></a>"
         "<a class=\"row\" href=\"about:history\"><span class=\"ot\"><span class=\"name\">Clear browsing data</span>"
         "<span class=\"sub\">History, cookies and cached files</span></span><span class=\"go\">\u203a</span></a>";
}

std::string site_permissions(std::string_view token) {
  std::string out;
  // A shared borrow is enough for reading. Resets have already released their mutable borrow,
  // because settings_page runs the actions before it builds the cards.
  auto table = browser::permission_table().borrow();
  for (const auto& [key, decision] : table->decisions) {
    out += pages::permission_row(key.first, key.second, decision, token);
  }
  // With no decisions stored there is nothing to reset, so an explanation replaces both the rows
  // and the reset link.
  if (out.empty()) {
    return "<div class=\"row\"><span class=\"ot\"><span class=\"sub\">No site has asked yet. Sites ask before they "
           "show notifications or use your location or clipboard.</span></span></div>";
  }
  // The value after "perm_reset=" is left empty, which reset_permissions reads as all sites and
  // all kinds.
  return out + "<div class=\"row\"><span class=\"ot\"><span class=\"sub\">Sites ask again after a reset.</span>"
               "</span><a class=\"act danger\" href=\"about:settings?perm_reset=" +
         token_pair(token) + "\">Reset all</a></div>";
}

std::string cookies(browser::Browser& b, std::string_view token) {
  auto sites = b.net->cookie_jar.sites();
  size_t total = 0;
  // Each entry pairs a site with its cookie count: two sites with 3 and 1 give "4 cookies from 2
  // sites".
  for (const auto& site : sites) total += site.second;
  std::string out = "<div class=\"row\"><span class=\"ot\"><span class=\"name\">Cookies and site data</span>"
                    "<span class=\"sub\">" +
                    std::to_string(total) + " cookie" + plural(total) + " from " + std::to_string(sites.size()) +
                    " site" + plural(sites.size()) +
                    ". Sign-ins are kept between restarts; private tabs keep nothing.</span></span>";
  if (total != 0) {
    out += "<a class=\"act danger\" href=\"about:settings?cookies_clear=1" + token_pair(token) + "\">Remove all</a>";
  }
  out += "</div>";
  // At most 200 sites get a row, which bounds the page. The sums above still cover them all: with
  // 250 sites the text says 250 and 200 are listed.
  for (size_t i = 0; i < sites.size() && i < 200; ++i) out += pages::cookie_site_row(sites[i].first, sites[i].second, token);
  if (sites.empty()) out += "<div class=\"row\"><span class=\"ot\"><span class=\"sub\">No cookies stored.</span></span></div>";
  return out;
}

// The class names here must match the markup written by the functions above, such as card, row,
// act and dl. The switch knob is 16 wide in a track of 38: it sits 3 from the left when off, and
// at 19 when on, which leaves 3 on the right.
constexpr std::string_view kRules[] = {
    "html,body{background:#f6f7f9} .wrap{max-width:760px;margin:0 auto;padding:32px 24px 60px}",
    "h1{margin-bottom:4px} h2{font-size:13px;color:#64748b;text-transform:uppercase;letter-spacing:.04em;margin:28px 0 10px}",
    ".notice{background:#c6fe1e;color:#004f32;border-radius:10px;padding:10px 14px;font-weight:600;margin:16px 0}",
    ".card{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px;padding:0;margin:0}",
    ".opt,.row{display:flex;align-items:center;gap:14px;padding:13px 16px;border-bottom:1px solid #eceef2;color:#0d0d0d}",
    ".opt:last-child,.row:last-child{border-bottom:0}",
    ".ot{flex:1;min-width:0} .name{display:block;font-weight:600;font-size:14px} .sub{display:block;color:#64748b;font-size:12px;margin-top:2px}",
    ".radio{width:18px;height:18px;border-radius:9px;border:2px solid #d0d5dd;position:relative}",
    ".on .radio{border-color:#0d0d0d} .on .dot{position:absolute;top:3px;left:3px;width:8px;height:8px;border-radius:4px;background:#0d0d0d}",
    ".sw{width:38px;height:22px;border-radius:11px;background:#d0d5dd;position:relative}",
    ".sw .k{position:absolute;top:3px;left:3px;width:16px;height:16px;border-radius:8px;background:#ffffff}",
    ".sw.on{background:#0d0d0d} .sw.on .k{left:19px;background:#c6fe1e}",
    ".go{color:#98a2b3;font-size:20px}",
    ".act{font-size:12px;padding:5px 10px;border-radius:7px;color:#344054;background:#f6f7f9;font-weight:500} .act.danger{color:#d92d20;background:#fef3f2}",
    ".dl{display:flex;align-items:center;gap:14px;padding:13px 16px}",
    ".btn{display:inline-block;padding:7px 12px;border-radius:8px;border:1px solid #d0d5dd;color:#0d0d0d;font-weight:600;font-size:13px;background:#ffffff}",
    ".about{padding:16px;color:#344054;font-size:13px;line-height:1.6}",
};

}  // namespace

// Performs the address's pairs first and builds the cards afterwards, so the page shows the state
// the actions left behind.
std::optional<Generated> settings_page(PageRequest& r) {
  browser::Browser& b = r.browser;
  Notice notice;
  for (const auto& [key, value] : r.address.parameters) {
    // Pairs run in address order and the last notice wins. A pair without a notice, such as "t",
    // doesn't erase an earlier one.
    if (Notice n = run_action(b, key, value)) notice = std::move(n);
  }
  const settings::Settings& s = b.settings;
  // A path may hold bytes that aren't UTF-8, so it is repaired first and then escaped for use in
  // the markup.
  std::string folder = pages::html_escape(base::sanitize_utf8(downloads::folder(b.downloads).string()));
  std::string html = page_start("Settings", kRules);
  html += "<div class=\"wrap\">\n<h1>Settings</h1><div class=\"muted\">Saved on this device.</div>" +
          notice_html(notice) + "\n";
  html += card("Appearance", appearance(s, r.token));
  html += card("Search engine", engines(s, r.token));
  html += card("On startup", startup(s, r.token));
  html += card("Memory Saver", memory_saver(s, r.token));
  html += card("Privacy and security", privacy(s, r.token));
  html += card("Site permissions", site_permissions(r.token));
  html += card("Cookies", cookies(b, r.token));
  html += "<h2>Downloads</h2><div class=\"card\"><div class=\"dl\"><span class=\"ot\"><span class=\"name\">Location"
          "</span><span class=\"sub\">" +
          folder + "</span></span><a class=\"btn\" href=\"about:settings?open_downloads=1" + token_pair(r.token) +
          "\">Open folder</a></div></div>\n";
  html += "<h2>About Larkspan</h2><div class=\"card\"><div class=\"about\"><b>Larkspan 0.1.0</b><br>"
          "Its own engine parses HTML, CSS, SVG and XML, lays out and paints pages in software and runs "
          "scripts.</div></div>\n";
  // Closes the wrap div opened above, and the body and html elements begun by page_start.
  html += "</div></body></html>";
  // The address returned has no query; without pairs the loop above performs no action.
  return Generated{std::move(html), "about:settings"};
}

}  // namespace internal_pages
