#include "raster/scale.h"

#include <algorithm>

#include "base/num.h"

namespace raster {

namespace {

image::Image halve(const image::Image& src) {
  image::Image out;
  out.width = src.width / 2;
  out.height = src.height / 2;
  out.pixels.resize(size_t{out.width} * out.height);
  for (uint32_t j = 0; j < out.height; ++j) {
    const uint32_t* r0 = src.pixels.data() + size_t{2 * j} * src.width;
    const uint32_t* r1 = r0 + src.width;
    for (uint32_t i = 0; i < out.width; ++i) {
      uint32_t a = r0[2 * i], b = r0[2 * i + 1], c = r1[2 * i], d = r1[2 * i + 1];
      uint32_t px = 0;
      for (int shift = 0; shift <= 24; shift += 8) {
        uint32_t sum = (a >> shift & 0xFF) + (b >> shift & 0xFF) + (c >> shift & 0xFF) +
                       (d >> shift & 0xFF) + 2;
        px |= (sum >> 2) << shift;
      }
      out.pixels[size_t{j} * out.width + i] = px;
    }
  }
  return out;
}

}  // namespace

image::Image scale_image(const image::Image& source, uint32_t target_width,
                         uint32_t target_height, ScaleWindow win) {
  uint32_t W = std::max(target_width, 1u), H = std::max(target_height, 1u);
  win.x1 = std::min(win.x1, W);
  win.y1 = std::min(win.y1, H);
  win.x0 = std::min(win.x0, win.x1);
  win.y0 = std::min(win.y0, win.y1);
  image::Image out;
  out.width = win.x1 - win.x0;
  out.height = win.y1 - win.y0;
  out.pixels.assign(size_t{out.width} * out.height, 0);
  if (out.pixels.empty() || source.width == 0 || source.height == 0) return out;

  image::Image halved;
  const image::Image* cur = &source;
  while (uint64_t{cur->width} >= 2 * uint64_t{W} && uint64_t{cur->height} >= 2 * uint64_t{H} &&
         cur->width >= 2 && cur->height >= 2) {
    halved = halve(*cur);
    cur = &halved;
  }
  uint32_t w = cur->width, h = cur->height;
  float sx = static_cast<float>(w) / static_cast<float>(W);
  float sy = static_cast<float>(h) / static_cast<float>(H);
  for (uint32_t Y = win.y0; Y < win.y1; ++Y) {
    float fy_src = std::fmax((static_cast<float>(Y) + 0.5f) * sy - 0.5f, 0.0f);
    uint32_t row0 = std::min(base::saturating_cast<uint32_t>(fy_src), h - 1);
    uint32_t row1 = std::min(row0 + 1, h - 1);
    uint32_t fy = std::min(base::saturating_cast<uint32_t>((fy_src - static_cast<float>(row0)) * 256.0f), 256u);
    const uint32_t* r0 = cur->pixels.data() + size_t{row0} * w;
    const uint32_t* r1 = cur->pixels.data() + size_t{row1} * w;
    uint32_t* dst = out.pixels.data() + size_t{Y - win.y0} * out.width;
    for (uint32_t X = win.x0; X < win.x1; ++X) {
      float fx_src = std::fmax((static_cast<float>(X) + 0.5f) * sx - 0.5f, 0.0f);
      uint32_t col0 = std::min(base::saturating_cast<uint32_t>(fx_src), w - 1);
      uint32_t col1 = std::min(col0 + 1, w - 1);
      uint32_t fx = std::min(base::saturating_cast<uint32_t>((fx_src - static_cast<float>(col0)) * 256.0f), 256u);
      uint64_t w00 = uint64_t{256 - fx} * (256 - fy), w10 = uint64_t{fx} * (256 - fy);
      uint64_t w01 = uint64_t{256 - fx} * fy, w11 = uint64_t{fx} * fy;
      uint32_t p00 = r0[col0], p10 = r0[col1], p01 = r1[col0], p11 = r1[col1];
      uint32_t px = 0;
      for (int shift = 0; shift <= 24; shift += 8) {
        uint64_t v = (w00 * (p00 >> shift & 0xFF) + w10 * (p10 >> shift & 0xFF) +
                      w01 * (p01 >> shift & 0xFF) + w11 * (p11 >> shift & 0xFF)) >> 16;
        px |= static_cast<uint32_t>(std::min<uint64_t>(v, 255)) << shift;
      }
      dst[X - win.x0] = px;
    }
  }
  return out;
}

}  // namespace raster
