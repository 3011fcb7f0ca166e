#include "image/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/cpu.h"
#include "image/inflate.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace image::png {
namespace {

thread_local bool vectors_allowed = true;

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

struct Header {
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colour = 0;
  bool interlaced = false;
  bool seen = false;
};

struct Pass {
  uint32_t x0, y0, dx, dy;
};
constexpr Pass kWholeImage[1] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

struct Decoder {
  Header h;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> alpha;
  bool has_key = false;
  uint16_t key[3] = {};
  std::vector<std::span<const uint8_t>> idat;  // the IDAT chunks' data in order

  uint32_t channels() const {
    static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[h.colour];
  }
  uint32_t bits_per_pixel() const { return h.depth * channels(); }
  // The image data as one span: the only IDAT chunk's, or the chunks' joined
  // in `joined`.
  std::span<const uint8_t> image_data(std::unique_ptr<uint8_t[]>& joined) const {
    if (idat.size() <= 1) return idat.empty() ? std::span<const uint8_t>() : idat[0];
    size_t total = 0;
    for (auto piece : idat) total += piece.size();
    joined = std::make_unique_for_overwrite<uint8_t[]>(total);
    size_t at = 0;
    for (auto piece : idat) {
      std::memcpy(joined.get() + at, piece.data(), piece.size());
      at += piece.size();
    }
    return {joined.get(), total};
  }
};

bool valid_colour_depth(uint8_t colour, uint8_t depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

base::Result<void> read_header(Decoder& d, std::span<const uint8_t> data) {
  if (data.size() < 13) return base::fail("png: bad IHDR");
  Header h;
  h.width = be32(data.data());
  h.height = be32(data.data() + 4);
  h.depth = data[8];
  h.colour = data[9];
  if (!valid_colour_depth(h.colour, h.depth)) return base::fail("png: bad colour type / bit depth");
  if (data[12] > 1) return base::fail("png: bad interlace method");
  h.interlaced = data[12] == 1;
  h.seen = true;
  auto dims = check_dimensions(h.width, h.height);
  if (!dims) return base::fail(dims.error());
  d.h = h;
  return {};
}

void read_transparency(Decoder& d, std::span<const uint8_t> data) {
  if (!d.h.seen) return;
  if (d.h.colour == 0 && data.size() >= 2) {
    d.has_key = true;
    d.key[0] = d.key[1] = d.key[2] = static_cast<uint16_t>(be16(data.data()));
  } else if (d.h.colour == 2 && data.size() >= 6) {
    d.has_key = true;
    for (int i = 0; i < 3; ++i) d.key[i] = static_cast<uint16_t>(be16(data.data() + 2 * i));
  } else if (d.h.colour == 3) {
    d.alpha.assign(data.begin(), data.begin() + std::min<size_t>(data.size(), 256));
  }
}

base::Result<void> scan_chunks(Decoder& d, std::span<const uint8_t> bytes) {
  size_t p = 8;
  while (p + 8 <= bytes.size()) {
    uint32_t length = be32(bytes.data() + p);
    const uint8_t* type = bytes.data() + p + 4;
    size_t begin = p + 8;
    bool clipped = length > bytes.size() - begin;
    std::span<const uint8_t> data = bytes.subspan(begin, clipped ? bytes.size() - begin : length);
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (auto r = read_header(d, data); !r) return r;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      d.palette.clear();
      for (size_t i = 0; i < std::min<size_t>(data.size() / 3, 256); ++i)
        d.palette.push_back(uint32_t{data[3 * i]} << 16 | data[3 * i + 1] << 8 | data[3 * i + 2]);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      read_transparency(d, data);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      d.idat.push_back(data);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    if (clipped) break;
    p = begin + length + 4;
  }
  return {};
}

uint64_t row_bytes(uint64_t columns, uint32_t bpp) { return (columns * bpp + 7) / 8; }

// Undoes one row's filter: `dst` gets the row `src` encodes, given the
// unfiltered row above, `prior`.
template <uint32_t Unit>
void unfilter_row(uint8_t type, const uint8_t* src, const uint8_t* prior, uint8_t* dst, size_t n) {
  const size_t first = std::min<size_t>(Unit, n);
  switch (type) {
    case 0:
      std::memcpy(dst, src, n);
      break;
    case 1:
      std::memcpy(dst, src, first);
      for (size_t i = Unit; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] + dst[i - Unit]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] + prior[i]);
      break;
    case 3:
      for (size_t i = 0; i < first; ++i) dst[i] = static_cast<uint8_t>(src[i] + (prior[i] >> 1));
      for (size_t i = Unit; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + ((uint32_t{dst[i - Unit]} + prior[i]) >> 1));
      break;
    default:
      for (size_t i = 0; i < first; ++i) dst[i] = static_cast<uint8_t>(src[i] + prior[i]);
      for (size_t i = Unit; i < n; ++i) {
        int a = dst[i - Unit], b = prior[i], c = prior[i - Unit];
        int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        dst[i] = static_cast<uint8_t>(src[i] + pred);
      }
      break;
  }
}

