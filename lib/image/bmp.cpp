/*
 * Decodes a device-independent bitmap, the header onwards, into 32-bit ARGB pixels with the top
 * row first. The header parse fills one Info record, which the later steps read and amend: the
 * colour table step moves its data position past the table, and the layout choice may overwrite
 * its masks. The order therefore matters: header, size checks, table, layout, then pixels.
 * Run-length data goes to its own decoder, while other layouts are unpacked row by row. Data that
 * ends early gives a partial picture, but a bad header gives an error.
 */
#include "image/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

namespace image::bmp {
namespace {

uint32_t le16(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }
// Each byte is widened before its shift, because as a plain int a top byte of 128 or more would be
// shifted into the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// A negative height means the rows are stored top first. data_pos counts from the start of the
// header and ends up just past the colour table.
struct Info {
  uint32_t header_size = 0;
  int64_t width = 0, height = 0;
  uint32_t bit_count = 0, compression = 0, colours_used = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  uint64_t data_pos = 0;
  uint32_t entry_size = 4;
};

base::Result<Info> read_info(std::span<const uint8_t> dib) {
  if (dib.size() < 4) return base::fail("bmp: truncated header");
  Info in;
  in.header_size = le32(dib.data());
  const uint8_t* h = dib.data();
  // The 12-byte header has 16-bit dimensions, 3-byte table entries and no compression or colour
  // count, so those two stay 0: uncompressed, with a full table.
  if (in.header_size == 12) {
    if (dib.size() < 12) return base::fail("bmp: truncated header");
    in.width = le16(h + 4);
    in.height = static_cast<int16_t>(le16(h + 6));
    in.bit_count = le16(h + 10);
    in.entry_size = 3;
    in.data_pos = 12;
    return in;
  }
  // This one check covers every fixed field read below, and the masks of headers of 52 bytes or
  // more, since all of them lie inside the header.
  if (in.header_size < 40 || in.header_size > dib.size()) return base::fail("bmp: unsupported header");
  in.width = static_cast<int32_t>(le32(h + 4));
  in.height = static_cast<int32_t>(le32(h + 8));
  in.bit_count = le16(h + 14);
  in.compression = le32(h + 16);
  in.colours_used = le32(h + 32);
  in.data_pos = in.header_size;
  // With a 40-byte header the masks follow it, so the data position has to skip them: 52 / 4 - 10
  // gives three masks, 56 / 4 - 10 gives four. Longer headers hold them at the same offset, within
  // their own size.
  if (in.header_size == 40 && (in.compression == 3 || in.compression == 6)) {
    const size_t need = in.compression == 6 ? 56 : 52;
    if (dib.size() < need) return base::fail("bmp: truncated masks");
    for (size_t i = 0; i < need / 4 - 10; ++i) in.masks[i] = le32(h + 40 + 4 * i);
    in.data_pos = need;
  } else if (in.header_size >= 52) {
    for (size_t i = 0; i < (in.header_size >= 56 ? 4u : 3u); ++i) in.masks[i] = le32(h + 40 + 4 * i);
  }
  return in;
}

// One channel of a bit-field pixel, scaled to 0..255. Done in 64 bits: a
// mask can be 32 bits wide, and 255 times its maximum does not fit in 32.
uint32_t channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint64_t v = (pixel & mask) >> shift, max = mask >> shift;
  if (max == 255) return static_cast<uint32_t>(v);
  // Adding half the maximum rounds to nearest. A 5-bit value of 16 has maximum 31, so (4080 + 15)
  // / 31 gives 132.
  return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

enum class Kind { Indexed, Rle, Fields16, Rgb24, Fields32, Unsupported };

Kind choose(Info& in) {
  const uint32_t b = in.bit_count, c = in.compression;
  if ((b == 1 || b == 2) && c == 0) return Kind::Indexed;
  if (b == 4) return c == 0 ? Kind::Indexed : c == 2 ? Kind::Rle : Kind::Unsupported;
  if (b == 8) return c == 0 ? Kind::Indexed : c == 1 ? Kind::Rle : Kind::Unsupported;
  if (b == 16 && c == 0) {
    in.masks[0] = 0x7C00, in.masks[1] = 0x03E0, in.masks[2] = 0x001F, in.masks[3] = 0;
    return Kind::Fields16;
  }
  if (b == 16 && (c == 3 || c == 6)) return Kind::Fields16;
  if (b == 24 && c == 0) return Kind::Rgb24;
  if (b == 32 && c == 0) {
    in.masks[0] = 0x00FF0000, in.masks[1] = 0x0000FF00, in.masks[2] = 0x000000FF, in.masks[3] = 0xFF000000;
    return Kind::Fields32;
  }
  if (b == 32 && (c == 3 || c == 6)) {
    // With no colour mask at all every pixel would come out black, so the usual layout is used;
    // the alpha mask is left as read.
    if (c == 3 && !in.masks[0] && !in.masks[1] && !in.masks[2])
      in.masks[0] = 0x00FF0000, in.masks[1] = 0x0000FF00, in.masks[2] = 0x000000FF;
    return Kind::Fields32;
  }
  return Kind::Unsupported;
}

std::array<uint32_t, 256> read_colour_table(std::span<const uint8_t> dib, Info& in) {
  std::array<uint32_t, 256> table;
  table.fill(0xFF000000u);
  if (in.bit_count > 8) return table;
  const uint64_t full = uint64_t{1} << in.bit_count;
  // A count of 0, or one larger than the bit depth can address, means the full table, which also
  // keeps the writes within 256 entries.
  const uint64_t count = in.colours_used == 0 || in.colours_used > full ? full : in.colours_used;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = in.data_pos + i * in.entry_size;
    // Entries cut off by the end of the data stay opaque black. The position below still advances
    // by the whole count and may pass the end, which decode checks for.
    if (at + 3 > dib.size()) break;
    table[i] = 0xFF000000u | uint32_t{dib[at + 2]} << 16 | dib[at + 1] << 8 | dib[at];
  }
  in.data_pos += count * in.entry_size;
  return table;
}

// Applies the icon AND mask: each set bit makes its pixel transparent.
void apply_and_mask(std::span<const uint8_t> bytes, uint32_t width, uint32_t rows, bool top_down, uint32_t* out) {
  // Mask rows hold one bit per pixel, leftmost in the high bit, padded to 4 bytes: a width of 33
  // takes 8 bytes.
  const uint64_t row_len = (uint64_t{width} + 31) / 32 * 4;
  for (uint32_t i = 0; i < rows; ++i) {
    if ((i + 1) * row_len > bytes.size()) break;
    const uint8_t* m = bytes.data() + i * row_len;
    uint32_t* o = out + uint64_t{top_down ? i : rows - 1 - i} * width;
    for (uint32_t x = 0; x < width; ++x)
      if (m[x >> 3] & (0x80 >> (x & 7))) o[x] = 0;
  }
}

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> dib, bool pixel_offset_known, uint64_t pixel_offset, bool icon,
                           OutputRoom* room) {
  auto info = read_info(dib);
  if (!info) return base::fail(info.error());
  Info& in = *info;
  // An icon's height counts the colour rows and the mask rows together, so 64 means a picture 32
  // high.
  if (icon) in.height /= 2;
  if (in.width <= 0) return base::fail("bmp: bad width");
  if (in.height == 0) return base::fail("zero image dimension");
  const uint64_t width = static_cast<uint64_t>(in.width), rows = static_cast<uint64_t>(std::llabs(in.height));
  if (width > max_image_side || rows > max_image_side || width * rows > max_image_pixels)
    return base::fail("image too large");
  const bool top_down = in.height < 0;
  const auto table = read_colour_table(dib, in);
  uint64_t start = in.data_pos;
  // A given offset can only move the start later, never back into the header or table; one at or
  // past the end of the data is ignored.
  if (pixel_offset_known && pixel_offset < dib.size()) start = std::max(start, pixel_offset);
  const std::span<const uint8_t> pixels = start < dib.size() ? dib.subspan(start) : std::span<const uint8_t>();
  const Kind kind = choose(in);
  if (kind == Kind::Unsupported) return base::fail("bmp: unsupported bit depth / compression");
  if (auto claimed = claim_dimensions(width, rows, room); !claimed) return base::fail(claimed.error());

  Image img;
  img.width = static_cast<uint32_t>(width);
  img.height = static_cast<uint32_t>(rows);
  if (kind == Kind::Rle) {
    img.pixels.assign(width * rows, 0);  // runs may skip pixels, which stay transparent
    decode_rle(pixels, in.bit_count, img.width, img.height, table, img.pixels, top_down);
    return img;
  }
  // Rows are padded to 4 bytes: three 24-bit pixels take 9 bytes, stored as 12.
  const uint64_t row_len = (uint64_t{in.bit_count} * width + 31) / 32 * 4;
  // Rows the data holds are written whole; those a cut file lacks are 0.
  const uint64_t present = std::min(rows, pixels.size() / row_len);
  img.pixels.resize(width * rows);
  // Bottom-up files store the lowest row first, so the rows they lack are at the top of the
  // picture; top-down files lack the last ones.
  const uint64_t missing_first = top_down ? present : 0;
  std::fill_n(img.pixels.begin() + missing_first * width, (rows - present) * width, 0u);
  const uint32_t bits = in.bit_count;
  const uint32_t* masks = in.masks;
  bool alpha_seen = false;
  for (uint64_t i = 0; i < present; ++i) {
    const uint8_t* p = pixels.data() + i * row_len;
    uint32_t* o = img.pixels.data() + (top_down ? i : rows - 1 - i) * width;
    switch (kind) {
      case Kind::Indexed:
        for (uint64_t x = 0; x < width; ++x) {
          const uint64_t bit = x * bits;
          // The leftmost pixel is in the high bits. At 4 bits, pixel 0 shifts by 4 and pixel 1 by
          // 0.
          o[x] = table[(p[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1)];
        }
        break;
      case Kind::Rgb24:
        for (uint64_t x = 0; x < width; ++x, p += 3) o[x] = 0xFF000000u | uint32_t{p[2]} << 16 | p[1] << 8 | p[0];
        break;
      case Kind::Fields16:
        for (uint64_t x = 0; x < width; ++x, p += 2) {
          const uint32_t v = le16(p);
          const uint32_t a = masks[3] ? channel(v, masks[3]) : 255;
          o[x] = premultiply(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]), a);
        }
        break;
      default:
        for (uint64_t x = 0; x < width; ++x, p += 4) {
          const uint32_t v = le32(p);
          const uint32_t a = masks[3] ? channel(v, masks[3]) : 255;
          if (!masks[3] || a) alpha_seen = true;
          // Colours are stored unmultiplied here, since whether alpha counts is known only once
          // all rows have been read.
          o[x] = a << 24 | channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]);
        }
        break;
    }
  }
  // An alpha channel that is 0 in every pixel is taken as unused, and the picture becomes opaque
  // instead of vanishing. An icon then gets its transparency from the AND mask that follows the
  // colour rows.
  const bool alpha32 = kind == Kind::Fields32 && masks[3] && alpha_seen;
  if (kind == Kind::Fields32) {
    for (uint32_t& px : img.pixels) px = alpha32 ? premultiply_argb(px) : px | 0xFF000000u;
  }
  if (icon && !alpha32) {
    const uint64_t mask_start = rows * row_len;
    if (mask_start < pixels.size())
      apply_and_mask(pixels.subspan(mask_start), img.width, img.height, top_down, img.pixels.data());
  }
  return img;
}

