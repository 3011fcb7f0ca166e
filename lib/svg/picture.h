// The pictures image elements name: what the embedder hands the renderer
// for an href it loaded (raster pixels, or an SVG picture drawn at the size
// asked for), and the drawing of an image element into its viewport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace svg {

// Premultiplied 0xAARRGGBB pixels, width × height, top row first, kept alive
// by `owner`.
struct Picture {
  std::shared_ptr<const void> owner;
  std::span<const uint32_t> pixels;
  uint32_t width = 0, height = 0;
};

// A picture's size in CSS px; `fits_itself` for one that fits its own
// content into whatever viewport it is given (an SVG picture with a
// viewBox), which then fills the image element's whole viewport.
struct PictureSize {
  float width = 0, height = 0;
  bool fits_itself = false;
  // The picture failed to load and stands for the broken-image sign, drawn
  // only into an image element that gives both its width and height.
  bool broken = false;
};

// The HTML content of a foreignObject drawn as a picture of `area`, in CSS
// px from the element's x and y: its rectangle, or more where its overflow
// is visible and the content reaches past it.
struct ForeignPicture {
  Picture picture;
  float x = 0, y = 0, width = 0, height = 0;
};

// Implemented by the embedder over the pictures it loaded.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // The size in CSS px of the picture `href` names (as written in the
  // document), or none while it is not loaded, when it failed (unless a
  // broken-image sign stands for it) or may not be shown here.
  virtual std::optional<PictureSize> natural_size(std::string_view href) = 0;
  // Its pixels for drawing at css_w × css_h CSS px over about `width` ×
  // `height` device pixels: a raster picture answers its own, an SVG one is
  // drawn at that size.
  virtual std::optional<Picture> pixels(std::string_view href, float css_w, float css_h, uint32_t width,
                                        uint32_t height) = 0;
  // The HTML content of the document's `index`th foreignObject (in tree
  // order) laid out as a css_w × css_h CSS px block, drawn at the scale
  // that gives that block width × height device pixels; none where the
  // embedder lays out no such content.
  virtual std::optional<ForeignPicture> foreign_content(size_t /*index*/, float /*css_w*/, float /*css_h*/,
                                                        uint32_t /*width*/, uint32_t /*height*/) {
    return std::nullopt;
  }
};

}  // namespace svg
