#include "js/imports/scan.h"

#include <array>
#include <unordered_map>

#include "base/utf.h"

namespace modules {
namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_ident(char c) {
  auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         u >= 0x80;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

size_t word_end(std::string_view s, size_t pos) {
  while (pos < s.size() && is_ident(s[pos])) ++pos;
  return pos;
}

// After these words a "/" starts a regular expression, not a division.
bool word_allows_regex(std::string_view word) {
  static constexpr std::array<std::string_view, 13> kWords = {
      "of", "in", "do", "new", "void", "else", "case", "await", "yield", "throw", "delete", "typeof", "return"};
  for (std::string_view w : kWords) {
    if (w == word) return true;
  }
  return false;
}

// Past a regular-expression literal starting at the "/" at `pos`: to its
// closing "/" (not escaped, not in a class) or to the next line break.
size_t skip_regex(std::string_view s, size_t pos) {
  bool in_class = false;
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      ++i;
    } else if (c == '\n') {
      return i;
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
    } else if (c == '/') {
      return i + 1;
    }
  }
  return s.size();
}

bool before_is_dot(std::string_view s, size_t pos) {
  while (pos > 0 && is_space(s[pos - 1])) --pos;
  return pos > 0 && s[pos - 1] == '.';
}

// The outcome of every "from" search over one source, by each position a
// search stood on. A search is a function of where it stands, so a later one
// reaching such a position has the same outcome. Without this, a source
// holding many "import" words before its first ";" would be searched to that
// point once per word: quadratic time for one module.
class FromMemo {
 public:
  const std::optional<std::string>* find(size_t pos) const {
    auto at = outcome_at_.find(pos);
    return at == outcome_at_.end() ? nullptr : &outcomes_[at->second];
  }
  void record(const std::vector<size_t>& positions, const std::optional<std::string>& outcome) {
    outcomes_.push_back(outcome);
    for (size_t pos : positions) outcome_at_.emplace(pos, outcomes_.size() - 1);
  }

 private:
  std::unordered_map<size_t, size_t> outcome_at_;
  std::vector<std::optional<std::string>> outcomes_;
};

std::optional<std::string> find_from_steps(std::string_view s, size_t pos, FromMemo* memo,
                                           std::vector<size_t>& visited) {
  for (;;) {
    pos = skip_space(s, pos);
    if (memo) {
      if (auto known = memo->find(pos)) return *known;
      visited.push_back(pos);
    }
    if (pos >= s.size()) return std::nullopt;
    char c = s[pos];
    if (is_quote(c) || c == '(' || c == ')' || c == ';' || c == '=') return std::nullopt;
    if (!is_ident(c)) {
      ++pos;
      continue;
    }
    size_t end = word_end(s, pos);
    if (s.substr(pos, end - pos) == "from") {
      size_t next = skip_space(s, end);
      if (next < s.size() && is_quote(s[next])) return read_string_literal(s, next).first;
      pos = next;
      continue;
    }
    pos = end;
  }
}

std::optional<std::string> find_from(std::string_view s, size_t pos, FromMemo* memo) {
  std::vector<size_t> visited;
  auto found = find_from_steps(s, pos, memo, visited);
  if (memo) memo->record(visited, found);
  return found;
}

// The specifier of `export { a } from 'x'` and `export * from 'x'`.
std::optional<std::string> export_specifier(std::string_view s, size_t pos, FromMemo& memo) {
  pos = skip_space(s, pos);
  if (pos < s.size() && (s[pos] == '{' || s[pos] == '*')) return find_from(s, pos, &memo);
  return std::nullopt;
}

// The specifier of a static import, or of `import('x')` / `import('x', options)`.
std::optional<std::string> import_specifier(std::string_view s, size_t pos, FromMemo& memo) {
  pos = skip_space(s, pos);
  if (pos >= s.size()) return std::nullopt;
  char c = s[pos];
  if (is_quote(c)) return read_string_literal(s, pos).first;
  if (c == '.') return std::nullopt;
  if (c != '(') return find_from(s, pos, &memo);
  pos = skip_space(s, pos + 1);
  if (pos >= s.size() || !is_quote(s[pos])) return std::nullopt;
  auto [text, after] = read_string_literal(s, pos);
  after = skip_space(s, after);
  if (after < s.size() && (s[after] == ')' || s[after] == ',')) return text;
  return std::nullopt;
}

