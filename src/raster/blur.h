// Gaussian blurs of premultiplied images and of alpha planes, each
// approximated by three box blurs along the rows and three down the columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image.h"

namespace raster {

// Blurs every channel of the premultiplied image alike with a Gaussian of
// standard deviation `sigma` pixels; past the image's edges lies
// transparent black, and what would spread past them is lost (callers leave
// room, blur_reach). A sigma whose boxes are one pixel wide (below about
// 0.53) changes nothing; one above 532 blurs as 532 does.
void blur_image(image::Image& img, float sigma);

// The same over a plane of one byte a pixel, `width` by `height`.
void blur_plane(std::span<uint8_t> plane, size_t width, size_t height, float sigma);

// How many pixels the blur of `sigma` reaches past what it blurs, on each side.
int32_t blur_reach(float sigma);

}  // namespace raster
