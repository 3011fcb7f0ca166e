// Where a text field's value lies in its box: the lines its paint draws, the x of a character and the character under a point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "layout/layout.h"
#include "text/context.h"

namespace paint {

// One line of a field's shown text: bytes [begin, end) of it, drawn from x
// with its line box at [top, top + height) and its glyphs on `baseline`.
struct FieldLine {
  size_t begin = 0, end = 0;
  float x = 0, top = 0, height = 0, baseline = 0;
};

// The text a field box shows, laid out as its paint draws it (CSS px of
// the box's coordinates): an input on one line, centred and shifted left
// so that its end stays in view when it is wider than the box; a textarea
// one line per line break. `shown` is the value, or a password's bullets.
struct FieldText {
  std::string shown;
  std::vector<FieldLine> lines;
  text::FaceId face = 0;
  float size = 0, ascent = 0, descent = 0;
  bool multiline = false;
};
FieldText lay_out_field(text::TextContext& text, const layout::LayoutBox& box, std::string_view value,
                        bool password);

// Where the boundary after `chars` characters (Unicode scalar values) of the
// shown text lies: its line and x.
struct FieldPlace {
  size_t line = 0;
  float x = 0;
};
FieldPlace field_place(text::TextContext& text, const FieldText& field, size_t chars);

// The character boundary nearest a point: the line under y (the first or
// last beyond them) and on it the boundary nearest x.
size_t field_index_at(text::TextContext& text, const FieldText& field, float x, float y);

}  // namespace paint
