#include "image/bmp.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "codec_fixtures.h"
#include "magick.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file header in front of a DIB, with the pixel offset field.
Bytes bmp_file(const Bytes& dib, uint32_t offset) {
  Bytes f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 40-byte info header (plus optional masks) for the given fields.
Bytes info_header(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t size = 40) {
  Bytes d(size, 0);
  put32(d, 0, size);
  put32(d, 4, static_cast<uint32_t>(w));
  put32(d, 8, static_cast<uint32_t>(h));
  d[12] = 1;
  d[14] = static_cast<uint8_t>(bits);
  put32(d, 16, compression);
  return d;
}

std::string outcome(const Bytes& dib, bool icon = false) {
  auto r = image::bmp::decode(dib, false, 0, icon);
  return r ? "ok" : r.error();
}

TEST(Bmp, AgreesWithImageMagick) {
  REFTOOLS_REQUIRE(reftools::magick());
  const std::string im = reftools::magick();
  struct Case {
    const char* name;
    const char* options;
    uint16_t bits;
    uint32_t tolerance;
  };
  // ImageMagick widens 5- and 6-bit fields by truncating where the format
  // rounds, hence a tolerance of 1 there; everything else must match exactly.
  // (Its reader widens 1- and 4-bit alpha fields by shifting, so files with
  // such fields are left to the hand-made cases below.)
  const Case cases[] = {
      {"1-bit", "-type Bilevel BMP3", 1, 0},
      {"4-bit", "-colors 12 -type Palette BMP3", 4, 0},
      {"8-bit", "-type Palette BMP3", 8, 0},
      {"RLE8", "-type Palette -compress RLE BMP3", 8, 0},
      {"24-bit", "-type TrueColor BMP3", 24, 0},
      {"24-bit, 124-byte header", "-alpha off -type TrueColor BMP", 24, 0},
      {"32-bit alpha bit fields", "-type TrueColorAlpha BMP", 32, 0},
      {"16-bit RGB565", "-alpha off -define bmp:subtype=RGB565 BMP", 16, 1},
      {"16-bit RGB555", "-alpha off -define bmp:subtype=RGB555 BMP", 16, 1},
      {"core header, palette", "-type Palette BMP2", 8, 0},
      {"core header, 24-bit", "-type TrueColor BMP2", 24, 0},
  };
  const std::string src = reftools::scratch_dir() + "/bmp-src.pam";
  reftools::write_pnm(src, reftools::synthetic(37, 23, 4, 5));
  for (const Case& c : cases) {
    std::string opts = c.options;
    const std::string format = opts.substr(opts.rfind(' ') + 1);
    opts = opts.substr(0, opts.rfind(' '));
    const std::string out = reftools::scratch_dir() + "/bmp-case.bmp";
    ASSERT_TRUE(reftools::run(im + " '" + src + "' " + opts + " " + format + ":'" + out + "'")) << c.name;
    const Bytes file = reftools::read_file(out);
    const auto theirs = reftools::magick_pixels(out);
    auto ours = image::decode(file);
    ASSERT_TRUE(ours) << c.name << ": " << ours.error();
    ASSERT_EQ(ours->width, 37u);
    ASSERT_EQ(ours->height, 23u);
    ASSERT_EQ(ours->pixels.size(), theirs.size()) << c.name;
    const uint32_t header = file[14] | file[15] << 8;
    const uint16_t bits = static_cast<uint16_t>(header == 12 ? file[24] : file[28]);
    EXPECT_LE(bits, c.bits) << c.name << ": the tool wrote another depth";
    EXPECT_LE(reftools::max_channel_difference(ours->pixels, theirs), c.tolerance) << c.name;
  }
}

TEST(Bmp, HeaderFaults) {
  EXPECT_EQ(outcome({1, 2, 3}), "bmp: truncated header");
  Bytes core(10, 0);
  core[0] = 12;
  EXPECT_EQ(outcome(core), "bmp: truncated header");
  Bytes v5 = info_header(1, 1, 24, 0, 124);
  v5.resize(100);
  EXPECT_EQ(outcome(v5), "bmp: unsupported header");
  Bytes small(30, 0);
  small[0] = 20;
  EXPECT_EQ(outcome(small), "bmp: unsupported header");
  EXPECT_EQ(outcome(info_header(1, 1, 32, 3)), "bmp: truncated masks");
  EXPECT_EQ(outcome(info_header(0, 1, 24, 0)), "bmp: bad width");
  EXPECT_EQ(outcome(info_header(-5, 1, 24, 0)), "bmp: bad width");
  EXPECT_EQ(outcome(info_header(5, 0, 24, 0)), "zero image dimension");
  EXPECT_EQ(outcome(info_header(1048577, 1, 24, 0)), "image too large");
  EXPECT_EQ(outcome(info_header(8193, -8192, 24, 0)), "image too large");
  EXPECT_EQ(outcome(info_header(1, INT32_MIN, 24, 0)), "image too large");
  EXPECT_EQ(outcome(info_header(1, 1, 24, 1)), "bmp: unsupported bit depth / compression");
  EXPECT_EQ(outcome(info_header(1, 1, 8, 2)), "bmp: unsupported bit depth / compression");
  EXPECT_EQ(outcome(info_header(1, 1, 3, 0)), "bmp: unsupported bit depth / compression");
  // One-row icon: the height counts the mask too, 1 / 2 = 0.
  EXPECT_EQ(outcome(info_header(1, 1, 24, 0), true), "zero image dimension");
}

TEST(Bmp, CoreHeaderHeightIsSigned) {
  Bytes d = {12, 0, 0, 0, 2, 0, 0xFF, 0xFF, 1, 0, 24, 0};  // 2 x -1: top-down
  d.insert(d.end(), {1, 2, 3, 4, 5, 6, 0, 0});
  auto r = image::bmp::decode(d, false, 0, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->pixels, (std::vector<uint32_t>{0xFF030201u, 0xFF060504u}));
}

TEST(Bmp, ThirtyTwoBitAlpha) {
  // 2 x 1 uncompressed 32-bit: alpha all zero reads opaque; one nonzero
  // alpha makes the image translucent, premultiplied.
  Bytes d = info_header(2, 1, 32, 0);
  d.insert(d.end(), {10, 20, 30, 0, 40, 50, 60, 0});
  EXPECT_EQ(image::bmp::decode(d, false, 0, false)->pixels, (std::vector<uint32_t>{0xFF1E140Au, 0xFF3C3228u}));
  d[d.size() - 1] = 128;
  EXPECT_EQ(image::bmp::decode(d, false, 0, false)->pixels, (std::vector<uint32_t>{0u, 0x801E1914u}));
  // A truncated 32-bit image without alpha leaves missing rows opaque black.
  Bytes t = info_header(1, 2, 32, 0);
  t.insert(t.end(), {1, 2, 3, 0});
  EXPECT_EQ(image::bmp::decode(t, false, 0, false)->pixels, (std::vector<uint32_t>{0xFF000000u, 0xFF030201u}));
}

TEST(Bmp, BitFieldScalingDoesNotOverflow) {
  // 32-bit masks whose maximum times 255 does not fit in 32 bits.
  Bytes d = info_header(1, 1, 32, 3, 56);
  put32(d, 40, 0xFFFFFFFF);  // red: the whole pixel
  put32(d, 44, 0);
  put32(d, 48, 0);
  put32(d, 52, 0);
  d.insert(d.end(), {0xFF, 0xFF, 0xFF, 0x7F});  // 0x7FFFFFFF of 0xFFFFFFFF: 127.5 rounds to 127
  auto r = image::bmp::decode(d, false, 0, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->pixels, std::vector<uint32_t>{0xFF7F0000u});
  d[d.size() - 1] = 0xFF;  // all ones: 255
  EXPECT_EQ(image::bmp::decode(d, false, 0, false)->pixels, std::vector<uint32_t>{0xFFFF0000u});
}

TEST(Bmp, SixteenBitAlphaHasNoOpaqueFallback) {
  Bytes d = info_header(2, 1, 16, 6, 56);
  put32(d, 40, 0x0F00), put32(d, 44, 0x00F0), put32(d, 48, 0x000F), put32(d, 52, 0xF000);
  d.insert(d.end(), {0xFF, 0x0F, 0x34, 0x02});
  EXPECT_EQ(image::bmp::decode(d, false, 0, false)->pixels, (std::vector<uint32_t>{0u, 0u}));
}

TEST(Bmp, IndexedDepthsAndShortTables) {
  // 2-bit, 5 pixels in one byte and a bit; a table of 2 entries (colours
  // used = 2): index 3 is opaque black.
  Bytes d = info_header(5, 1, 2, 0);
  put32(d, 32, 2);
  d.insert(d.end(), {0, 0, 255, 0, 0, 255, 0, 0});  // red, green
  d.insert(d.end(), {0b00011011, 0b01000000, 0, 0});
  auto r = image::bmp::decode(d, false, 0, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF000000u, 0xFF000000u, 0xFF00FF00u}));
}

