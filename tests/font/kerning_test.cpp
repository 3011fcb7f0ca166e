// Pair kerning compared with HarfBuzz's hb-shape restricted to kerning, and
// the kerning sources' edge cases.
#include <cstdio>
#include <sstream>

#include "fixtures.h"
#include "font/bytes.h"
#include "support/testdata.h"

namespace {

struct HbGlyph {
  uint32_t glyph;
  int32_t x;  // pen position plus x offset, font units
};

// Runs hb-shape with only kerning among the optional features.
std::optional<std::vector<HbGlyph>> hb_shape(const std::filesystem::path& font, const std::string& text, bool kern) {
  std::string features = "-liga,-clig,-calt,-ccmp,-locl,-rlig,-dlig,-mark,-mkmk," + std::string(kern ? "kern" : "-kern");
  std::string cmd = "hb-shape --no-glyph-names --no-clusters --features=" + features + " '" + font.string() + "' '" +
                    text + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  if (pclose(p) != 0 || out.size() < 2 || out[0] != '[') return std::nullopt;
  std::vector<HbGlyph> glyphs;
  std::stringstream ss(out.substr(1, out.find(']') - 1));
  std::string item;
  int32_t pen = 0;
  while (std::getline(ss, item, '|')) {
    // gid[@dx,dy]+advance
    unsigned gid = 0;
    int dx = 0, dy = 0, adv = 0;
    if (item.find('@') != std::string::npos) std::sscanf(item.c_str(), "%u@%d,%d+%d", &gid, &dx, &dy, &adv);
    else std::sscanf(item.c_str(), "%u+%d", &gid, &adv);
    glyphs.push_back({gid, pen + dx});
    pen += adv;
  }
  return glyphs;
}

void compare_with_harfbuzz(const std::filesystem::path& path, size_t& pairs_checked, size_t& kerned) {
  auto face = font::Face::parse(fonttest::read_bytes(path), 0, false);
  ASSERT_TRUE(face) << path;
  const std::string letters = "AVWTYLPFKOoaeyrvwT.,-AJ";
  std::string text;
  for (char a : letters)
    for (char b : letters) text += std::string{a, b, ' '};
  auto with = hb_shape(path, text, true), without = hb_shape(path, text, false);
  if (!with || !without) {
    if (std::getenv("CI")) FAIL() << "hb-shape did not run";
    GTEST_SKIP() << "hb-shape (libharfbuzz-bin) missing";
  }
  ASSERT_EQ(with->size(), without->size());
  for (size_t i = 0; i + 1 < with->size(); ++i) {
    uint32_t l = (*with)[i].glyph, r = (*with)[i + 1].glyph;
    int32_t hb_kern = ((*with)[i + 1].x - (*with)[i].x) - ((*without)[i + 1].x - (*without)[i].x);
    EXPECT_EQ(face->kerning(uint16_t(l), uint16_t(r)), hb_kern) << path.filename() << " glyphs " << l << "," << r;
    ++pairs_checked;
    if (hb_kern) ++kerned;
  }
}

TEST(Kerning, MatchesHarfBuzz) {
  size_t pairs = 0, kerned = 0;
  for (const char* rel : {"truetype/dejavu/DejaVuSans.ttf", "truetype/dejavu/DejaVuSerif-Bold.ttf",
                          "truetype/liberation2/LiberationSans-Regular.ttf", "opentype/cantarell/Cantarell-Regular.otf"}) {
    FONT_OR_SKIP(p, rel);
    compare_with_harfbuzz(p, pairs, kerned);
  }
  compare_with_harfbuzz(testsupport::source_path("tests/font/data/kern-table.ttf"), pairs, kerned);
  std::printf("kerning vs hb-shape: %zu pairs, %zu kerned\n", pairs, kerned);
  EXPECT_GT(kerned, 100u);
}

// The legacy table: the cross-stream subtable is passed over, GPOS absent.
TEST(Kerning, LegacyKernTable) {
  auto face = font::Face::parse(fonttest::read_bytes(testsupport::source_path("tests/font/data/kern-table.ttf")), 0,
                                false);
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->gpos_kern_subtables.empty());
  ASSERT_TRUE(face->kern_pairs);
  EXPECT_EQ(face->kern_pairs->count, 5);
  auto g = [&](char c) { return uint16_t(face->glyph_index_or_symbol(uint8_t(c))); };
  EXPECT_EQ(face->kerning(g('A'), g('V')), -150);
  EXPECT_EQ(face->kerning(g('o'), g('T')), 33);
  EXPECT_EQ(face->kerning(g('V'), g('V')), 0);
}

