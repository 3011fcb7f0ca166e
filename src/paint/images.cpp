#include "paint/images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "paint/device.h"
#include "paint/painter.h"
#include "paint/svg_entry.h"
#include "paint/svg_pictures.h"
#include "raster/scale.h"
#include "svg/render.h"
#include "text/svg_provider.h"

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
    if (w != 0 && h != 0 && w != layout::kNoNaturalSide && h != layout::kNoNaturalSide) {
      return {static_cast<float>(w), static_cast<float>(h)};
    }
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
  // At its own size the picture is drawn as it is, under the surface's clip:
  // a resampled copy of it would hold the same pixels once more.
  if (width == source->width && height == source->height) {
    surface.draw_image(*source, x, y, opacity);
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

namespace {

// Device width and height rounded, when both lie in 1..max_side.
std::optional<std::pair<uint32_t, uint32_t>> device_size(float w, float h, float scale,
                                                          uint32_t max_side) {
  uint32_t dw = base::saturating_cast<uint32_t>(std::round(w * scale));
  uint32_t dh = base::saturating_cast<uint32_t>(std::round(h * scale));
  if (dw < 1 || dh < 1 || dw > max_side || dh > max_side) return std::nullopt;
  return std::pair{dw, dh};
}

}  // namespace

namespace {

// The rendering of `doc` at width × height filed under `key`, made by
// `render` when the cache has none; null when it cannot be made at that size.
template <typename Render>
raster::ImagePtr cached_rendering(Painter& p, const std::string& key, const svg::Document& doc, uint32_t width,
                                  uint32_t height, Render render) {
  const void* identity = reinterpret_cast<const void*>(static_cast<uintptr_t>(doc.serial()));
  if (raster::ImagePtr hit = p.scaled_images->find(key, identity, width, height)) return hit;
  std::optional<svg::Pixmap> pixmap = render();
  if (!pixmap || pixmap->width != width || pixmap->height != height) return nullptr;
  auto picture = std::make_shared<const image::Image>(image::Image{std::move(pixmap->pixels), width, height});
  p.scaled_images->insert(key, identity, width, height, picture);
  return picture;
}

// A picture without a viewBox keeps its user units: its viewport is its own
// width and height where it has them and the drawn size on a side without
// one (percentages resolve against it), and that viewport is stretched over
// the drawn size as any other image is, drawn as vectors at device size.
raster::ImagePtr unboxed_svg_at(Painter& p, const std::string& url, const svg::Document& doc, float css_w,
                                float css_h, uint32_t width, uint32_t height, svg::TextProvider* text) {
  svg::ExplicitSize given = doc.explicit_size();
  float vw = given.width.value_or(css_w), vh = given.height.value_or(css_h);
  if (!std::isfinite(vw) || !std::isfinite(vh) || !(vw > 0) || !(vh > 0)) return nullptr;
  // Renderings for another viewport are filed apart: the same device size
  // at another zoom lays the picture out anew.
  std::string key = "svg-image:" + url + "@" + std::to_string(vw) + "x" + std::to_string(vh);
  return cached_rendering(p, key, doc, width, height, [&]() -> std::optional<svg::Pixmap> {
    const svg::Document* drawn = &doc;
    std::optional<svg::Document> resized;
    if (doc.intrinsic_size() != std::optional(std::pair{vw, vh})) {
      if (!doc.source()) return std::nullopt;
      auto again = svg::Document::parse(*doc.source(), std::pair{vw, vh}, doc.source());
      if (!again) return std::nullopt;
      resized = std::move(*again);
      drawn = &*resized;
    }
    return drawn->render_scaled(width, height, float(width) / vw, float(height) / vh, 0xFF000000, text);
  });
}

// A picture with a viewBox drawn at a size with fractions of a device pixel
// is fitted into that size and stretched over the whole pixels it covers, as
// a resampled picture is, so that no edge row or column is left uncovered.
raster::ImagePtr fitted_svg_at(Painter& p, const std::string& url, const svg::Document& doc, float fit_w,
                               float fit_h, uint32_t width, uint32_t height, svg::TextProvider* text) {
  std::string key = "svg-image:" + url + "@" + std::to_string(fit_w) + "x" + std::to_string(fit_h);
  return cached_rendering(p, key, doc, width, height, [&]() -> std::optional<svg::Pixmap> {
    return doc.render_fitted(width, height, fit_w, fit_h, 0xFF000000, text);
  });
}

}  // namespace

raster::ImagePtr svg_image_at(Painter& p, const std::string& url, float css_w, float css_h, uint32_t width,
                              uint32_t height) {
  auto it = p.svg_images.find(url);
  if (it == p.svg_images.end() || !it->second || uint64_t{width} * height > kWholeResampleLimit) return nullptr;
  std::optional<text::SvgTextProvider> provider;
  if (p.text) provider.emplace(*p.text);
  svg::TextProvider* text = provider ? &*provider : nullptr;
  if (!it->second->view_box()) return unboxed_svg_at(p, url, *it->second, css_w, css_h, width, height, text);
  const float fit_w = css_w * p.scale, fit_h = css_h * p.scale;
  if (std::isfinite(fit_w) && std::isfinite(fit_h) && fit_w > 0 && fit_h > 0 &&
      (fit_w != float(width) || fit_h != float(height)))
    return fitted_svg_at(p, url, *it->second, fit_w, fit_h, width, height, text);
  raster::ImagePtr picture =
      p.scaled_images->get_svg("svg-image:" + url, *it->second, nullptr, 0, 0, width, height, 0xFF000000, text);
  return picture && picture->width == width && picture->height == height ? picture : nullptr;
}

namespace {

// The broken-image sign, 14 × 16 px at (x, y): a sheet of paper, its top
// right corner folded, showing a sky over a green hill.
struct SignPart {
  float x, y, w, h;
  uint32_t rgb;
};
constexpr SignPart kSignParts[] = {
    {1, 1, 10, 2, 0xc4dcf4}, {1, 3, 12, 6, 0xc4dcf4}, {1, 9, 12, 6, 0x5aaa46},  // sky, hill
    {0, 0, 11, 1, 0x8c8c8c}, {0, 0, 1, 16, 0x8c8c8c}, {0, 15, 14, 1, 0x8c8c8c},  // top, left, bottom
    {13, 3, 1, 13, 0x8c8c8c}, {11, 0, 1, 3, 0x8c8c8c}, {11, 2, 3, 1, 0x8c8c8c},  // right, the fold
};

void paint_broken_sign(Painter& p, float x, float y, bool fixed, float opacity) {
  const auto& kParts = kSignParts;
  uint32_t alpha = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255)) << 24;
  Point at = p.map_point(x, y, fixed);
  for (const SignPart& part : kParts) {
    p.surface->fill_rect(at.x + part.x * p.scale, at.y + part.y * p.scale, part.w * p.scale, part.h * p.scale,
                         alpha | part.rgb);
  }
}

}  // namespace

