// JPEG decoder: edge cases of the stream walk, entropy decoding and the pixel
// stage, and differential tests against libjpeg-turbo's cjpeg/djpeg.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "base/cpu.h"
#include "codec_fixtures.h"
#include "image/jpeg.h"
#include "reference_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends bytes one by one (GCC 12 warns falsely about inserting a list).
void put(Bytes& b, std::initializer_list<uint8_t> list) {
  for (uint8_t v : list) b.push_back(v);
}

base::Result<image::Image> decode(const Bytes& b) { return image::jpeg::decode(b); }

std::string error_of(const Bytes& b) {
  auto r = decode(b);
  return r ? std::string("(decoded)") : r.error();
}

// Largest per-channel difference between our image and a reference raster, and
// the number of samples that differ by more than `tolerance`.
struct Difference {
  int max = 0;
  size_t over = 0;
};

Difference compare(const image::Image& img, const reftools::Raster& ref, int tolerance) {
  Difference d;
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    uint32_t p = img.pixels[i];
    int ours[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    for (int c = 0; c < 3; ++c) {
      int theirs = ref.samples[i * ref.channels + (ref.channels == 1 ? 0 : c)];
      int diff = std::abs(ours[c] - theirs);
      d.max = std::max(d.max, diff);
      if (diff > tolerance) ++d.over;
    }
  }
  return d;
}

// ---------------------------------------------------------------------------
// Edge cases built by hand

// A minimal stream: SOI, an all-ones 8-bit DQT, one DC table with a single
// 1-bit code for symbol 0, one AC table with a single 1-bit code for EOB, a
// frame of the given size with `nc` components sampled 1×1, and one scan whose
// data is all zero bits (every block: DC difference 0, EOB).
Bytes tiny_stream(int width, int height, int nc, const Bytes& extra = {}) {
  Bytes b;
  put(b, {0xFF, 0xD8});
  for (uint8_t v : extra) b.push_back(v);
  put(b, {0xFF, 0xDB, 0x00, 67, 0x00});
  b.insert(b.end(), 64, 1);
  // DHT: DC slot 0 and AC slot 0, each one code of length 1.
  put(b, {0xFF, 0xC4, 0x00, 2 + 2 * 18, 0x00, 1});
  b.insert(b.end(), 15, 0);
  b.push_back(0x00);
  put(b, {0x10, 1});
  b.insert(b.end(), 15, 0);
  b.push_back(0x00);
  uint8_t len = static_cast<uint8_t>(8 + 3 * nc);
  put(b, {0xFF, 0xC0, 0x00, len, 8, uint8_t(height >> 8), uint8_t(height),
                     uint8_t(width >> 8), uint8_t(width), uint8_t(nc)});
  for (int i = 0; i < nc; ++i) put(b, {uint8_t(i + 1), 0x11, 0x00});
  put(b, {0xFF, 0xDA, 0x00, uint8_t(6 + 2 * nc), uint8_t(nc)});
  for (int i = 0; i < nc; ++i) put(b, {uint8_t(i + 1), 0x00});
  put(b, {0x00, 0x3F, 0x00});
  b.insert(b.end(), 64, 0x00);
  put(b, {0xFF, 0xD9});
  return b;
}

TEST(JpegStream, SignatureAndFrameErrors) {
  struct Case {
    Bytes bytes;
    std::string message;
  };
  std::vector<Case> cases = {
      {{0xFF, 0xD8}, "jpeg: bad signature"},
      {{0xFF, 0xD8, 0xFF}, "jpeg: bad signature"},
      {{0x00, 0xD8, 0xFF, 0xD9}, "jpeg: bad signature"},
      {{0xFF, 0xD8, 0xFF, 0xD9}, "jpeg: no frame"},
      {{0xFF, 0xD8, 0x12, 0xFF, 0xFF, 0xFF, 0xD8, 0xFF, 0xD9}, "jpeg: no frame"},
      {{0xFF, 0xD8, 0xFF, 0xC4}, "jpeg: truncated"},
      {{0xFF, 0xD8, 0xFF, 0xDD, 0x00, 0x03, 0x00}, "jpeg: bad DRI"},
      {{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x09, 0x00}, "jpeg: truncated segment"},
      {{0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x02}, "jpeg: unsupported coding (lossless/arithmetic/hierarchical)"},
      {{0xFF, 0xD8, 0xFF, 0xC9, 0x00, 0x02}, "jpeg: unsupported coding (lossless/arithmetic/hierarchical)"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x07, 8, 0, 1, 0, 1}, "jpeg: bad SOF"},
      {{0xFF, 0xD8, 0xFF, 0xC1, 0x00, 0x0B, 12, 0, 1, 0, 1, 1, 1, 0x11, 0}, "jpeg: only 8-bit precision supported"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 0, 0, 1, 1, 1, 0x11, 0}, "jpeg: DNL height not supported"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 0, 1, 1, 0x11, 0}, "zero image dimension"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0x27, 0x10, 0x27, 0x10, 1, 1, 0x11, 0}, "image too large"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 2, 1, 0x11, 0}, "jpeg: bad component count"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 3, 1, 0x11, 0}, "jpeg: bad component count"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x51, 0}, "jpeg: bad sampling factors"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x10, 0}, "jpeg: bad sampling factors"},
      {{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0}, "jpeg: SOS before SOF"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x11, 0, 0xFF, 0xD9}, "jpeg: no scans"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x11, 0, 0xFF, 0xC2, 0x00, 0x0B,
        8, 0, 1, 0, 1, 1, 1, 0x11, 0},
       "jpeg: multiple frames"},
      // DQT: slot 0 with only 10 of its 64 values.
      {{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x0D, 0x00, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "jpeg: bad DQT"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.message) << ::testing::PrintToString(c.bytes);
}

