// Face parsing, character mapping and variation tables on hand-made fonts.
#include "fixtures.h"
#include "font/bytes.h"
#include "font/glyf.h"
#include "font/var.h"
#include "support/testdata.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <random>
#include <filesystem>
#include <fstream>

namespace {

using fonttest::Builder;
using fonttest::make_sfnt;
using Tables = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A minimal TrueType face: one empty glyph and one square.
Tables basic_tables(uint16_t upem = 1000) {
  Builder glyf;
  glyf.u16(1).u16(0).u16(0).u16(100).u16(100).u16(3).u16(0);  // 1 contour, 4 points
  glyf.u8(1).u8(1).u8(1).u8(1);                                // flags: on-curve, long coordinates
  for (int v : {0, 100, 0, -100}) glyf.u16(uint16_t(v));
  for (int v : {0, 0, 100, 0}) glyf.u16(uint16_t(v));
  glyf.pad4();
  Builder loca;
  loca.u16(0).u16(0).u16(uint32_t(glyf.size() / 2));
  Builder hmtx;
  hmtx.u16(500).u16(0).u16(600).u16(0);
  return {{"head", fonttest::head_table(upem)},
          {"hhea", fonttest::hhea_table(800, -200, 90, 2)},
          {"maxp", fonttest::maxp_table(2)},
          {"hmtx", hmtx.b},
          {"loca", loca.b},
          {"glyf", glyf.b}};
}

std::vector<uint8_t> with(Tables t, const std::string& tag, std::vector<uint8_t> data) {
  for (auto& [name, bytes] : t)
    if (name == tag) {
      bytes = std::move(data);
      return make_sfnt(t);
    }
  t.emplace_back(tag, std::move(data));
  return make_sfnt(t);
}

std::vector<uint8_t> without(Tables t, const std::string& tag) {
  std::erase_if(t, [&](auto& e) { return e.first == tag; });
  return make_sfnt(t);
}

TEST(Face, BasicAndUnitsPerEmRange) {
  auto f = font::Face::parse(make_sfnt(basic_tables()), 0, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->num_glyphs, 2);
  EXPECT_EQ(f->ascender, 800);
  EXPECT_EQ(f->descender, -200);
  EXPECT_EQ(f->line_gap, 90);
  EXPECT_EQ(f->glyph_advance(1, {}), 600);
  EXPECT_EQ(f->glyph_advance(7, {}), 600);  // ids past numberOfHMetrics take the last
  fonttest::RecordingSink s;
  EXPECT_TRUE(f->outline(1, {}, s));
  EXPECT_EQ(s.ops(), "MLLLLZ");  // four lines, the last back to the start
  fonttest::RecordingSink none;
  EXPECT_FALSE(f->outline(2, {}, none));  // glyph id equal to the count
  EXPECT_TRUE(none.segs.empty());
  EXPECT_FALSE(f->outline(0, {}, none));  // equal loca entries: no outline
  for (auto [upem, ok] : {std::pair{16, true}, {16384, true}, {15, false}, {16385, false}})
    EXPECT_EQ(font::Face::parse(make_sfnt(basic_tables(uint16_t(upem))), 0, false).has_value(), ok) << upem;
}

TEST(Face, StrictAndLenient) {
  auto no_hmtx = without(basic_tables(), "hmtx");
  EXPECT_FALSE(font::Face::parse(no_hmtx, 0, false));
  auto lenient = font::Face::parse(no_hmtx, 0, true);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->number_of_h_metrics, 0);
  EXPECT_EQ(lenient->hmtx, font::Range{});
  EXPECT_EQ(lenient->glyph_advance(1, {}), 0);
  // Without maxp the glyph count comes from loca: a short loca of 402 bytes gives 200.
  Tables t = basic_tables();
  std::erase_if(t, [](auto& e) { return e.first == "maxp"; });
  for (auto& [name, bytes] : t)
    if (name == "loca") bytes.resize(402, 0);
  auto from_loca = font::Face::parse(make_sfnt(t), 0, true);
  ASSERT_TRUE(from_loca);
  EXPECT_EQ(from_loca->num_glyphs, 200);
  // glyf without loca, and no CFF: no face even when lenient.
  EXPECT_FALSE(font::Face::parse(without(basic_tables(), "loca"), 0, true));
  // A plain sfnt has only face 0.
  EXPECT_FALSE(font::Face::parse(make_sfnt(basic_tables()), 1, false));
}

