// WOFF 2.0: header, table and collection directories, the Brotli block, and
// the reconstruction of transformed glyf/loca and hmtx tables.
#include <algorithm>
#include <string>

#include "base/utf.h"
#include "font/bytes.h"
#include "font/woff.h"
#include "image/brotli.h"

namespace font::woff {

using bytes::tag;

namespace {

// Decodes a WOFF2 font into sfnt or collection bytes. decode_woff2 reads the header, the table
// directory and, for a collection, the font list, and checks the declared sizes before it
// decompresses the one Brotli stream in which the tables lie back to back. rebuild_font then
// restores transformed glyf, loca and hmtx tables, and write_sfnt assembles the result. Within a
// font glyf goes before hmtx, which may take side bearings from the x minima found while
// rebuilding glyphs. Data is consumed through Reader cursors, so the order of reads is part of the
// format.
constexpr uint64_t kMaxFontBytes = 134217728;  // 128 MiB

// The position is the meaning: the low six bits of a directory flag byte index this list, so
// entries must not be moved. The value 63 announces a spelled-out tag instead.
const char* const kKnownTags[63] = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf", "loca", "prep",
    "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT", "VDMX", "vhea", "vmtx", "BASE",
    "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt",
    "avar", "bdat", "bloc", "bsln", "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar",
    "mort", "morx", "opbd", "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill"};

// Takes an index below 63; read_table_directory branches off 63 before calling.
uint32_t known_tag(unsigned i) {
  const char* s = kKnownTags[i];
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

std::unexpected<std::string> truncated() { return base::fail("woff2: truncated data"); }

// `length` differs from `orig_length` only for transformed tables, whose stream bytes are not the
// final table.
struct Entry {
  uint32_t tag = 0;
  uint32_t orig_length = 0;
  bool transformed = false;
  uint64_t length = 0;  // in the table stream
  uint64_t offset = 0;
};

// Tag bytes come from the font and need not be valid UTF-8, so they are sanitized before entering
// an error message.
std::string tag_text(uint32_t t) {
  std::string s{char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
  return base::sanitize_utf8(s);
}

// Appends in big-endian order, unlike the put16 of woff.cpp, which overwrites.
void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}

}  // namespace

base::Result<uint8_t> Reader::u8() {
  if (pos >= data.size()) return truncated();
  return data[pos++];
}
base::Result<uint16_t> Reader::u16() {
  // `pos` is a public field that may be set past the end; the first test keeps the subtraction
  // from wrapping. A failed read leaves the cursor where it was.
  if (pos > data.size() || data.size() - pos < 2) return truncated();
  pos += 2;
  return bytes::be16(data.data() + pos - 2);
}
base::Result<uint32_t> Reader::u32() {
  if (pos > data.size() || data.size() - pos < 4) return truncated();
  pos += 4;
  return bytes::be32(data.data() + pos - 4);
}
// Returns a view into `data`, not a copy. A request for zero bytes succeeds even at the very end,
// as empty instruction blocks need.
base::Result<std::span<const uint8_t>> Reader::bytes(size_t n) {
  if (pos > data.size() || data.size() - pos < n) return truncated();
  pos += n;
  return data.subspan(pos - n, n);
}

// Values below 253 are the byte itself, and 253 announces a full 16-bit value. The other two codes
// add a base to one more byte: 255, 10 gives 263 and 254, 10 gives 516.
base::Result<uint16_t> read_255_uint16(Reader& r) {
  auto c = r.u8();
  if (!c) return std::unexpected(c.error());
  if (*c == 253) return r.u16();
  if (*c == 254 || *c == 255) {
    auto b = r.u8();
    if (!b) return std::unexpected(b.error());
    return uint16_t((*c == 254 ? 506 : 253) + *b);
  }
  return *c;
}

// Seven bits per byte, highest first, with the top bit meaning that more follow: 0x81 0x00 gives 1
// << 7 = 128.
base::Result<uint32_t> read_uint_base128(Reader& r) {
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    auto b = r.u8();
    if (!b) return std::unexpected(b.error());
    // A first byte of 0x80 would add just leading zeros and give one number several encodings.
    if (i == 0 && *b == 0x80) return base::fail("woff2: UIntBase128 with leading zero");
    if (i == 4) {
      // The fifth byte shifts by another seven bits, so a value already using bit 25 or above
      // would lose bits off the top of 32.
      if (v >> 25) return base::fail("woff2: UIntBase128 overflow");
      if (*b & 0x80) return base::fail("woff2: UIntBase128 too long");
    }
    v = v << 7 | (*b & 0x7F);
    if (!(*b & 0x80)) return v;
  }
  return base::fail("woff2: UIntBase128 too long");
}

