/*
 * Reads path data in one pass, turning each command into calls on a path it builds up. A loop
 * picks the command letter, or repeats the last one when a number follows directly, and then reads
 * all operands before anything is drawn, so a command that breaks off leaves no trace. Relative
 * coordinates are made absolute against the current point. The last control point and segment kind
 * carry over from one command to the next, for the smooth curves.
 */
#include "canvas/svgpath.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace canvas::svgpath {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Passed with every segment, so the coordinates stay in user space.
const Matrix kIdentity{};

// How many numbers a command takes (the arc's two flags are read apart).
int operand_count(char upper) {
  switch (upper) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    case 'Z': return 0;
    default: return -1;
  }
}

class Reader {
 public:
  explicit Reader(std::string_view data) : s_(data) {}

  Path run() {
    std::optional<char> cmd;
    while (true) {
      while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
      if (pos_ >= s_.size()) break;
      char c = s_[pos_];
      if (is_letter(c)) {
        // Data must open with a move; any other first letter gives an empty path.
        if (!cmd && c != 'M' && c != 'm') break;
        cmd = c;
        ++pos_;
      } else if (cmd && (starts_number(c) || c == ',')) {
        // The previous command repeats; a move repeats as a line.
        if (*cmd == 'Z' || *cmd == 'z') break;
        // "M 10 10 20 20" moves to (10, 10), then draws a line to (20, 20).
        if (*cmd == 'M') cmd = 'L';
        if (*cmd == 'm') cmd = 'l';
      } else {
        break;
      }
      if (!command(*cmd)) break;
    }
    return std::move(path_);
  }

 private:
  std::optional<double> number() { return parse_number(s_, pos_); }

  // One arc flag: a single 0 or 1 after white space and at most one comma.
  std::optional<bool> flag() {
    // Flags may touch what follows: in "0 0110 10" the arc reads rotation 0, flags 0 and 1, then
    // the end point (10, 10). The position moves only on success.
    size_t i = pos_;
    while (i < s_.size() && is_space(s_[i])) ++i;
    if (i < s_.size() && s_[i] == ',') {
      ++i;
      while (i < s_.size() && is_space(s_[i])) ++i;
    }
    if (i >= s_.size() || (s_[i] != '0' && s_[i] != '1')) return std::nullopt;
    pos_ = i + 1;
    return s_[i] == '1';
  }

