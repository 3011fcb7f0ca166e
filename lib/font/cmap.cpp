// Character mapping: choosing a cmap subtable and looking codes up in it.
#include <algorithm>

#include "font/bytes.h"
#include "font/face.h"

namespace font {

using namespace bytes;

namespace {

// Turns character codes into glyph ids through a font's cmap table, with 0 standing for no glyph.
// choose_cmap_subtable scores the encoding records and keeps the best subtable, and cmap_lookup
// dispatches on its format, using binary search for formats 4 and 12. The Face methods sit on top
// and turn glyph ids at or above num_glyphs into 0. Subtable offsets are absolute in the face's
// data.
bool known_format(uint16_t f) { return f == 0 || f == 4 || f == 6 || f == 12; }

// Score of an encoding record (0 = skipped) and whether it is the symbol one.
std::pair<int, bool> score(uint16_t platform, uint16_t encoding, uint16_t format) {
  // Format 12 outranks the 16-bit formats: a font with (3, 10) in format 12 and (3, 1) in format 4
  // scores 100 against 80, which keeps codes above 0xFFFF reachable.
  if (platform == 3 && encoding == 10) return {format == 12 ? 100 : 0, false};
  if (platform == 0 && format == 12) return {95, false};
  if (platform == 3 && encoding == 1 && format == 4) return {80, false};
  if (platform == 0 && format == 4) return {75, false};
  if (platform == 3 && encoding == 1 && (format == 0 || format == 6)) return {60, false};
  if (platform == 0 && (format == 0 || format == 6)) return {55, false};
  if (platform == 3 && encoding == 0) return {40, true};
  if (platform == 1 && encoding == 0) return {10, false};
  return {0, false};
}

// Finds the first segment whose end code is at or above the code, then reads that segment's
// entries in three parallel arrays. The caller must have checked that s + len lies inside d,
// because the header read relies on the len test alone.
uint32_t lookup4(Bytes d, uint64_t s, uint64_t len, uint32_t code) {
  if (code > 0xFFFF || len < 8) return 0;
  auto in = [&](uint64_t off, uint64_t n) { return off <= len && n <= len - off && fits(d, s + off, n); };
  uint64_t seg_x2 = be16(d.data() + s + 6);
  uint64_t seg_count = seg_x2 / 2;
  if (seg_count == 0) return 0;
  uint64_t lo = 0, hi = seg_count;
  while (lo < hi) {
    uint64_t mid = (lo + hi) / 2;
    if (!in(14 + 2 * mid, 2)) return 0;
    if (be16(d.data() + s + 14 + 2 * mid) < code) lo = mid + 1;
    else hi = mid;
  }
  uint64_t i = lo;
  if (i == seg_count) return 0;
  // Two padding bytes follow the end codes. With three segments seg_x2 is 6, so segment 0 has its
  // start at 22, its delta at 28 and its range offset at 34.
  uint64_t start_off = 16 + seg_x2 + 2 * i, delta_off = 16 + 2 * seg_x2 + 2 * i, range_off = 16 + 3 * seg_x2 + 2 * i;
  if (!in(start_off, 2) || !in(delta_off, 2) || !in(range_off, 2)) return 0;
  uint16_t start = be16(d.data() + s + start_off);
  if (code < start) return 0;
  uint16_t delta = be16(d.data() + s + delta_off);
  uint16_t range = be16(d.data() + s + range_off);
  // The sum wraps at 65536, so delta can act as a negative number: code 65 with delta 65507 gives
  // glyph 36.
  if (range == 0) return (code + delta) & 0xFFFF;
  // The range offset counts from its own position. With range_off 34, range 6 and a code two past
  // start, the glyph id is read at 44.
  uint64_t at = range_off + range + 2 * uint64_t(code - start);
  if (!in(at, 2)) return 0;
  uint16_t g = be16(d.data() + s + at);
  // A stored 0 means no glyph, so delta must not be added to it.
  return g == 0 ? 0 : (g + delta) & 0xFFFF;
}

uint32_t lookup12(Bytes d, uint64_t s, uint64_t len, uint32_t code) {
  if (len < 16) return 0;
  uint64_t groups = be32(d.data() + s + 12);
  uint64_t lo = 0, hi = groups;
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    uint64_t off = 16 + 12 * mid;
    // Testing off against len first keeps the subtraction from wrapping. Each probe is checked
    // because the group count is taken from the font as it is.
    if (off > len || len - off < 12 || !fits(d, s + off, 12)) return 0;
    const uint8_t* g = d.data() + s + off;
    uint32_t first = be32(g), last = be32(g + 4);
    if (code < first) hi = mid;
    else if (code > last) lo = mid + 1;
    else return be32(g + 8) + (code - first);
  }
  return 0;
}

}  // namespace

