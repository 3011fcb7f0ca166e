// WebP decoder: container rules, VP8 and VP8L header and stream errors, alpha
// chunks, and differential tests against libwebp's cwebp/dwebp.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_fixtures.h"
#include "image/image.h"
#include "image/webp.h"
#include "image/webp_vp8.h"
#include "reference_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes chunk(const char* code, const Bytes& payload, uint32_t declared = UINT32_MAX) {
  Bytes b(code, code + 4);
  put_u32(b, declared == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : declared);
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() & 1) b.push_back(0);
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks, uint32_t declared = UINT32_MAX) {
  Bytes body;
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  put_u32(b, declared == UINT32_MAX ? static_cast<uint32_t>(body.size() + 4) : declared);
  for (char c : std::string("WEBP")) b.push_back(static_cast<uint8_t>(c));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes vp8x(uint32_t w, uint32_t h) {
  Bytes p(10, 0);
  for (int i = 0; i < 3; ++i) {
    p[4 + i] = static_cast<uint8_t>((w - 1) >> (8 * i));
    p[7 + i] = static_cast<uint8_t>((h - 1) >> (8 * i));
  }
  return chunk("VP8X", p);
}

// A VP8L payload: header for w × h, then no transform, no colour cache, no
// meta codes and five single-symbol simple codes, so that every pixel is the
// colour `argb` without reading a bit.
Bytes vp8l_solid(uint32_t w, uint32_t h, uint32_t argb) {
  fixtures::BitWriter bw;
  bw.put(0x2F, 8);
  bw.put(w - 1, 14);
  bw.put(h - 1, 14);
  bw.put(0, 1);
  bw.put(0, 3);
  bw.put(0, 1);  // no transform
  bw.put(0, 1);  // no colour cache
  bw.put(0, 1);  // no meta codes
  for (uint32_t sym : {argb >> 8 & 255, argb >> 16 & 255, argb & 255, argb >> 24, 0u}) {
    bw.put(1, 1);  // simple
    bw.put(0, 1);  // one symbol
    bw.put(1, 1);  // 8-bit symbol
    bw.put(sym, 8);
  }
  return bw.bytes;
}

std::string error_of(const Bytes& b) {
  auto r = image::decode(b);
  return r ? std::string("(decoded)") : r.error();
}

TEST(WebpContainer, ChunkRules) {
  Bytes solid = vp8l_solid(2, 2, 0xFF102030);
  auto simple = image::decode(riff({chunk("VP8L", solid)}));
  ASSERT_TRUE(simple) << simple.error();
  EXPECT_EQ(simple->pixels, std::vector<uint32_t>(4, 0xFF102030u));

  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  Bytes vp8_payload(10, 0);
  Case cases[] = {
      {"RIFF size 0 hides the chunk", riff({chunk("VP8L", solid)}, 0), "webp: no chunks"},
      {"nothing after WEBP", riff({}), "webp: no chunks"},
      {"ALPH first without VP8X", riff({chunk("ALPH", {0}), chunk("VP8L", solid)}), "webp: unknown chunk"},
      {"VP8X of 9 bytes", riff({chunk("VP8X", Bytes(9, 0))}), "webp: bad VP8X"},
      {"VP8X canvas too large", riff({vp8x(2000000, 1)}), "image too large"},
      {"metadata only", riff({vp8x(4, 4), chunk("ICCP", {1, 2, 3}), chunk("EXIF", {1})}),
       "webp: no image data"},
      {"ANMF of 15 bytes", riff({vp8x(4, 4), chunk("ANMF", Bytes(15, 0))}), "webp: bad ANMF"},
      {"ANMF of 16 bytes", riff({vp8x(4, 4), chunk("ANMF", Bytes(16, 0))}), "webp: empty animation frame"},
      {"VP8 payload of 9 bytes", riff({chunk("VP8 ", Bytes(9, 0))}), "vp8: truncated"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.message) << c.name;
}

TEST(WebpContainer, SizesNearTwoToThe32DoNotWrap) {
  // A RIFF size of 0xFFFFFFFF plus the 8-byte header must not wrap to 7,
  // and a chunk size of 0xFFFFFFFF is clipped to the bytes present.
  Bytes solid = vp8l_solid(3, 2, 0xFF405060);
  auto big_riff = image::decode(riff({chunk("VP8L", solid)}, 0xFFFFFFFFu));
  ASSERT_TRUE(big_riff) << big_riff.error();
  EXPECT_EQ(big_riff->pixels[5], 0xFF405060u);
  Bytes clipped = chunk("VP8L", solid, 0xFFFFFFFFu);
  auto big_chunk = image::decode(riff({clipped}));
  ASSERT_TRUE(big_chunk) << big_chunk.error();
  EXPECT_EQ(big_chunk->width, 3u);
  // An animation frame offset of 2 × 0xFFFFFF lies far off the canvas.
  Bytes anmf(16, 0xFF);
  Bytes sub = chunk("VP8L", solid);
  anmf.insert(anmf.end(), sub.begin(), sub.end());
  auto far = image::decode(riff({vp8x(4, 4), chunk("ANMF", anmf)}));
  ASSERT_TRUE(far) << far.error();
  EXPECT_EQ(far->pixels, std::vector<uint32_t>(16, 0));
}

TEST(WebpContainer, OddChunkIsPadded) {
  // A 5-byte unknown chunk inside VP8X is followed by a padding byte; the
  // image chunk after it must still be found.
  auto r = image::decode(riff({vp8x(2, 2), chunk("XYZW", {1, 2, 3, 4, 5}), chunk("VP8L", vp8l_solid(2, 2, 0xFF0000FF))}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->pixels[0], 0xFF0000FFu);
}

TEST(WebpContainer, StillImageOnLargerCanvas) {
  auto r = image::decode(riff({vp8x(100, 100), chunk("VP8L", vp8l_solid(50, 50, 0xFF00FF00))}));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->width, 100u);
  EXPECT_EQ(r->pixels[49 * 100 + 49], 0xFF00FF00u);
  EXPECT_EQ(r->pixels[49 * 100 + 50], 0u);
  EXPECT_EQ(r->pixels[50 * 100 + 0], 0u);
}

TEST(WebpContainer, FirstAnimationFrameIsPlacedAndClipped) {
  Bytes anmf(16, 0);
  anmf[0] = 10;  // x = 20
  anmf[3] = 2;   // y = 4
  Bytes sub = chunk("VP8L", vp8l_solid(16, 16, 0xFFABCDEF));
  anmf.insert(anmf.end(), sub.begin(), sub.end());
  Bytes second(16, 0);
  Bytes other = chunk("VP8L", vp8l_solid(32, 32, 0xFF000000));
  second.insert(second.end(), other.begin(), other.end());
  auto r = image::decode(riff({vp8x(32, 32), chunk("ANIM", Bytes(6, 0)), chunk("ANMF", anmf), chunk("ANMF", second)}));
  ASSERT_TRUE(r) << r.error();
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      bool inside = x >= 20 && y >= 4 && y < 20;
      ASSERT_EQ(r->pixels[y * 32 + x], inside ? 0xFFABCDEFu : 0u) << x << "," << y;
    }
  anmf[0] = 20;  // x = 40: off the canvas
  auto off = image::decode(riff({vp8x(32, 32), chunk("ANMF", anmf)}));
  ASSERT_TRUE(off);
  EXPECT_EQ(off->pixels, std::vector<uint32_t>(32 * 32, 0));
}

TEST(WebpVp8, HeaderErrors) {
  auto vp8 = [](uint32_t tag, Bytes rest) {
    Bytes b = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16)};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  auto err = [](const Bytes& b) {
    auto r = image::webp_vp8::decode(b);
    return r ? std::string("(decoded)") : r.error();
  };
  Bytes dims = {0x9D, 0x01, 0x2A, 16, 0, 16, 0};
  EXPECT_EQ(err(vp8(0, {0x9D, 0x01, 0x2A, 16, 0, 16})), "vp8: truncated");
  EXPECT_EQ(err(vp8(1, dims)), "vp8: not a keyframe");
  EXPECT_EQ(err(vp8(0, {0x9D, 0x01, 0x2B, 16, 0, 16, 0})), "vp8: bad start code");
  EXPECT_EQ(err(vp8(0, {0x9D, 0x01, 0x2A, 0x00, 0x40, 16, 0})), "zero image dimension");
  EXPECT_EQ(err(vp8(0, {0x9D, 0x01, 0x2A, 0xFF, 0x3F, 0x01, 0x10})), "image too large");
  EXPECT_EQ(err(vp8(1 << 5, dims)), "vp8: truncated first partition");
  // A 10-byte payload with an empty first partition decodes from an
  // exhausted decoder; version 3 and a clear show-frame bit are accepted.
  auto tiny = image::webp_vp8::decode(vp8(3 << 1, dims));
  ASSERT_TRUE(tiny) << tiny.error();
  EXPECT_EQ(tiny->width, 16u);
}

