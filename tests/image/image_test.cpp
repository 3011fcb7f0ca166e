/*
 * Pins the behaviour of the general image entry points: the dimension check, alpha
 * premultiplication and the decode call that picks a format from the leading bytes. The
 * table-driven tests compare exact error strings, so rewording a message breaks them. Expected
 * pixels are 32-bit words with alpha in the top byte, then red, green and blue. The last test
 * needs external tools: it makes one picture in several formats and decodes each file three times,
 * with unlimited room, with one byte too few and with exactly enough.
 */
#include "image/image.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codec_fixtures.h"
#include "magick.h"
#include "reference_tools.h"

namespace {

TEST(CheckDimensions, LimitsAndMessages) {
  struct Case {
    uint64_t w, h;
    uint64_t pixels;  // 0 when an error is expected
    const char* message;
  };
  // The accepted rows sit on the limits: 1048576 per side, and 67108864 pixels, which is both
  // 1048576 x 64 and 8192 x 8192. One more column, 8193 x 8192, is refused though each side is
  // allowed. A zero side is reported as zero even when the other side is over its limit. In the
  // last row the 64-bit product wraps round to 1, so testing the product alone would let it
  // through.
  const Case cases[] = {
      {1048576, 64, 67108864, nullptr},
      {1, 1048576, 1048576, nullptr},
      {8192, 8192, 67108864, nullptr},
      {1048577, 1, 0, "image too large"},
      {1, 1048577, 0, "image too large"},
      {8193, 8192, 0, "image too large"},
      {0, 5000000, 0, "zero image dimension"},
      {0, 2000000, 0, "zero image dimension"},
      {5, 0, 0, "zero image dimension"},
      {UINT64_MAX, UINT64_MAX, 0, "image too large"},
  };
  for (const Case& c : cases) {
    auto r = image::check_dimensions(c.w, c.h);
    if (c.message) {
      ASSERT_FALSE(r) << c.w << "x" << c.h;
      EXPECT_EQ(r.error(), c.message) << c.w << "x" << c.h;
    } else {
      ASSERT_TRUE(r) << c.w << "x" << c.h << ": " << r.error();
      EXPECT_EQ(*r, c.pixels);
    }
  }
}

TEST(Premultiply, RoundsToNearest) {
  EXPECT_EQ(image::premultiply_channel(255, 128), 128u);
  EXPECT_EQ(image::premultiply_channel(1, 127), 0u);
  EXPECT_EQ(image::premultiply_channel(128, 255), 128u);
  // Agrees with c * a / 255 rounded to nearest, and with the 257-multiplier form.
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t a = 0; a < 256; ++a) {
      // Doubling both sides keeps the half in integers: 1 * 127 gives 509 / 510 = 0, while 1 * 128
      // gives 511 / 510 = 1. No product falls exactly halfway, since 255 is odd.
      uint32_t exact = (c * a * 2 + 255) / 510;
      ASSERT_EQ(image::premultiply_channel(c, a), exact) << c << " " << a;
      // 257 / 65536 stands in for 1 / 255, and 32896 is 128 * 257, the rounding term. For 255 and
      // 128 the sum is 8421376, which shifts down to 128.
      ASSERT_EQ(image::premultiply_channel(c, a), (c * a * 257 + 32896) >> 16) << c << " " << a;
    }
}

TEST(Premultiply, Pixels) {
  EXPECT_EQ(image::premultiply(10, 20, 30, 0), 0u);
  // Full alpha leaves the channels as they were, so this row shows the argument order: 10, 20, 30
  // become 0A, 14, 1E below the alpha byte.
  EXPECT_EQ(image::premultiply(10, 20, 30, 255), 0xFF0A141Eu);
  EXPECT_EQ(image::premultiply(255, 255, 255, 128), 0x80808080u);
  EXPECT_EQ(image::premultiply_argb(0x80FF0000u), 0x80800000u);
  EXPECT_EQ(image::premultiply_argb(0x00FFFFFFu), 0u);
}

}  // namespace

