/*
 * Parses SVG number, length, transform and viewBox text into plain values and does the affine
 * arithmetic on them. The parsers share scan_number, which moves a cursor past separators and one
 * number, so they differ only in what they do with the text between numbers. Malformed input comes
 * back as an absent value, while a number too large for a float reads as 0 and parsing goes on.
 */
#include "svg/geom.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "base/utf.h"

namespace svg {

namespace {

constexpr float kDegToRad = 0.017453292f;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns `i` unchanged when no digit is there, which is how scan_number detects an empty digit
// run.
size_t skip_digits(std::string_view s, size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// Skips Unicode white space and commas from `pos`.
size_t skip_space_and_commas(std::string_view s, size_t pos) {
  while (pos < s.size()) {
    if (s[pos] == ',') {
      ++pos;
      continue;
    }
    // Decoding advances `next`, so `pos` moves only once the character is known to be white space.
    size_t next = pos;
    if (!base::is_unicode_white_space(base::next_utf8(s, next))) break;
    pos = next;
  }
  return pos;
}

// Names are case-sensitive and the argument count must fit exactly; anything else is absent and
// makes parse_transform reject the whole list.
std::optional<Transform> function_transform(std::string_view name, const std::vector<float>& v) {
  size_t n = v.size();
  if (name == "matrix" && n == 6) return Transform{v[0], v[1], v[2], v[3], v[4], v[5]};
  if (name == "translate" && (n == 1 || n == 2)) return Transform::translate(v[0], n == 2 ? v[1] : 0);
  if (name == "translateX" && n == 1) return Transform::translate(v[0], 0);
  if (name == "translateY" && n == 1) return Transform::translate(0, v[0]);
  // A single scale factor serves both axes, whereas a missing second translate value is 0.
  if (name == "scale" && (n == 1 || n == 2)) return Transform{v[0], 0, 0, n == 2 ? v[1] : v[0], 0, 0};
  if (name == "rotate" && (n == 1 || n == 3)) {
    float r = v[0] * kDegToRad;
    float c = std::cos(r), s = std::sin(r);
    if (n == 1) return Transform{c, s, -s, c, 0, 0};
    float cx = v[1], cy = v[2];
    // This is translate(cx, cy) × rotate × translate(-cx, -cy) multiplied out, so the centre stays
    // put. For 90 degrees about (5, 5) the offsets are 10 and 0, and (5, 5) maps to (-5 + 10, 5 +
    // 0).
    return Transform{c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
  }
  if (name == "skewX" && n == 1) return Transform{1, 0, std::tan(v[0] * kDegToRad), 1, 0, 0};
  if (name == "skewY" && n == 1) return Transform{1, std::tan(v[0] * kDegToRad), 0, 1, 0, 0};
  return std::nullopt;
}

}  // namespace

// The order matters: translate(10, 0) × scale(2) keeps an x offset of 10, while scale(2) ×
// translate(10, 0) gives 20.
Transform Transform::multiply(const Transform& A, const Transform& B) {
  return {A.a * B.a + A.c * B.b,       A.b * B.a + A.d * B.b,       A.a * B.c + A.c * B.d,
          A.b * B.c + A.d * B.d,       A.a * B.e + A.c * B.f + A.e, A.b * B.e + A.d * B.f + A.f};
}

Box transform_box(const Box& r, const Transform& t) {
  Point p[4] = {t.map({r.min_x, r.min_y}), t.map({r.max_x, r.min_y}), t.map({r.min_x, r.max_y}),
                t.map({r.max_x, r.max_y})};
  // Starting from a real corner rather than zeros keeps the origin from being drawn into the box.
  Box out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const Point& q : p) {
    out.min_x = std::fmin(out.min_x, q.x);
    out.min_y = std::fmin(out.min_y, q.y);
    out.max_x = std::fmax(out.max_x, q.x);
    out.max_y = std::fmax(out.max_y, q.y);
  }
  return out;
}

std::optional<float> scan_number(std::string_view s, size_t& pos) {
  size_t i = pos;
  while (i < s.size() && is_svg_space(s[i])) ++i;
  if (i < s.size() && s[i] == ',') {
    ++i;
    while (i < s.size() && is_svg_space(s[i])) ++i;
  }
  pos = i;
  if (i >= s.size()) return std::nullopt;
  bool negative = false;
  // The sign is taken by hand because from_chars accepts no leading plus.
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  size_t int_end = skip_digits(s, i);
  size_t end = int_end;
  if (end < s.size() && s[end] == '.') end = skip_digits(s, end + 1);
  // A digit is needed on at least one side of the point: "5." and ".5" pass, "." alone does not.
  bool has_digit = int_end > i || end > int_end + 1;
  if (!has_digit) return std::nullopt;
  size_t mantissa_start = i;
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    size_t e = end + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    size_t e_end = skip_digits(s, e);
    // The exponent counts only when digits follow it, so "2em" reads as 2 and leaves "em" for the
    // unit.
    if (e_end > e) end = e_end;
  }
  float value = 0;
  auto ec = std::from_chars(s.data() + mantissa_start, s.data() + end, value).ec;
  // The cursor still moves past the whole number below, so the numbers after an overflow keep
  // their places.
  if (ec != std::errc() || !std::isfinite(value)) value = 0;
  pos = end;
  return negative ? -value : value;
}

std::optional<float> NumberReader::next_number() { return scan_number(text, pos); }

std::optional<Transform> parse_transform(std::string_view text) {
  text = trim(text);
  Transform t;
  size_t pos = 0;
  while (true) {
    pos = skip_space_and_commas(text, pos);
    // Reaching the end is the only success, so text with no functions yields the identity.
    if (pos >= text.size()) return t;
    size_t open = text.find('(', pos);
    if (open == std::string_view::npos) return std::nullopt;
    size_t close = text.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view name = trim(text.substr(pos, open - pos));
    NumberReader reader{text.substr(open + 1, close - open - 1)};
    std::vector<float> args;
    while (auto v = reader.next_number()) {
      // No function takes more than six arguments, so a seventh number fails at once and the
      // vector stays small.
      if (args.size() == 6) return std::nullopt;
      args.push_back(*v);
      // Steps over a unit such as the "deg" in "45deg", which would otherwise stop the next read.
      while (reader.pos < reader.text.size()) {
        char c = reader.text[reader.pos];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && c != '%') break;
        ++reader.pos;
      }
    }
    auto f = function_transform(name, args);
    if (!f) return std::nullopt;
    // Multiplying on the right makes the last function in the list act first: "translate(10)
    // scale(2)" takes x = 3 to 6 and then to 16.
    t = t * *f;
    pos = close + 1;
  }
}