// A key frame declaring a large picture with only 80 bytes of partition data:
// decoding stops where every partition has run dry, and the rows below stay
// transparent black instead of being made up from no data.
TEST(WebpVp8, DecodingStopsAtTheEndOfTheData) {
  fixtures::DirtyAllocations dirty;  // rows never decoded must be cleared, not left as found
  const uint32_t width = 2000, height = 1600, first_size = 40;
  const uint32_t tag = first_size << 5 | 1 << 4;
  Bytes payload = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), 0x9D, 0x01, 0x2A,
                   uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
  uint32_t state = 12345;
  for (int i = 0; i < 80; ++i) {
    state = state * 1103515245u + 12345u;
    payload.push_back(static_cast<uint8_t>(state >> 16));
  }
  auto r = image::decode(riff({chunk("VP8 ", payload)}));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->width, width);
  ASSERT_EQ(r->height, height);
  EXPECT_EQ(r->pixels[0] >> 24, 0xFFu) << "the first macroblock row is decoded";
  const size_t last_row = size_t(height - 1) * width;
  EXPECT_EQ(std::count(r->pixels.begin() + last_row, r->pixels.end(), 0u), width);
  auto planes = image::webp_vp8::decode_yuv(payload);
  ASSERT_TRUE(planes) << planes.error();
  EXPECT_EQ(planes->y.size(), size_t(width) * height);
  EXPECT_EQ(planes->u.size(), size_t(width / 2) * (height / 2));
}

