// The canvas stroker: a path's stroke as small user-space polygons (segments, joins, caps), after dashing.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "canvas/canvas.h"

namespace canvas {

using Polygon = std::vector<Point>;

// The stroke of the device-space `path` under the state's line width, caps,
// joins, miter limit and dashes, as polygons in user space, each turned so
// that its signed area is not negative. `inverse` maps device to user space,
// `forward` is the current transform. With a box, the outline gives the same
// coverage inside it as the whole outline, often with far fewer polygons.
// With a pace it gives up (no polygons) once the pace stops.
std::vector<Polygon> stroke_outline(const DrawState& state, const Path& path, const Matrix& inverse,
                                    const Matrix& forward, const CullBox* box = nullptr, Pace* pace = nullptr);

// The same stroke mapped back to device space, as closed polylines to fill
// with the non-zero rule: nothing when `forward` cannot be inverted or the
// pace stops.
std::optional<std::vector<Polyline>> device_stroke(const DrawState& state, const Path& path, const Matrix& forward,
                                                   const CullBox* box = nullptr, Pace* pace = nullptr);

// Appends a polygon for the disc around (cx, cy); `scale` turns the radius into
// device pixels, which decides the number of vertices (8 to 512, and at most
// `most` when that is above 8).
void disc_polygon(double cx, double cy, double radius, double scale, std::vector<Polygon>& out,
                  size_t most = 512);

}  // namespace canvas
