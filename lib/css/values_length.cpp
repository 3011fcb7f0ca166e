/*
 * Parses CSS lengths, percentages and math functions, and reduces them to a px part and a
 * percentage part. A math function is parsed by recursive descent into a CalcNode tree, which is
 * then evaluated once against default sizes to learn whether it gives a number, a
 * length-percentage or nothing valid. Trees of numbers and px fold into a plain px length; others
 * are kept in the Length and evaluated again through Length::to_px when a real LengthContext is
 * known. Percentages stay apart from px until a caller supplies the reference length. Errors
 * travel as empty optionals while parsing and as CalcValue::Invalid while evaluating.
 */
#include "css/values_length.h"

#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "css/values_keywords.h"
#include "css/values_reader.h"

namespace css {
namespace {

constexpr float kLengthLimit = 10000000.0f;
// parse_math_function refuses a function entered at this depth or deeper. Functions nested
// directly in each other are entered at 0, 2, 4 and so on, so the 17th (depth 32) is accepted and
// the 18th (depth 34) refused.
constexpr uint32_t kMaxParseDepth = 33;
constexpr uint32_t kMaxEvalDepth = 65;
// A chain of more operators than this builds a tree deeper than evaluation
// goes; refusing it at once also keeps page input from building trees whose
// recursive destruction would exhaust the stack.
constexpr size_t kMaxOperatorChain = kMaxEvalDepth - 1;

float clamp_limit(float v) {
  // std::clamp would hand a NaN straight back, since its comparisons are all false, so NaN has to
  // be caught first.
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kLengthLimit, kLengthLimit);
}

struct UnitEntry {
  std::string_view unit;
  int32_t kind;
  float factor;
};

// Several units share a kind: the small, large and dynamic viewport units resolve like the plain
// ones, and the inline and block units like width and height. After this lookup 5svi and 5vw are
// the same Length. Absolute units are missing because absolute_px converts them before this table
// is searched.
const UnitEntry kUnits[] = {
    {"px", Length::Px, 1},        {"em", Length::Em, 1},        {"rem", Length::Rem, 1},
    {"ex", Length::Ex, 1},        {"ch", Length::Ch, 1},        {"ic", Length::Ic, 1},
    {"lh", Length::Lh, 1},        {"cap", Length::Cap, 1},      {"rex", Length::Rex, 1},
    {"rch", Length::Rch, 1},      {"ric", Length::Ric, 1},      {"rlh", Length::Rlh, 1},
    {"rcap", Length::Rcap, 1},    {"vw", Length::Vw, 1},        {"vi", Length::Vw, 1},
    {"svw", Length::Vw, 1},       {"lvw", Length::Vw, 1},       {"dvw", Length::Vw, 1},
    {"svi", Length::Vw, 1},       {"lvi", Length::Vw, 1},       {"dvi", Length::Vw, 1},
    {"vh", Length::Vh, 1},        {"vb", Length::Vh, 1},        {"svh", Length::Vh, 1},
    {"lvh", Length::Vh, 1},       {"dvh", Length::Vh, 1},       {"svb", Length::Vh, 1},
    {"lvb", Length::Vh, 1},       {"dvb", Length::Vh, 1},       {"vmin", Length::Vmin, 1},
    {"svmin", Length::Vmin, 1},   {"lvmin", Length::Vmin, 1},   {"dvmin", Length::Vmin, 1},
    {"vmax", Length::Vmax, 1},    {"svmax", Length::Vmax, 1},   {"lvmax", Length::Vmax, 1},
    {"dvmax", Length::Vmax, 1},   {"cqw", Length::Cqw, 1},      {"cqi", Length::Cqw, 1},
    {"cqh", Length::Cqh, 1},      {"cqb", Length::Cqh, 1},      {"cqmin", Length::Cqmin, 1},
    {"cqmax", Length::Cqmax, 1},
};

// Absolute units: value × 96 divided by the length of an inch in the unit.
std::optional<float> absolute_px(float value, std::string_view unit) {
  // One inch is 96px, so 2.54cm also gives 96px and 12pt gives 12 × 96 / 72 = 16px. The unit must
  // already be lower case, which is why the quarter millimetre is matched as q.
  if (unit == "in") return value * 96.0f;
  if (unit == "cm") return value * 96.0f / 2.54f;
  if (unit == "mm") return value * 96.0f / 25.4f;
  if (unit == "q") return value * 96.0f / 101.6f;
  if (unit == "pt") return value * 96.0f / 72.0f;
  if (unit == "pc") return value * 96.0f / 6.0f;
  return std::nullopt;
}

CalcNode number_node(float v) {
  CalcNode n;
  n.kind = CalcNode::Number;
  n.number = v;
  return n;
}

CalcNode leaf_node(Length l) {
  CalcNode n;
  n.kind = CalcNode::Leaf;
  n.leaf = std::move(l);
  return n;
}

// The left operand becomes child 0 and the right one child 1. evaluate_calc relies on that order
// for Difference and Quotient.
CalcNode binary(CalcNode::Kind kind, CalcNode a, CalcNode b) {
  CalcNode n;
  n.kind = kind;
  n.children.push_back(std::move(a));
  n.children.push_back(std::move(b));
  return n;
}

// Reads one operand and then any run of * and / operators, leaving pos on the first item that is
// neither, for parse_calc_sum to judge. The caller must pass a pos inside values, because the
// first read is unchecked. The tree leans left: 10px * 2 / 4 becomes Quotient(Product(10px, 2),
// 4).
std::optional<CalcNode> parse_calc_product(ValueSpan values, size_t& pos, uint32_t depth) {
  auto first = parse_calc_value(*values[pos++], depth);
  if (!first) return std::nullopt;
  CalcNode node = std::move(*first);
  for (size_t chain = 0; pos < values.size(); ++chain) {
    bool mul = is_delim(*values[pos], '*');
    if (!mul && !is_delim(*values[pos], '/')) break;
    // chain counts the operators already joined, so the 64th is accepted and the 65th refused.
    // With 64 of them the first operand lies 64 levels below the top of the chain, the last depth
    // evaluate_calc accepts when the chain is the whole expression.
    if (chain == kMaxOperatorChain) return std::nullopt;
    // Steps over the operator; an expression that ends in one has no right operand and fails.
    if (++pos >= values.size()) return std::nullopt;
    auto rhs = parse_calc_value(*values[pos++], depth);
    if (!rhs) return std::nullopt;
    node = binary(mul ? CalcNode::Product : CalcNode::Quotient, std::move(node), std::move(*rhs));
  }
  return node;
}

// Parses one comma-separated argument. An argument that is empty or only whitespace leaves no
// values, which parse_calc_sum refuses.
std::optional<CalcNode> parse_sum_part(std::span<const ComponentValue> part, uint32_t depth) {
  auto refs = non_whitespace(part);
  return parse_calc_sum(refs, depth);
}

std::optional<CalcNode> parse_clamp(std::span<const ComponentValue> args, uint32_t depth) {
  auto parts = split_commas(args);
  if (parts.size() != 3) return std::nullopt;
  auto is_none = [](std::span<const ComponentValue> part) {
    auto refs = non_whitespace(part);
    return refs.size() == 1 && is_ident(*refs[0], "none");
  };
  auto value = parse_sum_part(parts[1], depth);
  if (!value) return std::nullopt;
  // With a maximum of none, the value is copied to serve as its own maximum, so the upper bound
  // has no effect. The copy has to be made before value is moved into a node below.
  std::optional<CalcNode> hi = is_none(parts[2]) ? value : parse_sum_part(parts[2], depth);
  if (!hi) return std::nullopt;
  // With no minimum the clamp reduces to min(value, maximum). For clamp(none, 5px, none) that is
  // min(5px, 5px), still 5px.
  if (is_none(parts[0])) {
    CalcNode n;
    n.kind = CalcNode::Min;
    n.children.push_back(std::move(*value));
    n.children.push_back(std::move(*hi));
    return n;
  }
  auto lo = parse_sum_part(parts[0], depth);
  if (!lo) return std::nullopt;
  CalcNode n;
  n.kind = CalcNode::Clamp;
  n.children.push_back(std::move(*lo));
  n.children.push_back(std::move(*value));
  n.children.push_back(std::move(*hi));
  return n;
}

// round([strategy,] value[, step]), mod(value, divisor), rem(value,
// divisor): the step may be left out only of a number, and is then 1.
std::optional<CalcNode> parse_stepped(std::string_view name, std::span<const ComponentValue> args, uint32_t depth) {
  auto parts = split_commas(args);
  CalcNode n;
  n.kind = name == "round" ? CalcNode::Round : name == "mod" ? CalcNode::Mod : CalcNode::Rem;
  // The strategy travels in the node's float field and evaluate_calc casts it back to the enum.
  // Mod and Rem nodes carry it too, but their evaluation does not read it.
  n.number = CalcNode::Nearest;
  if (n.kind == CalcNode::Round && !parts.empty()) {
    auto refs = non_whitespace(parts[0]);
    static constexpr std::pair<const char*, CalcNode::RoundStrategy> kStrategies[] = {
        {"nearest", CalcNode::Nearest}, {"up", CalcNode::Up}, {"down", CalcNode::Down}, {"to-zero", CalcNode::ToZero}};
    for (auto [word, strategy] : kStrategies) {
      // Only a first argument that is a single strategy word is taken off the list; anything else
      // stays as the value, so round(pi, 2) still rounds pi. round(up) is left with no arguments
      // and is refused below.
      if (refs.size() == 1 && is_ident(*refs[0], word)) {
        n.number = strategy;
        parts.erase(parts.begin());
        break;
      }
    }
  }
  if (parts.empty() || parts.size() > 2 || (n.kind != CalcNode::Round && parts.size() != 2)) return std::nullopt;
  for (auto part : parts) {
    auto child = parse_sum_part(part, depth);
    if (!child) return std::nullopt;
    n.children.push_back(std::move(*child));
  }
  if (n.children.size() == 1) {
    // Catches a bare length such as round(5px). A length under an operator, as in round(2px * 3),
    // gets past this test but evaluates to Invalid, because the step of 1 added here is a number
    // and the types differ.
    if (n.children[0].kind == CalcNode::Leaf) return std::nullopt;
    n.children.push_back(number_node(1));
  }
  return n;
}

// Adds or subtracts two results of the same type part by part.
CalcValue add(const CalcValue& a, const CalcValue& b, float sign) {
  // An empty CalcValue has type Invalid, so a mismatch such as 1px + 2 makes the whole expression
  // invalid. With equal types the parts combine separately: (10px + 50%) - (4px + 20%) gives 6px
  // and 30%.
  if (a.type == CalcValue::Invalid || a.type != b.type) return {};
  return {a.px + sign * b.px, a.percent + sign * b.percent, a.number + sign * b.number, a.type};
}

CalcValue scale(CalcValue v, float f) {
  v.px *= f;
  v.percent *= f;
  v.number *= f;
  return v;
}

// Gives one number by which two values can be ordered. Percentages count against the viewport
// width here, for the comparison only: the winner keeps its own parts. With a 1000px viewport
// min(50%, 400px) compares 500 with 400 and picks 400px; at 600px it compares 300 with 400 and
// returns 50%, which is still resolved against the real reference later.
float compare_key(const CalcValue& v, const LengthContext& ctx) {
  if (v.type == CalcValue::Number) return v.number;
  if (v.percent != 0 && ctx.viewport_read) *ctx.viewport_read = true;
  return v.px + v.percent * ctx.viewport_width / 100.0f;
}

CalcValue evaluate_extreme(const CalcNode& node, const LengthContext& ctx, uint32_t depth,
                           bool want_min) {
  CalcValue best;
  float best_key = 0;
  for (size_t i = 0; i < node.children.size(); ++i) {
    CalcValue v = evaluate_calc(node.children[i], ctx, depth + 1);
    if (v.type == CalcValue::Invalid) return {};
    if (i > 0 && v.type != best.type) return {};
    float key = compare_key(v, ctx);
    // The first child is taken whatever its key, so best_key needs no special starting value.
    // Later children replace it only on a strict comparison, so a tie keeps the earlier one.
    if (i == 0 || (want_min ? key < best_key : key > best_key)) {
      best = v;
      best_key = key;
    }
  }
  return best;
}

// The size of one font-relative unit other than em: measured in the font
// when the context has a source, else its fallback.
float font_unit_px(int32_t kind, const LengthContext& ctx) {
  bool root = kind >= Length::Rex;
  // Line heights go first because they come from the computed line height, not from the measured
  // sizes. Without a source they fall back to 1.2 times the font size.
  if (kind == Length::Lh || kind == Length::Rlh) {
    if (ctx.font_units) return root ? ctx.font_units->root_line_height() : ctx.font_units->element_line_height();
    return FontUnitSizes::fallback(root ? ctx.root_font_size : ctx.font_size).normal_line_height;
  }
  FontUnitSizes sizes = ctx.font_units ? (root ? ctx.font_units->root_units() : ctx.font_units->element_units())
                                       : FontUnitSizes::fallback(root ? ctx.root_font_size : ctx.font_size);
  // Maps a root unit onto its element twin, so one switch serves both. This needs the enum to list
  // both groups in the same order: Rcap (24) minus the distance of 5 gives Cap (19), which the
  // default case handles.
  switch (root ? kind - (Length::Rex - Length::Ex) : kind) {
    case Length::Ex: return sizes.ex;
    case Length::Ch: return sizes.ch;
    case Length::Ic: return sizes.ic;
    default: return sizes.cap;
  }
}

float unit_px(const Length& l, const LengthContext& ctx) {
  float v = l.value;
  if (l.is_font_unit()) return v * font_unit_px(l.kind, ctx);
  // The range test depends on Vw, Vh, Vmin and Vmax being neighbours in the enum. Container units
  // lie outside it and do not set the flag.
  if (ctx.viewport_read && l.kind >= Length::Vw && l.kind <= Length::Vmax) *ctx.viewport_read = true;
  switch (l.kind) {
    case Length::Px: case Length::FontKeyword: return v;
    case Length::Em: return v * ctx.font_size;
    case Length::Rem: return v * ctx.root_font_size;
    case Length::Vw: return v * ctx.viewport_width / 100.0f;
    case Length::Vh: return v * ctx.viewport_height / 100.0f;
    case Length::Vmin: return v * std::min(ctx.viewport_width, ctx.viewport_height) / 100.0f;
    case Length::Vmax: return v * std::max(ctx.viewport_width, ctx.viewport_height) / 100.0f;
    case Length::Cqw: return v * ctx.container_width / 100.0f;
    case Length::Cqh: return v * ctx.container_height / 100.0f;
    case Length::Cqmin: return v * std::min(ctx.container_width, ctx.container_height) / 100.0f;
    case Length::Cqmax: return v * std::max(ctx.container_width, ctx.container_height) / 100.0f;
    default: return 0;
  }
}

struct TestedMath {
  CalcNode node;
  CalcValue value;
};

// A math function parsed and evaluated against the fixed parse-time context.
std::optional<TestedMath> test_evaluate(const ComponentValue& value) {
  auto* f = as_function(value);
  if (!f || !is_math_function(f->name)) return std::nullopt;
  auto node = parse_math_function(f->name, f->args, 0);
  if (!node) return std::nullopt;
  CalcValue v = evaluate_calc(*node, MathContext{}, 0);
  return TestedMath{std::move(*node), v};
}

}  // namespace