TEST(Face, TruncatedDirectoryAndTables) {
  auto bytes = make_sfnt(basic_tables());
  // numTables larger than fits: only whole records are examined; "head" is
  // the first record here, so the face still parses.
  bytes[4] = 0x7F;
  EXPECT_TRUE(font::Face::parse(bytes, 0, false));
  // A directory that lists head after the records that fit fails.
  Tables t = basic_tables();
  std::rotate(t.begin(), t.begin() + 1, t.end());  // head last
  auto late = make_sfnt(t);
  late.resize(12 + 16 * 5 + 8);  // records 0..4 fit; head's record is cut
  EXPECT_FALSE(font::Face::parse(late, 0, false));
  // A table running past the end is cut at the end of the data.
  auto r = font::Face::find_table(bytes, 0, font::bytes::tag("glyf"));
  ASSERT_TRUE(r);
  auto data = bytes;
  uint64_t glyf_rec = 12 + 16 * 5;
  data[glyf_rec + 12] = 0x7F;  // length far beyond the data
  auto cut = font::Face::find_table(data, 0, font::bytes::tag("glyf"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->end, data.size());
}

TEST(Face, Collections) {
  // Three faces sharing tables: face 2 parses, face 3 does not.
  auto single = make_sfnt(basic_tables());
  Builder ttc;
  ttc.tag("ttcf").u32(0x00010000).u32(3);
  uint32_t base = 12 + 12;
  for (int i = 0; i < 3; ++i) ttc.u32(base + uint32_t(i * single.size()));
  for (int i = 0; i < 3; ++i) {
    auto copy = single;
    // Table offsets are from the start of the file.
    for (size_t k = 0; k < 6; ++k) {
      uint8_t* rec = copy.data() + 12 + 16 * k + 8;
      uint32_t off = font::bytes::be32(rec) + base + uint32_t(i * single.size());
      rec[0] = uint8_t(off >> 24), rec[1] = uint8_t(off >> 16), rec[2] = uint8_t(off >> 8), rec[3] = uint8_t(off);
    }
    ttc.bytes(copy);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    auto f = font::Face::parse(ttc.b, i, false);
    ASSERT_TRUE(f) << i;
    EXPECT_EQ(f->face_offset(), base + i * single.size());
  }
  EXPECT_FALSE(font::Face::parse(ttc.b, 3, false));
}

// A font file mapped holds the file's bytes and parses into the face its
// bytes read into memory make, for a plain face, a face of a collection and
// a WOFF2 file (decoded into bytes of its own); the face keeps the mapping
// after the mapped bytes it was made from are gone.
TEST(FaceBytes, AMappedFileParsesAsItsBytesRead) {
  struct Case {
    const char* file;
    uint32_t index;
  } cases[] = {{"tests/font/data/dejavu-subset.ttf", 0}, {"tests/font/data/two-faces.ttc", 1},
               {"tests/font/data/dejavu-subset.woff2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = testsupport::source_path(c.file);
    const std::vector<uint8_t> read = fonttest::read_bytes(path);
    auto mapped = font::FaceBytes::map_file(path.string());
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(std::ranges::equal(*mapped, read));
    auto from_map = font::Face::parse(std::move(*mapped), c.index, false);
    mapped.reset();
    auto from_read = font::Face::parse(read, c.index, false);
    ASSERT_TRUE(from_map && from_read);
    EXPECT_TRUE(std::ranges::equal(from_map->data, from_read->data));
    EXPECT_EQ(from_map->family, from_read->family);
    EXPECT_EQ(from_map->num_glyphs, from_read->num_glyphs);
    EXPECT_EQ(from_map->face_offset(), from_read->face_offset());
    uint16_t g = from_map->glyph_index_or_symbol('A');
    EXPECT_NE(g, 0);
    EXPECT_EQ(g, from_read->glyph_index_or_symbol('A'));
  }
}

TEST(FaceBytes, OnlyARegularFileWithBytesIsMapped) {
  const auto empty = std::filesystem::temp_directory_path() / ("face-bytes-empty-" + std::to_string(::getpid()));
  { std::ofstream(empty.string()).flush(); }
  for (const std::string& path : {testsupport::source_path("tests/font/data/missing.ttf").string(),
                                  testsupport::source_path("tests/font/data").string(), empty.string()}) {
    EXPECT_FALSE(font::FaceBytes::map_file(path)) << path;
  }
  std::filesystem::remove(empty);
}

std::vector<uint8_t> os2_table(uint16_t weight, uint16_t fs_selection, int16_t typo_asc, int16_t typo_desc,
                               int16_t typo_gap, uint16_t win_asc, uint16_t win_desc, uint16_t version = 4) {
  Builder o;
  o.u16(version).u16(0).u16(weight).u16(5);
  while (o.size() < 62) o.u8(0);
  o.u16(fs_selection).u16(0).u16(0);
  o.u16(uint16_t(typo_asc)).u16(uint16_t(typo_desc)).u16(uint16_t(typo_gap)).u16(win_asc).u16(win_desc);
  while (o.size() < 96) o.u8(0);
  return o.b;
}

TEST(Face, StyleAndVerticalMetrics) {
  auto parse = [](Tables t) { return *font::Face::parse(make_sfnt(t), 0, false); };
  Tables t = basic_tables();
  auto set = [&](const std::string& tag, std::vector<uint8_t> d) {
    for (auto& [n, b] : t)
      if (n == tag) b = d;
    if (std::none_of(t.begin(), t.end(), [&](auto& e) { return e.first == tag; })) t.emplace_back(tag, d);
  };
  set("OS/2", os2_table(0, 0, 700, -300, 0, 900, 300));
  auto f = parse(t);
  EXPECT_EQ(f.weight, 400);  // usWeightClass 0 keeps macStyle's weight
  EXPECT_EQ(f.ascender, 800);  // no USE_TYPO_METRICS and hhea non-zero: hhea
  set("OS/2", os2_table(600, 0, 700, -300, 0, 900, 300));
  EXPECT_TRUE(parse(t).bold);  // weight 600 is bold without the BOLD bit
  set("OS/2", os2_table(1001, 0x80 | 0x01, 700, -300, 10, 900, 300));
  f = parse(t);
  EXPECT_EQ(f.weight, 400);
  EXPECT_TRUE(f.italic);
  EXPECT_EQ(f.ascender, 700);  // USE_TYPO_METRICS
  EXPECT_EQ(f.line_gap, 10);
  // hhea ascender and descender both 0.
  set("hhea", fonttest::hhea_table(0, 0, 0, 2));
  set("OS/2", os2_table(400, 0, 800, -200, 0, 900, 300));
  EXPECT_EQ(parse(t).ascender, 800);
  set("OS/2", os2_table(400, 0, 0, 0, 0, 40000, 300));
  f = parse(t);
  EXPECT_EQ(f.ascender, 32767);
  EXPECT_EQ(f.descender, -300);
  EXPECT_EQ(f.line_gap, 0);
  EXPECT_TRUE(f.metrics_from_win);
  set("OS/2", os2_table(400, 0, 0, 0, 0, 0, 0));
  f = parse(t);
  EXPECT_EQ(f.ascender, 800);
  EXPECT_EQ(f.descender, -200);
}

// cmap tables made of (platform, encoding, subtable bytes) records.
std::vector<uint8_t> cmap_of(const std::vector<std::tuple<uint16_t, uint16_t, std::vector<uint8_t>>>& records) {
  Builder c;
  c.u16(0).u16(uint32_t(records.size()));
  uint32_t offset = 4 + 8 * uint32_t(records.size());
  for (auto& [p, e, sub] : records) {
    c.u16(p).u16(e).u32(offset);
    offset += uint32_t(sub.size());
  }
  for (auto& r : records) c.bytes(std::get<2>(r));
  return c.b;
}

std::vector<uint8_t> format4(uint16_t start, uint16_t end, uint16_t delta) {
  Builder s;
  s.u16(4).u16(32).u16(0).u16(4).u16(0).u16(0).u16(0);
  s.u16(end).u16(0xFFFF).u16(0).u16(start).u16(0xFFFF).u16(delta).u16(1).u16(0).u16(0);
  return s.b;
}
std::vector<uint8_t> format12(uint32_t start, uint32_t end, uint32_t glyph) {
  Builder s;
  s.u16(12).u16(0).u32(28).u32(0).u32(1).u32(start).u32(end).u32(glyph);
  return s.b;
}
std::vector<uint8_t> format0(uint8_t code, uint8_t glyph) {
  Builder s;
  s.u16(0).u16(262).u16(0);
  for (int i = 0; i < 256; ++i) s.u8(i == code ? glyph : 0);
  return s.b;
}

TEST(Cmap, SubtableChoice) {
  auto choose = [](const std::vector<uint8_t>& c) {
    return font::choose_cmap_subtable(c, font::Range{0, c.size()});
  };
  auto c = cmap_of({{3, 1, format4(65, 70, 0)}, {3, 10, format12(65, 70, 1)}});
  EXPECT_EQ(choose(c)->format, 12);
  c = cmap_of({{0, 3, format4(65, 70, 0)}, {3, 1, format4(65, 70, 5)}});
  EXPECT_EQ(font::cmap_lookup(c, *choose(c), 65), 70u);  // (3,1) beats (0,3)
  c = cmap_of({{3, 1, format4(65, 70, 1)}, {3, 1, format4(65, 70, 2)}});
  EXPECT_EQ(font::cmap_lookup(c, *choose(c), 65), 66u);  // the first of equals
  c = cmap_of({{3, 10, format4(65, 70, 1)}});
  EXPECT_FALSE(choose(c));  // (3,10) in format 4 is ignored
  auto f13 = format12(65, 70, 1);
  f13[1] = 13;
  EXPECT_FALSE(choose(cmap_of({{0, 4, f13}})));
  // A cut-off last encoding record voids the whole choice.
  c = cmap_of({{3, 1, format4(65, 70, 1)}});
  c[3] = 2;  // numTables 2: the second record overlaps the subtable
  c.resize(4 + 8 + 4);
  EXPECT_FALSE(choose(c));
}

TEST(Cmap, Lookups) {
  auto c = cmap_of({{3, 1, format4(1, 1, 65535)}});
  auto sub = *font::choose_cmap_subtable(c, font::Range{0, c.size()});
  EXPECT_EQ(font::cmap_lookup(c, sub, 1), 0u);  // (1 + 65535) mod 65536
  EXPECT_EQ(font::cmap_lookup(c, sub, 0x10000), 0u);
  auto c0 = cmap_of({{1, 0, format0(65, 9)}});
  auto s0 = *font::choose_cmap_subtable(c0, font::Range{0, c0.size()});
  EXPECT_EQ(font::cmap_lookup(c0, s0, 65), 9u);
  EXPECT_EQ(font::cmap_lookup(c0, s0, 256), 0u);
  // Format 12 answers raw ids; the face clamps them to its glyph count.
  auto c12 = cmap_of({{3, 10, format12(0x1F600, 0x1F601, 5)}});
  auto s12 = *font::choose_cmap_subtable(c12, font::Range{0, c12.size()});
  EXPECT_EQ(font::cmap_lookup(c12, s12, 0x1F601), 6u);
  auto f = font::Face::parse(with(basic_tables(), "cmap", c12), 0, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->glyph_index_or_symbol(0x1F601), 0u);  // 6 is not below 2 glyphs
}

TEST(Cmap, SymbolRetryAndPlatformLookup) {
  auto c = cmap_of({{3, 0, format4(0xF020, 0xF0FF, uint16_t(1 - 0xF041))}});
  auto f = font::Face::parse(with(basic_tables(), "cmap", c), 0, false);
  ASSERT_TRUE(f && f->cmap_subtable && f->cmap_subtable->symbol);
  EXPECT_EQ(f->glyph_index_or_symbol(0x41), 1u);
  EXPECT_EQ(f->glyph_index_or_symbol(0x141), 0u);
  // glyph_in_cmap with (1, 0) on a font whose Macintosh subtable is format 2.
  std::vector<uint8_t> f2 = {0, 2, 0, 6, 0, 0};
  auto c2 = cmap_of({{1, 0, f2}, {3, 1, format4(65, 66, uint16_t(1 - 65))}});
  auto g = font::Face::parse(with(basic_tables(), "cmap", c2), 0, false);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->glyph_in_cmap(1, 0, 65), 0u);
  EXPECT_EQ(g->glyph_in_cmap(3, 1, 65), 1u);
}

std::vector<uint8_t> fvar_table(uint16_t axis_count, uint16_t axis_size, uint16_t major,
                                std::vector<std::array<float, 3>> axes, uint16_t instance_count = 0,
                                uint16_t instance_size = 0) {
  Builder f;
  f.u16(major).u16(0).u16(16).u16(2).u16(axis_count).u16(axis_size).u16(instance_count).u16(instance_size);
  for (auto& a : axes) {
    f.tag("wght");
    for (float v : a) f.u32(uint32_t(int32_t(v * 65536)));
    f.u16(0).u16(256);
    for (int i = 20; i < axis_size; ++i) f.u8(0);
  }
  for (int i = 0; i < instance_count; ++i) {
    f.u16(300).u16(0);
    for (size_t a = 0; a < axes.size(); ++a) f.u32(uint32_t(int32_t(500 * 65536)));
  }
  return f.b;
}

TEST(Variations, FvarValidation) {
  auto vars = [](std::vector<uint8_t> fvar) {
    auto f = font::Face::parse(with(basic_tables(), "fvar", fvar), 0, false);
    EXPECT_TRUE(f);
    return f ? f->variations.get() != nullptr : false;
  };
  EXPECT_TRUE(vars(fvar_table(1, 20, 1, {{100, 400, 900}})));
  EXPECT_FALSE(vars(fvar_table(1, 16, 1, {{100, 400, 900}})));
  EXPECT_FALSE(vars(fvar_table(1, 20, 2, {{100, 400, 900}})));
  std::vector<std::array<float, 3>> many(65, {100, 400, 900});
  EXPECT_FALSE(vars(fvar_table(65, 20, 1, many)));
  auto cut = fvar_table(1, 20, 1, {{100, 400, 900}});
  cut.resize(16 + 17);
  EXPECT_FALSE(vars(cut));
  // min above default is stored as the default.
  auto f = font::Face::parse(with(basic_tables(), "fvar", fvar_table(1, 20, 1, {{200, 100, 900}})), 0, false);
  EXPECT_EQ(f->variations->axes[0].min, 100);
  // Instances: a record of exactly 4 × axisCount + 4 bytes is read; one less is not.
  f = font::Face::parse(with(basic_tables(), "fvar", fvar_table(1, 20, 1, {{100, 400, 900}}, 1, 8)), 0, false);
  ASSERT_EQ(f->variations->instances.size(), 1u);
  EXPECT_EQ(f->variations->instances[0].coords[0], 500);
  f = font::Face::parse(with(basic_tables(), "fvar", fvar_table(1, 20, 1, {{100, 400, 900}}, 1, 7)), 0, false);
  EXPECT_TRUE(f->variations->instances.empty());
}

TEST(Variations, AvarMapsSortedAndDeduplicated) {
  Builder avar;
  avar.u16(1).u16(0).u16(0).u16(1).u16(4);
  for (auto [from, to] : {std::pair{0.5f, 0.25f}, {-1.0f, -1.0f}, {0.5f, 0.75f}, {1.0f, 1.0f}})
    avar.u16(uint16_t(int16_t(from * 16384))).u16(uint16_t(int16_t(to * 16384)));
  Tables t = basic_tables();
  t.emplace_back("fvar", fvar_table(1, 20, 1, {{100, 400, 900}}));
  t.emplace_back("avar", avar.b);
  auto f = font::Face::parse(make_sfnt(t), 0, false);
  ASSERT_TRUE(f && f->variations);
  auto& map = f->variations->avar.at(0);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].first, -1);
  EXPECT_EQ(map[1], (std::pair{0.5f, 0.25f}));
  // A mismatching axis count voids avar.
  avar.b[7] = 2;
  t.back().second = avar.b;
  EXPECT_TRUE(font::Face::parse(make_sfnt(t), 0, false)->variations->avar.empty());
}

