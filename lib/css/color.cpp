/*
 * Turns parsed CSS component values into colours. parse_color is the entry point: it resolves
 * keywords and hex digits directly and hands functions to parse_color_fn, which splits the
 * arguments and picks a parser by function name. Failure travels back as an empty optional, so one
 * bad component rejects the whole colour. Results carry paintable bytes and, for colour functions,
 * also float coordinates in a colour space, which color-mix() uses as its starting point.
 * color-mix() and light-dark() call parse_color again for their arguments, with a depth count
 * bounding that recursion.
 */
#include "css/color.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "css/values_length.h"
#include "css/values_reader.h"

namespace css {
namespace {

// One keyword and its colour packed as 0xRRGGBB. Names are stored in lower case, so a lookup has
// to lower its input first.
struct NamedColor {
  std::string_view name;
  uint32_t rgb;
};

// Must stay sorted by name, because keyword_rgb does a binary search here; an entry out of order
// could make itself or its neighbours unfindable. Both spellings of the greys have their own
// entries.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4}, {"azure", 0xf0ffff}, {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4}, {"black", 0x000000}, {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e}, {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c}, {"cyan", 0x00ffff},
    {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b}, {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc}, {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080},
    {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"grey", 0x808080},
    {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead},
    {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000},
    {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500},
    {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
    {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090},
    {"snow", 0xfffafa}, {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee},
    {"wheat", 0xf5deb3}, {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};
// Catches an entry lost or added by accident, but does not check the order.
static_assert(std::size(kNamedColors) == 148);

// Fixed values for system colour keywords. This table is not sorted and named_color scans it from
// start to end, so new entries can go anywhere.
constexpr NamedColor kSystemColors[] = {
    {"canvas", 0xffffff}, {"canvastext", 0x000000}, {"linktext", 0x0000ee},
    {"visitedtext", 0x551a8b}, {"activetext", 0xff0000}, {"buttonface", 0xefefef},
    {"buttontext", 0x000000}, {"buttonborder", 0x000000}, {"field", 0xffffff},
    {"fieldtext", 0x000000}, {"highlight", 0x3390ff}, {"highlighttext", 0xffffff},
    {"selecteditem", 0x3390ff}, {"selecteditemtext", 0xffffff}, {"graytext", 0x808080},
    {"mark", 0xffff00}, {"marktext", 0x000000}, {"accentcolor", 0x0075ff},
    {"accentcolortext", 0xffffff}, {"-webkit-link", 0x0000ee}, {"window", 0xffffff},
    {"windowtext", 0x000000}, {"windowframe", 0x646464}, {"buttonshadow", 0xa0a0a0},
    {"buttonhighlight", 0xe0e0e0}, {"threedface", 0xefefef}, {"menu", 0xffffff},
    {"menutext", 0x000000}, {"infobackground", 0xffffe1}, {"infotext", 0x000000},
    {"background", 0x6363ce}, {"activeborder", 0xb4b4b4}, {"inactiveborder", 0xb4b4b4},
    {"scrollbar", 0xeeeeee}, {"captiontext", 0x000000},
};
static_assert(std::size(kSystemColors) == 35);

// The casts keep the low eight bits of each shift, so 0xff8c00 gives 255, 140, 0. Alpha is fixed
// at 255.
Color opaque_rgb(uint32_t rgb) {
  return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
}

// Gives 0 to 15, or -1 for a character that is not a hex digit; callers must test for -1 before
// narrowing to an unsigned byte.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rounds half away from zero and clamps to a byte; NaN gives 0.
uint8_t to_byte(float v) {
  // NaN has to be caught here: std::clamp would pass it through, and converting NaN to an integer
  // is undefined. Infinities need no such test, since the clamp brings them into range before the
  // cast.
  if (std::isnan(v)) return 0;
  float r = std::round(v);
  return uint8_t(std::clamp(r, 0.0f, 255.0f));
}

// --- argument splitting and components --------------------------------------

struct ColorArgs {
  ValueRefs components;
  // Points at one of the caller's values, not a copy. Null means no alpha was written, which
  // parse_alpha reads as fully opaque.
  const ComponentValue* alpha = nullptr;
};

// Accepts the comma form "1, 2, 3, 0.5" and the space form "1 2 3 / 0.5". One comma is enough to
// select the comma form. The space form can return any number of components, so callers must check
// for three before indexing.
std::optional<ColorArgs> split_color_args(const ValueRefs& values) {
  ColorArgs out;
  size_t commas = 0;
  for (auto* v : values) {
    if (is_token(*v, TokenKind::Comma)) ++commas;
  }
  if (commas > 0) {
    for (auto* v : values) {
      if (!is_token(*v, TokenKind::Comma)) out.components.push_back(v);
    }
    // With the commas removed, n components need n - 1 commas: "1, 2, 3" has two commas and three
    // components. A slash is counted as a component here, so "1, 2, 3 / 4" gives five against two
    // commas and is rejected.
    if (commas + 1 != out.components.size()) return std::nullopt;
    if (out.components.size() == 4) {
      out.alpha = out.components.back();
      out.components.pop_back();
    } else if (out.components.size() != 3) {
      return std::nullopt;
    }
    return out;
  }
  for (size_t j = 0; j < values.size(); ++j) {
    if (is_delim(*values[j], '/')) {
      // The slash must be followed by exactly one value. In "1 2 3 / 0.5" it sits at index 3 of
      // five values, and 5 == 3 + 2.
      if (values.size() != j + 2) return std::nullopt;
      out.components.assign(values.begin(), values.begin() + j);
      out.alpha = values[j + 1];
      return out;
    }
  }
  out.components = values;
  return out;
}

// `reference` is what 100% stands for, and it affects percentages only: with 255, "50%" gives
// 127.5 while "50" stays 50. The keyword none reads as zero, so a caller that must tell it from a
// written 0 has to check with is_none as well. Nothing is clamped here.
std::optional<float> parse_color_component(const ComponentValue& v, float reference) {
  if (auto* t = as_token(v)) {
    if (t->kind == TokenKind::Number) return token_number(*t);
    if (t->kind == TokenKind::Percentage) return token_number(*t) / 100.0f * reference;
    if (t->kind == TokenKind::Ident && ascii_iequals(t->text, "none")) return 0.0f;
    return std::nullopt;
  }
  if (as_function(v)) return math_function_number(v);
  return std::nullopt;
}

std::optional<float> parse_alpha(const ComponentValue* v) {
  if (!v) return 1.0f;
  auto a = parse_color_component(*v, 1.0f);
  if (!a) return std::nullopt;
  // NaN skips the clamp and goes to the caller as a value, not as a parse failure; to_byte later
  // paints it as alpha 0.
  if (std::isnan(*a)) return a;
  return std::clamp(*a, 0.0f, 1.0f);
}

std::optional<float> parse_hue(const ComponentValue& v) {
  auto* t = as_token(v);
  if (!t) return std::nullopt;
  if (t->kind == TokenKind::Number) return token_number(*t);
  if (t->kind == TokenKind::Ident && ascii_iequals(t->text, "none")) return 0.0f;
  if (t->kind != TokenKind::Dimension) return std::nullopt;
  float x = token_number(*t);
  if (t->text == "deg") return x;
  if (t->text == "rad") return x * 57.29578f;
  if (t->text == "grad") return x * 0.9f;
  if (t->text == "turn") return x * 360.0f;
  return std::nullopt;
}

// Leaves the float coordinates at their defaults. read_mix_side relies on this to recognise a
// colour that has only bytes and to derive its coordinates from them.
std::optional<ColorValue> literal(Color c) { return ColorValue{ColorValue::Literal, c, {}}; }

// A legacy colour from unit floats, which keep their precision (and alpha)
// for a color-mix() to start from.
std::optional<ColorValue> legacy(float r, float g, float b, float a) {
  // NaN is tested first because std::clamp would return it unchanged, and it would then spread
  // through any later mix.
  auto unit = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); };
  return ColorValue{ColorValue::Literal, Color::from_unit_floats(r, g, b, a),
                    {kLegacySpace, 0, unit(r), unit(g), unit(b), unit(a)}};
}

// Channels are rounded to bytes first and the floats are derived from those bytes, so a mix starts
// from the painted channels: 50% gives 127.5, then byte 128, then 128 / 255, about 0.502. Alpha
// keeps its unrounded float. The caller guarantees three components.
std::optional<ColorValue> parse_rgb(const ColorArgs& args) {
  uint8_t ch[3];
  for (int i = 0; i < 3; ++i) {
    auto c = parse_color_component(*args.components[i], 255.0f);
    if (!c) return std::nullopt;
    ch[i] = to_byte(*c);
  }
  auto a = parse_alpha(args.alpha);
  if (!a) return std::nullopt;
  Color bytes{ch[0], ch[1], ch[2], to_byte(*a * 255.0f)};
  return ColorValue{ColorValue::Literal, bytes, {kLegacySpace, 0, ch[0] / 255.0f, ch[1] / 255.0f, ch[2] / 255.0f, *a}};
}

// Saturation, lightness, whiteness and blackness: "50%" and "50" both read 0.5.
std::optional<float> parse_fraction(const ComponentValue& v) {
  // A percentage is scaled to 0..100 first so that it matches a plain number, and the division
  // then serves both. The result is not clamped and may lie outside 0..1.
  auto c = parse_color_component(v, 100.0f);
  if (!c) return std::nullopt;
  return *c / 100.0f;
}

// The components are read before any is tested; hsl_to_srgb then wraps the hue and clamps
// saturation and lightness, so out-of-range input still gives a colour.
std::optional<ColorValue> parse_hsl(const ColorArgs& args) {
  auto h = parse_hue(*args.components[0]);
  auto s = parse_fraction(*args.components[1]);
  auto l = parse_fraction(*args.components[2]);
  auto a = parse_alpha(args.alpha);
  if (!h || !s || !l || !a) return std::nullopt;
  Rgb rgb = hsl_to_srgb(*h, *s, *l);
  return legacy(rgb.r, rgb.g, rgb.b, *a);
}

std::optional<ColorValue> parse_hwb(const ColorArgs& args) {
  auto h = parse_hue(*args.components[0]);
  auto w = parse_fraction(*args.components[1]);
  auto bl = parse_fraction(*args.components[2]);
  auto a = parse_alpha(args.alpha);
  if (!h || !w || !bl || !a) return std::nullopt;
  // When whiteness and blackness fill the whole colour, no hue is left and their ratio sets the
  // grey: 60% and 60% give 0.6 / 1.2 = 0.5. Taking this branch first also keeps the factor in
  // `mix` below from going negative.
  if (*w + *bl >= 1.0f) {
    float grey = *w / (*w + *bl);
    return legacy(grey, grey, grey, *a);
  }
  // Starts from the fully saturated hue, then squeezes each channel into the range from whiteness
  // to 1 - blackness. With whiteness 0.2 and blackness 0.4, a channel of 1 becomes 0.6 and a
  // channel of 0 becomes 0.2.
  Rgb rgb = hsl_to_srgb(*h, 1.0f, 0.5f);
  float wp = std::max(*w, 0.0f), bp = std::max(*bl, 0.0f);
  auto mix = [&](float c) { return c * (1.0f - wp - bp) + wp; };
  return legacy(mix(rgb.r), mix(rgb.g), mix(rgb.b), *a);
}

bool is_none(const ComponentValue* v) { return v && is_ident(*v, "none"); }

// A literal colour in a space of its own, with the bytes it paints as.
std::optional<ColorValue> spaced_literal(const SpacedColor& spaced) {
  return ColorValue{ColorValue::Literal, spaced_to_bytes(spaced), spaced};
}

// The alpha of a colour in a space of its own, none remembered in `none`.
std::optional<float> spaced_alpha(const ComponentValue* v, uint8_t& none) {
  // Bits 1, 2 and 4 of the mask belong to the three components, and 8 to alpha. parse_alpha still
  // returns 0 for none, so the mask is what separates it from a written zero. A missing alpha sets
  // no bit and gives 1.
  if (is_none(v)) none |= 8;
  return parse_alpha(v);
}

// lab(), lch(), oklab() and oklch(): lightness clamped to its range and
// chroma to zero, hues in degrees within a turn, a and b as given.
std::optional<ColorValue> parse_lab_family(std::string_view name, const ColorArgs& args) {
  // The name alone selects the variant: the "ok" prefix changes the scales and the "ch" ending
  // means chroma and hue instead of a and b. The caller passes only lab, lch, oklab or oklch.
  const bool ok = name.starts_with("ok");
  const bool polar = name.ends_with("ch");
  const float top = ok ? 1.0f : 100.0f;
  SpacedColor out;
  out.space = ok ? (polar ? kOklch : kOklab) : (polar ? kLch : kLab);
  for (int i = 0; i < 3; ++i) {
    if (is_none(args.components[i])) out.none |= uint8_t(1 << i);
  }
  // 100% means the top of the lightness range, so "50%" gives 50 for lab() and 0.5 for oklab().
  auto l = parse_color_component(*args.components[0], top);
  auto alpha = spaced_alpha(args.alpha, out.none);
  if (!l || !alpha) return std::nullopt;
  out.c0 = std::clamp(*l, 0.0f, top);
  out.alpha = *alpha;
  if (polar) {
    auto c = parse_color_component(*args.components[1], ok ? 0.4f : 150.0f);
    auto h = parse_hue(*args.components[2]);
    if (!c || !h) return std::nullopt;
    out.c1 = std::max(*c, 0.0f);
    // std::fmod keeps the sign of its first argument, so negative hues need a turn added: -30
    // stays -30 and becomes 330, while 400 becomes 40.
    float turn = std::fmod(*h, 360.0f);
    out.c2 = turn < 0 ? turn + 360.0f : turn;
  } else {
    auto ca = parse_color_component(*args.components[1], ok ? 0.4f : 125.0f);
    auto cb = parse_color_component(*args.components[2], ok ? 0.4f : 125.0f);
    if (!ca || !cb) return std::nullopt;
    out.c1 = *ca;
    out.c2 = *cb;
  }
  return spaced_literal(out);
}

// color(space c0 c1 c2 [/ alpha]) in one of the predefined spaces.
std::optional<ColorValue> parse_color_function(const ComponentValue& fn) {
  // Does its own splitting because the space name comes before the components and must be taken
  // off first. Channels are kept unclamped, with 100% meaning 1.
  auto args = non_whitespace(function_args(fn));
  if (args.empty() || !as_token(*args[0]) || as_token(*args[0])->kind != TokenKind::Ident) {
    return std::nullopt;
  }
  auto space = predefined_space(ascii_lower(as_token(*args[0])->text));
  if (!space) return std::nullopt;
  auto split = split_color_args(ValueRefs(args.begin() + 1, args.end()));
  if (!split || split->components.size() != 3) return std::nullopt;
  SpacedColor out;
  out.space = *space;
  float ch[3];
  for (int i = 0; i < 3; ++i) {
    if (is_none(split->components[i])) out.none |= uint8_t(1 << i);
    auto c = parse_color_component(*split->components[i], 1.0f);
    if (!c) return std::nullopt;
    ch[i] = *c;
  }
  auto a = spaced_alpha(split->alpha, out.none);
  if (!a) return std::nullopt;
  out.c0 = ch[0], out.c1 = ch[1], out.c2 = ch[2], out.alpha = *a;
  return spaced_literal(out);
}

// One colour argument of color-mix(). An absent percentage is kept apart from 0%, because
// parse_color_mix fills it in from the other side.
struct MixSide {
  std::optional<SpacedColor> color;
  std::optional<float> percentage;
};

// The percentage may stand before or after the colour. Returns true only once `color` is set,
// which lets parse_color_mix dereference it without another check.
bool read_mix_side(std::span<const ComponentValue> part, uint32_t depth, MixSide& side) {
  for (auto* v : non_whitespace(part)) {
    auto* t = as_token(*v);
    if (t && t->kind == TokenKind::Percentage) {
      side.percentage = token_number(*t) / 100.0f;
      // Written as a negated range test so that NaN, which fails every comparison, is rejected
      // too.
      if (!(*side.percentage >= 0.0f && *side.percentage <= 1.0f)) return false;
      continue;
    }
    auto c = parse_color(*v, depth);
    if (!c) return false;
    // currentcolor has no value at parse time, so inside a mix it counts as opaque black.
    if (c->kind == ColorValue::CurrentColor) side.color = spaced_from_bytes(kOpaqueBlack);
    // A keyword or hex colour keeps only its bytes.
    else side.color = c->spaced == SpacedColor{} ? spaced_from_bytes(c->color) : c->spaced;
  }
  return side.color.has_value();
}

// "in SPACE [METHOD hue]": the interpolation space and how hues go round.
std::optional<std::pair<uint8_t, HueMethod>> mix_method(const ValueRefs& head) {
  // The head holds either two values, as in "in oklab", or four, as in "in oklch longer hue".
  // Without a method, hues take the shorter way.
  if (head.size() < 2 || !is_ident(*head[0], "in")) return std::nullopt;
  auto* space_tok = as_token(*head[1]);
  if (!space_tok || space_tok->kind != TokenKind::Ident) return std::nullopt;
  std::string name = ascii_lower(space_tok->text);
  static constexpr std::pair<std::string_view, ColorSpaceId> kSpaces[] = {
      {"lab", kLab}, {"lch", kLch}, {"oklab", kOklab}, {"oklch", kOklch}, {"hsl", kHsl}, {"hwb", kHwb}};
  std::optional<uint8_t> space = predefined_space(name);
  for (const auto& [n, id] : kSpaces) {
    if (n == name) space = id;
  }
  if (!space) return std::nullopt;
  HueMethod method = HueMethod::Shorter;
  if (head.size() == 4) {
    bool polar = *space == kLch || *space == kOklch || *space == kHsl || *space == kHwb;
    static constexpr std::pair<std::string_view, HueMethod> kMethods[] = {
        {"shorter", HueMethod::Shorter}, {"longer", HueMethod::Longer},
        {"increasing", HueMethod::Increasing}, {"decreasing", HueMethod::Decreasing}};
    bool found = false;
    for (const auto& [n, m] : kMethods) {
      if (is_ident(*head[2], n)) method = m, found = true;
    }
    // A hue method is accepted only for spaces that have a hue, so "in lab longer hue" fails.
    if (!polar || !found || !is_ident(*head[3], "hue")) return std::nullopt;
  } else if (head.size() != 2) {
    return std::nullopt;
  }
  return std::pair{*space, method};
}

// Expects three comma-separated parts: the method and two colours. `depth` has already been raised
// by parse_color_fn and goes on unchanged to the nested colours.
std::optional<ColorValue> parse_color_mix(std::span<const ComponentValue> args, uint32_t depth) {
  auto parts = split_commas(args);
  if (parts.size() != 3) return std::nullopt;
  auto method = mix_method(non_whitespace(parts[0]));
  if (!method) return std::nullopt;
  MixSide s1, s2;
  if (!read_mix_side(parts[1], depth, s1) || !read_mix_side(parts[2], depth, s2)) {
    return std::nullopt;
  }
  float p1, p2;
  if (s1.percentage && s2.percentage) {
    p1 = *s1.percentage;
    p2 = *s2.percentage;
  } else if (s1.percentage) {
    // A single percentage gives the other side the remainder: 30% on one side leaves 70% for the
    // other. With none written, each side gets half.
    p1 = *s1.percentage;
    p2 = 1.0f - p1;
  } else if (s2.percentage) {
    p2 = *s2.percentage;
    p1 = 1.0f - p2;
  } else {
    p1 = p2 = 0.5f;
  }
  float k = p1 + p2;
  // Two 0% sides leave nothing to mix, and the weights below would divide by zero.
  if (!(k > 0.0f)) return std::nullopt;
  // Percentages that sum below 100% make the result more transparent.
  return spaced_literal(
      mix_colors(*s1.color, *s2.color, method->first, p1 / k, p2 / k, method->second, std::min(k, 1.0f)));
}

// Resolves to the colour of the first of its two arguments, with currentcolor replaced by opaque
// black.
std::optional<ColorValue> parse_light_dark(std::span<const ComponentValue> args, uint32_t depth) {
  auto parts = split_commas(args);
  if (parts.size() != 2) return std::nullopt;
  auto first = non_whitespace(parts[0]);
  if (first.size() != 1 || parts[0].size() != 1) return std::nullopt;
  auto c = parse_color(*first[0], depth);
  if (!c) return std::nullopt;
  if (c->kind == ColorValue::CurrentColor) return literal(kOpaqueBlack);
  return c;
}

// color-mix() and light-dark() get the raw arguments because they split on commas themselves, and
// depth + 1 because they call parse_color again. The other functions do not nest colours.
std::optional<ColorValue> parse_color_fn(const ComponentValue& value, uint32_t depth) {
  auto args = function_args(value);
  auto values = non_whitespace(args);
  // Relative colours, written with a leading "from", are rejected for every function here, before
  // the name is looked at.
  if (!values.empty() && is_ident(*values[0], "from")) return std::nullopt;
  const std::string& name = function_name(value);
  if (name == "color-mix") return parse_color_mix(args, depth + 1);
  if (name == "light-dark") return parse_light_dark(args, depth + 1);
  if (name == "color") return parse_color_function(value);
  auto split = split_color_args(values);
  // The parsers below index components 0 to 2 without checking, so this test has to come before
  // them.
  if (!split || split->components.size() != 3) return std::nullopt;
  if (name == "rgb" || name == "rgba") return parse_rgb(*split);
  if (name == "hsl" || name == "hsla") return parse_hsl(*split);
  if (name == "hwb") return parse_hwb(*split);
  if (name == "lab" || name == "lch" || name == "oklab" || name == "oklch") {
    return parse_lab_family(name, *split);
  }
  return std::nullopt;
}

}  // namespace

