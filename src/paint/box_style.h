// Questions the box painters ask of a box's computed style.
#pragma once

#include <array>
#include <cstdint>

#include "layout/layout.h"
#include "raster/surface.h"

namespace paint {

// Computed `position` codes.
inline constexpr uint8_t kStatic = 0, kRelative = 1, kAbsolute = 2, kFixed = 3, kSticky = 4;

// The box has a rotate, scale or transform whose 2x2 matrix is not within
// 0.0001 of the identity.
bool needs_transform(const css::ComputedStyle& style);
// The box is not anonymous and has a clip-path or a gradient mask-image.
bool needs_layer(const layout::LayoutBox& box);
// The box is not anonymous and its opacity is below 1: it and everything
// inside it are composited as one layer at that opacity.
bool groups_opacity(const layout::LayoutBox& box);
// The box is not anonymous and has a filter function (other than a blur of
// radius 0) or a blend mode: its group is drawn through an effect layer.
bool has_effects(const layout::LayoutBox& box);
// How far the box's blurs and drop shadows reach past what it paints, in CSS
// px, on each side (top, right, bottom, left), and the most of those.
std::array<float, 4> effects_reach(const css::ComputedStyle& s);
float effects_outset(const css::ComputedStyle& s);
// What the box paints, in CSS px: its border box with its own outer shadows
// and outline, and its overflow, with the reach of its filter's blurs and
// drop shadows.
layout::Rect painted_area(const layout::LayoutBox& box);

// The corner radii of a border box of `width` x `height` CSS px, in device
// pixels at `scale`: each corner's horizontal radius resolved against the
// width and its vertical one against the height; when two radii along a side
// add up to more than the side, all of them shrink by the same factor. The
// rasteriser draws circular corners, so a corner takes the smaller of its
// two radii.
raster::Radii border_radii(const css::ComputedStyle& style, float width, float height, float scale);

// The box's four border widths (top, right, bottom, left) in device pixels.
raster::SideWidths device_border_widths(const layout::LayoutBox& box, float scale);
// The inner edge of a border of `widths` inside `outer`: each corner radius
// less the larger of its two adjacent widths.
raster::RoundedRect inner_border_edge(const raster::RoundedRect& outer,
                                      const raster::SideWidths& widths);

}  // namespace paint