// A frame header takes the room of its planes with its picture's before any
// scan comes: the header alone of a large progressive frame, a hundred bytes,
// otherwise held and cleared half a gigabyte of coefficients on its way to
// "no scans". Each sample takes a byte, and two more as a coefficient of a
// progressive frame, whose blocks take eight bytes each as well.
TEST(JpegStream, FrameHeadersTakeTheirPlanesFromTheRoom) {
  struct Case {
    bool progressive;
    int width, height, components;
    uint8_t sampling;  // of the first component; the others are sampled 1x1
    uint64_t samples;  // in the planes, whole blocks
  } cases[] = {
      {true, 8192, 8192, 4, 0x11, 4ull * 8192 * 8192},
      {true, 1000, 600, 3, 0x22, 1008ull * 608 + 2 * 504ull * 304},
      {false, 1000, 600, 3, 0x22, 1008ull * 608 + 2 * 504ull * 304},
      {false, 17, 9, 1, 0x11, 24ull * 16},
  };
  for (const Case& c : cases) {
    Bytes b;
    put(b, {0xFF, 0xD8, 0xFF, uint8_t(c.progressive ? 0xC2 : 0xC0), 0x00, uint8_t(8 + 3 * c.components), 8,
            uint8_t(c.height >> 8), uint8_t(c.height), uint8_t(c.width >> 8), uint8_t(c.width),
            uint8_t(c.components)});
    for (int i = 0; i < c.components; ++i) put(b, {uint8_t(i + 1), uint8_t(i == 0 ? c.sampling : 0x11), 0});
    put(b, {0xFF, 0xD9});
    const uint64_t need =
        uint64_t(c.width) * c.height * 4 + (c.progressive ? c.samples * 3 + c.samples / 8 : c.samples);
    SCOPED_TRACE(::testing::PrintToString(b));
    fixtures::CountingRoom short_room(need - 1);
    auto refused = image::jpeg::decode(b, &short_room);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "image too large");
    if (need > (uint64_t(64) << 20)) continue;  // the large frame is never allocated
    fixtures::CountingRoom room(need);
    auto cut = image::jpeg::decode(b, &room);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "jpeg: no scans");
    EXPECT_EQ(room.taken, need);
  }
}

TEST(JpegStream, HuffmanTableErrors) {
  auto dht = [](Bytes payload) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xC4, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    b.insert(b.end(), payload.begin(), payload.end());
    put(b, {0xFF, 0xD9});
    return b;
  };
  Bytes three_of_one = {0x00, 3};
  three_of_one.insert(three_of_one.end(), 15, 0);
  put(three_of_one, {1, 2, 3});
  EXPECT_EQ(error_of(dht(three_of_one)), "jpeg: bad Huffman code lengths");
  Bytes too_many = {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 2};  // 257 codes
  Bytes present = too_many;
  present.insert(present.end(), 257, 0);
  EXPECT_EQ(error_of(dht(present)), "jpeg: bad Huffman table");
  too_many.insert(too_many.end(), 10, 0);
  EXPECT_EQ(error_of(dht(too_many)), "jpeg: bad DHT");
  // A 16-byte DHT payload is ignored.
  EXPECT_EQ(error_of(dht(Bytes(16, 0))), "jpeg: no frame");
}

TEST(JpegStream, TinyStreamsDecode) {
  // All-zero data: DC 0 decodes to 128 grey everywhere.
  auto grey = decode(tiny_stream(5, 3, 1));
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->width, 5u);
  EXPECT_EQ(grey->height, 3u);
  for (uint32_t p : grey->pixels) EXPECT_EQ(p, 0xFF808080u);
  // YCbCr (128, 128, 128) is 0xFF808080 too.
  auto colour = decode(tiny_stream(17, 9, 3));
  ASSERT_TRUE(colour) << colour.error();
  for (uint32_t p : colour->pixels) EXPECT_EQ(p, 0xFF808080u);
  // A trailing FF C4 after a completed scan still fails.
  Bytes cut = tiny_stream(5, 3, 1);
  cut.resize(cut.size() - 2);
  put(cut, {0xFF, 0xC4});
  EXPECT_EQ(error_of(cut), "jpeg: truncated");
  // A truncated segment after a completed scan ends the walk quietly.
  Bytes truncated = tiny_stream(5, 3, 1);
  truncated.resize(truncated.size() - 2);
  put(truncated, {0xFF, 0xFE, 0x00, 0x40, 0x01});
  EXPECT_TRUE(decode(truncated));
  // A second SOI and junk between segments are skipped.
  EXPECT_TRUE(decode(tiny_stream(5, 3, 1, {0x55, 0xFF, 0xFF, 0xD8, 0x00})));
}

