/*
 * Splits a field's value into positioned lines, then maps a character index to an x and a point
 * back to an index. Both lookups take the FieldText that lay_out_field filled and measure line
 * prefixes with its face and size, so they agree with its layout. Callers count characters while
 * lines hold byte offsets; the two helpers convert by walking the UTF-8.
 */
#include "paint/field_text.h"

#include <cmath>

#include "base/utf.h"
#include "css/computed_style.h"
#include "paint/device.h"

namespace paint {
namespace {

// The byte offset of the boundary after `chars` characters of the line, at most its end.
size_t byte_after(std::string_view s, size_t begin, size_t end, size_t chars) {
  size_t at = begin;
  // Cutting the view at `end` keeps a broken sequence there from being read into the next line.
  for (; at < end && chars > 0; --chars) base::next_utf8(s.substr(0, end), at);
  return at;
}

size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (size_t at = 0; at < s.size(); ++n) base::next_utf8(s, at);
  return n;
}

}  // namespace

FieldText lay_out_field(text::TextContext& text, const layout::LayoutBox& box, std::string_view value,
                        bool password) {
  FieldText f;
  const css::ComputedStyle& s = *box.style;
  f.multiline = box.replaced && std::holds_alternative<layout::TextAreaContent>(*box.replaced);
  if (password) {
    // One bullet per character keeps character indices equal in value and shown text, though byte
    // offsets differ.
    for (size_t i = 0, n = count_chars(value); i < n; ++i) f.shown += "\u2022";
  } else {
    f.shown = value;
  }
  f.face = text.face_for_style(layout::font_style_of(s));
  f.size = s.font_size;
  std::tie(f.ascent, f.descent) = text.ascent_descent(f.face, f.size);
  layout::Rect content = content_box(box);
  if (!f.multiline) {
    float w = text.measure(f.face, f.size, f.shown);
    float x = content.x;
    // Text 110 wide in a 100 wide box starts 12 px left of the content edge and ends at 98.
    if (w > content.w) x -= w - content.w + 2;  // keep the end 2 px inside the right edge
    float baseline = content.y + (content.h - (f.ascent + f.descent)) / 2 + f.ascent;
    f.lines.push_back({0, f.shown.size(), x, baseline - f.ascent, f.ascent + f.descent, baseline});
    return f;
  }
  float line_height = text.line_height(layout::font_style_of(s), f.face);
  // The small bias keeps a rounding error from dropping a whole number by one: 2.9995 gives 3,
  // while 2.5 still gives 2.
  float half_leading = std::floor((line_height - (f.ascent + f.descent)) * 0.5f + 0.001f);
  std::string_view shown = f.shown;
  // Runs at least once, so an empty value has one empty line; "ab\n" gives [0, 2) and [3, 3).
  for (size_t start = 0, line = 0;; ++line) {
    size_t end = std::min(shown.find('\n', start), shown.size());
    float top = content.y + static_cast<float>(line) * line_height;
    f.lines.push_back({start, end, content.x, top, line_height, top + f.ascent + half_leading});
    if (end == shown.size()) break;
    start = end + 1;
  }
  return f;
}

FieldPlace field_place(text::TextContext& text, const FieldText& field, size_t chars) {
  std::string_view shown = field.shown;
  for (size_t i = 0; i < field.lines.size(); ++i) {
    const FieldLine& l = field.lines[i];
    size_t n = count_chars(shown.substr(l.begin, l.end - l.begin));
    // A line's end belongs to that line: in "ab\ncd" index 2 is the end of the first line, 3 the
    // start of the second. On the last line a larger index stops at its end.
    if (chars <= n || i + 1 == field.lines.size()) {
      size_t at = byte_after(shown, l.begin, l.end, chars);
      return {i, l.x + text.measure(field.face, field.size, shown.substr(l.begin, at - l.begin))};
    }
    chars -= n + 1;  // the line's characters and its line break
  }
  return {};
}

size_t field_index_at(text::TextContext& text, const FieldText& field, float x, float y) {
  std::string_view shown = field.shown;
  size_t line = 0, before = 0;
  while (line + 1 < field.lines.size() && y >= field.lines[line].top + field.lines[line].height) {
    const FieldLine& l = field.lines[line];
    before += count_chars(shown.substr(l.begin, l.end - l.begin)) + 1;
    ++line;
  }
  const FieldLine& l = field.lines[line];
  std::string_view run = shown.substr(l.begin, l.end - l.begin);
  size_t n = count_chars(run);
  auto x_of = [&](size_t i) {
    return l.x + text.measure(field.face, field.size, run.substr(0, byte_after(run, 0, run.size(), i)));
  };
  // Prefix widths grow with the prefix: the last boundary at or left of x,
  // then whichever of it and the next lies nearer.
  size_t low = 0, high = n;
  // From here x_of(low) <= x holds, which the search relies on.
  if (x_of(0) > x) return before;
  while (low < high) {
    // Rounding up makes `low = mid` advance when the two are neighbours; rounding down would loop
    // forever.
    size_t mid = (low + high + 1) / 2;
    if (x_of(mid) <= x) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  // With boundaries at 10 and 20, x = 16 takes the right one; a tie at 15 keeps the left.
  if (low < n && x_of(low + 1) - x < x - x_of(low)) ++low;
  return before + low;
}

}  // namespace paint
