#include "raster/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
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

// Larger sigmas blur as this one, as Chromium's do: a 300 px box under
// blur(600px) and blur(2000px) gives the same pixels there, those of about
// 530 px. It also bounds the zeros a line is held with.
constexpr double kMaxSigma = 532;

// Boxes of width d = floor(sigma * 3 * sqrt(2 pi) / 4 + 0.5): three centred
// ones when d is odd; else two of d, one reaching a pixel further left and
// one a pixel further right, and a third of d + 1 centred. None when d is 1
// or less.
std::optional<Boxes> boxes_for(float sigma) {
  if (!(sigma > 0)) return std::nullopt;
  const double s = std::min(double(sigma), kMaxSigma);
  const double w = std::floor(s * 3.0 * std::sqrt(2.0 * 3.141592653589793) / 4.0 + 0.5);
  if (!(w > 1)) return std::nullopt;
  const int32_t d = static_cast<int32_t>(w);
  if (d % 2 == 1) return Boxes{{d, d, d}, {d / 2, d / 2, d / 2}};
  return Boxes{{d, d, d + 1}, {d / 2, d / 2 - 1, d / 2}};
}

// How far a box's window reaches from the value it writes, on its longer side.
int32_t box_reach(const Boxes& b, int i) { return std::max(b.left[i], b.size[i] - 1 - b.left[i]); }

// Four channels summed at once (plain SSE2 on x86-64).
using U4 = uint32_t __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using F4 = float __attribute__((vector_size(16)));
using B4 = uint8_t __attribute__((vector_size(4)));

// Channels a lane holds, and a lane to and from its bytes: the sum divided
// by the boxes' product, rounded to nearest. Four-channel lanes divide in
// single precision, off by less than 1/10000 of a step, and take sums below
// 2^31 alone, which convert as signed numbers.
template <typename Lane>
constexpr size_t kLaneChannels = std::is_integral_v<Lane> ? 1 : 4;

template <typename Lane>
Lane lane_from(const uint8_t* p, size_t bytes) {
  if constexpr (std::is_integral_v<Lane>) {
    return bytes ? Lane{p[0]} : Lane{0};
  } else {
    return U4{bytes > 0 ? p[0] : 0u, bytes > 1 ? p[1] : 0u, bytes > 2 ? p[2] : 0u, bytes > 3 ? p[3] : 0u};
  }
}

template <typename Lane>
void lane_to(Lane v, uint8_t* p, size_t bytes, double inv) {
  if constexpr (std::is_integral_v<Lane>) {
    if (bytes) p[0] = static_cast<uint8_t>(static_cast<double>(v) * inv + 0.5);
  } else {
    const F4 f = __builtin_convertvector(__builtin_convertvector(v, I4), F4) * static_cast<float>(inv) + 0.5f;
    const B4 r = __builtin_convertvector(__builtin_convertvector(f, I4), B4);
    std::memcpy(p, &r, std::min<size_t>(bytes, 4));
  }
}

// Blurs lines of n items, each of `Lanes` lanes, through the three boxes,
// the sums kept whole and divided once at the end. A line is held with
// zeros on either side, as far as the boxes read; the first two boxes'
// sums are kept past the line's ends as far as the later boxes read them,
// so that a line cut short of what spreads past it is blurred as the whole
// would be.
template <typename Lane, size_t Lanes>
class LineBlur {
 public:
  LineBlur(const Boxes& boxes, size_t n)
      : boxes_(boxes), n_(static_cast<int64_t>(n)), e2_(box_reach(boxes, 2)), e1_(e2_ + box_reach(boxes, 1)),
        pad_(e1_ + box_reach(boxes, 0) + 1), inv_(1.0 / static_cast<double>(boxes.divisor())) {
    const size_t len = static_cast<size_t>(n_ + 2 * pad_) * Lanes;
    for (std::vector<Lane>* v : {&x_, &y_, &z_}) v->assign(len, Lane{});
  }

  // Item i of the line takes `bytes` bytes (at most those of its lanes) from src + i stride.
  void load(const uint8_t* src, size_t stride, size_t bytes) {
    Lane* x = item(x_, 0);
    for (int64_t i = 0; i < n_; ++i, src += stride) {
      for (size_t j = 0; j < Lanes; ++j) {
        const size_t at = j * kLaneChannels<Lane>;
        x[i * int64_t{Lanes} + int64_t(j)] = lane_from<Lane>(src + at, bytes > at ? bytes - at : 0);
      }
    }
  }

