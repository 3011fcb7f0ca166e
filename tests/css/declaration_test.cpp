// Declarations (importance, custom properties, var(), CSS-wide keywords) and
// @supports conditions.
#include <gtest/gtest.h>

#include "css/declaration.h"

namespace css {
namespace {

// The prefix shows in the result which URLs went through the resolver.
std::string resolve(std::string_view s) { return "R:" + std::string(s); }

// An invalid declaration leaves the list empty, and a shorthand can add several entries. The
// parsed values die with this function, so the returned declarations must not refer to them.
DeclarationList decl(const char* text) {
  ComponentValues v = parse_component_values(text);
  DeclarationList out;
  parse_declaration(v, resolve, out);
  return out;
}

// Whitespace may stand between "!" and the word, and case is ignored. Without the "!", "important"
// is just part of the value, which makes "red important" invalid and drops the declaration.
TEST(Declarations, Importance) {
  auto d = decl("color: red !important");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].important);
  EXPECT_EQ(d[0].declaration.kind, 24);
  d = decl("color: red ! IMPORTANT");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].important);
  EXPECT_TRUE(decl("color: red important").empty());
  d = decl("  color : red ");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FALSE(d[0].important);
  EXPECT_TRUE(decl("color").empty());
  EXPECT_TRUE(decl("color red").empty());
  EXPECT_TRUE(decl("'color': red").empty());
  EXPECT_TRUE(decl("color:").empty());
  EXPECT_TRUE(decl("colour: red").empty());
  EXPECT_TRUE(decl("color: nonsense").empty());
}

TEST(Declarations, CssWideKeywords) {
  struct Case { const char* text; size_t count; uint8_t keyword; PropertyId first; };
  // A keyword on a shorthand is stored once for each longhand it sets: four entries for margin,
  // twelve for border. The last column is the property of the first entry.
  for (auto c : {Case{"margin: inherit", 4, 0, 10}, Case{"border: revert", 12, 3, 12}, Case{"font: initial", 15, 1, 25},
                 Case{"margin-inline-start: inherit", 1, 0, 1802}, Case{"inset-inline: INHERIT", 2, 0, 1814},
                 Case{"animation-timeline: unset", 0, 2, 0}}) {
    auto d = decl(c.text);
    ASSERT_EQ(d.size(), c.count) << c.text;
    // With no entries there is no d[0] to look at.
    if (c.count == 0) continue;
    EXPECT_EQ(d[0].declaration.kind, Declaration::kCssWide) << c.text;
    EXPECT_EQ(d[0].declaration.get<CssWide>().keyword, c.keyword) << c.text;
    EXPECT_EQ(d[0].declaration.get<CssWide>().property, c.first) << c.text;
  }
}

// Custom property names keep their case, unlike ordinary ones. A value kind of 0 comes with a
// token list, while unset (1) and initial (2) are kinds of their own; unset carries no list.
// "--x:" is valid with an empty list, where "color:" is dropped.
TEST(Declarations, CustomProperties) {
  auto d = decl("--Main-Color: #fff");
  ASSERT_EQ(d.size(), 1u);
  // This refers into d, so it may not be used once d is assigned again below.
  const Custom& c = d[0].declaration.get<Custom>();
  EXPECT_EQ(c.name, "--Main-Color");
  EXPECT_EQ(c.value_kind, 0);
  ASSERT_TRUE(c.values);
  EXPECT_EQ(c.values->size(), 1u);
  EXPECT_EQ(decl("--x: unset")[0].declaration.get<Custom>().value_kind, 1);
  EXPECT_FALSE(decl("--x: unset")[0].declaration.get<Custom>().values);
  EXPECT_EQ(decl("--x: initial")[0].declaration.get<Custom>().value_kind, 2);
  d = decl("--x:");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].declaration.get<Custom>().value_kind, 0);
  EXPECT_TRUE(d[0].declaration.get<Custom>().values->empty());
  // URLs inside the value are resolved.
  d = decl("--bg: url(a.png) src('b.png') f(url(c))");
  const ComponentValues& v = *d[0].declaration.get<Custom>().values;
  EXPECT_EQ(v[0].token()->text, "R:a.png");
  // src() with a string is turned into a Url token, the same form as url(). Whitespace tokens take
  // the odd positions, which is why the values sit at 0, 2 and 4.
  EXPECT_EQ(v[2].token()->kind, TokenKind::Url);
  EXPECT_EQ(v[2].token()->text, "R:b.png");
  EXPECT_EQ(v[4].function()->args[0].token()->text, "R:c");
}

