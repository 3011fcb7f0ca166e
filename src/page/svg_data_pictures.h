// The pictures an SVG picture's image elements show: only those of data:
// URLs, decoded with the picture, as an SVG used as an image loads nothing
// from the network.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "image/image.h"
#include "svg/document.h"
#include "svg/picture.h"

namespace page {

class DataUrlPictures final : public svg::PictureSource {
 public:
  // The pictures of the data: URLs `doc`'s image elements name; an SVG one
  // among them carries its own in turn, up to a few levels deep. Null when
  // there are none.
  static std::shared_ptr<DataUrlPictures> of(const svg::Document& doc, uint32_t depth = 0);

  std::optional<svg::PictureSize> natural_size(std::string_view href) override;
  std::optional<svg::Picture> pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                     uint32_t height) override;

 private:
  struct Entry {
    std::shared_ptr<const image::Image> raster;
    std::shared_ptr<const svg::Document> vectors;
    svg::PictureSize size;
  };
  std::unordered_map<std::string, Entry> pictures_;
};

}  // namespace page
