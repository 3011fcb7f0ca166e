// Glyph substitution and mark attachment over hand-made GSUB, GPOS and GDEF
// tables: each lookup type, lookup flags, nesting and broken offsets.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "font/otl.h"

namespace {

using fonttest::Builder;

constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

std::vector<uint8_t> coverage(std::vector<uint16_t> glyphs) {
  Builder b;
  b.u16(1).u16(uint32_t(glyphs.size()));
  for (uint16_t g : glyphs) b.u16(g);
  return b.b;
}

// A lookup of `type` and `flag` holding `subtables`, each given with the
// bytes after its own offset fields laid out by the caller.
std::vector<uint8_t> lookup(uint16_t type, uint16_t flag, const std::vector<std::vector<uint8_t>>& subtables,
                            std::optional<uint16_t> filter_set = std::nullopt) {
  Builder b;
  b.u16(type).u16(flag).u16(uint32_t(subtables.size()));
  uint32_t at = 6 + 2 * uint32_t(subtables.size()) + (filter_set ? 2 : 0);
  for (const auto& s : subtables) {
    b.u16(at);
    at += uint32_t(s.size());
  }
  if (filter_set) b.u16(*filter_set);
  for (const auto& s : subtables) b.bytes(s);
  return b.b;
}

// Single substitution format 2 of `from` to `to`.
std::vector<uint8_t> single(std::vector<uint16_t> from, std::vector<uint16_t> to) {
  Builder b;
  b.u16(2).u16(6 + 2 * uint32_t(to.size())).u16(uint32_t(to.size()));
  for (uint16_t g : to) b.u16(g);
  b.bytes(coverage(from));
  return b.b;
}

// Ligature substitution: `first` followed by `rest` becomes `lig`.
std::vector<uint8_t> ligature(uint16_t first, std::vector<uint16_t> rest, uint16_t lig) {
  Builder b;
  auto cov = coverage({first});
  // header 8, LigatureSet at 8 (count, offset), Ligature at 12.
  b.u16(1).u16(uint32_t(12 + 4 + 2 * rest.size())).u16(1).u16(8);
  b.u16(1).u16(4);
  b.u16(lig).u16(uint32_t(rest.size() + 1));
  for (uint16_t g : rest) b.u16(g);
  b.bytes(cov);
  return b.b;
}

// Multiple substitution of `from` into `to`.
std::vector<uint8_t> multiple(uint16_t from, std::vector<uint16_t> to) {
  Builder b;
  b.u16(1).u16(uint32_t(10 + 2 * to.size())).u16(1).u16(8);
  b.u16(uint32_t(to.size()));
  for (uint16_t g : to) b.u16(g);
  b.bytes(coverage({from}));
  return b.b;
}

// Chained context format 3 with one glyph each of backtrack, input and
// lookahead, applying `nested` at the input.
std::vector<uint8_t> chain(uint16_t back, uint16_t input, uint16_t ahead, uint16_t nested) {
  Builder b;
  const uint32_t covs = 2 + 4 + 4 + 4 + 2 + 4;  // header fields and one record
  b.u16(3).u16(1).u16(covs).u16(1).u16(covs + 6).u16(1).u16(covs + 12);
  b.u16(1).u16(0).u16(nested);
  b.bytes(coverage({back})).bytes(coverage({input})).bytes(coverage({ahead}));
  return b.b;
}

// An extension subtable wrapping `inner` of `type`.
std::vector<uint8_t> extension(uint16_t type, const std::vector<uint8_t>& inner) {
  Builder b;
  b.u16(1).u16(type).u32(8).bytes(inner);
  return b.b;
}

// A GSUB or GPOS table whose default script lists one feature 'test'
// naming every lookup.
std::vector<uint8_t> layout_table(const std::vector<std::vector<uint8_t>>& lookups) {
  Builder scripts;
  scripts.u16(1).tag("DFLT").u16(8);
  scripts.u16(4).u16(0);                        // Script: default LangSys at 4
  scripts.u16(0).u16(0xFFFF).u16(1).u16(0);     // LangSys: feature 0
  Builder features;
  features.u16(1).tag("test").u16(8);
  features.u16(0).u16(uint32_t(lookups.size()));
  for (size_t i = 0; i < lookups.size(); ++i) features.u16(uint32_t(i));
  Builder list;
  list.u16(uint32_t(lookups.size()));
  uint32_t at = 2 + 2 * uint32_t(lookups.size());
  for (const auto& l : lookups) {
    list.u16(at);
    at += uint32_t(l.size());
  }
  for (const auto& l : lookups) list.bytes(l);
  Builder t;
  uint32_t s = 10, f = s + uint32_t(scripts.size()), l = f + uint32_t(features.size());
  t.u16(1).u16(0).u16(s).u16(f).u16(l).bytes(scripts.b).bytes(features.b).bytes(list.b);
  return t.b;
}

// A GDEF table classing glyphs 50..59 as marks and `mark_set` (if any) as
// mark glyph set 0.
std::vector<uint8_t> gdef(std::vector<uint16_t> mark_set = {}) {
  Builder b;
  b.u32(0x00010002).u16(14).u16(0).u16(0).u16(0).u16(mark_set.empty() ? 0 : 24);
  b.u16(2).u16(1).u16(50).u16(59).u16(3);  // ClassDef format 2 at 14
  if (!mark_set.empty()) {
    b.u16(1).u16(1).u32(8);  // MarkGlyphSets at 24, coverage at +8
    b.bytes(coverage(mark_set));
  }
  return b.b;
}

struct Tables {
  std::vector<uint8_t> gsub, gpos, gdef;
};

// A face whose bytes are just the tables, one after another.
font::Face face_of(const Tables& t) {
  font::Face f;
  std::vector<uint8_t> bytes = t.gsub;
  f.gsub = font::Range{0, bytes.size()};
  if (!t.gpos.empty()) {
    f.gpos = font::Range{bytes.size(), bytes.size() + t.gpos.size()};
    bytes.insert(bytes.end(), t.gpos.begin(), t.gpos.end());
  }
  if (!t.gdef.empty()) {
    f.gdef = font::Range{bytes.size(), bytes.size() + t.gdef.size()};
    bytes.insert(bytes.end(), t.gdef.begin(), t.gdef.end());
  }
  if (t.gsub.empty()) f.gsub.reset();
  f.data = std::move(bytes);
  return f;
}

std::vector<font::OtGlyph> run_of(const font::Face& f, std::vector<uint16_t> glyphs) {
  std::vector<font::OtGlyph> run;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    font::OtGlyph g;
    g.glyph = glyphs[i];
    g.cluster = uint32_t(i);
    g.mask = 1;
    g.glyph_class = f.gdef ? font::gdef_glyph_class(f, g.glyph) : 1;
    run.push_back(g);
  }
  return run;
}

