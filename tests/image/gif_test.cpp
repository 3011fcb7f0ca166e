/*
 * Checks the GIF decoder in two ways. Fixtures are written by giflib, then decoded both by giflib
 * and by image::gif::decode, and the canvas size and every pixel must agree. Hand-made bytes cover
 * what giflib would not write: header() and with() build broken or odd files whose result
 * outcome() turns into one string, and pack() makes raw LZW codes for calling lzw_decode directly.
 */
#include "image/gif.h"

#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Cases fill this by position, so the order of the fields is part of every test case.
struct GifFixture {
  int screen_w, screen_h;
  int left = 0, top = 0, w, h;
  int colours;  // 2 to 256: code sizes 2 to 8
  bool interlaced = false;
  // -1 writes no graphics control extension; 0 would be a real palette index.
  int transparent = -1;
  bool local_map = false;
  bool second_frame = false;
};

// giflib's output callback: UserData is the vector given to EGifOpen, and returning anything but n
// would count as a failed write.
int write_to_vector(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Rounds the size up to a power of two, the only sizes GifMakeMapObject accepts: 3 colours give 4
// entries. The seed shifts red alone, enough to tell a local palette from the global one. The
// caller frees the map.
ColorMapObject* make_map(int colours, int seed) {
  int size = 2;
  while (size < colours) size *= 2;
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  for (int i = 0; i < size; ++i)
    map->Colors[i] = {static_cast<GifByteType>(i * 7 + seed), static_cast<GifByteType>(255 - i),
                      static_cast<GifByteType>(i * 13 % 256)};
  return map;
}

// The remainder keeps the index inside the palette, and the product term varies the step from row
// to row. With 3 colours, x 2 and y 1 give 13 % 3 = 1.
uint8_t index_at(const GifFixture& s, int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5 + x * y) % s.colours); }

// Writes a GIF with giflib.
Bytes encode(const GifFixture& s) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_to_vector, &error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = make_map(s.colours, 1);
  // With a local palette the file carries no global one, so a decoder cannot fall back on it
  // unnoticed.
  EGifPutScreenDesc(gif, s.screen_w, s.screen_h, 8, 0, s.local_map ? nullptr : global);
  for (int frame = 0; frame < (s.second_frame ? 2 : 1); ++frame) {
    // The extension applies to the image that follows it, so it has to be written before the image
    // descriptor.
    if (s.transparent >= 0 && frame == 0) {
      GraphicsControlBlock gcb{0, false, 10, s.transparent};
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    ColorMapObject* local = s.local_map ? make_map(s.colours, 9) : nullptr;
    EGifPutImageDesc(gif, s.left, s.top, s.w, s.h, s.interlaced, local);
    std::vector<GifPixelType> line(s.w);
    // Rows are written in file order: for interlaced images, pass by pass.
    std::vector<int> order;
    if (s.interlaced) {
      // The four passes visit each row once: a height of 45 gives 6, 6, 11 and 22 rows.
      const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = starts[p]; y < s.h; y += steps[p]) order.push_back(y);
    } else {
      for (int y = 0; y < s.h; ++y) order.push_back(y);
    }
    for (int y : order) {
      // A second frame is all index 0, so drawing it over the first would change the expected
      // pixels.
      for (int x = 0; x < s.w; ++x) line[x] = frame ? 0 : index_at(s, x, y);
      EGifPutLine(gif, line.data(), s.w);
    }
    if (local) GifFreeMapObject(local);
  }
  // Closing writes the trailer and frees gif; out is a complete file only after this.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return out;
}

// UserData pairs the file with the position reached. Near the end it hands over fewer bytes than
// asked, and 0 once all are read.
int read_from_vector(GifFileType* gif, GifByteType* buf, int n) {
  auto* in = static_cast<std::pair<const Bytes*, size_t>*>(gif->UserData);
  const int avail = static_cast<int>(std::min<size_t>(n, in->first->size() - in->second));
  std::memcpy(buf, in->first->data() + in->second, avail);
  in->second += avail;
  return avail;
}

