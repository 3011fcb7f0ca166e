// Web fonts (owned by their document), variable instances compared with
// fontTools' instancer, and face choice for styles.
#include <cmath>
#include <memory>

#include "../font/fixtures.h"
#include "font/bytes.h"
#include "font/face.h"
#include "font/var.h"
#include "font/woff.h"
#include "support/allocations.h"
#include "support/testdata.h"
#include "context_fixture.h"
#include "text/context.h"

namespace {

using text::FaceId;
using text::TextContext;

std::vector<uint8_t> fixture(const std::string& name) {
  return fonttest::read_bytes(testsupport::source_path("tests/font/data/" + name));
}

TEST(WebFonts, AddAndPick) {
  CONTEXT_OR_SKIP(cx);
  ASSERT_TRUE(cx->add_web_font(1, "Open Sans", fixture("dejavu-subset.woff"), 400, 400, 0));
  ASSERT_TRUE(cx->add_web_font(1, "Open Sans", fixture("dejavu-subset.woff2"), 700, 700, 1));
  auto regular = cx->pick_web_font(1, {"open sans"}, 700, 0);
  auto italic = cx->pick_web_font(1, {"open sans"}, 700, 1);
  ASSERT_TRUE(regular && italic);
  EXPECT_NE(*regular, *italic);
  EXPECT_EQ(cx->face(*regular).weight_range, (std::pair<uint16_t, uint16_t>{400, 400}));
  EXPECT_FALSE(cx->pick_web_font(1, {"Open Sans"}, 400, 0));  // keys are lower-cased names
  EXPECT_FALSE(cx->add_web_font(1, "broken", std::vector<uint8_t>(100, 7), 0, 0, 0));
  // A static font added with (0, 0) gets 400..400; (0, 700) stays as given.
  ASSERT_TRUE(cx->add_web_font(1, "x", fixture("dejavu-subset.ttf"), 0, 0, 0));
  EXPECT_EQ(cx->face(*cx->pick_web_font(1, {"x"}, 400, 0)).weight_range, (std::pair<uint16_t, uint16_t>{400, 400}));
  ASSERT_TRUE(cx->add_web_font(1, "y", fixture("dejavu-subset.ttf"), 0, 700, 0));
  EXPECT_EQ(cx->face(*cx->pick_web_font(1, {"y"}, 400, 0)).weight_range, (std::pair<uint16_t, uint16_t>{0, 700}));
  // A variable font's range comes from its wght axis.
  ASSERT_TRUE(cx->add_web_font(1, "v", fixture("variable.ttf"), 0, 0, 0));
  EXPECT_EQ(cx->face(*cx->pick_web_font(1, {"v"}, 400, 0)).weight_range, (std::pair<uint16_t, uint16_t>{100, 900}));
  // Web faces are never synthesised.
  EXPECT_FALSE(cx->face(*italic).synthetic_bold);
}

TEST(WebFonts, EqualScoresPickTheFirstAdded) {
  CONTEXT_OR_SKIP(cx);
  ASSERT_TRUE(cx->add_web_font(1, "f", fixture("dejavu-subset.ttf"), 300, 300, 0));
  ASSERT_TRUE(cx->add_web_font(1, "f", fixture("dejavu-subset.ttf"), 500, 500, 0));
  auto first = cx->pick_web_font(1, {"f"}, 300, 0);
  EXPECT_EQ(cx->pick_web_font(1, {"f"}, 400, 0), first);
}

// The width decides first, then the style, then the weight: a face whose
// width range holds the width asked for, else for widths up to 100% the
// nearest narrower face before any wider one, above 100% the nearest wider.
TEST(WebFonts, WidthIsMatchedBeforeStyleAndWeight) {
  CONTEXT_OR_SKIP(cx);
  const std::pair<float, float> widths[] = {{75, 75}, {100, 100}, {125, 150}, {100, 100}};
  std::vector<FaceId> faces;
  for (size_t i = 0; i < std::size(widths); ++i) {
    ASSERT_TRUE(cx->add_web_font(1, "f", fixture("dejavu-subset.ttf"), 400, 400, i == 3 ? 1 : 0, widths[i]));
    faces.push_back(*cx->pick_web_font(1, {"f"}, 400, i == 3 ? 1 : 0, widths[i].first));
  }
  struct Case {
    float stretch;
    uint8_t italic;
    size_t face;
  } cases[] = {
      {75, 0, 0}, {87.5, 0, 0}, {50, 0, 0}, {100, 0, 1}, {112.5, 0, 2}, {140, 0, 2},
      {200, 0, 2}, {100, 1, 3}, {75, 1, 0}, {130, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cx->pick_web_font(1, {"f"}, 400, c.italic, c.stretch), faces[c.face]) << c.stretch << " " << int(c.italic);
  }
}

// One document's fonts are never used for another's text, and go with it.
TEST(WebFonts, BelongToTheirDocument) {
  CONTEXT_OR_SKIP(cx);
  ASSERT_TRUE(cx->add_web_font(7, "arial", fixture("dejavu-subset.ttf"), 0, 0, 0));
  auto ours = cx->pick_web_font(7, {"arial"}, 400, 0);
  ASSERT_TRUE(ours);
  EXPECT_FALSE(cx->pick_web_font(8, {"arial"}, 400, 0));
  EXPECT_FALSE(cx->pick_web_font(0, {"arial"}, 400, 0));

  text::FontStyle style;
  style.families = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"arial"});
  style.generic = 0;
  // The page's face draws the text first, then the installed face of the class.
  FaceId drawn = cx->face_for_style(style, 7);
  ASSERT_TRUE(cx->face(drawn).chain);
  EXPECT_EQ(cx->face(drawn).chain->members[0], *ours);
  FaceId other = cx->face_for_style(style, 8);
  EXPECT_NE(other, *ours);
  EXPECT_EQ(cx->face(other).face->family, "Liberation Sans");

  // Its glyphs are cached while the page lives; when it goes, its faces, cache
  // entries and style matches go too, and the id is reused.
  cx->rasterize_glyph(*ours, 3, 20, 0);
  size_t faces = cx->face_count();
  cx->release_web_fonts(7);
  EXPECT_FALSE(cx->pick_web_font(7, {"arial"}, 400, 0));
  EXPECT_EQ(cx->face(cx->face_for_style(style, 7)).face->family, "Liberation Sans");
  ASSERT_TRUE(cx->add_web_font(9, "z", fixture("dejavu-subset.ttf"), 0, 0, 0));
  auto reused = cx->pick_web_font(9, {"z"}, 400, 0);
  ASSERT_TRUE(reused);
  EXPECT_TRUE(*reused == *ours || *reused == drawn);
  EXPECT_EQ(cx->face_count(), faces);
}