TEST(Bmp, PixelOffsetInsideTheColourTable) {
  // The offset points into the table: pixels start after the table.
  Bytes d = info_header(1, 1, 8, 0);
  put32(d, 32, 1);
  d.insert(d.end(), {9, 8, 7, 0});
  d.insert(d.end(), {0, 0, 0, 0});
  EXPECT_EQ(image::decode(bmp_file(d, 14 + 41))->pixels, std::vector<uint32_t>{0xFF070809u});
  // An offset past the end of the file is ignored too.
  EXPECT_EQ(image::decode(bmp_file(d, 100000))->pixels, std::vector<uint32_t>{0xFF070809u});
}

TEST(Bmp, RunLengthData) {
  std::array<uint32_t, 256> table;
  for (uint32_t i = 0; i < 256; ++i) table[i] = 0xFF000000u | i;
  struct Case {
    const char* name;
    uint32_t bits;
    Bytes data;
    std::vector<uint32_t> expected;  // 4 x 2, bottom-up: first row listed is the top
  };
  const uint32_t _ = 0;
  auto c = [](uint32_t i) { return 0xFF000000u | i; };
  const Case cases[] = {
      {"run cut at the edge, not wrapped", 8, {6, 5, 0, 0, 1, 7}, {c(7), _, _, _, c(5), c(5), c(5), c(5)}},
      {"literal with padding", 8, {0, 3, 1, 2, 3, 0, 1, 9, 0, 1}, {_, _, _, _, c(1), c(2), c(3), c(9)}},
      {"move then end of bitmap", 8, {0, 2, 2, 1, 1, 4, 0, 1, 1, 5}, {_, _, c(4), _, _, _, _, _}},
      {"move past the last row ends", 8, {0, 2, 0, 5, 1, 4}, {_, _, _, _, _, _, _, _}},
      {"RLE4 alternates nibbles", 4, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50}, {c(3), c(4), c(5), _, c(1), c(2), c(1), c(2)}},
      {"literal cut short", 8, {0, 5, 1, 2}, {_, _, _, _, c(1), c(2), _, _}},
  };
  for (const Case& k : cases) {
    std::vector<uint32_t> out(8, 0);
    image::bmp::decode_rle(k.data, k.bits, 4, 2, table, out, false);
    EXPECT_EQ(out, k.expected) << k.name;
  }
}

