#include "browser/internal_pages.h"

#include <algorithm>

#include "browser/browser.h"
#include "net/url.h"

namespace internal_pages {

namespace {

constexpr std::string_view kPrivateRules =
    "html,body{background:#0d0d0d;color:#ffffff} .wrap{max-width:640px;margin:0 auto;padding:110px 24px 60px}\n"
    ".badge{display:inline-block;background:#c6fe1e;color:#0d0d0d;font-weight:700;font-size:12px;"
    "border-radius:999px;padding:4px 12px;margin-bottom:18px}\n"
    "h1{color:#ffffff;font-size:34px;margin:0 0 12px} p{color:#98a2b3;line-height:1.6}\n"
    ".grid{display:flex;gap:16px;margin-top:28px}\n"
    ".card{flex:1;background:#1a1a1a;border:1px solid #2a2a2a;border-radius:14px;padding:18px 20px}\n"
    ".card h3{margin:0 0 10px;font-size:14px;color:#ffffff} .card li{color:#98a2b3;font-size:13px;margin:6px 0}\n"
    ".ok h3{color:#c6fe1e}\n";

constexpr std::string_view kPrivateBody =
    "<div class=\"wrap\">\n"
    "<span class=\"badge\">Private tab</span>\n"
    "<h1>You're browsing privately</h1>\n"
    "<p>Other people using this device won't see this activity. Downloads and bookmarks you make are kept.</p>\n"
    "<div class=\"grid\">\n"
    "<div class=\"card ok\"><h3>Larkspan won't save</h3><ul><li>Your browsing history</li><li>Cookies and site "
    "data</li><li>Information entered in forms</li></ul></div>\n"
    "<div class=\"card\"><h3>Still visible to</h3><ul><li>Websites you visit</li><li>Your employer or "
    "school</li><li>Your internet provider</li></ul></div>\n"
    "</div></div></body></html>";

std::optional<Generated> private_new_tab(PageRequest& r) {
  const auto& tabs = r.browser.tabs;
  if (r.tab >= tabs.size() || !tabs[r.tab].is_private) return std::nullopt;
  return Generated{private_tab_page(), "about:newtab"};
}

// A page the browser builds, with the keys it reads from a request without the token.
struct PageKind {
  std::string_view name;
  std::optional<Generated> (*build)(PageRequest&);
  std::string_view open_key;  // empty: none
};

const PageKind kPages[] = {
    {"bookmarks", bookmarks_page, "q"},
    {"downloads", downloads_page, ""},
    {"passwords", passwords_page, "q"},
    {"history", history_page, "q"},
    {"settings", settings_page, ""},
    {"newtab", private_new_tab, ""},
    {"reader", reader_page, "url"},
};

}  // namespace

std::optional<Generated> generate(browser::Browser& b, size_t tab, const net::Url& url) {
  if (url.scheme != "about") return std::nullopt;
  nav::AboutRequest address = nav::about_request(url);
  const PageKind* kind = nullptr;
  for (const PageKind& k : kPages) {
    if (k.name == address.page) kind = &k;
  }
  if (!kind) return std::nullopt;
  // The passwords store holds the run's token; every page's links carry it.
  const std::string& token = b.passwords.token;
  const std::string* given = first_value(address, "t");
  bool trusted = given && token_matches(*given, token);
  if (!trusted) {
    std::erase_if(address.parameters, [&](const auto& pair) { return kind->open_key.empty() || pair.first != kind->open_key; });
  }
  PageRequest request{b, tab, std::move(address), trusted, token};
  return kind->build(request);
}

bool token_matches(std::string_view given, std::string_view token) {
  if (token.empty() || given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

const std::string* first_value(const nav::AboutRequest& address, std::string_view key) {
  for (const auto& [k, v] : address.parameters) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::optional<uint64_t> parse_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = uint64_t(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string page_start(std::string_view title, std::span<const std::string_view> rules) {
  std::string html = "<!doctype html><html><head><title>";
  html += title;
  html += "</title><style>";
  html += shared_style;
  for (std::string_view rule : rules) {
    html += rule;
    html += '\n';
  }
  html += "</style></head><body>";
  return html;
}

std::string notice_html(const std::optional<std::string>& notice) {
  return notice ? "<div class=\"notice\">" + pages::html_escape(*notice) + "</div>" : std::string();
}

std::string list_html(std::string_view rows) { return "<div class=\"list\">" + std::string(rows) + "</div>"; }

std::string empty_html(std::string_view text) {
  return "<p class=\"muted empty\">" + pages::html_escape(text) + "</p>";
}

std::string token_pair(std::string_view token) {
  return token.empty() ? std::string() : "&t=" + net::url::form_urlencode(token);
}

std::string token_field(std::string_view token) {
  return token.empty() ? std::string()
                       : "<input type=\"hidden\" name=\"t\" value=\"" + pages::html_escape(token) + "\">";
}

std::string private_tab_page() {
  std::string html = "<!doctype html><html><head><title>Private tab</title><style>";
  html += shared_style;
  html += kPrivateRules;
  html += "</style></head><body>";
  html += kPrivateBody;
  return html;
}

}  // namespace internal_pages
