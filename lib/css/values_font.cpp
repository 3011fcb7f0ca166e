/*
 * Turns the values of the font, text-decoration, white-space, text-wrap and list-style properties
 * into numbered declarations. add_text_handlers fills the dispatch table; each handler reads the
 * components from an Input, runs a grammar function on them and pushes the result under the
 * property's number, for example 25 for font-family or 36 for white-space. The font shorthand
 * shares the grammars of its longhands but appends to the declaration list itself, and only once
 * the whole value has parsed. The font-variant longhands pack their keywords into one byte by way
 * of word tables, and variant_text reads the same tables to turn that byte back into text. The
 * numbers must agree between the handlers, the shorthands and variant_words.
 */
#include "css/values_font.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "base/utf.h"
#include "css/computed_style.h"
#include "css/font_face.h"
#include "css/values_dispatch.h"
#include "css/values_keywords.h"
#include "css/values_reader.h"

namespace css {
namespace {

// A known family and its generic class: 0 sans-serif, 1 serif, 2 monospace.
struct FamilyClass {
  std::string_view name;
  uint8_t generic;
};

// Names stand here in lower case because resolve_font_family compares them exactly;
// parse_font_family_list lowers the names before it asks.
constexpr FamilyClass kFamilies[] = {
    {"sans-serif", 0}, {"system-ui", 0}, {"ui-sans-serif", 0}, {"ui-rounded", 0},
    {"-apple-system", 0}, {"blinkmacsystemfont", 0}, {"arial", 0}, {"inter", 0}, {"lato", 0},
    {"tahoma", 0}, {"roboto", 0}, {"ubuntu", 0}, {"geneva", 0}, {"oxygen", 0}, {"verdana", 0},
    {"calibri", 0}, {"pt sans", 0}, {"segoe ui", 0}, {"helvetica", 0}, {"open sans", 0},
    {"noto sans", 0}, {"cantarell", 0}, {"fira sans", 0}, {"droid sans", 0}, {"montserrat", 0},
    {"dejavu sans", 0}, {"sf pro text", 0}, {"trebuchet ms", 0}, {"lucida grande", 0},
    {"san francisco", 0}, {"ibm plex sans", 0}, {"helvetica neue", 0}, {"sf pro display", 0},
    {"liberation sans", 0}, {"source sans pro", 0},
    {"serif", 1}, {"cursive", 1}, {"fantasy", 1}, {"ui-serif", 1}, {"fangsong", 1}, {"lora", 1},
    {"times", 1}, {"didot", 1}, {"georgia", 1}, {"cambria", 1}, {"charter", 1}, {"garamond", 1},
    {"palatino", 1}, {"pt serif", 1}, {"bodoni mt", 1}, {"noto serif", 1}, {"constantia", 1},
    {"big caslon", 1}, {"baskerville", 1}, {"book antiqua", 1}, {"dejavu serif", 1},
    {"merriweather", 1}, {"hoefler text", 1}, {"tiempos text", 1}, {"times new roman", 1},
    {"iowan old style", 1}, {"liberation serif", 1}, {"playfair display", 1},
    {"source serif pro", 1}, {"palatino linotype", 1}, {"libre baskerville", 1},
    {"monospace", 2}, {"ui-monospace", 2}, {"-moz-fixed", 2}, {"mono", 2}, {"menlo", 2},
    {"monaco", 2}, {"courier", 2}, {"sf mono", 2}, {"consolas", 2}, {"fira code", 2},
    {"fira mono", 2}, {"monospaced", 2}, {"courier new", 2}, {"andale mono", 2},
    {"ubuntu mono", 2}, {"inconsolata", 2}, {"roboto mono", 2}, {"cascadia code", 2},
    {"cascadia mono", 2}, {"ibm plex mono", 2}, {"sfmono-regular", 2}, {"jetbrains mono", 2},
    {"lucida console", 2}, {"noto sans mono", 2}, {"liberation mono", 2}, {"source code pro", 2},
    {"droid sans mono", 2}, {"dejavu sans mono", 2}, {"lucida sans typewriter", 2},
};

// The text without Unicode white space at either end.
std::string trim_unicode_space(std::string_view s) {
  // begin starts past the end and end at 0, so a text of nothing but white space leaves begin >=
  // end and gives an empty string. For " a b " they end up as 1 and 4, which keeps the inner
  // space.
  size_t begin = s.size(), end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    if (!base::is_unicode_white_space(base::next_utf8(s, i))) {
      begin = std::min(begin, start);
      end = i;
    }
  }
  return begin < end ? std::string(s.substr(begin, end - begin)) : std::string();
}

// The angle of an oblique style, kept in tenths of a degree: 14deg is stored as 140.
std::optional<FontStyle> oblique_with(const ComponentValue& v) {
  auto a = parse_angle(v);
  // Written as a negated <= so that NaN is refused along with angles beyond 90 degrees. What
  // passes lies within 900 tenths either way, so the cast to int16_t cannot overflow.
  if (!a || !(std::fabs(*a) <= 90.0f)) return std::nullopt;
  float tenths = std::clamp(std::round(*a * 10.0f), -32768.0f, 32767.0f);
  return FontStyle{2, int16_t(tenths)};
}

// Builds a declaration for parse_font_shorthand, which is given a plain vector and has no Input to
// push through.
Declaration make_declaration(uint8_t kind, DeclarationValue value) {
  Declaration d;
  d.kind = kind;
  d.value = std::move(value);
  return d;
}

// --- handlers ------------------------------------------------------------------------

bool parse_font_style_longhand(Input& in) {
  // Reads the first component unchecked, so the value must not be empty when this runs.
  auto word = ident_lowercase(*in.values[0]);
  if (!word) return false;
  size_t n = in.values.size();
  // The second field is the angle in tenths of a degree. A bare oblique gets 140, so it equals
  // "oblique 14deg"; normal and italic carry the same 140.
  if (n == 1 && *word == "normal") return in.push(28, 0, FontStyle{0, 140});
  if (n == 1 && *word == "italic") return in.push(28, 0, FontStyle{1, 140});
  if (*word != "oblique" || n > 2) return false;
  if (n == 1) return in.push(28, 0, FontStyle{2, 140});
  // Here a second component that is no valid angle makes the value invalid, whereas the font
  // shorthand goes on to read it as the size.
  auto style = parse_oblique_angle(*in.values[1]);
  return style && in.push(28, 0, *style);
}

bool parse_font_stretch_longhand(Input& in) {
  if (!in.single) return false;
  // The percentage token's value is stored unscaled, on the same scale as the font shorthand's
  // default of 100. Zero is allowed; negative and non-finite values are not.
  if (auto* t = as_token(*in.single); t && t->kind == TokenKind::Percentage) {
    if (!std::isfinite(t->value) || t->value < 0) return false;
    return in.push(29, 0, t->value);
  }
  if (!in.keyword) return false;
  auto pct = font_stretch_keyword(*in.keyword);
  return pct && in.push(29, 0, *pct);
}

// Each component of the value stands at most once: a line keyword, the
// style, the color and the thickness; "underline underline" or two styles
// are no value.
bool parse_text_decoration(Input& in, bool shorthand) {
  // One bit for each line: 1 underline, 2 line-through, 4 overline. "underline overline" gives 5.
  uint8_t bits = 0;
  bool none = false, style = false, thickness = false;
  std::optional<ColorValue> color;
  // Sets a line's bit, or reports false when it is set already, which makes the repeated keyword
  // an error.
  const auto line = [&](uint8_t bit) {
    if (bits & bit) return false;
    bits |= bit;
    return true;
  };
  for (auto* v : in.values) {
    if (auto word = ident_lowercase(*v)) {
      if (*word == "none") {
        if (none) return false;
        none = true;
        continue;
      }
      if (*word == "underline" || *word == "line-through" || *word == "overline") {
        if (!line(*word == "underline" ? 1 : *word == "line-through" ? 2 : 4)) return false;
        continue;
      }
      // Accepted without setting a bit, so "blink" alone is stored as 0, just as none is.
      if (*word == "blink" || *word == "grammar-error" || *word == "spelling-error") continue;
      if (*word == "wavy" || *word == "solid" || *word == "double" || *word == "dotted" || *word == "dashed") {
        // The line style is checked and then dropped: only the lines (48) and the colour (49) are
        // pushed. The thickness below is treated the same way.
        if (!shorthand || style) return false;
        style = true;
        continue;
      }
      if (*word == "auto" || *word == "from-font") {
        if (!shorthand || thickness) return false;
        thickness = true;
        continue;
      }
    }
    // A word that matched nothing above lands here too. The longhand refuses it; the shorthand
    // goes on to try it as a colour, which is how "red" is read, and last as a thickness.
    if (!shorthand) return false;
    if (auto c = parse_color(*v)) {
      if (color) return false;
      color = *c;
      continue;
    }
    if (thickness || !parse_length_percentage(*v)) return false;
    thickness = true;
  }
  // "none underline" contradicts itself and fails, but "none red" is a valid shorthand.
  if (bits && none) return false;
  in.push(48, 0, bits);
  // The shorthand resets a colour left out to currentcolor, while text-decoration-line leaves the
  // colour declaration alone.
  if (shorthand) in.push(49, 0, color.value_or(ColorValue{ColorValue::CurrentColor, {}, {}}));
  return true;
}

// Maps the one-word and two-word forms to one code: 0 normal, 1 pre, 2 nowrap, 3 pre-wrap, 4
// pre-line. lookup_keyword answers 255 for a word that is not in the table.
std::optional<uint8_t> white_space_code(const std::vector<std::string>& words) {
  if (words.size() == 1) {
    static constexpr KeywordCode kSingle[] = {
        {"normal", 0},   {"wrap", 0},     {"collapse", 0},     {"pre", 1},
        {"nowrap", 2},   {"pre-wrap", 3}, {"preserve", 3},     {"break-spaces", 3},
        {"pre-line", 4}, {"preserve-breaks", 4}};
    uint8_t code = lookup_keyword(kSingle, words[0]);
    if (code == 255) return std::nullopt;
    return code;
  }
  if (words.size() != 2) return std::nullopt;
  // The two words are joined with a single space to be looked up as one key: "preserve" and
  // "nowrap" become "preserve nowrap", code 1, the same as pre.
  const std::string pair = words[0] + " " + words[1];
  static constexpr KeywordCode kPairs[] = {{"collapse wrap", 0},     {"preserve nowrap", 1},
                                           {"collapse nowrap", 2},   {"preserve wrap", 3},
                                           {"break-spaces wrap", 3}, {"preserve-breaks wrap", 4}};
  uint8_t code = lookup_keyword(kPairs, pair);
  if (code == 255) return std::nullopt;
  return code;
}

bool parse_white_space(Input& in) {
  auto words = collect_idents(in.values);
  if (!words) return false;
  auto code = white_space_code(*words);
  return code && in.push(36, 0, *code);
}

// Reads type, position and image in any order. Only type (39) and position (40) are pushed; an
// image must be valid but is not stored.
bool parse_list_style(Input& in) {
  std::optional<uint8_t> type, position;
  int nones = 0;
  for (auto* v : in.values) {
    if (is_ident(*v, "none")) {
      // none is only counted here, since it may stand for the type or for the image. It decides
      // the type at the end if no other component has set it.
      ++nones;
      continue;
    }
    if (auto word = ident_lowercase(*v)) {
      if (*word == "inside" || *word == "outside") {
        if (position) return false;
        position = *word == "inside" ? 1 : 0;
        continue;
      }
      uint8_t code = list_style_type(*word);
      if (code == 255 || type) return false;
      type = code;
      continue;
    }
    if (is_token(*v, TokenKind::String)) {
      if (type) return false;
      // A string takes the place of the type, so a type keyword next to it fails. It is stored
      // under code 0, the one none gives.
      type = 0;
      continue;
    }
    if (parse_image(*v, in.resolver).tag == ImageValue::Invalid) return false;
  }
  // "none inside" gives type 0, "inside" alone gives the default type 1, and "none" beside a type
  // keyword leaves that keyword's code in force.
  in.push(39, 0, type.value_or(nones ? uint8_t(0) : uint8_t(1)));
  return in.push(40, 0, position.value_or(uint8_t(0)));
}

// Handler body for properties whose value is exactly one component: runs the grammar on it and
// pushes the result under `kind`. T is deduced from the grammar's return type, so the declaration
// holds just what the grammar yields.
template <class T>
bool single(Input& in, uint8_t kind, std::optional<T> (*grammar)(const ComponentValue&)) {
  if (!in.single) return false;
  auto v = grammar(*in.single);
  return v && in.push(kind, 0, *v);
}

}  // namespace

