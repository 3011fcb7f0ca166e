// Anti-aliased polygon and path fills (non-zero or even-odd) by signed-area
// accumulation.
#include <cmath>
#include <vector>

#include "raster/pixel.h"
#include "raster/surface.h"

namespace raster {

using namespace detail;

namespace {
constexpr float kFarColumn = 1073741824.0f;  // 2^30
}  // namespace

// Each edge leaves in its rows the change in coverage from one column to the next, not the
// coverage itself; fill_path gets that by summing a row from left to right. What one edge adds to
// a row totals its height there, positive when y grows from the first point to the second and
// negative otherwise, less whatever falls past column wb. Coordinates are relative to the buffer's
// origin.
void accumulate_edge(std::span<float> buf, size_t wb, size_t hb, float x0, float y0, float x1,
                     float y1) {
  if (std::fabs(y0 - y1) < 1e-6f) return;
  float dir = 1;
  if (!(y0 < y1)) {
    dir = -1;
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  float dxdy = (x1 - x0) / (y1 - y0);
  float ystart = std::fmax(y0, 0.0f);
  size_t row = base::saturating_cast<size_t>(ystart);
  // An edge starting above the buffer is entered where it crosses y = 0: from (3, -2) with dxdy
  // 0.5, x becomes 4.
  float x = y0 < 0 ? x0 - y0 * dxdy : x0;
  float fhb = static_cast<float>(hb);
  float ybot = std::fmin(y1, fhb);
  auto add = [&](size_t start, size_t col, float v) {
    if (col < wb) buf[start + col] += v;
  };
  while (row < hb && ybot > static_cast<float>(row)) {
    float frow = static_cast<float>(row);
    float dy = std::fmin(ybot, frow + 1) - std::fmax(frow, ystart);
    float xnext = x + dxdy * dy;
    float d = dy * dir;
    // Past the row's end an edge adds nothing, so x is held under a bound far
    // beyond any surface: the column numbers below then cannot overflow,
    // which would spread the edge over the whole row.
    float xa = std::fmin(std::fmax(std::fmin(x, xnext), 0.0f), kFarColumn);
    // The lower bound of 0 puts an edge left of the buffer wholly into column 0, so the row's sum
    // still counts it.
    float xb = std::fmin(std::fmax(std::fmax(x, xnext), 0.0f), kFarColumn);
    size_t ia = base::saturating_cast<size_t>(std::floor(xa));
    size_t ib = base::saturating_cast<size_t>(std::ceil(xb));
    float fa = static_cast<float>(ia);
    size_t start = row * wb;
    // Within one column the split follows the mean x: from 2.25 to 2.75, xm is 0.5 and columns 2
    // and 3 get half of d each.
    if (ib <= ia + 1) {
      float xm = (xa + xb) * 0.5f - fa;
      add(start, ia, (1 - xm) * d);
      add(start, ia + 1, xm * d);
    } else {
      // Across several columns, a0 and am are the triangles at the two ends. From 0.5 to 2.5, s is
      // 0.5 and columns 0 to 3 get 0.0625, 0.4375, 0.4375 and 0.0625 of d, which sum to 1.
      float s = 1 / (xb - xa);
      float f0 = xa - fa;
      float a0 = 0.5f * s * (1 - f0) * (1 - f0);
      float tail = xb - static_cast<float>(ib) + 1;
      float am = 0.5f * s * tail * tail;
      add(start, ia, d * a0);
      if (ib == ia + 2) {
        add(start, ia + 1, d * (1 - a0 - am));
      } else {
        float a1 = (1.5f - f0) * s;
        add(start, ia + 1, d * (a1 - a0));
        for (size_t k = ia + 2; k + 2 <= ib && k < wb; ++k) add(start, k, d * s);
        float a2 = a1 + static_cast<float>(ib - ia - 3) * s;
        add(start, ib - 1, d * (1 - a2 - am));
      }
      add(start, ib, d * am);
    }
    // The unclamped x is carried on, so an edge that comes back into range is still on its line.
    x = xnext;
    ++row;
  }
}

void Surface::fill_polygon(std::span<const std::pair<float, float>> points, uint32_t colour) {
  fill_path(points, {}, false, colour);
}

void Surface::fill_path(std::span<const std::pair<float, float>> points, std::span<const uint32_t> ends,
                        bool even_odd, uint32_t colour) {
  uint32_t alpha = colour >> 24;
  if (points.size() < 3 || alpha == 0) return;
  // Ends must ascend within the points, since subpath indexes by them unchecked; otherwise nothing
  // is drawn. Equal ends make an empty subpath.
  for (size_t k = 0; k < ends.size(); ++k)
    if (ends[k] > points.size() || (k > 0 && ends[k] < ends[k - 1])) return;
  ClipRect c = usable_clip();
  if (recorder) {
    if (!c.empty())
      recorder->push_back({clip, FillPolygon{{points.begin(), points.end()}, colour, {ends.begin(), ends.end()},
                                             even_odd}});
    return;
  }
  float minx = 3.4028235e38f, miny = 3.4028235e38f, maxx = -3.4028235e38f, maxy = -3.4028235e38f;
  for (auto [px, py] : points) {
    minx = std::fmin(minx, px);
    miny = std::fmin(miny, py);
    maxx = std::fmax(maxx, px);
    maxy = std::fmax(maxy, py);
  }
  int32_t right = ceil_px(maxx);
  ClipRect b = intersect({floor_px(minx), floor_px(miny), right == INT32_MAX ? right : right + 1,
                          ceil_px(maxy)},
                         c);
  if (b.empty()) return;
  size_t wb = static_cast<size_t>(b.x1 - b.x0), hb = static_cast<size_t>(b.y1 - b.y0);
  std::vector<float> buf(wb * hb + 1, 0.0f);
  float ox = static_cast<float>(b.x0), oy = static_cast<float>(b.y0);
  // Each subpath's edges in point order, then its closing edge back to its
  // first point.
  auto subpath = [&](size_t start, size_t end) {
    // The last step, i == end, wraps to the first point.
    for (size_t i = start + 1; end - start >= 2 && i <= end; ++i) {
      auto [ax, ay] = points[i - 1];
      auto [bx, by] = points[i == end ? start : i];
      accumulate_edge(buf, wb, hb, ax - ox, ay - oy, bx - ox, by - oy);
    }
  };
  size_t start = 0;
  for (uint32_t end : ends) subpath(start, end), start = end;
  if (ends.empty()) subpath(0, points.size());
  uint32_t rgb = colour & 0x00FFFFFF;
  for (size_t j = 0; j < hb; ++j) {
    float acc = 0;
    uint32_t* line = pixels.data() + (static_cast<size_t>(b.y0) + j) * width + b.x0;
    for (size_t k = 0; k < wb; ++k) {
      // With +1 at column 2 and -1 at column 5, columns 2 to 4 are covered.
      acc += buf[j * wb + k];
      // Even-odd folds the winding area: 1 and 3 cover, 0 and 2 do not.
      float cov = even_odd ? std::fabs(acc - 2 * std::round(acc * 0.5f)) : std::fmin(std::fabs(acc), 1.0f);
      if (cov > 0.002f) {
        uint32_t w = coverage_weight(cov, alpha);
        // Widens 255 to 256, at which solid_blend replaces the pixel entirely.
        line[k] = solid_blend(line[k], rgb, w + w / 128);
      }
    }
  }
}

}  // namespace raster