float LengthPercentage::resolve(float reference) const {
  switch (kind) {
    case Px: return a;
    case Percent: return a * reference / 100.0f;
    // With a = 10, b = 50 and a reference of 200 this gives 10 + 100 = 110px. Auto has no size and
    // falls to 0 below.
    case Calc: return a + b * reference / 100.0f;
    default: return 0;
  }
}

std::optional<Length> length_from_dimension(float value, std::string_view unit) {
  // Absolute units become px at once and lose their original unit, which is what lets
  // CalcNode::is_absolute look for px alone.
  if (auto px = absolute_px(value, unit)) return Length::px(*px);
  for (const auto& e : kUnits) {
    if (e.unit == unit) return Length{e.kind, value * e.factor, nullptr};
  }
  return std::nullopt;
}

// The names must match those parse_math_function handles. Both test_evaluate and parse_calc_value
// ask here first, so a name added only to the parser would never reach it.
bool is_math_function(std::string_view name) {
  return name == "calc" || name == "min" || name == "max" || name == "clamp" || name == "round" || name == "mod" ||
         name == "rem" ||
         name == "-moz-calc" || name == "-webkit-calc";
}

bool CalcNode::is_absolute(const CalcNode& node) {
  switch (node.kind) {
    case Number: return true;
    case Leaf: return node.leaf.kind == Length::Px;
    default:
      return std::all_of(node.children.begin(), node.children.end(),
                         [](const CalcNode& c) { return is_absolute(c); });
  }
}

