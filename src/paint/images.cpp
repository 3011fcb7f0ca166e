#include "paint/images.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "paint/device.h"
#include "paint/painter.h"
#include "raster/scale.h"

namespace paint {

layout::Rect object_fit_rect(uint8_t fit, const layout::Rect& box, float iw, float ih) {
  float sx = box.w / iw, sy = box.h / ih;
  if (std::isnan(sx)) sx = sy;
  if (std::isnan(sy)) sy = sx;
  float w = iw, h = ih;
  switch (fit) {
    case kFitFill: w = box.w, h = box.h; break;
    case kFitCover: w = iw * std::fmax(sx, sy), h = ih * std::fmax(sx, sy); break;
    case kFitNone: break;
    case kFitScaleDown: {
      float k = std::fmin(std::fmin(sx, sy), 1.0f);
      w = iw * k, h = ih * k;
      break;
    }
    default: w = iw * std::fmin(sx, sy), h = ih * std::fmin(sx, sy); break;
  }
  return {box.x + (box.w - w) * 0.5f, box.y + (box.h - h) * 0.5f, w, h};
}

std::pair<float, float> Painter::image_size(const ImageSizes& sizes, std::string_view url,
                                            uint32_t width, uint32_t height) {
  if (auto it = sizes.find(std::string(url)); it != sizes.end()) {
    auto [w, h] = it->second;
    if (w != 0 && h != 0) return {static_cast<float>(w), static_cast<float>(h)};
  }
  return {static_cast<float>(width), static_cast<float>(height)};
}

namespace {

constexpr uint64_t kWholeResampleLimit = 0x300000;  // target pixels

uint32_t clamp_to(int64_t v, uint32_t hi) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, hi));
}

}  // namespace

void Painter::draw_image_url(raster::Surface& surface, raster::ScaledImageCache& cache,
                             std::string_view url, const raster::ImagePtr& source,
                             uint32_t width, uint32_t height, int32_t x, int32_t y,
                             float opacity) {
  if (surface.recorder) {
    if (width == 0 || height == 0 || !(opacity > 0) || surface.clip.empty()) return;
    surface.recorder->push_back(
        {surface.clip,
         raster::DrawImage{raster::UrlImage{std::string(url), source}, static_cast<float>(x),
                           static_cast<float>(y), static_cast<float>(width),
                           static_cast<float>(height), opacity}});
    return;
  }
  if (uint64_t{width} * height <= kWholeResampleLimit) {
    surface.draw_image(cache.get_scaled(url, source, width, height), x, y, opacity);
    return;
  }
  // Only the part under the clip is resampled, filed under a key naming it.
  const raster::ClipRect& c = surface.clip;
  uint32_t left = clamp_to(int64_t{c.x0} - x, width), top = clamp_to(int64_t{c.y0} - y, height);
  uint32_t right = clamp_to(int64_t{c.x1} - x, width);
  uint32_t bottom = clamp_to(int64_t{c.y1} - y, height);
  if (left >= right || top >= bottom) return;
  std::string key = std::string(url) + "#" + std::to_string(width) + "x" + std::to_string(height) +
                    "@" + std::to_string(left) + "," + std::to_string(top);
  uint32_t pw = right - left, ph = bottom - top;
  raster::ImagePtr part = cache.find(key, nullptr, pw, ph);
  if (!part) {
    part = std::make_shared<const image::Image>(
        raster::scale_image(*source, width, height, {left, top, right, bottom}));
    cache.insert(key, nullptr, pw, ph, part);
  }
  surface.draw_image(part, static_cast<int32_t>(int64_t{x} + left),
                     static_cast<int32_t>(int64_t{y} + top), opacity);
}

}  // namespace paint
