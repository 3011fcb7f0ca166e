// getImageData, putImageData and drawImage, with the rectangle arithmetic in 64 bits.
#include "canvas/pixels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "base/cpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace canvas {

uint32_t premultiply_bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return uint32_t(a) << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

namespace {

std::atomic<bool> shared_surfaces = true;  // see set_shared_surfaces

// floor(2^32 / a) + 1 for each alpha: (n × it) >> 32 is n / a for every n
// below 2^16, as the tests check for every channel and alpha.
constexpr std::array<uint64_t, 256> kAlphaReciprocal = [] {
  std::array<uint64_t, 256> t{};
  for (uint64_t a = 1; a < 256; ++a) t[a] = (uint64_t(1) << 32) / a + 1;
  return t;
}();

#if defined(__x86_64__) && defined(__GNUC__)
// premultiply_bytes on eight straight RGBA pixels, as canvas pixels: x / 255
// for x = c × a + 127 is (x + 1 + (x >> 8)) >> 8, as the tests check for
// every channel and alpha, and every step of it fits in 16 bits (x is at
// most 65152, the sum at most 65407), so the channels are worked out
// sixteen at a time. The alpha's own lane is weighed by 255, which gives
// it back. Eight opaque pixels need only their bytes turned, eight clear
// ones are 0.
__attribute__((target("avx2"))) __m256i premultiply8(__m256i rgba) {
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xff000000u));
  if (_mm256_testz_si256(rgba, alpha)) return _mm256_setzero_si256();
  // To B, G, R, A, the canvas pixel's bytes in memory.
  const __m256i p = _mm256_shuffle_epi8(rgba, _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2,
                                                               1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
  if (_mm256_testc_si256(rgba, alpha)) return p;
  // Each pixel's alpha to the 16-bit lanes of its colours, 255 to its own.
  const char z = char(0x80);
  const __m256i spread = _mm256_setr_epi8(6, z, 6, z, 6, z, z, z, 14, z, 14, z, 14, z, z, z, 6, z, 6, z, 6, z, z, z,
                                          14, z, 14, z, 14, z, z, z);
  const __m256i own = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
  auto mul = [&](__m256i c) __attribute__((target("avx2"), always_inline)) {
    const __m256i m = _mm256_mullo_epi16(c, _mm256_or_si256(_mm256_shuffle_epi8(c, spread), own));
    const __m256i x = _mm256_add_epi16(m, _mm256_set1_epi16(127)), x1 = _mm256_add_epi16(m, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x1, _mm256_srli_epi16(x, 8)), 8);
  };
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(mul(_mm256_unpacklo_epi8(p, zero)), mul(_mm256_unpackhi_epi8(p, zero)));
}

// premultiply8 along a row of n straight RGBA pixels, n at least 8; the
// last eight overlap the ones before where n is not a whole number of
// eights, and give them the same values.
__attribute__((target("avx2"))) void premultiply_row8(const uint8_t* in, uint32_t* out, size_t n) {
  auto step = [&](size_t i) __attribute__((target("avx2"), always_inline)) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), premultiply8(p));
  };
  for (size_t i = 0; i + 8 < n; i += 8) step(i);
  step(n - 8);
}

// unpremultiply_bytes on eight pixels at a time, the quotient in floats: n =
// c × 255 + a / 2 is below 2^16, so n / a lies at least 1 / a from any whole
// number it is not, far more than the float rounding below 256 moves it, and
// the truncated float quotient is the integer one (above 255 both give 255).
// Answers how many pixels it did.
__attribute__((target("avx2"))) size_t unpremultiply_row8(const uint32_t* in, uint8_t* out, size_t n) {
  size_t i = 0;
  const __m256i byte = _mm256_set1_epi32(255);
  for (; i + 8 <= n; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i a = _mm256_srli_epi32(p, 24);
    const __m256i half = _mm256_srli_epi32(a, 1);
    const __m256 af = _mm256_cvtepi32_ps(a);
    auto div = [&](int shift) __attribute__((target("avx2"), always_inline)) {
      const __m256i c = _mm256_and_si256(_mm256_srli_epi32(p, shift), byte);
      const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(c, byte), half);
      return _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(top), af)), byte);
    };
    __m256i rgba = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(div(0), 16)),
                                   _mm256_or_si256(_mm256_slli_epi32(div(8), 8), div(16)));
    // A clear pixel reads as four zeros (its quotients are not numbers).
    rgba = _mm256_andnot_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()), rgba);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), rgba);
  }
  return i;
}
#endif

}  // namespace

