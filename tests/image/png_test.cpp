#include "image/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

Bytes chunk(const char* type, const Bytes& data) {
  Bytes c;
  put_be32(c, static_cast<uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  put_be32(c, static_cast<uint32_t>(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(),
                                          static_cast<uInt>(data.size()))));
  return c;
}

Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
  Bytes d;
  put_be32(d, w);
  put_be32(d, h);
  d.insert(d.end(), {depth, colour, 0, 0, interlace});
  return chunk("IHDR", d);
}

Bytes zlib(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), raw.size(), 9);
  out.resize(size);
  return out;
}

Bytes png(std::initializer_list<Bytes> chunks) {
  Bytes f = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  Bytes end = chunk("IEND", {});
  f.insert(f.end(), end.begin(), end.end());
  return f;
}

std::string outcome(const Bytes& file) {
  auto r = image::png::decode(file);
  if (!r) return r.error();
  std::string s;
  char buf[16];
  for (uint32_t p : r->pixels) {
    std::snprintf(buf, sizeof buf, "%08x ", p);
    s += buf;
  }
  return s;
}

// A zlib stream of one stored block holding `raw`, with a checksum of `sum`.
Bytes stored_zlib(const Bytes& raw, const Bytes& sum) {
  Bytes z = {0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()), 0, static_cast<uint8_t>(~raw.size()), 0xFF};
  z.insert(z.end(), raw.begin(), raw.end());
  put_be32(z, static_cast<uint32_t>(adler32(1, sum.data(), static_cast<uInt>(sum.size()))));
  return z;
}

TEST(Png, HeaderAndStructureFaults) {
  const Bytes idat = chunk("IDAT", zlib({0, 0}));
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  const Case cases[] = {
      {"only the signature", png({}), "png: missing IHDR"},
      {"short IHDR", png({chunk("IHDR", Bytes(12, 0)), idat}), "png: bad IHDR"},
      {"colour type 1", png({ihdr(1, 1, 8, 1), idat}), "png: bad colour type / bit depth"},
      {"palette of 16 bits", png({ihdr(1, 1, 16, 3), idat}), "png: bad colour type / bit depth"},
      {"interlace 2", png({ihdr(1, 1, 8, 0, 2), idat}), "png: bad interlace method"},
      {"zero width, no prefix", png({ihdr(0, 1, 8, 0), idat}), "zero image dimension"},
      {"too large", png({ihdr(1048577, 1, 8, 0), idat}), "image too large"},
      {"no IDAT", png({ihdr(1, 1, 8, 0)}), "png: no image data"},
      {"no palette", png({ihdr(1, 1, 8, 3), idat}), "png: missing palette"},
      {"filter type 5", png({ihdr(1, 1, 8, 0), chunk("IDAT", zlib({5, 0}))}), "png: bad filter type"},
      {"too little data for the size", png({ihdr(8000, 8000, 8, 0), idat}), "png: image data too short for dimensions"},
      {"data short of the rows", png({ihdr(2, 2, 8, 0), idat}), "png: image data truncated"},
      {"inflate failure is prefixed", png({ihdr(1, 1, 8, 0), chunk("IDAT", {0x78, 0x9C, 0xFF})}),
       "png: inflate: invalid block type"},
      {"image data as stored", png({ihdr(1, 1, 8, 0), chunk("IDAT", stored_zlib({0, 51}, {0, 51}))}), "ff333333 "},
      {"damaged image data", png({ihdr(1, 1, 8, 0), chunk("IDAT", stored_zlib({0, 51}, {0, 50}))}),
       "png: zlib: checksum mismatch"},
      {"too much data", png({ihdr(1, 1, 8, 0), chunk("IDAT", zlib(Bytes(70000, 0)))}), "png: inflate: output too large"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.file), c.expected) << c.name;
  // Up to expected + 65536 bytes, the excess is ignored.
  Bytes extra(60000, 0);
  extra[1] = 7;
  EXPECT_EQ(outcome(png({ihdr(1, 1, 8, 0), chunk("IDAT", zlib(extra))})), "ff070707 ");
}