// The generic class of the first name that can be classified; names that cannot be are passed
// over. For "foo, arial" nothing matches foo, so arial decides and the result is 0. If no name
// helps, the answer is 1, serif. Names must be in lower case.
uint8_t resolve_font_family(std::span<const std::string> names) {
  for (const auto& name : names) {
    for (const auto& f : kFamilies) {
      if (f.name == name) return f.generic;
    }
    // These guesses apply only when the table has no entry, and their order matters: "foo sans
    // mono" must be found as monospace before "sans" is tried, and "foo sans-serif" as sans before
    // "serif" is.
    if (name.find("mono") != std::string::npos) return 2;
    if (name.size() > 4 && name.ends_with(" code")) return 2;
    if (name.find("sans") != std::string::npos) return 0;
    if (name.find("serif") != std::string::npos) return 1;
  }
  return 1;
}

// Splits the value at commas into family names. Each name is either one string or a run of
// identifiers joined by single spaces, so Times New Roman is one family. The components must come
// without white space tokens, as any token other than a comma, string or identifier makes the list
// invalid.
std::optional<FontFamilyValue> parse_font_family_list(std::span<const ComponentValue* const> values) {
  if (values.empty()) return std::nullopt;
  auto families = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> written;
  bool cased = false;
  std::vector<std::string> parts;
  bool quoted = false;
  // Closes the name collected so far. False when there is none, which is how a leading, doubled or
  // trailing comma is refused.
  auto finish = [&]() {
    if (parts.empty()) return false;
    std::string name = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) name += " " + parts[i];
    families->push_back(unicode_lower(name));
    // Remembers whether lowering changed any name. "Arial, serif" sets it; "arial, serif" does
    // not.
    cased = cased || families->back() != name;
    written.push_back(std::move(name));
    parts.clear();
    quoted = false;
    return true;
  };
  for (auto* v : values) {
    auto* t = as_token(*v);
    if (!t) return std::nullopt;
    if (t->kind == TokenKind::Comma) {
      if (!finish()) return std::nullopt;
    } else if (t->kind == TokenKind::String) {
      // A string must be the whole name: it may not follow identifiers or another string, and the
      // `quoted` flag keeps identifiers from following it.
      if (!parts.empty()) return std::nullopt;
      parts.push_back(trim_unicode_space(t->text));
      quoted = true;
    } else if (t->kind == TokenKind::Ident) {
      if (quoted) return std::nullopt;
      parts.push_back(t->text);
    } else {
      return std::nullopt;
    }
  }
  if (!finish()) return std::nullopt;
  // Must run before the return below, which moves the list away.
  uint8_t generic = resolve_font_family(*families);
  std::shared_ptr<const std::vector<std::string>> as_written;
  // The names as written are kept only if at least one differs from its lower-case form; otherwise
  // the pointer stays null and the lowered list is the written one.
  if (cased) as_written = std::make_shared<const std::vector<std::string>>(std::move(written));
  return FontFamilyValue{std::move(families), generic, std::move(as_written)};
}

