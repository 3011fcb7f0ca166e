// The shared vector rasteriser: flattening paths into polylines, edge lists,
// analytic-coverage scan conversion with the non-zero and even-odd rules, and
// solid or gradient paint composited source-over into premultiplied pixels.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "svg/geom.h"
#include "svg/path.h"

namespace svg::raster {

struct ClipMask;

// One subpath of a flattened path: points [start, end), at least one.
struct SubpathRange {
  uint64_t start = 0, end = 0;
  bool closed = false;
  friend bool operator==(const SubpathRange&, const SubpathRange&) = default;
};

// A flattened path, kept by its owner so that its storage is reused.
struct Polylines {
  std::vector<Point> points;
  std::vector<SubpathRange> subpaths;
  void clear() {
    points.clear();
    subpaths.clear();
  }
};

// Curves stop adding interior points once one flattening holds this many
// points, so a path of huge curves cannot multiply its memory a thousandfold.
inline constexpr size_t max_flatten_points = size_t{1} << 22;

// Flattens `segs` under `t` into `out` (cleared first): cubics become at most
// 1000 straight pieces within `tolerance` device units (at least 0.0001).
void flatten(std::span<const PathSeg> segs, const Transform& t, float tolerance,
             Polylines& out);

// A directed edge in device pixels; its direction gives its winding sign.
struct Edge {
  float x0, y0, x1, y1;
};

// An edge list stops growing here (256 MiB of edges), whatever its source.
inline constexpr size_t max_edges = size_t{1} << 24;

// The edges of one shape and the box of their end points, meaningful while
// `edges` is not empty.
struct EdgeList {
  std::vector<Edge> edges;
  Box bounds = empty_bounds();
  // When set, each polyline added is also kept whole here, as one closed
  // subpath: for targets that take the polygons themselves, not edges.
  Polylines* polygons = nullptr;

  void reset() {
    edges.clear();
    bounds = empty_bounds();
  }
  static constexpr Box empty_bounds() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {inf, inf, -inf, -inf};
  }
  // Adds the polyline's segments and the closing one back to its first point,
  // skipping horizontal segments and those with a non-finite coordinate.
  void add_polyline(std::span<const Point> pts);
};

// Scratch reused from fill to fill. Between fills every value of `accum` and
// `touched` is zero; the arrays only grow.
struct Rasterizer {
  std::vector<float> accum;      // signed area, rows × (cols + 2)
  std::vector<uint64_t> touched; // per row, one bit per 8 columns holding area
  std::vector<float> row;        // coverage of the current row
  // Work units left for fills: a fill costs its box's area plus, per edge,
  // the rows and columns it crosses. A fill that would cost more than what is
  // left paints nothing, so hostile paths cannot stall a render.
  uint64_t budget = default_budget;
  static constexpr uint64_t default_budget = uint64_t{1} << 33;
  bool refused = false;  // a fill was left out for want of budget
};

// How a fill is painted. Colours are premultiplied 0xAARRGGBB.
struct Paint {
  enum Kind : uint8_t { Solid = 0, Linear = 1, Radial = 2, Image = 3 };
  enum Spread : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
  Kind kind = Solid;
  Spread spread = Pad;
  uint32_t color = 0;                // solid
  float lin_a = 0, lin_b = 0, lin_c = 0;  // linear: t = A·px + B·py + C
  float r = 0;                       // radial: radius
  float m[6] = {1, 0, 0, 1, 0, 0};   // radial: device to gradient space
  Point center, focal;               // radial
  std::vector<uint32_t> table;       // gradients: 256 colours, entry i at t = i/255
  // image: premultiplied pixels image_w × image_h sampled bilinearly (edges
  // held) at m (device to image pixels), at alpha `image_alpha` (0…256).
  std::span<const uint32_t> image;
  uint32_t image_w = 0, image_h = 0, image_alpha = 256;

  static Paint solid(uint32_t premultiplied) {
    Paint p;
    p.color = premultiplied;
    return p;
  }
};

// Pixel rectangle, x1 and y1 exclusive.
struct ClipRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline constexpr uint8_t nonzero = 0;
inline constexpr uint8_t evenodd = 1;

// Paints the edges' coverage (rule: 0 non-zero, anything else even-odd) with
// `paint` over `pixels` (width × height, premultiplied), limited to `rect`
// and multiplied by `clip` when given. With `paint_only`, the coverage is
// worked out as without it but only the pixels inside it are painted, so
// that they come out as a fill of the whole would paint them.
void fill(Rasterizer& r, std::span<uint32_t> pixels, uint32_t width, uint32_t height,
          const EdgeList& edges, uint8_t rule, const Paint& paint, const ClipMask* clip,
          ClipRect rect, const ClipRect* paint_only = nullptr);

// A straight 0xAARRGGBB colour at `opacity`, premultiplied.
uint32_t premultiply(uint32_t straight, float opacity);

}  // namespace svg::raster