raster::ImagePtr broken_sign_picture() {
  static const raster::ImagePtr sign = [] {
    image::Image img;
    img.width = 14, img.height = 16;
    img.pixels = image::Pixels(size_t{14} * 16);
    std::fill(img.pixels.begin(), img.pixels.end(), 0u);
    for (const SignPart& part : kSignParts)
      for (uint32_t y = uint32_t(part.y); y < uint32_t(part.y + part.h); ++y)
        for (uint32_t x = uint32_t(part.x); x < uint32_t(part.x + part.w); ++x)
          img.pixels[y * 14 + x] = 0xFF000000u | part.rgb;
    return std::make_shared<const image::Image>(std::move(img));
  }();
  return sign;
}

namespace {

// An image whose picture failed to load: the sign alone where it stands for
// the picture in its text, else, in a box of the size the element asks for
// and with room for it, a silver frame with the sign in its corner.
void paint_broken_image(Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  layout::Rect area = content_box(box);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(area, fixed)));
  if (box.anonymous) return paint_broken_sign(p, area.x, area.y, fixed, opacity);
  if (area.w < 20 || area.h < 20) return;
  uint32_t silver = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255)) << 24 | 0xc0c0c0;
  Point at = p.map_point(area.x, area.y, fixed);
  float w = area.w * p.scale, h = area.h * p.scale, line = p.scale;
  p.surface->fill_rect(at.x, at.y, w, line, silver);
  p.surface->fill_rect(at.x, at.y + h - line, w, line, silver);
  p.surface->fill_rect(at.x, at.y, line, h, silver);
  p.surface->fill_rect(at.x + w - line, at.y, line, h, silver);
  paint_broken_sign(p, area.x + 2, area.y + 2, fixed, opacity);
}

}  // namespace

