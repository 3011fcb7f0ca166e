// CFF programs and the Type 2 charstring interpreter on hand-made programs.
#include "fixtures.h"
#include "font/cff.h"

namespace {

using fonttest::Builder;
using Bytes = std::vector<uint8_t>;

Bytes index_of(const std::vector<Bytes>& items) {
  Builder b;
  b.u16(uint32_t(items.size()));
  if (items.empty()) return b.b;
  b.u8(4);
  uint32_t off = 1;
  b.u32(off);
  for (const Bytes& i : items) b.u32(off += uint32_t(i.size()));
  for (const Bytes& i : items) b.bytes(i);
  return b.b;
}

Bytes dict_int(int32_t v) { return {29, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

struct Program {
  std::vector<Bytes> charstrings;
  std::vector<Bytes> subrs = {};
  std::vector<Bytes> gsubrs = {};
  Bytes extra_top = {};  // more Top DICT entries
  Bytes charset = {};    // custom charset data, placed after everything
  Bytes encoding = {};   // custom encoding data
};

Program glyph(Bytes charstring) { return Program{{std::move(charstring)}}; }

// A bare CFF program: header, Name, Top DICT, String and Global Subrs
// INDEXes, CharStrings, a Private DICT and its Subrs.
Bytes build(const Program& p) {
  Bytes name = index_of({{'T'}});
  Bytes strings = index_of({{'m', 'y', 'n', 'a', 'm', 'e'}});
  Bytes gsubrs = index_of(p.gsubrs);
  Bytes cs = index_of(p.charstrings);
  Bytes subrs = index_of(p.subrs);
  Bytes priv;
  for (uint8_t b : dict_int(6)) priv.push_back(b);
  priv.push_back(19);
  size_t top_len = 5 + 1 + 5 + 5 + 1 + p.extra_top.size() + (p.charset.empty() ? 0 : 6) + (p.encoding.empty() ? 0 : 6);
  size_t top_index = 2 + 1 + 8 + top_len;
  size_t cs_off = 4 + name.size() + top_index + strings.size() + gsubrs.size();
  size_t priv_off = cs_off + cs.size();
  size_t tail = priv_off + priv.size() + subrs.size();
  Bytes top;
  auto put = [&](const Bytes& b) { top.insert(top.end(), b.begin(), b.end()); };
  put(dict_int(int32_t(cs_off)));
  top.push_back(17);
  put(dict_int(int32_t(priv.size())));
  put(dict_int(int32_t(priv_off)));
  top.push_back(18);
  put(p.extra_top);
  if (!p.charset.empty()) {
    put(dict_int(int32_t(tail)));
    top.push_back(15);
  }
  if (!p.encoding.empty()) {
    put(dict_int(int32_t(tail + p.charset.size())));
    top.push_back(16);
  }
  Builder out;
  out.u8(1).u8(0).u8(4).u8(4).bytes(name).bytes(index_of({top})).bytes(strings).bytes(gsubrs).bytes(cs).bytes(priv);
  out.bytes(subrs).bytes(p.charset).bytes(p.encoding);
  return out.b;
}

// Charstring bytes: small integers and operators.
struct CS {
  Bytes b;
  CS& n(int v) {
    if (v >= -107 && v <= 107) {
      b.push_back(uint8_t(v + 139));
    } else {
      b.push_back(28);
      b.push_back(uint8_t(uint16_t(v) >> 8));
      b.push_back(uint8_t(v));
    }
    return *this;
  }
  CS& op(uint8_t o) {
    b.push_back(o);
    return *this;
  }
  CS& esc(uint8_t o) {
    b.push_back(12);
    b.push_back(o);
    return *this;
  }
};

struct Run {
  bool ok;
  fonttest::RecordingSink sink;
};

Run run(const Program& p, uint16_t glyph = 0) {
  auto face = font::Face::from_cff(build(p));
  EXPECT_TRUE(face);
  Run r;
  r.ok = face && face->outline(glyph, {}, r.sink);
  return r;
}

TEST(Charstrings, PathOperators) {
  auto r = run(glyph(CS().n(10).n(20).op(21).n(5).n(0).n(0).n(5).n(-5).n(0).op(5).op(14).b));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.sink.ops(), "MLLLZ");  // no line back to the start
  EXPECT_EQ(r.sink.segs[0].v[0], 10);
  EXPECT_EQ(r.sink.segs[3].v[0], 10);
  EXPECT_EQ(r.sink.segs[3].v[1], 25);
  // Only a move: no outline.
  EXPECT_FALSE(run(glyph(CS().n(10).n(20).op(21).op(14).b)).ok);
  // A line without endchar still ends with a close.
  r = run(glyph(CS().n(1).n(1).op(5).b));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.sink.ops(), "MLZ");
}

TEST(Charstrings, WidthOperand) {
  // rmoveto with three arguments first: the first is the width.
  auto r = run(glyph(CS().n(99).n(10).n(20).op(21).n(1).n(0).op(5).op(14).b));
  EXPECT_EQ(r.sink.segs[0].v[0], 10);
  EXPECT_EQ(r.sink.segs[0].v[1], 20);
  r = run(glyph(CS().n(10).n(20).op(21).n(1).n(0).op(5).op(14).b));
  EXPECT_EQ(r.sink.segs[0].v[0], 10);
}

TEST(Charstrings, HintMaskSkipsItsBytes) {
  // hstem with 5 arguments: a width and 2 stems; hintmask then skips 1 byte,
  // here 0x15 (which would otherwise be rmoveto).
  auto r = run(glyph(CS().n(50).n(0).n(10).n(20).n(10).op(1).op(19).op(0x15).n(3).n(4).op(21).n(1).n(1).op(5).op(14).b));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.sink.segs[0].v[0], 3);
  EXPECT_EQ(r.sink.segs[0].v[1], 4);
}

