#include "js/style/decl_values.h"

#include <algorithm>
#include <array>
#include <span>

#include "css/color.h"
#include "css/component_value.h"
#include "css/declaration.h"
#include "css/property_table.h"
#include "css/serialize.h"

namespace js::style {

namespace {

using namespace std::string_view_literals;

// How a shorthand's values spread over its longhands: over four sides (top,
// right, bottom, left), over a pair (the second repeating the first), or as
// flex's grow, shrink and basis.
enum class Spread { Sides, Pair, Flex };

struct Group {
  std::string_view name;
  Spread spread;
  std::array<std::string_view, 4> longhands;
  size_t count() const { return spread == Spread::Sides ? 4 : spread == Spread::Pair ? 2 : 3; }
};

constexpr std::array kGroups = {
    Group{"margin", Spread::Sides, {"margin-top", "margin-right", "margin-bottom", "margin-left"}},
    Group{"padding", Spread::Sides, {"padding-top", "padding-right", "padding-bottom", "padding-left"}},
    Group{"inset", Spread::Sides, {"top", "right", "bottom", "left"}},
    Group{"border-width", Spread::Sides,
          {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width"}},
    Group{"border-style", Spread::Sides,
          {"border-top-style", "border-right-style", "border-bottom-style", "border-left-style"}},
    Group{"border-color", Spread::Sides,
          {"border-top-color", "border-right-color", "border-bottom-color", "border-left-color"}},
    Group{"overflow", Spread::Pair, {"overflow-x", "overflow-y"}},
    Group{"gap", Spread::Pair, {"row-gap", "column-gap"}},
    Group{"flex", Spread::Flex, {"flex-grow", "flex-shrink", "flex-basis"}},
};

const Group* group_named(std::string_view name) {
  for (const Group& g : kGroups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

const Group* group_holding(std::string_view longhand) {
  for (const Group& g : kGroups) {
    for (size_t i = 0; i < g.count(); ++i) {
      if (g.longhands[i] == longhand) return &g;
    }
  }
  return nullptr;
}

// Properties whose value is one length: a unitless zero reads back "0px".
bool takes_one_length(std::string_view name) {
  static constexpr std::array kNames = {
      "width"sv, "height"sv, "min-width"sv, "min-height"sv, "max-width"sv, "max-height"sv, "top"sv, "right"sv,
      "bottom"sv, "left"sv, "margin-top"sv, "margin-right"sv, "margin-bottom"sv, "margin-left"sv, "padding-top"sv,
      "padding-right"sv, "padding-bottom"sv, "padding-left"sv, "border-top-width"sv, "border-right-width"sv,
      "border-bottom-width"sv, "border-left-width"sv, "flex-basis"sv, "row-gap"sv, "column-gap"sv,
      "outline-width"sv, "outline-offset"sv, "text-indent"sv};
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

// An opaque sRGB colour written as a hash or by rgb()/rgba(): read back as
// rgb(r, g, b). Others (with alpha, other spaces) keep their own text.
bool append_opaque_color(const css::ComponentValue& v, std::string& out) {
  const css::Token* t = v.token();
  const css::Function* f = v.function();
  if (t ? t->kind != css::TokenKind::Hash : !f || (f->name != "rgb" && f->name != "rgba")) return false;
  if (std::ranges::any_of(f ? f->args : css::ComponentValues(), [](const css::ComponentValue& a) {
        return !a.token() || css::contains_var(a);
      })) {
    return false;
  }
  const std::optional<css::ColorValue> c = css::parse_color(v);
  if (!c || c->kind != css::ColorValue::Literal || c->color.a != 255) return false;
  out += "rgb(" + std::to_string(c->color.r) + ", " + std::to_string(c->color.g) + ", " +
         std::to_string(c->color.b) + ")";
  return true;
}

// One component value's canonical text: numbers in their shortest form,
// units lowered, functions' arguments spaced after commas.
void append_value(const css::ComponentValue& v, bool zero_lengths, std::string& out) {
  if (append_opaque_color(v, out)) return;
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
      default:
        css::serialize_component_values(std::span(&v, 1), out);
        return;
    }
  }
  if (const css::Function* f = v.function()) {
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

// The values of a shorthand's longhands, or none when its value does not
// spread over them here (it is then kept whole).
std::optional<std::vector<std::string>> spread(const Group& g, css::ValueSlice value) {
  const std::vector<const css::ComponentValue*> parts = css::non_whitespace(value);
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

// The properties of element.style that the cascade does not read, sorted.
constexpr auto kUnreadProperties = std::to_array<std::string_view>({
    "-moz-user-select", "-ms-user-select", "-webkit-backdrop-filter", "-webkit-box-flex", "-webkit-box-orient",
    "-webkit-font-smoothing", "-webkit-line-clamp", "-webkit-overflow-scrolling", "-webkit-tap-highlight-color",
    "-webkit-text-size-adjust", "-webkit-user-select", "all", "backdrop-filter", "background-attachment",
    "background-blend-mode", "background-origin", "border-image", "box-decoration-break", "caption-side",
    "caret-color", "clip", "color-scheme", "column-count", "column-fill", "column-rule", "column-span",
    "column-width", "columns", "direction", "empty-cells", "fill-opacity", "fill-rule", "font-feature-settings",
    "font-kerning", "font-size-adjust", "font-variant", "font-variant-numeric", "grid", "hyphens", "image-rendering",
    "isolation", "line-break", "line-clamp", "list-style-image", "marker", "mix-blend-mode", "object-position",
    "offset", "orphans", "overflow-anchor", "overscroll-behavior", "overscroll-behavior-x", "overscroll-behavior-y",
    "pointer-events", "quotes", "resize", "scroll-behavior", "scroll-margin", "scroll-margin-top", "scroll-padding",
    "scroll-padding-top", "scroll-snap-align", "scroll-snap-type", "scrollbar-color", "scrollbar-gutter",
    "scrollbar-width", "shape-outside", "speak", "stroke-dashoffset", "stroke-linecap", "stroke-linejoin",
    "stroke-opacity", "tab-size", "text-align-last", "text-anchor", "text-decoration-style",
    "text-decoration-thickness", "text-emphasis", "text-orientation", "text-rendering", "text-shadow",
    "text-size-adjust", "text-underline-offset", "text-underline-position", "touch-action", "transform-box",
    "unicode-bidi", "user-select", "widows", "writing-mode", "zoom"
});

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
  // A property scripts know but the cascade does not read (direction,
  // caption-side, widows...) has no parser to judge it by: its declaration
  // is kept as written. Other names are no properties at all.
  if (!longhands) {
    if (!std::ranges::binary_search(kUnreadProperties, name)) return std::nullopt;
    out.push_back({std::string(name), std::string(value), important});
    return out;
  }
  const bool variables =
      std::ranges::any_of(slice, [](const css::ComponentValue& c) { return css::contains_var(c); });
  const uint8_t wide = css::single_ident(slice);
  if (!variables && wide == css::kNotCssWide && !parses_as(name, slice)) return std::nullopt;
  static constexpr std::array<std::string_view, 5> kWide = {"inherit", "initial", "unset", "revert", "revert-layer"};
  const Group* g = group_named(name);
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

std::optional<InlineDecl> shorthand_from(const std::vector<InlineDecl>& list, std::string_view name) {
  const Group* g = group_named(name);
  if (!g) return std::nullopt;
  std::array<const InlineDecl*, 4> parts{};
  for (size_t i = 0; i < g->count(); ++i) {
    auto at = std::ranges::find(list, g->longhands[i], &InlineDecl::name);
    if (at == list.end()) return std::nullopt;
    parts[i] = &*at;
    if (parts[i]->important != parts[0]->important) return std::nullopt;
  }
  const auto value = [&](size_t i) -> const std::string& { return parts[i]->value; };
  InlineDecl out{std::string(name), "", parts[0]->important};
  const bool any_wide = std::ranges::any_of(std::span(parts.data(), g->count()),
                                            [](const InlineDecl* d) { return css_wide(d->value); });
  if (any_wide) {
    for (size_t i = 1; i < g->count(); ++i) {
      if (value(i) != value(0)) return std::nullopt;
    }
    out.value = value(0);
    return out;
  }
  switch (g->spread) {
    case Spread::Sides: {
      const bool left = value(1) != value(3);
      const bool bottom = left || value(0) != value(2);
      const bool right = bottom || value(0) != value(1);
      out.value = value(0);
      if (right) out.value += " " + value(1);
      if (bottom) out.value += " " + value(2);
      if (left) out.value += " " + value(3);
      break;
    }
    case Spread::Pair:
      out.value = value(0) == value(1) ? value(0) : value(0) + " " + value(1);
      break;
    case Spread::Flex:
      out.value = value(0) + " " + value(1) + " " + value(2);
      break;
  }
  return out;
}

std::string serialize_declarations(const std::vector<InlineDecl>& list) {
  std::string out;
  std::vector<bool> done(list.size(), false);
  for (size_t i = 0; i < list.size(); ++i) {
    if (done[i]) continue;
    InlineDecl whole;
    const InlineDecl* d = &list[i];
    if (const Group* g = group_holding(list[i].name)) {
      if (auto made = shorthand_from(list, g->name)) {
        whole = std::move(*made);
        d = &whole;
        for (size_t j = i; j < list.size(); ++j) {
          if (group_holding(list[j].name) == g) done[j] = true;
        }
      }
    }
    if (!out.empty()) out += ' ';
    append_decl_text(*d, out);
  }
  return out;
}

}  // namespace js::style
