// Mixing and comparing animatable values.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "base/num.h"
#include "css/anim.h"
#include "css/transform.h"

namespace css {

namespace {

using V = AnimatableValue;

// The sum is done in double and narrowed once at the end. The factor t is not clamped, so a value
// past either end extrapolates: mix(10, 20, 1.5) gives 25. Callers that need a range clamp the
// result themselves.
float mix(float a, float b, double t) { return float(double(a) + (double(b) - double(a)) * t); }

// Clamping comes before the cast because converting a double outside the range of uint8_t is
// undefined. So 254.5 rounds to 255, and an overshoot of -3 becomes 0.
uint8_t round_channel(double v) { return uint8_t(std::clamp(std::round(v), 0.0, 255.0)); }

// Hands back a reference to one of its arguments, so the result must not outlive them. At exactly
// 0.5 the second value is already chosen.
const V& discrete(const V& from, const V& to, double t) { return t < 0.5 ? from : to; }

// A whole value that is absent is marked in its first length, so for transforms and translations
// callers test only x, or xy[0].
bool is_none(const LengthPercentage& x) { return x.kind == kMarkerKind; }

// Nothing when either side is auto (the caller switches discretely).
std::optional<LengthPercentage> mix_length(const LengthPercentage& from, const LengthPercentage& to, double t) {
  using L = LengthPercentage;
  // Auto and the marker carry no amount to compute with, so they must be ruled out before the
  // split below reads the numbers.
  if (from.kind == L::Auto || to.kind == L::Auto || is_none(from) || is_none(to)) return std::nullopt;
  // Brings each form to a pair of pixels and percent, so that unlike units can be mixed side by
  // side. A Calc already holds both, pixels in a and percent in b.
  auto split = [](const L& l) -> std::pair<float, float> {
    if (l.kind == L::Px) return {l.a, 0};
    if (l.kind == L::Percent) return {0, l.a};
    return {l.a, l.b};
  };
  auto [fp, fq] = split(from);
  auto [tp, tq] = split(to);
  float px = mix(fp, tp, t), percent = mix(fq, tq, t);
  if (from.kind == L::Percent && to.kind == L::Percent) return L::percent(percent);
  // A percentage on either side keeps the result a Calc even where its percent part happens to be
  // 0: 10px to 50% at t = 0 is 10px plus 0%, not plain 10px. Without such a side, a zero percent
  // part collapses to Px.
  bool percent_side = from.kind == L::Percent || to.kind == L::Percent;
  if (!percent_side && percent == 0) return L::px(px);
  return L{L::Calc, px, percent};
}

// Unlike mix_length this gives a result for any pair: what cannot be mixed switches from one side
// to the other at the half.
LengthPercentage length_or_discrete(const LengthPercentage& from, const LengthPercentage& to, double t) {
  if (auto mixed = mix_length(from, to, t)) return *mixed;
  return t < 0.5 ? from : to;
}

// Gives the function of the same kind that changes nothing, to stand in for a missing partner. The
// reference is to static storage and stays valid.
const TransformFunction& identity_like(const TransformFunction& f) {
  static const TransformFunction kIdentities[4] = {{TransformFunction::Scale, {1, 1, 0, 0}},
                                                   {TransformFunction::Rotate, {0, 0, 0, 0}},
                                                   {TransformFunction::Skew, {0, 0, 0, 0}},
                                                   {TransformFunction::Matrix, {1, 0, 0, 1}}};
  // The kind is the index, so the order of the table has to follow the numeric values of the
  // kinds. The mask keeps the index within its four entries.
  return kIdentities[f.kind & 3];
}

// The zero lengths are Px, not the marker, so this list counts as present and can be mixed, unlike
// an absent transform.
TransformList identity_transform() { return {LengthPercentage::px(0), LengthPercentage::px(0), {}}; }

// Mixes slot by slot, and gives up with false at the first pair of different kinds. By then out
// may already hold the earlier pairs, so the caller has to reset it before using it for something
// else.
bool mix_functions(const TransformSlots& from, const TransformSlots& to, float t, TransformSlots& out) {
  uint8_t n = std::max(from.count, to.count);
  for (uint8_t i = 0; i < n; ++i) {
    // Past the end of the shorter list the identity of the other side's kind fills in: a scale of
    // 2 against an empty list mixes with a scale of 1, giving 1.5 at the half.
    const TransformFunction& f = i < from.count ? from.slots[i] : identity_like(to.slots[i]);
    const TransformFunction& g = i < to.count ? to.slots[i] : identity_like(from.slots[i]);
    if (f.kind != g.kind) return false;
    TransformFunction m{f.kind, {}};
    if (f.kind == TransformFunction::Matrix) {
      auto r = interpolate_matrix(f.matrix(), g.matrix(), t);
      m = {f.kind, {r.a, r.b, r.c, r.d}};
    } else {
      // Kinds other than Matrix use just the first two parameters. The other two stay at the zeros
      // that m was created with.
      for (int k = 0; k < 2; ++k) m.p[k] = f.p[k] + (g.p[k] - f.p[k]) * t;
    }
    TransformList::push(out, m);
  }
  return true;
}

// The list as 4×4 steps: its own with a 3D function in it; for a list of
// the plane its translation, then its linear functions (nothing for none,
// or when a percentage translation is turned across before it moves the
// box, which one step cannot hold).
std::optional<std::vector<Transform3Step>> steps_of(const TransformList& list) {
  if (list.three_d) return list.three_d->steps;
  // An empty list has no steps to disagree with, so whatever the other side holds is paired with
  // identities in mix_steps.
  if (is_none(list.x)) return std::vector<Transform3Step>{};
  if (list.x_height_percent != 0 || list.y_width_percent != 0) return std::nullopt;
  Transform3Step move;
  // A plane list yields two steps, the translation first even when it is zero. Against a 3D list
  // the pairs therefore line up only if that list starts with a translation too.
  move.translation = true, move.x = list.x, move.y = list.y;
  Transform3Step linear;
  Matrix2 m = to_matrix(list.functions);
  // Indices are row, then column, so a and b fill the first column and c and d the second. The
  // rest keeps the identity that a default matrix starts with.
  linear.matrix.m[0][0] = m.a, linear.matrix.m[1][0] = m.b, linear.matrix.m[0][1] = m.c, linear.matrix.m[1][1] = m.d;
  return std::vector<Transform3Step>{move, linear};
}

// What kind of function a step's matrix is, as far as mixing goes: steps of
// one kind mix step by step (rotations about any axes along the sphere),
// an identity mixes with any, other pairs only as whole lists.
enum class StepKind { Identity, Translation, Scale, Rotation, Perspective, Other };

// The order of the tests matters: the identity also meets the conditions for a scale, a
// perspective and a rotation, so it has to be recognised before them.
StepKind kind_of(const Transform3Step& step) {
  if (step.translation) return StepKind::Translation;
  const auto& m = step.matrix.m;
  // Looks for anything non-zero off the diagonal, except in the one cell named by the arguments.
  // Passing -1, -1 exempts no cell.
  auto off_diagonal_zero = [&](int skip_r, int skip_c) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        if (r != c && !(r == skip_r && c == skip_c) && m[r][c] != 0) return false;
      }
    return true;
  };
  if (step.matrix == Matrix4{}) return StepKind::Identity;
  if (m[3][3] == 1 && off_diagonal_zero(-1, -1)) return StepKind::Scale;
  // The one entry left free is row 3, column 2, where a perspective keeps its depth term;
  // everything else must match the identity.
  if (m[0][0] == 1 && m[1][1] == 1 && m[2][2] == 1 && m[3][3] == 1 && off_diagonal_zero(3, 2)) {
    return StepKind::Perspective;
  }
  // Orthonormal columns without a mirror, and nothing in the last row and column.
  bool rotation = m[3][3] == 1;
  for (int i = 0; i < 3 && rotation; ++i) {
    rotation = m[3][i] == 0 && m[i][3] == 0;
    for (int j = 0; j < 3 && rotation; ++j) {
      // This is the dot product of columns i and j, which is 1 for a column with itself and 0 for
      // two different ones. The tolerance absorbs the rounding of sines and cosines, whose squares
      // rarely add up to exactly 1.
      double d = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
      rotation = std::fabs(d - (i == j ? 1 : 0)) < 1e-9;
    }
  }
  // A mirror has orthonormal columns as well, so only the sign of the determinant tells it from a
  // rotation: swapping the x and y axes gives -1 and ends up as Other.
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return rotation && det > 0 ? StepKind::Rotation : StepKind::Other;
}