void unpremultiply_bytes(uint32_t pixel, uint8_t* rgba) {
  const uint32_t a = pixel >> 24;
  if (a == 0) {
    std::fill_n(rgba, 4, uint8_t(0));
    return;
  }
  if (a == 255) {
    rgba[0] = uint8_t(pixel >> 16), rgba[1] = uint8_t(pixel >> 8), rgba[2] = uint8_t(pixel), rgba[3] = 255;
    return;
  }
  // (c × 255 + a / 2) / a, by the reciprocal instead of a division.
  const uint64_t reciprocal = kAlphaReciprocal[a];
  auto div = [a, reciprocal](uint32_t c) {
    return uint8_t(std::min<uint32_t>(255, uint32_t((uint64_t(c * 255 + a / 2) * reciprocal) >> 32)));
  };
  rgba[0] = div((pixel >> 16) & 255), rgba[1] = div((pixel >> 8) & 255), rgba[2] = div(pixel & 255);
  rgba[3] = uint8_t(a);
}

image::Image image_data_to_pixels(std::span<const uint8_t> bytes, uint32_t width, uint32_t height) {
  image::Image img;
  img.width = width, img.height = height;
  img.pixels.resize(bytes.size() / 4);
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    const uint8_t* p = &bytes[i * 4];
    img.pixels[i] = premultiply_bytes(p[0], p[1], p[2], p[3]);
  }
  return img;
}

std::expected<ImageData, Error> create_image_data(int64_t sw, int64_t sh) {
  if (sw == 0 || sh == 0) return std::unexpected(Error::IndexSizeError);
  const uint64_t w = uint64_t(sw < 0 ? -sw : sw), h = uint64_t(sh < 0 ? -sh : sh);
  if (w > Canvas::kMaxPixels || h > Canvas::kMaxPixels || w * h > Canvas::kMaxPixels)
    return std::unexpected(Error::RangeError);
  ImageData data;
  try {
    data.bytes.assign(w * h * 4, 0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error::RangeError);
  }
  data.width = uint32_t(w), data.height = uint32_t(h);
  return data;
}

std::expected<void, Error> Canvas::read_image_data(int32_t sx32, int32_t sy32, int32_t sw32, int32_t sh32,
                                                   const std::function<uint8_t*(size_t)>& place) const {
  if (sw32 == 0 || sh32 == 0) return std::unexpected(Error::IndexSizeError);
  // In 64 bits a negative size moves the origin without overflowing, even at the i32 limits.
  int64_t sx = sx32, sy = sy32, sw = sw32, sh = sh32;
  if (sw < 0) sx += sw, sw = -sw;
  if (sh < 0) sy += sh, sh = -sh;
  if (uint64_t(sw) * uint64_t(sh) > kMaxPixels) return std::unexpected(Error::IndexSizeError);
  const size_t line = size_t(sw) * 4;
  uint8_t* bytes = place(line * size_t(sh));
  if (!bytes) return std::unexpected(Error::RangeError);  // the script sees what a failed ImageData allocation gives
  // The part of each row on the canvas, as columns of the rectangle (empty
  // when the rectangle lies beside the canvas).
  const int64_t from = std::clamp<int64_t>(-sx, 0, sw), to = std::clamp<int64_t>(int64_t(width_) - sx, from, sw);
  for (int64_t y = 0; y < sh; ++y) {
    uint8_t* out = bytes + size_t(y) * line;
    const int64_t cy = sy + y;
    if (cy < 0 || cy >= int64_t(height_) || from == to) {
      std::fill_n(out, line, uint8_t(0));
      continue;
    }
    std::fill_n(out, size_t(from) * 4, uint8_t(0));
    const uint32_t* row = &pixels()[size_t(cy) * width_ + size_t(sx + from)];
    int64_t x = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (to > from && base::have_avx2()) x += int64_t(unpremultiply_row8(row, out + size_t(from) * 4, size_t(to - from)));
#endif
    for (; x < to; ++x) unpremultiply_bytes(row[x - from], out + size_t(x) * 4);
    std::fill(out + size_t(to) * 4, out + line, uint8_t(0));
  }
  return {};
}

