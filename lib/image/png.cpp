#include "image/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/inflate.h"

namespace image::png {
namespace {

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
  std::span<const uint8_t> first_idat;
  std::vector<uint8_t> idat;  // used from the second IDAT chunk on
  size_t idat_chunks = 0;

  uint32_t channels() const {
    static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[h.colour];
  }
  uint32_t bits_per_pixel() const { return h.depth * channels(); }
  std::span<const uint8_t> image_data() const {
    return idat_chunks > 1 ? std::span<const uint8_t>(idat) : first_idat;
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
      if (++d.idat_chunks == 1) {
        d.first_idat = data;
      } else {
        if (d.idat_chunks == 2) d.idat.assign(d.first_idat.begin(), d.first_idat.end());
        d.idat.insert(d.idat.end(), data.begin(), data.end());
      }
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    if (clipped) break;
    p = begin + length + 4;
  }
  return {};
}

uint64_t row_bytes(uint64_t columns, uint32_t bpp) { return (columns * bpp + 7) / 8; }

// Undoes one row's filter in place; `prior` is the unfiltered row above.
template <uint32_t Unit>
void unfilter_row(uint8_t type, uint8_t* row, const uint8_t* prior, size_t n) {
  switch (type) {
    case 1:
      for (size_t i = Unit; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Unit]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      break;
    case 3:
      for (size_t i = 0; i < std::min<size_t>(Unit, n); ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
      for (size_t i = Unit; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((uint32_t{row[i - Unit]} + prior[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < std::min<size_t>(Unit, n); ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      for (size_t i = Unit; i < n; ++i) {
        int a = row[i - Unit], b = prior[i], c = prior[i - Unit];
        int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        row[i] = static_cast<uint8_t>(row[i] + pred);
      }
      break;
    default:
      break;
  }
}

void unfilter(uint32_t unit, uint8_t type, uint8_t* row, const uint8_t* prior, size_t n) {
  switch (unit) {
    case 1: return unfilter_row<1>(type, row, prior, n);
    case 2: return unfilter_row<2>(type, row, prior, n);
    case 3: return unfilter_row<3>(type, row, prior, n);
    case 4: return unfilter_row<4>(type, row, prior, n);
    case 6: return unfilter_row<6>(type, row, prior, n);
    default: return unfilter_row<8>(type, row, prior, n);
  }
}

// Converts one unfiltered row of `columns` pixels into the output.
void convert_row(const Decoder& d, const std::array<uint32_t, 256>& lut, const uint8_t* row, uint32_t columns,
                 uint32_t* out, uint32_t dx) {
  const uint8_t depth = d.h.depth;
  const bool key = d.has_key;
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

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* output_room) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return base::fail("png: bad signature");
  if (bytes.size() < 16) return base::fail("png: missing IHDR");
  Decoder d;
  if (auto r = scan_chunks(d, bytes); !r) return base::fail(r.error());
  if (!d.h.seen) return base::fail("png: missing IHDR");
  if (auto claimed = claim_dimensions(d.h.width, d.h.height, output_room); !claimed) return base::fail(claimed.error());
  std::span<const uint8_t> compressed = d.image_data();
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
  // Every byte the filters read is written by the inflater first, so the
  // buffer is not cleared; room past `expected` tolerates trailing data.
  const uint64_t room = expected + 65536;
  auto raw = std::make_unique_for_overwrite<uint8_t[]>(room);
  auto written = inflate::zlib_decompress_into(compressed, std::span<uint8_t>(raw.get(), room));
  if (!written) return base::fail("png: " + written.error());
  if (*written < expected) return base::fail("png: image data truncated");

  Image img;
  img.width = d.h.width;
  img.height = d.h.height;
  // Every pixel is written below (the passes cover the image, and short data
  // has failed above), so the output is not cleared first.
  img.pixels.resize(uint64_t{img.width} * img.height);
  const auto lut = palette_lookup(d);
  const uint32_t unit = std::max<uint32_t>(1, (bpp + 7) / 8);
  const std::vector<uint8_t> zero_row(row_bytes(d.h.width, bpp), 0);
  uint8_t* data = raw.get();
  for (const Pass& p : passes) {
    uint32_t columns = p.x0 < d.h.width ? (d.h.width - p.x0 + p.dx - 1) / p.dx : 0;
    uint32_t rows = p.y0 < d.h.height ? (d.h.height - p.y0 + p.dy - 1) / p.dy : 0;
    if (!columns || !rows) continue;
    const size_t n = row_bytes(columns, bpp);
    const uint8_t* prior = zero_row.data();
    for (uint32_t j = 0; j < rows; ++j) {
      uint8_t type = data[0];
      if (type > 4) return base::fail("png: bad filter type");
      uint8_t* row = data + 1;
      unfilter(unit, type, row, prior, n);
      uint32_t* out = img.pixels.data() + (uint64_t{p.y0} + uint64_t{j} * p.dy) * img.width + p.x0;
      convert_row(d, lut, row, columns, out, p.dx);
      prior = row;
      data += n + 1;
    }
  }
  return img;
}

}  // namespace image::png
