// Surface, save stack, transforms, colour strings and the keyword states.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "canvas/canvas.h"
#include "css/color.h"
#include "css/component_value.h"

namespace canvas {

namespace {

constexpr std::string_view kCapNames[] = {"butt", "round", "square"};
constexpr std::string_view kJoinNames[] = {"miter", "round", "bevel"};
constexpr std::string_view kAlignNames[] = {"start", "end", "left", "right", "center"};
constexpr std::string_view kBaselineNames[] = {"top",        "hanging",     "middle",
                                               "alphabetic", "ideographic", "bottom"};
constexpr std::string_view kDirectionNames[] = {"ltr", "rtl", "inherit"};
constexpr std::string_view kCompositeNames[] = {
    "source-over", "source-in",  "source-out", "source-atop",    "destination-over",
    "destination-in", "destination-out", "destination-atop", "lighter", "copy",
    "xor",         "multiply",   "screen",     "overlay",        "darken",
    "lighten",     "color-dodge", "color-burn", "hard-light",    "soft-light",
    "difference",  "exclusion",  "hue",        "saturation",     "color",
    "luminosity"};

template <size_t N>
std::optional<uint8_t> find_name(const std::string_view (&names)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return uint8_t(i);
  return std::nullopt;
}

template <typename E>
struct Names;
template <>
struct Names<LineCap> {
  static constexpr auto& list = kCapNames;
};
template <>
struct Names<LineJoin> {
  static constexpr auto& list = kJoinNames;
};
template <>
struct Names<TextAlign> {
  static constexpr auto& list = kAlignNames;
};
template <>
struct Names<TextBaseline> {
  static constexpr auto& list = kBaselineNames;
};
template <>
struct Names<Direction> {
  static constexpr auto& list = kDirectionNames;
};

// Length of a Unicode white-space character at the start (front) or end of `s`, or 0.
size_t space_len(std::string_view s, bool front) {
  static constexpr std::string_view kSpaces[] = {
      " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xE2\x80\x80",
      "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A"};
  if (s.empty()) return 0;
  // Every space is an ASCII one or starts and ends with bytes past ASCII, so
  // an other ASCII character at that end settles it at once.
  const unsigned char end = front ? s.front() : s.back();
  if (end < 0x80 && end != ' ' && (end < '\t' || end > '\r')) return 0;
  for (std::string_view sp : kSpaces)
    if (front ? s.starts_with(sp) : s.ends_with(sp)) return sp.size();
  return 0;
}

// Byte of a 0..1 channel: round half away from zero, limited to 0..255.
int channel_byte(double v) {
  if (!(v >= 0)) return 0;
  if (v > 1) return 255;
  return int(std::min(255.0, std::round(v * 255)));
}

}  // namespace

template <typename E>
std::optional<E> parse_keyword(std::string_view name) {
  if (auto i = find_name(Names<E>::list, name)) return E(*i);
  return std::nullopt;
}
template <typename E>
std::string_view keyword_name(E value) {
  return Names<E>::list[size_t(value)];
}
#define CANVAS_KEYWORD(E)                                        \
  template std::optional<E> parse_keyword<E>(std::string_view); \
  template std::string_view keyword_name<E>(E);
CANVAS_KEYWORD(LineCap)
CANVAS_KEYWORD(LineJoin)
CANVAS_KEYWORD(TextAlign)
CANVAS_KEYWORD(TextBaseline)
CANVAS_KEYWORD(Direction)
#undef CANVAS_KEYWORD

std::optional<CompositeOp> CompositeOp::parse(std::string_view name) {
  if (auto i = find_name(kCompositeNames, name)) return CompositeOp{*i};
  return std::nullopt;
}

std::string_view CompositeOp::name() const { return kCompositeNames[std::min<uint8_t>(value, 25)]; }

FontSpec default_font() { return FontSpec{}; }

namespace {

// Rounds half away from zero and limits to a byte, as CSS colour channels are.
uint8_t css_byte(float v) {
  if (std::isnan(v)) return 0;
  return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
}

// A number of the form digits or digits.digits at the front of `s`, as CSS
// reads it (the decimal correctly rounded to a double, then to a float); none
// for any other form, which the full parse then takes.
std::optional<float> plain_number(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  if (n < s.size() && s[n] == '.') {
    size_t m = n + 1;
    while (m < s.size() && s[m] >= '0' && s[m] <= '9') ++m;
    if (m == n + 1) return std::nullopt;
    n = m;
  }
  if (n > 30) return std::nullopt;  // beyond what a colour needs: the full parse
  double d = 0;
  // Up to 15 digits make an integer a double holds exactly, and a power of
  // ten up to 10^22 is exact too: their quotient is then the correctly
  // rounded value, as from_chars gives it.
  uint64_t digits = 0;
  int count = 0, places = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '.') {
      places = int(n - i - 1);
      continue;
    }
    digits = digits * 10 + uint64_t(s[i] - '0');
    ++count;
  }
  if (count <= 15) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15};
    d = double(digits) / kTens[places];
  } else {
    std::from_chars(s.data(), s.data() + n, d);
  }
  s.remove_prefix(n);
  return float(d);
}

