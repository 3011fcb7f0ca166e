// TrueType composites, the per-outline work budget, and the rasteriser's
// coverage rules.
#include <chrono>

#include "base/cpu.h"
#include "fixtures.h"
#include "font/glyf.h"
#include "font/raster.h"
#include "font/var.h"
#include "support/allocations.h"
#include "support/testdata.h"

namespace {

using fonttest::Builder;
using Bytes = std::vector<uint8_t>;

Bytes square_glyph(int size) {
  Builder g;
  g.u16(1).u16(0).u16(0).u16(uint32_t(size)).u16(uint32_t(size)).u16(3).u16(0);
  g.u8(1).u8(1).u8(1).u8(1);
  for (int v : {0, size, 0, -size}) g.u16(uint16_t(v));
  for (int v : {0, 0, size, 0}) g.u16(uint16_t(v));
  return g.b;
}

struct Component {
  uint16_t flags;
  uint16_t glyph;
  int16_t a, b;
  std::vector<int16_t> transform;  // F2Dot14 values
};

Bytes composite_glyph(const std::vector<Component>& comps) {
  Builder g;
  g.u16(0xFFFF).u16(0).u16(0).u16(0).u16(0);
  for (size_t i = 0; i < comps.size(); ++i) {
    const Component& c = comps[i];
    uint16_t flags = uint16_t(c.flags | 0x0001 | (i + 1 < comps.size() ? 0x0020 : 0));
    g.u16(flags).u16(c.glyph).u16(uint16_t(c.a)).u16(uint16_t(c.b));
    for (int16_t t : c.transform) g.u16(uint16_t(t));
  }
  return g.b;
}

// A face whose glyph i is glyphs[i] (glyph 0 empty).
std::optional<font::Face> face_of(const std::vector<Bytes>& glyphs) {
  Builder glyf, loca;
  for (const Bytes& g : glyphs) {
    loca.u32(uint32_t(glyf.size()));
    glyf.bytes(g).pad4();
  }
  loca.u32(uint32_t(glyf.size()));
  Builder hmtx;
  hmtx.u16(500).u16(0);
  return font::Face::parse(fonttest::make_sfnt({{"head", fonttest::head_table(1000, 0, true)},
                                                {"hhea", fonttest::hhea_table(800, -200, 0, 1)},
                                                {"maxp", fonttest::maxp_table(uint16_t(glyphs.size()))},
                                                {"hmtx", hmtx.b},
                                                {"loca", loca.b},
                                                {"glyf", glyf.b}}),
                           0, false);
}

TEST(Glyf, Composites) {
  const uint16_t XY = 0x0002, SCALE = 0x0008, SCALED_OFFSET = 0x0800, UNSCALED_OFFSET = 0x1000;
  auto face = face_of({{},
                       square_glyph(100),
                       composite_glyph({{XY, 1, 10, 20, {}}, {0, 1, 3, 2, {}}}),
                       composite_glyph({{XY | SCALE | SCALED_OFFSET, 1, 100, 0, {8192}}}),
                       composite_glyph({{XY | SCALE | SCALED_OFFSET | UNSCALED_OFFSET, 1, 100, 0, {8192}}}),
                       composite_glyph({{XY, 5, 0, 0, {}}, {XY, 1, 0, 0, {}}})});
  ASSERT_TRUE(face);
  fonttest::RecordingSink s;
  ASSERT_TRUE(face->outline(2, {}, s));
  EXPECT_EQ(s.ops(), "MLLLLZMLLLLZ");
  EXPECT_EQ(s.segs[0].v[0], 10);  // offset component
  EXPECT_EQ(s.segs[0].v[1], 20);
  EXPECT_EQ(s.segs[6].v[0], 0);  // point-number arguments: placed at the origin
  s.segs.clear();
  ASSERT_TRUE(face->outline(3, {}, s));
  EXPECT_EQ(s.segs[0].v[0], 50);  // half size, offset halved
  EXPECT_EQ(s.segs[2].v[0], 100);
  s.segs.clear();
  ASSERT_TRUE(face->outline(4, {}, s));
  EXPECT_EQ(s.segs[0].v[0], 100);  // both offset flags: not scaled
  s.segs.clear();
  ASSERT_TRUE(face->outline(5, {}, s));  // lists itself: that component is ignored
  EXPECT_EQ(s.ops(), "MLLLLZ");
}

TEST(Glyf, EveryCoordinateFormAndCutData) {
  // One contour of five points: x and y as words, bytes of either sign and
  // repeats of the previous value, and a repeated flag.
  Builder g;
  g.u16(1).u16(0).u16(0).u16(0).u16(0).u16(4).u16(0);
  g.u8(0x01).u8(0x33).u8(0x15).u8(0x0B).u8(1);
  g.u16(100).u8(20).u8(50).u8(10);        // x: 100, +20, same, -50, -10
  g.u16(0xFFE2).u8(40).u16(300).u16(0xFF9C);  // y: -30, same, -40, +300, -100
  g.u8(0);  // a spare byte: 32 in all, whole words
  ASSERT_EQ(g.size(), 32u);
  auto face = face_of({{}, g.b});
  ASSERT_TRUE(face);
  fonttest::RecordingSink s;
  ASSERT_TRUE(face->outline(1, {}, s));
  ASSERT_EQ(s.ops(), "MLLLLLZ");
  const float expected[6][2] = {{100, -30}, {120, -30}, {120, -70}, {70, 230}, {60, 130}, {100, -30}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.segs[size_t(i)].v[0], expected[i][0]) << i;
    EXPECT_EQ(s.segs[size_t(i)].v[1], expected[i][1]) << i;
  }
  // Cut anywhere inside its flags or coordinates (at whole words, so no
  // padding fills the gap), the glyph has no outline.
  for (size_t cut = 16; cut < 32; cut += 4) {
    auto cut_face = face_of({{}, std::vector<uint8_t>(g.b.begin(), g.b.begin() + std::ptrdiff_t(cut))});
    fonttest::RecordingSink none;
    EXPECT_FALSE(cut_face->outline(1, {}, none)) << cut;
    EXPECT_TRUE(none.segs.empty()) << cut;
  }
}