// `flag` is the point's flag byte without its on-curve bit, so 0 to 127. Its range sets how many
// bytes follow and how their bits are split between dx and dy.
base::Result<Delta> decode_triplet(uint8_t flag, Reader& in) {
  // A set low bit means positive. Where both axes move, dy takes its sign from the next bit up.
  auto sign = [](uint32_t f, int32_t v) { return (f & 1) ? v : -v; };
  int n = flag < 84 ? 1 : flag < 120 ? 2 : flag < 124 ? 3 : 4;
  auto b = in.bytes(size_t(n));
  if (!b) return std::unexpected(b.error());
  const uint8_t* p = b->data();
  Delta d;
  if (flag < 10) {
    // Vertical moves: flag 3 with byte 5 gives 256 + 5, and the odd flag makes it +261.
    d.dy = sign(flag, ((flag & 14) << 7) + p[0]);
  } else if (flag < 20) {
    d.dx = sign(flag, (((flag - 10) & 14) << 7) + p[0]);
  } else if (flag < 84) {
    // One byte carries both distances, four bits each. Flag 41 gives b0 = 21, so byte 0x23 yields
    // dx = 1 + 16 + 2 = 19 and dy = -(1 + 16 + 3) = -20.
    int b0 = flag - 20;
    d.dx = sign(flag, 1 + (b0 & 0x30) + (p[0] >> 4));
    d.dy = sign(flag >> 1, 1 + ((b0 & 0x0C) << 2) + (p[0] & 0x0F));
  } else if (flag < 120) {
    // One byte per axis, with the flag supplying the multiples of 256. Flag 100 gives b0 = 16, so
    // bytes 0 and 9 yield dx = -257 and dy = -266.
    int b0 = flag - 84;
    d.dx = sign(flag, 1 + ((b0 / 12) << 8) + p[0]);
    d.dy = sign(flag >> 1, 1 + (((b0 % 12) >> 2) << 8) + p[1]);
  } else if (flag < 124) {
    // Twelve bits per axis, with the middle byte shared between them.
    d.dx = sign(flag, (p[0] << 4) + (p[1] >> 4));
    d.dy = sign(flag >> 1, ((p[1] & 0x0F) << 8) + p[2]);
  } else {
    d.dx = sign(flag, (p[0] << 8) + p[1]);
    d.dy = sign(flag >> 1, (p[2] << 8) + p[3]);
  }
  return d;
}

