#include "raster/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace raster {

namespace {

// The three boxes that stand for a Gaussian: each one's width and how far its
// window reaches before the value it writes.
struct Boxes {
  int32_t size[3];
  int32_t left[3];
  // The product of the widths: what the three sums are divided by.
  uint64_t divisor() const { return uint64_t(size[0]) * uint64_t(size[1]) * uint64_t(size[2]); }
};

// Wider boxes than this blur no visible picture differently.
constexpr int32_t kMaxBox = 65535;

// Boxes of width d = floor(sigma * 3 * sqrt(2 pi) / 4 + 0.5): three centred
// ones when d is odd; else two of d, one reaching a pixel further left and
// one a pixel further right, and a third of d + 1 centred. None when d is 1
// or less.
std::optional<Boxes> boxes_for(float sigma) {
  if (!(sigma > 0)) return std::nullopt;
  const double w = std::floor(double(sigma) * 3.0 * std::sqrt(2.0 * 3.141592653589793) / 4.0 + 0.5);
  if (!(w > 1)) return std::nullopt;
  const int32_t d = w > kMaxBox ? kMaxBox : static_cast<int32_t>(w);
  if (d % 2 == 1) return Boxes{{d, d, d}, {d / 2, d / 2, d / 2}};
  return Boxes{{d, d, d + 1}, {d / 2, d / 2 - 1, d / 2}};
}

// One box along items of c channels each: out[i] for i from out_lo to
// out_lo + out_n - 1 is the sum of in[j] over j from i - left to
// i - left + size - 1, in holding the items from in_lo to in_lo + in_n - 1
// and nothing lying past them. `acc` holds c running sums.
template <typename In, typename Sum>
void box_sums(const In* in, int64_t in_lo, int64_t in_n, Sum* out, int64_t out_lo, int64_t out_n, size_t c,
              int32_t size, int32_t left, Sum* acc) {
  std::fill(acc, acc + c, Sum{0});
  const int64_t in_hi = in_lo + in_n;
  auto item = [&](int64_t j) { return in + static_cast<size_t>(j - in_lo) * c; };
  const int64_t first = std::max(out_lo - left, in_lo), end = std::min(out_lo - left + size, in_hi);
  for (int64_t j = first; j < end; ++j) {
    const In* v = item(j);
    for (size_t k = 0; k < c; ++k) acc[k] += v[k];
  }
  for (int64_t i = out_lo; i < out_lo + out_n; ++i) {
    Sum* o = out + static_cast<size_t>(i - out_lo) * c;
    std::copy(acc, acc + c, o);
    const int64_t in_next = i - left + size, out_next = i - left;
    if (in_next >= in_lo && in_next < in_hi) {
      const In* v = item(in_next);
      for (size_t k = 0; k < c; ++k) acc[k] += v[k];
    }
    if (out_next >= in_lo && out_next < in_hi) {
      const In* v = item(out_next);
      for (size_t k = 0; k < c; ++k) acc[k] -= v[k];
    }
  }
}

// How far a box's window reaches from the value it writes, on its longer side.
int32_t box_reach(const Boxes& b, int i) { return std::max(b.left[i], b.size[i] - 1 - b.left[i]); }

// Blurs a line of n items of c bytes in place through the three boxes, the
// sums kept whole and divided once at the end, rounded to nearest. The
// first two boxes' sums are kept past the line's ends as far as the later
// boxes read them, so that a line cut short of what spreads past it is
// blurred as the whole would be.
template <typename Sum>
struct LineBlur {
  Boxes boxes;
  std::vector<Sum> a, b, acc;

  void run(uint8_t* line, size_t n, size_t c) {
    const int64_t count = static_cast<int64_t>(n);
    const int64_t e2 = box_reach(boxes, 2), e1 = e2 + box_reach(boxes, 1);
    a.resize(static_cast<size_t>(count + 2 * e1) * c), b.resize(static_cast<size_t>(count + 2 * e2) * c);
    acc.resize(c);
    box_sums(line, 0, count, a.data(), -e1, count + 2 * e1, c, boxes.size[0], boxes.left[0], acc.data());
    box_sums(a.data(), -e1, count + 2 * e1, b.data(), -e2, count + 2 * e2, c, boxes.size[1], boxes.left[1],
             acc.data());
    box_sums(b.data(), -e2, count + 2 * e2, a.data(), 0, count, c, boxes.size[2], boxes.left[2], acc.data());
    const size_t len = n * c;
    const uint64_t d = boxes.divisor();
    if constexpr (sizeof(Sum) == 4) {
      // 255 d stays below 2^32: a reciprocal of 40 bits rounds as the division does.
      const uint64_t m = ((uint64_t{1} << 40) + d / 2) / d;
      for (size_t i = 0; i < len; ++i) line[i] = static_cast<uint8_t>((a[i] * m + (uint64_t{1} << 39)) >> 40);
    } else {
      for (size_t i = 0; i < len; ++i) line[i] = static_cast<uint8_t>(std::min<uint64_t>((a[i] + d / 2) / d, 255));
    }
  }
};

// Columns blurred at once: a strip of them is copied out row by row so that
// each row of the strip is one item of the line.
constexpr size_t kStripBytes = 64;

template <typename Sum>
void blur_bytes(uint8_t* data, size_t width, size_t height, size_t channels, const Boxes& boxes) {
  LineBlur<Sum> line{boxes, {}, {}, {}};
  for (size_t y = 0; y < height; ++y) line.run(data + y * width * channels, width, channels);
  const size_t per_strip = std::max<size_t>(kStripBytes / channels, 1);
  std::vector<uint8_t> strip;
  for (size_t x = 0; x < width; x += per_strip) {
    const size_t bytes = std::min(per_strip, width - x) * channels;
    strip.resize(bytes * height);
    for (size_t y = 0; y < height; ++y) std::memcpy(strip.data() + y * bytes, data + (y * width + x) * channels, bytes);
    line.run(strip.data(), height, bytes);
    for (size_t y = 0; y < height; ++y) std::memcpy(data + (y * width + x) * channels, strip.data() + y * bytes, bytes);
  }
}

void blur(uint8_t* data, size_t width, size_t height, size_t channels, float sigma) {
  const std::optional<Boxes> boxes = boxes_for(sigma);
  if (!boxes || width == 0 || height == 0) return;
  // Each sum is at most 255 times the divisor.
  if (boxes->divisor() <= UINT32_MAX / 255) {
    blur_bytes<uint32_t>(data, width, height, channels, *boxes);
  } else {
    blur_bytes<uint64_t>(data, width, height, channels, *boxes);
  }
}

}  // namespace

void blur_image(image::Image& img, float sigma) {
  if (img.pixels.size() < size_t{img.width} * img.height) return;
  blur(reinterpret_cast<uint8_t*>(img.pixels.data()), img.width, img.height, 4, sigma);
}

void blur_plane(std::span<uint8_t> plane, size_t width, size_t height, float sigma) {
  if (plane.size() < width * height) return;
  blur(plane.data(), width, height, 1, sigma);
}

int32_t blur_reach(float sigma) {
  const std::optional<Boxes> boxes = boxes_for(sigma);
  if (!boxes) return 0;
  int32_t before = 0, after = 0;
  for (int i = 0; i < 3; ++i) before += boxes->left[i], after += boxes->size[i] - 1 - boxes->left[i];
  return std::max(before, after);
}

}  // namespace raster
