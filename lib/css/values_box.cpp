#include "css/values_box.h"

#include <algorithm>

#include "css/values.h"
#include "css/values_keywords.h"
#include "css/values_reader.h"

namespace css {
namespace {

constexpr float kShapeEmPx = 16;

// --- display -------------------------------------------------------------------

struct DisplayKeyword {
  std::string_view word;
  uint8_t code;
  bool flow_root;
};

constexpr DisplayKeyword kDisplayKeywords[] = {
    {"none", 0, false},
    {"block", 1, false},
    {"flow", 1, false},
    {"run-in", 1, false},
    {"flow-root", 1, true},
    {"inline", 2, false},
    {"ruby", 2, false},
    {"math", 2, false},
    {"ruby-base", 2, false},
    {"ruby-text", 2, false},
    {"ruby-base-container", 2, false},
    {"ruby-text-container", 2, false},
    {"inline-list-item", 2, false},
    {"inline-block", 3, false},
    {"-moz-inline-box", 3, false},
    {"-moz-inline-stack", 3, false},
    {"flex", 4, false},
    {"-webkit-box", 4, false},
    {"-moz-box", 4, false},
    {"-ms-flexbox", 4, false},
    {"-webkit-flex", 4, false},
    {"inline-flex", 5, false},
    {"-webkit-inline-box", 5, false},
    {"-ms-inline-flexbox", 5, false},
    {"-webkit-inline-flex", 5, false},
    {"grid", 6, false},
    {"-ms-grid", 6, false},
    {"inline-grid", 7, false},
    {"-ms-inline-grid", 7, false},
    {"list-item", 8, false},
    {"table", 9, false},
    {"inline-table", 10, false},
    {"table-row-group", 11, false},
    {"table-header-group", 12, false},
    {"table-footer-group", 13, false},
    {"table-row", 14, false},
    {"table-cell", 15, false},
    {"table-column", 16, false},
    {"table-column-group", 17, false},
    {"table-caption", 18, false},
    {"contents", 19, false},
};

std::optional<DisplayValue> display_list(const std::vector<std::string>& words) {
  std::optional<std::string> outer, inner;
  bool list_item = false;
  for (const auto& w : words) {
    if (w == "block" || w == "run-in" || w == "inline") {
      if (outer) return std::nullopt;
      outer = w == "inline" ? "inline" : "block";
    } else if (w == "flow" || w == "flow-root" || w == "flex" || w == "grid" || w == "ruby" ||
               w == "table") {
      if (inner) return std::nullopt;
      inner = w;
    } else if (w == "list-item") {
      if (list_item) return std::nullopt;
      list_item = true;
    } else {
      return std::nullopt;
    }
  }
  bool is_inline = outer == "inline";
  std::string in = inner.value_or("flow");
  if (list_item) {
    if (in != "flow" && in != "flow-root") return std::nullopt;
    if (is_inline) return DisplayValue{2, false};
    return DisplayValue{8, in == "flow-root"};
  }
  if (in == "flow" || in == "ruby") return DisplayValue{uint8_t(is_inline ? 2 : 1), false};
  if (in == "flow-root") return is_inline ? DisplayValue{3, false} : DisplayValue{1, true};
  if (in == "flex") return DisplayValue{uint8_t(is_inline ? 5 : 4), false};
  if (in == "grid") return DisplayValue{uint8_t(is_inline ? 7 : 6), false};
  return DisplayValue{uint8_t(is_inline ? 10 : 9), false};
}

// --- positions -------------------------------------------------------------------

// One item of a position list: a length-percentage, or a keyword (14 horizontal,
// 15 vertical, 16 center) with its percentage in `value`.
struct PositionItem {
  int32_t kind;
  Length length;
};

std::optional<PositionItem> next_position_item(ValueCursor& c) {
  if (c.at_end()) return std::nullopt;
  const ComponentValue& v = *c.values[c.pos++];
  if (auto word = ident_lowercase(v)) {
    if (*word == "left") return PositionItem{14, Length::percent(0)};
    if (*word == "right") return PositionItem{14, Length::percent(100)};
    if (*word == "top") return PositionItem{15, Length::percent(0)};
    if (*word == "bottom") return PositionItem{15, Length::percent(100)};
    if (*word == "center") return PositionItem{16, Length::percent(50)};
    c.error = true;
    return std::nullopt;
  }
  auto l = parse_length_percentage(v);
  if (!l) {
    c.error = true;
    return std::nullopt;
  }
  // The font units' kinds lie above the keyword codes: such an item counts
  // as the length it is.
  return PositionItem{l->is_font_unit() ? int32_t(Length::Em) : l->kind, *l};
}

bool is_keyword_item(const PositionItem& p) { return p.kind >= 14; }

std::optional<Position> two_item_position(const PositionItem& a, const PositionItem& b) {
  const Length center = Length::percent(50);
  auto y_from = [&](const PositionItem& p) { return p.kind == 16 ? center : p.length; };
  if (a.kind == 15) {
    if (b.kind != 14 && b.kind != 16) return std::nullopt;
    return Position{y_from(b), a.length};
  }
  if (a.kind == 16) {
    if (b.kind == 14) return Position{b.length, center};
    return Position{center, y_from(b)};
  }
  if (b.kind == 14) return std::nullopt;
  return Position{a.length, y_from(b)};
}

std::optional<Position> edge_offset_position(const std::vector<PositionItem>& items) {
  std::optional<Length> x, y;
  for (size_t i = 0; i < items.size();) {
    const PositionItem& k = items[i];
    if (!is_keyword_item(k)) return std::nullopt;
    const PositionItem* offset =
        i + 1 < items.size() && !is_keyword_item(items[i + 1]) ? &items[i + 1] : nullptr;
    i += offset ? 2 : 1;
    if (k.kind == 16) {
      (x ? y : x) = Length::percent(50);
      continue;
    }
    Length v = offset ? edge_offset(k.length.value, offset->length) : k.length;
    (k.kind == 14 ? x : y) = v;
  }
  return Position{x.value_or(Length::percent(50)), y.value_or(Length::percent(50))};
}

// --- shapes --------------------------------------------------------------------------

std::optional<LengthPercentage> shape_length(const ComponentValue& v) {
  auto l = parse_length_percentage(v);
  if (!l || as_function(v)) return std::nullopt;
  if (l->kind == Length::Px) return LengthPercentage::px(l->value);
  if (l->kind == Length::Em || l->kind == Length::Rem) {
    return LengthPercentage::px(l->value * kShapeEmPx);
  }
  if (l->is_font_unit()) return LengthPercentage::px(resolve_length(*l, LengthContext{kShapeEmPx, kShapeEmPx}, 0));
  if (l->kind == Length::Percent) return LengthPercentage::percent(l->value);
  return std::nullopt;
}

bool parse_inset_shape(const ValueRefs& args, ClipShape& shape) {
  size_t round = args.size();
  for (size_t i = 0; i < args.size(); ++i) {
    if (is_ident(*args[i], "round")) {
      round = i;
      break;
    }
  }
  auto offsets = parse_shape_lengths(ValueSpan(args).first(round));
  if (!offsets) return false;
  auto four = expand_four_sides(*offsets);
  if (!four) return false;
  std::copy(four->begin(), four->end(), shape.inset);
  for (auto& r : shape.radii) r = LengthPercentage::px(0);
  if (round < args.size()) {
    SlashSplit parts = split_slash(ValueSpan(args).subspan(round + 1));
    if (!parts.before.empty()) {
      auto radii = parse_shape_lengths(parts.before);
      if (!radii) return false;
      auto corners = expand_four_sides(*radii);
      if (!corners) return false;
      std::copy(corners->begin(), corners->end(), shape.radii);
    }
  }
  shape.kind = ClipShape::Inset;
  return true;
}

bool parse_round_shape(const ValueRefs& args, bool circle, ClipShape& shape) {
  size_t at = args.size();
  for (size_t i = 0; i < args.size(); ++i) {
    if (is_ident(*args[i], "at")) {
      at = i;
      break;
    }
  }
  shape.center_x = shape.center_y = LengthPercentage::percent(50);
  if (at < args.size()) {
    auto c = parse_center_position(ValueSpan(args).subspan(at + 1));
    if (!c) return false;
    shape.center_x = c->x;
    shape.center_y = c->y;
  }
  shape.kind = circle ? ClipShape::Circle : ClipShape::Ellipse;
  shape.rx = shape.ry = ShapeRadius{};
  if (at == 0) return true;
  if (circle) {
    if (at != 1) return false;
    auto r = parse_shape_radius(*args[0]);
    if (!r) return false;
    shape.rx = *r;
    return true;
  }
  if (at != 2) return false;
  auto rx = parse_shape_radius(*args[0]);
  auto ry = parse_shape_radius(*args[1]);
  if (!rx || !ry) return false;
  shape.rx = *rx;
  shape.ry = *ry;
  return true;
}

bool parse_polygon_shape(const ValueRefs& args, ClipShape& shape) {
  auto items = split_comma_refs(args);
  size_t first = 0;
  if (items[0].size() == 1) {
    if (!is_ident(*items[0][0], "evenodd") && !is_ident(*items[0][0], "nonzero")) return false;
    first = 1;
  }
  for (size_t i = first; i < items.size(); ++i) {
    if (items[i].size() != 2) return false;
    auto x = shape_length(*items[i][0]);
    auto y = shape_length(*items[i][1]);
    if (!x || !y) return false;
    shape.points.emplace_back(*x, *y);
  }
  shape.kind = ClipShape::Polygon;
  return shape.points.size() >= 3;
}

std::optional<ClipShape> parse_basic_shape(const Function& f) {
  auto args = non_whitespace(f.args);
  ClipShape shape;
  bool ok = false;
  if (f.name == "inset") {
    ok = parse_inset_shape(args, shape);
  } else if (f.name == "circle" || f.name == "ellipse") {
    ok = parse_round_shape(args, f.name == "circle", shape);
  } else if (f.name == "polygon") {
    ok = parse_polygon_shape(args, shape);
  }
  if (!ok) return std::nullopt;
  return shape;
}

bool is_geometry_box(std::string_view w) {
  return w == "fill-box" || w == "view-box" || w == "border-box" || w == "margin-box" ||
         w == "stroke-box" || w == "padding-box" || w == "content-box";
}

// --- shadows -----------------------------------------------------------------------------

std::optional<BoxShadow> parse_shadow(const ValueRefs& part) {
  BoxShadow s;
  std::vector<Length> lengths;
  bool run_ended = false, has_color = false, blur_is_math = false;
  for (auto* v : part) {
    auto l = parse_length_percentage(*v);
    if (l && l->kind != Length::Percent) {
      if (lengths.size() == 4 || run_ended) return std::nullopt;
      if (lengths.size() == 2) blur_is_math = as_function(*v) != nullptr;
      lengths.push_back(*l);
      continue;
    }
    if (is_ident(*v, "inset")) {
      if (s.inset) return std::nullopt;
      s.inset = true;
    } else {
      auto c = parse_color(*v);
      if (!c || has_color) return std::nullopt;
      s.color = *c;
      has_color = true;
    }
    if (!lengths.empty()) run_ended = true;
  }
  if (lengths.size() < 2) return std::nullopt;
  s.offset_x = lengths[0];
  s.offset_y = lengths[1];
  if (lengths.size() > 2) {
    if (lengths[2].is_negative()) {
      // A blur from a math function is accepted and clamped; a plain one is invalid.
      if (!blur_is_math) return std::nullopt;
      lengths[2].value = 0;
    }
    s.blur = lengths[2];
  }
  if (lengths.size() > 3) s.spread = lengths[3];
  return s;
}

// --- alignment ---------------------------------------------------------------------------

// The alignment grammars: idents only, safe and unsafe dropped wherever they
// stand, then one word from the table or "first"/"last" before "baseline".
// The keywords a modifier names, by index (0 for none).
constexpr std::string_view kWrittenAlignment[] = {
    "",       "flex-start",  "flex-end",    "self-start",   "self-end",     "left",
    "right",  "last baseline", "anchor-center", "legacy",   "legacy left",  "legacy right",
    "legacy center", "baseline"};

uint8_t written_index(std::string_view word) {
  for (uint8_t i = 1; i < std::size(kWrittenAlignment); ++i) {
    if (kWrittenAlignment[i] == word) return i;
  }
  return 0;
}

template <size_t N>
uint8_t alignment_code(ValueList values, uint8_t normal_code, uint8_t baseline_code,
                       const KeywordCode (&table)[N], uint8_t* modifier) {
  auto words = collect_idents(values);
  if (!words || words->empty()) return 255;
  // safe or unsafe comes once, first, before a keyword of position.
  uint8_t overflow = 0;
  if ((*words)[0] == "safe" || (*words)[0] == "unsafe") {
    overflow = (*words)[0] == "safe" ? kAlignSafe : kAlignUnsafe;
    words->erase(words->begin());
    static constexpr std::string_view kNotPositions[] = {"normal", "stretch", "baseline", "first", "last", "auto",
                                                         "legacy", "space-between", "space-around", "space-evenly"};
    if (words->size() != 1 || std::ranges::find(kNotPositions, (*words)[0]) != std::end(kNotPositions)) return 255;
  }
  if (std::ranges::find(*words, "safe") != words->end() || std::ranges::find(*words, "unsafe") != words->end()) {
    return 255;
  }
  uint8_t code = 255, written = 0;
  if (words->size() == 2) {
    bool baseline = ((*words)[0] == "first" || (*words)[0] == "last") && (*words)[1] == "baseline";
    if (!baseline) return 255;
    code = baseline_code;
    written = (*words)[0] == "last" ? written_index("last baseline") : baseline_code == 0 ? written_index("baseline") : 0;
  } else if (words->size() != 1) {
    return 255;
  } else if ((*words)[0] == "normal") {
    code = normal_code | kAlignNormal;
  } else {
    code = lookup_keyword(table, (*words)[0]);
    written = written_index((*words)[0]);
    // Of the distribution keywords, baseline acts as start.
    if (written == written_index("baseline") && baseline_code != 0) written = 0;
  }
  if (modifier) *modifier = code == 255 ? 0 : uint8_t(overflow | written);
  return code;
}

}  // namespace

std::optional<DisplayValue> parse_display(ValueList values) {
  auto words = collect_idents(values);
  if (!words || words->empty() || words->size() > 3) return std::nullopt;
  if (words->size() == 1) {
    for (const auto& k : kDisplayKeywords) {
      if (k.word == (*words)[0]) return DisplayValue{k.code, k.flow_root};
    }
    return std::nullopt;
  }
  return display_list(*words);
}

std::optional<Length> parse_size(const ComponentValue& value, bool allow_none) {
  if (auto word = ident_lowercase(value)) {
    static constexpr std::string_view kAlways[] = {
        "auto",           "stretch",          "intrinsic",           "min-content",
        "max-content",    "fit-content",      "min-intrinsic",       "-moz-available",
        "-moz-fit-content", "-webkit-fit-content", "-webkit-min-content", "-webkit-max-content",
        "-webkit-fill-available"};
    if ((*word == "none" && allow_none) ||
        std::find(std::begin(kAlways), std::end(kAlways), *word) != std::end(kAlways)) {
      return Length::auto_();
    }
    return std::nullopt;
  }
  if (is_function(value, "fit-content")) return Length::auto_();
  return parse_non_negative_length_percentage(value);
}

std::optional<Length> parse_gap(const ComponentValue& value) {
  if (is_ident(value, "normal")) return Length::auto_();
  auto l = parse_non_negative_length_percentage(value);
  // auto is no gap.
  if (l && l->kind == Length::Auto) return std::nullopt;
  return l;
}

std::optional<Length> parse_line_width(const ComponentValue& value) {
  if (auto word = ident_lowercase(value)) {
    if (*word == "thin") return Length::px(1);
    if (*word == "medium") return Length::px(3);
    if (*word == "thick") return Length::px(5);
    return std::nullopt;
  }
  auto l = parse_non_negative_length_percentage(value);
  if (!l || l->kind == Length::Percent) return std::nullopt;
  return l;
}

uint8_t parse_outline_style(const ComponentValue& value) {
  auto word = ident_lowercase(value);
  if (!word || word->empty() || *word == "hidden") return 255;
  if (*word == "auto") return 2;
  return border_style_word(*word);
}

std::optional<ColorValue> parse_outline_color(const ComponentValue& value) {
  if (is_ident(value, "invert")) return ColorValue{ColorValue::CurrentColor, {}, {}};
  return parse_color(value);
}

std::optional<Length> parse_length_or_auto(const ComponentValue& value) {
  if (is_ident(value, "auto")) return Length::auto_();
  return parse_length_percentage(value);
}

std::optional<BorderValue> parse_border(ValueList values) {
  if (values.empty() || values.size() > 3) return std::nullopt;
  BorderValue b;
  bool width = false, style = false, color = false;
  for (auto* v : values) {
    if (!width) {
      if (auto w = parse_line_width(*v)) {
        b.width = *w;
        width = true;
        continue;
      }
    }
    if (!style) {
      uint8_t s = border_style_keyword(*v);
      if (s != 255) {
        b.style = s;
        style = true;
        continue;
      }
    }
    if (!color) {
      if (auto c = parse_color(*v)) {
        b.color = *c;
        color = true;
        continue;
      }
    }
    return std::nullopt;
  }
  return b;
}

template <class T, class F>
std::optional<std::vector<T>> each_value(ValueList values, F parse) {
  std::vector<T> out;
  for (auto* v : values) {
    std::optional<T> x = parse(*v);
    if (!x) return std::nullopt;
    out.push_back(std::move(*x));
  }
  return out;
}

std::optional<std::vector<Length>> parse_border_widths(ValueList values) {
  return each_value<Length>(values, parse_line_width);
}

std::optional<std::vector<uint8_t>> parse_border_styles(ValueList values) {
  return each_value<uint8_t>(values, [](const ComponentValue& v) -> std::optional<uint8_t> {
    uint8_t s = border_style_keyword(v);
    if (s == 255) return std::nullopt;
    return s;
  });
}

std::optional<std::vector<ColorValue>> parse_border_colors(ValueList values) {
  return each_value<ColorValue>(values, [](const ComponentValue& v) { return parse_color(v); });
}

std::optional<std::vector<Length>> parse_margin_list(ValueList values) {
  ValueCursor cursor{values};
  std::vector<Length> out;
  while (auto l = next_auto_or_length(cursor)) out.push_back(*l);
  if (cursor.error) return std::nullopt;
  return out;
}

std::optional<std::vector<Length>> parse_non_negative_list(ValueList values) {
  return each_value<Length>(values, parse_non_negative_length_percentage);
}

std::optional<std::vector<uint8_t>> parse_overflow(ValueList values) {
  ValueCursor cursor{values};
  std::vector<uint8_t> out;
  for (uint8_t code; (code = next_overflow_keyword(cursor)) != 255;) out.push_back(code);
  if (cursor.error) return std::nullopt;
  return out;
}

std::optional<std::vector<Length>> parse_gap_pair(ValueList values) {
  return each_value<Length>(values, parse_gap);
}

std::optional<std::vector<Length>> border_spacing_lengths(ValueList values) {
  return each_value<Length>(values, [](const ComponentValue& v) -> std::optional<Length> {
    auto l = parse_non_negative_length_percentage(v);
    if (!l || l->kind == Length::Percent) return std::nullopt;
    return l;
  });
}

uint8_t parse_content_distribution(ValueList values, uint8_t normal_code, uint8_t* modifier) {
  static constexpr KeywordCode kTable[] = {
      {"start", 0},     {"left", 0},          {"flex-start", 0},     {"self-start", 0},
      {"baseline", 0},  {"end", 1},           {"right", 1},          {"flex-end", 1},
      {"self-end", 1},  {"center", 2},        {"space-between", 3},  {"justify", 3},
      {"space-around", 4}, {"space-evenly", 5}, {"stretch", 6}};
  return alignment_code(values, normal_code, 0, kTable, modifier);
}

uint8_t parse_self_alignment(ValueList values, uint8_t normal_code, uint8_t* modifier) {
  static constexpr KeywordCode kTable[] = {
      {"auto", 0},     {"stretch", 1},  {"start", 2},  {"left", 2},   {"flex-start", 2},
      {"self-start", 2}, {"end", 3},    {"right", 3},  {"flex-end", 3}, {"self-end", 3},
      {"center", 4},   {"anchor-center", 4}, {"baseline", 5}};
  return alignment_code(values, normal_code, 5, kTable, modifier);
}

std::string_view alignment_written_word(uint8_t modifier) {
  uint8_t i = modifier & kAlignWrittenMask;
  return i < std::size(kWrittenAlignment) ? kWrittenAlignment[i] : std::string_view();
}

uint8_t parse_container_type(ValueList values) {
  uint8_t size = 0;
  bool scroll_state = false;
  for (auto* v : values) {
    auto word = ident_lowercase(*v);
    if (!word) return 255;
    if (*word == "normal") return values.size() == 1 ? 0 : 255;
    if (*word == "size" || *word == "inline-size") {
      if (size) return 255;
      size = *word == "size" ? 1 : 2;
    } else if (*word == "scroll-state") {
      if (scroll_state) return 255;
      scroll_state = true;
    } else {
      return 255;
    }
  }
  return size;
}

std::optional<NameList> parse_container_name(ValueList values) {
  if (values.size() == 1 && is_ident(*values[0], "none")) return NameList{};
  static constexpr std::string_view kReserved[] = {"none",    "or",           "and",
                                                   "not",     "unset",        "revert",
                                                   "revert-layer", "default", "initial",
                                                   "inherit"};
  auto names = std::make_shared<std::vector<std::string>>();
  for (auto* v : values) {
    auto* text = ident_text(*v);
    if (!text) return std::nullopt;
    std::string lower = ascii_lower(*text);
    if (std::find(std::begin(kReserved), std::end(kReserved), lower) != std::end(kReserved)) {
      return std::nullopt;
    }
    names->push_back(*text);
  }
  return NameList(std::move(names));
}

std::optional<std::vector<std::string>> collect_idents(ValueList values) {
  return each_value<std::string>(values, ident_lowercase);
}

bool has_nowrap(ValueList values) {
  return std::any_of(values.begin(), values.end(),
                     [](const ComponentValue* v) { return is_ident(*v, "nowrap"); });
}

bool text_wrap_balance(ValueList values) {
  return std::any_of(values.begin(), values.end(),
                     [](const ComponentValue* v) { return is_ident(*v, "balance"); });
}

std::optional<std::string> parse_cursor(ValueList values) {
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (auto word = ident_lowercase(**it)) return word;
  }
  return std::nullopt;
}