TEST(WebFonts, LimitIsPerDocument) {
  CONTEXT_OR_SKIP(cx);
  cx->limits.web_faces_per_document = 3;
  auto bytes = fixture("dejavu-subset.ttf");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cx->add_web_font(1, "f", bytes, 0, 0, 0));
  EXPECT_FALSE(cx->add_web_font(1, "f", bytes, 0, 0, 0));
  EXPECT_TRUE(cx->add_web_font(2, "f", bytes, 0, 0, 0));  // another page is not refused
  cx->release_web_fonts(1);
  EXPECT_TRUE(cx->add_web_font(1, "f", bytes, 0, 0, 0));
}

// The web faces of a scope hold a bounded number of font bytes, also those of
// scope 0, which every page's fonts share: a WOFF2 file of 500 bytes can
// expand to a 120 MiB table, and thirty of them held 3.9 GB.
TEST(WebFonts, FontBytesAreBoundedPerScope) {
  CONTEXT_OR_SKIP(cx);
  auto bytes = fixture("dejavu-subset.ttf");
  cx->limits.web_font_bytes_per_document = 2 * bytes.size() + bytes.size() / 2;
  for (text::WebFontScope scope : {text::WebFontScope{0}, text::WebFontScope{1}}) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(cx->add_web_font(scope, "f", bytes, 0, 0, 0)) << scope;
    EXPECT_FALSE(cx->add_web_font(scope, "g", bytes, 0, 0, 0)) << scope;
    EXPECT_FALSE(cx->pick_web_font(scope, {"g"}, 400, 0)) << scope;
  }
  EXPECT_TRUE(cx->add_web_font(2, "f", bytes, 0, 0, 0));  // another page is not refused
  cx->release_web_fonts(1);
  EXPECT_TRUE(cx->add_web_font(1, "f", bytes, 0, 0, 0));
}

