/*
 * Keeps scaled bitmaps and rendered vector images by key, source and size, and drops the least
 * recently used when their bytes pass the budget. The getters ask find first and, on a miss, make
 * the image and pass it to insert, which calls evict when needed. That order matters, since find
 * advances tick_ and insert stamps the new entry with it. total_bytes_ is counted from the sizes
 * asked for, by the same byte_size on the way in and out, to stay in step with entries_.
 */
#include "raster/image_cache.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "raster/scale.h"
#include "svg/render.h"

namespace raster {

namespace {

// The product of two 32-bit sides fits in 64 bits, but four times it may not, so it is held at
// UINT64_MAX.
uint64_t byte_size(uint32_t w, uint32_t h) {
  uint64_t px = uint64_t{w} * h;
  return px > UINT64_MAX / 4 ? UINT64_MAX : px * 4;
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

ImagePtr ScaledImageCache::get_scaled(std::string_view url, const ImagePtr& source,
                                         uint32_t width, uint32_t height) {
  if (width == source->width && height == source->height) return source;
  return lookup(url, nullptr, source, width, height);
}

ImagePtr ScaledImageCache::get_canvas(std::string_view key, const ImagePtr& snapshot,
                                         uint32_t width, uint32_t height) {
  // A snapshot never changes, so at its own size it is drawn as it is: a
  // copy would hold the canvas's pixels once more.
  if (width == snapshot->width && height == snapshot->height) return snapshot;
  return lookup(key, nullptr, snapshot, width, height);
}

ImagePtr ScaledImageCache::get_svg(std::string_view key, const svg::Document& document,
                                   const std::string* source, float css_w, float css_h,
                                   uint32_t width, uint32_t height, uint32_t colour,
                                   svg::TextProvider* text, svg::PictureSource* pictures) {
  // Documents are told apart by their serial, unique in the process, so a
  // new document can never be taken for an old one at a reused address.
  const void* identity = reinterpret_cast<const void*>(static_cast<uintptr_t>(document.serial()));
  // An earlier rendering at this size, which edits may have left mostly right.
  ImagePtr earlier;
  uint64_t earlier_serial = 0;
  // This search has to come before find, which drops the key's entries from other sources; the
  // pointer taken here keeps the image alive.
  if (auto it = entries_.find(std::string(key)); it != entries_.end()) {
    for (const ScaledEntry& e : it->second) {
      if (e.source != identity && e.redrawable && e.width == width && e.height == height) {
        earlier = e.image;
        earlier_serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e.source));
      }
    }
  }
  if (ImagePtr hit = find(key, identity, width, height)) return hit;
  const svg::Document* drawn = &document;
  std::optional<svg::Document> resized;
  // A document whose own size differs from the CSS box is parsed again for that box; if that
  // fails, it is drawn as it is.
  if (source && std::isfinite(css_w) && std::isfinite(css_h) && css_w > 0 && css_h > 0 &&
      document.intrinsic_size() != std::optional(std::pair{css_w, css_h})) {
    if (auto again = svg::Document::parse(*source, std::pair{css_w, css_h})) {
      resized = std::move(*again);
      drawn = &*resized;
    }
  }
  if (earlier && !resized) {
    // Held by nobody else now that it left the cache, it is drawn again in
    // place; else a copy is.
    std::shared_ptr<image::Image> again = earlier.use_count() == 1
                                              ? std::const_pointer_cast<image::Image>(std::move(earlier))
                                              : std::make_shared<image::Image>(*earlier);
    // On false a full render follows, and whatever was written to this image is discarded.
    if (document.redraw(again->pixels, width, height, earlier_serial, colour, text, pictures)) {
      insert(key, identity, width, height, again, true);
      return again;
    }
  }
  svg::Pixmap pixmap = drawn->render(width, height, colour, text, pictures);
  // A resized rendering came from the temporary document, so it is not marked as a base for
  // redrawing this one.
  const bool whole = pixmap.whole && !resized;
  // Made as a non-const Image, since a later redraw may cast the const away and write into it.
  auto image = std::make_shared<image::Image>(image::Image{std::move(pixmap.pixels), pixmap.width, pixmap.height});
  insert(key, identity, width, height, image, whole);
  return image;
}

ImagePtr ScaledImageCache::find(std::string_view key, const void* source, uint32_t width,
                                uint32_t height) {
  ++tick_;
  auto it = entries_.find(std::string(key));
  if (it == entries_.end()) return nullptr;
  auto& list = it->second;
  uint64_t dropped = 0;
  // A key serves one source at a time: entries from another go, whatever their size.
  std::erase_if(list, [&](const ScaledEntry& e) {
    if (e.source == source) return false;
    dropped = saturating_add(dropped, byte_size(e.width, e.height));
    return true;
  });
  total_bytes_ -= std::min(total_bytes_, dropped);
  for (auto& e : list) {
    if (e.width == width && e.height == height) {
      e.last_use = tick_;
      return e.image;
    }
  }
  return nullptr;
}

ImagePtr ScaledImageCache::lookup(std::string_view key, const void* source,
                                     const ImagePtr& img, uint32_t width, uint32_t height) {
  if (ImagePtr hit = find(key, source, width, height)) return hit;
  // The image is at least 1 x 1, but its entry is filed under the size asked for, so the same
  // request hits next time. The plain copy is taken when, say, 0 x 50 is asked of a 1 x 50 image.
  uint32_t tw = std::max(width, 1u), th = std::max(height, 1u);
  ImagePtr made = (tw == img->width && th == img->height)
                         ? std::make_shared<const image::Image>(*img)
                         : std::make_shared<const image::Image>(
                               scale_image(*img, tw, th, {0, 0, tw, th}));
  insert(key, source, width, height, made);
  return made;
}

void ScaledImageCache::insert(std::string_view key, const void* source, uint32_t width,
                              uint32_t height, ImagePtr image, bool redrawable) {
  uint64_t size = byte_size(width, height);
  total_bytes_ = saturating_add(total_bytes_, size);
  // The new size is already counted but its entry is not yet listed, so evict makes room for it
  // and cannot drop it. evict may erase this key's list, which is why the list is looked up only
  // afterwards.
  if (total_bytes_ > budget) evict(size);
  entries_[std::string(key)].push_back({std::move(image), source, tick_, width, height, redrawable});
}

void ScaledImageCache::evict(uint64_t new_size) {
  // Aims below the budget so that the next insert need not evict again at once. With a budget of
  // 100 and a total of 110, 20 of it new, keep is 60 and need 50; of three older entries of 30 the
  // first two go, leaving 50.
  uint64_t keep = new_size <= budget ? (budget - new_size) * 3 / 4 : 0;
  uint64_t need = total_bytes_ - std::min(total_bytes_, keep);
  std::vector<std::pair<uint64_t, uint64_t>> uses;  // (last_use, bytes)
  for (const auto& [k, list] : entries_)
    for (const auto& e : list) uses.emplace_back(e.last_use, byte_size(e.width, e.height));
  if (uses.empty()) return;
  std::sort(uses.begin(), uses.end());
  size_t i = 0;
  while (i + 1 < uses.size() && need > uses[i].second) {
    need -= uses[i].second;
    ++i;
  }
  uint64_t threshold = uses[i].first, removed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    std::erase_if(it->second, [&](const ScaledEntry& e) {
      if (e.last_use > threshold) return false;
      removed = saturating_add(removed, byte_size(e.width, e.height));
      return true;
    });
    it = it->second.empty() ? entries_.erase(it) : std::next(it);
  }
  total_bytes_ -= std::min(total_bytes_, removed);
}

}  // namespace raster
