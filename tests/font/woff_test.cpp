// WOFF and WOFF2: fixtures made with sfnt2woff and woff2_compress decode back
// to the original tables, and the decoders' limits and messages.
#include <map>

#include "fixtures.h"
#include "support/allocations.h"
#include "support/testdata.h"
#include "font/bytes.h"
#include "font/woff.h"

namespace {

using fonttest::Builder;
using fonttest::read_bytes;
namespace fs = std::filesystem;

fs::path data(const std::string& name) { return testsupport::source_path("tests/font/data/" + name); }

// The tables of the face directory at `dir`: tag → bytes.
std::map<std::string, std::vector<uint8_t>> tables_of(const std::vector<uint8_t>& d, size_t dir) {
  // Each directory record is 16 bytes after a 12-byte header: tag, checksum, offset, length. The
  // stored checksum is left out of the result, so two fonts compare equal when their table
  // contents match, whatever the layout.
  std::map<std::string, std::vector<uint8_t>> out;
  uint16_t n = font::bytes::be16(d.data() + dir + 4);
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* r = d.data() + dir + 12 + 16 * k;
    std::string tag(reinterpret_cast<const char*>(r), 4);
    // Offsets count from the start of the file, not from `dir`, even for a face inside a
    // collection, hence the base `d.begin()` below.
    uint32_t off = font::bytes::be32(r + 8), len = font::bytes::be32(r + 12);
    std::vector<uint8_t> t(d.begin() + off, d.begin() + off + len);
    if (tag == "head") {
      // This field depends on the sum of the whole file, so it changes with table order and must
      // not take part in the comparison.
      std::fill(t.begin() + 8, t.begin() + 12, 0);  // checkSumAdjustment
      // The flags are a big-endian 16-bit field at offset 16, so bit 11 (0x0800) is 0x08 of the
      // first byte.
      t[16] &= ~0x08;  // flags bit 11, which a WOFF2 encoder sets
    }
    out[tag] = t;
  }
  return out;
}

// Adds big-endian words modulo 2^32 and ignores a tail shorter than four bytes. Over a whole sfnt
// with a correct checkSumAdjustment the result is 0xB1B0AFBA.
uint32_t sum_words(const std::vector<uint8_t>& d) {
  uint32_t s = 0;
  for (size_t i = 0; i + 4 <= d.size(); i += 4) s += font::bytes::be32(d.data() + i);
  return s;
}

// Compares the face at `index` in both fonts glyph by glyph, with exact coordinates and no
// tolerance. The ASSERT lines return from this helper alone, so a caller's loop goes on to its
// next face or font.
void expect_same_outlines(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t index) {
  auto fa = font::Face::parse(a, index, false), fb = font::Face::parse(b, index, false);
  ASSERT_TRUE(fa && fb);
  ASSERT_EQ(fa->num_glyphs, fb->num_glyphs);
  for (uint16_t g = 0; g < fa->num_glyphs; ++g) {
    fonttest::RecordingSink sa, sb;
    // Drawing may fail for a glyph; what matters is that both faces agree on it.
    EXPECT_EQ(fa->outline(g, {}, sa), fb->outline(g, {}, sb));
    ASSERT_EQ(sa.ops(), sb.ops()) << "glyph " << g;
    for (size_t i = 0; i < sa.segs.size(); ++i)
      for (int j = 0; j < 6; ++j) ASSERT_EQ(sa.segs[i].v[j], sb.segs[i].v[j]) << "glyph " << g;
    EXPECT_EQ(fa->glyph_advance(g, {}), fb->glyph_advance(g, {}));
  }
}

TEST(Woff, Woff1FixtureDecodesToTheOriginalTables) {
  auto original = read_bytes(data("dejavu-subset.ttf"));
  auto woff = read_bytes(data("dejavu-subset.woff"));
  // Stops here if the fixture could not be read, because tables_of would index into an empty
  // vector.
  ASSERT_FALSE(original.empty());
  auto sfnt = font::decode_woff(woff);
  ASSERT_TRUE(sfnt) << sfnt.error();
  EXPECT_EQ(tables_of(*sfnt, 0), tables_of(original, 0));
  // tables_of blanks checkSumAdjustment, so this sum is what checks that the decoder wrote a
  // correct one.
  EXPECT_EQ(sum_words(*sfnt), 0xB1B0AFBAu);
  // The parser also takes the WOFF bytes themselves, without a separate decoding step by the
  // caller.
  EXPECT_TRUE(font::Face::parse(woff, 0, false));
}

