// Subset fonts for PDF output (checked by fontTools) and PDF font metrics.
#include <cstdio>
#include <fstream>

#include "fixtures.h"
#include "font/bytes.h"
#include "font/cff.h"
#include "font/subset.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;

// fontTools opens both fonts, decompiles every table of the subset, and
// compares the flattened coordinates of the kept glyphs with the original's.
const char* kCompareScript = R"(
import sys
from fontTools.ttLib import TTFont
orig, sub = TTFont(sys.argv[1]), TTFont(sys.argv[2])
for tag in sub.keys():
    sub[tag]
og, sg = orig['glyf'], sub['glyf']
assert len(orig.getGlyphOrder()) == len(sub.getGlyphOrder())
same = diff = emptied = 0
for gid in map(int, sys.argv[3].split(',')):
    a, b = og[orig.getGlyphName(gid)], sg[sub.getGlyphName(gid)]
    ca, ea, fa = a.getCoordinates(og)
    cb, eb, fb = b.getCoordinates(sg)
    if list(ca) == list(cb) and list(ea) == list(eb): same += 1
    else: diff += 1
for gid in range(len(orig.getGlyphOrder())):
    if sg[sub.getGlyphName(gid)].numberOfContours == 0: emptied += 1
print(same, diff, emptied, sub['head'].indexToLocFormat)
)";

TEST(Subset, FontToolsReadsTheSubsetAndItsOutlines) {
  FONT_OR_SKIP(path, "truetype/dejavu/DejaVuSans.ttf");
  auto face = font::Face::parse(fonttest::read_bytes(path), 0, false);
  ASSERT_TRUE(face);
  std::vector<uint16_t> wanted;
  for (uint32_t c : {0x41u, 0xC0u, 0xE9u, 0x1EA0u, 0x66u})  // A, À, é (composites), Ạ, f
    wanted.push_back(uint16_t(face->glyph_index_or_symbol(c)));
  wanted.push_back(60000);  // ignored: not below the glyph count
  auto bytes = font::subset_glyphs(*face, wanted);
  ASSERT_TRUE(bytes);
  // The whole file sums to the magic number.
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= bytes->size(); i += 4) sum += font::bytes::be32(bytes->data() + i);
  EXPECT_EQ(sum, 0xB1B0AFBAu);
  EXPECT_EQ(font::bytes::be16(bytes->data() + 4), 9);  // cvt, fpgm, prep present
  EXPECT_EQ(font::bytes::be16(bytes->data() + 6), 128);
  EXPECT_EQ(font::bytes::be16(bytes->data() + 8), 3);
  EXPECT_EQ(font::bytes::be16(bytes->data() + 10), 16);

  // Our own reader: the kept glyphs (and their components) draw as before.
  auto sub = font::Face::parse(*bytes, 0, false);
  ASSERT_TRUE(sub);
  ASSERT_EQ(sub->num_glyphs, face->num_glyphs);
  for (uint16_t g : wanted) {
    if (g >= face->num_glyphs) continue;
    fonttest::RecordingSink a, b;
    EXPECT_TRUE(face->outline(g, {}, a));
    EXPECT_TRUE(sub->outline(g, {}, b));
    EXPECT_EQ(a.ops(), b.ops()) << g;
  }

  fs::path out = fs::temp_directory_path() / ("larkspan-subset-" + std::to_string(getpid()) + ".ttf");
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), long(bytes->size()));
  fs::path script = fs::temp_directory_path() / ("larkspan-subset-" + std::to_string(getpid()) + ".py");
  std::ofstream(script) << kCompareScript;
  std::string ids;
  for (uint16_t g : wanted)
    if (g < face->num_glyphs) ids += (ids.empty() ? "" : ",") + std::to_string(g);
  std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "' '" + out.string() + "' " + ids;
  FILE* p = popen(cmd.c_str(), "r");
  int same = -1, diff = -1, emptied = -1, loca_format = -1;
  if (p) {
    if (std::fscanf(p, "%d %d %d %d", &same, &diff, &emptied, &loca_format) != 4) same = -1;
    pclose(p);
  }
  fs::remove(out);
  fs::remove(script);
  if (same < 0) {
    if (std::getenv("CI")) FAIL() << "fontTools did not run";
    GTEST_SKIP() << "python3-fonttools missing";
  }
  EXPECT_EQ(same, 5);
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(loca_format, 1);
  // Everything but the kept glyphs, their components and glyph 0 is emptied.
  EXPECT_GT(emptied, face->num_glyphs - 20);
}