// A face with both sources kerns only from GPOS.
TEST(Kerning, GposWinsOverKernTable) {
  auto bytes = fonttest::read_bytes(testsupport::source_path("tests/font/data/dejavu-subset.ttf"));
  auto gpos_face = font::Face::parse(bytes, 0, false);
  ASSERT_TRUE(gpos_face && !gpos_face->gpos_kern_subtables.empty());
  auto kern_face = font::Face::parse(fonttest::read_bytes(testsupport::source_path("tests/font/data/kern-table.ttf")),
                                     0, false);
  ASSERT_TRUE(kern_face);
  gpos_face->kern_pairs = kern_face->kern_pairs;  // same glyph order, so the pairs apply
  std::vector<uint8_t> joined(gpos_face->data.begin(), gpos_face->data.end());
  joined.insert(joined.end(), kern_face->data.begin(), kern_face->data.end());
  gpos_face->data = std::move(joined);
  gpos_face->kern_pairs->start += bytes.size();
  auto g = [&](char c) { return uint16_t(gpos_face->glyph_index_or_symbol(uint8_t(c))); };
  // o-T is in the kern table (33) but not in GPOS: 0.
  EXPECT_EQ(gpos_face->kerning(g('o'), g('T')), 0);
  EXPECT_NE(gpos_face->kerning(g('A'), g('V')), -150);
}

// Lookups and features that name the same lookup or subtable again list it
// once, where it first came: 3000 lookup records of one lookup table, whose
// subtables repeat, otherwise gave a list of 9000 and more entries, and the
// 16-bit offsets allow 65535 x 65535 of them (34 GB for a 180 KB table).
TEST(Kerning, RepeatedLookupsAndSubtablesAreListedOnce) {
  const uint16_t kLookups = 3001;  // records 0..2999 share one table, 3000 has its own
  auto pair_pos = [](fonttest::Builder& b, uint16_t first, uint16_t second, int16_t x) {
    b.u16(1).u16(12).u16(4).u16(0).u16(1).u16(18);   // format 1, coverage at 12, x advance, one pair set at 18
    b.u16(1).u16(1).u16(first);                       // coverage: the first glyph
    b.u16(1).u16(second).u16(uint16_t(x));            // the pair set
  };
  fonttest::Builder feature_list;
  const uint16_t first_feature = 2 + 2 * 6, second_feature = first_feature + 4 + 2 * 4;
  feature_list.u16(2).tag("kern").u16(first_feature).tag("kern").u16(second_feature);
  feature_list.u16(0).u16(4).u16(3000).u16(0).u16(5).u16(0);
  feature_list.u16(0).u16(kLookups - 1);
  for (uint16_t i = 0; i + 1 < kLookups; ++i) feature_list.u16(i);
  const uint32_t lookup_list = 10 + uint32_t(feature_list.size());
  const uint16_t shared = 2 + 2 * kLookups, own = shared + 6 + 2 * 3, subtables = own + 6 + 2 * 2;
  fonttest::Builder g;
  g.u16(1).u16(0).u16(0).u16(10).u16(uint16_t(lookup_list)).bytes(feature_list.b);
  g.u16(kLookups);
  for (uint16_t i = 0; i + 1 < kLookups; ++i) g.u16(shared);
  g.u16(own);
  // The shared lookup lists P1, P0, P1; the other P2, P0 (24 bytes each).
  const uint16_t p0 = subtables, p1 = p0 + 24, p2 = p1 + 24;
  g.u16(2).u16(0).u16(3).u16(p1 - shared).u16(p0 - shared).u16(p1 - shared);
  g.u16(2).u16(0).u16(2).u16(p2 - own).u16(p0 - own);
  pair_pos(g, 1, 2, -10);
  pair_pos(g, 3, 4, -20);
  pair_pos(g, 5, 6, -30);
  const std::vector<uint64_t> expected = {lookup_list + p1, lookup_list + p0, lookup_list + p2};
  EXPECT_EQ(font::gpos_kern_subtables(g.b, font::Range{0, g.size()}), expected);
  const int16_t values[] = {-10, -20, -30};
  for (int k = 0; k < 3; ++k) {
    auto v = font::pair_pos_lookup(g.b, lookup_list + p0 + 24 * uint64_t(k), uint16_t(1 + 2 * k), uint16_t(2 + 2 * k));
    ASSERT_TRUE(v) << k;
    EXPECT_EQ(v->x_advance, values[k]) << k;
  }
}