TEST(JpegStream, ColourModels) {
  // Four components with samples 128 (DC 0): without an Adobe segment the
  // samples are inverted CMYK; with Adobe transform 0 they are used as they are.
  auto plain = decode(tiny_stream(8, 8, 4));
  ASSERT_TRUE(plain);
  uint32_t inverted = (127 * 127 + 127) / 255;
  EXPECT_EQ(plain->pixels[0], 0xFF000000u | inverted * 0x010101u);
  Bytes adobe = {0xFF, 0xEE, 0x00, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
  auto with_adobe = decode(tiny_stream(8, 8, 4, adobe));
  ASSERT_TRUE(with_adobe);
  uint32_t direct = (128 * 128 + 127) / 255;
  EXPECT_EQ(with_adobe->pixels[0], 0xFF000000u | direct * 0x010101u);
}

TEST(JpegIdct, DcOnlyBlocksAndClamping) {
  struct Case {
    int16_t dc;
    uint32_t q;
    uint8_t expected;
  };
  for (Case c : {Case{10, 16, 148}, Case{-100, 16, 0}, Case{100, 16, 255}, Case{0, 1, 128}}) {
    int16_t coef[64] = {};
    coef[0] = c.dc;
    uint32_t table[64];
    std::fill(table, table + 64, c.q);
    uint8_t out[8 * 10];
    std::fill(out, out + 80, 7);
    image::jpeg::idct_block(coef, table, out, 10);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) EXPECT_EQ(out[y * 10 + x], c.expected);
      EXPECT_EQ(out[y * 10 + 8], 7) << "wrote past the block";
    }
  }
}

// The scalar f32 transform of a dequantised block, one 1-D pass down each
// column and then one along each row, as the decoder defines it.
void reference_idct(const int16_t* coef, const uint32_t* table, uint8_t* samples) {
  auto pass = [](const float* in, float* out) {
    float z1 = (in[2] + in[6]) * 0.541196100f;
    float tmp2 = z1 - in[6] * 1.847759065f, tmp3 = in[2] * 0.765366865f + z1;
    float tmp0 = in[0] + in[4], tmp1 = in[0] - in[4];
    float t0 = in[7], t1 = in[5], t2 = in[3], t3 = in[1];
    float a1 = t0 + t3, a2 = t1 + t2, a3 = t0 + t2, a4 = t1 + t3;
    float z5 = (a4 + a3) * 1.175875602f;
    float a = z5 - a1 * 0.899976223f, b = z5 - a2 * 2.562915447f;
    float u0 = t0 * 0.298631336f + a + a3 * -1.961570560f;
    float u1 = t1 * 2.053119869f + b + a4 * -0.390180644f;
    float u2 = t2 * 3.072711026f + b + a3 * -1.961570560f;
    float u3 = t3 * 1.501321110f + a + a4 * -0.390180644f;
    out[0] = tmp3 + tmp0 + u3; out[7] = tmp3 + tmp0 - u3;
    out[1] = tmp2 + tmp1 + u2; out[6] = tmp2 + tmp1 - u2;
    out[2] = (tmp1 - tmp2) + u1; out[5] = (tmp1 - tmp2) - u1;
    out[3] = (tmp0 - tmp3) + u0; out[4] = (tmp0 - tmp3) - u0;
  };
  float d[64], col[64];
  for (int i = 0; i < 64; ++i) d[i] = float(coef[i] * int(table[i]));
  for (int x = 0; x < 8; ++x) {
    float in[8], out[8];
    for (int y = 0; y < 8; ++y) in[y] = d[8 * y + x];
    pass(in, out);
    for (int y = 0; y < 8; ++y) col[8 * y + x] = out[y];
  }
  for (int y = 0; y < 8; ++y) {
    float out[8];
    pass(col + 8 * y, out);
    for (int x = 0; x < 8; ++x) {
      float v = std::fmin(std::fmax(out[x] * 0.125f + 128.5f, 0.0f), 255.0f);
      samples[8 * y + x] = static_cast<uint8_t>(v);
    }
  }
}

struct IdctCase {
  std::string what;
  int16_t coef[64] = {};
  uint32_t table[64] = {};
};

