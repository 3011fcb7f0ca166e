// Stroking: dashing, the segment, join and cap polygons, strokeRect and isPointInStroke.
#include "canvas/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/aligned.h"

namespace canvas {

namespace {

constexpr double kStrokeTolerance = 0.2;
constexpr double kSamePoint = 1e-9;
// More dashes than this in one stroke would take unbounded time and memory
// (a tiny pattern along a long path); such a stroke is drawn solid instead.
constexpr double kMaxDashes = 1e6;
// Round joins and caps take their arcs from discs of up to 512 vertices each;
// a stroke with very many of them (a long path with round joins, many dashes
// with round caps) shares out this many vertices among them, so its outline
// stays bounded.
constexpr size_t kMaxDiscVertices = size_t{1} << 21;
// The most edge rows (each edge times the canvas rows it crosses) a dashed
// stroke may give the scan converter, about a second of work; past it the
// stroke is drawn solid.
constexpr double kMaxScanWork = double(1 << 24);

// How finely the discs of one stroke are drawn: the device scale of the radius,
// and the most vertices one disc may take; and, for the arcs of its joins and
// caps (all of the stroke's half width), their discs' vertex count, the angle
// between two vertices and the cosine of half of it, worked out once.
struct DiscDetail {
  double scale;
  size_t most;
  size_t n = 0;
  double step = 0, inside = 0;
  const Point* unit = nullptr;  // disc_directions(n)
};

double len(Point p) { return std::hypot(p.x, p.y); }
Point sub(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
Point add(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
Point mul(Point p, double k) { return {p.x * k, p.y * k}; }

// The segments of a subpath, the closing one of a closed subpath included.
size_t segment_count(const Polyline& line) {
  const size_t n = line.points.size();
  return n == 0 ? 0 : n - 1 + (line.closed && n > 1);
}

// The pieces of one subpath that the dash pattern leaves, each an open
// subpath given to `emit` in `piece`; none after the pace stops. `lengths`
// holds the lengths of the subpath's segments (the closing one last), as
// len works them out. With kCount only the number of points of each piece
// is given to `emit`, and no point is made.
template <bool kCount, typename Emit>
void dash_subpath(const Polyline& line, const double* lengths, const std::vector<double>& dash, double phase,
                  Polyline& piece, Emit emit_piece, Pace* pace) {
  const std::vector<Point>& pts = line.points;
  const size_t segments = segment_count(line);
  auto at = [&](size_t k) { return k < pts.size() ? pts[k] : pts[0]; };
  const size_t count = dash.size();
  size_t i = 0;
  double rest = phase;
  // A zero-length dash where the pattern starts is kept, so a dotted line
  // begins with its dot; longer entries the phase reaches exactly are passed.
  for (size_t guard = 0; (rest > dash[i] || (rest == dash[i] && dash[i] > 0)) && guard < 4 * count; ++guard)
    rest -= dash[i], i = (i + 1) % count;
  bool on = i % 2 == 0;
  double left = dash[i] - rest;
  piece.points.clear();
  piece.closed = false, piece.has_segments = true;
  size_t points = 0;  // with kCount, the points the piece has
  auto emit = [&] {
    if constexpr (kCount) {
      if (points >= 2) emit_piece(points);
      points = 0;
    } else {
      if (piece.points.size() >= 2) emit_piece(piece);
      piece.points.clear();
    }
  };
  auto put = [&](Point q) {
    if constexpr (kCount) ++points;
    else piece.points.push_back(q);
  };
  if (on && !pts.empty()) put(pts.front());
  for (size_t k = 0; k < segments; ++k) {
    if (pace && !pace->go(1)) return;
    const Point p0 = at(k), p1 = at(k + 1);
    const double l = lengths[k];
    double t = 0;
    while (left < l - t) {
      t += left;
      if (on) {
        if constexpr (kCount) ++points;
        else piece.points.push_back(add(p0, mul(sub(p1, p0), t / l)));
        emit();
      } else if constexpr (kCount) {
        points = 1;
      } else {
        piece.points = {add(p0, mul(sub(p1, p0), t / l))};
      }
      i = (i + 1) % count;
      on = !on;
      left = dash[i];
    }
    if (on) put(p1);
    left -= l - t;
  }
  if (on) emit();
}

// The offset of a side at distance h, to the left of the direction d.
Point offset(Point d, double h) { return {-d.y * h, d.x * h}; }

// The directions from the centre to the n vertices of a disc polygon, the
// cosine and sine of 2πj/n for vertex j, worked out once a thread for each n.
const Point* disc_directions(size_t n) {
  thread_local std::vector<std::vector<Point>> tables;
  if (tables.size() <= n) tables.resize(n + 1);
  std::vector<Point>& unit = tables[n];
  if (unit.empty()) {
    unit.resize(n);
    for (size_t j = 0; j < n; ++j) {
      const double angle = 2 * std::numbers::pi * double(j) / double(n);
      unit[j] = {std::cos(angle), std::sin(angle)};
    }
  }
  return unit.data();
}

// Appends the part of the disc polygon around p (the detail's n vertices,
// radius h, as disc_polygon lays them) between the rays from p along `from` and along
// `to` (offsets of length h), swept from the first by `sweep`: where the
// first ray meets its edge, the vertices in between, where the last ray
// meets its edge, in the order of the sweep.
void add_disc_arc(Point p, double h, const DiscDetail& disc, Point from, double sweep, Point to, Polygon& out) {
  const size_t n = disc.n;
  const double step = disc.step, inside = disc.inside;
  const double start = std::atan2(from.y, from.x);
  // The ray along `o`, at `angle`, meets the edge from vertex j to vertex j + 1.
  auto on_edge = [&](Point o, double angle, double j) {
    return add(p, mul(o, inside / std::cos(angle - (j + 0.5) * step)));
  };
  const bool down = sweep < 0;
  const double lo = down ? start + sweep : start, hi = down ? start : start + sweep;
  const double first = std::floor(lo / step), last = std::floor(hi / step);
  out.push_back(down ? on_edge(from, hi, last) : on_edge(from, lo, first));
  // The vertices j from first + 1 to last (whole numbers within a few turns
  // of 0), vertex j mod n of the disc, in the order of the sweep.
  if (last - first >= 1) {
    const size_t count = size_t(last - first);
    const auto wrap = [n](double j) {
      const long long k = static_cast<long long>(j) % static_cast<long long>(n);
      return size_t(k < 0 ? k + static_cast<long long>(n) : k);
    };
    size_t k = wrap(down ? last : first + 1);
    for (size_t i = 0; i < count; ++i) {
      const Point u = disc.unit[k];
      out.push_back({p.x + h * u.x, p.y + h * u.y});
      if (down) k = k == 0 ? n - 1 : k - 1;
      else k = k + 1 == n ? 0 : k + 1;
    }
  }
  out.push_back(down ? on_edge(to, lo, first) : on_edge(to, hi, last));
}

// How many vertices disc_polygon gives a disc: enough that its edges stay
// within 0.2 device pixels of the circle, 8 to 512, and at most `most` when
// that is above 8.
size_t disc_vertex_count(double radius, double scale, size_t most) {
  double r = radius * scale;
  if (!(r > 0.01)) r = 0.01;
  size_t n = 8;
  if (r > 0.2) {
    const double k = std::clamp(1 - 0.2 / r, -1.0, 1.0);
    n = size_t(std::clamp(std::ceil(std::numbers::pi / std::acos(k)), 8.0, 512.0));
  }
  return std::min(n, std::max<size_t>(most, 8));
}

// The detail with the arcs of discs of radius h worked out, when the stroke
// has round joins or caps.
DiscDetail with_arcs(DiscDetail disc, double h, bool round) {
  if (!round) return disc;
  disc.n = disc_vertex_count(h, disc.scale, disc.most);
  disc.step = 2 * std::numbers::pi / double(disc.n), disc.inside = std::cos(disc.step / 2);
  disc.unit = disc_directions(disc.n);
  return disc;
}

// A segment of a subpath: its unit direction and its length.
struct Segment {
  Point direction;
  double length;
};

// Appends the join at p, between the segments before and after it, to both
// sides of the outline, each in the order it runs forward: from where the
// segment before ends to where the one after starts. The outer side takes
// the join's shape; the inner side passes through p. So the outline winds
// around every point as often as the quads of the segments and the pieces
// of the joins (the parts of round joins' discs outside both quads, miter
// and bevel triangles) cover it, all turned the same way, and its fill is
// their union.
//
// Two corners are taken as one point where that leaves the union as it is,
// which along a flattened curve (a join at every few pixels) spares the
// scan most of its short edges and the crossings where the quads overlap:
// a miter's two outer corners lie on the lines through its tip, so the tip
// alone winds around every point as the three did; and at a turn of at
// most a right angle, where each quad holds the other's inner corner, the
// point where the two inner sides cross takes the place of those corners,
// which only takes one winding off the triangle between the three, a
// triangle both quads cover. That is kept to joins whose triangles stay
// apart from those of the joins beside them (`before_room` and
// `after_room`: what the segments leave once those joins' inner corners
// have taken their share): where a curve turns tighter than the line's
// width, the inner sides' crossings would pass one another and their
// triangles overlap, taking too many windings off.
void add_join(const DrawState& s, Point p, const Segment& before, const Segment& after, double before_room,
              double after_room, const DiscDetail& disc, Polygon& left, Polygon& right) {
  const double h = s.line_width / 2;
  const Point d0 = before.direction, d1 = after.direction, o0 = offset(d0, h), o1 = offset(d1, h);
  const double cross = d0.x * d1.y - d0.y * d1.x, dot = d0.x * d1.x + d0.y * d1.y;
  const bool outer_left = !(cross > 0);
  Polygon& outer = outer_left ? left : right;
  Polygon& inner = outer_left ? right : left;
  const Point P0 = outer_left ? add(p, o0) : sub(p, o0), P1 = outer_left ? add(p, o1) : sub(p, o1);
  const Point Q0 = outer_left ? sub(p, o0) : add(p, o0), Q1 = outer_left ? sub(p, o1) : add(p, o1);
  const bool straight = dot > 0 && std::fabs(cross) < 1e-12;
  // The bisector across the turn, v (|v|² = l2 = 2 + 2·dot), the miter's
  // tip lying at p + v × 2h / l2 on the outer side, the inner sides'
  // crossing as far on the other.
  const Point v{-(d0.y + d1.y), d0.x + d1.x};
  const double l2 = v.x * v.x + v.y * v.y, half = std::sqrt(l2) / 2;
  const Point tip = mul(v, 2 * (outer_left ? h : -h) / l2);
  // Each quad holds the other's inner corner, and both the triangle between
  // those corners and p, unless a segment is shorter than that corner is far
  // along it: the inner side only needs to pass through p then. At a turn
  // of at most a right angle the inner sides cross within that triangle.
  const double reach = h * std::fabs(cross);
  const bool held = before.length >= reach && after.length >= reach;
  if (!straight && dot >= 0 && before_room >= reach && after_room >= reach && std::isfinite(tip.x) &&
      std::isfinite(tip.y)) {
    inner.push_back(sub(p, tip));
  } else {
    inner.push_back(Q0);
    if (!straight && !held) inner.push_back(p);
    inner.push_back(Q1);
  }
  if (straight) {
    // no join between segments that go straight on
    outer.push_back(P0), outer.push_back(P1);
  } else if (s.line_join == LineJoin::Round) {
    // The turn, swept from P0 to P1 on the side the path came from.
    const double turn = std::atan2(std::fabs(cross), dot);
    const double side = outer_left ? 1 : -1;
    outer.push_back(P0);
    add_disc_arc(p, h, disc, mul(o0, side), -side * turn, mul(o1, side), outer);
    outer.push_back(P1);
  } else if (s.line_join == LineJoin::Miter && half > 1e-9 && s.miter_limit >= 1 / half) {
    outer.push_back(add(p, tip));
  } else {
    outer.push_back(P0), outer.push_back(P1);
  }
}

// Appends the cap at the end p of a subpath whose last segment runs out
// along u, between the two corners p + offset(u) (where the outline comes
// from) and p − offset(u) (where it goes on): half the disc polygon beyond
// p for a round cap, a square's far corners for a square one.
void add_cap(const DrawState& s, Point p, Point u, const DiscDetail& disc, Polygon& out) {
  const double h = s.line_width / 2;
  const Point m = offset(u, h);
  if (s.line_cap == LineCap::Round)
    add_disc_arc(p, h, disc, m, -std::numbers::pi, mul(m, -1), out);
  if (s.line_cap != LineCap::Square) return;
  const Point e = mul(u, h);
  out.push_back(add(add(p, m), e)), out.push_back(add(sub(p, m), e));
}

// What stroking a subpath works in and leaves behind: kept from one subpath
// to the next and, by each thread, from one stroke to the next, so that many
// strokes of small paths allocate them once.
struct Scratch {
  std::vector<Point> pts;
  std::vector<double> lengths;
  Polygon right;
  std::vector<Segment> segments;
  std::vector<double> turns;  // the turn at each point of a subpath
  // The lengths of the segments of a dashed stroke's subpaths, one after
  // another, and the dash piece being made.
  std::vector<double> dash_lengths;
  Polyline piece;
  // The room of outline polygons drawn and let go (a dashed stroke makes
  // one for each dash), for the next ones: `spare_points` is their room.
  std::vector<Polygon> spare;
  size_t spare_points = 0;
  // The stroke's path flattened, in the room of the path before.
  std::vector<Polyline> flat;

  // The thread's scratch, given back by `release` once the stroke is done.
  static Scratch& take() {
    thread_local Scratch scratch;
    return scratch;
  }
  // An empty polygon, in the room of one let go when there is one.
  Polygon polygon() {
    if (spare.empty()) return {};
    Polygon p = std::move(spare.back());
    spare.pop_back();
    spare_points -= p.capacity();
    p.clear();
    return p;
  }
  // Keeps the room of a polygon no longer needed, while the room kept stays small.
  void keep(Polygon&& p) {
    if (p.capacity() == 0 || spare_points + p.capacity() > kKeptPoints || spare.size() >= kKeptPolygons) return;
    spare_points += p.capacity();
    spare.push_back(std::move(p));
  }
  // Lets go of what a stroke of very many points left, so a thread does not
  // hold on to it.
  void release() {
    size_t flat_points = 0;
    for (const Polyline& l : flat) flat_points += l.points.capacity();
    if (pts.capacity() + right.capacity() + segments.capacity() + turns.capacity() + dash_lengths.capacity() +
            piece.points.capacity() + flat_points <=
        kKeptPoints)
      return;
    pts = {}, lengths = {}, right = {}, segments = {}, turns = {}, dash_lengths = {}, piece = {}, flat = {};
  }
  static constexpr size_t kKeptPoints = size_t{1} << 16, kKeptPolygons = 1024;
};

// The polygon of one subpath (or of its dot), one step of the pace a join;
// it ends early once the pace stops.
void stroke_subpath(const DrawState& s, const Polyline& line, const DiscDetail& disc, std::vector<Polygon>& out,
                    Scratch& scratch, Pace* pace) {
  const double h = s.line_width / 2;
  std::vector<Point>& pts = scratch.pts;
  // lengths[k] is that of the segment from pts[k] to pts[k + 1], as the
  // segments below would work it out again.
  std::vector<double>& lengths = scratch.lengths;
  pts.clear(), lengths.clear();
  for (Point p : line.points) {
    if (pts.empty()) {
      pts.push_back(p);
      continue;
    }
    const double l = len(sub(p, pts.back()));
    if (l > kSamePoint) pts.push_back(p), lengths.push_back(l);
  }
  const bool closed = line.closed && pts.size() > 2;
  if (closed && len(sub(pts.back(), pts.front())) <= kSamePoint) pts.pop_back(), lengths.pop_back();
  const size_t n = pts.size();
  if (n == 0) return;
  if (n == 1) {
    if (!line.has_segments) return;
    const Point p = pts[0];
    if (s.line_cap == LineCap::Round) disc_polygon(p.x, p.y, h, disc.scale, out, disc.most);
    if (s.line_cap == LineCap::Square)
      out.push_back({{p.x - h, p.y - h}, {p.x + h, p.y - h}, {p.x + h, p.y + h}, {p.x - h, p.y + h}});
    return;
  }
  auto go = [pace] { return !pace || pace->go(1); };
  // One polygon runs forward along the left side, round the cap at the end,
  // back along the right side and round the cap at the start; a closed
  // subpath's two sides are two loops, joined into one polygon by an edge
  // there and back, so that turning it turns both.
  Polygon left = scratch.polygon(), &right = scratch.right;
  right.clear();
  // Room for about what the two sides take (seven points a join besides its
  // arc's vertices), so that the outline seldom moves as it grows.
  left.reserve(8 * n + 8);
  const size_t count = closed ? n : n - 1;
  std::vector<Segment>& segments = scratch.segments;
  segments.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const Point v = sub(pts[k + 1 < n ? k + 1 : 0], pts[k]);
    const double l = k + 1 < n ? lengths[k] : len(v);
    segments[k] = {l > 0 ? mul(v, 1 / l) : v, l};
  }
  // The turn at point k as the cross product of the directions around it
  // (0 at an open subpath's ends; point n is point 0 again), worked out
  // once for the two joins beside it, and the join there.
  std::vector<double>& turns = scratch.turns;
  turns.resize(n + 1);
  for (size_t k = 0; k <= n; ++k) {
    if (!closed && (k == 0 || k + 1 >= n)) {
      turns[k] = 0;
      continue;
    }
    const Point d0 = segments[k > 0 ? k - 1 : count - 1].direction, d1 = segments[k < count ? k : 0].direction;
    turns[k] = std::fabs(d0.x * d1.y - d0.y * d1.x);
  }
  auto join = [&](size_t k) {
    const size_t b = k > 0 ? k - 1 : count - 1;
    const double before_room = segments[b].length - h * turns[b], after_room = segments[k].length - h * turns[k + 1];
    add_join(s, pts[k], segments[b], segments[k], before_room, after_room, disc, left, right);
  };
  if (closed) {
    for (size_t k = 0; k < n && go(); ++k) join(k);
    if (left.empty()) return;
    left.push_back(left.front());
    left.insert(left.end(), right.rbegin(), right.rend());
    left.push_back(right.back());
    out.push_back(std::move(left));
    return;
  }
  const Point first = mul(segments[0].direction, -1), last = segments[n - 2].direction;
  left.push_back(sub(pts[0], offset(first, h))), right.push_back(add(pts[0], offset(first, h)));
  for (size_t k = 1; k + 1 < n && go(); ++k) join(k);
  left.push_back(add(pts[n - 1], offset(last, h))), right.push_back(sub(pts[n - 1], offset(last, h)));
  const bool capped = s.line_cap != LineCap::Butt;  // a butt cap adds no corner
  if (capped) add_cap(s, pts[n - 1], last, disc, left);
  left.insert(left.end(), right.rbegin(), right.rend());
  if (capped) add_cap(s, pts[0], first, disc, left);
  out.push_back(std::move(left));
}

// Device coordinates become floats in the scan converter; a piece is only left
// out, or a polygon only taken as covering, with a margin well past their error.
double float_margin(double magnitude) { return 1 + 1e-5 * magnitude; }

// The device-space bounds of user-space points.
CullBox device_bounds(const Matrix& forward, const std::vector<Point>& points) {
  CullBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (Point p : points) {
    const Point q = forward.map(p.x, p.y);
    b.x0 = std::min(b.x0, q.x), b.y0 = std::min(b.y0, q.y), b.x1 = std::max(b.x1, q.x), b.y1 = std::max(b.y1, q.y);
  }
  return b;
}

// The bounds grown by `reach` device pixels and by the float margin on
// each side; nothing when they are not finite or too far out for a margin.
std::optional<CullBox> grown(CullBox b, double reach) {
  b.x0 -= reach, b.y0 -= reach, b.x1 += reach, b.y1 += reach;
  if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1))
    return std::nullopt;
  const double mx = float_margin(std::max(std::fabs(b.x0), std::fabs(b.x1)));
  const double my = float_margin(std::max(std::fabs(b.y0), std::fabs(b.y1)));
  if (!(mx < 1e25) || !(my < 1e25)) return std::nullopt;
  return CullBox{b.x0 - mx, b.y0 - my, b.x1 + mx, b.y1 + my};
}

// Whether everything within `reach` device pixels of the bounds lies outside the box.
bool misses(const CullBox& box, CullBox b, double reach) {
  const std::optional<CullBox> g = grown(b, reach);
  return g && (g->x1 < box.x0 || g->x0 > box.x1 || g->y1 < box.y0 || g->y0 > box.y1);
}

// Whether everything within `reach` device pixels of the bounds lies well
// inside the box: then every piece and polygon of a stroke of those bounds
// reaches the box (none is left out) and none holds all of it.
bool holds(const CullBox& box, CullBox b, double reach) {
  const std::optional<CullBox> g = grown(b, reach);
  return g && g->x0 > box.x0 && g->x1 < box.x1 && g->y0 > box.y0 && g->y1 < box.y1;
}

// Whether the polygon, in device space, holds the whole box, every corner
// well inside each of its edges (so it winds around every point of the box,
// convex or not).
bool covers(const CullBox& box, const Polygon& q) {
  const size_t n = q.size();
  if (n < 3) return false;
  double area = 0, magnitude = 0;
  for (size_t i = 0; i < n; ++i) magnitude = std::max({magnitude, std::fabs(q[i].x), std::fabs(q[i].y)});
  for (size_t i = 0; i < n; ++i) area += q[i].x * q[(i + 1) % n].y - q[(i + 1) % n].x * q[i].y;
  if (!std::isfinite(area) || area == 0 || !(magnitude < 1e25)) return false;
  const double sign = area > 0 ? 1 : -1, m = float_margin(magnitude);
  const Point corners[] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
  for (size_t i = 0; i < n; ++i) {
    const Point a = q[i], b = q[(i + 1) % n];
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    if (!(l > 0)) continue;
    for (Point c : corners)  // the distance of the corner inside this edge
      if (!(sign * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / l > m)) return false;
  }
  return true;
}

// How far the polygons of a stroke reach from the points of its path, in
// device pixels: half the width, times the miter limit for miter joins or √2
// for square caps, under the largest stretch of the transform.
double stroke_reach(const DrawState& s, const Matrix& forward) {
  const double stretch = std::sqrt(forward.a * forward.a + forward.b * forward.b + forward.c * forward.c +
                                   forward.d * forward.d);
  const double factor = std::max(std::numbers::sqrt2, s.line_join == LineJoin::Miter ? s.miter_limit : 1.0);
  return s.line_width / 2 * factor * stretch * (1 + 1e-9);
}

std::optional<Matrix> stroke_inverse(const Matrix& m) {
  const double det = m.a * m.d - m.c * m.b;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  return Matrix{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                (m.b * m.e - m.a * m.f) / det};
}

std::vector<Polyline> as_polylines(std::vector<Polygon> polygons) {
  std::vector<Polyline> lines(polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) {
    lines[i].points = std::move(polygons[i]);
    lines[i].closed = lines[i].has_segments = true;
  }
  return lines;
}

}  // namespace

