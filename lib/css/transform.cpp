#include "css/transform.h"

#include "base/fatal.h"
#include "css/computed_style.h"

namespace css {

Matrix2 multiply(const Matrix2& a, const Matrix2& b) {
  return {a.a * b.a + a.c * b.b, a.b * b.a + a.d * b.b, a.a * b.c + a.c * b.d, a.b * b.c + a.d * b.d};
}

Matrix2 to_matrix(const TransformSlots& slots) {
  if (slots.count > 4) base::fatal("transform slot block holds more than four slots");
  Matrix2 m = kIdentityMatrix;
  for (uint8_t i = 0; i < slots.count; ++i) m = multiply(m, slots.slots[i].matrix());
  return m;
}

Matrix2 transform_matrix(const ComputedStyle& style) {
  Matrix2 m = kIdentityMatrix;
  if (style.rotate_kind == 1) {
    TransformFunction rotation{TransformFunction::Rotate, {style.rotate, 0, 0, 0}};
    m = rotation.matrix();
  }
  if (style.scale_kind == 1) m = {m.a * style.scale_x, m.b * style.scale_x, m.c * style.scale_y, m.d * style.scale_y};
  if (!style.transform_is_none()) m = multiply(m, to_matrix(style.transform.functions));
  return m;
}

Point2 translation_px(const ComputedStyle& style, float width, float height) {
  Point2 t;
  if (style.translate[0].kind != kMarkerKind) {
    t.x = style.translate[0].resolve(width);
    t.y = style.translate[1].resolve(height);
  }
  if (!style.transform_is_none()) {
    t.x += style.transform.x.resolve(width);
    t.y += style.transform.y.resolve(height);
  }
  return t;
}

Point2 transform_origin_px(const ComputedStyle& style, float width, float height) {
  return {style.transform_origin[0].resolve(width), style.transform_origin[1].resolve(height)};
}

}  // namespace css