TEST(Woff, Woff2FixtureDecodesToTheOriginalTables) {
  for (const char* name : {"dejavu-subset", "cantarell-subset"}) {
    std::string ext = std::string(name) == "cantarell-subset" ? ".otf" : ".ttf";
    auto original = read_bytes(data(name + ext));
    auto sfnt = font::decode_woff(read_bytes(data(std::string(name) + ".woff2")));
    ASSERT_TRUE(sfnt) << sfnt.error();
    auto ours = tables_of(*sfnt, 0), theirs = tables_of(original, 0);
    // Equal counts, plus the lookup of every original tag below, prove that the two tag sets are
    // the same.
    ASSERT_EQ(ours.size(), theirs.size());
    for (auto& [tag, bytes] : theirs) {
      // Must come before `ours[tag]`, which would insert an empty table for a missing tag.
      ASSERT_TRUE(ours.count(tag)) << tag;
      // glyf and loca are rebuilt from the transformed stream; their bytes may
      // be encoded differently, so they are compared as outlines below.
      if (tag != "glyf" && tag != "loca") {
        EXPECT_EQ(ours[tag], bytes) << name << " " << tag;
      }
    }
    expect_same_outlines(*sfnt, original, 0);
  }
}

TEST(Woff, Woff2CollectionSharesItsTables) {
  auto original = read_bytes(data("two-faces.ttc"));
  auto ttc = font::decode_woff(read_bytes(data("two-faces.woff2")));
  ASSERT_TRUE(ttc) << ttc.error();
  // A collection header holds the tag, a version at offset 4 and the number of faces at offset 8.
  ASSERT_EQ(font::bytes::be32(ttc->data()), font::bytes::tag("ttcf"));
  ASSERT_EQ(font::bytes::be32(ttc->data() + 8), 2u);
  for (uint32_t i = 0; i < 2; ++i) expect_same_outlines(*ttc, original, i);
  // Two faces have indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_FALSE(font::Face::parse(*ttc, 2, false));
}

TEST(Woff, Woff1Messages) {
  auto msg = [](const std::vector<uint8_t>& d) {
    auto r = font::decode_woff(d);
    return r ? std::string("ok") : r.error();
  };
  // The table count occupies bytes 12 and 13, so 13 bytes carry the signature but cut the count in
  // half.
  std::vector<uint8_t> head13(13, 0);
  std::copy_n("wOFF", 4, head13.begin());
  EXPECT_EQ(msg(head13), "woff: truncated header");
  EXPECT_EQ(msg({'x', 'y', 'z', 'w'}), "not a WOFF/WOFF2/sfnt font");

  // 14 bytes with numTables 0: a bare 12-byte sfnt header.
  Builder w;
  w.tag("wOFF").u32(0x00010000).u32(0).u16(0);
  auto empty = font::decode_woff(w.b);
  ASSERT_TRUE(empty);
  // With no tables the search fields keep the values for a power of one: searchRange 16,
  // entrySelector 0, and rangeShift 0 · 16 - 16 = -16, which wraps to 0xFFF0 in 16 bits.
  EXPECT_EQ(*empty, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 16, 0, 0, 0xFF, 0xF0}));
  // Decoding the container succeeds, but a font without tables is not a usable face.
  EXPECT_FALSE(font::Face::parse(w.b, 0, false));

  // Builds a WOFF 1 file from entries of {tag, offset, compressed length, original length}. The
  // header is 44 bytes and a directory entry 20, so with one entry the payload starts at 64, the
  // offset used throughout below.
  auto woff_with = [](std::vector<std::array<uint32_t, 4>> entries, std::vector<uint8_t> payload, size_t cut = 0) {
    Builder b;
    b.tag("wOFF").u32(0x00010000).u32(0).u16(uint32_t(entries.size())).u16(0);
    while (b.size() < 44) b.u8(0);
    // The final zero is the original checksum; the "ok" case below shows that a wrong value there
    // does not stop decoding.
    for (auto& e : entries) b.u32(e[0]).u32(e[1]).u32(e[2]).u32(e[3]).u32(0);
    b.bytes(payload);
    if (cut) b.b.resize(b.b.size() - cut);
    return b.b;
  };
  uint32_t name = font::bytes::tag("name");
  // Stored table, directory cut after origLength: still decodes.
  auto stored = woff_with({{name, 64, 4, 4}}, {}, 0);
  stored.resize(60);
  stored.insert(stored.end(), 4, 7);
  stored.resize(68);
  // The entry starts at 44 and its original length ends at 60, so 59 bytes stop one byte inside
  // that field.
  EXPECT_EQ(msg(std::vector<uint8_t>(stored.begin(), stored.begin() + 59)), "woff: truncated table directory");
  EXPECT_EQ(msg(woff_with({{name, 64, 4, 3}}, {1, 2, 3, 4})), "woff: compressed table larger than original");
  // The table claims bytes 64 to 67, but three payload bytes end the file at 67, one short.
  EXPECT_EQ(msg(woff_with({{name, 64, 4, 4}}, {1, 2, 3})), "woff: table data out of range");
  // 134217729 is 2^27 + 1, one byte over the size limit. The declared length alone triggers the
  // refusal, since there is no payload.
  EXPECT_EQ(msg(woff_with({{name, 64, 0, 134217729}}, {})), "woff: font too large");
  // A zlib stream of "abc" declared as 4 bytes, then as 2.
  std::vector<uint8_t> abc = {0x78, 0x9c, 0x4b, 0x4c, 0x4a, 0x06, 0x00, 0x02, 0x4d, 0x01, 0x27};
  // Equal lengths mean a stored table, so the declared length must exceed the 11 stream bytes for
  // inflation to run. 12 does, and the three bytes that come out do not match it.
  EXPECT_EQ(msg(woff_with({{name, 64, 11, 12}}, abc)), "woff: table decompressed to the wrong size");
  // 100 zero bytes in 12 zlib bytes, declared as 50: the inflater's limit speaks.
  std::vector<uint8_t> zeros = {120, 156, 99, 96, 160, 61, 0, 0, 0, 100, 0, 1};
  std::string too_long = msg(woff_with({{name, 64, 12, 50}}, zeros));
  // Tests the prefix alone, so the inflater's own wording after it may change.
  EXPECT_EQ(too_long.rfind("woff: inflate: ", 0), 0u) << too_long;
  EXPECT_EQ(msg(woff_with({{name, 64, 12, 100}}, zeros)), "ok");
  // The last four bytes of the stream are its Adler-32, 0x00640001 for 100 zero bytes. Byte 8 is
  // the first of them, so the data still inflates to the right length and the checksum is the one
  // thing wrong.
  zeros[8] ^= 1;  // a damaged checksum: the table is refused
  EXPECT_EQ(msg(woff_with({{name, 64, 12, 100}}, zeros)), "woff: zlib: checksum mismatch");
}