// A zlib stream of `matches` × 258 + 1 zero bytes: one literal, then
// fixed-code matches of 258 at distance 1, 13 bits each.
std::vector<uint8_t> zlib_zeros(uint32_t matches) {
  std::vector<uint8_t> out{0x78, 0x01};
  uint32_t acc = 0, held = 0;
  auto put = [&](uint32_t value, uint32_t bits) {  // least significant bit first
    acc |= value << held;
    for (held += bits; held >= 8; held -= 8, acc >>= 8) out.push_back(uint8_t(acc));
  };
  auto code = [&](uint32_t value, uint32_t bits) {  // Huffman codes go most significant bit first
    for (uint32_t i = bits; i-- > 0;) put((value >> i) & 1, 1);
  };
  put(1, 1), put(1, 2);  // the final block, fixed codes
  code(0x30, 8);         // literal 0
  for (uint32_t i = 0; i < matches; ++i) code(0xC5, 8), code(0, 5);  // length 258, distance 1
  code(0, 7);                                                         // end of block
  if (held) put(0, 8 - held);
  const uint32_t size = matches * 258 + 1;
  const uint32_t adler = ((size % 65521) << 16) | 1;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(adler >> shift));
  return out;
}

// A WOFF file of the sfnt's tables, stored as they are, and one more table of
// `matches` × 258 + 1 zeros compressed to a few hundred kilobytes.
std::vector<uint8_t> woff_with_zeros(const std::vector<uint8_t>& sfnt, uint32_t matches) {
  using font::bytes::be16;
  using font::bytes::be32;
  struct Table { uint32_t tag; std::vector<uint8_t> data; uint32_t orig; };
  std::vector<Table> tables;
  for (uint32_t i = 0, n = be16(sfnt.data() + 4); i < n; ++i) {
    const uint8_t* r = sfnt.data() + 12 + 16 * i;
    const uint8_t* at = sfnt.data() + be32(r + 8);
    tables.push_back({be32(r), std::vector<uint8_t>(at, at + be32(r + 12)), be32(r + 12)});
  }
  tables.push_back({font::bytes::tag("zzzz"), zlib_zeros(matches), matches * 258 + 1});
  std::vector<uint8_t> out(44 + 20 * tables.size());
  auto put32 = [&](size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (24 - 8 * k)); };
  put32(0, font::bytes::tag("wOFF")), put32(4, be32(sfnt.data()));
  out[12] = uint8_t(tables.size() >> 8), out[13] = uint8_t(tables.size());
  for (size_t i = 0; i < tables.size(); ++i) {
    const size_t e = 44 + 20 * i;
    put32(e, tables[i].tag), put32(e + 4, uint32_t(out.size()));
    put32(e + 8, uint32_t(tables[i].data.size())), put32(e + 12, tables[i].orig);
    out.insert(out.end(), tables[i].data.begin(), tables[i].data.end());
    out.resize((out.size() + 3) & ~size_t(3));
  }
  put32(8, uint32_t(out.size()));
  return out;
}