TEST(Subset, ClosureAndTableSet) {
  auto bytes = fonttest::read_bytes(fs::path("tests/font/data/dejavu-subset.ttf"));
  auto face = font::Face::parse(bytes, 0, false);
  ASSERT_TRUE(face);
  auto empty = font::subset_glyphs(*face, {});
  ASSERT_TRUE(empty);
  auto sub = font::Face::parse(*empty, 0, false);
  ASSERT_TRUE(sub);
  fonttest::RecordingSink s0, s1;
  EXPECT_EQ(face->outline(0, {}, s0), sub->outline(0, {}, s1));  // glyph 0 always stays
  EXPECT_EQ(s0.ops(), s1.ops());
  uint16_t a = uint16_t(face->glyph_index_or_symbol('A'));
  fonttest::RecordingSink none;
  EXPECT_FALSE(sub->outline(a, {}, none));
  // A font without cvt, fpgm and prep gives six tables.
  auto plain = font::Face::parse(fonttest::read_bytes(fs::path("tests/font/data/variable.ttf")), 0, false);
  auto six = font::subset_glyphs(*plain, {});
  ASSERT_TRUE(six);
  EXPECT_EQ(font::bytes::be16(six->data() + 4), 6);
  EXPECT_EQ(font::bytes::be16(six->data() + 6), 64);
  EXPECT_EQ(font::bytes::be16(six->data() + 8), 2);
  EXPECT_EQ(font::bytes::be16(six->data() + 10), 32);
  // A composite keeps its components: À uses A.
  uint16_t agrave = uint16_t(face->glyph_index_or_symbol(0xC0));
  auto with_grave = font::Face::parse(*font::subset_glyphs(*face, std::vector<uint16_t>{agrave}), 0, false);
  fonttest::RecordingSink sa;
  EXPECT_TRUE(with_grave->outline(a, {}, sa));
  // CFF faces are not subset.
  auto cff = font::Face::parse(fonttest::read_bytes(fs::path("tests/font/data/cantarell-subset.otf")), 0, false);
  ASSERT_TRUE(cff);
  EXPECT_FALSE(font::subset_glyphs(*cff, {}));
}

// The glyph id drawing `cid` in a CID-keyed program (its charset holds the
// CIDs), or `cid` itself in a name-keyed one.
uint16_t glyph_of(const font::Face& f, uint16_t cid) {
  if (!f.cff->is_cid) return cid;
  auto cids = font::cff::charset(*f.cff, f.data);
  auto it = std::find(cids.begin(), cids.end(), cid);
  return it == cids.end() ? 0 : uint16_t(it - cids.begin());
}

