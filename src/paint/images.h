// Pictures in boxes: the object-fit rectangle, image elements and embedded
// content (child frames, canvas snapshots, SVG documents).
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

struct Painter;

// The picture of an image box, fitted into its content box.
void paint_image_content(Painter& painter, const layout::LayoutBox& box,
                         const layout::ImageContent& content, bool fixed, float opacity);
// The content of an embed box: its child frame, then its canvas snapshot or
// SVG document.
void paint_embed_content(Painter& painter, const layout::LayoutBox& box, bool fixed,
                         float opacity);

}  // namespace paint
