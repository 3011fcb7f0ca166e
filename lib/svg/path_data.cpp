/*
 * Reads path text in one forward pass and appends segments to a Path. run() finds the next command
 * letter, or reuses the last one when a number comes first, and command() takes its arguments and
 * emits through line, cubic, quad or arc. These share the current point, which moves with every
 * segment drawn, so points are computed before it is updated. A failing command needs no undoing,
 * because command() reads all its arguments before it emits.
 */
#include "svg/path_data.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace svg {

namespace {

enum class PrevKind { Other, Cubic, Quadratic };

struct Parser {
  std::string_view text;
  size_t pos = 0;
  Path out;
  // Null when the caller asked for no arcs; not owned.
  std::vector<PathArc>* arcs = nullptr;
  // All in absolute coordinates. last_cubic and last_quad mean something only while prev_kind
  // names their kind of curve.
  Point cur, start, last_cubic, last_quad;
  PrevKind prev_kind = PrevKind::Other;
  char prev_cmd = 0;  // repeated when numbers follow without a letter
  // True at the start and after a close: the next drawing command needs a move before it.
  bool after_close = true;
  bool any_command = false;

  std::optional<float> number() { return scan_number(text, pos); }

  bool numbers(float* v, int n) {
    for (int i = 0; i < n; ++i) {
      auto x = number();
      if (!x) return false;
      v[i] = *x;
    }
    return true;
  }

  // An arc flag: one character "0" or "1" after white space and one comma.
  std::optional<bool> flag() {
    while (pos < text.size() && is_svg_space(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      while (pos < text.size() && is_svg_space(text[pos])) ++pos;
    }
    if (pos >= text.size() || (text[pos] != '0' && text[pos] != '1')) return std::nullopt;
    // Takes exactly one character, so flags need no separator: in "0110 5" the flags are 0 and 1,
    // and the next number is 10.
    return text[pos++] == '1';
  }

  void emit(PathSeg s) { out.segs.push_back(s); }
  void line(Point p) {
    emit(PathSeg::line_to(p.x, p.y));
    cur = p;
  }
  void cubic(Point c1, Point c2, Point e) {
    emit(PathSeg::cubic_to(c1.x, c1.y, c2.x, c2.y, e.x, e.y));
    cur = e;
  }
  void quad(Point q, Point e) {
    // Each cubic control point lies two thirds of the way from an end to `q`. From (0,0) by (3,3)
    // to (6,0) they are (2,2) and (4,2).
    const float k = 0.6666667f;
    cubic({cur.x + (q.x - cur.x) * k, cur.y + (q.y - cur.y) * k},
          {e.x + (q.x - e.x) * k, e.y + (q.y - e.y) * k}, e);
    last_quad = q;
  }

  void arc(double rx, double ry, double angle, bool large, bool sweep, Point e);
  bool command(char letter);
  void run();
};

// Endpoint-to-centre conversion, then one cubic per quarter turn at most.
void Parser::arc(double rx, double ry, double angle, bool large, bool sweep, Point e) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  double phi = angle * std::numbers::pi / 180.0;
  double cp = std::cos(phi), sp = std::sin(phi);
  double hx = (double(cur.x) - e.x) / 2, hy = (double(cur.y) - e.y) / 2;
  double x1 = cp * hx + sp * hy, y1 = -sp * hx + cp * hy;
  double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // The radii are too small to span the end points, so both grow until they just do. From (0,0) to
  // (10,0) with radii 1, lambda is 25 and the radii become 5.
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  double rx2 = rx * rx, ry2 = ry * ry;
  double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  // After that scaling the numerator is about zero and rounding can make it negative, hence the
  // fmax before the root.
  double f = den > 0 ? std::sqrt(std::fmax(0.0, (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / den)) : 0;
  // Two ellipses pass through both points; the flags choose which centre is used.
  if (large == sweep) f = -f;
  double cxp = f * rx * y1 / ry, cyp = -f * ry * x1 / rx;
  double cx = cp * cxp - sp * cyp + (double(cur.x) + e.x) / 2;
  double cy = sp * cxp + cp * cyp + (double(cur.y) + e.y) / 2;
  auto angle_between = [](double ux, double uy, double vx, double vy) {
    double n = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    double c = n > 0 ? (ux * vx + uy * vy) / n : 1;
    // Rounding can push the cosine just past 1, where acos would give NaN.
    double a = std::acos(std::fmin(1.0, std::fmax(-1.0, c)));
    return ux * vy - uy * vx < 0 ? -a : a;
  };
  double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
  double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  double theta1 = angle_between(1, 0, ux, uy);
  double delta = angle_between(ux, uy, vx, vy);
  // angle_between gives the shorter way round; a full turn is added or taken off when `sweep` asks
  // for the other direction.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // The small tolerance keeps a quarter turn that rounding made slightly larger from being split
  // in two. A half turn gives 2.
  int n = std::max(1, int(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-6)));
  double step = delta / n;
  // Must come before the loop, while the segment count is still the index of the arc's first
  // cubic.
  if (arcs) arcs->push_back({cx, cy, rx, ry, phi, theta1, delta, out.segs.size(), size_t(n)});
  // Handle length for a cubic that follows an elliptical arc, about 0.5523 for a quarter turn. It
  // is negative for a negative step, which turns the handles the other way.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t) {
    double x = rx * std::cos(t), y = ry * std::sin(t);
    return std::pair{cx + cp * x - sp * y, cy + sp * x + cp * y};
  };
  auto tangent = [&](double t) {
    double x = -rx * std::sin(t), y = ry * std::cos(t);
    return std::pair{cp * x - sp * y, sp * x + cp * y};
  };
  for (int i = 0; i < n; ++i) {
    double a = theta1 + i * step, b = a + step;
    auto [ax, ay] = point(a);
    auto [dax, day] = tangent(a);
    auto [bx, by] = point(b);
    auto [dbx, dby] = tangent(b);
    // The last cubic ends on the given point itself, so rounding does not carry over into later
    // relative commands.
    Point end = i + 1 == n ? e : Point{float(bx), float(by)};
    cubic({float(ax + k * dax), float(ay + k * day)}, {float(bx - k * dbx), float(by - k * dby)},
          end);
  }
}