// Writes absolute points as the flag, x and y arrays of a simple glyph. These are built aside and
// appended at the end, so a delta out of range adds nothing to `glyf`.
base::Result<void> encode_points(std::vector<uint8_t>& glyf, std::span<const GlyfPoint> pts, bool overlap) {
  std::vector<uint8_t> flags, xs, ys;
  int32_t px = 0, py = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    uint8_t f = pts[i].on_curve ? 1 : 0;
    // The overlap mark belongs on the first flag of a glyph only.
    if (i == 0 && overlap) f |= 0x40;
    // The same-bit has two meanings: without the short bit it says the coordinate is unchanged and
    // has no bytes, with it the delta is positive. So -5 sets just the short bit and stores 5,
    // while 300 sets neither and stores 0x01 0x2C.
    auto code = [&](int32_t delta, uint8_t short_bit, uint8_t same_bit, std::vector<uint8_t>& out) -> bool {
      if (delta == 0) {
        f |= same_bit;
      } else if (delta >= -255 && delta <= 255) {
        f |= short_bit;
        if (delta > 0) f |= same_bit;
        out.push_back(uint8_t(delta > 0 ? delta : -delta));
      } else if (delta >= -32768 && delta <= 32767) {
        out.push_back(uint8_t(uint16_t(delta) >> 8));
        out.push_back(uint8_t(delta));
      } else {
        return false;
      }
      return true;
    };
    // The difference of two 32-bit values may not fit 32 bits, so it is formed in 64 and
    // range-checked before narrowing.
    int64_t dx = int64_t(pts[i].x) - px, dy = int64_t(pts[i].y) - py;
    if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX ||
        !code(int32_t(dx), 0x02, 0x10, xs) || !code(int32_t(dy), 0x04, 0x20, ys))
      return base::fail("woff2: coordinate delta out of range");
    px = pts[i].x, py = pts[i].y;
    flags.push_back(f);
  }
  for (size_t i = 0; i < flags.size();) {
    // The repeat byte counts the extra copies and holds at most 255, hence the cap of 256. Three
    // equal flags become the flag with 0x08 set, then 2.
    size_t run = 1;
    while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256) ++run;
    if (run >= 2) {
      glyf.push_back(flags[i] | 0x08);
      glyf.push_back(uint8_t(run - 1));
    } else {
      glyf.push_back(flags[i]);
    }
    i += run;
  }
  glyf.insert(glyf.end(), xs.begin(), xs.end());
  glyf.insert(glyf.end(), ys.begin(), ys.end());
  return {};
}