TEST(Woff, WriteSfntSortsDedupesAndPads) {
  using font::bytes::tag;
  std::vector<std::vector<uint8_t>> tables = {{1}, {2, 2}, std::vector<uint8_t>(13, 0xAB), {9}};
  // A font entry pairs its flavor with (tag, index into `tables`). "name" appears twice, pointing
  // at tables 1 and 3; the first one wins.
  font::woff::FontEntry f{0x00010000, {{tag("glyf"), 0}, {tag("name"), 1}, {tag("cmap"), 2}, {tag("name"), 3}}};
  auto out = font::woff::write_sfnt(false, 0, {f}, tables);
  // Three tables: searchRange 32, entrySelector 1, rangeShift 16.
  EXPECT_EQ(font::bytes::be16(out.data() + 4), 3);
  EXPECT_EQ(font::bytes::be16(out.data() + 6), 32);
  EXPECT_EQ(font::bytes::be16(out.data() + 8), 1);
  EXPECT_EQ(font::bytes::be16(out.data() + 10), 16);
  // Records sorted cmap, glyf, name; data in table-list order glyf, name, cmap.
  EXPECT_EQ(font::bytes::be32(out.data() + 12), tag("cmap"));
  EXPECT_EQ(font::bytes::be32(out.data() + 28), tag("glyf"));
  // Within a 16-byte record the checksum is at 4, the offset at 8 and the length at 12; the second
  // record starts at 12 + 16 = 28.
  uint32_t cmap_off = font::bytes::be32(out.data() + 12 + 8), glyf_off = font::bytes::be32(out.data() + 28 + 8);
  EXPECT_LT(glyf_off, cmap_off);
  // The record keeps the true length of 13, although the data takes 16 bytes with padding.
  EXPECT_EQ(font::bytes::be32(out.data() + 12 + 12), 13u);
  // The 13-byte table's checksum treats its last byte as a word's high byte.
  uint32_t sum = 0;
  // 13 bytes make three full words and one byte, which zero padding turns into 0xAB000000.
  for (int i = 0; i < 3; ++i) sum += 0xABABABABu;
  sum += 0xAB000000u;
  EXPECT_EQ(font::bytes::be32(out.data() + 12 + 4), sum);
  EXPECT_EQ(out.size() % 4, 0u);
  // Header 12, three records of 16, then the data padded to four bytes: glyf 1 to 4, name 2 to 4,
  // cmap 13 to 16.
  EXPECT_EQ(out.size(), 12 + 48 + 4 + 4 + 16u);  // the second "name" is not written

  std::vector<font::woff::FontEntry> five{{0x00010000, {}}};
  std::vector<std::vector<uint8_t>> t5(16, std::vector<uint8_t>{0});
  // Adding `i` to the packed tag changes its last letter, from "aaaa" up to "aaap" for 15, so no
  // entry is dropped as a duplicate.
  for (uint32_t i = 0; i < 5; ++i) five[0].tables.emplace_back(tag("aaaa") + i, i);
  out = font::woff::write_sfnt(false, 0, five, t5);
  // The largest power of two not above 5 is 4: searchRange 4 · 16 = 64, entrySelector 2,
  // rangeShift 5 · 16 - 64 = 16.
  EXPECT_EQ(font::bytes::be16(out.data() + 6), 64);
  EXPECT_EQ(font::bytes::be16(out.data() + 8), 2);
  EXPECT_EQ(font::bytes::be16(out.data() + 10), 16);
  for (uint32_t i = 5; i < 16; ++i) five[0].tables.emplace_back(tag("aaaa") + i, i);
  out = font::woff::write_sfnt(false, 0, five, t5);
  // 16 is itself a power of two, so searchRange covers the whole directory (16 · 16 = 256) and
  // rangeShift is 0.
  EXPECT_EQ(font::bytes::be16(out.data() + 6), 256);
  EXPECT_EQ(font::bytes::be16(out.data() + 8), 4);
  EXPECT_EQ(font::bytes::be16(out.data() + 10), 0);
}

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) { return b; }