void disc_polygon(double cx, double cy, double radius, double scale, std::vector<Polygon>& out, size_t most) {
  const size_t n = disc_vertex_count(radius, scale, most);
  const Point* unit = disc_directions(n);
  Polygon disc(n);
  for (size_t j = 0; j < n; ++j) disc[j] = {cx + radius * unit[j].x, cy + radius * unit[j].y};
  out.push_back(std::move(disc));
}

namespace {

struct Outline {
  std::vector<Polygon> polygons;
  double work = 0;  // rows times edges the scan converter meets inside the box
};

// What one pass over a new polygon finds: twice its signed area in user
// space, and its device-space bounds.
struct Laid {
  double area;
  CullBox bounds;
};

// One pass over a new polygon in user space: its area and device bounds,
// and with `device` its points mapped by `forward` in place.
Laid lay(const Matrix& forward, Polygon& poly, bool device) {
  Laid l{0, {INFINITY, INFINITY, -INFINITY, -INFINITY}};
  CullBox& b = l.bounds;
  const size_t n = poly.size();
  if (n == 0) return l;
  const Point front = poly[0];
#if defined(__SSE2__)
  // forward.map and std::min / std::max on x and y together: the same
  // operations in the same order, so the same doubles.
  const __m128d ab = _mm_set_pd(forward.b, forward.a), cd = _mm_set_pd(forward.d, forward.c);
  const __m128d ef = _mm_set_pd(forward.f, forward.e);
  __m128d low = _mm_set1_pd(INFINITY), high = _mm_set1_pd(-INFINITY);
  auto at = [&](size_t i, Point q) {
    const Point p = poly[i];
    l.area += p.x * q.y - q.x * p.y;
    const __m128d d = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ab, _mm_set1_pd(p.x)), _mm_mul_pd(cd, _mm_set1_pd(p.y))), ef);
    low = _mm_min_pd(d, low), high = _mm_max_pd(d, high);
    if (device) _mm_storeu_pd(&poly[i].x, d);
  };
  for (size_t i = 0; i + 1 < n; ++i) at(i, poly[i + 1]);
  at(n - 1, front);
  b.x0 = _mm_cvtsd_f64(low), b.y0 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
  b.x1 = _mm_cvtsd_f64(high), b.y1 = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
