// Pictures in boxes: the object-fit rectangle, image elements and embedded
// content (child frames, canvas snapshots, SVG documents).
#pragma once

#include <cstdint>
#include <string>

#include "layout/layout.h"
#include "raster/image_cache.h"

namespace paint {

// Object-fit codes of the computed style.
inline constexpr uint8_t kFitFill = 0, kFitContain = 1, kFitCover = 2, kFitNone = 3,
                         kFitScaleDown = 4;

// The rectangle a picture of intrinsic size (iw, ih) is drawn in inside `box`
// for object-fit `fit`, always centred.
layout::Rect object_fit_rect(uint8_t fit, const layout::Rect& box, float iw, float ih);

struct Painter;

// An SVG picture drawn from its document at width x height device pixels, so
// that it stays sharp at any size; css_w x css_h is that size in CSS pixels,
// the viewport of a document without a viewBox on the sides it does not size
// itself. Null for other images and for sizes past the whole-resample limit,
// whose pictures are resampled.
// The broken-image sign as a 14 × 16 picture, which an SVG image element
// whose picture failed shows in its viewport.
raster::ImagePtr broken_sign_picture();
raster::ImagePtr svg_image_at(Painter& p, const std::string& url, float css_w, float css_h, uint32_t width,
                              uint32_t height);

// The picture of an image box, fitted into its content box.
void paint_image_content(Painter& painter, const layout::LayoutBox& box,
                         const layout::ImageContent& content, bool fixed, float opacity);
// On a recording surface, records the box's inline SVG document as polygons
// and text inside the surface clip; false, recording nothing, when the
// document needs its picture.
bool record_svg_vectors(Painter& p, const layout::LayoutBox& box, const layout::Rect& area, bool fixed,
                        float opacity);
// The content of an embed box: its child frame, then its canvas snapshot or
// SVG document.
void paint_embed_content(Painter& painter, const layout::LayoutBox& box, bool fixed,
                         float opacity);

}  // namespace paint