  void blur() {
    box(item(x_, 0), item(y_, 0), -e1_, n_ + e1_, 0);
    box(item(y_, 0), item(z_, 0), -e2_, n_ + e2_, 1);
    box(item(z_, 0), item(y_, 0), 0, n_, 2);
  }

  // The blurred line, back where load took it from.
  void store(uint8_t* dst, size_t stride, size_t bytes) {
    const Lane* y = item(y_, 0);
    for (int64_t i = 0; i < n_; ++i, dst += stride) {
      for (size_t j = 0; j < Lanes; ++j) {
        const size_t at = j * kLaneChannels<Lane>;
        if (at < bytes) lane_to<Lane>(y[i * int64_t{Lanes} + int64_t(j)], dst + at, bytes - at, inv_);
      }
    }
  }

 private:
  Lane* item(std::vector<Lane>& v, int64_t i) { return v.data() + (i + pad_) * int64_t{Lanes}; }

  // out[i] for i from lo to hi - 1: the sum of in[j] over the window of box b.
  // The sums wrap as unsigned numbers do, and the true sum is never negative.
  void box(const Lane* __restrict in, Lane* __restrict out, int64_t lo, int64_t hi, int b) const {
    const int64_t size = boxes_.size[b], left = boxes_.left[b];
    Lane acc[Lanes] = {};
    for (int64_t j = lo - left; j < lo - left + size; ++j) {
      for (size_t k = 0; k < Lanes; ++k) acc[k] += in[j * int64_t{Lanes} + int64_t(k)];
    }
    for (int64_t i = lo; i < hi; ++i) {
      Lane* o = out + i * int64_t{Lanes};
      const Lane* next = in + (i - left + size) * int64_t{Lanes};
      const Lane* last = in + (i - left) * int64_t{Lanes};
      for (size_t k = 0; k < Lanes; ++k) {
        o[k] = acc[k];
        acc[k] += next[k] - last[k];
      }
    }
  }

  Boxes boxes_;
  int64_t n_, e2_, e1_, pad_;
  double inv_;
  std::vector<Lane> x_, y_, z_;
};

// Columns blurred at once, as the channels of one line down the strip.
constexpr size_t kStripBytes = 32;

template <typename RowLane, typename ColumnLane, size_t Channels>
void blur_bytes(uint8_t* data, size_t width, size_t height, const Boxes& boxes) {
  LineBlur<RowLane, Channels / kLaneChannels<RowLane>> rows(boxes, width);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = data + y * width * Channels;
    rows.load(row, Channels, Channels);
    rows.blur();
    rows.store(row, Channels, Channels);
  }
  LineBlur<ColumnLane, kStripBytes / kLaneChannels<ColumnLane>> columns(boxes, height);
  const size_t stride = width * Channels;
  for (size_t x = 0; x < stride; x += kStripBytes) {
    const size_t bytes = std::min(kStripBytes, stride - x);
    columns.load(data + x, stride, bytes);
    columns.blur();
    columns.store(data + x, stride, bytes);
  }
}

template <size_t Channels>
void blur(uint8_t* data, size_t width, size_t height, float sigma) {
  const std::optional<Boxes> boxes = boxes_for(sigma);
  if (!boxes || width == 0 || height == 0) return;
  // Each sum is at most 255 times the divisor.
  if (boxes->divisor() > INT32_MAX / 255) {
    blur_bytes<uint64_t, uint64_t, Channels>(data, width, height, *boxes);
  } else if constexpr (Channels == 4) {
    blur_bytes<U4, U4, Channels>(data, width, height, *boxes);
  } else {
    blur_bytes<uint32_t, U4, Channels>(data, width, height, *boxes);
  }
}

}  // namespace

void blur_image(image::Image& img, float sigma) {
  if (img.pixels.size() < size_t{img.width} * img.height) return;
  blur<4>(reinterpret_cast<uint8_t*>(img.pixels.data()), img.width, img.height, sigma);
}

void blur_plane(std::span<uint8_t> plane, size_t width, size_t height, float sigma) {
  if (plane.size() < width * height) return;
  blur<1>(plane.data(), width, height, sigma);
}

int32_t blur_reach(float sigma) {
  const std::optional<Boxes> boxes = boxes_for(sigma);
  if (!boxes) return 0;
  int32_t before = 0, after = 0;
  for (int i = 0; i < 3; ++i) before += boxes->left[i], after += boxes->size[i] - 1 - boxes->left[i];
  return std::max(before, after);
}

}  // namespace raster