TEST(Charstrings, Subroutines) {
  // Subroutine index -107 with 10 local subroutines runs subroutine 0.
  std::vector<Bytes> subrs(10, CS().n(5).n(5).op(5).op(11).b);
  subrs[0] = CS().n(7).n(0).op(5).op(11).b;
  Program p{{CS().n(0).n(0).op(21).n(-107).op(10).op(14).b}, subrs, {}};
  auto r = run(p);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.sink.segs[1].v[0], 7);
  // A subroutine calling itself fails at the eleventh nesting.
  Program self{{CS().n(0).n(0).op(21).n(1).n(1).op(5).n(-107).op(10).op(14).b}, {CS().n(-107).op(10).b}, {}, {}};
  r = run(self);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.sink.ops().back(), 'Z');  // the open contour still closes
  // endchar inside a subroutine ends the whole glyph.
  Program end{{CS().n(0).n(0).op(21).n(1).n(1).op(5).n(-107).op(10).n(9).n(9).op(5).op(14).b}, {CS().op(14).b}, {}};
  r = run(end);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.sink.ops(), "MLZ");
  // No local subroutines at all: callsubr fails.
  EXPECT_FALSE(run(glyph(CS().n(1).n(1).op(5).n(0).op(10).b)).ok);
}

TEST(Charstrings, StackAndArithmetic) {
  Bytes push48, push49;
  CS c48, c49;
  c48.n(0).n(0).op(21);
  for (int i = 0; i < 48; ++i) c48.n(0);
  c48.op(5).n(1).n(1).op(5).op(14);
  c49.n(0).n(0).op(21);
  for (int i = 0; i < 49; ++i) c49.n(0);
  c49.op(5).n(1).n(1).op(5).op(14);
  EXPECT_TRUE(run(glyph(c48.b)).ok);
  EXPECT_FALSE(run(glyph(c49.b)).ok);
  // random × 4 = 2; 5 / 0 = 0.
  auto r = run(glyph(CS().n(0).n(0).op(21).esc(23).n(4).esc(24).n(5).n(0).esc(12).op(5).op(14).b));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.sink.segs[1].v[0], 2);
  EXPECT_EQ(r.sink.segs[1].v[1], 0);
  // put/get, exch, index, roll.
  r = run(glyph(CS().n(0).n(0).op(21).n(8).n(3).esc(20).n(3).esc(21).n(1).esc(28).op(5).op(14).b));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.sink.segs[1].v[0], 1);
  EXPECT_EQ(r.sink.segs[1].v[1], 8);
  r = run(glyph(CS().n(0).n(0).op(21).n(1).n(2).n(3).n(3).n(1).esc(30).op(8).op(14).b));
  EXPECT_FALSE(r.ok || r.sink.segs.size() > 2);  // rrcurveto with 3 arguments draws nothing
  r = run(glyph(CS().n(0).n(0).op(21).n(1).n(2).n(2).n(1).esc(30).op(5).op(14).b));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.sink.segs[1].v[0], 2);  // 1 2 rolled by 1: 2 1
  EXPECT_EQ(r.sink.segs[1].v[1], 1);
  // vsindex and blend are CFF2 operators: in CFF they clear the stack.
  r = run(glyph(CS().n(0).n(0).op(21).n(4).n(4).n(1).op(16).n(1).n(2).op(5).op(14).b));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.sink.segs[1].v[0], 1);
}

