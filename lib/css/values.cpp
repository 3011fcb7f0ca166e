/*
 * Turns one CSS property name and its component values into compact declarations, each a kind
 * number, a sub index and a value, and turns such numbers back into property names.
 * parse_property_value strips whitespace, hands transitions and animations to their own parser,
 * tries the per-side margin, padding and border names, and then looks the name up in a table of
 * handlers built once. Handlers read the shared Input and append to its output through push, and
 * those here check the whole value before the first push, so a refused value adds nothing. The
 * kind numbers tie the handlers to property_name and kind_has_sub_index and must agree in all of
 * them.
 */
#include "css/values.h"

#include "css/computed_style.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "css/values_dispatch.h"
#include "css/values_keywords.h"
#include "css/values_reader.h"

namespace css {
namespace {

// --- sided families and box shorthands -----------------------------------------

std::optional<uint8_t> parse_side_name(std::string_view word) {
  // Sides run clockwise from the top, 0 to 3. The block sides share the codes of top and bottom,
  // while the inline sides carry kLogicalSide, because which of left and right they mean depends
  // on the element's direction, unknown while parsing.
  static constexpr KeywordCode kSides[] = {
      {"top", 0},         {"right", 1},      {"bottom", 2},    {"left", 3},
      {"block-start", 0}, {"inline-end", 1 | kLogicalSide}, {"block-end", 2}, {"inline-start", 3 | kLogicalSide}};
  // 255 is the lookup's answer for a word that is not in the table, so no side may ever use it as
  // its code.
  uint8_t side = lookup_keyword(kSides, word);
  if (side == 255) return std::nullopt;
  return side;
}

// Splits one parsed border into its width, style and color declarations for a side. It returns
// true so that a caller can chain it after its own check with &&.
bool push_border(Input& in, const BorderValue& b, uint8_t side) {
  in.push(12, side, b.width);
  in.push(13, side, b.style);
  in.push(14, side, b.color);
  return true;
}

// Tried first for names beginning "margin-", "padding-" or "border-"; nothing
// when the rest of the name is no side (matching then goes on by exact name).
std::optional<bool> parse_sided_family(Input& in) {
  // The result has three states: true or false settles the declaration, while nullopt sends the
  // caller on to the handler table. A side name with a bad value must therefore give false, not
  // nullopt.
  std::string_view name = in.name;
  if (name.starts_with("margin-")) {
    auto side = parse_side_name(name.substr(7));
    if (!side) return std::nullopt;
    // The name is already known to be a margin side here, so several values make the declaration
    // invalid rather than unmatched.
    if (!in.single) return false;
    auto l = parse_length_or_auto(*in.single);
    return l && in.push(10, *side, *l);
  }
  if (name.starts_with("padding-")) {
    auto side = parse_side_name(name.substr(8));
    if (!side) return std::nullopt;
    if (!in.single) return false;
    // Padding goes through the non-negative grammar, whereas the margin branch above takes auto
    // and negative lengths.
    auto l = parse_non_negative_length_percentage(*in.single);
    return l && in.push(11, *side, *l);
  }
  if (!name.starts_with("border-")) return std::nullopt;
  std::string_view rest = name.substr(7);
  if (rest.size() >= 6) {
    for (std::string_view suffix : {"-width", "-style", "-color"}) {
      if (!rest.ends_with(suffix)) continue;
      // Cuts the six-character suffix to leave the side: "border-inline-start-color" has the rest
      // "inline-start-color", which gives "inline-start" and so code 3 with kLogicalSide.
      auto side = parse_side_name(rest.substr(0, rest.size() - 6));
      // "border-block-width" arrives here with "block", which is no side. Going on instead of
      // failing lets it fall out of the loop and reach its own handler in the table.
      if (!side) continue;
      if (!in.single) return false;
      if (suffix == "-width") {
        auto w = parse_line_width(*in.single);
        return w && in.push(12, *side, *w);
      }
      if (suffix == "-style") {
        uint8_t s = border_style_keyword(*in.single);
        return s != 255 && in.push(13, *side, s);
      }
      auto c = parse_color(*in.single);
      return c && in.push(14, *side, *c);
    }
  }
  // What is left may be a bare side: "border-top: 1px solid red" has the rest "top" and yields
  // three declarations for side 0. "border-radius" or "border-top-left-radius" names no side here
  // and goes to the table.
  auto side = parse_side_name(rest);
  if (!side) return std::nullopt;
  auto b = parse_border(in.values);
  return b && push_border(in, *b, *side);
}

// Pushes one value per side, or per corner for the radius, in the order top, right, bottom, left.
// An empty optional means that the list did not parse. Expansion follows the usual box rule, so
// "1px 2px" becomes 1px, 2px, 1px, 2px, and it happens before the first push.
template <class T>
bool push_four(Input& in, uint8_t kind, const std::optional<std::vector<T>>& list) {
  if (!list) return false;
  auto four = expand_four_sides(*list);
  if (!four) return false;
  for (uint8_t side = 0; side < 4; ++side) in.push(kind, side, (*four)[side]);
  return true;
}

// The sides of a two-value logical name: top, bottom for -block; inline-start,
// inline-end for -inline.
std::pair<uint8_t, uint8_t> logical_sides(std::string_view name) {
  // Anything that does not end in "block" counts as inline, so callers must pass a name or axis
  // that ends in one of the two words.
  if (name.ends_with("block")) return {0, 2};
  return {3 | kLogicalSide, 1 | kLogicalSide};
}

// The two-sided counterpart of push_four: the first expanded value goes to the start side and the
// second to the end side, as logical_sides orders them.
template <class T>
bool push_two(Input& in, uint8_t kind, std::pair<uint8_t, uint8_t> sides,
              const std::optional<std::vector<T>>& list) {
  if (!list) return false;
  auto two = expand_two(*list);
  if (!two) return false;
  in.push(kind, sides.first, (*two)[0]);
  in.push(kind, sides.second, (*two)[1]);
  return true;
}

// Picks the kind from the property name: 10 for margin, 11 for padding, and 22 for whatever else
// is routed here, which is the inset pair. A new name sent to parse_logical_pair would be stored
// as an inset unless it gets a case here.
bool logical_side_declaration(Input& in, uint8_t side, const Length& value) {
  uint8_t kind = in.name.starts_with("margin") ? 10 : in.name.starts_with("padding") ? 11 : 22;
  return in.push(kind, side, value);
}

// Handles margin-, padding- and inset- with -block or -inline. All values are parsed before
// anything is pushed. "margin-inline: 5px 9px" pushes 5px for inline-start (3 | kLogicalSide),
// then 9px for inline-end (1 | kLogicalSide).
bool parse_logical_pair(Input& in) {
  std::vector<Length> list;
  for (auto* v : in.values) {
    auto l = in.name.starts_with("padding") ? parse_non_negative_length_percentage(*v)
                                            : parse_length_or_auto(*v);
    if (!l) return false;
    list.push_back(*l);
  }
  auto two = expand_two(list);
  if (!two) return false;
  auto sides = logical_sides(in.name);
  logical_side_declaration(in, sides.first, (*two)[0]);
  return logical_side_declaration(in, sides.second, (*two)[1]);
}

// Handles the width, style and color of border-block and border-inline. Each takes values for the
// start and end side, so the work is left to the list grammars and push_two.
bool parse_logical_border_longhand(Input& in) {
  std::string_view name = in.name;  // border-block-width, border-inline-color, ...
  // 13 is the seven characters of "border-" plus the six of the suffix: "border-block-width" has
  // 18 characters, so five are kept from position 7, giving "block". All three suffixes must stay
  // six characters long for this to hold.
  std::string_view axis = name.substr(7, name.size() - 13);
  auto sides = logical_sides(axis);
  if (name.ends_with("-width")) return push_two(in, 12, sides, parse_border_widths(in.values));
  if (name.ends_with("-style")) return push_two(in, 13, sides, parse_border_styles(in.values));
  return push_two(in, 14, sides, parse_border_colors(in.values));
}

// Corners count clockwise from the top left, 0 to 3, and the logical corners add kLogicalSide. One
// or two values are accepted, and the radius stored is the first.
bool parse_corner(Input& in, uint8_t corner) {
  if (in.values.empty() || in.values.size() > 2) return false;
  auto l = parse_non_negative_length_percentage(*in.values[0]);
  return l && in.push(15, corner, *l);
}

// The four stored radii come from the values before the slash. push_four works for corners as well
// as sides, because the one-to-four-value expansion is the same and index 0 is the top left.
bool parse_border_radius(Input& in) {
  SlashSplit parts = split_slash(in.values);
  return push_four(in, 15, parse_non_negative_list(parts.before));
}

// Gives the same border to each listed side. The value is parsed once up front, so a bad one
// leaves every side untouched.
bool parse_border_shorthand(Input& in, std::initializer_list<uint8_t> sides) {
  auto b = parse_border(in.values);
  if (!b) return false;
  for (uint8_t side : sides) push_border(in, *b, side);
  return true;
}

// Accepts width, style and color in any order, each at most once. Every value takes the first free
// slot whose grammar accepts it; a second style, as in "solid dashed", finds the slot taken, and
// unless it also parses as a color the whole declaration fails.
bool parse_outline(Input& in) {
  if (in.values.empty() || in.values.size() > 3) return false;
  std::optional<Length> width;
  std::optional<uint8_t> style;
  std::optional<ColorValue> color;
  for (auto* v : in.values) {
    if (!width && (width = parse_line_width(*v))) continue;
    if (!style) {
      uint8_t s = parse_outline_style(*v);
      if (s != 255) {
        style = s;
        continue;
      }
    }
    if (!color && (color = parse_outline_color(*v))) continue;
    return false;
  }
  // All three longhands are pushed even when the shorthand leaves some out, so that earlier ones
  // are reset. "outline: 2px red" gives width 2px, style code 0 and red; a missing width becomes
  // 3px and a missing color the current color.
  in.push(59, 0, width.value_or(Length::px(3)));
  in.push(60, 0, style.value_or(uint8_t(0)));
  return in.push(61, 0, color.value_or(ColorValue{ColorValue::CurrentColor, {}, {}}));
}

// One value sets both axes, since front and back are then the same element; "hidden scroll" sets x
// to hidden and y to scroll.
bool parse_overflow_shorthand(Input& in) {
  auto codes = parse_overflow(in.values);
  if (!codes || codes->empty() || codes->size() > 2) return false;
  in.push(8, 0, (*codes)[0]);
  return in.push(9, 0, codes->back());
}

// --- keyword longhands ---------------------------------------------------------

constexpr KeywordCode kPosition[] = {{"static", 0}, {"relative", 1}, {"absolute", 2},
                                     {"fixed", 3},  {"sticky", 4},   {"-webkit-sticky", 4}};
// The inline values keep codes of their own instead of sharing those of left and right, because
// the side they mean depends on the direction.
constexpr KeywordCode kFloat[] = {
    {"none", 0}, {"left", 1}, {"inline-start", kFloatInlineStart}, {"right", 2}, {"inline-end", kFloatInlineEnd}};
// "all" is accepted as another spelling of "both" and shares its code, so the two cannot be told
// apart afterwards.
constexpr KeywordCode kClear[] = {{"none", 0},  {"left", 1},  {"inline-start", kClearInlineStart},
                                  {"right", 2}, {"inline-end", kClearInlineEnd}, {"both", 3},
                                  {"all", 3}};
constexpr KeywordCode kVisibility[] = {{"visible", 0}, {"hidden", 1}, {"collapse", 2}};
// The lower-cased SVG keywords keep codes of their own so they serialize back.
constexpr KeywordCode kPointerEvents[] = {
    {"auto", 0},    {"none", kPointerEventsNone}, {"visiblepainted", 2}, {"visiblefill", 3}, {"visiblestroke", 4},
    {"visible", 5}, {"painted", 6},               {"fill", 7},           {"stroke", 8},      {"all", 9},
    {"bounding-box", 10}};
constexpr KeywordCode kBoxSizing[] = {{"content-box", 0}, {"border-box", 1}};
// full-width and full-size-kana are valid input but share code 0 with none, so they neither drop
// the declaration nor transform any text.
constexpr KeywordCode kTextTransform[] = {{"none", 0},      {"full-width", 0},
                                          {"full-size-kana", 0}, {"uppercase", 1},
                                          {"lowercase", 2}, {"capitalize", 3}};
constexpr KeywordCode kListStylePosition[] = {{"outside", 0}, {"inside", 1}};
// The codes of word-break and overflow-wrap; lines break anywhere for
// word-break codes 1 and 2 and any overflow-wrap but normal.
constexpr KeywordCode kWordBreak[] = {
    {"normal", 0}, {"break-all", 1}, {"break-word", 2}, {"keep-all", 3}, {"auto-phrase", 4}};
constexpr KeywordCode kOverflowWrap[] = {{"normal", 0}, {"anywhere", 1}, {"break-word", 2}};
constexpr KeywordCode kTextAlignLast[] = {{"auto", kTextAlignLastAuto}, {"start", 1},  {"end", 2},
                                          {"left", 3},  {"right", 4},  {"center", 5}, {"justify", 6}};
constexpr KeywordCode kHyphens[] = {{"manual", 0}, {"none", kHyphensNone}, {"auto", kHyphensAuto}};
constexpr KeywordCode kBorderCollapse[] = {{"separate", 0}, {"collapse", 1}};
constexpr KeywordCode kTableLayout[] = {{"auto", 0}, {"fixed", 1}};
constexpr KeywordCode kCaptionSide[] = {{"top", 0}, {"bottom", 1}};
// auto and the widget names that behave as auto are told apart only for
// reading the value back; none alone changes how a control is drawn.
constexpr KeywordCode kAppearance[] = {
    {"auto", 0},          {"none", 1},          {"menulist-button", 2}, {"textfield", 3},
    {"button", 4},        {"checkbox", 5},      {"listbox", 6},         {"menulist", 7},
    {"meter", 8},         {"progress-bar", 9},  {"push-button", 10},    {"radio", 11},
    {"searchfield", 12},  {"slider-horizontal", 13}, {"square-button", 14}, {"textarea", 15}};
constexpr KeywordCode kObjectFit[] = {
    {"fill", 0}, {"contain", 1}, {"cover", 2}, {"none", 3}, {"scale-down", 4}};
// Codes fall into three groups: 0 for no effect, 1 to avoid a break and 2 to force one. Column and
// region values fold into 0, so "break-before: column" is stored exactly like auto, while left,
// right, recto and verso all become a plain forced break.
constexpr KeywordCode kBreakBetween[] = {
    {"auto", 0},  {"column", 0}, {"region", 0}, {"avoid-column", 0}, {"avoid-region", 0},
    {"avoid", 1}, {"avoid-page", 1}, {"all", 2}, {"page", 2},         {"left", 2},
    {"right", 2}, {"recto", 2},  {"verso", 2},  {"always", 2}};
// Uses the same 0 and 1 as kBreakBetween; there is no 2, since a break inside a box can be avoided
// but not forced.
constexpr KeywordCode kBreakInside[] = {
    {"auto", 0}, {"avoid-column", 0}, {"avoid-region", 0}, {"avoid", 1}, {"avoid-page", 1}};
constexpr KeywordCode kOpticalSizing[] = {{"none", 0}, {"auto", 1}};
// "center" and "-webkit-baseline-middle" are stored as "middle", code 2.
constexpr KeywordCode kVerticalAlign[] = {
    {"baseline", 0}, {"top", 1},         {"middle", 2},      {"center", 2},
    {"bottom", 3},   {"text-top", 4},    {"text-bottom", 5}, {"sub", 6},
    {"super", 7},    {"-webkit-baseline-middle", 2}};

// --- single-value longhands ------------------------------------------------------

// contain: the kContain* bits (0 for none); 255 when invalid.
// will-change: auto, or a list of property names; the code keeps whether one
// of them is a transform property (kWillChangeTransform) and whether one is
// another property that makes a stacking context (kWillChangeContext): a
// box that will change either starts one now. 255 when invalid.
uint8_t parse_will_change(ValueList values) {
  if (values.size() == 1 && ident_lowercase(*values[0]) == "auto") return 0;
  static constexpr std::string_view kTransforming[] = {"transform", "translate", "rotate", "scale", "perspective",
                                                       "transform-style"};
  static constexpr std::string_view kContextMaking[] = {"opacity", "filter", "clip-path", "mask", "mask-image",
                                                        "isolation", "mix-blend-mode"};
  uint8_t code = 0;
  // Each comma-separated entry must be a single identifier. Names in neither list are accepted and
  // add no bit: "transform, opacity" sets both bits, while "color" alone gives 0, the same as
  // auto.
  for (const ValueRefs& name : split_comma_refs(values)) {
    if (name.size() != 1) return 255;
    auto word = ident_lowercase(*name[0]);
    // These words are reserved, so one of them anywhere in the list invalidates all of it. auto is
    // allowed only as the sole value, which the first line of the function has already handled.
    if (!word || *word == "auto" || *word == "none" || *word == "all" || *word == "will-change" ||
        *word == "inherit" || *word == "initial" || *word == "unset" || *word == "default") {
      return 255;
    }
    if (std::find(std::begin(kTransforming), std::end(kTransforming), *word) != std::end(kTransforming)) {
      code |= kWillChangeTransform;
    }
    if (std::find(std::begin(kContextMaking), std::end(kContextMaking), *word) != std::end(kContextMaking)) {
      code |= kWillChangeContext;
    }
  }
  return code;
}

// Returns the containment bits, 0 for none, or 255 when the value is invalid.
uint8_t parse_contain(ValueList values) {
  static constexpr std::pair<std::string_view, uint8_t> kWords[] = {
      {"size", kContainSize},   {"inline-size", kContainInlineSize}, {"layout", kContainLayout},
      {"style", kContainStyle}, {"paint", kContainPaint}};
  // none, strict and content are valid only on their own. They are not in kWords, so "strict
  // paint" fails in the loop below.
  if (values.size() == 1) {
    auto word = ident_lowercase(*values[0]);
    if (word == "none") return 0;
    if (word == "strict") return kContainStrict;
    if (word == "content") return kContainContent;
  }
  uint8_t bits = 0;
  for (auto* v : values) {
    auto word = ident_lowercase(*v);
    auto it = std::find_if(std::begin(kWords), std::end(kWords), [&](const auto& w) { return word == w.first; });
    // A value that is no identifier compares unequal to every word and fails here too. The bit
    // test refuses a repeated keyword, as in "paint paint".
    if (it == std::end(kWords) || (bits & it->second)) return 255;
    bits |= it->second;
  }
  // size and inline-size exclude each other.
  if ((bits & kContainSize) && (bits & kContainInlineSize)) return 255;
  return bits;
}

// One axis of contain-intrinsic-size from values[at]: none, a length, or auto
// and either; `intrinsic` 1 for auto, `size` of kind Auto for none. Moves `at`
// past it; nothing when invalid.
std::optional<WidthValue> next_contain_intrinsic(ValueList values, size_t& at) {
  // Starts as the result for none: no auto flag, and a size of kind Auto that stands for no size.
  WidthValue out{0, Length{Length::Auto, 0, nullptr}};
  if (at < values.size() && is_ident(*values[at], "auto")) {
    out.intrinsic = 1;
    ++at;
  }
  // A lone "auto" ends up here with nothing after it and is invalid, because auto must be followed
  // by none or a length.
  if (at >= values.size()) return std::nullopt;
  const ComponentValue& v = *values[at++];
  if (is_ident(v, "none")) return out;
  auto length = parse_non_negative_length_percentage(v);
  // Percentages have no meaning for an intrinsic size, and kind Auto is already taken to mean
  // none, so neither may come through as a length.
  if (!length || length->kind == Length::Percent || length->kind == Length::Auto) return std::nullopt;
  out.size = *length;
  return out;
}

// Parses a single axis; `sub` is 0 for the width and 1 for the height. Requiring `at` to reach the
// end refuses leftovers such as "10px 20px".
bool push_contain_intrinsic(Input& in, uint8_t sub) {
  size_t at = 0;
  auto v = next_contain_intrinsic(in.values, at);
  return v && at == in.values.size() && in.push(127, sub, *v);
}

// Shared by width, height and their min and max forms, told apart by kind. Only the max properties
// pass allow_none. The stored value pairs the intrinsic keyword code with the parsed size.
bool parse_size_longhand(Input& in, uint8_t kind, bool allow_none) {
  if (!in.single) return false;
  auto size = parse_size(*in.single, allow_none);
  if (!size) return false;
  return in.push(kind, 0, WidthValue{intrinsic_size_keyword(*in.single), *size});
}

// orphans and widows: an integer, at least 1 (a calc() below 1 is clamped).
bool parse_line_count(Input& in, uint8_t kind) {
  if (!in.single) return false;
  auto n = parse_integer(*in.single);
  // Only a literal token below 1 is an error: "orphans: 0" is dropped, while a calc() that comes
  // to -2 passes this test and is raised to 1 on the next line.
  if (!n || (as_token(*in.single) && *n < 1)) return false;
  return in.push(kind, 0, std::max(*n, int32_t(1)));
}

// tab-size: a number of spaces or a length, neither below zero.
bool parse_tab_size(Input& in) {
  if (!in.single) return false;
  // Numbers are tried before lengths, so a plain 0 is stored as zero spaces and not as a zero
  // length.
  if (auto n = number_value(*in.single)) {
    // A written negative number is invalid, but the result of a math function is clamped to 0 on
    // the next line.
    if (*n < 0 && !as_function(*in.single)) return false;
    return in.push(157, 0, Length{Length::Number, std::max(*n, 0.0f), nullptr});
  }
  auto l = parse_non_negative_length_percentage(*in.single);
  if (!l || l->kind == Length::Percent) return false;
  return in.push(157, 0, *l);
}

// auto is a state of its own and not the integer 0: it is stored as a default ZIndex, while a
// number sets the first member to false.
bool parse_z_index(Input& in) {
  if (in.keyword == "auto") return in.push(6, 0, ZIndex{});
  if (!in.single) return false;
  auto i = parse_integer(*in.single);
  return i && in.push(6, 0, ZIndex{false, *i});
}

bool parse_vertical_align(Input& in) {
  if (!in.single) return false;
  // An identifier is looked up only as a keyword, and an unknown one fails at once. The length
  // grammar sees just the values that are not identifiers.
  if (in.keyword) {
    uint8_t code = lookup_keyword(kVerticalAlign, *in.keyword);
    return code != 255 && in.push(50, 0, VerticalAlign{true, code, {}});
  }
  auto l = parse_length_percentage(*in.single);
  return l && in.push(50, 0, VerticalAlign{false, 0, *l});
}

// Stores 0 for clip and 1 for ellipsis; a string is accepted and stored as clip. Reading values[0]
// relies on parse_property_value having refused an empty value. With two values, the first
// decides.
bool parse_text_overflow(Input& in) {
  if (in.values.size() > 2) return false;
  const ComponentValue& v = *in.values[0];
  if (is_ident(v, "clip") || is_token(v, TokenKind::String)) return in.push(51, 0, uint8_t(0));
  if (is_ident(v, "ellipsis")) return in.push(51, 0, uint8_t(1));
  return false;
}

// Stores the first value that parses as a length or percentage, wherever it stands: "hanging 2em"
// gives 2em. Without such a value the declaration is invalid.
bool parse_text_indent(Input& in) {
  for (auto* v : in.values) {
    if (auto l = parse_length_percentage(*v)) return in.push(34, 0, *l);
  }
  return false;
}

// A quoted marker string is accepted but its text is not kept; it is stored as code 0. Keywords go
// through list_style_type.
bool parse_list_style_type_longhand(Input& in) {
  if (in.single && is_token(*in.single, TokenKind::String)) return in.push(39, 0, uint8_t(0));
  return code_longhand(in, 39, list_style_type);
}

// Adapts a grammar that reads one component value into a handler body: several values or a failed
// parse give false, and a result is pushed under `kind` with sub index 0.
template <class T>
bool single_grammar(Input& in, uint8_t kind, std::optional<T> (*grammar)(const ComponentValue&)) {
  if (!in.single) return false;
  auto v = grammar(*in.single);
  return v && in.push(kind, 0, *v);
}

bool parse_color_longhand(Input& in, uint8_t kind) {
  if (!in.single) return false;
  auto c = parse_color(*in.single);
  return c && in.push(kind, 0, *c);
}

bool parse_opacity_longhand(Input& in) {
  if (!in.single) return false;
  auto v = number_or_percentage(*in.single);
  if (!v) return false;
  // Out-of-range opacities are valid and clamped here, not dropped: 1.7 is stored as 1 and -0.2 as
  // 0.
  return in.push(5, 0, std::clamp(*v, 0.0f, 1.0f));
}

bool parse_cursor_longhand(Input& in) {
  auto word = parse_cursor(in.values);
  return word && in.push(41, 0, cursor_keyword(*word));
}

// `default_value` is the number for a counter listed without one: 0 for reset and set, 1 for
// increment, so "counter-increment: item" adds 1.
bool push_counters(Input& in, uint8_t kind, int32_t default_value) {
  auto list = parse_counter_list(in.values, default_value);
  return list && in.push(kind, 0, std::move(*list));
}

// --- the name table -----------------------------------------------------------------

using Handler = bool (*)(Input&);

// Maps exact property names to handlers. Names such as "margin-top" or "border-left-color" are
// missing on purpose, because parse_sided_family answers them first. The keys are string views, so
// each must point at text that lives as long as the program, such as a literal.
const std::unordered_map<std::string_view, Handler>& handlers() {
  // A function-local static is filled on first use, exactly once even with several threads, and
  // only read afterwards.
  static const std::unordered_map<std::string_view, Handler> kTable = [] {
    std::unordered_map<std::string_view, Handler> t;
    // Box model, borders and outline.
    t["margin"] = [](Input& in) { return push_four(in, 10, parse_margin_list(in.values)); };
    t["inset"] = [](Input& in) { return push_four(in, 22, parse_margin_list(in.values)); };
    t["padding"] = [](Input& in) { return push_four(in, 11, parse_non_negative_list(in.values)); };
    t["border-width"] = [](Input& in) { return push_four(in, 12, parse_border_widths(in.values)); };
    t["border-style"] = [](Input& in) { return push_four(in, 13, parse_border_styles(in.values)); };
    t["border-color"] = [](Input& in) { return push_four(in, 14, parse_border_colors(in.values)); };
    t["border-radius"] = parse_border_radius;
    t["border"] = [](Input& in) { return parse_border_shorthand(in, {0, 1, 2, 3}); };
    t["border-block"] = [](Input& in) { return parse_border_shorthand(in, {0, 2}); };
    // Plain right and left are enough here although the name is logical: both inline sides get the
    // same border, so swapping them for right-to-left text changes nothing. The -width, -style and
    // -color pairs can differ per side and do need the logical codes.
    t["border-inline"] = [](Input& in) { return parse_border_shorthand(in, {1, 3}); };
    for (auto name : {"top", "right", "bottom", "left"}) {
      // One handler serves all four names. A handler is a plain function pointer and cannot
      // capture the loop variable, so it finds the edge again from in.name, which is always one of
      // the four in its table.
      t[name] = [](Input& in) {
        static constexpr KeywordCode kEdges[] = {{"top", 0}, {"right", 1}, {"bottom", 2}, {"left", 3}};
        if (!in.single) return false;
        auto l = parse_length_or_auto(*in.single);
        return l && in.push(22, lookup_keyword(kEdges, in.name), *l);
      };
    }
    for (auto name : {"inset-block-start", "inset-inline-end", "inset-block-end",
                      "inset-inline-start"}) {
      t[name] = [](Input& in) {
        // Skips the six characters of "inset-": "inset-inline-end" leaves "inline-end", a name
        // parse_side_name knows.
        auto side = parse_side_name(in.name.substr(6));
        if (!in.single || !side) return false;
        auto l = parse_length_or_auto(*in.single);
        return l && in.push(22, *side, *l);
      };
    }
    for (auto name : {"margin-block", "margin-inline", "padding-block", "padding-inline",
                      "inset-block", "inset-inline"}) {
      t[name] = parse_logical_pair;
    }
    for (auto name : {"border-block-width", "border-block-style", "border-block-color",
                      "border-inline-width", "border-inline-style", "border-inline-color"}) {
      t[name] = parse_logical_border_longhand;
    }
    t["border-top-left-radius"] = [](Input& in) { return parse_corner(in, 0); };
    t["border-top-right-radius"] = [](Input& in) { return parse_corner(in, 1); };
    t["border-bottom-right-radius"] = [](Input& in) { return parse_corner(in, 2); };
    t["border-bottom-left-radius"] = [](Input& in) { return parse_corner(in, 3); };
    t["border-start-start-radius"] = [](Input& in) { return parse_corner(in, 0 | kLogicalSide); };
    t["border-start-end-radius"] = [](Input& in) { return parse_corner(in, 1 | kLogicalSide); };
    t["border-end-end-radius"] = [](Input& in) { return parse_corner(in, 2 | kLogicalSide); };
    t["border-end-start-radius"] = [](Input& in) { return parse_corner(in, 3 | kLogicalSide); };
    t["border-spacing"] = [](Input& in) {
      if (in.values.size() > 2) return false;
      // One length spaces both ways; two are horizontal, then vertical.
      auto l = border_spacing_lengths(in.values);
      return l && in.push(47, 0, Position{l->front(), l->back()});
    };
    t["outline"] = parse_outline;
    t["outline-width"] = [](Input& in) { return in.values.size() == 1 && single_grammar(in, 59, parse_line_width); };
    t["outline-style"] = [](Input& in) {
      return in.single && push_code(in, 60, parse_outline_style(*in.single));
    };
    t["outline-color"] = [](Input& in) { return single_grammar(in, 61, parse_outline_color); };
    t["outline-offset"] = [](Input& in) { return single_grammar(in, 62, parse_length_percentage); };
    t["overflow"] = parse_overflow_shorthand;

    // Keyword longhands.
    t["position"] = [](Input& in) { return keyword_longhand(in, 1, kPosition); };
    t["float"] = [](Input& in) { return keyword_longhand(in, 2, kFloat); };
    t["clear"] = [](Input& in) { return keyword_longhand(in, 3, kClear); };
    t["visibility"] = [](Input& in) { return keyword_longhand(in, 4, kVisibility); };
    t["box-sizing"] = [](Input& in) { return keyword_longhand(in, 7, kBoxSizing); };
    t["pointer-events"] = [](Input& in) { return keyword_longhand(in, 135, kPointerEvents); };
    t["accent-color"] = [](Input& in) {
      // auto is stored as a byte of 1 and a color under the same kind, so a reader of kind 137
      // must look at which type the value holds.
      if (in.keyword == "auto") return in.push(137, 0, uint8_t(1));
      return parse_color_longhand(in, 137);
    };
    // Chained assignments register aliases that yield the same kind, so both names override each
    // other in the cascade. Adding the second key may rehash the table, but unordered_map keeps
    // references to its elements valid, so the inner result can still be copied.
    t["overflow-x"] = t["overflow-inline"] = [](Input& in) {
      return code_longhand(in, 8, overflow_keyword);
    };
    t["overflow-y"] = t["overflow-block"] = [](Input& in) {
      return code_longhand(in, 9, overflow_keyword);
    };
    t["text-align"] = [](Input& in) { return code_longhand(in, 33, text_align_keyword); };
    t["text-transform"] = [](Input& in) { return keyword_longhand(in, 35, kTextTransform); };
    t["list-style-position"] = [](Input& in) { return keyword_longhand(in, 40, kListStylePosition); };
    t["word-break"] = [](Input& in) { return keyword_longhand(in, 42, kWordBreak); };
    t["hyphens"] = [](Input& in) { return keyword_longhand(in, 136, kHyphens); };
    t["text-align-last"] = [](Input& in) { return keyword_longhand(in, 158, kTextAlignLast); };
    t["overflow-wrap"] = t["word-wrap"] = [](Input& in) {
      return keyword_longhand(in, 43, kOverflowWrap);
    };
    t["border-collapse"] = [](Input& in) { return keyword_longhand(in, 45, kBorderCollapse); };
    t["table-layout"] = [](Input& in) { return keyword_longhand(in, 46, kTableLayout); };
    t["caption-side"] = [](Input& in) { return keyword_longhand(in, 138, kCaptionSide); };
    t["direction"] = [](Input& in) {
      static constexpr KeywordCode kKeywords[] = {{"ltr", 0}, {"rtl", 1}};
      return keyword_longhand(in, 141, kKeywords);
    };
    t["unicode-bidi"] = [](Input& in) {
      static constexpr KeywordCode kKeywords[] = {{"normal", kBidiNormal},
                                                  {"embed", kBidiEmbed},
                                                  {"isolate", kBidiIsolate},
                                                  {"bidi-override", kBidiOverride},
                                                  {"isolate-override", kBidiIsolateOverride},
                                                  {"plaintext", kBidiPlaintext},
                                                  {"-webkit-isolate", kBidiIsolate},
                                                  {"-webkit-isolate-override", kBidiIsolateOverride},
                                                  {"-webkit-plaintext", kBidiPlaintext}};
      return keyword_longhand(in, 151, kKeywords);
    };
    t["object-fit"] = [](Input& in) { return keyword_longhand(in, 64, kObjectFit); };
    t["appearance"] = t["-webkit-appearance"] = t["-moz-appearance"] = [](Input& in) {
      return keyword_longhand(in, 124, kAppearance);
    };
    t["break-before"] = t["page-break-before"] = [](Input& in) {
      return keyword_longhand(in, 65, kBreakBetween);
    };
    t["break-after"] = t["page-break-after"] = [](Input& in) {
      return keyword_longhand(in, 66, kBreakBetween);
    };
    t["break-inside"] = t["page-break-inside"] = [](Input& in) {
      return keyword_longhand(in, 67, kBreakInside);
    };
    t["font-optical-sizing"] = [](Input& in) { return keyword_longhand(in, 31, kOpticalSizing); };
    t["list-style-type"] = parse_list_style_type_longhand;
    t["vertical-align"] = parse_vertical_align;
    t["text-overflow"] = parse_text_overflow;

    // Single-value and list longhands.
    t["display"] = [](Input& in) {
      auto d = parse_display(in.values);
      return d && in.push(0, 0, *d);
    };
    t["opacity"] = parse_opacity_longhand;
    t["z-index"] = parse_z_index;
    t["order"] = [](Input& in) { return single_grammar(in, 81, parse_integer); };
    t["orphans"] = [](Input& in) { return parse_line_count(in, 139); };
    t["widows"] = [](Input& in) { return parse_line_count(in, 140); };
    t["tab-size"] = parse_tab_size;
    t["color"] = [](Input& in) { return parse_color_longhand(in, 24); };
    // The logical sizes are stored as the physical ones, inline-size as width and block-size as
    // height, which holds for horizontal writing. The min and max forms below follow the same
    // rule.
    t["width"] = t["inline-size"] = [](Input& in) { return parse_size_longhand(in, 16, false); };
    t["height"] = t["block-size"] = [](Input& in) { return parse_size_longhand(in, 17, false); };
    t["min-width"] = t["min-inline-size"] = [](Input& in) {
      return parse_size_longhand(in, 18, false);
    };
    t["min-height"] = t["min-block-size"] = [](Input& in) {
      return parse_size_longhand(in, 19, false);
    };
    t["max-width"] = t["max-inline-size"] = [](Input& in) {
      return parse_size_longhand(in, 20, true);
    };
    t["max-height"] = t["max-block-size"] = [](Input& in) {
      return parse_size_longhand(in, 21, true);
    };
    t["text-indent"] = parse_text_indent;
    t["cursor"] = parse_cursor_longhand;
    t["container-type"] = [](Input& in) {
      return push_code(in, 68, parse_container_type(in.values));
    };
    t["contain"] = [](Input& in) { return push_code(in, 125, parse_contain(in.values)); };
    t["will-change"] = [](Input& in) { return push_code(in, 132, parse_will_change(in.values)); };
    t["content-visibility"] = [](Input& in) {
      static constexpr KeywordCode kKeywords[] = {{"visible", 0}, {"auto", 1}, {"hidden", 2}};
      return keyword_longhand(in, 126, kKeywords);
    };
    // contain-intrinsic-size: one axis value for both, or width then height.
    t["contain-intrinsic-size"] = [](Input& in) {
      size_t at = 0;
      auto width = next_contain_intrinsic(in.values, at);
      if (!width) return false;
      // Without a second axis the width serves for both: "auto 300px" uses up both values and
      // applies to width and height, while "300px auto 200px" leaves `at` at 1 and reads the
      // height from there.
      auto height = at < in.values.size() ? next_contain_intrinsic(in.values, at) : width;
      if (!height || at != in.values.size()) return false;
      in.push(127, 0, *width);
      return in.push(127, 1, *height);
    };
    // The logical axes are the physical ones in horizontal writing.
    t["contain-intrinsic-width"] = t["contain-intrinsic-inline-size"] = [](Input& in) {
      return push_contain_intrinsic(in, 0);
    };
    t["contain-intrinsic-height"] = t["contain-intrinsic-block-size"] = [](Input& in) {
      return push_contain_intrinsic(in, 1);
    };
    t["container-name"] = [](Input& in) {
      auto names = parse_container_name(in.values);
      return names && in.push(69, 0, *names);
    };
    t["box-shadow"] = [](Input& in) {
      // Takes the raw values, whitespace included, unlike the other handlers in this function,
      // which read the filtered list.
      auto shadows = parse_box_shadow(in.raw);
      return shadows && in.push(58, 0, *shadows);
    };
    t["clip-path"] = t["-webkit-clip-path"] = [](Input& in) {
      auto clip = parse_clip_path(in.values);
      return clip && in.push(63, 0, *clip);
    };
    t["transform-origin"] = [](Input& in) {
      auto p = parse_transform_origin(in.values);
      return p && in.push(108, 0, *p);
    };
    t["perspective"] = [](Input& in) {
      if (!in.single) return false;
      // none is stored as a length of kind Auto, which keeps it apart from a perspective of zero.
      if (is_ident(*in.single, "none")) return in.push(128, 0, Length{Length::Auto, 0});
      auto l = parse_non_negative_length_percentage(*in.single);
      return l && l->kind != Length::Percent && in.push(128, 0, *l);
    };
    t["perspective-origin"] = [](Input& in) {
      auto p = parse_transform_origin(in.values);
      return p && in.push(129, 0, *p);
    };
    t["transform-style"] = [](Input& in) {
      static constexpr KeywordCode kKeywords[] = {{"flat", 0}, {"preserve-3d", 1}};
      return keyword_longhand(in, 130, kKeywords);
    };
    t["mix-blend-mode"] = [](Input& in) {
      static constexpr KeywordCode kKeywords[] = {
          {"normal", 0},      {"multiply", 1},    {"screen", 2},      {"overlay", 3},
          {"darken", 4},      {"lighten", 5},     {"color-dodge", 6}, {"color-burn", 7},
          {"hard-light", 8},  {"soft-light", 9},  {"difference", 10}, {"exclusion", 11},
          {"hue", 12},        {"saturation", 13}, {"color", 14},      {"luminosity", 15}};
      return keyword_longhand(in, 133, kKeywords);
    };
    t["isolation"] = [](Input& in) {
      static constexpr KeywordCode kKeywords[] = {{"auto", 0}, {"isolate", 1}};
      return keyword_longhand(in, 134, kKeywords);
    };
    t["backface-visibility"] = [](Input& in) {
      static constexpr KeywordCode kKeywords[] = {{"visible", 0}, {"hidden", 1}};
      return keyword_longhand(in, 131, kKeywords);
    };
    t["content"] = [](Input& in) {
      auto c = parse_content(in.values, in.resolver);
      return c && in.push(93, 0, std::move(*c));
    };
    t["counter-reset"] = [](Input& in) { return push_counters(in, 94, 0); };
    t["counter-increment"] = [](Input& in) { return push_counters(in, 95, 1); };
    t["counter-set"] = [](Input& in) { return push_counters(in, 96, 0); };
    // These helpers add the remaining names to the same table before it becomes visible to
    // callers.
    add_flex_and_grid_handlers(t);
    add_text_handlers(t);
    add_background_handlers(t);
    return t;
  }();
  return kTable;
}

}  // namespace

// The single point where declarations are appended for the handlers here. It always returns true,
// so a handler can end in "parsed && in.push(...)" and report both outcomes. Declarations come out
// in push order.
bool Input::push_value(uint8_t kind, uint8_t sub, DeclarationValue value) {
  Declaration d;
  d.kind = kind;
  d.sub = sub;
  d.value = std::move(value);
  out.push_back(std::move(d));
  return true;
}

std::string_view property_name(PropertyId id) {
  // Indexed by kind, so an entry's position is its meaning: a new property goes at the end, and
  // none may be removed or moved. Entries such as "margin", "inset", "grid-line" and "paint" only
  // hold their place, since kinds with a sub index are answered before this table is read. Empty
  // entries are kinds without a name.
  static constexpr std::string_view kNames[159] = {
    "display", "position", "float", "clear", "visibility", "opacity", "z-index", "box-sizing",
    "overflow-x", "overflow-y", "margin", "padding", "border-width", "border-style",
    "border-color", "border-radius", "width", "height", "min-width", "min-height", "max-width",
    "max-height", "inset", "aspect-ratio", "color", "font-family", "font-size", "font-weight",
    "font-style", "font-stretch", "font-variation-settings", "font-optical-sizing",
    "line-height", "text-align", "text-indent", "text-transform", "white-space",
    "letter-spacing", "word-spacing", "list-style-type", "list-style-position", "cursor",
    "word-break", "overflow-wrap", "text-wrap-style", "border-collapse", "table-layout",
    "border-spacing", "text-decoration-line", "text-decoration-color", "vertical-align",
    "text-overflow", "background-color", "background-image", "background-size",
    "background-repeat", "background-position-x", "background-position-y", "box-shadow",
    "outline-width", "outline-style", "outline-color", "outline-offset", "clip-path",
    "object-fit", "break-before", "break-after", "break-inside", "container-type",
    "container-name", "flex-direction", "flex-wrap", "justify-content", "align-items",
    "align-self", "align-content", "justify-items", "justify-self", "flex-grow", "flex-shrink",
    "flex-basis", "order", "row-gap", "column-gap", "grid-template-columns",
    "grid-template-rows", "grid-auto-rows", "grid-auto-columns", "grid-line", "grid-line", "",
    "", "grid-auto-flow", "content", "counter-reset", "counter-increment", "counter-set",
    "grid-template-areas", "", "mask-image", "mask-size", "mask-repeat", "mask-position-x",
    "mask-position-y", "transform", "translate", "scale", "rotate", "transform-origin",
    "background-clip", "filter", "paint", "transition-property", "transition-duration",
    "transition-delay", "transition-timing-function", "animation-name", "animation-duration",
    "animation-delay", "animation-timing-function", "animation-iteration-count",
    "animation-direction", "animation-fill-mode", "animation-play-state", "appearance",
    "contain", "content-visibility", "contain-intrinsic-width", "perspective", "perspective-origin",
    "transform-style", "backface-visibility", "will-change", "mix-blend-mode", "isolation", "pointer-events",
    "hyphens",
    "accent-color", "caption-side", "orphans", "widows", "direction", "font-variant-caps", "font-kerning",
    "font-variant-ligatures", "font-variant-numeric", "font-variant-east-asian", "font-variant-position",
    "font-variant-alternates", "font-variant-emoji", "font-feature-settings", "unicode-bidi",
    "border-image-source", "border-image-slice", "border-image-width", "border-image-outset",
    "border-image-repeat", "tab-size", "text-align-last",
  };
  // The row is kind minus 10 and the column the side or corner, so the rows must keep the order of
  // kinds 10 to 15.
  static constexpr std::string_view kSided[][4] = {
      {"margin-top", "margin-right", "margin-bottom", "margin-left"},
      {"padding-top", "padding-right", "padding-bottom", "padding-left"},
      {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width"},
      {"border-top-style", "border-right-style", "border-bottom-style", "border-left-style"},
      {"border-top-color", "border-right-color", "border-bottom-color", "border-left-color"},
      {"border-top-left-radius", "border-top-right-radius", "border-bottom-right-radius",
       "border-bottom-left-radius"},
  };
  static constexpr std::string_view kInsets[4] = {"top", "right", "bottom", "left"};
  static constexpr std::string_view kGridLines[4] = {"grid-column-start", "grid-column-end",
                                                     "grid-row-start", "grid-row-end"};
  // Only five rows, for kinds 10 to 14: corners have their own table and insets are answered
  // directly. The end side comes first, matching the order of the codes 5 and 7.
  static constexpr std::string_view kLogicalSided[][2] = {
      {"margin-inline-end", "margin-inline-start"},
      {"padding-inline-end", "padding-inline-start"},
      {"border-inline-end-width", "border-inline-start-width"},
      {"border-inline-end-style", "border-inline-start-style"},
      {"border-inline-end-color", "border-inline-start-color"},
  };
  static constexpr std::string_view kLogicalCorners[4] = {"border-start-start-radius", "border-start-end-radius",
                                                          "border-end-end-radius", "border-end-start-radius"};
  // An id packs the kind in its low byte and the sub index above it: 0x010A is kind 10, sub 1,
  // "margin-right", and 0x050A is kind 10, sub 5, "margin-inline-end".
  uint8_t kind = id & 0xff, sub = id >> 8;
  if (kind >= Declaration::kCssWide) return {};
  if (sub & kLogicalSide && sub < 8 && ((kind >= 10 && kind <= 15) || kind == 22)) {
    if (kind == 15) return kLogicalCorners[sub & 3];
    // For sides only the inline ones are ever logical, and both have odd codes. An even code with
    // the flag would be a block side, which is stored as plain top or bottom instead, so it has no
    // name.
    if (!(sub & 1)) return {};
    if (kind == 22) return sub == 5 ? "inset-inline-end" : "inset-inline-start";
    // Maps the codes to columns: 5 >> 1 & 1 is 0 for inline-end, and 7 >> 1 & 1 is 1 for
    // inline-start.
    return kLogicalSided[kind - 10][sub >> 1 & 1];
  }
  // From here on the tables have four columns, so this check is what keeps their indexing in
  // bounds.
  if (sub > 3) return {};
  if (kind >= 10 && kind <= 15) return kSided[kind - 10][sub];
  if (kind == 22) return kInsets[sub];
  if (kind == 88 || kind == 89) return kGridLines[sub];
  if (kind == 127) return sub == 0 ? "contain-intrinsic-width" : sub == 1 ? "contain-intrinsic-height" : "";
  if (kind == 111) {
    static constexpr std::string_view kStroke[4] = {"fill", "stroke", "stroke-width", "stroke-dasharray"};
    return kStroke[sub];
  }
  return kind < std::size(kNames) ? kNames[kind] : std::string_view{};
}

// Tells whether the sub index selects a separate property of that kind. The list must match the
// kinds that property_name answers by sub index.
bool kind_has_sub_index(uint8_t kind) {
  return (kind >= 10 && kind <= 15) || kind == 22 || kind == 88 || kind == 89 || kind == 111 || kind == 127;
}

// Appends the declarations for one property to `out` and returns whether the value was accepted.
// An empty or all-whitespace value, an unknown name and a value its handler refuses all give
// false. The name is compared as given, so it must already be in lower case.
bool parse_property_value(std::string_view name, std::span<const ComponentValue> values,
                          const UrlResolver& resolver, std::vector<Declaration>& out) {
  Input in{name, values, non_whitespace(values), nullptr, std::nullopt, resolver, out};
  if (in.values.empty()) return false;
  // Everything with these prefixes leaves here, with the unfiltered values, so a handler
  // registered in the table under such a name would never run.
  if ((name.size() >= 10 && name.starts_with("transition")) ||
      (name.size() >= 9 && name.starts_with("animation"))) {
    return parse_animation_property(name, values, out);
  }
  // `single` and `keyword` are set only for one-value input. Handlers rely on a null `single` to
  // refuse several values, and `keyword` stays empty when the one value is no identifier.
  if (in.values.size() == 1) {
    in.single = in.values[0];
    in.keyword = ident_lowercase(*in.single);
  }
  // Seven is the length of "margin-" and "border-", the shortest prefixes the family parser looks
  // for; shorter names such as "top" or "margin" go straight to the table.
  if (name.size() >= 7) {
    if (auto r = parse_sided_family(in)) return *r;
  }
  auto& table = handlers();
  auto it = table.find(name);
  if (it == table.end()) return false;
  return it->second(in);
}

}  // namespace css
