/*
 * Turns flattened polylines into stroke outlines made of many small overlapping polygons.
 * stroke_path flattens a path into device space, dashes it if a pattern is set, and hands the
 * lines to outline, which runs an Outliner over the subpaths. A subpath is reduced to distinct
 * points and segment directions, then yields polygons for its runs, its remaining corners and its
 * ends. They all pass through add_stroke_piece, which gives them one orientation, so that overlaps
 * add up under the non-zero rule instead of cancelling. The caller's scratch arrays carry the
 * state between these steps, so one Scratch serves one stroke at a time.
 */
#include "svg/stroke.h"

#include <algorithm>
#include <cmath>

namespace svg::stroke {

namespace {

constexpr float pi = 3.14159265f;

Point add(Point p, float s, float x, float y) { return {p.x + s * x, p.y + s * y}; }

// Builds and emits the polygons of one stroke.
struct Outliner {
  float hw, miter_limit, tol, step;
  uint8_t cap, join;
  Scratch& sc;
  const Transform& emit_t;
  raster::EdgeList& out;

  // Arc pieces for an angle: ceil(angle / step), 1 … 256.
  int pieces(float angle) const {
    // The negated test also catches a NaN angle, which would otherwise reach the conversion to
    // int.
    float n = std::ceil(angle / step);
    if (!(n >= 1)) return 1;
    return n > 256 ? 256 : int(n);
  }

  // Takes its input from sc.polygon and may reverse it in place, so builders refill the polygon
  // before each call.
  void emit() { raster::add_stroke_piece(sc.polygon, emit_t, sc.emitted, out); }

  // Draws a subpath that shrank to one point. A butt cap leaves the polygon empty, and
  // add_stroke_piece then drops it.
  void dot(Point p) {
    sc.polygon.clear();
    if (cap == cap_round) {
      int n = pieces(2 * pi);
      sc.polygon.push_back({p.x + hw, p.y});
      for (int i = 1; i < n; ++i) {
        float a = 2 * pi * float(i) / float(n);
        sc.polygon.push_back(add(p, hw, std::cos(a), std::sin(a)));
      }
    } else if (cap == cap_square) {
      sc.polygon = {{p.x - hw, p.y - hw}, {p.x + hw, p.y - hw}, {p.x + hw, p.y + hw},
                    {p.x - hw, p.y + hw}};
    }
    emit();
  }

  // A vertex whose offset lines meet within both segments at a small enough
  // miter needs no join of its own.
  bool smooth_vertex(const SegmentDir& a, const SegmentDir& b) const {
    // k is the cosine of the turn, r the miter length over the stroke width, and sqrt(t) the
    // tangent of half the turn. The inner offset lines meet hw * sqrt(t) back from the vertex,
    // which must fit in the shorter segment. For a 60 degree turn k = 0.5, r = 1.15 and sqrt(t) =
    // 0.58, so hw = 3 needs segments of at least 1.73.
    float k = a.dx * b.dx + a.dy * b.dy;
    if (!(k > 0)) return false;
    float r = 1 / std::sqrt((k + 1) / 2);
    if (!((join == join_miter && r <= miter_limit) || (r - 1) * hw <= tol)) return false;
    float t = std::fmax((1 - k) / (1 + k), 0.0f);
    float shorter = std::fmin(a.len, b.len);
    if (std::isnan(shorter)) shorter = a.len;
    return std::sqrt(t) * hw <= shorter;
  }

  // Polygons of the runs of segments joined at smooth vertices.
  void runs(const std::vector<Point>& p, size_t n, size_t m) {
    const std::vector<SegmentDir>& d = sc.segments;
    // A run goes from vertex s to the next vertex that is not smooth: out along the left side,
    // back along the right. smooth[0] stays 0, so on a closed subpath the last run stops at vertex
    // 0, where j % n wraps.
    for (size_t s = 0; s < m;) {
      sc.left.clear();
      sc.right.clear();
      sc.left.push_back(add(p[s], hw, -d[s].dy, d[s].dx));
      sc.right.push_back(add(p[s], -hw, -d[s].dy, d[s].dx));
      size_t j = s + 1;
      for (; j < m && sc.smooth[j]; ++j) {
        // (ux, uy) is hw times the sum of both normals, and q scales it to the point where the
        // offset lines meet. Going straight on, the sum is 2 * hw long and q is 1/2, which gives
        // hw again. smooth_vertex demands k > 0, so the divisor is not zero.
        float ux = hw * (-d[j - 1].dy - d[j].dy), uy = hw * (d[j - 1].dx + d[j].dx);
        float q = 2 * hw * hw / (ux * ux + uy * uy);
        sc.left.push_back(add(p[j], q, ux, uy));
        sc.right.push_back(add(p[j], -q, ux, uy));
      }
      size_t e = j % n;
      sc.left.push_back(add(p[e], hw, -d[j - 1].dy, d[j - 1].dx));
      sc.right.push_back(add(p[e], -hw, -d[j - 1].dy, d[j - 1].dx));
      sc.polygon.assign(sc.left.begin(), sc.left.end());
      sc.polygon.insert(sc.polygon.end(), sc.right.rbegin(), sc.right.rend());
      emit();
      s = j;
    }
  }

