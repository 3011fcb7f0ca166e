/*
 * Builds a PNG file in memory from premultiplied pixels, without compressing them. encode_png
 * turns each pixel into straight RGBA through straight_rgba, gathers the rows in one buffer, wraps
 * it with stored_zlib and writes it between the header and end chunks. png_data_url puts the
 * file's base64 text behind a data URL prefix.
 */
#include "js/png_file.h"

#include <algorithm>

#include "image/inflate.h"
#include "net/base64.h"

namespace js {
namespace {

void put_u32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// Length, type, data and the CRC-32 of type and data.
void png_chunk(std::string& out, const char type[4], std::string_view data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  put_u32(out, image::inflate::crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A zlib stream of stored blocks of at most 65535 bytes.
std::string stored_zlib(std::string_view raw) {
  std::string out = "\x78\x01";
  size_t pos = 0;
  // Runs at least once, so empty input still gives one final block of length 0. With 70000 bytes
  // the first block takes 65535 and the second, marked last, the remaining 4465.
  do {
    size_t len = std::min<size_t>(raw.size() - pos, 65535);
    bool last = pos + len == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(len & 0xFF);
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(~len & 0xFF);
    out += static_cast<char>((~len >> 8) & 0xFF);
    out.append(raw.substr(pos, len));
    pos += len;
  } while (pos < raw.size());
  put_u32(out, image::inflate::adler32(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), 1));
  return out;
}

}  // namespace

void straight_rgba(uint32_t pixel, uint8_t out[4]) {
  uint32_t a = pixel >> 24;
  if (a == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    uint32_t c = pixel >> (16 - 8 * k) & 0xFF;
    // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. A channel
    // larger than its alpha would pass 255 and wrap in the byte, hence the min.
    out[k] = static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
  }
  out[3] = static_cast<uint8_t>(a);
}

std::string encode_png(const image::Image& image) {
  std::string raw;
  raw.reserve(static_cast<size_t>(image.height) * (1 + 4 * static_cast<size_t>(image.width)));
  for (uint32_t y = 0; y < image.height; ++y) {
    raw += '\0';
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t px[4];
      straight_rgba(image.pixels[static_cast<size_t>(y) * image.width + x], px);
      raw.append(reinterpret_cast<const char*>(px), 4);
    }
  }
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, image.width);
  put_u32(header, image.height);
  // The length is given because a plain literal would end at its first zero byte.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  png_chunk(out, "IHDR", header);
  png_chunk(out, "IDAT", stored_zlib(raw));
  png_chunk(out, "IEND", "");
  return out;
}

std::string png_data_url(const image::Image& image) {
  return "data:image/png;base64," + net::base64_encode(encode_png(image));
}

}  // namespace js