bool pair_up(const Transform3Step& a, const Transform3Step& b) {
  StepKind x = kind_of(a), y = kind_of(b);
  // A translation is held as lengths and not in its matrix, so it pairs with nothing but another
  // translation, not even with an identity matrix.
  if (x == StepKind::Translation || y == StepKind::Translation) return x == y;
  return x == y || x == StepKind::Identity || y == StepKind::Identity;
}

bool has_percent(const std::vector<Transform3Step>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const Transform3Step& s) {
    // Anything but Px counts here, so a Calc does too, even one whose percent part is 0.
    return s.translation && (s.x.kind != LengthPercentage::Px || s.y.kind != LengthPercentage::Px);
  });
}

// The 4×4 steps of two lists mixed, with a 3D function on either side:
// step by step when the lists line up, pair by pair of one kind (a missing
// step stands for the identity of its kind; translations mix their
// lengths, other functions their matrices), else the products of the
// whole lists. Nothing when
// neither works out (the caller switches discretely).
std::optional<Transform3D> mix_steps(const TransformList& a, const TransformList& b, double t) {
  std::optional<std::vector<Transform3Step>> from = steps_of(a), to = steps_of(b);
  if (!from || !to) return std::nullopt;
  const size_t n = std::max(from->size(), to->size());
  bool paired = true;
  // Only the steps that both lists have are compared. The tail of the longer list needs no check,
  // as its partners are made to fit below.
  for (size_t i = 0; i < std::min(from->size(), to->size()); ++i) {
    paired = paired && pair_up((*from)[i], (*to)[i]);
  }
  Transform3D out;
  if (paired) {
    for (size_t i = 0; i < n; ++i) {
      const Transform3Step& f = i < from->size() ? (*from)[i] : Transform3Step{{}, (*to)[i].translation};
      const Transform3Step& g = i < to->size() ? (*to)[i] : Transform3Step{{}, f.translation};
      Transform3Step step;
      step.translation = f.translation;
      if (f.translation) {
        std::optional<LengthPercentage> x = mix_length(f.x, g.x, t), y = mix_length(f.y, g.y, t);
        // One pair that cannot be mixed gives up the whole list, including the steps already
        // collected in out.
        if (!x || !y) return std::nullopt;
        step.x = *x, step.y = *y, step.z = mix(f.z, g.z, t);
      } else {
        std::optional<Matrix4> m = interpolate_matrix4(f.matrix, g.matrix, t);
        if (!m) return std::nullopt;
        step.matrix = *m;
      }
      out.steps.push_back(step);
    }
    return out;
  }
  // The products need the box's size for percentages, which is not known here.
  if (has_percent(*from) || has_percent(*to)) return std::nullopt;
  // With percentages ruled out, the box of 0 by 0 passed to compose does not affect the products.
  std::optional<Matrix4> m =
      interpolate_matrix4(Transform3D{*from}.compose(0, 0), Transform3D{*to}.compose(0, 0), t);
  if (!m) return std::nullopt;
  Transform3Step step;
  step.matrix = *m;
  out.steps.push_back(step);
  return out;
}

