/*
 * Turns drawing calls into a flat list of move, line, curve and close commands, with points mapped
 * through the matrix passed in. Arcs, ellipses, tangent arcs and rounded corners end in add_arc,
 * which emits cubic pieces. The operations share the command list, the current point, the
 * subpath's start and the closed flag: the first segment after a close opens a new subpath at the
 * old start. Apart from add_arc, the operations that take coordinates leave the path as it was
 * when one is not finite. A separate scanner at the end reads single numbers from SVG path data.
 */
#include "canvas/path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace canvas {

namespace {

bool finite(std::initializer_list<double> v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

constexpr double kTau = 2 * std::numbers::pi;
constexpr size_t kFirstCommands = 8;

// The cosine and sine of an angle.
struct Angle {
  double cos, sin;
};

// The cosines and sines of the last few angles arcs met, by the bits of the
// angle: a page's arcs mostly begin and end at the same few angles (0, the
// quarter turns of a full circle, where one slice of a pie ends and the
// next begins), whose values are then looked up rather than worked out
// again. The values are those std::cos and std::sin give.
class AngleMemo {
 public:
  Angle of(double t) {
    uint64_t bits;
    // Keys compare as bits, so 0 and -0 have separate slots (their sines differ in sign) and a NaN
    // finds its own entry.
    std::memcpy(&bits, &t, sizeof bits);
    for (size_t i = 0; i < filled_; ++i)
      if (bits_[i] == bits) return values_[i];
    const Angle a{std::cos(t), std::sin(t)};
    bits_[next_] = bits, values_[next_] = a;
    // Slots are reused in turn, the oldest entry first.
    next_ = (next_ + 1) % kSlots;
    // Once the eighth entry wraps next_ to 0, filled_ is 8 and the maximum keeps it there; before
    // that it equals next_.
    filled_ = std::max(filled_, next_ == 0 ? kSlots : next_);
    return a;
  }
  // 4/3 tan(θ/4), the handle length of a cubic piece of θ of a unit circle.
  double handle(double theta) {
    // Only the last θ is kept, which is enough for the pieces of one arc and for the four quarter
    // turns of a rounded rectangle.
    if (!handle_known_ || !(std::memcmp(&theta, &handle_theta_, sizeof theta) == 0)) {
      handle_theta_ = theta, handle_ = 4.0 / 3.0 * std::tan(theta / 4), handle_known_ = true;
    }
    return handle_;
  }
  static AngleMemo& of_thread() {
    // One memo per thread, so lookups need no lock.
    thread_local AngleMemo memo;
    return memo;
  }

 private:
  static constexpr size_t kSlots = 8;
  uint64_t bits_[kSlots] = {};
  Angle values_[kSlots] = {};
  size_t next_ = 0, filled_ = 0;
  double handle_theta_ = 0, handle_ = 0;
  bool handle_known_ = false;
};

}  // namespace

std::optional<Matrix> Matrix::inverse() const {
  double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  // For a scale of 2 with e = 10, det is 4 and the new e is (0 - 2 * 10) / 4 = -5, so 10 maps back
  // to 0.5 * 10 - 5 = 0.
  return Matrix{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

bool PathCmd::operator==(const PathCmd& o) const {
  if (tag != o.tag) return false;
  // Slots a command does not use take part too, so they must stay zero for equal commands to
  // compare equal.
  for (int i = 0; i < 3; ++i)
    if (p[i].x != o.p[i].x || p[i].y != o.p[i].y) return false;
  return true;
}

void Path::put_move(Point p) {
  // Moves in a row collapse into the last one, so a move directly after rect replaces the one rect
  // leaves behind.
  if (!commands.empty() && commands.back().tag == PathCmd::MoveTo) {
    commands.back().p[0] = p;
    return;
  }
  // Most paths are a handful of commands, begun anew for each drawing:
  // room for them at once spares the vector growing one at a time.
  if (commands.capacity() == 0) commands.reserve(kFirstCommands);
  commands.push_back({PathCmd::MoveTo, {p}});
}

void Path::move_to(double x, double y, const Matrix& m) {
  if (!finite({x, y})) return;
  Point p = m.map(x, y);
  put_move(p);
  subpath_start = p;
  current = p;
  closed = false;
}

void Path::ensure_subpath(Point p) {
  // The closed subpath is finished, so a new one gets its own move at the same start.
  if (current && closed) {
    put_move(subpath_start);
    current = subpath_start;
  } else if (!current) {
    // With no current point the subpath begins at the given point: for a curve that is its first
    // control point.
    put_move(p);
    subpath_start = p;
    current = p;
  }
  closed = false;
}

void Path::line_to(double x, double y, const Matrix& m) {
  if (!finite({x, y})) return;
  // On an empty path a line only sets the starting point and adds no LineTo.
  if (!current) return move_to(x, y, m);
  Point p = m.map(x, y);
  ensure_subpath(p);
  commands.push_back({PathCmd::LineTo, {p}});
  current = p;
}

void Path::quad_to(double cpx, double cpy, double x, double y, const Matrix& m) {
  if (!finite({cpx, cpy, x, y})) return;
  Point c = m.map(cpx, cpy), p = m.map(x, y);
  ensure_subpath(c);
  commands.push_back({PathCmd::QuadTo, {c, p}});
  current = p;
}

void Path::cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y,
                    const Matrix& m) {
  if (!finite({c1x, c1y, c2x, c2y, x, y})) return;
  Point c1 = m.map(c1x, c1y), c2 = m.map(c2x, c2y), p = m.map(x, y);
  ensure_subpath(c1);
  commands.push_back({PathCmd::CubicTo, {c1, c2, p}});
  current = p;
}

// Angles a whole number of turns apart in the other direction, as in the
// common arc(x, y, r, 0, 2 * Math.PI, true), make a whole turn, not none.
double arc_sweep(double start, double end, bool anticlockwise) {
  if (!anticlockwise) {
    if (end - start >= kTau) return kTau;
    double s = std::fmod(end - start, kTau);
    // Reached when end lies whole turns below start: from 2π to 0 the remainder is 0, yet the
    // sweep is a full turn.
    if (s == 0 && start != end) return kTau;
    // From 0 to -π/2 the remainder is -π/2, which becomes 3π/2 clockwise.
    return s < 0 ? s + kTau : s;
  }
  if (start - end >= kTau) return -kTau;
  double s = std::fmod(start - end, kTau);
  if (s == 0 && start != end) return -kTau;
  if (s < 0) s += kTau;
  return -s;
}

void Path::add_arc(double cx, double cy, double rx, double ry, double phi, double s, double sweep,
                   const Matrix& m) {
  AngleMemo& memo = AngleMemo::of_thread();
  const Angle rotation = memo.of(phi);
  const double cp = rotation.cos, sp = rotation.sin;
  // The point and direction at an angle, from its cosine and sine (each
  // worked out once for an angle that ends one piece and starts the next).
  auto angle = [&](double t) { return memo.of(t); };
  auto at = [&](Angle t) {
    return Point{cx + cp * rx * t.cos - sp * ry * t.sin, cy + sp * rx * t.cos + cp * ry * t.sin};
  };
  auto dir = [&](Angle t) {
    return Point{cp * (-rx * t.sin) - sp * ry * t.cos, sp * (-rx * t.sin) + cp * ry * t.cos};
  };
  Angle from = angle(s);
  Point u = at(from);
  Point w = m.map(u.x, u.y);
  if (current) {
    // Must come before the joining line, which after a close needs the new subpath's move ahead of
    // it.
    ensure_subpath(w);
    // NaN compares unequal, so such a point is always joined.
    if (!(current->x == w.x) || !(current->y == w.y)) {
      commands.push_back({PathCmd::LineTo, {w}});
      current = w;
    }
  } else {
    put_move(w);
    subpath_start = w;
    current = w;
    closed = false;
  }
  // A zero sweep still leaves the joining line or the starting move above.
  if (sweep == 0) return;
  // Pieces span at most a quarter turn: a sweep of 3.5 is 2.23 quarters, so 3 pieces. The 1e-9
  // stops rounding in a full turn from adding a fifth, and the minimum of 1 keeps a tiny sweep
  // from dividing by zero.
  int n = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  // k takes the sign of theta, so the handles point backwards along dir for an anticlockwise arc.
  // A quarter turn gives about 0.552.
  double theta = sweep / n, k = memo.handle(theta);
  double a = s;
  for (int i = 0; i < n; ++i) {
    double b = a + theta;
    const Angle to = angle(b);
    Point pa = at(from), da = dir(from), pb = at(to), db = dir(to);
    // Mapping the control points alone is exact, as an affine map of a cubic is the cubic of its
    // mapped points.
    commands.push_back({PathCmd::CubicTo,
                        {m.map(pa.x + k * da.x, pa.y + k * da.y),
                         m.map(pb.x - k * db.x, pb.y - k * db.y), m.map(pb.x, pb.y)}});
    current = commands.back().p[2];
    a = b, from = to;
  }
}

Error Path::arc(double x, double y, double r, double start, double end, bool anticlockwise,
                const Matrix& m) {
  return ellipse(x, y, r, r, 0, start, end, anticlockwise, m);
}

Error Path::ellipse(double x, double y, double rx, double ry, double rotation, double start,
                    double end, bool anticlockwise, const Matrix& m) {
  // Tested before the sign, so a radius of -infinity is ignored rather than reported.
  if (!finite({x, y, rx, ry, rotation, start, end})) return Error::Ok;
  if (rx < 0 || ry < 0) return Error::IndexSizeError;
  // The sweep needs the angles as given; reducing start first would change their difference.
  add_arc(x, y, rx, ry, rotation, std::fmod(start, kTau), arc_sweep(start, end, anticlockwise), m);
  return Error::Ok;
}

Error Path::arc_to(double x1, double y1, double x2, double y2, double r, const Matrix& m) {
  if (!finite({x1, y1, x2, y2, r})) return Error::Ok;
  if (r < 0) return Error::IndexSizeError;
  if (!current) {
    move_to(x1, y1, m);
    return Error::Ok;
  }
  std::optional<Matrix> inv = m.inverse();
  if (!inv) return Error::Ok;
  // The current point is in device space, but the circle must touch the lines in user space, so it
  // is taken back through the inverse.
  Point p0 = inv->map(current->x, current->y), p1{x1, y1}, p2{x2, y2};
  if ((p0.x == p1.x && p0.y == p1.y) || (p1.x == p2.x && p1.y == p2.y) || r == 0) {
    line_to(x1, y1, m);
    return Error::Ok;
  }
  Point v1{p0.x - p1.x, p0.y - p1.y}, v2{p2.x - p1.x, p2.y - p1.y};
  double l1 = std::hypot(v1.x, v1.y), l2 = std::hypot(v2.x, v2.y);
  // The cross product is l1 * l2 * sin of the angle between the edges, so this tests the sine
  // against 1e-12 whatever the lengths.
  if (std::fabs(v1.x * v2.y - v1.y * v2.x) < l2 * (l1 * 1e-12)) {
    line_to(x1, y1, m);
    return Error::Ok;
  }
  Point n1 = l1 > 0 ? Point{v1.x / l1, v1.y / l1} : v1;
  Point n2 = l2 > 0 ? Point{v2.x / l2, v2.y / l2} : v2;
  double cos_t = std::clamp(n1.x * n2.x + n1.y * n2.y, -1.0, 1.0);
  double theta = std::acos(cos_t);
  // t runs from the corner to each tangent point, cd from the corner to the centre. At a right
  // angle with r = 10 they are 10 and about 14.14.
  double t = r / std::tan(theta / 2), cd = r / std::sin(theta / 2);
  Point bis{n1.x + n2.x, n1.y + n2.y};
  double bl = std::hypot(bis.x, bis.y);
  if (bl > 0) bis = {bis.x / bl, bis.y / bl};
  Point t1{p1.x + t * n1.x, p1.y + t * n1.y}, t2{p1.x + t * n2.x, p1.y + t * n2.y};
  Point c{p1.x + cd * bis.x, p1.y + cd * bis.y};
  double a1 = std::atan2(t1.y - c.y, t1.x - c.x), a2 = std::atan2(t2.y - c.y, t2.x - c.x);
  double sweep = a2 - a1;
  // Wrapping picks the short way round: from 170° to -170° the difference of -340° becomes 20°.
  if (sweep > std::numbers::pi) sweep -= kTau;
  if (sweep < -std::numbers::pi) sweep += kTau;
  line_to(t1.x, t1.y, m);
  add_arc(c.x, c.y, r, r, 0, a1, sweep, m);
  return Error::Ok;
}

void Path::rect(double x, double y, double w, double h, const Matrix& m) {
  if (!finite({x, y, w, h})) return;
  move_to(x, y, m);
  line_to(x + w, y, m);
  line_to(x + w, y + h, m);
  line_to(x, y + h, m);
  close();
  // Leaves an open subpath at the corner, so a following line starts there.
  move_to(x, y, m);
}

Error Path::round_rect(double x, double y, double w, double h, const std::vector<Radius>& radii,
                       const Matrix& m) {
  if (radii.empty() || radii.size() > 4) return Error::RangeError;
  if (!finite({x, y, w, h})) return Error::Ok;
  // All radii are checked for finiteness before any sign, so a NaN beside a negative radius means
  // no error.
  for (const Radius& r : radii)
    if (!finite({r.rx, r.ry})) return Error::Ok;
  for (const Radius& r : radii)
    if (r.rx < 0 || r.ry < 0) return Error::RangeError;
  const double x_in = x, y_in = y;
  Radius ul, ur, lr, ll;
  switch (radii.size()) {
    case 1: ul = ur = lr = ll = radii[0]; break;
    case 2: ul = lr = radii[0], ur = ll = radii[1]; break;
    case 3: ul = radii[0], ur = ll = radii[1], lr = radii[2]; break;
    default: ul = radii[0], ur = radii[1], lr = radii[2], ll = radii[3]; break;
  }
  // With x = 100 and w = -40 the box becomes x = 60, w = 40, and the radii swap sides to stay with
  // their corners. The outline then runs the same way for either sign, unlike rect's.
  if (w < 0) {
    x += w, w = -w;
    std::swap(ul, ur), std::swap(ll, lr);
  }
  if (h < 0) {
    y += h, h = -h;
    std::swap(ul, ll), std::swap(ur, lr);
  }
  // One factor shrinks all the radii, which keeps their proportions: two of 80 on a side of 100
  // give 100 / 160 = 0.625, so 50 each.
  double scale = 1;
  auto fit = [&](double sum, double len) {
    if (sum > len) scale = std::min(scale, len / sum);
  };
  fit(ul.rx + ur.rx, w), fit(ll.rx + lr.rx, w), fit(ul.ry + ll.ry, h), fit(ur.ry + lr.ry, h);
  for (Radius* r : {&ul, &ur, &lr, &ll}) r->rx *= scale, r->ry *= scale;
  const double pi = std::numbers::pi;
  if (std::isfinite(x + ul.rx)) move_to(x + ul.rx, y, m);
  line_to(x + w - ur.rx, y, m);
  // Each corner is a quarter turn starting where the line before it ends; -π/2 is the top, as y
  // grows downwards.
  add_arc(x + w - ur.rx, y + ur.ry, ur.rx, ur.ry, 0, -pi / 2, pi / 2, m);
  line_to(x + w, y + h - lr.ry, m);
  add_arc(x + w - lr.rx, y + h - lr.ry, lr.rx, lr.ry, 0, 0, pi / 2, m);
  line_to(x + ll.rx, y + h, m);
  add_arc(x + ll.rx, y + h - ll.ry, ll.rx, ll.ry, 0, pi / 2, pi / 2, m);
  line_to(x, y + ul.ry, m);
  add_arc(x + ul.rx, y + ul.ry, ul.rx, ul.ry, 0, pi, pi / 2, m);
  close();
  move_to(x_in, y_in, m);
  return Error::Ok;
}

void Path::close() {
  // Closing twice adds a single Close.
  if (!current || closed) return;
  commands.push_back({PathCmd::Close, {}});
  current = subpath_start;
  closed = true;
}

void Path::clear() {
  constexpr size_t kKeptCommands = 1024;
  if (commands.capacity() > kKeptCommands) commands = {};
  commands.clear();
  current.reset();
  subpath_start = {0, 0};
  closed = false;
}

Path Path::transformed(const Path& path, const Matrix& m) {
  Path out;
  out.assign_transformed(path, m);
  return out;
}

void Path::assign_transformed(const Path& path, const Matrix& m) {
  // `path` must be another object, since assign may not read from the vector it is filling.
  commands.assign(path.commands.begin(), path.commands.end());
  current = path.current, subpath_start = path.subpath_start, closed = path.closed;
  auto map = [&](Point& p) { p = m.map(p.x, p.y); };
  for (PathCmd& c : commands) {
    // Unused slots are not mapped: a translation would make them nonzero and break equality with
    // the same path built directly.
    int n = c.tag == PathCmd::QuadTo ? 2 : c.tag == PathCmd::CubicTo ? 3 : c.tag == PathCmd::Close ? 0 : 1;
    for (int i = 0; i < n; ++i) map(c.p[i]);
  }
  // Later segments continue from these two points, so they must move with the commands.
  if (current) map(*current);
  map(subpath_start);
}

namespace svgpath {

std::optional<double> parse_number(std::string_view s, size_t& pos) {
  auto space = [&](size_t i) {
    return i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\f' || s[i] == '\r');
  };
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  size_t i = pos;
  while (space(i)) ++i;
  if (i < s.size() && s[i] == ',') {
    ++i;
    while (space(i)) ++i;
  }
  size_t begin = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool mantissa = false;
  while (digit(i)) ++i, mantissa = true;
  // Accepts "5." and ".5" but not a lone dot; "1.5.5" reads as 1.5, then .5 on the next call.
  if (i < s.size() && s[i] == '.' && (mantissa || digit(i + 1))) {
    ++i;
    while (digit(i)) ++i, mantissa = true;
  }
  if (!mantissa) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    // The exponent counts only if it has digits, so "2em" gives 2 and leaves "em" unread.
    if (digit(j)) {
      while (digit(j)) ++j;
      i = j;
    }
  }
  // from_chars takes no leading '+'.
  std::string text(s.substr(begin, i - begin));
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A value out of double's range, such as 1e999, fails here, and as in every failure pos has not
  // moved.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  pos = i;
  return v;
}

}  // namespace svgpath

}  // namespace canvas
