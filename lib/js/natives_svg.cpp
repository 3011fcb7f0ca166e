// The geometry native of SVG shapes: a shape's outline built as the SVG
// renderer builds it, answering its bounds, its length and the point at a
// distance along it (curves measured exactly), and whether a point lies in
// its fill or its stroke (flattened and stroked as the renderer does).
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "js/natives_dom.h"
#include "svg/document.h"
#include "svg/path_data.h"
#include "svg/raster.h"
#include "svg/stroke.h"

namespace js {

namespace {

// Curves become straight pieces within this distance in user units for the
// hit tests: far finer than drawing needs.
constexpr float kTolerance = 0.0005f;

enum Shape : int32_t { PathShape = 0, RectShape = 1, EllipseShape = 2, LineShape = 3, Polyline = 4, Polygon = 5 };
enum Op : int32_t { Bounds = 0, Length = 1, PointAt = 2, InFill = 3, InStroke = 4 };

// The outline of a shape as the renderer builds it, and the elliptical arcs
// among its cubics: a path's arcs, a rounded rectangle's corners, the whole
// of an ellipse. Bounds, lengths and points are measured on the arcs
// themselves, not on the cubics that draw them.
struct Outline {
  svg::Path path;
  std::vector<svg::PathArc> arcs;
};

// The arc of the ellipse about (cx, cy) with radii rx, ry from angle `start`
// through `sweep`, drawn by segment `seg` and the `count` - 1 after it.
svg::PathArc axis_arc(double cx, double cy, double rx, double ry, double start, double sweep, size_t seg,
                      size_t count) {
  return {cx, cy, rx, ry, 0, start, sweep, seg, count};
}

// The outline of shape `kind` from its path text (path, polyline, polygon)
// or its resolved numbers (rect x y w h rx ry, ellipse cx cy rx ry, line x1
// y1 x2 y2).
Outline shape_outline(int32_t kind, std::string_view text, const double* n) {
  auto f = [&](int i) { return static_cast<float>(n[i]); };
  Outline o;
  switch (kind) {
    case PathShape: o.path = svg::parse_path_data(text, o.arcs); break;
    case Polyline: o.path = svg::points_path(text, false); break;
    case Polygon: o.path = svg::points_path(text, true); break;
    case RectShape: {
      float x = f(0), y = f(1), w = f(2), h = f(3), rx = f(4), ry = f(5);
      if (!(w > 0 && h > 0)) break;
      svg::clamp_rect_radii(w, h, rx, ry);
      o.path = svg::rect_path(x, y, w, h, rx, ry);
      if (rx > 0 && ry > 0) {
        // The corners, clockwise from the top right one: segments 2, 4, 6, 8.
        const double q = M_PI / 2, r = double(x) + w, b = double(y) + h;
        o.arcs = {axis_arc(r - rx, double(y) + ry, rx, ry, -q, q, 2, 1), axis_arc(r - rx, b - ry, rx, ry, 0, q, 4, 1),
                  axis_arc(double(x) + rx, b - ry, rx, ry, q, q, 6, 1),
                  axis_arc(double(x) + rx, double(y) + ry, rx, ry, 2 * q, q, 8, 1)};
      }
      break;
    }
    case EllipseShape:
      if (!(f(2) > 0 && f(3) > 0)) break;
      o.path = svg::ellipse_path(f(0), f(1), f(2), f(3));
      // From (cx + rx, cy) turning towards +y, in four cubics.
      o.arcs = {axis_arc(f(0), f(1), f(2), f(3), 0, 2 * M_PI, 1, 4)};
      break;
    case LineShape:
      o.path.segs = {svg::PathSeg::move_to(f(0), f(1)), svg::PathSeg::line_to(f(2), f(3))};
      break;
    default: break;
  }
  return o;
}

double distance(svg::Point a, svg::Point b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

template <class Curve>
double arc_length(const Curve& curve, double t0, double t1);

// A point of a cubic at t, and the speed along it there.
struct Cubic {
  double x[4], y[4];
  svg::Point at(double t) const {
    double u = 1 - t;
    double bx = u * u * u * x[0] + 3 * u * u * t * x[1] + 3 * u * t * t * x[2] + t * t * t * x[3];
    double by = u * u * u * y[0] + 3 * u * u * t * y[1] + 3 * u * t * t * y[2] + t * t * t * y[3];
    return {static_cast<float>(bx), static_cast<float>(by)};
  }
  double speed(double t) const {
    double u = 1 - t;
    double dx = 3 * u * u * (x[1] - x[0]) + 6 * u * t * (x[2] - x[1]) + 3 * t * t * (x[3] - x[2]);
    double dy = 3 * u * u * (y[1] - y[0]) + 6 * u * t * (y[2] - y[1]) + 3 * t * t * (y[3] - y[2]);
    return std::hypot(dx, dy);
  }
  double length(double t0, double t1) const { return arc_length(*this, t0, t1); }
};

// An elliptical arc by the share u of its sweep: measured on the ellipse
// itself, not on the cubics that draw it.
struct Arc {
  svg::PathArc a;
  svg::Point at(double u) const {
    double t = a.start + a.sweep * u, x = a.rx * std::cos(t), y = a.ry * std::sin(t);
    double c = std::cos(a.phi), s = std::sin(a.phi);
    return {static_cast<float>(a.cx + c * x - s * y), static_cast<float>(a.cy + s * x + c * y)};
  }
  double speed(double u) const {
    double t = a.start + a.sweep * u;
    return std::fabs(a.sweep) * std::hypot(a.rx * std::sin(t), a.ry * std::cos(t));
  }
  double length(double t0, double t1) const { return arc_length(*this, t0, t1); }
};

// The length of `curve` from t0 to t1 by five-point Gauss-Legendre over 16
// pieces: exact to far below the third decimal for the curves of pages.
template <class Curve>
double arc_length(const Curve& curve, double t0, double t1) {
    static constexpr double kNode[5] = {0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                        0.9061798459386640};
    static constexpr double kWeight[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                          0.2369268850561891, 0.2369268850561891};
    constexpr int kPieces = 16;
    double sum = 0, step = (t1 - t0) / kPieces;
    for (int p = 0; p < kPieces; ++p) {
      double mid = t0 + step * (p + 0.5);
      for (int k = 0; k < 5; ++k) sum += kWeight[k] * curve.speed(mid + kNode[k] * step / 2) * step / 2;
    }
    return sum;
}

// The parameter of `curve` whose length from the start is `want`.
template <class Curve>
double parameter_at(const Curve& curve, double want) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 50; ++i) {
    double mid = (lo + hi) / 2;
    (curve.length(0, mid) < want ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// Walks the outline segment by segment, closes included: `line(a, b)` for
// straight pieces and `curve(c)` for cubics and arcs (a Cubic or an Arc),
// each returning true to stop.
template <class Line, class Curve>
void each_segment(const Outline& o, Line&& line, Curve&& curve) {
  svg::Point cur{}, start{};
  size_t next_arc = 0;
  const auto& segs = o.path.segs;
  for (size_t i = 0; i < segs.size(); ++i) {
    const svg::PathSeg& s = segs[i];
    if (next_arc < o.arcs.size() && o.arcs[next_arc].first == i) {
      const svg::PathArc& a = o.arcs[next_arc++];
      if (curve(Arc{a})) return;
      i += a.count - 1;
      cur = segs[i].p[2];
      continue;
    }
    switch (s.kind) {
      case svg::PathSeg::MoveTo: cur = start = s.p[0]; break;
      case svg::PathSeg::LineTo:
        if (line(cur, s.p[0])) return;
        cur = s.p[0];
        break;
      case svg::PathSeg::CubicTo: {
        Cubic c{{cur.x, s.p[0].x, s.p[1].x, s.p[2].x}, {cur.y, s.p[0].y, s.p[1].y, s.p[2].y}};
        if (curve(c)) return;
        cur = s.p[2];
        break;
      }
      case svg::PathSeg::Close:
        if (line(cur, start)) return;
        cur = start;
        break;
    }
  }
}

// The exact box of the outline: that of its path with each arc's cubics
// taken as straight lines to their ends, grown by the points where the
// arcs turn in x or in y.
std::optional<svg::Box> outline_bounds(const Outline& o) {
  std::vector<svg::PathSeg> segs = o.path.segs;
  for (const svg::PathArc& a : o.arcs) {
    for (size_t i = a.first; i < a.first + a.count; ++i) segs[i] = svg::PathSeg::line_to(segs[i].p[2].x, segs[i].p[2].y);
  }
  auto box = svg::Path::bounds(segs, svg::Transform::identity());
  if (!box) return box;
  for (const svg::PathArc& a : o.arcs) {
    double c = std::cos(a.phi), s = std::sin(a.phi);
    double lo = std::min(a.start, a.start + a.sweep), hi = std::max(a.start, a.start + a.sweep);
    // dx/dt and dy/dt vanish at these angles and every half turn from them.
    for (double base : {std::atan2(-a.ry * s, a.rx * c), std::atan2(a.ry * c, a.rx * s)}) {
      for (double k = std::ceil((lo - base) / M_PI); base + k * M_PI <= hi; ++k) {
        double t = base + k * M_PI, x = a.rx * std::cos(t), y = a.ry * std::sin(t);
        float px = static_cast<float>(a.cx + c * x - s * y), py = static_cast<float>(a.cy + s * x + c * y);
        if (!std::isfinite(px) || !std::isfinite(py)) continue;
        box->min_x = std::min(box->min_x, px);
        box->max_x = std::max(box->max_x, px);
        box->min_y = std::min(box->min_y, py);
        box->max_y = std::max(box->max_y, py);
      }
    }
  }
  return box;
}

double total_length(const Outline& o) {
  double sum = 0;
  each_segment(
      o, [&](svg::Point a, svg::Point b) { return sum += distance(a, b), false; },
      [&](const auto& c) { return sum += c.length(0, 1), false; });
  return sum;
}

// The point `at` along the outline: the start for a distance below zero,
// the end for one past it.
svg::Point point_at(const Outline& o, double at) {
  if (o.path.segs.empty()) return {};
  svg::Point found = o.path.segs.front().p[0], last = found;
  if (at <= 0) return found;
  bool done = false;
  double walked = 0;
  each_segment(
      o,
      [&](svg::Point a, svg::Point b) {
        double d = distance(a, b);
        last = b;
        if (d > 0 && walked + d >= at) {
          double t = (at - walked) / d;
          found = {static_cast<float>(a.x + (double(b.x) - a.x) * t), static_cast<float>(a.y + (double(b.y) - a.y) * t)};
          return done = true;
        }
        walked += d;
        return false;
      },
      [&](const auto& c) {
        double d = c.length(0, 1);
        last = c.at(1);
        if (d > 0 && walked + d >= at) {
          found = c.at(parameter_at(c, at - walked));
          return done = true;
        }
        walked += d;
        return false;
      });
  return done ? found : last;
}

// Whether the edge from a to b passes through p.
bool on_edge(svg::Point p, const svg::raster::Edge& e) {
  double cross = (double(e.x1) - e.x0) * (double(p.y) - e.y0) - (double(e.y1) - e.y0) * (double(p.x) - e.x0);
  double len = std::hypot(double(e.x1) - e.x0, double(e.y1) - e.y0);
  if (std::fabs(cross) > 1e-4 * std::max(len, 1.0)) return false;
  return p.x >= std::fmin(e.x0, e.x1) - 1e-4 && p.x <= std::fmax(e.x0, e.x1) + 1e-4 &&
         p.y >= std::fmin(e.y0, e.y1) - 1e-4 && p.y <= std::fmax(e.y0, e.y1) + 1e-4;
}

// Whether `p` is inside the edges by the fill rule; a point on an edge is
// inside.
bool inside(const std::vector<svg::raster::Edge>& edges, svg::Point p, bool evenodd) {
  int winding = 0;
  for (const auto& e : edges) {
    if (on_edge(p, e)) return true;
    bool up = e.y0 <= p.y && e.y1 > p.y, down = e.y1 <= p.y && e.y0 > p.y;
    if (!up && !down) continue;
    double x = e.x0 + (double(p.y) - e.y0) * (double(e.x1) - e.x0) / (double(e.y1) - e.y0);
    if (x > p.x) winding += up ? 1 : -1;
  }
  return evenodd ? (winding & 1) != 0 : winding != 0;
}

// Every edge of the flattened outline, closing edges of open subpaths
// included, as a fill takes them (horizontal ones too, for the edge test).
std::vector<svg::raster::Edge> fill_edges(const svg::raster::Polylines& lines) {
  std::vector<svg::raster::Edge> edges;
  for (const auto& sub : lines.subpaths) {
    if (sub.end - sub.start < 2) continue;
    for (uint64_t i = sub.start; i < sub.end; ++i) {
      svg::Point a = lines.points[i], b = lines.points[i + 1 < sub.end ? i + 1 : sub.start];
      edges.push_back({a.x, a.y, b.x, b.y});
    }
  }
  return edges;
}

}  // namespace

// svgGeom(op, shape, text, numbers, ...): op 0 the bounds [min x, min y,
// max x, max y] (undefined for an outline without points), 1 the length, 2
// the point [x, y] at distance a, 3 whether (a, b) is in the fill (c: the
// even-odd rule), 4 whether (a, b) is in the stroke of width c with cap d,
// join e and miter limit f.
JSValue n_svg_geom(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto op = arg_int(ctx, argc, argv, 0);
  auto kind = arg_int(ctx, argc, argv, 1);
  auto text = arg_string(ctx, argc, argv, 2);
  if (!op || !kind || !text || !need_args(ctx, argc, 4)) return JS_EXCEPTION;
  double n[6] = {}, a[6] = {};
  for (int i = 0; i < 6; ++i) {
    JSValue v = JS_GetPropertyUint32(ctx, argv[3], i);
    if (JS_IsNumber(v)) JS_ToFloat64(ctx, &n[i], v);
    JS_FreeValue(ctx, v);
  }
  for (int i = 0; i < 6 && 4 + i < argc; ++i) {
    if (auto x = arg_number(ctx, argc, argv, 4 + i)) a[i] = *x;
  }
  Outline outline = shape_outline(*kind, *text, n);
  const svg::Path& path = outline.path;
  if (*op == Bounds) {
    auto b = outline_bounds(outline);
    if (!b) return JS_UNDEFINED;
    JSValue list = JS_NewArray(ctx);
    double v[4] = {b->min_x, b->min_y, b->max_x, b->max_y};
    for (uint32_t i = 0; i < 4; ++i) JS_SetPropertyUint32(ctx, list, i, JS_NewFloat64(ctx, v[i]));
    return list;
  }
  if (*op == Length) return JS_NewFloat64(ctx, total_length(outline));
  if (*op == PointAt) {
    svg::Point p = point_at(outline, a[0]);
    JSValue list = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, list, 0, JS_NewFloat64(ctx, p.x));
    JS_SetPropertyUint32(ctx, list, 1, JS_NewFloat64(ctx, p.y));
    return list;
  }
  svg::raster::Polylines lines;
  svg::raster::flatten(path.segs, svg::Transform::identity(), kTolerance, lines);
  switch (*op) {
    case InFill: {
      svg::Point p{static_cast<float>(a[0]), static_cast<float>(a[1])};
      return JS_NewBool(ctx, inside(fill_edges(lines), p, a[2] != 0));
    }
    case InStroke: {
      svg::Point p{static_cast<float>(a[0]), static_cast<float>(a[1])};
      float hw = static_cast<float>(a[2] / 2);
      if (!(hw > 0) || !std::isfinite(hw)) return JS_FALSE;
      svg::stroke::Scratch scratch;
      svg::raster::EdgeList outline;
      svg::raster::Polylines polygons;
      outline.polygons = &polygons;
      auto code = [](double v) { return static_cast<uint8_t>(v >= 0 && v <= 2 ? v : 0); };
      svg::stroke::outline(lines, hw, code(a[3]), code(a[4]),
                           static_cast<float>(a[5]), kTolerance, 1e-6f, scratch, svg::Transform::identity(),
                           outline);
      // Each piece of the outline is a positively oriented polygon filled by
      // the non-zero rule: the point is in the stroke when it is in any.
      for (const auto& sub : polygons.subpaths) {
        svg::raster::Polylines one;
        one.points.assign(polygons.points.begin() + sub.start, polygons.points.begin() + sub.end);
        one.subpaths.push_back({0, one.points.size(), true});
        if (inside(fill_edges(one), p, false)) return JS_TRUE;
      }
      return JS_FALSE;
    }
    default: return JS_UNDEFINED;
  }
}

}  // namespace js
