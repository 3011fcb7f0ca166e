// Strokes as filled outlines: dashing flattened paths, the stroke outline of
// runs, joins, caps and dots as positively oriented polygons, and the stroke
// entry of the PDF renderer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "svg/geom.h"
#include "svg/path.h"
#include "svg/raster.h"

namespace svg::stroke {

inline constexpr uint8_t cap_butt = 0, cap_round = 1, cap_square = 2;
inline constexpr uint8_t join_miter = 0, join_round = 1, join_bevel = 2;

// Unit direction and length of one segment.
struct SegmentDir {
  float dx = 0, dy = 0, len = 0;
};

// Working arrays of the outline, kept by the caller and reused across strokes.
struct Scratch {
  std::vector<Point> points;   // the subpath without repeated points
  std::vector<Point> polygon;  // the polygon being built
  std::vector<Point> left, right;
  std::vector<SegmentDir> segments;
  std::vector<uint8_t> smooth;  // per vertex: joined without a separate join
  std::vector<Point> emitted;   // a polygon after the emit transform
};

// Appends to `out` the outline of the stroke of `lines` with half width `hw`
// (in the units of the points): one polygon per run of segments meeting at
// smooth vertices, one per join, cap and dot, each mapped by `emit`. Arcs are
// within `tol`; points closer than `eps` in both coordinates merge. Fill the
// result with the non-zero rule. A zero or non-finite `hw` adds nothing.
void outline(const raster::Polylines& lines, float hw, uint8_t cap, uint8_t join,
             float miter_limit, float tol, float eps, Scratch& scratch, const Transform& emit,
             raster::EdgeList& out);

}  // namespace svg::stroke

namespace svg::raster {

// Dashes `in` into `out` (cleared first): each "on" stretch of the pattern,
// restarted at every subpath from `offset`, becomes an open subpath. Nothing
// comes out unless the pattern's sum is positive and finite; at most
// 1,999,999 dash boundaries are made per call.
void dash(const Polylines& in, std::span<const float> pattern, float offset, Polylines& out);

// Adds one stroke polygon to `out` oriented positively: fewer than 3 points,
// no area or a non-finite area drop it; a negative area reverses `pts` in
// place. The points are mapped by `t` into `scratch` first.
void add_stroke_piece(std::span<Point> pts, const Transform& t, std::vector<Point>& scratch,
                      EdgeList& out);

// The PDF graphics state's stroke parameters and the scratch of stroking.
struct StrokeState {
  float miter_limit = 10;
  std::vector<float> dash;
  float dash_phase = 0;
  uint8_t cap = stroke::cap_butt, join = stroke::join_miter;

  Polylines flat, dashed;
  std::vector<float> scaled_dash;
  stroke::Scratch scratch;
  EdgeList edges;  // the outline in device space after stroke_path
};

// Strokes `path` under `t` in device space into `state.edges`, never thinner
// than one device pixel; dashes scale with the transform.
void stroke_path(StrokeState& state, std::span<const PathSeg> path, const Transform& t,
                 float line_width);

}  // namespace svg::raster