TEST(Variations, PointNumbersAndPackedDeltas) {
  std::vector<uint8_t> all = {0};
  auto p = font::var::read_point_numbers(all, 0, 1);
  ASSERT_TRUE(p && p->all);
  std::vector<uint8_t> empty = {0x80, 0x00};
  p = font::var::read_point_numbers(empty, 0, 2);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->all);
  EXPECT_TRUE(p->numbers.empty());
  std::vector<uint8_t> runs = {3, 0x01, 2, 3, 0x80, 0x01, 0x00};  // 2 bytes then a word run
  p = font::var::read_point_numbers(runs, 0, runs.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->numbers, (std::vector<uint16_t>{2, 5, 261}));
  EXPECT_FALSE(font::var::read_point_numbers(runs, 0, 4));
  // Deltas: bytes, words, zeros and 32-bit values.
  std::vector<uint8_t> d = {0x01, 0xFF, 0x05, 0x40, 0x01, 0x00, 0x81, 0xC0, 0x00, 0x01, 0x00, 0x00};
  std::vector<float> out;
  auto n = font::var::read_packed_deltas(d, d.size(), 0, 6, out);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, d.size());
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(out[2], 256);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 65536);
  std::vector<float> more;
  EXPECT_FALSE(font::var::read_packed_deltas(d, d.size(), 0, 7, more));
}

