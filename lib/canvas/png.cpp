#include "canvas/png.h"

#include <algorithm>

#include "canvas/canvas.h"
#include "image/deflate.h"
#include "image/inflate.h"

namespace canvas {

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Premultiplied channels back to straight ones, rounding to nearest.
uint8_t unpremultiply(uint32_t c, uint32_t a) {
  return uint8_t(std::min<uint32_t>(255, uint16_t(c * 255 + a / 2) / uint16_t(a)));
}

}  // namespace

const CrcTable& png_crc_table() {
  static const CrcTable table = [] {
    CrcTable t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void png_chunk(std::vector<uint8_t>& out, const CrcTable& table, const char type[4],
               std::span<const uint8_t> data) {
  put_be32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = start; i < out.size(); ++i) crc = table[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
  put_be32(out, crc ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> encode_png(const Canvas& canvas) {
  const uint32_t w = canvas.width(), h = canvas.height();
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
  const std::vector<uint32_t>& px = canvas.pixels();
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t p = px[size_t(y) * w + x], a = p >> 24;
      if (a == 0) {
        raw.insert(raw.end(), 4, 0);
        continue;
      }
      raw.push_back(unpremultiply((p >> 16) & 255, a));
      raw.push_back(unpremultiply((p >> 8) & 255, a));
      raw.push_back(unpremultiply(p & 255, a));
      raw.push_back(uint8_t(a));
    }
  }
  // The zlib stream: header, the DEFLATE blocks of the raw rows, Adler-32.
  std::vector<uint8_t> zlib = {0x78, 0x01};
  std::vector<uint8_t> blocks = image::deflate::compress_chunk(raw, true);
  zlib.insert(zlib.end(), blocks.begin(), blocks.end());
  put_be32(zlib, image::inflate::adler32(raw.data(), raw.size(), 1));

  std::vector<uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  const CrcTable& table = png_crc_table();
  png_chunk(out, table, "IHDR", ihdr);
  png_chunk(out, table, "IDAT", zlib);
  png_chunk(out, table, "IEND", {});
  return out;
}

}  // namespace canvas