std::optional<Position> parse_position(ValueList values) {
  ValueCursor cursor{values};
  std::vector<PositionItem> items;
  while (auto item = next_position_item(cursor)) items.push_back(*item);
  if (cursor.error || items.empty() || items.size() > 4) return std::nullopt;
  const Length center = Length::percent(50);
  if (items.size() == 1) {
    const PositionItem& a = items[0];
    if (a.kind == 15) return Position{center, a.length};
    return Position{a.kind == 16 ? center : a.length, center};
  }
  if (items.size() == 2) return two_item_position(items[0], items[1]);
  return edge_offset_position(items);
}

std::optional<Position> parse_transform_origin(ValueList values) {
  if (values.size() == 3) {
    auto z = parse_length_percentage(*values[2]);
    if (!z || z->kind == Length::Percent) return std::nullopt;
    return parse_position(values.first(2));
  }
  if (values.empty() || values.size() > 2) return std::nullopt;
  return parse_position(values);
}

Length edge_offset(float edge_percent, const Length& offset) {
  if (edge_percent == 0) return offset;
  CalcNode hundred, rhs;
  hundred.kind = rhs.kind = CalcNode::Leaf;
  hundred.leaf = Length::percent(100);
  rhs.leaf = offset;
  auto node = std::make_shared<CalcNode>();
  node->kind = CalcNode::Difference;
  node->children = {std::move(hundred), std::move(rhs)};
  return Length{Length::Calc, 0, std::move(node)};
}