namespace {

// One cursor per kind of data, each running on from glyph to glyph. Glyphs must therefore be
// decoded in order, and each must consume exactly its own share.
struct Streams {
  Reader n_contour, n_points, flag, glyph, composite, bbox, instruction;
  std::span<const uint8_t> bbox_bitmap, overlap_bitmap;
};

// Bits count from the top of each byte, so glyph 10 is mask 0x20 of byte 1. An index past the end
// reads as false, so an absent overlap bitmap means no overlaps.
bool bit(std::span<const uint8_t> bitmap, uint32_t i) {
  return i / 8 < bitmap.size() && (bitmap[i / 8] & (0x80 >> (i % 8)));
}

// The length is in the glyph stream and the code in the instruction stream. For a simple glyph
// this must run after its triplets, which precede the length in the glyph stream.
base::Result<void> copy_instructions(Streams& s, std::vector<uint8_t>& out) {
  auto len = read_255_uint16(s.glyph);
  if (!len) return std::unexpected(len.error());
  auto ins = s.instruction.bytes(*len);
  if (!ins) return std::unexpected(ins.error());
  put16(out, *len);
  out.insert(out.end(), ins->begin(), ins->end());
  return {};
}

base::Result<int16_t> composite_glyph(Streams& s, std::vector<uint8_t>& out) {
  auto box = s.bbox.bytes(8);
  if (!box) return std::unexpected(box.error());
  // A contour count of -1 marks a composite glyph.
  put16(out, 0xFFFF);
  out.insert(out.end(), box->begin(), box->end());
  bool instructions = false;
  for (;;) {
    size_t start = s.composite.pos;
    auto flags = s.composite.u16();
    if (!flags) return std::unexpected(flags.error());
    // Bytes after the flag word: a glyph index, two arguments of one or two bytes, and a scale of
    // one, two or four values. Flags 0x0021 mean 6 bytes, with another component to follow.
    size_t extra = 2 + ((*flags & 0x0001) ? 4 : 2);
    extra += (*flags & 0x0008) ? 2 : (*flags & 0x0040) ? 4 : (*flags & 0x0080) ? 8 : 0;
    if (!s.composite.bytes(extra)) return truncated();
    // The component is copied unchanged, including the flag word, which is why `start` was noted
    // before reading it.
    out.insert(out.end(), s.composite.data.begin() + long(start), s.composite.data.begin() + long(s.composite.pos));
    if (*flags & 0x0100) instructions = true;
    if (!(*flags & 0x0020)) break;
  }
  // Instructions come once, after the last component, and have a length field only if some
  // component set the bit.
  if (instructions) {
    if (auto r = copy_instructions(s, out); !r) return std::unexpected(r.error());
  }
  return int16_t(bytes::be16(box->data()));
}

base::Result<int16_t> simple_glyph(Streams& s, int16_t contours, bool has_bbox, bool overlap,
                                   std::vector<uint8_t>& out) {
  std::vector<uint16_t> ends;
  uint32_t total = 0;
  for (int16_t c = 0; c < contours; ++c) {
    auto n = read_255_uint16(s.n_points);
    if (!n) return std::unexpected(n.error());
    // End points are running totals less one: contours of 4 and 3 points end at 3 and 6. The upper
    // bound keeps those indices within 16 bits.
    total += *n;
    if (total < 1 || total > 65535) return base::fail("woff2: bad contour point count");
    ends.push_back(uint16_t(total - 1));
  }
  std::vector<GlyfPoint> pts(total);
  int32_t x = 0, y = 0;
  for (uint32_t i = 0; i < total; ++i) {
    auto f = s.flag.u8();
    if (!f) return std::unexpected(f.error());
    auto delta = decode_triplet(*f & 0x7F, s.glyph);
    if (!delta) return std::unexpected(delta.error());
    x += delta->dx, y += delta->dy;
    // Stream deltas accumulate into absolute positions. A set top bit means off the curve, the
    // reverse of the bit encode_points writes.
    pts[i] = GlyfPoint{x, y, !(*f & 0x80)};
  }
  // Read now because the length follows the triplets, but held aside because the box and end
  // points come first in the output.
  std::vector<uint8_t> ins_block;
  if (auto r = copy_instructions(s, ins_block); !r) return std::unexpected(r.error());
  int16_t box[4];
  if (has_bbox) {
    auto b = s.bbox.bytes(8);
    if (!b) return std::unexpected(b.error());
    for (int k = 0; k < 4; ++k) box[k] = int16_t(bytes::be16(b->data() + 2 * k));
  } else {
    // With no stored box it is computed from the points. pts[0] exists, since there is at least
    // one contour and the total was checked to be at least 1.
    int32_t mnx = pts[0].x, mxx = pts[0].x, mny = pts[0].y, mxy = pts[0].y;
    for (const auto& p : pts) {
      mnx = std::min(mnx, p.x), mxx = std::max(mxx, p.x), mny = std::min(mny, p.y), mxy = std::max(mxy, p.y);
    }
    // Box fields are 16 bits wide, so extremes beyond them are clamped rather than wrapped.
    auto c16 = [](int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); };
    box[0] = c16(mnx), box[1] = c16(mny), box[2] = c16(mxx), box[3] = c16(mxy);
  }
  put16(out, uint16_t(contours));
  for (int16_t v : box) put16(out, uint16_t(v));
  for (uint16_t e : ends) put16(out, e);
  out.insert(out.end(), ins_block.begin(), ins_block.end());
  if (auto r = encode_points(out, pts, overlap); !r) return std::unexpected(r.error());
  return box[0];
}

}  // namespace

