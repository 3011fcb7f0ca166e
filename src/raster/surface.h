// The software raster target: 0x00RRGGBB pixels with an integer clip, the
// drawing primitives, paint-command recording and black/white layer pairs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "image/image.h"

namespace text {
struct GlyphBitmap;
}

namespace raster {

// Half-open device rectangle [x0, x1) x [y0, y1).
struct ClipRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool operator==(const ClipRect&) const = default;
};

ClipRect intersect(const ClipRect& a, const ClipRect& b);

// Corner radii in the order top-left, top-right, bottom-right, bottom-left.
using Radii = std::array<float, 4>;

struct RoundedRect {
  float x = 0, y = 0, w = 0, h = 0;
  Radii radii{};
  bool operator==(const RoundedRect&) const = default;
};

// Per-side values in the order top, right, bottom, left.
using SideWidths = std::array<float, 4>;
using SideColours = std::array<uint32_t, 4>;

// --- Paint commands recorded instead of pixels -----------------------------

struct SharedImage {
  std::shared_ptr<const image::Image> image;
};
struct UrlImage {
  std::string url;
  std::shared_ptr<const image::Image> image;
};
using ImageSource = std::variant<SharedImage, UrlImage>;

struct FillRect {
  float x, y, w, h;
  uint32_t colour;
};
struct FillRoundedRect {
  float x, y, w, h;
  Radii radii;
  uint32_t colour;
  std::optional<RoundedRect> hole;
};
// A path of straight subpaths, each closed: subpath k ends before point
// ends[k] (one subpath of all points when `ends` is empty), filled by the
// non-zero rule or, with `even_odd`, the even-odd rule.
struct FillPolygon {
  std::vector<std::pair<float, float>> points;
  uint32_t colour;
  std::vector<uint32_t> ends{};
  bool even_odd = false;
};
struct Glyph {
  std::optional<uint32_t> link;
  uint32_t character = 0xFFFFFFFF;
  float size, x, y;
  uint32_t colour;
  uint16_t face;
  uint16_t glyph;
};
struct DrawImage {
  ImageSource source;
  float x, y, w, h;
  float opacity;
  uint8_t blend = 0;  // the image::blend::Mode it mixes with what lies under it by
};

// A recording's commands between a BeginTransform and its EndTransform (they
// nest) are in a space of their own, clips included: `matrix` [a b c d e f]
// maps their point (x, y) to (a x + c y + e, b x + d y + f) of the space
// around. The commands' clip there is the BeginTransform's.
struct BeginTransform {
  std::array<float, 6> matrix;
};
struct EndTransform {};

struct PaintCommand {
  ClipRect clip;
  std::variant<FillRect, FillRoundedRect, FillPolygon, Glyph, DrawImage, BeginTransform, EndTransform> kind;
};

// --- Gradients ---------------------------------------------------------------

struct GradientStop {
  uint32_t colour;  // straight 0xAARRGGBB
  float position;   // fraction of the gradient line
};

// kind 0 linear (p1 angle in degrees, 0 up, clockwise); kind 1 radial (p1, p2
// centre, p3, p4 radii); any other kind conic (p1, p2 centre, p3 start angle).
struct GradientGeometry {
  uint32_t kind = 0;
  float p1 = 0, p2 = 0, p3 = 0, p4 = 0;
};

uint32_t gradient_color_at(std::span<const GradientStop> stops, float position);

// --- Surface -------------------------------------------------------------------

namespace detail {
// Storage of `bytes` that reads as zero until written. Window-sized
// storage (2 MiB and more) is mapped on its own, in pages of the usual size:
// the system's huge pages come from its large free blocks, which this
// virtual machine's host takes back when they lie unused for a while, so a
// run after a pause paid 8 to 17 ms for the 4 MiB it cleared instead of 3 ms.
// Smaller storage comes from calloc, which takes fresh pages from the system
// as they are and clears only memory used before. Either way no page is
// touched until something paints there (or Surface::populate asks).
void* zeroed_storage(size_t bytes);
// Gives back what zeroed_storage(bytes) answered, with the same `bytes`.
void release_zeroed_storage(void* storage, size_t bytes);
// Makes the pages holding [storage, storage + bytes) present and writable in
// one system call, with their contents as they were (bytes of other blocks
// sharing the first or last page included); a system without that call
// leaves them to fault in where they are written.
void populate_storage(void* storage, size_t bytes);
}  // namespace detail