std::optional<float> parse_length(std::string_view text, float percent_base, float em) {
  NumberReader reader{trim(text)};
  auto n = reader.next_number();
  if (!n) return std::nullopt;
  std::string_view rest = trim(reader.text.substr(reader.pos));
  // No known unit is longer than three characters.
  if (rest.size() > 3) return std::nullopt;
  std::string unit;
  for (char c : rest) unit += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  struct Unit {
    std::string_view name;
    float factor;
  };
  // Factors convert to px at 96 to the inch: pt is 96 / 72 and cm is 96 / 2.54.
  static constexpr Unit kUnits[] = {{"", 1},          {"px", 1},          {"pt", 1.3333334f},
                                    {"pc", 16},       {"in", 96},         {"cm", 37.795277f},
                                    {"mm", 3.7795277f}, {"q", 0.9448819f}, {"em", 16},
                                    {"rem", 16},      {"ex", 8}};
  // These three depend on the caller's values and so come before the fixed table: 50% of a base of
  // 200 is 100, and 1.5em at size 20 is 30.
  if (unit == "%") return *n * (percent_base / 100);
  if (unit == "em") return *n * em;
  if (unit == "ex") return *n * (em / 2);
  for (const Unit& u : kUnits) {
    if (u.name == unit) return *n * u.factor;
  }
  return std::nullopt;
}

