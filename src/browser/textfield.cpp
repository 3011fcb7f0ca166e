/*
 * Edits UTF-8 text with a cursor and an optional selection, both held as character indexes rather
 * than bytes. The selection runs between `anchor` and `cursor` in either order, and an anchor
 * equal to the cursor selects nothing. Edits convert indexes to byte offsets just before touching
 * the text, and remove a selection before doing anything else. Incoming text is sanitized first,
 * so that counting and cutting agree on where characters begin.
 */
#include "browser/textfield.h"

#include <algorithm>

#include "base/utf.h"

namespace browser {
namespace {

// An index past the end gives the text's full byte length.
size_t byte_at(std::string_view text, size_t chars) { return ui::char_prefix(text, chars).size(); }

}  // namespace

size_t char_count(std::string_view text) {
  size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes of `é`
  // add one.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

size_t utf16_units(std::string_view text, size_t chars) {
  size_t units = 0;
  for (size_t i = 0; i < text.size() && chars > 0; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte from 0xF0 up starts a four-byte character, which takes a surrogate pair in
    // UTF-16. For `a😀b` the first two characters give 1 + 2 = 3 units.
    units += c >= 0xF0 ? 2 : 1;
    --chars;
  }
  return units;
}

size_t chars_before_unit(std::string_view text, size_t units) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    size_t width = c >= 0xF0 ? 2 : 1;
    // A unit inside a surrogate pair rounds down to the character's start: for `a😀b` and 2 units,
    // `a` uses one, the emoji needs two, and the result is 1.
    if (width > units) break;
    units -= width;
    ++chars;
  }
  return chars;
}

size_t TextField::size() const { return char_count(text); }

void TextField::set_text(std::string_view value) {
  text = base::sanitize_utf8(value);
  cursor = char_count(text);
  anchor.reset();
}

void TextField::select_all() {
  anchor = 0;
  cursor = size();
}

std::optional<std::string> TextField::selected_text() const {
  if (!anchor || *anchor == cursor) return std::nullopt;
  size_t from = byte_at(text, std::min(*anchor, cursor)), to = byte_at(text, std::max(*anchor, cursor));
  return text.substr(from, to - from);
}

bool TextField::delete_selection() {
  std::optional<size_t> a = anchor;
  // The anchor goes even when nothing was selected, so a stale one cannot turn the next edit into
  // a selection.
  anchor.reset();
  if (!a || *a == cursor) return false;
  size_t start = std::min(*a, cursor), end = std::max(*a, cursor);
  size_t from = byte_at(text, start), to = byte_at(text, end);
  text.erase(from, to - from);
  cursor = start;
  return true;
}

void TextField::insert(std::string_view value) {
  delete_selection();
  std::string clean, text_in = base::sanitize_utf8(value);
  for (size_t i = 0; i < text_in.size(); ++i) {
    char c = text_in[i];
    bool is_break = c == '\n' || c == '\r';
    // `a\r\nb` becomes `a\nb` in a multiline field and `ab` in a single-line one, where breaks are
    // dropped.
    if (!is_break) {
      clean.push_back(c);
    } else if (multiline && !(c == '\n' && i > 0 && text_in[i - 1] == '\r')) {
      clean.push_back('\n');  // CR LF and a lone CR are one LF
    }
  }
  // A cursor beyond the text is pulled back to its end before inserting.
  cursor = std::min(cursor, size());
  text.insert(byte_at(text, cursor), clean);
  cursor += char_count(clean);
}

void TextField::backspace(bool word) {
  if (delete_selection()) return;
  cursor = std::min(cursor, size());
  if (cursor == 0) return;
  size_t p = cursor - 1;
  // Starting one character back steps over a separator at the cursor, so repeated presses make
  // progress: `example.com/path` becomes `example.com/`, then `example.`.
  if (word) {
    std::u32string chars;
    for (size_t pos = 0; pos < text.size();) chars.push_back(base::next_utf8(text, pos));
    while (p > 0 && chars[p - 1] == U' ') --p;
    while (p > 0 && chars[p - 1] != U' ' && chars[p - 1] != U'.' && chars[p - 1] != U'/') --p;
  }
  size_t from = byte_at(text, p), to = byte_at(text, cursor);
  text.erase(from, to - from);
  cursor = p;
}

void TextField::delete_forward() {
  if (delete_selection()) return;
  cursor = std::min(cursor, size());
  if (cursor >= size()) return;
  size_t from = byte_at(text, cursor), to = byte_at(text, cursor + 1);
  text.erase(from, to - from);
}

// Must be called before the cursor moves, because a new selection is anchored at the old position.
void TextField::anchor_for(bool extend) {
  if (!extend) {
    anchor.reset();
  } else if (!anchor) {
    anchor = cursor;
  }
}

void TextField::move_left(bool extend) {
  // Without extending, a selection collapses to its left edge and the cursor goes no further.
  if (!extend && anchor && *anchor != cursor) {
    cursor = std::min(*anchor, cursor);
    anchor.reset();
    return;
  }
  anchor_for(extend);
  if (cursor > 0) cursor = std::min(cursor, size()) - 1;
}

void TextField::move_right(bool extend) {
  if (!extend && anchor && *anchor != cursor) {
    cursor = std::max(*anchor, cursor);
    anchor.reset();
    return;
  }
  anchor_for(extend);
  cursor = std::min(cursor + 1, size());
}

void TextField::move_home(bool extend) {
  anchor_for(extend);
  cursor = 0;
}

void TextField::move_end(bool extend) {
  anchor_for(extend);
  cursor = size();
}

void TextField::set_cursor(size_t index, bool extend) {
  anchor_for(extend);
  cursor = std::min(index, size());
}

}  // namespace browser

namespace ui {

// The result views the caller's text and is valid only as long as that is; a count past the end
// returns all of it.
std::string_view char_prefix(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) base::next_utf8(text, pos);
  return text.substr(0, pos);
}

}  // namespace ui