bool is_position_item(const ComponentValue& value) {
  if (auto word = ident_lowercase(value)) {
    return *word == "top" || *word == "left" || *word == "right" || *word == "bottom" ||
           *word == "center";
  }
  return parse_length_percentage(value).has_value();
}

uint8_t parse_background_repeat(ValueList values) {
  auto words = collect_idents(values);
  if (!words || words->empty() || words->size() > 2) return 255;
  for (const auto& w : *words) {
    if (w.empty()) return 255;
  }
  auto repeats = [](const std::string& w) -> int {
    if (w == "repeat" || w == "space" || w == "round") return 1;
    if (w == "no-repeat") return 0;
    return -1;
  };
  if (words->size() == 1) {
    const std::string& w = (*words)[0];
    if (w == "repeat-x") return 1;
    if (w == "repeat-y") return 2;
    int r = repeats(w);
    return r < 0 ? 255 : r ? 0 : 3;
  }
  int x = repeats((*words)[0]), y = repeats((*words)[1]);
  if (x < 0 || y < 0) return 255;
  return x && y ? 0 : x ? 1 : y ? 2 : 3;
}

BackgroundSize parse_background_size(ValueList values) {
  BackgroundSize s;
  auto axis = [](const ComponentValue& v) -> std::optional<Length> {
    if (is_ident(v, "auto")) return Length::auto_();
    return parse_non_negative_length_percentage(v);
  };
  if (values.size() == 1) {
    if (auto word = ident_lowercase(*values[0])) {
      static constexpr KeywordCode kKeywords[] = {{"auto", 0}, {"cover", 1}, {"contain", 2}};
      uint8_t code = lookup_keyword(kKeywords, *word);
      if (code != 255) {
        s.kind = BackgroundSize::Keyword;
        s.keyword = code;
      }
      return s;
    }
    auto w = parse_non_negative_length_percentage(*values[0]);
    if (!w) return s;
    return {BackgroundSize::Explicit, 0, *w, Length::auto_()};
  }
  if (values.size() != 2) return s;
  auto w = axis(*values[0]), h = axis(*values[1]);
  if (!w || !h) return s;
  if (w->kind == Length::Auto && h->kind == Length::Auto) return {BackgroundSize::Keyword, 0, {}, {}};
  return {BackgroundSize::Explicit, 0, *w, *h};
}

