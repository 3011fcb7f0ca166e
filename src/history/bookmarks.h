// Bookmarks: one flat list, newest first, and its file "bookmarks.tsv" in the profile folder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bookmarks {

struct Bookmark {
  std::string url;
  std::string title;
  uint64_t time = 0;
};

struct Bookmarks {
  std::vector<Bookmark> entries;  // newest first
  std::optional<std::string> path;

  static Bookmarks load(std::optional<std::string> path);
  void read_text(std::string_view text);
  std::string to_text() const;
  void save() const;
  // Inserts at the front and saves.
  void add(std::string_view url, std::string_view title, uint64_t time);
  bool contains(std::string_view url) const;
  // Removes every entry with exactly this url; saves and answers true when any was removed.
  bool remove_url(std::string_view url);
};

// Matches in list order; the query is trimmed and lower-cased.
std::vector<const Bookmark*> search(const std::vector<Bookmark>& entries, std::string_view query);

// Walks the bookmarks backwards from the last, handing out at most `limit` whose
// URL or title holds the query (already lower-cased).
class BookmarkSearch {
 public:
  BookmarkSearch(std::span<const Bookmark> entries, std::string_view query, size_t limit)
      : entries_(entries), query_(query), at_(entries.size()), left_(limit) {}
  const Bookmark* next();

 private:
  std::span<const Bookmark> entries_;
  std::string_view query_;
  size_t at_;
  size_t left_;
};

}  // namespace bookmarks