// Blocks of every shape the transform treats apart: random ones; each
// rectangle of nonzero coefficients from 1 × 1 to 8 × 8 at the top left
// (the eight-wide path leaves out the zero rows and columns past it); a
// single row or column of AC; one coefficient alone (many intermediate
// values are then exact zeros of either sign). Values small and at the
// 16-bit limits, with table values of up to 5, 15 and 16 bits (the last
// past the range the scaled tables cover).
std::vector<IdctCase> idct_cases() {
  std::vector<IdctCase> cases;
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  auto value = [&](bool large) {
    uint32_t r = next();
    if (!large) return static_cast<int16_t>(int(r >> 16 & 511) - 256);
    return static_cast<int16_t>((r >> 30) == 0 ? -32768 : (r >> 30) == 1 ? 32767 : int(r >> 16) - 32768);
  };
  auto fill_table = [&](IdctCase& c, int bits) {
    for (uint32_t& q : c.table) q = 1 + (next() >> 8) % ((1u << bits) - 1);
  };
  for (int trial = 0; trial < 200; ++trial) {
    IdctCase c{"random " + std::to_string(trial)};
    for (int i = 0; i < 64; ++i)
      c.coef[i] = i < 10 || (next() >> 28) < 3 ? value(false) : 0;
    fill_table(c, trial % 2 == 0 ? 5 : 16);
    cases.push_back(c);
  }
  for (int bits : {5, 15, 16})
    for (bool large : {false, true})
      for (int rows = 1; rows <= 8; ++rows)
        for (int cols = 1; cols <= 8; ++cols) {
          IdctCase c{std::to_string(rows) + "x" + std::to_string(cols) + (large ? " large" : "") + " table bits " +
                     std::to_string(bits)};
          for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
              if (next() >> 31) c.coef[8 * y + x] = value(large);
          // The last row and the last column each hold a nonzero value.
          c.coef[8 * (rows - 1)] = value(large) | 1;
          c.coef[cols - 1] = value(large) | 1;
          fill_table(c, bits);
          cases.push_back(c);
        }
  for (int line = 0; line < 8; ++line)
    for (bool column : {false, true}) {
      IdctCase c{(column ? "column " : "row ") + std::to_string(line)};
      for (int i = 0; i < 8; ++i) c.coef[column ? 8 * i + line : 8 * line + i] = value(false) | 1;
      c.coef[0] = 0;
      fill_table(c, 5);
      cases.push_back(c);
    }
  for (int at = 1; at < 64; ++at) {
    IdctCase c{"alone at " + std::to_string(at)};
    c.coef[at] = at % 2 ? 1 : -3;
    fill_table(c, at % 3 == 0 ? 16 : 5);
    cases.push_back(c);
  }
  return cases;
}

