// about:passwords: deleting and revealing saved logins, the offer switch and
// the never-save list, then the logins matching the search.
#include <algorithm>

#include "browser/browser.h"
#include "browser/internal_pages.h"
#include "browser/login_filter.h"
#include "browser/page_rows.h"
#include "net/url.h"
#include "platform/secrets.h"

namespace internal_pages {
namespace {

using Notice = std::optional<std::string>;

// The style rules of this page, handed to page_start. The switch knob sits 3px from either end:
// the track is 38px and the knob 16px wide, so "on" puts it at 38 - 16 - 3 = 19px. A change to one
// of these widths has to carry over to that offset.
constexpr std::string_view kRules[] = {
    "html,body{background:#f6f7f9} .wrap{max-width:920px;margin:0 auto;padding:32px 24px 60px}",
    ".top{display:flex;align-items:flex-end;justify-content:space-between;gap:16px;margin-bottom:20px}",
    ".top form{display:flex;gap:8px} .top input{width:300px}",
    ".notice{background:#c6fe1e;color:#004f32;border-radius:10px;padding:10px 14px;font-weight:600;margin-bottom:16px}",
    ".problem{background:#fef3f2;color:#d92d20;border:1px solid #fecdca;border-radius:10px;padding:10px "
    "14px;font-weight:600;margin-bottom:16px}",
    "h3{font-size:12px;font-weight:600;color:#64748b;text-transform:uppercase;letter-spacing:0.6px;margin:24px 0 8px}",
    ".list{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px}",
    ".row{display:flex;align-items:center;gap:12px;padding:11px 16px;border-bottom:1px solid #eceef2;color:#0d0d0d}",
    ".list .row:last-child,.card .row:last-child{border-bottom:0}",
    ".card{padding:0}",
    ".fav{width:24px;height:24px;border-radius:7px;background:#0d0d0d;color:#c6fe1e;font-size:12px;font-weight:700;"
    "text-align:center;line-height:24px}",
    ".site{flex:1;min-width:0} .origin,.name{display:block;color:#0d0d0d;font-weight:600;white-space:nowrap;"
    "overflow:hidden;text-overflow:ellipsis}",
    ".used{display:block;color:#64748b;font-size:12px}",
    ".user{width:220px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;color:#344054}",
    ".pw{width:150px;color:#344054;letter-spacing:2px;white-space:nowrap;overflow:hidden} "
    ".pw.shown{letter-spacing:0;font-family:Consolas,\"DejaVu Sans Mono\",monospace;color:#0d0d0d}",
    ".act{font-size:12px;padding:5px 10px;border-radius:7px;color:#344054;background:#f6f7f9;font-weight:500} "
    ".act.danger{color:#d92d20;background:#fef3f2}",
    ".tg{display:inline-block;width:32px;text-align:center}",
    ".sw{width:38px;height:22px;border-radius:11px;background:#d0d5dd;position:relative}",
    ".sw .k{position:absolute;top:3px;left:3px;width:16px;height:16px;border-radius:8px;background:#ffffff}",
    ".sw.on{background:#0d0d0d} .sw.on .k{left:19px;background:#c6fe1e}",
    ".about{padding:14px 16px;color:#344054;font-size:13px;line-height:1.6}",
    ".empty{padding:40px 0;text-align:center}",
};

constexpr std::string_view kAbout =
    "Encrypted with AES-256-GCM. The key is sealed for your user account by a key file kept outside the profile "
    "folder, so the files are useless when copied to another computer or account. Programs running as you can "
    "still read them.";

std::string_view after_scheme(std::string_view site) {
  size_t sep = site.find("://");
  return sep == std::string_view::npos ? site : site.substr(sep + 3);
}

// An unreadable or unknown id changes nothing and gives no notice, so opening the same delete link
// twice reports the deletion once.
Notice delete_login(browser::Browser& b, std::string_view value) {
  auto id = parse_id(value);
  passwords::PasswordStore& store = b.passwords;
  store.load();
  auto it = std::find_if(store.entries.begin(), store.entries.end(), [&](const auto& l) { return id && l.id == *id; });
  if (it == store.entries.end()) return std::nullopt;
  // The index is taken before the erase, which invalidates the iterator. If the save fails, the
  // login goes back to the same place, so the list in memory again matches the file: the third of
  // five is put back at index 2.
  size_t place = size_t(it - store.entries.begin());
  passwords::SavedLogin removed = std::move(*it);
  store.entries.erase(it);
  if (auto error = store.save()) {
    store.entries.insert(store.entries.begin() + ptrdiff_t(place), std::move(removed));
    return "Couldn't delete the password: " + *error;
  }
  return "Password deleted.";
}

Notice forget_never(browser::Browser& b, std::string_view site) {
  // Removes every entry equal to the site. When there was none, the settings aren't written and no
  // notice appears.
  if (std::erase(b.settings.password_never, site) == 0) return std::nullopt;
  b.settings.save();
  return "Larkspan will offer to save passwords for " + std::string(after_scheme(site)) + " again.";
}

Notice set_offer(browser::Browser& b, std::string_view value) {
  // Only "1" turns the offer on; any other value turns it off. The settings are written just when
  // the value changes, but the notice comes back either way.
  bool on = value == "1";
  if (b.settings.passwords != on) {
    b.settings.passwords = on;
    b.settings.save();
  }
  return on ? "Larkspan will offer to save passwords." : "Larkspan won't offer to save passwords.";
}

// The link asks for the opposite of the present state, so a click toggles it: "offer=0" while on.
// Both q and t go into the address as they are, so the caller must pass them already form-encoded.
std::string offer_row(bool on, std::string_view q, std::string_view t) {
  return std::string("<a class=\"row\" href=\"about:passwords?offer=") + (on ? "0" : "1") + "&q=" + std::string(q) +
         "&t=" + std::string(t) +
         "\"><span class=\"site\"><span class=\"name\">Offer to save passwords</span><span class=\"used\">Ask when "
         "you sign in to a secure site. Private tabs never save or fill.</span></span><span class=\"sw" +
         (on ? " on" : "") + "\"><span class=\"k\"></span></span></a>";
}

}  // namespace

// Actions run first and the page is built from their outcome, so a deleted login is already gone
// from the list. Nothing changes the entries after that, which keeps the pointers collected below
// valid.
std::optional<Generated> passwords_page(PageRequest& r) {
  browser::Browser& b = r.browser;
  passwords::PasswordStore& store = b.passwords;
  Notice notice;
  std::optional<uint64_t> shown;
  // Without this flag the four actions are skipped, but the search and the list still work.
  if (r.trusted) {
    // Parameters are handled in address order and one address may carry several actions. A later
    // notice replaces an earlier one: "del=3&offer=1" does both and shows the message about
    // offers.
    for (const auto& [key, value] : r.address.parameters) {
      if (key == "del") {
        if (auto n = delete_login(b, value)) notice = std::move(n);
      } else if (key == "never_del") {
        if (auto n = forget_never(b, value)) notice = std::move(n);
      } else if (key == "show") {
        shown = parse_id(value);
      } else if (key == "offer") {
        notice = set_offer(b, value);
      }
    }
  }
  const std::string* q = first_value(r.address, "q");
  std::string search(history::trim_unicode_space(q ? *q : std::string_view()));
  // Two forms of the search are kept: the lower-cased one goes to the filter, the trimmed one with
  // the user's capitals to the search box and the links.
  std::string query = history::lower_utf8(search);
  // Needed even when no action ran, and ahead of the notice check, because loading is what sets
  // the notice.
  store.load();
  std::string problem;
  if (store.notice) {
    problem = "<div class=\"problem\">" + pages::html_escape(*store.notice) + "</div>";
    // The page has now shown the message, so the shell needn't. The notice itself stays and
    // appears on later visits too.
    store.notice_pending = false;
  }
  std::vector<const passwords::SavedLogin*> logins;
  passwords::LoginFilter filter(store.entries, query);
  while (const passwords::SavedLogin* l = filter.next()) logins.push_back(l);
  std::stable_sort(logins.begin(), logins.end(), [](const auto* a, const auto* b) {
    return std::pair(after_scheme(a->site), std::string_view(a->username)) <
           std::pair(after_scheme(b->site), std::string_view(b->username));
  });
  pages::PasswordRowContext context{net::url::form_urlencode(search), net::url::form_urlencode(r.token),
                                    history::unix_now()};
  std::string rows;
  for (const passwords::SavedLogin* l : logins) {
    pages::PasswordRowView view{l->site, l->username, l->id, std::nullopt, l->last_used};
    // Only the login asked for by "show" has its password put into its row; the others pass none.
    if (shown && *shown == l->id) view.password = l->password;
    rows += pages::password_row(context, view);
  }
  // An empty store and a search without a match get different texts, so a user with saved logins
  // isn't told there are none.
  std::string list = !logins.empty()       ? list_html(rows)
                     : store.entries.empty() ? empty_html("No saved passwords yet. When you sign in to a secure site, "
                                                          "Larkspan offers to save the password.")
                                             : empty_html("No matches.");
  std::string never;
  // The search doesn't narrow this list.
  for (const std::string& site : b.settings.password_never) never += pages::never_save_row(context.q, context.t, site);
  if (never.empty()) {
    never = "<div class=\"row\"><span class=\"muted\">No sites yet. Choose \u201cNever for this site\u201d when "
            "Larkspan offers to save a password.</span></div>";
  }

  std::string html = page_start("Passwords", kRules);
  html += "<div class=\"wrap\">\n";
  // Counts the whole store, not the matches: with 40 logins and 3 matches it still says 40.
  html += "<div class=\"top\"><div><h1>Passwords</h1><div class=\"muted\">" + std::to_string(store.entries.size()) +
          " saved on this device</div></div>\n";
  // The form sends only q, so a search carries neither an action nor the token. The text is
  // escaped because a quote in it would otherwise end the value attribute.
  html += "<form action=\"about:passwords\"><input name=\"q\" value=\"" + pages::html_escape(search) +
          "\" placeholder=\"Search passwords\"><button class=\"ghost\" type=\"submit\">Search</button></form></div>\n";
  html += problem + notice_html(notice) + list + "\n";
  html += "<h3>Settings</h3><div class=\"card\">" + offer_row(b.settings.passwords, context.q, context.t) + "</div>\n";
  html += "<h3>Never saved</h3><div class=\"card\">" + never + "</div>\n";
  html += "<h3>How passwords are stored</h3><div class=\"card\"><div class=\"about\">" + pages::html_escape(kAbout) +
          "</div></div>\n";
  html += "</div></body></html>";
  platform::wipe(rows);
  // The address handed back keeps just the search: "about:passwords?del=3&q=bank" becomes
  // "about:passwords?q=bank", so opening it again repeats no action.
  std::string canonical = search.empty() ? "about:passwords" : "about:passwords?q=" + context.q;
  return Generated{std::move(html), std::move(canonical)};
}

}  // namespace internal_pages