TransformList mix_transform(const TransformList& a, const TransformList& b, double t) {
  // Two absent transforms stay absent. If only one is, it becomes a zero translation below, so
  // that none to 100px at 0.25 gives 25px.
  if (is_none(a.x) && is_none(b.x)) return a;
  TransformList from = is_none(a.x) ? identity_transform() : a;
  TransformList to = is_none(b.x) ? identity_transform() : b;
  TransformList out{length_or_discrete(from.x, to.x, t), length_or_discrete(from.y, to.y, t), {}};
  out.x_height_percent = float(from.x_height_percent + (to.x_height_percent - from.x_height_percent) * t);
  out.y_width_percent = float(from.y_width_percent + (to.y_width_percent - from.y_width_percent) * t);
  // When the kinds do not line up, both function lists are multiplied out and mixed as one matrix.
  // The reset is needed because the failed attempt may have left functions in the list.
  if (!mix_functions(from.functions, to.functions, float(t), out.functions)) {
    auto m = interpolate_matrix(to_matrix(from.functions), to_matrix(to.functions), float(t));
    out.functions = {};
    TransformList::push(out.functions, {TransformFunction::Matrix, {m.a, m.b, m.c, m.d}});
  }
  // The fields above keep the lists flattened into the plane; with a 3D
  // function on either side the 4×4 steps are what the box is drawn by.
  if (from.three_d || to.three_d) {
    std::optional<Transform3D> steps = mix_steps(a, b, t);
    // Falling back replaces the whole result, flattened fields included, so that these and the 4×4
    // steps describe the same transform.
    if (!steps) return t < 0.5 ? from : to;
    out.three_d = std::make_shared<const Transform3D>(std::move(*steps));
  }
  return out;
}