base::Result<RebuiltGlyf> reconstruct_glyf(std::span<const uint8_t> t) {
  // These 36 bytes are four 16-bit fields and seven 32-bit sizes, so the header reads below can be
  // dereferenced unchecked.
  if (t.size() < 36) return truncated();
  Reader head{t, 2};
  uint16_t options = *head.u16(), num_glyphs = *head.u16(), index_format = *head.u16();
  uint32_t sizes[7];
  for (uint32_t& s : sizes) s = *head.u32();
  Reader cut{t, 36};
  Streams s;
  // The order of the slots is the order of the substreams in the data, matching `sizes`.
  Reader* slots[7] = {&s.n_contour, &s.n_points, &s.flag, &s.glyph, &s.composite, &s.bbox, &s.instruction};
  for (int k = 0; k < 7; ++k) {
    auto b = cut.bytes(sizes[k]);
    if (!b) return std::unexpected(b.error());
    *slots[k] = Reader{*b, 0};
  }
  if (options & 1) {
    // One bit per glyph rounded up to bytes, placed after the seven substreams: 10 glyphs take 2
    // bytes.
    auto b = cut.bytes((size_t(num_glyphs) + 7) / 8);
    if (!b) return std::unexpected(b.error());
    s.overlap_bitmap = *b;
  }
  // This bitmap is rounded up to 4-byte units, so 10 glyphs take 4 bytes and 33 take 8. Taking it
  // off the front leaves the bbox cursor at the first stored box.
  size_t bitmap_size = 4 * ((size_t(num_glyphs) + 31) / 32);
  auto bitmap = s.bbox.bytes(bitmap_size);
  if (!bitmap) return base::fail("woff2: truncated bbox bitmap");
  s.bbox_bitmap = *bitmap;

  RebuiltGlyf r;
  r.glyf.reserve(2 * t.size());
  std::vector<uint32_t> loca;
  for (uint32_t g = 0; g < num_glyphs; ++g) {
    // Recorded before the glyph is written. An empty glyph writes nothing, so it shares its offset
    // with the next one and has length zero.
    loca.push_back(uint32_t(r.glyf.size()));
    auto nc = s.n_contour.u16();
    if (!nc) return std::unexpected(nc.error());
    int16_t contours = int16_t(*nc);
    bool has_bbox = bit(s.bbox_bitmap, g);
    base::Result<int16_t> x_min = int16_t(0);
    if (contours == 0) {
      if (has_bbox) return base::fail("woff2: bbox for an empty glyph");
      r.x_mins.push_back(0);
      continue;
    } else if (contours == -1) {
      // The box of a composite depends on other glyphs' outlines, so it has to be stored.
      if (!has_bbox) return base::fail("woff2: composite glyph without bbox");
      x_min = composite_glyph(s, r.glyf);
    } else if (contours < -1) {
      return base::fail("woff2: invalid contour count");
    } else {
      x_min = simple_glyph(s, contours, has_bbox, bit(s.overlap_bitmap, g), r.glyf);
    }
    if (!x_min) return std::unexpected(x_min.error());
    r.x_mins.push_back(*x_min);
    // Padding keeps the offsets even, so halving them for a short loca loses nothing.
    r.glyf.resize((r.glyf.size() + 3) & ~size_t(3), 0);
    if (r.glyf.size() > kMaxFontBytes) return base::fail("woff2: glyf too large");
  }
  // The closing offset marks the end of the last glyph, making one entry more than there are
  // glyphs.
  loca.push_back(uint32_t(r.glyf.size()));
  for (uint32_t v : loca) {
    if (index_format != 0) {
      put16(r.loca, uint16_t(v >> 16));
      put16(r.loca, uint16_t(v));
    } else {
      // Short entries hold half the offset in 16 bits, so anything above 0x1FFFF cannot be
      // expressed.
      if (v > 0x1FFFF) return base::fail("woff2: glyf too large for short loca");
      put16(r.loca, uint16_t(v / 2));
    }
  }
  return r;
}

