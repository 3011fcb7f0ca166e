/*
 * Keeps preferences as lines of key, tab and value. load starts from the defaults and read_text
 * sends each line to apply_pair, or to add_password_never for the one key that may repeat; both
 * check a value before storing it, so a bad line leaves the earlier setting in place. to_text
 * writes the current values under the same keys, and save replaces the file with them. Setters do
 * not save, so callers do that after a change.
 */
#include "settings/settings.h"

#include "base/file.h"
#include "base/utf.h"
#include "settings/profile.h"

namespace settings {

// Settings::engine is an index into this table, and 0 is both the default and the fallback. The
// file stores the key instead, so reordering keeps saved choices but changes that default.
const std::array<SearchEngine, 6> kSearchEngines = {{
    {"duckduckgo", "DuckDuckGo", "https://duckduckgo.com/html/?q="},
    {"brave", "Brave Search", "https://search.brave.com/search?q="},
    {"google", "Google", "https://www.google.com/search?q="},
    {"bing", "Bing", "https://www.bing.com/search?q="},
    {"startpage", "Startpage", "https://www.startpage.com/do/search?q="},
    {"ecosia", "Ecosia", "https://www.ecosia.org/search?q="},
}};

namespace {

// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxFileBytes = 1 << 20;

bool parse_bool(std::string_view v, bool& out) {
  // The comma expression assigns out and then returns true. An unknown word leaves out untouched,
  // so the caller's setting survives.
  if (v == "1" || v == "on" || v == "true") return out = true, true;
  if (v == "0" || v == "off" || v == "false") return out = false, true;
  return false;
}

// The index of the matching name is cast to the enum, so each name table must follow the order of
// its enum's values, which start at 0. to_text indexes the same tables the other way.
template <typename E, size_t N>
bool parse_enum(std::string_view v, const std::array<const char*, N>& names, E& out) {
  for (size_t i = 0; i < N; ++i) {
    if (v == names[i]) return out = E(i), true;
  }
  return false;
}

constexpr std::array<const char*, 2> kStartup = {"restore", "newtab"};
constexpr std::array<const char*, 3> kMemorySaver = {"off", "balanced", "maximum"};
constexpr std::array<const char*, 3> kReaderTheme = {"light", "sepia", "dark"};
constexpr std::array<const char*, 3> kTheme = {"system", "light", "dark"};

// Decimal u32 with an optional leading "+", digits only.
bool parse_u32(std::string_view v, uint32_t& out) {
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  // Checking after each digit keeps n within 32 bits before the next multiplication, so the 64-bit
  // sum cannot wrap however long the input is: 4294967295 passes and 4294967296 is refused.
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint64_t(c - '0');
    if (n > UINT32_MAX) return false;
  }
  out = uint32_t(n);
  return true;
}

// Covers ASCII and C1 controls, the plain space, and the Unicode spaces and line separators listed
// below.
bool is_space_or_control(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

const char* flag(bool b) { return b ? "1" : "0"; }

}  // namespace

Settings Settings::load(std::optional<std::string> path) {
  Settings s;
  s.path = std::move(path);
  if (s.path) {
    if (auto text = base::read_file(*s.path, kMaxFileBytes)) s.read_text(*text);
  }
  return s;
}

void Settings::read_text(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t tab = line.find('\t');
    // A line without a tab has no value and is skipped. Only the first tab splits, so later ones
    // stay in the value.
    if (tab == std::string_view::npos) continue;
    std::string_view key = line.substr(0, tab), value = line.substr(tab + 1);
    if (key == "password_never") {
      add_password_never(value);
    } else {
      apply_pair(key, value);
    }
  }
}

// Returns true only when the key is known and its value was accepted. password_never is not
// handled here and gives false.
bool Settings::apply_pair(std::string_view key, std::string_view v) {
  if (key == "engine") {
    for (size_t i = 0; i < kSearchEngines.size(); ++i) {
      if (v == kSearchEngines[i].key) return engine = uint8_t(i), true;
    }
    return false;
  }
  if (key == "startup") return parse_enum(v, kStartup, startup);
  if (key == "shields") return parse_bool(v, shields);
  if (key == "gpc") return parse_bool(v, gpc);
  if (key == "http2") return parse_bool(v, http2);
  if (key == "http3") return parse_bool(v, http3);
  if (key == "passwords") return parse_bool(v, passwords);
  if (key == "memory_saver") return parse_enum(v, kMemorySaver, memory_saver);
  if (key == "reader_theme") return parse_enum(v, kReaderTheme, reader_theme);
  if (key == "theme") return parse_enum(v, kTheme, theme);
  if (key == "reader_size") {
    uint32_t n = 0;
    // Parsed into a local first, so a refused size leaves reader_size alone: "+19" sets 19, while
    // "13" and "29" return false.
    if (!parse_u32(v, n) || n < 14 || n > 28) return false;
    reader_size = n;
    return true;
  }
  return false;
}

bool Settings::add_password_never(std::string_view site) {
  if (!site.starts_with("https://") && !site.starts_with("http://")) return false;
  // The longest accepted site is 511 bytes, counted in UTF-8 and including the scheme.
  if (site.size() >= 512) return false;
  // next_utf8 moves pos forward, so the loop has no step of its own. Refusing tabs and line breaks
  // also keeps each site on one line of the file.
  for (size_t pos = 0; pos < site.size();) {
    if (is_space_or_control(base::next_utf8(site, pos))) return false;
  }
  for (const auto& s : password_never) {
    // A repeat returns false like an invalid site, so false does not mean that the site is missing
    // from the list.
    if (s == site) return false;
  }
  password_never.emplace_back(site);
  return true;
}

std::string Settings::to_text() const {
  std::string t;
  auto line = [&t](const char* key, std::string_view value) {
    t.append(key).push_back('\t');
    t.append(value).push_back('\n');
  };
  // An engine index past the table is written as the first engine, which avoids reading beyond the
  // array.
  line("engine", kSearchEngines[engine < kSearchEngines.size() ? engine : 0].key);
  line("startup", kStartup[size_t(startup)]);
  line("shields", flag(shields));
  line("gpc", flag(gpc));
  line("http2", flag(http2));
  line("http3", flag(http3));
  line("memory_saver", kMemorySaver[size_t(memory_saver)]);
  line("reader_theme", kReaderTheme[size_t(reader_theme)]);
  line("reader_size", std::to_string(reader_size));
  line("passwords", flag(passwords));
  line("theme", kTheme[size_t(theme)]);
  for (const auto& site : password_never) line("password_never", site);
  return t;
}

void Settings::save() const {
  // Settings loaded without a path live in memory only.
  if (!path) return;
  (void)base::write_file_atomic(*path, to_text(), temp_sibling(*path));
}

}  // namespace settings
