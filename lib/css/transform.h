// Transform matrices of computed styles: the linear 2×2 part, the translation and the origin in px.
#pragma once

#include <optional>

#include "css/values_transform.h"

namespace css {

struct ComputedStyle;

using Matrix2 = TransformFunction::Matrix2;

struct Point2 {
  float x = 0, y = 0;
  bool operator==(const Point2&) const = default;
};

inline constexpr Matrix2 kIdentityMatrix{1, 0, 0, 1};

// The product a × b, taken in f32.
Matrix2 multiply(const Matrix2& a, const Matrix2& b);
// The linear part of a slot block: the slots' matrices multiplied in order.
Matrix2 to_matrix(const TransformSlots& slots);
// The element's linear transform: rotate × scale × transform. The translate
// property and the transform's translation are not part of it.
Matrix2 transform_matrix(const ComputedStyle& style);
// With a 3D function in the transform, rotate × scale × transform as a 4×4
// for a box of the given size, less the translation in x and y that
// translation_px gives (the box moves by that, then maps about its origin
// through this matrix); nothing for a 2D transform. transform_matrix is then
// this matrix's 2×2 part.
std::optional<Matrix4> transform_matrix4(const ComputedStyle& style, float width, float height);
// The element's total translation (translate property plus the transform's
// translation) for a box of the given size.
Point2 translation_px(const ComputedStyle& style, float width, float height);
// The transform origin for a box of the given size.
Point2 transform_origin_px(const ComputedStyle& style, float width, float height);

}  // namespace css

namespace css {

// Mixes two linear matrices by decomposing each into scale, rotation and a
// remaining matrix, mixing those and recomposing.
Matrix2 interpolate_matrix(const Matrix2& from, const Matrix2& to, float t);
// Mixes two 4×4 matrices by decomposing each into perspective,
// translation, scale, skew and a rotation quaternion, mixing those (the
// rotation along the sphere) and recomposing; nothing when either cannot be
// decomposed (a singular matrix).
std::optional<Matrix4> interpolate_matrix4(const Matrix4& from, const Matrix4& to, double t);

}  // namespace css