// A value with var() or env() cannot be checked until substitution, so even a shorthand stays one
// entry. The last text leaves var( open, and the end of input closes it.
TEST(Declarations, WithVariables) {
  for (const char* text : {"margin: var(--m) 0", "color: env(x)", "margin: 1px var(--m"}) {
    auto d = decl(text);
    ASSERT_EQ(d.size(), 1u) << text;
    EXPECT_EQ(d[0].declaration.kind, Declaration::kWithVariables) << text;
  }
  auto d = decl("MARGIN: var(--m) 0 !important");
  const WithVariables& w = d[0].declaration.get<WithVariables>();
  EXPECT_EQ(*w.name, "margin");
  // The single entry lists all the longhands the shorthand will set; the four margin ids are 256
  // apart.
  EXPECT_EQ(w.properties, (std::vector<PropertyId>{10, 266, 522, 778}));
  EXPECT_TRUE(d[0].important);
}

TEST(Declarations, NamesAndPrefixes) {
  EXPECT_EQ(decl("COLOR: Red").size(), 1u);
  auto d = decl("-webkit-transform: none");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].declaration.kind, 104);
  d = decl("-moz-transition-duration: 1s");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].declaration.kind, 113);
  // The prefix is not simply removed from every name: this one is not accepted, while the two
  // above are.
  EXPECT_TRUE(decl("-webkit-user-select: none").empty());
}

// This scans raw text, not tokens. The unit must directly follow a digit and end there: "2cqmin"
// counts, while "cqw" has no number, "50cqwx" runs on, and "5cqa" and "5cq" are no units.
TEST(Declarations, ContainerUnits) {
  EXPECT_TRUE(uses_container_units("width: 50cqw"));
  EXPECT_TRUE(uses_container_units("2cqmin"));
  EXPECT_TRUE(uses_container_units("1cqh;"));
  EXPECT_FALSE(uses_container_units("cqw"));
  EXPECT_FALSE(uses_container_units("50cqwx"));
  EXPECT_FALSE(uses_container_units("5cqa"));
  EXPECT_FALSE(uses_container_units("5cq"));
}

// False and Invalid are kept apart because "not" turns False into True. Well-formed parentheses
// with unknown contents are False, while broken grammar is Invalid. Mixing "and" with "or" is
// therefore Invalid at the top level but False inside parentheses.
TEST(Supports, Conditions) {
  struct Case { const char* text; SupportsResult r; };
  using S = SupportsResult;
  const Case cases[] = {
      {"(display: grid)", S::True}, {"(display: foo)", S::False}, {"(foo: bar)", S::False},
      {"not (display: foo)", S::True}, {"(display: grid) and (foo: bar)", S::False},
      {"(display: grid) or (foo: bar)", S::True}, {"(display: grid) and (color: red) or (x: y)", S::Invalid},
      {"not", S::Invalid}, {"(a) and", S::Invalid}, {"((display: grid) and (color: red) or (x: y))", S::False},
      {"selector(a > b)", S::True}, {"selector(a >)", S::False}, {"font-tech(color-COLRv1)", S::False},
      {"font-format(woff2)", S::False}, {"(--anything: )", S::True}, {"(color: var(--x))", S::True},
      {"(color: inherit)", S::True}, {"[display: grid]", S::Invalid}, {"display", S::Invalid},
      {"()", S::False}, {"(color: red !important)", S::True}, {"", S::Invalid},
      {"not (not (display: grid))", S::True}, {"(display: grid) xor (color: red)", S::Invalid},
  };
  for (const Case& c : cases) {
    ComponentValues v = parse_component_values(c.text);
    // Whitespace is taken out at the top level only, so the evaluator itself copes with whitespace
    // inside parentheses.
    EXPECT_EQ(eval_supports_condition(non_whitespace(v)), c.r) << c.text;
  }
}

}  // namespace
}  // namespace css