std::vector<uint16_t> ids(const std::vector<font::OtGlyph>& run) {
  std::vector<uint16_t> out;
  for (const auto& g : run) out.push_back(g.glyph);
  return out;
}

std::vector<uint16_t> substituted(const Tables& t, std::vector<uint16_t> glyphs) {
  font::Face f = face_of(t);
  const font::FeatureRequest test[] = {{tag("test"), 1}};
  auto lookups = font::plan_lookups(f.data, *f.gsub, tag("latn"), 0, test);
  auto run = run_of(f, glyphs);
  font::substitute(f, lookups, run);
  return ids(run);
}

TEST(GlyphSubstitution, LookupTypesAndFlags) {
  const uint16_t kIgnoreMarks = 0x08, kUseFilterSet = 0x10;
  struct Case {
    const char* name;
    Tables tables;
    std::vector<uint16_t> in, out;
  } cases[] = {
      {"single", {layout_table({lookup(1, 0, {single({10, 11}, {20, 21})})})}, {10, 12, 11}, {20, 12, 21}},
      {"ligature", {layout_table({lookup(4, 0, {ligature(10, {11, 12}, 30)})})}, {9, 10, 11, 12, 13}, {9, 30, 13}},
      {"ligature unmatched", {layout_table({lookup(4, 0, {ligature(10, {11, 12}, 30)})})}, {10, 11, 13}, {10, 11, 13}},
      {"ligature over an ignored mark",
       {layout_table({lookup(4, kIgnoreMarks, {ligature(10, {11}, 30)})}), {}, gdef()},
       {10, 50, 11},
       {30, 50}},
      {"ligature stopped by a mark", {layout_table({lookup(4, 0, {ligature(10, {11}, 30)})}), {}, gdef()}, {10, 50, 11}, {10, 50, 11}},
      {"filter set ignores marks outside it",
       {layout_table({lookup(4, kUseFilterSet, {ligature(10, {11}, 30)}, 0)}), {}, gdef({51})},
       {10, 50, 11},
       {30, 50}},
      {"filter set keeps marks inside it",
       {layout_table({lookup(4, kUseFilterSet, {ligature(10, {11}, 30)}, 0)}), {}, gdef({50})},
       {10, 50, 11},
       {10, 50, 11}},
      {"one-glyph sequence", {layout_table({lookup(2, 0, {multiple(10, {40})})})}, {10}, {40}},
      {"sequence of two passed over", {layout_table({lookup(2, 0, {multiple(10, {40, 41})})})}, {10}, {10}},
      {"extension", {layout_table({lookup(7, 0, {extension(1, single({10}, {25}))})})}, {10}, {25}},
  };
  for (auto& c : cases) EXPECT_EQ(substituted(c.tables, c.in), c.out) << c.name;
}