std::optional<ViewBox> parse_view_box(std::string_view text) {
  NumberReader reader{text};
  float v[4];
  for (float& x : v) {
    auto n = reader.next_number();
    if (!n) return std::nullopt;
    x = *n;
  }
  // An overflowing width or height has already become 0 and is refused here too.
  if (!(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  return ViewBox{v[0], v[1], v[2], v[3]};
}

bool view_box_disables(std::string_view text) {
  NumberReader reader{text};
  float v[4];
  for (float& x : v) {
    auto n = reader.next_number();
    if (!n) return false;
    x = *n;
  }
  // A zero beside a negative size does not disable drawing; such a value is merely unusable to
  // parse_view_box.
  return (v[2] == 0 && v[3] >= 0) || (v[3] == 0 && v[2] >= 0);
}

namespace {

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> words;
  size_t pos = 0, start = std::string_view::npos;
  while (pos < s.size()) {
    // The start of the character is kept because decoding moves `pos`; a word must end before a
    // multi-byte space, not after it.
    size_t at = pos;
    bool space = base::is_unicode_white_space(base::next_utf8(s, pos));
    if (space && start != std::string_view::npos) {
      words.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

// The share of the spare room placed before the box; Mid and unknown names both centre it.
float align_factor(std::string_view part) {
  if (part == "Min") return 0;
  if (part == "Max") return 1;
  return 0.5f;
}

}  // namespace

Transform view_box_transform(const ViewBox& box, std::optional<std::string_view> aspect,
                             float width, float height) {
  std::string_view align = "xMidYMid";
  bool slice = false;
  bool have_align = false;
  for (std::string_view w : split_white_space(trim(aspect.value_or("")))) {
    if (w == "defer") continue;
    // The first word is the alignment and the second decides slice; later words are not read.
    if (!have_align) {
      align = w;
      have_align = true;
    } else {
      slice = w == "slice";
      break;
    }
  }
  float sx = width / box.width, sy = height / box.height;
  if (align == "none") return {sx, 0, 0, sy, -box.x * sx, -box.y * sy};
  // A 100 × 50 box in a 200 × 200 viewport has ratios 2 and 4. Meet takes 2 and, centred, gets ty
  // = 50; slice takes 4 and gets tx = -100, so the box overflows both sides equally.
  float s = slice ? std::fmax(sx, sy) : std::fmin(sx, sy);
  // fmin and fmax would pass over a NaN `sx` and return `sy`; here the NaN is kept.
  if (std::isnan(sx) || std::isnan(sy)) s = sx;
  float ax = 0.5f, ay = 0.5f;
  if (align.size() == 8) {
    ax = align_factor(align.substr(1, 3));
    ay = align_factor(align.substr(5, 3));
  }
  float tx = (width - box.width * s) * ax - box.x * s;
  float ty = (height - box.height * s) * ay - box.y * s;
  return {s, 0, 0, s, tx, ty};
}

std::string format_number(float v) {
  if (!std::isfinite(v)) return "0";
  // The shortest round-trip digits in scientific form, then written out plain.
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  std::string_view sci(buf, size_t(end - buf));
  bool negative = sci.starts_with('-');
  if (negative) sci.remove_prefix(1);
  size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars rejects a plus sign, so it is skipped, while a minus is left for it to read.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  int point = exponent + 1;  // digits before the decimal point
  std::string out = negative ? "-" : "";
  // 0.05 is digits "5" with exponent -2, so `point` is -1 and one zero goes in. 1500 is "15" with
  // `point` 4, padded with two zeros; 1234.5 is "12345" split after four digits.
  if (point <= 0) {
    out += "0." + std::string(size_t(-point), '0') + digits;
  } else if (size_t(point) >= digits.size()) {
    out += digits + std::string(size_t(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
  }
  return out;
}

std::string_view trim(std::string_view s) { return base::trim_unicode_white_space(s); }

std::optional<Transform> inverse(const Transform& t) {
  float det = t.a * t.d - t.b * t.c;
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  // The last two values undo the offset after the linear part is inverted: scale 2 with offset 10
  // inverts to scale 0.5 with offset -5.
  return Transform{t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.f - t.d * t.e) / det,
                   (t.b * t.e - t.a * t.f) / det};
}

}  // namespace svg
