#include "image/png.h"

#include <zlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
