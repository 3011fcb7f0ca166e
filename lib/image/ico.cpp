/*
 * Chooses one directory entry by area, then by bit count, with the earlier entry kept on a tie,
 * and passes its bytes to the PNG or bitmap decoder according to their first four bytes.
 */
#include "image/ico.h"

#include <algorithm>

#include "image/bmp.h"
#include "image/png.h"

namespace image::ico {
namespace {

uint32_t le16(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }
uint32_t le32(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

struct Choice {
  uint32_t area = 0, bit_count = 0;
  uint64_t offset = 0, size = 0;
};

}  // namespace

base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room) {
  const uint64_t count = bytes.size() >= 6 ? le16(&bytes[4]) : 0;
  bool found = false;
  Choice best;
  // The bound stops at the last whole 16-byte entry when count promises more than the file holds.
  for (uint64_t j = 0; j < count && 6 + 16 * (j + 1) <= bytes.size(); ++j) {
    const uint8_t* e = bytes.data() + 6 + 16 * j;
    const uint64_t offset = le32(e + 12);
    if (offset >= bytes.size()) continue;
    Choice c;
    // A stored side of 0 means 256.
    c.area = (e[0] ? e[0] : 256u) * (e[1] ? e[1] : 256u);
    c.bit_count = le16(e + 6);
    c.offset = offset;
    // Clipped to the file's end; offset is already known to lie inside.
    c.size = std::min<uint64_t>(le32(e + 8), bytes.size() - offset);
    if (!found || c.area > best.area || (c.area == best.area && c.bit_count > best.bit_count)) best = c;
    found = true;
  }
  if (!found) return base::fail("ico: no entries");
  const auto picture = bytes.subspan(best.offset, best.size);
  static constexpr uint8_t kPng[4] = {0x89, 0x50, 0x4E, 0x47};
  if (picture.size() >= 4 && std::equal(kPng, kPng + 4, picture.begin())) return png::decode(picture, room);
  return bmp::decode(picture, false, 0, true, room);
}

}  // namespace image::ico
