/*
 * Turns color text into a packed value with alpha in the top byte, then red, green and blue.
 * parse_color picks the hex, function or keyword reading by the shape of the text. Function
 * arguments are first split into channel and alpha tokens, then converted to floats and rounded to
 * bytes at the very end. Any part that fails to parse makes the whole color invalid.
 */
#include "svg/color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "css/color.h"
#include "svg/geom.h"

namespace svg {

namespace {

constexpr ColorValue kInvalid{};

ColorValue color(uint32_t v) { return {ColorValue::Color, v}; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ColorValue parse_hex(std::string_view digits) {
  // Reading stops at the first white space, so "#f00 x" is taken as #f00.
  size_t end = 0;
  while (end < digits.size() && !is_svg_space(digits[end])) ++end;
  digits = digits.substr(0, end);
  uint32_t v = 0;
  for (char c : digits) {
    int d = hex_digit(c);
    if (d < 0) return kInvalid;
    // More than eight digits shift the oldest ones out, which does no harm because the length
    // check below rejects them.
    v = v << 4 | uint32_t(d);
  }
  // Counts from the last digit and doubles it, so a becomes aa.
  auto nibble = [&](int i) { return (v >> (4 * i) & 0xF) * 0x11; };
  switch (digits.size()) {
    case 3: return color(0xFF000000u | nibble(2) << 16 | nibble(1) << 8 | nibble(0));
    case 4: return color(nibble(0) << 24 | nibble(3) << 16 | nibble(2) << 8 | nibble(1));
    case 6: return color(0xFF000000u | v);
    // Moves the trailing alpha to the top: 11223344 becomes 44112233.
    case 8: return color(v << 24 | v >> 8);
    default: return kInvalid;
  }
}

// A whole token as a finite decimal number.
std::optional<float> number(std::string_view s) {
  // from_chars accepts a minus sign but no plus sign, so one leading plus is removed here.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The token must be used up completely, and the finite test is needed because from_chars also
  // reads "inf" and "nan".
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool strip_suffix(std::string_view& s, std::string_view suffix) {
  if (!s.ends_with(suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// A number, or a percentage scaled by `percent`.
std::optional<float> number_or_percent(std::string_view s, float percent) {
  bool pct = strip_suffix(s, "%");
  auto v = number(s);
  if (v && pct) *v *= percent;
  return v;
}

// Splits at white space and commas; a "/" ends the channels and starts the
// alpha tokens.
bool split_arguments(std::string_view args, std::vector<std::string_view>& channels,
                     std::vector<std::string_view>& alpha, bool& slash) {
  std::vector<std::string_view>* out = &channels;
  size_t pos = 0, token = 0;
  auto flush = [&](size_t end) {
    // Empty tokens are skipped, so a comma followed by spaces acts as one separator.
    if (end > token) out->push_back(args.substr(token, end - token));
  };
  while (pos < args.size()) {
    size_t at = pos;
    // Decodes whole characters because Unicode white space can take several bytes; `at` keeps the
    // start of the separator and `pos` the byte after it.
    char32_t c = base::next_utf8(args, pos);
    if (c == '/') {
      flush(at);
      if (slash) return false;
      slash = true;
      out = &alpha;
      token = pos;
    } else if (c == ',' || base::is_unicode_white_space(c)) {
      flush(at);
      token = pos;
    }
  }
  flush(args.size());
  return true;
}

uint32_t channel_byte(float v) {
  // Clamps first, then rounds to nearest by adding a half before truncation: 127.5 gives 128, and
  // 255 stays 255.
  return uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

ColorValue parse_function(std::string_view name, std::string_view args) {
  bool hsl = name == "hsl" || name == "hsla";
  if (!hsl && name != "rgb" && name != "rgba") return kInvalid;
  std::vector<std::string_view> ch, alpha_tokens;
  bool slash = false;
  if (!split_arguments(args, ch, alpha_tokens, slash)) return kInvalid;
  std::optional<std::string_view> alpha;
  // With a slash there must be exactly three channels and one alpha; without one, a fourth channel
  // is the alpha. The names with and without "a" are treated alike.
  if (slash) {
    if (ch.size() != 3 || alpha_tokens.size() != 1) return kInvalid;
    alpha = alpha_tokens[0];
  } else if (ch.size() == 4) {
    alpha = ch[3];
  } else if (ch.size() != 3) {
    return kInvalid;
  }
  float rgb[3];
  if (hsl) {
    std::string_view h = ch[0];
    strip_suffix(h, "deg");
    auto hue = number(h);
    float sl[2];
    for (int i = 0; i < 2; ++i) {
      std::string_view t = ch[1 + i];
      // The percent sign is optional here, so "50" and "50%" both give 0.5.
      while (strip_suffix(t, "%")) {
      }
      auto v = number(t);
      if (!v) return kInvalid;
      sl[i] = std::clamp(*v / 100.0f, 0.0f, 1.0f);
    }
    if (!hue) return kInvalid;
    css::Rgb c = css::hsl_to_srgb(*hue, sl[0], sl[1]);
    rgb[0] = c.r * 255, rgb[1] = c.g * 255, rgb[2] = c.b * 255;
  } else {
    for (int i = 0; i < 3; ++i) {
      // Plain numbers are already on the 0 to 255 scale, and percentages are brought to it: 20%
      // gives 51.
      auto v = number_or_percent(ch[i], 2.55f);
      if (!v) return kInvalid;
      rgb[i] = *v;
    }
  }
  float a = 255;
  if (alpha) {
    auto v = number_or_percent(*alpha, 0.01f);
    if (!v) return kInvalid;
    a = std::clamp(*v, 0.0f, 1.0f) * 255;
  }
  return color(channel_byte(a) << 24 | channel_byte(rgb[0]) << 16 | channel_byte(rgb[1]) << 8 |
               channel_byte(rgb[2]));
}

}  // namespace

ColorValue parse_color(std::string_view text) {
  text = trim(text);
  if (text.empty()) return kInvalid;
  // Hex goes ahead of the lower-casing, as hex_digit takes both cases.
  if (text[0] == '#') return parse_hex(text.substr(1));
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  std::string_view s = lower;
  if (size_t open = s.find('('); open != std::string_view::npos) {
    size_t close = s.find(')', open);
    // A missing ")" lets the arguments run to the end of the text, and anything after a ")" is
    // ignored.
    std::string_view args = s.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
    return parse_function(trim(s.substr(0, open)), args);
  }
  if (s == "transparent") return color(0);
  if (s == "currentcolor") return {ColorValue::CurrentColor, 0};
  if (auto rgb = css::keyword_rgb(s)) return color(0xFF000000u | *rgb);
  return kInvalid;
}

}  // namespace svg