// The colours pages set most, read without the full CSS parse: "#" with
// 3, 4, 6 or 8 hex digits, a keyword of ASCII letters, and rgb() or rgba()
// of three or four plain numbers between commas and spaces. Each gives what
// the full parse gives; none for anything else (the full parse decides).
std::optional<css::ColorValue> simple_color(std::string_view text) {
  auto literal = [](css::Color c) { return css::ColorValue{css::ColorValue::Literal, c, {}}; };
  if (text[0] == '#') {
    const size_t digits = text.size() - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return std::nullopt;
    if (auto c = css::parse_hex_color(text.substr(1))) return literal(*c);
    return std::nullopt;
  }
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; })) {
    std::string word(text);
    for (char& c : word) c = char(c | 0x20);
    if (word == "transparent") return literal({0, 0, 0, 0});
    if (word == "currentcolor") return css::ColorValue{css::ColorValue::CurrentColor, {}, {}};
    if (auto c = css::named_color(word)) return literal(*c);
    return std::nullopt;
  }
  std::string_view s = text;
  if (s.starts_with("rgba(")) {
    s.remove_prefix(5);
  } else if (s.starts_with("rgb(")) {
    s.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  float v[4];
  int count = 0;
  auto spaces = [&] {
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  };
  for (;;) {
    spaces();
    std::optional<float> x = plain_number(s);
    if (!x || count == 4) return std::nullopt;
    v[count++] = *x;
    spaces();
    if (s.empty()) return std::nullopt;
    if (s[0] == ')') break;
    if (s[0] != ',') return std::nullopt;
    s.remove_prefix(1);
  }
  if (s.size() != 1 || count < 3) return std::nullopt;
  const float a = count == 4 ? std::clamp(v[3], 0.0f, 1.0f) : 1.0f;
  return literal({css_byte(v[0]), css_byte(v[1]), css_byte(v[2]), css_byte(a * 255.0f)});
}

// The colour of text the quick parse leaves to the CSS parser (hsl(),
// color-mix() and the like), or nothing when it is not one colour.
std::optional<css::ColorValue> parse_css_color(std::string_view text) {
  css::ComponentValues values = css::parse_component_values(text);
  const css::ComponentValue* colour = nullptr;
  for (const css::ComponentValue& v : values) {
    if (v.is_whitespace()) continue;
    if (colour) return std::nullopt;
    colour = &v;
  }
  if (!colour) return std::nullopt;
  return css::parse_color(*colour);
}

