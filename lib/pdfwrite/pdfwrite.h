// Writes PDF documents: pages of filled paths, text in embedded subsetted
// fonts, images (JPEG passed through, others compressed), links and an outline.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace font {
struct Face;
}
namespace image {
struct Image;
}

namespace pdfwrite {

// A straight (not premultiplied) colour; `a` 255 is opaque.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// A path in page points, y growing downwards from the top of the page.
class Path {
 public:
  void move_to(float x, float y);
  void line_to(float x, float y);
  void curve_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  void rect(float x, float y, float w, float h);
  // A rectangle with elliptical-quarter corners of radii (top-left,
  // top-right, bottom-right, bottom-left), each no larger than fits.
  void rounded_rect(float x, float y, float w, float h, const float (&radii)[4]);
  bool empty() const { return ops_.empty(); }
  const std::string& ops() const { return ops_; }

 private:
  std::string ops_;
};

using FontId = uint32_t;
using ImageId = uint32_t;

class Document;

// One page being drawn. Coordinates are points with the origin at the
// page's top-left corner and y growing downwards.
class Page {
 public:
  // Restricts what follows to a rectangle (replacing the previous clip);
  // nothing clears it but another clip() or unclip().
  void clip(float x, float y, float w, float h);
  void unclip();
  // What follows, up to the matching end_transform(), is drawn through the
  // affine matrix [a b c d e f] (x, y) -> (a x + c y + e, b x + d y + f),
  // inside the clip in force; clips set meanwhile are in the new space and
  // end with it. Transforms nest.
  void transform(const std::array<float, 6>& matrix);
  void end_transform();
  void fill(const Path& path, Rgba colour, bool even_odd = false);
  // One glyph of font `font` with its origin at (x, baseline y), `size` in
  // points; `character` is the text it stands for (none: unknown). A face
  // standing in for a bold or italic one it lacks is widened by a stroke of
  // its outline (kSyntheticBold) or slanted (kSyntheticItalic). An
  // invisible glyph (kInvisible) paints nothing and is text to select,
  // search and copy only, as over a picture of the same words.
  static constexpr uint8_t kSyntheticBold = 1, kSyntheticItalic = 2, kInvisible = 4;
  void glyph(FontId font, uint16_t glyph, std::optional<uint32_t> character, float size, float x, float y,
             Rgba colour, uint8_t synthetic = 0);
  // A picture at `opacity`, mixed with what lies under it by `blend`, one
  // of PDF's blend modes in the order of CSS's mix-blend-mode keywords (0
  // Normal, 1 Multiply, 2 Screen, 3 Overlay, 4 Darken, 5 Lighten, 6
  // ColorDodge, 7 ColorBurn, 8 HardLight, 9 SoftLight, 10 Difference, 11
  // Exclusion, 12 Hue, 13 Saturation, 14 Color, 15 Luminosity).
  void image(ImageId image, float x, float y, float w, float h, float opacity = 1, uint8_t blend = 0);
  // A clickable area opening `uri`.
  void link(float x, float y, float w, float h, std::string uri);
  // A clickable area going to a point of a page of the same document.
  void link_to(float x, float y, float w, float h, uint32_t page, float target_y);

 private:
  friend class Document;
  struct Run;
  struct Link {
    float x, y, w, h;
    std::string uri;
    uint32_t page = 0;
    float target_y = 0;
  };
  Page(Document& doc, float width, float height) : doc_(&doc), width_(width), height_(height) {}
  void end_text();
  // Closes what is open and compresses the content into `sealed_`, as the
  // file holds it: a long document keeps no more than that of each page.
  void seal();
  void set_fill(Rgba colour);
  void set_text_stroke(bool bold, Rgba colour, float size);
  void set_text_mode(int mode);
  void forget_state();
  void put(float v);

  Document* doc_;
  float width_, height_;
  std::string content_;
  std::optional<std::vector<uint8_t>> sealed_;
  std::vector<Link> links_;
  bool clipped_ = false;
  // Whether a clip was in force outside each open transform.
  std::vector<bool> transforms_;
  bool in_text_ = false;
  std::optional<Rgba> fill_;
  // The outline stroke of synthetic bold text: its colour and width, and
  // and the text rendering mode.
  std::optional<Rgba> stroke_;
  float stroke_width_ = -1;
  int text_mode_ = 0;  // the text rendering mode now: 0 fill, 2 fill and stroke, 3 invisible
  // The glyph run being written: its font, size and baseline, and where the
  // pen stands after its last glyph (device text space, points).
  FontId run_font_ = 0;
  float run_size_ = 0, run_y_ = 0, run_pen_ = 0;
  uint8_t run_synthetic_ = 0;
  bool run_open_ = false;
};

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The same face given again answers the same id.
  FontId add_font(std::shared_ptr<const font::Face> face);
  // A baseline or progressive JPEG file kept as it is; `components` 1 (grey),
  // 3 (YCbCr/RGB) or 4 (CMYK, Adobe-inverted as Adobe writers make it).
  ImageId add_jpeg(std::vector<uint8_t> bytes, uint32_t width, uint32_t height, uint8_t components);
  // Premultiplied pixels, compressed; any transparency becomes a soft mask.
  ImageId add_pixels(const image::Image& pixels);
  // A new page of `width` x `height` points, valid until finish(). The
  // page before it is done then: its content is compressed as the file
  // will hold it, and only links may still be added to it.
  Page& add_page(float width, float height);
  // An outline entry for the page `page` at `y` points from its top; levels
  // start at 1, and an entry nests under the last one of a lower level.
  void add_outline(std::string title, uint32_t level, uint32_t page, float y);
  void set_title(std::string title) { title_ = std::move(title); }

  // The whole file.
  std::vector<uint8_t> finish();

  // The records kept of fonts and images (pdfwrite/objects.h).
  struct Font;
  struct Image;

 private:
  friend class Page;
  struct Outline {
    std::string title;
    uint32_t level, page;
    float y;
  };
  // The graphics-state resource name ("/Ga{}") of a fill alpha and a blend mode.
  uint32_t alpha_state(uint8_t alpha, uint8_t blend = 0);
  Font& font(FontId id);

  std::vector<std::unique_ptr<Font>> fonts_;
  std::vector<std::unique_ptr<Image>> images_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<Outline> outline_;
  struct AlphaState {
    uint8_t alpha, blend;
    bool operator==(const AlphaState&) const = default;
  };
  std::vector<AlphaState> alphas_;
  std::string title_;
};

// zlib-wrapped DEFLATE of `data` (the FlateDecode filter's format).
std::vector<uint8_t> flate(const uint8_t* data, size_t size);

}  // namespace pdfwrite