// A web font that cannot fit in what its scope has left is refused before it
// is decompressed: a WOFF file of 650 KB decoding to 98 MiB otherwise took
// twice that while it was decoded only to be dropped. Run in a child of its
// own, whose peak memory is measured.
void refuse_bomb_in_small_room() {
  auto cx = ::texttest::make_context();
  auto bomb = woff_with_zeros(fixture("dejavu-subset.ttf"), 400'000);
  cx->limits.web_font_bytes_per_document = uint64_t(8) << 20;
  testsupport::reset_peak_resident();
  const uint64_t before = testsupport::resident();
  const bool added = cx->add_web_font(1, "bomb", bomb, 0, 0, 0);
  const uint64_t grown = testsupport::peak_resident() - before;
  std::printf("added %d, peak grew by %llu bytes\n", added, static_cast<unsigned long long>(grown));
  std::fflush(stdout);
  std::exit(!added && grown < uint64_t(16) << 20 ? 0 : 3);
}

TEST(WebFonts, FontsBeyondTheRoomLeftAreRefusedBeforeDecoding) {
  CONTEXT_OR_SKIP(cx);
  auto bomb = woff_with_zeros(fixture("dejavu-subset.ttf"), 400'000);
  ASSERT_LT(bomb.size(), size_t(1) << 20);
  // With room enough the same file is a face, so the refusal is the room's.
  EXPECT_TRUE(cx->add_web_font(1, "bomb", bomb, 0, 0, 0));
  EXPECT_EQ(font::decode_woff(bomb, uint64_t(8) << 20).error(), "woff: font too large");
  EXPECT_EXIT(refuse_bomb_in_small_room(), ::testing::ExitedWithCode(0), "");
}

struct Outline {
  std::vector<float> pts;
  std::string ops;
};

// The drawn points of a glyph, closing lines back to the start dropped.
Outline outline_of(const font::Face& f, uint16_t g, std::span<const float> coords) {
  fonttest::RecordingSink s;
  f.outline(g, coords, s);
  Outline o;
  for (const auto& seg : s.segs) {
    int n = seg.op == 'M' || seg.op == 'L' ? 2 : seg.op == 'Q' ? 4 : seg.op == 'C' ? 6 : 0;
    o.ops += seg.op;
    o.pts.insert(o.pts.end(), seg.v, seg.v + n);
  }
  return o;
}

// Instances at (wght, wdth) match the static fonts fontTools' instancer made.
TEST(VariableFonts, InstancesMatchFontToolsInstancer) {
  CONTEXT_OR_SKIP(cx);
  for (const char* base_file : {"variable.ttf", "variable-nohvar.ttf"}) {
    ASSERT_TRUE(cx->add_web_font(1, base_file, fixture(base_file), 0, 0, 0));
    FaceId base = *cx->pick_web_font(1, {base_file}, 400, 0);
    for (auto [wght, wdth] : {std::pair{250, 100}, std::pair{700, 100}, std::pair{900, 85}, std::pair{550, 80}}) {
      FaceId inst = cx->face_instance(base, 0, 0, float(wdth), false, 16, uint16_t(wght), {});
      ASSERT_NE(inst, base);
      auto stat = font::Face::parse(fixture("variable-" + std::to_string(wght) + "-" + std::to_string(wdth) + ".ttf"),
                                    0, false);
      ASSERT_TRUE(stat);
      const text::FontFace& ff = cx->face(inst);
      std::string where = std::string(base_file) + " at " + std::to_string(wght) + "," + std::to_string(wdth);
      for (uint16_t g = 0; g < stat->num_glyphs; ++g) {
        Outline ours = outline_of(*ff.face, g, *ff.coords), theirs = outline_of(*stat, g, {});
        ASSERT_EQ(ours.ops, theirs.ops) << where << " glyph " << g;
        for (size_t i = 0; i < ours.pts.size(); ++i)
          EXPECT_NEAR(ours.pts[i], theirs.pts[i], 1.0f) << where << " glyph " << g;  // the instancer rounds
        EXPECT_NEAR(ff.face->glyph_advance(g, *ff.coords), stat->glyph_advance(g, {}), 1.0f) << where << " glyph " << g;
      }
      // MVAR: the instancer moves the typographic ascender by the same "hasc" delta.
      auto os2 = font::Face::find_table(stat->data, 0, font::bytes::tag("OS/2"));
      float asc = float(font::bytes::i16(stat->data, os2->start + 68));
      EXPECT_NEAR(ff.ascent * 1000, asc, 1.0f) << where;
    }
  }
}

TEST(VariableFonts, InstanceRequests) {
  CONTEXT_OR_SKIP(cx);
  ASSERT_TRUE(cx->add_web_font(1, "v", fixture("variable.ttf"), 100, 900, 0));
  FaceId base = *cx->pick_web_font(1, {"v"}, 400, 0);
  // The default weight at the default width is the base face itself.
  EXPECT_EQ(cx->face_instance(base, 0, 0, 100, false, 16, 400, {}), base);
  // Weights clamp to the declared range; equal coordinates share one instance.
  FaceId a = cx->face_instance(base, 0, 0, 100, false, 16, 950, {});
  EXPECT_EQ(cx->face_instance(base, 0, 0, 100, false, 20, 900, {}), a);
  EXPECT_FLOAT_EQ((*cx->face(a).coords)[0], 1.0f);
  // Settings come last and win.
  FaceId s = cx->face_instance(base, 0, 0, 100, false, 16, 700, {{font::bytes::tag("wght"), 300.0f}});
  FaceId w300 = cx->face_instance(base, 0, 0, 100, false, 16, 300, {});
  EXPECT_EQ(s, w300);
  // avar: wght 700 maps to the 800 design position.
  FaceId w700 = cx->face_instance(base, 0, 0, 100, false, 16, 700, {});
  EXPECT_NEAR((*cx->face(w700).coords)[0], 0.8f, 1.0f / 16384);
  // The instance's metrics deltas kept their region scalars in the face's
  // memo, which its advances then share (one region list read once a set of
  // coordinates, however many columns name its regions).
  const font::Variations& v = *cx->face(w700).face->variations;
  EXPECT_EQ(v.region_memo->of(*v.mvar->store).coords, *cx->face(w700).coords);
  // Past the face gate no new instance is made.
  cx->limits.instance_face_gate = 0;
  EXPECT_EQ(cx->face_instance(base, 0, 0, 100, false, 16, 123, {}), base);
}

TEST(FaceForStyle, CachesByFamilyListIdentity) {
  CONTEXT_OR_SKIP(cx);
  auto list = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"dejavu serif"});
  text::FontStyle s;
  s.families = list;
  s.weight = 599;
  FaceId regular = cx->face_for_style(s);
  EXPECT_FALSE(cx->face(regular).face->bold);
  s.weight = 600;
  FaceId bold = cx->face_for_style(s);
  EXPECT_TRUE(cx->face(bold).face->bold);
  s.style_kind = 2;  // oblique is matched as italic
  FaceId oblique = cx->face_for_style(s);
  EXPECT_TRUE(cx->face(oblique).face->italic);
  // Same text, separate list: matched separately, to the same face.
  text::FontStyle t = s;
  t.families = std::make_shared<const std::vector<std::string>>(*list);
  EXPECT_EQ(cx->face_for_style(t), oblique);
  // A variable web face is answered with an instance, also on a cache hit.
  ASSERT_TRUE(cx->add_web_font(3, "v", fixture("variable.ttf"), 0, 0, 0));
  text::FontStyle v;
  v.families = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"v"});
  v.weight = 800;
  FaceId i1 = cx->face_for_style(v, 3), i2 = cx->face_for_style(v, 3);
  EXPECT_EQ(i1, i2);
  EXPECT_FALSE(cx->face(i1).coords->empty());
}

}  // namespace