#if defined(__SSE2__)
// Filters on pixels of 3, 4, 6 or 8 bytes, one pixel a step with its bytes in
// 16-bit lanes: the same sums as unfilter_row, the lanes of a pixel side by
// side instead of one after another. A step loads and stores whole 4- or
// 8-byte words, so each of src, prior and dst must have 16 bytes of room past
// the row; what lands past a pixel is rewritten by the next step or lies past
// the row.
template <uint32_t Unit>
__m128i load_pixel(const uint8_t* p) {
  __m128i v;
  if constexpr (Unit <= 4) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    v = _mm_cvtsi32_si128(static_cast<int>(word));
  } else {
    v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

template <uint32_t Unit>
void store_pixel(uint8_t* p, __m128i v) {
  const __m128i bytes = _mm_packus_epi16(v, v);
  if constexpr (Unit <= 4) {
    const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(p, &word, 4);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  }
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
// Lanes of `yes` where `mask` is set, of `no` elsewhere.
inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// One pixel x of filter type 1, 3 or 4 unfiltered, given the unfiltered
// pixels left of it (a), above it (b) and above left (c).
template <uint8_t Type>
inline __m128i unfilter_pixel(__m128i x, __m128i a, __m128i b, __m128i c) {
  __m128i pred = a;
  if constexpr (Type == 3) {
    pred = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
  } else if constexpr (Type == 4) {
    const __m128i b_c = _mm_sub_epi16(b, c), a_c = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(b_c), pb = abs16(a_c), pc = abs16(_mm_add_epi16(b_c, a_c));
    // pb <= pc picks b over c; pa <= both picks a.
    const __m128i b_or_c = select16(_mm_cmpgt_epi16(pb, pc), c, b);
    pred = select16(_mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)), b_or_c, a);
  }
  return _mm_and_si128(_mm_add_epi16(x, pred), _mm_set1_epi16(0xFF));
}

// A row of filter type 1, 3 or 4; the pixel left of the first is zero, as is
// the one above it.
template <uint32_t Unit, uint8_t Type>
void unfilter_pixels(const uint8_t* src, const uint8_t* prior, uint8_t* dst, size_t n) {
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += Unit) {
    const __m128i b = load_pixel<Unit>(prior + i);
    a = unfilter_pixel<Type>(load_pixel<Unit>(src + i), a, b, c);
    store_pixel<Unit>(dst + i, a);
    c = b;
  }
}

template <uint32_t Unit>
void unfilter_pixels(uint8_t type, const uint8_t* src, const uint8_t* prior, uint8_t* dst, size_t n) {
  if (type == 1) return unfilter_pixels<Unit, 1>(src, prior, dst, n);
  if (type == 3) return unfilter_pixels<Unit, 3>(src, prior, dst, n);
  return unfilter_pixels<Unit, 4>(src, prior, dst, n);
}