// Reads the arguments of one command and emits its segments; false stops.
bool Parser::command(char letter) {
  char upper = letter >= 'a' ? char(letter - 32) : letter;
  bool rel = letter != upper;
  Point r = rel ? cur : Point{0, 0};
  float v[7];
  PrevKind kind = PrevKind::Other;
  switch (upper) {
    case 'M':
      if (!numbers(v, 2)) return false;
      cur = start = {r.x + v[0], r.y + v[1]};
      emit(PathSeg::move_to(cur.x, cur.y));
      after_close = false;
      // Further pairs after a move are lines, so "M0 0 5 5" draws a line to (5,5).
      prev_cmd = rel ? 'l' : 'L';
      prev_kind = kind;
      return true;
    case 'L':
      if (!numbers(v, 2)) return false;
      line({r.x + v[0], r.y + v[1]});
      break;
    case 'H':
      if (!numbers(v, 1)) return false;
      line({r.x + v[0], cur.y});
      break;
    case 'V':
      if (!numbers(v, 1)) return false;
      line({cur.x, r.y + v[0]});
      break;
    case 'C':
      if (!numbers(v, 6)) return false;
      last_cubic = {r.x + v[2], r.y + v[3]};
      cubic({r.x + v[0], r.y + v[1]}, last_cubic, {r.x + v[4], r.y + v[5]});
      kind = PrevKind::Cubic;
      break;
    case 'S': {
      if (!numbers(v, 4)) return false;
      // Mirrors the previous control point through the current point: (8,6) about (10,10) gives
      // (12,14). After anything but a cubic, the current point serves instead.
      Point c1 = prev_kind == PrevKind::Cubic
                     ? Point{2 * cur.x - last_cubic.x, 2 * cur.y - last_cubic.y}
                     : cur;
      last_cubic = {r.x + v[0], r.y + v[1]};
      cubic(c1, last_cubic, {r.x + v[2], r.y + v[3]});
      kind = PrevKind::Cubic;
      break;
    }
    case 'Q':
      if (!numbers(v, 4)) return false;
      quad({r.x + v[0], r.y + v[1]}, {r.x + v[2], r.y + v[3]});
      kind = PrevKind::Quadratic;
      break;
    case 'T': {
      if (!numbers(v, 2)) return false;
      Point q = prev_kind == PrevKind::Quadratic
                    ? Point{2 * cur.x - last_quad.x, 2 * cur.y - last_quad.y}
                    : cur;
      // quad() stores this derived point too, so a run of T commands keeps mirroring from one to
      // the next.
      quad(q, {r.x + v[0], r.y + v[1]});
      kind = PrevKind::Quadratic;
      break;
    }
    case 'A': {
      if (!numbers(v, 3)) return false;
      auto large = flag();
      if (!large) return false;
      auto sweep = flag();
      if (!sweep || !numbers(v + 3, 2)) return false;
      Point e{r.x + v[3], r.y + v[4]};
      // An arc to where it starts draws nothing, and a radius near zero gives a straight line.
      // Both keep arc() from dividing by zero.
      if (e == cur) break;
      if (std::fabs(v[0]) < 1e-9f || std::fabs(v[1]) < 1e-9f)
        line(e);
      else
        arc(v[0], v[1], v[2], *large, *sweep, e);
      break;
    }
    case 'Z':
      emit(PathSeg::close());
      cur = start;
      after_close = true;
      // No command to repeat, so a number straight after a close ends the reading.
      prev_cmd = 0;
      prev_kind = kind;
      return true;
    default:
      return false;
  }
  prev_cmd = letter;
  prev_kind = kind;
  return true;
}

void Parser::run() {
  while (true) {
    while (pos < text.size() && (is_svg_space(text[pos]) || text[pos] == ',')) ++pos;
    if (pos >= text.size()) return;
    size_t before = pos;
    char c = text[pos];
    char letter;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      letter = c;
      ++pos;
    } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (!prev_cmd) return;
      letter = prev_cmd;
    } else {
      return;
    }
    char upper = letter >= 'a' ? char(letter - 32) : letter;
    if (std::string_view("MLHVCSQTAZ").find(upper) == std::string_view::npos) return;
    if (upper != 'M' && upper != 'Z' && after_close) {
      // Drawing before any move or close ends with an empty path. After a close, a move to the
      // subpath's start is emitted first: "M1 1 L5 1 Z L3 3" gets a second move to (1,1) before
      // its last line.
      if (!any_command) return;
      emit(PathSeg::move_to(cur.x, cur.y));
      after_close = false;
    }
    any_command = true;
    if (!command(letter) || pos == before) return;
  }
}

}  // namespace

Path parse_path_data(std::string_view text) {
  Parser p;
  p.text = text;
  p.run();
  return std::move(p.out);
}

Path parse_path_data(std::string_view text, std::vector<PathArc>& arcs) {
  Parser p;
  p.text = text;
  p.arcs = &arcs;
  p.run();
  return std::move(p.out);
}

}  // namespace svg