// Taking the vector by value keeps the bytes alive while the reader uses them; the result is a
// plain number that does not refer to them.
base::Result<uint32_t> base128(std::vector<uint8_t> b) {
  font::woff::Reader r{b, 0};
  return font::woff::read_uint_base128(r);
}
base::Result<uint16_t> u255(std::vector<uint8_t> b) {
  font::woff::Reader r{b, 0};
  return font::woff::read_255_uint16(r);
}

TEST(Woff2, VariableLengthNumbers) {
  EXPECT_EQ(base128({0x80, 0x01}).error(), "woff2: UIntBase128 with leading zero");
  // Seven bits per byte, high group first: 0x0F shifted by 28 plus 28 set bits is the largest
  // value that fits. Starting with 0x90 gives 0x10 << 28 = 2^32, the first that does not.
  EXPECT_EQ(*base128({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), 0xFFFFFFFFu);
  EXPECT_EQ(base128({0x90, 0x80, 0x80, 0x80, 0x00}).error(), "woff2: UIntBase128 overflow");
  // The value itself (2^28) would fit, but the fifth byte still has its continuation bit set, and
  // five bytes is the maximum.
  EXPECT_EQ(base128({0x81, 0x80, 0x80, 0x80, 0x80}).error(), "woff2: UIntBase128 too long");
  EXPECT_EQ(base128({0x81}).error(), "woff2: truncated data");
  EXPECT_EQ(*base128({0x3F}), 63u);
  // 253 announces a 16-bit value, 254 adds 506 to the next byte and 255 adds 253. So 258 can be
  // written as 0x0102 after 253 or as 253 + 5 after 255, and both must decode.
  EXPECT_EQ(*u255({253, 1, 2}), 258);
  EXPECT_EQ(*u255({254, 5}), 511);
  EXPECT_EQ(*u255({255, 5}), 258);
  EXPECT_EQ(*u255({252}), 252);
  EXPECT_EQ(u255({253, 1}).error(), "woff2: truncated data");
}

// A WOFF2 header and directory whose table stream is `stream` (stored Brotli).
std::vector<uint8_t> woff2_with(uint32_t flavor, const std::vector<uint8_t>& directory, uint16_t tables,
                                const std::vector<uint8_t>& brotli) {
  Builder b;
  // The fields up to the compressed size take 24 bytes and the zeros below complete the 48-byte
  // header. The file length and the total sfnt size stay 0, so neither can cause the errors the
  // tests look for.
  b.tag("wOF2").u32(flavor).u32(0).u16(tables).u16(0).u32(0).u32(uint32_t(brotli.size()));
  for (int i = 0; i < 24; ++i) b.u8(0);
  b.bytes(directory).bytes(brotli);
  return b.b;
}

TEST(Woff2, ContainerMessages) {
  auto msg = [](const std::vector<uint8_t>& d) {
    auto r = font::decode_woff(d);
    return r ? std::string("ok") : r.error();
  };
  std::vector<uint8_t> short15(15, 0);
  std::copy_n("wOF2", 4, short15.begin());
  // 15 bytes end inside the reserved field that follows the table count, so this fails as
  // truncated and not as "no tables".
  EXPECT_EQ(msg(short15), "woff2: truncated data");
  EXPECT_EQ(msg(woff2_with(0x00010000, {}, 0, {})), "woff2: no tables");
  // In a directory flag byte the low six bits index the known tags and the top two give the
  // transform version: 0x40 is cmap (0) with version 1. In 0xBF below, index 63 means that a
  // literal tag follows.
  EXPECT_EQ(msg(woff2_with(0x00010000, {0x40, 4}, 1, {})), "woff2: unknown transform 1 for table cmap");
  EXPECT_EQ(msg(woff2_with(0x00010000, {0xBF, 'z', 'z', 'z', 'z', 4}, 1, {})), "woff2: unknown transform 2 for table zzzz");
  // 0x0B is loca with version 0, which for glyf and loca means transformed. The second 4 is the
  // transformed length, which has to be 0.
  EXPECT_EQ(msg(woff2_with(0x00010000, {0x0B, 4, 4}, 1, {})), "woff2: transformed loca must be empty");
  // The length bytes decode to 0x40 << 21 plus 1, which is 134217729, one over the limit.
  EXPECT_EQ(msg(woff2_with(0x00010000, {0x05, 0xC0, 0x80, 0x80, 0x01}, 1, {})), "woff2: font too large");
  // After the one table come the collection version (four bytes) and the face count, here 0. The
  // next case has one face with one table, whose index 1 is past the sole entry 0.
  EXPECT_EQ(msg(woff2_with(font::bytes::tag("ttcf"), {0x05, 4, 0, 1, 0, 0, 0}, 1, {})), "woff2: empty collection");
  EXPECT_EQ(msg(woff2_with(font::bytes::tag("ttcf"), {0x05, 4, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1}, 1, {})),
            "woff2: collection table index out of range");
  // A stream one byte short of its declared tables (0x3F: an empty Brotli stream).
  EXPECT_EQ(msg(woff2_with(0x00010000, {0x05, 1}, 1, {0x3F})), "woff2: table stream too short");
}

// `data` as Brotli stored meta-blocks (WBITS 16, blocks of at most 2^24 bytes,
// then the empty last block).
std::vector<uint8_t> stored_brotli(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int bits = 0;
  // Brotli packs bits from the least significant end: new bits go above those waiting in `acc`,
  // and full bytes leave from the bottom.
  auto put = [&](uint64_t v, int n) {
    acc |= v << bits, bits += n;
    for (; bits >= 8; bits -= 8, acc >>= 8) out.push_back(uint8_t(acc));
  };
  auto align = [&] {
    if (bits) put(0, 8 - bits);
  };
  put(0, 1);  // WBITS 16
  for (size_t at = 0; at < data.size();) {
    size_t n = std::min(data.size() - at, size_t(1) << 24);
    // The length is stored minus one in 4 to 6 nibbles, the count coded as 0 to 2. A full block
    // has n - 1 = 0xFFFFFF and needs 6, which is why blocks stop at 2^24 bytes.
    int nibbles = 4;
    while ((n - 1) >> (4 * nibbles)) ++nibbles;
    put(0, 1);  // not last
    put(uint64_t(nibbles - 4), 2);
    put(n - 1, 4 * nibbles);
    put(1, 1);  // uncompressed
    // Raw bytes start on a byte boundary. This also empties `acc`; bits left in it would otherwise
    // come out after the copied data.
    align();
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    at += n;
  }
  // Empty input skips the loop and gives the single byte 0x06: a 0 bit, then two 1 bits.
  put(3, 2);  // last and empty
  align();
  return out;
}

// Overwrites the big-endian total size at bytes 16 to 19 of a WOFF2 header, in a copy, so the
// caller's font stays as it was. The input must hold at least 20 bytes.
std::vector<uint8_t> with_total_sfnt_size(std::vector<uint8_t> woff2, uint32_t total) {
  for (int k = 0; k < 4; ++k) woff2[16 + k] = uint8_t(total >> (24 - 8 * k));
  return woff2;
}

TEST(Woff2, DeclaredSizesOverTheLimitAreRefusedBeforeDecompressing) {
  const uint32_t limit = 134217728;
  auto valid = read_bytes(data("dejavu-subset.woff2"));
  auto expected = font::decode_woff(valid);
  ASSERT_TRUE(expected) << expected.error();
  // glyf and loca transformed, each declaring 100 MiB: the stream is empty,
  // the font the tables make is not. A decoder that went on would fail on the
  // missing glyf data instead.
  std::vector<uint8_t> big_tables = {0x0A, 0xB2, 0x80, 0x80, 0x00, 0x00, 0x0B, 0xB2, 0x80, 0x80, 0x00, 0x00};
  struct Case {
    std::vector<uint8_t> font;
    std::string want;  // "ok": decodes to what the unpatched font does
  } cases[] = {
      {with_total_sfnt_size(valid, limit), "ok"},
      {with_total_sfnt_size(valid, 1), "ok"},
      {with_total_sfnt_size(valid, limit + 1), "woff2: font too large"},
      {with_total_sfnt_size(valid, 0xFFFFFFFF), "woff2: font too large"},
      {woff2_with(0x00010000, big_tables, 2, {0xFF, 0xFF}), "woff2: font too large"},
  };
  for (const Case& c : cases) {
    auto r = font::decode_woff(c.font);
    if (c.want == "ok") {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *expected);
    } else {
      EXPECT_EQ(r ? std::string("ok") : r.error(), c.want);
    }
  }
}

