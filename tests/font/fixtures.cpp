/*
 * Builds minimal font tables as bytes and packs them into an sfnt, and also loads font files from
 * disk. The table builders return unpadded bytes; make_sfnt adds the directory, offsets and
 * padding. Checksums and the directory's search fields are left zero.
 */
#include "fixtures.h"

#include <fstream>
#include <iterator>

namespace fonttest {

std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::filesystem::path> system_font(const std::string& relative) {
  std::filesystem::path p = std::filesystem::path("/usr/share/fonts") / relative;
  if (std::filesystem::exists(p)) return p;
  return std::nullopt;
}

std::vector<uint8_t> make_sfnt(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables,
                               uint32_t version) {
  Builder o;
  o.u32(version).u16(uint32_t(tables.size())).u16(0).u16(0).u16(0);
  uint32_t offset = uint32_t(12 + 16 * tables.size());
  for (const auto& [t, data] : tables) {
    o.tag(t.c_str()).u32(0).u32(offset).u32(uint32_t(data.size()));
    // Must round exactly as pad4 does below, or later offsets drift: a 54-byte head moves the next
    // table on by 56, while its recorded length stays 54.
    offset += uint32_t((data.size() + 3) & ~size_t(3));
  }
  for (const auto& [t, data] : tables) o.bytes(data).pad4();
  return o.b;
}

std::vector<uint8_t> head_table(uint16_t upem, uint16_t mac_style, bool long_loca) {
  Builder h;
  h.u32(0x00010000).u32(0).u32(0).u32(0x5F0F3CF5).u16(0).u16(upem);
  while (h.size() < 44) h.u8(0);
  // macStyle has to land at byte 44, which puts the loca format at byte 50.
  h.u16(mac_style).u16(0).u16(0).u16(long_loca ? 1 : 0).u16(0);
  return h.b;
}

std::vector<uint8_t> hhea_table(int16_t asc, int16_t desc, int16_t gap, uint16_t metrics) {
  Builder h;
  h.u32(0x00010000).u16(uint16_t(asc)).u16(uint16_t(desc)).u16(uint16_t(gap));
  while (h.size() < 34) h.u8(0);
  h.u16(metrics);
  return h.b;
}

std::vector<uint8_t> maxp_table(uint16_t glyphs) {
  Builder m;
  m.u32(0x00005000).u16(glyphs);
  return m.b;
}

}  // namespace fonttest