namespace {

// A font tag: a string of four printable ASCII characters, packed with
// the first in the low byte.
std::optional<uint32_t> font_tag(const ComponentValue& value) {
  auto* tag = as_token(value);
  if (!tag || tag->kind != TokenKind::String || tag->text.size() != 4) return std::nullopt;
  uint32_t packed = 0;
  for (size_t i = 0; i < 4; ++i) {
    unsigned char c = tag->text[i];
    if (c < 0x20 || c > 0x7e) return std::nullopt;
    // "wght" packs to 0x74686777: w (0x77) in the low byte, t (0x74) in the high one.
    packed |= uint32_t(c) << (8 * i);
  }
  return packed;
}

}  // namespace

// A comma-separated list of a tag and a number each, in the order written. It takes the raw
// components because it splits at commas and drops white space itself. A tag given twice stays in
// twice, unlike in font-feature-settings.
std::optional<FontVariationSettings> parse_font_variation_settings(
    std::span<const ComponentValue> values) {
  auto refs = non_whitespace(values);
  if (refs.size() == 1 && is_ident(*refs[0], "normal")) return FontVariationSettings{};
  auto list = std::make_shared<std::vector<FontVariationSetting>>();
  for (auto part : split_commas(values)) {
    auto item = non_whitespace(part);
    // Sixty-four settings are accepted; the sixty-fifth makes the whole value invalid rather than
    // being cut off.
    if (list->size() == 64 || item.size() != 2) return std::nullopt;
    auto tag = font_tag(*item[0]);
    auto* num = as_token(*item[1]);
    if (!tag) return std::nullopt;
    if (!num || num->kind != TokenKind::Number || !std::isfinite(num->value)) return std::nullopt;
    list->push_back({*tag, num->value});
  }
  return FontVariationSettings(std::move(list));
}