  void join_at(Point p, const SegmentDir& d0, const SegmentDir& d1) {
    // The sign of the cross product tells the side of the turn. A nearly straight vertex needs no
    // wedge, but a full reversal also has a cross product near 0, hence the extra test on the dot
    // product.
    float x = d0.dx * d1.dy - d0.dy * d1.dx;
    if (d0.dx * d1.dx + d0.dy * d1.dy > 0 && std::fabs(x) < 1e-6f) return;
    // The normals on the outer side of the turn.
    float ax = -d0.dy, ay = d0.dx, bx = -d1.dy, by = d1.dx;
    if (x > 0) ax = -ax, ay = -ay, bx = -bx, by = -by;
    sc.polygon.clear();
    sc.polygon.push_back(p);
    sc.polygon.push_back(add(p, hw, ax, ay));
    if (join == join_round) {
      // Wrapping delta into -pi to pi makes the arc take the short way: from 170 to -170 degrees
      // the raw difference is -340, which becomes 20.
      float alpha = std::atan2(ay, ax), delta = std::atan2(by, bx) - alpha;
      while (delta > pi) delta -= 2 * pi;
      while (delta < -pi) delta += 2 * pi;
      int n = pieces(std::fabs(delta));
      for (int i = 1; i <= n; ++i) {
        float a = alpha + delta * float(i) / float(n);
        sc.polygon.push_back(add(p, hw, std::cos(a), std::sin(a)));
      }
    } else {
      if (join == join_miter) {
        // g is the cosine of half the turn, so 1 / g is the miter ratio and the tip lies hw / g
        // from p. A right angle gives g = 0.71 and a tip at 1.41 * hw. Near a reversal the normals
        // cancel and len nears 0, which the 1e-4 bound keeps out; such corners, and those over the
        // limit, end up bevelled.
        float g = std::sqrt(std::fmax((ax * bx + ay * by + 1) / 2, 0.0f));
        if (g > 1e-4f && 1 / g <= miter_limit) {
          float sx = ax + bx, sy = ay + by, len = std::sqrt(sx * sx + sy * sy);
          sc.polygon.push_back(add(p, hw / g / len, sx, sy));
        }
      }
      sc.polygon.push_back(add(p, hw, bx, by));
    }
    emit();
  }

  // A cap at p facing away along -d (start) or d (end): square or a half
  // circle from p + hw·n turning clockwise.
  void cap_at(Point p, float dx, float dy, float nx, float ny, bool end) {
    sc.polygon.clear();
    sc.polygon.push_back(add(p, hw, nx, ny));
    float along = end ? 1.0f : -1.0f;
    if (cap == cap_square) {
      sc.polygon.push_back({p.x + hw * nx + along * hw * dx, p.y + hw * ny + along * hw * dy});
      sc.polygon.push_back({p.x - hw * nx + along * hw * dx, p.y - hw * ny + along * hw * dy});
      sc.polygon.push_back(add(p, -hw, nx, ny));
    } else {
      float g = std::atan2(ny, nx);
      int n = pieces(pi);
      for (int i = 1; i <= n; ++i) {
        float a = g - pi * float(i) / float(n);
        sc.polygon.push_back(add(p, hw, std::cos(a), std::sin(a)));
      }
    }
    emit();
  }