#else
  for (size_t i = 0; i < n; ++i) {
    const Point p = poly[i], q = i + 1 < n ? poly[i + 1] : front;
    l.area += p.x * q.y - q.x * p.y;
    const Point d = forward.map(p.x, p.y);
    b.x0 = std::min(b.x0, d.x), b.y0 = std::min(b.y0, d.y), b.x1 = std::max(b.x1, d.x), b.y1 = std::max(b.y1, d.y);
    if (device) poly[i] = d;
  }
#endif
  return l;
}

// The device-space points of a user-space polygon.
Polygon mapped(const Matrix& forward, const Polygon& poly) {
  Polygon q(poly.size());
  for (size_t i = 0; i < poly.size(); ++i) q[i] = forward.map(poly[i].x, poly[i].y);
  return q;
}

// The polygons of the user-space subpaths, dashed from `phase` when a dash
// pattern is given, each turned so that its signed area is not negative, and
// with `device` mapped to device space. With a box, pieces and polygons that
// cannot reach it are left out, and the first polygon covering it replaces
// all the others; `within` says the whole stroke lies well inside the box,
// where no piece or polygon is left out and none covers it, so neither is
// looked for. Past `budget` of scan work it stops early, as it does once
// the pace stops. Room is made for `expected` polygons at the start.
Outline outline_of(const DrawState& state, const std::vector<Polyline>& lines, const std::vector<double>* dash,
                   double phase, double scale, const Matrix& forward, const CullBox* box, bool within,
                   double budget, bool device, size_t expected, Scratch& scratch, Pace* pace) {
  // The pieces of the subpaths, dashed with the segment lengths the
  // scratch holds; with kCount only their numbers of points.
  auto walk = [&]<bool kCount>(auto emit) {
    const double* lengths = scratch.dash_lengths.data();
    for (const Polyline& line : lines) {
      if (pace && !pace->go(1)) return;
      if (dash) {
        dash_subpath<kCount>(line, lengths, *dash, phase, scratch.piece, emit, pace);
        lengths += segment_count(line);
      } else if constexpr (kCount) {
        emit(line.points.size());
      } else {
        emit(line);
      }
    }
  };
  // With round joins or caps every piece counts towards the share of disc
  // vertices, drawn or not, so that leaving pieces out never changes the
  // discs of the others: the pieces are counted before they are stroked.
  const bool round = state.line_join == LineJoin::Round || state.line_cap == LineCap::Round;
  size_t discs = 0;
  if (round) {
    walk.template operator()<true>([&](size_t points) {
      if (state.line_join == LineJoin::Round) discs += points;
      if (state.line_cap == LineCap::Round) discs += 2;
    });
  }
  const double reach = stroke_reach(state, forward);
  const DiscDetail disc =
      with_arcs({scale, kMaxDiscVertices / std::max<size_t>(discs, 1)}, state.line_width / 2, round);
  Outline o;
  o.polygons.reserve(expected);
  bool done = false;
  walk.template operator()<false>([&](const Polyline& piece) {
    if (done || (pace && !pace->go(piece.points.size()))) return;
    if (box && !within && misses(*box, device_bounds(forward, piece.points), reach)) return;
    const size_t first = o.polygons.size();
    stroke_subpath(state, piece, disc, o.polygons, scratch, pace);
    if (pace && pace->stopped()) return;
    // Every polygon of a stroke, once turned, winds the same way around each
    // point it covers, so one that covers the box makes the stroke cover all
    // of it.
    size_t kept = first;
    for (size_t i = first; i < o.polygons.size(); ++i) {
      Polygon& poly = o.polygons[i];
      const Laid laid = lay(forward, poly, device);
      auto turn = [&] {
        if (laid.area < 0) std::reverse(poly.begin(), poly.end());
      };
      if (!box) {
        turn();
        continue;
      }
      const CullBox& b = laid.bounds;
      const bool around = !within && b.x0 < box->x0 && b.y0 < box->y0 && b.x1 > box->x1 && b.y1 > box->y1;
      if (around && (device ? covers(*box, poly) : covers(*box, mapped(forward, poly)))) {
        turn();
        o.polygons = {std::move(poly)};
        o.work = double(o.polygons[0].size()) * (box->y1 - box->y0 + 1);
        done = true;
        return;
      }
      if (!within && misses(*box, b, 0)) continue;
      turn();
      const double rows = std::min(b.y1, box->y1) - std::max(b.y0, box->y0) + 1;
      if (b.x1 >= box->x0 && b.x0 <= box->x1 && rows > 0) o.work += double(o.polygons[i].size()) * rows;
      if (kept != i) o.polygons[kept] = std::move(o.polygons[i]);
      ++kept;
    }
    if (!box) return;
    for (size_t i = kept; i < o.polygons.size(); ++i) scratch.keep(std::move(o.polygons[i]));
    o.polygons.resize(kept);
    done = o.work > budget;
  });
  return o;
}