TEST(Variations, InferDeltas) {
  std::vector<font::var::Point> pts = {{0, 0}, {100, 0}, {200, 0}, {100, 100}};
  std::vector<uint64_t> ends = {3};
  // One touched point: the contour moves rigidly.
  std::vector<float> dx = {0, 0, 10, 0}, dy = {0, 0, 5, 0};
  std::vector<uint8_t> touched = {0, 0, 1, 0};
  font::var::infer_deltas(pts, dx, dy, touched, ends);
  EXPECT_EQ(dx, (std::vector<float>{10, 10, 10, 10}));
  EXPECT_EQ(dy, (std::vector<float>{5, 5, 5, 5}));
  // Points 0 and 2 touched: 1 interpolates in x; same unvaried y with
  // different deltas gives 0 in y.
  dx = {0, 0, 20, 0}, dy = {4, 0, 8, 0};
  touched = {1, 0, 1, 0};
  font::var::infer_deltas(pts, dx, dy, touched, ends);
  EXPECT_EQ(dx[1], 10);
  EXPECT_EQ(dy[1], 0);
  EXPECT_EQ(dx[3], 10);  // x 100 between 0 and 200
  EXPECT_EQ(dy[3], 0);   // between points 2 and 0, whose y are equal and deltas differ
}

TEST(Variations, RegionScalars) {
  // A region list of one axis: start 0, peak 1, end 1; and one peaking at -1.
  Builder r;
  r.u16(1).u16(2).u16(0).u16(16384).u16(16384).u16(uint16_t(-16384)).u16(uint16_t(-16384)).u16(0);
  float half = 0.5f, full = 1.0f;
  EXPECT_EQ(*font::var::region_scalar(r.b, 0, 0, std::span(&half, 1)), 0.5f);
  EXPECT_EQ(*font::var::region_scalar(r.b, 0, 0, std::span(&full, 1)), 1.0f);
  EXPECT_EQ(*font::var::region_scalar(r.b, 0, 1, std::span(&half, 1)), 0.0f);  // peak -1, positive coordinate
  EXPECT_EQ(*font::var::region_scalar(r.b, 0, 5, std::span(&half, 1)), 0.0f);  // not a region
}