// ---------------------------------------------------------------------------
// Hand-made lossless streams

struct Vp8lWriter {
  fixtures::BitWriter bw;
  explicit Vp8lWriter(uint32_t w, uint32_t h) {
    bw.put(0x2F, 8);
    bw.put(w - 1, 14);
    bw.put(h - 1, 14);
    bw.put(0, 4);
  }
  void simple1(uint32_t sym) {
    bw.put(1, 1);
    bw.put(0, 1);
    bw.put(1, 1);
    bw.put(sym, 8);
  }
};

std::string lossless_error(const Bytes& b) {
  auto r = image::webp::decode_lossless(b);
  return r ? std::string("(decoded)") : r.error();
}

TEST(WebpLossless, HeaderAndCodeErrors) {
  EXPECT_EQ(lossless_error({0x2F, 0, 0, 0}), "webp: bad VP8L header");
  EXPECT_EQ(lossless_error({0x2E, 0, 0, 0, 0}), "webp: bad VP8L header");
  EXPECT_EQ(lossless_error({0x2F, 0, 0, 0, 0x20}), "webp: bad VP8L version");
  EXPECT_EQ(lossless_error({0x2F, 0xFF, 0xFF, 0xFF, 0x0F}), "image too large");
  {
    Vp8lWriter w(1, 1);
    w.bw.put(0, 1);
    w.bw.put(1, 1);  // colour cache
    w.bw.put(12, 4);
    EXPECT_EQ(lossless_error(w.bw.bytes), "webp: bad color cache size");
  }
  {
    Vp8lWriter w(1, 1);
    w.bw.put(1, 1);
    w.bw.put(2, 2);  // subtract green
    w.bw.put(1, 1);
    w.bw.put(2, 2);  // again
    EXPECT_EQ(lossless_error(w.bw.bytes), "webp: repeated transform");
  }
  {
    Vp8lWriter w(1, 1);
    w.bw.put(0, 3);
    for (int i = 0; i < 4; ++i) w.simple1(0);
    w.simple1(40);  // distance alphabet has 40 symbols
    EXPECT_EQ(lossless_error(w.bw.bytes), "webp: bad simple code");
  }
  {
    // Normal form whose code-length code has two symbols of length 2 only.
    Vp8lWriter w(1, 1);
    w.bw.put(0, 3);
    w.bw.put(0, 1);
    w.bw.put(0, 4);  // four code-length code lengths: 17, 18, 0, 1
    for (uint32_t len : {0u, 0u, 2u, 2u}) w.bw.put(len, 3);
    EXPECT_EQ(lossless_error(w.bw.bytes), "webp: incomplete prefix code");
  }
  {
    // A code-length code whose one symbol is 0: every length is 0.
    Vp8lWriter w(1, 1);
    w.bw.put(0, 3);
    w.bw.put(0, 1);
    w.bw.put(0, 4);
    for (uint32_t len : {0u, 0u, 1u, 0u}) w.bw.put(len, 3);
    w.bw.put(0, 1);
    EXPECT_EQ(lossless_error(w.bw.bytes), "webp: empty prefix code");
  }
}

