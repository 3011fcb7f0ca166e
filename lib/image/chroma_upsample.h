// Row filters for chroma upsampling shared by the JPEG and VP8 decoders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

// Vertical pass: t[i] = 3 × near[i] + far[i], or near[i] when far is null, for i < n.
void vertical_filter(const uint8_t* near, const uint8_t* far, size_t n, int16_t* t);

// The 2:1 horizontal triangle filter producing w output samples from a row
// t of at least 2 entries with t[-1] = t[0] and t[n] = t[n - 1] in place:
// output x even is (3 t[x/2] + t[x/2 - 1] + a) >> shift, x odd is
// (3 t[x/2] + t[x/2 + 1] + b) >> shift.
void h2_filter(const int16_t* t, size_t w, int a, int b, int shift, uint8_t* out);

}  // namespace image
