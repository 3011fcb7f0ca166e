// Media query lists: the query grammar (media types, not/only, and/or/not
// conditions, the range syntax), the fixed set of features and their answers.
#include "css/media.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "css/style.h"

namespace css {

namespace {

using Values = std::vector<const ComponentValue*>;

bool is_block(const ComponentValue* v, char32_t bracket) { return v->is_block(bracket); }

MediaQuery not_all() {
  MediaQuery q;
  q.negated = true;
  return q;
}

// ---- feature names ----

struct FeatureName {
  std::string name;
  std::optional<ComparisonOp> prefix;  // min- or max-
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Prefixes come off in a fixed order: "-webkit-", then "min-" or "max-", then "-moz-". So
// "-webkit-min-device-pixel-ratio" and "min--moz-device-pixel-ratio" both become
// "device-pixel-ratio" with GreaterEqual.
FeatureName parse_feature_name(std::string_view raw) {
  std::string name = ascii_lower(raw);
  if (name.size() <= 3) return {name, std::nullopt};
  if (starts_with(name, "-webkit-")) {
    name.erase(0, 8);
    if (name.size() <= 3) return {name, std::nullopt};
  }
  std::optional<ComparisonOp> prefix;
  if (starts_with(name, "min-")) {
    prefix = ComparisonOp::GreaterEqual;
    name.erase(0, 4);
  } else if (starts_with(name, "max-")) {
    prefix = ComparisonOp::LessEqual;
    name.erase(0, 4);
  }
  if (starts_with(name, "-moz-")) name.erase(0, 5);
  return {name, prefix};
}

// ---- values and math ----

std::optional<MediaValue> media_dimension(float v, std::string_view unit) {
  using K = MediaValue::Kind;
  // Lengths are stored in px and resolutions in dots per px, so 72pt becomes 96 and 192dpi becomes
  // 2. Font units use fixed sizes here, a 16 px em and half of it for ex and ch. Units not listed
  // fail.
  auto length = [](float px) { return MediaValue{K::Length, px, {}}; };
  auto resolution = [](float dppx) { return MediaValue{K::Resolution, dppx, {}}; };
  if (unit == "px") return length(v);
  if (unit == "em" || unit == "rem" || unit == "pc") return length(v * 16);
  if (unit == "ex" || unit == "ch") return length(v * 8);
  if (unit == "pt") return length(v * 4 / 3);
  if (unit == "in") return length(v * 96);
  if (unit == "cm") return length(v * 96 / 2.54f);
  if (unit == "mm") return length(v * 96 / 25.4f);
  if (unit == "q") return length(v * 96 / 101.6f);
  if (unit == "x" || unit == "dppx") return resolution(v);
  if (unit == "dpi") return resolution(v / 96);
  if (unit == "dpcm") return resolution(v * 2.54f / 96);
  return std::nullopt;
}

// A number or a length (px) computed by calc(), min(), max() or clamp().
struct MathValue {
  // Acts as the type of the value: sums need equal flags, products allow one length at most.
  bool length = false;
  float value = 0;
};

// Declared ahead because it and MathParser::term call each other for nested functions.
std::optional<MathValue> eval_media_math(std::string_view name, const ComponentValues& args);

// Recursive descent over values without whitespace: sum calls product, product calls term, which
// gives * and / their precedence. The methods share the cursor i_, so a parser is good for one
// run. It holds pointers, so the values must outlive it.
class MathParser {
 public:
  explicit MathParser(Values values) : v_(std::move(values)) {}

  // One sum that must use up every value.
  std::optional<MathValue> whole_sum() {
    // Leftover values are an error, so "1px 2px" fails although its first part is a valid sum.
    auto s = sum();
    if (!s || i_ != v_.size()) return std::nullopt;
    return s;
  }

