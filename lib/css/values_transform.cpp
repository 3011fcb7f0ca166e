/*
 * Reads transform functions into a specified list and resolves that list into the computed one.
 * parse_transform sends each function through two readers in turn: apply_function records a
 * flattened 2D form, made of translations and up to four linear slots, and append_step records the
 * same function as a 4×4 step. A function that either reader refuses fails the whole list, and the
 * steps are kept only if some function leaves the plane. compute_transform then resolves the
 * lengths and carries each translation through the linear functions before it, while percentages
 * stay open until Transform3D::compose gets a box size.
 */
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

// The matrix product m1 × m2, so m2 acts on a point first and m1 second. Swapping the operands
// changes the result for most pairs, such as a rotation and an uneven scale.
TransformFunction::Matrix2 multiply(TransformFunction::Matrix2 m1, TransformFunction::Matrix2 m2) {
  return {m1.a * m2.a + m1.c * m2.b, m1.b * m2.a + m1.d * m2.b, m1.a * m2.c + m1.c * m2.d,
          m1.b * m2.c + m1.d * m2.d};
}

// The function's arguments, each exactly one component value after trimming.
struct Args {
  std::vector<ValueSlice> parts;
  bool has(size_t i) const { return i < parts.size(); }
  // Null for an argument that is absent, empty or made of several values. has() is true for the
  // last two, so callers test has() for an optional argument and then fail on a null at(), which
  // rejects a malformed argument instead of ignoring it.
  const ComponentValue* at(size_t i) const {
    return i < parts.size() && parts[i].size() == 1 ? &parts[i][0] : nullptr;
  }
};

// This reader and the three after it turn the null from Args::at into an empty result, so a caller
// needs one check for both a missing and an unreadable argument.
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
  // With both axes the second argument is optional, and translate(10px) leaves y at 0px. For y
  // alone `i` is still 0, so the single argument is read as y. The third argument of translate3d
  // is left to append_step.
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
  // An axis the function does not name keeps factor 1, and a lone argument serves both axes:
  // scale(2) gives 2 and 2, scalex(2) gives 2 and 1.
  float sx = x ? *s : 1.0f, sy = y ? *s : 1.0f;
  if (x && y && args.has(1)) {
    auto s2 = read_factor(args.at(1));
    if (!s2) return false;
    sy = *s2;
  }
  TransformList::push(out.functions, make(TransformFunction::Scale, sx, sy));
  return true;
}

// `pick` holds the positions of a, b, c, d and the x and y offsets among the `count` numbers. Each
// position must be below `count`, because only that many entries of `m` are filled, and `count`
// may not exceed 16.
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
  // The offsets go in as a separate translation because the matrix equals that translation
  // followed by its linear part. parse_transform therefore gives the term the product of the
  // functions before this one, without this matrix's own a to d.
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
  // A rotation about another axis is still valid here but adds no slot, so only its 4×4 step
  // carries it.
  return true;
}

// The matrices of the 3D steps, on column vectors with y pointing down.
double snap(double v) { return std::fabs(v) < 1e-12 ? 0 : v; }

Matrix4 rotation_about(double x, double y, double z, double degrees) {
  Matrix4 r;
  double length = std::sqrt(x * x + y * y + z * z);
  // An axis of zero, infinite or NaN length has no direction, so the step becomes the identity
  // instead of filling the matrix with NaN.
  if (!(length > 0) || !std::isfinite(length)) return r;
  x /= length, y /= length, z /= length;
  double half = degrees * kDegToRad / 2;
  // Half-angle terms for the unit axis. For 90 degrees about z both are 0.5, so m[0][0] is 1 - 2 *
  // 0.5 = 0 and m[1][0] is 2 * 0.5 = 1.
  double sc = std::sin(half) * std::cos(half), sq = std::sin(half) * std::sin(half);
  r.m[0][0] = snap(1 - 2 * (y * y + z * z) * sq);
  r.m[1][0] = snap(2 * (x * y * sq + z * sc));
  r.m[2][0] = snap(2 * (x * z * sq - y * sc));
  r.m[0][1] = snap(2 * (x * y * sq - z * sc));
  r.m[1][1] = snap(1 - 2 * (x * x + z * z) * sq);
  r.m[2][1] = snap(2 * (y * z * sq + x * sc));
  r.m[0][2] = snap(2 * (x * z * sq + y * sc));
  r.m[1][2] = snap(2 * (y * z * sq - x * sc));
  r.m[2][2] = snap(1 - 2 * (x * x + y * y) * sq);
  return r;
}