std::optional<CalcNode> parse_math_function(std::string_view name,
                                            std::span<const ComponentValue> args,
                                            uint32_t depth) {
  if (depth >= kMaxParseDepth) return std::nullopt;
  // Together with the step parse_calc_value takes before calling back, this makes each nested
  // function cost two levels.
  depth += 1;
  if (name == "calc" || name == "-moz-calc" || name == "-webkit-calc") {
    return parse_sum_part(args, depth);
  }
  if (name == "min" || name == "max") {
    CalcNode n;
    n.kind = name == "min" ? CalcNode::Min : CalcNode::Max;
    for (auto part : split_commas(args)) {
      auto child = parse_sum_part(part, depth);
      if (!child) return std::nullopt;
      n.children.push_back(std::move(*child));
    }
    if (n.children.empty()) return std::nullopt;
    return n;
  }
  if (name == "clamp") return parse_clamp(args, depth);
  if (name == "round" || name == "mod" || name == "rem") return parse_stepped(name, args, depth);
  return std::nullopt;
}

// Handles + and - and leaves * and / to parse_calc_product, which gives those their higher
// precedence. The tree leans left, so 10px - 2px - 3px is (10px - 2px) - 3px = 5px. Types are not
// checked here; evaluate_calc does that.
std::optional<CalcNode> parse_calc_sum(ValueSpan values, uint32_t depth) {
  if (values.empty()) return std::nullopt;
  size_t pos = 0;
  auto first = parse_calc_product(values, pos, depth);
  if (!first) return std::nullopt;
  CalcNode node = std::move(*first);
  for (size_t chain = 0; pos < values.size(); ++chain) {
    bool plus = is_delim(*values[pos], '+');
    // Two values with no operator between them fail the whole expression. In 1px -2px the sign
    // belongs to the second dimension token, so no minus operator is found.
    if (!plus && !is_delim(*values[pos], '-')) return std::nullopt;
    if (chain == kMaxOperatorChain) return std::nullopt;
    if (++pos >= values.size()) return std::nullopt;
    auto rhs = parse_calc_product(values, pos, depth);
    if (!rhs) return std::nullopt;
    node = binary(plus ? CalcNode::Sum : CalcNode::Difference, std::move(node), std::move(*rhs));
  }
  return node;
}

