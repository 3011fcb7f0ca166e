// SVG path data: the `d` attribute text read into a Path, with quadratic
// curves and elliptical arcs turned into cubics.
#pragma once

#include <string_view>
#include <vector>

#include "svg/path.h"

namespace svg {

// Reads path data up to its first error and keeps every segment before it;
// data that does not start with a move (or a close) reads as an empty path.
Path parse_path_data(std::string_view text);

// One elliptical arc of path data as the ellipse itself: the point at angle
// t is (cx, cy) + rotate(phi) * (rx cos t, ry sin t), radii already scaled
// up to reach the end point; the arc runs from angle `start` through
// `sweep` (radians, signed) and is drawn by the `count` cubics from segment
// `first` on.
struct PathArc {
  double cx = 0, cy = 0, rx = 0, ry = 0, phi = 0, start = 0, sweep = 0;
  size_t first = 0, count = 0;
};

// The same path, and each arc it drew with cubics in `arcs`, for measures
// that want the arcs' true extent and length.
Path parse_path_data(std::string_view text, std::vector<PathArc>& arcs);

}  // namespace svg