// A 2 × 1 image whose first pixel is a literal and whose second is a copy of
// length 1 at distance code 120 + extra, so that `extra` chooses the distance.
Bytes backward_reference(uint32_t distance) {
  Vp8lWriter w(2, 1);
  w.bw.put(0, 3);
  // Green: symbols 0 and 256 with 1-bit codes, sent in normal form with the
  // code-length symbols 1 and 18 (zero runs), stopped by max_symbol.
  w.bw.put(0, 1);
  w.bw.put(0, 4);
  for (uint32_t len : {0u, 1u, 0u, 1u}) w.bw.put(len, 3);  // 17, 18, 0, 1
  w.bw.put(1, 1);
  w.bw.put(0, 3);
  w.bw.put(2, 2);  // max_symbol 4
  w.bw.put(0, 1);  // length 1 for symbol 0
  w.bw.put(1, 1);
  w.bw.put(127, 7);  // 138 zeros
  w.bw.put(1, 1);
  w.bw.put(106, 7);  // 117 zeros
  w.bw.put(0, 1);    // length 1 for symbol 256
  for (int i = 0; i < 3; ++i) w.simple1(0);
  w.simple1(13);  // distance prefix 13: 5 extra bits, value 97 + extra
  w.bw.put(0, 1);  // pixel 0: literal green 0
  w.bw.put(1, 1);  // pixel 1: length prefix 0 (length 1)
  w.bw.put(distance + 120 - 97, 5);
  return w.bw.bytes;
}

TEST(WebpLossless, BackwardReferenceBounds) {
  auto ok = image::webp::decode_lossless(backward_reference(1));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->pixels, std::vector<uint32_t>(2, 0u));
  EXPECT_EQ(lossless_error(backward_reference(2)), "webp: bad backward reference");
}

// ---------------------------------------------------------------------------
// Differential tests against cwebp / dwebp

// Straight RGBA raster from dwebp, premultiplied like the decoder's output.
std::vector<uint32_t> premultiplied(const reftools::Raster& r) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
    const uint8_t* p = r.samples.data() + i * 4;
    out.push_back(image::premultiply(p[0], p[1], p[2], p[3]));
  }
  return out;
}

struct WebpCase {
  const char* name;
  const char* cwebp_args;
  uint32_t width, height;
  uint32_t colours = 0;  // when nonzero, a palette picture of that many colours
};

