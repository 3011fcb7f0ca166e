#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cmath>
#include <functional>
#include <random>

#include "canvas/canvas.h"
#include "canvas/pixels.h"

namespace {

using canvas::Canvas;
using canvas::Error;

uint32_t px(const Canvas& cv, int x, int y) { return cv.pixels()[size_t(y) * cv.width() + x]; }

image::Image picture(uint32_t w, uint32_t h, std::vector<uint32_t> pixels) {
  image::Image img;
  img.width = w, img.height = h;
  img.pixels.resize(pixels.size());
  std::copy(pixels.begin(), pixels.end(), img.pixels.begin());
  return img;
}

image::Image filled(uint32_t w, uint32_t h, uint32_t colour) {
  return picture(w, h, std::vector<uint32_t>(size_t(w) * h, colour));
}

TEST(CanvasPixels, PutAndGetConvertLikeBrowsers) {
  struct Case {
    uint8_t in[4];
    uint32_t stored;
    uint8_t out[4];
  } cases[] = {
      {{255, 0, 0, 128}, 0x80800000, {255, 0, 0, 128}},
      {{10, 20, 30, 0}, 0, {0, 0, 0, 0}},
      {{200, 100, 50, 255}, 0xffc86432, {200, 100, 50, 255}},
      {{255, 255, 255, 1}, 0x01010101, {255, 255, 255, 1}},
      {{3, 128, 254, 2}, 0x02000102, {0, 128, 255, 2}},
  };
  for (const Case& c : cases) {
    Canvas cv(1, 1);
    cv.put_image_data(c.in, 1, 1, 0, 0, std::nullopt);
    EXPECT_EQ(cv.pixels()[0], c.stored) << int(c.in[3]);
    auto back = cv.get_image_data(0, 0, 1, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<uint8_t>(back->bytes), std::vector<uint8_t>(c.out, c.out + 4)) << int(c.in[3]);
  }
  // Reading any canvas pixel and writing it back leaves it unchanged.
  for (uint32_t a = 1; a < 256; ++a)
    for (uint32_t v = 0; v <= a; ++v) {
      uint8_t rgba[4];
      const uint32_t pixel = a << 24 | v << 16 | (a - v) << 8 | (v / 2);
      canvas::unpremultiply_bytes(pixel, rgba);
      ASSERT_EQ(canvas::premultiply_bytes(rgba[0], rgba[1], rgba[2], rgba[3]), pixel) << a << " " << v;
    }
}

// An ImageData of every channel byte under every alpha, written at an odd
// place so that the rows start anywhere: each pixel is stored as
// premultiply_bytes makes it.
TEST(CanvasPixels, PutImageDataPremultipliesEveryByte) {
  std::vector<uint8_t> bytes(256 * 256 * 4);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) {
      uint8_t* p = &bytes[(a * 256 + c) * 4];
      p[0] = uint8_t(c), p[1] = uint8_t(255 - c), p[2] = uint8_t(c ^ 0x5a), p[3] = uint8_t(a);
    }
  Canvas cv(263, 258);
  cv.put_image_data(bytes, 256, 256, 3, 1, std::nullopt);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) {
      const uint8_t* p = &bytes[(a * 256 + c) * 4];
      ASSERT_EQ(px(cv, int(c) + 3, int(a) + 1), canvas::premultiply_bytes(p[0], p[1], p[2], p[3])) << a << " " << c;
    }
  EXPECT_EQ(px(cv, 2, 1), 0u);
  EXPECT_EQ(px(cv, 259, 1), 0u);
}

// Every channel byte under every alpha (channels above their alpha too),
// read from an odd place: each reads as unpremultiply_bytes gives it.
TEST(CanvasPixels, GetImageDataUnpremultipliesEveryByte) {
  Canvas cv(261, 257);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c)
      cv.written_pixels()[size_t(a + 1) * 261 + c + 5] = a << 24 | c << 16 | (255 - c) << 8 | (c ^ 0x5a);
  auto got = cv.get_image_data(5, 1, 256, 256);
  ASSERT_TRUE(got);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) {
      uint8_t want[4];
      canvas::unpremultiply_bytes(a << 24 | c << 16 | (255 - c) << 8 | (c ^ 0x5a), want);
      const uint8_t* p = &got->bytes[(a * 256 + c) * 4];
      ASSERT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(want, want + 4)) << a << " " << c;
    }
}

