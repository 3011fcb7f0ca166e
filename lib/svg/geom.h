// SVG geometry values: affine transforms, the number reader, transform lists,
// lengths with units, and fitting a viewBox into a viewport.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace svg {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// An axis-aligned box by its extremes.
struct Box {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// [a b c d e f]: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Transform identity() { return {}; }
  static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  // A × B: B applied first.
  static Transform multiply(const Transform& A, const Transform& B);
  Transform operator*(const Transform& B) const { return multiply(*this, B); }
  Point map(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  friend bool operator==(const Transform&, const Transform&) = default;
};

// The inverse of `t`; absent when it has none.
std::optional<Transform> inverse(const Transform& t);

// The box spanned by the four transformed corners of `box`; NaN coordinates
// are passed over by the comparisons.
Box transform_box(const Box& box, const Transform& t);

// Reads one number at a time from attribute text. Before each number it skips
// white space and at most one comma followed by more white space; a failed
// read leaves the position after the skipped separators.
struct NumberReader {
  std::string_view text;
  size_t pos = 0;
  std::optional<float> next_number();
};

// The same scanner over a cursor of the caller's: an optional sign, digits
// with an optional fraction, an optional exponent; an overflow reads as 0.
std::optional<float> scan_number(std::string_view text, size_t& pos);

// A transform list ("translate(10) rotate(45 5 5)"); absent when any part is
// malformed. Units after numbers are ignored.
std::optional<Transform> parse_transform(std::string_view text);

// A length with an optional unit; "%" takes `percent_base`, em the font
// size `em` and ex half of it; rem is fixed at 16 px.
std::optional<float> parse_length(std::string_view text, float percent_base, float em = 16);

struct ViewBox {
  float x = 0, y = 0, width = 0, height = 0;
};

// Four numbers read from the start of a viewBox value; absent unless all four
// read and the width and height are positive.
std::optional<ViewBox> parse_view_box(std::string_view text);
// Whether a viewBox value is four numbers with a zero width or height, which
// turns the drawing of its element off.
bool view_box_disables(std::string_view text);

// The transform that fits `box` into a (width, height) viewport as
// preserveAspectRatio says (absent: xMidYMid meet).
Transform view_box_transform(const ViewBox& box, std::optional<std::string_view> aspect,
                             float width, float height);

// The shortest plain decimal text (no exponent) that reads back as `v`.
std::string format_number(float v);

// Text helpers shared by the SVG readers.
std::string_view trim(std::string_view s);  // Unicode white space
constexpr bool is_svg_space(char c) {          // TAB, LF, FF, CR, SPACE
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace svg