  void subpath(std::span<const Point> in, bool closed_in, float eps) {
    std::vector<Point>& p = sc.points;
    p.clear();
    // Compares with the last point kept, not the last one read, so a run of tiny steps still adds
    // up to a point once it has moved more than eps.
    for (Point q : in)
      if (p.empty() || !(std::fabs(q.x - p.back().x) <= eps && std::fabs(q.y - p.back().y) <= eps))
        p.push_back(q);
    if (closed_in && p.size() >= 2 && std::fabs(p.back().x - p[0].x) <= eps &&
        std::fabs(p.back().y - p[0].y) <= eps)
      p.pop_back();
    size_t n = p.size();
    if (n == 0) return;
    if (n == 1) return dot(p[0]);
    // Two points closed would just go out and back, so they are stroked as an open segment with
    // caps.
    bool closed = closed_in && n >= 3;
    // Segment i leads from point i to the next, so vertex v lies between segments v - 1 and v;
    // vertex 0 of a closed subpath follows segment m - 1.
    size_t m = closed ? n : n - 1;
    sc.segments.resize(m);
    for (size_t i = 0; i < m; ++i) {
      Point a = p[i], b = p[(i + 1) % n];
      float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
      sc.segments[i] = {dx / len, dy / len, len};
    }
    sc.smooth.assign(n, 0);
    for (size_t v = 1; v < (closed ? n : n - 1); ++v)
      sc.smooth[v] = smooth_vertex(sc.segments[v - 1], sc.segments[v % m]);
    runs(p, n, m);
    for (size_t v = closed ? 0 : 1; v < (closed ? n : n - 1); ++v)
      if (!sc.smooth[v])
        join_at(p[v], sc.segments[v == 0 ? m - 1 : v - 1], sc.segments[v % m]);
    // Butt ends need no polygon, since the runs already stop square at the end points.
    if (closed || cap == cap_butt) return;
    const SegmentDir& first = sc.segments[0];
    const SegmentDir& last = sc.segments[m - 1];
    // The start passes the opposite normal from the end: the clockwise half circle then passes
    // through -d there and through d at the end, bulging outwards both times.
    cap_at(p[0], first.dx, first.dy, first.dy, -first.dx, false);
    cap_at(p[n - 1], last.dx, last.dy, -last.dy, last.dx, true);
  }
};

}  // namespace

void outline(const raster::Polylines& lines, float hw, uint8_t cap, uint8_t join,
             float miter_limit, float tol, float eps, Scratch& scratch, const Transform& emit,
             raster::EdgeList& out) {
  if (hw == 0 || !std::isfinite(hw) || lines.subpaths.empty()) return;
  // A chord over the angle step strays hw * (1 - cos(step / 2)) from its arc; setting that to tol
  // gives step. With hw = 10 and tol = 0.2, ca = 0.98 and step is about 0.4, so a full circle
  // takes 16 pieces.
  float ca = std::clamp(1 - tol / std::fmax(hw, 1e-6f), -1.0f, 1.0f);
  if (std::isnan(ca)) ca = -1;
  float step = std::fmax(2 * std::acos(ca), 0.001f);
  Outliner o{hw, miter_limit, tol, step, cap, join, scratch, emit, out};
  for (const raster::SubpathRange& r : lines.subpaths) {
    if (r.start >= r.end || r.end > lines.points.size()) continue;
    o.subpath(std::span(lines.points).subspan(r.start, r.end - r.start), r.closed, eps);
  }
}

}  // namespace svg::stroke