void paint_image_content(Painter& p, const LayoutBox& box, const layout::ImageContent& content,
                         bool fixed, float opacity) {
  if (content.broken) return paint_broken_image(p, box, fixed, opacity);
  if (!content.url) return;
  auto it = p.images.find(*content.url);
  if (it == p.images.end() || !it->second) return;
  layout::Rect area = content_box(box);
  if (!(area.w > 0) || !(area.h > 0)) return;
  const raster::ImagePtr& img = it->second;
  auto [iw, ih] = Painter::image_size(p.image_sizes, *content.url, img->width, img->height);
  layout::Rect drawn = object_fit_rect(box.style->object_fit, area, iw, ih);
  auto size = device_size(drawn.w, drawn.h, p.scale, 10000);
  if (!size) return;
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(area, fixed)));
  Point at = p.map_point(drawn.x, drawn.y, fixed);
  if (raster::ImagePtr vectors = svg_image_at(p, *content.url, drawn.w, drawn.h, size->first, size->second)) {
    p.surface->draw_image(vectors, round_px(at.x), round_px(at.y), opacity);
    return;
  }
  Painter::draw_image_url(*p.surface, *p.scaled_images, *content.url, img, size->first,
                          size->second, round_px(at.x), round_px(at.y), opacity);
}

namespace {

// The rendering of the node's SVG document at the device size, with the
// box's text colour as currentColor.
raster::ImagePtr svg_picture(Painter& p, const LayoutBox& box, const layout::Rect& area,
                             uint32_t width, uint32_t height) {
  auto entry = p.svg_documents.find(*box.node);
  if (entry == p.svg_documents.end() || !entry->second->document) return nullptr;
  const SvgEntry& e = *entry->second;
  const css::Color& c = box.style->color;
  uint32_t colour = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", colour);
  std::string key = "svg:" + std::to_string(*box.node) + ":" + hex;
  if (!e.image_urls.empty() || !e.foreign.empty()) key += pictures_key(p, e);
  const std::string* source = e.document->source() ? e.markup.get() : nullptr;
  std::optional<text::SvgTextProvider> provider;
  if (p.text) provider.emplace(*p.text);
  PagePictures pictures(p, e);
  return p.scaled_images->get_svg(key, *e.document, source, area.w, area.h, width, height, colour,
                                  provider ? &*provider : nullptr, &pictures);
}

}  // namespace

void paint_embed_content(Painter& p, const LayoutBox& box, bool fixed, float opacity) {
  if (!box.node) return;
  layout::Rect area = content_box(box);
  layout::Rect device = p.device_rect(area, fixed);
  raster::ClipRect rounded = rounded_rect(device);
  {
    ClipScope clip_scope(*p.surface, rounded);
    if (!p.surface->clip.empty()) {
      p.paint_frame(*box.node, *p.surface, *p.scaled_images, device.x, device.y, p.scale);
    }
  }
  auto size = device_size(area.w, area.h, p.scale, 8000);
  if (!size) return;
  raster::ImagePtr picture;
  if (auto canvas = p.canvases.find(*box.node); canvas != p.canvases.end()) {
    if (!canvas->second.image) return;
    std::string key = "canvas:" + std::to_string(*box.node) + ":" +
                      std::to_string(canvas->second.version);
    picture = p.scaled_images->get_canvas(key, canvas->second.image, size->first, size->second);
  }
  ClipScope clip_scope(*p.surface, rounded);
  if (!picture && record_svg_vectors(p, box, area, fixed, opacity)) return;
  if (!picture) picture = svg_picture(p, box, area, size->first, size->second);
  if (!picture) return;
  p.surface->draw_image(picture, rounded.x0, rounded.y0, opacity);
}

}  // namespace paint