std::optional<CalcNode> parse_calc_value(const ComponentValue& value, uint32_t depth) {
  if (auto* t = as_token(value)) {
    switch (t->kind) {
      // A bare 0 is a number here, not a length, so calc(0) gives no length although a plain 0
      // does in parse_length_percentage.
      case TokenKind::Number: return number_node(token_number(*t));
      case TokenKind::Percentage: return leaf_node(Length::percent(token_number(*t)));
      case TokenKind::Dimension:
        if (auto l = length_from_dimension(token_number(*t), t->text)) return leaf_node(*l);
        return std::nullopt;
      case TokenKind::Ident: {
        std::string w = ascii_lower(t->text);
        if (w == "e") return number_node(2.7182817f);
        if (w == "pi") return number_node(3.1415927f);
        // Infinity is replaced by the finite length limit, so calc(infinity * 1px) comes out as
        // 10000000px.
        if (w == "infinity") return number_node(kLengthLimit);
        if (w == "-infinity") return number_node(-kLengthLimit);
        return std::nullopt;
      }
      default: return std::nullopt;
    }
  }
  if (auto* f = as_function(value)) {
    if (!is_math_function(f->name)) return std::nullopt;
    return parse_math_function(f->name, f->args, depth + 1);
  }
  if (auto* b = as_block(value); b && b->bracket == '(') {
    auto refs = non_whitespace(b->contents);
    return parse_calc_sum(refs, depth + 1);
  }
  return std::nullopt;
}