// The rotation about one axis, with its sine and cosine taken directly.
Matrix4 rotation_about_axis(int axis, double degrees) {
  double s = snap(std::sin(degrees * kDegToRad)), c = snap(std::cos(degrees * kDegToRad));
  // The two axes that turn, in cyclic order, which keeps the sign of the sine right for each axis.
  // Axis 2 gives i = 0 and j = 1, the usual z rotation, and axis 1 gives i = 2 and j = 0, which
  // puts -s in m[2][0].
  int i = (axis + 1) % 3, j = (axis + 2) % 3;
  Matrix4 r;
  r.m[i][i] = c, r.m[i][j] = -s, r.m[j][i] = s, r.m[j][j] = c;
  return r;
}

// Returns true, like push_translation_step, so that append_step can end a successful branch with
// the call.
bool push_matrix_step(SpecifiedTransformList& out, const Matrix4& m) {
  SpecifiedTransform3Step step;
  step.matrix = m;
  out.steps.push_back(step);
  return true;
}

bool push_translation_step(SpecifiedTransformList& out, Length x, Length y, Length z) {
  SpecifiedTransform3Step step;
  step.translation = true;
  step.x = x, step.y = y, step.z = z;
  out.steps.push_back(step);
  return true;
}

// For z offsets and perspective depths, where no side of the box gives a percentage a meaning.
std::optional<Length> read_plain_length(const ComponentValue* v) {
  auto l = read_length(v);
  if (!l || l->kind == Length::Percent) return std::nullopt;
  return l;
}

