// Font subsetting for PDF output, and the PDF font descriptor metrics.
#include "font/subset.h"

#include <algorithm>
#include <cmath>

#include "base/num.h"
#include "font/bytes.h"

namespace font {

using namespace bytes;

namespace {

// The first record tagged `t` whose fields lie inside the data and whose offset
// is below the data length: (offset, length).
std::optional<std::pair<uint64_t, uint64_t>> usable_record(Bytes d, uint64_t dir, uint32_t t) {
  if (!fits(d, dir, 6)) return std::nullopt;
  // Capping the count at the number of 16-byte records that could follow `dir` keeps a huge stated
  // count from driving the loop.
  uint64_t n = std::min<uint64_t>(be16(d.data() + dir + 4), (d.size() - dir) / 16);
  for (uint64_t k = 0; k < n; ++k) {
    uint64_t rec = dir + 12 + 16 * k;
    if (!fits(d, rec, 16)) return std::nullopt;
    if (be32(d.data() + rec) != t) continue;
    uint64_t off = be32(d.data() + rec + 8), len = be32(d.data() + rec + 12);
    // The first record with the tag settles the search: a bad offset ends it, and a later
    // duplicate is not tried. The length goes back unchecked, since copy_table trims it to the
    // data.
    if (off >= d.size()) return std::nullopt;
    return std::pair{off, len};
  }
  return std::nullopt;
}

// Copies a table, cutting it short where it runs past the data instead of refusing it. `off` must
// not exceed d.size(), or the range would end before it begins.
std::vector<uint8_t> copy_table(Bytes d, uint64_t off, uint64_t len) {
  uint64_t end = std::min<uint64_t>(off + len, d.size());
  return std::vector<uint8_t>(d.begin() + long(off), d.begin() + long(end));
}

void put32(std::vector<uint8_t>& o, size_t at, uint32_t v) {
  o[at] = uint8_t(v >> 24), o[at + 1] = uint8_t(v >> 16), o[at + 2] = uint8_t(v >> 8), o[at + 3] = uint8_t(v);
}
void push16(std::vector<uint8_t>& o, uint16_t v) { o.push_back(uint8_t(v >> 8)), o.push_back(uint8_t(v)); }
void push32(std::vector<uint8_t>& o, uint32_t v) { push16(o, uint16_t(v >> 16)), push16(o, uint16_t(v)); }

// The glyph's byte range, or nothing when its loca pair or range is unusable.
std::optional<Range> glyph_bytes(const TrueTypeOutlines& tt, Bytes d, uint32_t g) {
  uint64_t w = tt.long_loca ? 4 : 2, at = tt.loca.start + w * g;
  if (!fits(d, at, 2 * w)) return std::nullopt;
  // Short loca entries hold half the byte offset, so a stored 0x0010 means byte 32; long entries
  // hold the offset itself.
  uint64_t a = tt.long_loca ? be32(d.data() + at) : 2 * uint64_t(be16(d.data() + at));
  uint64_t b = tt.long_loca ? be32(d.data() + at + 4) : 2 * uint64_t(be16(d.data() + at + 2));
  // Two equal offsets are how loca describes an empty glyph, so a glyph without an outline also
  // comes back as nothing. Callers take that as "no data", not as an error.
  if (a >= b || tt.glyf.start + b > tt.glyf.end) return std::nullopt;
  return Range{tt.glyf.start + a, tt.glyf.start + b};
}

// Marks the requested glyphs, glyph 0 and every component they use.
std::optional<std::vector<uint8_t>> closure(const TrueTypeOutlines& tt, Bytes d, std::span<const uint16_t> glyphs) {
  uint32_t n = tt.num_glyphs;
  std::vector<uint8_t> marked(n, 0);
  std::vector<uint32_t> stack;
  stack.push_back(0);
  for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it)
    if (*it < n) stack.push_back(*it);
  while (!stack.empty()) {
    uint32_t g = stack.back();
    stack.pop_back();
    // Marking a glyph before its components are read ends the walk even if composites refer to
    // each other in a circle. The range test also drops the initial glyph 0 when the font has no
    // glyphs.
    if (g >= n || marked[g]) continue;
    marked[g] = 1;
    auto r = glyph_bytes(tt, d, g);
    if (!r) continue;
    if (!fits(d, r->start, 2)) return std::nullopt;
    // A negative contour count denotes a composite glyph; a simple one refers to no others.
    if (int16_t(be16(d.data() + r->start)) >= 0) continue;
    // Component records follow the 10-byte glyph header: the contour count and four bounding-box
    // values.
    uint64_t pos = r->start + 10;
    for (;;) {
      if (pos + 4 > r->end) break;
      if (!fits(d, pos, 4)) return std::nullopt;
      uint16_t flags = be16(d.data() + pos), comp = be16(d.data() + pos + 2);
      if (comp < n) stack.push_back(comp);
      // Each record is flags and glyph id (4 bytes), two arguments as words or bytes, then an
      // optional transform of 2, 4 or 8 bytes. Flags 0x0029 mean word arguments, a single scale
      // and more to come, so the step is 4 + 4 + 2 = 10.
      pos += 4 + ((flags & 0x0001) ? 4 : 2);
      pos += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
      if (!(flags & 0x0020)) break;
    }
  }
  return marked;
}

// An sfnt of `tables`, sorted by tag, with table checksums and the head
// table's checksum adjustment.
std::vector<uint8_t> write_sfnt(uint32_t version, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& tables) {
  uint16_t num = uint16_t(tables.size());
  // `e` becomes the base-2 logarithm of the table count, rounded down, for the directory's
  // binary-search fields. Nine tables give e = 3, search = 128 and a range shift of 144 - 128 =
  // 16.
  uint16_t e = 0;
  while ((2u << e) <= num) ++e;
  uint16_t search = uint16_t(16u << e);
  std::vector<uint8_t> out;
  push32(out, version);
  push16(out, num);
  push16(out, search);
  push16(out, e);
  push16(out, uint16_t(16 * num - search));
  // Offsets are worked out before any table is written, so the rounding to 4 bytes here must match
  // the padding in the second loop. With nine tables the first starts at 12 + 144 = 156.
  uint64_t offset = 12 + 16 * uint64_t(num);
  size_t head_at = 0;
  for (auto& [t, bytes] : tables) {
    push32(out, t);
    push32(out, checksum(bytes));
    push32(out, uint32_t(offset));
    push32(out, uint32_t(bytes.size()));
    // Zero can stand for "no head table" because the directory occupies the start of the output.
    if (t == tag("head") && bytes.size() >= 12) head_at = size_t(offset);
    offset += (bytes.size() + 3) & ~uint64_t(3);
  }
  for (auto& [t, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + 3) & ~size_t(3), 0);
  }
  // This comes last because the sum covers the whole finished file. It needs the adjustment field
  // to be zero until now, which both callers ensure by clearing bytes 8 to 11 of head.
  if (head_at) put32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> subset_glyphs(const Face& face, std::span<const uint16_t> glyphs) {
  if (!face.truetype) return std::nullopt;
  auto dir = face.face_offset();
  if (!dir) return std::nullopt;
  Bytes d = face.data;
  const TrueTypeOutlines& tt = *face.truetype;
  auto marked = closure(tt, d, glyphs);
  if (!marked) return std::nullopt;

  std::vector<uint8_t> glyf, loca;
  for (uint32_t g = 0; g < tt.num_glyphs; ++g) {
    // Every glyph gets a loca entry, kept or not, so glyph ids don't shift. A dropped glyph adds
    // no data, which leaves its offset equal to the next one and makes it empty.
    push32(loca, uint32_t(glyf.size()));
    if (!(*marked)[g]) continue;
    if (auto r = glyph_bytes(tt, d, g)) {
      glyf.insert(glyf.end(), d.begin() + long(r->start), d.begin() + long(r->end));
      glyf.resize((glyf.size() + 3) & ~size_t(3), 0);
    }
  }
  // loca needs one entry more than there are glyphs, as the last glyph's end is read from it.
  push32(loca, uint32_t(glyf.size()));

  auto head = usable_record(d, *dir, tag("head"));
  if (!head || head->second == 0) return std::nullopt;
  std::vector<uint8_t> head_copy = copy_table(d, head->first, head->second);
  if (head_copy.size() <= 53) return std::nullopt;
  put32(head_copy, 8, 0);
  // Sets the loca format field to 1, for the 32-bit offsets written above, whichever format the
  // source font used.
  head_copy[50] = 0, head_copy[51] = 1;
  auto hhea = usable_record(d, *dir, tag("hhea"));
  auto hmtx = Face::find_table(d, *dir, tag("hmtx"));
  auto maxp = Face::find_table(d, *dir, tag("maxp"));
  if (!hhea || !hmtx || !maxp) return std::nullopt;

  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables;
  // These hinting tables are optional and are left out when absent, whereas a missing head, hhea,
  // hmtx or maxp has already ended the call.
  for (const char* t : {"cvt ", "fpgm", "prep"}) {
    uint32_t tg = uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
    if (auto r = usable_record(d, *dir, tg)) tables.emplace_back(tg, copy_table(d, r->first, r->second));
  }
  tables.emplace_back(tag("glyf"), std::move(glyf));
  tables.emplace_back(tag("head"), std::move(head_copy));
  tables.emplace_back(tag("hhea"), copy_table(d, hhea->first, hhea->second));
  tables.emplace_back(tag("hmtx"), copy_table(d, hmtx->start, hmtx->end - hmtx->start));
  tables.emplace_back(tag("loca"), std::move(loca));
  tables.emplace_back(tag("maxp"), copy_table(d, maxp->start, maxp->end - maxp->start));
  std::sort(tables.begin(), tables.end(), [](auto& a, auto& b) { return a.first < b.first; });

  return write_sfnt(0x00010000, tables);
}

std::optional<std::vector<uint8_t>> extract_face(const Face& face) {
  auto dir = face.face_offset();
  Bytes d = face.data;
  if (!dir || !fits(d, *dir, 12)) return std::nullopt;
  uint32_t n = be16(d.data() + *dir + 4);
  if (!fits(d, *dir + 12, 16 * uint64_t(n))) return std::nullopt;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = d.data() + *dir + 12 + 16 * k;
    uint32_t t = be32(rec);
    uint64_t off = be32(rec + 8), len = be32(rec + 12);
    // Stricter than subset_glyphs: a table running past the data fails the whole extraction
    // instead of being trimmed.
    if (!fits(d, off, len)) return std::nullopt;
    bool repeated = std::any_of(tables.begin(), tables.end(), [&](auto& e) { return e.first == t; });
    // The first record of a repeated tag wins, the same choice usable_record makes.
    if (repeated) continue;
    tables.emplace_back(t, copy_table(d, off, len));
    if (t == tag("head") && tables.back().second.size() >= 12) put32(tables.back().second, 8, 0);
  }
  std::sort(tables.begin(), tables.end(), [](auto& a, auto& b) { return a.first < b.first; });
  // The source directory's version is carried over, so a face with CFF outlines keeps its own
  // signature.
  return write_sfnt(be32(d.data() + *dir), tables);
}