// The first field tells how to read the second: 0 is an absolute weight, 1 is bolder and 2 is
// lighter, both with a weight of 0.
std::optional<FontWeight> parse_font_weight(const ComponentValue& value) {
  if (auto word = ident_lowercase(value)) {
    if (*word == "normal") return FontWeight{0, 400};
    if (*word == "bold") return FontWeight{0, 700};
    if (*word == "bolder") return FontWeight{1, 0};
    if (*word == "lighter") return FontWeight{2, 0};
    return std::nullopt;
  }
  auto n = number_value(value);
  // The range is checked before rounding, and the negated form also refuses NaN.
  if (!n || !(*n >= 1 && *n <= 1000)) return std::nullopt;
  // Valid weights outside 100 to 900 are pulled in, not refused: 1 becomes 100 and 950 becomes
  // 900, while 450 stays as it is.
  float w = std::clamp(std::round(*n), 100.0f, 900.0f);
  return FontWeight{0, uint16_t(w)};
}

// A size keyword, or else a length or percentage not below zero. An unknown word fails at once and
// is not tried as a length.
std::optional<Length> parse_font_size(const ComponentValue& value) {
  if (auto word = ident_lowercase(value)) {
    struct Entry {
      std::string_view word;
      Length size;
    };
    // The absolute keywords keep a length kind of their own, with the size as a number: medium is
    // 16. The relative ones below are plain em lengths, where smaller (0.8333333) is 1 divided by
    // larger's 1.2.
    constexpr auto k = [](float v) { return Length{Length::FontKeyword, v, nullptr}; };
    static const Entry kSizes[] = {
        {"xx-small", k(9)},  {"x-small", k(10)}, {"small", k(13)},    {"medium", k(16)},
        {"large", k(18)},    {"x-large", k(24)}, {"xx-large", k(32)}, {"xxx-large", k(48)},
        {"smaller", {Length::Em, 0.8333333f, nullptr}},
        {"larger", {Length::Em, 1.2f, nullptr}},
        {"math", {Length::Em, 1, nullptr}}};
    for (const auto& e : kSizes) {
      if (e.word == *word) return e.size;
    }
    return std::nullopt;
  }
  return parse_non_negative_length_percentage(value);
}