// Computes a node bottom-up. An operand that is Invalid, by its type or by reaching the depth
// limit, makes its parent Invalid too, so one bad operand fails the whole tree.
CalcValue evaluate_calc(const CalcNode& node, const LengthContext& ctx, uint32_t depth) {
  if (depth >= kMaxEvalDepth) return {};
  auto child = [&](size_t i) { return evaluate_calc(node.children[i], ctx, depth + 1); };
  switch (node.kind) {
    case CalcNode::Number: return {0, 0, node.number, CalcValue::Number};
    case CalcNode::Leaf: {
      auto parts = Length::to_px(node.leaf, ctx);
      if (!parts) return {};
      return {parts->px, parts->percent, 0, CalcValue::LengthPercentage};
    }
    case CalcNode::Sum: return add(child(0), child(1), 1.0f);
    case CalcNode::Difference: return add(child(0), child(1), -1.0f);
    case CalcNode::Product: {
      CalcValue a = child(0), b = child(1);
      // At least one factor has to be a number: 2 * (10px + 5%) scales both parts to 20px and 10%,
      // while 2px * 3px has no type to return.
      if (a.type == CalcValue::Invalid || b.type == CalcValue::Invalid) return {};
      if (a.type == CalcValue::Number) return scale(b, a.number);
      if (b.type == CalcValue::Number) return scale(a, b.number);
      return {};
    }
    case CalcNode::Quotient: {
      CalcValue a = child(0), b = child(1);
      // The divisor must be a number other than 0, so neither 10px / 2px nor 10px / 0 gives a
      // value.
      if (a.type == CalcValue::Invalid || b.type != CalcValue::Number || b.number == 0) return {};
      return scale(a, 1.0f / b.number);
    }
    case CalcNode::Min: return evaluate_extreme(node, ctx, depth, true);
    case CalcNode::Max: return evaluate_extreme(node, ctx, depth, false);
    case CalcNode::Clamp: {
      // max(minimum, min(value, maximum))
      CalcValue lo = child(0), v = child(1), hi = child(2);
      if (lo.type == CalcValue::Invalid || v.type != lo.type || hi.type != lo.type) return {};
      // Taking the maximum first and the minimum last lets the minimum win when the bounds cross:
      // clamp(20px, 15px, 10px) goes to 10px and then to 20px.
      CalcValue inner = compare_key(hi, ctx) < compare_key(v, ctx) ? hi : v;
      return compare_key(lo, ctx) < compare_key(inner, ctx) ? inner : lo;
    }
    case CalcNode::Round:
    case CalcNode::Mod:
    case CalcNode::Rem: {
      // Both of one type; a value with a percentage is not known before
      // layout, and a step of 0 has no multiples: neither is a value here.
      CalcValue a = child(0), b = child(1);
      if (a.type == CalcValue::Invalid || a.type != b.type || a.percent != 0 || b.percent != 0) return {};
      const bool number = a.type == CalcValue::Number;
      const double x = number ? a.number : a.px, step = number ? b.number : b.px;
      if (step == 0 || !std::isfinite(x) || !std::isfinite(step)) return {};
      double r = 0;
      if (node.kind == CalcNode::Round) {
        // The step's sign is dropped so that it cannot reverse the direction: round(up, 7, -2)
        // takes 3.5 up to 4 and gives 8. Dividing by -2 would take -3.5 up to -3 and give 6.
        const double q = x / std::abs(step);
        switch (uint8_t(node.number)) {
          case CalcNode::Up: r = std::ceil(q); break;
          case CalcNode::Down: r = std::floor(q); break;
          case CalcNode::ToZero: r = std::trunc(q); break;
          // Adding a half and flooring sends -2.5 to -2, where std::round would give -3.
          default: r = std::floor(q + 0.5); break;  // halfway goes up
        }
        r *= std::abs(step);
      } else {
        const double q = x / step;
        // mod floors the quotient and so takes the divisor's sign, while rem truncates and keeps
        // the value's sign. For -7 and 3 the quotient is about -2.33: mod gives -7 + 9 = 2 and rem
        // gives -7 + 6 = -1.
        r = x - step * (node.kind == CalcNode::Mod ? std::floor(q) : std::trunc(q));
      }
      if (number) return {0, 0, float(r), CalcValue::Number};
      return {clamp_limit(float(r)), 0, 0, CalcValue::LengthPercentage};
    }
  }
  return {};
}