// giflib's view of the first frame, laid on the canvas as our decoder does.
std::vector<uint32_t> giflib_canvas(const Bytes& file, uint32_t& cw, uint32_t& ch) {
  std::pair<const Bytes*, size_t> in{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, read_from_vector, &error);
  // DGifSlurp also puts interlaced rows back in display order, so RasterBits can be read top to
  // bottom below.
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  const SavedImage& img = gif->SavedImages[0];
  const GifImageDesc& d = img.ImageDesc;
  // The canvas grows to hold a frame that passes the screen: 16x16 with a 20x20 frame at 10,5
  // becomes 30x25.
  cw = std::max<uint32_t>(gif->SWidth, d.Left + d.Width);
  ch = std::max<uint32_t>(gif->SHeight, d.Top + d.Height);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  // Pixels start at 0, fully transparent, and stay so outside the frame and where the index is the
  // transparent one.
  std::vector<uint32_t> px(size_t{cw} * ch, 0);
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      const int i = img.RasterBits[y * d.Width + x];
      if (i == gcb.TransparentColor) continue;
      const GifColorType c = map->Colors[i];
      px[size_t(d.Top + y) * cw + d.Left + x] = 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
    }
  // This frees img, d and map along with gif, so the pixels must be copied out by now.
  DGifCloseFile(gif, &error);
  return px;
}

TEST(Gif, AgreesWithGiflib) {
  std::vector<std::pair<std::string, GifFixture>> cases;
  for (int colours : {2, 3, 4, 8, 16, 32, 64, 128, 256})
    for (bool interlaced : {false, true})
      cases.push_back({"colours " + std::to_string(colours) + (interlaced ? " interlaced" : ""),
                       {61, 45, 0, 0, 61, 45, colours, interlaced}});
  cases.push_back({"transparent index", {20, 20, 0, 0, 20, 20, 16, false, 3}});
  cases.push_back({"local palette", {20, 20, 0, 0, 20, 20, 32, false, -1, true}});
  cases.push_back({"frame past the screen", {16, 16, 10, 5, 20, 20, 8}});
  cases.push_back({"frame inside the screen", {40, 30, 7, 3, 9, 17, 8, true}});
  cases.push_back({"two frames: the first shows", {12, 12, 0, 0, 12, 12, 4, false, 1, false, true}});
  cases.push_back({"large, table fills up", {300, 200, 0, 0, 300, 200, 256}});
  for (const auto& [name, fixture] : cases) {
    const Bytes file = encode(fixture);
    uint32_t cw = 0, ch = 0;
    const auto expected = giflib_canvas(file, cw, ch);
    auto ours = image::gif::decode(file);
    ASSERT_TRUE(ours) << name << ": " << ours.error();
    EXPECT_EQ(ours->width, cw) << name;
    EXPECT_EQ(ours->height, ch) << name;
    EXPECT_EQ(ours->pixels, expected) << name;
  }
}

// The 13 bytes before any palette or block, with the sizes low byte first.
Bytes header(uint16_t w, uint16_t h, uint8_t flags) {
  return {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), flags, 0, 0};
}

std::string outcome(const Bytes& b) {
  auto r = image::gif::decode(b);
  return r ? "ok " + std::to_string(r->width) + "x" + std::to_string(r->height) : r.error();
}

Bytes with(Bytes a, std::initializer_list<uint8_t> more) {
  a.insert(a.end(), more);
  return a;
}

