// Vector pixel-span kernels of the rasteriser, picked at run time by processor
// feature; every kernel gives exactly the result of the scalar blend rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raster::simd {

// Cached processor feature queries (made once per process).
bool has_avx2();
bool has_sse41();

// Forces the scalar paths (for tests comparing the vector and scalar results).
void set_vector_paths_enabled(bool enabled);

// Writes `rgb` into all `count` pixels of `span` (count at least 8). AVX2 only.
void fill_solid_x8(uint32_t* span, size_t count, uint32_t rgb);

// Solid blend of `rgb` with weight `a` (0..256) into floor(count / 8) * 8
// pixels of `span`; returns the number of pixels done. AVX2 only.
size_t fill_span_x8(uint32_t* span, size_t count, uint32_t rgb, uint32_t a);

// Solid blend of `rgb` into floor(count / 8) * 8 pixels of `span`, each at the
// weight (0..256) `weights` gives its byte of `coverage`; returns the number
// of pixels done. AVX2 only.
size_t blend_coverage_x8(uint32_t* span, const uint8_t* coverage, size_t count,
                         const uint16_t* weights, uint32_t rgb);

// The same blend for the first `count` (at most 8) pixels of `span`, pixel
// by pixel as the scalar loop: only those whose coverage is not 0 are read
// and written. It reads 8 bytes of `coverage`, whatever `count`. AVX2 only.
void blend_coverage_tail_x8(uint32_t* span, const uint8_t* coverage, size_t count, const uint16_t* weights,
                            uint32_t rgb);

// Writes 0x00RRGGBB pixels as R, G, B bytes: the first n of `count` pixels,
// n the largest multiple of 8 that leaves at least three pixels over, into
// `out` (room for 3 * count bytes); returns n. It may write up to 8 bytes
// past 3 * n, which the remaining pixels' bytes then overwrite. AVX2 only.
size_t pack_rgb_x8(const uint32_t* pixels, size_t count, uint8_t* out);

// Premultiplied blend of `src` into `dst` at opacity `o` (0..256) over the
// shorter length rounded down to a multiple of 8 (AVX2) or 4 (SSE4.1).
size_t blend_image_span_x8(uint32_t* dst, size_t dst_len, const uint32_t* src, size_t src_len,
                           uint32_t o);
size_t blend_image_span_x4(uint32_t* dst, size_t dst_len, const uint32_t* src, size_t src_len,
                           uint32_t o);

// Each of the `count` pixels of `dst` moves towards the pixel of `src` at
// its place by alpha `a` (0..255), as detail::mix does. Neither span is
// touched past `count`. AVX2 only.
void mix_span_x8(uint32_t* dst, const uint32_t* src, size_t count, uint32_t a);

}  // namespace raster::simd
