// Web Storage areas: the in-memory lists behind localStorage and
// sessionStorage, and the per-origin text file a local area is kept in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.h"

namespace js {

// The most bytes (UTF-8 keys plus values) one area may hold.
inline constexpr size_t kStorageQuota = 10485760;

using StorageEntries = std::vector<std::pair<std::string, std::string>>;

// Where a framed document's storage lives besides its origin: the site of
// the top-level page (scheme and registrable domain), and whether the
// document or a frame between it and the top-level page is of another site.
struct StoragePartition {
  std::string top_site;
  bool cross_site = false;
};
// The key of an origin's storage areas (local, session, IndexedDB, channels
// and locks): the origin alone at top level and in frames whose chain up to
// the top-level page keeps to one site, so what such documents kept before
// stays theirs; else the origin and the top-level site, so that another
// site's frame keeps apart what it stores under each site that embeds it.
std::string storage_key(std::string_view origin, const std::optional<StoragePartition>& partition);
// Whether the key is a partitioned one (not an origin alone).
bool is_partitioned_key(std::string_view key);

// The origin as storage knows it: any opaque origin ("null…") is "null".
std::string storage_origin(std::string_view origin);
// The origin made safe as a file name: every byte other than an ASCII letter,
// a digit, "-" or "." becomes "_", and runs of "_" shrink to one.
std::string storage_name(std::string_view origin);
// The file of a storage key's local area in `folder`: "localstorage-{name}.txt",
// "localstorage-partitioned-{name}.txt" for a partitioned key (no scheme is
// named so, so no origin's file can take its place); none without a folder,
// or for an empty or opaque origin.
std::optional<std::filesystem::path> storage_file(const std::optional<std::filesystem::path>& folder,
                                                  std::string_view origin);

// The file text: one line per entry, key TAB value LF, with backslash, TAB, LF
// and CR escaped in both.
std::string format_storage_text(const StorageEntries& entries);
// The entries of a file text. Lines without a TAB are skipped, and so are
// lines that are not valid UTF-8, so a damaged file keeps its sound entries.
StorageEntries parse_storage_text(std::string_view text);

// One storage area. A local area has a file; it is loaded once when opened
// and written back by `save`, which merges this area's own changes into what
// the file holds then, so realms of one origin never undo each other's writes.
class LocalStorage {
 public:
  // An area with no file (sessionStorage, or a realm without storage).
  LocalStorage() = default;
  // The local area of `origin`, loaded from its file in `folder` when it has one.
  static LocalStorage open(const std::optional<std::filesystem::path>& folder, std::string_view origin);
  // The area kept in the file `path`, loaded from it.
  static LocalStorage load(std::filesystem::path path);

  const StorageEntries& entries() const { return entries_; }
  const std::optional<std::filesystem::path>& path() const { return path_; }
  // The UTF-8 byte total of all keys and values, checked against the quota.
  size_t used() const { return used_; }
  // Changed since the last successful save.
  bool dirty() const { return dirty_; }

  size_t length() const { return entries_.size(); }
  // The key at `index` in entry order; none past the end.
  const std::string* key(size_t index) const;
  std::vector<std::string> keys() const;
  const std::string* get(std::string_view key) const;
  // Stores the pair (a new key goes last, a changed value keeps its place);
  // false, and nothing changes, when the quota would be exceeded.
  bool set(std::string_view key, std::string_view value);
  void remove(std::string_view key);
  void clear();

  // Writes the area's changes to its file when it is dirty: the file is read
  // again under a lock on its folder, this area's changes are applied to it,
  // and the result replaces the file through a synced temporary file. A file
  // that is not valid UTF-8 is first kept aside as "….bad". On failure the
  // area stays dirty, so a later save tries again, and the message says why.
  base::Result<void> save();

 private:
  void add_used(std::string_view key, std::string_view value) { used_ += key.size() + value.size(); }
  void mark_changed(std::string_view key);
  void mark_clean();
  StorageEntries merged_into(StorageEntries base) const;

  StorageEntries entries_;
  std::unordered_map<std::string, size_t> index_;  // key -> position in entries_
  std::optional<std::filesystem::path> path_;
  size_t used_ = 0;
  bool dirty_ = false;
  // What changed since the file was last read: cleared, then these keys.
  bool cleared_ = false;
  std::unordered_set<std::string> changed_;
};

// The session areas of one browsing session (a tab): one per origin, shared
// by every document of that origin the tab shows, its frames' included, and
// kept across the tab's navigations. Used on the browser's main thread only.
struct SessionAreas {
  std::unordered_map<std::string, std::shared_ptr<LocalStorage>> by_origin;
  // The area of `origin`, made empty on first use.
  std::shared_ptr<LocalStorage> area(const std::string& origin);
};

}  // namespace js