V mix_shadows(const V& from_value, const V& to_value, double t) {
  const auto& from = std::get<V::Shadows>(from_value.payload).list;
  const auto& to = std::get<V::Shadows>(to_value.payload).list;
  if (!from && !to) return from_value;
  // At its own end an absent list is handed back as it is. Mixing would instead produce a list of
  // transparent shadows, which equals does not take for an absent one.
  if (!from && t <= 0) return from_value;
  if (!to && t >= 1) return to_value;
  static const std::vector<Shadow> kEmpty;
  const auto& f = from ? *from : kEmpty;
  const auto& g = to ? *to : kEmpty;
  for (size_t i = 0; i < std::min(f.size(), g.size()); ++i) {
    // A shadow inside the box cannot turn gradually into one outside it, so a single mismatch
    // among the shared pairs switches the whole list. This check also lets interpolate_shadows
    // take inset from one side.
    if (f[i].inset != g[i].inset) return discrete(from_value, to_value, t);
  }
  return {V::Shadows{std::make_shared<const std::vector<Shadow>>(interpolate_shadows(f, g, t))}};
}

// What a function missing from one side of a pair stands for: the value
// that leaves the picture as it is (a shadow of transparent black).
ComputedFilter initial_filter(FilterKind kind) {
  // These four kinds leave the picture alone at 1, the remaining kinds at 0.
  const bool one = kind == FilterKind::Brightness || kind == FilterKind::Contrast || kind == FilterKind::Opacity ||
                   kind == FilterKind::Saturate;
  return {kind, one ? 1.0f : 0.0f, 0, 0, 0, {0, 0, 0, 0}};
}

// Expects f and g to be of one kind, which interpolate_filters makes sure of. All the fields are
// mixed whatever the kind. The radius is floored because an overshooting t can take it below zero:
// 10 to 0 at 1.5 would be -5.
ComputedFilter mix_filter(const ComputedFilter& f, const ComputedFilter& g, double t) {
  ComputedFilter out{f.kind, mix(f.amount, g.amount, t), std::fmax(mix(f.radius, g.radius, t), 0.0f),
                     mix(f.dx, g.dx, t), mix(f.dy, g.dy, t), interpolate_color(f.color, g.color, t)};
  // Limits the amount after mixing: the first four kinds mean nothing beyond 0 to 1, a hue angle
  // may take any value, and the rest may exceed 1 but not go negative.
  switch (f.kind) {
    case FilterKind::Grayscale:
    case FilterKind::Invert:
    case FilterKind::Opacity:
    case FilterKind::Sepia: out.amount = std::clamp(out.amount, 0.0f, 1.0f); break;
    case FilterKind::HueRotate: break;
    default: out.amount = std::fmax(out.amount, 0.0f); break;
  }
  return out;
}

V mix_filters(const V& from_value, const V& to_value, double t) {
  const auto& from = std::get<V::Filters>(from_value.payload).list;
  const auto& to = std::get<V::Filters>(to_value.payload).list;
  if (!from && !to) return from_value;
  static const std::vector<ComputedFilter> kEmpty;
  // An absent list counts as an empty one and gets neutral functions as partners. Nothing comes
  // back when the kinds at some position differ, and then the whole list switches.
  std::optional<std::vector<ComputedFilter>> mixed = interpolate_filters(from ? *from : kEmpty, to ? *to : kEmpty, t);
  if (!mixed) return discrete(from_value, to_value, t);
  return {V::Filters{std::make_shared<const std::vector<ComputedFilter>>(std::move(*mixed))}};
}