std::expected<ImageData, Error> Canvas::get_image_data(int32_t sx, int32_t sy, int32_t sw, int32_t sh) const {
  ImageData data;
  std::expected<void, Error> read = read_image_data(sx, sy, sw, sh, [&](size_t size) -> uint8_t* {
    try {
      data.bytes.resize(size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return data.bytes.data();
  });
  if (!read) return std::unexpected(read.error());
  data.width = uint32_t(std::abs(int64_t(sw))), data.height = uint32_t(std::abs(int64_t(sh)));
  return data;
}

void Canvas::put_image_data(std::span<const uint8_t> bytes, int32_t width, int32_t height, int32_t dx,
                            int32_t dy, std::optional<DirtyRect> dirty) {
  if (width <= 0 || height <= 0 || bytes.size() / 4 < uint64_t(width) * uint64_t(height)) return;
  int64_t x = 0, y = 0, w = width, h = height;
  if (dirty) {
    x = dirty->x, y = dirty->y, w = dirty->w, h = dirty->h;
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    w = std::min<int64_t>(w, width - x), h = std::min<int64_t>(h, height - y);
  }
  if (w <= 0 || h <= 0) return;
  // The source columns and rows whose destination lies on the canvas.
  const int64_t cx0 = std::max(x, -int64_t(dx)), cx1 = std::min(x + w, int64_t(width_) - dx);
  const int64_t cy0 = std::max(y, -int64_t(dy)), cy1 = std::min(y + h, int64_t(height_) - dy);
  // When no pixel lands on the canvas nothing is written, and a shared
  // surface is not copied.
  uint32_t* const px = cx0 < cx1 && cy0 < cy1 ? written_pixels().data() : nullptr;
  for (int64_t sy = cy0; px && sy < cy1; ++sy) {
    uint32_t* row = &px[size_t(sy + dy) * width_];
    const uint8_t* in = &bytes[size_t(sy) * size_t(width) * 4];
#if defined(__x86_64__) && defined(__GNUC__)
    if (cx1 - cx0 >= 8 && base::have_avx2()) {
      premultiply_row8(in + size_t(cx0) * 4, row + (cx0 + dx), size_t(cx1 - cx0));
      continue;
    }
#endif
    int64_t sx = cx0;
    for (; sx < cx1; ++sx) {
      const uint8_t* p = in + size_t(sx) * 4;
      // Opaque and clear pixels need no products.
      const uint8_t a = p[3];
      row[sx + dx] = a == 255 ? 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                     : a == 0 ? 0u
                              : premultiply_bytes(p[0], p[1], p[2], a);
    }
  }
  ++version_;
}

image::Image Canvas::snapshot() const { return *surface_; }

void set_shared_surfaces(bool on) { shared_surfaces = on; }

std::shared_ptr<const image::Image> Canvas::shared_snapshot() {
  if (!shared_surfaces.load(std::memory_order_relaxed)) return std::make_shared<const image::Image>(snapshot());
  return surface_;
}

image::Pixels& Canvas::written_pixels() {
  if (surface_.use_count() > 1) {
    surface_ = std::make_shared<image::Image>(*surface_);
  } else {
    // Only the canvas hands its surface out, so the count stays one while
    // it writes; the fence orders the writes after the reads of a snapshot
    // let go on another thread.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return surface_->pixels;
}

void Canvas::draw_image_at(const image::Image& img, double dx, double dy) {
  draw_image(img, 0, 0, img.width, img.height, dx, dy, img.width, img.height);
}

void Canvas::draw_image(const image::Image& img, double sx, double sy, double sw, double sh, double dx,
                        double dy, double dw, double dh) {
  for (double v : {sx, sy, sw, sh, dx, dy, dw, dh})
    if (!std::isfinite(v)) return;
  const double iw = img.width, ih = img.height;
  if (iw == 0 || ih == 0 || img.pixels.size() < size_t(img.width) * img.height) return;
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
  if (sw < 0) sx += sw, sw = -sw;
  if (sh < 0) sy += sh, sh = -sh;
  if (dw < 0) dx += dw, dw = -dw;
  if (dh < 0) dy += dh, dh = -dh;
  const double kx = dw / sw, ky = dh / sh;
  if (sx < 0) dx -= sx * kx, dw += sx * kx, sw += sx, sx = 0;
  if (sy < 0) dy -= sy * ky, dh += sy * ky, sh += sy, sy = 0;
  if (sx + sw > iw) dw -= (sx + sw - iw) * kx, sw = iw - sx;
  if (sy + sh > ih) dh -= (sy + sh - ih) * ky, sh = ih - sy;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  const Matrix& m = state_.matrix;
  const Matrix place{kx, 0, 0, ky, dx - sx * kx, dy - sy * ky};
  const Matrix to_device{m.a * place.a, m.b * place.a, m.c * place.d, m.d * place.d,
                         m.a * place.e + m.c * place.f + m.e, m.b * place.e + m.d * place.f + m.f};
  std::optional<Matrix> inverse = to_device.inverse();
  if (!inverse) return;
  PaintSource source = image_source(img, *inverse, state_.image_smoothing);
  source.mode_x = source.mode_y = PaintSource::Clamp;
  source.lo_x = int32_t(std::max(0.0, std::floor(sx)));
  source.hi_x = int32_t(std::max<double>(source.lo_x, std::min(iw - 1, std::ceil(sx + sw) - 1)));
  source.lo_y = int32_t(std::max(0.0, std::floor(sy)));
  source.hi_y = int32_t(std::max<double>(source.lo_y, std::min(ih - 1, std::ceil(sy + sh) - 1)));
  if (!has_shadow()) {
    if (std::optional<DeviceRect> r = device_rect(dx, dy, dw, dh)) {
      if (state_.composite.value == 0 && !state_.clip && source.planar())
        return over_image_rect(*r, source, float(state_.global_alpha));
      composite_rect(*r, source, state_.composite, state_.global_alpha);
      return;
    }
  }
  Polyline shape;
  shape.points = {m.map(dx, dy), m.map(dx + dw, dy), m.map(dx + dw, dy + dh), m.map(dx, dy + dh)};
  shape.closed = shape.has_segments = true;
  fill_resolved({shape}, FillRule::NonZero, source);
}

// A picture or pattern source-over an unrotated rectangle without a clip,
// as most drawImage calls and pattern fillRect calls draw: the sampler's
// colour planes go straight to the row compositor, or the picture's own
// texels where they are the colours. The coverage is composite_rect's,
// worked out once for the rows the rectangle wholly covers along y, so the
// pixels are those composite() gives. A row wholly covered at full weight
// whose colours are opaque texels unmixed takes their pixels as they are,
// which is what the compositor leaves.
void Canvas::over_image_rect(const DeviceRect& r, const PaintSource& source, float k_alpha) {
  const IRect rows = on_canvas(r.pixels);
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return;
  const size_t n = size_t(rows.x1 - rows.x0);
  uint32_t* const px = written_pixels().data();
  std::vector<double> columns(n);
  std::vector<float>& cover = coverage_row_;
  if (cover.size() < 2 * n) cover.resize(2 * n);
  float* whole = cover.data();  // the rows of coverage 1 along y
  float* part = whole + n;      // a row partly covered along y
  bool whole_any = false, drew = false;
  // Every row reads the same columns, so the first row tells whether the texels are the colours.
  bool texel_rows = true;
  for (size_t i = 0; i < n; ++i) {
    const double x = rows.x0 + double(i);
    columns[i] = std::max(0.0, std::min(x + 1, r.x1) - std::max(x, r.x0));
    whole[i] = float(columns[i]), whole_any = whole_any || whole[i] > 0;
  }
  // Only the first and the last column can be partly covered.
  const bool replaced = k_alpha == 1 && whole[0] == 1 && whole[n - 1] == 1;
  for (int32_t y = rows.y0; y < rows.y1; ++y) {
    const double cy = std::max(0.0, std::min(y + 1.0, r.y1) - std::max(double(y), r.y0));
    const float* coverage = whole;
    bool any = whole_any;
    if (cy != 1) {
      any = false;
      for (size_t i = 0; i < n; ++i) part[i] = float(columns[i] * cy), any = any || part[i] > 0;
      coverage = part;
    }
    if (!any) continue;
    drew = true;
    uint32_t* row = &px[size_t(y) * width_] + rows.x0;
    const uint32_t* texels = texel_rows ? source.texel_row(y, rows.x0, n) : nullptr;
    texel_rows = texels != nullptr;
    if (texels) {
      source_over_texels(texels, k_alpha, coverage, row, n);
      continue;
    }
    const PaintSource::PlaneRows colours = source.sample_planes(y, rows.x0, n, replaced && cy == 1);
    if (colours.texels)
      std::copy_n(colours.texels, n, row);
    else
      source_over_planes(colours, k_alpha, coverage, row, n);
  }
  if (drew) ++version_;
}

}  // namespace canvas