// Subtables past the first max_kern_subtables are not listed: each listed
// one is searched for every pair that none of them holds, and extension
// lookups let a table name any number (a 750 KB web font with 4000 of them
// held a 200 000-character page's layout for 12.8 s). Here 200 come from a
// pair adjustment lookup and 100 more through extensions.
TEST(Kerning, ListsAtMostTheFirstKernSubtables) {
  const uint32_t kDirect = 200, kExtended = 100, kSubtable = 24;
  const uint32_t lookup_list = 26, direct = lookup_list + 6, extension = direct + 6 + 2 * kDirect;
  const uint32_t records = extension + 6 + 2 * kExtended, subtables = records + 8 * kExtended;
  fonttest::Builder g;
  g.u16(1).u16(0).u16(0).u16(10).u16(lookup_list);
  g.u16(1).tag("kern").u16(8).u16(0).u16(2).u16(0).u16(1);  // one feature, lookups 0 and 1
  g.u16(2).u16(direct - lookup_list).u16(extension - lookup_list);
  g.u16(2).u16(0).u16(kDirect);
  for (uint32_t k = 0; k < kDirect; ++k) g.u16(subtables + kSubtable * k - direct);
  g.u16(9).u16(0).u16(kExtended);
  for (uint32_t k = 0; k < kExtended; ++k) g.u16(records + 8 * k - extension);
  for (uint32_t k = 0; k < kExtended; ++k)
    g.u16(1).u16(2).u32(subtables + kSubtable * (kDirect + k) - (records + 8 * k));
  ASSERT_EQ(g.size(), subtables);
  for (uint32_t k = 0; k < kDirect + kExtended; ++k) {
    g.u16(1).u16(12).u16(4).u16(0).u16(1).u16(18);  // format 1, coverage at 12, x advance, one pair set
    g.u16(1).u16(1).u16(1);                         // coverage: glyph 1
    g.u16(1).u16(uint16_t(10 + k)).u16(uint16_t(-int(k) - 1));
  }
  std::vector<uint64_t> expected;
  for (uint32_t k = 0; k < font::max_kern_subtables; ++k) expected.push_back(subtables + kSubtable * k);
  const auto listed = font::gpos_kern_subtables(g.b, font::Range{0, g.size()});
  EXPECT_EQ(listed, expected);
  // The last listed subtable is one reached through an extension, and reads.
  ASSERT_FALSE(listed.empty());
  const uint16_t last = uint16_t(font::max_kern_subtables - 1);
  auto v = font::pair_pos_lookup(g.b, listed.back(), 1, uint16_t(10 + last));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->x_advance, -int(last) - 1);
}

TEST(Kerning, ClassDefFormats) {
  fonttest::Builder b;
  b.u16(1).u16(10).u16(3).u16(4).u16(5).u16(6);  // format 1: glyphs 10..12
  b.u16(2).u16(2).u16(20).u16(29).u16(7).u16(40).u16(40).u16(8);  // format 2 at 12
  EXPECT_EQ(font::class_def_lookup(b.b, 0, 11), 5);
  EXPECT_EQ(font::class_def_lookup(b.b, 0, 13), 0);
  EXPECT_EQ(font::class_def_lookup(b.b, 0, 9), 0);
  EXPECT_EQ(font::class_def_lookup(b.b, 12, 25), 7);
  EXPECT_EQ(font::class_def_lookup(b.b, 12, 40), 8);
  EXPECT_EQ(font::class_def_lookup(b.b, 12, 30), 0);
  EXPECT_EQ(font::class_def_lookup(b.b, 200, 1), 0);
}

}  // namespace