// stroke_outline's polygons, with `device` mapped to device space.
std::vector<Polygon> outline_polygons(const DrawState& state, const Path& path, const Matrix& inverse,
                                      const Matrix& forward, const CullBox* box, bool device, Pace* pace) {
  // The path is flattened into the thread's scratch, which the stroke gives
  // back however it ends.
  Scratch& scratch = Scratch::take();
  struct Release {
    Scratch& scratch;
    ~Release() { scratch.release(); }
  } release{scratch};
  std::vector<Polyline>& lines = scratch.flat;
  flatten_into(path.commands, kStrokeTolerance, lines, pace);
  auto stopped = [pace] { return pace && pace->stopped(); };
  if (stopped()) return {};
  // Polygons are only left out when every one of them stays well within the
  // range of floats: one beyond it loses edges in the scan converter, and the
  // ones it would still meet then decide what is covered.
  const double reach = stroke_reach(state, forward);
  if (box && !(reach < 1e30)) box = nullptr;
  CullBox bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (Polyline& line : lines) {
    if (pace) pace->go(line.points.size());
    for (Point& p : line.points) {
      if (box && !(std::fabs(p.x) < 1e30 && std::fabs(p.y) < 1e30)) box = nullptr;
      bounds.x0 = std::min(bounds.x0, p.x), bounds.y0 = std::min(bounds.y0, p.y);
      bounds.x1 = std::max(bounds.x1, p.x), bounds.y1 = std::max(bounds.y1, p.y);
      p = inverse.map(p.x, p.y);
    }
  }
  if (stopped()) return {};
  const bool within = box && holds(*box, bounds, reach);
  // Segments of no length are dropped before stroking, so a subpath with
  // nothing else (a line or arc back to where it starts, a rectangle of no
  // size) draws nothing rather than a dot; dashes of no length keep theirs.
  std::erase_if(lines, [](const Polyline& line) {
    return std::all_of(line.points.begin(), line.points.end(),
                       [&](Point p) { return !(len(sub(p, line.points.front())) > kSamePoint); });
  });
  double scale = std::max(std::hypot(forward.a, forward.b), std::hypot(forward.c, forward.d));
  if (std::isnan(scale)) scale = std::hypot(forward.a, forward.b);
  double total = 0;
  for (double v : state.dash) total += v;
  // The length is only needed to count the dashes; the lengths of the
  // segments it sums are kept for the dashes.
  std::vector<double>& lengths = scratch.dash_lengths;
  lengths.clear();
  double length = 0;
  for (const Polyline& line : lines) {
    if (state.dash.empty() || (pace && !pace->go(line.points.size()))) break;
    for (size_t i = 0; i + 1 < line.points.size(); ++i) {
      lengths.push_back(len(sub(line.points[i + 1], line.points[i])));
      length += lengths.back();
    }
    if (line.closed && line.points.size() > 1) {
      lengths.push_back(len(sub(line.points.front(), line.points.back())));
      length += lengths.back();
    }
  }
  const double dashes = length / total * double(state.dash.size()) / 2 + double(lines.size());
  const bool dashed = !state.dash.empty() && total > 0 && std::isfinite(total) && dashes <= kMaxDashes;
  double phase = dashed ? std::fmod(state.line_dash_offset, total) : 0;
  if (phase < 0) phase += total;
  // About a polygon a dash (those past the canvas are left out).
  const size_t expected = dashed ? size_t(std::min(dashes, 1024.0)) : lines.size();
  Outline o = outline_of(state, lines, dashed ? &state.dash : nullptr, phase, scale, forward, box, within,
                         dashed ? kMaxScanWork : INFINITY, device, expected, scratch, pace);
  // Dashes that would keep the scan converter busy for seconds (very many of
  // them crossing the canvas) are drawn solid, as too many dashes are.
  if (dashed && o.work > kMaxScanWork && !stopped())
    o = outline_of(state, lines, nullptr, 0, scale, forward, box, within, INFINITY, device, lines.size(), scratch,
                   pace);
  if (stopped()) return {};
  // A step of the pace for each polygon, which was turned.
  for (size_t i = 0; i < o.polygons.size(); ++i)
    if (pace && !pace->go(1)) return {};
  return std::move(o.polygons);
}

}  // namespace