// Two rows at once, the second one pixel behind the first: each pixel's
// sums wait on the pixel left of it, and the two rows' chains of waits
// overlap. Row 0 lies under `prior`, row 1 under row 0.
template <uint32_t Unit, uint8_t Type0, uint8_t Type1>
void unfilter_pair(const uint8_t* src0, const uint8_t* src1, const uint8_t* prior, uint8_t* dst0, uint8_t* dst1,
                   size_t n) {
  __m128i a0 = _mm_setzero_si128(), c0 = a0, a1 = a0;
  for (size_t i = 0; i < n; i += Unit) {
    const __m128i b0 = load_pixel<Unit>(prior + i);
    const __m128i above = a0;  // row 0's pixel left of this one: above left for row 1
    a0 = unfilter_pixel<Type0>(load_pixel<Unit>(src0 + i), a0, b0, c0);
    store_pixel<Unit>(dst0 + i, a0);
    a1 = unfilter_pixel<Type1>(load_pixel<Unit>(src1 + i), a1, a0, above);
    store_pixel<Unit>(dst1 + i, a1);
    c0 = b0;
  }
}

// Unfilters two rows at once where both filters are Average or Paeth on 3-
// or 4-byte pixels; false (nothing done) otherwise.
template <uint32_t Unit>
bool unfilter_pair(uint8_t type0, uint8_t type1, const uint8_t* src0, const uint8_t* src1, const uint8_t* prior,
                   uint8_t* dst0, uint8_t* dst1, size_t n) {
  switch (type0 * 8 + type1) {
    case 3 * 8 + 3: unfilter_pair<Unit, 3, 3>(src0, src1, prior, dst0, dst1, n); return true;
    case 3 * 8 + 4: unfilter_pair<Unit, 3, 4>(src0, src1, prior, dst0, dst1, n); return true;
    case 4 * 8 + 3: unfilter_pair<Unit, 4, 3>(src0, src1, prior, dst0, dst1, n); return true;
    case 4 * 8 + 4: unfilter_pair<Unit, 4, 4>(src0, src1, prior, dst0, dst1, n); return true;
    default: return false;
  }
}

// Filter type 2, sixteen bytes a step.
void unfilter_up(const uint8_t* src, const uint8_t* prior, uint8_t* dst, size_t n) {
  for (size_t i = 0; i < n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(x, b));
  }
}
#endif

// Two consecutive rows as unfilter would do them one after the other, when a
// faster way exists; false (nothing done) otherwise.
bool unfilter_two(uint32_t unit, uint8_t type0, uint8_t type1, const uint8_t* src0, const uint8_t* src1,
                  const uint8_t* prior, uint8_t* dst0, uint8_t* dst1, size_t n) {
#if defined(__SSE2__)
  if (!vectors_allowed) return false;
  if (unit == 3) return unfilter_pair<3>(type0, type1, src0, src1, prior, dst0, dst1, n);
  if (unit == 4) return unfilter_pair<4>(type0, type1, src0, src1, prior, dst0, dst1, n);
#endif
  return false;
}

// `unit` is the filter's byte distance to the pixel on the left (1 below 8
// bits a pixel). src, prior and dst have 16 bytes of room past the row.
void unfilter(uint32_t unit, uint8_t type, const uint8_t* src, const uint8_t* prior, uint8_t* dst, size_t n) {
#if defined(__SSE2__)
  if (vectors_allowed && type == 2) return unfilter_up(src, prior, dst, n);
  if (vectors_allowed && type != 0) {
    switch (unit) {
      case 3: return unfilter_pixels<3>(type, src, prior, dst, n);
      case 4: return unfilter_pixels<4>(type, src, prior, dst, n);
      case 6: return unfilter_pixels<6>(type, src, prior, dst, n);
      case 8: return unfilter_pixels<8>(type, src, prior, dst, n);
      default: break;
    }
  }
#endif
  switch (unit) {
    case 1: return unfilter_row<1>(type, src, prior, dst, n);
    case 2: return unfilter_row<2>(type, src, prior, dst, n);
    case 3: return unfilter_row<3>(type, src, prior, dst, n);
    case 4: return unfilter_row<4>(type, src, prior, dst, n);
    case 6: return unfilter_row<6>(type, src, prior, dst, n);
    default: return unfilter_row<8>(type, src, prior, dst, n);
  }
}