std::optional<BackgroundLayer> parse_background_layer(ValueList values,
                                                      const UrlResolver& resolver) {
  BackgroundLayer layer;
  int boxes = 0;
  std::optional<uint8_t> clip_only_box, last_visual_box;
  auto is_repeat_word = [](const std::string& w) {
    return w == "repeat" || w == "space" || w == "round" || w == "no-repeat" ||
           w == "repeat-x" || w == "repeat-y";
  };
  for (size_t j = 0; j < values.size();) {
    const ComponentValue& v = *values[j];
    if (!layer.image) {
      ImageValue img = parse_image(v, resolver);
      if (img.tag != ImageValue::Invalid) {
        layer.image = std::move(img);
        ++j;
        continue;
      }
    }
    auto word = ident_lowercase(v);
    if (!layer.repeat && word && is_repeat_word(*word)) {
      size_t count = 1;
      if (j + 1 < values.size() && *word != "repeat-x" && *word != "repeat-y") {
        auto next = ident_lowercase(*values[j + 1]);
        if (next && is_repeat_word(*next) && *next != "repeat-x" && *next != "repeat-y") count = 2;
      }
      layer.repeat = parse_background_repeat(values.subspan(j, count));
      j += count;
      continue;
    }
    if (!layer.position && is_position_item(v)) {
      size_t end = j;
      while (end < values.size() && end - j < 4 && is_position_item(*values[end])) ++end;
      layer.position = parse_position(values.subspan(j, end - j));
      if (!layer.position) return std::nullopt;
      j = end;
      if (j < values.size() && is_delim(*values[j], '/')) {
        ++j;
        size_t size_end = j;
        while (size_end < values.size() && size_end - j < 2 &&
               (is_ident(*values[size_end], "auto") || is_ident(*values[size_end], "cover") ||
                is_ident(*values[size_end], "contain") ||
                parse_length_percentage(*values[size_end]))) {
          ++size_end;
        }
        if (size_end == j) return std::nullopt;
        BackgroundSize size = parse_background_size(values.subspan(j, size_end - j));
        if (size.kind == BackgroundSize::Invalid) return std::nullopt;
        layer.size = size;
        j = size_end;
      }
      continue;
    }
    if (word && (*word == "fixed" || *word == "local" || *word == "scroll")) {
      ++j;
      continue;
    }
    if (word && (*word == "text" || *word == "border-box" || *word == "padding-box" ||
                 *word == "content-box" || *word == "border-area")) {
      // Up to two boxes: text and border-area name only the clip, any
      // other the origin too when it is alone, and of two the second is
      // the clip. border-area is kept as the border box.
      static constexpr KeywordCode kBoxes[] = {
          {"border-box", 0}, {"text", 1}, {"padding-box", 2}, {"content-box", 3}, {"border-area", 0}};
      uint8_t box = lookup_keyword(kBoxes, *word);
      bool clip_only = *word == "text" || *word == "border-area";
      if (boxes == 2 || (clip_only && clip_only_box)) return std::nullopt;
      if (clip_only) clip_only_box = box;
      else last_visual_box = box;
      ++boxes;
      ++j;
      continue;
    }
    auto c = parse_color(v);
    if (!c || layer.color) return std::nullopt;
    layer.color = *c;
    ++j;
  }
  if (clip_only_box) layer.clip = clip_only_box;
  else if (last_visual_box) layer.clip = last_visual_box;
  return layer;
}