 private:
  std::optional<MathValue> sum() {
    auto left = product();
    if (!left) return std::nullopt;
    // Looping rather than recursing makes this left-associative: 10px - 4px - 3px is 3px.
    while (i_ < v_.size() && (v_[i_]->is_delim('+') || v_[i_]->is_delim('-'))) {
      bool minus = v_[i_++]->is_delim('-');
      auto right = product();
      // A number and a length can't be added, so 10px + 5 fails.
      if (!right || right->length != left->length) return std::nullopt;
      left->value = minus ? left->value - right->value : left->value + right->value;
    }
    return left;
  }

  std::optional<MathValue> product() {
    auto left = term();
    if (!left) return std::nullopt;
    while (i_ < v_.size() && (v_[i_]->is_delim('*') || v_[i_]->is_delim('/'))) {
      bool divide = v_[i_++]->is_delim('/');
      auto right = term();
      if (!right) return std::nullopt;
      if (divide) {
        // The divisor must be a plain number other than zero: 10px / 4 is 2.5px, while 10px / 2px
        // fails.
        if (right->length || right->value == 0) return std::nullopt;
        left->value /= right->value;
      } else {
        // Two lengths would give an area. One length on either side makes the product a length: 2
        // * 10px is 20px.
        if (left->length && right->length) return std::nullopt;
        left->length = left->length || right->length;
        left->value *= right->value;
      }
    }
    return left;
  }

  std::optional<MathValue> term() {
    if (i_ >= v_.size()) return std::nullopt;
    const ComponentValue* v = v_[i_++];
    if (const Token* t = v->token()) {
      if (t->kind == TokenKind::Number) return MathValue{false, t->value};
      if (t->kind == TokenKind::Dimension) {
        auto d = media_dimension(t->value, t->text);
        // Resolutions parse as dimensions too, but have no place in this arithmetic and fail
        // below.
        if (d && d->kind == MediaValue::Kind::Length) return MathValue{true, d->number};
      }
      return std::nullopt;
    }
    if (const Function* f = v->function()) return eval_media_math(f->name, f->args);
    // Plain parentheses are evaluated as a nested calc().
    if (v->is_block('(')) return eval_media_math("calc", v->block()->contents);
    return std::nullopt;
  }