#if defined(__SSE2__)
// 8-bit RGB pixels, four a step; returns how many it converted. Reads 4 bytes
// past the last pixel of a step.
__attribute__((target("avx2"))) uint32_t rgb_pixels_avx2(const uint8_t* row, uint32_t columns, uint32_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  uint32_t i = 0;
  for (; i + 4 <= columns; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
  }
  return i;
}

// 8-bit RGBA pixels premultiplied, four a step, by the sums of
// premultiply_channel; returns how many it converted.
uint32_t rgba_pixels(const uint8_t* row, uint32_t columns, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  const __m128i alpha_lane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  // Two pixels in 16-bit lanes to premultiplied 0xAARRGGBB order.
  auto two = [&](__m128i px) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(px, alpha), half);
    const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    const __m128i rgba = select16(alpha_lane, px, scaled);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, 0xC6), 0xC6);  // swap red and blue
  };
  uint32_t i = 0;
  for (; i + 4 <= columns; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i));
    const __m128i lo = two(_mm_unpacklo_epi8(v, zero)), hi = two(_mm_unpackhi_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}
#endif

// The pixels of a row of 8-bit RGB or RGBA without a colour key that a vector
// loop converts; the rest are left to convert_row's own loops.
uint32_t convert_fast(const Decoder& d, const uint8_t* row, uint32_t columns, uint32_t* out, uint32_t dx) {
#if defined(__SSE2__)
  if (!vectors_allowed || dx != 1 || d.h.depth != 8) return 0;
  if (d.h.colour == 6) return rgba_pixels(row, columns, out);
  if (d.h.colour == 2 && !d.has_key && base::have_avx2()) return rgb_pixels_avx2(row, columns, out);
#endif
  return 0;
}