std::vector<const ComponentValue*> strip_mask_keywords(ValueList values) {
  static constexpr std::string_view kMaskKeywords[] = {
      "add",       "alpha",      "exclude",    "no-clip",     "subtract",
      "fill-box",  "view-box",   "luminance",  "intersect",   "border-box",
      "stroke-box", "padding-box", "content-box", "match-source"};
  std::vector<const ComponentValue*> out;
  for (auto* v : values) {
    auto word = ident_lowercase(*v);
    if (word && std::find(std::begin(kMaskKeywords), std::end(kMaskKeywords), *word) !=
                    std::end(kMaskKeywords)) {
      continue;
    }
    out.push_back(v);
  }
  return out;
}

std::optional<ShadowList> parse_box_shadow(std::span<const ComponentValue> values) {
  auto parts = split_commas(values);
  if (parts.size() == 1) {
    auto refs = non_whitespace(parts[0]);
    if (refs.size() == 1 && is_ident(*refs[0], "none")) return ShadowList{};
  }
  auto list = std::make_shared<std::vector<BoxShadow>>();
  for (auto part : parts) {
    auto refs = non_whitespace(part);
    if (refs.empty()) return std::nullopt;
    auto s = parse_shadow(refs);
    if (!s) return std::nullopt;
    list->push_back(std::move(*s));
  }
  return ShadowList(std::move(list));
}

