// about:history: removing visits, deleting a site, clearing browsing data,
// then the visits newest first under age headings.
#include "browser/browser.h"
#include "browser/internal_pages.h"
#include "browser/page_rows.h"
#include "browser/site_data.h"
#include "net/url.h"

namespace internal_pages {
namespace {

using Notice = std::optional<std::string>;

// One choice of time span: `value` is what the form submits, `label` what the user reads.
struct Range {
  const char* value;
  const char* label;
  uint64_t seconds;  // 0: everything
};
// Used both to build the options and to look up a submitted value, so an entry added here works in
// both places.
constexpr Range kRanges[] = {
    {"hour", "Last hour", 3600},         {"day", "Last 24 hours", 86400}, {"week", "Last 7 days", 604800},
    {"month", "Last 4 weeks", 2419200}, {"all", "All time", 0},
};

// The limits match those of `kRanges`. A visit exactly 3600 seconds old already falls under "Last
// 24 hours".
const char* age_heading(uint64_t age) {
  if (age < 3600) return "Last hour";
  if (age < 86400) return "Last 24 hours";
  if (age < 604800) return "Last 7 days";
  if (age < 2419200) return "Last 4 weeks";
  return "Older";
}

size_t remove_entries(history::History& h, auto&& doomed) { return h.remove_if(doomed); }

std::string visits(size_t n) { return n == 1 ? "visit" : "visits"; }

// Takes every `del` parameter, so one request can remove many visits; values that don't parse are
// skipped. With no usable id it returns nothing, which lets `run_actions` try the other actions.
// Ids that match no visit still give a notice, with a count of 0.
Notice remove_selected(history::History& h, const nav::AboutRequest& address) {
  std::vector<uint64_t> ids;
  for (const auto& [key, value] : address.parameters) {
    if (key != "del") continue;
    if (auto id = parse_id(value)) ids.push_back(*id);
  }
  if (ids.empty()) return std::nullopt;
  size_t n = remove_entries(h, [&](const history::HistoryEntry& e) {
    return std::find(ids.begin(), ids.end(), e.id) != ids.end();
  });
  return "Removed " + std::to_string(n) + " " + visits(n) + ".";
}

Notice delete_site(history::History& h, std::string_view value) {
  std::string_view shown = history::trim_unicode_space(value);
  for (std::string_view prefix : {"https://", "http://", "www."}) {
    while (shown.starts_with(prefix)) shown.remove_prefix(prefix.size());
  }
  shown = shown.substr(0, shown.find('/'));
  std::string site = history::lower_utf8(history::trim_unicode_space(shown));
  size_t n = 0;
  // An empty site would equal the host of any visit whose host is empty, so nothing is removed
  // then.
  if (!site.empty()) {
    n = remove_entries(h, [&](const history::HistoryEntry& e) {
      std::string host = history::lower_utf8(history::url_host(e.url));
      // Subdomains match only at a dot: "example.com" covers "a.example.com" but not
      // "notexample.com". The strict size check keeps the index of that dot from wrapping.
      return host == site || (host.size() > site.size() && host.ends_with(site) &&
                              host[host.size() - site.size() - 1] == '.');
    });
  }
  return "Deleted " + std::to_string(n) + " " + visits(n) + " from " + std::string(shown) + ".";
}

// The range limits only the history; cookies, site data and the cache are cleared whole whichever
// range was chosen. A box counts as ticked when its parameter is present, whatever its value.
Notice clear_data(browser::Browser& b, const nav::AboutRequest& address, const Range& range) {
  auto has = [&](std::string_view key) { return first_value(address, key) != nullptr; };
  std::vector<std::string> parts;
  if (has("h")) {
    uint64_t now = history::unix_now();
    // With the time at 10000 and a range of 3600 the cutoff is 6400, and visits from then on go.
    // The cutoff is 0, meaning everything, for "All time" or when the subtraction would wrap.
    uint64_t cutoff = range.seconds == 0 || now < range.seconds ? 0 : now - range.seconds;
    size_t n = remove_entries(b.history, [&](const history::HistoryEntry& e) { return e.time >= cutoff; });
    parts.push_back(std::to_string(n) + " visits");
  }
  if (has("c")) {
    parts.push_back("cookies and site data");
    // The emptied jar is saved straight away, so the cleared state doesn't wait for a later save.
    b.net->cookie_jar.clear();
    (void)b.net->cookie_jar.save();
    browser::clear_site_data(b);
  }
  if (has("k")) {
    parts.push_back("cached files");
    b.net->cache.clear();
  }
  if (parts.empty()) return "Nothing selected.";
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : ", ") + p;
  return "Cleared " + joined + ".";
}

// Performs at most one action per request: selected visits come first, then a site, then a range.
// A blank site falls through to the range, and an unknown range does nothing.
Notice run_actions(browser::Browser& b, const nav::AboutRequest& address) {
  if (Notice n = remove_selected(b.history, address)) return n;
  const std::string* site = first_value(address, "site");
  if (site && !history::trim_unicode_space(*site).empty()) return delete_site(b.history, *site);
  if (const std::string* range = first_value(address, "range")) {
    for (const Range& r : kRanges) {
      if (*range == r.value) return clear_data(b, address, r);
    }
  }
  return std::nullopt;
}

// Builds the rows in a single pass, opening a new heading whenever the age bracket changes. That
// gives one heading per bracket only because the visits arrive newest first.
std::string visit_list(const history::History& h, std::string_view query, std::string_view token) {
  uint64_t now = history::unix_now();
  std::string out;
  const char* heading = nullptr;
  for (const history::HistoryEntry* e : history::search_newest_first(h.entries(), query, 2000)) {
    // A visit stamped later than now, as after a clock change, counts as age 0 instead of wrapping
    // to a huge age.
    const char* current = age_heading(now > e->time ? now - e->time : 0);
    if (current != heading) {
      if (heading) out += "</div>";
      out += std::string("<h3>") + current + "</h3><div class=\"list\">";
      heading = current;
    }
    std::string_view host = history::url_host(e->url);
    std::string id = std::to_string(e->id);
    // Title, address and host come from visited sites, so they are escaped for HTML, and the host
    // is URL-encoded inside the link. The checkbox and both links use the parameter names that
    // `run_actions` reads, and the links carry the token just as the forms do.
    out += "<div class=\"row\"><input type=\"checkbox\" name=\"del\" value=\"" + id + "\"><span class=\"time\">" +
           pages::time_ago(now, e->time) + "</span><span class=\"fav\">" +
           pages::html_escape(history::upper_utf8(history::first_alnum(host))) + "</span><a class=\"title\" href=\"" +
           pages::html_escape(e->url) + "\">" + pages::html_escape(e->title.empty() ? e->url : e->title) +
           "</a><span class=\"host\">" + pages::html_escape(host) + "</span><a class=\"act\" href=\"about:history?del=" +
           id + token_pair(token) + "\">Remove</a><a class=\"act danger\" href=\"about:history?site=" +
           net::url::form_urlencode(host) + token_pair(token) + "\">Delete site</a></div>";
  }
  // `heading` is still null only if no visit was listed; the message then tells an empty history
  // from a search without results.
  if (heading) return out + "</div>";
  return empty_html(h.entries().empty() ? "No history yet." : "No matches.");
}

// The page's own styles, handed to `page_start`. The class names must match those written by
// `visit_list` and `history_page`.
constexpr std::string_view kRules[] = {
    "html,body{background:#f6f7f9}",
    ".wrap{max-width:920px;margin:0 auto;padding:32px 24px 60px}",
    ".top{display:flex;align-items:flex-end;justify-content:space-between;gap:16px;margin-bottom:20px}",
    ".top form{display:flex;gap:8px} .top input{width:300px}",
    ".grid{display:grid;grid-template-columns:1fr 1fr;gap:16px}",
    ".card form{display:flex;gap:8px;flex-wrap:wrap;align-items:center}",
    ".card label{color:#344054;font-size:13px;margin-right:6px}",
    ".notice{background:#c6fe1e;color:#004f32;border-radius:10px;padding:10px 14px;font-weight:600;margin-bottom:16px}",
    "h3{font-size:12px;font-weight:600;color:#64748b;text-transform:uppercase;letter-spacing:0.6px;margin:22px 0 8px}",
    ".list{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px}",
    ".row{display:flex;align-items:center;gap:10px;padding:9px 14px;border-bottom:1px solid #eceef2}",
    ".time{width:84px;color:#64748b;font-size:12px}",
    ".fav{width:20px;height:20px;border-radius:6px;background:#f6f7f9;color:#344054;font-size:11px;font-weight:700;text-align:center;line-height:20px}",
    ".title{flex:1;color:#0d0d0d;font-weight:500;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}",
    ".host{color:#64748b;font-size:12px;width:170px;white-space:nowrap;overflow:hidden}",
    ".act{font-size:12px;color:#344054;padding:3px 8px;border-radius:6px;background:#f6f7f9}",
    ".act.danger{color:#d92d20;background:#fef3f2}",
    ".bulk{margin-top:16px;display:flex;gap:8px}",
    ".empty{padding:40px 0;text-align:center}",
};

}  // namespace

