// Transform functions: the specified and computed transform lists, their 2×2 slots and angles.
#pragma once

#include <cstdint>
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

// The parsed transform: its translations and the linear part.
struct SpecifiedTransformList {
  std::vector<TranslationTerm> translations;
  TransformSlots functions;
};

// The computed transform kept by computed styles: translate(x, y) followed by
// the linear functions, which is what any list of the functions composes to.
struct TransformList {
  LengthPercentage x, y;
  TransformSlots functions;
  // A percentage translation turned by a rotation or skew before it moves the
  // box across: percentages of the box's height in x and of its width in y.
  float x_height_percent = 0, y_width_percent = 0;
  static void push(TransformSlots& slots, const TransformFunction& function);
  bool operator==(const TransformList&) const = default;
};

// The transform property's value (the caller handles none); nothing on failure.
std::optional<SpecifiedTransformList> parse_transform(std::span<const ComponentValue* const> values);
// An angle in degrees: 0, or a dimension in deg, rad, grad or turn.
std::optional<float> parse_angle(const ComponentValue& value);
// The translations carried through the linear functions before them and
// summed per axis; slots copied.
TransformList compute_transform(const SpecifiedTransformList& list, const LengthContext& ctx);

}  // namespace css
