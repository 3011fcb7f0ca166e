// @font-face descriptors.
#include <gtest/gtest.h>

#include "css/font_face.h"

namespace css {
namespace {

// Returns URLs unchanged, so the expected values below are the text as written.
std::string same(std::string_view s) { return std::string(s); }

// The optional raw argument is the source text of a unicode-range; without it the range is read
// from the tokens. The result is empty when the family or a usable source is missing.
std::optional<FontFaceRule> face(const char* body, std::optional<std::string> raw = std::nullopt) {
  ComponentValues v = parse_component_values(body);
  return parse_font_face(v, same, raw);
}

TEST(FontFace, FamilyAndSources) {
  auto f = face("font-family: 'Open Sans'; src: url(a.woff2)");
  ASSERT_TRUE(f);
  // Family names are compared in lower case, and unquoted words are joined by one space, so "Open
  // Sans" and 'Open Sans' give the same name.
  EXPECT_EQ(f->family, "open sans");
  ASSERT_EQ(f->sources.size(), 1u);
  EXPECT_EQ(f->sources[0].url, "a.woff2");
  EXPECT_FALSE(f->sources[0].format);

  f = face("font-family: Open  Sans; src: url(a.ttf) format('truetype'), local('Foo Bar'), url(b.woff)");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->family, "open sans");
  ASSERT_EQ(f->sources.size(), 3u);
  // Sources do not stay in written order: the local one comes first, then b.woff, and the truetype
  // file that was written first comes last.
  EXPECT_EQ(f->sources[0].kind, FontSource::Kind::Local);
  EXPECT_EQ(f->sources[0].name, "foo bar");
  EXPECT_EQ(f->sources[1].url, "b.woff");
  EXPECT_EQ(f->sources[2].url, "a.ttf");
  EXPECT_EQ(f->sources[2].format, "truetype");

  // Both files are of kinds that are left out, so no source remains and the whole rule is dropped.
  EXPECT_FALSE(face("font-family: x; src: url(a.eot), url(b.svg#f)"));
  EXPECT_FALSE(face("src: url(a.woff2)"));
  EXPECT_FALSE(face("font-family: '  '; src: url(a.woff2)"));
  // Lower-casing reaches beyond ASCII: the bytes C3 89 (É) become C3 A9 (é).
  EXPECT_EQ(face("font-family: \xC3\x89t\xC3\xA9; src: url(a)")->family, "\xC3\xA9t\xC3\xA9");
}

TEST(FontFace, FormatsAndTech) {
  // Gives an empty list when there is no face, which is how the tests below see that the only
  // source was rejected.
  auto src = [](const char* s) {
    auto f = face((std::string("font-family: x; src: ") + s).c_str());
    return f ? f->sources : std::vector<FontSource>{};
  };
  auto v = src("url(a.woff2) format('woff2-variations')");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].format, "woff2-variations");
  EXPECT_TRUE(src("url(a.woff2) format(svg)").empty());
  // A number is no format name, so the format stays unset, yet the source is kept. A named but
  // unsupported format, as above, removes it.
  v = src("url(a.woff2) format(1)");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_FALSE(v[0].format);
  EXPECT_EQ(src("url(a.woff2) tech(variations)").size(), 1u);
  EXPECT_TRUE(src("url(a.woff2) tech(color-COLRv1)").empty());
  // The given format(woff) decides the order here, not the woff2 in the file name, so the second
  // source moves to the front.
  EXPECT_EQ(src("url('font.woff2?v=1.2') format(woff), url(x.woff2)")[0].url, "x.woff2");
  v = src("url('http://fonts.example/font')");
  ASSERT_EQ(v.size(), 1u);  // inferred truetype from the host's dot
  v = src("src('q.woff') , url(z.otf)");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].url, "q.woff");
}