// parse_css_color, remembered for the last texts by their hash: a page sets
// the same few colours over and over, often one a shape, and the CSS parse
// costs far more than the drawing of a small shape's other calls.
std::optional<css::ColorValue> recently_parsed(std::string_view text) {
  constexpr size_t kSlots = 64, kLongest = 96;
  if (text.size() > kLongest) return parse_css_color(text);
  struct Slot {
    std::string text;
    std::optional<css::ColorValue> value;
    bool used = false;
  };
  thread_local std::array<Slot, kSlots> slots;
  Slot& slot = slots[std::hash<std::string_view>{}(text) % kSlots];
  if (!slot.used || slot.text != text) slot = {std::string(text), parse_css_color(text), true};
  return slot.value;
}

}  // namespace

std::optional<Color> parse_color(std::string_view text, Color current) {
  while (size_t n = space_len(text, true)) text.remove_prefix(n);
  while (size_t n = space_len(text, false)) text.remove_suffix(n);
  if (text.empty()) return std::nullopt;
  if (std::optional<css::ColorValue> simple = simple_color(text)) {
    if (simple->kind == css::ColorValue::CurrentColor) return current;
    const css::Color c = simple->color;
    return Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  }
  std::optional<css::ColorValue> parsed = recently_parsed(text);
  if (!parsed) return std::nullopt;
  if (parsed->kind == css::ColorValue::CurrentColor) return current;
  css::Color c = parsed->color;
  return Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

std::string serialize_color(Color c) {
  int r = channel_byte(c.r), g = channel_byte(c.g), b = channel_byte(c.b), a = channel_byte(c.a);
  char out[64];
  if (a == 255) {
    std::snprintf(out, sizeof out, "#%02x%02x%02x", r, g, b);
    return out;
  }
  char alpha[16] = "0";
  for (int places = 1; places <= 3; ++places) {
    std::snprintf(alpha, sizeof alpha, "%.*f", places, a / 255.0);
    if (channel_byte(std::strtod(alpha, nullptr)) == a) break;
  }
  std::string text = alpha;
  while (text.ends_with('0')) text.pop_back();
  if (text.ends_with('.')) text.pop_back();
  if (text.empty()) text.assign(1, '0');
  std::snprintf(out, sizeof out, "rgba(%d, %d, %d, %s)", r, g, b, text.c_str());
  return out;
}

Canvas::Canvas(uint32_t width, uint32_t height) { allocate(width, height); }

void Canvas::allocate(uint32_t width, uint32_t height) {
  width = std::min(width, kMaxSide), height = std::min(height, kMaxSide);
  if (uint64_t(width) * height > kMaxPixels) width = height = 0;
  // The old pixels go before the new are had; snapshots keep theirs.
  surface_ = std::make_shared<image::Image>();
  mask_values_ = {}, held_values_ = {}, mask_spans_ = {};
  mask_cache_.clear();
  allocation_failed_ = false;
  try {
    surface_->pixels.assign(size_t(width) * height, 0u);
  } catch (const std::bad_alloc&) {
    // A canvas without pixels draws nothing; the caller reports the failure.
    surface_->pixels.clear();
    width = height = 0;
    allocation_failed_ = true;
  }
  width_ = width, height_ = height;
  surface_->width = width, surface_->height = height;
}

void Canvas::resize(uint32_t width, uint32_t height) {
  allocate(width, height);
  reset();
  ++version_;
}

void Canvas::clear_pixels() {
  if (surface_->pixels.empty()) return;
  if (surface_.use_count() > 1) {
    auto cleared = std::make_shared<image::Image>();
    cleared->pixels.assign(surface_->pixels.size(), 0u);
    cleared->width = width_, cleared->height = height_;
    surface_ = std::move(cleared);
  } else {
    image::Pixels& pixels = written_pixels();
    std::fill(pixels.begin(), pixels.end(), 0u);
  }
  ++version_;
}

void Canvas::reset() {
  state_ = DrawState{};
  state_.font = default_font();
  saved_.clear();
  path_ = Path{};
}

void Canvas::save() {
  if (saved_.size() < kMaxSaved) saved_.push_back(state_);
}

void Canvas::restore() {
  if (saved_.empty()) return;
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

void Canvas::set_transform(double a, double b, double c, double d, double e, double f) {
  for (double v : {a, b, c, d, e, f})
    if (!std::isfinite(v)) return;
  state_.matrix = {a, b, c, d, e, f};
}

void Canvas::transform(double a, double b, double c, double d, double e, double f) {
  for (double v : {a, b, c, d, e, f})
    if (!std::isfinite(v)) return;
  const Matrix m = state_.matrix;
  state_.matrix = {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c,
                   c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
}

void Canvas::translate(double x, double y) { transform(1, 0, 0, 1, x, y); }
void Canvas::scale(double x, double y) { transform(x, 0, 0, y, 0, 0); }
void Canvas::rotate(double angle) {
  if (!std::isfinite(angle)) return;
  transform(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
}
void Canvas::reset_transform() { state_.matrix = Matrix{}; }

namespace {
bool take(double& field, double v, bool ok) {
  if (ok) field = v;
  return ok;
}
}  // namespace

bool Canvas::set_global_alpha(double v) { return take(state_.global_alpha, v, v >= 0 && v <= 1); }
bool Canvas::set_line_width(double v) { return take(state_.line_width, v, std::isfinite(v) && v > 0); }
bool Canvas::set_miter_limit(double v) { return take(state_.miter_limit, v, std::isfinite(v) && v > 0); }
bool Canvas::set_line_dash_offset(double v) { return take(state_.line_dash_offset, v, std::isfinite(v)); }
bool Canvas::set_shadow_blur(double v) { return take(state_.shadow_blur, v, std::isfinite(v) && v >= 0); }
bool Canvas::set_shadow_offset_x(double v) { return take(state_.shadow_offset_x, v, std::isfinite(v)); }
bool Canvas::set_shadow_offset_y(double v) { return take(state_.shadow_offset_y, v, std::isfinite(v)); }
void Canvas::set_image_smoothing(double v) { state_.image_smoothing = v != 0; }

bool Canvas::set_fill_color(std::string_view text, Color current) {
  std::optional<Color> c = parse_color(text, current);
  if (c) state_.fill = Paint{*c, {}, {}};
  return c.has_value();
}
bool Canvas::set_stroke_color(std::string_view text, Color current) {
  std::optional<Color> c = parse_color(text, current);
  if (c) state_.stroke = Paint{*c, {}, {}};
  return c.has_value();
}
bool Canvas::set_shadow_color(std::string_view text, Color current) {
  std::optional<Color> c = parse_color(text, current);
  if (c) state_.shadow_color = *c;
  return c.has_value();
}
void Canvas::set_fill_paint(Paint p) { state_.fill = std::move(p); }
void Canvas::set_stroke_paint(Paint p) { state_.stroke = std::move(p); }

bool Canvas::set_composite(std::string_view name) {
  std::optional<CompositeOp> op = CompositeOp::parse(name);
  if (op) state_.composite = *op;
  return op.has_value();
}

namespace {
template <typename E>
bool set_keyword(E& field, std::string_view name) {
  std::optional<E> v = parse_keyword<E>(name);
  if (v) field = *v;
  return v.has_value();
}
}  // namespace

bool Canvas::set_line_cap(std::string_view n) { return set_keyword(state_.line_cap, n); }
bool Canvas::set_line_join(std::string_view n) { return set_keyword(state_.line_join, n); }
bool Canvas::set_text_align(std::string_view n) { return set_keyword(state_.text_align, n); }
bool Canvas::set_text_baseline(std::string_view n) { return set_keyword(state_.text_baseline, n); }
bool Canvas::set_direction(std::string_view n) { return set_keyword(state_.direction, n); }

}  // namespace canvas