// Actions run before any HTML is built, so the visit count and the list already show their effect.
std::optional<Generated> history_page(PageRequest& r) {
  browser::Browser& b = r.browser;
  Notice notice = run_actions(b, r.address);
  b.history.save();
  const std::string* q = first_value(r.address, "q");
  std::string query = q ? *q : std::string();
  std::string options;
  for (const Range& range : kRanges) {
    options += std::string("<option value=\"") + range.value + "\">" + range.label + "</option>";
  }
  std::string field = token_field(r.token);
  std::string html = page_start("History", kRules);
  html += "<div class=\"wrap\">\n";
  html += "<div class=\"top\"><div><h1>History</h1><div class=\"muted\">" + std::to_string(b.history.entries().size()) +
          " visits stored on this device only</div></div>\n";
  html += "<form action=\"about:history\"><input name=\"q\" value=\"" + pages::html_escape(query) +
          "\" placeholder=\"Search history\"><button class=\"ghost\" type=\"submit\">Search</button></form></div>\n";
  html += notice_html(notice) + "\n<div class=\"grid\">\n";
  html += "<div class=\"card\" id=\"site\"><h2>Delete a website</h2><form action=\"about:history\">" + field +
          "<input name=\"site\" placeholder=\"example.com\"><button class=\"danger\" type=\"submit\">Delete all "
          "visits</button></form><p class=\"muted\">Removes every visit to that site and its subdomains.</p></div>\n";
  html += "<div class=\"card\" id=\"clear\"><h2>Clear browsing data</h2><form action=\"about:history\">" + field +
          "<select name=\"range\">" + options + "</select>\n";
  // The names h, c and k are the ones `clear_data` looks for. Only history is ticked at first.
  html += "<label><input type=\"checkbox\" name=\"h\" value=\"1\" checked> History</label><label><input "
          "type=\"checkbox\" name=\"c\" value=\"1\"> Cookies and site data</label><label><input type=\"checkbox\" "
          "name=\"k\" value=\"1\"> Cached files</label>\n";
  html += "<button type=\"submit\">Clear data</button></form></div>\n</div>\n";
  // The form encloses the whole list, so all ticked `del` boxes are submitted together by the
  // button below it.
  html += "<form action=\"about:history\">" + field + visit_list(b.history, query, r.token) +
          "<div class=\"bulk\"><button class=\"danger\" type=\"submit\">Delete selected</button></div></form>\n";
  html += "</div></body></html>";
  std::string canonical = "about:history";
  // Only the search text is kept in the address. Action parameters are dropped, so loading the
  // returned address again repeats no removal.
  if (!query.empty()) canonical += "?q=" + net::url::form_urlencode(query);
  return Generated{std::move(html), std::move(canonical)};
}

}  // namespace internal_pages