reftools::Raster source_picture(const WebpCase& c) {
  reftools::Raster r = reftools::synthetic(c.width, c.height, 4, c.width * 7 + c.height);
  if (c.colours != 0) {
    for (size_t i = 0; i < r.samples.size() / 4; ++i) {
      uint32_t k = (r.samples[4 * i] + r.samples[4 * i + 1] / 3) % c.colours;
      r.samples[4 * i] = static_cast<uint8_t>(k * 41);
      r.samples[4 * i + 1] = static_cast<uint8_t>(255 - k * 13);
      r.samples[4 * i + 2] = static_cast<uint8_t>(k * 97);
      r.samples[4 * i + 3] = k % 3 == 0 ? 255 : static_cast<uint8_t>(k * 29);
    }
  }
  return r;
}

// Encodes with cwebp, decodes with dwebp -pam and with image::decode, and
// requires the same premultiplied pixels.
void check_against_dwebp(const WebpCase& c) {
  SCOPED_TRACE(c.name);
  const std::string dir = reftools::scratch_dir() + "/";
  const std::string src = dir + c.name + ".pam", webp = dir + c.name + ".webp";
  const std::string ref = dir + c.name + ".ref.pam";
  reftools::write_pnm(src, source_picture(c));
  ASSERT_TRUE(reftools::run(std::string("cwebp -quiet ") + c.cwebp_args + " " + src + " -o " + webp));
  ASSERT_TRUE(reftools::run("dwebp -quiet " + webp + " -pam -o " + ref));
  auto expected = reftools::read_pnm(ref);
  ASSERT_TRUE(expected);
  auto ours = image::decode(reftools::read_file(webp));
  ASSERT_TRUE(ours) << ours.error();
  ASSERT_EQ(ours->width, expected->width);
  ASSERT_EQ(ours->height, expected->height);
  std::vector<uint32_t> want = premultiplied(*expected);
  size_t differing = 0;
  for (size_t i = 0; i < want.size(); ++i) differing += want[i] != ours->pixels[i];
  EXPECT_EQ(differing, 0u) << "of " << want.size() << " pixels";
}

TEST(WebpDifferential, Lossy) {
  REFTOOLS_REQUIRE("cwebp");
  REFTOOLS_REQUIRE("dwebp");
  const WebpCase cases[] = {
      {"q75", "-q 75 -noalpha", 123, 77},
      {"q5", "-q 5 -noalpha", 64, 64},
      {"q100", "-q 100 -m 6 -noalpha", 50, 30},
      {"simple_filter", "-q 50 -nostrong -sharpness 5 -noalpha", 91, 45},
      {"sharp", "-q 80 -sharpness 7 -f 100 -noalpha", 70, 70},
      {"one_segment", "-q 40 -segments 1 -noalpha", 40, 40},
      {"no_filter", "-q 70 -f 0 -noalpha", 33, 17},
      {"fast", "-q 20 -m 0 -noalpha", 48, 80},
      {"one_pixel", "-q 75 -noalpha", 1, 1},
      {"two_wide", "-q 75 -noalpha", 2, 9},
      {"odd", "-q 75 -noalpha -sns 100", 17, 3},
  };
  for (const WebpCase& c : cases) check_against_dwebp(c);
}

TEST(WebpDifferential, LossyYuvPlanesAreExact) {
  REFTOOLS_REQUIRE("cwebp");
  REFTOOLS_REQUIRE("dwebp");
  const std::string dir = reftools::scratch_dir() + "/";
  reftools::write_pnm(dir + "yuv.pam", reftools::synthetic(75, 41, 4, 5));
  ASSERT_TRUE(reftools::run("cwebp -quiet -q 60 -noalpha " + dir + "yuv.pam -o " + dir + "yuv.webp"));
  ASSERT_TRUE(reftools::run("dwebp -quiet " + dir + "yuv.webp -yuv -o " + dir + "yuv.raw"));
  Bytes file = reftools::read_file(dir + "yuv.webp");
  ASSERT_GT(file.size(), 20u);
  ASSERT_EQ(0, std::memcmp(file.data() + 12, "VP8 ", 4));
  Bytes payload(file.begin() + 20, file.end());
  auto planes = image::webp_vp8::decode_yuv(payload);
  ASSERT_TRUE(planes) << planes.error();
  Bytes ours = planes->y;
  ours.insert(ours.end(), planes->u.begin(), planes->u.end());
  ours.insert(ours.end(), planes->v.begin(), planes->v.end());
  EXPECT_EQ(ours, reftools::read_file(dir + "yuv.raw"));
}

