/*
 * Turns a property name and its text into fields of a DeclaredStyle. set_property is the way in:
 * it trims the value, handles the inherit-like keywords, then picks a branch by name, passing the
 * remaining stroke-* names and the text properties to two helpers. The parse functions keep no
 * state and answer nullopt for text they can't read; mask and clip-path aside, that leaves the
 * slot as an earlier call set it. So when calls are made in order of rising precedence, the last
 * valid value wins. Percentages in stroke lengths are resolved here, while relative font sizes and
 * spacings are kept as factors.
 */
#include "svg/properties.h"

#include <algorithm>
#include <cmath>

#include "net/ascii.h"
#include "svg/color.h"

namespace svg {

namespace {

// `b` is lower case.
bool ieq(std::string_view a, std::string_view b) {
  return a.size() == b.size() && net::lower_ascii(a) == b;
}

// A colour value: (0, colour) or (1, currentColor); absent when invalid.
std::optional<std::pair<uint8_t, uint32_t>> read_color(std::string_view v) {
  // The currentColor case is kept apart by its tag, since the colour it stands for is not known
  // here.
  ColorValue c = parse_color(v);
  if (c.tag == ColorValue::Invalid) return std::nullopt;
  return std::make_pair(uint8_t(c.tag == ColorValue::CurrentColor ? 1 : 0), c.value);
}

// The base for percentages that belong to neither width nor height: the diagonal over the square
// root of 2. A 300 by 400 viewport gives about 353.6, and a square one gives its side.
float diagonal(float w, float h) { return std::sqrt((w * w + h * h) / 2.0f); }

// A number and the text after it.
std::optional<std::pair<float, std::string_view>> leading_number(std::string_view v) {
  size_t pos = 0;
  auto n = scan_number(v, pos);
  if (!n) return std::nullopt;
  // The rest is trimmed, so "50%" and "50 %" both give 50 and "%".
  return std::make_pair(*n, trim(v.substr(pos)));
}

// Tells two outcomes apart: nullopt for invalid text, which leaves an earlier declaration alone,
// and an empty list for a solid line, which replaces it.
std::optional<std::shared_ptr<const std::vector<float>>> parse_dasharray(std::string_view v,
                                                                       float base) {
  auto list = std::make_shared<std::vector<float>>();
  if (v == "none") return list;
  size_t i = 0;
  while (i < v.size()) {
    size_t start = i;
    while (i < v.size() && v[i] != ',' && !is_svg_space(v[i])) ++i;
    std::string_view token = trim(v.substr(start, i - start));
    if (i < v.size()) ++i;
    // A comma followed by a space yields an empty token between them, which is skipped rather than
    // taken as an error.
    if (token.empty()) continue;
    auto len = parse_length(token, base);
    // One bad or negative entry rejects the whole list, not just that entry.
    if (!len || *len < 0) return std::nullopt;
    list->push_back(*len);
  }
  double sum = 0;
  for (float f : *list) sum += f;
  // Dashes that add up to nothing can't advance along a line, so "0 0" becomes a solid one.
  // Written as a negation so that a NaN sum is caught too.
  if (!(sum > 0)) list->clear();
  if (list->size() % 2 == 1) list->insert(list->end(), list->begin(), list->end());
  return list;
}

// One token of the font shorthand before the size.
// `weight` is (kind, value); kind 0xFFFF when unset.
void font_token(std::string_view t, bool& italic, std::pair<uint16_t, uint16_t>& weight) {
  // Accepted without effect. Returning here leaves a weight found by an earlier token in place, as
  // in "bold small-caps".
  static constexpr std::string_view kIgnored[] = {
      "normal",         "expanded",        "condensed",      "small-caps",     "semi-expanded",
      "semi-condensed", "extra-expanded",  "ultra-expanded", "ultra-condensed", "extra-condensed"};
  for (std::string_view k : kIgnored)
    if (ieq(t, k)) return;
  if (ieq(t, "italic") || ieq(t, "oblique")) {
    italic = true;
    return;
  }
  weight = parse_font_weight(t).value_or(std::pair<uint16_t, uint16_t>{0xFFFF, 0});
}

bool has_digit(std::string_view t) {
  return std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Everything is gathered in locals and written only once both a size and a family are found, so an
// invalid shorthand changes no field.
void set_font(DeclaredStyle& s, std::string_view v) {
  bool italic = false;
  std::pair<uint16_t, uint16_t> weight{0xFFFF, 0};
  size_t pos = 0, tokens = 0;
  std::optional<ScaledValue> size;
  while (pos < v.size() && tokens <= 8) {
    while (pos < v.size() && is_svg_space(v[pos])) ++pos;
    size_t end = pos;
    while (end < v.size() && !is_svg_space(v[end])) ++end;
    if (end == pos) break;
    std::string_view t = v.substr(pos, end - pos);
    pos = end;
    // Tokens without a digit are style, weight or ignored keywords; the first one with a digit is
    // read as the size and ends the loop.
    if (!has_digit(t)) {
      if (++tokens > 8) return;
      font_token(t, italic, weight);
      continue;
    }
    size_t slash = t.find('/');
    // With no slash, find gives npos and substr keeps the whole token. In "12px/14px" only "12px"
    // is read.
    size = parse_font_size(t.substr(0, slash));
    if (!size) return;
    // The height is not inside this token. For "12px / 14px Arial" and "12px/ 14px Arial" it is
    // stepped over, so that the family starts at "Arial".
    if (slash == std::string_view::npos || slash + 1 == t.size()) {
      // A line height may follow as "/ 14px" or "/14px" in the next token.
      size_t p = pos;
      while (p < v.size() && is_svg_space(v[p])) ++p;
      bool next_is_height = slash != std::string_view::npos || (p < v.size() && v[p] == '/');
      if (next_is_height) {
        if (slash == std::string_view::npos) ++p;
        while (p < v.size() && is_svg_space(v[p])) ++p;
        while (p < v.size() && !is_svg_space(v[p])) ++p;
        pos = p;
      }
    }
    break;
  }
  if (!size) return;
  std::string_view family = trim(v.substr(std::min(pos, v.size())));
  if (family.empty()) return;
  // The shorthand also sets what it does not mention: style goes to 0 and weight to 400, replacing
  // earlier font-style and font-weight declarations.
  s.font_size = *size;
  s.font_family = std::make_shared<const std::string>(family);
  s.font_style = italic ? 1 : 0;
  bool set = weight.first != 0xFFFF;
  s.font_weight_kind = set ? weight.first : 0;
  s.font_weight = set ? weight.second : 400;
}

// The keywords are all treated as not declared. The excluded names go on to their own branches
// instead, where mask and clip-path find no url and are cleared, and display counts as shown.
bool resets(std::string_view name, std::string_view v) {
  if (v != "inherit" && v != "initial" && v != "unset") return false;
  return name != "mask" && name != "clip-path" && name != "display" && name != "vector-effect" &&
         name != "transform" && name != "font";
}

// Returns the slot of `name` to its not-declared state.
void reset(DeclaredStyle& s, std::string_view name) {
  // Supplies the initial paints. Where a slot has a separate kind or tag, as for font-weight,
  // baseline-shift and stop-color, only that goes back, and the value beside it stays as it was;
  // check the kind before reading the value.
  DeclaredStyle fresh;
  if (name == "fill") s.fill = fresh.fill;
  else if (name == "stroke") s.stroke = fresh.stroke;
  else if (name == "fill-opacity") s.fill_opacity.reset();
  else if (name == "stroke-opacity") s.stroke_opacity.reset();
  else if (name == "opacity") s.opacity.reset();
  else if (name == "stop-opacity") s.stop_opacity.reset();
  else if (name == "stroke-width") s.stroke_width.reset();
  else if (name == "stroke-miterlimit") s.stroke_miterlimit.reset();
  else if (name == "stroke-dashoffset") s.stroke_dashoffset.reset();
  else if (name == "color") s.color.reset();
  else if (name == "stop-color") s.stop_color_tag = 2;
  else if (name == "font-size") s.font_size = {};
  else if (name == "letter-spacing") s.letter_spacing = {};
  else if (name == "word-spacing") s.word_spacing = {};
  else if (name == "baseline-shift") s.baseline_shift_kind = -1;
  else if (name == "font-family") s.font_family.reset();
  else if (name == "font-weight") s.font_weight_kind = 0xFFFF;
  else if (name == "font-style") s.font_style = kUnset2;
  else if (name == "xml:space" || name == "white-space") s.preserve = kUnset2;
  else if (name == "text-anchor") s.text_anchor = kUnset;
  else if (name == "dominant-baseline") s.dominant_baseline = kUnset;
  else if (name == "alignment-baseline") s.alignment_baseline = kUnset;
  else if (name == "stroke-dasharray") s.dasharray.reset();
  else if (name == "fill-rule") s.fill_rule = kUnset2;
  else if (name == "clip-rule") s.clip_rule = kUnset2;
  else if (name == "visibility") s.visibility = kUnset2;
  else if (name == "stroke-linecap") s.linecap = kUnset;
  else if (name == "stroke-linejoin") s.linejoin = kUnset;
  else if (name == "pointer-events") s.pointer_events = kUnset;
}

// The answer is the position in `words`, so the order of each caller's list fixes the stored
// codes: "middle" in start, middle, end is 1. The comparison is exact, so case matters unless the
// caller lowers it first.
std::optional<uint8_t> keyword(std::string_view v, std::initializer_list<std::string_view> words) {
  uint8_t i = 0;
  for (std::string_view w : words) {
    if (v == w) return i;
    ++i;
  }
  return std::nullopt;
}

// pointer-events keywords, in the order of the PointerEvents codes; auto
// stands for visiblePainted.
std::optional<uint8_t> pointer_events_code(std::string_view v) {
  // Lowered first because the word list is in lower case, so "visiblePainted" matches.
  std::string lower = net::lower_ascii(v);
  if (lower == "auto") return kVisiblePainted;
  return keyword(lower, {"visiblepainted", "visiblefill", "visiblestroke", "visible", "painted", "fill", "stroke",
                         "all", "none", "bounding-box"});
}

// Unlike parse_paint, this makes no difference between an unknown id and a value that is no
// reference: both give nullopt. Text after the closing bracket is ignored.
std::optional<NodeId> reference(const IdMap& ids, std::string_view v) {
  if (!v.starts_with("url(")) return std::nullopt;
  auto ref = parse_url_ref(v);
  if (!ref) return std::nullopt;
  auto it = ids.find(ref->id);
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

void set_text_property(DeclaredStyle& s, std::string_view name, std::string_view v) {
  if (name == "font") {
    set_font(s, v);
  } else if (name == "font-size") {
    if (auto f = parse_font_size(v)) s.font_size = *f;
  } else if (name == "xml:space") {
    if (v == "default") s.preserve = 0;
    else if (v == "preserve") s.preserve = 1;
  } else if (name == "white-space") {
    // Shares its slot with xml:space, so whichever is set later wins. Here pre-line counts as not
    // preserving, along with normal and nowrap.
    if (v == "pre" || v == "pre-wrap" || v == "break-spaces" || v == "preserve-spaces") s.preserve = 1;
    else if (v == "normal" || v == "nowrap" || v == "pre-line") s.preserve = 0;
  } else if (name == "font-style") {
    // Only the start is compared for oblique, so an angle may follow, as in "oblique 10deg".
    if (ieq(v, "normal")) s.font_style = 0;
    else if (ieq(v, "italic") || (v.size() >= 7 && ieq(v.substr(0, 7), "oblique"))) s.font_style = 1;
  } else if (name == "font-family") {
    std::string_view f = v;
    // A priority mark still attached to the value would otherwise become part of the family name.
    if (f.size() >= 10 && ieq(f.substr(f.size() - 10), "!important")) f = trim(f.substr(0, f.size() - 10));
    if (!f.empty()) s.font_family = std::make_shared<const std::string>(f);
  } else if (name == "font-weight") {
    if (auto w = parse_font_weight(v)) s.font_weight_kind = w->first, s.font_weight = w->second;
  } else if (name == "text-anchor") {
    if (auto k = keyword(v, {"start", "middle", "end"})) s.text_anchor = *k;
  } else if (name == "word-spacing") {
    if (auto sp = parse_spacing(v)) s.word_spacing = *sp;
  } else if (name == "letter-spacing") {
    if (auto sp = parse_spacing(v)) s.letter_spacing = *sp;
  } else if (name == "baseline-shift") {
    // One field holds both ScaledValue's kinds and the codes 2 and 3 for sub and super, so a new
    // ScaledValue kind must not use those numbers. For sub and super the amount beside it is left
    // unset here.
    if (v == "baseline") s.baseline_shift_kind = 0, s.baseline_shift = 0;
    else if (v == "sub") s.baseline_shift_kind = 2;
    else if (v == "super") s.baseline_shift_kind = 3;
    else if (auto sp = parse_spacing(v)) s.baseline_shift_kind = int8_t(sp->kind), s.baseline_shift = sp->value;
  } else if (name == "dominant-baseline") {
    if (auto b = parse_baseline(v)) s.dominant_baseline = *b;
  } else if (name == "alignment-baseline") {
    if (auto b = parse_baseline(v)) s.alignment_baseline = *b;
  }
}

void set_stroke_property(DeclaredStyle& s, std::string_view name, std::string_view v, float diag) {
  if (name == "stroke-width") {
    // Zero is a valid width and is stored; a negative one is dropped and the earlier declaration
    // stays.
    if (auto l = parse_length(v, diag); l && *l >= 0) s.stroke_width = *l;
  } else if (name == "stroke-linecap") {
    if (auto k = keyword(v, {"butt", "round", "square"})) s.linecap = *k;
  } else if (name == "stroke-linejoin") {
    // The joins miter-clip and arcs fall back to a plain miter.
    if (v == "miter" || v == "miter-clip" || v == "arcs") s.linejoin = 0;
    else if (v == "round") s.linejoin = 1;
    else if (v == "bevel") s.linejoin = 2;
  } else if (name == "stroke-dasharray") {
    if (auto d = parse_dasharray(v, diag)) s.dasharray = *d;
  } else if (name == "stroke-miterlimit") {
    size_t pos = 0;
    auto n = scan_number(v, pos);
    // The number must use up the whole text, so a unit or trailing word makes it invalid, as does
    // a limit below 1.
    if (n && pos == v.size() && *n >= 1) s.stroke_miterlimit = *n;
  } else if (name == "stroke-dashoffset") {
    // A negative offset is allowed here, unlike a negative width.
    if (auto l = parse_length(v, diag)) s.stroke_dashoffset = *l;
  }
}

}  // namespace

std::optional<UrlRef> parse_url_ref(std::string_view value) {
  if (!value.starts_with("url(")) return std::nullopt;
  size_t close = value.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = trim(value.substr(4, close - 4));
  // Quotes are removed only as a matching pair; the size test keeps a lone quote character from
  // counting as both ends.
  if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front())
    inner = inner.substr(1, inner.size() - 2);
  // Only the part after the hash is kept. `url("#a") none` gives the id "a" and the rest "none".
  size_t hash = inner.find('#');
  std::string_view id = hash == std::string_view::npos ? inner : inner.substr(hash + 1);
  return UrlRef{std::string(id), trim(value.substr(close + 1))};
}

std::optional<DeclaredPaint> parse_paint(const IdMap& ids, std::string_view v) {
  DeclaredPaint p;
  if (v.starts_with("url(")) {
    auto ref = parse_url_ref(v);
    if (!ref) return std::nullopt;
    auto it = ids.find(ref->id);
    // An unknown id is still a valid paint, recorded as MissingRef so that its fallback can be
    // used; `target` is filled in only for a Ref.
    p.tag = it != ids.end() ? DeclaredPaint::Ref : DeclaredPaint::MissingRef;
    if (it != ids.end()) p.target = it->second;
    if (ref->rest.empty()) return p;
    if (ieq(ref->rest, "none")) {
      // The text after the url is optional. If it can't be read as a paint, the fallback keeps its
      // initial value and the reference itself still stands.
      p.fallback = DeclaredPaint::FallbackNone;
    } else if (auto c = read_color(ref->rest)) {
      p.fallback = c->first == 1 ? DeclaredPaint::FallbackCurrent : DeclaredPaint::FallbackColor;
      p.fallback_color = c->second;
    }
    return p;
  }
  if (ieq(v, "none")) {
    p.tag = DeclaredPaint::None;
    return p;
  }
  auto c = read_color(v);
  if (!c) return std::nullopt;
  p.tag = c->first == 1 ? DeclaredPaint::Current : DeclaredPaint::Color;
  p.color = c->second;
  return p;
}

// Absolute results are in px, while Factor results are to be multiplied by another font size:
// "150%" and "1.5em" both give the factor 1.5.
std::optional<ScaledValue> parse_font_size(std::string_view v) {
  static constexpr std::pair<std::string_view, float> kSizes[] = {
      {"xx-small", 9}, {"x-small", 10}, {"small", 13},    {"medium", 16},
      {"large", 18},   {"x-large", 24}, {"xx-large", 32}, {"xxx-large", 48}};
  // Keywords must be tried first, because the numeric part below rejects any text without a
  // leading number.
  for (auto [k, size] : kSizes)
    if (ieq(v, k)) return ScaledValue{ScaledValue::Absolute, size};
  if (ieq(v, "smaller")) return ScaledValue{ScaledValue::Factor, 0.8333333f};
  if (ieq(v, "larger")) return ScaledValue{ScaledValue::Factor, 1.2f};
  auto lead = leading_number(v);
  if (!lead || lead->first < 0) return std::nullopt;
  auto [n, unit] = *lead;
  if (unit == "%") return ScaledValue{ScaledValue::Factor, n / 100.0f};
  if (ieq(unit, "em")) return ScaledValue{ScaledValue::Factor, n};
  if (ieq(unit, "ex")) return ScaledValue{ScaledValue::Factor, n * 0.5f};
  // Taken against a fixed root size of 16, so "2rem" is 32 whatever the document declares.
  if (ieq(unit, "rem")) return ScaledValue{ScaledValue::Absolute, n * 16.0f};
  // Percentages have already returned above, so the base of 0 is never used for them.
  auto len = parse_length(v, 0);
  if (!len) return std::nullopt;
  return ScaledValue{ScaledValue::Absolute, *len};
}

// The first number is the kind: 0 for a weight given in the second, 1 for bolder and 2 for
// lighter, whose second number is 0 and carries nothing.
std::optional<std::pair<uint16_t, uint16_t>> parse_font_weight(std::string_view v) {
  if (ieq(v, "normal")) return std::make_pair(uint16_t(0), uint16_t(400));
  if (ieq(v, "bold")) return std::make_pair(uint16_t(0), uint16_t(700));
  if (ieq(v, "bolder")) return std::make_pair(uint16_t(1), uint16_t(0));
  if (ieq(v, "lighter")) return std::make_pair(uint16_t(2), uint16_t(0));
  size_t pos = 0;
  auto n = scan_number(v, pos);
  // The range is tested before rounding down, so 0.5 is rejected instead of becoming 0, and 550.5
  // gives 550. The negated test also turns away NaN.
  if (!n || pos != v.size() || !(*n >= 1 && *n <= 1000)) return std::nullopt;
  return std::make_pair(uint16_t(0), uint16_t(std::floor(*n)));
}

// Negative values are allowed, unlike in parse_font_size, so "-0.1em" gives the factor -0.1.
std::optional<ScaledValue> parse_spacing(std::string_view v) {
  if (ieq(v, "normal")) return ScaledValue{ScaledValue::Absolute, 0};
  if (auto lead = leading_number(v)) {
    auto [n, unit] = *lead;
    if (ieq(unit, "em")) return ScaledValue{ScaledValue::Factor, n};
    if (ieq(unit, "ex")) return ScaledValue{ScaledValue::Factor, n * 0.5f};
    if (unit == "%") return ScaledValue{ScaledValue::Factor, n / 100.0f};
  }
  auto len = parse_length(v, 0);
  if (!len || !std::isfinite(*len)) return std::nullopt;
  return ScaledValue{ScaledValue::Absolute, *len};
}

std::optional<uint8_t> parse_baseline(std::string_view v) {
  // Several names share a code, and those mapped to 0 all mean the ordinary baseline. The match is
  // case-sensitive.
  static constexpr std::pair<std::string_view, uint8_t> kCodes[] = {
      {"auto", 0},           {"alphabetic", 0},     {"baseline", 0},   {"no-change", 0},
      {"use-script", 0},     {"reset-size", 0},     {"middle", 1},     {"central", 2},
      {"hanging", 3},        {"mathematical", 4},   {"text-before-edge", 5},
      {"before-edge", 5},    {"text-top", 5},       {"text-after-edge", 6},
      {"after-edge", 6},     {"text-bottom", 6},    {"ideographic", 6}};
  for (auto [k, code] : kCodes)
    if (v == k) return code;
  return std::nullopt;
}

std::optional<float> parse_alpha(std::string_view v) {
  auto lead = leading_number(v);
  if (!lead) return std::nullopt;
  auto [n, rest] = *lead;
  if (rest == "%") n /= 100.0f;
  else if (!rest.empty()) return std::nullopt;
  // Checked before clamping, which would turn infinity into a valid 1 and let NaN through. Finite
  // values are clamped, so "150%" gives 1 and "-0.2" gives 0.
  if (!std::isfinite(n)) return std::nullopt;
  return std::clamp(n, 0.0f, 1.0f);
}

std::optional<uint8_t> parse_fill_rule(std::string_view v) {
  if (v == "nonzero") return 0;
  if (v == "evenodd") return 1;
  return std::nullopt;
}

void set_property(const IdMap& ids, DeclaredStyle& s, std::string_view name, std::string_view value,
                  float vw, float vh) {
  std::string_view v = trim(value);
  // Comes before the branches so that these keywords are not parsed as ordinary values.
  if (resets(name, v)) return reset(s, name);
  float diag = diagonal(vw, vh);
  if (name == "fill" || name == "stroke") {
    if (auto p = parse_paint(ids, v)) (name == "fill" ? s.fill : s.stroke) = *p;
  } else if (name == "mask") {
    // Assigned even when nothing is found, so "none" or an unknown id clears an earlier mask. The
    // clip-path branch does the same.
    s.mask = reference(ids, v);
  } else if (name == "clip-path") {
    s.clip_path = reference(ids, v);
  } else if (name == "color") {
    // currentColor would refer to this very property, so it is ignored and the slot stays as it
    // was.
    if (auto c = read_color(v); c && c->first == 0) s.color = c->second;
  } else if (name == "opacity" || name == "fill-opacity" || name == "stroke-opacity" ||
             name == "stop-opacity") {
    auto a = parse_alpha(v);
    if (!a) return;
    if (name == "opacity") s.opacity = a;
    else if (name == "fill-opacity") s.fill_opacity = a;
    else if (name == "stroke-opacity") s.stroke_opacity = a;
    else s.stop_opacity = a;
  } else if (name == "display") {
    s.display_none = v == "none";
  } else if (name == "fill-rule" || name == "clip-rule") {
    if (auto r = parse_fill_rule(v)) (name == "fill-rule" ? s.fill_rule : s.clip_rule) = *r;
  } else if (name == "transform") {
    // Stored as a declared identity, so "none" replaces an earlier transform instead of leaving it
    // in force.
    if (v == "none") s.transform = Transform::identity();
    else if (auto t = parse_transform(v)) s.transform = *t;
  } else if (name == "visibility") {
    if (v == "visible") s.visibility = 1;
    else if (v == "hidden" || v == "collapse") s.visibility = 0;
  } else if (name == "stop-color") {
    if (auto c = read_color(v)) s.stop_color_tag = c->first, s.stop_color = c->second;
  } else if (name == "pointer-events") {
    if (auto code = pointer_events_code(v)) s.pointer_events = *code;
  } else if (name == "vector-effect") {
    s.non_scaling_stroke = v == "non-scaling-stroke";
  } else if (name.starts_with("stroke-")) {
    // Must stay below the stroke-opacity test, as this prefix matches that name too and the helper
    // has no branch for it.
    set_stroke_property(s, name, v, diag);
  } else {
    set_text_property(s, name, v);
  }
}

}  // namespace svg