TEST(Png, ChunkOrderAndDamage) {
  const Bytes grey = chunk("IDAT", zlib({0, 50}));
  // IHDR after PLTE and IDAT still counts; tRNS before IHDR is ignored.
  EXPECT_EQ(outcome(png({chunk("tRNS", {0, 0}), chunk("PLTE", {1, 2, 3}), chunk("IDAT", zlib({0, 0})),
                         ihdr(1, 1, 8, 3)})),
            "ff010203 ");
  // Two IHDRs: the last one wins.
  EXPECT_EQ(outcome(png({ihdr(5, 5, 16, 2), ihdr(1, 1, 8, 0), grey})), "ff323232 ");
  // An unknown critical chunk is skipped; a wrong CRC does not matter.
  Bytes bad_crc = grey;
  bad_crc.back() ^= 0xFF;
  EXPECT_EQ(outcome(png({ihdr(1, 1, 8, 0), chunk("ABCD", {1, 2}), bad_crc})), "ff323232 ");
  // IDAT split in two, and a file cut inside the last chunk whose data still
  // inflates fully.
  const Bytes z = zlib({0, 9, 0, 8});
  const Bytes first(z.begin(), z.begin() + 3), second(z.begin() + 3, z.end());
  EXPECT_EQ(outcome(png({ihdr(1, 2, 8, 0), chunk("IDAT", first), chunk("IDAT", second)})), "ff090909 ff080808 ");
  Bytes cut = png({ihdr(1, 2, 8, 0), chunk("IDAT", z)});
  cut.resize(cut.size() - 12 - 4);  // drop IEND and the CRC
  EXPECT_EQ(outcome(cut), "ff090909 ff080808 ");
}

TEST(Png, Transparency) {
  // Palette index beyond the palette: opaque black, or the tRNS alpha of it.
  const Bytes plte = chunk("PLTE", {255, 0, 0});
  EXPECT_EQ(outcome(png({ihdr(2, 1, 8, 3), plte, chunk("IDAT", zlib({0, 0, 1}))})), "ffff0000 ff000000 ");
  EXPECT_EQ(outcome(png({ihdr(2, 1, 8, 3), plte, chunk("tRNS", {128, 64}), chunk("IDAT", zlib({0, 0, 1}))})),
            "80800000 40000000 ");
  // An 8-bit grey key above 255 never matches; a matching key gives 0.
  EXPECT_EQ(outcome(png({ihdr(1, 1, 8, 0), chunk("tRNS", {1, 44}), chunk("IDAT", zlib({0, 44}))})), "ff2c2c2c ");
  EXPECT_EQ(outcome(png({ihdr(1, 1, 8, 0), chunk("tRNS", {0, 44}), chunk("IDAT", zlib({0, 44}))})), "00000000 ");
  // 2-bit grey key compares the raw sample.
  EXPECT_EQ(outcome(png({ihdr(2, 1, 2, 0), chunk("tRNS", {0, 2}), chunk("IDAT", zlib({0, 0b10110000}))})),
            "00000000 ffffffff ");
  // 16-bit RGBA uses the high bytes only.
  EXPECT_EQ(outcome(png({ihdr(1, 1, 16, 6), chunk("IDAT", zlib({0, 255, 1, 128, 2, 0, 3, 128, 4}))})),
            "80804000 ");
}

TEST(Png, SmallInterlacedImages) {
  // 1 x 1 and 3 x 2 interlaced: empty passes read no filter bytes.
  EXPECT_EQ(outcome(png({ihdr(1, 1, 8, 0, 1), chunk("IDAT", zlib({0, 77}))})), "ff4d4d4d ");
  // 3 x 2 grey: pass 1 (0,0); pass 4 (2,0); pass 6 (1,0); pass 7 row 1 (0..2,1).
  EXPECT_EQ(outcome(png({ihdr(3, 2, 8, 0, 1), chunk("IDAT", zlib({0, 1, 0, 3, 0, 2, 0, 4, 5, 6}))})),
            "ff010101 ff020202 ff030303 ff040404 ff050505 ff060606 ");
}

// A picture written by libpng: `filters` is its PNG_FILTER_ mask (it picks a
// filter for each row among them), the samples a mix of gradients and noise.
struct Written {
  uint32_t width, height;
  int depth, colour;
  bool interlaced, transparency;
  int filters;
};