// The stream holds the flags, then the advances, then whichever side bearings were not left out.
// The output pairs advance and bearing for the first `h` glyphs and gives the rest a bearing
// alone: 5 glyphs with h = 2 take 14 bytes.
base::Result<std::vector<uint8_t>> reconstruct_hmtx(std::span<const uint8_t> t, uint16_t h,
                                                    std::span<const int16_t> x_mins) {
  size_t g = x_mins.size();
  if (h == 0 || h > g) return base::fail("woff2: bad numberOfHMetrics");
  Reader r{t, 0};
  auto flags = r.u8();
  if (!flags) return std::unexpected(flags.error());
  if (*flags & 0xFC) return base::fail("woff2: reserved hmtx flags set");
  std::vector<uint16_t> advances;
  for (uint16_t i = 0; i < h; ++i) {
    auto a = r.u16();
    if (!a) return std::unexpected(a.error());
    advances.push_back(*a);
  }
  std::vector<uint8_t> out;
  out.reserve(4 * size_t(h) + 2 * (g - h));
  auto lsb = [&](size_t i, bool from_xmin) -> base::Result<uint16_t> {
    if (from_xmin) return uint16_t(x_mins[i]);
    return r.u16();
  };
  for (size_t i = 0; i < g; ++i) {
    if (i < h) put16(out, advances[i]);
    // Bit 0 covers the glyphs with their own advance and bit 1 the rest; a set bit means the
    // bearing equals the glyph's x minimum. Since stored bearings are read from the cursor, this
    // loop must run in glyph order.
    auto v = lsb(i, i < h ? (*flags & 1) : (*flags & 2));
    if (!v) return std::unexpected(v.error());
    put16(out, *v);
  }
  return out;
}

