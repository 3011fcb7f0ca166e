// Shapes on the pixel grid: their coverage masks found a pixel row at a time, and crisp strokes as rectangles.
#pragma once

#include <optional>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/raster.h"

namespace canvas::raster {

// A shape whose every edge is vertical or horizontal, with whole-pixel
// coordinates as the scan takes them (floats), covers each pixel wholly or
// not at all, on all sixteen sub-scanlines alike: crisp lines, rectangles
// and their strokes drawn on whole or half pixels, dashes along them. Its
// mask is the one rasterize(lines, rule, bounds) gives, bit for bit and
// with the same bounds, worked out once for each run of rows between two
// corners and copied down the run. Nothing for any other shape, or for one
// of so many sides that the scan, which asks its caller now and then whether
// to go on, should take it.
// With `storage`, the mask's values are made in its memory, as
// Placement::storage has them.
std::optional<Mask> aligned_mask(const std::vector<Polyline>& lines, FillRule rule, IRect bounds,
                                 std::vector<float>* storage = nullptr);

// The shape's mask within `bounds`: as above when its edges are on the
// grid, else from the scan, in the memory of `storage` and `span_storage`
// (which, with `leave_unwritten`, leaves the values it does not write as
// Placement::leave_unwritten says).
Mask coverage(const std::vector<Polyline>& lines, FillRule rule, IRect bounds, const KeepGoing& keep_going,
              std::vector<float>* storage = nullptr, std::vector<Mask::Span>* span_storage = nullptr,
              bool leave_unwritten = false);

}  // namespace canvas::raster

namespace canvas {

// The stroke of a device-space path of horizontal and vertical lines as
// the rectangles its segments cover, each reaching over the corner a miter
// join fills at a right angle and over a square cap: their union is the
// stroker's outline. Given only when every rectangle lies on the pixel grid
// and the transform moves by whole pixels and scales by 1, 2 or 4 (so the
// stroker's own outline is exact and covers the same pixels wholly); nothing
// for any other path, dashes, round caps, or round and bevel corners.
std::optional<std::vector<Polyline>> aligned_stroke(const DrawState& state, const Path& path);

}  // namespace canvas