// Takes channels where 1 is full strength. Scaling comes before to_byte's rounding and clamping,
// so 0.5 gives 127.5 and then 128, and 1.2 gives 306 and then 255.
Color Color::from_unit_floats(float r, float g, float b, float a) {
  return {to_byte(r * 255.0f), to_byte(g * 255.0f), to_byte(b * 255.0f), to_byte(a * 255.0f)};
}

std::optional<ColorValue> parse_color(const ComponentValue& value, uint32_t depth) {
  // Each enclosing color-mix() or light-dark() adds one, so depths 0 to 8 are parsed and anything
  // deeper fails, which bounds stack use on deeply nested input.
  if (depth > 8) return std::nullopt;
  if (auto* t = as_token(value)) {
    if (t->kind == TokenKind::Ident) {
      std::string word = ascii_lower(t->text);
      if (word == "transparent") return literal(Color{0, 0, 0, 0});
      // Kept as its own kind with no colour filled in, because the value depends on where it is
      // used; callers must check the kind before reading the colour.
      if (word == "currentcolor") return ColorValue{ColorValue::CurrentColor, {}, {}};
      if (auto c = named_color(word)) return literal(*c);
      return std::nullopt;
    }
    if (t->kind == TokenKind::Hash) {
      if (auto c = parse_hex_color(t->text)) return literal(*c);
    }
    return std::nullopt;
  }
  if (as_function(value)) return parse_color_fn(value, depth);
  return std::nullopt;
}

