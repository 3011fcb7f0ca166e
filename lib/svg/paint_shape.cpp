// Painting one shape: its fill flattened in device space, then its stroke
// outlined in user space (device space for non-scaling strokes).
#include <algorithm>
#include <cmath>

#include "svg/render.h"

namespace svg {

namespace {

// Fills whatever cx.edges holds at the moment, so the caller has to build the edges just before.
void fill_edges(RenderContext& cx, std::span<uint32_t> pixels, uint8_t rule,
                const raster::Paint& paint, const raster::ClipMask* clip) {
  uint32_t w = uint32_t(cx.width), h = uint32_t(cx.height);
  raster::fill(cx.raster, pixels, w, h, cx.edges, rule, paint, clip, {0, 0, w, h}, cx.limit ? &*cx.limit : nullptr);
}

void add_polylines(raster::EdgeList& edges, const raster::Polylines& lines) {
  // Fills and strokes share this edge list, so the edges of the last one have to go first.
  edges.reset();
  for (const raster::SubpathRange& s : lines.subpaths)
    edges.add_polyline(std::span(lines.points).subspan(s.start, s.end - s.start));
}

// The largest column length of the transform, for user-space tolerances.
float transform_scale(const Transform& t) {
  float sx = std::sqrt(t.a * t.a + t.b * t.b), sy = std::sqrt(t.c * t.c + t.d * t.d);
  float s = std::fmax(sx, sy);
  return std::isnan(s) ? sx : s;
}

void paint_stroke(RenderContext& cx, std::span<uint32_t> pixels, const ShapeDesc& desc,
                  const Style& style, const Transform& t, float opacity,
                  const raster::ClipMask* clip) {
  if (!(style.stroke_width > 0)) return;
  auto paint = resolve_paint(cx, style.stroke, style.stroke_opacity * opacity, desc, t,
                             style.current_color);
  if (!paint) return;
  stroke_outline(cx, desc, style, t);
  // Pieces of an outline can overlap, so it is filled non-zero whatever the shape's own fill rule;
  // even-odd would leave holes there.
  fill_edges(cx, pixels, raster::nonzero, *paint, clip);
}

}  // namespace

// Leaves the outline in cx.edges and overwrites cx.lines1, and cx.lines2 when dashing. False means
// the flattened and dashed line has more than max_points points, with no outline made; a missing
// path or a width that is not positive makes none either, but returns true.
bool stroke_outline(RenderContext& cx, const ShapeDesc& desc, const Style& style, const Transform& t,
                    uint64_t max_points) {
  cx.edges.reset();
  if (!desc.path || !(style.stroke_width > 0)) return true;
  Transform flatten_t = Transform::identity(), emit = t;
  // Dividing by the scale keeps the error near 0.1 device pixels: at scale 4 the tolerance is
  // 0.025 user units. The floor prevents a division by zero under a collapsed transform.
  float tol = 0.1f / std::fmax(transform_scale(t), 0.000001f);
  // The points are already in device space here, so the width stays unscaled and emit must not
  // apply t a second time.
  if (desc.non_scaling_stroke) flatten_t = t, emit = Transform::identity(), tol = 0.1f;
  raster::flatten(desc.path->segs, flatten_t, tol, cx.lines1);
  const raster::Polylines* lines = &cx.lines1;
  if (style.dasharray) {
    raster::dash(cx.lines1, *style.dasharray, style.stroke_dashoffset, cx.lines2);
    lines = &cx.lines2;
  }
  if (lines->points.size() > max_points) return false;
  float eps = std::fmax(0.001f * tol, 0.0000001f);
  stroke::outline(*lines, style.stroke_width * 0.5f, style.linecap, style.linejoin,
                  style.stroke_miterlimit, tol, eps, cx.stroker, emit, cx.edges);
  return true;
}

// Needs a path that is not null, which paint_shape tests before it calls.
void fill_path(RenderContext& cx, std::span<uint32_t> pixels, const ShapeDesc& desc, const Transform& t,
               uint8_t rule, const raster::Paint& paint, const raster::ClipMask* clip) {
  raster::flatten(desc.path->segs, t, 0.05f, cx.lines1);
  add_polylines(cx.edges, cx.lines1);
  fill_edges(cx, pixels, rule, paint, clip);
}

void paint_shape(RenderContext& cx, std::span<uint32_t> pixels, const ShapeDesc& desc,
                 const Style& style, const Transform& t, float opacity,
                 const raster::ClipMask* clip) {
  if (!desc.path) return;
  if (auto paint = resolve_paint(cx, style.fill, style.fill_opacity * opacity, desc, t,
                                 style.current_color)) {
    fill_path(cx, pixels, desc, t, style.fill_rule, *paint, clip);
  }
  // Comes last so that the stroke lies over the fill, and runs even when the fill has no paint.
  paint_stroke(cx, pixels, desc, style, t, opacity, clip);
}

}  // namespace svg
