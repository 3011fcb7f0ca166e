// A text field of the chrome or of the page: text, cursor and selection anchor, counted in characters.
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
  // A field of several lines (a page's textarea) keeps the line breaks inserted.
  bool multiline = false;

  // Replaces the whole text, puts the cursor after the last character and drops the selection.
  void set_text(std::string_view value);
  void clear() { set_text({}); }
  void select_all();
  // The selected characters; none when nothing is selected.
  std::optional<std::string> selected_text() const;
  // Removes the selection; true when text went. The anchor is cleared either way.
  bool delete_selection();
  // Replaces the selection or inserts at the cursor; line breaks are dropped
  // from a one-line field, and become LF in a multi-line one.
  void insert(std::string_view value);
  // Deletes the selection, else one character back, or with `word` back over
  // spaces and then to a space, full stop or slash.
  void backspace(bool word);
  void delete_forward();
  // Moves; `extend` grows the selection from the old cursor instead of dropping it.
  void move_left(bool extend);
  void move_right(bool extend);
  void move_home(bool extend);
  void move_end(bool extend);
  void set_cursor(size_t index, bool extend);

 private:
  void anchor_for(bool extend);
  size_t size() const;
};

// The number of characters of UTF-8 text.
size_t char_count(std::string_view text);
// The UTF-16 code units (as scripts count text) of the first `chars`
// characters of UTF-8 text, and back: the characters that lie wholly
// before the `units`-th code unit (a position inside a surrogate pair
// falls before its character). Both stop at the end of the text.
size_t utf16_units(std::string_view text, size_t chars);
size_t chars_before_unit(std::string_view text, size_t units);

}  // namespace browser

namespace ui {

// The first `n` characters of UTF-8 text (all of it when it is shorter).
std::string_view char_prefix(std::string_view text, size_t n);

}  // namespace ui
