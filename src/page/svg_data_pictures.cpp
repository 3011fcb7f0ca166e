#include "page/svg_data_pictures.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "net/client.h"
#include "svg/render.h"
#include "text/svg_provider.h"

namespace page {

namespace {

// Pictures inside pictures stop here, and one picture's data: images hold
// at most this many decoded bytes together.
constexpr uint32_t kMaxDepth = 4;
constexpr uint64_t kMaxBytes = uint64_t{64} << 20;

bool is_data_url(std::string_view href) {
  href = svg::trim(href);
  return href.size() > 5 && std::equal(href.begin(), href.begin() + 5, "data:", [](char a, char b) {
           return char(a | 0x20) == b;
         });
}

}  // namespace

std::shared_ptr<DataUrlPictures> DataUrlPictures::of(const svg::Document& doc, uint32_t depth) {
  if (depth >= kMaxDepth) return nullptr;
  auto out = std::make_shared<DataUrlPictures>();
  uint64_t bytes = 0;
  for (const std::string& href : doc.image_hrefs()) {
    if (!is_data_url(href)) continue;
    auto url = net::Url::parse(svg::trim(href));
    if (!url) continue;
    auto answer = net::fetch_local(net::Request{*url});
    if (!answer || !*answer || !(*answer)->body) continue;
    const net::Bytes& body = *(*answer)->body;
    Entry e;
    if (auto plain = image::decode(body)) {
      e.raster = std::make_shared<const image::Image>(std::move(*plain));
      e.size = {float(e.raster->width), float(e.raster->height), false};
      bytes += uint64_t{e.raster->width} * e.raster->height * 4;
    } else {
      std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
      if (!svg::sniff(text) || !base::is_valid_utf8(text)) continue;
      auto nested = svg::Document::parse(text);
      if (!nested) continue;
      nested->carry_pictures(of(*nested, depth + 1));
      auto size = nested->intrinsic_size().value_or(std::pair{300.0f, 150.0f});
      e.size = {size.first, size.second, nested->view_box().has_value()};
      e.vectors = std::make_shared<const svg::Document>(std::move(*nested));
    }
    if (bytes > kMaxBytes) break;
    out->pictures_.emplace(href, std::move(e));
  }
  if (out->pictures_.empty()) return nullptr;
  return out;
}

std::optional<svg::PictureSize> DataUrlPictures::natural_size(std::string_view href) {
  auto it = pictures_.find(std::string(href));
  if (it == pictures_.end()) return std::nullopt;
  return it->second.size;
}

std::optional<svg::Picture> DataUrlPictures::pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                                    uint32_t height) {
  auto it = pictures_.find(std::string(href));
  if (it == pictures_.end()) return std::nullopt;
  const Entry& e = it->second;
  if (e.raster) {
    std::span<const uint32_t> data(e.raster->pixels.data(), e.raster->pixels.size());
    return svg::Picture{e.raster, data, e.raster->width, e.raster->height};
  }
  // An SVG picture is drawn at the size it covers, with this thread's fonts.
  text::SvgTextProvider provider;
  svg::Pixmap map = e.vectors->view_box() ? e.vectors->render_fitted(width, height, css_w, css_h, 0xFF000000, &provider)
                                          : e.vectors->render_scaled(width, height, float(width) / e.size.width,
                                                                     float(height) / e.size.height, 0xFF000000,
                                                                     &provider);
  if (map.width == 0) return std::nullopt;
  auto image = std::make_shared<const image::Image>(image::Image{std::move(map.pixels), map.width, map.height});
  std::span<const uint32_t> data(image->pixels.data(), image->pixels.size());
  return svg::Picture{image, data, image->width, image->height};
}

}  // namespace page