namespace {

// Success comes back as the word "decoded", so a case that wrongly decodes fails its string
// comparison instead of asking a successful result for its error.
std::string decode_error(std::vector<uint8_t> bytes) {
  auto r = image::decode(bytes);
  return r ? "decoded" : r.error();
}

// Pads with zeros up to `total` bytes; a total below the head's length would cut the head instead.
std::vector<uint8_t> with_tail(std::string head, size_t total) {
  std::vector<uint8_t> v(head.begin(), head.end());
  v.resize(total, 0);
  return v;
}

TEST(Decode, SniffsByLeadingBytes) {
  const std::vector<uint8_t> png_sig = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The message prefix tells which decoder was reached, and neighbouring rows differ by a byte or
  // so to fix each minimum length. The RIFF strings pass their length explicitly, because their
  // embedded zeros would otherwise end them after four characters.
  const Case cases[] = {
      {"empty", {}, "unknown image format"},
      {"one byte", {0x89}, "unknown image format"},
      {"BM alone", {'B', 'M'}, "bmp: bad signature"},
      {"BM in 13 bytes", with_tail("BM", 13), "bmp: bad signature"},
      {"BM in 14 bytes reaches the BMP decoder", with_tail("BM", 14), "bmp: truncated header"},
      {"GIF in 12 bytes", with_tail("GIF89a", 12), "gif: bad signature"},
      {"GIF in 13 bytes reaches the GIF decoder", with_tail("GIF89a", 13), "gif: no image"},
      {"GIF87a too", with_tail("GIF87a", 13), "gif: no image"},
      {"PNG signature alone", png_sig, "png: missing IHDR"},
      {"7 PNG signature bytes", std::vector<uint8_t>(png_sig.begin(), png_sig.end() - 1), "unknown image format"},
      {"icon directory without entries", {0, 0, 1, 0, 0, 0}, "ico: no entries"},
      {"cursor directory without entries", {0, 0, 2, 0, 0, 0}, "ico: no entries"},
      {"icon header in 4 bytes", {0, 0, 1, 0}, "unknown image format"},
      {"icon type 3", {0, 0, 3, 0, 0, 0}, "unknown image format"},
      {"FF D8 FF reaches the JPEG decoder", {0xFF, 0xD8, 0xFF}, nullptr},
      {"RIFF....WEBP reaches the WebP decoder", with_tail(std::string("RIFF\0\0\0\0WEBP", 12), 12), "webp: no chunks"},
      {"11 bytes of RIFF....WEBP", with_tail(std::string("RIFF\0\0\0\0WEB", 11), 11), "unknown image format"},
      {"text", with_tail("hello world", 11), "unknown image format"},
  };
  for (const Case& c : cases) {
    // A null message checks only the prefix, leaving the JPEG decoder's wording free.
    if (c.message) EXPECT_EQ(decode_error(c.bytes), c.message) << c.name;
    else EXPECT_TRUE(decode_error(c.bytes).starts_with("jpeg: ")) << c.name << ": " << decode_error(c.bytes);
  }
}

TEST(Decode, BmpPixelOffsetFromFileHeader) {
  // A 1x1 24-bit BMP whose offset field points past a 2-byte gap.
  std::vector<uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 56, 0, 0, 0};
  std::vector<uint8_t> dib(40, 0);
  dib[0] = 40, dib[4] = 1, dib[8] = 1, dib[12] = 1, dib[14] = 24;
  f.insert(f.end(), dib.begin(), dib.end());
  // The headers take 14 + 40 = 54 bytes, so offset 56 skips the two 0xEE bytes. The pixel is
  // stored blue, green, red, and the last byte pads the row to four.
  f.insert(f.end(), {0xEE, 0xEE, 0x30, 0x20, 0x10, 0});
  auto r = image::decode(f);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->pixels, std::vector<uint32_t>{0xFF102030u});
  // An offset field below 14 counts as 0: the pixels follow the header.
  f[10] = 5;
  // Now the pixel starts at byte 54 and takes in the gap: blue EE, green EE, red 30.
  r = image::decode(f);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->pixels, std::vector<uint32_t>{0xFF30EEEEu});
}

// Every format takes its picture's bytes from the room before decoding it, a
// JPEG, a GIF's colour indices and a lossy WebP's samples and alpha their
// planes' bytes as well: a room one byte short refuses the picture as too
// large.
TEST(Decode, EveryFormatTakesItsPictureFromTheRoom) {
  REFTOOLS_REQUIRE(reftools::magick());
  REFTOOLS_REQUIRE("cwebp");
  const std::string dir = reftools::scratch_dir() + "/";
  reftools::write_pnm(dir + "room.pam", reftools::synthetic(40, 30, 4, 3));
  const std::string im = reftools::magick() + " " + dir + "room.pam ";
  const std::pair<const char*, std::string> made[] = {
      {"png", im + dir + "room.png"},
      {"jpeg", im + dir + "room.jpg"},
      {"gif", im + dir + "room.gif"},
      {"bmp", im + "-type TrueColor " + dir + "room.bmp"},
      {"ico", im + dir + "room.ico"},
      {"webp", "cwebp -quiet -q 70 " + dir + "room.pam -o " + dir + "room.webp"},
      {"webp-lossless", "cwebp -quiet -lossless " + dir + "room.pam -o " + dir + "room-lossless.webp"},
  };
  const uint64_t picture = 40 * 30 * 4;
  for (const auto& [name, command] : made) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(reftools::run(command));
    // Takes the output path from the end of the command, so each command must end with it and the
    // path must hold no spaces.
    const std::string file = command.substr(command.rfind(' ') + 1);
    const auto bytes = reftools::read_file(file);
    fixtures::CountingRoom all(UINT64_MAX);
    ASSERT_TRUE(image::decode(bytes, &all));
    // Their planes hold each pixel at least once; the lossy WebP's hold its
    // alpha, its luma and its two chroma planes of a quarter of the pixels.
    const std::string_view n(name);
    // For the lossy WebP this is 1200 alpha + 1200 luma + 2 * 300 chroma = 3000 bytes. The
    // string_view makes == compare text rather than pointers.
    const uint64_t least_planes = n == "jpeg" || n == "gif" ? 40 * 30 : n == "webp" ? 40 * 30 * 5 / 2 : 0;
    // Plane sizes are known only as a lower bound, so the exact need comes from the unlimited run;
    // the other formats must take exactly the picture's 4800 bytes.
    const uint64_t need = least_planes ? all.taken : picture;
    if (least_planes) EXPECT_GE(need, picture + least_planes);
    else EXPECT_EQ(all.taken, picture);
    fixtures::CountingRoom short_room(need - 1);
    auto refused = image::decode(bytes, &short_room);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "image too large");
    // Exactly enough room must succeed and be used up, which together with the refusal above
    // places the limit to the byte.
    fixtures::CountingRoom room(need);
    auto decoded = image::decode(bytes, &room);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(room.taken, need);
    EXPECT_EQ(decoded->pixels.size() * 4, picture);
  }
}

}  // namespace