// Every channel byte under every alpha (channels above their alpha too, as a
// written pixel may hold) reads back as the rounded quotient c × 255 / a.
TEST(CanvasPixels, UnpremultipliedBytesAreTheRoundedQuotients) {
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) {
      uint8_t rgba[4];
      canvas::unpremultiply_bytes(a << 24 | c << 16 | (255 - c) << 8 | (c ^ 0x5a), rgba);
      auto want = [a](uint32_t v) { return a == 0 ? 0u : std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
      ASSERT_EQ(rgba[0], want(c)) << a << " " << c;
      ASSERT_EQ(rgba[1], want(255 - c)) << a << " " << c;
      ASSERT_EQ(rgba[2], want(c ^ 0x5a)) << a << " " << c;
      ASSERT_EQ(rgba[3], a);
    }
}

// Read into a buffer of the caller's, as the script's own, every byte is
// written: the parts beside or beyond the canvas as 0, whatever the buffer
// held before.
TEST(CanvasPixels, ReadImageDataWritesEveryByte) {
  Canvas cv(20, 10);
  for (uint32_t i = 0; i < 200; ++i) cv.written_pixels()[i] = 0x80000000 | (i % 128) << 16 | (i / 2) << 8 | 0x40;
  struct Case {
    int32_t sx, sy, sw, sh;
  } cases[] = {{0, 0, 20, 10}, {-3, -2, 8, 5}, {15, 7, 9, 6}, {-4, 3, 30, 2}, {25, 0, 3, 3}, {0, 12, 4, 2},
               {-10, -10, 5, 5}, {22, 4, -6, -3}};
  for (const Case& c : cases) {
    std::vector<uint8_t> mine;
    auto read = cv.read_image_data(c.sx, c.sy, c.sw, c.sh, [&](size_t size) {
      mine.assign(size, 0xab);
      return mine.data();
    });
    ASSERT_TRUE(read) << c.sx << " " << c.sy;
    auto got = cv.get_image_data(c.sx, c.sy, c.sw, c.sh);
    ASSERT_TRUE(got);
    EXPECT_EQ(mine, got->bytes) << c.sx << " " << c.sy << " " << c.sw << " " << c.sh;
  }
  // No place for the bytes is a RangeError; a bad rectangle is found first.
  auto none = [](size_t) -> uint8_t* { return nullptr; };
  EXPECT_EQ(cv.read_image_data(0, 0, 4, 4, none).error(), Error::RangeError);
  bool asked = false;
  auto read = cv.read_image_data(0, 0, 0, 4, [&](size_t) -> uint8_t* { return asked = true, nullptr; });
  EXPECT_EQ(read.error(), Error::IndexSizeError);
  EXPECT_FALSE(asked);
}

