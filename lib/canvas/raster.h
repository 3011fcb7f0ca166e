// Canvas scan conversion: curves flattened to polylines, anti-aliased coverage masks, point-in-path tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "canvas/path.h"

namespace canvas {

enum class FillRule : uint8_t { NonZero = 0, EvenOdd = 1 };

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
  bool has_segments = false;  // at least one line or curve, not a bare moveTo
};

// Curves become line runs within `tolerance` pixels (raised to at least 1e-4).
std::vector<Polyline> flatten(const std::vector<PathCmd>& commands, double tolerance);

// Coverage 0..1 of the pixels x0..x1 × y0..y1 (exclusive ends), row-major.
struct Mask {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<float> values;
  uint64_t crossings = 0;  // edge crossings the scan worked out, a measure of its work
  uint64_t visits = 0;     // active edges it looked at, sub-scanline by sub-scanline
  uint64_t ordered = 0;    // comparisons it made putting crossings in order
  uint32_t bands = 1;      // bands of rows it was cut into, scanned on threads of their own
  bool cut = false;        // the scan was stopped before its end and covers nothing
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  float at(int32_t x, int32_t y) const {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return 0;
    return values[size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0)];
  }
};

struct IRect {
  int32_t x0, y0, x1, y1;
};

// Whether the point lies inside the polylines, each taken as closed.
bool polylines_contain(const std::vector<Polyline>& lines, double x, double y, FillRule rule);

namespace raster {

// Where a scan is drawn: the shape moved by `offset`, and the mask grown by
// `pad` pixels of no coverage on every side (as a blur spreads into), all of
// it cut to `window`.
struct Placement {
  Point offset{0, 0};
  int32_t pad = 0;
  IRect window{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
};

// Asked now and then during a long scan; false stops it (the mask comes back
// empty and cut).
using KeepGoing = std::function<bool()>;

// Sixteen sub-scanlines per pixel row with exact horizontal span coverage
// of the shape within `bounds`; a sub-scanline crossed by many more edges
// than it has pixels places them at 1/256 pixel instead. A long scan is cut
// into bands of rows scanned on threads of their own, on the processors the
// calling thread may use, with the mask a scan on one of them gives.
Mask rasterize(const std::vector<Polyline>& lines, FillRule rule, IRect bounds, const Placement& place = {},
               const KeepGoing& keep_going = {});

}  // namespace raster
}  // namespace canvas
