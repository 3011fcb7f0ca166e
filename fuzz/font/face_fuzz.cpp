// Parses arbitrary bytes as a font face (strict, lenient, bare CFF) and runs
// every per-face reader on the result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "font/face.h"
#include "font/otl.h"
#include "font/subset.h"

namespace {

struct NullSink : font::OutlineSink {
  void move_to(float, float) override {}
  void line_to(float, float) override {}
  void quad_to(float, float, float, float) override {}
  void curve_to(float, float, float, float, float, float) override {}
  void close() override {}
};

// Plans the lookups of the joining and mark features for Arabic, and
// applies them and every one of the first lookups to a run of glyphs; finds
// what the ligature lookups and the first ones act on.
constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

void layout_tables(const font::Face& f) {
  const font::FeatureRequest features[] = {{tag("ccmp"), 1}, {tag("init"), 2}, {tag("rlig"), 1},
                                           {tag("calt"), 1}, {tag("mark"), 1}, {tag("mkmk"), 1}};
  std::vector<font::PlannedLookup> every;
  for (uint16_t i = 0; i < 48; ++i) every.push_back({i, ~0u});
  for (const auto& lookups : {f.gsub ? font::plan_lookups(f.data, *f.gsub, tag("arab"), tag("URD "), features)
                                     : std::vector<font::PlannedLookup>{},
                              every}) {
    std::vector<font::OtGlyph> run;
    for (uint32_t i = 0; i < 24; ++i) {
      font::OtGlyph g;
      g.glyph = uint16_t(i % 7 == 6 ? 0xFFFE : i);
      g.cluster = i;
      g.mask = i % 3 == 0 ? 3 : 1;
      g.glyph_class = font::gdef_glyph_class(f, g.glyph);
      if (g.glyph_class == 0) g.glyph_class = i % 4 == 3 ? 3 : 1;
      run.push_back(g);
    }
    font::substitute(f, lookups, run);
    if (f.gpos) font::attach_marks(f, font::plan_lookups(f.data, *f.gpos, tag("arab"), 0, features), run);
    font::attach_marks(f, every, run);
  }
  // What the lookups of every script's ligatures and alternates act on.
  if (f.gsub) {
    font::LookupCache gsub(f, false);
    const font::FeatureRequest optional[] = {{tag("liga"), 1}, {tag("clig"), 1}, {tag("calt"), 1}};
    font::SubstitutionTriggers t = font::substitution_triggers(f, gsub, font::feature_lookups(f.data, *f.gsub, optional));
    for (uint32_t g = 0; g < 24; ++g) (void)t.acts_on(uint16_t(g), uint16_t(g + 1));
    (void)font::substitution_triggers(f, gsub, every);
  }
}

void exercise(const font::Face& f) {
  layout_tables(f);
  NullSink sink;
  for (uint32_t c : {0x20u, 0x41u, 0x56u, 0xE9u, 0x4E00u, 0x1F600u}) {
    uint32_t g = f.glyph_index_or_symbol(c);
    f.glyph_in_cmap(3, 1, c);
    f.outline(uint16_t(g), {}, sink);
    f.glyph_advance(uint16_t(g), {});
    f.kerning(uint16_t(g), uint16_t(g + 1));
  }
  for (uint16_t g = 0; g < f.num_glyphs && g < 8; ++g) f.outline(g, {}, sink);
  f.pdf_metrics();
  f.cff_glyph_names();
  f.cff_encoding();
  uint16_t few[] = {1, 2, 3};
  font::subset_glyphs(f, few);
  font::subset_cff(f, few);
  font::extract_face(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  for (bool lenient : {false, true}) {
    for (uint32_t index : {0u, 1u}) {
      if (auto f = font::Face::parse(bytes, index, lenient)) exercise(*f);
    }
  }
  if (auto f = font::Face::from_cff(bytes)) exercise(*f);
  return 0;
}
