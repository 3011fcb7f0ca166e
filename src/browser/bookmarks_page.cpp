// about:bookmarks: removals first, then the searchable list.
#include "browser/browser.h"
#include "browser/internal_pages.h"
#include "browser/page_rows.h"

namespace internal_pages {
namespace {

// Builds the bookmarks page as one HTML string. The address parameters are handled first, so the
// list and the count show the store as they left it. The search form leads back to this same
// address with "q", which makes a search simply another run of bookmarks_page.
constexpr std::string_view kRules[] = {
    "html,body{background:#f6f7f9} .wrap{max-width:920px;margin:0 auto;padding:32px 24px 60px}",
    ".top{display:flex;align-items:flex-end;justify-content:space-between;gap:16px;margin-bottom:20px}",
    ".top form{display:flex;gap:8px} .top input{width:300px}",
    ".notice{background:#c6fe1e;color:#004f32;border-radius:10px;padding:10px 14px;font-weight:600;margin-bottom:16px}",
    ".list{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px}",
    ".row{display:flex;align-items:center;gap:12px;padding:11px 16px;border-bottom:1px solid #eceef2}",
    ".fav{width:22px;height:22px;border-radius:6px;background:#0d0d0d;color:#c6fe1e;font-size:12px;font-weight:700;text-align:center;line-height:22px}",
    ".title{flex:1;color:#0d0d0d;font-weight:500;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}",
    ".host{color:#64748b;font-size:12px;width:200px;white-space:nowrap;overflow:hidden}",
    ".act{font-size:12px;padding:3px 8px;border-radius:6px} .act.danger{color:#d92d20;background:#fef3f2}",
    ".empty{padding:40px 0;text-align:center}",
};

}  // namespace

std::optional<Generated> bookmarks_page(PageRequest& r) {
  bookmarks::Bookmarks& store = r.browser.bookmarks;
  std::optional<std::string> notice;
  for (const auto& [key, value] : r.address.parameters) {
    if (key == "del" && store.remove_url(value)) notice = "Bookmark removed.";
  }
  // Null when the address has no "q"; the query is then empty.
  const std::string* q = first_value(r.address, "q");
  std::string query = q ? *q : std::string();
  std::string rows;
  for (const bookmarks::Bookmark* m : bookmarks::search(store.entries, query)) rows += pages::bookmark_row(*m, r.token);
  // Empty rows have two causes: a store with entries means the search found nothing, an empty
  // store means nothing was saved yet.
  std::string list = !rows.empty()            ? list_html(rows)
                     : !store.entries.empty() ? empty_html("No matches.")
                                              : empty_html("No bookmarks yet. Press Ctrl+D or the star in the "
                                                           "address bar to save a page.");
  std::string html = page_start("Bookmarks", kRules);
  // Counts the whole store, not the matches: 3 hits among 40 bookmarks still show "40 saved".
  html += "<div class=\"wrap\">\n<div class=\"top\"><div><h1>Bookmarks</h1><div class=\"muted\">" +
          std::to_string(store.entries.size()) + " saved on this device</div></div>\n";
  // The query comes from the address and lands inside a quoted attribute, so it must be escaped,
  // or a quote in it would end the value early. The last closing div here ends "top".
  html += "<form action=\"about:bookmarks\"><input name=\"q\" value=\"" + pages::html_escape(query) +
          "\" placeholder=\"Search bookmarks\"><button class=\"ghost\" type=\"submit\">Search</button></form></div>\n";
  // The one div closed here is "wrap", opened before the header.
  html += notice_html(notice) + list + "</div></body></html>";
  return Generated{std::move(html), "about:bookmarks"};
}

}  // namespace internal_pages
