#include "raster/scale.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "base/num.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

namespace {

// The row blend reads a pixel's channels as bytes in memory order.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kLowBytes = 0x00FF00FFu;

// The rounded mean of four pixels, channel by channel: two channels at a time
// in 16-bit lanes (four bytes and the rounding fit in 10 bits).
uint32_t mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t lo = (a & kLowBytes) + (b & kLowBytes) + (c & kLowBytes) + (d & kLowBytes) + 0x00020002u;
  uint32_t hi = (a >> 8 & kLowBytes) + (b >> 8 & kLowBytes) + (c >> 8 & kLowBytes) + (d >> 8 & kLowBytes) +
                0x00020002u;
  return (lo >> 2 & kLowBytes) | (hi << 6 & ~kLowBytes);
}

// Halves `count` output pixels of a row pair: the mean of each 2x2 block.
void halve_row(const uint32_t* r0, const uint32_t* r1, uint32_t count, uint32_t* dst) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  // Four output pixels from four pixels of each row: the 2x1 sums of pixel
  // pairs are the two halves of each 16-bit vector, added together.
  auto pair_sums = [&](const uint32_t* a, const uint32_t* b) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    return _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
  };
  for (; i + 4 <= count; i += 4) {
    __m128i first = _mm_srli_epi16(_mm_add_epi16(pair_sums(r0 + 2 * i, r1 + 2 * i), two), 2);
    __m128i second = _mm_srli_epi16(_mm_add_epi16(pair_sums(r0 + 2 * i + 4, r1 + 2 * i + 4), two), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(first, second));
  }
#endif
  for (; i < count; ++i) dst[i] = mean4(r0[2 * i], r0[2 * i + 1], r1[2 * i], r1[2 * i + 1]);
}

// The halvings a scale to W x H takes: each pass halves both sides while
// they stay at least twice the target's. `width` and `height` become the
// sides of the last level.
uint32_t halvings(uint32_t& width, uint32_t& height, uint32_t W, uint32_t H) {
  uint32_t count = 0;
  while (uint64_t{width} >= 2 * uint64_t{W} && uint64_t{height} >= 2 * uint64_t{H} && width >= 2 && height >= 2) {
    width /= 2;
    height /= 2;
    ++count;
  }
  return count;
}

// Rows of the picture halved `levels` times, columns [x0, x0 + count) of the
// last level, made one at a time from the source's rows: each level keeps
// only the two rows of the level below its row is the mean of, so no whole
// level is ever held. With no halving the source's own rows are read.
class HalvedRows {
 public:
  HalvedRows(const image::Image& source, uint32_t levels, uint32_t x0, uint32_t count)
      : source_(source), levels_(levels), x0_(x0), count_(count), below_(2 * size_t{levels}) {
    for (uint32_t level = 1; level < levels; ++level) {
      below_[2 * level].resize(size_t{count} << (levels - level));
      below_[2 * level + 1].resize(size_t{count} << (levels - level));
    }
    if (levels > 0) {
      kept_[0].resize(count);
      kept_[1].resize(count);
    }
  }

  // Rows `a` and `b` of the last level, both readable until the next call;
  // a row asked for in the call before is not made again.
  std::pair<const uint32_t*, const uint32_t*> rows(uint32_t a, uint32_t b) {
    if (levels_ == 0) return {make(0, a, nullptr), make(0, b, nullptr)};
    return {keep(a, b), keep(b, a)};
  }

 private:
  // Row `y` in one of the two kept rows, not the one holding `other`.
  const uint32_t* keep(uint32_t y, uint32_t other) {
    for (int k = 0; k < 2; ++k)
      if (held_[k] == y) return kept_[k].data();
    int k = held_[0] == other ? 1 : 0;
    held_[k] = y;
    return make(levels_, y, kept_[k].data());
  }

  // Row `y` of `level`: a source row as it is, or the mean of two rows of the
  // level below written to `out`.
  const uint32_t* make(uint32_t level, uint32_t y, uint32_t* out) {
    if (level == 0) return source_.pixels.data() + size_t{y} * source_.width + (size_t{x0_} << levels_);
    const uint32_t* upper = make(level - 1, 2 * y, below_[2 * (level - 1)].data());
    const uint32_t* lower = make(level - 1, 2 * y + 1, below_[2 * (level - 1) + 1].data());
    halve_row(upper, lower, count_ << (levels_ - level), out);
    return out;
  }

  const image::Image& source_;
  const uint32_t levels_, x0_, count_;
  std::vector<image::Pixels> below_;  // two rows for each level under the last but the source
  image::Pixels kept_[2];
  uint32_t held_[2] = {UINT32_MAX, UINT32_MAX};
};

// Where target position `i` samples a source side of `n` at step `s`: the
// first of the two source pixels, the second, and the 8-bit weight of the
// second (0..256).
struct Tap {
  uint32_t first, second, weight;
};

Tap tap(uint32_t i, float s, uint32_t n) {
  float at = std::fmax((static_cast<float>(i) + 0.5f) * s - 0.5f, 0.0f);
  uint32_t first = std::min(base::saturating_cast<uint32_t>(at), n - 1);
  uint32_t weight = std::min(base::saturating_cast<uint32_t>((at - static_cast<float>(first)) * 256.0f), 256u);
  return {first, std::min(first + 1, n - 1), weight};
}