// The function as a 4×4 step; whether it moves anything out of the plane
// goes to `three_d`. False for arguments the function does not take.
bool append_step(const Function& f, SpecifiedTransformList& out, bool& three_d) {
  Args args{split_commas(f.args)};
  // An empty argument list may arrive as one empty part. Dropping it makes has(0) false and the
  // part count 0.
  if (args.parts.size() == 1 && args.parts[0].empty()) args.parts.clear();
  std::string name = ascii_lower(f.name);
  Matrix4 m;
  if (name == "translate" || name == "translatex" || name == "translatey" || name == "translate3d" ||
      name == "translatez") {
    Length x = Length::px(0), y = Length::px(0), z = Length::px(0);
    if (name == "translatez") {
      auto l = read_plain_length(args.at(0));
      if (!l || args.has(1)) return false;
      z = *l;
    } else if (name == "translate3d") {
      auto a = read_length(args.at(0)), b = read_length(args.at(1));
      auto c = read_plain_length(args.at(2));
      if (!a || !b || !c || args.has(3)) return false;
      x = *a, y = *b, z = *c;
    } else {
      auto a = read_length(args.at(0));
      if (!a) return false;
      (name == "translatey" ? y : x) = *a;
      if (name == "translate" && args.has(1)) {
        auto b = read_length(args.at(1));
        if (!b) return false;
        y = *b;
      }
    }
    // A z of exactly 0px keeps the list flat, so translate3d(1px, 2px, 0px) alone needs no steps.
    // A zero in another unit counts as 3D, because the test looks at the unresolved length.
    three_d = three_d || !(z.kind == Length::Px && z.value == 0);
    return push_translation_step(out, x, y, z);
  }
  if (name == "scale3d" || name == "scalez") {
    float v[3] = {1, 1, 1};
    // scalez fills only v[2] from argument 0, while scale3d fills all three from arguments 0 to 2.
    // The count check below becomes has(1) or has(3), which refuses a surplus argument.
    size_t first = name == "scalez" ? 2 : 0;
    for (size_t i = first; i < 3; ++i) {
      auto n = read_factor(args.at(i - first));
      if (!n) return false;
      v[i] = *n;
    }
    if (args.has(3 - first)) return false;
    for (int i = 0; i < 3; ++i) m.m[i][i] = v[i];
    three_d = three_d || v[2] != 1;
    return push_matrix_step(out, m);
  }
  if (name == "scale" || name == "scalex" || name == "scaley") {
    auto a = read_factor(args.at(0));
    if (!a) return false;
    float sx = name == "scaley" ? 1 : *a, sy = name == "scalex" ? 1 : *a;
    if (name == "scale" && args.has(1)) {
      auto b = read_factor(args.at(1));
      if (!b) return false;
      sy = *b;
    }
    m.m[0][0] = sx, m.m[1][1] = sy;
    return push_matrix_step(out, m);
  }
  if (name == "rotate" || name == "rotatez" || name == "rotatex" || name == "rotatey") {
    auto a = read_angle(args.at(0));
    if (!a) return false;
    // rotate and rotatez share axis 2 and stay in the plane. The other two set the 3D flag
    // whatever the angle, even 0.
    int axis = name == "rotatex" ? 0 : name == "rotatey" ? 1 : 2;
    three_d = three_d || axis != 2;
    return push_matrix_step(out, rotation_about_axis(axis, *a));
  }
  if (name == "rotate3d") {
    auto x = read_number(args.at(0)), y = read_number(args.at(1)), z = read_number(args.at(2));
    auto a = read_angle(args.at(3));
    if (!x || !y || !z || !a) return false;
    three_d = three_d || *x != 0 || *y != 0;
    return push_matrix_step(out, rotation_about(*x, *y, *z, *a));
  }
  if (name == "skew" || name == "skewx" || name == "skewy") {
    auto a = read_angle(args.at(0));
    if (!a) return false;
    double ax = *a, ay = 0;
    if (name == "skew" && args.has(1)) {
      auto b = read_angle(args.at(1));
      if (!b) return false;
      ay = *b;
    }
    // The angle was read as the x skew, so for skewy it trades places with the 0 in ay.
    // apply_function does the same, and both forms must agree.
    if (name == "skewy") std::swap(ax, ay);
    m.m[0][1] = std::tan(ax * kDegToRad), m.m[1][0] = std::tan(ay * kDegToRad);
    return push_matrix_step(out, m);
  }
  if (name == "matrix" || name == "matrix3d") {
    const size_t count = name == "matrix" ? 6 : 16;
    double v[16];
    for (size_t i = 0; i < count; ++i) {
      auto n = read_number(args.at(i));
      if (!n) return false;
      v[i] = *n;
    }
    if (count == 6) {
      m.m[0][0] = v[0], m.m[1][0] = v[1], m.m[0][1] = v[2], m.m[1][1] = v[3], m.m[0][3] = v[4], m.m[1][3] = v[5];
    } else {
      // matrix3d lists its numbers column by column while m is [row][col]. Number 12 lands in
      // m[0][3], the x offset, and number 14 in m[2][3], the z offset.
      for (size_t i = 0; i < 16; ++i) m.m[i % 4][i / 4] = v[i];
      // Only the entries that reach z or w take the list out of the plane.
      static constexpr int kDepth[][2] = {{2, 0}, {3, 0}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {3, 2}, {2, 3}};
      for (auto [r, c] : kDepth) three_d = three_d || m.m[r][c] != 0;
      three_d = three_d || m.m[2][2] != 1 || m.m[3][3] != 1;
    }
    return push_matrix_step(out, m);
  }
  if (name == "perspective") {
    if (args.parts.size() != 1) return false;
    const ComponentValue* v = args.at(0);
    if (v && as_token(*v) && as_token(*v)->kind == TokenKind::Ident && ascii_lower(as_token(*v)->text) == "none") {
      // The matrix is still the identity here, and the 3D flag stays as earlier functions left it.
      return push_matrix_step(out, m);
    }
    auto d = read_plain_length(v);
    if (!d || (d->kind == Length::Px && d->value < 0)) return false;
    three_d = true;
    // The depth waits in z for computation, which writes -1 / depth in
    // place of the NaN.
    SpecifiedTransform3Step step;
    step.z = *d;
    step.matrix.m[3][2] = NAN;
    out.steps.push_back(step);
    return true;
  }
  return false;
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
  // These leave the flattened form unchanged, so their arguments go unread here. append_step,
  // which runs next, is what rejects bad ones.
  if (name == "translatez" || name == "scalez" || name == "perspective") return true;
  if (name == "rotate" || name == "rotatez" || name == "rotatex" || name == "rotatey") {
    auto a = read_angle(args.at(0));
    if (!a) return false;
    if (name == "rotatex") {
      // Seen flat, a turn about x squeezes the height by the cosine: rotatex(60deg) becomes a
      // vertical scale of about 0.5. Turning about y does the same to the width.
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
    // Counted column by column, 0, 1, 4 and 5 are the upper left 2×2 part and 12 and 13 the x and
    // y offsets. The entries for depth appear only in the 4×4 step.
    static constexpr size_t kPick[6] = {0, 1, 4, 5, 12, 13};
    return apply_matrix(args, out, 16, kPick);
  }
  return false;
}

// Picks the simplest kind that holds the value, so a sum whose percent part cancels to 0 becomes
// plain px. When both are 0 the result is 0px, not 0%.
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
      // Clears rounding residue, so that a quarter turn gives an exact 0 where the cosine of the
      // rounded angle would leave about 6e-17.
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

// Compares only the parameters that the kind uses, and by representation, not effect: rotations by
// 0 and 360 degrees differ, and so do a scale and a matrix that map points alike.
bool TransformFunction::operator==(const TransformFunction& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Rotate: return p[0] == o.p[0];
    case Matrix: return p[0] == o.p[0] && p[1] == o.p[1] && p[2] == o.p[2] && p[3] == o.p[3];
    default: return p[0] == o.p[0] && p[1] == o.p[1];
  }
}