TEST(Glyf, AllOffCurveContour) {
  Builder g;
  g.u16(1).u16(0).u16(0).u16(100).u16(100).u16(3).u16(0);
  g.u8(0).u8(0).u8(0).u8(0);
  for (int v : {0, 100, 0, -100}) g.u16(uint16_t(v));
  for (int v : {0, 0, 100, 0}) g.u16(uint16_t(v));
  auto face = face_of({{}, g.b});
  fonttest::RecordingSink s;
  ASSERT_TRUE(face->outline(1, {}, s));
  EXPECT_EQ(s.ops(), "MQQQQZ");
  EXPECT_EQ(s.segs[0].v[0], 0);  // midpoint of the first (0,0) and last (0,100)
  EXPECT_EQ(s.segs[0].v[1], 50);
  EXPECT_EQ(s.segs[4].v[2], 0);
  EXPECT_EQ(s.segs[4].v[3], 50);
}

// Composites nested eight deep with 1024 components each would take 1024^8
// walks; the outline's work budget ends it quickly instead.
TEST(Glyf, HostileCompositesRunOutOfBudget) {
  std::vector<Bytes> glyphs = {{}};
  for (uint16_t level = 1; level <= 8; ++level) {
    std::vector<Component> comps(1024, Component{0x0002, uint16_t(level + 1), 1, 1, {}});
    glyphs.push_back(composite_glyph(comps));
  }
  glyphs.push_back(square_glyph(10));
  auto face = face_of(glyphs);
  ASSERT_TRUE(face);
  struct Counter : font::OutlineSink {
    size_t calls = 0;
    void move_to(float, float) override { ++calls; }
    void line_to(float, float) override { ++calls; }
    void quad_to(float, float, float, float) override { ++calls; }
    void curve_to(float, float, float, float, float, float) override { ++calls; }
    void close() override { ++calls; }
  } sink;
  auto start = std::chrono::steady_clock::now();
  face->outline(1, {}, sink);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 10);
  EXPECT_LE(sink.calls, size_t(font::glyf::kOutlineBudget) * 6);
  // An ordinary composite is far inside the budget.
  fonttest::RecordingSink s;
  EXPECT_TRUE(face->outline(8, {}, s));
  EXPECT_EQ(s.segs.size(), 1024u * 6);
}

// Components that draw nothing still cost work: a composite of 1024 of them
// visited 200000 times would otherwise read 2 * 10^8 components for one
// outline while the budget counted only the visits.
TEST(Glyf, EveryComponentReadCostsBudget) {
  const uint16_t kComponents = 1024;
  auto many = [&](uint16_t glyph) {
    return composite_glyph(std::vector<Component>(kComponents, Component{0x0002, glyph, 1, 1, {}}));
  };
  std::vector<Bytes> glyphs = {{}, square_glyph(10), many(2), many(60000), many(0)};
  // Glyphs 5 to 12 nest one in the next; glyph 13 sits at depth eight, so
  // its squares would be at depth nine, past the limit.
  for (uint16_t g = 5; g <= 12; ++g) glyphs.push_back(composite_glyph({{0x0002, uint16_t(g + 1), 0, 0, {}}}));
  glyphs.push_back(many(1));
  auto face = face_of(glyphs);
  ASSERT_TRUE(face);
  const struct {
    uint16_t glyph;
    const char* what;
  } cases[] = {{2, "itself"}, {3, "ids past the count"}, {4, "an empty glyph"}, {5, "nested too deep"}};
  for (const auto& c : cases) {
    fonttest::RecordingSink sink;
    font::glyf::Walk walk;
    walk.sink = &sink;
    EXPECT_FALSE(font::glyf::emit_glyph(*face->truetype, face->data, c.glyph, {}, 0, walk)) << c.what;
    EXPECT_TRUE(sink.segs.empty()) << c.what;
    EXPECT_LE(walk.budget, font::glyf::kOutlineBudget - kComponents) << c.what;
    // With less budget than the components, the walk ends with none left.
    walk.budget = kComponents / 2;
    font::glyf::emit_glyph(*face->truetype, face->data, c.glyph, {}, 0, walk);
    EXPECT_EQ(walk.budget, 0u) << c.what;
  }
}