TEST(Woff2, AStoredTableIsHeldOnceBesideTheFontItMakes) {
  // One untransformed table of 48 MiB: the decoder holds the decompressed
  // stream and the assembled font, and no third copy of the table.
  const uint32_t size = 48u << 20;
  std::vector<uint8_t> table(size);
  // Marks the start of each 4 KiB block with its number modulo 256, so blocks moved or lost on the
  // way show up in the comparison.
  for (uint32_t i = 0; i < size; i += 4096) table[i] = uint8_t(i >> 12);
  Builder dir;
  // Index 63 with version 0: a literal tag follows, and for a table other than glyf and loca
  // version 0 means no transform, so one length is enough.
  dir.u8(0x3F).tag("zzzz");
  // Writes the groups at shifts 21, 14 and 7 with the continuation bit. The size is 24 << 21, so
  // the first byte is 0x98 and not the forbidden leading 0x80.
  for (int shift = 21; shift > 0; shift -= 7) dir.u8(0x80 | ((size >> shift) & 0x7F));  // UIntBase128
  dir.u8(size & 0x7F);
  auto woff2 = woff2_with(0x00010000, dir.b, 1, stored_brotli(table));
  // Reset once the inputs exist: `table` and `woff2` are then part of the baseline, and the growth
  // measured is that of decoding.
  testsupport::reset_peak_resident();
  uint64_t before = testsupport::resident();
  auto r = font::decode_woff(woff2);
  // Read the peak before the checks below, so that their own memory use does not count.
  uint64_t grew = testsupport::peak_resident() - before;
  ASSERT_TRUE(r) << r.error();
  // A 12-byte header and one 16-byte record put the table at offset 28; its size is a multiple of
  // four, so no padding follows.
  ASSERT_EQ(r->size(), 12 + 16 + size);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), r->begin() + 28));
  // The stream and the font come to about 2 table sizes and a third copy would reach 3; 2.5
  // separates the two with room for small allocations.
  EXPECT_LT(grew, 2.5 * size) << grew / double(size) << " table sizes";
}