TEST(GlyphSubstitution, ContextOnlyLookupDependsOnContext) {
  // The nested lookup is not in the feature: it applies only through the chain.
  Tables t{layout_table({lookup(6, 0, {chain(5, 10, 11, 1)}), lookup(1, 0, {single({10}, {20})})})};
  font::Face f = face_of(t);
  for (auto [in, out] : {std::pair<std::vector<uint16_t>, std::vector<uint16_t>>{{5, 10, 11}, {5, 20, 11}},
                         {{6, 10, 11}, {6, 10, 11}},
                         {{5, 10, 12}, {5, 10, 12}}}) {
    auto run = run_of(f, in);
    const font::PlannedLookup only_chain[] = {{0, 1}};
    font::substitute(f, only_chain, run);
    EXPECT_EQ(ids(run), out);
  }
}

TEST(GlyphSubstitution, HostileTablesEndQuietly) {
  // A chain lookup that applies itself: nesting is bounded.
  Tables self{layout_table({lookup(6, 0, {chain(5, 10, 11, 0)})})};
  EXPECT_EQ(substituted(self, {5, 10, 11}), (std::vector<uint16_t>{5, 10, 11}));
  // Every offset of the table cut short, one length at a time.
  std::vector<uint8_t> whole = layout_table({lookup(6, 0, {chain(5, 10, 11, 1)}), lookup(4, 0, {ligature(10, {11}, 30)})});
  for (size_t n = 0; n < whole.size(); ++n) {
    Tables cut{std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(n))};
    font::Face f = face_of(cut);
    const font::PlannedLookup all[] = {{0, 1}, {1, 1}, {7, 1}};
    auto run = run_of(f, {5, 10, 11});
    font::substitute(f, all, run);
    EXPECT_LE(run.size(), 3u);
  }
}

TEST(GlyphSubstitution, TriggersHoldAllTheLookupsActOn) {
  // A ligature 10 11 12, a single substitution of 5, a chain on 8 between
  // 7 and 9, and a single substitution of 40 left out of the plan.
  Tables t{layout_table({lookup(4, 0, {ligature(10, {11, 12}, 30)}), lookup(1, 0, {single({5}, {6})}),
                         lookup(6, 0, {chain(7, 8, 9, 1)}), lookup(1, 0, {single({40}, {41})})})};
  font::Face f = face_of(t);
  f.num_glyphs = 64;
  const font::FeatureRequest test[] = {{tag("test"), 1}};
  EXPECT_EQ(font::feature_lookups(f.data, *f.gsub, test).size(), 4u);
  const font::PlannedLookup planned[] = {{0, 1}, {1, 1}, {2, 1}};
  font::LookupCache gsub(f, false);
  font::SubstitutionTriggers triggers = font::substitution_triggers(f, gsub, planned);
  for (uint16_t g : {5, 8, 10}) EXPECT_TRUE(triggers.may_start(g)) << g;
  for (uint16_t g : {6, 7, 9, 11, 12, 40}) EXPECT_FALSE(triggers.may_start(g)) << g;
  EXPECT_TRUE(triggers.acts_on(10, 11));
  EXPECT_FALSE(triggers.acts_on(10, 12));
  EXPECT_FALSE(triggers.acts_on(10, 0xFFFF));
  EXPECT_TRUE(triggers.acts_on(5, 0xFFFF));
  EXPECT_TRUE(triggers.acts_on(8, 3));
  // Runs where no glyph acts come out of the lookups as they went in, and
  // those that change hold one that does.
  uint32_t seed = 7;
  const uint16_t alphabet[] = {5, 7, 8, 9, 10, 11, 12, 13, 40};
  for (int n = 0; n < 400; ++n) {
    std::vector<uint16_t> in;
    for (int k = 0; k < 5; ++k) {
      seed = seed * 1103515245 + 12345;
      in.push_back(alphabet[(seed >> 16) % std::size(alphabet)]);
    }
    bool acts = false;
    for (size_t k = 0; k < in.size(); ++k) acts = acts || triggers.acts_on(in[k], k + 1 < in.size() ? in[k + 1] : 0xFFFF);
    auto run = run_of(f, in);
    font::substitute(f, gsub, planned, run);
    if (!acts) EXPECT_EQ(ids(run), in);
  }
  // A face whose lookups act on nothing has no triggers.
  const font::PlannedLookup none[] = {{9, 1}};
  EXPECT_TRUE(font::substitution_triggers(f, gsub, none).empty());
}

