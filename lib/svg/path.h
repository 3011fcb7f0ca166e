// Vector paths of moves, lines, cubic curves and closes, shared by SVG
// shapes, PDF content and glyph outlines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "svg/geom.h"

namespace svg {


// One segment. Quadratic curves are stored as the equivalent cubic.
struct PathSeg {
  enum Kind : uint32_t { MoveTo = 0, LineTo = 1, CubicTo = 2, Close = 3 };
  Kind kind = MoveTo;
  // MoveTo and LineTo: p[0] is the point. CubicTo: two control points, then
  // the end point. Close: unused.
  Point p[3] = {};

  static PathSeg move_to(float x, float y) { return {MoveTo, {{x, y}}}; }
  static PathSeg line_to(float x, float y) { return {LineTo, {{x, y}}}; }
  static PathSeg cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
    return {CubicTo, {{x1, y1}, {x2, y2}, {x, y}}};
  }
  static PathSeg close() { return {Close, {}}; }
  friend bool operator==(const PathSeg&, const PathSeg&) = default;
};

struct Path {
  std::vector<PathSeg> segs;

  // The exact box of the path under `t`: end points and the extrema of every
  // cubic. Absent for a path without points
  // or with a non-finite coordinate.
  static std::optional<Box> bounds(std::span<const PathSeg> segs, const Transform& t);
};

}  // namespace svg
