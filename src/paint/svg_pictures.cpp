#include "paint/svg_pictures.h"

#include "paint/images.h"
#include "paint/painter.h"
#include "raster/surface.h"
#include "svg/document.h"

namespace paint {

const std::string* PagePictures::url_of(std::string_view href) const {
  auto it = entry_.image_urls.find(std::string(href));
  return it == entry_.image_urls.end() ? nullptr : &it->second;
}

std::optional<svg::PictureSize> PagePictures::natural_size(std::string_view href) {
  const std::string* url = url_of(href);
  if (!url) return std::nullopt;
  auto it = p_.images.find(*url);
  if (it == p_.images.end() || !it->second) return std::nullopt;
  auto [w, h] = Painter::image_size(p_.image_sizes, *url, it->second->width, it->second->height);
  auto svg = p_.svg_images.find(*url);
  return svg::PictureSize{w, h, svg != p_.svg_images.end() && svg->second && svg->second->view_box()};
}

std::optional<svg::Picture> PagePictures::pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                                 uint32_t height) {
  const std::string* url = url_of(href);
  if (!url) return std::nullopt;
  auto it = p_.images.find(*url);
  if (it == p_.images.end() || !it->second) return std::nullopt;
  raster::ImagePtr picture = it->second;
  // An SVG picture is drawn as vectors at the size it covers.
  if (p_.svg_images.contains(*url)) {
    if (raster::ImagePtr vectors = svg_image_at(p_, *url, css_w, css_h, width, height)) picture = std::move(vectors);
  }
  std::span<const uint32_t> data(picture->pixels.data(), picture->pixels.size());
  return svg::Picture{picture, data, picture->width, picture->height};
}

std::optional<svg::Picture> PagePictures::foreign_content(size_t index, float css_w, float, uint32_t width,
                                                          uint32_t height) {
  if (index >= entry_.foreign.size() || !entry_.foreign[index] || !(css_w > 0)) return std::nullopt;
  // Pixels carry no alpha: the boxes are painted over black and over white,
  // which gives both, at the scale the drawing shows the block at.
  raster::LayerPair pair(width, height);
  for (raster::Surface* surface : {&pair.black, &pair.white}) {
    Painter inner{
        .surface = surface,
        .text = p_.text,
        .images = p_.images,
        .svg_images = p_.svg_images,
        .scaled_images = p_.scaled_images,
        .form_values = p_.form_values,
        .svg_documents = p_.svg_documents,
        .image_sizes = p_.image_sizes,
        .canvases = p_.canvases,
        .media_frames = p_.media_frames,
        .clip = surface->bounds(),
        .scale = float(width) / css_w,
    };
    inner.paint_detached(*entry_.foreign[index]);
  }
  std::optional<image::Image> drawn = pair.to_image();
  if (!drawn) return std::nullopt;
  auto picture = std::make_shared<const image::Image>(std::move(*drawn));
  std::span<const uint32_t> data(picture->pixels.data(), picture->pixels.size());
  return svg::Picture{picture, data, picture->width, picture->height};
}

std::string pictures_key(const Painter& p, const SvgEntry& entry) {
  size_t ready = 0;
  for (const auto& [href, url] : entry.image_urls) {
    auto it = p.images.find(url);
    ready += it != p.images.end() && it->second;
  }
  std::string key = ":" + std::to_string(ready);
  if (!entry.foreign.empty()) key += ":" + std::to_string(entry.foreign_generation);
  return key;
}

}  // namespace paint
