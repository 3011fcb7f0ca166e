#include "history/history.h"

#include <locale.h>
#include <wctype.h>

#include <chrono>

#include "base/file.h"
#include "base/num.h"
#include "base/utf.h"
#include "settings/profile.h"

namespace history {
namespace {

// 50,000 entries of long URLs stay far below this; a larger file is not ours.
constexpr size_t kMaxFileBytes = size_t(256) << 20;

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

locale_t utf8_locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

}  // namespace

uint64_t unix_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : uint64_t(s);
}

void for_each_visit_line(std::string_view text, const std::function<void(const VisitLine&)>& fn) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos) continue;
    std::string_view rest = line.substr(t1 + 1);
    size_t t2 = rest.find('\t');
    VisitLine v{0, rest.substr(0, t2), t2 == std::string_view::npos ? std::string_view{} : rest.substr(t2 + 1)};
    auto time = base::parse_u64(line.substr(0, t1));
    if (!time) continue;
    v.time = *time;
    fn(v);
  }
}

void append_visit_line(std::string& out, uint64_t time, std::string_view url, std::string_view title) {
  out.append(std::to_string(time)).push_back('\t');
  out.append(url).push_back('\t');
  out.append(title).push_back('\n');
}

History History::open(std::optional<std::string> path) {
  History h;
  h.path = std::move(path);
  return h;
}

void History::read_text(std::string_view text) { read_lines(held_, text); }

void History::read_lines(Held& held, std::string_view text) {
  for_each_visit_line(text, [&held](const VisitLine& v) {
    held.entries.push_back({std::string(v.url), std::string(v.title), held.next_id++, v.time});
  });
}

std::string clean_field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

namespace {

// The end of the file read first when looking for its newest line.
constexpr size_t kTailBytes = size_t(16) << 10;

// Folds `visit` into `last` when it repeats its URL within a minute.
bool merge_visit(HistoryEntry& last, const HistoryEntry& visit) {
  uint64_t since = visit.time > last.time ? visit.time - last.time : 0;
  if (last.url != visit.url || since >= kMergeSeconds) return false;
  last.time = visit.time;
  if (!visit.title.empty()) last.title = visit.title;
  return true;
}

// The newest well-formed line of a file's end and where it starts in `text`.
struct NewestLine {
  std::optional<HistoryEntry> entry;
  size_t start = 0;
  size_t complete = 0;  // the end of the last line that has its LF
  bool cut = false;     // the search reached the start of a tail that is not the whole file
};

NewestLine newest_line(std::string_view text, bool whole_file) {
  NewestLine found;
  size_t lf = text.rfind('\n');
  found.complete = lf == std::string_view::npos ? 0 : lf + 1;
  // Each step looks at the line [start, end), whose LF is at end - 1.
  for (size_t end = found.complete; end > 0;) {
    size_t before = end >= 2 ? text.rfind('\n', end - 2) : std::string_view::npos;
    size_t start = before == std::string_view::npos ? 0 : before + 1;
    // A line at the start of a partial tail may have begun before it.
    if (start == 0 && !whole_file) break;
    for_each_visit_line(text.substr(start, end - start), [&](const VisitLine& v) {
      found.entry = HistoryEntry{std::string(v.url), std::string(v.title), 0, v.time};
    });
    if (found.entry) {
      found.start = start;
      return found;
    }
    end = start;
  }
  found.cut = !whole_file;
  return found;
}

}  // namespace

const History::Held& History::held() const {
  if (!held_.loaded) read_file();
  return held_;
}

void History::read_file() const {
  held_.loaded = true;
  if (path) {
    if (auto text = base::read_file(*path, kMaxFileBytes)) {
      // Text after the last LF is a line a crash cut short.
      std::string_view whole = *text;
      read_lines(held_, whole.substr(0, whole.rfind('\n') + 1));
    }
  }
  auto& entries = held_.entries;
  if (entries.size() > kMaxEntries) {
    held_.rewrite = held_.rewrite || entries.size() > kMaxEntries + kSlackLines;
    entries.erase(entries.begin(), entries.begin() + ptrdiff_t(entries.size() - kMaxEntries));
  }
  // Visits not yet written come after the file's, as they were added.
  for (const HistoryEntry& v : unsaved_) add_entry(held_, v);
}

void History::add_entry(Held& held, const HistoryEntry& visit) {
  auto& entries = held.entries;
  if (!entries.empty() && merge_visit(entries.back(), visit)) return;
  entries.push_back(visit);
  entries.back().id = held.next_id++;
  if (entries.size() > kMaxEntries) {
    entries.erase(entries.begin(), entries.begin() + ptrdiff_t(entries.size() - kMaxEntries));
  }
}

const std::vector<HistoryEntry>& History::entries() const { return held().entries; }

size_t History::remove_if(const std::function<bool(const HistoryEntry&)>& doomed) {
  held();
  size_t removed = std::erase_if(held_.entries, doomed);
  if (removed) held_.rewrite = true;
  return removed;
}