TEST(CanvasPixels, GetImageDataRectangles) {
  Canvas cv(100, 100);
  for (uint32_t i = 0; i < 100 * 100; ++i) cv.written_pixels()[i] = 0xff000000 | (i % 100) << 8 | (i / 100);
  auto outside = cv.get_image_data(-5, -5, 10, 10);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->bytes[(4 * 10 + 9) * 4 + 3], 0);  // row 4 lies above the canvas
  EXPECT_EQ(outside->bytes[(9 * 10 + 4) * 4 + 3], 0);  // column 4 lies left of it
  EXPECT_EQ(outside->bytes[(5 * 10 + 5) * 4 + 3], 255);
  EXPECT_EQ(outside->bytes[(9 * 10 + 7) * 4 + 1], 2);  // canvas pixel (2, 4)
  EXPECT_EQ(outside->bytes[(9 * 10 + 7) * 4 + 2], 4);

  auto flipped = cv.get_image_data(10, 10, -5, -5);  // the 5 × 5 block from (5, 5)
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->width, 5u);
  EXPECT_EQ(flipped->height, 5u);
  EXPECT_EQ(flipped->bytes[1], 5);
  EXPECT_EQ(flipped->bytes[2], 5);
  EXPECT_EQ(flipped->bytes[(4 * 5 + 4) * 4 + 1], 9);

  struct Case {
    int32_t sx, sy, sw, sh;
    std::optional<Error> error;
    uint32_t width, height;
  } cases[] = {
      {0, 0, 0, 10, Error::IndexSizeError, 0, 0},
      {0, 0, 10, 0, Error::IndexSizeError, 0, 0},
      {0, 0, 10000, 10000, Error::IndexSizeError, 0, 0},
      {INT32_MIN, 0, INT32_MIN, 1, Error::IndexSizeError, 0, 0},
      {0, 0, INT32_MAX, INT32_MAX, Error::IndexSizeError, 0, 0},
      {INT32_MAX, INT32_MAX, 1, 1, std::nullopt, 1, 1},
      {INT32_MAX, INT32_MAX, 2, 2, std::nullopt, 2, 2},
      {INT32_MIN, INT32_MIN, -1, -1, std::nullopt, 1, 1},
      {INT32_MIN, 5, 3, -2, std::nullopt, 3, 2},
      {99, 99, 4, 4, std::nullopt, 4, 4},
  };
  for (const Case& c : cases) {
    auto got = cv.get_image_data(c.sx, c.sy, c.sw, c.sh);
    if (c.error) {
      EXPECT_FALSE(got) << c.sx << " " << c.sy << " " << c.sw << " " << c.sh;
      if (!got) {
        EXPECT_EQ(got.error(), *c.error);
      }
      continue;
    }
    ASSERT_TRUE(got) << c.sx << " " << c.sy << " " << c.sw << " " << c.sh;
    EXPECT_EQ(got->width, c.width);
    EXPECT_EQ(got->height, c.height);
    size_t opaque = 0;
    for (size_t i = 3; i < got->bytes.size(); i += 4) opaque += got->bytes[i] != 0;
    EXPECT_EQ(opaque, c.sx == 99 ? 1u : 0u);
  }
}

TEST(CanvasPixels, CreateImageDataSizes) {
  struct Case {
    int64_t w, h;
    std::optional<Error> error;
  } cases[] = {{0, 5, Error::IndexSizeError}, {5, 0, Error::IndexSizeError}, {-3, 2, std::nullopt},
               {INT32_MIN, INT32_MIN, Error::RangeError}, {INT32_MAX, 1, Error::RangeError}, {8193, 8192, Error::RangeError}, {100, -100, std::nullopt}};
  for (const Case& c : cases) {
    auto got = canvas::create_image_data(c.w, c.h);
    EXPECT_EQ(got.has_value(), !c.error) << c.w << " × " << c.h;
    if (!got && c.error) {
      EXPECT_EQ(got.error(), *c.error);
    }
    if (got) {
      EXPECT_EQ(got->bytes.size(), size_t(std::abs(c.w * c.h)) * 4);
    }
  }
}

