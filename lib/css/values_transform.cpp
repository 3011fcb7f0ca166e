#include "css/values_transform.h"

#include <cmath>
#include <string>

#include "css/values_reader.h"

namespace css {
namespace {

constexpr double kDegToRad = 0.017453292519943295;

TransformFunction make(uint32_t kind, float p0, float p1 = 0, float p2 = 0, float p3 = 0) {
  TransformFunction f;
  f.kind = kind;
  f.p[0] = p0, f.p[1] = p1, f.p[2] = p2, f.p[3] = p3;
  return f;
}

TransformFunction::Matrix2 multiply(TransformFunction::Matrix2 m1, TransformFunction::Matrix2 m2) {
  return {m1.a * m2.a + m1.c * m2.b, m1.b * m2.a + m1.d * m2.b, m1.a * m2.c + m1.c * m2.d,
          m1.b * m2.c + m1.d * m2.d};
}

// The function's arguments, each exactly one component value after trimming.
struct Args {
  std::vector<ValueSlice> parts;
  bool has(size_t i) const { return i < parts.size(); }
  const ComponentValue* at(size_t i) const {
    return i < parts.size() && parts[i].size() == 1 ? &parts[i][0] : nullptr;
  }
};

std::optional<float> read_number(const ComponentValue* v) {
  if (!v) return std::nullopt;
  return number_value(*v);
}

std::optional<float> read_factor(const ComponentValue* v) {
  if (!v) return std::nullopt;
  return number_or_percentage(*v);
}

std::optional<float> read_angle(const ComponentValue* v) {
  if (!v) return std::nullopt;
  return parse_angle(*v);
}

std::optional<Length> read_length(const ComponentValue* v) {
  if (!v) return std::nullopt;
  return parse_length_percentage(*v);
}

bool apply_translate(const Args& args, SpecifiedTransformList& out, bool x, bool y) {
  TranslationTerm term;
  size_t i = 0;
  if (x) {
    auto l = read_length(args.at(i++));
    if (!l) return false;
    term.x = *l;
  }
  if (y && (!x || args.has(1))) {
    auto l = read_length(args.at(i));
    if (!l) return false;
    term.y = *l;
  }
  out.translations.push_back(term);
  return true;
}

bool apply_scale(const Args& args, SpecifiedTransformList& out, bool x, bool y) {
  auto s = read_factor(args.at(0));
  if (!s) return false;
  float sx = x ? *s : 1.0f, sy = y ? *s : 1.0f;
  if (x && y && args.has(1)) {
    auto s2 = read_factor(args.at(1));
    if (!s2) return false;
    sy = *s2;
  }
  TransformList::push(out.functions, make(TransformFunction::Scale, sx, sy));
  return true;
}

bool apply_matrix(const Args& args, SpecifiedTransformList& out, size_t count,
                  const size_t (&pick)[6]) {
  float m[16];
  for (size_t i = 0; i < count; ++i) {
    auto n = read_number(args.at(i));
    if (!n) return false;
    m[i] = *n;
  }
  TransformList::push(out.functions,
                      make(TransformFunction::Matrix, m[pick[0]], m[pick[1]], m[pick[2]], m[pick[3]]));
  TranslationTerm term;
  term.x = Length::px(m[pick[4]]);
  term.y = Length::px(m[pick[5]]);
  out.translations.push_back(term);
  return true;
}

bool apply_rotate3d(const Args& args, SpecifiedTransformList& out) {
  auto x = read_number(args.at(0)), y = read_number(args.at(1)), z = read_number(args.at(2));
  auto a = read_angle(args.at(3));
  if (!x || !y || !z || !a) return false;
  // Only rotations about the z axis take effect; a NaN z negates the angle.
  if (*x == 0 && *y == 0 && *z != 0) {
    TransformList::push(out.functions, make(TransformFunction::Rotate, *z > 0 ? *a : -*a));
  }
  return true;
}

float cos_of_degrees(float a) { return float(std::cos(double(a * 0.017453292f))); }

bool apply_function(const Function& f, SpecifiedTransformList& out) {
  Args args{split_commas(f.args)};
  if (args.parts.size() == 1 && args.parts[0].empty()) args.parts.clear();
  std::string name = ascii_lower(f.name);
  using TF = TransformFunction;
  if (name == "translate" || name == "translate3d") return apply_translate(args, out, true, true);
  if (name == "translatex") return apply_translate(args, out, true, false);
  if (name == "translatey") return apply_translate(args, out, false, true);
  if (name == "scale" || name == "scale3d") return apply_scale(args, out, true, true);
  if (name == "scalex") return apply_scale(args, out, true, false);
  if (name == "scaley") return apply_scale(args, out, false, true);
  if (name == "translatez" || name == "scalez" || name == "perspective") return true;
  if (name == "rotate" || name == "rotatez" || name == "rotatex" || name == "rotatey") {
    auto a = read_angle(args.at(0));
    if (!a) return false;
    if (name == "rotatex") {
      TransformList::push(out.functions, make(TF::Scale, 1, cos_of_degrees(*a)));
    } else if (name == "rotatey") {
      TransformList::push(out.functions, make(TF::Scale, cos_of_degrees(*a), 1));
    } else {
      TransformList::push(out.functions, make(TF::Rotate, *a));
    }
    return true;
  }
  if (name == "rotate3d") return apply_rotate3d(args, out);
  if (name == "skew" || name == "skewx" || name == "skewy") {
    auto a = read_angle(args.at(0));
    if (!a) return false;
    float ax = *a, ay = 0;
    if (name == "skew" && args.has(1)) {
      auto b = read_angle(args.at(1));
      if (!b) return false;
      ay = *b;
    }
    if (name == "skewy") std::swap(ax, ay);
    TransformList::push(out.functions, make(TF::Skew, ax, ay));
    return true;
  }
  if (name == "matrix") {
    static constexpr size_t kPick[6] = {0, 1, 2, 3, 4, 5};
    return apply_matrix(args, out, 6, kPick);
  }
  if (name == "matrix3d") {
    static constexpr size_t kPick[6] = {0, 1, 4, 5, 12, 13};
    return apply_matrix(args, out, 16, kPick);
  }
  return false;
}

LengthPercentage px_and_percent(float px, float percent) {
  if (percent == 0) return LengthPercentage::px(px);
  if (px == 0) return LengthPercentage::percent(percent);
  return {LengthPercentage::Calc, px, percent};
}

TransformFunction::Matrix2 slots_product(const TransformSlots& slots) {
  TransformFunction::Matrix2 m{1, 0, 0, 1};
  for (uint8_t i = 0; i < slots.count && i < 4; ++i) m = multiply(m, slots.slots[i].matrix());
  return m;
}

}  // namespace

TransformFunction::Matrix2 TransformFunction::matrix() const {
  switch (kind) {
    case Rotate: {
      double theta = double(p[0]) * kDegToRad;
      double s = std::sin(theta), c = std::cos(theta);
      if (std::fabs(s) < 1e-12) s = 0;
      if (std::fabs(c) < 1e-12) c = 0;
      float fs = float(s), fc = float(c);
      return {fc, fs, -fs, fc};
    }
    case Skew:
      return {1, float(std::tan(double(p[1]) * kDegToRad)),
              float(std::tan(double(p[0]) * kDegToRad)), 1};
    case Matrix: return {p[0], p[1], p[2], p[3]};
    default: return {p[0], 0, 0, p[1]};
  }
}

bool TransformFunction::operator==(const TransformFunction& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Rotate: return p[0] == o.p[0];
    case Matrix: return p[0] == o.p[0] && p[1] == o.p[1] && p[2] == o.p[2] && p[3] == o.p[3];
    default: return p[0] == o.p[0] && p[1] == o.p[1];
  }
}