TEST(WebpDifferential, Lossless) {
  REFTOOLS_REQUIRE("cwebp");
  REFTOOLS_REQUIRE("dwebp");
  const WebpCase cases[] = {
      {"ll", "-lossless", 97, 61},
      {"ll_z0", "-lossless -z 0", 64, 33},
      {"ll_z9", "-lossless -z 9", 64, 33},
      {"ll_exact", "-lossless -exact", 40, 40},
      {"near", "-near_lossless 40", 55, 21},
      {"pal2", "-lossless", 37, 19, 2},
      {"pal4", "-lossless", 37, 19, 4},
      {"pal16", "-lossless", 37, 19, 16},
      {"pal200", "-lossless", 60, 40, 200},
      {"ll_1x1", "-lossless", 1, 1},
      {"ll_column", "-lossless", 1, 50},
      {"ll_row", "-lossless", 50, 1},
      {"ll_big", "-lossless -z 6", 300, 200},
  };
  for (const WebpCase& c : cases) check_against_dwebp(c);
}

TEST(WebpDifferential, LossyWithAlpha) {
  REFTOOLS_REQUIRE("cwebp");
  REFTOOLS_REQUIRE("dwebp");
  const WebpCase cases[] = {
      {"alpha", "-q 80", 97, 61},
      {"alpha_raw", "-q 80 -alpha_method 0", 50, 50},
      {"alpha_none", "-q 50 -alpha_filter none", 64, 20},
      {"alpha_fast", "-q 50 -alpha_filter fast", 64, 20},
      {"alpha_best", "-q 50 -alpha_filter best", 64, 20},
      {"alpha_q", "-q 70 -alpha_q 30", 45, 45},
      {"alpha_exact", "-q 70 -exact", 31, 29},
  };
  for (const WebpCase& c : cases) check_against_dwebp(c);
}

