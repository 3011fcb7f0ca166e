// The geometry native of SVG shapes: a shape's outline built as the SVG
// renderer builds it, answering its bounds, its length and the point at a
// distance along it (curves measured exactly), and whether a point lies in
// its fill or its stroke (flattened and stroked as the renderer does).
#include <cmath>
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

// The outline of shape `kind` from its path text (path, polyline, polygon)
// or its resolved numbers (rect x y w h rx ry, ellipse cx cy rx ry, line x1
// y1 x2 y2), as the renderer builds it.
svg::Path shape_path(int32_t kind, std::string_view text, const double* n) {
  auto f = [&](int i) { return static_cast<float>(n[i]); };
  switch (kind) {
    case PathShape: return svg::parse_path_data(text);
    case Polyline: return svg::points_path(text, false);
    case Polygon: return svg::points_path(text, true);
    case RectShape: {
      float rx = f(4), ry = f(5);
      if (!(f(2) > 0 && f(3) > 0)) return {};
      svg::clamp_rect_radii(f(2), f(3), rx, ry);
      return svg::rect_path(f(0), f(1), f(2), f(3), rx, ry);
    }
    case EllipseShape:
      if (!(f(2) > 0 && f(3) > 0)) return {};
      return svg::ellipse_path(f(0), f(1), f(2), f(3));
    case LineShape: {
      svg::Path p;
      p.segs = {svg::PathSeg::move_to(f(0), f(1)), svg::PathSeg::line_to(f(2), f(3))};
      return p;
    }
    default: return {};
  }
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

// A whole ellipse from (cx + rx, cy), turning towards +y, by its angle t in
// turns: measured on the ellipse itself, not on the cubics that draw it.
struct Ellipse {
  double cx, cy, rx, ry;
  svg::Point at(double t) const {
    double a = 2 * M_PI * t;
    return {static_cast<float>(cx + rx * std::cos(a)), static_cast<float>(cy + ry * std::sin(a))};
  }
  double speed(double t) const {
    double a = 2 * M_PI * t;
    return 2 * M_PI * std::hypot(rx * std::sin(a), ry * std::cos(a));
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
// straight pieces and `curve(cubic)` for cubics, each returning true to stop.
template <class Line, class Curve>
void each_segment(const svg::Path& path, Line&& line, Curve&& curve) {
  svg::Point cur{}, start{};
  for (const svg::PathSeg& s : path.segs) {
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

double total_length(const svg::Path& path) {
  double sum = 0;
  each_segment(
      path, [&](svg::Point a, svg::Point b) { return sum += distance(a, b), false; },
      [&](const Cubic& c) { return sum += c.length(0, 1), false; });
  return sum;
}

// The point `at` along the outline: the start for a distance below zero,
// the end for one past it.
svg::Point point_at(const svg::Path& path, double at) {
  if (path.segs.empty()) return {};
  svg::Point found = path.segs.front().p[0], last = found;
  if (at <= 0) return found;
  bool done = false;
  double walked = 0;
  each_segment(
      path,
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
      [&](const Cubic& c) {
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
  svg::Path path = shape_path(*kind, *text, n);
  if (*op == Bounds) {
    auto b = svg::Path::bounds(path.segs, svg::Transform::identity());
    if (!b) return JS_UNDEFINED;
    JSValue list = JS_NewArray(ctx);
    double v[4] = {b->min_x, b->min_y, b->max_x, b->max_y};
    for (uint32_t i = 0; i < 4; ++i) JS_SetPropertyUint32(ctx, list, i, JS_NewFloat64(ctx, v[i]));
    return list;
  }
  const bool ellipse = *kind == EllipseShape && !path.segs.empty();
  const Ellipse oval{n[0], n[1], n[2], n[3]};
  if (*op == Length) return JS_NewFloat64(ctx, ellipse ? oval.length(0, 1) : total_length(path));
  if (*op == PointAt) {
    svg::Point p = !ellipse ? point_at(path, a[0])
                   : a[0] <= 0 ? oval.at(0)
                               : oval.at(std::min(1.0, parameter_at(oval, std::min(a[0], oval.length(0, 1)))));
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
