/*
 * Gives an SVG drawing the pictures and HTML content it embeds, taken from what the page's painter
 * already holds. An href is first mapped to a URL through the entry, then looked up among the
 * painter's images, and a picture that isn't there yields nullopt. Foreign content is painted by a
 * nested painter that shares the page's resources, once over black and once over white, and the
 * pair is merged into one image with alpha. The key function sums up the state of these pictures
 * as a short string.
 */
#include "paint/svg_pictures.h"

#include <algorithm>
#include <cmath>

#include "paint/images.h"
#include "paint/painter.h"
#include "raster/surface.h"
#include "svg/document.h"

namespace paint {

// The result points into the entry's map, so it holds only while that map entry lives. An href the
// page did not list gives null.
const std::string* PagePictures::url_of(std::string_view href) const {
  auto it = entry_.image_urls.find(std::string(href));
  return it == entry_.image_urls.end() ? nullptr : &it->second;
}

std::optional<svg::PictureSize> PagePictures::natural_size(std::string_view href) {
  const std::string* url = url_of(href);
  if (!url) return std::nullopt;
  // Failure is tested before the image lookup. The 14 by 16 here must match the size pixels()
  // reports for the sign.
  if (entry_.failed_urls.contains(*url)) return svg::PictureSize{14, 16, false, true};
  auto it = p_.images.find(*url);
  // A null image under a known URL counts as not loaded, just like a missing one.
  if (it == p_.images.end() || !it->second) return std::nullopt;
  auto [w, h] = Painter::image_size(p_.image_sizes, *url, it->second->width, it->second->height);
  auto svg = p_.svg_images.find(*url);
  return svg::PictureSize{w, h, svg != p_.svg_images.end() && svg->second && svg->second->view_box()};
}

std::optional<svg::Picture> PagePictures::pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                                 uint32_t height) {
  const std::string* url = url_of(href);
  if (!url) return std::nullopt;
  if (entry_.failed_urls.contains(*url)) {
    raster::ImagePtr sign = broken_sign_picture();
    return svg::Picture{sign, std::span<const uint32_t>(sign->pixels.data(), sign->pixels.size()), 14, 16};
  }
  auto it = p_.images.find(*url);
  if (it == p_.images.end() || !it->second) return std::nullopt;
  raster::ImagePtr picture = it->second;
  // An SVG picture is drawn as vectors at the size it covers.
  if (p_.svg_images.contains(*url)) {
    // When no vector rendering comes back, the stored bitmap stays in use.
    if (raster::ImagePtr vectors = svg_image_at(p_, *url, css_w, css_h, width, height)) picture = std::move(vectors);
  }
  // Taken only after the picture may have been swapped, since the span points into its pixels. The
  // returned Picture carries the owner along with the span.
  std::span<const uint32_t> data(picture->pixels.data(), picture->pixels.size());
  return svg::Picture{picture, data, picture->width, picture->height};
}

namespace {

// How far past the block, in device pixels, content overflowing it is drawn.
constexpr float kMaxForeignReach = 2048;

}  // namespace

std::optional<svg::ForeignPicture> draw_foreign_content(const LayoutBox& box, float css_w, float css_h, uint32_t width,
                                                        const std::function<Painter(raster::Surface&)>& painter_for) {
  // Written as negated comparisons so that NaN is refused too, and the division below never sees a
  // zero width.
  if (!(css_w > 0) || !(css_h > 0)) return std::nullopt;
  // Width alone sets the scale for both axes: 300 pixels across 150 CSS pixels gives 2.
  const float scale = float(width) / css_w;
  // The block's rectangle, and what overflows it along an axis its overflow
  // leaves visible.
  float x0 = 0, y0 = 0, x1 = css_w, y1 = css_h;
  // Turned into CSS pixels, the unit of the box's overflow: at scale 2 the limit is 1024.
  const float reach = kMaxForeignReach / scale;
  if (!layout::clips_along(*box.style, true)) {
    // The range starts as the block and only widens: overflow beginning at -30 moves x0 to -30,
    // while one beginning at 10 leaves it at 0.
    x0 = std::fmax(std::fmin(x0, box.overflow.x), -reach);
    x1 = std::fmin(std::fmax(x1, box.overflow.x + box.overflow.w), css_w + reach);
  }
  if (!layout::clips_along(*box.style, false)) {
    y0 = std::fmax(std::fmin(y0, box.overflow.y), -reach);
    y1 = std::fmin(std::fmax(y1, box.overflow.y + box.overflow.h), css_h + reach);
  }
  // Rounds up so a partly covered last pixel is kept, and holds each side between 1 and 8192
  // pixels.
  auto side = [&](float v) { return uint32_t(std::clamp(std::ceil(v * scale), 1.0f, 8192.0f)); };
  // Pixels carry no alpha: the boxes are painted over black and over white,
  // which gives both, at the scale the drawing shows the block at.
  raster::LayerPair pair(side(x1 - x0), side(y1 - y0));
  // Each surface gets a fresh painter with the same settings, because the two paintings may differ
  // only in what lies behind them.
  for (raster::Surface* surface : {&pair.black, &pair.white}) {
    Painter inner = painter_for(*surface);
    inner.clip = surface->bounds();
    inner.scale = scale;
    // Moves the left and top edges of the range to pixel 0: an x0 of -30 at scale 2 shifts the
    // content right by 60.
    inner.origin = {-x0 * scale, -y0 * scale};
    inner.paint_detached(box);
  }
  std::optional<image::Image> drawn = pair.to_image();
  if (!drawn) return std::nullopt;
  auto picture = std::make_shared<const image::Image>(std::move(*drawn));
  std::span<const uint32_t> data(picture->pixels.data(), picture->pixels.size());
  return svg::ForeignPicture{svg::Picture{picture, data, picture->width, picture->height}, x0, y0, x1 - x0, y1 - y0};
}

// The index is the foreignObject's place in tree order, and a null slot has nothing to show. The
// height goes unused as the scale comes from the width.
std::optional<svg::ForeignPicture> PagePictures::foreign_content(size_t index, float css_w, float css_h,
                                                                 uint32_t width, uint32_t) {
  if (index >= entry_.foreign.size() || !entry_.foreign[index]) return std::nullopt;
  return draw_foreign_content(*entry_.foreign[index], css_w, css_h, width, [&](raster::Surface& surface) {
    return Painter{
        .surface = &surface,
        .text = p_.text,
        .images = p_.images,
        .svg_images = p_.svg_images,
        .scaled_images = p_.scaled_images,
        .form_values = p_.form_values,
        .svg_documents = p_.svg_documents,
        .image_sizes = p_.image_sizes,
        .canvases = p_.canvases,
        .media_frames = p_.media_frames,
    };
  });
}

// Two pictures ready and one failed give ":2:1", and foreign content of generation 7 makes it
// ":2:1:7". Ready pictures are counted per href, so two hrefs naming one URL add two.
std::string pictures_key(const Painter& p, const SvgEntry& entry) {
  size_t ready = 0;
  for (const auto& [href, url] : entry.image_urls) {
    auto it = p.images.find(url);
    ready += it != p.images.end() && it->second;
  }
  std::string key = ":" + std::to_string(ready) + ":" + std::to_string(entry.failed_urls.size());
  if (!entry.foreign.empty()) key += ":" + std::to_string(entry.foreign_generation);
  return key;
}

}  // namespace paint
