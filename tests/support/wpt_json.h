// Reads the JSON files of the web-platform-tests URL data for tests.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

// Reads a JSON file whose strings may hold lone UTF-16 surrogates (escaped as
// \uD800 and the like). Scripts see those as U+FFFD, and so do these tests.
inline nlohmann::json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto surrogate_at = [&](size_t i, char lo, char hi) {
    return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' &&
           (text[i + 2] == 'D' || text[i + 2] == 'd') && std::toupper(text[i + 3]) >= lo &&
           std::toupper(text[i + 3]) <= hi;
  };
  for (size_t i = 0; i + 6 <= text.size(); ++i) {
    if (text[i] == '\\' && text[i + 1] == '\\') {
      ++i;
    } else if (surrogate_at(i, '8', 'B') && surrogate_at(i + 6, 'C', 'F')) {
      i += 11;
    } else if (surrogate_at(i, '8', 'F')) {
      text.replace(i, 6, "\\uFFFD");
      i += 5;
    }
  }
  return nlohmann::json::parse(text);
}

}  // namespace testsupport