// Deltas worked out with the region memo are bit for bit those worked out
// without it, over seeded stores whose columns name regions again and again,
// some lists unusable (more axes than a face has) and some regions absent
// (past the list's count), a store's memo carried across its items and
// changing coordinates. The memo exists because a 460 KB font whose advances
// named one 64-axis region in 65535 columns held a page of 200 weights for
// more than 90 s (6.3 s now).
TEST(Variations, RegionMemoGivesTheDeltasWorkedOutWithoutIt) {
  std::mt19937 rng(20270103);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  font::var::RegionMemo memo;
  size_t compared = 0, failed = 0;
  for (int round = 0; round < 40; ++round) {
    memo = {};  // a memo serves the bytes of one face
    const uint16_t axes = uint16_t(pick(1, 4)), regions = uint16_t(pick(1, 12)), columns = uint16_t(pick(1, 40));
    const uint16_t items = uint16_t(pick(1, 6)), words = uint16_t(pick(0, columns));
    const bool unusable = pick(0, 3) == 0;  // a list of more axes than any face has
    Builder b;
    b.u16(1).u32(12).u16(1).u32(0);  // format 1, region list at 12, one data at (patched)
    b.u16(unusable ? 65 : axes).u16(regions);
    for (int r = 0; r < regions * axes; ++r) {
      int peak = pick(-16384, 16384), start = std::min(peak, pick(-16384, 16384)), end = std::max(peak, pick(-16384, 16384));
      if (pick(0, 4) == 0) peak = 0;
      b.u16(uint16_t(start)).u16(uint16_t(peak)).u16(uint16_t(end));
    }
    const uint32_t data = uint32_t(b.size());
    for (int k = 0; k < 4; ++k) b.b[8 + k] = uint8_t(data >> (24 - 8 * k));
    b.u16(items).u16(words).u16(columns);
    for (int c = 0; c < columns; ++c) b.u16(uint16_t(pick(0, regions + 1)));  // some past the count
    for (int it = 0; it < items; ++it)
      for (int c = 0; c < columns; ++c) {
        if (c < words) b.u16(uint16_t(pick(-300, 300)));
        else b.u8(uint8_t(pick(-100, 100)));
      }
    for (int q = 0; q < 6; ++q) {
      std::vector<float> coords;
      for (int a = 0; a < axes; ++a) coords.push_back(float(pick(-16384, 16384)) / 16384.0f);
      for (uint16_t it = 0; it < items; ++it) {
        auto plain = font::var::item_delta(b.b, 0, 0, it, coords);
        auto memoised = font::var::item_delta(b.b, 0, 0, it, coords, &memo);
        ASSERT_EQ(plain.has_value(), memoised.has_value()) << round << " " << it;
        if (plain) EXPECT_EQ(std::bit_cast<uint32_t>(*plain), std::bit_cast<uint32_t>(*memoised)) << round;
        ++compared;
        failed += !plain;
      }
    }
  }
  EXPECT_GT(compared - failed, 100u);
  EXPECT_GT(failed, 0u);
}

