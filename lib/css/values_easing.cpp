/*
 * Turns CSS timing functions, times and the transition and animation properties into values, and
 * evaluates or prints the timing functions. parse_animation_property picks a parser by property
 * name: a longhand goes through parse_list, which applies one item parser to each comma item,
 * while the two shorthands fill several parallel lists item by item. Both routes end in
 * list_declaration, which tags a shared list with a numeric kind. Failure travels up as an empty
 * optional, a null list or false, and out is written only once a whole value has parsed. The
 * evaluators lean on limits set while parsing, such as x control points within 0 to 1 and stop
 * inputs that never fall.
 */
#include "css/values_easing.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "css/property_table.h"
#include "css/values.h"
#include "css/values_keywords.h"
#include "css/values_length.h"
#include "css/values_reader.h"

namespace css {
namespace {

// --- cubic Bézier ------------------------------------------------------------

struct Cubic {
  // Power-form coefficients of one Bézier coordinate whose end points are fixed at 0 and 1. They
  // sum to 1, so at(1) is 1. With p1 = p2 = 0.25 they are c = 0.75, b = -0.75, a = 1, and at(0.5)
  // is 0.3125.
  double a, b, c;
  explicit Cubic(double p1, double p2) {
    c = 3.0 * p1;
    b = 3.0 * (p2 - p1) - c;
    a = 1.0 - c - b;
  }
  double at(double t) const { return ((a * t + b) * t + c) * t; }
  double slope(double t) const { return (3.0 * a * t + 2.0 * b) * t + c; }
};

// Solves the x curve for the parameter t that gives x, then reads the y curve at that t. Inputs
// outside 0 to 1 continue in a straight line along the tangent at the nearer end.
double evaluate_cubic(const Easing& e, double x) {
  double x1 = e.x1, y1 = e.y1, x2 = e.x2, y2 = e.y2;
  // Both control points lie on the diagonal, so the curve is the identity and no solving is
  // needed.
  if (x1 == y1 && x2 == y2) return x;
  if (x <= 0) {
    double slope = 0;
    // The tangent at the start runs towards the first control point that differs from (0, 0). For
    // ease it is 0.1 / 0.25 = 0.4, so x = -0.5 gives -0.2. A vertical tangent leaves the slope at
    // 0, which avoids dividing by zero.
    if (x1 > 0) {
      slope = y1 / x1;
    } else if (y1 == 0 && x2 > 0) {
      slope = y2 / x2;
    }
    return x * slope;
  }
  if (x >= 1) {
    double slope = 0;
    // Mirror image of the start: the tangent comes from the last control point that differs from
    // (1, 1), and the line passes through (1, 1).
    if (x2 < 1) {
      slope = (y2 - 1) / (x2 - 1);
    } else if (x1 < 1 && y2 == 1) {
      slope = (y1 - 1) / (x1 - 1);
    }
    return (x - 1) * slope + 1;
  }
  Cubic cx(x1, x2), cy(y1, y2);
  double t = x;
  bool solved = false;
  // Newton's method, starting from t = x, usually needs few rounds. If the error is still too
  // large after eight updates, solved stays false and bisection takes over.
  for (int i = 0; i < 8; ++i) {
    double err = cx.at(t) - x;
    if (std::fabs(err) < 1e-7) {
      solved = true;
      break;
    }
    double d = cx.slope(t);
    // A nearly flat x curve would make the next division throw t far outside 0 to 1, so the search
    // is handed to bisection.
    if (std::fabs(d) < 1e-6) break;
    t -= err / d;
  }
  if (!solved) {
    // Bisection relies on the x curve not falling between 0 and 1, which holds because x1 and x2
    // are kept within 0 to 1. The 64 rounds bound the loop even if the tolerance is never reached.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 64 && std::fabs(cx.at(t) - x) >= 1e-7; ++i) {
      if (x > cx.at(t)) {
        lo = t;
      } else {
        hi = t;
      }
      t = (lo + hi) * 0.5;
    }
  }
  return cy.at(t);
}

// Counts the steps passed at x and divides by the number of jumps. With four JumpEnd steps, x =
// 0.5 gives 2 / 4 = 0.5; with before set it gives 1 / 4 = 0.25.
double evaluate_steps(const Easing& e, double x, bool before) {
  double n = e.step_count == 0 ? 1.0 : double(e.step_count);
  double s = std::floor(x * n);
  if (e.step_position == Easing::JumpStart || e.step_position == Easing::JumpBoth) s += 1;
  // Exactly on a step boundary, the before phase still shows the step that precedes it.
  if (before && x * n - std::trunc(x * n) == 0) s -= 1;
  double jumps = n;
  // JumpNone has one jump fewer than steps, so a count of 1 would divide by zero below;
  // parse_steps refuses that pair. JumpBoth has one more: with two steps, x = 0.5 gives 2 / 3.
  if (e.step_position == Easing::JumpNone) jumps = n - 1;
  if (e.step_position == Easing::JumpBoth) jumps = n + 1;
  // The two clamps act only on the side where x itself is in range. JumpStart with four steps at x
  // = 1 counts 5 and is cut to 4, while x = 1.5 with JumpEnd keeps 6 / 4 = 1.5.
  if (s < 0 && x >= 0) s = 0;
  if (s > jumps && x <= 1) s = jumps;
  return s / jumps;
}

// Interpolates inside the segment that holds x. Inputs must not decrease, which parse_linear
// ensures.
double evaluate_linear_stops(const std::vector<LinearStop>& stops, double x) {
  if (stops.empty()) return x;
  if (stops.size() == 1) return stops[0].output;
  // The stops are floats, so x is compared as a float too. As a double, 0.1 is slightly less than
  // 0.1f and would miss a stop placed at 10%.
  float xf = float(x);
  size_t i = 0;
  // The last stop is never chosen as a segment start, so stops[i + 1] exists. Below the first stop
  // i stays 0 and beyond the last it names the final segment, so both ends extrapolate. Where
  // stops share an input, the later one wins, which makes the output jump there.
  for (size_t k = 0; k + 1 < stops.size(); ++k) {
    if (xf >= stops[k].input) i = k;
  }
  const LinearStop& p = stops[i];
  const LinearStop& q = stops[i + 1];
  float dx = q.input - p.input;
  // A segment of no width has no slope to divide by; its end value is taken instead.
  if (std::fabs(dx) < 1e-9f) return q.output;
  float dy = q.output - p.output;
  return double(p.output) + double(dy) * ((x - double(p.input)) / double(dx));
}

// --- parsing -----------------------------------------------------------------

std::optional<Easing> easing_keyword(std::string_view word) {
  // A default Easing has kind Linear, which evaluate returns unchanged.
  if (word == "linear") return Easing{};
  if (word == "ease") return Easing::ease();
  if (word == "ease-in") return Easing::cubic(0.42f, 0, 1, 1);
  if (word == "ease-out") return Easing::cubic(0, 0, 0.58f, 1);
  if (word == "ease-in-out") return Easing::cubic(0.42f, 0, 0.58f, 1);
  if (word == "step-start") return Easing::steps(1, Easing::JumpStart);
  if (word == "step-end") return Easing::steps(1, Easing::JumpEnd);
  return std::nullopt;
}

// Arguments split at top-level commas, each trimmed of whitespace.
std::vector<ValueSlice> easing_args(const Function& f) { return split_commas(f.args); }

std::optional<Easing> parse_cubic_bezier(const Function& f) {
  auto args = easing_args(f);
  if (args.size() != 4) return std::nullopt;
  float p[4];
  for (int i = 0; i < 4; ++i) {
    if (args[i].size() != 1) return std::nullopt;
    auto n = number_value(args[i][0]);
    if (!n) return std::nullopt;
    p[i] = *n;
  }
  // Only the x coordinates are limited, because evaluate_cubic needs one t for each x; y may
  // overshoot 0 to 1. The negated tests also turn away NaN.
  if (!(p[0] >= 0 && p[0] <= 1) || !(p[2] >= 0 && p[2] <= 1)) return std::nullopt;
  return Easing::cubic(p[0], p[1], p[2], p[3]);
}

std::optional<Easing> parse_steps(const Function& f) {
  auto args = easing_args(f);
  if (args.empty() || args.size() > 2 || args[0].size() != 1) return std::nullopt;
  auto* count = as_token(args[0][0]);
  if (!count || count->kind != TokenKind::Number || !count->flag) return std::nullopt;
  // Without a second argument the position is JumpEnd, which is also what to_css leaves unwritten.
  uint8_t position = Easing::JumpEnd;
  if (args.size() == 2) {
    if (args[1].size() != 1) return std::nullopt;
    auto word = ident_lowercase(args[1][0]);
    if (!word) return std::nullopt;
    if (*word == "jump-start" || *word == "start") {
      position = Easing::JumpStart;
    } else if (*word == "jump-end" || *word == "end") {
      position = Easing::JumpEnd;
    } else if (*word == "jump-none") {
      position = Easing::JumpNone;
    } else if (*word == "jump-both") {
      position = Easing::JumpBoth;
    } else {
      return std::nullopt;
    }
  }
  float n = count->value;
  // JumpNone needs at least two steps, since evaluate_steps divides by the count less one.
  if (n < 1 || (position == Easing::JumpNone && n < 2)) return std::nullopt;
  // The cap is applied before the conversion because turning a float beyond the range of uint32_t
  // into one is undefined.
  uint32_t stored = n > 1000000.0f ? 1000000u : uint32_t(n);
  return Easing::steps(stored, position);
}

// A stop as written: input stays empty until parse_linear has worked out a position for it.
struct PendingStop {
  std::optional<float> input;
  float output;
};

// Reads the stops, then fills in positions in three passes: the two ends, the rising order, and
// the gaps. Each pass needs the one before it.
std::optional<Easing> parse_linear(const Function& f) {
  auto args = easing_args(f);
  if (args.size() < 2) return std::nullopt;
  std::vector<PendingStop> stops;
  for (auto arg : args) {
    std::optional<float> output;
    std::vector<float> inputs;
    // The number and its percentages may come in either order, but there must be exactly one
    // number and at most two percentages.
    for (auto* v : non_whitespace(arg)) {
      auto* t = as_token(*v);
      if (t && t->kind == TokenKind::Number) {
        if (output) return std::nullopt;
        output = t->value;
      } else if (t && t->kind == TokenKind::Percentage) {
        inputs.push_back(t->value / 100.0f);
      } else {
        return std::nullopt;
      }
    }
    if (!output || inputs.size() > 2) return std::nullopt;
    if (inputs.empty()) stops.push_back({std::nullopt, *output});
    // Two percentages make two stops with the same output, a flat stretch: 0.5 20% 60% holds 0.5
    // from 0.2 to 0.6.
    for (float in : inputs) stops.push_back({in, *output});
  }
  // With both ends placed, every unplaced stop lies between two placed ones, as the gap pass
  // requires.
  if (!stops.front().input) stops.front().input = 0.0f;
  if (!stops.back().input) stops.back().input = 1.0f;
  float running = std::numeric_limits<float>::lowest();
  // Raises a position that falls below an earlier one. Positions 0, 150% and an unwritten last one
  // become 0, 1.5 and 1.5 rather than ending at 1.
  for (auto& s : stops) {
    if (!s.input) continue;
    s.input = std::max(*s.input, running);
    running = *s.input;
  }
  // Index a is the last placed stop and b the next; the stops between them are spread evenly. For
  // linear(0, 0.25, 1) the middle stop gets 0 + 1 * (1 - 0) / 2 = 0.5.
  size_t a = 0;
  for (size_t b = 1; b < stops.size(); ++b) {
    if (!stops[b].input) continue;
    float ia = *stops[a].input, ib = *stops[b].input;
    for (size_t k = a + 1; k < b; ++k) {
      stops[k].input = ia + float(k - a) * (ib - ia) / float(b - a);
    }
    a = b;
  }
  auto list = std::make_shared<std::vector<LinearStop>>();
  for (const auto& s : stops) list->push_back({*s.input, s.output});
  Easing e;
  e.kind = Easing::LinearStops;
  e.stops = std::move(list);
  return e;
}

// --- times -------------------------------------------------------------------

struct TimeValue {
  // False for a plain number, true for milliseconds. The calc() functions carry this along to
  // refuse mixed sums and products of two times.
  bool is_time;
  float value;
};

// Declared early because the operand parser calls back into it for nested parentheses.
std::optional<TimeValue> eval_time_sum(ValueSpan values, size_t& pos, uint32_t depth);

std::optional<TimeValue> eval_time_calc_operand(const ComponentValue& v, uint32_t depth) {
  // Bounds recursion on deeply nested input; depth grows by one for each inner calc() or
  // parenthesis.
  if (depth > 32) return std::nullopt;
  if (auto* t = as_token(v)) {
    if (t->kind == TokenKind::Number) return TimeValue{false, t->value};
    // Only dimension tokens go to parse_time. A nested calc() is handled below instead, so the
    // depth count carries on and an inner result may be a plain number.
    if (t->kind == TokenKind::Dimension) {
      auto ms = parse_time(v);
      if (!ms) return std::nullopt;
      return TimeValue{true, *ms};
    }
    return std::nullopt;
  }
  std::span<const ComponentValue> inner;
  if (is_function(v, "calc")) {
    inner = as_function(v)->args;
  } else if (is_block(v, '(')) {
    inner = as_block(v)->contents;
  } else {
    return std::nullopt;
  }
  auto refs = non_whitespace(inner);
  size_t pos = 0;
  auto r = eval_time_sum(refs, pos, depth + 1);
  // Leftover values after the sum make the operand invalid.
  if (!r || pos != refs.size()) return std::nullopt;
  return r;
}

// Handles * and / from left to right and stops at any other value, leaving pos there for
// eval_time_sum. This gives products precedence over sums.
std::optional<TimeValue> eval_time_calc_product(ValueSpan values, size_t& pos, uint32_t depth) {
  if (pos >= values.size()) return std::nullopt;
  auto acc = eval_time_calc_operand(*values[pos++], depth);
  if (!acc) return std::nullopt;
  while (pos < values.size()) {
    bool mul = is_delim(*values[pos], '*');
    if (!mul && !is_delim(*values[pos], '/')) break;
    if (++pos >= values.size()) return std::nullopt;
    auto rhs = eval_time_calc_operand(*values[pos++], depth);
    if (!rhs) return std::nullopt;
    if (mul) {
      // A time may be scaled by a number but not multiplied by a time: 2 * 1s / 4 gives 500, 1s *
      // 1s fails.
      if (acc->is_time && rhs->is_time) return std::nullopt;
      acc = TimeValue{acc->is_time || rhs->is_time, acc->value * rhs->value};
    } else {
      // The divisor must be a non-zero plain number, so the result keeps the kind of the left
      // side.
      if (rhs->is_time || rhs->value == 0) return std::nullopt;
      acc->value = acc->value / rhs->value;
    }
  }
  return acc;
}

std::optional<TimeValue> eval_time_sum(ValueSpan values, size_t& pos, uint32_t depth) {
  auto acc = eval_time_calc_product(values, pos, depth);
  if (!acc) return std::nullopt;
  while (pos < values.size()) {
    bool plus = is_delim(*values[pos], '+');
    if (!plus && !is_delim(*values[pos], '-')) return std::nullopt;
    ++pos;
    auto rhs = eval_time_calc_product(values, pos, depth);
    // Both sides must be of one kind: 1s + 5 fails, while (1 + 2) * 1s works because the inner sum
    // is all numbers.
    if (!rhs || rhs->is_time != acc->is_time) return std::nullopt;
    acc->value = plus ? acc->value + rhs->value : acc->value - rhs->value;
  }
  return acc;
}

// --- lists -------------------------------------------------------------------

template <class T, class Item>
SharedList<T> parse_list(std::span<const ComponentValue> values, Item item) {
  auto list = std::make_shared<std::vector<T>>();
  for (const auto& refs : split_list_items(values)) {
    // An empty item or one with several values fails the whole list; no partial list is returned.
    if (refs.size() != 1) return nullptr;
    std::optional<T> v = item(*refs[0]);
    if (!v) return nullptr;
    list->push_back(std::move(*v));
  }
  return list;
}

std::optional<float> non_negative_time(const ComponentValue& v) {
  auto t = parse_time(v);
  // The negated comparison refuses NaN as well as negative times.
  if (!t || !(*t >= 0)) return std::nullopt;
  return t;
}

// Maps one ident through a keyword table that expects lower case and answers 255 for an unknown
// word.
std::optional<uint8_t> keyword_item(const ComponentValue& v, uint8_t (*table)(std::string_view)) {
  auto* text = ident_text(v);
  if (!text || text->empty()) return std::nullopt;
  uint8_t code = table(ascii_lower(*text));
  if (code == 255) return std::nullopt;
  return code;
}

std::optional<uint8_t> fill_mode_item(const ComponentValue& v) {
  auto code = keyword_item(v, fill_mode_keyword);
  // An empty code compares unequal to 4, so a failed lookup passes through as empty.
  if (code == 4) return std::nullopt;  // auto is not a fill mode of these properties
  return code;
}

std::optional<uint8_t> play_state_item(const ComponentValue& v) {
  auto word = ident_lowercase(v);
  // An absent word equals neither literal, so a value that is not an ident ends in nullopt. The
  // shorthand uses the same codes, 0 and 1.
  if (word == "running") return 0;
  if (word == "paused") return 1;
  return std::nullopt;
}

std::optional<float> animation_duration_item(const ComponentValue& v) {
  // auto is stored as 0, so it can't be told from a written 0s afterwards.
  if (is_ident(v, "auto")) return 0.0f;
  return non_negative_time(v);
}

SharedList<TransitionProperty> parse_transition_property_list(
    std::span<const ComponentValue> values) {
  auto list = parse_list<TransitionProperty>(values, parse_transition_property_item);
  if (list && list->size() > 1) {
    for (const auto& p : *list) {
      // none is valid only as the sole entry; the shorthand applies the same rule.
      if (p.kind == TransitionProperty::None) return nullptr;
    }
  }
  return list;
}

// Callers holding a pointer to a mutable vector must name T, as it can't be deduced through the
// conversion to a list of const.
template <class T>
Declaration list_declaration(uint8_t kind, SharedList<T> list) {
  Declaration d;
  d.kind = kind;
  d.value = std::move(list);
  return d;
}

// The transition shorthand: one entry of each of the four lists per item.
bool parse_transition_shorthand(std::span<const ComponentValue> values,
                                std::vector<Declaration>& out) {
  auto props = std::make_shared<std::vector<TransitionProperty>>();
  auto durations = std::make_shared<std::vector<float>>();
  auto delays = std::make_shared<std::vector<float>>();
  auto easings = std::make_shared<std::vector<Easing>>();
  auto items = split_list_items(values);
  for (const auto& item : items) {
    std::optional<TransitionProperty> prop;
    std::optional<float> duration, delay;
    std::optional<Easing> easing;
    for (auto* v : item) {
      // Times are tried first so that a calc() giving a time is not taken for a timing function.
      // The first time is the duration and may not be negative; the second is the delay and may.
      if (auto t = parse_time(*v)) {
        if (!duration) {
          if (!(*t >= 0)) return false;
          duration = t;
        } else if (!delay) {
          delay = t;
        } else {
          return false;
        }
      } else if (auto word = ident_lowercase(*v)) {
        // Accepted and dropped, as none of the four lists holds them.
        if (*word == "normal" || *word == "allow-discrete") continue;
        // Once a timing function is set, another easing word falls through and is read as the
        // property name.
        if (is_easing_keyword(*word) && !easing) {
          easing = parse_easing(*v);
        } else if (!prop) {
          prop = parse_transition_property_item(*v);
          if (!prop) return false;
        } else {
          return false;
        }
      } else if (as_function(*v)) {
        if (easing) return false;
        easing = parse_easing(*v);
        if (!easing) return false;
      } else {
        return false;
      }
    }
    if (!prop) prop = TransitionProperty{};
    if (prop->kind == TransitionProperty::None && items.size() > 1) return false;
    // Each item adds one entry to all four lists, defaults included, so equal indexes belong
    // together.
    props->push_back(std::move(*prop));
    durations->push_back(duration.value_or(0));
    delays->push_back(delay.value_or(0));
    easings->push_back(easing.value_or(Easing::ease()));
  }
  out.push_back(list_declaration<TransitionProperty>(112, std::move(props)));
  out.push_back(list_declaration<float>(113, std::move(durations)));
  out.push_back(list_declaration<float>(114, std::move(delays)));
  out.push_back(list_declaration<Easing>(115, std::move(easings)));
  return true;
}

// Words that can't serve as a property name or an unquoted animation name in the shorthand.
// Callers pass lower case.
bool is_reserved_name(std::string_view word) {
  return word == "unset" || word == "initial" || word == "inherit" || word == "default";
}

struct AnimationItem {
  // Two levels of absence: an empty optional means no name seen yet, a null pointer inside it
  // means none was given.
  std::optional<AnimationName> name;
  std::optional<float> duration, delay, count;
  std::optional<Easing> easing;
  std::optional<uint8_t> direction, fill_mode, play_state;
};

// Offers the ident to each keyword slot in turn and lets the first free match take it. A word
// whose slot is full falls through to the name, so in "ease ease 1s" the second ease names the
// animation. Reordering the tests would change the meaning of such values.
bool read_animation_ident(const ComponentValue& v, const Token& t, size_t item_size,
                          AnimationItem& it) {
  std::string word = ascii_lower(t.text);
  if (is_easing_keyword(word) && !it.easing) {
    it.easing = parse_easing(v);
    return true;
  }
  if (word == "infinite" && !it.count) {
    it.count = std::numeric_limits<float>::infinity();
    return true;
  }
  if (uint8_t dir = animation_direction_keyword(word); dir != 255 && !it.direction) {
    it.direction = dir;
    return true;
  }
  if ((word == "paused" || word == "running") && !it.play_state) {
    it.play_state = word == "paused" ? 1 : 0;
    return true;
  }
  if ((word == "forwards" || word == "backwards" || word == "both") && !it.fill_mode) {
    it.fill_mode = fill_mode_keyword(word);
    return true;
  }
  // none fills the fill mode while that is free, unless it is the item's only value, when it
  // becomes the name. In "forwards none" the fill mode is taken, so none is the name there too.
  if (word == "none" && !it.fill_mode && !(!it.name && item_size == 1)) {
    it.fill_mode = 0;
    return true;
  }
  if (it.name || is_reserved_name(word)) return false;
  // Keywords are matched in lower case, but the name is stored as written.
  it.name = word == "none" ? nullptr : std::make_shared<const std::string>(t.text);
  return true;
}

bool read_animation_value(const ComponentValue& v, size_t item_size, AnimationItem& it) {
  // As in the transition shorthand, times come before functions so that calc() can supply a
  // duration or delay.
  if (auto t = parse_time(v)) {
    if (!it.duration) {
      if (!(*t >= 0)) return false;
      it.duration = t;
    } else if (!it.delay) {
      it.delay = t;
    } else {
      return false;
    }
    return true;
  }
  if (as_function(v)) {
    if (it.easing) return false;
    it.easing = parse_easing(v);
    return it.easing.has_value();
  }
  auto* t = as_token(v);
  if (!t) return false;
  switch (t->kind) {
    // A quoted name skips the keyword and reserved-word tests, so "none" or "paused" in quotes is
    // an ordinary name.
    case TokenKind::String:
      if (it.name) return false;
      it.name = std::make_shared<const std::string>(t->text);
      return true;
    case TokenKind::Number:
      if (it.count) return false;
      it.count = parse_iteration_count_item(v);
      return it.count.has_value();
    case TokenKind::Ident: return read_animation_ident(v, *t, item_size, it);
    default: return false;
  }
}

bool parse_animation_shorthand(std::span<const ComponentValue> values,
                               std::vector<Declaration>& out) {
  auto names = std::make_shared<std::vector<AnimationName>>();
  auto durations = std::make_shared<std::vector<float>>();
  auto delays = std::make_shared<std::vector<float>>();
  auto easings = std::make_shared<std::vector<Easing>>();
  auto counts = std::make_shared<std::vector<float>>();
  auto directions = std::make_shared<std::vector<uint8_t>>();
  auto fills = std::make_shared<std::vector<uint8_t>>();
  auto states = std::make_shared<std::vector<uint8_t>>();
  for (const auto& item : split_list_items(values)) {
    AnimationItem it;
    for (auto* v : item) {
      if (!read_animation_value(*v, item.size(), it)) return false;
    }
    // An item without a name gets a null one, the same as an explicit none. The other defaults are
    // zero times, ease, one iteration and code 0 for the three keyword lists.
    names->push_back(it.name.value_or(nullptr));
    durations->push_back(it.duration.value_or(0));
    delays->push_back(it.delay.value_or(0));
    easings->push_back(it.easing.value_or(Easing::ease()));
    counts->push_back(it.count.value_or(1.0f));
    directions->push_back(it.direction.value_or(0));
    fills->push_back(it.fill_mode.value_or(0));
    states->push_back(it.play_state.value_or(0));
  }
  out.push_back(list_declaration<AnimationName>(116, std::move(names)));
  out.push_back(list_declaration<float>(117, std::move(durations)));
  out.push_back(list_declaration<float>(118, std::move(delays)));
  out.push_back(list_declaration<Easing>(119, std::move(easings)));
  out.push_back(list_declaration<float>(120, std::move(counts)));
  out.push_back(list_declaration<uint8_t>(121, std::move(directions)));
  out.push_back(list_declaration<uint8_t>(122, std::move(fills)));
  out.push_back(list_declaration<uint8_t>(123, std::move(states)));
  return true;
}

// Turns a null list, the failure mark of parse_list, into false and leaves out untouched.
template <class T>
bool push_list(std::vector<Declaration>& out, uint8_t kind, SharedList<T> list) {
  if (!list) return false;
  out.push_back(list_declaration<T>(kind, std::move(list)));
  return true;
}

}  // namespace