TEST(CanvasPixels, PutImageDataDirtyRectanglesAndState) {
  std::vector<uint8_t> bytes(4 * 4 * 4, 255);  // a white 4 × 4
  struct Case {
    std::optional<canvas::DirtyRect> dirty;
    int32_t dx, dy;
    int written;
  } cases[] = {
      {std::nullopt, 0, 0, 16},
      {canvas::DirtyRect{-2, -2, 4, 4}, 0, 0, 4},
      {canvas::DirtyRect{3, 3, -2, -2}, 0, 0, 4},
      {canvas::DirtyRect{1, 1, 10, 10}, 0, 0, 9},
      {canvas::DirtyRect{0, 0, 0, 4}, 0, 0, 0},
      {std::nullopt, 5, 5, 9},
      {std::nullopt, -2, 5, 6},
      {std::nullopt, INT32_MAX, INT32_MAX, 0},
      {std::nullopt, INT32_MIN, INT32_MIN, 0},
      {canvas::DirtyRect{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, 0, 0, 0},
      {canvas::DirtyRect{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    cv.put_image_data(bytes, 4, 4, c.dx, c.dy, c.dirty);
    int written = 0;
    for (uint32_t p : cv.pixels()) written += p == 0xffffffff;
    EXPECT_EQ(written, c.written) << c.dx << "," << c.dy;
  }
  // Only the first two pixels of each row come from the dirty rectangle (−2, −2, 4, 4).
  Canvas dirty(8, 8);
  dirty.put_image_data(bytes, 4, 4, 0, 0, canvas::DirtyRect{-2, -2, 4, 4});
  EXPECT_EQ(px(dirty, 1, 1), 0xffffffffu);
  EXPECT_EQ(px(dirty, 2, 1), 0u);

  // A buffer shorter than its size claims writes nothing.
  Canvas short_buffer(8, 8);
  short_buffer.put_image_data(std::span(bytes).first(60), 4, 4, 0, 0, std::nullopt);
  EXPECT_EQ(short_buffer.version(), 1u);

  // No transform, alpha, operator or clip applies.
  Canvas cv(8, 8);
  cv.translate(4, 4);
  cv.set_global_alpha(0.5);
  cv.set_composite("xor");
  cv.path().rect(6, 6, 1, 1, {});
  cv.clip(canvas::FillRule::NonZero);
  cv.put_image_data(bytes, 4, 4, 0, 0, std::nullopt);
  EXPECT_EQ(px(cv, 0, 0), 0xffffffffu);
  EXPECT_EQ(px(cv, 3, 3), 0xffffffffu);
}

// Seeded ImageData of many widths, whole and through dirty rectangles, at
// places on and off the canvas, with eights of opaque, of clear and of mixed
// alphas beside one another: each pixel written is premultiply_bytes of
// its bytes, and every other pixel stays as it was.
TEST(CanvasPixels, PutImageDataRowsOfEveryKind) {
  std::mt19937 rng(96);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 400; ++round) {
    const int w = pick(1, 45), h = pick(1, 5);
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      // Runs of one kind of alpha, so that whole eights are opaque or clear.
      const int kind = (i / 4 / 8 + round) % 4;
      for (int c = 0; c < 3; ++c) bytes[i + c] = uint8_t(pick(0, 255));
      bytes[i + 3] = kind == 0 ? 255 : kind == 1 ? 0 : kind == 2 ? uint8_t(pick(0, 255)) : uint8_t(pick(0, 1) * 255);
    }
    const int dx = pick(-20, 30), dy = pick(-3, 6);
    std::optional<canvas::DirtyRect> dirty;
    if (pick(0, 1)) dirty = canvas::DirtyRect{pick(-10, w), pick(-2, h), pick(-w - 5, w + 5), pick(-h - 2, h + 2)};
    Canvas cv(40, 8);
    for (size_t i = 0; i < cv.pixels().size(); ++i) cv.written_pixels()[i] = 0x80402010u + uint32_t(i);
    const std::vector<uint32_t> before(cv.pixels().begin(), cv.pixels().end());
    cv.put_image_data(bytes, w, h, dx, dy, dirty);
    // The rectangle of the ImageData written, as putImageData puts it.
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (dirty) {
      x0 = dirty->w < 0 ? dirty->x + dirty->w : dirty->x, x1 = x0 + std::abs(dirty->w);
      y0 = dirty->h < 0 ? dirty->y + dirty->h : dirty->y, y1 = y0 + std::abs(dirty->h);
      x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 40; ++x) {
        const int sx = x - dx, sy = y - dy;
        uint32_t want = before[size_t(y) * 40 + x];
        if (sx >= x0 && sx < x1 && sy >= y0 && sy < y1) {
          const uint8_t* p = &bytes[(size_t(sy) * w + sx) * 4];
          want = canvas::premultiply_bytes(p[0], p[1], p[2], p[3]);
        }
        ASSERT_EQ(px(cv, x, y), want) << "round " << round << " at " << x << "," << y;
      }
  }
}

TEST(CanvasImage, DrawImageRectangles) {
  const image::Image red = filled(10, 10, 0xffff0000);
  struct Case {
    const char* name;
    double sx, sy, sw, sh, dx, dy, dw, dh;
    double scale;
    int x0, y0, x1, y1;  // the device pixels covered, exactly
  } cases[] = {
      {"at a point under scale 2", 0, 0, 10, 10, 0, 0, 10, 10, 2, 0, 0, 20, 20},
      {"source reaching left of the image", -5, 0, 10, 10, 0, 0, 20, 20, 1, 10, 0, 20, 20},
      {"source reaching below the image", 0, 5, 10, 10, 0, 0, 10, 10, 1, 0, 0, 10, 5},
      {"negative sizes normalise", 10, 10, -10, -10, 30, 30, -20, -20, 1, 10, 10, 30, 30},
      {"source outside the image", 20, 0, 5, 5, 0, 0, 10, 10, 1, 0, 0, 0, 0},
      {"zero destination", 0, 0, 10, 10, 0, 0, 0, 10, 1, 0, 0, 0, 0},
      {"not finite", 0, 0, 10, 10, 0, NAN, 10, 10, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Canvas cv(40, 40);
    cv.scale(c.scale, c.scale);
    cv.draw_image(red, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(px(cv, x, y), in ? 0xffff0000u : 0u) << c.name << " at " << x << "," << y;
      }
  }
  Canvas at(30, 30);
  at.draw_image_at(red, 5, 5);
  EXPECT_EQ(px(at, 5, 5), 0xffff0000u);
  EXPECT_EQ(px(at, 15, 15), 0u);
  // An image with fewer pixels than its size claims draws nothing.
  Canvas broken(10, 10);
  broken.draw_image_at(picture(4, 4, {0xffff0000}), 0, 0);
  EXPECT_EQ(broken.version(), 1u);
}

TEST(CanvasImage, SmoothingAndClampedEdges) {
  const image::Image four = picture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
  Canvas hard(200, 200);
  hard.set_image_smoothing(0);
  hard.draw_image(four, 0, 0, 2, 2, 0, 0, 200, 200);
  EXPECT_EQ(px(hard, 99, 99), 0xffff0000u);
  EXPECT_EQ(px(hard, 100, 99), 0xff00ff00u);
  EXPECT_EQ(px(hard, 99, 100), 0xff0000ffu);
  EXPECT_EQ(px(hard, 199, 199), 0xffffffffu);

  Canvas soft(200, 200);
  soft.draw_image(four, 0, 0, 2, 2, 0, 0, 200, 200);
  EXPECT_EQ(px(soft, 0, 0), 0xffff0000u);  // the outer 50 pixels repeat the edge texel
  EXPECT_EQ(px(soft, 49, 49), 0xffff0000u);
  EXPECT_EQ(px(soft, 199, 0), 0xff00ff00u);
  EXPECT_NE(px(soft, 99, 99), 0xffff0000u);  // the middle blends

  // A sub-rectangle's neighbours never bleed in: only the green texel is read.
  Canvas sub(20, 20);
  sub.draw_image(four, 1, 0, 1, 1, 0, 0, 20, 20);
  for (int i : {0, 10, 19}) EXPECT_EQ(px(sub, i, i), 0xff00ff00u) << i;
}

// An unrotated drawImage under source-over has a row path of its own; a clip
// that covers the whole canvas sends the same drawing through the general
// compositor, which must leave the same pixels to the bit.
TEST(CanvasImage, UnrotatedDrawingsMatchTheClippedPath) {
  std::vector<uint32_t> opaque(13 * 9), translucent(13 * 9);
  for (uint32_t i = 0; i < opaque.size(); ++i) {
    opaque[i] = 0xff000000 | ((i * 53) & 255) << 16 | ((i * 91) & 255) << 8 | ((i * 17) & 255);
    const uint32_t a = (i * 37) % 256;
    translucent[i] = a << 24 | ((i * 53) % (a + 1)) << 16 | ((i * 91) % (a + 1)) << 8 | ((i * 17) % (a + 1));
  }
  const image::Image solid = picture(13, 9, opaque), see_through = picture(13, 9, translucent);
  struct Case {
    const char* name;
    const image::Image* img;
    double sx, sy, sw, sh, dx, dy, dw, dh;
    double alpha;
    bool smoothing;
  } cases[] = {
      {"opaque scaled up at a fractional place", &solid, 0, 0, 13, 9, 3.5, 7.25, 70, 50, 1, true},
      {"opaque under global alpha", &solid, 0, 0, 13, 9, 1.25, 2.5, 60, 41, 0.6, true},
      {"opaque scaled down", &solid, 0, 0, 13, 9, 0.5, 0.75, 9.5, 5, 1, true},
      {"opaque without smoothing", &solid, 0, 0, 13, 9, 2.5, 3.75, 61, 43, 1, false},
      {"part of the picture, off the left and top", &solid, 2.5, 1.5, 9, 6, -7.5, -4.25, 50, 40, 1, true},
      {"reaching past the right and bottom", &solid, 0, 0, 13, 9, 30.5, 20.5, 50, 40, 1, true},
      {"translucent scaled up", &see_through, 0, 0, 13, 9, 3.5, 7.25, 70, 50, 1, true},
      {"translucent without smoothing under alpha", &see_through, 1, 1, 11, 7, 0.25, 0.5, 66, 47, 0.7, false},
      {"a single texel stretched", &solid, 4, 3, 1, 1, 5.5, 5.5, 33.25, 21.75, 1, true},
  };
  for (const Case& c : cases) {
    Canvas direct(67, 49), clipped(67, 49);
    for (Canvas* cv : {&direct, &clipped}) {
      // A background of partly transparent pixels for the picture to meet.
      for (size_t i = 0; i < cv->pixels().size(); ++i) {
        const uint32_t a = uint32_t(i * 29) % 256;
        cv->written_pixels()[i] = a << 24 | uint32_t(i * 7) % (a + 1) << 16 | uint32_t(i * 13) % (a + 1) << 8 |
                          uint32_t(i * 3) % (a + 1);
      }
      cv->set_global_alpha(c.alpha);
      cv->set_image_smoothing(c.smoothing);
    }
    clipped.path().rect(-1, -1, 69, 51, {});
    clipped.clip(canvas::FillRule::NonZero);
    for (Canvas* cv : {&direct, &clipped}) cv->draw_image(*c.img, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh);
    for (int y = 0; y < 49; ++y)
      for (int x = 0; x < 67; ++x) ASSERT_EQ(px(direct, x, y), px(clipped, x, y)) << c.name << " at " << x << "," << y;
    EXPECT_EQ(direct.version(), clipped.version()) << c.name;
  }
}

TEST(CanvasImage, DrawsOntoItselfFromASnapshot) {
  Canvas cv(20, 1);
  cv.set_fill_color("#ff0000");
  cv.fill_rect(0, 0, 10, 1);
  cv.draw_image_at(cv.snapshot(), 5, 0);
  EXPECT_EQ(px(cv, 14, 0), 0xffff0000u);
  EXPECT_EQ(px(cv, 15, 0), 0u);  // the old pixels were copied, not those drawn meanwhile
}

// A canvas drawn from many times is copied once while it stays the same;
// every kind of drawing makes the next copy anew.
TEST(CanvasImage, SharedSnapshotsFollowEveryChange) {
  Canvas cv(24, 12);
  const image::Image red = filled(2, 2, 0xffff0000);
  const std::vector<uint8_t> bytes(4 * 4, 200);
  struct Step {
    const char* name;
    std::function<void(Canvas&)> change;
  } steps[] = {
      {"fillRect", [](Canvas& c) { c.set_fill_color("#00ff00"), c.fill_rect(1, 1, 3, 3); }},
      {"fill", [](Canvas& c) { c.begin_path(), c.path().rect(5.5, 2, 3, 3, {}), c.fill(canvas::FillRule::NonZero); }},
      {"stroke", [](Canvas& c) { c.begin_path(), c.path().rect(9, 1, 4, 4, {}), c.stroke(); }},
      {"text", [](Canvas& c) { c.set_font("10px 'DejaVu Sans'"), c.fill_text("Hi", 14, 10, std::nullopt); }},
      {"drawImage", [&](Canvas& c) { c.draw_image(red, 0, 0, 2, 2, 0.5, 6, 5, 5); }},
      {"putImageData", [&](Canvas& c) { c.put_image_data(bytes, 2, 2, 20, 0, std::nullopt); }},
      {"clearRect", [](Canvas& c) { c.clear_rect(0, 0, 3, 3); }},
      {"a new size", [](Canvas& c) { c.resize(7, 5); }},
  };
  std::shared_ptr<const image::Image> before = cv.shared_snapshot();
  for (const Step& step : steps) {
    const std::vector<uint32_t> old(before->pixels.begin(), before->pixels.end());
    step.change(cv);
    std::shared_ptr<const image::Image> now = cv.shared_snapshot();
    // A copy taken earlier keeps its pixels.
    EXPECT_TRUE(std::equal(old.begin(), old.end(), before->pixels.begin(), before->pixels.end())) << step.name;
    ASSERT_EQ(now->width, cv.width()) << step.name;
    EXPECT_TRUE(std::equal(now->pixels.begin(), now->pixels.end(), cv.pixels().begin(), cv.pixels().end()))
        << step.name;
    EXPECT_EQ(cv.shared_snapshot(), now) << step.name;  // nothing drawn since: the same copy
    before = now;
  }
}

// A hash of pixels or bytes, to log what a program read.
template <typename Range>
uint64_t hash_of(const Range& values) {
  uint64_t h = 1469598103934665603ull;
  for (auto v : values) h = (h ^ uint64_t(v)) * 1099511628211ull;
  return h;
}

// What a seeded program reads, in order: three canvases drawn on in every
// way, drawn onto themselves and each other, made patterns of, read back,
// and snapshots of them held and let go as the display, bitmaps and
// patterns hold them; each step logs the pixels of the canvas it drew on
// and of every snapshot held. `shared` picks whether snapshots share the
// surface until the next drawing or are copies each time.
std::vector<uint64_t> seen_by(uint32_t seed, bool shared) {
  canvas::set_shared_surfaces(shared);
  std::mt19937 gen(seed);
  auto below = [&gen](uint32_t n) { return uint32_t(gen() % n); };
  auto real = [&gen](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  std::vector<std::unique_ptr<Canvas>> canvases;
  for (int i = 0; i < 3; ++i) canvases.push_back(std::make_unique<Canvas>(6 + below(40), 6 + below(30)));
  std::vector<std::shared_ptr<const image::Image>> held;
  const char* ops[] = {"source-over", "copy", "destination-in", "xor", "multiply", "source-atop"};
  const image::Image tile = picture(3, 2, {0xff102030, 0x80400000, 0, 0xffffffff, 0x40404040, 0xff00ff00});
  std::vector<uint64_t> seen;
  for (int step = 0; step < 80; ++step) {
    Canvas& c = *canvases[below(3)];
    Canvas& from = *canvases[below(3)];  // often c itself
    const double x = real(-10, 40), y = real(-10, 30), w = real(1, 30), h = real(1, 25);
    c.set_composite(below(4) ? "source-over" : ops[below(std::size(ops))]);
    c.set_global_alpha(below(3) ? 1.0 : real(0.2, 1));
    c.set_fill_color(below(2) ? "rgba(200, 30, 90, 0.6)" : "#2080ff");
    switch (below(12)) {
      case 0:
        if (below(2)) c.fill_rect(x, y, w, h);
        else c.set_font("12px 'DejaVu Sans'"), c.fill_text("Ab", x, y + 10, std::nullopt);
        break;
      case 1:
        c.begin_path(), c.path().rect(x, y, w, h, {}), c.fill(canvas::FillRule::NonZero);
        break;
      case 2: c.set_line_width(real(0.5, 4)), c.stroke_rect(x, y, w, h); break;
      case 3: c.clear_rect(x, y, w, h); break;
      case 4: {
        std::vector<uint8_t> bytes(4 * 5 * 4);
        for (uint8_t& b : bytes) b = uint8_t(below(256));
        c.put_image_data(bytes, 5, 4, int32_t(x), int32_t(y), std::nullopt);
        break;
      }
      case 5: case 6: {
        std::shared_ptr<const image::Image> img = from.shared_snapshot();
        c.draw_image(*img, real(0, 5), real(0, 5), real(1, img->width), real(1, img->height), x, y, w, h);
        break;
      }
      case 7: {
        // A pattern of a snapshot held earlier or taken now.
        canvas::Paint paint;
        auto pattern = canvas::Pattern::make(held.empty() || below(2) ? from.shared_snapshot() : held[below(held.size())],
                                             "repeat");
        paint.pattern = base::Rc<canvas::Pattern>::make(*pattern);
        c.set_fill_paint(paint);
        c.fill_rect(x, y, w, h);
        break;
      }
      case 8: held.push_back(from.shared_snapshot()); break;
      case 9:
        if (!held.empty()) held.erase(held.begin() + below(held.size()));
        break;
      case 10: {
        auto data = c.get_image_data(int32_t(x), int32_t(y), int32_t(w), int32_t(h));
        seen.push_back(data ? hash_of(data->bytes) : 0);
        break;
      }
      case 11:
        if (below(3)) c.draw_image(tile, 0, 0, 3, 2, x, y, w, h);
        else if (below(2)) c.clear_pixels();
        else c.resize(6 + below(40), 6 + below(30));
        break;
    }
    seen.push_back(hash_of(c.pixels()));
    for (const auto& img : held) seen.push_back(hash_of(img->pixels));
  }
  canvas::set_shared_surfaces(true);
  return seen;
}

// Snapshots that share a surface until it is drawn on see what copies of
// it taken each time see.
TEST(CanvasImage, SharedSurfacesSeeWhatCopiesSee) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const std::vector<uint64_t> shared = seen_by(seed, true), copied = seen_by(seed, false);
    ASSERT_EQ(shared.size(), copied.size()) << "seed " << seed;
    const auto differ = std::mismatch(shared.begin(), shared.end(), copied.begin());
    EXPECT_EQ(differ.first, shared.end()) << "seed " << seed << ": read " << (differ.first - shared.begin());
  }
}

// A picture drawn whole at its own size and place onto a blank canvas of
// its size gives its pixels exactly, every premultiplied colour of every
// alpha, so such a copy may as well share them.
TEST(CanvasImage, APictureDrawnWholeOntoBlankPixelsIsItsPixels) {
  std::vector<uint32_t> all;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c <= a; ++c) all.push_back(a << 24 | c << 16 | (a - c) << 8 | (c * 7) % (a + 1));
  const uint32_t w = 256, h = uint32_t(all.size() + w - 1) / w;
  all.resize(size_t(w) * h, 0xff123456);
  const image::Image img = picture(w, h, all);
  for (bool smoothing : {true, false}) {
    Canvas cv(w, h);
    cv.set_image_smoothing(smoothing);
    cv.draw_image(img, 0, 0, w, h, 0, 0, w, h);
    EXPECT_EQ(cv.pixels(), all) << smoothing;
  }
}

