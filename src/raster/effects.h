// Filter effects and blend modes over a group's premultiplied pixels: colour
// matrices, drop shadows, and the group composited back over what lies
// under it with a blend mode.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/image.h"
#include "raster/surface.h"

namespace raster {

// An affine map of straight colours in 0..1 (rows r, g, b: three factors
// and an offset each), the result limited to 0..1, and a factor for alpha.
struct ColourMatrix {
  std::array<float, 12> rgb{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float alpha = 1;
};

// Maps every pixel of a premultiplied image through the matrix.
void apply_colour_matrix(image::Image& img, const ColourMatrix& m);

// Puts a shadow under the image: its alpha blurred with a Gaussian of
// standard deviation `sigma` (blur_plane), moved by (dx, dy) whole
// pixels and coloured `colour` (straight 0xAARRGGBB); the image is drawn
// over it. What the shadow moves past the image's edges is lost: callers
// leave room.
void apply_drop_shadow(image::Image& img, int32_t dx, int32_t dy, float sigma, uint32_t colour);

// Draws the premultiplied image at (x, y) over the surface's opaque pixels
// at `opacity`, its colour blended with the pixels under it by `mode`
// (image::blend::Mode): where the image has alpha a, the result is
// (1 - a) D + a B(D, S). A recording surface records the image with its
// mode.
void draw_blended(Surface& surface, const image::Image& img, int32_t x, int32_t y, uint8_t mode, float opacity);

// The pixels draw_blended writes: the image's rectangle within the clip.
ClipRect blended_pixels(const Surface& surface, const image::Image& img, int32_t x, int32_t y);

// As draw_blended onto the black surface of a layer pair (a group of its
// own), whose backdrop has the alpha `backdrop_alpha` (one byte for each
// pixel of blended_pixels, row by row): the image's colour is blended by
// that share, Cs' = (1 - ab) Cs + ab B(Cb, Cs), and drawn over the pixels.
void draw_blended_in_group(Surface& black, const image::Image& img, int32_t x, int32_t y, uint8_t mode,
                           float opacity, std::span<const uint8_t> backdrop_alpha);

// The alpha of each pixel in `rect` of a drawing made over black (as the
// `black` pixels kept from there, row by row) and over white (`white`).
std::vector<uint8_t> pair_alpha(std::span<const uint32_t> black, const Surface& white, const ClipRect& rect);

// The pixels of `rect` of the surface, row by row.
std::vector<uint32_t> copy_pixels(const Surface& surface, const ClipRect& rect);

}  // namespace raster
