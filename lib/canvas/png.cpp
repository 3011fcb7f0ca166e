#include "canvas/png.h"

#include <algorithm>
#include <array>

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

// unpremultiply(c, a) for every channel and alpha, made once: a canvas of
// a million pixels would otherwise take three divisions a pixel.
struct Unpremultiplied {
  std::array<std::array<uint8_t, 256>, 256> of;  // [a][c]
  Unpremultiplied() {
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c) of[a][c] = a == 0 ? 0 : unpremultiply(c, a);
  }
};

// The raw rows: a filter byte 0, then straight R, G, B, A of each pixel,
// all 0 where alpha is 0.
std::vector<uint8_t> raw_rows(const Canvas& canvas) {
  static const Unpremultiplied table;
  const uint32_t w = canvas.width(), h = canvas.height();
  std::vector<uint8_t> raw(size_t(h) * (size_t(w) * 4 + 1));
  const uint32_t* px = canvas.pixels().data();
  uint8_t* out = raw.data();
  for (uint32_t y = 0; y < h; ++y) {
    *out++ = 0;
    for (uint32_t x = 0; x < w; ++x, out += 4) {
      const uint32_t p = *px++, a = p >> 24;
      const std::array<uint8_t, 256>& of = table.of[a];
      out[0] = of[(p >> 16) & 255], out[1] = of[(p >> 8) & 255], out[2] = of[p & 255], out[3] = uint8_t(a);
    }
  }
  return raw;
}

// Appends one chunk: length, type, data, and the CRC-32 of type and data.
void png_chunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data) {
  put_be32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, image::inflate::crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> encode_png(const Canvas& canvas) {
  const uint32_t w = canvas.width(), h = canvas.height();
  std::vector<uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  png_chunk(out, "IHDR", ihdr);
  // The zlib stream of the raw rows (header, DEFLATE blocks, Adler-32) is
  // written into the IDAT chunk where it lies, and the raw rows go once
  // they are compressed: the pixels are held at most twice more, as raw
  // rows and as their blocks.
  base::OverwriteVector<uint8_t> blocks;
  uint32_t adler = 0;
  {
    const std::vector<uint8_t> raw = raw_rows(canvas);
    blocks = image::deflate::compress_chunk(raw, true);
    adler = image::inflate::adler32(raw.data(), raw.size(), 1);
  }
  out.reserve(out.size() + blocks.size() + 30);
  put_be32(out, uint32_t(blocks.size() + 6));
  const size_t start = out.size();
  out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
  out.insert(out.end(), blocks.begin(), blocks.end());
  blocks = {};
  put_be32(out, adler);
  put_be32(out, image::inflate::crc32(out.data() + start, out.size() - start));
  png_chunk(out, "IEND", {});
  return out;
}

}  // namespace canvas