bool TransformSlots::operator==(const TransformSlots& o) const {
  if (count != o.count) return false;
  for (uint8_t i = 0; i < count; ++i) {
    if (!(slots[i] == o.slots[i])) return false;
  }
  return true;
}

void TransformList::push(TransformSlots& slots, const TransformFunction& function) {
  if (slots.count < 4) {
    slots.slots[slots.count++] = function;
    return;
  }
  auto m = multiply(slots.slots[3].matrix(), function.matrix());
  slots.slots[3] = make(TransformFunction::Matrix, m.a, m.b, m.c, m.d);
}

std::optional<SpecifiedTransformList> parse_transform(std::span<const ComponentValue* const> values) {
  SpecifiedTransformList out;
  for (auto* v : values) {
    auto* f = as_function(*v);
    const TransformFunction::Matrix2 before = slots_product(out.functions);
    const size_t terms = out.translations.size();
    if (!f || !apply_function(*f, out)) return std::nullopt;
    for (size_t k = terms; k < out.translations.size(); ++k) out.translations[k].linear = before;
  }
  return out;
}

std::optional<float> parse_angle(const ComponentValue& value) {
  auto* t = as_token(value);
  if (!t) return std::nullopt;
  if (t->kind == TokenKind::Number) {
    if (t->value == 0) return 0.0f;
    return std::nullopt;
  }
  if (t->kind != TokenKind::Dimension) return std::nullopt;
  if (t->text == "deg") return t->value;
  if (t->text == "rad") return t->value * 57.29578f;
  if (t->text == "grad") return t->value * 0.9f;
  if (t->text == "turn") return t->value * 360.0f;
  return std::nullopt;
}

TransformList compute_transform(const SpecifiedTransformList& list, const LengthContext& ctx) {
  // Per axis: px, percent of the width and percent of the height.
  float x_px = 0, x_width = 0, x_height = 0, y_px = 0, y_width = 0, y_height = 0;
  for (const TranslationTerm& t : list.translations) {
    auto x = Length::to_px(t.x, ctx), y = Length::to_px(t.y, ctx);
    const float xp = x ? x->px : 0, xq = x ? x->percent : 0, yp = y ? y->px : 0, yq = y ? y->percent : 0;
    const TransformFunction::Matrix2& m = t.linear;
    x_px += m.a * xp + m.c * yp;
    x_width += m.a * xq;
    x_height += m.c * yq;
    y_px += m.b * xp + m.d * yp;
    y_width += m.b * xq;
    y_height += m.d * yq;
  }
  TransformList out{px_and_percent(x_px, x_width), px_and_percent(y_px, y_height), list.functions};
  out.x_height_percent = x_height;
  out.y_width_percent = y_width;
  return out;
}

}  // namespace css