TEST(Woff2, Triplets) {
  struct Case {
    uint8_t flag;
    std::vector<uint8_t> bytes;
    int32_t dx, dy;
  };
  // Cases worked out from the WOFF 2.0 triplet table.
  for (const Case& c : std::vector<Case>{{0, {5}, 0, -5},
                                         {1, {5}, 0, 5},
                                         {2, {5}, 0, -261},
                                         {10, {5}, -5, 0},
                                         {11, {5}, 5, 0},
                                         {20, {0x23}, -3, -4},
                                         {23, {0x23}, 3, 4},
                                         {84, {1, 2}, -2, -3},
                                         {87, {1, 2}, 2, 3},
                                         {120, {0x12, 0x34, 0x56}, -0x123, -0x456},
                                         {127, {1, 2, 3, 4}, 0x102, 0x304}}) {
    font::woff::Reader r{c.bytes, 0};
    auto d = font::woff::decode_triplet(c.flag, r);
    ASSERT_TRUE(d) << int(c.flag);
    EXPECT_EQ(d->dx, c.dx) << int(c.flag);
    EXPECT_EQ(d->dy, c.dy) << int(c.flag);
    // Using exactly the triplet's bytes matters because the next point's data follows directly in
    // the same stream.
    EXPECT_EQ(r.pos, c.bytes.size());
  }
  font::woff::Reader empty{{}, 0};
  EXPECT_EQ(font::woff::decode_triplet(127, empty).error(), "woff2: truncated data");
}

