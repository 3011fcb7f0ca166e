/*
 * Walks the blocks of a GIF up to its first image and paints that image onto a zeroed canvas.
 * decode reads the screen size and global palette, keeps the latest transparency setting while it
 * skips extensions, and hands the position of the image descriptor to decode_image. There the data
 * sub-blocks are joined, lzw_decode turns them into palette indices, and the indices become
 * colours row by row. Pixel data that stops early still gives a picture, its unreached pixels left
 * transparent, while a cut-off descriptor or palette is an error.
 */
#include "image/gif.h"

#include <algorithm>
#include <vector>

namespace image::gif {
namespace {

uint32_t le16(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }

// Reads a colour table of 2^(size bits + 1) entries at p; false when cut off.
bool read_palette(std::span<const uint8_t> bytes, size_t& p, uint8_t flags, std::vector<uint32_t>& palette) {
  // Size bits 0 give 2 entries (6 bytes), 7 give 256 (768 bytes).
  size_t length = 3 * (size_t{2} << (flags & 7));
  // p is compared first so that the unsigned subtraction cannot wrap.
  if (p > bytes.size() || bytes.size() - p < length) return false;
  palette.clear();
  for (size_t i = 0; i < length; i += 3)
    palette.push_back(0xFF000000u | uint32_t{bytes[p + i]} << 16 | bytes[p + i + 1] << 8 | bytes[p + i + 2]);
  p += length;
  return true;
}

// Maps the r-th stored row to its row in the picture. Four passes start at rows 0, 4, 2 and 1 with
// steps 8, 8, 4 and 2; b1, b2 and b3 are the stored rows used up after the first three. With
// height 10 they are 2, 3 and 5, so stored row 4 lands on row 6 and stored row 5 on row 1.
uint32_t interlaced_row(uint32_t r, uint32_t height) {
  uint32_t b1 = (height + 7) >> 3, b2 = b1 + ((height + 3) >> 3), b3 = b2 + ((height + 1) >> 2);
  if (r < b1) return 8 * r;
  if (r < b2) return 8 * (r - b1) + 4;
  if (r < b3) return 4 * (r - b2) + 2;
  return 2 * (r - b3) + 1;
}

// The palette is borrowed and may be null; every index then gives a transparent pixel.
struct Frame {
  const std::vector<uint32_t>* palette = nullptr;
  bool transparency = false;
  uint8_t transparent_index = 0;
};

base::Result<Image> decode_image(std::span<const uint8_t> bytes, size_t p, uint32_t screen_w, uint32_t screen_h,
                                 const std::vector<uint32_t>* global, Frame frame, OutputRoom* room) {
  if (p + 10 > bytes.size()) return base::fail("gif: truncated image descriptor");
  const uint32_t left = le16(&bytes[p + 1]), top = le16(&bytes[p + 3]);
  const uint32_t width = le16(&bytes[p + 5]), height = le16(&bytes[p + 7]);
  const uint8_t flags = bytes[p + 9];
  p += 10;
  std::vector<uint32_t> local;
  if (flags & 0x80) {
    if (!read_palette(bytes, p, flags, local)) return base::fail("gif: truncated palette");
    frame.palette = &local;
  } else {
    frame.palette = global;
  }
  if (p >= bytes.size()) return base::fail("gif: truncated");
  const uint8_t min_code_size = bytes[p++];
  std::vector<uint8_t> lzw;
  // A zero length ends the data. A sub-block cut off by the end of the file gives the bytes it
  // has.
  while (p < bytes.size()) {
    size_t length = bytes[p];
    if (length == 0) break;
    size_t end = std::min(p + 1 + length, bytes.size());
    lzw.insert(lzw.end(), bytes.begin() + p + 1, bytes.begin() + end);
    p += 1 + length;
  }
  const uint32_t canvas_w = std::max(screen_w, left + width), canvas_h = std::max(screen_h, top + height);
  auto dims = claim_dimensions(canvas_w, canvas_h, room);
  if (!dims) return base::fail(dims.error());
  Image img;
  img.width = canvas_w;
  img.height = canvas_h;
  img.pixels.assign(*dims, 0);
  // An empty frame leaves the canvas transparent; returning here also keeps width from being zero
  // in the division below.
  if (width == 0 || height == 0) return img;

  // The frame's colour indices, a byte a pixel, take their room too.
  if (room && !room->take(uint64_t{width} * height)) return base::fail("image too large");
  std::vector<uint8_t> indices(size_t{width} * height, 0);
  const size_t k = lzw_decode(lzw, min_code_size, indices);
  const bool interlaced = flags & 0x40;
  // Rounded up so that a partly decoded row is painted too: 25 indices at width 10 make 3 rows,
  // the last with xs = 5.
  const size_t rows = std::min<size_t>(height, (k + width - 1) / width);
  const size_t palette_size = frame.palette ? frame.palette->size() : 0;
  for (size_t r = 0; r < rows; ++r) {
    uint32_t y = interlaced ? interlaced_row(static_cast<uint32_t>(r), height) : static_cast<uint32_t>(r);
    // The canvas was grown to hold left + width and top + height, so the frame's rows stay inside
    // it.
    uint32_t* out = img.pixels.data() + (size_t{top} + y) * canvas_w + left;
    const uint8_t* in = indices.data() + r * width;
    const size_t xs = std::min<size_t>(width, k - r * width);
    for (size_t x = 0; x < xs; ++x) {
      uint8_t i = in[x];
      if (frame.transparency && i == frame.transparent_index) continue;
      out[x] = i < palette_size ? (*frame.palette)[i] : 0;
    }
  }
  return img;
}

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room) {
  if (bytes.size() < 13) return base::fail("gif: truncated");
  const uint32_t screen_w = le16(&bytes[6]), screen_h = le16(&bytes[8]);
  const uint8_t flags = bytes[10];
  size_t p = 13;
  std::vector<uint32_t> global;
  bool has_global = false;
  if (flags & 0x80) {
    if (!read_palette(bytes, p, flags, global)) return base::fail("gif: truncated palette");
    has_global = true;
  }
  Frame frame;
  for (;;) {
    if (p >= bytes.size()) return base::fail("gif: no image");
    const uint8_t block = bytes[p];
    if (block == 0x2C) return decode_image(bytes, p, screen_w, screen_h, has_global ? &global : nullptr, frame, room);
    if (block == 0x3B) return base::fail("gif: no image");
    if (block != 0x21) return base::fail("gif: bad block");
    if (p + 1 >= bytes.size()) return base::fail("gif: truncated");
    // Read in place without moving p; the loop below skips this extension like the others. A later
    // one before the image replaces the setting.
    if (bytes[p + 1] == 0xF9 && p + 2 < bytes.size() && bytes[p + 2] == 4 && p + 7 <= bytes.size()) {
      frame.transparency = bytes[p + 3] & 1;
      if (frame.transparency) frame.transparent_index = bytes[p + 6];
    }
    p += 2;
    for (;;) {
      if (p >= bytes.size()) return base::fail("gif: truncated");
      size_t length = bytes[p];
      p += 1 + length;
      if (length == 0) break;
    }
  }
}

// A table entry is a string stored as its last byte (suffix) and the code for what precedes it
// (prefix), with its length and first byte kept so that neither needs a walk. While there is room,
// a code that follows another adds one entry: the previous string plus the first byte of the
// current one.
size_t lzw_decode(std::span<const uint8_t> data, uint8_t min_code_size, std::span<uint8_t> output) {
  if (min_code_size < 1 || min_code_size > 11) return 0;
  uint16_t prefix[4096];
  uint8_t suffix[4096], first[4096];
  uint16_t length[4096];
  const uint32_t clear = 1u << min_code_size, end = clear + 1;
  for (uint32_t i = 0; i < clear; ++i) {
    suffix[i] = first[i] = static_cast<uint8_t>(i);
    length[i] = 1;
    prefix[i] = 0;
  }
  uint32_t next = clear + 2, width = min_code_size + 1u;
  int32_t previous = -1;
  const size_t n = output.size();
  size_t produced = 0, in = 0;
  uint32_t acc = 0, held = 0;
  while (produced < n) {
    while (held < width) {
      if (in >= data.size()) return produced;
      acc |= uint32_t{data[in++]} << held;
      held += 8;
    }
    const uint32_t code = acc & ((1u << width) - 1);
    acc >>= width;
    held -= width;
    // Old entries need no erasing, since codes above next are refused.
    if (code == clear) {
      width = min_code_size + 1u;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) break;
    // The first code after a reset must be a single index and adds no entry, having no
    // predecessor.
    if (previous < 0) {
      if (code >= clear) return produced;
      output[produced++] = static_cast<uint8_t>(code);
      previous = static_cast<int32_t>(code);
      continue;
    }
    if (code > next || (code == next && next == 4096)) return produced;
    const uint32_t prev = static_cast<uint32_t>(previous);
    if (next < 4096) {
      prefix[next] = static_cast<uint16_t>(prev);
      // A code equal to next names the entry being made, which is the previous string plus its own
      // first byte. With minimum size 2, codes 1 then 6 define entry 6 as 1 1, and the output is 1
      // 1 1.
      suffix[next] = code == next ? first[prev] : first[code];
      first[next] = first[prev];
      length[next] = static_cast<uint16_t>(length[prev] + 1);
      ++next;
    }
    const uint32_t len = length[code];
    uint32_t c = code;
    // The prefix chain yields the last byte first, so the string is filled from its end. Bytes
    // past the output are dropped, which is why the return value is clamped.
    for (size_t pos = produced + len; pos-- > produced;) {
      if (pos < n) output[pos] = suffix[c];
      c = prefix[c];
    }
    produced += len;
    // Codes widen once next no longer fits: from 3 to 4 bits when next becomes 8. The width stays
    // at 12 when the table is full.
    if (next == (1u << width) && width < 12) ++width;
    previous = static_cast<int32_t>(code);
  }
  return std::min(produced, n);
}

}  // namespace image::gif