TEST(Charstrings, CurvesAndFlex) {
  auto r = run(glyph(CS().n(0).n(0).op(21).n(10).n(0).n(10).n(10).n(0).n(10).op(8).op(14).b));
  ASSERT_EQ(r.sink.ops(), "MCZ");
  EXPECT_EQ(r.sink.segs[1].v[4], 20);
  EXPECT_EQ(r.sink.segs[1].v[5], 20);
  // hflex returns to the starting y.
  r = run(glyph(CS().n(0).n(0).op(21).n(10).n(10).n(5).n(10).n(10).n(10).n(10).esc(34).op(14).b));
  ASSERT_EQ(r.sink.ops(), "MCCZ");
  EXPECT_EQ(r.sink.segs[2].v[5], 0);
  EXPECT_EQ(r.sink.segs[2].v[4], 60);
  // Too few arguments: ignored.
  r = run(glyph(CS().n(0).n(0).op(21).n(1).esc(35).n(1).n(1).op(5).op(14).b));
  EXPECT_EQ(r.sink.ops(), "MLZ");
}

TEST(CffProgram, BareFacesAndNames) {
  Program p{{CS().op(14).b, CS().op(14).b, CS().op(14).b, CS().op(14).b}, {}, {}};
  // FontMatrix 0.0005 (as a real: 5E-4) gives 2000 units per em.
  p.extra_top = {30, 0x5C, 0x4F, 139, 139, 30, 0x5C, 0x4F, 139, 139, 12, 7};
  auto face = font::Face::from_cff(build(p));
  ASSERT_TRUE(face);
  EXPECT_EQ(face->units_per_em, 2000);
  EXPECT_EQ(face->ascender, 1600);
  EXPECT_EQ(face->descender, -400);
  EXPECT_EQ(face->num_glyphs, 4);
  EXPECT_EQ(face->glyph_advance(1, {}), 0);
  // Custom charset format 1: one range (first 100, nLeft 2) names glyphs 1-3.
  p.extra_top.clear();
  p.charset = {1, 0, 100, 2};
  // Encoding format 0: codes 65 and 66 for glyphs 1 and 2; a supplement maps
  // code 67 to the glyph of SID 102.
  p.encoding = {0x80, 2, 65, 66, 1, 67, 0, 102};
  face = font::Face::from_cff(build(p));
  ASSERT_TRUE(face);
  auto names = face->cff_glyph_names();
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{".notdef", "yen", "florin", "section"}));  // SIDs 100-102
  auto enc = face->cff_encoding();
  ASSERT_TRUE(enc);
  EXPECT_EQ(*enc, (std::vector<std::pair<uint8_t, uint16_t>>{{65, 1}, {66, 2}, {67, 3}}));
  EXPECT_STREQ(font::cff::standard_string(390), "Semibold");
  // SID 391 names the first String INDEX entry.
  p.charset = {0, 1, 135};
  face = font::Face::from_cff(build(p));
  EXPECT_EQ((*face->cff_glyph_names())[1], "myname");
  // CharstringType 1 is refused.
  p.extra_top = {140, 12, 6};
  EXPECT_FALSE(font::Face::from_cff(build(p)));
}

TEST(CffProgram, IndexLimits) {
  Bytes big = {0x00, 0x1E, 0x84, 0x80, 4};  // CFF2 count 2000000
  EXPECT_FALSE(font::cff::read_index_cff2(big, 0));
  Bytes empty = {0, 0};
  auto idx = font::cff::read_index(empty, 0);
  ASSERT_TRUE(idx);
  EXPECT_EQ(idx->count, 0u);
  EXPECT_FALSE(font::cff::index_get(empty, *idx, 0));
}

}  // namespace