  Values v_;
  size_t i_ = 0;
};

std::optional<MathValue> eval_media_math(std::string_view name, const ComponentValues& args) {
  if (name == "calc") return MathParser(non_whitespace(args)).whole_sum();
  if (name != "min" && name != "max" && name != "clamp") return std::nullopt;
  // Guarantees an argument before parts[0] is read below.
  if (trim_whitespace(args).empty()) return std::nullopt;
  std::vector<MathValue> parts;
  for (ValueSlice part : split_commas(args)) {
    auto v = MathParser(non_whitespace(part)).whole_sum();
    // Arguments must all be numbers or all be lengths, measured against the first: min(10px, 5)
    // fails.
    if (!v || (!parts.empty() && v->length != parts[0].length)) return std::nullopt;
    parts.push_back(*v);
  }
  MathValue out = parts[0];
  if (name == "clamp") {
    if (parts.size() != 3) return std::nullopt;
    // The lower bound is applied last, so it wins when the bounds cross: clamp(30px, 10px, 20px)
    // is 30px.
    out.value = std::max(parts[0].value, std::min(parts[1].value, parts[2].value));
    return out;
  }
  for (const MathValue& p : parts)
    out.value = name == "min" ? std::min(out.value, p.value) : std::max(out.value, p.value);
  return out;
}

// Turns the values on one side of a comparison into one MediaValue. With container set, em, ex, ch
// and rem keep their relative form instead of becoming px, and resolutions are refused.
std::optional<MediaValue> parse_media_value(const Values& v, bool container) {
  using K = MediaValue::Kind;
  if (v.size() == 3 && v[0]->is_token(TokenKind::Number) && v[1]->is_delim('/') &&
      v[2]->is_token(TokenKind::Number)) {
    float a = v[0]->token()->value, b = v[2]->token()->value;
    // A zero denominator counts as infinity, so such a ratio is larger than any finite one.
    // Otherwise 16/9 is stored as about 1.778.
    return MediaValue{K::Ratio, b == 0 ? std::numeric_limits<float>::infinity() : a / b, {}};
  }
  if (v.size() != 1) return std::nullopt;
  if (const Token* t = v[0]->token()) {
    if (t->kind == TokenKind::Ident) return MediaValue{K::Ident, 0, ascii_lower(t->text)};
    if (t->kind == TokenKind::Number) return MediaValue{K::Number, t->value, {}};
    if (t->kind != TokenKind::Dimension) return std::nullopt;
    if (container) {
      const std::string& u = t->text;
      if (u == "em") return MediaValue{K::FontRelative, t->value, {}};
      // Stored in em, with ex and ch taken as half an em: 4ch becomes 2.
      if (u == "ex" || u == "ch") return MediaValue{K::FontRelative, t->value / 2, {}};
      if (u == "rem") return MediaValue{K::RootFontRelative, t->value, {}};
      if (u == "x" || u == "dpi" || u == "dppx" || u == "dpcm") return std::nullopt;
    } else if (std::string u = ascii_lower(t->text); u == "ex" || u == "ch" || u == "ic" || u == "cap") {
      // These depend on font measurements, so the unit is kept and value_number converts it at
      // match time; em and rem go on to the fixed 16 px.
      return MediaValue{K::InitialFontUnit, t->value, u};
    }
    return media_dimension(t->value, t->text);
  }
  if (const Function* f = v[0]->function()) {
    // Math is worked out now, so the result is a finished px length or number.
    auto m = eval_media_math(f->name, f->args);
    if (!m) return std::nullopt;
    return MediaValue{m->length ? K::Length : K::Number, m->value, {}};
  }
  return std::nullopt;
}

// ---- conditions ----

std::optional<MediaCondition> parse_media_in_parens(const ComponentValue& x, bool container);

MediaCondition unknown() { return MediaCondition{}; }

// An empty list of comparisons stands for the bare form "(name)", which feature_matches answers
// from the boolean field.
MediaCondition feature(std::string name, std::vector<MediaComparison> comparisons) {
  MediaCondition c;
  c.kind = MediaCondition::Kind::Feature;
  c.feature = MediaFeature{std::move(name), std::move(comparisons)};
  return c;
}

// Mirrors an operator so the feature can stand on the left: "400px < width" becomes width > 400px.
// This holds only while opposite operators have enum values that add up to 4 and Equal is 2.
ComparisonOp flip(ComparisonOp op) { return ComparisonOp(4 - uint8_t(op)); }

// A segment that is one ident naming a feature without a min-/max- prefix.
std::optional<std::string> range_name(const Values& seg) {
  if (seg.size() != 1 || !seg[0]->is_token(TokenKind::Ident)) return std::nullopt;
  FeatureName f = parse_feature_name(seg[0]->token()->text);
  if (f.prefix) return std::nullopt;
  return f.name;
}

// The range form: "name op value", "value op name", "value op name op value".
std::optional<MediaCondition> parse_range(const Values& w, bool container) {
  std::vector<Values> segments(1);
  std::vector<ComparisonOp> ops;
  for (size_t i = 0; i < w.size(); ++i) {
    const ComponentValue* v = w[i];
    bool lt = v->is_delim('<'), gt = v->is_delim('>');
    if (lt || gt) {
      // "<=" and ">=" arrive as two delimiters, so the "=" is joined to the operator and skipped;
      // left alone it would start another segment.
      bool eq = i + 1 < w.size() && w[i + 1]->is_delim('=');
      if (eq) ++i;
      ops.push_back(lt ? (eq ? ComparisonOp::LessEqual : ComparisonOp::Less)
                       : (eq ? ComparisonOp::GreaterEqual : ComparisonOp::Greater));
      segments.emplace_back();
    } else if (v->is_delim('=')) {
      ops.push_back(ComparisonOp::Equal);
      segments.emplace_back();
    } else {
      segments.back().push_back(v);
    }
  }
  if (ops.size() == 2) {
    auto name = range_name(segments[1]);
    auto left = parse_media_value(segments[0], container);
    auto right = parse_media_value(segments[2], container);
    if (!name || !left || !right) return std::nullopt;
    // In "400px <= width < 800px" the first operator is flipped, giving width >= 400px and width <
    // 800px. feature_matches requires both.
    return feature(*name, {{flip(ops[0]), *left}, {ops[1], *right}});
  }
  if (ops.size() != 1) return std::nullopt;
  // The left side is tried first because range_name takes any unprefixed ident, so a keyword value
  // would pass for a name too: in "orientation = portrait" the left one has to win.
  if (auto name = range_name(segments[0])) {
    auto value = parse_media_value(segments[1], container);
    if (!value) return std::nullopt;
    return feature(*name, {{ops[0], *value}});
  }
  if (auto name = range_name(segments[1])) {
    auto value = parse_media_value(segments[0], container);
    if (!value) return std::nullopt;
    return feature(*name, {{flip(ops[0]), *value}});
  }
  return std::nullopt;
}

// The contents of one "(" block, or nullopt for a soft failure.
std::optional<MediaCondition> parse_parens_contents(const Values& w, bool container) {
  if (w.empty()) return std::nullopt;
  // A nested block or "not" starts a full condition, so parentheses can nest.
  if (w[0]->is_block('(') || w[0]->is_ident("not")) return parse_media_condition(w, container);
  if (w[0]->is_token(TokenKind::Ident)) {
    FeatureName f = parse_feature_name(w[0]->token()->text);
    if (w.size() == 1) {
      // A prefix needs a value to compare with, so "(min-width)" alone fails.
      if (f.prefix) return std::nullopt;
      return feature(std::move(f.name), {});
    }
    if (w[1]->is_token(TokenKind::Colon)) {
      auto value = parse_media_value(Values(w.begin() + 2, w.end()), container);
      if (!value) return std::nullopt;
      // The prefix becomes the operator: "min-width: 600px" is width >= 600px, and a plain "width:
      // 600px" is an equality.
      return feature(std::move(f.name), {{f.prefix.value_or(ComparisonOp::Equal), *value}});
    }
  }
  return parse_range(w, container);
}

bool container_feature_ok(const MediaCondition& c) {
  // Compound conditions pass, since their operands went through this check in their own
  // parse_media_in_parens call.
  if (c.kind != MediaCondition::Kind::Feature) return true;
  const std::string& n = c.feature.name;
  if (n == "orientation") return c.feature.comparisons.size() <= 1;
  return n == "width" || n == "height" || n == "inline-size" || n == "block-size" || n == "aspect-ratio";
}

std::optional<MediaCondition> parse_media_in_parens(const ComponentValue& x, bool container) {
  if (x.function()) return unknown();
  if (!x.is_block('(')) return std::nullopt;
  auto c = parse_parens_contents(non_whitespace(x.block()->contents), container);
  if (!c) {
    // The two grammars part here. A container condition fails as a whole, while a media query
    // keeps an unknown operand that matches false, so in "(width > 1px) or (foo bar)" the first
    // half can still match.
    if (container) return std::nullopt;
    return unknown();
  }
  if (container && !container_feature_ok(*c)) return std::nullopt;
  return c;
}

// ---- evaluation ----

bool compare(float env, ComparisonOp op, float v) {
  // Inclusive and equal comparisons allow for float rounding, for example between a computed
  // aspect ratio and a written 16/9. Strict ones are exact, so a width of 400 is not below 400.
  constexpr float eps = 0.0001f;
  switch (op) {
    case ComparisonOp::Less: return env < v;
    case ComparisonOp::LessEqual: return env <= v + eps;
    case ComparisonOp::Equal: return std::fabs(env - v) < eps;
    case ComparisonOp::GreaterEqual: return env + eps >= v;
    case ComparisonOp::Greater: return env > v;
  }
  return false;
}

enum class Accept { LengthOrZero, NumberOrRatio, Resolution, Number };

struct NumericFeature {
  // The environment's value, in the unit media_dimension stores: px or dots per px.
  float env;
  Accept accept;
  bool boolean;
};

struct KeywordFeature {
  // Views a string literal, so it stays valid after keyword_feature returns.
  std::string_view env;
  bool boolean;
};

// Device sizes are answered with the viewport's. A pixel ratio of zero or less counts as 1, as
// does the aspect ratio when the height is zero, which avoids dividing by it. Nothing is returned
// for other names, and feature_matches then tries the keywords.
std::optional<NumericFeature> numeric_feature(std::string_view n, const MediaEnv& e) {
  float dpr = e.device_pixel_ratio > 0 ? e.device_pixel_ratio : 1;
  if (n == "width" || n == "inline-size" || n == "device-width") return NumericFeature{e.width, Accept::LengthOrZero, true};
  if (n == "height" || n == "block-size" || n == "device-height")
    return NumericFeature{e.height, Accept::LengthOrZero, true};
  if (n == "aspect-ratio" || n == "device-aspect-ratio")
    return NumericFeature{e.height > 0 ? e.width / e.height : 1, Accept::NumberOrRatio, true};
  if (n == "resolution") return NumericFeature{dpr, Accept::Resolution, true};
  if (n == "device-pixel-ratio") return NumericFeature{dpr, Accept::Number, true};
  if (n == "color") return NumericFeature{8, Accept::Number, true};
  if (n == "color-index" || n == "monochrome" || n == "grid") return NumericFeature{0, Accept::Number, false};
  return std::nullopt;
}

// The boolean is false where the answer is "none" or "no-preference", so a bare "(scripting)" or
// "(prefers-contrast)" doesn't match. A square viewport counts as portrait.
std::optional<KeywordFeature> keyword_feature(std::string_view n, const MediaEnv& e) {
  if (n == "orientation") return KeywordFeature{e.height >= e.width ? "portrait" : "landscape", true};
  if (n == "hover" || n == "any-hover") return KeywordFeature{"hover", true};
  if (n == "pointer" || n == "any-pointer") return KeywordFeature{"fine", true};
  if (n == "update") return KeywordFeature{"fast", true};
  if (n == "scripting") return KeywordFeature{"none", false};
  if (n == "color-gamut") return KeywordFeature{"srgb", true};
  if (n == "display-mode") return KeywordFeature{"browser", true};
  if (n == "overflow-block" || n == "overflow-inline") return KeywordFeature{"scroll", true};
  if (n == "dynamic-range" || n == "video-dynamic-range") return KeywordFeature{"standard", true};
  if (n == "forced-colors" || n == "inverted-colors") return KeywordFeature{"none", false};
  if (n == "prefers-color-scheme") return KeywordFeature{e.color_scheme == 0 ? "light" : "dark", true};
  if (n == "prefers-contrast" || n == "prefers-reduced-motion" || n == "prefers-reduced-transparency" ||
      n == "prefers-reduced-data")
    return KeywordFeature{"no-preference", false};
  return std::nullopt;
}

bool accepts(Accept a, const MediaValue& v) {
  using K = MediaValue::Kind;
  switch (a) {
    case Accept::LengthOrZero:
      // Zero is the one number allowed without a unit: "min-width: 0" is accepted, "min-width:
      // 600" is not.
      return v.kind == K::Length || v.kind == K::InitialFontUnit || (v.kind == K::Number && v.number == 0);
    case Accept::NumberOrRatio: return v.kind == K::Number || v.kind == K::Ratio;
    case Accept::Resolution: return v.kind == K::Resolution;
    case Accept::Number: return v.kind == K::Number;
  }
  return false;
}

// A value's number, with a font-relative length in px: the units measure the
// initial font (the default family at 16 px), as style lengths of the root
// element's parent would.
float value_number(const MediaValue& v, const MediaEnv& env) {
  if (v.kind != MediaValue::Kind::InitialFontUnit) return v.number;
  const ComputedStyle& initial = initial_style();
  FontUnitSizes u = env.font_metrics ? env.font_metrics->font_units(initial) : FontUnitSizes::fallback(initial.font_size);
  // parse_media_value makes this kind for four units, so what remains after ex, ch and ic is cap.
  float size = v.ident == "ex" ? u.ex : v.ident == "ch" ? u.ch : v.ident == "ic" ? u.ic : u.cap;
  return v.number * size;
}

// Looks the name up as a numeric feature, then as a keyword one; a name found in neither doesn't
// match. A value of the wrong kind also makes the feature false rather than an error. At a width
// of 700, width >= 400px and width < 800px both hold.
bool feature_matches(const MediaFeature& f, const MediaEnv& env) {
  if (auto num = numeric_feature(f.name, env)) {
    if (f.comparisons.empty()) return num->boolean;
    for (const MediaComparison& c : f.comparisons)
      if (!accepts(num->accept, c.value) || !compare(num->env, c.op, value_number(c.value, env))) return false;
    return true;
  }
  if (auto kw = keyword_feature(f.name, env)) {
    if (f.comparisons.empty()) return kw->boolean;
    // Keywords have no order, so operators other than Equal fail, including those from a min- or
    // max- prefix. Values were lower-cased in parsing, so plain comparison is enough.
    for (const MediaComparison& c : f.comparisons)
      if (c.op != ComparisonOp::Equal || c.value.kind != MediaValue::Kind::Ident || c.value.ident != kw->env)
        return false;
    return true;
  }
  return false;
}

}  // namespace

std::optional<MediaCondition> parse_media_condition(const Values& v, bool container) {
  if (v.empty()) return std::nullopt;
  if (v[0]->is_ident("not")) {
    // "not" takes exactly one operand; combining it with "and" or "or" needs another pair of
    // parentheses.
    if (v.size() != 2) return std::nullopt;
    auto inner = parse_media_in_parens(*v[1], container);
    if (!inner) return std::nullopt;
    MediaCondition c;
    c.kind = MediaCondition::Kind::Not;
    c.children.push_back(std::move(*inner));
    return c;
  }
  auto first = parse_media_in_parens(*v[0], container);
  if (!first) return std::nullopt;
  if (v.size() == 1) return first;
  // Operands sit at even positions and operators at odd ones, so the count must be odd. This also
  // guarantees that v[i + 1] exists in the loop below.
  if (v.size() % 2 == 0) return std::nullopt;
  bool is_and = v[1]->is_ident("and");
  if (!is_and && !v[1]->is_ident("or")) return std::nullopt;
  MediaCondition c;
  c.kind = is_and ? MediaCondition::Kind::And : MediaCondition::Kind::Or;
  c.children.push_back(std::move(*first));
  for (size_t i = 1; i < v.size(); i += 2) {
    // The first operator fixes the kind. Mixing "and" with "or" on one level fails, so no
    // precedence between them is needed.
    if (!v[i]->is_ident(is_and ? "and" : "or")) return std::nullopt;
    auto operand = parse_media_in_parens(*v[i + 1], container);
    if (!operand) return std::nullopt;
    c.children.push_back(std::move(*operand));
  }
  return c;
}

namespace {

MediaQuery parse_media_query(ValueSlice part) {
  Values v = non_whitespace(part);
  if (v.empty()) return not_all();
  // A query without a media type. "not" before a block belongs to the condition; before a type, as
  // handled below, it negates the whole query.
  if (is_block(v[0], '(') || (v[0]->is_ident("not") && v.size() >= 2 && is_block(v[1], '('))) {
    auto c = parse_media_condition(v, false);
    if (!c) return not_all();
    MediaQuery q;
    q.condition = std::move(*c);
    return q;
  }
  MediaQuery q;
  size_t type_at = 0;
  if (v[0]->is_ident("not") || v[0]->is_ident("only")) {
    if (v.size() < 2) return not_all();
    q.negated = v[0]->is_ident("not");
    type_at = 1;
  }
  const Token* type = v[type_at]->token();
  if (!type || type->kind != TokenKind::Ident) return not_all();
  std::string name = ascii_lower(type->text);
  if (name == "all") q.media_type = MediaType::All;
  else if (name == "screen") q.media_type = MediaType::Screen;
  else if (name == "print") q.media_type = MediaType::Print;
  else if (name == "only" || name == "not" || name == "and" || name == "or" || name == "layer") return not_all();
  else q.media_type = MediaType::Unknown;
  size_t rest = type_at + 1;
  if (rest == v.size()) return q;
  if (!v[rest]->is_ident("and")) return not_all();
  auto c = parse_media_condition(Values(v.begin() + rest + 1, v.end()), false);
  // "or" can't follow a media type on the same level, so "screen and (hover) or (grid)" is
  // rejected. A missing condition after "and" fails here as well.
  if (!c || c->kind == MediaCondition::Kind::Or) return not_all();
  q.condition = std::move(*c);
  return q;
}

}  // namespace

// An empty prelude gives an empty list, which matches. Otherwise each comma part yields one query,
// even a malformed one, so an error in one leaves its neighbours working.
MediaQueryList parse_media_query_list(ValueSlice prelude) {
  MediaQueryList list;
  ValueSlice trimmed = trim_whitespace(prelude);
  if (trimmed.empty()) return list;
  for (ValueSlice part : split_commas(trimmed)) list.queries.push_back(parse_media_query(part));
  return list;
}

MediaQueryList parse_media_list(std::string_view text) {
  // Held in a local because the parser works through pointers into these values.
  ComponentValues values = parse_component_values(text);
  return parse_media_query_list(values);
}

// Evaluates the tree recursively. Not reads children[0], so a condition of that kind must have a
// child, as parse_media_condition gives it.
bool MediaCondition::matches(const MediaEnv& env) const {
  switch (kind) {
    case Kind::Not: return !children[0].matches(env);
    case Kind::And:
      return std::all_of(children.begin(), children.end(), [&](const MediaCondition& c) { return c.matches(env); });
    case Kind::Or:
      return std::any_of(children.begin(), children.end(), [&](const MediaCondition& c) { return c.matches(env); });
    case Kind::Feature: return feature_matches(feature, env);
    case Kind::Unknown: return false;
  }
  return false;
}

bool MediaQuery::matches(const MediaEnv& env) const {
  bool type_ok = media_type == MediaType::All || (media_type == MediaType::Screen && !env.print) ||
                 (media_type == MediaType::Print && env.print);
  bool ok = type_ok && (!condition || condition->matches(env));
  // Negation covers type and condition together. For "not print" on a screen the type fails, ok is
  // false, and the query matches.
  return ok != negated;
}

bool MediaQueryList::matches(const MediaEnv& env) const {
  if (queries.empty()) return true;
  return std::any_of(queries.begin(), queries.end(), [&](const MediaQuery& q) { return q.matches(env); });
}

// The lists are combined with "and", the queries inside a list with "or". No lists at all gives
// true.
bool all_match(const std::vector<MediaQueryList>& lists, const MediaEnv& env) {
  return std::all_of(lists.begin(), lists.end(), [&](const MediaQueryList& l) { return l.matches(env); });
}

}  // namespace css