PdfMetrics Face::pdf_metrics() const {
  Bytes d = data;
  uint64_t dir = face_offset().value_or(0);
  PdfMetrics m;
  m.units_per_em = units_per_em;
  m.ascent = ascender;
  m.descent = descender;
  m.italic = italic;
  auto head = usable_record(d, dir, tag("head"));
  if (head) {
    for (int k = 0; k < 4; ++k) m.bbox[k] = i16(d, head->first + 36 + 2 * uint64_t(k));
  } else {
    // Without a head table the box is one em wide and runs from descender to ascender; the em is
    // limited to what 16 signed bits can hold.
    m.bbox[0] = 0, m.bbox[1] = descender, m.bbox[2] = int16_t(std::min<int>(units_per_em, 32767)), m.bbox[3] = ascender;
  }
  // An estimate of 90% of the ascender, 900 for an ascender of 1000, which stands unless OS/2
  // supplies a positive cap height below.
  m.cap_height = base::saturating_cast<int16_t>(std::clamp(float(ascender) * 0.9f, -32768.0f, 32767.0f));
  if (auto os2 = usable_record(d, dir, tag("OS/2"))) {
    uint64_t o = os2->first;
    // The cap height sits at byte 88 and exists only from OS/2 version 2 on, hence the version
    // test and the 90 bytes required.
    if (fits(d, o, 2) && be16(d.data() + o) >= 2 && fits(d, o, 90) && i16(d, o + 88) > 0) m.cap_height = i16(d, o + 88);
    // The high byte of the family class; classes 1 to 5 and 7 are the serif designs.
    uint8_t cls = fits(d, o, 32) ? d[o + 30] : 0;
    m.serif = cls == 1 || cls == 2 || cls == 3 || cls == 4 || cls == 5 || cls == 7;
  }
  if (auto post = usable_record(d, dir, tag("post")); post && fits(d, post->first, 16))
    m.fixed_pitch = be32(d.data() + post->first + 12) != 0;
  return m;
}

}  // namespace font
