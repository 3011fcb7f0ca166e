// The rows the browser's own list pages repeat: options, switches, site
// permissions, cookie sites, bookmarks, downloads and saved logins, each one
// record turned into one fragment of HTML with its links back into the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/downloads.h"
#include "history/bookmarks.h"
#include "settings/permissions.h"
#include "settings/settings.h"

namespace pages {

// The text after the first "://" (all of it without one) up to the first "/".
std::string_view host_part(std::string_view url);

// A radio-like choice; `link` goes in unescaped.
std::string option_row(std::string_view link, bool selected, std::string_view name, std::string_view description);
// The choice of search engine `index` of the table.
std::string engine_option_row(const settings::Settings& s, size_t index, const settings::SearchEngine& engine,
                              std::string_view token = {});
// An on/off switch whose link sets `key` to the other state. `token`, when not
// empty, is added as "t" so that the settings page accepts the change.
std::string switch_row(std::string_view key, bool on, std::string_view name, std::string_view description,
                       std::string_view token = {});
std::string permission_row(std::string_view site, permissions::PermissionKind kind, permissions::Decision decision,
                           std::string_view token = {});
std::string cookie_site_row(std::string_view site, size_t count, std::string_view token = {});
std::string bookmark_row(const bookmarks::Bookmark& bookmark, std::string_view token = {});

// A download: `can_open` says whether its type may be opened at all (files
// that run programs are never offered for opening).
std::string download_row(uint64_t now, const downloads::Download& download, bool can_open,
                         std::string_view token = {});

// What every saved-login row shares: the form-encoded search text and page token, and the time.
struct PasswordRowContext {
  std::string q, t;
  uint64_t now = 0;
};
struct PasswordRowView {
  std::string_view site, username;
  uint64_t id = 0;
  std::optional<std::string_view> password;  // shown only when present
  uint64_t last_used = 0;
};
std::string password_row(const PasswordRowContext& context, const PasswordRowView& row);
// A site that never offers to save; q and t already form-encoded.
std::string never_save_row(std::string_view q, std::string_view t, std::string_view site);

}  // namespace pages
