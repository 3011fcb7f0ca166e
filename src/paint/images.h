// Pictures in boxes: the object-fit rectangle of a picture in its box.
#pragma once

#include <cstdint>

#include "layout/layout.h"

namespace paint {

// Object-fit codes of the computed style.
inline constexpr uint8_t kFitFill = 0, kFitContain = 1, kFitCover = 2, kFitNone = 3,
                         kFitScaleDown = 4;

// The rectangle a picture of intrinsic size (iw, ih) is drawn in inside `box`
// for object-fit `fit`, always centred.
layout::Rect object_fit_rect(uint8_t fit, const layout::Rect& box, float iw, float ih);

}  // namespace paint