// A face keeps a memo for each of its last four stores, the one least
// recently taken giving way to a fifth.
TEST(Variations, FaceMemosOfItsStores) {
  font::var::SharedRegionMemo memos;
  for (uint64_t store : {10, 20, 30, 40}) memos.of(store).list = store;
  memos.of(10);                      // 20 is now the least recently taken
  EXPECT_EQ(memos.of(50).list, 0u);  // a fresh memo, in 20's place
  for (uint64_t store : {10, 30, 40}) EXPECT_EQ(memos.of(store).list, store);
  EXPECT_EQ(memos.of(20).list, 0u);
}

// A face's advances keep the scalars of the regions they used, for the
// coordinates asked.
TEST(Variations, AdvancesKeepTheirRegionScalars) {
  auto face = font::Face::parse(fonttest::read_bytes(std::filesystem::path("tests/font/data/variable.ttf")), 0, false);
  ASSERT_TRUE(face && face->variations && face->variations->hvar);
  const float coords[] = {0.6f, 0.0f};
  const float advance = face->glyph_advance(1, coords);
  const font::var::RegionMemo& memo = face->variations->region_memo->of(face->variations->hvar->store);
  EXPECT_TRUE(std::ranges::equal(memo.coords, coords));
  EXPECT_FALSE(memo.known.empty());
  EXPECT_EQ(face->glyph_advance(1, coords), advance);
}

}  // namespace
