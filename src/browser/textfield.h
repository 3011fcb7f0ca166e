// A single-line text field of the chrome: text, cursor and selection anchor, counted in characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace browser {

struct TextField {
  std::string text;
  size_t cursor = 0;  // characters (Unicode scalar values) before the cursor
  std::optional<size_t> anchor;

  // Replaces the whole text, puts the cursor after the last character and drops the selection.
  void set_text(std::string_view value);
  void clear() { set_text({}); }
};

// The number of characters of UTF-8 text.
size_t char_count(std::string_view text);

}  // namespace browser