std::vector<Polygon> stroke_outline(const DrawState& state, const Path& path, const Matrix& inverse,
                                    const Matrix& forward, const CullBox* box, Pace* pace) {
  return outline_polygons(state, path, inverse, forward, box, false, pace);
}

bool Canvas::set_line_dash(const std::vector<double>& segments) {
  for (double v : segments)
    if (!std::isfinite(v) || v < 0) return false;
  state_.dash = segments;
  if (segments.size() % 2) state_.dash.insert(state_.dash.end(), segments.begin(), segments.end());
  return true;
}

std::optional<std::vector<Polyline>> device_stroke(const DrawState& state, const Path& path, const Matrix& forward,
                                                   const CullBox* box, Pace* pace) {
  std::optional<Matrix> inverse = stroke_inverse(forward);
  if (!inverse) return std::nullopt;
  std::vector<Polygon> polygons = outline_polygons(state, path, *inverse, forward, box, true, pace);
  // A step of the pace for each polygon, which was mapped.
  for (size_t i = 0; i < polygons.size(); ++i)
    if (pace && !pace->go(1)) break;
  if (pace && pace->stopped()) return std::nullopt;
  return as_polylines(std::move(polygons));
}

void Canvas::stroke_path(const Path& path) {
  // Crisp lines and rectangles: their outline is the rectangles they cover,
  // found a pixel row at a time. A shadow keeps the stroker's outline, which
  // its blur and offset take off the grid.
  if (!has_shadow())
    if (std::optional<std::vector<Polyline>> rects = aligned_stroke(state_, path))
      return fill_polylines(*rects, FillRule::NonZero, state_.stroke);
  const CullBox box = drawn_box();
  Pace pace(keep_going_);
  std::optional<std::vector<Polyline>> lines = device_stroke(state_, path, state_.matrix, &box, &pace);
  if (pace.stopped()) return (void)++cut_drawings_;
  if (!lines) return;
  fill_polylines(*lines, FillRule::NonZero, state_.stroke);
  Scratch& scratch = Scratch::take();
  for (Polyline& line : *lines) scratch.keep(std::move(line.points));
}

