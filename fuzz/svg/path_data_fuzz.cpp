// Fuzzes path data reading, then bounds, flattening and a small fill of the
// result, so that hostile numbers reach the rasteriser as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "svg/path_data.h"
#include "svg/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  svg::Path path = svg::parse_path_data(text);
  if (!path.segs.empty() && path.segs[0].kind != svg::PathSeg::MoveTo &&
      path.segs[0].kind != svg::PathSeg::Close)
    std::abort();
  svg::Path::bounds(path.segs, svg::Transform{});
  svg::raster::Polylines poly;
  svg::raster::flatten(path.segs, svg::Transform{0.5f, 0, 0, 0.5f, 3, 3}, 0.25f, poly);
  svg::raster::EdgeList edges;
  for (const auto& sp : poly.subpaths)
    edges.add_polyline(std::span(poly.points).subspan(sp.start, sp.end - sp.start));
  static std::vector<uint32_t> pixels(64 * 64);
  svg::raster::Rasterizer r;
  r.budget = 1 << 20;
  svg::raster::fill(r, pixels, 64, 64, edges, size % 2, svg::raster::Paint::solid(0xFF102030),
                    nullptr, {0, 0, 64, 64});
  return 0;
}