namespace {

struct Directory {
  uint32_t flavor = 0;
  std::vector<Entry> entries;
  // While the directory is read, this is the offset of the next table; afterwards it is the size
  // the stream must reach.
  uint64_t stream_total = 0;
  uint64_t tables_total = 0;  // the tables' original lengths
  bool collection = false;
  uint32_t ttc_version = 0;
  std::vector<FontEntry> fonts;  // table indices into entries
};

base::Result<void> read_table_directory(Reader& r, uint16_t num, Directory& dir) {
  for (uint16_t i = 0; i < num; ++i) {
    auto flags = r.u8();
    if (!flags) return std::unexpected(flags.error());
    Entry e;
    if ((*flags & 0x3F) == 63) {
      auto t = r.u32();
      if (!t) return std::unexpected(t.error());
      e.tag = *t;
    } else {
      e.tag = known_tag(*flags & 0x3F);
    }
    // The transform number depends on the table: 0 means transformed for glyf and loca, which use
    // 3 for stored as is, but untransformed for the others.
    unsigned version = *flags >> 6;
    auto orig = read_uint_base128(r);
    if (!orig) return std::unexpected(orig.error());
    e.orig_length = *orig;
    bool glyf_loca = e.tag == tag("glyf") || e.tag == tag("loca");
    if (glyf_loca && version == 0) e.transformed = true;
    else if (glyf_loca && version == 3) e.transformed = false;
    else if (e.tag == tag("hmtx") && version == 1) e.transformed = true;
    else if (version == 0) e.transformed = false;
    else
      return base::fail("woff2: unknown transform " + std::to_string(version) + " for table " + tag_text(e.tag));
    e.length = e.orig_length;
    if (e.transformed) {
      auto len = read_uint_base128(r);
      if (!len) return std::unexpected(len.error());
      e.length = *len;
      // loca is rebuilt along with glyf, so it has no bytes of its own in the stream.
      if (e.tag == tag("loca") && e.length != 0) return base::fail("woff2: transformed loca must be empty");
    }
    e.offset = dir.stream_total;
    dir.stream_total += e.length;
    dir.tables_total += e.orig_length;
    // Tested after every entry, so the 64-bit sums stay far from wrapping.
    if (dir.tables_total > kMaxFontBytes || dir.stream_total > kMaxFontBytes) return base::fail("woff2: font too large");
    dir.entries.push_back(e);
  }
  return {};
}

// Runs after the table directory, because fonts refer to tables by index into `entries`. Several
// fonts may name the same index and so share a table.
base::Result<void> read_collection_directory(Reader& r, Directory& dir) {
  auto version = r.u32();
  if (!version) return std::unexpected(version.error());
  dir.ttc_version = *version;
  auto num_fonts = read_255_uint16(r);
  if (!num_fonts) return std::unexpected(num_fonts.error());
  if (*num_fonts == 0) return base::fail("woff2: empty collection");
  for (uint16_t f = 0; f < *num_fonts; ++f) {
    auto n = read_255_uint16(r);
    if (!n) return std::unexpected(n.error());
    auto flavor = r.u32();
    if (!flavor) return std::unexpected(flavor.error());
    FontEntry font{*flavor, {}};
    for (uint16_t k = 0; k < *n; ++k) {
      auto idx = read_255_uint16(r);
      if (!idx) return std::unexpected(idx.error());
      if (*idx >= dir.entries.size()) return base::fail("woff2: collection table index out of range");
      font.tables.emplace_back(dir.entries[*idx].tag, *idx);
    }
    dir.fonts.push_back(std::move(font));
  }
  return {};
}

// Picks the first match, the same one write_sfnt keeps when a font lists a tag twice.
std::optional<size_t> first_listed(const Directory& dir, const FontEntry& font, uint32_t t) {
  for (auto [tg, i] : font.tables)
    if (dir.entries[i].tag == t) return i;
  return std::nullopt;
}

// The tables of the sfnt being assembled: views into the decompressed stream
// for tables stored as they are, and owned bytes for the rebuilt ones.
struct Tables {
  // All three vectors get their final size here, so the elements of `owned` stay put and the views
  // into them remain valid.
  explicit Tables(size_t n) : view(n), owned(n), filled(n, false) {}
  void own(size_t i, std::vector<uint8_t> bytes) {
    owned[i] = std::move(bytes);
    view[i] = owned[i];
    filled[i] = true;
  }
  std::vector<std::span<const uint8_t>> view;
  std::vector<std::vector<uint8_t>> owned;
  std::vector<bool> filled;
};

// Restores the transformed tables of one font. A table shared in a collection is rebuilt by the
// first font that needs it, and `filled` makes later ones skip it.
base::Result<void> rebuild_font(const Directory& dir, const FontEntry& font, std::span<const uint8_t> stream,
                                Tables& tables, std::vector<std::optional<std::vector<int16_t>>>& x_mins) {
  std::vector<bool>& filled = tables.filled;
  auto glyf = first_listed(dir, font, tag("glyf"));
  auto loca = first_listed(dir, font, tag("loca"));
  if (glyf && !loca) return base::fail("woff2: glyf without loca");
  if (loca && !glyf && dir.entries[*loca].transformed) return base::fail("woff2: loca without glyf");
  // Both tables come out of one reconstruction, so they must be transformed together or not at
  // all.
  if (glyf && loca && dir.entries[*glyf].transformed != dir.entries[*loca].transformed)
    return base::fail("woff2: glyf and loca transforms differ");
  if (glyf && dir.entries[*glyf].transformed && !filled[*glyf]) {
    const Entry& e = dir.entries[*glyf];
    auto rebuilt = reconstruct_glyf(stream.subspan(e.offset, e.length));
    if (!rebuilt) return std::unexpected(rebuilt.error());
    // A loca of another size than declared would mean a different glyph count or offset format
    // than the directory promised.
    if (rebuilt->loca.size() != dir.entries[*loca].orig_length)
      return base::fail("woff2: reconstructed loca has the wrong size");
    tables.own(*glyf, std::move(rebuilt->glyf));
    tables.own(*loca, std::move(rebuilt->loca));
    // Stored under the glyf index, so a later font sharing this glyf can still rebuild an hmtx of
    // its own.
    x_mins[*glyf] = std::move(rebuilt->x_mins);
  }
  auto hmtx = first_listed(dir, font, tag("hmtx"));
  if (hmtx && dir.entries[*hmtx].transformed && !filled[*hmtx]) {
    if (!glyf || !x_mins[*glyf]) return base::fail("woff2: hmtx transform requires a transformed glyf");
    auto hhea = first_listed(dir, font, tag("hhea"));
    // hhea is never transformed, so decode_woff2 has filled it before this runs. The metric count
    // is its last field, at byte 34.
    if (!hhea || !filled[*hhea]) return base::fail("woff2: hmtx without hhea");
    if (tables.view[*hhea].size() < 36) return base::fail("woff2: short hhea");
    uint16_t h = bytes::be16(tables.view[*hhea].data() + 34);
    const Entry& e = dir.entries[*hmtx];
    auto rebuilt = reconstruct_hmtx(stream.subspan(e.offset, e.length), h, *x_mins[*glyf]);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    tables.own(*hmtx, std::move(*rebuilt));
  }
  return {};
}

}  // namespace