std::optional<CmapSubtable> choose_cmap_subtable(std::span<const uint8_t> d, Range cmap) {
  uint64_t len = cmap.end - cmap.start;
  if (len < 4 || !fits(d, cmap.start, 4)) return std::nullopt;
  uint16_t num = be16(d.data() + cmap.start + 2);
  if (num == 0) return std::nullopt;
  std::optional<CmapSubtable> best;
  int best_score = 0;
  for (uint64_t k = 0; k < num; ++k) {
    uint64_t rec = 4 + 8 * k;
    // A record list that runs past the table rejects the whole cmap, even when an earlier record
    // has scored.
    if (rec + 8 > len || !fits(d, cmap.start + rec, 8)) return std::nullopt;
    const uint8_t* r = d.data() + cmap.start + rec;
    uint16_t platform = be16(r), encoding = be16(r + 2);
    uint64_t off = be32(r + 4);
    if (off > len - 2) continue;
    auto format = opt16(d, cmap.start + off);
    if (!format || !known_format(*format)) continue;
    auto [sc, symbol] = score(platform, encoding, *format);
    // The strict comparison keeps the first of several records with equal scores.
    if (sc > best_score) {
      best_score = sc;
      best = CmapSubtable{cmap.start + off, cmap.end, *format, symbol};
    }
  }
  return best;
}

uint32_t cmap_lookup(std::span<const uint8_t> d, const CmapSubtable& t, uint32_t code) {
  if (t.end < t.start || t.end > d.size()) return 0;
  uint64_t s = t.start, len = t.end - t.start;
  switch (t.format) {
    case 0:
      return code < 256 && 6 + code < len ? d[s + 6 + code] : 0;
    case 4:
      return lookup4(d, s, len, code);
    case 6: {
      if (len < 10) return 0;
      uint32_t first = be16(d.data() + s + 6), count = be16(d.data() + s + 8);
      if (code < first || code >= first + count) return 0;
      uint64_t off = 10 + 2 * uint64_t(code - first);
      return off + 2 <= len ? be16(d.data() + s + off) : 0;
    }
    case 12:
      return lookup12(d, s, len, code);
    default:
      return 0;
  }
}

uint32_t Face::glyph_index_or_symbol(uint32_t code) const {
  if (!cmap_subtable) return 0;
  uint32_t g = cmap_lookup(data, *cmap_subtable, code);
  // Symbol fonts commonly place their characters from 0xF000 up, so a miss on 0x41 is tried again
  // as 0xF041.
  if (g == 0 && code < 256 && cmap_subtable->symbol) g = cmap_lookup(data, *cmap_subtable, 0xF000 + code);
  return g < num_glyphs ? g : 0;
}

uint32_t Face::glyph_in_cmap(uint16_t platform, uint16_t encoding, uint32_t code) const {
  if (!cmap_table) return 0;
  Bytes d = data;
  uint64_t c = cmap_table->start;
  if (!fits(d, c, 4)) return 0;
  uint16_t num = be16(d.data() + c + 2);
  for (uint64_t k = 0; k < num; ++k) {
    uint64_t rec = c + 4 + 8 * k;
    if (!fits(d, rec, 8)) continue;
    // The first record with this platform and encoding decides the result; later duplicates are
    // not tried.
    if (be16(d.data() + rec) != platform || be16(d.data() + rec + 2) != encoding) continue;
    uint64_t sub = c + be32(d.data() + rec + 4);
    auto format = opt16(d, sub);
    if (!format) return 0;
    uint32_t g = cmap_lookup(d, CmapSubtable{sub, cmap_table->end, *format, false}, code);
    return g < num_glyphs ? g : 0;
  }
  return 0;
}

}  // namespace font
