// Import attributes: the engine's parser does not know them, so they are cut
// out of a module's source before it is compiled; the imports that ask for
// type "json" are remembered, and their modules are read as JSON.
#include <unordered_set>

#include "js/imports/scan.h"

namespace modules {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The attribute list `{ ... }` at `pos`: its end (past "}") and whether it
// names type "json"; none when it is not a flat list of string values.
std::optional<std::pair<size_t, bool>> read_attributes(std::string_view s, size_t pos) {
  size_t i = pos + 1;
  bool json = false;
  for (;;) {
    i = skip_space(s, i);
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '}') return std::pair{i + 1, json};
    std::string key;
    if (s[i] == '"' || s[i] == '\'') {
      auto [text, after] = read_string_literal(s, i);
      if (!text) return std::nullopt;
      key = *text;
      i = after;
    } else {
      size_t end = i;
      while (end < s.size() && is_word_char(s[end])) ++end;
      if (end == i) return std::nullopt;
      key = std::string(s.substr(i, end - i));
      i = end;
    }
    i = skip_space(s, i);
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    i = skip_space(s, i + 1);
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return std::nullopt;
    auto [value, after] = read_string_literal(s, i);
    if (!value) return std::nullopt;
    if (key == "type" && *value == "json") json = true;
    i = skip_space(s, after);
    if (i < s.size() && s[i] == ',') ++i;
  }
}

}  // namespace

std::string strip_import_attributes(std::string_view source, std::string_view base, const ImportMap& map,
                                    std::unordered_set<std::string>& json_urls) {
  std::string out(source);
  size_t i = 0;
  while (i < source.size()) {
    char c = source[i];
    if (c == '/' && i + 1 < source.size() && (source[i + 1] == '/' || source[i + 1] == '*')) {
      i = skip_space(source, i);
      continue;
    }
    if (c != '"' && c != '\'' && c != '`') {
      ++i;
      continue;
    }
    auto [text, after] = read_string_literal(source, i);
    i = std::max(after, i + 1);
    if (!text || c == '`') continue;
    size_t word = skip_space(source, i);
    size_t word_end = word;
    while (word_end < source.size() && is_word_char(source[word_end])) ++word_end;
    std::string_view keyword = source.substr(word, word_end - word);
    if (keyword != "with" && keyword != "assert") continue;
    size_t brace = skip_space(source, word_end);
    if (brace >= source.size() || source[brace] != '{') continue;
    auto attrs = read_attributes(source, brace);
    if (!attrs) continue;
    for (size_t k = word; k < attrs->first; ++k) {
      if (out[k] != '\n') out[k] = ' ';
    }
    if (attrs->second) {
      if (auto url = resolve_specifier(&map, base, *text)) json_urls.insert(*url);
    }
    i = attrs->first;
  }
  return out;
}

}  // namespace modules