// Makes the file-local grammar available outside this file.
std::optional<FontStyle> parse_oblique_angle(const ComponentValue& value) {
  return oblique_with(value);
}

std::optional<Length> parse_line_height(const ComponentValue& value) {
  if (is_ident(value, "normal")) return Length{Length::Normal, 0, nullptr};
  // Numbers are tried before lengths, so 1.5, and also a bare 0, is stored as a Number and not as
  // a length.
  if (auto n = number_value(value)) {
    if (*n < 0) {
      if (!as_function(value)) return std::nullopt;
      *n = 0;  // a math function is clamped, not refused
    }
    return Length{Length::Number, *n, nullptr};
  }
  return parse_non_negative_length_percentage(value);
}

// normal is the same as 0px here. Negative lengths and percentages are accepted.
std::optional<Length> parse_spacing(const ComponentValue& value) {
  if (is_ident(value, "normal")) return Length::px(0);
  return parse_length_percentage(value);
}

// Parses the leading style, caps, weight and stretch words, then the size, an optional "/
// line-height" and the family list. Nothing is appended to `out` before the whole value is known
// to be valid, so a false return leaves it as it was.
bool parse_font_shorthand(std::span<const ComponentValue* const> values,
                          std::vector<Declaration>& out) {
  static constexpr std::string_view kSystemFonts[] = {"caption", "icon", "menu", "message-box",
                                                      "small-caption", "status-bar"};
  // A system font keyword counts only when it is the whole value. All six give the same result:
  // system-ui at 13.333px with the other parts normal.
  if (values.size() == 1) {
    if (auto word = ident_lowercase(*values[0]);
        word && std::find(std::begin(kSystemFonts), std::end(kSystemFonts), *word) !=
                    std::end(kSystemFonts)) {
      auto fam = std::make_shared<std::vector<std::string>>(1, "system-ui");
      out.push_back(make_declaration(25, FontFamilyValue{std::move(fam), 0, nullptr}));
      out.push_back(make_declaration(26, Length::px(13.333f)));
      out.push_back(make_declaration(27, FontWeight{0, 400}));
      out.push_back(make_declaration(28, FontStyle{0, 140}));
      out.push_back(make_declaration(29, 100.0f));
      out.push_back(make_declaration(32, Length{Length::Normal, 0, nullptr}));
      // 142 to 149 are the font-variant longhands plus font-kerning (143), 150 is
      // font-feature-settings; the shorthand resets them.
      for (uint8_t kind = 142; kind <= 149; ++kind) out.push_back(make_declaration(kind, uint8_t(0)));
      out.push_back(make_declaration(150, FontVariationSettings{}));
      return true;
    }
  }
  FontWeight weight{0, 400};
  FontStyle style{0, 140};
  float stretch = 100;
  uint8_t caps = kCapsNormal;
  size_t i = 0;
  // Five components are enough for a style with its angle, caps, weight and stretch. The loop
  // stops at the first component that is none of these and leaves i on it, to be read as the size.
  for (; i < values.size() && i < 5; ++i) {
    const ComponentValue& v = *values[i];
    if (auto word = ident_lowercase(v)) {
      if (*word == "normal") continue;
      if (*word == "small-caps") {
        caps = kSmallCaps;
        continue;
      }
      if (*word == "italic") {
        style = {1, 140};
        continue;
      }
      if (*word == "oblique") {
        style = {2, 140};
        if (i + 1 < values.size()) {
          // The angle is optional. In "oblique 12px serif" 12px is no angle, so i stays put and
          // the next round ends the loop at the size.
          if (auto s = oblique_with(*values[i + 1])) {
            style = *s;
            ++i;
          }
        }
        continue;
      }
      if (auto pct = font_stretch_keyword(*word)) {
        stretch = *pct;
        continue;
      }
      if (*word == "bold" || *word == "bolder" || *word == "lighter") {
        if (auto w = parse_font_weight(v)) weight = *w;
        continue;
      }
      // A word that is no style, caps, stretch or weight keyword, such as "small" or "medium", may
      // still be a size keyword, so it ends the loop instead of failing.
      break;
    }
    // A plain number before the size can only be a weight, so one outside 1 to 1000 makes the
    // value invalid.
    if (is_token(v, TokenKind::Number)) {
      auto w = parse_font_weight(v);
      if (!w) return false;
      weight = *w;
      continue;
    }
    break;
  }
  if (i >= values.size()) return false;
  auto size = parse_font_size(*values[i++]);
  if (!size) return false;
  Length line_height{Length::Normal, 0, nullptr};
  if (i < values.size() && is_delim(*values[i], '/')) {
    // A slash promises a line height, so one with nothing after it fails.
    if (++i >= values.size()) return false;
    auto lh = parse_line_height(*values[i++]);
    if (!lh) return false;
    line_height = *lh;
  }
  // The family is required: "font: 12px" is no font.
  if (i >= values.size()) return false;
  // Everything left belongs to the family list, which checks its own commas.
  auto family = parse_font_family_list(values.subspan(i));
  if (!family) return false;
  out.push_back(make_declaration(25, std::move(*family)));
  out.push_back(make_declaration(26, *size));
  out.push_back(make_declaration(27, weight));
  out.push_back(make_declaration(28, style));
  out.push_back(make_declaration(29, stretch));
  out.push_back(make_declaration(32, line_height));
  out.push_back(make_declaration(142, caps));
  for (uint8_t kind = 143; kind <= 149; ++kind) out.push_back(make_declaration(kind, uint8_t(0)));
  out.push_back(make_declaration(150, FontVariationSettings{}));
  return true;
}

