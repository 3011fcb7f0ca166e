// The pictures an SVG picture's image elements show: only those of data:
// URLs, decoded with the picture, as an SVG used as an image loads nothing
// from the network; and the HTML content of its foreignObject elements,
// read and styled with the picture, laid out and painted where it is drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "css/cascade.h"
#include "dom/dom.h"
#include "image/image.h"
#include "svg/document.h"
#include "svg/picture.h"

namespace page {

class DataUrlPictures final : public svg::PictureSource {
 public:
  // The pictures of the data: URLs `doc`'s image elements name, and the
  // HTML content of its foreignObject elements read from `markup`, the
  // text `doc` was parsed from; an SVG picture among them carries its
  // own in turn, up to a few levels deep. Null when there are none.
  static std::shared_ptr<DataUrlPictures> of(const svg::Document& doc, std::string_view markup, uint32_t depth = 0);

  std::optional<svg::PictureSize> natural_size(std::string_view href) override;
  std::optional<svg::Picture> pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                     uint32_t height) override;
  std::optional<svg::ForeignPicture> foreign_content(size_t index, float css_w, float css_h, uint32_t width,
                                                     uint32_t height) override;

  // The markup read as a document of its own inside an HTML page's body,
  // styled by the built-in sheet and the picture's style elements, and its
  // foreignObject elements in tree order.
  struct ForeignContent {
    dom::Document doc;
    css::DocumentStyles styles;
    std::vector<dom::NodeId> elements;
  };

 private:
  struct Entry {
    std::shared_ptr<const image::Image> raster;
    std::shared_ptr<const svg::Document> vectors;
    svg::PictureSize size;
  };
  std::unordered_map<std::string, Entry> pictures_;
  std::shared_ptr<const ForeignContent> foreign_;
};

}  // namespace page