V mix_visibility(const V& from, const V& to, double t) {
  uint8_t a = std::get<V::Visibility>(from.payload).value, b = std::get<V::Visibility>(to.payload).value;
  if (a == b || t <= 0) return from;
  if (t >= 1) return to;
  // Strictly between the ends the value 0 wins from whichever side it comes, so going from 0 to
  // another value holds 0 even at t = 0.99 and changes only at 1.
  if (a == 0 || b == 0) return {V::Visibility{0}};
  return discrete(from, to, t);
}

// Both values must be of the same kind, since std::get throws on a payload that holds another
// alternative. A case that finds its pair unfit for mixing breaks out to the discrete switch at
// the end.
V mix_same_kind(const V& from, const V& to, double t) {
  const auto& fp = from.payload;
  const auto& tp = to.payload;
  switch (from.kind()) {
    case V::kNumber: return {V::Number{mix(std::get<V::Number>(fp).value, std::get<V::Number>(tp).value, t)}};
    case V::kInteger: {
      auto a = std::get<V::Integer>(fp), b = std::get<V::Integer>(tp);
      if (!a.present || !b.present) break;
      // Halves round away from zero: 1 to 4 at 0.5 is 2.5 and becomes 3. The saturating cast below
      // keeps an overshoot within the range of int32_t.
      float mixed = std::round(mix(float(a.value), float(b.value), t));
      return {V::Integer{1, base::saturating_cast<int32_t>(mixed)}};
    }
    case V::kLength: {
      auto mixed = mix_length(std::get<V::Length>(fp).value, std::get<V::Length>(tp).value, t);
      if (!mixed) break;
      return {V::Length{*mixed}};
    }
    case V::kColor: return {interpolate_color(std::get<Color>(fp), std::get<Color>(tp), t)};
    case V::kOptionalColor: {
      auto a = std::get<OptionalColor>(fp), b = std::get<OptionalColor>(tp);
      if (!a.present || !b.present) break;
      return {OptionalColor{1, interpolate_color(a.color, b.color, t)}};
    }
    case V::kLineHeight: {
      auto a = std::get<LineHeight>(fp), b = std::get<LineHeight>(tp);
      // Kind 0 carries no number, and numbers of two different kinds have no common scale, so both
      // cases switch.
      if (a.kind != b.kind || a.kind == 0) break;
      return {LineHeight{a.kind, mix(a.value, b.value, t)}};
    }
    case V::kTransform: return {mix_transform(std::get<TransformList>(fp), std::get<TransformList>(tp), t)};
    case V::kTranslate: {
      auto a = std::get<V::Translate>(fp).xy, b = std::get<V::Translate>(tp).xy;
      if (is_none(a[0]) && is_none(b[0])) return from;
      // The marker in the first length speaks for the whole value, so both axes are replaced
      // together. After that each axis mixes, or switches, on its own.
      if (is_none(a[0])) a = {LengthPercentage::px(0), LengthPercentage::px(0)};
      if (is_none(b[0])) b = {LengthPercentage::px(0), LengthPercentage::px(0)};
      return {V::Translate{{length_or_discrete(a[0], b[0], t), length_or_discrete(a[1], b[1], t)}}};
    }
    case V::kScale: {
      auto a = std::get<V::Scale>(fp), b = std::get<V::Scale>(tp);
      if (!a.kind && !b.kind) return from;
      // An absent scale counts as 1, not 0, so none to 3 passes through 2 at the half.
      return {V::Scale{1, mix(a.kind ? a.x : 1, b.kind ? b.x : 1, t), mix(a.kind ? a.y : 1, b.kind ? b.y : 1, t)}};
    }
    case V::kRotate: {
      auto a = std::get<V::Rotate>(fp), b = std::get<V::Rotate>(tp);
      if (!a.kind && !b.kind) return from;
      return {V::Rotate{1, mix(a.kind ? a.angle : 0, b.kind ? b.angle : 0, t)}};
    }
    case V::kShadows: return mix_shadows(from, to, t);
    case V::kVisibility: return mix_visibility(from, to, t);
    case V::kFilters: return mix_filters(from, to, t);
    case V::kPaint: {
      const auto& a = std::get<PaintValue>(fp);
      const auto& b = std::get<PaintValue>(tp);
      // Only two plain colours can be mixed; any other pair of paints switches.
      if (a.kind != PaintValue::Color || b.kind != PaintValue::Color) break;
      PaintValue out;
      out.kind = PaintValue::Color;
      out.color = interpolate_color(a.color, b.color, t);
      return {out};
    }
  }
  return discrete(from, to, t);
}

}  // namespace