// CFF programs cut down: the kept glyphs draw as before under their ids,
// the others draw nothing, and a CID-keyed program keeps only the glyphs
// and font dicts used.
TEST(Subset, CffKeepsTheGlyphsUsed) {
  struct {
    const char* name;
    std::optional<fs::path> path;
    uint32_t index;
    std::vector<uint32_t> text, absent;
  } cases[] = {
      {"name-keyed", fs::path("tests/font/data/cantarell-subset.otf"), 0, {'W', 'a', 'v', 'e'}, {'A', 'T'}},
      {"CID-keyed, in a collection", fonttest::system_font("opentype/noto/NotoSerifCJK-Regular.ttc"), 1,
       {0x6F22, 0x5B57, 'A'}, {0x4E00, 'B'}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.path) {
      if (std::getenv("CI")) ADD_FAILURE() << "font missing";
      continue;
    }
    auto face = font::Face::parse(fonttest::read_bytes(*c.path), c.index, false);
    ASSERT_TRUE(face && face->cff);
    std::vector<uint16_t> glyphs;
    for (uint32_t ch : c.text) glyphs.push_back(uint16_t(face->glyph_index_or_symbol(ch)));
    auto bytes = font::subset_cff(*face, glyphs);
    ASSERT_TRUE(bytes);
    auto sub = font::Face::from_cff(*bytes);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->cff->is_cid, face->cff->is_cid);
    EXPECT_EQ(sub->num_glyphs, face->cff->is_cid ? glyphs.size() + 1 : face->num_glyphs);
    for (uint16_t g : glyphs) {
      fonttest::RecordingSink a, b;
      ASSERT_TRUE(face->outline(g, {}, a));
      ASSERT_TRUE(sub->outline(glyph_of(*sub, g), {}, b)) << g;
      ASSERT_EQ(a.segs.size(), b.segs.size()) << g;
      for (size_t k = 0; k < a.segs.size(); ++k)
        for (int v = 0; v < 6; ++v) EXPECT_EQ(a.segs[k].v[v], b.segs[k].v[v]) << g;
    }
    for (uint32_t ch : c.absent) {
      uint16_t g = uint16_t(face->glyph_index_or_symbol(ch));
      fonttest::RecordingSink none;
      EXPECT_EQ(glyph_of(*sub, g) == 0 || !sub->outline(glyph_of(*sub, g), {}, none), true) << ch;
    }
    // Unused subroutines are emptied, never renumbered.
    EXPECT_EQ(sub->cff->global_subrs.count, face->cff->global_subrs.count);
    EXPECT_LT(bytes->size(), face->cff->char_strings.end - face->cff->table_start);
    if (face->cff->is_cid) {
      // Its CIDs are glyph ids now: the collection it names is Adobe-Identity.
      ASSERT_EQ(sub->cff->strings.count, face->cff->strings.count + 2);
      for (auto [k, want] : {std::pair{2u, "Adobe"}, std::pair{1u, "Identity"}}) {
        auto r = font::cff::index_get(*bytes, sub->cff->strings, sub->cff->strings.count - k);
        ASSERT_TRUE(r);
        EXPECT_EQ(std::string(bytes->begin() + long(r->start), bytes->begin() + long(r->end)), want);
      }
      EXPECT_LT(sub->cff->font_dicts.size(), face->cff->font_dicts.size());
      EXPECT_LT(bytes->size(), 100000u);
    }
  }
  // Faces of other outlines, and CFF2 ones, are not cut down here.
  auto tt = font::Face::parse(fonttest::read_bytes(fs::path("tests/font/data/dejavu-subset.ttf")), 0, false);
  auto cff2 = font::Face::parse(fonttest::read_bytes(fs::path("tests/font/data/variable-cff2.otf")), 0, false);
  ASSERT_TRUE(tt && cff2);
  EXPECT_FALSE(font::subset_cff(*tt, {}));
  EXPECT_FALSE(font::subset_cff(*cff2, {}));
}

// A face of a collection lifted out whole reads as the same face.
TEST(Subset, ExtractFaceFromCollection) {
  auto bytes = fonttest::read_bytes(fs::path("tests/font/data/two-faces.ttc"));
  for (uint32_t index : {0u, 1u}) {
    auto face = font::Face::parse(bytes, index, false);
    ASSERT_TRUE(face);
    auto alone = font::extract_face(*face);
    ASSERT_TRUE(alone);
    EXPECT_EQ(font::bytes::be32(alone->data()), 0x00010000u);
    auto back = font::Face::parse(*alone, 0, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->family, face->family);
    EXPECT_EQ(back->num_glyphs, face->num_glyphs);
    uint16_t g = uint16_t(face->glyph_index_or_symbol('W'));
    fonttest::RecordingSink a, b;
    EXPECT_TRUE(face->outline(g, {}, a));
    EXPECT_TRUE(back->outline(g, {}, b));
    EXPECT_EQ(a.ops(), b.ops());
    EXPECT_LT(alone->size(), bytes.size());
  }
}

TEST(PdfMetrics, FromInstalledFaces) {
  FONT_OR_SKIP(sans, "truetype/dejavu/DejaVuSans.ttf");
  FONT_OR_SKIP(mono, "truetype/dejavu/DejaVuSansMono.ttf");
  FONT_OR_SKIP(serif, "truetype/liberation2/LiberationSerif-Regular.ttf");
  auto m = font::Face::parse(fonttest::read_bytes(sans), 0, false)->pdf_metrics();
  EXPECT_EQ(m.bbox[0], -2090);
  EXPECT_EQ(m.bbox[3], 2524);
  EXPECT_EQ(m.units_per_em, 2048);
  EXPECT_EQ(m.ascent, 1901);
  EXPECT_EQ(m.cap_height, 1710);  // OS/2 version 1: 0.9 × 1901, truncated
  EXPECT_FALSE(m.serif);
  EXPECT_FALSE(m.fixed_pitch);
  EXPECT_TRUE(font::Face::parse(fonttest::read_bytes(mono), 0, false)->pdf_metrics().fixed_pitch);
  m = font::Face::parse(fonttest::read_bytes(serif), 0, false)->pdf_metrics();
  EXPECT_EQ(m.cap_height, 1341);
  EXPECT_TRUE(m.serif);
}

}  // namespace
