// about:downloads: clearing the list, removing, cancelling, opening and
// showing downloads, then the list newest first.
#include <filesystem>

#include "base/utf.h"
#include "browser/browser.h"
#include "browser/internal_pages.h"
#include "browser/page_rows.h"
#include "history/history.h"
#include "platform/process.h"

namespace internal_pages {
namespace {

using Notice = std::optional<std::string>;
using Kind = downloads::DownloadStatus::Kind;

// Handed to page_start as the page's styles. The class names wrap, top, btn and empty are also
// written in the markup of downloads_page, so a rename has to happen in both places.
constexpr std::string_view kRules[] = {
    "html,body{background:#f6f7f9} .wrap{max-width:920px;margin:0 auto;padding:32px 24px 60px}",
    ".top{display:flex;align-items:flex-end;justify-content:space-between;gap:16px;margin-bottom:20px}",
    ".btn{display:inline-block;padding:8px 14px;border-radius:8px;border:1px solid "
    "#d0d5dd;color:#0d0d0d;font-weight:600;font-size:13px;background:#ffffff}",
    ".notice{background:#c6fe1e;color:#004f32;border-radius:10px;padding:10px 14px;font-weight:600;margin-bottom:16px}",
    ".list{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px}",
    ".row{display:flex;align-items:center;gap:14px;padding:14px 16px;border-bottom:1px solid #eceef2}",
    ".ext{width:40px;height:40px;border-radius:10px;background:#0d0d0d;color:#c6fe1e;font-size:11px;font-weight:700;"
    "text-align:center;line-height:40px}",
    ".dead .ext{background:#eceef2;color:#98a2b3} .dead .name{color:#64748b;text-decoration:line-through}",
    ".info{flex:1;min-width:0}",
    ".name{color:#0d0d0d;font-weight:600;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}",
    ".meta{color:#64748b;font-size:12px;margin-top:3px;white-space:nowrap;overflow:hidden} .src{color:#64748b}",
    ".bar{height:6px;background:#eceef2;border-radius:3px;margin-top:8px} "
    ".fill{height:6px;background:#00ad64;border-radius:3px}",
    ".acts{display:flex;gap:6px}",
    ".act{font-size:12px;padding:5px 10px;border-radius:7px;color:#344054;background:#f6f7f9;font-weight:500}",
    ".act.primary{background:#0d0d0d;color:#ffffff} .act.danger{color:#d92d20;background:#fef3f2}",
    ".empty{padding:40px 0;text-align:center}",
};

// File names on disk need not be valid UTF-8, and this text goes into notices on the page, so
// invalid bytes are replaced first.
std::string file_name(const downloads::Download& d) {
  return base::sanitize_utf8(std::filesystem::path(d.path).filename().string());
}

// Running downloads stay listed: the cancel action and the messages from the download thread both
// find their entry by id, and an erased entry could no longer be reached by either.
Notice clear_finished(browser::Browser& b) {
  std::erase_if(b.downloads.entries, [](const downloads::Download& d) { return d.status.kind != Kind::InProgress; });
  b.downloads.save();
  return "Download list cleared. Files stay in your Downloads folder.";
}

// Applies one address parameter, with the key as the action and the value as the download's id. A
// malformed id, an id that is no longer listed or an unknown key gives nullopt, so that the caller
// keeps any notice it already has.
Notice act_on(browser::Browser& b, std::string_view key, std::string_view value) {
  auto id = parse_id(value);
  downloads::Download* d = id ? b.downloads.find(*id) : nullptr;
  if (!d) return std::nullopt;
  // Copied before the erase below, because erasing from the list leaves d pointing at a moved or
  // destroyed entry.
  std::string name = file_name(*d);
  if (key == "del") {
    // The status is tested inside the erase, so a running download stays listed. In that case
    // removed is 0 and the list is not saved.
    size_t removed = std::erase_if(b.downloads.entries, [&](const downloads::Download& e) {
      return e.id == *id && e.status.kind != Kind::InProgress;
    });
    if (removed) b.downloads.save();
    return "Removed " + name + " from the list. The file stays on disk.";
  }
  if (key == "cancel") {
    // This only raises the flag that the download's task shares. The entry keeps its InProgress
    // status until the thread's finished message is applied.
    if (d->status.kind == Kind::InProgress) d->cancel->store(true);
    return "Cancelling " + name;
  }
  if (key == "open") {
    // Tested here as well as for the row, because the id comes from the address and can name an
    // entry whose row was built with a negative answer.
    if (!downloads::may_open(d->path)) return "This file type can run programs; open it from its folder instead.";
    auto started = platform::open_with_desktop(d->path);
    return started ? "Opening " + name : started.error();
  }
  if (key == "show") {
    // The parent folder is passed on, not the file itself, so the may_open test has no part in
    // this action.
    auto started = platform::open_with_desktop(std::filesystem::path(d->path).parent_path().string());
    return started ? "Showing " + name + " in its folder" : "Couldn't open the folder: " + started.error();
  }
  return std::nullopt;
}

}  // namespace

// Actions run before the list is read, so the page that comes back already shows their effect.
std::optional<Generated> downloads_page(PageRequest& r) {
  browser::Browser& b = r.browser;
  Notice notice;
  // Without this flag the parameters are ignored and the page merely lists the downloads, so
  // loading the address changes nothing.
  if (r.trusted) {
    for (const auto& [key, value] : r.address.parameters) {
      if (key == "t") continue;
      // The last action with a notice wins, and one without leaves the earlier text alone: del=3
      // followed by del=99, with no entry 99, still reports the removal of 3.
      if (auto n = key == "clear" ? clear_finished(b) : act_on(b, key, value)) notice = std::move(n);
    }
  }
  // Read once, so that the rows are all measured against the same moment.
  uint64_t now = history::unix_now();
  std::string rows;
  bool finished = false;
  for (const downloads::Download& d : b.downloads.entries) {
    rows += pages::download_row(now, d, downloads::may_open(d.path), r.token);
    // Uses the same test as clear_finished, so the Clear list link appears only when there is an
    // entry it would remove.
    finished = finished || d.status.kind != Kind::InProgress;
  }
  std::string list = rows.empty() ? "<p class=\"muted empty\">No downloads yet. Files you download appear here.</p>"
                                  : list_html(rows);
  std::string clear = finished ? "<a class=\"ghost btn\" href=\"about:downloads?clear=1" + token_pair(r.token) +
                                     "\">Clear list</a>"
                               : std::string();
  // Sanitizing repairs the encoding only. The path may still contain & or <, which is why it also
  // goes through html_escape below.
  std::string folder = base::sanitize_utf8(downloads::folder(b.downloads).string());
  std::string html = page_start("Downloads", kRules);
  html += "<div class=\"wrap\">\n";
  html += "<div class=\"top\"><div><h1>Downloads</h1><div class=\"muted\">Saved to " + pages::html_escape(folder) +
          "</div></div>" + clear + "</div>\n";
  html += notice_html(notice) + list + "</div></body></html>";
  return Generated{std::move(html), "about:downloads"};
}

}  // namespace internal_pages