std::optional<Color> parse_hex_color(std::string_view digits) {
  uint8_t d[8];
  // Must come before the loop, which writes one element of `d` per digit.
  if (digits.size() > 8) return std::nullopt;
  for (size_t i = 0; i < digits.size(); ++i) {
    int x = hex_digit(digits[i]);
    if (x < 0) return std::nullopt;
    d[i] = uint8_t(x);
  }
  switch (digits.size()) {
    // Multiplying by 17 doubles a digit, as 17 * 0xa = 0xaa, so "f80" reads the same as "ff8800":
    // 255, 136, 0. Lengths of 4 and 8 carry alpha last; other lengths, including empty, are
    // rejected.
    case 3: return Color{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 255};
    case 4:
      return Color{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17),
                   uint8_t(d[3] * 17)};
    case 6:
      return Color{uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]),
                   uint8_t(d[4] * 16 + d[5]), 255};
    case 8:
      return Color{uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]),
                   uint8_t(d[4] * 16 + d[5]), uint8_t(d[6] * 16 + d[7])};
    default: return std::nullopt;
  }
}

// Ignores ASCII case and tries the sorted keywords before the system colours. It does not know
// transparent or currentcolor, which parse_color handles itself.
std::optional<Color> named_color(std::string_view name) {
  std::string lower = ascii_lower(name);
  if (std::optional<uint32_t> rgb = keyword_rgb(lower)) return opaque_rgb(*rgb);
  for (const auto& e : kSystemColors) {
    if (e.name == lower) return opaque_rgb(e.rgb);
  }
  return std::nullopt;
}