std::optional<Length::Parts> Length::to_px(const Length& length, const LengthContext& ctx) {
  if (length.is_length()) {
    return Parts{clamp_limit(unit_px(length, ctx)), 0};
  }
  if (length.kind == Percent) return Parts{0, clamp_limit(length.value)};
  if (length.kind == Calc && length.calc) {
    CalcValue v = evaluate_calc(*length.calc, ctx, 0);
    // Rejects an expression that gives a plain number as well as an invalid one, since neither has
    // px and percentage parts.
    if (v.type != CalcValue::LengthPercentage) return std::nullopt;
    return Parts{v.px, v.percent};
  }
  return std::nullopt;
}

std::optional<Length> parse_length_percentage(const ComponentValue& value) {
  if (auto* t = as_token(value)) {
    switch (t->kind) {
      case TokenKind::Number:
        // Zero is the only number accepted without a unit.
        if (token_number(*t) == 0) return Length::px(0);
        return std::nullopt;
      case TokenKind::Percentage: return Length::percent(token_number(*t));
      case TokenKind::Dimension: return length_from_dimension(token_number(*t), t->text);
      default: return std::nullopt;
    }
  }
  auto math = test_evaluate(value);
  if (!math || math->value.type != CalcValue::LengthPercentage) return std::nullopt;
  // Folding is exact because such a tree reads nothing from the context: calc(1in + 4px) becomes
  // 100px whatever the font or viewport.
  if (CalcNode::is_absolute(math->node)) return Length::px(math->value.px);
  // Copies of the Length share this tree. Length equality compares the pointer, so two separately
  // parsed expressions with the same text are not equal.
  return Length{Length::Calc, 0, std::make_shared<const CalcNode>(std::move(math->node))};
}

