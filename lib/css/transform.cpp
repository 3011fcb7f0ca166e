/*
 * Turns the rotate, scale, translate and transform values of a computed style into matrices and px
 * offsets, and mixes two linear matrices. The linear part and the translation are computed apart:
 * the matrix functions leave out the x and y translation that translation_px returns, so a caller
 * needs both, taken for the same box size. A transform with 3D functions takes its own path
 * through a 4×4 matrix, and has_three_d picks the path in each function.
 */
#include "css/transform.h"

#include <cmath>

#include "base/fatal.h"
#include "css/computed_style.h"

namespace css {

// The fields run down the columns: a point maps to (a·x + c·y, b·x + d·y). The product applies `b`
// to a point first and `a` second, so the order of arguments matters.
Matrix2 multiply(const Matrix2& a, const Matrix2& b) {
  return {a.a * b.a + a.c * b.b, a.b * b.a + a.d * b.b, a.a * b.c + a.c * b.d, a.b * b.c + a.d * b.d};
}

Matrix2 to_matrix(const TransformSlots& slots) {
  if (slots.count > 4) base::fatal("transform slot block holds more than four slots");
  Matrix2 m = kIdentityMatrix;
  for (uint8_t i = 0; i < slots.count; ++i) m = multiply(m, slots.slots[i].matrix());
  return m;
}

namespace {

// rotate × scale: what comes between the translate property and the transform.
Matrix2 rotate_and_scale(const ComputedStyle& style) {
  Matrix2 m = kIdentityMatrix;
  if (style.rotate_kind == 1) {
    TransformFunction rotation{TransformFunction::Rotate, {style.rotate, 0, 0, 0}};
    m = rotation.matrix();
  }
  // Scales the columns, which multiplies by the scale on the right: a point is scaled first and
  // rotated after. A quarter turn {0, 1, -1, 0} with scales 2 and 1 becomes {0, 2, -1, 0}.
  if (style.scale_kind == 1) m = {m.a * style.scale_x, m.b * style.scale_x, m.c * style.scale_y, m.d * style.scale_y};
  return m;
}

// rotate × scale × the transform with 3D functions, for a box of the given size.
Matrix4 full_matrix4(const ComputedStyle& style, float width, float height) {
  // Callers check has_three_d first, as three_d is dereferenced below.
  Matrix2 rs = rotate_and_scale(style);
  Matrix4 m;
  m.m[0][0] = rs.a, m.m[1][0] = rs.b, m.m[0][1] = rs.c, m.m[1][1] = rs.d;
  return m * style.transform.three_d->compose(width, height);
}

bool has_three_d(const ComputedStyle& style) { return !style.transform_is_none() && style.transform.three_d; }

}  // namespace

Matrix2 transform_matrix(const ComputedStyle& style) {
  if (has_three_d(style)) {
    // The size is given as 0 by 0 because only the 2×2 part is read.
    Matrix4 m = full_matrix4(style, 0, 0);
    return {float(m.m[0][0]), float(m.m[1][0]), float(m.m[0][1]), float(m.m[1][1])};
  }
  Matrix2 m = rotate_and_scale(style);
  if (!style.transform_is_none()) m = multiply(m, to_matrix(style.transform.functions));
  return m;
}

std::optional<Matrix4> transform_matrix4(const ComputedStyle& style, float width, float height) {
  if (!has_three_d(style)) return std::nullopt;
  Matrix4 m = full_matrix4(style, width, height);
  // Take off the translation in x and y, which moves the box instead: a
  // translation after the projection adds to the divided point.
  double tx = m.m[0][3], ty = m.m[1][3];
  // Subtracting multiples of the bottom row equals a translation by (-tx, -ty) applied last. With
  // tx = 10 and a bottom row of (0, 0, -0.01, 1), the top row gains 0.1 in its third entry and
  // loses 10 in its fourth.
  for (int c = 0; c < 4; ++c) {
    m.m[0][c] -= tx * m.m[3][c];
    m.m[1][c] -= ty * m.m[3][c];
  }
  return m;
}

Point2 translation_px(const ComputedStyle& style, float width, float height) {
  Point2 t;
  // The marker kind stands for no translate property, which leaves the offset at zero.
  if (style.translate[0].kind != kMarkerKind) {
    t.x = style.translate[0].resolve(width);
    t.y = style.translate[1].resolve(height);
  }
  if (has_three_d(style)) {
    Matrix4 m = full_matrix4(style, width, height);
    t.x += float(m.m[0][3]);
    t.y += float(m.m[1][3]);
  } else if (!style.transform_is_none()) {
    const TransformList& list = style.transform;
    // Each axis can also depend on the other dimension, as when a rotation comes before a
    // percentage translation. A y_width_percent of 50 in a box 200 wide adds 100 to y.
    float x = list.x.resolve(width) + list.x_height_percent * height / 100.0f;
    float y = list.y.resolve(height) + list.y_width_percent * width / 100.0f;
    Matrix2 m = rotate_and_scale(style);
    // The transform's translation passes through rotate and scale, which stand to its left; the
    // translate property was added above untouched.
    t.x += m.a * x + m.c * y;
    t.y += m.b * x + m.d * y;
  }
  return t;
}

namespace {

struct Decomposed {
  float sx, sy, angle;  // angle in degrees
  float m11, m12, m21, m22;
};

Decomposed decompose(const Matrix2& m) {
  float r0x = m.a, r0y = m.b, r1x = m.c, r1y = m.d;
  Decomposed out{};
  out.sx = std::hypot(r0x, r0y);
  out.sy = std::hypot(r1x, r1y);
  // A negative determinant means a mirrored axis, which one negative scale records. {-1, 0, 0, 1}
  // has -1 < 1, so sx becomes -1 and the angle stays 0.
  if (r0x * r1y < r0y * r1x) {
    if (r0x < r1y) {
      out.sx = -out.sx;
    } else {
      out.sy = -out.sy;
    }
  }
  if (out.sx != 0) {
    r0x /= out.sx;
    r0y /= out.sx;
  }
  if (out.sy != 0) {
    r1x /= out.sy;
    r1y /= out.sy;
  }
  float angle = out.sx != 0 ? std::atan2(r0y, r0x) : 0.0f;
  if (angle != 0) {
    // Turns the normalized columns back by the angle, so that the remaining matrix holds no
    // rotation.
    float sn = -r0y, cs = r0x;
    float m11 = r0x, m12 = r0y, m21 = r1x, m22 = r1y;
    r0x = cs * m11 + sn * m21;
    r0y = cs * m12 + sn * m22;
    r1x = -sn * m11 + cs * m21;
    r1y = -sn * m12 + cs * m22;
  }
  out.m11 = r0x;
  out.m12 = r0y;
  out.m21 = r1x;
  out.m22 = r1y;
  out.angle = angle * 57.29578f;
  return out;
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

Matrix2 interpolate_matrix(const Matrix2& from, const Matrix2& to, float t) {
  Decomposed a = decompose(from), b = decompose(to);
  // One matrix mirrors x and the other y. Negating both scales and adding a half turn leaves the
  // first matrix the same but lets the scales mix without passing through zero: scales (-1, 1) at
  // 0 degrees become (1, -1) at -180.
  if ((a.sx < 0 && b.sy < 0) || (a.sy < 0 && b.sx < 0)) {
    a.sx = -a.sx;
    a.sy = -a.sy;
    a.angle += a.angle < 0 ? 180 : -180;
  }
  if (a.angle == 0) a.angle = 360;
  if (b.angle == 0) b.angle = 360;
  // Takes the shorter way round: 170 and -170 differ by 340, so 170 becomes -190 and the mix
  // covers 20 degrees.
  if (std::fabs(a.angle - b.angle) > 180) {
    if (a.angle > b.angle) {
      a.angle -= 360;
    } else {
      b.angle -= 360;
    }
  }
  TransformFunction rotation{TransformFunction::Rotate, {mix(a.angle, b.angle, t), 0, 0, 0}};
  Matrix2 remaining{mix(a.m11, b.m11, t), mix(a.m12, b.m12, t), mix(a.m21, b.m21, t), mix(a.m22, b.m22, t)};
  Matrix2 scale{mix(a.sx, b.sx, t), 0, 0, mix(a.sy, b.sy, t)};
  // The order undoes decompose, so t = 0 gives `from` and t = 1 gives `to`, up to rounding.
  return multiply(multiply(remaining, rotation.matrix()), scale);
}

Point2 transform_origin_px(const ComputedStyle& style, float width, float height) {
  return {style.transform_origin[0].resolve(width), style.transform_origin[1].resolve(height)};
}

}  // namespace css