// The name must already be in lower case, since the comparison is exact. System colours are not
// searched.
std::optional<uint32_t> keyword_rgb(std::string_view lower_name) {
  const auto* end = std::end(kNamedColors);
  const auto* it = std::lower_bound(std::begin(kNamedColors), end, lower_name,
                                    [](const NamedColor& e, std::string_view n) { return e.name < n; });
  // lower_bound gives the first entry not less than the name, which may be a different keyword or
  // the end, so both have to be ruled out.
  if (it == end || it->name != lower_name) return std::nullopt;
  return it->rgb;
}

// The hue is in degrees and may be any finite number; saturation and lightness are clamped to
// 0..1. The channels run between p and q: saturation 1 and lightness 0.5 give q = 1 and p = 0, and
// hue 120 then yields pure green.
Rgb hsl_to_srgb(float h, float s, float l) {
  s = std::clamp(s, 0.0f, 1.0f);
  l = std::clamp(l, 0.0f, 1.0f);
  float q = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  float p = 2.0f * l - q;
  // The inner fmod can be negative, so a turn is added and the result wrapped again: -30 becomes
  // 330, and 30 becomes 390 and then 30.
  float hue = std::fmod(std::fmod(h, 360.0f) + 360.0f, 360.0f) / 360.0f;
  auto channel = [&](float t) {
    // The hue is shifted by at most a third of a turn, so one step either way brings t back into
    // 0..1. The tests after it follow the ramp: rising over the first sixth, flat at q up to a
    // half, falling up to two thirds, then flat at p.
    if (t < 0) t += 1.0f;
    if (t > 1) t -= 1.0f;
    if (6.0f * t < 1.0f) return p + (q - p) * 6.0f * t;
    if (2.0f * t < 1.0f) return q;
    if (3.0f * t < 2.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
  };
  return {channel(hue + 1.0f / 3.0f), channel(hue), channel(hue - 1.0f / 3.0f)};
}

}  // namespace css