TEST(CanvasImage, RotatedImagesAndShadowsAreFilled) {
  const image::Image red = filled(10, 10, 0xffff0000);
  Canvas shadow(30, 10);
  shadow.set_shadow_color("#0000ff");
  shadow.set_shadow_offset_x(12);
  shadow.draw_image_at(red, 0, 0);
  EXPECT_EQ(px(shadow, 5, 5), 0xffff0000u);
  EXPECT_EQ(px(shadow, 17, 5), 0xff0000ffu);

  Canvas rotated(30, 30);
  rotated.translate(15, 15);
  rotated.rotate(std::acos(-1) / 4);
  rotated.draw_image_at(red, -5, -5);
  EXPECT_EQ(px(rotated, 15, 15), 0xffff0000u);
  EXPECT_EQ(px(rotated, 15, 9), 0xffff0000u);  // a corner of the diamond, beyond the unrotated square
  EXPECT_EQ(px(rotated, 9, 9), 0u);
  EXPECT_EQ(rotated.saved_count(), 0u);

  Canvas alpha(1, 1);
  alpha.set_global_alpha(0.5);
  alpha.draw_image_at(red, 0, 0);
  EXPECT_EQ(px(alpha, 0, 0), 0x80800000u);
}

// Bilinear scaling against cairo's: pixman rounds its weights to 7 bits, so
// colours may differ by a few levels.
TEST(CanvasImage, ScalingAgreesWithCairo) {
  std::vector<uint32_t> pixels(16);
  for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0xff000000 | (i * 16) << 16 | (255 - i * 16) << 8 | (i * 37 % 256);
  const image::Image img = picture(4, 4, pixels);
  const int W = 61, H = 47;
  Canvas cv(W, H);
  cv.draw_image(img, 0, 0, 4, 4, 0, 0, W, H);
  cairo_surface_t* src = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(img.pixels.data())), CAIRO_FORMAT_ARGB32, 4, 4, 16);
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(dst);
  cairo_scale(cr, W / 4.0, H / 4.0);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_surface_flush(dst);
  const unsigned char* data = cairo_image_surface_get_data(dst);
  const int stride = cairo_image_surface_get_stride(dst);
  int worst = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t theirs = reinterpret_cast<const uint32_t*>(data + y * stride)[x], ours = px(cv, x, y);
      for (int shift : {0, 8, 16, 24})
        worst = std::max(worst, std::abs(int((ours >> shift) & 255) - int((theirs >> shift) & 255)));
    }
  EXPECT_LE(worst, 3);
  cairo_destroy(cr);
  cairo_surface_destroy(dst);
  cairo_surface_destroy(src);
}

}  // namespace