std::optional<Length> parse_non_negative_length_percentage(const ComponentValue& value) {
  auto l = parse_length_percentage(value);
  if (!l) return std::nullopt;
  // Tests the source value, not the result, because a folded function looks like a plain px
  // length. calc(2px - 5px) becomes 0, while a literal -3px is refused. An unfolded expression
  // passes with its sign unchecked, so it can still resolve below zero.
  if (as_function(value)) {
    if (l->kind == Length::Px && l->value < 0) l->value = 0;
    return l;
  }
  if (l->is_negative()) return std::nullopt;
  return l;
}

LengthPercentage compute_length_percentage(const Length& length, const LengthContext& ctx) {
  // Percentages return early so that 0% keeps its kind. Through the parts below it would match
  // percent == 0 and become 0px.
  if (length.kind == Length::Percent) return LengthPercentage::percent(clamp_limit(length.value));
  auto parts = Length::to_px(length, ctx);
  // Auto and expressions without a length result end up as the default LengthPercentage, whose
  // kind is Auto.
  if (!parts) return {};
  if (parts->percent == 0) return LengthPercentage::px(parts->px);
  if (parts->px == 0) return LengthPercentage::percent(parts->percent);
  return {LengthPercentage::Calc, parts->px, parts->percent};
}

float resolve_length(const Length& length, const LengthContext& ctx, float percent_base) {
  auto parts = Length::to_px(length, ctx);
  // A length without parts, such as auto, counts as 0, so callers that treat auto specially must
  // test for it beforehand.
  if (!parts) return 0;
  return clamp_limit(parts->px + parts->percent * percent_base / 100.0f);
}

