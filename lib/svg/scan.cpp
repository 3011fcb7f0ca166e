#include "svg/scan.h"

#include <algorithm>
#include <cmath>

namespace svg::raster::detail {

namespace {

// Where accumulation writes: rows × (cols + 2) cells and the touched words.
struct Grid {
  float* acc;
  uint64_t* touched;
  uint32_t words, rows, cols;
  uint32_t r0, r1;  // the rows kept, from r0 on in the scratch

  void mark(uint32_t row, uint32_t c0, uint32_t c1) {
    uint64_t* w = touched + size_t{row - r0} * words;
    for (uint32_t g = c0 / 8; g <= c1 / 8; ++g) w[g / 64] |= uint64_t{1} << (g % 64);
  }
};

double clamp_x(double x, double cols) { return std::fmin(std::fmax(x, 0.0), cols); }

// Adds the signed area of one edge (local coordinates, x within [0, cols]).
void accumulate_edge(Grid& g, double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  double dir = y1 > y0 ? 1 : -1;
  double xa = x0, ya = y0, xb = x1, yb = y1;
  if (y0 > y1) std::swap(xa, xb), std::swap(ya, yb);
  const double rows = g.rows, cols = g.cols;
  if (yb <= 0 || ya >= rows) return;
  double slope = (xb - xa) / (yb - ya);
  if (!std::isfinite(slope)) slope = 0;
  double x = ya < 0 ? xa - ya * slope : xa;
  x = clamp_x(x, cols);
  uint32_t first = uint32_t(std::floor(std::fmax(ya, 0.0)));
  uint32_t last = uint32_t(std::fmin(rows, std::ceil(std::fmin(yb, rows))));
  last = std::min(last, g.r1);
  const size_t stride = size_t{g.cols} + 2;
  for (uint32_t i = first; i < last; ++i) {
    double dy = std::fmin(yb, i + 1.0) - std::fmax(ya, double(i));
    float d = float(dir * dy);
    double xn = clamp_x(x + slope * dy, cols);
    // Rows above those kept still move x on, as it moves row by row.
    if (i < g.r0) {
      x = xn;
      continue;
    }
    double xl = std::fmin(x, xn), xr = std::fmax(x, xn);
    uint32_t x0i = uint32_t(std::floor(xl)), x1i = uint32_t(std::ceil(xr));
    g.mark(i, x0i, std::max(x1i, x0i + 1));
    float* cell = g.acc + (i - g.r0) * stride;
    if (x1i <= x0i + 1) {
      float m = float((x + xn) * 0.5 - x0i);
      cell[x0i] += d - d * m;
      cell[x0i + 1] += d * m;
    } else {
      float s = float(1.0 / (xr - xl));
      float f0 = float(xl - x0i);
      float a0 = 0.5f * s * (1 - f0) * (1 - f0);
      float f1 = float(xr - x1i + 1);
      float am = 0.5f * s * f1 * f1;
      cell[x0i] += d * a0;
      if (x1i == x0i + 2) {
        cell[x0i + 1] += d * (1 - a0 - am);
      } else {
        float a1 = s * (1.5f - f0);
        cell[x0i + 1] += d * (a1 - a0);
        for (uint32_t k = x0i + 2; k + 1 < x1i; ++k) cell[k] += d * s;
        float a2 = a1 + float(x1i - x0i - 3) * s;
        cell[x1i - 1] += d * (1 - a2 - am);
      }
      cell[x1i] += d * am;
    }
    x = xn;
  }
}

// Clips an edge (local coordinates) to the columns [0, w]: the part left of
// the box keeps its winding as a vertical edge in column 0, the part right of
// it is dropped.
void clip_and_accumulate(Grid& g, double x0, double y0, double x1, double y1) {
  const double w = g.cols;
  if (x0 <= 0 && x1 <= 0) return accumulate_edge(g, 0, y0, 0, y1);
  if (x0 >= w && x1 >= w) return;
  auto y_at = [&](double x) {
    double y = y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    return std::fmin(std::fmax(y, std::fmin(y0, y1)), std::fmax(y0, y1));
  };
  if ((x0 < 0) == (x1 < 0)) {
    if (x0 > w) y0 = y_at(w), x0 = w;
    else if (x1 > w) y1 = y_at(w), x1 = w;
  } else {
    double yc = y_at(0);
    if (x0 < 0) {
      accumulate_edge(g, 0, y0, 0, yc);
      if (x1 > w) y1 = y_at(w), x1 = w;
      x0 = 0, y0 = yc;
    } else {
      accumulate_edge(g, 0, yc, 0, y1);
      if (x0 > w) y0 = y_at(w), x0 = w;
      x1 = 0, y1 = yc;
    }
  }
  accumulate_edge(g, clamp_x(x0, w), y0, clamp_x(x1, w), y1);
}

// The work a fill costs: its box, and per edge the rows and columns it
// crosses inside the box (each edge row weighs more than a painted pixel).
uint64_t fill_cost(const EdgeList& edges, const Area& a) {
  double sum = double(a.rows) * a.cols;
  const double ox = a.ox, oy = a.oy;
  for (const Edge& e : edges.edges) {
    double top = std::fmax(std::fmin(e.y0, e.y1) - oy, 0.0);
    double bottom = std::fmin(std::fmax(e.y0, e.y1) - oy, double(a.rows));
    double rows = bottom > top ? bottom - top + 1 : 0;
    double left = std::fmax(std::fmin(e.x0, e.x1) - ox, 0.0);
    double right = std::fmin(std::fmax(e.x0, e.x1) - ox, double(a.cols));
    double cols = right > left ? right - left : 0;
    sum += 1 + 4 * (rows + cols);
  }
  return sum >= 1.8e19 ? UINT64_MAX : uint64_t(sum);
}

}  // namespace

bool accumulate(Rasterizer& r, const EdgeList& edges, ClipRect box, Area& area, const ClipRect* rows) {
  if (edges.edges.empty()) return false;
  const Box& b = edges.bounds;
  double left = std::fmax(std::floor(double(b.min_x)), double(box.x0));
  double right = std::fmin(std::ceil(double(b.max_x)), double(box.x1));
  double top = std::fmax(std::floor(double(b.min_y)), double(box.y0));
  double bottom = std::fmin(std::ceil(double(b.max_y)), double(box.y1));
  if (!(left < right) || !(top < bottom)) return false;
  area.ox = uint32_t(left);
  area.oy = uint32_t(top);
  area.cols = uint32_t(right) - area.ox;
  area.rows = uint32_t(bottom) - area.oy;
  // One bit per 8 columns of cells 0 … cols + 1.
  area.words = (area.cols + 1) / 512 + 1;
  uint64_t cost = fill_cost(edges, area);
  if (cost > r.budget) {
    r.refused = true;
    return false;
  }
  r.budget -= cost;
  area.r0 = 0, area.r1 = area.rows;
  if (rows) {
    area.r0 = std::min(std::max(rows->y0, area.oy) - area.oy, area.rows);
    area.r1 = std::max(std::min(rows->y1 > area.oy ? rows->y1 - area.oy : 0, area.rows), area.r0);
  }
  const size_t kept = area.r1 - area.r0;

  const size_t stride = size_t{area.cols} + 2;
  if (r.accum.size() < kept * stride) r.accum.resize(kept * stride, 0.0f);
  if (r.touched.size() < kept * area.words) r.touched.resize(kept * area.words, 0);
  if (r.row.size() < stride) r.row.resize(stride, 0.0f);

  Grid g{r.accum.data(), r.touched.data(), area.words, area.rows, area.cols, area.r0, area.r1};
  for (const Edge& e : edges.edges)
    clip_and_accumulate(g, double(e.x0) - area.ox, double(e.y0) - area.oy,
                        double(e.x1) - area.ox, double(e.y1) - area.oy);
  return true;
}

}  // namespace svg::raster::detail
