// The pictures an inline SVG document's image elements draw (those the page
// loaded for the URLs their hrefs name) and the HTML content of its
// foreignObject elements, painted as the page's boxes are.
#pragma once

#include <functional>

#include "paint/painter.h"
#include "paint/svg_entry.h"
#include "svg/picture.h"

namespace paint {

// Paints `box`, a foreignObject's HTML content laid out as a css_w × css_h
// CSS px block, into a picture at the scale that makes the block `width`
// device pixels wide: its rectangle, and past it along an axis its overflow
// leaves visible. `painter_for` gives a painter of the pictures and fonts
// to paint with over a surface.
std::optional<svg::ForeignPicture> draw_foreign_content(const LayoutBox& box, float css_w, float css_h, uint32_t width,
                                                        const std::function<Painter(raster::Surface&)>& painter_for);

class PagePictures final : public svg::PictureSource {
 public:
  PagePictures(Painter& p, const SvgEntry& entry) : p_(p), entry_(entry) {}
  std::optional<svg::PictureSize> natural_size(std::string_view href) override;
  std::optional<svg::Picture> pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                     uint32_t height) override;
  std::optional<svg::ForeignPicture> foreign_content(size_t index, float css_w, float css_h, uint32_t width,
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