namespace svg::raster {

void add_stroke_piece(std::span<Point> pts, const Transform& t, std::vector<Point>& scratch,
                      EdgeList& out) {
  size_t n = pts.size();
  if (n < 3) return;
  // The orientation is settled before mapping. A mirroring t flips all pieces of a stroke alike,
  // so they still agree with one another.
  double twice_area = 0;
  for (size_t i = 0; i < n; ++i) {
    Point a = pts[i], b = pts[(i + 1) % n];
    twice_area += double(a.x) * b.y - double(b.x) * a.y;
  }
  if (!std::isfinite(twice_area) || std::fabs(twice_area) < 1e-12) return;
  if (twice_area < 0) std::reverse(pts.begin(), pts.end());
  scratch.clear();
  for (Point p : pts) scratch.push_back(t.map(p));
  out.add_polyline(scratch);
}

void dash(const Polylines& in, std::span<const float> pattern, float offset, Polylines& out) {
  out.clear();
  double total = 0;
  for (float v : pattern) total += v;
  if (pattern.empty() || !(total > 0) || !std::isfinite(total)) return;
  const float sum = float(total);
  // fmod keeps the sign of offset, so a negative phase is moved up by one period: -3 with a sum of
  // 10 becomes 7.
  float phase = std::fmod(offset, sum);
  if (phase < 0) phase += sum;
  if (!std::isfinite(phase)) phase = 0;
  const size_t count = pattern.size();
  uint32_t budget = 1999999;
  std::vector<Point>& pts = out.points;
  size_t dash_start = 0;
  auto begin_dash = [&](Point p) {
    dash_start = pts.size();
    pts.push_back(p);
  };
  // Takes back a dash of a single point. A zero-length dash holds the same point twice and
  // survives, to become a dot in Outliner::subpath.
  auto end_dash = [&] {
    if (pts.size() - dash_start > 1)
      out.subpaths.push_back({dash_start, pts.size(), false});
    else
      pts.resize(dash_start);
  };
  for (const SubpathRange& r : in.subpaths) {
    if (r.end > in.points.size() || r.end < r.start + 2) continue;
    // The entry the phase falls in. A zero-length entry right at the phase is
    // kept, so that a dotted pattern puts its first dot on the first point.
    size_t i = 0;
    // With pattern 4, 2 and phase 5, the first entry is used up, rest is 1, and the subpath starts
    // off with 1 left of the gap. A phase of exactly 4 also moves on to the gap.
    double rest = phase;
    for (size_t guard = 0; guard < 2 * count; ++guard) {
      if (!(rest > pattern[i] || (rest == pattern[i] && pattern[i] > 0))) break;
      rest -= pattern[i];
      i = (i + 1) % count;
    }
    double remaining = pattern[i] - rest;
    bool on = i % 2 == 0;
    if (on) begin_dash(in.points[r.start]);
    const size_t npts = r.end - r.start;
    const size_t segs = npts - (r.closed ? 0 : 1);
    for (size_t k = 0; k < segs; ++k) {
      Point a = in.points[r.start + k];
      Point b = in.points[r.start + (k + 1) % npts];
      double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y), pos = 0;
      // The strict test leaves a boundary at the very end of a segment to the next one. On a
      // segment of length 10, pattern 4, 2 switches at 4 and 6, and the second dash reaches the
      // end with 0 remaining.
      while (remaining < len - pos) {
        if (budget-- == 0) {
          // Out of budget, the finished dashes stay and the open one is removed, so no points are
          // left without a subpath.
          if (on) pts.resize(dash_start);
          return;
        }
        pos += remaining;
        double f = pos / len;
        Point q{float(a.x + (b.x - a.x) * f), float(a.y + (b.y - a.y) * f)};
        if (on) {
          pts.push_back(q);
          end_dash();
        } else {
          begin_dash(q);
        }
        i = (i + 1) % count;
        // The state toggles rather than following i, so with an odd count an entry that was on is
        // off in the next lap.
        on = !on;
        remaining = pattern[i];
      }
      // The corner joins the open dash, which carries on into the next segment with what remains
      // of its length.
      if (on) pts.push_back(b);
      remaining -= len - pos;
    }
    // A dot that falls exactly on the end of an open subpath is drawn too.
    if (!on && !r.closed && remaining == 0 && pattern[(i + 1) % count] == 0) {
      Point end = in.points[r.end - 1];
      begin_dash(end);
      // Stored twice, because end_dash would discard a single point.
      pts.push_back(end);
      on = true;
    }
    if (on) end_dash();
  }
}

void stroke_path(StrokeState& st, std::span<const PathSeg> path, const Transform& t,
                 float line_width) {
  constexpr float tol = 0.2f;
  flatten(path, t, tol, st.flat);
  // The points are already in device space, so lengths are scaled by one factor, the square root
  // of the area scale. Scaling by 2 and 8 gives s = 4, and a width of 3 becomes 12 in all
  // directions.
  float s = std::fmax(std::sqrt(std::fabs(t.a * t.d - t.b * t.c)), 1e-6f);
  const Polylines* lines = &st.flat;
  if (!st.dash.empty()) {
    st.scaled_dash.clear();
    float sum = 0;
    for (float v : st.dash) {
      st.scaled_dash.push_back(std::fabs(v) * s);
      sum += st.scaled_dash.back();
    }
    // A pattern whose period is half a pixel or less is drawn as a solid line.
    if (sum > 0.5f) {
      dash(st.flat, st.scaled_dash, s * st.dash_phase, st.dashed);
      lines = &st.dashed;
    }
  }
  float hw = std::fmax(line_width * s, 1.0f) * 0.5f;
  // outline appends, so the previous stroke's edges must go first.
  st.edges.reset();
  stroke::outline(*lines, hw, st.cap, st.join, st.miter_limit, tol, 0.0002f, st.scratch,
                  Transform{}, st.edges);
}

}  // namespace svg::raster