std::optional<float> math_function_number(const ComponentValue& value) {
  auto math = test_evaluate(value);
  if (!math || math->value.type != CalcValue::Number) return std::nullopt;
  return math->value.number;
}

std::optional<float> number_or_percentage(const ComponentValue& value) {
  // Only a percentage token is divided. calc(50%) evaluates to a length-percentage, not a number,
  // and so gives nothing.
  if (auto* t = as_token(value); t && t->kind == TokenKind::Percentage) return t->value / 100.0f;
  return number_value(value);
}

std::optional<float> calc_number(const ComponentValue& value) {
  return math_function_number(value);
}

std::optional<float> number_value(const ComponentValue& value) {
  if (auto* t = as_token(value)) {
    if (t->kind == TokenKind::Number) return token_number(*t);
    return std::nullopt;
  }
  return calc_number(value);
}

bool is_number(const ComponentValue& value) { return number_value(value).has_value(); }

std::optional<int32_t> parse_integer(const ComponentValue& value) {
  float v;
  if (auto* t = as_token(value)) {
    // A number token without the flag is refused, not rounded. Only math results are rounded, so
    // calc(5 / 2) gives 3.
    if (t->kind != TokenKind::Number || !t->flag) return std::nullopt;
    v = token_number(*t);
  } else {
    auto n = calc_number(value);
    if (!n) return std::nullopt;
    v = std::round(*n);
  }
  if (std::isnan(v)) return 0;
  // The bounds lie inside the int32_t range of about ±2.147e9. NaN is dealt with first because the
  // clamp would let it through.
  return base::saturating_cast<int32_t>(std::clamp(v, -2e9f, 2e9f));
}

std::optional<Length> next_auto_or_length(ValueCursor& cursor) {
  if (cursor.at_end()) return std::nullopt;
  // The value is consumed even when it turns out to be unusable. An empty result at the end of the
  // list leaves error untouched, so the caller tells the two cases apart by that flag.
  const ComponentValue& v = *cursor.values[cursor.pos++];
  if (is_ident(v, "auto")) return Length::auto_();
  auto l = parse_length_percentage(v);
  if (!l) cursor.error = true;
  return l;
}

uint8_t next_overflow_keyword(ValueCursor& cursor) {
  if (cursor.at_end()) return 255;
  const ComponentValue& v = *cursor.values[cursor.pos++];
  auto* text = ident_text(v);
  // The word is lower-cased here because the overflow table matches exactly; a value without ident
  // text takes the same 255 path as an unknown word.
  uint8_t code = text && !text->empty() ? overflow_keyword(ascii_lower(*text)) : 255;
  if (code == 255) cursor.error = true;
  return code;
}

}  // namespace css