// Allocates storage that is zero from the start (see detail::zeroed_storage),
// so a window-sized surface costs no pass over its megabytes. The elements a
// vector value-initialises are left as the allocation gave them; the vector
// must not shrink and grow again, which would keep the old values.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(detail::zeroed_storage(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { detail::release_zeroed_storage(p, n * sizeof(T)); }
  template <class U>
  void construct(U*) {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
};

// A surface's pixels, zero until painted.
using Pixels = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;

struct LayerPair;

struct Surface {
  Pixels pixels;
  size_t width = 0;
  size_t height = 0;
  ClipRect clip;
  std::array<uint8_t, 256> gamma{};
  std::unique_ptr<std::array<uint16_t, 256>> glyph_weights;
  uint32_t glyph_weights_alpha = 0;
  std::optional<std::vector<PaintCommand>> recorder;
  // The first surface of a layer pair: the blurred shadows drawn on it keep
  // their weights for the second, which is given the same drawing.
  bool keeps_shadow_masks = false;

  // Zeroed width x height pixels, clip = the whole Surface, no recorder.
  // The pixels are not written here: a page of them is first touched where
  // it is painted.
  Surface(size_t width, size_t height);
  // A recording Surface of that size: no pixel storage, an empty recorder.
  static Surface recording(size_t width, size_t height);
  // Makes every page of the pixels present at once, for a surface that the
  // next paint covers whole (the window's): one system call instead of a
  // page fault for each 4 KiB, about 2.4 ms instead of 3.3 ms for a
  // 1360x860 window. The pixels keep their values.
  void populate();

  // The Surface's own rectangle. Every primitive uses `clip` intersected with
  // it, so a clip computed from rounded or odd geometry never reaches outside.
  ClipRect bounds() const;
  ClipRect usable_clip() const;

  void fill_rect(float x, float y, float w, float h, uint32_t colour);
  void fill_rounded_rect(float x, float y, float w, float h, const Radii& radii, uint32_t colour,
                         const std::optional<RoundedRect>& hole = std::nullopt);
  void fill_border_ring(float x, float y, float w, float h, const Radii& radii,
                        const RoundedRect& inner, const SideWidths& widths,
                        const SideColours& colours);

  void draw_glyph(const text::GlyphBitmap& bitmap, int32_t x, int32_t y, uint32_t colour);
  void draw_image(const image::Image& img, int32_t x, int32_t y, float opacity);
  // As draw_image; a recording Surface shares `img` instead of copying it,
  // and keeps the blend mode it is to be mixed by (drawing pixels, only
  // kNormal is asked for here).
  void draw_image(const std::shared_ptr<const image::Image>& img, int32_t x, int32_t y,
                  float opacity, uint8_t blend = 0);
  void tint_image(const image::Image& img, int32_t x, int32_t y, uint32_t colour);

  // Inverse matrix (a, b, c, d, e, f) maps a destination point to the layer.
  void draw_layer_transformed(const LayerPair& layer, const std::array<float, 6>& inverse,
                              const ClipRect& dest, float opacity);
  // Projective inverse, rows (m0 m1 m2), (m3 m4 m5), (m6 m7 m8): a destination
  // point (x, y) samples the layer at (m0·x + m1·y + m2, m3·x + m4·y + m5)
  // divided by s = m6·x + m7·y + m8; points with s not above 0 lie behind the
  // viewer and take nothing.
  void draw_layer_projective(const LayerPair& layer, const std::array<double, 9>& inverse, const ClipRect& dest,
                             float opacity);
  void draw_layer_masked(const LayerPair& layer, int32_t x, int32_t y,
                         std::span<const uint8_t> mask, float opacity);

  void draw_box_shadow(const RoundedRect& shadow, float sigma, uint32_t colour, bool inset,
                       const RoundedRect& box);