void append_to(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

Bytes libpng_write(const Written& w) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_to, nullptr);
  png_set_IHDR(png, info, w.width, w.height, w.depth, w.colour,
               w.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, w.filters);
  png_set_compression_level(png, 1);
  if (w.colour == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[256];
    png_byte alpha[256];
    for (int i = 0; i < 256; ++i) {
      palette[i] = {static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)};
      alpha[i] = static_cast<png_byte>(i * 5);
    }
    const int entries = std::min(256, 1 << w.depth);
    png_set_PLTE(png, info, palette, entries);
    if (w.transparency) png_set_tRNS(png, info, alpha, entries - 1, nullptr);
  } else if (w.transparency && (w.colour == PNG_COLOR_TYPE_GRAY || w.colour == PNG_COLOR_TYPE_RGB)) {
    png_color_16 key{};
    key.gray = key.red = static_cast<png_uint_16>((1 << w.depth) - 1);  // white samples become transparent
    key.green = key.blue = key.red;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  const size_t row_size = png_get_rowbytes(png, info);
  std::vector<Bytes> rows(w.height, Bytes(row_size));
  fixtures::Rng rng(w.width * 31 + w.height);
  for (uint32_t y = 0; y < w.height; ++y)
    for (size_t i = 0; i < row_size; ++i) {
      const uint32_t smooth = static_cast<uint32_t>(i / static_cast<size_t>(channels) + 3 * y);
      rows[y][i] = static_cast<uint8_t>(y % 5 == 0 ? 255 : smooth + (y % 3 ? rng.next() % 9 : rng.next()));
    }
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Reader {
  const Bytes* bytes;
  size_t pos;
};

void read_from(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (n > r->bytes->size() - r->pos) png_error(png, "read past the end");
  std::memcpy(out, r->bytes->data() + r->pos, n);
  r->pos += n;
}

// libpng's pixels of a file, premultiplied as ours are; empty when it fails.
std::vector<uint32_t> libpng_pixels(const Bytes& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Reader reader{&file, 0};
  std::vector<uint32_t> px;
  Bytes rgba;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &reader, read_from);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rgba.resize(size_t{width} * height * 4);
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < height; ++y) rows.push_back(rgba.data() + size_t{y} * width * 4);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  for (size_t i = 0; i < rgba.size(); i += 4)
    px.push_back(image::premultiply(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]));
  return px;
}

