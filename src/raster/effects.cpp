/*
 * Works in place on 32-bit pixels with alpha in the top byte. The two filters read an image's own
 * alpha and write the result back premultiplied. The two blends walk the rectangle blended_pixels
 * returns and hand source pixels of nonzero alpha to blend_pixel, with a backdrop alpha of 1 in
 * draw_blended and one from a plane in draw_blended_in_group. pair_alpha returns its plane in that
 * same row-by-row layout, so both have to be given the same rectangle.
 */
#include "raster/effects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/blend.h"
#include "raster/blur.h"
#include "raster/pixel.h"

namespace raster {

namespace {

float unit(uint32_t byte) { return static_cast<float>(byte) * (1.0f / 255.0f); }
uint32_t to_byte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

void apply_colour_matrix(image::Image& img, const ColourMatrix& m) {
  const auto& r = m.rgb;
  for (uint32_t& p : img.pixels) {
    const uint32_t a = p >> 24;
    // A transparent pixel has no straight colour to divide out, so it stays as it is and the
    // matrix's offsets do not tint it.
    if (a == 0) continue;
    const float fa = unit(a);
    const float c[3] = {unit(p >> 16 & 0xFF) / fa, unit(p >> 8 & 0xFF) / fa, unit(p & 0xFF) / fa};
    const uint32_t out_a = to_byte(fa * m.alpha);
    // Once alpha rounds to nothing the colour goes too, as a premultiplied pixel can't hold colour
    // without alpha.
    if (out_a == 0) {
      p = 0;
      continue;
    }
    uint32_t out[3];
    for (int i = 0; i < 3; ++i) {
      const float v = r[4 * i] * c[0] + r[4 * i + 1] * c[1] + r[4 * i + 2] * c[2] + r[4 * i + 3];
      out[i] = image::premultiply_channel(to_byte(v), out_a);
    }
    p = out_a << 24 | out[0] << 16 | out[1] << 8 | out[2];
  }
}

// Moves the alpha first and blurs it after, in a plane of its own, so the image's pixels stay
// intact until the last loop draws them over the shadow.
void apply_drop_shadow(image::Image& img, int32_t dx, int32_t dy, float sigma, uint32_t colour) {
  const size_t w = img.width, h = img.height;
  if (w == 0 || h == 0 || (colour >> 24) == 0) return;
  std::vector<uint8_t> alpha(w * h, 0);
  for (size_t y = 0; y < h; ++y) {
    const int64_t sy = static_cast<int64_t>(y) - dy;
    if (sy < 0 || sy >= static_cast<int64_t>(h)) continue;
    for (size_t x = 0; x < w; ++x) {
      const int64_t sx = static_cast<int64_t>(x) - dx;
      // With dx = 3, plane column 5 takes image column 2, while columns 0 to 2 have no source and
      // keep their zero.
      if (sx >= 0 && sx < static_cast<int64_t>(w)) alpha[y * w + x] = img.pixels[static_cast<size_t>(sy) * w + static_cast<size_t>(sx)] >> 24;
    }
  }
  blur_plane(alpha, w, h, sigma);
  const uint32_t ca = colour >> 24, cr = colour >> 16 & 0xFF, cg = colour >> 8 & 0xFF, cb = colour & 0xFF;
  for (size_t i = 0; i < w * h; ++i) {
    const uint32_t a = image::premultiply_channel(alpha[i], ca);
    if (a == 0) continue;
    const uint32_t shadow = a << 24 | image::premultiply_channel(cr, a) << 16 | image::premultiply_channel(cg, a) << 8 |
                            image::premultiply_channel(cb, a);
    // The image over its shadow, both premultiplied.
    const uint32_t p = img.pixels[i];
    const uint32_t inv = 255 - (p >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
      const uint32_t v = (p >> shift & 0xFF) + image::premultiply_channel(shadow >> shift & 0xFF, inv);
      // The two terms are rounded apart, so the sum is held to 255; a larger one would carry into
      // the next channel.
      out |= std::min<uint32_t>(v, 255) << shift;
    }
    img.pixels[i] = out;
  }
}

ClipRect blended_pixels(const Surface& surface, const image::Image& img, int32_t x, int32_t y) {
  return intersect({x, y, x + static_cast<int32_t>(img.width), y + static_cast<int32_t>(img.height)},
                   surface.usable_clip());
}

namespace {

// The blend of source pixel s (premultiplied, alpha above 0) over the
// premultiplied backdrop d of alpha ab at `opacity`.
uint32_t blend_pixel(uint32_t s, uint32_t d, float ab, uint8_t mode, float opacity) {
  const float a = unit(s >> 24), weight = a * opacity;
  image::blend::Rgb cb{{unit(d >> 16 & 0xFF), unit(d >> 8 & 0xFF), unit(d & 0xFF)}};
  image::blend::Rgb cs{{unit(s >> 16 & 0xFF) / a, unit(s >> 8 & 0xFF) / a, unit(s & 0xFF) / a}};
  for (float& c : cs.c) c = std::min(c, 1.0f);
  // Kept premultiplied, because the last step starts from the pixel as it lies on the surface; cb
  // is made straight for the blend function.
  const image::blend::Rgb backdrop = cb;
  if (ab < 1) {
    for (float& c : cb.c) c = ab > 0 ? std::min(c / ab, 1.0f) : 0.0f;
  }
  const image::blend::Rgb b = image::blend::blend(mode, cb, cs);
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    // With ab 0.5, a stored 0.2 is a straight 0.4. A mode that multiplies gives 0.2 for a source
    // of 0.5, mixed is 0.25 + 0.1 = 0.35, and a weight of 0.5 moves 0.2 to 0.275. At ab 0 this is
    // plain source-over.
    const float mixed = (1 - ab) * cs.c[i] + ab * b.c[i];
    out |= to_byte(backdrop.c[i] + weight * (mixed - backdrop.c[i])) << (16 - 8 * i);
  }
  return out;
}

}  // namespace

void draw_blended(Surface& surface, const image::Image& img, int32_t x, int32_t y, uint8_t mode, float opacity) {
  if (surface.recorder) {
    // What lies under it is drawn later, from the recording.
    surface.draw_image(std::make_shared<const image::Image>(img), x, y, opacity, mode);
    return;
  }
  if (mode == image::blend::kNormal) {
    surface.draw_image(img, x, y, opacity);
    return;
  }
  const float o = std::clamp(opacity, 0.0f, 1.0f);
  const ClipRect r = blended_pixels(surface, img, x, y);
  // Written as !(o > 0) so that a NaN opacity, which clamp lets through, draws nothing as well.
  if (r.empty() || !(o > 0)) return;
  for (int32_t Y = r.y0; Y < r.y1; ++Y) {
    uint32_t* line = surface.pixels.data() + static_cast<size_t>(Y) * surface.width;
    const uint32_t* src = img.pixels.data() + static_cast<size_t>(Y - y) * img.width;
    for (int32_t X = r.x0; X < r.x1; ++X) {
      const uint32_t s = src[X - x];
      if (s >> 24) line[X] = blend_pixel(s, line[X], 1.0f, mode, o);
    }
  }
}

void draw_blended_in_group(Surface& black, const image::Image& img, int32_t x, int32_t y, uint8_t mode,
                           float opacity, std::span<const uint8_t> backdrop_alpha) {
  const float o = std::clamp(opacity, 0.0f, 1.0f);
  const ClipRect r = blended_pixels(black, img, x, y);
  const size_t rw = static_cast<size_t>(int64_t{r.x1} - r.x0);
  // The empty test has to come first, as rw may have wrapped from a negative width. A plane too
  // short for the rectangle, such as the empty one pair_alpha returns on a mismatch, draws
  // nothing.
  if (r.empty() || !(o > 0) || backdrop_alpha.size() < rw * static_cast<size_t>(int64_t{r.y1} - r.y0)) return;
  for (int32_t Y = r.y0; Y < r.y1; ++Y) {
    uint32_t* line = black.pixels.data() + static_cast<size_t>(Y) * black.width;
    const uint32_t* src = img.pixels.data() + static_cast<size_t>(Y - y) * img.width;
    const uint8_t* ab = backdrop_alpha.data() + static_cast<size_t>(Y - r.y0) * rw;
    for (int32_t X = r.x0; X < r.x1; ++X) {
      const uint32_t s = src[X - x];
      if (s >> 24) line[X] = blend_pixel(s, line[X], unit(ab[X - r.x0]), mode, o);
    }
  }
}

// rect is not limited to the surface here, so it has to lie inside it.
std::vector<uint32_t> copy_pixels(const Surface& surface, const ClipRect& rect) {
  std::vector<uint32_t> out;
  if (rect.empty()) return out;
  out.reserve(static_cast<size_t>(int64_t{rect.x1} - rect.x0) * static_cast<size_t>(int64_t{rect.y1} - rect.y0));
  for (int32_t y = rect.y0; y < rect.y1; ++y) {
    const uint32_t* row = surface.pixels.data() + static_cast<size_t>(y) * surface.width;
    out.insert(out.end(), row + rect.x0, row + rect.x1);
  }
  return out;
}

// A drawing of alpha A lets 255 - A of the white through in each channel and nothing of the black,
// so 255 minus the difference is A: 40 over black and 167 over white give 128. The result is empty
// when the two sides differ in pixel count.
std::vector<uint8_t> pair_alpha(std::span<const uint32_t> black, const Surface& white, const ClipRect& rect) {
  std::vector<uint8_t> out;
  std::vector<uint32_t> w = copy_pixels(white, rect);
  if (w.size() != black.size()) return out;
  out.resize(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t bc = black[i] >> shift & 0xFF, wc = w[i] >> shift & 0xFF;
      sum += wc >= bc ? 255 - (wc - bc) : 255;
    }
    // Adding 1 before dividing by 3 rounds to nearest: a sum of 383 gives 128, one of 382 gives
    // 127.
    out[i] = static_cast<uint8_t>((sum + 1) / 3);
  }
  return out;
}

}  // namespace raster