TEST(Woff2, EncodePoints) {
  std::vector<uint8_t> out;
  std::vector<font::woff::GlyfPoint> pts = {{0, 0, true}, {300, 0, true}, {300, -10, true}};
  ASSERT_TRUE(font::woff::encode_points(out, pts, false));
  // Flags first, then x deltas, then y deltas. 0x31 is on-curve with both deltas zero; 0x21 has a
  // 16-bit dx, 300 = 0x012C; 0x15 has a one-byte dy whose clear sign bit makes 0x0A mean -10.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x31, 0x21, 0x15, 0x01, 0x2C, 0x0A}));

  out.clear();
  pts = {{0, 0, true}, {40000, 0, true}};
  // The delta is a signed 16-bit number, so 40000 is over its maximum of 32767.
  EXPECT_EQ(font::woff::encode_points(out, pts, false).error(), "woff2: coordinate delta out of range");

  // 300 equal flags: runs of 256 and 44.
  std::vector<font::woff::GlyfPoint> same(300, {0, 0, true});
  out.clear();
  ASSERT_TRUE(font::woff::encode_points(out, same, false));
  // 0x39 is flag 0x31 with the repeat bit 0x08. The byte after it counts the extra copies, so 255
  // stands for 256 points and 43 for 44.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x39, 255, 0x39, 43}));
  // The overlap bit marks the first point only, which then stands alone.
  out.clear();
  ASSERT_TRUE(font::woff::encode_points(out, same, true));
  // 0x71 is 0x31 with the overlap bit 0x40. The 299 points left make runs of 256 and 43.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x71, 0x39, 255, 0x39, 42}));
}

// Builds a transformed glyf table: an 8-byte start, seven stream sizes, then the streams in the
// same order. The composite and instruction streams are left empty. `bbox` starts with a bitmap of
// one bit per glyph, rounded up to whole 32-bit words, so even one glyph needs four bytes.
std::vector<uint8_t> transformed_glyf(uint16_t glyphs, uint16_t index_format, const std::vector<uint8_t>& n_contour,
                                      const std::vector<uint8_t>& n_points, const std::vector<uint8_t>& flags,
                                      const std::vector<uint8_t>& glyph, const std::vector<uint8_t>& bbox) {
  Builder b;
  b.u16(0).u16(0).u16(glyphs).u16(index_format);
  for (size_t s : {n_contour.size(), n_points.size(), flags.size(), glyph.size(), size_t(0), bbox.size(), size_t(0)})
    b.u32(uint32_t(s));
  b.bytes(n_contour).bytes(n_points).bytes(flags).bytes(glyph).bytes(bbox);
  return b.b;
}

TEST(Woff2, ReconstructGlyf) {
  auto r = font::woff::reconstruct_glyf(transformed_glyf(0, 0, {}, {}, {}, {}, {}));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->glyf.empty());
  // loca has one entry more than there are glyphs, so with none it still holds one zero: two bytes
  // in the short format, four in the long one.
  EXPECT_EQ(r->loca, (std::vector<uint8_t>{0, 0}));
  r = font::woff::reconstruct_glyf(transformed_glyf(0, 1, {}, {}, {}, {}, {}));
  EXPECT_EQ(r->loca, (std::vector<uint8_t>{0, 0, 0, 0}));

  // The top bit of the first bitmap byte belongs to glyph 0, which has zero contours here.
  EXPECT_EQ(font::woff::reconstruct_glyf(transformed_glyf(1, 0, {0, 0}, {}, {}, {}, {0x80, 0, 0, 0})).error(),
            "woff2: bbox for an empty glyph");
  // 0xFFFE is -2; the one negative count with a meaning is -1, a composite glyph, used two cases
  // below.
  EXPECT_EQ(font::woff::reconstruct_glyf(transformed_glyf(1, 0, {0xFF, 0xFE}, {}, {}, {}, {0, 0, 0, 0})).error(),
            "woff2: invalid contour count");
  // A glyph whose sole contour has no points is refused, while an empty contour after a filled one
  // is accepted further down.
  EXPECT_EQ(font::woff::reconstruct_glyf(transformed_glyf(1, 0, {0, 1}, {0}, {}, {}, {0, 0, 0, 0})).error(),
            "woff2: bad contour point count");
  EXPECT_EQ(font::woff::reconstruct_glyf(transformed_glyf(1, 0, {0xFF, 0xFF}, {}, {}, {}, {0, 0, 0, 0})).error(),
            "woff2: composite glyph without bbox");
  EXPECT_EQ(font::woff::reconstruct_glyf(transformed_glyf(1, 0, {0, 0}, {}, {}, {}, {0, 0})).error(),
            "woff2: truncated bbox bitmap");

  // Two contours of 3 and 0 points: x from -5 to 120, no explicit bbox.
  // Points (-5,0), (120,0), (120,10): flags 10 (dx -), 11 (dx +), 1 (dy +).
  auto two = font::woff::reconstruct_glyf(
      transformed_glyf(1, 0, {0, 2}, {3, 0}, {10, 11, 1}, {5, 125, 10, 0}, {0, 0, 0, 0}));
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(two->x_mins, std::vector<int16_t>{-5});
  const auto& g = two->glyf;
  EXPECT_EQ(font::bytes::be16(g.data()), 2);
  EXPECT_EQ(int16_t(font::bytes::be16(g.data() + 2)), -5);
  EXPECT_EQ(font::bytes::be16(g.data() + 6), 120);
  EXPECT_EQ(font::bytes::be16(g.data() + 8), 10);
  // Contour end points follow the 10-byte glyph header. The empty second contour adds no point, so
  // it repeats the end index 2.
  EXPECT_EQ(font::bytes::be16(g.data() + 10), 2);
  EXPECT_EQ(font::bytes::be16(g.data() + 12), 2);
  // hmtx taking its bearings from xMin.
  auto hmtx = font::woff::reconstruct_hmtx(bytes({0x01, 0x02, 0x00}), 1, two->x_mins);
  ASSERT_TRUE(hmtx);
  EXPECT_EQ(*hmtx, (std::vector<uint8_t>{0x02, 0x00, 0xFF, 0xFB}));
}