namespace {

// Each row holds a word, the shift and width of its bit group, and the value it puts there. Words
// with the same shift exclude each other; all caps words share one group, so only one can be
// given.
constexpr VariantWord kCapsWords[] = {{"small-caps", 0, 3, kSmallCaps},       {"all-small-caps", 0, 3, kAllSmallCaps},
                                      {"petite-caps", 0, 3, kPetiteCaps},     {"all-petite-caps", 0, 3, kAllPetiteCaps},
                                      {"unicase", 0, 3, kUnicase},            {"titling-caps", 0, 3, kTitlingCaps}};
constexpr VariantWord kKerningWords[] = {{"auto", 0, 2, kKerningAuto}, {"normal", 0, 2, kKerningNormal},
                                         {"none", 0, 2, kKerningNone}};
// Four groups of two bits fill the byte, with 1 for on and 2 for off; 0 means not given.
// "common-ligatures no-contextual" is 1 | 2 << 6, or 129.
constexpr VariantWord kLigatureWords[] = {
    {"common-ligatures", 0, 2, 1},     {"no-common-ligatures", 0, 2, 2},     {"discretionary-ligatures", 2, 2, 1},
    {"no-discretionary-ligatures", 2, 2, 2}, {"historical-ligatures", 4, 2, 1}, {"no-historical-ligatures", 4, 2, 2},
    {"contextual", 6, 2, 1},           {"no-contextual", 6, 2, 2}};
// Three two-bit groups and two single bits: "tabular-nums slashed-zero" is 2 << 2 | 1 << 7, or
// 136.
constexpr VariantWord kNumericWords[] = {
    {"lining-nums", 0, 2, 1},        {"oldstyle-nums", 0, 2, 2},       {"proportional-nums", 2, 2, 1},
    {"tabular-nums", 2, 2, 2},       {"diagonal-fractions", 4, 2, 1}, {"stacked-fractions", 4, 2, 2},
    {"ordinal", 6, 1, 1},            {"slashed-zero", 7, 1, 1}};
// The jis forms, simplified and traditional share the low three bits, the widths the next two, and
// ruby has bit 5: "jis04 ruby" is 4 | 32, or 36.
constexpr VariantWord kEastAsianWords[] = {
    {"jis78", 0, 3, 1},      {"jis83", 0, 3, 2},       {"jis90", 0, 3, 3}, {"jis04", 0, 3, 4},
    {"simplified", 0, 3, 5}, {"traditional", 0, 3, 6}, {"full-width", 3, 2, 1}, {"proportional-width", 3, 2, 2},
    {"ruby", 5, 1, 1}};
constexpr VariantWord kPositionWords[] = {{"sub", 0, 2, 1}, {"super", 0, 2, 2}};
constexpr VariantWord kAlternatesWords[] = {{"historical-forms", 0, 1, 1}};
constexpr VariantWord kEmojiWords[] = {{"text", 0, 2, 1}, {"emoji", 0, 2, 2}, {"unicode", 0, 2, 3}};

// The bits a word's group covers: shift 4 and width 2 give 3 << 4, or 0x30.
uint8_t group_mask(const VariantWord& w) { return uint8_t(((1u << w.width) - 1) << w.shift); }

// Adds one keyword of the longhand's groups to `bits`; false when it is
// none of them or its group is given already.
bool add_variant_word(uint8_t kind, std::string_view word, uint8_t& bits, uint8_t& groups) {
  for (const VariantWord& w : variant_words(kind)) {
    if (w.word != word) continue;
    // Used groups are tracked apart from the bits, so the test does not depend on a word's value
    // being non-zero. After lining-nums `groups` holds 0x03, and oldstyle-nums, with the same
    // mask, is refused.
    if (groups & group_mask(w)) return false;
    groups |= group_mask(w);
    bits = uint8_t(bits | w.value << w.shift);
    return true;
  }
  return false;
}

// font-variant-caps ... font-variant-emoji and font-kerning: normal (auto
// for font-kerning too), none for the ligatures, or keywords of distinct groups.
bool parse_variant_longhand(Input& in, uint8_t kind) {
  // Font-kerning (143) is left out because its normal is a table word with a code of its own,
  // distinct in meaning from auto.
  if (in.keyword == "normal" && kind != 143) return in.push(kind, 0, uint8_t(0));
  if (in.keyword == "none" && kind == 144) return in.push(kind, 0, kLigaturesNone);
  uint8_t bits = 0, groups = 0;
  for (const ComponentValue* v : in.values) {
    auto word = ident_lowercase(*v);
    if (!word || !add_variant_word(kind, *word, bits, groups)) return false;
  }
  return in.push(kind, 0, bits);
}

// font-variant: normal, none (no ligatures), or the keywords of its
// longhands in any order; those left out are normal.
bool parse_font_variant(Input& in) {
  // One slot for each number from 142 to 149, indexed by kind - 142. The slot of font-kerning
  // (143) stays unused, as font-variant does not set it.
  std::array<uint8_t, 8> bits{}, groups{};
  if (in.keyword == "none") {
    bits[144 - 142] = kLigaturesNone;
  } else if (in.keyword != "normal") {
    for (const ComponentValue* v : in.values) {
      auto word = ident_lowercase(*v);
      if (!word) return false;
      bool taken = false;
      for (uint8_t kind = 142; kind <= 149 && !taken; ++kind) {
        // The first longhand that accepts the word takes it. In "small-caps unicase" the second
        // word finds its caps group used and is in no other table, so the value fails.
        if (kind != 143) taken = add_variant_word(kind, *word, bits[kind - 142], groups[kind - 142]);
      }
      if (!taken) return false;
    }
  }
  // Pushed only after all words are accepted. Longhands not mentioned get 0, which resets them to
  // normal; with none, that is all but the ligatures.
  for (uint8_t kind = 142; kind <= 149; ++kind) {
    if (kind != 143) in.push(kind, 0, bits[kind - 142]);
  }
  return true;
}

// font-feature-settings: normal, or tags of four printable characters,
// each with a value of 1 (on, or none given), 0 (off) or a whole number.
std::optional<FontVariationSettings> parse_font_feature_settings(std::span<const ComponentValue> values) {
  auto refs = non_whitespace(values);
  if (refs.size() == 1 && is_ident(*refs[0], "normal")) return FontVariationSettings{};
  auto list = std::make_shared<std::vector<FontVariationSetting>>();
  for (auto part : split_commas(values)) {
    auto item = non_whitespace(part);
    // The value may be left out, so an item has one or two components; as with the variations, a
    // sixty-fifth entry is refused.
    if (list->size() == 64 || item.empty() || item.size() > 2) return std::nullopt;
    auto tag = font_tag(*item[0]);
    if (!tag) return std::nullopt;
    const uint32_t packed = *tag;
    float value = 1;
    if (item.size() == 2) {
      if (auto word = ident_lowercase(*item[1])) {
        if (*word != "on" && *word != "off") return std::nullopt;
        value = *word == "on" ? 1.0f : 0.0f;
      } else {
        auto* num = as_token(*item[1]);
        if (!num || num->kind != TokenKind::Number || !num->flag || num->value < 0) return std::nullopt;
        value = float(num->value);
      }
    }
    // A tag given again takes the later value.
    std::erase_if(*list, [&](const FontVariationSetting& f) { return f.tag == packed; });
    list->push_back({packed, value});
  }
  // Kept in the order of the tags' texts, as they read back.
  auto text_order = [](uint32_t tag) { return std::byteswap(tag); };
  std::ranges::sort(*list, {}, [&](const FontVariationSetting& f) { return text_order(f.tag); });
  return FontVariationSettings(std::move(list));
}

}  // namespace