void Canvas::stroke() { stroke_path(path_); }

void Canvas::stroke_path2d(const Path& user_path) { stroke_path(Path::transformed(user_path, state_.matrix)); }

void Canvas::stroke_rect(double x, double y, double w, double h) {
  for (double v : {x, y, w, h})
    if (!std::isfinite(v)) return;
  const Matrix& m = state_.matrix;
  Path path;
  if (w != 0 && h != 0) {
    path.rect(x, y, w, h, m);
  } else {
    path.move_to(x, y, m);
    path.line_to(x + w, y + h, m);
  }
  stroke_path(path);
}

bool Canvas::is_point_in_stroke(const Path& path, double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  std::optional<Matrix> inverse = stroke_inverse(state_.matrix);
  if (!inverse) return false;
  const Point q = inverse->map(x, y);
  Pace pace(keep_going_);
  std::vector<Polygon> outline = stroke_outline(state_, path, *inverse, state_.matrix, nullptr, &pace);
  const bool inside = polylines_contain(as_polylines(std::move(outline)), q.x, q.y, FillRule::NonZero, &pace);
  if (pace.stopped()) ++cut_drawings_;
  return inside;
}

bool Canvas::is_point_in_stroke(double x, double y) const { return is_point_in_stroke(path_, x, y); }

}  // namespace canvas