// Pictures of every colour type and bit depth, plain and interlaced, each
// filter alone and libpng's choice among all, large enough that the image
// data arrives in many pieces whose ends fall anywhere in a row: the same
// pixels as libpng's.
TEST(Png, LargePicturesAgreeWithLibpng) {
  const std::pair<int, int> kinds[] = {{0, 1},  {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                       {3, 2},  {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  const int kFilters[] = {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                          PNG_FILTER_PAETH};
  const std::pair<uint32_t, uint32_t> kSizes[] = {{613, 257}, {1, 1500}, {2900, 70}};
  size_t checked = 0;
  for (const auto& [colour, depth] : kinds)
    for (bool interlaced : {false, true})
      for (size_t f = 0; f < std::size(kFilters); ++f)
        for (size_t s = 0; s < std::size(kSizes); ++s) {
          if (s > 0 && f > 0 && f != (s + static_cast<size_t>(colour) + static_cast<size_t>(depth)) % 6) continue;
          const Written w{kSizes[s].first, kSizes[s].second, depth, colour, interlaced, (f + s) % 2 == 1,
                          kFilters[f]};
          const std::string name = "colour " + std::to_string(colour) + " depth " + std::to_string(depth) +
                                   (interlaced ? " interlaced" : "") + " filters " + std::to_string(kFilters[f]) +
                                   " " + std::to_string(w.width) + "x" + std::to_string(w.height);
          const Bytes file = libpng_write(w);
          const auto want = libpng_pixels(file);
          ASSERT_EQ(want.size(), size_t{w.width} * w.height) << name;
          auto got = image::png::decode(file);
          ASSERT_TRUE(got) << name << ": " << got.error();
          ASSERT_EQ(got->pixels.size(), want.size()) << name;
          size_t first_bad = 0;
          while (first_bad < want.size() && got->pixels[first_bad] == want[first_bad]) ++first_bad;
          EXPECT_EQ(first_bad, want.size()) << name;
          ++checked;
        }
  EXPECT_GT(checked, 250u);
}

// Filter bytes of every type and every ordered pair of types (Average and
// Paeth pairs are unfiltered two rows at once), then runs of Average and
// Paeth and a random tail; rows beyond them take types at random.
uint8_t filter_of_row(uint32_t y, fixtures::Rng& rng) {
  if (y < 50) return static_cast<uint8_t>(y % 2 == 0 ? y / 10 : y / 2 % 5);
  if (y < 56) return 3;
  if (y < 62) return 4;
  return static_cast<uint8_t>(rng.next() % 5);
}

// A file of `kind` whose filtered rows hold random bytes, zeros (ties in
// Paeth), 0xFF or small values, with filter types from filter_of_row.
Bytes filtered_file(std::pair<int, int> kind, uint32_t width, uint32_t height, bool interlaced) {
  const auto [colour, depth] = kind;
  static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint32_t bpp = static_cast<uint32_t>(depth) * kChannels[colour];
  const uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  fixtures::Rng rng(width * 977 + height * 13 + static_cast<uint32_t>(colour * 17 + depth) + interlaced);
  Bytes raw;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const uint32_t* p = interlaced ? kAdam7[pass] : nullptr;
    const uint32_t x0 = p ? p[0] : 0, y0 = p ? p[1] : 0, dx = p ? p[2] : 1, dy = p ? p[3] : 1;
    const uint32_t columns = x0 < width ? (width - x0 + dx - 1) / dx : 0;
    const uint32_t rows = y0 < height ? (height - y0 + dy - 1) / dy : 0;
    if (!columns || !rows) continue;
    const size_t row_size = (size_t{columns} * bpp + 7) / 8;
    for (uint32_t y = 0; y < rows; ++y) {
      raw.push_back(filter_of_row(y, rng));
      const uint32_t pattern = rng.next() % 4;
      for (size_t i = 0; i < row_size; ++i)
        raw.push_back(static_cast<uint8_t>(pattern == 0   ? rng.next()
                                           : pattern == 1 ? 0
                                           : pattern == 2 ? 0xFF
                                                          : rng.next() % 4));
    }
  }
  Bytes plte;
  for (int i = 0; i < 256; ++i) plte.insert(plte.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                                                         static_cast<uint8_t>(i * 3)});
  plte.resize(3 * std::min(256, 1 << depth));
  const Bytes header = ihdr(width, height, static_cast<uint8_t>(depth), static_cast<uint8_t>(colour), interlaced);
  if (colour == 3) return png({header, chunk("PLTE", plte), chunk("IDAT", zlib(raw))});
  return png({header, chunk("IDAT", zlib(raw))});
}

// Each filter type and each pair of types over every pixel size (1 to 8
// bytes, and below a byte), at widths that end a row anywhere in a vector
// step: the vector loops give the pixels the plain loops give, and both
// give libpng's.
TEST(Png, VectorLoopsMatchPlainLoops) {
  const std::pair<int, int> kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16},
                                       {3, 1}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  const uint32_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 33, 70};
  for (const auto& kind : kinds)
    for (uint32_t width : kWidths)
      for (bool interlaced : {false, true}) {
        const std::string name = "colour " + std::to_string(kind.first) + " depth " + std::to_string(kind.second) +
                                 " width " + std::to_string(width) + (interlaced ? " interlaced" : "");
        const Bytes file = filtered_file(kind, width, 90, interlaced);
        const auto want = libpng_pixels(file);
        ASSERT_EQ(want.size(), size_t{width} * 90) << name;
        for (bool vectors : {true, false}) {
          image::png::allow_vectors(vectors);
          auto got = image::png::decode(file);
          image::png::allow_vectors(true);
          ASSERT_TRUE(got) << name << ": " << got.error();
          size_t first_bad = 0;
          while (first_bad < want.size() && got->pixels[first_bad] == want[first_bad]) ++first_bad;
          EXPECT_EQ(first_bad, want.size()) << name << (vectors ? " vector loops" : " plain loops");
        }
      }
}

// A large picture cut anywhere fails, with a message for cut image data; a
// bad filter type far into the data fails unless the data is cut first.
TEST(Png, LargePictureCutOrDamaged) {
  const Written w{700, 300, 8, 2, false, false, PNG_ALL_FILTERS};
  const Bytes file = libpng_write(w);
  for (size_t cut = 100; cut < file.size() - 12; cut += file.size() / 37) {
    auto r = image::png::decode(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut)));
    ASSERT_FALSE(r) << cut;
    EXPECT_TRUE(r.error() == "png: inflate: truncated stream" || r.error() == "png: zlib: truncated checksum" ||
                r.error() == "png: image data truncated")
        << cut << ": " << r.error();
  }
  const size_t row = 700 * 3 + 1;
  Bytes raw(row * 300, 0);
  for (size_t i = 0; i < raw.size(); ++i)
    if (i % row) raw[i] = static_cast<uint8_t>(i * 13);
  raw[row * 299] = 5;  // the last row's filter type
  const Bytes damaged = png({ihdr(700, 300, 8, 2), chunk("IDAT", zlib(raw))});
  EXPECT_EQ(outcome(damaged), "png: bad filter type");
  raw.resize(raw.size() - 1);
  EXPECT_EQ(outcome(png({ihdr(700, 300, 8, 2), chunk("IDAT", zlib(raw))})), "png: image data truncated");
}

}  // namespace
