// Transform functions: the specified and computed transform lists, their 2×2 slots and angles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "css/values_length.h"

namespace css {

struct ComponentValue;

// One linear transform function; angles in degrees.
struct TransformFunction {
  enum Kind : uint32_t { Scale = 0, Rotate = 1, Skew = 2, Matrix = 3 };
  uint32_t kind = Scale;
  float p[4] = {1, 1, 0, 0};

  struct Matrix2 {
    float a, b, c, d;  // (x, y) maps to (a·x + c·y, b·x + d·y)
  };
  // The one rule every producer and consumer of slots forms the matrix by.
  Matrix2 matrix() const;
  bool operator==(const TransformFunction& o) const;
};

// At most four function slots composed in order; from the fifth function on
// the fourth slot holds the product.
struct TransformSlots {
  TransformFunction slots[4];
  uint8_t count = 0;
  bool operator==(const TransformSlots& o) const;
};

// One translation of a transform list (translate(), or the last column of
// matrix()), with the product of the linear functions written before it,
// through which it moves the box.
struct TranslationTerm {
  Length x = Length::px(0), y = Length::px(0);
  TransformFunction::Matrix2 linear{1, 0, 0, 1};
};

// A 4×4 matrix on column vectors, m[row][col]: (x, y, z, w) maps to
// M·(x, y, z, w); the identity by default.
struct Matrix4 {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // This matrix applied after `first`: this × first.
  Matrix4 operator*(const Matrix4& first) const;
  bool operator==(const Matrix4&) const = default;
  // The last row is 0 0 0 1: no point leaves the plane w = 1.
  bool affine() const;
};

// One function of a list that holds a 3D function: a constant matrix, or a
// translation whose x and y may be percentages of the box.
struct SpecifiedTransform3Step {
  Matrix4 matrix;
  bool translation = false;
  Length x = Length::px(0), y = Length::px(0), z = Length::px(0);
};

struct Transform3Step {
  Matrix4 matrix;
  bool translation = false;
  LengthPercentage x = LengthPercentage::px(0), y = LengthPercentage::px(0);
  float z = 0;
  bool operator==(const Transform3Step&) const = default;
};

// The functions of a list with a 3D function, in order.
struct Transform3D {
  std::vector<Transform3Step> steps;
  bool operator==(const Transform3D&) const = default;
  // The product of the steps for a box of the given size.
  Matrix4 compose(float width, float height) const;
};

// The parsed transform: its translations and the linear part, flattened
// function by function, and with a 3D function among them the functions as
// 4×4 steps.
struct SpecifiedTransformList {
  std::vector<TranslationTerm> translations;
  TransformSlots functions;
  bool three_d = false;
  std::vector<SpecifiedTransform3Step> steps;
};

// The computed transform kept by computed styles: translate(x, y) followed by
// the linear functions, which is what any list of the functions composes to.
struct TransformList {
  LengthPercentage x, y;
  TransformSlots functions;
  // A percentage translation turned by a rotation or skew before it moves the
  // box across: percentages of the box's height in x and of its width in y.
  float x_height_percent = 0, y_width_percent = 0;
  // With a 3D function in the list, its functions as 4×4 steps: what
  // geometry and paint use. The fields above keep the list flattened
  // function by function, for animations and serialization.
  std::shared_ptr<const Transform3D> three_d = nullptr;
  static void push(TransformSlots& slots, const TransformFunction& function);
  bool operator==(const TransformList& o) const;
};

// The transform property's value (the caller handles none); nothing on failure.
std::optional<SpecifiedTransformList> parse_transform(std::span<const ComponentValue* const> values);
// An angle in degrees: 0, or a dimension in deg, rad, grad or turn.
std::optional<float> parse_angle(const ComponentValue& value);
// The translations carried through the linear functions before them and
// summed per axis; slots copied.
TransformList compute_transform(const SpecifiedTransformList& list, const LengthContext& ctx);

}  // namespace css