void decode_rle(std::span<const uint8_t> data, uint32_t bit_count, uint32_t width, uint32_t rows,
                std::span<const uint32_t, 256> table, std::span<uint32_t> output, bool top_down) {
  uint64_t x = 0, r = 0;
  size_t p = 0;
  const size_t n = data.size();
  auto put = [&](uint32_t index) {
    // Pixels outside the picture are dropped but x still advances, so a long run never wraps; only
    // the escapes below change the row.
    if (x < width && r < rows) output[(top_down ? r : rows - 1 - r) * width + x] = table[index];
    ++x;
  };
  while (p + 2 <= n && r < rows) {
    const uint8_t count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i)
        put(bit_count == 8 ? value : (i & 1) ? value & 15 : value >> 4);
    } else if (value == 0) {
      x = 0;
      ++r;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (p + 2 > n) return;
      x += data[p];
      r += data[p + 1];
      p += 2;
    } else {
      const size_t bytes = bit_count == 8 ? value : (value + 1u) / 2;
      for (uint32_t i = 0; i < value; ++i) {
        const size_t at = p + (bit_count == 8 ? i : i / 2);
        if (at >= n) return;
        put(bit_count == 8 ? data[at] : (i & 1) ? data[at] & 15 : data[at] >> 4);
      }
      // Literal pixels are padded to an even number of bytes: five 4-bit pixels fill 3 bytes and
      // skip 4.
      p += bytes + (bytes & 1);
    }
  }
}

}  // namespace image::bmp
