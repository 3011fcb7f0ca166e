// The pictures an inline SVG document's image elements draw: those the page
// loaded for the URLs their hrefs name.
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

 private:
  const std::string* url_of(std::string_view href) const;
  Painter& p_;
  const SvgEntry& entry_;
};

// How many of the entry's pictures the page holds: renderings made before
// one arrived are not the drawing any more.
size_t pictures_ready(const Painter& p, const SvgEntry& entry);

}  // namespace paint