// Channels are mixed weighted by their alpha and divided by the mixed alpha afterwards, so that a
// transparent colour does not tint the result. Opaque red to transparent black at 0.5: red is
// 127.5 / 0.5 = 255 and alpha 127.5 rounds to 128, so it stays pure red, half faded.
Color interpolate_color(const Color& from, const Color& to, double t) {
  double af = from.a / 255.0, at = to.a / 255.0;
  double alpha = std::clamp(af + (at - af) * t, 0.0, 1.0);
  // Written as a negation so that a NaN alpha ends here too, along with the zero that must not
  // reach the division.
  if (!(alpha > 0)) return {0, 0, 0, 0};
  auto channel = [&](uint8_t cf, uint8_t ct) { return round_channel((cf * af + (ct * at - cf * af) * t) / alpha); };
  return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), round_channel(alpha * 255)};
}

// Does not compare inset itself: the result takes it from the first side, so callers have to
// settle mismatches beforehand, as mix_shadows does.
std::vector<Shadow> interpolate_shadows(const std::vector<Shadow>& from, const std::vector<Shadow>& to, double t) {
  std::vector<Shadow> out(std::max(from.size(), to.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    Shadow f = i < from.size() ? from[i] : Shadow{0, 0, 0, 0, {0, 0, 0, 0}, to[i].inset};
    Shadow g = i < to.size() ? to[i] : Shadow{0, 0, 0, 0, {0, 0, 0, 0}, from[i].inset};
    out[i] = {mix(f.offset_x, g.offset_x, t), mix(f.offset_y, g.offset_y, t),
              std::fmax(mix(f.blur, g.blur, t), 0.0f), mix(f.spread, g.spread, t),
              interpolate_color(f.color, g.color, t), f.inset};
  }
  return out;
}

std::optional<std::vector<ComputedFilter>> interpolate_filters(const std::vector<ComputedFilter>& from,
                                                               const std::vector<ComputedFilter>& to, double t) {
  // The shared positions are checked before anything is mixed. Functions beyond the shorter list
  // are no obstacle: a lone brightness of 3 mixes with the neutral 1 and gives 2 at the half.
  for (size_t i = 0; i < std::min(from.size(), to.size()); ++i) {
    if (from[i].kind != to[i].kind) return std::nullopt;
  }
  std::vector<ComputedFilter> out(std::max(from.size(), to.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    const ComputedFilter f = i < from.size() ? from[i] : initial_filter(to[i].kind);
    const ComputedFilter g = i < to.size() ? to[i] : initial_filter(from[i].kind);
    out[i] = mix_filter(f, g, t);
  }
  return out;
}

AnimatableValue AnimatableValue::interpolate(const AnimatableValue& from, const AnimatableValue& to, double t) {
  // Keeps pairs of different kinds away from mix_same_kind, which reads both payloads as the same
  // type.
  if (from.kind() != to.kind()) return discrete(from, to, t);
  return mix_same_kind(from, to, t);
}

// Compares just the fields that the kind uses. Leftover numbers in an Auto, a marker or the b of a
// simple length do not make two values differ.
bool length_percentage_equals(const LengthPercentage& a, const LengthPercentage& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == LengthPercentage::Calc) return a.a == b.a && a.b == b.b;
  return a.kind == LengthPercentage::Auto || is_none(a) || a.a == b.a;
}

bool transform_list_equals(const TransformList& a, const TransformList& b) {
  if (!length_percentage_equals(a.x, b.x) || !length_percentage_equals(a.y, b.y)) return false;
  if (a.x_height_percent != b.x_height_percent || a.y_width_percent != b.y_width_percent) return false;
  if (a.functions.count != b.functions.count) return false;
  // All four slots are compared, also those past count, so equal lists are expected to hold the
  // same contents in their unused slots.
  for (int i = 0; i < 4; ++i) {
    if (!(a.functions.slots[i] == b.functions.slots[i])) return false;
  }
  // Two lists without 3D steps are equal by now, and one with against one without is not. Only
  // when both have them are the steps compared, by content and not by pointer.
  if (!a.three_d || !b.three_d) return !a.three_d && !b.three_d;
  return *a.three_d == *b.three_d;
}

bool shadows_equal(const std::vector<Shadow>& a, const std::vector<Shadow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Shadow &x = a[i], &y = b[i];
    if (!(x.offset_x == y.offset_x && x.offset_y == y.offset_y && x.blur == y.blur && x.spread == y.spread &&
          x.color == y.color && x.inset == y.inset)) {
      return false;
    }
  }
  return true;
}