  // Reads the operands of `c` and carries it out; false stops the reading.
  bool command(char c) {
    bool rel = c >= 'a' && c <= 'z';
    char up = rel ? char(c - 32) : c;
    int count = operand_count(up);
    if (count < 0) return false;
    double v[7] = {};
    bool large = false, sweep = false;
    for (int k = 0; k < count; ++k) {
      if (up == 'A' && (k == 3 || k == 4)) {
        auto f = flag();
        if (!f) return false;
        (k == 3 ? large : sweep) = *f;
        continue;
      }
      auto n = number();
      if (!n) return false;
      v[k] = *n;
    }
    double ox = rel ? cur_.x : 0, oy = rel ? cur_.y : 0;
    char kind = 0;  // the kind of this segment for S and T: 'C', 'Q' or none
    switch (up) {
      case 'M': {
        Point p{v[0] + ox, v[1] + oy};
        path_.move_to(p.x, p.y, kIdentity);
        start_ = p;
        cur_ = p;
        break;
      }
      case 'L': line(Point{v[0] + ox, v[1] + oy}); break;
      case 'H': line(Point{v[0] + ox, cur_.y}); break;
      case 'V': line(Point{cur_.x, v[0] + oy}); break;
      case 'C':
      case 'S': {
        Point c1;
        int at = 0;
        if (up == 'C') {
          c1 = {v[0] + ox, v[1] + oy};
          at = 2;
        } else {
          // Mirrors the previous control point in the current point: with (10, 10) current and (8,
          // 6) as control, the result is (12, 14). After any other kind of segment the current
          // point itself serves.
          c1 = last_kind_ == 'C' ? Point{2 * cur_.x - control_.x, 2 * cur_.y - control_.y} : cur_;
        }
        Point c2{v[at] + ox, v[at + 1] + oy}, end{v[at + 2] + ox, v[at + 3] + oy};
        path_.cubic_to(c1.x, c1.y, c2.x, c2.y, end.x, end.y, kIdentity);
        control_ = c2;
        cur_ = end;
        kind = 'C';
        break;
      }
      case 'Q':
      case 'T': {
        Point q;
        int at = 0;
        if (up == 'Q') {
          q = {v[0] + ox, v[1] + oy};
          at = 2;
        } else {
          q = last_kind_ == 'Q' ? Point{2 * cur_.x - control_.x, 2 * cur_.y - control_.y} : cur_;
        }
        Point end{v[at] + ox, v[at + 1] + oy};
        if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(end.x) && std::isfinite(end.y))
          path_.quad_to(q.x, q.y, end.x, end.y, kIdentity);
        // Updated even when the curve was skipped as not finite, so later commands still build on
        // this end point.
        control_ = q;
        cur_ = end;
        kind = 'Q';
        break;
      }
      case 'A': arc(v[0], v[1], v[2], large, sweep, Point{v[5] + ox, v[6] + oy}); break;
      case 'Z':
        if (path_.current && !path_.closed) path_.close();
        // A relative command after a close starts from the subpath's first point, not from its
        // last.
        cur_ = start_;
        break;
    }
    // Set by every command, so a line or move between two curves ends the mirroring.
    last_kind_ = kind;
    return true;
  }

  void line(Point p) {
    path_.line_to(p.x, p.y, kIdentity);
    cur_ = p;
  }

  // The endpoint form of an elliptical arc turned into its centre form.
  void arc(double rx, double ry, double rotation, bool large, bool sweep_flag, Point p) {
    Point from = cur_;
    // Moved before the early returns, which must also leave the end point current.
    cur_ = p;
    if (p.x == from.x && p.y == from.y) return;
    if (rx == 0 || ry == 0) {
      path_.line_to(p.x, p.y, kIdentity);
      return;
    }
    double phi = rotation * std::numbers::pi / 180;
    double cp = std::cos(phi), sp = std::sin(phi);
    double dx = (from.x - p.x) / 2, dy = (from.y - p.y) / 2;
    double x1 = cp * dx + sp * dy, y1 = cp * dy - sp * dx;
    double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    rx = std::abs(rx), ry = std::abs(ry);
    // Radii too small to span the end points grow just enough: radius 1 over a distance of 10
    // gives lambda 25, so radius 5.
    if (lambda > 1) {
      rx *= std::sqrt(lambda);
      ry *= std::sqrt(lambda);
    }
    double d = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push the numerator just below zero once the radii have been scaled; the clamp
    // keeps the root real.
    double k = d > 0 ? std::sqrt(std::max(0.0, (rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1) / d)) : 0;
    // Two centres fit. From (0, 0) to (6, 0) with radius 5, differing flags give (3, 4) and equal
    // flags (3, -4).
    if (large == sweep_flag) k = -k;
    double cxp = k * rx * y1 / ry, cyp = -k * ry * x1 / rx;
    double cx = cp * cxp - sp * cyp + (from.x + p.x) / 2, cy = sp * cxp + cp * cyp + (from.y + p.y) / 2;
    double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry, vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    auto finite_or_zero = [](double a) { return std::isfinite(a) ? a : 0.0; };
    double start = finite_or_zero(std::atan2(uy, ux));
    double sweep = finite_or_zero(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
    // The angle comes out within half a turn either way; a full turn is added or taken off when
    // its sign disagrees with the flag, so 90 degrees becomes -270.
    if (!sweep_flag && sweep > 0) sweep -= 2 * std::numbers::pi;
    if (sweep_flag && sweep < 0) sweep += 2 * std::numbers::pi;
    path_.add_arc(cx, cy, rx, ry, phi, start, sweep, kIdentity);
  }

  std::string_view s_;
  size_t pos_ = 0;
  Path path_;
  // All absolute; the control point means something only while the last kind matches the curve
  // being read.
  Point cur_{0, 0}, start_{0, 0}, control_{0, 0};
  char last_kind_ = 0;
};

}  // namespace

Path parse(std::string_view data) { return Reader(data).run(); }

}  // namespace canvas::svgpath