// A lossy image with a raw ALPH chunk built here, so that each filter method
// and the broken cases are exercised exactly.
TEST(WebpDifferential, AlphaChunkVariants) {
  REFTOOLS_REQUIRE("cwebp");
  const std::string dir = reftools::scratch_dir() + "/";
  reftools::write_pnm(dir + "plain.pam", reftools::synthetic(6, 5, 4, 9));
  ASSERT_TRUE(reftools::run("cwebp -quiet -q 90 -noalpha " + dir + "plain.pam -o " + dir + "plain.webp"));
  Bytes file = reftools::read_file(dir + "plain.webp");
  Bytes vp8(file.begin() + 20, file.end());
  auto opaque = image::webp_vp8::decode(vp8);
  ASSERT_TRUE(opaque);
  Bytes plane(30);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 37 % 251);
  auto alpha_chunk = [&](uint8_t header, Bytes data) {
    data.insert(data.begin(), header);
    return riff({vp8x(6, 5), chunk("ALPH", data), chunk("VP8 ", vp8)});
  };
  auto expect_alpha = [&](const Bytes& file_bytes, const Bytes& alpha, const char* what) {
    auto r = image::decode(file_bytes);
    ASSERT_TRUE(r) << what << ": " << r.error();
    for (size_t i = 0; i < alpha.size(); ++i) {
      uint32_t p = opaque->pixels[i];
      ASSERT_EQ(r->pixels[i], image::premultiply(p >> 16 & 255, p >> 8 & 255, p & 255, alpha[i]))
          << what << " pixel " << i;
    }
  };
  expect_alpha(alpha_chunk(0x30, plane), plane, "raw, pre-processing bits set");
  // Filter the plane as an encoder would, then check that decoding undoes it.
  for (int method = 1; method <= 3; ++method) {
    Bytes filtered(plane.size());
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        int i = y * 6 + x, pred;
        if (y == 0) pred = x == 0 ? 0 : plane[i - 1];
        else if (x == 0) pred = plane[i - 6];
        else if (method == 1) pred = plane[i - 1];
        else if (method == 2) pred = plane[i - 6];
        else pred = std::clamp(plane[i - 1] + plane[i - 6] - plane[i - 7], 0, 255);
        filtered[i] = static_cast<uint8_t>(plane[i] - pred);
      }
    expect_alpha(alpha_chunk(static_cast<uint8_t>(method << 2), filtered), plane, "filtered");
  }
  Bytes opaque_alpha(30, 255);
  expect_alpha(alpha_chunk(0, Bytes(29, 7)), opaque_alpha, "one byte short");
  expect_alpha(alpha_chunk(2, plane), opaque_alpha, "compression 2");
  Bytes longer = plane;
  longer.push_back(1);
  expect_alpha(alpha_chunk(0, longer), plane, "extra byte");
  // The plane takes its bytes from the room after the picture (and the
  // planes its decoding holds, at least the picture's luma): the plane
  // itself, and four bytes a pixel more when it is compressed, whatever the
  // stream then holds.
  fixtures::CountingRoom opaque_room(UINT64_MAX);
  ASSERT_TRUE(image::webp_vp8::decode(vp8, &opaque_room));
  const uint64_t picture = opaque_room.taken;
  EXPECT_GE(picture, 6 * 5 * 5);
  for (auto [header, need] : {std::pair<uint8_t, uint64_t>{0, picture + 30}, {1, picture + 150}}) {
    const Bytes with_alpha = alpha_chunk(header, plane);
    fixtures::CountingRoom short_room(need - 1);
    auto refused = image::decode(with_alpha, &short_room);
    ASSERT_FALSE(refused) << int(header);
    EXPECT_EQ(refused.error(), "image too large");
    fixtures::CountingRoom room(need);
    EXPECT_TRUE(image::decode(with_alpha, &room)) << int(header);
    EXPECT_EQ(room.taken, need) << int(header);
  }
  // ALPH must immediately precede the image chunk.
  Bytes a = {0};
  a.insert(a.end(), plane.begin(), plane.end());
  expect_alpha(riff({vp8x(6, 5), chunk("ALPH", a), chunk("ICCP", {1}), chunk("VP8 ", vp8)}),
               opaque_alpha, "ALPH not adjacent");
  // A lossless image ignores an ALPH chunk before it.
  auto ll = image::decode(riff({vp8x(2, 2), chunk("ALPH", {0, 0, 0, 0, 0}), chunk("VP8L", vp8l_solid(2, 2, 0xFF112233))}));
  ASSERT_TRUE(ll);
  EXPECT_EQ(ll->pixels[0], 0xFF112233u);
}

TEST(WebpDifferential, CutStreamsFailOrDecodeWithoutCrashing) {
  REFTOOLS_REQUIRE("cwebp");
  const std::string dir = reftools::scratch_dir() + "/";
  reftools::write_pnm(dir + "cut.pam", reftools::synthetic(64, 48, 4, 11));
  ASSERT_TRUE(reftools::run("cwebp -quiet -q 60 -noalpha " + dir + "cut.pam -o " + dir + "cut.webp"));
  ASSERT_TRUE(reftools::run("cwebp -quiet -lossless " + dir + "cut.pam -o " + dir + "cutl.webp"));
  // Lossy: a stream cut inside the token partition still yields the full size.
  Bytes lossy = reftools::read_file(dir + "cut.webp");
  lossy.resize(lossy.size() - lossy.size() / 4);
  auto r = image::decode(lossy);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->width * r->height, 64u * 48u);
  // Lossless: missing bits before the last pixel fail with "webp: truncated".
  Bytes lossless = reftools::read_file(dir + "cutl.webp");
  lossless.resize(lossless.size() / 2);
  EXPECT_EQ(error_of(lossless), "webp: truncated");
}

}  // namespace