TEST(Woff2, ShortLocaLimit) {
  // One simple glyph whose coordinates need two bytes each, repeated so that
  // the glyf length passes 0x1FFFF: with index format 0 that fails.
  const uint16_t glyphs = 4200;
  std::vector<uint8_t> contours, points, flags, glyph, bbox(4 * ((glyphs + 31) / 32), 0);
  for (int i = 0; i < glyphs; ++i) {
    contours.insert(contours.end(), {0, 1});
    points.push_back(4);
    for (int p = 0; p < 4; ++p) {
      flags.push_back(127);  // four-byte triplet: both deltas
      glyph.insert(glyph.end(), {1, 0, 1, 0});
    }
    glyph.push_back(0);  // no instructions
  }
  // The bbox bitmap is all zero, so the boxes are computed from the points. The second call
  // differs in the index format alone, which shows that the size is refused for the short format's
  // sake.
  auto r = font::woff::reconstruct_glyf(transformed_glyf(glyphs, 0, contours, points, flags, glyph, bbox));
  EXPECT_EQ(r.error(), "woff2: glyf too large for short loca");
  r = font::woff::reconstruct_glyf(transformed_glyf(glyphs, 1, contours, points, flags, glyph, bbox));
  ASSERT_TRUE(r);
  EXPECT_GT(r->glyf.size(), 0x1FFFFu);
}

TEST(Woff2, ReconstructHmtxMessages) {
  std::vector<int16_t> x_mins = {1, 2, 3};
  // `x_mins` has one entry per glyph, so with three glyphs the number of metrics must lie between
  // 1 and 3.
  EXPECT_EQ(font::woff::reconstruct_hmtx(bytes({0}), 0, x_mins).error(), "woff2: bad numberOfHMetrics");
  EXPECT_EQ(font::woff::reconstruct_hmtx(bytes({0}), 4, x_mins).error(), "woff2: bad numberOfHMetrics");
  EXPECT_EQ(font::woff::reconstruct_hmtx(std::vector<uint8_t>{}, 1, x_mins).error(), "woff2: truncated data");
  EXPECT_EQ(font::woff::reconstruct_hmtx(bytes({0x04}), 1, x_mins).error(), "woff2: reserved hmtx flags set");
  // Both bearing kinds from xMin: 4·2 + 2·1 bytes.
  auto h = font::woff::reconstruct_hmtx(bytes({0x03, 0, 10, 0, 20}), 2, x_mins);
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, (std::vector<uint8_t>{0, 10, 0, 1, 0, 20, 0, 2, 0, 3}));
  // With bit 0 alone, the third glyph's bearing has to be in the data, but the input ends after
  // the two advances.
  EXPECT_EQ(font::woff::reconstruct_hmtx(bytes({0x01, 0, 10, 0, 20}), 2, x_mins).error(), "woff2: truncated data");
}

}  // namespace
