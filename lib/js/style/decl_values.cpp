#include "js/style/decl_values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ranges>
#include <span>
#include <unordered_map>

#include "css/color.h"
#include "css/component_value.h"
#include "css/declaration.h"
#include "css/property_table.h"
#include "css/serialize.h"
#include "js/style/script_properties.h"

namespace js::style {

namespace {

using namespace std::string_view_literals;

// How a shorthand's values spread over its longhands: over four sides (top,
// right, bottom, left), over a pair (the second repeating the first), as
// flex's grow, shrink and basis; as parts in any order, each the value of
// the first longhand it fits (the others take their omitted value); as a
// border's sides; as a font; as lists of transitions or animations; as grid
// lines between slashes; or as fixed values a shorthand is only read back
// from.
enum class Spread {
  Sides, Pair, Flex, Parts, Border, Radius, Font, Transition, Animation, GridLines, GridTemplate, Background, Fixed
};

constexpr size_t kMostLonghands = 19;
using Names = std::array<std::string_view, kMostLonghands>;

struct Group {
  std::string_view name;
  Spread spread;
  Names longhands;
  // What a longhand omitted from the shorthand reads (Parts, Border, Font,
  // Transition, Animation, Fixed).
  Names omitted{};
  size_t count() const {
    size_t n = 0;
    while (n < kMostLonghands && !longhands[n].empty()) ++n;
    return n;
  }
};

constexpr Names kBorderLonghands = {
    "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
    "border-top-style", "border-right-style", "border-bottom-style", "border-left-style",
    "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
    "border-image-source", "border-image-slice", "border-image-width", "border-image-outset",
    "border-image-repeat"};
constexpr Names kBorderOmitted = {"medium", "medium", "medium", "medium", "none", "none", "none", "none",
                                  "currentcolor", "currentcolor", "currentcolor", "currentcolor",
                                  "none", "100%", "1", "0", "stretch"};

constexpr Group side_group(std::string_view name, std::string_view side_width, std::string_view side_style,
                           std::string_view side_color) {
  return Group{name, Spread::Parts, {side_width, side_style, side_color}, {"medium", "none", "currentcolor"}};
}

// In the order serializing tries them: a longhand is written as the first
// shorthand that all of its longhands make.
constexpr std::array kGroups = {
    Group{"margin", Spread::Sides, {"margin-top", "margin-right", "margin-bottom", "margin-left"}},
    Group{"padding", Spread::Sides, {"padding-top", "padding-right", "padding-bottom", "padding-left"}},
    Group{"inset", Spread::Sides, {"top", "right", "bottom", "left"}},
    Group{"border", Spread::Border, kBorderLonghands, kBorderOmitted},
    Group{"border-width", Spread::Sides,
          {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width"}},
    Group{"border-style", Spread::Sides,
          {"border-top-style", "border-right-style", "border-bottom-style", "border-left-style"}},
    Group{"border-color", Spread::Sides,
          {"border-top-color", "border-right-color", "border-bottom-color", "border-left-color"}},
    Group{"border-radius", Spread::Radius,
          {"border-top-left-radius", "border-top-right-radius", "border-bottom-right-radius",
           "border-bottom-left-radius"}},
    Group{"border-image", Spread::Fixed,
          {"border-image-source", "border-image-slice", "border-image-width", "border-image-outset",
           "border-image-repeat"},
          {"none", "100%", "1", "0", "stretch"}},
    side_group("border-top", "border-top-width", "border-top-style", "border-top-color"),
    side_group("border-right", "border-right-width", "border-right-style", "border-right-color"),
    side_group("border-bottom", "border-bottom-width", "border-bottom-style", "border-bottom-color"),
    side_group("border-left", "border-left-width", "border-left-style", "border-left-color"),
    Group{"outline", Spread::Parts, {"outline-color", "outline-style", "outline-width"},
          {"initial", "initial", "initial"}},
    Group{"list-style", Spread::Parts, {"list-style-position", "list-style-image", "list-style-type"},
          {"initial", "initial", "initial"}},
    Group{"text-decoration", Spread::Parts,
          {"text-decoration-line", "text-decoration-thickness", "text-decoration-style", "text-decoration-color"},
          {"initial", "initial", "initial", "initial"}},
    Group{"columns", Spread::Parts, {"column-width", "column-count", "column-height", "column-wrap"},
          {"auto", "auto", "auto", "auto"}},
    Group{"flex-flow", Spread::Parts, {"flex-direction", "flex-wrap"}, {"row", "nowrap"}},
    Group{"overflow", Spread::Pair, {"overflow-x", "overflow-y"}},
    Group{"gap", Spread::Pair, {"row-gap", "column-gap"}},
    Group{"place-content", Spread::Pair, {"align-content", "justify-content"}},
    Group{"place-items", Spread::Pair, {"align-items", "justify-items"}},
    Group{"place-self", Spread::Pair, {"align-self", "justify-self"}},
    Group{"flex", Spread::Flex, {"flex-grow", "flex-shrink", "flex-basis"}},
    Group{"font", Spread::Font,
          {"font-style", "font-variant-caps", "font-variant-ligatures", "font-variant-numeric",
           "font-variant-east-asian", "font-variant-alternates", "font-size-adjust", "font-language-override",
           "font-kerning", "font-optical-sizing", "font-feature-settings", "font-variation-settings",
           "font-variant-position", "font-variant-emoji", "font-weight", "font-stretch", "font-size",
           "line-height", "font-family"},
          {"normal", "normal", "normal", "normal", "normal", "normal", "none", "normal", "auto", "auto", "normal",
           "normal", "normal", "normal", "normal", "normal", "medium", "normal", ""}},
    Group{"transition", Spread::Transition,
          {"transition-behavior", "transition-duration", "transition-timing-function", "transition-delay",
           "transition-property"},
          {"normal", "0s", "ease", "0s", "all"}},
    Group{"animation", Spread::Animation,
          {"animation-duration", "animation-timing-function", "animation-delay", "animation-iteration-count",
           "animation-direction", "animation-fill-mode", "animation-play-state", "animation-name",
           "animation-timeline", "animation-range-start", "animation-range-end"},
          // An omitted duration reads 0s (Chromium's auto is no value the
          // cascade reads back).
          {"0s", "ease", "0s", "1", "normal", "none", "running", "none", "auto", "normal", "normal"}},
    Group{"background", Spread::Background,
          {"background-image", "background-position-x", "background-position-y", "background-size",
           "background-repeat", "background-attachment", "background-origin", "background-clip",
           "background-color"},
          {"initial", "initial", "initial", "initial", "initial", "initial", "initial", "initial", "initial"}},
    Group{"grid-template", Spread::GridTemplate,
          {"grid-template-rows", "grid-template-columns", "grid-template-areas"}},
    Group{"grid-area", Spread::GridLines,
          {"grid-row-start", "grid-column-start", "grid-row-end", "grid-column-end"}},
    Group{"grid-row", Spread::GridLines, {"grid-row-start", "grid-row-end"}},
    Group{"grid-column", Spread::GridLines, {"grid-column-start", "grid-column-end"}},
};

const Group* group_named(std::string_view name) {
  for (const Group& g : kGroups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

static_assert(kGroups.size() <= 32, "a group mask has one bit per group");

// The groups holding a longhand, bit i standing for kGroups[i]: one lookup
// in place of a scan of every group's longhands, which serializing a list
// would otherwise make for each declaration on every write.
uint32_t groups_holding(std::string_view longhand) {
  static const std::unordered_map<std::string_view, uint32_t> kMasks = [] {
    std::unordered_map<std::string_view, uint32_t> masks;
    for (size_t i = 0; i < kGroups.size(); ++i) {
      for (size_t j = 0; j < kGroups[i].count(); ++j) masks[kGroups[i].longhands[j]] |= uint32_t{1} << i;
    }
    return masks;
  }();
  const auto at = kMasks.find(longhand);
  return at == kMasks.end() ? 0 : at->second;
}

const Group* group_holding(std::string_view longhand) {
  const uint32_t mask = groups_holding(longhand);
  return mask ? &kGroups[std::countr_zero(mask)] : nullptr;
}

// Properties whose value is one length: a unitless zero reads back "0px".
bool takes_one_length(std::string_view name) {
  static constexpr std::array kNames = {
      "width"sv, "height"sv, "min-width"sv, "min-height"sv, "max-width"sv, "max-height"sv, "top"sv, "right"sv,
      "bottom"sv, "left"sv, "margin-top"sv, "margin-right"sv, "margin-bottom"sv, "margin-left"sv, "padding-top"sv,
      "padding-right"sv, "padding-bottom"sv, "padding-left"sv, "border-top-width"sv, "border-right-width"sv,
      "border-bottom-width"sv, "border-left-width"sv, "flex-basis"sv, "row-gap"sv, "column-gap"sv,
      "outline-width"sv, "outline-offset"sv, "text-indent"sv, "border-top-left-radius"sv, "border-top-right-radius"sv,
      "border-bottom-right-radius"sv, "border-bottom-left-radius"sv};
  return std::ranges::find(kNames, name) != kNames.end();
}

// Functions whose zero arguments are lengths.
bool length_arguments(std::string_view function) {
  return function == "translate" || function == "translate3d" || function == "translatex" ||
         function == "translatey" || function == "translatez";
}

bool is_zero_number(const css::ComponentValue& v) {
  const css::Token* t = v.token();
  return t && t->kind == css::TokenKind::Number && t->value == 0;
}

void append_values(css::ValueSlice values, bool top, bool zero_lengths, std::string& out);

// The alpha of a colour of 8-bit channels as Chromium writes it: two
// decimals when they give the same byte again, else three.
std::string alpha_text(uint8_t alpha) {
  for (const double scale : {100.0, 1000.0}) {
    const double a = std::round(alpha / 255.0 * scale) / scale;
    if (scale == 1000.0 || static_cast<int>(std::lround(a * 255)) == alpha) return css::format_token_number(static_cast<float>(a));
  }
  return {};
}

// An sRGB colour written as a hash or by rgb(), rgba(), hsl(), hsla() or
// hwb(): read back as rgb(r, g, b), or rgba(r, g, b, a) with an alpha.
// Others (other spaces, relative colours) keep their own text.
bool append_srgb_color(const css::ComponentValue& v, std::string& out) {
  const css::Token* t = v.token();
  const css::Function* f = v.function();
  static constexpr std::array<std::string_view, 5> kFunctions = {"rgb", "rgba", "hsl", "hsla", "hwb"};
  if (t ? t->kind != css::TokenKind::Hash : !f || std::ranges::find(kFunctions, f->name) == kFunctions.end()) {
    return false;
  }
  if (std::ranges::any_of(f ? f->args : css::ComponentValues(), [](const css::ComponentValue& a) {
        return !a.token() || css::contains_var(a);
      })) {
    return false;
  }
  const std::optional<css::ColorValue> c = css::parse_color(v);
  if (!c || c->kind != css::ColorValue::Literal) return false;
  const std::string channels =
      std::to_string(c->color.r) + ", " + std::to_string(c->color.g) + ", " + std::to_string(c->color.b);
  out += c->color.a == 255 ? "rgb(" + channels + ")" : "rgba(" + channels + ", " + alpha_text(c->color.a) + ")";
  return true;
}

// A calc() sum simplified: the amount of each unit ("" for numbers), lengths
// of absolute units as px.
using CalcSum = std::vector<std::pair<std::string, double>>;

void add_term(CalcSum& sum, const std::string& unit, double amount) {
  for (auto& [u, a] : sum) {
    if (u == unit) {
      a += amount;
      return;
    }
  }
  sum.emplace_back(unit, amount);
}

bool pure_number(const CalcSum& s) { return s.size() == 1 && s[0].first.empty(); }

std::optional<CalcSum> calc_sum(std::span<const css::ComponentValue* const> items);

// One operand: a number, dimension or percentage, a parenthesised sum, a
// nested calc().
std::optional<CalcSum> calc_operand(const css::ComponentValue& v) {
  if (const css::Token* t = v.token()) {
    if (t->kind == css::TokenKind::Number) return CalcSum{{"", t->value}};
    if (t->kind == css::TokenKind::Percentage) return CalcSum{{"%", t->value}};
    if (t->kind != css::TokenKind::Dimension) return std::nullopt;
    std::string unit = t->text;
    for (char& c : unit) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    static constexpr std::array<std::pair<std::string_view, double>, 6> kToPx = {
        {{"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"q", 96 / 101.6}, {"pt", 96.0 / 72}, {"pc", 16}}};
    for (const auto& [name, px] : kToPx) {
      if (unit == name) return CalcSum{{"px", t->value * px}};
    }
    return CalcSum{{unit, t->value}};
  }
  const css::ValueSlice inner = v.function() && v.function()->name == "calc" ? css::ValueSlice(v.function()->args)
                                : v.is_block('(')                            ? css::ValueSlice(v.block()->contents)
                                                                             : css::ValueSlice();
  if (inner.empty()) return std::nullopt;
  const std::vector<const css::ComponentValue*> items = css::non_whitespace(inner);
  return calc_sum(items);
}

// Products and quotients by plain numbers.
std::optional<CalcSum> calc_product(std::span<const css::ComponentValue* const> items) {
  if (items.empty() || items.size() % 2 == 0) return std::nullopt;
  std::optional<CalcSum> out = calc_operand(*items[0]);
  for (size_t i = 1; out && i < items.size(); i += 2) {
    const bool times = items[i]->is_delim('*');
    if (!times && !items[i]->is_delim('/')) return std::nullopt;
    std::optional<CalcSum> b = calc_operand(*items[i + 1]);
    if (!b) return std::nullopt;
    if (times && pure_number(*out) && !pure_number(*b)) std::swap(*out, *b);
    if (!pure_number(*b) || (!times && b->front().second == 0)) return std::nullopt;
    for (auto& term : *out) term.second = times ? term.second * b->front().second : term.second / b->front().second;
  }
  return out;
}

// A sum of products; no numbers with dimensions.
std::optional<CalcSum> calc_sum(std::span<const css::ComponentValue* const> items) {
  CalcSum out;
  size_t from = 0;
  double sign = 1;
  for (size_t i = 0; i <= items.size(); ++i) {
    const bool op = i < items.size() && i > from && (items[i]->is_delim('+') || items[i]->is_delim('-'));
    if (i < items.size() && !op) continue;
    std::optional<CalcSum> product = calc_product(items.subspan(from, i - from));
    if (!product) return std::nullopt;
    for (const auto& [unit, amount] : *product) add_term(out, unit, sign * amount);
    if (i < items.size()) sign = items[i]->is_delim('-') ? -1 : 1;
    from = i + 1;
  }
  const bool numbers = std::ranges::any_of(out, [](const auto& t) { return t.first.empty(); });
  if (numbers && out.size() > 1) return std::nullopt;
  return out;
}

// A sum's terms, percentages first and then by unit, a negative one after
// the first as a subtraction.
void append_sum(CalcSum sum, std::string& out) {
  std::ranges::sort(sum, {}, &CalcSum::value_type::first);
  for (size_t i = 0; i < sum.size(); ++i) {
    const double amount = sum[i].second;
    if (i > 0) out += amount < 0 ? " - " : " + ";
    // Six significant digits, as Chromium writes a simplified sum.
    std::array<char, 32> six{};
    std::snprintf(six.data(), six.size(), "%.6g", i > 0 && amount < 0 ? -amount : amount);
    out += css::format_token_number(std::strtof(six.data(), nullptr));
    out += sum[i].first;
  }
}

// calc(), min(), max() and clamp() as Chromium writes them: each sum
// simplified, a single value in calc(), the arguments of min() and max()
// of one unit resolved. False (nothing written) when a sum cannot be
// simplified here.
bool append_math(const css::Function& f, std::string& out) {
  if (f.name == "calc") {
    const std::vector<const css::ComponentValue*> items = css::non_whitespace(f.args);
    const std::optional<CalcSum> sum = calc_sum(items);
    if (!sum || sum->empty()) return false;
    out += "calc(";
    append_sum(*sum, out);
    out += ')';
    return true;
  }
  if (f.name != "min" && f.name != "max" && f.name != "clamp") return false;
  std::vector<CalcSum> args;
  for (const css::ValueSlice arg : css::split_commas(f.args)) {
    const std::vector<const css::ComponentValue*> items = css::non_whitespace(arg);
    std::optional<CalcSum> sum = calc_sum(items);
    if (!sum || sum->empty()) return false;
    args.push_back(std::move(*sum));
  }
  if (f.name == "clamp" && args.size() != 3) return false;
  const bool one_unit = std::ranges::all_of(args, [&](const CalcSum& a) {
    return a.size() == 1 && a[0].first == args[0][0].first;
  });
  if (one_unit && f.name != "clamp") {
    double v = args[0][0].second;
    for (const CalcSum& a : args) v = f.name == "min" ? std::min(v, a[0].second) : std::max(v, a[0].second);
    out += "calc(";
    append_sum({{args[0][0].first, v}}, out);
    out += ')';
    return true;
  }
  out += f.name;
  out += '(';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    append_sum(args[i], out);
  }
  out += ')';
  return true;
}

// One component value's canonical text: numbers in their shortest form,
// units lowered, functions' arguments spaced after commas.
void append_value(const css::ComponentValue& v, bool zero_lengths, std::string& out) {
  if (append_srgb_color(v, out)) return;
  if (const css::Token* t = v.token()) {
    switch (t->kind) {
      case css::TokenKind::Number:
        out += css::format_token_number(t->value);
        if (zero_lengths && t->value == 0) out += "px";
        return;
      case css::TokenKind::Percentage:
        out += css::format_token_number(t->value);
        out += '%';
        return;
      case css::TokenKind::Dimension:
        out += css::format_token_number(t->value);
        css::serialize_identifier(t->text, out);
        return;
      case css::TokenKind::Url:
        out += "url(";
        css::serialize_string(t->text, out);
        out += ')';
        return;
      default:
        css::serialize_component_values(std::span(&v, 1), out);
        return;
    }
  }
  if (const css::Function* f = v.function()) {
    if (append_math(*f, out)) return;
    css::serialize_identifier(f->name, out);
    out += '(';
    append_values(f->args, false, length_arguments(f->name), out);
    out += ')';
    return;
  }
  const css::Block* b = v.block();
  out += static_cast<char>(b->bracket);
  append_values(b->contents, false, false, out);
  out += b->bracket == '(' ? ')' : b->bracket == '[' ? ']' : '}';
}

// A slice's text: white space runs as one space, none before a comma and
// one after it; a slash between values spaced at the top level.
void append_values(css::ValueSlice values, bool top, bool zero_lengths, std::string& out) {
  const size_t start = out.size();
  bool space = false;
  for (const css::ComponentValue& v : css::trim_whitespace(values)) {
    if (v.is_whitespace()) {
      space = true;
      continue;
    }
    const bool comma = v.is_token(css::TokenKind::Comma);
    const bool slash = top && v.is_delim('/');
    if ((space || slash) && !comma && out.size() > start) out += ' ';
    append_value(v, zero_lengths && is_zero_number(v), out);
    space = comma || slash;
  }
}

// Properties whose value is one colour: a colour keyword reads back lowered.
bool takes_one_color(std::string_view name) {
  return name == "color" || name == "background-color" || name == "outline-color" || name == "caret-color" ||
         name == "text-decoration-color" || name == "column-rule-color" ||
         (name.starts_with("border-") && name.ends_with("-color") && name != "border-color");
}

std::string canonical(css::ValueSlice values, std::string_view name) {
  std::string out;
  if (values = css::trim_whitespace(values); values.size() == 1 && values[0].is_token(css::TokenKind::Ident) &&
                                             takes_one_color(name)) {
    const std::string& word = values[0].token()->text;
    if (css::named_color(word) || css::eq_ignore_ascii_case(word, "currentcolor")) {
      for (char c : word) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      return out;
    }
  }
  append_values(values, true, takes_one_length(name), out);
  return out;
}

bool parses_as(std::string_view longhand, css::ValueSlice value) {
  std::vector<css::Declaration> parsed;
  return css::parse_longhands(longhand, value, [](std::string_view url) { return std::string(url); }, parsed);
}

bool keyword_in(const css::ComponentValue& v, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return v.is_ident(w); });
}

std::string lowered(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// One part's text as the value of `longhand`; keywords lowered.
std::string part_text(const css::ComponentValue& v, std::string_view longhand) {
  std::string text = canonical(std::span(&v, 1), longhand);
  return v.is_token(css::TokenKind::Ident) ? lowered(std::move(text)) : text;
}

// Whether one part of a shorthand can be the value of `longhand`: by the
// cascade's parser where it reads the longhand, by its grammar here where
// it does not.
bool fits(std::string_view longhand, const css::ComponentValue& v) {
  const css::Token* t = v.token();
  const css::Function* f = v.function();
  if (longhand == "list-style-image") {
    return v.is_ident("none") || v.is_token(css::TokenKind::Url) || v.is_function("url") ||
           (f && f->name.ends_with("gradient"));
  }
  if (longhand == "text-decoration-line") return keyword_in(v, {"none", "underline", "overline", "line-through", "blink"});
  if (longhand == "text-decoration-style") return keyword_in(v, {"solid", "double", "dotted", "dashed", "wavy"});
  if (longhand == "text-decoration-thickness") {
    return keyword_in(v, {"auto", "from-font"}) || v.is_token(css::TokenKind::Dimension) ||
           v.is_token(css::TokenKind::Percentage) || is_zero_number(v) || v.is_function("calc");
  }
  if (longhand == "column-width") return v.is_ident("auto") || v.is_token(css::TokenKind::Dimension);
  if (longhand == "column-count") {
    return v.is_ident("auto") || (t && t->kind == css::TokenKind::Number && t->value >= 1 &&
                                  t->value == static_cast<float>(static_cast<int64_t>(t->value)));
  }
  if (longhand == "column-height" || longhand == "column-wrap") return false;
  return parses_as(longhand, std::span(&v, 1));
}

// Parts in any order: each the value of the first longhand it fits that
// has none yet (text-decoration-line takes several lines). "none" fits
// several: it is placed after the other parts, in the last longhand it
// still fits.
std::optional<std::vector<std::string>> spread_parts(const Group& g, const std::vector<const css::ComponentValue*>& parts) {
  const size_t n = g.count();
  std::vector<std::string> out(n);
  std::vector<bool> set(n, false);
  for (const bool nones : {false, true}) {
    for (const css::ComponentValue* p : parts) {
      if (p->is_ident("none") != nones) continue;
      bool placed = false;
      for (size_t k = 0; k < n && !placed; ++k) {
        const size_t i = nones ? n - 1 - k : k;
        const bool more = set[i] && !nones && g.longhands[i] == "text-decoration-line" && out[i] != "none";
        if ((set[i] && !more) || !fits(g.longhands[i], *p)) continue;
        const std::string text = part_text(*p, g.longhands[i]);
        out[i] = more ? out[i] + " " + text : text;
        set[i] = placed = true;
      }
      if (!placed) return std::nullopt;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!set[i]) out[i] = g.omitted[i];
  }
  return out;
}

// A border: one side's parts, for all four sides, the border image as it
// starts.
std::optional<std::vector<std::string>> spread_border(const std::vector<const css::ComponentValue*>& parts) {
  const std::optional<std::vector<std::string>> side = spread_parts(*group_named("border-top"), parts);
  if (!side) return std::nullopt;
  std::vector<std::string> out(kBorderOmitted.begin(), kBorderOmitted.begin() + 17);
  for (size_t i = 0; i < 12; ++i) out[i] = (*side)[i / 4];
  return out;
}

// A font: style, variant, weight and stretch in any order (each at most
// once, "normal" for any), the size, a line height after a slash, the
// family list.
std::optional<std::vector<std::string>> spread_font(const Group& g, css::ValueSlice value) {
  const std::vector<const css::ComponentValue*> parts = css::non_whitespace(value);
  std::vector<std::string> out(g.omitted.begin(), g.omitted.begin() + static_cast<std::ptrdiff_t>(g.count()));
  std::array<bool, 4> set{};
  size_t i = 0;
  const auto take = [&](size_t slot, size_t at, const css::ComponentValue& p) {
    if (set[slot]) return false;
    set[slot] = true;
    out[at] = part_text(p, g.longhands[at]);
    return true;
  };
  for (; i < parts.size() && i < 4; ++i) {
    const css::ComponentValue& p = *parts[i];
    if (p.is_ident("normal")) continue;
    bool ok = false;
    if (keyword_in(p, {"italic", "oblique"})) {
      ok = take(0, 0, p);
      // An oblique style's angle stands with it.
      static constexpr std::array<std::string_view, 4> kAngles = {"deg", "rad", "grad", "turn"};
      const css::Token* angle = i + 1 < parts.size() ? parts[i + 1]->token() : nullptr;
      if (ok && p.is_ident("oblique") && angle && angle->kind == css::TokenKind::Dimension &&
          std::ranges::find(kAngles, lowered(angle->text)) != kAngles.end()) {
        out[0] += " " + part_text(*parts[++i], "font-style");
      }
    } else if (p.is_ident("small-caps")) {
      ok = take(1, 1, p);
    } else if (keyword_in(p, {"bold", "bolder", "lighter"}) || p.is_token(css::TokenKind::Number)) {
      ok = take(2, 14, p);
    } else if (keyword_in(p, {"ultra-condensed", "extra-condensed", "condensed", "semi-condensed", "semi-expanded",
                              "expanded", "extra-expanded", "ultra-expanded"})) {
      ok = take(3, 15, p);
    } else {
      break;
    }
    if (!ok) return std::nullopt;
  }
  if (i >= parts.size()) return std::nullopt;
  out[16] = part_text(*parts[i++], "font-size");
  if (i < parts.size() && parts[i]->is_delim('/')) {
    if (i + 1 >= parts.size()) return std::nullopt;
    out[17] = part_text(*parts[i + 1], "line-height");
    i += 2;
  }
  if (i >= parts.size()) return std::nullopt;
  out[18] = canonical(css::ValueSlice(parts[i], value.data() + value.size()), "font-family");
  return out;
}

bool is_time(const css::ComponentValue& v) {
  const css::Token* t = v.token();
  if (!t || t->kind != css::TokenKind::Dimension) return false;
  const std::string unit = lowered(t->text);
  return unit == "s" || unit == "ms";
}

bool is_easing(const css::ComponentValue& v) {
  return keyword_in(v, {"ease", "linear", "ease-in", "ease-out", "ease-in-out", "step-start", "step-end"}) ||
         v.is_function("cubic-bezier") || v.is_function("steps") || v.is_function("linear");
}

// The comma-separated items of a value's text (commas inside functions
// left alone).
std::vector<std::string_view> text_items(std::string_view text) {
  std::vector<std::string_view> items;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')') --depth;
    if (text[i] == ',' && depth == 0) {
      items.push_back(text.substr(from, i - from));
      from = i + 2 <= text.size() && text[i + 1] == ' ' ? i + 2 : i + 1;
    }
  }
  items.push_back(text.substr(from));
  return items;
}

// Lists of transitions or animations: each item's parts in any order, the
// first time the duration and the second the delay; each longhand the list
// of its items' values.
std::optional<std::vector<std::string>> spread_layers(const Group& g, css::ValueSlice value) {
  const bool animation = g.spread == Spread::Animation;
  const size_t per_item = animation ? 8 : g.count();
  const size_t duration = animation ? 0 : 1, delay = animation ? 2 : 3, easing = animation ? 1 : 2;
  std::vector<std::string> out(g.count());
  const std::vector<css::ValueSlice> items = css::split_commas(value);
  for (size_t n = 0; n < items.size(); ++n) {
    std::vector<std::string> item(g.omitted.begin(), g.omitted.begin() + static_cast<std::ptrdiff_t>(per_item));
    std::vector<bool> set(per_item, false);
    const auto take = [&](size_t slot, const css::ComponentValue& p) {
      if (set[slot]) return false;
      set[slot] = true;
      item[slot] = part_text(p, g.longhands[slot]);
      return true;
    };
    for (const css::ComponentValue* p : css::non_whitespace(items[n])) {
      bool ok;
      if (is_time(*p)) {
        ok = take(set[duration] ? delay : duration, *p);
      } else if (is_easing(*p)) {
        ok = take(easing, *p);
      } else if (!animation) {
        ok = keyword_in(*p, {"normal", "allow-discrete"}) ? take(0, *p)
                                                           : p->is_token(css::TokenKind::Ident) && take(4, *p);
      } else if (p->is_ident("infinite") || p->is_token(css::TokenKind::Number)) {
        ok = take(3, *p);
      } else if (keyword_in(*p, {"normal", "reverse", "alternate", "alternate-reverse"}) && !set[4]) {
        ok = take(4, *p);
      } else if (keyword_in(*p, {"forwards", "backwards", "both"}) || (p->is_ident("none") && set[7])) {
        ok = take(5, *p);
      } else if (keyword_in(*p, {"running", "paused"}) && !set[6]) {
        ok = take(6, *p);
      } else {
        ok = (p->is_token(css::TokenKind::Ident) || p->is_token(css::TokenKind::String)) && take(7, *p);
      }
      if (!ok) return std::nullopt;
    }
    for (size_t i = 0; i < per_item; ++i) out[i] += (n > 0 ? ", " : "") + item[i];
  }
  for (size_t i = per_item; i < g.count(); ++i) out[i] = g.omitted[i];
  return out;
}

// The four values of one to four over the sides (or corners): the second
// repeats the first, the third the first, the fourth the second.
std::optional<std::array<std::string, 4>> over_four(const std::vector<std::string>& texts) {
  if (texts.empty() || texts.size() > 4) return std::nullopt;
  static constexpr std::array<std::array<size_t, 4>, 4> kFrom = {{{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
  std::array<std::string, 4> out;
  for (size_t i = 0; i < 4; ++i) out[i] = texts[kFrom[texts.size() - 1][i]];
  return out;
}

// Corner radii: horizontal ones, a slash, vertical ones (the horizontal
// again without); a corner reads "h v", or h alone when they are alike.
std::optional<std::vector<std::string>> spread_radius(css::ValueSlice value) {
  std::array<std::vector<std::string>, 2> radii;
  size_t axis = 0;
  for (const css::ComponentValue* p : css::non_whitespace(value)) {
    if (p->is_delim('/')) {
      if (axis++ == 1) return std::nullopt;
      continue;
    }
    radii[axis].push_back(part_text(*p, "border-top-left-radius"));
  }
  const std::optional<std::array<std::string, 4>> h = over_four(radii[0]);
  const std::optional<std::array<std::string, 4>> v = axis == 0 ? h : over_four(radii[1]);
  if (!h || !v) return std::nullopt;
  std::vector<std::string> out;
  for (size_t i = 0; i < 4; ++i) out.push_back((*h)[i] == (*v)[i] ? (*h)[i] : (*h)[i] + " " + (*v)[i]);
  return out;
}

// A grid template: none; rows and columns about a slash; or rows of area
// strings, each with its size after it (auto without one), and the
// columns after a slash.
std::optional<std::vector<std::string>> spread_grid_template(css::ValueSlice value) {
  const std::vector<const css::ComponentValue*> parts = css::non_whitespace(value);
  if (parts.size() == 1 && parts[0]->is_ident("none")) return std::vector<std::string>{"none", "none", "none"};
  size_t slash = parts.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i]->is_delim('/')) {
      if (slash != parts.size()) return std::nullopt;
      slash = i;
    }
  }
  const auto text_between = [&](size_t from, size_t to) {
    return canonical(css::ValueSlice(parts[from], parts[to - 1] + 1), "grid-template-rows");
  };
  const bool areas = std::ranges::any_of(parts, [](const css::ComponentValue* p) {
    return p->is_token(css::TokenKind::String);
  });
  if (!areas) {
    if (slash == 0 || slash + 1 >= parts.size()) return std::nullopt;
    return std::vector<std::string>{text_between(0, slash), text_between(slash + 1, parts.size()), "none"};
  }
  std::string rows, strings;
  for (size_t i = 0; i < slash; ++i) {
    if (!parts[i]->is_token(css::TokenKind::String)) return std::nullopt;
    if (!strings.empty()) strings += ' ';
    strings += canonical(std::span(parts[i], 1), "grid-template-areas");
    std::string size = "auto";
    if (i + 1 < slash && !parts[i + 1]->is_token(css::TokenKind::String)) {
      size = text_between(i + 1, i + 2);
      ++i;
    }
    rows += (rows.empty() ? "" : " ") + size;
  }
  if (slash + 1 == parts.size()) return std::nullopt;
  return std::vector<std::string>{rows, slash < parts.size() ? text_between(slash + 1, parts.size()) : "none", strings};
}

bool is_image(const css::ComponentValue& v) {
  const css::Function* f = v.function();
  return v.is_ident("none") || v.is_token(css::TokenKind::Url) ||
         (f && (f->name == "url" || f->name.ends_with("gradient") || f->name.ends_with("image-set") ||
                f->name == "image" || f->name == "cross-fade"));
}

bool is_length_percentage(const css::ComponentValue& v) {
  return v.is_token(css::TokenKind::Dimension) || v.is_token(css::TokenKind::Percentage) || is_zero_number(v) ||
         v.is_function("calc") || v.is_function("min") || v.is_function("max") || v.is_function("clamp");
}

// Background layers: each an image, a position of one or two values with
// a size after a slash, a repeat, an attachment, an origin and a clip box
// (one box for both); the colour in the last layer. Each longhand the list
// of its layers' values.
std::optional<std::vector<std::string>> spread_background(const Group& g, css::ValueSlice value) {
  std::vector<std::string> out(g.count());
  const std::vector<css::ValueSlice> layers = css::split_commas(value);
  for (size_t n = 0; n < layers.size(); ++n) {
    std::array<std::string, 9> v;
    for (size_t i = 0; i < 9; ++i) v[i] = std::string(g.omitted[i]);
    std::array<bool, 9> set{};
    const std::vector<const css::ComponentValue*> parts = css::non_whitespace(layers[n]);
    for (size_t i = 0; i < parts.size(); ++i) {
      const css::ComponentValue& p = *parts[i];
      const auto text = [&](size_t at, std::string_view longhand) { return part_text(*parts[at], longhand); };
      if (is_image(p) && !set[0]) {
        v[0] = text(i, "background-image");
        set[0] = true;
      } else if ((keyword_in(p, {"left", "right", "top", "bottom", "center"}) || is_length_percentage(p)) && !set[1]) {
        std::vector<std::string> pos = {text(i, "background-position-x")};
        bool vertical_first = keyword_in(p, {"top", "bottom"});
        if (i + 1 < parts.size() && (keyword_in(*parts[i + 1], {"left", "right", "top", "bottom", "center"}) ||
                                     is_length_percentage(*parts[i + 1]))) {
          pos.push_back(text(++i, "background-position-y"));
          vertical_first = vertical_first || keyword_in(*parts[i], {"left", "right"});
        } else {
          pos.push_back("center");
          if (vertical_first) std::swap(pos[0], pos[1]);
          vertical_first = false;
        }
        if (vertical_first) std::swap(pos[0], pos[1]);
        v[1] = pos[0];
        v[2] = pos[1];
        set[1] = set[2] = true;
        if (i + 1 < parts.size() && parts[i + 1]->is_delim('/')) {
          i += 2;
          if (i >= parts.size()) return std::nullopt;
          v[3] = text(i, "background-size");
          if (keyword_in(*parts[i], {"cover", "contain"})) {
            // One keyword alone.
          } else if (i + 1 < parts.size() && (parts[i + 1]->is_ident("auto") || is_length_percentage(*parts[i + 1]))) {
            v[3] += " " + text(++i, "background-size");
          } else {
            v[3] += " auto";
          }
          set[3] = true;
        }
      } else if (keyword_in(p, {"repeat-x", "repeat-y", "repeat", "space", "round", "no-repeat"}) && !set[4]) {
        v[4] = text(i, "background-repeat");
        if (!keyword_in(p, {"repeat-x", "repeat-y"}) && i + 1 < parts.size() &&
            keyword_in(*parts[i + 1], {"repeat", "space", "round", "no-repeat"})) {
          v[4] += " " + text(++i, "background-repeat");
        }
        set[4] = true;
      } else if (keyword_in(p, {"scroll", "fixed", "local"}) && !set[5]) {
        v[5] = text(i, "background-attachment");
        set[5] = true;
      } else if (keyword_in(p, {"border-box", "padding-box", "content-box"}) && !set[7]) {
        if (!set[6]) {
          v[6] = v[7] = text(i, "background-origin");
          set[6] = true;
        } else {
          v[7] = text(i, "background-clip");
          set[7] = true;
        }
      } else if (n + 1 == layers.size() && !set[8] && parses_as("background-color", std::span(&p, 1))) {
        v[8] = text(i, "background-color");
        set[8] = true;
      } else {
        return std::nullopt;
      }
    }
    for (size_t i = 0; i < 8; ++i) out[i] += (n > 0 ? ", " : "") + v[i];
    out[8] = v[8];
  }
  return out;
}

// Whether a grid line's text is one custom identifier (which a line left
// out repeats).
bool names_line(std::string_view text) {
  if (text.empty() || text.find(' ') != std::string_view::npos || text == "auto" || text == "span") return false;
  const char c = text[0] == '-' && text.size() > 1 ? text[1] : text[0];
  return !(c >= '0' && c <= '9') && c != '+' && c != '.';
}

// What a grid line left out of a shorthand reads: the line it repeats
// when that names one, else auto.
std::string line_left_out(const std::string& from) { return names_line(from) ? from : "auto"; }

// Grid lines between slashes: start lines, then end lines, each left out
// repeating the one it pairs with.
std::optional<std::vector<std::string>> spread_grid_lines(const Group& g, css::ValueSlice value) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && !value[i].is_delim('/')) continue;
    const css::ValueSlice piece = css::trim_whitespace(value.subspan(from, i - from));
    if (piece.empty() || out.size() == g.count()) return std::nullopt;
    std::string text = canonical(piece, g.longhands[out.size()]);
    out.push_back(piece.size() == 1 && piece[0].is_token(css::TokenKind::Ident) ? lowered(text) == "auto" ? "auto" : text : text);
    from = i + 1;
  }
  // grid-area: column start from the row start, the ends from the starts.
  const size_t n = g.count();
  while (out.size() < n) {
    const size_t i = out.size();
    out.push_back(line_left_out(out[n == 4 ? (i == 3 ? 1 : 0) : 0]));
  }
  return out;
}

// The values of a shorthand's longhands, or none when its value does not
// spread over them here (it is then kept whole).
std::optional<std::vector<std::string>> spread(const Group& g, css::ValueSlice value) {
  const std::vector<const css::ComponentValue*> parts = css::non_whitespace(value);
  switch (g.spread) {
    case Spread::Parts:
      return spread_parts(g, parts);
    case Spread::Border:
      return spread_border(parts);
    case Spread::Font:
      return spread_font(g, value);
    case Spread::Transition:
    case Spread::Animation:
      return spread_layers(g, value);
    case Spread::GridLines:
      return spread_grid_lines(g, value);
    case Spread::Background:
      return spread_background(g, value);
    case Spread::GridTemplate:
      return spread_grid_template(value);
    case Spread::Radius:
      return spread_radius(value);
    case Spread::Fixed:
      return std::nullopt;
    default:
      break;
  }
  std::vector<std::string> texts;
  std::vector<std::string> out(g.count());
  for (const css::ComponentValue* p : parts) texts.push_back(canonical(std::span(p, 1), g.longhands[0]));
  if (g.spread == Spread::Flex) {
    std::string basis;
    std::vector<std::string> numbers;
    if (parts.size() == 1 && parts[0]->is_ident("none")) return std::vector<std::string>{"0", "0", "auto"};
    if (parts.size() == 1 && parts[0]->is_ident("auto")) return std::vector<std::string>{"1", "1", "auto"};
    bool after_number = false;
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool number = parts[i]->is_token(css::TokenKind::Number);
      // Grow and shrink stand together, before or after the basis.
      if (number && numbers.size() < 2 && (numbers.empty() || after_number)) {
        numbers.push_back(texts[i]);
        after_number = true;
        continue;
      }
      after_number = false;
      if (!basis.empty()) return std::nullopt;
      basis = canonical(std::span(parts[i], 1), "flex-basis");
    }
    if (numbers.empty()) numbers.push_back("1");
    if (numbers.size() == 1) numbers.push_back("1");
    out = {numbers[0], numbers[1], basis.empty() ? "0%" : basis};
  } else {
    if (parts.empty() || parts.size() > g.count()) return std::nullopt;
    for (size_t i = 0; i < g.count(); ++i) {
      // Sides: the right repeats the top, the bottom the top, the left the right.
      size_t from = i;
      if (g.spread == Spread::Sides) {
        static constexpr std::array<std::array<size_t, 4>, 4> kFrom = {
            {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
        from = kFrom[parts.size() - 1][i];
      } else if (from >= parts.size()) {
        from = 0;
      }
      out[i] = texts[from];
    }
  }
  for (size_t i = 0; i < g.count(); ++i) {
    const css::ComponentValues piece = css::parse_component_values(out[i]);
    if (!parses_as(g.longhands[i], piece)) return std::nullopt;
    // The zero of a length longhand reads back with its unit.
    if (takes_one_length(g.longhands[i])) out[i] = canonical(piece, g.longhands[i]);
  }
  return out;
}

bool css_wide(std::string_view v) {
  return v == "inherit" || v == "initial" || v == "unset" || v == "revert" || v == "revert-layer";
}

}  // namespace

std::vector<std::string_view> expanded_longhands(std::string_view name) {
  const Group* g = group_named(name);
  if (!g) return {};
  return {g->longhands.begin(), g->longhands.begin() + static_cast<std::ptrdiff_t>(g->count())};
}

bool joins_shorthand(std::string_view longhand) { return group_holding(longhand) != nullptr; }

std::optional<std::vector<InlineDecl>> read_declaration(std::string_view name, std::string_view value,
                                                        bool important) {
  std::vector<InlineDecl> out;
  if (name.starts_with("--")) {
    out.push_back({std::string(name), std::string(value), important});
    return out;
  }
  const auto longhands = css::shorthand_longhands(name);
  const css::ComponentValues values = css::parse_component_values(value);
  const css::ValueSlice slice = css::trim_whitespace(values);
  if (slice.empty()) return std::nullopt;
  const Group* g = group_named(name);
  if (g && g->spread == Spread::Fixed) g = nullptr;
  const bool variables =
      std::ranges::any_of(slice, [](const css::ComponentValue& c) { return css::contains_var(c); });
  const uint8_t wide = css::single_ident(slice);
  // A property scripts know but the cascade does not read (direction,
  // unicode-bidi...) has no parser to judge it by: its declaration
  // is kept as written. Other names are no properties at all.
  if (!longhands && !g) {
    if (!unread_property(name)) return std::nullopt;
    out.push_back({std::string(name), std::string(value), important});
    return out;
  }
  // A shorthand the cascade does not read (columns) is judged by its
  // grammar here.
  if (!variables && wide == css::kNotCssWide && (longhands ? !parses_as(name, slice) : !spread(*g, slice))) {
    return std::nullopt;
  }
  static constexpr std::array<std::string_view, 5> kWide = {"inherit", "initial", "unset", "revert", "revert-layer"};
  if (wide != css::kNotCssWide && !g) {
    out.push_back({std::string(name), std::string(kWide[wide]), important});
    return out;
  }
  if (g && !variables) {
    std::optional<std::vector<std::string>> texts;
    if (wide != css::kNotCssWide) {
      texts.emplace(g->count(), std::string(kWide[wide]));
    } else {
      texts = spread(*g, slice);
    }
    if (texts) {
      for (size_t i = 0; i < g->count(); ++i) out.push_back({std::string(g->longhands[i]), (*texts)[i], important});
      return out;
    }
  }
  // A value with var() stays as written until it is substituted.
  out.push_back({std::string(name), variables ? std::string(value) : canonical(slice, name), important});
  return out;
}

namespace {

// The parts of a shorthand, longhands at their omitted value left out (the
// first kept when all are).
std::string parts_text(const Group& g, const std::vector<const std::string*>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (*values[i] == g.omitted[i]) continue;
    if (!out.empty()) out += ' ';
    out += *values[i];
  }
  return out.empty() ? *values[0] : out;
}

// One transition of the lists: the property unless all, the duration
// unless 0s with no delay, the timing function unless ease, the delay
// unless 0s, the behavior unless normal; "all" when nothing is left.
std::string transition_text(const std::array<std::string_view, 5>& v) {
  std::string out;
  const auto put = [&](std::string_view s) {
    if (!out.empty()) out += ' ';
    out += s;
  };
  if (v[4] != "all") put(v[4]);
  if (v[1] != "0s" || v[3] != "0s") put(v[1]);
  if (v[2] != "ease") put(v[2]);
  if (v[3] != "0s") put(v[3]);
  if (v[0] != "normal") put(v[0]);
  return out.empty() ? "all" : out;
}

// A shorthand made of transition or animation lists, all of one length.
std::optional<std::string> layers_text(const Group& g, const std::vector<const std::string*>& values) {
  const bool animation = g.spread == Spread::Animation;
  const size_t per_item = animation ? 8 : g.count();
  for (size_t i = per_item; i < g.count(); ++i) {
    if (*values[i] != g.omitted[i]) return std::nullopt;
  }
  std::vector<std::vector<std::string_view>> lists;
  for (size_t i = 0; i < per_item; ++i) {
    lists.push_back(text_items(*values[i]));
    if (lists.back().size() != lists[0].size()) return std::nullopt;
  }
  std::string out;
  for (size_t n = 0; n < lists[0].size(); ++n) {
    if (n > 0) out += ", ";
    if (animation) {
      for (size_t i = 0; i < per_item; ++i) {
        if (i > 0) out += ' ';
        out += lists[i][n];
      }
    } else {
      out += transition_text({lists[0][n], lists[1][n], lists[2][n], lists[3][n], lists[4][n]});
    }
  }
  return out;
}

// Grid lines, those a shorthand may leave out (the line they would repeat)
// left out from the end.
std::string grid_lines_text(const std::vector<const std::string*>& values) {
  const size_t n = values.size();
  size_t keep = n;
  const auto pair_of = [&](size_t i) { return n == 4 ? (i == 3 ? 1 : 0) : 0; };
  while (keep > 1 && *values[keep - 1] == line_left_out(*values[pair_of(keep - 1)])) --keep;
  std::string out = *values[0];
  for (size_t i = 1; i < keep; ++i) out += " / " + *values[i];
  return out;
}

// Background layers: image, position (and size after a slash), repeat,
// attachment, origin and clip boxes, each left out at its omitted value;
// the colour after the last layer.
std::optional<std::string> background_text(const Group& g, const std::vector<const std::string*>& values) {
  std::vector<std::vector<std::string_view>> lists;
  for (size_t i = 0; i < 8; ++i) {
    lists.push_back(text_items(*values[i]));
    if (lists.back().size() != lists[0].size()) return std::nullopt;
  }
  std::string out;
  for (size_t n = 0; n < lists[0].size(); ++n) {
    std::string layer;
    const auto put = [&](std::string_view s) {
      if (!layer.empty()) layer += ' ';
      layer += s;
    };
    const auto given = [&](size_t i) { return lists[i][n] != g.omitted[i]; };
    if (given(0)) put(lists[0][n]);
    if (given(1) != given(2) || (given(6) != given(7) && given(7))) return std::nullopt;
    if (given(1) || given(3)) {
      put(given(1) ? lists[1][n] : "0%");
      put(given(2) ? lists[2][n] : "0%");
    }
    if (given(3)) {
      put("/");
      put(lists[3][n]);
    }
    for (const size_t i : {4, 5, 6}) {
      if (given(i)) put(lists[i][n]);
    }
    if (given(7)) put(lists[7][n]);
    if (n + 1 == lists[0].size() && *values[8] != g.omitted[8]) put(*values[8]);
    if (layer.empty()) layer = "none";
    out += (n > 0 ? ", " : "") + layer;
  }
  return out;
}

// Four values as the fewest that give them again.
std::string four_text(const std::array<std::string_view, 4>& v) {
  const bool left = v[1] != v[3];
  const bool bottom = left || v[0] != v[2];
  const bool right = bottom || v[0] != v[1];
  std::string out(v[0]);
  if (right) out += " " + std::string(v[1]);
  if (bottom) out += " " + std::string(v[2]);
  if (left) out += " " + std::string(v[3]);
  return out;
}

// Corner radii: the horizontal ones, and after a slash the vertical ones
// where any differs.
std::optional<std::string> radius_text(const std::vector<const std::string*>& values) {
  std::array<std::string_view, 4> h, v;
  for (size_t i = 0; i < 4; ++i) {
    const std::string_view r = *values[i];
    const size_t space = r.find(' ');
    if (space != std::string_view::npos && r.find(' ', space + 1) != std::string_view::npos) return std::nullopt;
    h[i] = r.substr(0, space);
    v[i] = space == std::string_view::npos ? r : r.substr(space + 1);
  }
  return h == v ? four_text(h) : four_text(h) + " / " + four_text(v);
}

// A grid template: none, rows / columns, or each area string with its row
// size unless auto, then / columns unless none.
std::optional<std::string> grid_template_text(const std::vector<const std::string*>& values) {
  const std::string &rows = *values[0], &columns = *values[1], &areas = *values[2];
  if (areas == "none") return rows == "none" && columns == "none" ? "none" : rows + " / " + columns;
  // The area strings and the row sizes, one of each a row.
  const css::ComponentValues strings = css::parse_component_values(areas);
  const css::ComponentValues sizes = css::parse_component_values(rows);
  const std::vector<const css::ComponentValue*> each = css::non_whitespace(strings), size = css::non_whitespace(sizes);
  if (each.size() != size.size()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < each.size(); ++i) {
    if (!each[i]->is_token(css::TokenKind::String)) return std::nullopt;
    if (!out.empty()) out += ' ';
    out += canonical(std::span(each[i], 1), "grid-template-areas");
    if (!size[i]->is_ident("auto")) out += " " + canonical(std::span(size[i], 1), "grid-template-rows");
  }
  return columns == "none" ? out : out + " / " + columns;
}

std::optional<std::string> font_text(const Group& g, const std::vector<const std::string*>& values) {
  for (size_t i = 2; i < 14; ++i) {
    if (*values[i] != g.omitted[i]) return std::nullopt;
  }
  if (*values[1] != "normal" && *values[1] != "small-caps") return std::nullopt;
  std::string out;
  for (const size_t i : {0, 1, 14, 15}) {
    if (*values[i] != "normal") out += *values[i] + " ";
  }
  out += *values[16];
  if (*values[17] != "normal") out += " / " + *values[17];
  return out + " " + *values[18];
}

}  // namespace

std::optional<InlineDecl> shorthand_from(const std::vector<InlineDecl>& list, std::string_view name) {
  const Group* g = group_named(name);
  if (!g) return std::nullopt;
  const size_t n = g->count();
  std::vector<const InlineDecl*> parts(n);
  std::vector<const std::string*> values(n);
  for (size_t i = 0; i < n; ++i) {
    auto at = std::ranges::find(list, g->longhands[i], &InlineDecl::name);
    if (at == list.end()) return std::nullopt;
    parts[i] = &*at;
    values[i] = &at->value;
    if (parts[i]->important != parts[0]->important) return std::nullopt;
  }
  const auto value = [&](size_t i) -> const std::string& { return *values[i]; };
  InlineDecl out{std::string(name), "", parts[0]->important};
  // One CSS-wide keyword for every longhand is the shorthand's; one among
  // other values makes none, unless it is the value a longhand left out
  // reads.
  const bool all_alike = std::ranges::all_of(values, [&](const std::string* v) { return *v == value(0); });
  const bool any_wide = std::ranges::any_of(std::views::iota(size_t{0}, n), [&](size_t i) {
    return css_wide(value(i)) && value(i) != g->omitted[i];
  });
  if (any_wide || (all_alike && css_wide(value(0)))) {
    for (size_t i = 1; i < n; ++i) {
      if (value(i) != value(0)) return std::nullopt;
    }
    out.value = value(0);
    return out;
  }
  switch (g->spread) {
    case Spread::Sides:
      out.value = four_text({value(0), value(1), value(2), value(3)});
      break;
    case Spread::Pair:
      out.value = value(0) == value(1) ? value(0) : value(0) + " " + value(1);
      break;
    case Spread::Flex:
      out.value = value(0) + " " + value(1) + " " + value(2);
      break;
    case Spread::Parts:
      out.value = parts_text(*g, values);
      break;
    case Spread::Border: {
      // Every side alike, the border image as it starts.
      for (size_t i = 0; i < 12; ++i) {
        if (value(i) != value(i / 4 * 4)) return std::nullopt;
      }
      for (size_t i = 12; i < n; ++i) {
        if (value(i) != g->omitted[i]) return std::nullopt;
      }
      // Sides all as they start are written as border-width, -style and
      // -color (as Chromium does).
      if (value(0) == g->omitted[0] && value(4) == g->omitted[4] && value(8) == g->omitted[8]) return std::nullopt;
      const std::vector<const std::string*> side = {values[0], values[4], values[8]};
      out.value = parts_text(*group_named("border-top"), side);
      break;
    }
    case Spread::Font: {
      std::optional<std::string> text = font_text(*g, values);
      if (!text) return std::nullopt;
      out.value = std::move(*text);
      break;
    }
    case Spread::Transition:
    case Spread::Animation: {
      std::optional<std::string> text = layers_text(*g, values);
      if (!text) return std::nullopt;
      out.value = std::move(*text);
      break;
    }
    case Spread::GridLines:
      out.value = grid_lines_text(values);
      break;
    case Spread::Radius: {
      std::optional<std::string> text = radius_text(values);
      if (!text) return std::nullopt;
      out.value = std::move(*text);
      break;
    }
    case Spread::GridTemplate: {
      std::optional<std::string> text = grid_template_text(values);
      if (!text) return std::nullopt;
      out.value = std::move(*text);
      break;
    }
    case Spread::Background: {
      std::optional<std::string> text = background_text(*g, values);
      if (!text) return std::nullopt;
      out.value = std::move(*text);
      break;
    }
    case Spread::Fixed:
      for (size_t i = 0; i < n; ++i) {
        if (value(i) != g->omitted[i]) return std::nullopt;
      }
      out.value = "none";
      break;
  }
  return out;
}

// Each longhand where it first stands, written as the first shorthand
// (in the groups' order) that it and the longhands after it make, none of
// them written yet.
namespace {

// The logical property group of a sided longhand (margin, padding, inset,
// the border widths, styles and colours, the corners) and whether the
// longhand names its side by flow; an empty group for other properties.
std::pair<std::string_view, bool> side_group(std::string_view name) {
  auto flow = [](std::string_view side) { return side.find("inline") != side.npos || side.find("block") != side.npos; };
  if (name == "top" || name == "right" || name == "bottom" || name == "left") return {"inset", false};
  if (name.starts_with("inset-")) return {"inset", true};
  for (std::string_view family : {"margin-", "padding-"}) {
    if (name.starts_with(family)) return {family, flow(name)};
  }
  if (!name.starts_with("border-")) return {};
  if (name.ends_with("-radius")) return {"radius", name.find("start") != name.npos || name.find("end-") != name.npos};
  for (std::string_view part : {"-width", "-style", "-color"}) {
    if (name.ends_with(part) && name.size() > 7 + part.size()) return {part, flow(name)};
  }
  return {};
}

// Whether writing the longhands of `bit` as their shorthand would move one
// past a declaration of its logical property group that maps its side the
// other way (margin-inline-start between margin-top and margin-left): the
// cascade reads the text, and the order must stand.
bool shorthand_crosses(const std::vector<InlineDecl>& list, const std::vector<uint32_t>& groups, uint32_t bit) {
  size_t first = list.size(), last = 0;
  for (size_t j = 0; j < list.size(); ++j) {
    if (!(groups[j] & bit)) continue;
    first = std::min(first, j);
    last = j;
  }
  for (size_t k = first + 1; k < last; ++k) {
    if (groups[k] & bit) continue;
    const auto [family, logical] = side_group(list[k].name);
    if (family.empty()) continue;
    for (size_t j = first; j <= last; ++j) {
      if (!(groups[j] & bit)) continue;
      const auto [other, other_logical] = side_group(list[j].name);
      if (other == family && other_logical != logical) return true;
    }
  }
  return false;
}

}  // namespace

std::string serialize_declarations(const std::vector<InlineDecl>& list) {
  std::string out;
  std::vector<bool> done(list.size(), false);
  std::vector<uint32_t> groups(list.size());
  for (size_t i = 0; i < list.size(); ++i) groups[i] = groups_holding(list[i].name);
  for (size_t i = 0; i < list.size(); ++i) {
    if (done[i]) continue;
    InlineDecl whole;
    const InlineDecl* d = &list[i];
    for (uint32_t left = groups[i]; left; left &= left - 1) {
      const uint32_t bit = left & -left;
      const bool free = std::ranges::none_of(std::views::iota(i, list.size()), [&](size_t j) {
        return done[j] && (groups[j] & bit);
      });
      if (!free || shorthand_crosses(list, groups, bit)) continue;
      if (auto made = shorthand_from(list, kGroups[std::countr_zero(bit)].name)) {
        whole = std::move(*made);
        d = &whole;
        for (size_t j = i; j < list.size(); ++j) {
          if (groups[j] & bit) done[j] = true;
        }
        break;
      }
    }
    if (!out.empty()) out += ' ';
    append_decl_text(*d, out);
  }
  return out;
}

}  // namespace js::style
