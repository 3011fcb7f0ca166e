/*
 * Encodes small canvases with encode_png and takes the bytes apart along two separate routes. One
 * splits the file into chunks, checks their CRCs and inflates the IDAT data into rows, so the
 * exact stored bytes can be compared. The other hands the whole file to libpng and compares the
 * pixels it decodes. The helpers report through EXPECT, so a failed check in one is recorded and
 * the test carries on.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "canvas/canvas.h"
#include "canvas/png.h"

namespace {

using canvas::Canvas;

// The first byte is widened before its shift because a value of 0x80 or more moved up 24 places
// would not fit a signed int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Splits the file into chunks, checking each CRC with zlib's.
std::vector<Chunk> chunks(const std::vector<uint8_t>& png) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(std::memcmp(png.data(), sig, 8), 0);
  std::vector<Chunk> out;
  size_t pos = 8;
  // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data.
  while (pos + 12 <= png.size()) {
    uint32_t len = be32(&png[pos]);
    const uint8_t* type = &png[pos + 4];
    // The CRC covers the type and the data but not the length field, hence len + 4 bytes starting
    // at the type.
    EXPECT_EQ(crc32(0, type, len + 4), be32(type + 4 + len));
    out.push_back({std::string(type, type + 4), std::vector<uint8_t>(type + 4, type + 4 + len)});
    pos += 12 + len;
  }
  EXPECT_EQ(pos, png.size());
  return out;
}

// The raw filtered rows, inflated by zlib.
std::vector<uint8_t> raw_rows(const std::vector<uint8_t>& png, size_t expected) {
  std::vector<Chunk> c = chunks(png);
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].type, "IDAT");
  // The 16 spare bytes let a stream slightly longer than expected inflate fully, so the caller
  // sees a wrong size or content rather than only a zlib error.
  std::vector<uint8_t> raw(expected + 16);
  uLongf len = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &len, c[1].data.data(), c[1].data.size()), Z_OK);
  raw.resize(len);
  return raw;
}

// Straight RGBA pixels as libpng reads them.
std::vector<uint8_t> libpng_rgba(const std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, png.data(), png.size()));
  EXPECT_EQ(img.width, w);
  EXPECT_EQ(img.height, h);
  // The format must be chosen between the two calls: begin_read fills in the image's own format,
  // and both PNG_IMAGE_SIZE and finish_read go by the value set here.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, out.data(), 0, nullptr));
  return out;
}

TEST(CanvasPng, OneRedPixel) {
  Canvas cv(1, 1);
  cv.set_fill_color("red");
  cv.fill_rect(0, 0, 1, 1);
  std::vector<uint8_t> png = canvas::encode_png(cv);
  std::vector<Chunk> c = chunks(png);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].type, "IHDR");
  // Width and height as big-endian words, then bit depth 8, colour type 6 (RGBA), and zero for
  // compression, filter and interlace methods.
  EXPECT_EQ(c[0].data, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
  EXPECT_EQ(c[1].data[0], 0x78);
  EXPECT_EQ(c[1].data[1], 0x01);
  EXPECT_EQ(c[2].type, "IEND");
  EXPECT_TRUE(c[2].data.empty());
  EXPECT_EQ(raw_rows(png, 5), (std::vector<uint8_t>{0, 0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(libpng_rgba(png, 1, 1), (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(cv.version(), canvas::Canvas(1, 1).version() + 1);  // encoding changed nothing
}

TEST(CanvasPng, HeaderOfAWideCanvas) {
  Canvas cv(300, 150);
  std::vector<Chunk> c = chunks(canvas::encode_png(cv));
  // 300 is 0x012C, so the width needs two bytes and a wrong byte order would show.
  EXPECT_EQ(c[0].data, (std::vector<uint8_t>{0, 0, 1, 0x2C, 0, 0, 0, 0x96, 8, 6, 0, 0, 0}));
}

TEST(CanvasPng, PremultipliedPixelsComeBackStraight) {
  // Pixels are premultiplied 0xAARRGGBB. Red 0x40 under alpha 0x80 gives 64 * 255 / 128 = 127.5,
  // expected as 128, and red 1 gives 1.99, expected as 2, so truncating would fail. Zero alpha
  // must give all zeros whatever the colour bits hold.
  struct Case {
    uint32_t pixel;
    uint8_t rgba[4];
  } cases[] = {
      {0x00123456, {0, 0, 0, 0}},        {0x80400000, {128, 0, 0, 128}},
      {0x80010000, {2, 0, 0, 128}},      {0xFF102030, {0x10, 0x20, 0x30, 0xFF}},
      {0x01010101, {255, 255, 255, 1}},  {0x40202020, {128, 128, 128, 64}},
  };
  Canvas cv(std::size(cases), 1);
  for (size_t i = 0; i < std::size(cases); ++i) cv.written_pixels()[i] = cases[i].pixel;
  std::vector<uint8_t> raw = raw_rows(canvas::encode_png(cv), 1 + 4 * std::size(cases));
  ASSERT_EQ(raw.size(), 1 + 4 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 1 + 4 * i, raw.begin() + 5 + 4 * i),
              std::vector<uint8_t>(cases[i].rgba, cases[i].rgba + 4))
        << std::hex << cases[i].pixel;
}

TEST(CanvasPng, LargeCanvasesReadBackWhole) {
  // 128 rows of 513 bytes: more than one 64 KiB block of raw data, and a
  // drawing with both flat and varied regions.
  Canvas cv(128, 128);
  cv.set_fill_color("#3366cc");
  cv.fill_rect(0, 0, 128, 128);
  cv.set_fill_color("rgba(255, 128, 0, 0.5)");
  cv.path().arc(64, 64, 50, 0, 6.3, false, cv.state().matrix);
  cv.fill(canvas::FillRule::NonZero);
  // Since 37 is odd, each row's pixel lands in a different column; adding up to 127 to 0x10 stays
  // within the blue byte.
  for (uint32_t i = 0; i < 128; ++i) cv.written_pixels()[i * 128 + (i * 37) % 128] = 0x80402010u + i;
  std::vector<uint8_t> png = canvas::encode_png(cv);
  std::vector<uint8_t> rgba = libpng_rgba(png, 128, 128);
  ASSERT_EQ(rgba.size(), 128u * 128 * 4);
  std::vector<uint8_t> raw = raw_rows(png, 128 * 513);
  ASSERT_EQ(raw.size(), 128u * 513);
  for (uint32_t y = 0; y < 128; ++y) {
    EXPECT_EQ(raw[y * 513], 0);
    // Raw rows are 513 bytes apart and decoded ones 512. They compare directly only because filter
    // type 0, checked just above, leaves bytes unchanged.
    EXPECT_EQ(std::memcmp(&raw[y * 513 + 1], &rgba[y * 512], 512), 0) << y;
  }
  EXPECT_LT(png.size(), 128u * 513 / 4);  // compressed, not stored
}

TEST(CanvasPng, EmptySizesStillGiveWholeFiles) {
  struct Case {
    uint32_t w, h;
    // Each row keeps its filter byte even at zero width, so 0x5 holds five bytes, while 7x0 has no
    // rows and holds none.
    size_t raw;
  } cases[] = {{0, 0, 0}, {0, 5, 5}, {7, 0, 0}};
  for (const Case& c : cases) {
    Canvas cv(c.w, c.h);
    std::vector<uint8_t> png = canvas::encode_png(cv);
    std::vector<uint8_t> raw = raw_rows(png, c.raw);
    EXPECT_EQ(raw, std::vector<uint8_t>(c.raw, 0)) << c.w << "x" << c.h;
  }
}

}  // namespace