bool paints_equal(const PaintValue& a, const PaintValue& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == PaintValue::Color) return a.color == b.color;
  // The same pointer, or null on both sides, settles it at once. Otherwise both must be present
  // before the contents are compared.
  if (a.kind == PaintValue::Url) return a.url == b.url || (a.url && b.url && *a.url == *b.url);
  return true;
}

bool AnimatableValue::equals(const AnimatableValue& a, const AnimatableValue& b) {
  if (a.kind() != b.kind()) return false;
  const auto& bp = b.payload;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        // The matching kinds checked above are what allow reading b as the type that a holds.
        const T& y = std::get<T>(bp);
        if constexpr (std::is_same_v<T, V::Length>) {
          return length_percentage_equals(x.value, y.value);
        } else if constexpr (std::is_same_v<T, V::Integer>) {
          // An absent value equals another absent one whatever number is left in it. The branches
          // for optional colours, line heights, scales and rotations follow the same rule.
          return x.present == y.present && (!x.present || x.value == y.value);
        } else if constexpr (std::is_same_v<T, OptionalColor>) {
          return x.present == y.present && (!x.present || x.color == y.color);
        } else if constexpr (std::is_same_v<T, LineHeight>) {
          return x.kind == y.kind && (x.kind == 0 || x.value == y.value);
        } else if constexpr (std::is_same_v<T, TransformList>) {
          // Two absent transforms are equal without a look at their other fields, and an absent
          // one differs from a present one even if that moves nothing.
          return (is_none(x.x) && is_none(y.x)) || (!is_none(x.x) && !is_none(y.x) && transform_list_equals(x, y));
        } else if constexpr (std::is_same_v<T, V::Translate>) {
          if (is_none(x.xy[0]) || is_none(y.xy[0])) return is_none(x.xy[0]) == is_none(y.xy[0]);
          return length_percentage_equals(x.xy[0], y.xy[0]) && length_percentage_equals(x.xy[1], y.xy[1]);
        } else if constexpr (std::is_same_v<T, V::Scale>) {
          return x.kind == y.kind && (!x.kind || (x.x == y.x && x.y == y.y));
        } else if constexpr (std::is_same_v<T, V::Rotate>) {
          return x.kind == y.kind && (!x.kind || x.angle == y.angle);
        } else if constexpr (std::is_same_v<T, V::Shadows>) {
          // A null list and an empty list are different values here, so an absent shadow does not
          // equal a list of zero shadows.
          if (!x.list || !y.list) return !x.list && !y.list;
          return shadows_equal(*x.list, *y.list);
        } else if constexpr (std::is_same_v<T, V::Filters>) {
          if (!x.list || !y.list) return !x.list && !y.list;
          return *x.list == *y.list;
        } else if constexpr (std::is_same_v<T, PaintValue>) {
          if (x.kind == PaintValue::NotSpecified || y.kind == PaintValue::NotSpecified) return x.kind == y.kind;
          return paints_equal(x, y);
        } else {
          return x == y;
        }
      },
      a.payload);
}

}  // namespace css
