// WOFF 1.0 decoding and the sfnt/collection assembler.
#include "font/woff.h"

#include <algorithm>

#include "font/bytes.h"
#include "image/inflate.h"

namespace font {

using namespace bytes;

namespace {

// Turns WOFF input into plain sfnt bytes and lays out sfnt and collection files. decode_woff picks
// a path by the first four bytes; decode_woff1 gathers its tables with a FontEntry of tags and
// table indices and hands both to write_sfnt. write_sfnt sizes the headers first, appends the
// table bodies behind them, then returns to fill in the directories, since offsets and sums are
// known only by then. The whole-file checksum in head comes last because it covers everything
// else.
base::Result<std::vector<uint8_t>> decode_woff1(std::span<const uint8_t> d, uint64_t limit) {
  if (d.size() < 14) return base::fail("woff: truncated header");
  uint32_t flavor = be32(d.data() + 4);
  uint16_t num = be16(d.data() + 12);
  std::vector<std::vector<uint8_t>> tables;
  woff::FontEntry font{flavor, {}};
  uint64_t total = 0;
  for (uint64_t i = 0; i < num; ++i) {
    // Records of 20 bytes follow the 44-byte header. Their last field, the original checksum, is
    // not read because write_sfnt computes new sums.
    uint64_t e = 44 + 20 * i;
    if (e + 16 > d.size()) return base::fail("woff: truncated table directory");
    uint32_t t = be32(d.data() + e);
    uint64_t offset = be32(d.data() + e + 4), comp = be32(d.data() + e + 8), orig = be32(d.data() + e + 12);
    // Counted by declared size before this table is decompressed, so the limit stops the work
    // early.
    total += orig;
    if (total > limit) return base::fail("woff: font too large");
    if (!fits(d, offset, comp)) return base::fail("woff: table data out of range");
    auto src = d.subspan(offset, comp);
    // The lengths tell how a table is stored: shorter means zlib data, equal means raw bytes.
    if (comp < orig) {
      auto out = image::inflate::zlib_decompress(src, orig, orig);
      if (!out) return base::fail("woff: " + out.error());
      if (out->size() != orig) return base::fail("woff: table decompressed to the wrong size");
      tables.push_back(std::move(*out));
    } else if (comp > orig) {
      return base::fail("woff: compressed table larger than original");
    } else {
      tables.emplace_back(src.begin(), src.end());
    }
    font.tables.emplace_back(t, tables.size() - 1);
  }
  return woff::write_sfnt(false, 0, {font}, tables);
}

// Overwrites bytes in place, so the vector must already reach at + 2.
void put16(std::vector<uint8_t>& o, size_t at, uint16_t v) {
  o[at] = uint8_t(v >> 8), o[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& o, size_t at, uint32_t v) {
  put16(o, at, uint16_t(v >> 16)), put16(o, at + 2, uint16_t(v));
}

}  // namespace

base::Result<std::vector<uint8_t>> decode_woff(std::span<const uint8_t> d, uint64_t limit) {
  // A caller can lower the ceiling but not raise it.
  limit = std::min(limit, woff_decoded_bytes);
  uint32_t sig = d.size() >= 4 ? be32(d.data()) : 0;
  if (d.size() >= 4 && sig == tag("wOFF")) return decode_woff1(d, limit);
  if (d.size() >= 4 && sig == tag("wOF2")) return woff::decode_woff2(d, limit);
  if (d.size() >= 4 && (sig == 0x00010000 || sig == tag("OTTO") || sig == tag("true")))
    return std::vector<uint8_t>(d.begin(), d.end());
  return base::fail("not a WOFF/WOFF2/sfnt font");
}

std::vector<uint8_t> woff::write_sfnt(bool is_collection, uint32_t ttc_version, const std::vector<FontEntry>& fonts,
                                      const std::vector<std::vector<uint8_t>>& tables) {
  return write_sfnt(is_collection, ttc_version, fonts, std::vector<std::span<const uint8_t>>(tables.begin(), tables.end()));
}

std::vector<uint8_t> woff::write_sfnt(bool is_collection, uint32_t ttc_version, const std::vector<FontEntry>& fonts,
                                      const std::vector<std::span<const uint8_t>>& tables) {
  std::vector<FontEntry> sorted = fonts;
  for (FontEntry& f : sorted) {
    // Directory records must be in tag order. With the stable sort, the first listed of several
    // tables with one tag survives.
    std::stable_sort(f.tables.begin(), f.tables.end(), [](auto& a, auto& b) { return a.first < b.first; });
    f.tables.erase(std::unique(f.tables.begin(), f.tables.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                   f.tables.end());
  }
  size_t header = 0;
  // A version 2 collection header ends in three signature fields, which stay zero from the fill of
  // `out`.
  if (is_collection) header = 12 + 4 * sorted.size() + (ttc_version >= 0x00020000 ? 12 : 0);
  std::vector<size_t> dir_offsets;
  for (const FontEntry& f : sorted) {
    dir_offsets.push_back(header);
    header += 12 + 16 * f.tables.size();
  }
  std::vector<uint8_t> out(header, 0);
  std::vector<bool> listed(tables.size(), false), is_head(tables.size(), false);
  for (const FontEntry& f : sorted)
    for (auto [t, i] : f.tables) {
      // An index outside the table list is tolerated: it marks nothing here and gets a record of
      // zeros below.
      if (i >= tables.size()) continue;
      listed[i] = true;
      if (t == tag("head")) is_head[i] = true;
    }
  // Reserved whole, so a large table is not copied again by the vector growing.
  size_t total = header;
  for (size_t i = 0; i < tables.size(); ++i)
    if (listed[i]) total += (tables[i].size() + 3) & ~size_t(3);
  out.reserve(total);
  std::vector<uint32_t> offsets(tables.size(), 0), sums(tables.size(), 0);
  for (size_t i = 0; i < tables.size(); ++i) {
    // Bodies are written per table, not per font, so fonts listing the same index share one copy
    // and unlisted tables take no space.
    if (!listed[i]) continue;
    offsets[i] = uint32_t(out.size());
    out.insert(out.end(), tables[i].begin(), tables[i].end());
    // A head sum is defined with its adjustment field at zero, so the field is cleared before the
    // sum is taken.
    if (is_head[i] && tables[i].size() >= 12) put32(out, offsets[i] + 8, 0);
    sums[i] = checksum(std::span<const uint8_t>(out).subspan(offsets[i], tables[i].size()));
    // Pads with zeros to a multiple of four, so a 13-byte table takes 16; its record still gives
    // 13.
    out.resize((out.size() + 3) & ~size_t(3), 0);
  }
  if (is_collection) {
    put32(out, 0, tag("ttcf"));
    put32(out, 4, ttc_version);
    put32(out, 8, uint32_t(sorted.size()));
    for (size_t k = 0; k < sorted.size(); ++k) put32(out, 12 + 4 * k, uint32_t(dir_offsets[k]));
  }
  for (size_t k = 0; k < sorted.size(); ++k) {
    const FontEntry& f = sorted[k];
    size_t at = dir_offsets[k];
    uint16_t n = uint16_t(f.tables.size());
    // The largest power of two not above n, for the binary search fields: 10 tables give power 8,
    // log 3, search 128 and a remainder of 32.
    uint16_t power = 1, log = 0;
    while (n > 0 && uint32_t(power) * 2 <= n) power = uint16_t(power * 2), ++log;
    uint16_t search = uint16_t(16 * power);
    put32(out, at, f.flavor);
    put16(out, at + 4, n);
    put16(out, at + 6, search);
    put16(out, at + 8, log);
    put16(out, at + 10, uint16_t(16 * uint32_t(n) - search));
    for (size_t r = 0; r < f.tables.size(); ++r) {
      auto [t, i] = f.tables[r];
      size_t rec = at + 12 + 16 * r;
      put32(out, rec, t);
      put32(out, rec + 4, i < tables.size() ? sums[i] : 0);
      put32(out, rec + 8, i < tables.size() ? offsets[i] : 0);
      put32(out, rec + 12, i < tables.size() ? uint32_t(tables[i].size()) : 0);
    }
  }
  // Must follow all other writes, because the sum covers the finished directory too. In a
  // collection the field stays zero.
  if (!is_collection && !sorted.empty()) {
    for (auto [t, i] : sorted[0].tables) {
      if (t != tag("head")) continue;
      if (i < tables.size() && tables[i].size() >= 12) put32(out, offsets[i] + 8, 0xB1B0AFBAu - checksum(out));
      break;
    }
  }
  return out;
}

}  // namespace font
