// Media query parsing and evaluation tables.
#include "css/media.h"
#include "css/style.h"

#include <gtest/gtest.h>

namespace css {
namespace {

// Parses media query text and evaluates it against viewports built by hand, which screen() makes
// as non-print ones with a pixel ratio of 1 and scheme 0 unless told otherwise. The tables compare
// the final answer of matches(), where a query that failed to parse and one that is plainly false
// look the same, so the structure test reads the parsed queries themselves. Container conditions
// take another path: parse_media_condition with its second argument true gives no condition at all
// for a feature it does not accept.
MediaEnv screen(float w, float h, float dpr = 1, uint8_t scheme = 0) { return MediaEnv{w, h, dpr, scheme, false}; }

struct Case {
  // Also printed when a row fails, as the only thing that tells the rows apart.
  const char* query;
  // Held by value, so a row can bring its own viewport next to rows that copy desk.
  MediaEnv env;
  bool matches;
};

// Several rows sit right at a limit. An em is 16 px, so calc(300px + 2em) is 332 px: a width of
// 332 matches and 331 does not. 2in is 192 px, which a strict > needs 193 to pass. Equality
// forgives a difference of 0.00005 px but not 0.01 px, and a pixel ratio of 0 counts as 1. A
// malformed query such as "not only" stays false despite its not, while an unknown or invalid
// feature in parentheses is merely false, so not turns it true.
TEST(MediaQueries, EvaluationTable) {
  const MediaEnv desk = screen(1000, 800);
  MediaEnv print = desk;
  // Differs from desk in this flag alone, so the screen and print rows turn on the medium and not
  // on the size.
  print.print = true;
  const Case cases[] = {
      {"", desk, true},
      {"   ", desk, true},
      {"all", desk, true},
      {"screen", desk, true},
      {"screen", print, false},
      {"print", print, true},
      {"only screen", desk, true},
      {"only", desk, false},
      {"not", desk, false},
      {"not print", desk, true},
      {"not print", print, false},
      {"not screen", desk, false},
      {"tv", desk, false},
      {"not tv", desk, true},
      {"and", desk, false},
      {"or", desk, false},
      {"layer", desk, false},
      {"not only", desk, false},
      {"SCREEN AND (COLOR)", desk, true},
      {"screen, , print", desk, true},
      {"print, , tv", desk, false},
      {"(min-width: 600px)", screen(600, 400), true},
      {"(min-width: 601px)", screen(600, 400), false},
      {"(max-width: 600px)", screen(600, 400), true},
      {"(width < 600px)", screen(600, 400), false},
      {"(width <= 600px)", screen(600, 400), true},
      {"(width < = 600px)", screen(600, 400), true},
      {"(width: 600.00005px)", screen(600, 400), true},
      {"(width: 600.01px)", screen(600, 400), false},
      {"(400px < width < 800px)", screen(600, 400), true},
      {"(400px < width < 800px)", screen(800, 400), false},
      {"(600px > width)", screen(500, 400), true},
      {"(600px > width)", screen(700, 400), false},
      {"(min-width)", desk, false},
      {"(width)", screen(0, 0), true},
      {"(color)", desk, true},
      {"(monochrome)", desk, false},
      {"(monochrome: 0)", desk, true},
      {"(grid)", desk, false},
      {"(width: 0)", screen(0, 10), true},
      {"(width: 10)", screen(10, 10), false},
      {"(-webkit-min-device-pixel-ratio: 2)", screen(10, 10, 2), true},
      {"(-webkit-min-device-pixel-ratio: 2)", screen(10, 10, 1.5f), false},
      {"(min--moz-device-pixel-ratio: 2)", screen(10, 10, 2), true},
      {"(resolution: 2dppx)", screen(10, 10, 2), true},
      {"(resolution: 192dpi)", screen(10, 10, 2), true},
      {"(resolution: 2)", screen(10, 10, 2), false},
      {"(resolution: 1x)", screen(10, 10, 0), true},
      {"(aspect-ratio: 16/9)", screen(1600, 900), true},
      {"(aspect-ratio: 16/10)", screen(1600, 900), false},
      {"(min-aspect-ratio: 1)", screen(10, 0), true},
      {"(min-width: calc(300px + 2em))", screen(332, 10), true},
      {"(min-width: calc(300px + 2em))", screen(331, 10), false},
      {"(width: calc(1px + 2))", screen(3, 10), false},
      {"not (width: calc(1px + 2))", screen(3, 10), true},
      {"(width > max(10px, 2in))", screen(193, 10), true},
      {"(width > max(10px, 2in))", screen(192, 10), false},
      {"(width: clamp(10px, 50px, 30px))", screen(30, 10), true},
      {"(width: calc(100px / 0))", screen(30, 10), false},
      {"(width: 50vw)", screen(30, 10), false},
      {"(orientation: portrait)", screen(10, 20), true},
      {"(orientation: landscape)", screen(10, 20), false},
      {"(orientation: landscape)", screen(30, 20), true},
      {"(prefers-color-scheme: dark)", screen(1, 1, 1, 1), true},
      {"(prefers-color-scheme: dark)", screen(1, 1, 1, 0), false},
      {"(prefers-color-scheme: light)", screen(1, 1, 1, 0), true},
      {"(prefers-reduced-motion)", desk, false},
      {"(prefers-reduced-motion: no-preference)", desk, true},
      {"(scripting: enabled)", desk, false},
      {"(hover: hover) and (pointer: fine)", desk, true},
      {"(hover: none)", desk, false},
      {"(unknown-feature)", desk, false},
      {"not (unknown-feature)", desk, true},
      {"(color) and (hover) or (grid)", desk, false},
      {"not ((color) and (hover) or (grid))", desk, true},
      {"screen and (color) or (hover)", desk, false},
      {"(color) or (hover)", desk, true},
      {"(grid) or (hover)", desk, true},
      {"(color) and (grid)", desk, false},
      {"screen and not (grid)", desk, true},
      {"screen and", desk, false},
      {"screen (color)", desk, false},
      {"[color]", desk, false},
      {"not foo(1)", desk, false},  // a function is no media type
      {"(color) or foo(1)", desk, true},
      {"(color) and foo(1)", desk, false},
      {"(foo(1))", desk, false},
      {"((color))", desk, true},
      {"(not (grid))", desk, true},
      {"(5px < 10px)", desk, false},
      {"(width < 5px < height)", desk, false},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(parse_media_list(c.query).matches(c.env), c.matches) << c.query;
  }
}

// An empty entry between commas is kept as a negated "all", which matches nothing. That differs
// from wholly empty text, which the table above expects to match.
TEST(MediaQueries, Structure) {
  MediaQueryList l = parse_media_list("screen, , print");
  // Has to stop the test on failure, since the next lines index up to queries[2].
  ASSERT_EQ(l.queries.size(), 3u);
  EXPECT_TRUE(l.queries[1].negated);
  EXPECT_EQ(l.queries[1].media_type, MediaType::All);
  EXPECT_EQ(l.queries[2].media_type, MediaType::Print);

  l = parse_media_list("(400px < width < 800px)");
  ASSERT_EQ(l.queries.size(), 1u);
  // Refers into l, so it must not be read after l is assigned again below.
  const MediaFeature& f = l.queries[0].condition->feature;
  EXPECT_EQ(f.name, "width");
  ASSERT_EQ(f.comparisons.size(), 2u);
  // The feature name goes to the left of each stored comparison, so 400px < width is kept as width
  // > 400 and its operator is turned round. The right-hand half, width < 800px, keeps its own.
  EXPECT_EQ(f.comparisons[0].op, ComparisonOp::Greater);
  EXPECT_EQ(f.comparisons[0].value.number, 400);
  EXPECT_EQ(f.comparisons[1].op, ComparisonOp::Less);

  l = parse_media_list("(600px > width)");
  // The same turn for a single comparison with the value first: 600px > width becomes width < 600.
  EXPECT_EQ(l.queries[0].condition->feature.comparisons[0].op, ComparisonOp::Less);

  l = parse_media_list("tv");
  // An unknown medium is kept as such and not turned into a negated query, so that "not tv" can
  // still match.
  EXPECT_EQ(l.queries[0].media_type, MediaType::Unknown);
  EXPECT_FALSE(l.queries[0].negated);
}

// Font-relative lengths in a query measure the initial font; with no font
// measure, ex and ch are half an em and ic an em of 16 px.
TEST(MediaQueries, FontUnitsMeasureTheInitialFont) {
  // At the initial 16 px these ratios give ex 8.48, ch 8.8, ic 20 and cap 12 px. The viewport of
  // 880 px is then exactly 100ch and 44ic, while 104ex is 881.92 px and just too wide.
  struct Metrics final : FontMetrics {
    FontUnitSizes font_units(const ComputedStyle& s) const override {
      return {s.font_size * 0.53f, s.font_size * 0.55f, s.font_size * 1.25f, s.font_size * 0.75f};
    }
  } metrics;
  MediaEnv measured = screen(880, 600);
  // The environment keeps only a pointer, so metrics must outlive each matches() call on measured.
  measured.font_metrics = &metrics;
  const MediaEnv plain = screen(880, 600);
  struct FontCase {
    const char* query;
    // Expected answers with the font measure and without it. For 101ch these are 888.8 px, too
    // wide for 880, and 808 px, which fits.
    bool measured, plain;
  } cases[] = {
      {"(min-width: 100ch)", true, true},     {"(min-width: 101ch)", false, true},
      {"(min-width: 103EX)", true, true},     {"(min-width: 104ex)", false, true},
      {"(width >= 44ic)", true, true},        {"(width >= 45ic)", false, true},
      {"(max-width: 73cap)", false, false},   {"(max-width: 74cap)", true, false},
      {"(400px < width < 100ch)", false, false}, {"(400px < width <= 100ch)", true, false},
  };
  for (const FontCase& c : cases) {
    // Parsed once and evaluated in both environments, which shows that font units are resolved
    // when matching and not when parsing.
    MediaQueryList list = parse_media_list(c.query);
    EXPECT_EQ(list.matches(measured), c.measured) << c.query;
    EXPECT_EQ(list.matches(plain), c.plain) << c.query;
  }
}

TEST(MediaQueries, ContainerMode) {
  // Whitespace is stripped from the component values before they are parsed; the result tests
  // false when the condition is rejected.
  auto cond = [](const char* text) {
    ComponentValues v = parse_component_values(text);
    return parse_media_condition(non_whitespace(v), true);
  };
  auto c = cond("(min-width: 10em)");
  ASSERT_TRUE(c);
  // The length stays as 10 font-relative units instead of becoming 160 px, as parsing is given no
  // font size to measure it with.
  EXPECT_EQ(c->feature.comparisons[0].value.kind, MediaValue::Kind::FontRelative);
  EXPECT_EQ(c->feature.comparisons[0].value.number, 10);
  // Valid in a media query, but rejected here, as are a resolution given for a width and a range
  // over orientation, which takes keywords.
  EXPECT_FALSE(cond("(color)"));
  EXPECT_FALSE(cond("(width: 2dppx)"));
  EXPECT_FALSE(cond("(unknown: 1px)"));
  EXPECT_FALSE(cond("(10px < orientation < 20px)"));
  EXPECT_TRUE(cond("(orientation: portrait)"));
  EXPECT_TRUE(cond("(inline-size > 30rem) and (block-size < 2ch)"));
  // One rejected part rejects the whole condition, even though the width part is fine alone.
  EXPECT_FALSE(cond("(width > 1px) and (color)"));
}

}  // namespace
}  // namespace css
