// Inside the rasteriser: signed-area accumulation of an edge list over a work
// box, and the row integration that turns it into coverage spans and runs.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "svg/raster.h"

namespace svg::raster::detail {

// The work box of one fill in device pixels, and its touched-word count.
// Only rows [r0, r1) of it (relative to oy) are accumulated and integrated;
// the scratch holds those rows from r0 on.
struct Area {
  uint32_t ox = 0, oy = 0, cols = 0, rows = 0, words = 0;
  uint32_t r0 = 0, r1 = 0;
};

inline constexpr float min_span_coverage = 1.0f / 512.0f;

// Chooses the work box (edge bounds within `box`), charges the fill against
// the budget and accumulates every edge. False when nothing is to be drawn.
// With `rows`, only the device rows [rows->y0, rows->y1) are accumulated,
// each as it would be in the whole box.
bool accumulate(Rasterizer& r, const EdgeList& edges, ClipRect box, Area& area,
                const ClipRect* rows = nullptr);

inline float coverage(float s, bool evenodd) {
  float a = std::fabs(s);
  if (!evenodd) return std::fmin(a, 1.0f);
  float m = std::fmod(a, 2.0f);
  return m > 1.0f ? 2.0f - m : m;
}

// Walks the accumulated rows, clearing what it reads. span(row, c0, c1, cov)
// receives constant coverage above 1/512 between touched groups, run(row, c0,
// c1, cov_of_column) the columns of touched groups (columns relative to ox).
template <class Span, class Run>
void integrate(Rasterizer& r, const Area& a, bool evenodd, Span&& span, Run&& run) {
  const size_t stride = size_t{a.cols} + 2;
  float* rowcov = r.row.data();
  for (uint32_t i = a.r0; i < a.r1; ++i) {
    float* acc = r.accum.data() + size_t{i - a.r0} * stride;
    uint64_t* words = r.touched.data() + size_t{i - a.r0} * a.words;
    float s = 0;
    uint32_t g = 0;
    for (uint32_t w = 0; w < a.words; ++w) {
      uint64_t bits = words[w];
      if (!bits) continue;
      words[w] = 0;
      while (bits) {
        int b = std::countr_zero(bits);
        int n = std::countr_one(bits >> b);
        bits = b + n >= 64 ? 0 : bits & ~(((uint64_t{1} << n) - 1) << b);
        uint32_t q = 512 * w + 8 * uint32_t(b);
        uint32_t end = q + 8 * uint32_t(n);
        uint32_t gap_end = std::min(q, a.cols);
        if (g < gap_end) {
          float c = coverage(s, evenodd);
          if (c > min_span_coverage) span(i, g, gap_end, c);
        }
        uint32_t k_end = std::min<uint32_t>(end, a.cols + 2);
        for (uint32_t k = q; k < k_end; ++k) {
          s += acc[k];
          acc[k] = 0;
          rowcov[k] = coverage(s, evenodd);
        }
        uint32_t run_end = std::min(end, a.cols);
        if (q < run_end) run(i, q, run_end, rowcov);
        g = k_end;
      }
    }
    if (g < a.cols) {
      float c = coverage(s, evenodd);
      if (c > min_span_coverage) span(i, g, a.cols, c);
    }
  }
}

}  // namespace svg::raster::detail