TEST(Bmp, RowsACutFileLacksAreTransparentWhateverMemoryHeld) {
  fixtures::DirtyAllocations dirty;
  struct Case {
    const char* name;
    Bytes dib;
    std::vector<uint32_t> expected;  // 2 x 3, top row first
  };
  const uint32_t _ = 0, red = 0xFFFF0000u, blue = 0xFF0000FFu, grey = 0xFF808080u;
  auto with = [](Bytes head, const Bytes& data) {
    head.insert(head.end(), data.begin(), data.end());
    return head;
  };
  // 24-bit rows of two pixels padded to 8 bytes; 8-bit rows padded to 4.
  const Bytes red_row = {0, 0, 255, 0, 0, 255, 0, 0}, blue_row = {255, 0, 0, 255, 0, 0, 0, 0};
  Bytes indexed = info_header(2, 3, 8, 0);
  put32(indexed, 32, 2);
  indexed.insert(indexed.end(), {128, 128, 128, 0, 255, 0, 0, 0});  // grey, blue
  const Case cases[] = {
      {"bottom-up, one row of three", with(info_header(2, 3, 24, 0), red_row), {_, _, _, _, red, red}},
      {"bottom-up, a row and a half", with(with(info_header(2, 3, 24, 0), red_row), {255, 0, 0}),
       {_, _, _, _, red, red}},
      {"top-down, two rows of three", with(with(info_header(2, -3, 24, 0), red_row), blue_row),
       {red, red, blue, blue, _, _}},
      {"indexed, one row", with(indexed, {0, 1, 0, 0}), {_, _, _, _, grey, blue}},
      {"no pixel data", info_header(2, 3, 24, 0), {_, _, _, _, _, _}},
      {"run-length data ending early", with(info_header(2, 3, 8, 1), {2, 0, 0, 1}), {_, _, _, _, _, _}},
  };
  for (const Case& k : cases) {
    auto r = image::bmp::decode(k.dib, false, 0, false);
    ASSERT_TRUE(r) << k.name << ": " << r.error();
    EXPECT_EQ(r->pixels, k.expected) << k.name;
  }
}

}  // namespace
