// Browsing history: the list of visits and its file "history.tsv" in the profile folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace history {

constexpr size_t kMaxEntries = 50'000;
// Lines beyond the cap that the file may gather by appends before it is
// written again without them when next read whole.
constexpr size_t kSlackLines = kMaxEntries / 4;
// A file grown past this after a visit is read whole, to drop its lines
// beyond the cap (62,500 lines of 268 bytes).
constexpr uint64_t kCompactBytes = uint64_t(16) << 20;
// Visits of the same URL closer than this are merged into one entry.
constexpr uint64_t kMergeSeconds = 60;

struct HistoryEntry {
  std::string url;
  std::string title;
  uint64_t id = 0;
  uint64_t time = 0;
};

// One accepted line of a "time<TAB>url<TAB>title" file (history and bookmarks share the form).
struct VisitLine {
  uint64_t time;
  std::string_view url;
  std::string_view title;
};
// Calls `fn` for every well-formed line of `text`, in file order.
void for_each_visit_line(std::string_view text, const std::function<void(const VisitLine&)>& fn);
// Appends one line of that form.
void append_visit_line(std::string& out, uint64_t time, std::string_view url, std::string_view title);
// The text with every TAB, LF and CR turned into a space, so it fits one field of a line.
std::string clean_field(std::string_view text);
// Unix seconds now, 0 before 1970.
uint64_t unix_now();

// The visits, oldest first, kept in their file as one line each. The file is
// read only when the entries are first asked for; a visit is written by
// appending its line (or writing the newest line again when it merges into
// it), and the whole file is written only after removals or to drop lines
// beyond the cap.
class History {
 public:
  std::optional<std::string> path;

  // A history kept in the file at `path` (none: kept in memory only).
  static History open(std::optional<std::string> path);
  // Reads lines of the file's form after the entries held.
  void read_text(std::string_view text);

  // The entries, oldest first, the file read first if it was not yet.
  const std::vector<HistoryEntry>& entries() const;
  // Removes the entries `doomed` accepts; the next save writes the file whole.
  size_t remove_if(const std::function<bool(const HistoryEntry&)>& doomed);
  uint64_t next_id() const { return held().next_id; }

  void add(std::string_view url, std::string_view title) { add_at(url, title, unix_now()); }
  // Records a visit: a repeat of the newest entry's URL within a minute updates it.
  // add with an explicit clock, for callers and tests that supply the time.
  void add_at(std::string_view url, std::string_view title, uint64_t now);
  std::string to_text() const;
  // Whether visits or removals wait for a save.
  bool dirty() const { return !unsaved_.empty() || held_.rewrite; }
  // Writes what changed to the file; stays dirty when the write fails.
  void save();

 private:
  struct Held {
    std::vector<HistoryEntry> entries;
    uint64_t next_id = 0;
    bool loaded = false;
    bool rewrite = false;  // the file is to be written whole
  };
  // The entries are read on first use, by const readers too.
  mutable Held held_;
  // Visits added since the last save, each as it came (the merge rule is
  // applied when they are written, against the file's newest line).
  std::vector<HistoryEntry> unsaved_;

  const Held& held() const;
  void read_file() const;
  static void read_lines(Held& held, std::string_view text);
  static void add_entry(Held& held, const HistoryEntry& visit);
  bool write_unsaved();
};

// Matches newest first, at most `limit`; the query is trimmed and lower-cased.
std::vector<const HistoryEntry*> search_newest_first(const std::vector<HistoryEntry>& entries,
                                                     std::string_view query, size_t limit);

// The host (with port, case kept) of a URL text.
std::string_view url_host(std::string_view url);

// Full Unicode lower-casing of UTF-8 text, and trimming of Unicode white space.
std::string lower_utf8(std::string_view s);
std::string_view trim_unicode_space(std::string_view s);
// Full Unicode upper-casing (a character may become several).
std::string upper_utf8(std::string_view s);
// The first letter or digit (any script) of the text, or "" when it has none.
std::string first_alnum(std::string_view s);

// The search-box rule of the lists: an empty query matches; else the query (already
// lower-cased) must occur in the lower-cased first text, or else in the second.
bool filter_matches(std::string_view first, std::string_view second, std::string_view query);

// Walks the entries forwards, handing out those whose URL or title holds the query.
class HistoryFilter {
 public:
  HistoryFilter(std::span<const HistoryEntry> entries, std::string_view query) : entries_(entries), query_(query) {}
  const HistoryEntry* next();

 private:
  std::span<const HistoryEntry> entries_;
  std::string_view query_;
  size_t at_ = 0;
};

}  // namespace history