void History::add_at(std::string_view url, std::string_view title, uint64_t now) {
  HistoryEntry visit{clean_field(url), clean_field(title), 0, now};
  // Without a file the entries are all in memory: nothing to read first.
  if (!path) held();
  if (held_.loaded) add_entry(held_, visit);
  unsaved_.push_back(std::move(visit));
}

std::string History::to_text() const {
  std::string out;
  out.reserve(entries().size() * 80);
  for (const auto& e : entries()) append_visit_line(out, e.time, e.url, e.title);
  return out;
}

// Writes the unsaved visits over the file's end: from its newest line when
// the first of them merges into it, else after its last whole line (a line a
// crash cut short is written over).
bool History::write_unsaved() {
  for (size_t want = kTailBytes;; want *= 4) {
    auto tail = base::read_file_tail(*path, want);
    if (!tail) return false;
    NewestLine newest = newest_line(tail->text, tail->offset == 0);
    if (newest.cut) continue;
    std::vector<HistoryEntry> run;
    if (newest.entry) run.push_back(*newest.entry);
    for (const HistoryEntry& v : unsaved_) {
      if (run.empty() || !merge_visit(run.back(), v)) run.push_back(v);
    }
    uint64_t from = tail->offset + newest.complete;
    if (newest.entry) {
      const HistoryEntry& was = *newest.entry;
      if (run[0].time != was.time || run[0].title != was.title) {
        from = tail->offset + newest.start;
      } else {
        run.erase(run.begin());
      }
    }
    std::string out;
    for (const HistoryEntry& e : run) append_visit_line(out, e.time, e.url, e.title);
    if (!base::write_file_end(*path, from, out)) return false;
    // A file this large is read whole to see whether it holds lines beyond the cap.
    if (from + out.size() > kCompactBytes && !held_.loaded) {
      unsaved_.clear();
      held();
    }
    return true;
  }
}

void History::save() {
  if (!path) {
    unsaved_.clear();
    return;
  }
  if (held_.rewrite) {
    if (!base::write_file_atomic(*path, to_text(), settings::temp_sibling(*path))) return;
    held_.rewrite = false;
    unsaved_.clear();
    return;
  }
  if (unsaved_.empty() || !write_unsaved()) return;
  unsaved_.clear();
  if (held_.rewrite) save();
}

std::string_view trim_unicode_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t pos = start;
    if (!is_unicode_space(base::next_utf8(s, pos))) break;
    start = pos;
  }
  s.remove_prefix(start);
  // Walk forward remembering where the last non-space character ended.
  size_t end = 0;
  for (size_t pos = 0; pos < s.size();) {
    char32_t c = base::next_utf8(s, pos);
    if (!is_unicode_space(c)) end = pos;
  }
  return s.substr(0, end);
}

std::string lower_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    char32_t c = base::next_utf8(s, pos);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : char(c));
    } else if (c == 0x130) {
      // Capital I with dot above lower-cases to two characters.
      out += "i\xCC\x87";
    } else {
      base::append_utf8(out, char32_t(towlower_l(wint_t(c), utf8_locale())));
    }
  }
  return out;
}

std::vector<const HistoryEntry*> search_newest_first(const std::vector<HistoryEntry>& entries,
                                                     std::string_view query, size_t limit) {
  std::vector<const HistoryEntry*> out;
  if (limit == 0) return out;
  std::string q = lower_utf8(trim_unicode_space(query));
  for (auto it = entries.rbegin(); it != entries.rend() && out.size() < limit; ++it) {
    if (filter_matches(it->url, it->title, q)) out.push_back(&*it);
  }
  return out;
}

std::string upper_utf8(std::string_view s) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    char32_t c = base::next_utf8(s, pos);
    if (c == 0xDF) {
      out += "SS";  // sharp s upper-cases to two letters
    } else {
      base::append_utf8(out, char32_t(towupper_l(wint_t(c), utf8_locale())));
    }
  }
  return out;
}

std::string first_alnum(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    size_t at = pos;
    char32_t c = base::next_utf8(s, pos);
    if (iswalnum_l(wint_t(c), utf8_locale())) return std::string(s.substr(at, pos - at));
  }
  return {};
}

bool filter_matches(std::string_view first, std::string_view second, std::string_view query) {
  return query.empty() || lower_utf8(first).find(query) != std::string::npos ||
         lower_utf8(second).find(query) != std::string::npos;
}

const HistoryEntry* HistoryFilter::next() {
  while (at_ < entries_.size()) {
    const HistoryEntry& e = entries_[at_++];
    if (filter_matches(e.url, e.title, query_)) return &e;
  }
  return nullptr;
}

std::string_view url_host(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  size_t at = url.rfind('@');
  if (at != std::string_view::npos) url.remove_prefix(at + 1);
  return url;
}

}  // namespace history