Matrix4 Matrix4::operator*(const Matrix4& first) const {
  Matrix4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[r][k] * first.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

bool Matrix4::affine() const { return m[3][0] == 0 && m[3][1] == 0 && m[3][2] == 0 && m[3][3] == 1; }

Matrix4 Transform3D::compose(float width, float height) const {
  Matrix4 out;
  for (const Transform3Step& s : steps) {
    if (!s.translation) {
      // Each step is multiplied on the right, so the last function written is the first to act on
      // a point.
      out = out * s.matrix;
      continue;
    }
    Matrix4 t;
    // A translation step takes its offsets from x, y and z and ignores its own matrix. Horizontal
    // percentages resolve against the width and vertical ones against the height.
    t.m[0][3] = s.x.resolve(width), t.m[1][3] = s.y.resolve(height), t.m[2][3] = s.z;
    out = out * t;
  }
  return out;
}

bool TransformList::operator==(const TransformList& o) const {
  if (!(x == o.x && y == o.y && functions == o.functions && x_height_percent == o.x_height_percent &&
        y_width_percent == o.y_width_percent)) {
    return false;
  }
  // Lists with and without steps are never equal here. When both have them, the shared pointer is
  // compared first, which spares copies of one computed value the walk through the steps.
  if (!three_d || !o.three_d) return !three_d && !o.three_d;
  return three_d == o.three_d || *three_d == *o.three_d;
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
  // With the slots full, the new function is folded into the last one as a matrix and `count`
  // stays 4. It goes on the right, as a later function acts on points first. The product of the
  // slots is kept, but the fourth loses its own kind and angles.
  auto m = multiply(slots.slots[3].matrix(), function.matrix());
  slots.slots[3] = make(TransformFunction::Matrix, m.a, m.b, m.c, m.d);
}

std::optional<SpecifiedTransformList> parse_transform(std::span<const ComponentValue* const> values) {
  SpecifiedTransformList out;
  for (auto* v : values) {
    auto* f = as_function(*v);
    // Taken before apply_function runs, since that call may push this function's own linear part.
    // Taken later, a matrix() would wrongly turn its own offsets.
    const TransformFunction::Matrix2 before = slots_product(out.functions);
    const size_t terms = out.translations.size();
    if (!f || !apply_function(*f, out) || !append_step(*f, out, out.three_d)) return std::nullopt;
    // Only terms added by this function get the product, and earlier ones keep theirs. In
    // rotate(90deg) translate(10px, 0px) the term gets the rotation, while in the opposite order
    // it gets the identity.
    for (size_t k = terms; k < out.translations.size(); ++k) out.translations[k].linear = before;
  }
  // Steps are gathered for every function because a 3D one may come last. In a flat list they
  // would only repeat the flattened form.
  if (!out.three_d) out.steps.clear();
  return out;
}

std::optional<float> parse_angle(const ComponentValue& value) {
  auto* t = as_token(value);
  if (!t) return std::nullopt;
  if (t->kind == TokenKind::Number) {
    // A bare number is an angle only when it is 0.
    if (t->value == 0) return 0.0f;
    return std::nullopt;
  }
  if (t->kind != TokenKind::Dimension) return std::nullopt;
  if (t->text == "deg") return t->value;
  if (t->text == "rad") return t->value * 57.29578f;
  // A full turn is 400 grad, so 100grad gives 90 degrees.
  if (t->text == "grad") return t->value * 0.9f;
  if (t->text == "turn") return t->value * 360.0f;
  return std::nullopt;
}

TransformList compute_transform(const SpecifiedTransformList& list, const LengthContext& ctx) {
  // Per axis: px, percent of the width and percent of the height.
  float x_px = 0, x_width = 0, x_height = 0, y_px = 0, y_width = 0, y_height = 0;
  for (const TranslationTerm& t : list.translations) {
    auto x = Length::to_px(t.x, ctx), y = Length::to_px(t.y, ctx);
    // A length that cannot be resolved counts as 0 and does not fail the whole transform.
    const float xp = x ? x->px : 0, xq = x ? x->percent : 0, yp = y ? y->px : 0, yq = y ? y->percent : 0;
    const TransformFunction::Matrix2& m = t.linear;
    // The linear part turns the offset before it is added. After rotate(90deg), with a = 0, b = 1,
    // c = -1 and d = 0, an offset of (10px, 20px) adds -20 to x and 10 to y.
    x_px += m.a * xp + m.c * yp;
    x_width += m.a * xq;
    x_height += m.c * yq;
    y_px += m.b * xp + m.d * yp;
    y_width += m.b * xq;
    y_height += m.d * yq;
  }
  TransformList out{px_and_percent(x_px, x_width), px_and_percent(y_px, y_height), list.functions};
  // These parts refer to the other side of the box, so they cannot be merged into x and y. For
  // rotate(90deg) translate(100%, 0px), y_width is 100: the box moves down by its own width.
  out.x_height_percent = x_height;
  out.y_width_percent = y_width;
  if (list.three_d) {
    auto three_d = std::make_shared<Transform3D>();
    for (const SpecifiedTransform3Step& s : list.steps) {
      Transform3Step step;
      step.matrix = s.matrix;
      step.translation = s.translation;
      if (s.translation) {
        auto x = Length::to_px(s.x, ctx), y = Length::to_px(s.y, ctx), z = Length::to_px(s.z, ctx);
        step.x = x ? px_and_percent(x->px, x->percent) : LengthPercentage::px(0);
        step.y = y ? px_and_percent(y->px, y->percent) : LengthPercentage::px(0);
        step.z = z ? z->px : 0;
      } else if (std::isnan(s.matrix.m[3][2])) {
        // perspective(): a depth under 1px counts as 1px.
        auto d = Length::to_px(s.z, ctx);
        // A depth of 500px gives -0.002. The lower bound of 1 also keeps a zero depth from
        // dividing by zero, and an unresolved depth counts as 1px.
        step.matrix.m[3][2] = -1.0 / std::fmax(d ? d->px : 1.0f, 1.0f);
      }
      three_d->steps.push_back(step);
    }
    out.three_d = std::move(three_d);
  }
  return out;
}

}  // namespace css
