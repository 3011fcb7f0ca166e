// Resampled renderings of images kept per key and size, evicted by last use
// against a byte budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/image.h"

namespace svg {
class Document;
class TextProvider;
class PictureSource;
}  // namespace svg

namespace raster {

using ImagePtr = std::shared_ptr<const image::Image>;

struct ScaledEntry {
  ImagePtr image;
  // Identity of the document the pixels came from (compared by address);
  // null for renderings of plain images and canvas snapshots.
  const void* source = nullptr;
  uint64_t last_use = 0;
  uint32_t width = 0, height = 0;
  // An SVG rendering whose parts can be drawn again after edits of its
  // document (it was drawn whole, within the budgets, at the source's serial).
  bool redrawable = false;
};

class ScaledImageCache {
 public:
  static constexpr uint64_t budget = 50331648;  // 48 MiB

  // The image at `url` resampled to width x height; its own size returns the
  // source itself without counting a use.
  ImagePtr get_scaled(std::string_view url, const ImagePtr& source, uint32_t width,
                         uint32_t height);
  // A canvas snapshot resampled to width x height; its own size returns the
  // snapshot itself without counting a use.
  ImagePtr get_canvas(std::string_view key, const ImagePtr& snapshot, uint32_t width,
                         uint32_t height);
  // An SVG document rendered at width x height with `colour` for
  // currentColor. A document without a viewBox whose intrinsic size is not
  // the box's CSS size (css_w, css_h) is parsed again from `source` with the
  // box as its viewport. Renderings of another document under the key go;
  // one of the same size whose document the edits since made this one is
  // drawn again only where they changed it.
  ImagePtr get_svg(std::string_view key, const svg::Document& document, const std::string* source,
                   float css_w, float css_h, uint32_t width, uint32_t height, uint32_t colour,
                   svg::TextProvider* text, svg::PictureSource* pictures = nullptr);
  // Raises the tick, drops the key's renderings made from another source and
  // returns the one of exactly width x height (refreshing its last use), or
  // null; the caller then makes the rendering and inserts it.
  ImagePtr find(std::string_view key, const void* source, uint32_t width, uint32_t height);
  // Stores a rendering made by the caller, evicting old ones first when the
  // budget is passed.
  void insert(std::string_view key, const void* source, uint32_t width, uint32_t height,
              ImagePtr image, bool redrawable = false);

  uint64_t tick() const { return tick_; }
  uint64_t total_bytes() const { return total_bytes_; }
  const std::unordered_map<std::string, std::vector<ScaledEntry>>& entries() const {
    return entries_;
  }

 private:
  ImagePtr lookup(std::string_view key, const void* source, const ImagePtr& image,
                     uint32_t width, uint32_t height);
  void evict(uint64_t new_size);

  std::unordered_map<std::string, std::vector<ScaledEntry>> entries_;
  uint64_t tick_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace raster