TEST(JpegIdct, MatchesTheScalarDefinition) {
  // The plain path (four columns at a time where SSE2 is built in) and the
  // AVX2 one (eight columns, leaving out zero rows and columns) must both
  // give exactly the scalar f32 results.
  std::vector<IdctCase> cases = idct_cases();
  for (bool avx2 : {false, true}) {
    if (avx2 && !base::have_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    image::jpeg::allow_avx2(avx2);
    for (const IdctCase& c : cases) {
      uint8_t expected[64], got[64];
      reference_idct(c.coef, c.table, expected);
      image::jpeg::idct_block(c.coef, c.table, got, 8);
      EXPECT_EQ(0, memcmp(expected, got, 64)) << c.what << (avx2 ? " (AVX2)" : " (plain)");
    }
  }
  image::jpeg::allow_avx2(true);
}

// ---------------------------------------------------------------------------
// Differential tests against cjpeg / djpeg -dct float

struct ToolCase {
  const char* name;
  const char* cjpeg_args;
  uint32_t width, height;
  bool grey;
  // Every row a copy of the first. djpeg replicates chroma rows for vertical
  // factors other than 1:2 alone (4:1:0 for instance) where this decoder
  // filters them; on such a picture the two agree.
  bool stripes = false;
};

// Encodes a synthetic picture with cjpeg, decodes it with djpeg -dct float and
// with our decoder, and compares within ±2 per channel.
void check_against_djpeg(const ToolCase& c, int tolerance = 2) {
  SCOPED_TRACE(c.name);
  const std::string dir = reftools::scratch_dir() + "/";
  const std::string src = dir + c.name + (c.grey ? ".pgm" : ".ppm");
  const std::string jpg = dir + c.name + ".jpg";
  const std::string ref = dir + c.name + ".ref.pnm";
  reftools::Raster picture = reftools::synthetic(c.width, c.height, c.grey ? 1 : 3, c.width ^ c.height);
  if (c.stripes) {
    size_t row = size_t(c.width) * picture.channels;
    for (size_t y = 1; y < c.height; ++y)
      std::copy_n(picture.samples.begin(), row, picture.samples.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  reftools::write_pnm(src, picture);
  ASSERT_TRUE(reftools::run(std::string("cjpeg ") + c.cjpeg_args + " -outfile " + jpg + " " + src));
  ASSERT_TRUE(reftools::run("djpeg -dct float -pnm -outfile " + ref + " " + jpg));
  auto expected = reftools::read_pnm(ref);
  ASSERT_TRUE(expected);
  auto ours = decode(reftools::read_file(jpg));
  ASSERT_TRUE(ours) << ours.error();
  ASSERT_EQ(ours->width, expected->width);
  ASSERT_EQ(ours->height, expected->height);
  Difference d = compare(*ours, *expected, tolerance);
  EXPECT_EQ(d.over, 0u) << "max difference " << d.max;
}

TEST(JpegDifferential, BaselineEverySubsampling) {
  REFTOOLS_REQUIRE("cjpeg");
  REFTOOLS_REQUIRE("djpeg");
  const ToolCase cases[] = {
      {"b444", "-quality 90 -sample 1x1", 67, 45, false},
      {"b422", "-quality 90 -sample 2x1", 67, 45, false},
      {"b440", "-quality 90 -sample 1x2", 67, 45, false},
      {"b420", "-quality 90 -sample 2x2", 67, 45, false},
      {"b411", "-quality 90 -sample 4x1", 67, 45, false},
      {"b410", "-quality 90 -sample 4x2", 67, 45, false, true},
      {"b141", "-quality 90 -sample 1x4", 33, 70, false},
      {"b311", "-quality 90 -sample 3x1", 50, 20, false},
      {"b420mixed", "-quality 75 -sample 2x2,1x1,2x2", 40, 24, false},
      {"b1x1", "-sample 2x2", 1, 1, false},
      {"bq100", "-quality 100 -sample 2x2", 64, 64, false},
      {"bq5", "-quality 5", 64, 48, false},
      {"bopt", "-optimize -sample 2x1", 80, 31, false},
      {"brgb", "-rgb -quality 85", 30, 30, false},
      {"grey", "-grayscale", 61, 37, true},
      {"greyfrom", "-grayscale -quality 95", 9, 200, false},
  };
  for (const ToolCase& c : cases) check_against_djpeg(c);
}

TEST(JpegDifferential, RestartIntervals) {
  REFTOOLS_REQUIRE("cjpeg");
  REFTOOLS_REQUIRE("djpeg");
  const ToolCase cases[] = {
      {"r1", "-restart 1B -sample 2x2", 70, 50, false},
      {"r3", "-restart 3B -sample 1x1", 70, 50, false},
      {"rrow", "-restart 1 -sample 2x1", 90, 40, false},
      {"rgrey", "-restart 5B -grayscale", 70, 50, true},
      {"rprog", "-restart 2B -progressive -sample 2x2", 70, 50, false},
  };
  for (const ToolCase& c : cases) check_against_djpeg(c);
}

TEST(JpegDifferential, Progressive) {
  REFTOOLS_REQUIRE("cjpeg");
  REFTOOLS_REQUIRE("djpeg");
  const ToolCase cases[] = {
      {"p420", "-progressive -sample 2x2", 67, 45, false},
      {"p444", "-progressive -sample 1x1 -quality 95", 64, 40, false},
      {"p422", "-progressive -sample 2x1 -optimize", 33, 17, false},
      {"pgrey", "-progressive -grayscale", 50, 50, true},
      {"pq100", "-progressive -quality 100", 48, 48, false},
      {"pbig", "-progressive -sample 2x2 -quality 80", 300, 200, false},
  };
  for (const ToolCase& c : cases) check_against_djpeg(c);
}

// Successive approximation in many steps: narrow and wide bands refined
// down to the last bit, so refinement scans meet zero runs, runs that pass
// the band, end-of-band runs and coefficients set by earlier refinements.
TEST(JpegDifferential, ProgressiveRefinementInManySteps) {
  REFTOOLS_REQUIRE("cjpeg");
  REFTOOLS_REQUIRE("djpeg");
  const std::string dir = reftools::scratch_dir() + "/";
  const std::string script =
      "0,1,2: 0-0, 0, 2;\n0: 1-5, 0, 3;\n0: 6-63, 0, 3;\n1: 1-63, 0, 2;\n2: 1-63, 0, 2;\n"
      "0,1,2: 0-0, 2, 1;\n0,1,2: 0-0, 1, 0;\n0: 1-63, 3, 2;\n0: 1-10, 2, 1;\n0: 11-63, 2, 1;\n"
      "0: 1-63, 1, 0;\n1: 1-63, 2, 1;\n1: 1-63, 1, 0;\n2: 1-63, 2, 1;\n2: 1-63, 1, 0;\n";
  reftools::write_file(dir + "deep.txt", Bytes(script.begin(), script.end()));
  for (const char* quality : {"40", "90", "100"}) {
    const std::string args = std::string("-scans ") + dir + "deep.txt -sample 2x2 -quality " + quality;
    const std::string name = std::string("deep") + quality;
    check_against_djpeg({name.c_str(), args.c_str(), 129, 71, false});
  }
}

// Entropy-coded bits, most significant first; a byte ends padded with ones,
// and a 0xFF byte is followed by a stuffed 0x00.
struct BitWriter {
  Bytes out;
  uint32_t acc = 0;
  int held = 0;
  void bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc = acc << 1 | (value >> i & 1);
      if (++held == 8) flush_byte();
    }
  }
  void flush_byte() {
    out.push_back(uint8_t(acc));
    if (uint8_t(acc) == 0xFF) out.push_back(0);
    acc = 0;
    held = 0;
  }
  void pad() {
    while (held != 0) bits(1, 1);
  }
};

// An end-of-band run coded longer than the blocks left before a restart
// ends at the restart, and a refinement's run refines the coefficients set
// in the blocks it passes: a grey progressive picture of 8 x 2 blocks whose
// first restart interval holds one run of 31 + `extra` blocks, and whose
// other intervals give each block one AC coefficient (then, with `refine`,
// refined by a run over each interval), decodes as djpeg decodes it.
TEST(JpegDifferential, EndOfBandRunsMeetRestartsAndRefinements) {
  REFTOOLS_REQUIRE("djpeg");
  const std::string dir = reftools::scratch_dir() + "/";
  struct Case {
    int interval;
    uint32_t extra;
    bool refine;
  } cases[] = {{1, 0, false}, {2, 5, false}, {3, 0, true}, {4, 31, false}, {4, 2, true},
               {5, 0, false}, {6, 17, true}, {12, 3, false}, {16, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "interval " << c.interval << (c.refine ? ", refined" : ""));
    Bytes b;
    put(b, {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 67, 0x00});
    b.insert(b.end(), 64, 64);
    put(b, {0xFF, 0xC2, 0x00, 11, 8, 0x00, 16, 0x00, 64, 1, 1, 0x11, 0});
    // DC: one code, category 0. AC: 00 end of band, 01 a value of 4 bits,
    // 100 an end-of-band run of 2^5 (less one in a first scan) and 5 bits
    // more, 101 a value of 1 bit.
    put(b, {0xFF, 0xC4, 0x00, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    put(b, {0xFF, 0xC4, 0x00, 23, 0x10, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0x50, 0x01});
    put(b, {0xFF, 0xDD, 0x00, 4, 0x00, uint8_t(c.interval)});
    const int blocks = 16, intervals = (blocks + c.interval - 1) / c.interval;
    auto scan = [&](std::initializer_list<uint8_t> header, auto&& interval_bits) {
      put(b, {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00});
      put(b, header);
      for (int i = 0; i < intervals; ++i) {
        if (i > 0) put(b, {0xFF, uint8_t(0xD0 + (i - 1) % 8)});
        BitWriter w;
        interval_bits(w, i, std::min(c.interval, blocks - i * c.interval));
        w.pad();
        b.insert(b.end(), w.out.begin(), w.out.end());
      }
    };
    scan({0, 0, 0}, [](BitWriter& w, int, int n) { w.bits(0, n); });
    scan({1, 63, uint8_t(c.refine ? 0x01 : 0x00)}, [&](BitWriter& w, int i, int n) {
      if (i == 0) return w.bits(0b100, 3), w.bits(c.extra, 5);
      for (int k = 0; k < n; ++k) w.bits(0b101, 3), w.bits(1, 1), w.bits(0b00, 2);
    });
    if (c.refine) {
      scan({1, 63, 0x10}, [&](BitWriter& w, int i, int n) {
        w.bits(0b100, 3), w.bits(i == 0 ? c.extra : 0, 5);
        if (i > 0) w.bits((1u << n) - 1, n);  // each block's coefficient gains its last bit
      });
    }
    put(b, {0xFF, 0xD9});
    const std::string jpg = dir + "eobrestart.jpg", ref = dir + "eobrestart.pgm";
    reftools::write_file(jpg, b);
    ASSERT_TRUE(reftools::run("djpeg -dct float -pnm -outfile " + ref + " " + jpg));
    auto expected = reftools::read_pnm(ref);
    ASSERT_TRUE(expected);
    auto ours = decode(b);
    ASSERT_TRUE(ours) << ours.error();
    Difference d = compare(*ours, *expected, 2);
    EXPECT_EQ(d.over, 0u) << "max difference " << d.max;
  }
}

// Pixel rows are made while a sequential frame's first scan is decoded; a
// later scan that writes the same components again must still decide them.
// Two pictures encoded with the same tables: the first one's whole stream
// followed by the second one's scan decodes as the second picture.
TEST(JpegDifferential, ALaterScanRewritesRowsMadeDuringTheFirst) {
  REFTOOLS_REQUIRE("cjpeg");
  const std::string dir = reftools::scratch_dir() + "/";
  for (const char* sampling : {"2x2", "2x1", "1x1"}) {
    SCOPED_TRACE(sampling);
    Bytes files[2];
    for (int i = 0; i < 2; ++i) {
      const std::string name = dir + "rescan" + std::to_string(i);
      reftools::write_pnm(name + ".ppm", reftools::synthetic(45, 37, 3, 11 + i));
      ASSERT_TRUE(reftools::run(std::string("cjpeg -sample ") + sampling + " -outfile " + name + ".jpg " + name + ".ppm"));
      files[i] = reftools::read_file(name + ".jpg");
    }
    auto scan_start = [](const Bytes& b) {
      for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) return i;
      return b.size();
    };
    const Bytes& first = files[0];
    const Bytes& second = files[1];
    ASSERT_EQ(scan_start(first), scan_start(second));  // the same headers
    Bytes spliced(first.begin(), first.end() - 2);  // without its EOI
    spliced.insert(spliced.end(), second.begin() + static_cast<std::ptrdiff_t>(scan_start(second)), second.end());
    auto got = decode(spliced), want = decode(second), other = decode(first);
    ASSERT_TRUE(got && want && other);
    EXPECT_NE(other->pixels, want->pixels);
    EXPECT_EQ(got->pixels, want->pixels);
  }
}

TEST(JpegDifferential, ArithmeticCodingIsRefused) {
  REFTOOLS_REQUIRE("cjpeg");
  const std::string dir = reftools::scratch_dir() + "/";
  reftools::write_pnm(dir + "arith.ppm", reftools::synthetic(16, 16, 3, 1));
  ASSERT_TRUE(reftools::run("cjpeg -arithmetic -outfile " + dir + "arith.jpg " + dir + "arith.ppm"));
  EXPECT_EQ(error_of(reftools::read_file(dir + "arith.jpg")),
            "jpeg: unsupported coding (lossless/arithmetic/hierarchical)");
}

// CMYK and YCCK streams are written with libjpeg (cjpeg reads no CMYK input),
// with the Adobe segment libjpeg adds, then decoded by djpeg and by us.
Bytes encode_cmyk(const reftools::Raster& src, J_COLOR_SPACE space, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = src.width;
  cinfo.image_height = src.height;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, space);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(src.samples.data() + size_t(cinfo.next_scanline) * src.width * 4);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + size);
  free(out);
  return bytes;
}

