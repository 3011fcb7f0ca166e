/*
 * Keeps the bookmark list in memory and mirrors it to one text file whose line form and matching
 * rule come from the history code. Loading takes the entries in file order, and a change made
 * through add or remove_url writes the whole file again through save. Both searches hand out
 * pointers into the caller's entries, so changing the list makes earlier results invalid.
 */
#include "history/bookmarks.h"

#include <algorithm>

#include "base/file.h"
#include "history/history.h"
#include "settings/profile.h"

namespace bookmarks {

namespace {
constexpr size_t kMaxFileBytes = size_t(256) << 20;
}

Bookmarks Bookmarks::load(std::optional<std::string> path) {
  Bookmarks b;
  b.path = std::move(path);
  if (b.path) {
    if (auto text = base::read_file(*b.path, kMaxFileBytes)) b.read_text(*text);
  }
  return b;
}

void Bookmarks::read_text(std::string_view text) {
  history::for_each_visit_line(text, [this](const history::VisitLine& v) {
    entries.push_back({std::string(v.url), std::string(v.title), v.time});
  });
}

std::string Bookmarks::to_text() const {
  std::string out;
  for (const auto& e : entries) history::append_visit_line(out, e.time, e.url, e.title);
  return out;
}

void Bookmarks::save() const {
  // Without a path the list lives in memory only.
  if (!path) return;
  (void)base::write_file_atomic(*path, to_text(), settings::temp_sibling(*path));
}

void Bookmarks::add(std::string_view url, std::string_view title, uint64_t time) {
  entries.insert(entries.begin(), Bookmark{std::string(url), std::string(title), time});
  save();
}

bool Bookmarks::contains(std::string_view url) const {
  return std::any_of(entries.begin(), entries.end(), [&](const Bookmark& b) { return b.url == url; });
}

bool Bookmarks::remove_url(std::string_view url) {
  size_t removed = std::erase_if(entries, [&](const Bookmark& b) { return b.url == url; });
  // No match means nothing changed, so the file is not written.
  if (removed == 0) return false;
  save();
  return true;
}

std::vector<const Bookmark*> search(const std::vector<Bookmark>& entries, std::string_view query) {
  std::vector<const Bookmark*> out;
  std::string q = history::lower_utf8(history::trim_unicode_space(query));
  for (const auto& e : entries) {
    if (history::filter_matches(e.url, e.title, q)) out.push_back(&e);
  }
  return out;
}

const Bookmark* BookmarkSearch::next() {
  // The allowance is spent before the search. A search that finds nothing has brought at_ down to
  // 0, so later calls answer null as well. With matches at 4, 1 and 0 and a limit of 2, the calls
  // give 4, 1, then null.
  if (left_ == 0) return nullptr;
  --left_;
  while (at_ > 0) {
    const Bookmark& e = entries_[--at_];
    if (history::filter_matches(e.url, e.title, query_)) return &e;
  }
  return nullptr;
}

}  // namespace bookmarks
