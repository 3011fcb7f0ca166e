/*
 * Converts a session to line-based text and back, and keeps that text as session.txt in a given
 * directory. The first line is the index of the active tab, then come the group lines, then one
 * line per tab. Saving goes through to_text and loading through parse, so the two must agree on
 * the prefixes, the tab separators and the field order.
 */
#include "browser/session.h"

#include "base/file.h"
#include "base/num.h"
#include "base/utf.h"
#include "settings/profile.h"

namespace session {
namespace {

constexpr size_t kMaxFileBytes = 64 << 20;

// Control characters (C0, DEL and C1) become spaces so a title stays one field of one line.
std::string clean_title(std::string_view title) {
  std::string out;
  for (size_t pos = 0; pos < title.size();) {
    char32_t c = base::next_utf8(title, pos);
    base::append_utf8(out, c < 0x20 || (c >= 0x7F && c <= 0x9F) ? U' ' : c);
  }
  return out;
}

// Needs exactly four fields: id, colour, collapsed flag and title. The colour wraps into 0 to 7,
// so a stored 10 becomes 2.
std::optional<Group> parse_group(std::string_view rest) {
  std::vector<std::string_view> fields;
  while (true) {
    size_t tab = rest.find('\t');
    fields.push_back(rest.substr(0, tab));
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (fields.size() != 4) return std::nullopt;
  auto id = base::parse_u64(fields[0]);
  auto color = base::parse_u64(fields[1]);
  if (!id || !color) return std::nullopt;
  return Group{std::string(fields[3]), *id, *color % 8, fields[2] == "1"};
}

}  // namespace

std::string to_text(const Session& s) {
  std::string out = std::to_string(s.active) + "\n";
  for (const auto& g : s.groups) {
    out += "#group\t" + std::to_string(g.id) + "\t" + std::to_string(g.color) + "\t" +
           (g.collapsed ? "1" : "0") + "\t" + clean_title(g.title) + "\n";
  }
  for (const auto& t : s.tabs) {
    // A line carries one prefix at most, so a pinned tab is written without its group.
    if (t.pinned) {
      out += "pin ";
    } else if (t.group) {
      out += "g" + std::to_string(*t.group) + " ";
    }
    out += t.url.serialize() + "\n";
  }
  return out;
}

std::optional<Session> parse(std::string_view text) {
  if (!base::is_valid_utf8(text)) return std::nullopt;
  Session s;
  bool first = true;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      // The first line is used up here even when it isn't a number; the index is then 0.
      s.active = base::parse_u64(line).value_or(0);
      continue;
    }
    if (line.size() > 6 && line.starts_with("#group\t")) {
      if (auto g = parse_group(line.substr(7))) s.groups.push_back(std::move(*g));
      continue;
    }
    TabEntry entry;
    std::string_view url = line;
    if (line.starts_with("pin ")) {
      entry.pinned = true;
      url = line.substr(4);
    } else if (line.starts_with('g') && line.find(' ') != std::string_view::npos) {
      size_t space = line.find(' ');
      if (auto id = base::parse_u64(line.substr(1, space - 1))) {
        for (const auto& g : s.groups) {
          if (g.id == *id) entry.group = *id;
        }
      }
      // The prefix goes even when the id is unknown, which keeps the tab, ungrouped.
      url = line.substr(space + 1);
    }
    if (auto parsed = net::Url::parse(url)) {
      entry.url = std::move(*parsed);
      s.tabs.push_back(std::move(entry));
    }
  }
  return s;
}

void save(const std::string& dir, const Session& s) {
  std::string path = dir + "/session.txt";
  (void)base::write_file_atomic(path, to_text(s), settings::temp_sibling(path));
}

std::optional<Session> load(const std::string& dir) {
  auto text = base::read_file(dir + "/session.txt", kMaxFileBytes);
  if (!text) return std::nullopt;
  return parse(*text);
}

}  // namespace session
