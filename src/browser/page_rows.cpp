#include "browser/page_rows.h"

#include <filesystem>

#include "base/utf.h"
#include "browser/internal_pages.h"
#include "history/history.h"
#include "net/url.h"
#include "page/pages.h"

namespace pages {
namespace {

using internal_pages::token_pair;
using net::url::form_urlencode;

// The host part without any leading "www.".
std::string_view bare_host(std::string_view url) {
  std::string_view host = host_part(url);
  while (host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

std::string first_character(std::string_view s) {
  if (s.empty()) return {};
  size_t pos = 0;
  base::next_utf8(s, pos);
  return std::string(s.substr(0, pos));
}

// The extension badge: up to four upper-cased characters of the extension, else "FILE".
std::string extension_badge(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "FILE";
  std::string badge;
  for (size_t pos = dot + 1, n = 0; pos < name.size() && n < 4; ++n) {
    size_t at = pos;
    base::next_utf8(name, pos);
    std::string_view c = name.substr(at, pos - at);
    if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') badge.push_back(char(c[0] - 32)); else badge += c;
  }
  return badge.empty() ? "FILE" : badge;
}

std::string one_decimal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string download_action(const char* cls, const char* key, uint64_t id, const char* label,
                            std::string_view token) {
  return std::string("<a class=\"act ") + cls + "\" href=\"about:downloads?" + key + "=" + std::to_string(id) +
         token_pair(token) + "\">" + label + "</a>";
}

}  // namespace

std::string_view host_part(std::string_view url) {
  if (size_t s = url.find("://"); s != std::string_view::npos) url.remove_prefix(s + 3);
  return url.substr(0, url.find('/'));
}

std::string option_row(std::string_view link, bool selected, std::string_view name, std::string_view description) {
  return std::string("<a class=\"opt") + (selected ? " on" : "") + "\" href=\"" + std::string(link) +
         "\"><span class=\"radio\"><span class=\"dot\"></span></span><span class=\"ot\"><span class=\"name\">" +
         html_escape(name) + "</span><span class=\"sub\">" + html_escape(description) + "</span></span></a>";
}

std::string engine_option_row(const settings::Settings& s, size_t index, const settings::SearchEngine& engine,
                              std::string_view token) {
  std::string_view prefix = engine.query_prefix;
  std::string_view description;
  // The third "/"-separated field of the URL: the host for "https://host/...".
  size_t first = prefix.find('/');
  size_t second = first == std::string_view::npos ? first : prefix.find('/', first + 1);
  if (second != std::string_view::npos) {
    std::string_view rest = prefix.substr(second + 1);
    description = rest.substr(0, rest.find('/'));
  }
  return option_row(std::string("about:settings?engine=") + engine.key + token_pair(token), s.engine == index,
                    engine.name, description);
}

std::string switch_row(std::string_view key, bool on, std::string_view name, std::string_view description,
                       std::string_view token) {
  return "<a class=\"row\" href=\"about:settings?" + std::string(key) + "=" + (on ? "0" : "1") + token_pair(token) +
         "\"><span class=\"ot\"><span class=\"name\">" + html_escape(name) + "</span><span class=\"sub\">" +
         html_escape(description) + "</span></span><span class=\"sw" + (on ? " on" : "") +
         "\"><span class=\"k\"></span></span></a>";
}

std::string permission_row(std::string_view site, permissions::PermissionKind kind, permissions::Decision decision,
                           std::string_view token) {
  static constexpr const char* kLabels[] = {"Notifications", "Location", "Camera", "Microphone", "Clipboard"};
  using K = permissions::PermissionKind;
  // Camera and microphone are never granted, whatever was stored.
  bool allowed = decision == permissions::Decision::Allow && kind != K::Camera && kind != K::Microphone;
  std::string pair = std::string(site) + " " + permissions::kind_name(kind);
  return "<div class=\"row\"><span class=\"ot\"><span class=\"name\">" + html_escape(site) +
         "</span><span class=\"sub\">" + kLabels[size_t(kind)] + ": " + (allowed ? "Allowed" : "Blocked") +
         "</span></span><a class=\"act\" href=\"about:settings?perm_reset=" + form_urlencode(pair) +
         token_pair(token) + "\">Reset</a></div>";
}

std::string cookie_site_row(std::string_view site, size_t count, std::string_view token) {
  return "<div class=\"row\"><span class=\"ot\"><span class=\"name\">" + html_escape(site) +
         "</span><span class=\"sub\">" + std::to_string(count) + " cookie" + (count == 1 ? "" : "s") +
         "</span></span><a class=\"act\" href=\"about:settings?cookies_del=" + form_urlencode(site) +
         token_pair(token) + "\">Remove</a></div>";
}

std::string bookmark_row(const bookmarks::Bookmark& bookmark, std::string_view token) {
  std::string_view title = bookmark.title.empty() ? std::string_view(bookmark.url) : bookmark.title;
  return "<div class=\"row\"><span class=\"fav\">" +
         html_escape(history::upper_utf8(first_character(bare_host(bookmark.url)))) + "</span><a class=\"title\" href=\"" +
         html_escape(bookmark.url) + "\">" + html_escape(title) + "</a><span class=\"host\">" +
         html_escape(host_part(bookmark.url)) + "</span><a class=\"act danger\" href=\"about:bookmarks?del=" +
         form_urlencode(bookmark.url) + token_pair(token) + "\">Remove</a></div>";
}

std::string download_row(uint64_t now, const downloads::Download& d, bool can_open, std::string_view token) {
  namespace fs = std::filesystem;
  std::string name = base::sanitize_utf8(fs::path(d.path).filename().string());
  std::string row_class, status, bar, actions;
  using Kind = downloads::DownloadStatus::Kind;
  switch (d.status.kind) {
    case Kind::InProgress: {
      row_class = " active";
      bool total = d.total && *d.total != 0;
      status = total ? downloads::format_byte_size(d.received) + " of " + downloads::format_byte_size(*d.total)
                     : downloads::format_byte_size(d.received) + " downloaded";
      double percent = total ? std::min(100.0, double(d.received) * 100.0 / double(*d.total)) : 0.0;
      bar = "<div class=\"bar\"><div class=\"fill\" style=\"width:" + one_decimal(percent) + "%\"></div></div>";
      actions = download_action("danger", "cancel", d.id, "Cancel", token);
      break;
    }
    case Kind::Done: {
      std::error_code ec;
      if (fs::is_regular_file(fs::path(d.path), ec)) {
        status = downloads::format_byte_size(d.received) + " \u00b7 " + time_ago(now, d.started);
        if (can_open) actions = download_action("primary", "open", d.id, "Open", token);
        actions += download_action("", "show", d.id, "Show in folder", token);
      } else {
        row_class = " dead";
        status = "Deleted from disk";
      }
      break;
    }
    case Kind::Failed:
      row_class = " dead";
      status = "Failed \u2014 " + d.status.error;
      break;
    case Kind::Cancelled:
      row_class = " dead";
      status = "Cancelled";
      break;
  }
  if (d.status.kind != Kind::InProgress) actions += download_action("danger", "del", d.id, "Remove", token);
  return "<div class=\"row" + row_class + "\"><span class=\"ext\">" + html_escape(extension_badge(name)) +
         "</span><div class=\"info\"><div class=\"name\">" + html_escape(name) + "</div><div class=\"meta\">" +
         html_escape(status) + " \u00b7 <a class=\"src\" href=\"" + html_escape(d.url) + "\">" +
         html_escape(host_part(d.url)) + "</a></div>" + bar + "</div><div class=\"acts\">" + actions + "</div></div>";
}

std::string password_row(const PasswordRowContext& c, const PasswordRowView& r) {
  std::string initial = history::upper_utf8(history::first_alnum(bare_host(r.site)));
  std::string user = r.username.empty() ? "<span class=\"user muted\">No username</span>"
                                        : "<span class=\"user\">" + html_escape(r.username) + "</span>";
  std::string id = std::to_string(r.id);
  std::string password, toggle;
  if (r.password) {
    password = "<span class=\"pw shown\">" + html_escape(*r.password) + "</span>";
    toggle = "<a class=\"act tg\" href=\"about:passwords?q=" + c.q + "\">Hide</a>";
  } else {
    password = "<span class=\"pw\">\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022</span>";
    toggle = "<a class=\"act tg\" href=\"about:passwords?show=" + id + "&q=" + c.q + "&t=" + c.t + "\">Show</a>";
  }
  return "<div class=\"row\"><span class=\"fav\">" + html_escape(initial) +
         "</span><span class=\"site\"><a class=\"origin\" href=\"" + html_escape(r.site) + "\">" +
         html_escape(host_part(r.site)) + "</a><span class=\"used\">Used " + time_ago(c.now, r.last_used) +
         "</span></span>" + user + password + toggle + "<a class=\"act danger\" href=\"about:passwords?del=" + id +
         "&q=" + c.q + "&t=" + c.t + "\">Delete</a></div>";
}

std::string never_save_row(std::string_view q, std::string_view t, std::string_view site) {
  std::string_view shown = site;
  if (size_t s = shown.find("://"); s != std::string_view::npos) shown.remove_prefix(s + 3);
  return "<div class=\"row\"><span class=\"site\">" + html_escape(shown) + "<span class=\"used\">" +
         html_escape(site) + "</span></span><a class=\"act\" href=\"about:passwords?never_del=" +
         form_urlencode(site) + "&q=" + std::string(q) + "&t=" + std::string(t) + "\">Remove</a></div>";
}

}  // namespace pages