// Mark-to-base positioning format 1: marks of `mark` with anchor `ma`
// on bases of `base` with anchor `ba`.
std::vector<uint8_t> mark_base(uint16_t mark, std::pair<int16_t, int16_t> ma, uint16_t base,
                               std::pair<int16_t, int16_t> ba) {
  Builder b;
  // header 12, mark coverage 12 (6), base coverage 18 (6), MarkArray 24, BaseArray 40.
  b.u16(1).u16(12).u16(18).u16(1).u16(24).u16(40);
  b.bytes(coverage({mark})).bytes(coverage({base}));
  b.u16(1).u16(0).u16(6);  // MarkArray: one record of class 0, its anchor at +6
  b.u16(1).u16(uint16_t(ma.first)).u16(uint16_t(ma.second));
  b.b.resize(40);
  b.u16(1).u16(4).u16(1).u16(uint16_t(ba.first)).u16(uint16_t(ba.second));
  return b.b;
}

TEST(GlyphSubstitution, WhatKeepsTheTwoSidesOfAGlyphApart) {
  // Glyph 3 stands for a space, classed as a base glyph.
  const uint16_t kSpace = 3, kIgnoreBase = 0x02, kIgnoreMarks = 0x08;
  auto then_single = lookup(1, 0, {single({10}, {20})});
  struct Case {
    const char* name;
    std::vector<uint8_t> gsub;
    bool apart;
  } cases[] = {
      {"a ligature of other glyphs", layout_table({lookup(4, kIgnoreMarks, {ligature(10, {11}, 30)})}), true},
      {"a chain of other glyphs", layout_table({lookup(6, 0, {chain(5, 10, 11, 1)}), then_single}), true},
      {"a ligature taking it in", layout_table({lookup(4, 0, {ligature(10, {11, kSpace}, 30)})}), false},
      {"a ligature starting at it", layout_table({lookup(4, 0, {ligature(kSpace, {11}, 30)})}), false},
      {"a substitution of it", layout_table({lookup(1, 0, {single({10, kSpace}, {20, 21})})}), false},
      {"a chain looking behind at it", layout_table({lookup(6, 0, {chain(kSpace, 10, 11, 1)}), then_single}), false},
      {"a chain looking ahead at it", layout_table({lookup(6, 0, {chain(5, 10, kSpace, 1)}), then_single}), false},
      {"a chain applying a lookup that takes it in",
       layout_table({lookup(6, 0, {chain(5, 10, 11, 1)}), lookup(4, 0, {ligature(10, {kSpace}, 30)})}), false},
      {"a lookup passing over base glyphs", layout_table({lookup(4, kIgnoreBase, {ligature(10, {11}, 30)})}), false},
  };
  for (const Case& c : cases) {
    font::Face f = face_of({c.gsub});
    font::LookupCache gsub(f, false);
    const font::PlannedLookup first[] = {{0, 1}};
    EXPECT_EQ(font::separates(f, gsub, first, kSpace, 1), c.apart) << c.name;
  }
  // Mark attachment that passes over base glyphs keeps nothing apart, but
  // for a lookup whose every base is a glyph it passes over: that one
  // never finds a base.
  Builder classes;  // GDEF: glyphs 3 to 10 bases, 50 to 59 marks
  classes.u32(0x00010000).u16(12).u16(0).u16(0).u16(0);
  classes.u16(2).u16(2).u16(3).u16(10).u16(1).u16(50).u16(59).u16(3);
  for (auto [base, apart] : {std::pair<uint16_t, bool>{10, true}, {11, false}}) {
    font::Face f = face_of({{}, layout_table({lookup(4, kIgnoreBase, {mark_base(50, {0, 0}, base, {0, 0})})}),
                            classes.b});
    font::LookupCache gpos(f, true);
    const font::PlannedLookup first[] = {{0, 1}};
    EXPECT_EQ(font::separates(f, gpos, first, kSpace, 1), apart) << base;
  }
}