// Every point a walk reads costs work, as every point becomes a segment the
// rasteriser runs down: 1024 components of a glyph of 65535 points would give
// 67 million segments, at a large size seconds of filling for one outline.
TEST(Glyf, EveryPointReadCostsBudget) {
  // 65535 on-curve points, each where the one before it was: the flags
  // (on curve, x and y the same) repeated 255 times after each flag byte.
  Builder g;
  g.u16(1).u16(0).u16(0).u16(0).u16(0).u16(65534).u16(0);
  for (uint32_t left = 65535; left > 0;) {
    const uint32_t run = std::min<uint32_t>(left, 256);
    g.u8(0x31 | (run > 1 ? 0x08 : 0));
    if (run > 1) g.u8(uint8_t(run - 1));
    left -= run;
  }
  struct Counter : font::OutlineSink {
    size_t segments = 0;
    void move_to(float, float) override {}
    void line_to(float, float) override { ++segments; }
    void quad_to(float, float, float, float) override { ++segments; }
    void curve_to(float, float, float, float, float, float) override { ++segments; }
    void close() override {}
  };
  for (uint16_t components : {1, 2, 1024}) {
    auto face = face_of({{}, g.b, composite_glyph(std::vector<Component>(components, Component{0x0002, 1, 0, 0, {}}))});
    ASSERT_TRUE(face);
    Counter sink;
    face->outline(2, {}, sink);
    // Whole glyphs only, as many as the budget pays for.
    const size_t drawn = std::min<size_t>(components, font::glyf::kOutlineBudget / 65536);
    EXPECT_EQ(sink.segments, drawn * 65535) << components;
  }
}

font::raster::Mask square_mask(float x0, float y0, float x1, float y1) {
  std::vector<font::raster::Line> lines;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  font::raster::PathSink sink(lines, identity);
  sink.move_to(x0, y0);
  sink.line_to(x1, y0);
  sink.line_to(x1, y1);
  sink.line_to(x0, y1);
  sink.close();
  return font::raster::fill(lines, font::raster::thread_scratch());
}

TEST(Raster, ExactAreaCoverage) {
  auto m = square_mask(0, 0, 1, 1);
  EXPECT_EQ(m.width, 1u);
  EXPECT_EQ(m.height, 1u);
  EXPECT_EQ(m.left, 0);
  EXPECT_EQ(m.top, 1);
  EXPECT_EQ(m.coverage, std::vector<uint8_t>{255});
  m = square_mask(0.5f, 0, 1.5f, 1);
  EXPECT_EQ(m.width, 2u);
  EXPECT_EQ(m.left, 0);
  EXPECT_EQ(m.coverage, (std::vector<uint8_t>{128, 128}));
  // A quarter-covered pixel, and a larger square's interior.
  m = square_mask(0.5f, 0.5f, 1, 1);
  EXPECT_EQ(m.coverage, std::vector<uint8_t>{64});
  m = square_mask(-3.25f, -2, 3.25f, 2);
  ASSERT_EQ(m.width, 8u);
  EXPECT_EQ(m.left, -4);
  EXPECT_EQ(m.top, 2);
  EXPECT_EQ(m.coverage[0], 64);  // a quarter of the edge column
  EXPECT_EQ(m.coverage[3], 255);
  EXPECT_EQ(m.coverage[7], 64);
  EXPECT_TRUE(square_mask(0, 0, 2049, 1).coverage.empty());  // wider than 2048
  EXPECT_TRUE(square_mask(0, 0, 1, 2049).coverage.empty());
}