// Converts one unfiltered row of `columns` pixels into the output. The row
// has 16 bytes of room past its end.
void convert_row(const Decoder& d, const std::array<uint32_t, 256>& lut, const uint8_t* row, uint32_t columns,
                 uint32_t* out, uint32_t dx) {
  const uint8_t depth = d.h.depth;
  const bool key = d.has_key;
  if (const uint32_t done = convert_fast(d, row, columns, out, dx)) {
    const uint32_t step = d.h.colour == 6 ? 4 : 3;
    row += step * done;
    out += done;
    columns -= done;
  }
  switch (d.h.colour) {
    case 0:
      if (depth < 8) {
        const uint32_t scale = depth == 1 ? 255 : depth == 2 ? 85 : 17;
        const uint32_t mask = (1u << depth) - 1;
        for (uint32_t i = 0; i < columns; ++i) {
          uint32_t bit = i * depth;
          uint32_t s = (row[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
          out[i * dx] = key && s == d.key[0] ? 0 : 0xFF000000u | (s * scale) * 0x010101u;
        }
      } else if (depth == 8) {
        for (uint32_t i = 0; i < columns; ++i) {
          uint32_t s = row[i];
          out[i * dx] = key && s == d.key[0] ? 0 : 0xFF000000u | s * 0x010101u;
        }
      } else {
        for (uint32_t i = 0; i < columns; ++i) {
          uint32_t s = be16(row + 2 * i);
          out[i * dx] = key && s == d.key[0] ? 0 : 0xFF000000u | (s >> 8) * 0x010101u;
        }
      }
      break;
    case 2:
      if (depth == 8) {
        for (uint32_t i = 0; i < columns; ++i) {
          const uint8_t* p = row + 3 * i;
          bool transparent = key && p[0] == d.key[0] && p[1] == d.key[1] && p[2] == d.key[2];
          out[i * dx] = transparent ? 0 : 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
        }
      } else {
        for (uint32_t i = 0; i < columns; ++i) {
          const uint8_t* p = row + 6 * i;
          bool transparent = key && be16(p) == d.key[0] && be16(p + 2) == d.key[1] && be16(p + 4) == d.key[2];
          out[i * dx] = transparent ? 0 : 0xFF000000u | p[0] << 16 | p[2] << 8 | p[4];
        }
      }
      break;
    case 3: {
      const uint32_t mask = (1u << depth) - 1;
      for (uint32_t i = 0; i < columns; ++i) {
        uint32_t bit = i * depth;
        out[i * dx] = lut[(row[bit >> 3] >> (8 - depth - (bit & 7))) & mask];
      }
      break;
    }
    case 4: {
      const uint32_t step = depth / 8 * 2, hi = depth / 8;
      for (uint32_t i = 0; i < columns; ++i) {
        const uint8_t* p = row + step * i;
        out[i * dx] = premultiply(p[0], p[0], p[0], p[hi]);
      }
      break;
    }
    default: {
      const uint32_t s = depth / 8;
      for (uint32_t i = 0; i < columns; ++i) {
        const uint8_t* p = row + 4 * s * i;
        out[i * dx] = premultiply(p[0], p[s], p[2 * s], p[3 * s]);
      }
      break;
    }
  }
}

std::array<uint32_t, 256> palette_lookup(const Decoder& d) {
  std::array<uint32_t, 256> lut;
  for (size_t i = 0; i < 256; ++i) {
    uint32_t colour = i < d.palette.size() ? d.palette[i] : 0;
    uint32_t a = i < d.alpha.size() ? d.alpha[i] : 255;
    lut[i] = premultiply(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, a);
  }
  return lut;
}

// Takes the inflated image data as it comes: unfilters each whole row into
// one of two row buffers and converts it into the picture. A bad filter type
// stops the rows; the decoder reports it once the stream has ended.
class RowWriter final : public inflate::OutputSink {
 public:
  RowWriter(const Decoder& d, std::span<const Pass> passes, Image& img)
      : d_(d),
        passes_(passes),
        img_(img),
        lut_(palette_lookup(d)),
        unit_(std::max<uint32_t>(1, (d.bits_per_pixel() + 7) / 8)),
        stride_(row_bytes(d.h.width, d.bits_per_pixel()) + 16),
        buffers_(4 * stride_) {
    zero_ = buffers_.data();
    begin_pass();
  }

  // The most a take leaves behind: less than a row and its filter byte.
  size_t pending() const { return stride_ - 16 + 1; }
  bool bad_filter() const { return bad_filter_; }

  size_t take(std::span<const uint8_t> bytes) override {
    size_t used = 0;
    while (pass_ < passes_.size()) {
      if (bytes.size() - used < n_ + 1) return used;
      const uint8_t* raw = bytes.data() + used;
      if (raw[0] > 4) {
        bad_filter_ = true;
        break;
      }
      // The two row buffers that do not hold the prior row.
      uint8_t* row = zero_ + (prior_ == zero_ + stride_ ? 2 : 1) * stride_;
      uint8_t* next = zero_ + (prior_ == zero_ + 3 * stride_ ? 2 : 3) * stride_;
      const uint8_t* raw_next = raw + n_ + 1;
      if (row_ + 1 < rows_ && bytes.size() - used >= 2 * (n_ + 1) &&
          unfilter_two(unit_, raw[0], raw_next[0], raw + 1, raw_next + 1, prior_, row, next, n_)) {
        convert(row);
        ++row_;
        used += n_ + 1;
        row = next;
      } else {
        unfilter(unit_, raw[0], raw + 1, prior_, row, n_);
      }
      convert(row);
      prior_ = row;
      used += n_ + 1;
      if (++row_ == rows_) {
        ++pass_;
        begin_pass();
      }
    }
    pass_ = passes_.size();
    return bytes.size();  // data past the last row is ignored
  }

 private:
  // Converts the unfiltered row `row_` of this pass into the picture.
  void convert(const uint8_t* row) {
    const Pass& p = passes_[pass_];
    uint32_t* out = img_.pixels.data() + (uint64_t{p.y0} + uint64_t{row_} * p.dy) * img_.width + p.x0;
    convert_row(d_, lut_, row, columns_, out, p.dx);
  }

  // Skips the passes that hold no pixels; the first row of a pass has a row
  // of zeros above it.
  void begin_pass() {
    for (; pass_ < passes_.size(); ++pass_) {
      const Pass& p = passes_[pass_];
      columns_ = p.x0 < d_.h.width ? (d_.h.width - p.x0 + p.dx - 1) / p.dx : 0;
      rows_ = p.y0 < d_.h.height ? (d_.h.height - p.y0 + p.dy - 1) / p.dy : 0;
      if (columns_ && rows_) break;
    }
    n_ = row_bytes(columns_, d_.bits_per_pixel());
    row_ = 0;
    prior_ = zero_;
  }

  const Decoder& d_;
  std::span<const Pass> passes_;
  Image& img_;
  const std::array<uint32_t, 256> lut_;
  const uint32_t unit_;
  const size_t stride_;           // of a row buffer, 16 bytes of room included
  std::vector<uint8_t> buffers_;  // a row of zeros, then three row buffers
  uint8_t* zero_ = nullptr;
  const uint8_t* prior_ = nullptr;
  size_t pass_ = 0;
  uint32_t columns_ = 0, rows_ = 0, row_ = 0;
  size_t n_ = 0;
  bool bad_filter_ = false;
};

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* output_room) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return base::fail("png: bad signature");
  if (bytes.size() < 16) return base::fail("png: missing IHDR");
  Decoder d;
  if (auto r = scan_chunks(d, bytes); !r) return base::fail(r.error());
  if (!d.h.seen) return base::fail("png: missing IHDR");
  if (auto claimed = claim_dimensions(d.h.width, d.h.height, output_room); !claimed) return base::fail(claimed.error());
  std::unique_ptr<uint8_t[]> joined;
  std::span<const uint8_t> compressed = d.image_data(joined);
  if (compressed.empty()) return base::fail("png: no image data");
  if (d.h.colour == 3 && d.palette.empty()) return base::fail("png: missing palette");

  const uint32_t bpp = d.bits_per_pixel();
  std::span<const Pass> passes = d.h.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWholeImage);
  uint64_t expected = 0;
  for (const Pass& p : passes) {
    uint64_t columns = p.x0 < d.h.width ? (d.h.width - p.x0 + p.dx - 1) / p.dx : 0;
    uint64_t rows = p.y0 < d.h.height ? (d.h.height - p.y0 + p.dy - 1) / p.dy : 0;
    if (columns && rows) expected += rows * (row_bytes(columns, bpp) + 1);
  }
  if (compressed.size() + 1024 < expected / 1032) return base::fail("png: image data too short for dimensions");

  Image img;
  img.width = d.h.width;
  img.height = d.h.height;
  // Every pixel is written as the rows arrive (the passes cover the image,
  // and short data fails below), so the output is not cleared first.
  img.pixels.resize(uint64_t{img.width} * img.height);
  RowWriter rows(d, passes, img);
  // Room past `expected` tolerates trailing data.
  auto written = inflate::zlib_decompress_to(compressed, expected + 65536, rows, rows.pending());
  if (!written) return base::fail("png: " + written.error());
  if (*written < expected) return base::fail("png: image data truncated");
  if (rows.bad_filter()) return base::fail("png: bad filter type");
  return img;
}

void allow_vectors(bool allowed) { vectors_allowed = allowed; }

}  // namespace image::png