  void fill_gradient(float x, float y, float w, float h, const GradientGeometry& geometry,
                     bool repeating, std::span<const GradientStop> stops, const Radii& radii);
  void fill_gradient_tiles(float x, float y, float w, float h, bool repeat_x, bool repeat_y,
                           const GradientGeometry& geometry, bool repeating,
                           std::span<const GradientStop> stops);

  void fill_polygon(std::span<const std::pair<float, float>> points, uint32_t colour);
  // Fills closed subpaths at once (see FillPolygon for `ends`), so that
  // where they overlap the fill rule decides: holes stay holes.
  void fill_path(std::span<const std::pair<float, float>> points, std::span<const uint32_t> ends,
                 bool even_odd, uint32_t colour);

  // Rebuilds `glyph_weights` for text alpha `alpha` when it changed.
  void prepare_glyph_weights(uint32_t alpha);

 private:
  Surface() = default;
  void blend_span(size_t row, int32_t x0, int32_t x1, uint32_t colour);
};

// Bounds the memory taken by layers alive at one time (nested transformed or
// masked boxes). A layer that would pass the limit is refused, and the caller
// paints the content without it.
class LayerBudget {
 public:
  explicit LayerBudget(uint64_t limit_bytes = uint64_t{256} << 20) : limit_(limit_bytes) {}
  uint64_t used() const { return used_; }
  uint64_t limit() const { return limit_; }

 private:
  friend struct LayerPair;
  friend class GroupLayer;
  uint64_t limit_;
  uint64_t used_ = 0;
};

// Drops the shadow weights that surfaces with keeps_shadow_masks kept on
// this thread (a layer pair does when it is dropped).
void forget_shadow_masks();

// The same drawing made over black (first) and over white (second), which
// gives colour and alpha although pixels carry none.
struct LayerPair {
  Surface black;
  Surface white;

  LayerPair(size_t width, size_t height);
  // A pair charged to `budget` until it is dropped; none past the limit.
  static std::optional<LayerPair> make(size_t width, size_t height, LayerBudget& budget);
  LayerPair(LayerPair&& other) noexcept;
  LayerPair& operator=(LayerPair&&) = delete;
  ~LayerPair();

  size_t width() const { return black.width; }
  size_t height() const { return black.height; }
  // Premultiplied image of the drawing; none when it left no visible mark.
  std::optional<image::Image> to_image() const;
  // The same of the pixels in `rect` (within the pair) alone.
  std::optional<image::Image> to_image(const ClipRect& rect) const;
  // The least rectangle holding every pixel the drawing touched (where
  // either layer differs from its start); empty when it touched none.
  ClipRect drawn_bounds() const;

 private:
  LayerBudget* budget_ = nullptr;
  uint64_t charged_ = 0;
};

// Coverage (0..1) of the pixel centred at (px, py) by a rounded rectangle
// whose radii are already clamped.
float rounded_rect_coverage(float px, float py, float x, float y, float w, float h,
                            const Radii& radii);
// Columns [start, end) of the row centred at cy that lie wholly inside the
// shape (with a safety margin), limited to [xmin, xmax); start >= end: none.
std::pair<int32_t, int32_t> rounded_rect_inner_span(float cy, float x, float y, float w, float h,
                                                    const Radii& radii, int32_t xmin,
                                                    int32_t xmax);

// Columns [start, end) of the row centred at cy, limited to [xmin, xmax),
// whose pixels are clear of the side edges and of the corners the row
// crosses, so that each has exactly the coverage the top and bottom edges
// give the row; start >= end: none.
std::pair<int32_t, int32_t> rounded_rect_flat_span(float cy, float x, float y, float w, float h,
                                                   const Radii& radii, int32_t xmin,
                                                   int32_t xmax);

// Adds the signed area an edge sweeps into a coverage buffer of `rows` rows of
// `row_len` cells (coordinates relative to the buffer's top-left corner).
void accumulate_edge(std::span<float> buffer, size_t row_len, size_t rows, float x0, float y0,
                     float x1, float y1);

// Off: draw_layer_transformed samples every pixel through the bounds-checked
// path (for tests comparing it with the path for samples inside the layer).
void set_layer_fast_paths_enabled(bool enabled);

}  // namespace raster
