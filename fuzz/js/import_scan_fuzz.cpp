// Module sources, and optionally an import map before a NUL byte, through the
// import scanner and its lexing helpers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "js/imports/scan.h"

// Splits the input at its first NUL into an import map and a module source, scans the source, and
// aborts if the collected list and set disagree. It then calls the lexing helpers at spaced
// positions and checks the offsets they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const net::Url base = *net::Url::parse("https://a.test/app/main.js");
  std::optional<modules::ImportMap> map;
  std::string_view source = input;
  if (size_t nul = input.find('\0'); nul != std::string_view::npos) {
    map = modules::ImportMap::parse(input.substr(0, nul), base);
    source = input.substr(nul + 1);
  }
  std::unordered_set<std::string> seen;
  std::vector<std::string> list;
  modules::scan_imports(map ? &*map : nullptr, "https://a.test/app/main.js", source, seen, list);
  if (list.size() != seen.size()) std::abort();
  for (const std::string& url : list) {
    if (!seen.contains(url)) std::abort();
  }
  // The helpers never move backwards nor past the end.
  for (size_t pos = 0; pos < source.size(); pos += 1 + pos / 8) {
    // The step is 1 below position 8 and grows with pos, which keeps the calls few on a long
    // source.
    size_t after = modules::skip_space(source, pos);
    if (after < pos || after > source.size()) std::abort();
    char c = source[pos];
    if (c == '\'' || c == '"' || c == '`') {
      auto [text, end] = modules::read_string_literal(source, pos);
      if (end <= pos || end > source.size()) std::abort();
      // The span includes at least the opening quote, so the text must be shorter than it.
      if (text && text->size() >= end - pos) std::abort();
    }
    (void)modules::find_from_specifier(source, pos);
  }
  return 0;
}