std::vector<std::string> find_specifiers(std::string_view s) {
  std::vector<std::string> found;
  FromMemo memo;
  bool regex_allowed = true;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_quote(c) || c == '`') {
      i = read_string_literal(s, i).second;
      regex_allowed = false;
    } else if (c == '/' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '*')) {
      i = skip_space(s, i);
    } else if (c == '/') {
      i = regex_allowed ? skip_regex(s, i) : i + 1;
      regex_allowed = !regex_allowed;
    } else if (is_space(c)) {
      ++i;
    } else if (is_ident(c)) {
      size_t end = word_end(s, i);
      std::string_view word = s.substr(i, end - i);
      regex_allowed = word_allows_regex(word);
      if ((word == "export" || word == "import") && !before_is_dot(s, i) && end < s.size()) {
        auto specifier = word == "export" ? export_specifier(s, end, memo) : import_specifier(s, end, memo);
        if (specifier) found.push_back(std::move(*specifier));
      }
      i = end;
    } else {
      regex_allowed = c != ')' && c != ']';
      ++i;
    }
  }
  return found;
}

}  // namespace

std::optional<std::string> map_lookup(const SpecifierMap& map, std::string_view key) {
  for (const auto& [k, v] : map) {
    if (k == key) return v;
    if (k.ends_with('/') && v.ends_with('/') && key.starts_with(k)) return v + std::string(key.substr(k.size()));
  }
  return std::nullopt;
}

base::Result<std::string> resolve_specifier(const ImportMap* map, std::string_view base, std::string_view specifier) {
  auto base_url = net::Url::parse(base);
  bool relative = specifier.starts_with("/") || specifier.starts_with("./") || specifier.starts_with("../");
  std::optional<std::string> candidate;
  if (relative || net::Url::parse(specifier)) {
    auto url = base_url ? base_url->join(specifier) : net::Url::parse(specifier);
    if (url) candidate = url->serialize();
  }
  std::string_view key = candidate ? std::string_view(*candidate) : specifier;
  if (map) {
    for (const auto& [prefix, scope] : map->scopes) {
      if (!base.starts_with(prefix)) continue;
      if (auto hit = map_lookup(scope, key)) return *hit;
    }
    if (auto hit = map_lookup(map->imports, key)) return *hit;
  }
  if (candidate) return *candidate;
  return base::fail("Failed to resolve module specifier \"" + std::string(specifier) +
                    "\". Relative references must start with \"/\", \"./\", or \"../\".");
}

std::pair<std::optional<std::string>, size_t> read_string_literal(std::string_view s, size_t pos) {
  char quote = s[pos];
  std::string text;
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == quote) {
      if (quote == '`' && !base::is_valid_utf8(text)) return {std::nullopt, i + 1};
      return {std::move(text), i + 1};
    }
    if (c == '\\') {
      if (++i < s.size()) text += s[i];
    } else if (c == '\n' && quote != '`') {
      return {std::nullopt, i};
    } else if (quote == '`' && c == '$' && i + 1 < s.size() && s[i + 1] == '{') {
      int depth = 0;
      for (i += 1; i < s.size(); ++i) {
        if (s[i] == '{') ++depth;
        else if (s[i] == '}') --depth;
        else if (s[i] == '`' && depth <= 0) return {std::nullopt, i + 1};
      }
      return {std::nullopt, s.size()};
    } else {
      text += c;
    }
  }
  return {std::nullopt, s.size()};
}

std::optional<std::string> find_from_specifier(std::string_view s, size_t pos) { return find_from(s, pos, nullptr); }

size_t skip_space(std::string_view s, size_t pos) {
  while (pos < s.size()) {
    if (is_space(s[pos])) {
      ++pos;
    } else if (s.substr(pos, 2) == "//") {
      size_t lf = s.find('\n', pos);
      pos = lf == std::string_view::npos ? s.size() : lf;
    } else if (s.substr(pos, 2) == "/*") {
      size_t close = s.find("*/", pos + 2);
      pos = close == std::string_view::npos ? s.size() : close + 2;
    } else {
      break;
    }
  }
  return pos;
}

void scan_imports(const ImportMap* map, std::string_view base, std::string_view source,
                  std::unordered_set<std::string>& seen, std::vector<std::string>& list) {
  for (const std::string& specifier : find_specifiers(source)) {
    auto url = resolve_specifier(map, base, specifier);
    if (url && seen.insert(*url).second) list.push_back(std::move(*url));
  }
}

}  // namespace modules