std::optional<ClipPathValue> parse_clip_path(ValueList values) {
  std::optional<ClipShape> shape;
  bool only = values.size() == 1;
  for (auto* v : values) {
    if (auto* t = as_token(*v)) {
      if (t->kind == TokenKind::Url && only) return ClipPathValue{};
      if (t->kind != TokenKind::Ident) return std::nullopt;
      std::string w = ascii_lower(t->text);
      if (w == "none") {
        if (only) return ClipPathValue{};
        return std::nullopt;
      }
      if (!is_geometry_box(w)) return std::nullopt;
      continue;
    }
    auto* f = as_function(*v);
    if (!f || shape) return std::nullopt;
    if (f->name == "url") {
      if (only) return ClipPathValue{};
      return std::nullopt;
    }
    shape = parse_basic_shape(*f);
    if (!shape) return std::nullopt;
  }
  if (!shape) {
    shape = ClipShape{};
    for (auto& e : shape->inset) e = LengthPercentage::px(0);
    for (auto& r : shape->radii) r = LengthPercentage::px(0);
  }
  return ClipPathValue(std::make_shared<const ClipShape>(std::move(*shape)));
}

std::optional<ShapeRadius> parse_shape_radius(const ComponentValue& value) {
  if (is_ident(value, "closest-side")) return ShapeRadius{ShapeRadius::ClosestSide, 0};
  if (is_ident(value, "farthest-side")) return ShapeRadius{ShapeRadius::FarthestSide, 0};
  auto l = shape_length(value);
  if (!l) return std::nullopt;
  return ShapeRadius{l->kind == LengthPercentage::Px ? uint32_t(ShapeRadius::Px)
                                                     : uint32_t(ShapeRadius::Percent),
                     l->a};
}

std::optional<std::vector<LengthPercentage>> parse_shape_lengths(ValueList values) {
  return each_value<LengthPercentage>(values, shape_length);
}

}  // namespace css