TEST(MarkAttachment, MarkSitsOnTheAnchorOfTheBaseBeforeIt) {
  Tables t{{}, layout_table({lookup(4, 0, {mark_base(50, {100, -20}, 10, {300, 700})})}), gdef()};
  font::Face f = face_of(t);
  const font::FeatureRequest test[] = {{tag("test"), 1}};
  auto lookups = font::plan_lookups(f.data, *f.gpos, tag("arab"), 0, test);
  ASSERT_EQ(lookups.size(), 1u);
  // The base, a mark it holds, and one whose base is not covered.
  auto run = run_of(f, {10, 50, 11, 50});
  font::attach_marks(f, lookups, run);
  EXPECT_EQ(run[1].attached_to, 0);
  EXPECT_EQ(run[1].dx, 200);
  EXPECT_EQ(run[1].dy, 720);
  EXPECT_EQ(run[3].attached_to, -1);
  EXPECT_EQ(run[0].attached_to, -1);
}

// Mark-to-ligature positioning format 1: marks of `mark` (anchor at 0, 0)
// on the components of ligature `lig`, one anchor each.
std::vector<uint8_t> mark_ligature(uint16_t mark, uint16_t lig, std::pair<int16_t, int16_t> first,
                                   std::pair<int16_t, int16_t> second) {
  Builder b;
  // header 12, coverages at 12 and 18, MarkArray 24, LigatureArray 36,
  // its LigatureAttach at 40 with component anchors at 46 and 52.
  b.u16(1).u16(12).u16(18).u16(1).u16(24).u16(36);
  b.bytes(coverage({mark})).bytes(coverage({lig}));
  b.u16(1).u16(0).u16(6).u16(1).u16(0).u16(0);
  b.u16(1).u16(4);
  b.u16(2).u16(6).u16(12);
  b.u16(1).u16(uint16_t(first.first)).u16(uint16_t(first.second));
  b.u16(1).u16(uint16_t(second.first)).u16(uint16_t(second.second));
  return b.b;
}

TEST(MarkAttachment, MarksOfALigatureSitOnTheirComponents) {
  Tables t{layout_table({lookup(4, 0x08, {ligature(10, {11}, 30)})}),
           layout_table({lookup(5, 0, {mark_ligature(50, 30, {100, 500}, {400, 520})})}), gdef()};
  font::Face f = face_of(t);
  const font::FeatureRequest test[] = {{tag("test"), 1}};
  auto run = run_of(f, {10, 50, 11, 50});
  font::substitute(f, font::plan_lookups(f.data, *f.gsub, 0, 0, test), run);
  ASSERT_EQ(ids(run), (std::vector<uint16_t>{30, 50, 50}));
  EXPECT_EQ(run[1].cluster, 1u);
  EXPECT_EQ(run[2].cluster, 3u);
  font::attach_marks(f, font::plan_lookups(f.data, *f.gpos, 0, 0, test), run);
  EXPECT_EQ(run[1].attached_to, 0);
  EXPECT_EQ(std::pair(run[1].dx, run[1].dy), std::pair(100, 500));
  EXPECT_EQ(run[2].attached_to, 0);
  EXPECT_EQ(std::pair(run[2].dx, run[2].dy), std::pair(400, 520));
}

}  // namespace