// The one place that ties a property number to its word table, used for both parsing and writing.
// Other numbers give an empty span, so no word matches them.
std::span<const VariantWord> variant_words(uint8_t kind) {
  switch (kind) {
    case 142: return kCapsWords;
    case 143: return kKerningWords;
    case 144: return kLigatureWords;
    case 145: return kNumericWords;
    case 146: return kEastAsianWords;
    case 147: return kPositionWords;
    case 148: return kAlternatesWords;
    case 149: return kEmojiWords;
    default: return {};
  }
}

std::string variant_text(uint8_t kind, uint8_t bits) {
  // Must come before the loop, which would otherwise read this special value as separate ligature
  // groups.
  if (kind == 144 && bits == kLigaturesNone) return "none";
  std::string out;
  for (const VariantWord& w : variant_words(kind)) {
    // Compares the whole group, not single bits, because values overlap: jis90 is 3 and contains
    // the bits of jis78 (1) and jis83 (2). Words come out in table order, whatever order they were
    // written in.
    if ((bits & group_mask(w)) != uint8_t(w.value << w.shift)) continue;
    if (!out.empty()) out += ' ';
    out += w.word;
  }
  return out.empty() ? "normal" : out;
}

// Registers the handlers by property name. The number each one pushes is the identity of its
// declaration, so it must match the one used by the shorthands above.
void add_text_handlers(HandlerTable& t) {
  t["font-variant-caps"] = [](Input& in) { return parse_variant_longhand(in, 142); };
  t["font-kerning"] = [](Input& in) { return in.values.size() == 1 && parse_variant_longhand(in, 143); };
  t["font-variant-ligatures"] = [](Input& in) { return parse_variant_longhand(in, 144); };
  t["font-variant-numeric"] = [](Input& in) { return parse_variant_longhand(in, 145); };
  t["font-variant-east-asian"] = [](Input& in) { return parse_variant_longhand(in, 146); };
  t["font-variant-position"] = [](Input& in) { return parse_variant_longhand(in, 147); };
  t["font-variant-alternates"] = [](Input& in) { return parse_variant_longhand(in, 148); };
  t["font-variant-emoji"] = [](Input& in) { return parse_variant_longhand(in, 149); };
  t["font-variant"] = parse_font_variant;
  t["font-feature-settings"] = [](Input& in) {
    // Works on in.raw, as parse_font_feature_settings does its own splitting at commas and
    // skipping of white space.
    auto s = parse_font_feature_settings(in.raw);
    return s && in.push(150, 0, *s);
  };
  t["font-family"] = [](Input& in) {
    auto f = parse_font_family_list(in.values);
    return f && in.push(25, 0, std::move(*f));
  };
  t["font-size"] = [](Input& in) { return single(in, 26, parse_font_size); };
  t["font-weight"] = [](Input& in) { return single(in, 27, parse_font_weight); };
  t["font-variation-settings"] = [](Input& in) {
    auto s = parse_font_variation_settings(in.raw);
    return s && in.push(30, 0, *s);
  };
  // Hands over the output list directly, since one font value yields many declarations.
  t["font"] = [](Input& in) { return parse_font_shorthand(in.values, in.out); };
  t["line-height"] = [](Input& in) { return single(in, 32, parse_line_height); };
  t["letter-spacing"] = [](Input& in) { return single(in, 37, parse_spacing); };
  t["word-spacing"] = [](Input& in) { return single(in, 38, parse_spacing); };
  t["font-style"] = parse_font_style_longhand;
  // Two names for one property: both store under 29.
  t["font-stretch"] = t["font-width"] = parse_font_stretch_longhand;
  t["text-decoration"] = [](Input& in) { return parse_text_decoration(in, true); };
  t["text-decoration-line"] = [](Input& in) { return parse_text_decoration(in, false); };
  t["text-decoration-color"] = [](Input& in) {
    if (!in.single) return false;
    auto c = parse_color(*in.single);
    return c && in.push(49, 0, *c);
  };
  t["white-space"] = parse_white_space;
  t["text-wrap"] = [](Input& in) {
    // nowrap is stored as white-space (36) with code 2, the same code "white-space: nowrap" has.
    // Without it the white-space declaration is left alone, and balance goes separately under 44.
    if (has_nowrap(in.values)) in.push(36, 0, uint8_t(2));
    return in.push(44, 0, uint8_t(text_wrap_balance(in.values) ? 1 : 0));
  };
  t["text-wrap-mode"] = [](Input& in) {
    return has_nowrap(in.values) && in.push(36, 0, uint8_t(2));
  };
  t["text-wrap-style"] = [](Input& in) {
    // Only balance differs; auto, stable and pretty share code 0.
    static constexpr KeywordCode kTable[] = {
        {"auto", 0}, {"stable", 0}, {"pretty", 0}, {"balance", 1}};
    return keyword_longhand(in, 44, kTable);
  };
  t["list-style"] = parse_list_style;
}

}  // namespace css