base::Result<std::vector<uint8_t>> decode_woff2(std::span<const uint8_t> d, uint64_t limit) {
  // Sixteen bytes cover the flavor at 4 and the table count at 12, which are therefore read
  // unchecked.
  if (d.size() < 16) return truncated();
  Reader r{d, 4};
  Directory dir;
  dir.flavor = *r.u32();
  r.pos = 12;
  uint16_t num = *r.u16();
  r.pos = 16;
  auto sfnt_size = r.u32();
  auto compressed = r.u32();
  // Skipping the 24 bytes after the two sizes puts the cursor at 48, where the table directory
  // starts.
  if (!sfnt_size || !compressed || !r.bytes(24)) return truncated();
  if (num == 0) return base::fail("woff2: no tables");
  // The header's total is the size of the font being sent; one over the limit
  // is refused before its tables are decompressed.
  if (*sfnt_size > kMaxFontBytes) return base::fail("woff2: font too large");
  if (auto ok = read_table_directory(r, num, dir); !ok) return std::unexpected(ok.error());
  // Within a smaller room the caller gives, the declared sizes are held to it
  // before anything is decompressed.
  if (*sfnt_size > limit || dir.tables_total > limit || dir.stream_total > limit) {
    return base::fail("woff2: font too large");
  }
  // The collection directory lies between the table directory and the compressed block, so it must
  // be read before the block is taken.
  if (dir.flavor == tag("ttcf")) {
    dir.collection = true;
    if (auto ok = read_collection_directory(r, dir); !ok) return std::unexpected(ok.error());
  } else {
    FontEntry font{dir.flavor, {}};
    for (size_t i = 0; i < dir.entries.size(); ++i) font.tables.emplace_back(dir.entries[i].tag, i);
    dir.fonts.push_back(std::move(font));
  }
  auto block = r.bytes(*compressed);
  if (!block) return std::unexpected(block.error());
  auto stream = image::brotli::decompress<base::OverwriteVector<uint8_t>>(*block, dir.stream_total);
  if (!stream) return base::fail("woff2: " + stream.error());
  // Every offset plus length is within stream_total, so this one check covers the subspans taken
  // below.
  if (stream->size() < dir.stream_total) return base::fail("woff2: table stream too short");

  size_t n = dir.entries.size();
  std::span<const uint8_t> all(stream->data(), stream->size());
  Tables tables(n);
  std::vector<std::optional<std::vector<int16_t>>> x_mins(n);
  // Stored tables are filled in for the whole file before any font is rebuilt, so the order of
  // tables in the directory does not matter to rebuild_font.
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = dir.entries[i];
    if (e.transformed) continue;
    tables.view[i] = all.subspan(e.offset, e.length);
    tables.filled[i] = true;
  }
  for (const FontEntry& font : dir.fonts)
    if (auto ok = rebuild_font(dir, font, all, tables, x_mins); !ok) return std::unexpected(ok.error());
  // A transformed table that no font's rebuild restored would otherwise be written out empty.
  for (size_t i = 0; i < n; ++i)
    if (!tables.filled[i]) return base::fail("woff2: transformed table without its font");
  // The views point into `stream` and `tables.owned`, and both outlive the call.
  return write_sfnt(dir.collection, dir.ttc_version, dir.fonts, tables.view);
}

}  // namespace font::woff
