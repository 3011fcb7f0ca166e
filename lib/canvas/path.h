// Canvas paths: the outline built by moveTo, lineTo, curves, arcs and rectangles, stored in device pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace canvas {

// Six entries (a, b, c, d, e, f): (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  struct Point {
    double x, y;
  };
  Point map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  // The inverse, or nothing when the determinant is zero or not finite.
  std::optional<Matrix> inverse() const;
  bool operator==(const Matrix&) const = default;
};

using Point = Matrix::Point;

// The failure kinds of canvas operations; each name is the DOMException script sees.
enum class Error : uint8_t { Ok = 0, IndexSizeError, RangeError, SyntaxError, InvalidStateError };

struct PathCmd {
  enum Tag : uint8_t { MoveTo = 0, LineTo = 1, QuadTo = 2, CubicTo = 3, Close = 4 };
  Tag tag;
  Point p[3] = {};  // MoveTo/LineTo: p[0]; QuadTo: c, end; CubicTo: c1, c2, end
  bool operator==(const PathCmd& o) const;
};

// One corner radius of roundRect.
struct Radius {
  double rx, ry;
};

// Every point is mapped by the matrix given to the operation when it is added,
// so a later change of the transform does not move what is already there.
struct Path {
  std::optional<Point> current;
  std::vector<PathCmd> commands;
  Point subpath_start{0, 0};
  bool closed = false;

  void move_to(double x, double y, const Matrix& m);
  void line_to(double x, double y, const Matrix& m);
  void quad_to(double cpx, double cpy, double x, double y, const Matrix& m);
  void cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y, const Matrix& m);
  // A missing anticlockwise operand means clockwise (false).
  Error arc(double x, double y, double r, double start, double end, bool anticlockwise, const Matrix& m);
  Error ellipse(double x, double y, double rx, double ry, double rotation, double start, double end,
                bool anticlockwise, const Matrix& m);
  Error arc_to(double x1, double y1, double x2, double y2, double r, const Matrix& m);
  void rect(double x, double y, double w, double h, const Matrix& m);
  Error round_rect(double x, double y, double w, double h, const std::vector<Radius>& radii,
                   const Matrix& m);
  void close();
  // Empties the path, keeping the room its commands had while that is small,
  // as a page building one path after another would fill it again.
  void clear();
  static Path transformed(const Path& path, const Matrix& m);
  // transformed's path made in the room of this one's commands.
  void assign_transformed(const Path& path, const Matrix& m);

  // Starts the subpath a segment needs; `p` is already mapped.
  void ensure_subpath(Point p);
  // The ellipse arc from angle `start` through `sweep`, in user space.
  void add_arc(double cx, double cy, double rx, double ry, double rotation, double start,
               double sweep, const Matrix& m);

 private:
  void put_move(Point p);
};

// The sweep of arc and ellipse: clockwise in 0..2π, anticlockwise in −2π..0.
double arc_sweep(double start, double end, bool anticlockwise);

namespace svgpath {
// One number of SVG path data at `pos` (moved past it), with at most one comma before it.
std::optional<double> parse_number(std::string_view text, size_t& pos);
}  // namespace svgpath

}  // namespace canvas
