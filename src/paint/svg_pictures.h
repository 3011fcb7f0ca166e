// The pictures an inline SVG document's image elements draw (those the page
// loaded for the URLs their hrefs name) and the HTML content of its
// foreignObject elements, painted as the page's boxes are.
#pragma once

#include "paint/svg_entry.h"
#include "svg/picture.h"

namespace paint {

struct Painter;

class PagePictures final : public svg::PictureSource {
 public:
  PagePictures(Painter& p, const SvgEntry& entry) : p_(p), entry_(entry) {}
  std::optional<svg::PictureSize> natural_size(std::string_view href) override;
  std::optional<svg::Picture> pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                     uint32_t height) override;
  std::optional<svg::Picture> foreign_content(size_t index, float css_w, float css_h, uint32_t width,
                                              uint32_t height) override;

 private:
  const std::string* url_of(std::string_view href) const;
  Painter& p_;
  const SvgEntry& entry_;
};

// What the entry's renderings depend on past its document: how many of its
// pictures the page holds and the layout of its HTML content, so that a
// rendering made before either changed is not taken for the drawing.
std::string pictures_key(const Painter& p, const SvgEntry& entry);

}  // namespace paint