TEST(JpegDifferential, AdobeCmykAndYcck) {
  REFTOOLS_REQUIRE("djpeg");
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    bool progressive;
  };
  for (Case c : {Case{"cmyk", JCS_CMYK, false}, Case{"ycck", JCS_YCCK, false},
                 Case{"pcmyk", JCS_CMYK, true}, Case{"pycck", JCS_YCCK, true}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = reftools::scratch_dir() + "/";
    Bytes jpg = encode_cmyk(reftools::synthetic(45, 30, 4, 7), c.space, c.progressive);
    reftools::write_file(dir + c.name + ".jpg", jpg);
    // djpeg writes the CMYK samples as RGB with R = C × K / 255 (rounded).
    ASSERT_TRUE(reftools::run("djpeg -dct float -pnm -outfile " + dir + c.name + ".ppm " + dir +
                              c.name + ".jpg"));
    auto expected = reftools::read_pnm(dir + c.name + ".ppm");
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->channels, 3u);
    auto ours = decode(jpg);
    ASSERT_TRUE(ours) << ours.error();
    Difference d = compare(*ours, *expected, 2);
    EXPECT_EQ(d.over, 0u) << "max difference " << d.max;
  }
}

TEST(JpegDifferential, CutStreamsStillDecode) {
  REFTOOLS_REQUIRE("cjpeg");
  const std::string dir = reftools::scratch_dir() + "/";
  reftools::write_pnm(dir + "cut.ppm", reftools::synthetic(64, 64, 3, 3));
  ASSERT_TRUE(reftools::run("cjpeg -outfile " + dir + "cut.jpg " + dir + "cut.ppm"));
  ASSERT_TRUE(reftools::run("cjpeg -progressive -outfile " + dir + "cutp.jpg " + dir + "cut.ppm"));
  Bytes base = reftools::read_file(dir + "cut.jpg");
  auto whole = decode(base);
  ASSERT_TRUE(whole);
  // Cut in the middle of the only scan: the top rows match, the bottom rows
  // never reached stay at zero samples (Y = Cb = Cr = 0 → green 135).
  Bytes cut(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(base.size() * 2 / 3));
  auto partial = decode(cut);
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ(partial->pixels[0], whole->pixels[0]);
  EXPECT_EQ(partial->pixels.back(), 0xFF008700u);
  // The whole band of rows the scan never reached, not only the last pixel.
  for (size_t i = size_t(whole->width) * 56; i < partial->pixels.size(); ++i)
    ASSERT_EQ(partial->pixels[i], 0xFF008700u) << "pixel " << i;
  // Three scans of one component each, cut in the second: the first plane
  // is whole, the second half there and the third never sent, and the same
  // cut decodes the same after another picture of the same shape has been
  // decoded (whose planes the allocator may hand out again).
  const std::string script = "0;\n1;\n2;\n";
  reftools::write_file(dir + "scans.txt", Bytes(script.begin(), script.end()));
  ASSERT_TRUE(reftools::run("cjpeg -scans " + dir + "scans.txt -outfile " + dir + "cuts.jpg " + dir + "cut.ppm"));
  Bytes scans = reftools::read_file(dir + "cuts.jpg");
  Bytes scans_cut(scans.begin(), scans.begin() + static_cast<std::ptrdiff_t>(scans.size() * 3 / 5));
  auto first = decode(scans_cut);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(decode(base));
  auto again = decode(scans_cut);
  ASSERT_TRUE(again);
  EXPECT_EQ(first->pixels, again->pixels);
  // A progressive stream cut anywhere after its first scan still decodes.
  Bytes prog = reftools::read_file(dir + "cutp.jpg");
  for (size_t keep = prog.size() / 2; keep < prog.size(); keep += prog.size() / 7) {
    Bytes part(prog.begin(), prog.begin() + static_cast<std::ptrdiff_t>(keep));
    auto r = decode(part);
    EXPECT_TRUE(r) << keep << ": " << (r ? "" : r.error());
  }
}

}  // namespace