// Compares just the fields that the kind uses, so leftovers in the others don't matter.
bool Easing::operator==(const Easing& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case CubicBezier: return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    case Steps: return step_count == o.step_count && step_position == o.step_position;
    // The shared pointer test is a shortcut and also makes two null lists equal; otherwise the
    // stops are compared by content.
    case LinearStops: return stops == o.stops || (stops && o.stops && *stops == *o.stops);
    default: return true;
  }
}

std::string format_easing_number(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The largest float needs 39 digits before the point, so with sign, point and four decimals the
  // text fits in 64 bytes.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", double(value));
  // The text has a decimal point here, which stops the zero stripping: 10.0000 becomes "10." and
  // then "10", not "1". A value such as -0.00001 ends as "-0" and is written as 0.
  std::string out = buffer;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string Easing::to_css() const {
  switch (kind) {
    case CubicBezier: {
      const std::pair<Easing, const char*> keywords[] = {{ease(), "ease"},
                                                         {cubic(0.42f, 0, 1, 1), "ease-in"},
                                                         {cubic(0, 0, 0.58f, 1), "ease-out"},
                                                         {cubic(0.42f, 0, 0.58f, 1), "ease-in-out"}};
      // The comparison is exact and uses the same constants as easing_keyword, so a cubic-bezier()
      // with the values of ease-in is also written as ease-in.
      for (const auto& [easing, name] : keywords) {
        if (easing == *this) return name;
      }
      return "cubic-bezier(" + format_easing_number(x1) + ", " + format_easing_number(y1) + ", " +
             format_easing_number(x2) + ", " + format_easing_number(y2) + ")";
    }
    // Step keywords are not restored: step-start comes out as steps(1, start), step-end as
    // steps(1).
    case Steps: {
      std::string out = "steps(" + std::to_string(step_count);
      switch (step_position) {
        case JumpStart: return out + ", start)";
        case JumpNone: return out + ", jump-none)";
        case JumpBoth: return out + ", jump-both)";
        default: return out + ")";
      }
    }
    case LinearStops: {
      std::string out = "linear(";
      if (stops) {
        for (size_t i = 0; i < stops->size(); ++i) {
          const LinearStop& s = (*stops)[i];
          if (i > 0) out += ", ";
          // Positions are written for all stops, including those parse_linear worked out. An input
          // of 0.25 becomes 25%.
          out += format_easing_number(s.output) + " " + format_easing_number(s.input * 100.0f) + "%";
        }
      }
      return out + ")";
    }
    default: return "linear";
  }
}

double Easing::evaluate(double progress, bool before) const {
  switch (kind) {
    case CubicBezier: return evaluate_cubic(*this, progress);
    case Steps: return evaluate_steps(*this, progress, before);
    // A missing stop list acts as the identity, as an empty one does in evaluate_linear_stops.
    case LinearStops: return stops ? evaluate_linear_stops(*stops, progress) : progress;
    default: return progress;
  }
}

std::optional<Easing> parse_easing(const ComponentValue& value) {
  // An ident is settled here: an unknown word fails without being tried as a function.
  if (auto word = ident_lowercase(value)) return easing_keyword(*word);
  auto* f = as_function(value);
  if (!f) return std::nullopt;
  if (f->name == "cubic-bezier") return parse_cubic_bezier(*f);
  if (f->name == "steps") return parse_steps(*f);
  if (f->name == "linear") return parse_linear(*f);
  return std::nullopt;
}

std::optional<Easing> parse_easing_text(std::string_view text) {
  // refs points into values, so values must stay alive until parse_easing has returned. The
  // resulting Easing holds its own data.
  ComponentValues values = parse_component_values(text);
  auto refs = non_whitespace(values);
  if (refs.size() != 1) return std::nullopt;
  return parse_easing(*refs[0]);
}

std::optional<float> parse_time(const ComponentValue& value) {
  if (auto* t = as_token(value)) {
    // A bare 0 is a number, not a dimension, and is refused.
    if (t->kind != TokenKind::Dimension) return std::nullopt;
    if (t->text == "s") return t->value * 1000.0f;
    if (t->text == "ms") return t->value;
    return std::nullopt;
  }
  if (is_function(value, "calc")) return eval_time_calc(as_function(value)->args);
  return std::nullopt;
}

std::optional<float> eval_time_calc(std::span<const ComponentValue> args) {
  auto refs = non_whitespace(args);
  size_t pos = 0;
  auto r = eval_time_sum(refs, pos, 0);
  // The whole argument must be used up and be a time: calc(2 * 3) fails here although its sum is
  // valid.
  if (!r || pos != refs.size() || !r->is_time) return std::nullopt;
  return r->value;
}

std::optional<TransitionProperty> parse_transition_property_item(const ComponentValue& value) {
  auto word = ident_lowercase(value);
  if (!word) return std::nullopt;
  if (*word == "all") return TransitionProperty{TransitionProperty::All, nullptr};
  if (*word == "none") return TransitionProperty{TransitionProperty::None, nullptr};
  // The reserved test runs before the prefix is removed. Any other ident is accepted without
  // checking that such a property exists.
  if (is_reserved_name(*word)) return std::nullopt;
  return TransitionProperty{TransitionProperty::Named,
                            std::make_shared<const std::string>(unprefix_property(*word))};
}

std::optional<AnimationName> parse_animation_name_item(const ComponentValue& value) {
  auto* t = as_token(value);
  if (!t) return std::nullopt;
  if (t->kind == TokenKind::String) return std::make_shared<const std::string>(t->text);
  if (t->kind != TokenKind::Ident) return std::nullopt;
  // Returns a filled optional holding a null pointer, which callers can tell from the nullopt of a
  // failed parse. Only an unquoted none counts.
  if (eq_ignore_ascii_case(t->text, "none")) return AnimationName{};
  return std::make_shared<const std::string>(t->text);
}

std::optional<float> parse_iteration_count_item(const ComponentValue& value) {
  auto* t = as_token(value);
  // Zero and fractions are allowed. infinite becomes float infinity, so one list of floats can
  // hold all counts.
  if (t && t->kind == TokenKind::Number && t->value >= 0) return t->value;
  if (is_ident(value, "infinite")) return std::numeric_limits<float>::infinity();
  return std::nullopt;
}

SharedList<float> parse_transition_durations(std::span<const ComponentValue> values) {
  return parse_list<float>(values, non_negative_time);
}

// Serves both delay properties; unlike durations, delays may be negative.
SharedList<float> parse_delays(std::span<const ComponentValue> values) {
  return parse_list<float>(values, parse_time);
}

SharedList<Easing> parse_timing_functions(std::span<const ComponentValue> values) {
  return parse_list<Easing>(values, parse_easing);
}

SharedList<float> parse_iteration_counts(std::span<const ComponentValue> values) {
  return parse_list<float>(values, parse_iteration_count_item);
}

SharedList<uint8_t> parse_animation_directions(std::span<const ComponentValue> values) {
  return parse_list<uint8_t>(
      values, [](const ComponentValue& v) { return keyword_item(v, animation_direction_keyword); });
}

SharedList<uint8_t> parse_fill_modes(std::span<const ComponentValue> values) {
  return parse_list<uint8_t>(values, fill_mode_item);
}

// The kinds passed here must match those the shorthands append, so that a longhand and a shorthand
// address the same value.
bool parse_animation_property(std::string_view name, std::span<const ComponentValue> values,
                              std::vector<Declaration>& out) {
  if (name == "transition") return parse_transition_shorthand(values, out);
  if (name == "transition-property") {
    return push_list(out, 112, parse_transition_property_list(values));
  }
  if (name == "transition-duration") return push_list(out, 113, parse_transition_durations(values));
  if (name == "transition-delay") return push_list(out, 114, parse_delays(values));
  if (name == "transition-timing-function") {
    return push_list(out, 115, parse_timing_functions(values));
  }
  if (name == "animation") return parse_animation_shorthand(values, out);
  if (name == "animation-name") {
    return push_list(out, 116, parse_list<AnimationName>(values, parse_animation_name_item));
  }
  if (name == "animation-duration") {
    return push_list(out, 117, parse_list<float>(values, animation_duration_item));
  }
  if (name == "animation-delay") return push_list(out, 118, parse_delays(values));
  if (name == "animation-timing-function") {
    return push_list(out, 119, parse_timing_functions(values));
  }
  if (name == "animation-iteration-count") {
    return push_list(out, 120, parse_iteration_counts(values));
  }
  if (name == "animation-direction") return push_list(out, 121, parse_animation_directions(values));
  if (name == "animation-fill-mode") return push_list(out, 122, parse_fill_modes(values));
  if (name == "animation-play-state") {
    return push_list(out, 123, parse_list<uint8_t>(values, play_state_item));
  }
  // These names are accepted whatever their values and append nothing, so a true result does not
  // mean that out has grown.
  return name == "transition-behavior" || name == "animation-composition" ||
         name == "animation-timeline" || name == "animation-range" ||
         name == "animation-range-start" || name == "animation-range-end";
}

}  // namespace css