TEST(Raster, LongRunsInsideAndOutsideKeepTheirCoverage) {
  // A square frame: long runs of empty cells outside, inside the border and
  // in the hole, with partly covered columns and rows at every edge.
  std::vector<font::raster::Line> lines;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  font::raster::PathSink sink(lines, identity);
  auto rect = [&](float x0, float y0, float x1, float y1, bool clockwise) {
    sink.move_to(x0, y0);
    if (clockwise) sink.line_to(x0, y1), sink.line_to(x1, y1), sink.line_to(x1, y0);
    else sink.line_to(x1, y0), sink.line_to(x1, y1), sink.line_to(x0, y1);
    sink.close();
  };
  rect(0.25f, 0, 40.75f, 20, false);
  rect(10.5f, 5.5f, 30.5f, 15.25f, true);
  auto m = font::raster::fill(lines, font::raster::thread_scratch());
  ASSERT_EQ(m.width, 41u);
  ASSERT_EQ(m.height, 20u);
  auto overlap = [](float a0, float a1, float b0, float b1) {
    return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0));
  };
  for (uint32_t row = 0; row < m.height; ++row)
    for (uint32_t col = 0; col < m.width; ++col) {
      float x = float(col), y = float(m.top) - float(row) - 1;
      float area = overlap(x, x + 1, 0.25f, 40.75f) * overlap(y, y + 1, 0, 20) -
                   overlap(x, x + 1, 10.5f, 30.5f) * overlap(y, y + 1, 5.5f, 15.25f);
      auto expected = static_cast<uint8_t>(area * 255 + 0.5f);
      ASSERT_EQ(m.coverage[size_t(row) * m.width + col], expected) << "column " << col << ", row " << row;
    }
}

TEST(Raster, FlatteningStaysWithinTolerance) {
  // A circle of radius 50 px from quadratic arcs: the coverage area matches π r².
  std::vector<font::raster::Line> lines;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  font::raster::PathSink sink(lines, identity);
  const float r = 50, k = 0.41421356f * r;
  sink.move_to(r, 0);
  sink.quad_to(r, k, r * 0.70710678f, r * 0.70710678f);
  sink.quad_to(k, r, 0, r);
  sink.quad_to(-k, r, -r * 0.70710678f, r * 0.70710678f);
  sink.quad_to(-r, k, -r, 0);
  sink.quad_to(-r, -k, -r * 0.70710678f, -r * 0.70710678f);
  sink.quad_to(-k, -r, 0, -r);
  sink.quad_to(k, -r, r * 0.70710678f, -r * 0.70710678f);
  sink.quad_to(r, -k, r, 0);
  sink.close();
  EXPECT_LE(lines.size(), 8u * 100);
  auto m = font::raster::fill(lines, font::raster::thread_scratch());
  double area = 0;
  for (uint8_t c : m.coverage) area += c / 255.0;
  // Eight quadratic arcs are slightly outside the true circle (about 0.03%).
  EXPECT_NEAR(area, 3.14159265 * r * r, 0.005 * 3.14159265 * r * r);
}

// Every mask of a few faces (TrueType quadratics, CFF cubics, a varied face)
// at several sizes, pen phases and synthetic styles, folded into one hash.
uint64_t mask_hash() {
  struct Source {
    const char* name;
    float coord;
  };
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (Source s : {Source{"dejavu-subset.ttf", 0}, Source{"cantarell-subset.otf", 0}, Source{"variable.ttf", 0.6f}}) {
    auto face = font::Face::parse(
        fonttest::read_bytes(testsupport::source_path(std::string("tests/font/data/") + s.name)), 0, false);
    EXPECT_TRUE(face) << s.name;
    if (!face) continue;
    std::vector<float> coords;
    if (face->variations) coords.assign(face->variations->axes.size(), s.coord);
    for (float px : {7.0f, 12.0f, 16.5f, 32.0f, 96.0f})
      for (uint16_t g = 0; g < face->num_glyphs; ++g)
        for (uint8_t phase = 0; phase < 4; ++phase)
          for (int style = 0; style < 4; ++style) {
            auto m = font::raster::rasterize({&*face, coords, g, px, phase, (style & 1) != 0, (style & 2) != 0});
            mix(m.width), mix(m.height), mix(uint32_t(m.left)), mix(uint32_t(m.top));
            for (uint8_t c : m.coverage) mix(c);
          }
  }
  return h;
}

// The masks are part of what pages look like: a faster rasteriser must give
// the same bytes, and so must the plain and the AVX2 copy of its loops. Mask
// buffers are not cleared before the rasteriser writes them: garbage in fresh
// allocations must not show.
TEST(Raster, MasksKeepTheirBitsOnEveryCopyOfTheLoops) {
  const uint64_t expected = 0x5a47dad6898439c0ull;
  testsupport::DirtyAllocations dirty;
  font::raster::allow_avx2(false);
  uint64_t plain = mask_hash();
  font::raster::allow_avx2(true);
  EXPECT_EQ(plain, expected);
  if (!base::have_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  EXPECT_EQ(mask_hash(), expected);
}

}  // namespace