namespace {

TEST(JpegStream, DecodeEntryDispatchesOnFFD8FF) {
  EXPECT_EQ(image::decode(std::vector<uint8_t>{0xFF, 0xD8, 0xFF}).error(), "jpeg: bad signature");
  EXPECT_EQ(image::decode(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}).error(), "jpeg: no frame");
}

}  // namespace

namespace {

// Writes JPEG entropy-coded bits most significant first, stuffing a zero
// byte after every 0xFF.
struct JpegBits {
  Bytes out;
  uint32_t acc = 0, n = 0;
  void put(uint32_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
      acc = acc << 1 | ((value >> i) & 1);
      if (++n == 8) flush_byte();
    }
  }
  void flush_byte() {
    out.push_back(static_cast<uint8_t>(acc));
    if (acc == 0xFF) out.push_back(0);
    acc = n = 0;
  }
  void finish() {
    while (n != 0) put(1, 1);
  }
};

// Every 8 × 8 block of a 4:4:4 frame carries one (Y, Cb, Cr) triple, from a
// grid of 32 values per component including 0 and 255: the decoded pixels
// must follow the scalar YCbCr rule exactly.
TEST(JpegPixels, YCbCrConversionMatchesTheScalarRule) {
  const int across = 256, down = 128;  // 32768 blocks
  auto level = [](int i) { return i == 31 ? 255 : i * 8 + (i % 3); };
  Bytes b;
  put(b, {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 67, 0x00});
  b.insert(b.end(), 64, 1);
  // DC table: categories 0-11 with 4-bit codes equal to the category; AC table: EOB as "0".
  put(b, {0xFF, 0xC4, 0x00, 2 + 17 + 12 + 17 + 1, 0x00, 0, 0, 0, 12});
  b.insert(b.end(), 12, 0);
  for (uint8_t s = 0; s < 12; ++s) b.push_back(s);
  put(b, {0x10, 1});
  b.insert(b.end(), 15, 0);
  b.push_back(0x00);
  const int w = 8 * across, h = 8 * down;
  put(b, {0xFF, 0xC0, 0x00, 17, 8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 3,
          1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
  put(b, {0xFF, 0xDA, 0x00, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0x00, 0x3F, 0x00});
  JpegBits bits;
  int pred[3] = {};
  auto triple = [&](int block, int c) {
    int k = block >> (5 * c) & 31;
    return level(k);
  };
  for (int blk = 0; blk < across * down; ++blk) {
    for (int c = 0; c < 3; ++c) {
      int dc = 8 * (triple(blk, c) - 128);  // out(dc) is the sample itself
      int diff = dc - pred[c];
      pred[c] = dc;
      uint32_t s = 0;
      while ((diff < 0 ? -diff : diff) >> s) ++s;
      bits.put(s, 4);
      if (s) bits.put(static_cast<uint32_t>(diff < 0 ? diff + (1 << s) - 1 : diff), s);
      bits.put(0, 1);  // end of block
    }
  }
  bits.finish();
  b.insert(b.end(), bits.out.begin(), bits.out.end());
  put(b, {0xFF, 0xD9});
  auto img = decode(b);
  ASSERT_TRUE(img) << img.error();
  size_t mismatches = 0;
  for (int blk = 0; blk < across * down; ++blk) {
    int y = triple(blk, 0), cb = triple(blk, 1) - 128, cr = triple(blk, 2) - 128;
    int yy = y * 65536 + 32768;
    auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    uint32_t want = 0xFF000000u | clamp((yy + 91881 * cr) >> 16) << 16 |
                    clamp((yy - 22553 * cb - 46802 * cr) >> 16) << 8 | clamp((yy + 116130 * cb) >> 16);
    int bx = blk % across, by = blk / across;
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i)
        mismatches += img->pixels[size_t(by * 8 + j) * w + bx * 8 + i] != want;
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