// Blends two source rows vertically into 16-bit channels, four a pixel in
// memory order: (256 - fy) * upper + fy * lower, at most 255 * 256.
void blend_rows(const uint32_t* upper, const uint32_t* lower, uint32_t count, uint32_t fy, uint16_t* out) {
  const auto* a = reinterpret_cast<const uint8_t*>(upper);
  const auto* b = reinterpret_cast<const uint8_t*>(lower);
  size_t n = size_t{count} * 4, i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(256 - fy)), wb = _mm_set1_epi16(static_cast<int16_t>(fy));
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), hi);
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<uint16_t>((256 - fy) * a[i] + fy * b[i]);
}

// One target pixel from two vertically blended source pixels and the
// horizontal weight fx: ((256 - fx) * left + fx * right) >> 16 per channel.
uint32_t blend_columns(const uint16_t* left, const uint16_t* right, uint32_t fx) {
  uint32_t px = 0;
  for (int k = 0; k < 4; ++k) px |= (((256 - fx) * left[k] + fx * right[k]) >> 16) << (8 * k);
  return px;
}

// A target row from the vertically blended source row `v` (16-bit channels,
// four a pixel) through the column taps.
void blend_row(const uint16_t* v, const Tap* columns, uint32_t count, uint32_t* dst) {
  uint32_t i = 0;
#if defined(__SSE2__)
  // Two pixels at a time: 16 x 16-bit products made whole from their low and
  // high halves, summed in 32 bits, shifted and packed back to bytes.
  auto load = [v](uint32_t a, uint32_t b) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + size_t{a} * 4)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + size_t{b} * 4)));
  };
  auto weights = [](uint32_t a, uint32_t b) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(a)), _mm_set1_epi16(static_cast<int16_t>(b)));
  };
  for (; i + 2 <= count; i += 2) {
    const Tap& a = columns[i];
    const Tap& b = columns[i + 1];
    __m128i left = load(a.first, b.first), right = load(a.second, b.second);
    __m128i wl = weights(256 - a.weight, 256 - b.weight), wr = weights(a.weight, b.weight);
    __m128i l_lo = _mm_mullo_epi16(left, wl), l_hi = _mm_mulhi_epu16(left, wl);
    __m128i r_lo = _mm_mullo_epi16(right, wr), r_hi = _mm_mulhi_epu16(right, wr);
    __m128i pa = _mm_add_epi32(_mm_unpacklo_epi16(l_lo, l_hi), _mm_unpacklo_epi16(r_lo, r_hi));
    __m128i pb = _mm_add_epi32(_mm_unpackhi_epi16(l_lo, l_hi), _mm_unpackhi_epi16(r_lo, r_hi));
    __m128i words = _mm_packs_epi32(_mm_srli_epi32(pa, 16), _mm_srli_epi32(pb, 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(words, words));
  }
#endif
  for (; i < count; ++i) {
    const Tap& c = columns[i];
    dst[i] = blend_columns(v + size_t{c.first} * 4, v + size_t{c.second} * 4, c.weight);
  }
}

}  // namespace

// Bilinear weights w00 = (256 - fx)(256 - fy), w10 = fx(256 - fy), w01 =
// (256 - fx)fy, w11 = fx fy over 8-bit channels, shifted right by 16. The sum
// factors into a vertical blend of the two rows (kept in 16 bits) and a
// horizontal blend of that, which gives the same integers with the vertical
// half done once per source pixel instead of once per target pixel.
image::Image scale_image(const image::Image& source, uint32_t target_width,
                         uint32_t target_height, ScaleWindow win) {
  uint32_t W = std::max(target_width, 1u), H = std::max(target_height, 1u);
  win.x1 = std::min(win.x1, W);
  win.y1 = std::min(win.y1, H);
  win.x0 = std::min(win.x0, win.x1);
  win.y0 = std::min(win.y0, win.y1);
  image::Image out;
  out.width = win.x1 - win.x0;
  out.height = win.y1 - win.y0;
  if (out.width == 0 || out.height == 0) return out;
  if (source.width == 0 || source.height == 0) {
    out.pixels.assign(size_t{out.width} * out.height, 0);
    return out;
  }
  out.pixels.resize(size_t{out.width} * out.height);

  uint32_t w = source.width, h = source.height;
  const uint32_t levels = halvings(w, h, W, H);
  float sx = static_cast<float>(w) / static_cast<float>(W);
  float sy = static_cast<float>(h) / static_cast<float>(H);
  std::vector<Tap> columns(out.width);
  for (uint32_t X = win.x0; X < win.x1; ++X) columns[X - win.x0] = tap(X, sx, w);
  // The source columns the window reads; only they are blended vertically.
  uint32_t first = columns.front().first, span = columns.back().second - first + 1;
  for (Tap& c : columns) {
    c.first -= first;
    c.second -= first;
  }
  HalvedRows rows(source, levels, first, span);
  std::vector<uint16_t> blended(size_t{span} * 4);
  Tap done{UINT32_MAX, UINT32_MAX, UINT32_MAX};
  for (uint32_t Y = win.y0; Y < win.y1; ++Y) {
    Tap row = tap(Y, sy, h);
    if (row.first != done.first || row.weight != done.weight) {
      auto [r0, r1] = rows.rows(row.first, row.second);
      blend_rows(r0, r1, span, row.weight, blended.data());
      done = row;
    }
    uint32_t* dst = out.pixels.data() + size_t{Y - win.y0} * out.width;
    blend_row(blended.data(), columns.data(), out.width, dst);
  }
  return out;
}

}  // namespace raster