TEST(Gif, BlockStructure) {
  EXPECT_EQ(outcome(with(header(1, 1, 0), {0x3B})), "gif: no image");
  EXPECT_EQ(outcome(header(1, 1, 0)), "gif: no image");
  // Flags 0x87 announce 256 entries of 3 bytes, 768 in all, and only 700 follow.
  Bytes short_table = header(1, 1, 0x87);
  short_table.resize(13 + 700);
  EXPECT_EQ(outcome(short_table), "gif: truncated palette");
  EXPECT_EQ(outcome(with(header(1, 1, 0), {0x21, 0xFE, 5, 'a'})), "gif: truncated");
  EXPECT_EQ(outcome(with(header(1, 1, 0), {0x21})), "gif: truncated");
  // A complete extension followed by the end of input is reported as a missing image, not as
  // truncation.
  EXPECT_EQ(outcome(with(header(1, 1, 0), {0x21, 0xFE, 1, 'a', 0})), "gif: no image");
  EXPECT_EQ(outcome(with(header(1, 1, 0), {0x00})), "gif: bad block");
  // Seven of the descriptor's nine bytes are there; the next case has all nine but lacks the code
  // size after them.
  EXPECT_EQ(outcome(with(header(1, 1, 0), {0x2C, 0, 0, 0, 0, 1, 0, 1})), "gif: truncated image descriptor");
  EXPECT_EQ(outcome(with(header(1, 1, 0), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0})), "gif: truncated");
  // An empty frame fails only when the screen is empty too; on a 10x10 screen it leaves a blank
  // canvas.
  EXPECT_EQ(outcome(with(header(0, 0, 0), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0})), "zero image dimension");
  EXPECT_EQ(outcome(with(header(10, 10, 0), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0})), "ok 10x10");
  // Minimum code sizes 0 and 12 give a transparent frame, not an error.
  for (uint8_t m : {0, 12}) {
    auto r = image::gif::decode(with(header(3, 2, 0), {0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, m, 1, 0xFF, 0}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->pixels, std::vector<uint32_t>(6, 0));
  }
}

// Packs codes of the given widths LSB first.
Bytes pack(std::initializer_list<std::pair<uint32_t, uint32_t>> codes) {
  Bytes out;
  uint32_t acc = 0, n = 0;
  for (auto [code, width] : codes) {
    acc |= code << n;
    n += width;
    while (n >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  // Fewer than 8 bits are left here; the unused high bits of the last byte are zero.
  if (n) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

TEST(Gif, LzwRules) {
  uint8_t out[16];
  // No leading clear code; 1, 1, then code 6 (= "1 1"), after which codes
  // are 4 bits wide, then code 8 just before it is defined ("1 1 1"), then end.
  Bytes d = pack({{1, 3}, {1, 3}, {6, 3}, {8, 4}, {5, 4}});
  size_t k = image::gif::lzw_decode(d, 2, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + k), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1}));
  // A second clear code resets the width; a code beyond `next` stops decoding.
  d = pack({{4, 3}, {2, 3}, {3, 3}, {4, 3}, {0, 3}, {7, 3}});
  k = image::gif::lzw_decode(d, 2, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + k), (std::vector<uint8_t>{2, 3, 0}));
  // Output is capped at the buffer size, even inside a string.
  d = pack({{1, 3}, {1, 3}, {6, 3}, {8, 4}});
  k = image::gif::lzw_decode(d, 2, std::span<uint8_t>(out, 5));
  EXPECT_EQ(k, 5u);
}

TEST(Gif, TableStaysFullWithoutClear) {
  // 8-bit literals only: after 4096 entries the width stays 12 bits and no
  // entries are added; decoding goes on.
  std::vector<std::pair<uint32_t, uint32_t>> codes;
  // Mirrors the decoder's count: each code but the first adds an entry, so the width becomes 10
  // when next reaches 512. The table is full after 3838 additions, and the last 1161 codes add
  // none.
  uint32_t next = 258, width = 9;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 5000; ++i) {
    const uint32_t literal = static_cast<uint32_t>(i * 7 % 256);
    codes.push_back({literal, width});
    expected.push_back(static_cast<uint8_t>(literal));
    if (i > 0 && next < 4096) {
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
  }
  Bytes d;
  uint64_t acc = 0;
  uint32_t n = 0;
  for (auto [code, w] : codes) {
    acc |= uint64_t{code} << n;
    n += w;
    while (n >= 8) {
      d.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n) d.push_back(static_cast<uint8_t>(acc));
  // The buffer has room for more than the 5000 literals, so the count shows that decoding ended
  // with the input and not at the cap.
  std::vector<uint8_t> out(6000);
  const size_t k = image::gif::lzw_decode(d, 8, out);
  ASSERT_EQ(k, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

}  // namespace