// A range written backwards is put in order, so 700 300 gives 300 to 700, and auto covers 1 to
// 1000. A bad weight falls back to 400 with weight_unset true, which tells that default from a
// written 400.
TEST(FontFace, WeightStyleDisplay) {
  auto f = face("font-family: x; src: url(a); font-weight: 700 300; font-style: oblique 10deg; font-display: Swap");
  EXPECT_EQ(f->weight_min, 300);
  EXPECT_EQ(f->weight_max, 700);
  EXPECT_FALSE(f->weight_unset);
  EXPECT_TRUE(f->italic);
  EXPECT_EQ(f->display, FontDisplay::Swap);
  f = face("font-family: x; src: url(a); font-weight: auto; font-display: AUTO; font-style: normal");
  EXPECT_EQ(f->weight_min, 1);
  EXPECT_EQ(f->weight_max, 1000);
  EXPECT_EQ(f->display, FontDisplay::Auto);
  EXPECT_FALSE(f->italic);
  for (const char* w : {"1001", "bolder", "0", "50%"}) {
    f = face((std::string("font-family: x; src: url(a); font-weight: ") + w).c_str());
    EXPECT_EQ(f->weight_min, 400) << w;
    EXPECT_TRUE(f->weight_unset) << w;
  }
  // The fraction is cut off, and the importance mark does not spoil the value.
  f = face("font-family: x; src: url(a); font-weight: 400.9 !important");
  EXPECT_EQ(f->weight_min, 400);
  EXPECT_FALSE(f->weight_unset);
}

// font-stretch (or its alias font-width): a width or a range of two, as a
// percentage or a keyword; anything else leaves the face normal.
TEST(FontFace, WidthRanges) {
  struct Case {
    const char* descriptor;
    float min, max;
  } cases[] = {
      {"font-stretch: 75%", 75, 75},          {"font-stretch: condensed", 75, 75},
      {"font-width: 125% 62.5%", 62.5, 125},  {"font-stretch: Ultra-Expanded semi-condensed", 87.5, 200},
      {"font-stretch: -10%", 100, 100},       {"font-stretch: 50% 60% 70%", 100, 100},
      {"font-stretch: wide", 100, 100},       {"font-stretch: 10px", 100, 100},
  };
  for (const Case& c : cases) {
    auto f = face((std::string("font-family: x; src: url(a); ") + c.descriptor).c_str());
    ASSERT_TRUE(f) << c.descriptor;
    // Ends given in reverse are swapped, so 125% 62.5% is 62.5 to 125. Exact comparison works
    // because every width in the table is exact in a float.
    EXPECT_EQ(f->stretch_min, c.min) << c.descriptor;
    EXPECT_EQ(f->stretch_max, c.max) << c.descriptor;
  }
}

TEST(FontFace, UnicodeRanges) {
  using R = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(parse_unicode_range_text("U+0025-00FF, u+4??, U+110000"), (R{{0x25, 0xFF}, {0x400, 0x4FF}}));
  EXPECT_EQ(parse_unicode_range_text("U+1234567"), R{});
  EXPECT_EQ(parse_unicode_range_text("U+00FF-0025"), R{});
  // Only the start has to be a valid code point; an end past 10FFFF is cut to it.
  EXPECT_EQ(parse_unicode_range_text("U+10FFFF-FFFFFF"), (R{{0x10FFFF, 0x10FFFF}}));
  // Ranges come out sorted by start but not merged: 50 stays although 0-7F covers it.
  EXPECT_EQ(parse_unicode_range_text("U+50, U+0-7F, U +41, U+ 42"), (R{{0, 0x7F}, {0x41, 0x41}, {0x50, 0x50}}));
  EXPECT_EQ(parse_unicode_range_text("U+-5, U+, V+5"), R{});
  auto f = face("font-family: x; src: url(a); unicode-range: U+0-7F !important");
  EXPECT_EQ(f->unicode_ranges, (R{{0, 0x7F}}));
  // The raw source text wins over the tokens.
  f = face("font-family: x; src: url(a); unicode-range: U+0-7F", std::string("U+0025-00FF"));
  EXPECT_EQ(f->unicode_ranges, (R{{0x25, 0xFF}}));
}

}  // namespace
}  // namespace css
