#include "cascade_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <gtest/gtest.h>

#include "css/counters.h"
#include "support/cpu_time.h"

using namespace cascade_test;
using css::Color;

namespace {

const Color kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255), kGreen = rgb(0, 128, 0);

TEST(Cascade, ImportanceBeatsSpecificity) {
  auto s = style(R"(<p id=x>t</p>)", "p { color: red !important } #x { color: blue }");
  EXPECT_EQ(s->of("x").color, kRed);
}

TEST(Cascade, StyleAttributeAgainstRules) {
  struct Case {
    const char* sheet;
    const char* inline_style;
    Color want;
  } cases[] = {
      {"#x.c { color: red }", "color: green", kGreen},
      {"#x { color: red !important }", "color: green", kRed},
      {"#x { color: red !important }", "color: green !important", kGreen},
  };
  for (const Case& c : cases) {
    auto s = style(std::string("<p id=x class=c style='") + c.inline_style + "'>t</p>", c.sheet);
    EXPECT_EQ(s->of("x").color, c.want) << c.sheet << " / " << c.inline_style;
  }
}

TEST(Cascade, SpecificityThenSourceOrder) {
  auto s = style(R"(<p id=a class=c>x</p><p id=b>y</p>)",
                 "p.c { color: red } .c { color: blue } p { color: blue } p { color: green }");
  EXPECT_EQ(s->of("a").color, kRed);    // (0,1,1) beats the later (0,1,0)
  EXPECT_EQ(s->of("b").color, kGreen);  // equal specificity: the later rule wins
}

TEST(Cascade, UserAgentImportantBeatsEverything) {
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::Stylesheet ua = css::parse_stylesheet("p { color: red !important }", keep);
  css::Stylesheet author = css::parse_stylesheet("#x { color: blue !important }", keep);
  css::IndexSheet sheets[] = {{0, &ua.rules}, {1, &author.rules}};
  css::StyleIndex index = css::StyleIndex::build(sheets, default_env(), false);
  dom::Document doc = html::parse_document("<p id=x style='color: green !important'>t</p>");
  css::DocumentStyles out;
  css::cascade_tree(out, index, {}, doc, 800, 600, keep, nullptr, nullptr);
  EXPECT_EQ(out.styles[*doc.get_element_by_id("x")]->color, kRed);
}

TEST(Cascade, NamedLayers) {
  const char* sheet =
      "@layer a, b;"
      "@layer b { #n { color: blue } #i { color: blue !important } }"
      "@layer a { #n { color: red } #i { color: red !important } #u { color: red !important } }"
      "#u { color: green } #i2 { color: green }";
  auto s = style("<p id=n>x</p><p id=i>y</p><p id=u>z</p><p id=i2>w</p>", sheet);
  EXPECT_EQ(s->of("n").color, kBlue);  // later layer wins for normal declarations
  EXPECT_EQ(s->of("i").color, kRed);   // earlier layer wins for important ones
  EXPECT_EQ(s->of("u").color, kRed);   // layered important beats unlayered normal
}

TEST(Cascade, UnlayeredBeatsLayersAndNestedLayerLosesToParent) {
  auto s = style("<p id=x class=c>t</p><p id=y class=d>u</p>",
                 "p.c { color: green } @layer a { #x { color: red } }"
                 "@layer a { @layer b { #y.d { color: red } } p.d { color: blue } }");
  EXPECT_EQ(s->of("x").color, kGreen);
  EXPECT_EQ(s->of("y").color, kBlue);
}

TEST(Cascade, AnonymousLayersAreSeparate) {
  auto s = style("<p id=x>t</p>", "@layer { #x { color: red } } @layer { p { color: blue } }");
  EXPECT_EQ(s->of("x").color, kBlue);
}

TEST(Cascade, LayerOrderNumbers) {
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::Stylesheet sheet = css::parse_stylesheet("@layer a, b; @layer b { p { color: red } } @layer a { p { color: red } } p { color: red }", keep);
  css::IndexSheet sheets[] = {{1, &sheet.rules}};
  css::StyleIndex index = css::StyleIndex::build(sheets, default_env(), false);
  ASSERT_TRUE(index.layered);
  ASSERT_EQ(index.rules.size(), 3u);
  auto order = [&](size_t i) { return index.rules[i].normal_high & ~(uint64_t(1) << 63); };
  EXPECT_EQ(order(0), 1u);  // b
  EXPECT_EQ(order(1), 0u);  // a
  EXPECT_EQ(order(2), 2u);  // root
}

// Layers named again find the layer they named first, among thousands of
// siblings and down a dotted name thousands of segments deep; the deepest
// of those sorts first.
TEST(Cascade, ManyAndDeepLayersKeepTheirOrder) {
  constexpr int kLayers = 5000;
  std::string names, deep = "d";
  for (int i = 0; i < kLayers; ++i) names += (i ? ",l" : "l") + std::to_string(i);
  for (int i = 1; i < kLayers; ++i) deep += ".d";
  const std::string text = "@layer " + names + "; @layer " + deep + ";" +
                           "@layer l4999 { p { color: red } } @layer l0 { p { color: red } }" +
                           "@layer " + deep + " { p { color: red } } @layer d { p { color: red } }";
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::Stylesheet sheet = css::parse_stylesheet(text, keep);
  css::IndexSheet sheets[] = {{1, &sheet.rules}};
  css::StyleIndex index = css::StyleIndex::build(sheets, default_env(), false);
  ASSERT_EQ(index.rules.size(), 4u);
  auto order = [&](size_t i) { return index.rules[i].normal_high & ~(uint64_t(1) << 63); };
  EXPECT_EQ(order(0), uint64_t(kLayers - 1));  // l4999
  EXPECT_EQ(order(1), 0u);                     // l0
  EXPECT_EQ(order(2), uint64_t(kLayers));      // the deepest d, first of its chain
  EXPECT_EQ(order(3), uint64_t(2 * kLayers - 1));  // the top d, after all it holds
}

TEST(Cascade, Buckets) {
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::Stylesheet sheet = css::parse_stylesheet(
      "div.a#b, .a.b, div, *, [type=x], :is(.a), :is(.a, .b), :is(:is(:is(:is(.x)))),"
      " :is(:is(:is(:is(:is(.y))))), :is(ul, ol, ul), :is(p, .c), :is(menu, a:visited) > b, :is(dir, a:visited),"
      " [Data-Z][lang], :is([data-y]) { color: red }",
      keep);
  css::IndexSheet sheets[] = {{1, &sheet.rules}};
  css::StyleIndex index = css::StyleIndex::build(sheets, default_env(), false);
  EXPECT_EQ(index.by_id.at("b"), std::vector<uint32_t>{0});
  EXPECT_EQ(index.by_class.at("a"), (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(index.by_tag.at("div"), std::vector<uint32_t>{2});
  EXPECT_EQ(index.by_class.at("x"), std::vector<uint32_t>{7});
  // A subject :is() whose choices all name types is filed under each type,
  // once; a choice that never matches (a state) adds none.
  EXPECT_EQ(index.by_tag.at("ul"), std::vector<uint32_t>{9});
  EXPECT_EQ(index.by_tag.at("ol"), std::vector<uint32_t>{9});
  EXPECT_EQ(index.by_tag.at("b"), std::vector<uint32_t>{11});
  EXPECT_EQ(index.by_tag.at("dir"), std::vector<uint32_t>{12});
  EXPECT_FALSE(index.by_tag.contains("menu"));
  EXPECT_FALSE(index.by_tag.contains("a"));
  // Attribute selectors file under the first name they test, lower-cased.
  EXPECT_EQ(index.by_attribute.at("type"), std::vector<uint32_t>{4});
  EXPECT_EQ(index.by_attribute.at("data-z"), std::vector<uint32_t>{13});
  EXPECT_EQ(index.by_attribute.at("data-y"), std::vector<uint32_t>{14});
  EXPECT_EQ(index.universal, (std::vector<uint32_t>{3, 6, 8, 10}));
}

// Elements find the rules filed under each of their classes however many
// different class tokens the page holds and however often each recurs:
// elements with the same class text share their tokens, and every token
// finds the rules of its own name, with some tokens named by no rule.
TEST(Cascade, EveryClassFindsItsOwnRules) {
  constexpr int kClasses = 600;
  std::string sheet, markup = "<!doctype html>";
  for (int i = 0; i < kClasses; ++i) {
    if (i % 3 != 2) sheet += ".c" + std::to_string(i) + "{z-index:" + std::to_string(i) + "} ";
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kClasses; ++i) {
      std::string id = "e" + std::to_string(round) + "_" + std::to_string(i);
      markup += "<p id=" + id + " class='k c" + std::to_string(i) + "'>t</p>";
    }
  }
  auto s = style(markup, sheet);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kClasses; ++i) {
      const css::ComputedStyle& st = s->of("e" + std::to_string(round) + "_" + std::to_string(i));
      if (i % 3 == 2) {
        EXPECT_FALSE(st.z_index) << "class c" << i;
      } else {
        EXPECT_EQ(st.z_index, i) << "class c" << i;
      }
    }
  }
}

// Rules filed under an attribute name or under the types of an :is() find
// every element they match and no other: attribute names match ignoring
// case, an element whose names differ only in case takes such a rule once,
// and each type of the list finds the rule.
TEST(Cascade, AttributeAndTypeListBucketsMatch) {
  const char* sheet =
      "[data-k] { color: rgb(255,0,0) } [viewbox] { color: rgb(0,0,255) } [lang|=en] { font-weight: 700 }"
      " :is(ul, menu, dir) { color: rgb(0,128,0) } :is(p, a:hover) { font-weight: 700 }"
      " :is(section, .x) { color: rgb(0,0,255) } [dup] { counter-increment: n }";
  auto s = style(
      "<div id=k data-k></div><div id=no></div><svg id=svg viewBox='0 0 1 1'></svg><p id=en lang=en-GB>x</p>"
      "<ul id=ul></ul><menu id=menu></menu><dir id=dir></dir><ol id=ol></ol><p id=p>p</p><a id=a href=#>a</a>"
      "<section id=sec></section><div id=x class=x></div><span id=dup>d</span>",
      sheet);
  EXPECT_EQ(s->of("k").color, kRed);
  EXPECT_NE(s->of("no").color, kRed);
  EXPECT_EQ(s->of("svg").color, kBlue);
  EXPECT_EQ(s->of("en").font_weight, 700);
  for (const char* id : {"ul", "menu", "dir"}) EXPECT_EQ(s->of(id).color, kGreen) << id;
  EXPECT_NE(s->of("ol").color, kGreen);
  EXPECT_EQ(s->of("p").font_weight, 700);
  EXPECT_NE(s->of("a").font_weight, 700);
  EXPECT_EQ(s->of("sec").color, kBlue);
  EXPECT_EQ(s->of("x").color, kBlue);
  // Names that keep upper case (set by script in an XML document) match
  // too, and two names that differ only in case still style the element.
  dom::ElementData& dup = *s->doc.element(s->node("dup"));
  dup.attrs.push_back({"DUP", "1"});
  dup.attrs.push_back({"Dup", "2"});
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::style_document(s->out, s->set, s->doc, default_env(), keep);
  ASSERT_TRUE(s->of("dup").counter_increment);
  EXPECT_EQ(s->of("dup").counter_increment->size(), 1u);
}

// The same with many attributes, which are told apart another way: an
// element of thousands of attributes takes an attribute rule once per name
// (ignoring case), and styling it stays within a generous ceiling.
TEST(Cascade, AttributeBucketsOfAnElementWithManyAttributes) {
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  for (size_t others : {size_t{31}, size_t{40}, size_t{200000}}) {
    SCOPED_TRACE(others);
    auto s = style("<span id=dup>d</span>", "[dup] { counter-increment: n } [a7] { color: rgb(255,0,0) }");
    dom::ElementData& dup = *s->doc.element(s->node("dup"));
    for (size_t i = 0; i < others; ++i) dup.attrs.push_back({"a" + std::to_string(i), ""});
    dup.attrs.push_back({"DUP", "1"});
    dup.attrs.push_back({"dup", "2"});
    dup.attrs.push_back({"Dup", "3"});
    auto start = std::chrono::steady_clock::now();
    css::style_document(s->out, s->set, s->doc, default_env(), keep);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(s->of("dup").counter_increment);
    EXPECT_EQ(s->of("dup").counter_increment->size(), 1u);
    EXPECT_EQ(s->of("dup").color, kRed);
  }
}

// A class named more than once takes its rules once, whether the element
// has a few classes or 400 000, and styling it stays within a generous
// ceiling.
TEST(Cascade, RepeatedClassesTakeTheirRulesOnce) {
  for (size_t others : {size_t{3}, size_t{31}, size_t{40}, size_t{400000}}) {
    SCOPED_TRACE(others);
    std::string classes = "k";
    for (size_t i = 0; i < others; ++i) classes += " c" + std::to_string(i) + (i % 7 == 0 ? " k" : "");
    auto start = std::chrono::steady_clock::now();
    auto s = style("<p id=t class='" + classes + " k c2'>x</p>",
                   ".k { counter-increment: n } .c2 { color: rgb(255,0,0) } .c2.k { counter-reset: m }");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(s->of("t").counter_increment);
    EXPECT_EQ(s->of("t").counter_increment->size(), 1u);
    EXPECT_EQ(s->of("t").color, kRed);
    ASSERT_TRUE(s->of("t").counter_reset);
    EXPECT_EQ(s->of("t").counter_reset->size(), 1u);
  }
}

// The checks made before the matcher decide as the matcher does: a rule
// that asks for nothing but the name it is filed under matches every element
// found under that name, one that asks for more does not, and a rule whose
// subject must have focus matches the focused element only.
TEST(Cascade, SievedRulesMatchAsTheMatcherDoes) {
  struct Case {
    const char* sheet;
    const char* markup;
    bool focused;  // the element t has focus
    bool red;
  } cases[] = {
      {".a { color: red }", "<div id=t class='b a'></div>", false, true},
      {"span.a { color: red }", "<div id=t class=a></div>", false, false},
      {".a.c { color: red }", "<div id=t class=a></div>", false, false},
      {"#t { color: red }", "<p id=t></p>", false, true},
      {"div#t { color: red }", "<p id=t></p>", false, false},
      {"p { color: red }", "<p id=t></p>", false, true},
      {"div p { color: red }", "<p id=t></p>", false, false},
      {"* { color: red }", "<p id=t></p>", false, true},
      {"[title] { color: red }", "<p id=t title></p>", false, true},
      {"[title=x] { color: red }", "<p id=t title=y></p>", false, false},
      {"p:focus { color: red }", "<p id=t tabindex=0></p>", true, true},
      {"p:focus { color: red }", "<p id=t tabindex=0></p>", false, false},
      {"p:not(:focus) { color: red }", "<p id=t tabindex=0></p>", false, true},
      {"p:not(:focus) { color: red }", "<p id=t tabindex=0></p>", true, false},
      // A child combinator asks the parent's name; others do not.
      {"div > p { color: red }", "<div><p id=t></p></div>", false, true},
      {"div > p { color: red }", "<section><p id=t></p></section>", false, false},
      {"div > :first-child { color: red }", "<div><i></i><span><p id=t></p></span></div>", false, false},
      {"section div > * { color: red }", "<section><div><p id=t></p></div></section>", false, true},
      {"div p { color: red }", "<div><span><p id=t></p></span></div>", false, true},
      {"div + p { color: red }", "<section><div></div><p id=t></p></section>", false, true},
  };
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  for (const Case& c : cases) {
    auto s = style(c.markup, c.sheet);
    if (c.focused) {
      s->doc.focused_element = s->node("t");
      css::style_document(s->out, s->set, s->doc, default_env(), keep);
    }
    EXPECT_EQ(s->of("t").color == kRed, c.red) << c.sheet << " on " << c.markup;
  }
}

// Which of the divs (in document order) a sheet's rules make red: '1' red,
// '0' not.
std::string red_divs(const Styled& s) {
  std::string out;
  for (dom::NodeId n = 0; n < s.doc.nodes.size(); ++n) {
    const dom::ElementData* e = s.doc.element(n);
    if (e && e->name == "div") out += s.out.styles[n]->color == kRed ? '1' : '0';
  }
  return out;
}

std::string nested_divs(int count) {
  std::string m;
  for (int i = 0; i < count; ++i) m += "<div>";
  return m;
}

// Each `&` of a nested rule is its parent's selector, shared, so a few levels
// of `&&&&` or `& &` reach the outermost selector exponentially many ways:
// rules forty levels deep are indexed and matched in step with their depth
// (before, eight levels of `&&&&&&&&` took seconds and forty never ended).
TEST(Cascade, DeeplyNestedRulesShareTheirParents) {
  auto deep = [](const char* step, int levels) {
    std::string sheet = "div {";
    for (int i = 0; i < levels; ++i) sheet += std::string(" ") + step + " {";
    return sheet + " color: red; " + std::string(levels + 1, '}');
  };
  // `&&&&&&&&` is the parent itself: every div.
  EXPECT_EQ(red_divs(*style(nested_divs(50), deep("&&&&&&&&", 40))), std::string(50, '1'));
  // Each `& &` asks one more div around: level k needs k + 1 divs.
  EXPECT_EQ(red_divs(*style(nested_divs(50), deep("& &", 40))), std::string(40, '0') + std::string(10, '1'));
  EXPECT_EQ(red_divs(*style(nested_divs(50), deep("&[title] & &", 40))), std::string(50, '0'));

  // Mixed combinators against Chromium's answers: 14 nested divs of the
  // given classes, then six siblings a, b, a, b, a, b.
  struct Case {
    const char* sheet;
    const char* classes;
    const char* chromium;
  } cases[] = {
      {"div { & > & { &:is(.a, &) { & & { color: red; }}}}",
       "a,a,a b,a,b,a,a,,,a,b,a,,a", "00111111111111000000"},
      {"div { && { &.a { :is(&) && { & & { color: red; }}}}}",
       ",a,b,a,b,a b,,b,a,a b,b,a,b,a b", "00000111111111000000"},
      {"div { & ~ & { && { color: red; }}}",
       "a,b,,,a b,,,a b,a b,b,b,b,a,a b", "00000000000000111111"},
      {"div { & + & { :not(&) & { & + & { & .b { color: red; }}}}}",
       "a,a,,b,a b,b,,,a,a,a b,a b,a b,", "00000000000000000000"},
      {"div { &.a { & .b { color: red; }}}",
       "b,b,,,,a,b,,,a b,b,,a b,", "00000011111111000000"},
  };
  for (const Case& c : cases) {
    std::string markup;
    std::string_view classes = c.classes;
    for (int i = 0; i < 14; ++i) {
      size_t comma = classes.find(',');
      markup += "<div class='" + std::string(classes.substr(0, comma)) + "'>";
      classes = comma == std::string_view::npos ? std::string_view() : classes.substr(comma + 1);
    }
    markup += "x";
    for (int i = 0; i < 14; ++i) markup += "</div>";
    for (int i = 0; i < 3; ++i) markup += "<div class=a></div><div class=b></div>";
    EXPECT_EQ(red_divs(*style(markup, c.sheet)), c.chromium) << c.sheet;
  }
}

// Children take the styles shared under their own parent's style however
// many parent styles the walk meets: look-alike children under 300 parents
// of distinct colours each inherit their own parent's colour.
TEST(Cascade, ChildrenShareOnlyUnderTheirOwnParentsStyle) {
  constexpr int kParents = 300;
  std::string markup = "<!doctype html>";
  for (int i = 0; i < kParents; ++i) {
    markup += "<div style='color:rgb(" + std::to_string(i % 256) + "," + std::to_string(i / 256) +
              ",7)'><span id=s" + std::to_string(i) + ">x</span><span>y</span></div>";
  }
  auto s = style(markup, "span { font-weight: 700 }");
  for (int i = 0; i < kParents; ++i) {
    const css::ComputedStyle& st = s->of("s" + std::to_string(i));
    EXPECT_EQ(st.color, rgb(uint8_t(i % 256), uint8_t(i / 256), 7)) << i;
    EXPECT_EQ(st.font_weight, 700) << i;
  }
}

TEST(Cascade, MediaAndPrint) {
  const char* sheet = "@media print { #x { color: red } }";
  EXPECT_EQ(style("<p id=x>t</p>", sheet)->of("x").color, rgb(0, 0, 0));
  css::MediaEnv print = default_env();
  print.print = true;
  EXPECT_EQ(style("<p id=x>t</p>", sheet, print)->of("x").color, kRed);
}

TEST(Cascade, CssWideKeywords) {
  auto s = style(
      "<div id=p style='color: rgb(0,0,255); margin-top: 10%; opacity: 0.5; display: flex; border-top: 4px solid'>"
      "<span id=inh style='margin-top: inherit; opacity: inherit'>a</span>"
      "<span id=uns style='color: red; color: unset; opacity: unset; display: unset'>b</span>"
      "<span id=rev style='color: red; color: revert; display: revert-layer'>c</span>"
      "<span id=ini style='color: initial'>d</span>"
      "<span id=bw style='border-top-width: inherit; border-top-style: solid'>e</span></div>");
  EXPECT_EQ(s->of("inh").margin[0], css::LengthPercentage::percent(10));
  EXPECT_EQ(s->of("inh").opacity, 0.5f);
  EXPECT_EQ(s->of("uns").color, kBlue);
  EXPECT_EQ(s->of("uns").opacity, 1.0f);
  EXPECT_EQ(s->of("uns").display, 1);  // inline, blockified as a flex item
  EXPECT_EQ(s->of("rev").color, kBlue);
  EXPECT_EQ(s->of("ini").color, rgb(0, 0, 0));
  EXPECT_EQ(s->of("bw").border_width[0], 4.0f);
}

// revert rolls a longhand back to the user agent's cascade, revert-layer to
// the layers before its own; the value is then computed for this element.
TEST(Cascade, RevertAndRevertLayer) {
  constexpr uint8_t kBlock = 1, kInline = 2, kFlex = 4, kGrid = 6;
  struct Case {
    const char* sheet;
    const char* markup;
    uint8_t display;
  } cases[] = {
      {"div { display: revert }", "<div id=x></div>", kBlock},
      {"div { display: unset; display: revert }", "<div id=x></div>", kBlock},
      {"div { display: inline } #x { display: revert }", "<div id=x></div>", kBlock},
      {"span { display: revert }", "<span id=x></span>", kInline},
      {"div { display: flex !important } #x { display: revert !important }", "<div id=x></div>", kBlock},
      {"#x { display: flex; display: var(--missing, revert) }", "<div id=x></div>", kBlock},
      {"@layer a { div { display: flex } } @layer b { div { display: grid } #x { display: revert-layer } }",
       "<div id=x></div>", kFlex},
      {"@layer a { div { display: flex } } #x { display: grid; display: revert-layer }", "<div id=x></div>",
       kFlex},
      {"@layer a { div { display: flex } } @layer b { #x { display: revert-layer } } #x { display: revert-layer }",
       "<div id=x></div>", kFlex},
      {"@layer a { #x { display: revert-layer } } #x { display: grid }", "<div id=x></div>", kGrid},
      {"@layer a { #x { display: revert-layer } }", "<div id=x></div>", kBlock},
      {"#x { display: revert-layer }", "<div id=x></div>", kBlock},
      {"div { display: grid }", "<div id=x style='display: revert'></div>", kBlock},
      {"div { display: grid }", "<div id=x style='display: revert-layer'></div>", kGrid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(style(c.markup, c.sheet)->of("x").display, c.display) << c.sheet << " | " << c.markup;
  }
  // The user agent's em margins are computed with the element's own font size.
  auto s = style("<p id=a>t</p><p id=b>t</p><span id=c>t</span>",
                 "p { margin: 3px } #b { font-size: 20px; margin-top: revert } #a { margin-top: revert; color: red }"
                 "#c { color: red } #c { color: revert }");
  EXPECT_EQ(s->of("a").margin[0], css::LengthPercentage::px(16));
  EXPECT_EQ(s->of("a").margin[2], css::LengthPercentage::px(3));
  EXPECT_EQ(s->of("b").margin[0], css::LengthPercentage::px(20));
  EXPECT_EQ(s->of("c").color, rgb(0, 0, 0));
}

TEST(Cascade, ParentOnlyFieldsDoNotInherit) {
  auto s = style("<div id=p style='opacity:.5; border: 2px solid; visibility: hidden; cursor: pointer'>"
                 "<span id=c>x</span></div>");
  const auto& c = s->of("c");
  EXPECT_EQ(c.opacity, 1.0f);
  EXPECT_EQ(c.border_style[0], 0);
  EXPECT_EQ(c.display, 2);
  EXPECT_EQ(c.visibility, 1);
  EXPECT_EQ(c.cursor, 2);
}

TEST(Cascade, FontSizesWeightsAndMonospace) {
  auto s = style(
      "<div id=d style='font-size: 20px; font-weight: 600'>"
      "<span id=half style='font-size: 50%; font-weight: bolder'>a</span>"
      "<span id=em style='font-size: 2em; font-weight: lighter'>b</span>"
      "<span id=big style='font-size: 20000px'>c</span>"
      "<code id=mono>x<span id=back style='font-family: sans-serif'>y</span></code>"
      "<code id=sized style='font-size: 10px'>z</code></div>");
  EXPECT_EQ(s->of("half").font_size, 10.0f);
  EXPECT_EQ(s->of("half").font_weight, 900);
  EXPECT_EQ(s->of("em").font_size, 40.0f);
  EXPECT_EQ(s->of("em").font_weight, 400);
  EXPECT_EQ(s->of("big").font_size, 10000.0f);
  // A size set by a length stays when the family turns to monospace.
  EXPECT_FLOAT_EQ(s->of("mono").font_size, 20.0f);
  EXPECT_FLOAT_EQ(s->of("back").font_size, 20.0f);
  EXPECT_EQ(s->of("sized").font_size, 10.0f);
}

// A size that comes from a keyword (the default medium, through em and
// percentages too) is measured from the family's medium: 13px for monospace
// alone, with monospace keywords of their own; Chromium's answers.
TEST(Cascade, KeywordSizesFollowMonospace) {
  auto s = style(
      "<code id=plain>a</code><pre id=pre>b</pre><code id=em style='font-size: 1.1em'>c</code>"
      "<code id=twice style='font-family: monospace, monospace'>d</code>"
      "<div style='font-size: small'><code id=small>e</code><code id=pct style='font-size: 120%'>f</code></div>"
      "<code id=xl style='font-size: x-large'>g</code><code id=rem style='font-size: 2rem'>h</code>"
      "<div style='font-size: 62.5%'><code id=trick>i</code></div>"
      "<code><span id=back style='font-family: serif'>j</span></code>");
  struct Case {
    const char* id;
    float size;
  } cases[] = {{"plain", 13},   {"pre", 13},   {"em", 14.3f}, {"twice", 16},   {"small", 12},
               {"pct", 12.675f}, {"xl", 20},   {"rem", 32},   {"trick", 8.125f}, {"back", 16}};
  for (const Case& c : cases) EXPECT_NEAR(s->of(c.id).font_size, c.size, 0.001) << c.id;
}

TEST(Cascade, BordersCurrentColorAndFinishing) {
  auto s = style(
      "<div id=a style='border-color: currentcolor; color: rgb(0,0,255); border-style: solid'>a</div>"
      "<div id=b style='border: 0.5px solid; border-left-style: none; border-radius: 50%'>b</div>"
      "<div id=c style='border-top-style: solid; border-top-left-radius: 49%; border-top-right-radius: 10px'>c</div>");
  EXPECT_EQ(s->of("a").border_color[0], kBlue);
  EXPECT_EQ(s->of("a").border_width[0], 3.0f);
  EXPECT_EQ(s->of("b").border_width[0], 1.0f);
  EXPECT_EQ(s->of("b").border_width[3], 0.0f);
  EXPECT_EQ(s->of("b").border_radius[0], css::LengthPercentage::percent(50));
  EXPECT_EQ(s->of("c").border_radius[0], css::LengthPercentage::percent(49));
  EXPECT_EQ(s->of("c").border_radius[1], css::LengthPercentage::px(10));
  EXPECT_EQ(s->of("c").border_radius[2], css::LengthPercentage::px(0));
}

TEST(Cascade, LengthsAndLineHeights) {
  auto s = style("<div id=a style='padding: auto; margin: auto; line-height: 1.5'>a</div>"
                 "<div id=b style='font-size: 10px; line-height: 150%'>b</div>"
                 "<span id=c style='font-size: 20px; vertical-align: 50%'>c</span>");
  EXPECT_EQ(s->of("a").margin[0].kind, css::LengthPercentage::Auto);
  EXPECT_EQ(s->of("a").line_height.kind, 2u);
  EXPECT_EQ(s->of("a").line_height.value, 1.5f);
  EXPECT_EQ(s->of("b").line_height.value, 15.0f);
  // A percentage of the line height stays one: layout knows the line height.
  EXPECT_EQ(s->of("c").vertical_align_kind, 9u);
  EXPECT_FLOAT_EQ(s->of("c").vertical_align, 0.5f);
}

TEST(Cascade, GridPlacementAndDisplay) {
  auto s = style(
      "<div style='display: flex'><span id=f style='display: inline-table'>a</span>"
      "<span id=ct style='display: contents'>b</span></div>"
      "<span id=abs style='position: absolute; float: left'>c</span>"
      "<div id=g1 style='grid-column: 3 / 1'></div><div id=g2 style='grid-column: span 2 / 5'></div>"
      "<div id=g3 style='grid-column: auto / 1'></div>");
  EXPECT_EQ(s->of("f").display, 9);
  EXPECT_EQ(s->of("ct").display, 19);
  EXPECT_EQ(s->of("abs").display, 1);
  EXPECT_EQ(s->of("abs").css_float, 0);
  auto g = [&](const char* id) { auto p = s->of(id).grid_column; return std::tuple(p.start, p.end, p.span); };
  EXPECT_EQ(g("g1"), std::tuple(int16_t(1), int16_t(3), uint16_t(2)));
  EXPECT_EQ(g("g2"), std::tuple(int16_t(3), int16_t(5), uint16_t(2)));
  EXPECT_EQ(g("g3"), std::tuple(int16_t(0), int16_t(1), uint16_t(1)));
}

TEST(Cascade, RootContentsBecomesBlockAndRemUsesRoot) {
  auto s = style("<html id=h style='display: contents; font-size: 20px; width: 1rem'><body id=b style='width: 2rem'>");
  EXPECT_EQ(s->of("h").display, 1);
  EXPECT_EQ(s->of("h").width.a, 16.0f);  // the root resolves rem against 16px
  EXPECT_EQ(s->of("b").width.a, 40.0f);
}

TEST(Cascade, TextSharesParentAndDisplayNoneStops) {
  auto s = style("<div id=d>text<!--c--></div><div id=n style='display:none'><p id=inside>x</p></div>",
                 "#n::before { content: 'x' }");
  dom::NodeId d = s->node("d");
  dom::NodeId text = *s->doc.node(d).first_child;
  EXPECT_EQ(s->out.styles[text], s->out.styles[d]);
  EXPECT_EQ(s->out.styles[*s->doc.node(text).next_sibling], nullptr);
  EXPECT_EQ(s->out.styles[s->node("inside")], nullptr);
  EXPECT_EQ(s->out.before.count(s->node("n")), 0u);
}

// ::marker rules give a list item's marker a style of its own, made from
// the item's: the colour, fonts, spacing and content they set apply, the
// box properties do not, and items they do not match have none.
TEST(Cascade, MarkerRulesStyleTheMarker) {
  auto s = style("<ul style='color: blue; margin-left: 5px; text-transform: uppercase'><li id=a>x<li id=b class=n>y</ul>"
                 "<p id=p>z</p>",
                 "li::marker { color: red; font-size: 20px; font-weight: bold; letter-spacing: 2px;"
                 " background-color: yellow; margin-left: 30px; padding-left: 4px; display: block }"
                 " .n::marker { content: none; text-transform: lowercase } li:first-child::marker { content: '-> ' } p::marker { color: red }");
  const css::SharedStyle& a = s->of("a").marker_style;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->color, (css::Color{255, 0, 0, 255}));
  EXPECT_EQ(a->font_size, 20.0f);
  EXPECT_EQ(a->font_weight, 700);
  EXPECT_EQ(a->letter_spacing, 2.0f);
  EXPECT_EQ(a->background_color.a, 0);
  EXPECT_EQ(a->margin[3].a, 0.0f);
  EXPECT_EQ(a->padding[3].a, 0.0f);
  EXPECT_NE(a->display, s->of("p").display);  // display: block does not apply
  EXPECT_EQ(*a->content_text, "-> ");
  EXPECT_EQ(a->text_transform, 0);  // not the item's
  EXPECT_NE(s->of("b").marker_style->text_transform, 0);
  const css::SharedStyle& b = s->of("b").marker_style;
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->content_none);
  EXPECT_FALSE(b->content_text);
  // The item itself keeps its own values; a non-item has no marker.
  EXPECT_EQ(s->of("a").color, (css::Color{0, 0, 255, 255}));
  EXPECT_FALSE(s->of("p").marker_style);
}

TEST(Cascade, BeforeAndAfter) {
  auto s = style("<p id=a title=T>x</p><p id=b>y</p><q id=q>z</q>",
                 "#a::before { content: 'a' attr(title) open-quote } #b::before { content: 'x'; display: none }"
                 "#b::after { content: 'y' }");
  EXPECT_EQ(*s->out.before.at(s->node("a"))->content_text, "aT\u201C");
  // Hidden content keeps its style for scripts to read.
  EXPECT_EQ(s->out.before.at(s->node("b"))->display, 0);
  EXPECT_EQ(*s->out.after.at(s->node("b"))->content_text, "y");
  EXPECT_EQ(*s->out.before.at(s->node("q"))->content_text, "\u201C");
  EXPECT_EQ(*s->out.after.at(s->node("q"))->content_text, "\u201D");
}

TEST(Cascade, BodyOverflowMovesToViewport) {
  auto s = style("<body id=b style='overflow: hidden'>text</body>");
  EXPECT_EQ(s->of("b").overflow_x, 0);
  dom::NodeId text = *s->doc.node(s->node("b")).first_child;
  EXPECT_EQ(s->out.styles[text], s->out.styles[s->node("b")]);
  auto kept = style("<html style='overflow: hidden'><body id=b style='overflow: hidden'>");
  EXPECT_EQ(kept->of("b").overflow_x, 1);
}

// Overflow that scrolls or hides on one axis does on both: the other
// axis's visible computes to auto; clip stays, as in Chromium.
TEST(Cascade, OverflowOnOneAxisMakesBothScroll) {
  struct Case {
    const char* style;
    uint8_t x, y;  // 0 visible, 1 hidden, 2 clip, 3 scroll, 4 auto
  } cases[] = {{"overflow-y: hidden", 4, 1}, {"overflow-x: scroll", 3, 4}, {"overflow: clip hidden", 2, 1},
               {"overflow: clip visible", 2, 0}, {"overflow-x: auto; overflow-y: clip", 4, 2}};
  for (const Case& c : cases) {
    auto s = style(std::string("<div id=d style='") + c.style + "'>x</div>");
    EXPECT_EQ(s->of("d").overflow_x, c.x) << c.style;
    EXPECT_EQ(s->of("d").overflow_y, c.y) << c.style;
  }
}

TEST(Cascade, VisitedNeverMatches) {
  auto s = style("<a id=a href='http://example.com/'>x</a>", "a:visited { color: red } #a:visited { color: red }");
  EXPECT_EQ(s->of("a").color, rgb(0, 0, 0xee));
}

TEST(Cascade, QuirksSheetAndCaseInsensitiveIds) {
  auto s = style("<body style='font-size: 20px'><table id=t><tr><td>x</td></tr></table>"
                 "<img id=i align=LEFT><p id=Foo>x</p>",
                 "#foo { color: red }");
  EXPECT_EQ(s->of("t").font_size, 16.0f);
  EXPECT_EQ(s->of("i").margin[1], css::LengthPercentage::px(3));
  EXPECT_EQ(s->of("Foo").color, kRed);
  auto std_mode = style("<!DOCTYPE html><body style='font-size: 20px'><table id=t></table><p id=Foo>x</p>",
                        "#foo { color: red }");
  EXPECT_EQ(std_mode->of("t").font_size, 20.0f);
  EXPECT_EQ(std_mode->of("Foo").color, rgb(0, 0, 0));
}

// ---- shadow trees ----

TEST(Cascade, ShadowHostAndSlotted) {
  auto s = style(
      "<div id=host><template shadowrootmode=open>"
      "<style>:host { color: red } slot { color: green } ::slotted(span) { font-weight: 700 }"
      " .inner { color: blue }</style>"
      "<p class=inner id=inner>i</p><slot></slot></template>"
      "<span id=light>light</span>text</div>"
      "<div id=host2><template shadowrootmode=open><style>:host { color: red !important }</style></template></div>",
      "#host { color: rgb(0,0,255) } #host2 { color: rgb(0,0,255) !important } .inner { color: red }");
  EXPECT_EQ(s->of("host").color, kBlue);  // the outer tree's normal rule beats :host
  EXPECT_EQ(s->of("host2").color, kRed);  // :host !important beats the outer !important
  EXPECT_EQ(s->of("light").color, kGreen);  // inherits from its slot
  EXPECT_EQ(s->of("light").font_weight, 700);
  dom::NodeId host = s->node("host");
  dom::NodeId root = *s->doc.shadow_root_of(host);
  EXPECT_EQ(s->out.styles[root]->display, 19);
  // Inner elements see only their own tree's sheets.
  dom::NodeId inner = *s->doc.node(root).first_child;
  while (!s->doc.node(inner).data.is_element_named("p")) inner = *s->doc.node(inner).next_sibling;
  EXPECT_EQ(s->out.styles[inner]->color, kBlue);
  // Slotted text takes its style from the slot, not from the host.
  dom::NodeId text = *s->doc.node(s->node("light")).next_sibling;
  EXPECT_EQ(s->out.styles[text]->color, kGreen);
}

TEST(Cascade, UnassignedChildInheritsFromHost) {
  auto s = style("<div id=host style='color: rgb(0,0,255)'><template shadowrootmode=open>"
                 "<style>slot { color: red }</style><slot name=a></slot></template>"
                 "<span id=light>x</span></div>");
  EXPECT_EQ(s->of("light").color, kBlue);
}

TEST(Cascade, ShadowStyleMediaAttribute) {
  const char* page =
      "<div id=host><template shadowrootmode=open>"
      "<style media=print>p { color: red }</style><style media='screen and (min-width: 5000px)'>p { opacity: 0.5 }"
      "</style><style media=' ALL '>p { font-weight: 700 }</style><style media=''>p { font-style: italic }</style>"
      "<p>x</p></template></div>";
  css::MediaEnv print = default_env();
  print.print = true;
  for (bool printing : {false, true}) {
    auto s = printing ? style(page, {}, print) : style(page);
    dom::NodeId p = *s->doc.node(*s->doc.shadow_root_of(s->node("host"))).last_child;
    EXPECT_EQ(s->out.styles[p]->color, printing ? kRed : rgb(0, 0, 0)) << printing;
    EXPECT_EQ(s->out.styles[p]->opacity, 1.0f) << printing;
    EXPECT_EQ(s->out.styles[p]->font_weight, 700) << printing;
    EXPECT_EQ(s->out.styles[p]->font_style.kind, 1) << printing;
  }
}

// An imported sheet as page loading places it: under the @import rule's
// media list and cascade layer.
TEST(Cascade, ImportedSheetConditions) {
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  auto styled = [&](const char* import_rule, const char* imported, css::MediaEnv env) {
    auto s = style("<p id=x class=c>t</p>", {}, env);
    css::Stylesheet importer = css::parse_stylesheet(import_rule, keep);
    auto placed = css::place_imported_sheet(css::parse_stylesheet(imported, keep), importer.imports.at(0));
    s->set.author_sheets = {std::make_shared<const css::Stylesheet>(std::move(placed)),
                            std::make_shared<const css::Stylesheet>(std::move(importer))};
    s->set.invalidate();
    css::style_document(s->out, s->set, s->doc, env, keep);
    return s->of("x").color;
  };
  css::MediaEnv print = default_env();
  print.print = true;
  EXPECT_EQ(styled("@import 'a' print;", "p { color: red }", default_env()), rgb(0, 0, 0));
  EXPECT_EQ(styled("@import 'a' print;", "p { color: red }", print), kRed);
  EXPECT_EQ(styled("@import 'a' screen;", "p { color: red }", default_env()), kRed);
  // A layered import loses to unlayered rules of lower specificity.
  EXPECT_EQ(styled("@import 'a' layer(x); p { color: blue }", "#x.c { color: red }", default_env()), kBlue);
  EXPECT_EQ(styled("@import 'a'; p { color: blue }", "#x.c { color: red }", default_env()), kRed);
  EXPECT_EQ(styled("@import 'a' layer(x); @layer y { p { color: blue } }", "#x { color: red }", default_env()),
            kBlue);
}

// Style attributes are parsed once per text across passes: a second pass
// over the same document reuses the parsed declarations, a changed attribute
// is parsed anew, and texts with URLs follow the resolver of each pass.
TEST(Cascade, StyleAttributesAreParsedOncePerText) {
  auto s = style("<p id=a style='color: red'>x</p><p id=b style='color: red'>y</p>"
                 "<p id=c style='background-image: url(i.png)'>z</p>");
  ASSERT_EQ(s->set.inline_styles.parsed.size(), 1u);
  auto first = s->set.inline_styles.parsed.begin()->second;
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::style_document(s->out, s->set, s->doc, default_env(), keep);
  EXPECT_EQ(s->set.inline_styles.parsed.at("color: red"), first);
  EXPECT_EQ(s->of("a").color, kRed);
  s->doc.element(s->node("b"))->set_attribute("style", "color: blue");
  css::UrlResolver based = [](std::string_view u) { return "http://h/" + std::string(u); };
  css::style_document(s->out, s->set, s->doc, default_env(), based);
  EXPECT_EQ(s->of("a").color, kRed);
  EXPECT_EQ(s->of("b").color, kBlue);
  EXPECT_EQ(s->set.inline_styles.parsed.size(), 2u);
  ASSERT_TRUE(s->of("c").background_image);
  EXPECT_EQ(*s->of("c").background_image, "http://h/i.png");
}

TEST(AncestorFilter, CountsAddAndRemoveAndSaturate) {
  dom::ElementData e;
  e.name = "section";
  e.id = "main";
  e.classes = {"a", "b"};
  auto hashes = [](css::HashKind k, const char* t) {
    return std::array<uint32_t, 4>{css::selector_hash(k, t), 0, 0, 0};
  };
  css::AncestorFilter f;
  EXPECT_FALSE(f.may_match(hashes(css::HashKind::Class, "a")));
  EXPECT_TRUE(f.may_match({}));  // no requirement
  f.update(e, true);
  for (auto [k, t] : {std::pair{css::HashKind::Type, "section"}, {css::HashKind::Id, "main"},
                      {css::HashKind::Class, "b"}})
    EXPECT_TRUE(f.may_match(hashes(k, t))) << t;
  EXPECT_FALSE(f.may_match(hashes(css::HashKind::Class, "main")));  // kinds hash apart
  f.update(e, false);
  EXPECT_FALSE(f.may_match(hashes(css::HashKind::Type, "section")));
  // A counter that reached 255 no longer knows how many it holds, so it stays.
  for (int i = 0; i < 300; ++i) f.update(e, true);
  for (int i = 0; i < 300; ++i) f.update(e, false);
  EXPECT_TRUE(f.may_match(hashes(css::HashKind::Id, "main")));
}

// Descendant rules still match wherever the walk leaves and re-enters
// ancestors: after a sibling subtree, after a shadow tree, in quirks mode.
TEST(AncestorFilter, NeverRejectsAMatchingRule) {
  const char* sheet =
      "section.a p { color: rgb(0,0,255) } #outer > span em { color: rgb(0,128,0) }"
      " div p { font-weight: 700 }";
  for (const char* doctype : {"<!DOCTYPE html>", ""}) {
    auto s = style(std::string(doctype) +
                       "<section class=a><div><p id=one>1</p></div><p id=two>2</p></section>"
                       "<section class=a><div class='a b' id=mid><p>m</p></div><p id=after-mid>5</p></section>"
                       "<div id=outer><template shadowrootmode=open><slot></slot><p id=inner>x</p></template>"
                       "<span><em id=deep>3</em></span></div><p id=plain>4</p>",
                   sheet);
    EXPECT_EQ(s->of("one").color, kBlue) << doctype;
    EXPECT_EQ(s->of("two").color, kBlue) << doctype;
    // Leaving an ancestor that shares a class with an outer one takes out
    // its own count only.
    EXPECT_EQ(s->of("after-mid").color, kBlue) << doctype;
    EXPECT_EQ(s->of("one").font_weight, 700) << doctype;
    EXPECT_EQ(s->of("deep").color, kGreen) << doctype;
    EXPECT_NE(s->of("plain").color, kBlue) << doctype;
    EXPECT_NE(s->of("plain").font_weight, 700) << doctype;
  }
}

// Only elements holding elements enter the filter: an element whose
// children are text, or that has none, but that hosts a shadow tree still
// counts as an ancestor of the shadow tree's elements. The filter is off in
// quirks mode, so each element comes out as it does there.
TEST(AncestorFilter, ShadowHostsWithoutElementChildrenStillCount) {
  const char* inner = "<template shadowrootmode=open><style>div.h p { color: rgb(0,0,255) }</style><p id=in>x</p></template>";
  const std::string markups[] = {
      std::string("<div class=h id=host>") + inner + "light text</div>",
      std::string("<div class=h id=host>") + inner + "</div>",
      std::string("<section><div class=h id=host>") + inner + "<b>light</b></div></section>",
  };
  for (const std::string& markup : markups) {
    auto standards = style("<!DOCTYPE html>" + markup);
    auto quirks = style(markup);
    auto color_of_inner = [](const Styled& s) {
      dom::NodeId root = *s.doc.shadow_root_of(s.node("host"));
      for (auto c = s.doc.node(root).first_child; c; c = s.doc.node(*c).next_sibling) {
        if (s.doc.node(*c).data.is_element_named("p")) return s.out.styles[*c]->color;
      }
      throw std::runtime_error("no p in the shadow tree");
    };
    EXPECT_EQ(color_of_inner(*standards), color_of_inner(*quirks)) << markup;
  }
}

// ---- custom properties ----

TEST(CustomProperties, FallbacksCyclesAndInheritance) {
  auto s = style(
      "<div id=root style='--a: 10px; --c: var(--d); --d: var(--c)'>"
      "<p id=p1 style='--a: initial; width: var(--a, 20px)'>x</p>"
      "<p id=p2 style='width: var(--a)'>y</p>"
      "<p id=p3 style='color: red; color: var(--c)'>z</p>"
      "<p id=p4 style='--x: var(--y, 5px); width: var(--x)'>w</p>"
      "<p id=p5 style='margin: var(--m)'>m</p>"
      "<p id=p6 style='--w: revert; width: 3px; width: var(--w)'>r</p></div>");
  EXPECT_EQ(s->of("p1").width, css::LengthPercentage::px(20));
  EXPECT_EQ(s->of("p2").width, css::LengthPercentage::px(10));
  EXPECT_EQ(s->of("p3").color, rgb(0, 0, 0));  // a cycle makes the declaration unset
  EXPECT_EQ(s->of("p4").width, css::LengthPercentage::px(5));
  EXPECT_EQ(s->of("p5").margin[0], css::LengthPercentage::px(0));
  EXPECT_EQ(s->of("p6").width.kind, css::LengthPercentage::Auto);
  // An element without custom declarations shares its parent's record.
  EXPECT_EQ(s->of("p2").custom_properties, s->of("root").custom_properties);
}

TEST(CustomProperties, ShorthandsAndEnv) {
  auto s = style("<div id=a style='--m: 1px 2px; margin: var(--m); padding-top: env(safe-area-inset-top, 5px);"
                 " padding-left: env(foo, 7px)'>x</div>");
  EXPECT_EQ(s->of("a").margin[1], css::LengthPercentage::px(2));
  EXPECT_EQ(s->of("a").margin[2], css::LengthPercentage::px(1));
  EXPECT_EQ(s->of("a").padding[0], css::LengthPercentage::px(0));
  EXPECT_EQ(s->of("a").padding[3], css::LengthPercentage::px(7));
}

TEST(CustomProperties, RegisteredInitialValues) {
  auto s = style("<div id=a>x<p id=b style='--x: initial; width: var(--x, 1px)'>y</p></div>",
                 "@property --x { syntax: '<length>'; inherits: true; initial-value: 4px }"
                 " #a { width: var(--x) }");
  EXPECT_EQ(s->of("a").width, css::LengthPercentage::px(4));
  EXPECT_EQ(s->of("b").width, css::LengthPercentage::px(1));
}

TEST(CustomProperties, DeepChainsFlatten) {
  std::string markup;
  for (int i = 0; i < 12; ++i) markup += "<div id=d" + std::to_string(i) + " style='--v" + std::to_string(i) + ": " + std::to_string(i) + "px'>";
  auto s = style(markup + "<p id=leaf style='width: var(--v0)'>x</p>");
  EXPECT_EQ(s->of("leaf").width, css::LengthPercentage::px(0));
  for (int i = 0; i < 12; ++i) EXPECT_LE(s->of("d" + std::to_string(i)).custom_properties->depth, 8u);
}

// Seeded runs of custom properties on one element, each referring to one
// made before it (through a fallback of a missing name, with a fallback of
// its own, or inside calc() now and then), declared in a shuffled order,
// some hundreds or thousands long, beside a cycle and names leading into
// it. The width that reads the last name against the run's own sum; those
// that read the cycle are invalid.
TEST(CustomProperties, LongRunsResolveInAnyDeclaredOrder) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const int n = seed % 3 ? 20 + int(rng() % 300) : 1000 + int(rng() % 2000);
    std::vector<std::string> decls{"--v0: 2px"};
    std::vector<int> px{2};
    for (int k = 1; k < n; ++k) {
      int from = std::max(0, k - 1 - int(rng() % 4));
      std::string ref = "var(--v" + std::to_string(from) + ")";
      int value = px[from];
      switch (rng() % 9) {
        case 0: ref = "var(--missing" + std::to_string(k) + ", " + ref + ")"; break;
        case 1: ref = "var(--v" + std::to_string(from) + ", 9px)"; break;
        case 2:
          if (k % 97 == 0) {
            ref = "calc(" + ref + " + 1px)";
            ++value;
          }
          break;
      }
      decls.push_back("--v" + std::to_string(k) + ": " + ref);
      px.push_back(value);
    }
    const int cycle = 3 + int(rng() % 40);
    for (int k = 0; k < cycle; ++k) decls.push_back("--c" + std::to_string(k) + ": var(--c" + std::to_string((k + 1) % cycle) + ")");
    decls.push_back("--into: var(--c0)");
    std::shuffle(decls.begin(), decls.end(), rng);
    std::string style_text;
    for (const std::string& d : decls) style_text += d + "; ";
    auto s = style("<div id=t style='" + style_text + "width: var(--v" + std::to_string(n - 1) +
                   ")'><p id=c style='width: var(--into)'>x</p><p id=mid style='height: var(--v" +
                   std::to_string(n / 2) + ")'>y</p></div>");
    EXPECT_EQ(s->of("t").width, css::LengthPercentage::px(float(px[n - 1]))) << "seed " << seed << ", " << n << " names";
    EXPECT_EQ(s->of("mid").height, css::LengthPercentage::px(float(px[n / 2]))) << "seed " << seed;
    EXPECT_EQ(s->of("c").width.kind, css::LengthPercentage::Auto) << "seed " << seed;
  }
}

// A short sheet that doubles a value inside nested functions at every level
// must not build an exponentially large value.
TEST(CustomProperties, OneBudgetAcrossNestedFunctions) {
  std::string decls = "--v0: x x x x x x x x x x;";
  for (int i = 1; i <= 12; ++i) {
    std::string prev = "var(--v" + std::to_string(i - 1) + ")";
    decls += "--v" + std::to_string(i) + ": f(" + prev + ") f(" + prev + ") [" + prev + "] (" + prev + ");";
  }
  auto s = style("<p id=a style='" + decls + " width: var(--v12)'>x</p><p id=b style='" + decls + "'>y</p>");
  const css::CustomProperties* record = s->of("b").custom_properties.get();
  ASSERT_NE(record, nullptr);
  EXPECT_NE(css::CustomProperties::get(record, "--v3"), nullptr);  // small levels still work
  EXPECT_EQ(css::CustomProperties::get(record, "--v12"), nullptr);  // too large: invalid
  EXPECT_EQ(s->of("a").width.kind, css::LengthPercentage::Auto);
}

// A chain of names each one level deeper in calc() than the one before
// stays within every value's budget, yet the values together grow with the
// square of its length: 2000 names stored some ten million component
// values (160 MB an element). One budget for the element's whole record
// keeps the total bounded; the names resolved first keep their values.
TEST(CustomProperties, OneBudgetForTheWholeRecord) {
  std::string decls = "--v0: 1px;";
  for (int i = 1; i <= 2000; ++i) decls += "--v" + std::to_string(i) + ": calc(var(--v" + std::to_string(i - 1) + ") + 1px);";
  auto s = style("<p id=a style='" + decls + " width: var(--v15)'>x</p>");
  const css::CustomProperties* record = s->of("a").custom_properties.get();
  ASSERT_NE(record, nullptr);
  auto count = [](auto& self, const css::ComponentValue& v) -> uint64_t {
    uint64_t n = 1;
    if (auto* f = v.function()) for (auto& c : f->args) n += self(self, c);
    if (auto* b = v.block()) for (auto& c : b->contents) n += self(self, c);
    return n;
  };
  uint64_t total = 0;
  size_t valid = 0;
  for (const auto& [name, value] : record->map) {
    if (!value) continue;
    ++valid;
    for (const css::ComponentValue& v : *value) total += count(count, v);
  }
  EXPECT_LE(total, css::kRunSubstitutionBudget);
  EXPECT_GT(valid, 200u);
  EXPECT_LT(valid, 2001u);
  EXPECT_EQ(s->of("a").width, css::LengthPercentage::px(16));
}

TEST(CustomProperties, VarSyntax) {
  struct Case {
    const char* value;
    bool valid;
  } cases[] = {{"var()", false}, {"var(a)", false}, {"var(-a)", false}, {"var(--a foo)", false},
               {"var( --a )", true}, {"VAR(--a)", true}, {"var(--undefined,)", true}};
  for (const Case& c : cases) {
    auto s = style(std::string("<p id=a style='--a: 1px; --b: ") + c.value + "'>x</p>");
    auto v = css::CustomProperties::get(s->of("a").custom_properties.get(), "--b");
    EXPECT_EQ(v != nullptr, c.valid) << c.value;
  }
}

// ---- presentational hints ----

TEST(Hints, TablesFontsAndBodies) {
  auto s = style(
      "<body id=b bgcolor=nonsense text=#00f marginwidth=5 topmargin=7>"
      "<table id=t border cellspacing=3 cellpadding=4 width=50% align=center bgcolor=#fff>"
      "<tr><td id=c valign=top nowrap>x</td><td id=w width=0>y</td></tr></table>"
      "<table border=0><tr><td id=nb>z</td></tr></table>"
      "<font id=f size=+2 color=red face=' Arial , , Times '>f</font><font id=f2 size=-1>g</font>"
      "<font id=f3 size=0>h</font><font id=f4 size=9>i</font><font id=f5 size=abc>j</font>");
  EXPECT_EQ(s->of("b").background_color, rgb(0, 0xe0, 0xe0));
  EXPECT_EQ(s->of("b").color, kBlue);
  EXPECT_EQ(s->of("b").margin[3], css::LengthPercentage::px(5));
  EXPECT_EQ(s->of("b").margin[0], css::LengthPercentage::px(7));
  const auto& t = s->of("t");
  EXPECT_EQ(t.border_width[0], 1.0f);
  EXPECT_EQ(t.border_style[0], 9);  // outset
  EXPECT_EQ(t.border_spacing, 3.0f);
  EXPECT_EQ(t.width, css::LengthPercentage::percent(50));
  EXPECT_EQ(t.margin[1].kind, css::LengthPercentage::Auto);
  EXPECT_EQ(t.background_color, rgb(255, 255, 255));
  const auto& c = s->of("c");
  EXPECT_EQ(c.padding[0], css::LengthPercentage::px(4));
  EXPECT_EQ(c.border_style[0], 8);  // inset
  EXPECT_EQ(c.vertical_align_kind, 1u);
  EXPECT_EQ(c.white_space, 2);
  EXPECT_EQ(s->of("w").width.kind, css::LengthPercentage::Auto);
  EXPECT_EQ(s->of("nb").border_width[0], 0.0f);
  EXPECT_EQ(s->of("f").font_size, 24.0f);
  EXPECT_EQ(s->of("f").color, kRed);
  EXPECT_EQ(*s->of("f").font_family, (std::vector<std::string>{"arial", "times"}));
  EXPECT_EQ(s->of("f2").font_size, 13.0f);
  EXPECT_EQ(s->of("f3").font_size, 10.0f);
  EXPECT_EQ(s->of("f4").font_size, 48.0f);
  EXPECT_EQ(s->of("f5").font_size, 16.0f);
}

// Each attribute a hint reads gives its hint when the element has no other
// attribute; attributes no hint reads give none.
TEST(Hints, EachAttributeAloneGivesItsHint) {
  struct Case {
    const char* markup;
    const char* tag;  // the first element of this name is the one looked at
    bool hints;
  } cases[] = {
      {"<body bgcolor=red>", "body", true},        {"<body text=red>", "body", true},
      {"<body background=a.png>", "body", true},   {"<body marginwidth=1>", "body", true},
      {"<body marginheight=1>", "body", true},     {"<body leftmargin=1>", "body", true},
      {"<body rightmargin=1>", "body", true},      {"<body topmargin=1>", "body", true},
      {"<body bottommargin=1>", "body", true},     {"<font color=red>x</font>", "font", true},
      {"<font face=serif>x</font>", "font", true}, {"<font size=5>x</font>", "font", true},
      {"<table border=1></table>", "table", true}, {"<table cellspacing=2></table>", "table", true},
      {"<table width=5></table>", "table", true},  {"<table height=5></table>", "table", true},
      {"<table align=left></table>", "table", true},
      {"<table border=1><tr><td>x</table>", "td", true},
      {"<table><tr><td nowrap>x</table>", "td", true},
      {"<table><tr><td valign=top>x</table>", "td", true},
      {"<hr noshade>", "hr", true},                {"<hr size=5>", "hr", true},
      {"<hr color=red>", "hr", true},              {"<img hspace=2>", "img", true},
      {"<img vspace=2>", "img", true},             {"<img border=2>", "img", true},
      {"<iframe frameborder=0></iframe>", "iframe", true},
      {"<ol type=a></ol>", "ol", true},            {"<p align=center>x</p>", "p", true},
      {"<svg width=5></svg>", "svg", true},        {"<span fill='var(--a)'>x</span>", "span", true},
      {"<span stroke='var(--a)'>x</span>", "span", true},
      {"<p class=a title=b id=c style='color: red' lang=en>x</p>", "p", false},
      {"<table><tr><td>x</table>", "td", false},   {"<a href=#x>x</a>", "a", false},
  };
  for (const Case& c : cases) {
    dom::Document doc = html::parse_document(c.markup);
    std::optional<dom::NodeId> at;
    for (dom::NodeId n = 0; n < doc.nodes.size() && !at; ++n) {
      if (doc.nodes[n].data.is_element_named(c.tag)) at = n;
    }
    ASSERT_TRUE(at) << c.markup;
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    EXPECT_EQ(!css::presentational_hints(doc, *at, keep).empty(), c.hints) << c.markup;
  }
}

// Images, videos, canvases and image buttons take the ratio of their width
// and height attributes when both are in pixels ("auto W / H"); a
// percentage gives none, and an author rule wins as over any hint.
TEST(Hints, WidthAndHeightGiveARatio) {
  auto s = style("<img id=a width=700 height=500><img id=b width=70% height=500><video id=c width=640 height=360>"
                 "</video><canvas id=d width=30 height=10></canvas><input id=e type=image width=40 height=20>"
                 "<img id=f width=700><iframe id=g width=300 height=150></iframe>"
                 "<img id=h width=700 height=500 style='aspect-ratio: 1'>");
  auto ratio = [&](const char* id) {
    const auto& c = s->of(id);
    return c.aspect_ratio_kind ? std::to_string(c.aspect_ratio_auto) + " " + std::to_string(c.aspect_ratio) : "none";
  };
  EXPECT_EQ(ratio("a"), "1 " + std::to_string(1.4f));
  EXPECT_EQ(ratio("b"), "none");
  EXPECT_EQ(ratio("c"), "1 " + std::to_string(640 / 360.0f));
  EXPECT_EQ(ratio("d"), "1 " + std::to_string(3.0f));
  EXPECT_EQ(ratio("e"), "1 " + std::to_string(2.0f));
  EXPECT_EQ(ratio("f"), "none");
  EXPECT_EQ(ratio("g"), "none");
  EXPECT_EQ(ratio("h"), "0 " + std::to_string(1.0f));
}

TEST(Hints, AuthorRuleBeatsHint) {
  auto s = style("<table><tr><td id=a bgcolor=red>x</td><td id=b bgcolor=red>y</td></tr></table>",
                 "td#a { background-color: blue } td { color: green }");
  EXPECT_EQ(s->of("a").background_color, kBlue);
  EXPECT_EQ(s->of("b").background_color, kRed);
}

// The body's link colour is the one unvisited links take in place of the
// sheet's blue; rules of the page's on a link still win, and a link is not
// coloured by what its parent inherits. Elements that :link does not match
// keep their own colour; vlink and alink colour nothing (no link is visited
// or active here).
TEST(Hints, BodyLinkColourColoursUnvisitedLinks) {
  const Color kLink = rgb(0xa0, 0x60, 0x60), kSheetBlue = rgb(0, 0, 0xee);
  auto s = style("<body link='#a06060' vlink=#00ff00 alink=#00ff00 text=#ff0000>"
                 "<a id=l href=x>a</a><a id=n>b</a><a id=o class=own href=y>c</a>"
                 "<p style='color: blue'><a id=i href=z>d</a></p><map><area id=ar href=w></map>",
                 ".own { color: green }");
  EXPECT_EQ(s->of("l").color, kLink);
  EXPECT_EQ(s->of("i").color, kLink);
  EXPECT_EQ(s->of("ar").color, kLink);
  EXPECT_EQ(s->of("n").color, kRed);
  EXPECT_EQ(s->of("o").color, kGreen);
  // Without the attribute, or with one that is no colour, the sheet's blue.
  for (const char* body : {"<body>", "<body link=''>", "<body link=transparent>", "<body vlink=red alink=red>"}) {
    auto plain = style(std::string(body) + "<a id=l href=x>a</a>");
    EXPECT_EQ(plain->of("l").color, kSheetBlue) << body;
  }
}

TEST(Hints, LegacyColours) {
  struct Case {
    const char* in;
    std::optional<Color> want;
  } cases[] = {{"nonsense", rgb(0, 0xe0, 0xe0)}, {"#ff0000", kRed},       {"transparent", std::nullopt},
               {"", std::nullopt},                {"#fff", rgb(255, 255, 255)}, {"ff0000", kRed},
               {"#ff000080", rgb(0xff, 0x00, 0x80)}, {" blue ", kBlue}};
  for (const Case& c : cases) EXPECT_EQ(css::parse_legacy_color(c.in), c.want) << c.in;
}

TEST(Hints, Dimensions) {
  struct Case {
    const char* in;
    bool zero;
    std::optional<std::string> want;
  } cases[] = {{"50%", false, "50%"}, {"100 px", false, "100px"}, {"0", false, std::nullopt},
               {"0", true, "0px"},     {"-5", true, std::nullopt},   {".5", true, std::nullopt},
               {"5.", true, "5px"},    {"1.2.3", true, std::nullopt}, {"2.5%", true, "2.5%"}};
  for (const Case& c : cases) EXPECT_EQ(css::parse_hint_dimension(c.in, c.zero), c.want) << c.in;
}

TEST(Hints, QuotedValuesCannotAddDeclarations) {
  // Controls, quotes and backslashes stay inside the string.
  std::string hostile = "a\"); color: red; x: url(\"\f\x01\\";
  std::string quoted = css::quote_css_string(hostile);
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  auto list = css::parse_declaration_block("font-family:" + quoted + ";", keep);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].declaration.kind, 25);
  auto s = style("<body id=b background='x\f\"); color: red; y: url(\"'><font id=f face='\f\"; color: red'>x</font>");
  EXPECT_EQ(s->of("b").color, rgb(0, 0, 0));
  EXPECT_EQ(s->of("f").color, rgb(0, 0, 0));
  EXPECT_TRUE(s->of("b").background_image);
}

TEST(Hints, BackgroundAttributesResolveAgainstTheDocument) {
  Styled s;
  s.doc = html::parse_document("<body id=b background=bg.png><table id=t background=t.png><tr id=r background=r.png>"
                               "<td id=d background=../d.png>x</td><th id=h background=''>y</th></tr></table>");
  s.set.ua_sheet = css::ua_stylesheet();
  css::UrlResolver base = [](std::string_view u) { return "http://h/dir/" + std::string(u); };
  css::style_document(s.out, s.set, s.doc, default_env(), base);
  struct Case {
    const char* id;
    const char* want;
  } cases[] = {{"b", "http://h/dir/bg.png"}, {"t", "http://h/dir/t.png"}, {"r", "http://h/dir/r.png"},
               {"d", "http://h/dir/../d.png"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(s.of(c.id).background_image) << c.id;
    EXPECT_EQ(*s.of(c.id).background_image, c.want) << c.id;
  }
  EXPECT_FALSE(s.of("h").background_image);
}

TEST(Hints, ListsRulesAndImages) {
  auto s = style("<ol id=o type=I><li id=l type=a>x</li></ol><ul id=u type=SQUARE></ul>"
                 "<hr id=h1 size=1><hr id=h2 size=10><hr id=h3 noshade>"
                 "<img id=i align=middle hspace=3 border=2><input id=in type=' image' width=5 align=left>");
  EXPECT_EQ(s->of("o").list_style_type, 8);
  EXPECT_EQ(s->of("l").list_style_type, 5);
  EXPECT_EQ(s->of("u").list_style_type, 3);
  EXPECT_EQ(s->of("h1").border_width[2], 0.0f);
  EXPECT_EQ(s->of("h2").height, css::LengthPercentage::px(8));
  EXPECT_EQ(s->of("h3").border_style[0], 2);
  EXPECT_EQ(s->of("h3").background_color, rgb(128, 128, 128));
  EXPECT_EQ(s->of("i").vertical_align_kind, 2u);
  EXPECT_EQ(s->of("i").margin[3], css::LengthPercentage::px(3));
  EXPECT_EQ(s->of("i").border_width[0], 2.0f);
  EXPECT_EQ(s->of("in").width.kind, css::LengthPercentage::Auto);
  EXPECT_EQ(s->of("in").css_float, 1);
}

// ---- counters ----

TEST(Counters, NestedListsAndCounters) {
  auto s = style("<ol id=o><li id=a>x</li><li id=b>y<ol><li id=c>z</li><li id=d>w</li></ol></li></ol>",
                 "ol { counter-reset: item } li { counter-increment: item }"
                 " li::before { content: counters(item, '.') '. ' }");
  auto text = [&](const char* id) { return *s->out.before.at(s->node(id))->content_text; };
  EXPECT_EQ(text("a"), "1. ");
  EXPECT_EQ(text("b"), "2. ");
  EXPECT_EQ(text("c"), "2.1. ");
  EXPECT_EQ(text("d"), "2.2. ");
}

TEST(Counters, SiblingResetsAndMissingCounters) {
  auto s = style("<p id=a>x</p><p id=b>y</p><div id=c>z</div><div id=n style='display:none'><p id=h>h</p></div>",
                 "p { counter-reset: item 5; counter-increment: item } p::after { content: counter(item) }"
                 " div::before { content: counter(missing, lower-roman) '|' counters(missing, '.') }");
  EXPECT_EQ(*s->out.after.at(s->node("a"))->content_text, "6");
  EXPECT_EQ(*s->out.after.at(s->node("b"))->content_text, "6");
  EXPECT_EQ(*s->out.before.at(s->node("c"))->content_text, "0|0");
}

// ::before content hidden with display: none keeps its style (scripts read
// it) but, having no box, increments no counter.
TEST(Counters, HiddenPseudoContentCountsNothing) {
  auto s = style("<p id=a>x</p><p id=b>y</p>",
                 "p::before { content: 'h'; counter-increment: n; display: none } p::after { content: counter(n) }");
  ASSERT_TRUE(s->out.before.contains(s->node("a")));
  EXPECT_EQ(s->out.before.at(s->node("a"))->display, 0);
  EXPECT_EQ(*s->out.after.at(s->node("b"))->content_text, "0");
}

TEST(Counters, Formats) {
  struct Case {
    int32_t v;
    uint8_t type;
    const char* want;
  } cases[] = {{27, 6, "AA"},     {-3, 5, "-3"},  {1, 5, "a"},      {26, 5, "z"},        {52, 5, "az"},
               {703, 5, "aaa"},   {0, 7, "0"},    {4000, 7, "4000"}, {1994, 8, "MCMXCIV"}, {7, 1, "\u2022"},
               {7, 2, "\u25E6"}, {7, 3, "\u25AA"}, {-12, 4, "-12"},  {5, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(css::format_counter(c.v, c.type), c.want) << c.v;
}

TEST(Counters, IncrementSaturates) {
  auto s = style("<p id=a>x</p>", "p { counter-reset: n 2000000000; counter-increment: n 2000000000 }"
                                  " p::before { content: counter(n) }");
  EXPECT_EQ(*s->out.before.at(s->node("a"))->content_text, "2147483647");
}

// Elements that each reset many counters, side by side and nested: a
// sibling's reset replaces the instance of the one before, a child's adds
// one of its own.
TEST(Counters, ManyCountersPerElement) {
  std::string resets;
  for (int i = 0; i < 100; ++i) resets += " c" + std::to_string(i) + " " + std::to_string(i);
  const std::string sheet = "div { counter-reset:" + resets + "; counter-increment: c5 2 c7; counter-set: c9 -1 }"
                            " div::before { content: counter(c5) '|' counters(c7, '.') '|' counter(c99) '|'"
                            " counter(c9) '|' counter(absent) }";
  std::string side, nested;
  for (int i = 0; i < 60; ++i) side += "<div id=s" + std::to_string(i) + "></div>";
  for (int i = 0; i < 60; ++i) nested += "<div id=n" + std::to_string(i) + ">";
  auto s = style(side + nested, sheet);
  auto text = [&](const std::string& id) { return *s->out.before.at(s->node(id.c_str()))->content_text; };
  for (int i : {0, 1, 59}) EXPECT_EQ(text("s" + std::to_string(i)), "7|8|99|-1|0") << i;
  std::string chain = "8";
  for (int i = 0; i < 60; ++i, chain += ".8") {
    if (i == 0 || i == 1 || i == 59) EXPECT_EQ(text("n" + std::to_string(i)), "7|" + chain + "|99|-1|0") << i;
  }
}

// 1 000 elements resetting 1 000 counters each number in time proportional
// to the instances (a scan of the counters in scope per instance took
// 2.2 s for 600 by 600, and minutes for 3 000 by 3 000).
TEST(Counters, ThousandsOfCountersNumberInLinearTime) {
  std::string resets, items;
  for (int i = 0; i < 1000; ++i) resets += " c" + std::to_string(i) + " " + std::to_string(i);
  for (int i = 0; i < 1000; i += 10) items += " counter(c" + std::to_string(i) + ")";
  std::string markup;
  for (int i = 0; i < 1000; ++i) markup += "<p id=p" + std::to_string(i) + "></p>";
  auto start = testsupport::process_cpu_time();
  auto s = style(markup, "p { counter-reset:" + resets + " } p::before { content:" + items + " }");
  auto seconds = (testsupport::process_cpu_time() - start).count();
  std::string want;
  for (int i = 0; i < 1000; i += 10) want += std::to_string(i);
  EXPECT_EQ(*s->out.before.at(s->node("p999"))->content_text, want);
  EXPECT_LT(seconds, 3.0);
}

// Counters no generated content reads are not numbered: a thousand names
// reset on each of a thousand elements leave the pass the instances of the
// one name read, while the numbers of that one stay as they were.
TEST(Counters, CountersNoContentReadsAreNotNumbered) {
  std::string resets;
  for (int i = 0; i < 1000; ++i) resets += " c" + std::to_string(i) + " " + std::to_string(i);
  std::string markup;
  for (int i = 0; i < 1000; ++i) markup += "<div><p id=p" + std::to_string(i) + "></p></div>";
  auto s = style(markup, "div { counter-reset:" + resets + " } p { counter-increment: c7 c8 }"
                         " p::before { content: counter(c7) }");
  EXPECT_EQ(*s->out.before.at(s->node("p0"))->content_text, "8");
  EXPECT_EQ(*s->out.before.at(s->node("p999"))->content_text, "8");
  // Each div, p and ::before holds the one c7 in scope.
  EXPECT_LE(css::run_counter_pass(s->out, s->doc), size_t(3 * 1000));
}

// ---- container queries ----

TEST(Containers, SizeQueriesUseLastLayout) {
  std::string markup = "<div id=c style='container-type: inline-size'><p id=p>x</p></div>";
  const char* sheet = "@container (min-width: 400px) { #p { color: red } } #p { width: 50cqw }";
  auto first = style(markup, sheet);
  EXPECT_EQ(first->of("p").color, rgb(0, 0, 0));
  EXPECT_TRUE(first->out.container_restyle);

  auto s = std::make_unique<Styled>();
  s->doc = html::parse_document(markup);
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  s->set.ua_sheet = css::ua_stylesheet();
  s->set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
  css::ContainerSizes sizes{{s->node("c"), {500, 100}}};
  css::style_document(s->out, s->set, s->doc, default_env(), keep, nullptr, &sizes);
  EXPECT_EQ(s->of("p").color, kRed);
  EXPECT_EQ(s->of("p").width, css::LengthPercentage::px(250));
}

TEST(Containers, QueryEvaluation) {
  css::ContainerContext ctx;
  css::ComputedStyle inline_size = css::initial_style();
  inline_size.container_type = 2;
  css::register_container(ctx, 1, -1, inline_size, 4);
  css::ContainerSizes sizes{{1, {300, 50}}};
  ctx.sizes = &sizes;
  auto cond = [](const char* text) {
    css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
    return css::parse_stylesheet(std::string("@container ") + text + " { p { color: red } }", keep);
  };
  auto holds = [&](const char* text) {
    css::Stylesheet sheet = cond(text);
    auto& rule = std::get<css::ContainerRule>(sheet.rules.at(0).v);
    css::IndexedContainer c{rule.condition, 0};
    return css::container_condition_holds(ctx, std::span(&c, 1), 1, 1, 16);
  };
  EXPECT_TRUE(holds("(width > 100px)"));
  EXPECT_FALSE(holds("(height > 10px)"));  // inline-size containers answer no block-axis query
  EXPECT_FALSE(holds("card (width > 0px)"));
  EXPECT_TRUE(holds("not (width > 1000px)"));
}

}  // namespace

namespace {

TEST(Cascade, SiblingsShareStyles) {
  auto s = style("<ul><li id=a class=x>1</li><li id=b class=x>2</li><li id=c class=x style='color:red'>3</li>"
                 "<li id=d class=x>4</li><li id=e class=x>5</li><p id=f class=x>6</p><li id=g class='x x'>7</li>"
                 "<li id=h class=x type=a>8</li></ul>",
                 ".x { color: blue }");
  EXPECT_EQ(s->styles_of("a"), s->styles_of("b"));
  EXPECT_NE(s->styles_of("b"), s->styles_of("c"));
  EXPECT_EQ(s->styles_of("d"), s->styles_of("e"));
  EXPECT_NE(s->styles_of("e"), s->styles_of("f"));  // another element name
  EXPECT_NE(s->styles_of("g"), s->styles_of("h"));  // a hint-bearing attribute
  EXPECT_EQ(s->of("h").list_style_type, 5);
}

// Elements whose style attributes have the same text share a style, by
// looking alike or, when they do not (another title), by their rules and
// the one parsed attribute; another text gives another style.
TEST(Cascade, SiblingsWithTheSameStyleAttributeShareStyles) {
  auto s = style("<!DOCTYPE html><ul><li id=a style='color:red'>1</li><li id=b style='color:red'>2</li>"
                 "<li id=c title=t style='color:red'>3</li><li id=d title=t style='color:green'>4</li>"
                 "<li id=e title=t style='color:green'>5</li><li id=f title=u style='color:red;top:1px'>6</li></ul>",
                 "li { color: blue }");
  EXPECT_EQ(s->styles_of("a"), s->styles_of("b"));
  EXPECT_EQ(s->styles_of("a"), s->styles_of("c"));
  EXPECT_NE(s->styles_of("c"), s->styles_of("d"));
  EXPECT_EQ(s->styles_of("d"), s->styles_of("e"));
  EXPECT_NE(s->styles_of("a"), s->styles_of("f"));
  EXPECT_EQ(s->of("c").color, kRed);
  EXPECT_EQ(s->of("d").color, kGreen);
  EXPECT_EQ(s->of("f").color, kRed);
  EXPECT_EQ(s->of("f").inset[0], css::LengthPercentage::px(1));
}

// Cells of a bordered table carry the same hints and share one style; a
// cell whose attributes add or change a hint computes its own. Every style
// reached by sharing equals the one computed for the same cell alone, as
// the only cell of a row.
TEST(Cascade, SiblingsWithEqualHintsShareStyles) {
  struct Case {
    const char* attrs;
    bool shares;  // with a plain cell before it
  } cases[] = {{"", true}, {"nowrap", false}, {"bgcolor=red", false}, {"width=40", false}, {"align=right", false}};
  std::string markup = "<table border=1 cellpadding=3>";
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i);
    markup += "<tr class=solo><td id=alone" + n + " " + cases[i].attrs + ">x<tr><td id=first" + n + ">x<td id=next" +
              n + " " + cases[i].attrs + ">x";
  }
  // Rows of their own style keep their cells from sharing with any other.
  auto s = style(markup + "</table>", ".solo { margin: 0 }");
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i);
    EXPECT_EQ(s->styles_of("first" + n) == s->styles_of("next" + n), cases[i].shares) << cases[i].attrs;
    EXPECT_TRUE(s->of("next" + n) == s->of("alone" + n)) << cases[i].attrs;
    EXPECT_EQ(s->of("next" + n).border_width[0], 1) << cases[i].attrs;
  }
  EXPECT_NE(s->styles_of("alone0"), s->styles_of("first0"));
  EXPECT_EQ(s->of("next1").white_space, s->of("alone1").white_space);
  EXPECT_NE(s->of("next1").white_space, s->of("first1").white_space);
  // Cells of tables apart take the hints of their own tables, even where
  // the tables themselves have one style.
  auto apart = style("<div><table cellpadding=3><tr><td>x</table><table><tr><td>y</table>"
                     "<table cellpadding=3><tr><td>z</table><table cellpadding=5><tr><td>w</table></div>");
  std::string paddings;
  for (dom::NodeId n = 0; n < apart->doc.nodes.size(); ++n) {
    if (apart->doc.nodes[n].data.is_element_named("td")) {
      paddings += std::to_string(int(apart->out.styles[n]->padding[0].a)) + " ";
    }
  }
  EXPECT_EQ(paddings, "3 1 3 5 ");
}

// Cousins share a style only when their parents share one.
TEST(Cascade, CousinsShareStylesUnderParentsOfOneStyle) {
  auto s = style("<div class=a><p id=p1>x</p></div><div class=a><p id=p2>x</p></div><div class=b><p id=p3>x</p></div>"
                 "<div class=a style='color: red'><p id=p4>x</p></div><div class=a><b><p id=p5>x</p></b></div>",
                 ".a { color: blue } .b { color: green }");
  EXPECT_EQ(s->styles_of("p1"), s->styles_of("p2"));
  EXPECT_NE(s->styles_of("p2"), s->styles_of("p3"));
  EXPECT_EQ(s->of("p3").color, kGreen);
  EXPECT_NE(s->styles_of("p2"), s->styles_of("p4"));
  EXPECT_EQ(s->of("p4").color, kRed);
  EXPECT_NE(s->styles_of("p2"), s->styles_of("p5"));
  EXPECT_EQ(s->of("p5").font_weight, 700);
  EXPECT_EQ(s->of("p5").color, kBlue);
}

// Children of parents proven alike share through that proof only with the
// children of the parent it was made with: `t`'s parent was proven alike to
// the first div, so `t` takes the first span's style, and not the style of
// the span under the second div, whose parent shares the same style object
// but differs in the attribute the red rule tests. Deeper down the same
// holds level by level (`u` under the third section).
TEST(Cascade, ProofsOfParentsServeOnlyTheirOwnCousins) {
  auto s = style(
      "<!doctype html><div class=k data-x=1><span id=s1>a</span></div><div class=k data-x=2><span id=s2>b</span></div>"
      "<div class=k data-x=1><span id=t>c</span></div>"
      "<section data-y=1><p><i id=u1>d</i></p></section><section data-y=2><p><i id=u2>e</i></p></section>"
      "<section data-y=1><p><i id=u>f</i></p></section>",
      ".k { font-weight: 700 } [data-x='2'] span { color: red } [data-y='2'] i { color: red }");
  EXPECT_NE(s->of("s1").color, kRed);
  EXPECT_EQ(s->of("s2").color, kRed);
  EXPECT_NE(s->of("t").color, kRed);
  EXPECT_EQ(s->styles_of("t"), s->styles_of("s1"));
  EXPECT_NE(s->of("u1").color, kRed);
  EXPECT_EQ(s->of("u2").color, kRed);
  EXPECT_NE(s->of("u").color, kRed);
  EXPECT_EQ(s->styles_of("u"), s->styles_of("u1"));
}

// Look-alike controls in look-alike legends of a disabled fieldset differ
// in their state: only the first legend's stay enabled, so the cousins do
// not share a style, nor do siblings in and after that legend.
TEST(Cascade, ControlsOfADisabledFieldsetShareOnlyTheirState) {
  auto s = style("<fieldset id=f disabled><legend><input><input></legend><legend><input></legend>"
                 "<legend><input></legend></fieldset>",
                 "input:disabled { color: red } input:enabled { color: blue }");
  // The n-th input of the fieldset's legend-th legend.
  auto input = [&](int legend, int n) {
    auto l = s->doc.node(s->node("f")).first_child;
    while (legend-- > 0) l = s->doc.node(*l).next_sibling;
    auto c = s->doc.node(*l).first_child;
    while (n-- > 0) c = s->doc.node(*c).next_sibling;
    return s->out.styles[*c];
  };
  EXPECT_EQ(input(0, 0)->color, kBlue);
  EXPECT_EQ(input(0, 0), input(0, 1));
  EXPECT_EQ(input(1, 0)->color, kRed);
  EXPECT_EQ(input(2, 0)->color, kRed);
}

TEST(Cascade, PseudoRulesPreventSharing) {
  auto s = style("<div><p id=a>1</p><p id=b>2</p></div>", "#b::before { content: 'x' }");
  EXPECT_NE(s->styles_of("a"), s->styles_of("b"));
}

}  // namespace

namespace {

// The colours of the elements named `tag`, in document order, as a string:
// r for red, b for blue, k for anything else.
std::string colour_marks(const Styled& s, std::string_view tag) {
  std::string marks;
  for (dom::NodeId n = 0; n < s.doc.nodes.size(); ++n) {
    if (!s.doc.nodes[n].data.is_element_named(tag)) continue;
    const css::Color c = s.out.styles[n]->color;
    marks += c == kRed ? 'r' : c == kBlue ? 'b' : 'k';
  }
  return marks;
}

// Siblings and cousins that look alike take the style of the first without
// matching its rules again, except for rules reading places, states,
// contents or siblings, which can tell them apart; and they never share
// when a rule reads an attribute that differs.
TEST(Cascade, LookAlikesKeepWhatTheirPlacesDecide) {
  const std::string list = "<ul><li>a</li><li></li><li>c</li></ul>";
  const std::string rows = "<table><tr><td>a<td>b<tr><td>c<td>d<tr><td>e<td>f</table>";
  const std::string tables = "<div><table><tr><td>a</table><table><tr><td>b</table><table><tr><td>c</table></div>";
  const std::string links =
      "<p><a href=#a><code>a</code></a><a href=#b><code>b</code></a><a href=#c><code>c</code></a></p>";
  struct Case {
    const char* sheet;
    std::string markup;
    const char* tag;
    const char* marks;
  } cases[] = {
      {"li { color: blue } li:first-child { color: red }", list, "li", "rbb"},
      {"li { color: blue } li:last-child { color: red }", list, "li", "bbr"},
      {"li { color: blue } li:nth-child(2) { color: red }", list, "li", "brb"},
      {"li { color: blue } li + li { color: red }", list, "li", "brr"},
      {"li { color: blue } li ~ li:not(:nth-last-child(2)) { color: red }", list, "li", "bbr"},
      {"li { color: blue } li:empty { color: red }", list, "li", "brb"},
      {"li { color: blue } li:is(:nth-of-type(3)) { color: red }", list, "li", "bbr"},
      {"li { color: blue } li:has(b) { color: red }", "<ul><li>a</li><li><b>b</b></li></ul>", "li", "br"},
      {"li { color: blue } [title=x] { color: red }", "<ul><li>a</li><li title=x>b</li></ul>", "li", "br"},
      {"td { color: blue } tr:first-child td { color: red }", rows, "td", "rrbbbb"},
      {"td { color: blue } tr:nth-child(even) > td { color: red }", rows, "td", "bbrrbb"},
      {"td { color: blue } tr + tr td:first-child { color: red }", rows, "td", "bbrbrb"},
      {"td { color: blue } tr:has(i) td { color: red }", "<table><tr><td>a<tr><td><i>b</i></table>", "td", "br"},
      {"td { color: blue } [lang=x] td { color: red }", "<table><tr><td>a<tr lang=x><td>b</table>", "td", "br"},
      {"td { color: blue } tbody:first-child td { color: red }", rows, "td", "rrrrrr"},
      // Links that differ in their addresses, which some selector tests.
      {"a { color: blue } [href='#b'] { color: red }", links, "a", "brb"},
      {"a { color: blue } :is([href*=c]) { color: red }", links, "a", "bbr"},
      {"code { color: blue } a[href$=b] code { color: red }", links, "code", "brb"},
      {"code { color: blue } :not([href='#a']) > code { color: red }", links, "code", "brr"},
      {"a { color: blue } :link { color: red }", "<p><a href=#a>a</a><a>b</a><a href=#c>c</a></p>", "a", "rbr"},
      // Cousins further apart, whose ancestors up to a common one differ.
      {"td { color: blue } table + table td { color: red }", tables, "td", "brr"},
      {"td { color: blue } div:nth-child(2) td { color: red }", "<section>" + tables + tables + tables + "</section>",
       "td", "bbbrrrbbb"},
      {"td { color: blue } [data-k] td { color: red }",
       "<div><table><tr><td>a</table><table data-k><tr><td>b</table><table><tr><td>c</table></div>", "td", "brb"},
      {"span { color: blue } .y span { color: red }",
       "<section><div class=x><p><span>a</span></p></div><div class=y><p><span>b</span></p></div></section>", "span",
       "br"},
      {"span { color: blue } [lang=de] span { color: red }",
       "<section><div><p><span>a</span></p></div><div lang=de><p><span>b</span></p></div></section>", "span", "br"},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup, c.sheet);
    EXPECT_EQ(colour_marks(*s, c.tag), c.marks) << c.sheet;
  }
}

// Look-alike rows and cells past the first match no rules: the rules of a
// table are matched as often for three rows as for one, and once more for a
// row whose place a rule reads.
TEST(Cascade, LookAlikeRowsAndCellsAreNotMatchedAgain) {
  auto table = [](int rows, const char* cell_attrs) {
    std::string markup = "<table>";
    for (int r = 0; r < rows; ++r) markup += std::string("<tr><td ") + cell_attrs + ">a<td " + cell_attrs + ">b";
    return markup + "</table>";
  };
  const char* plain = "td { color: blue } td:focus { color: green }";
  EXPECT_EQ(style(table(3, ""), plain)->out.matched, style(table(1, ""), plain)->out.matched);
  const char* sheet = "td { color: blue } tr:first-child td { color: red } td:focus { color: green }";
  auto one = style(table(1, ""), sheet);
  auto three = style(table(3, ""), sheet);
  EXPECT_EQ(three->out.matched, one->out.matched + 1);  // the first cell of the second row
  EXPECT_EQ(colour_marks(*three, "td"), "rrbbbb");
  EXPECT_EQ(style(table(3, "title=t"), sheet)->out.matched, three->out.matched);
  // Cells that differ in an attribute selectors may test are matched one by one.
  auto numbered = style("<table><tr><td headers=a>a<td headers=b>b<tr><td headers=c>c<td headers=d>d</table>", sheet);
  EXPECT_EQ(numbered->out.matched, style(table(2, ""), sheet)->out.matched + 2);
}

// Links that differ only in their addresses, which no selector tests, and
// what they hold are matched once.
TEST(Cascade, LinksToOtherAddressesAreNotMatchedAgain) {
  auto links = [](int count) {
    std::string markup = "<p>";
    for (int i = 0; i < count; ++i) markup += "<a class=r href=#to" + std::to_string(i) + "><code>x</code></a> ";
    return markup + "</p>";
  };
  const char* sheet = ".r { color: blue } code { color: red }";
  EXPECT_EQ(style(links(6), sheet)->out.matched, style(links(1), sheet)->out.matched);
}

// Elements and ancestors that differ only in ids no selector names or
// matches as an attribute match no rules again; an id that a selector names
// (`#b`, inside :not() or :has(), of an ancestor) or an attribute selector
// matches tells its element apart, as any id does in quirks mode, where ids
// match ignoring case.
TEST(Cascade, IdsNoSelectorNamesDoNotTellLookAlikesApart) {
  const std::string quirky = "<div><p class=x id=a>a</p><p class=x id=b>b</p><p class=x id=c>c</p></div>";
  const std::string items = "<!DOCTYPE html>" + quirky;
  const std::string cousins =
      "<!DOCTYPE html><div><section id=s1><p class=x>a</p></section><section id=s2><p class=x>b</p></section>"
      "<section id=s3><p class=x>c</p></section></div>";
  auto without_ids = [](std::string markup) {
    for (const char* id : {" id=a", " id=b", " id=c", " id=s1", " id=s2", " id=s3"}) {
      if (size_t at = markup.find(id); at != std::string::npos) markup.erase(at, std::string_view(id).size());
    }
    return markup;
  };
  struct Case {
    const char* sheet;
    std::string markup;
    const char* marks;
    bool shared;  // matched as often as without the ids
  } cases[] = {
      {"p { color: blue }", items, "bbb", true},
      {"p { color: blue }", cousins, "bbb", true},
      {"p { color: blue }", quirky, "bbb", false},
      {"p { color: blue } #b { color: red }", items, "brb", false},
      {"p { color: blue } p:not(#b) { color: red }", items, "rbr", false},
      {"p { color: blue } [id=b] { color: red }", items, "brb", false},
      {"p { color: blue } [id^=z], :not([id*=q]) > [id$=zz] { color: red }", items, "bbb", true},
      {"p { color: blue } [id] { color: red }", items, "rrr", false},
      {"p { color: blue } [id^=s2] p { color: red }", cousins, "brb", false},
      {"p { color: blue } #s2 p { color: red }", cousins, "brb", false},
      {"p { color: blue } section:has(#s3) p { color: red }", cousins, "bbb", false},
      {"p { color: blue } :is(#s3, #nothing) > p { color: red }", cousins, "bbr", false},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup, c.sheet);
    EXPECT_EQ(colour_marks(*s, "p"), c.marks) << c.sheet << " " << c.markup;
    EXPECT_EQ(s->out.matched == style(without_ids(c.markup), c.sheet)->out.matched, c.shared) << c.sheet << " " << c.markup;
  }
}

// Elements and ancestors that differ only in classes no selector names match
// no rules again; a class that a selector names (of the element or an
// ancestor, inside :not(), :is() or :has()) tells its element apart, as a
// class attribute does whose text a test of that attribute answers
// otherwise, and any class does in quirks mode, where classes match ignoring
// case.
TEST(Cascade, ClassesNoSelectorNamesDoNotTellLookAlikesApart) {
  // `k` stands for the classes that differ, left out in the markup the
  // match counts are compared with.
  auto items = [](bool k) {
    std::string markup = "<!DOCTYPE html><div>";
    for (const char* c : {"u1", "u2", "u3"}) markup += std::string("<p class=\"x") + (k ? std::string(" ") + c : "") + "\">a</p>";
    return markup + "</div>";
  };
  auto quirky = [&](bool k) { return items(k).substr(std::string_view("<!DOCTYPE html>").size()); };
  auto cousins = [](bool k) {
    std::string markup = "<!DOCTYPE html><div>";
    for (const char* c : {"s1", "s2", "s3"}) markup += std::string("<section class=\"") + (k ? c : "") + "\"><p class=x>a</p></section>";
    return markup + "</div>";
  };
  struct Case {
    const char* sheet;
    std::function<std::string(bool)> markup;
    const char* marks;
    bool shared;  // matched as often as without the classes
  } cases[] = {
      {"p { color: blue }", items, "bbb", true},
      {"p { color: blue } .zz, .x.u9 { color: red }", items, "bbb", true},
      {"p { color: blue }", cousins, "bbb", true},
      {"p { color: blue }", quirky, "bbb", false},
      {"p { color: blue } .u2 { color: red }", items, "brb", false},
      {"p { color: blue } p:not(.u2) { color: red }", items, "rbr", false},
      {"p { color: blue } [class~=u2] { color: red }", items, "brb", false},
      {"p { color: blue } [class$=zz] { color: red }", items, "bbb", true},
      {"p { color: blue } [class$=u2] { color: red }", items, "brb", false},
      {"p { color: blue } :not([class*=\"x u\"]) { color: red }", items, "bbb", true},
      {"p { color: blue } [class^=s2] p { color: red }", cousins, "brb", false},
      {"p { color: blue } [class^=s] p { color: red }", cousins, "rrr", true},
      {"p { color: blue } .s2 p { color: red }", cousins, "brb", false},
      {"p { color: blue } section:has(.s3) p { color: red }", cousins, "bbb", false},
      {"p { color: blue } :is(.s3, .nothing) > p { color: red }", cousins, "bbr", false},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup(true), c.sheet);
    EXPECT_EQ(colour_marks(*s, "p"), c.marks) << c.sheet << " " << c.markup(true);
    EXPECT_EQ(s->out.matched == style(c.markup(false), c.sheet)->out.matched, c.shared)
        << c.sheet << " " << c.markup(true);
  }
}

// Elements and ancestors that differ only in title, alt, rel, target, role,
// aria-* and data-* attributes, in their values or in having them, match no
// rules again unless a selector tests the attribute on elements of their
// name (abbr[title] tests it of abbr elements only).
TEST(Cascade, AttributesNoSelectorTestsDoNotTellLookAlikesApart) {
  // `k` stands for the attributes that differ, left out in the markup the
  // match counts are compared with.
  auto items = [](bool k) {
    std::string markup = "<!DOCTYPE html><div>";
    for (const char* a : {" title=t1 aria-label=x", "", " title=t3 data-n=3 role=note"}) {
      markup += std::string("<p class=x") + (k ? a : "") + "><a href=#q" + (k ? a : "") + ">a</a></p>";
    }
    return markup + "</div>";
  };
  auto cousins = [](bool k) {
    std::string markup = "<!DOCTYPE html><div>";
    for (const char* a : {" data-n=1 rel=a", " data-n=2 alt=b", " data-n=3 target=c"}) {
      markup += std::string("<section") + (k ? a : "") + "><p class=x>a</p></section>";
    }
    return markup + "</div>";
  };
  struct Case {
    const char* sheet;
    std::function<std::string(bool)> markup;
    const char* marks;
    bool shared;  // matched as often as without the attributes
  } cases[] = {
      {"p { color: blue }", items, "bbb", true},
      {"p { color: blue } abbr[title], td[role] { color: red }", items, "bbb", true},
      {"p { color: blue } p[title] { color: red }", items, "rbr", false},
      {"p { color: blue } [title=t3] { color: red }", items, "bbr", false},
      {"p { color: blue } :not([aria-label]) { color: red }", items, "brr", false},
      {"p { color: blue } [title] a { color: red }", items, "bbb", false},
      {"p { color: blue }", cousins, "bbb", true},
      {"p { color: blue } [data-n=\"2\"] p { color: red }", cousins, "brb", false},
      {"p { color: blue } :is([target]) > p { color: red }", cousins, "bbr", false},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup(true), c.sheet);
    EXPECT_EQ(colour_marks(*s, "p"), c.marks) << c.sheet << " " << c.markup(true);
    EXPECT_EQ(s->out.matched == style(c.markup(false), c.sheet)->out.matched, c.shared)
        << c.sheet << " " << c.markup(true);
  }
}

// A style whose content reads the element's attributes is the element's
// own, however alike its siblings are in rules and hints.
TEST(Cascade, ContentReadingAttributesIsNotShared) {
  struct Case {
    const char* rule;
    const char* markup;
    const char* contents;
  } cases[] = {
      {".r { content: attr(title) }", "<p><b class=r title=one>x</b><b class=r title=two>y</b><b class=r title=two>z</b></p>",
       "one two two "},
      {".r { content: attr(href) }", "<p><a class=r href=#a>x</a><a class=r href=#b>y</a><a class=r href=#c>z</a></p>",
       "#a #b #c "},
      {".r { content: '[' attr(data-n) ']' }", "<p><i class=r data-n=1>x</i><i class=r data-n=2>y</i></p>", "[1] [2] "},
      {".r { content: attr(id) }", "<p><b class=r id=one>x</b><b class=r id=two>y</b><b class=r>z</b></p>", "one two  "},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup, c.rule);
    std::string contents;
    for (dom::NodeId n = 0; n < s->doc.nodes.size(); ++n) {
      const dom::ElementData* e = s->doc.element(n);
      if (!e || std::find(e->classes.begin(), e->classes.end(), "r") == e->classes.end()) continue;
      const auto& text = s->out.styles[n]->content_text;
      contents += (text ? *text : std::string("-")) + " ";
    }
    EXPECT_EQ(contents, c.contents) << c.rule;
  }
}

// Generated text is held to its limit per element, cut between characters,
// whether the content is made at once or, with counters, item by item.
TEST(Cascade, GeneratedTextStopsAtItsLimit) {
  std::string euros;
  for (int i = 0; i < 20000; ++i) euros += "\u20AC";  // three bytes each
  std::string repeated;
  for (int i = 0; i < 30; ++i) repeated += " attr(title)";
  for (bool counters : {false, true}) {
    std::string rule = std::string("b { content:") + (counters ? " counter(c)" : "") + repeated + " }";
    auto s = style("<p><b id=b title='" + euros + "'>x</b></p>", rule);
    dom::NodeId b = *s->doc.get_element_by_id("b");
    const css::ComputedStyle& st = *s->out.styles[b];
    size_t total = 0;
    if (counters) {
      ASSERT_TRUE(st.content_items) << rule;
      for (const auto& item : *st.content_items) {
        total += item.text.size();
        EXPECT_EQ(item.text.size() % 3, 0u);
      }
    } else {
      ASSERT_TRUE(st.content_text);
      total = st.content_text->size();
      EXPECT_EQ(total % 3, 0u);
      EXPECT_EQ(st.content_text->compare(0, euros.size(), euros), 0);
    }
    EXPECT_LE(total, css::kMaxGeneratedText) << counters;
    EXPECT_GT(total, css::kMaxGeneratedText - 3) << counters;
  }
}

// Spans of two classes taking turns, as the tokens of a highlighted code
// block do; `attrs` gives the attributes of a few of them by place (0-based).
std::string turns(int count, std::initializer_list<std::pair<int, const char*>> attrs = {}) {
  std::string markup = "<pre>";
  for (int i = 0; i < count; ++i) {
    std::string extra;
    for (auto [at, a] : attrs) {
      if (at == i) extra = std::string(" ") + a;
    }
    markup += std::string("<span class=") + (i % 2 ? "o" : "n") + extra + ">t</span>";
  }
  return markup + "</pre>";
}

// Each kind of sibling takes the style of the last of its kind, however
// the kinds take turns: twelve spans of two kinds are matched as often as
// two, and spans of a third kind between them change nothing.
TEST(Cascade, SiblingsTakingTurnsShareWithTheirKind) {
  const char* sheet = ".n { color: blue } .o { color: red }";
  auto two = style(turns(2), sheet);
  EXPECT_EQ(style(turns(12), sheet)->out.matched, two->out.matched);
  auto three = style("<pre><span class=n>a</span><span class=o>b</span><span class=p>c</span><span class=n>d</span>"
                     "<span class=p>e</span><span class=o>f</span><span class=n>g</span></pre>",
                     sheet);
  EXPECT_EQ(three->out.matched, two->out.matched + 1);
  EXPECT_EQ(colour_marks(*style(turns(12), sheet), "span"), "brbrbrbrbrbr");
}

// Siblings of two kinds that match the same rules, taking turns, each share
// with the last of their own kind: twelve are matched as often as two.
TEST(Cascade, KindsMatchingTheSameRulesShareWithTheirKind) {
  const char* sheet = "span { color: blue } .q .n, .q .o { color: red }";
  auto two = style(turns(2), sheet);
  EXPECT_EQ(style(turns(12), sheet)->out.matched, two->out.matched);
  EXPECT_EQ(colour_marks(*style(turns(12), sheet), "span"), "bbbbbbbbbbbb");
}

// Siblings taking turns share only with one of their kind that no rule
// tells apart from them: places, states, contents, attributes, the style
// attribute and pseudo-elements keep the styles of their own.
TEST(Cascade, SiblingsTakingTurnsKeepWhatTellsThemApart) {
  const std::string plain = ".n { color: blue } .o { color: green } ";
  struct Case {
    const char* rules;
    std::string markup;
    const char* marks;
  } cases[] = {
      {".n:nth-child(3) { color: red }", turns(6), "bkrkbk"},
      {".o + .n { color: red }", turns(6), "bkrkrk"},
      {".n ~ .n { color: red }", turns(6), "bkrkrk"},
      {".o:last-child { color: red }", turns(6), "bkbkbr"},
      {".n:first-of-type { color: red }", turns(6), "rkbkbk"},
      {".n:nth-last-of-type(2) { color: red }", turns(6), "bkbkrk"},
      {".n:not(:nth-child(4n+1)) { color: red }", turns(6), "bkrkbk"},
      {".n:empty { color: red }", "<pre><span class=n>a</span><span class=o>b</span><span class=n></span></pre>", "bkr"},
      {".n:has(b) { color: red }",
       "<pre><span class=n>a</span><span class=o>b</span><span class=n><b>c</b></span><span class=n>d</span></pre>",
       "bkrb"},
      {"[title=x] { color: red }", turns(6, {{2, "title=x"}}), "bkrkbk"},
      {"[data-k] { color: red }", turns(6, {{4, "data-k"}}), "bkbkrk"},
      {"", turns(6, {{2, "style='color: red'"}}), "bkrkbk"},
      {"", turns(6, {{3, "style='color: red'"}, {5, "style='color: red'"}}), "bkbrbr"},
      {".n:nth-child(3)::before { content: 'x'; color: blue } .n:nth-child(3) { color: red }", turns(6), "bkrkbk"},
      {"div:nth-child(2) .n { color: red }",
       "<section><div>" + turns(4) + "</div><div>" + turns(4) + "</div><div>" + turns(4) + "</div></section>",
       "bkbkrkrkbkbk"},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup, plain + c.rules);
    EXPECT_EQ(colour_marks(*s, "span"), c.marks) << c.rules << " " << c.markup;
  }
  // A ::before on one span only.
  auto s = style(turns(6), plain + ".n:nth-child(3)::before { content: 'x' }");
  size_t befores = 0;
  for (dom::NodeId n = 0; n < s->doc.nodes.size(); ++n) befores += s->out.before.contains(n);
  EXPECT_EQ(befores, 1u);
}

}  // namespace

namespace {

// A restyle of several subtrees keeps in the ancestor filter the ancestors
// its roots share and exchanges only the others: in whatever order and at
// whatever depth the roots come, restyled alone or with their subtrees, a
// restyle of an unchanged document keeps every style a full pass found.
TEST(Cascade, RestyledRootsUnderOtherAncestorsFindTheirRules) {
  const char* sheet =
      ".a .t { color: red } .b .t { color: blue } .a .b .t { color: green } .c > .t { color: olive }"
      " .a .c .t { background-color: red } .b .c span { background-color: blue } .top .t { padding-top: 3px }";
  const char* markup =
      "<!DOCTYPE html><html class=top><div class=a id=a><p class=t id=t1>x</p><div class=b id=ab><p class=t id=t2>x</p>"
      "<div class=c id=abc><p class=t id=t3>x</p></div></div></div>"
      "<div class=b id=b><p class=t id=t4>x</p><div class=c id=bc><span class=t id=t5>x</span></div></div>";
  struct Case {
    std::vector<const char*> roots;
    bool alone;  // restyled without their subtrees
  } cases[] = {
      {{"t1", "t2", "t3", "t4", "t5"}, false}, {{"t5", "t4", "t3", "t2", "t1"}, false},
      {{"t3", "t1", "t5", "t2"}, false},       {{"abc", "b", "t1"}, false},
      {{"t2", "ab", "t3", "bc"}, false},       {{"bc", "t3", "a"}, false},
      {{"t3", "t5", "t1", "t4", "t2"}, true},  {{"abc", "t5", "ab", "t4"}, true},
  };
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  for (const Case& c : cases) {
    auto s = style(markup, sheet);
    const std::vector<css::SharedStyle> full = s->out.styles;
    std::vector<dom::NodeId> roots, changed;
    for (const char* id : c.roots) roots.push_back(s->node(id));
    const std::span<const dom::NodeId> none;
    ASSERT_TRUE(css::restyle_subtrees(s->out, s->set, s->doc, default_env(), keep, c.alone ? none : roots, changed,
                                      c.alone ? roots : none));
    EXPECT_TRUE(changed.empty()) << c.roots.front() << " alone " << c.alone;
    EXPECT_EQ(s->out.styles, full) << c.roots.front() << " alone " << c.alone;
  }
  auto s = style(markup, sheet);
  EXPECT_EQ(s->of("t1").color, kRed);
  EXPECT_EQ(s->of("t3").color, kGreen);
  EXPECT_EQ(s->of("t5").color, rgb(128, 128, 0));
  EXPECT_EQ(s->of("t3").background_color, kRed);
  EXPECT_EQ(s->of("t4").color, kBlue);
  EXPECT_EQ(s->of("t5").background_color, kBlue);
  EXPECT_EQ(s->of("t5").padding[0], css::LengthPercentage::px(3));
}

}  // namespace

namespace {

// A restyle starts with the style-sharing entries the walk before it left,
// whose elements may have changed since: an element takes a style from one
// only by the rules it matched, never by looking like the element the entry
// names (which may have had other attributes then), nor when the style
// reads attributes; and a new root font size drops the entries computed
// with the old one. Each case changes the document, restyles `roots` and
// must find the styles a full pass over the changed document finds.
TEST(Cascade, RestylesTakeEarlierStylesOnlyWhereTheyStillHold) {
  struct Case {
    const char* name;
    const char* markup;
    const char* sheet;
    std::function<void(dom::Document&)> change;
    std::vector<const char*> roots;
  };
  auto element = [](dom::Document& d, const char* id) -> dom::ElementData& {
    return *d.element(*d.get_element_by_id(id));
  };
  auto add_before = [](dom::Document& d, const char* before, std::vector<dom::Attribute> attrs) {
    dom::NodeId at = *d.get_element_by_id(before);
    d.insert_before(*d.node(at).parent, d.create_element("p", std::move(attrs)), at);
  };
  const Case cases[] = {
      // p1's attribute changes while a new element with the new value comes
      // before it: the new one looks like p1 now (to the sketch of the entry
      // too), but p1's entry holds the style of the old value.
      {"looks", "<!DOCTYPE html><div id=d><p id=p1 data-k=a1z>a</p></div>", "[data-k=a1z] { color: red } [data-k=a2z] { color: blue }",
       [&](dom::Document& d) {
         element(d, "p1").set_attribute("data-k", "a2z");
         add_before(d, "p1", {{"id", "p2"}, {"data-k", "a2z"}});
       },
       {"p2", "p1"}},
      // The same rules, but content reads an attribute p1 no longer has.
      {"attr()", "<!DOCTYPE html><div id=d><p id=p1 class=x title=a>a</p></div>", ".x { content: attr(title) }",
       [&](dom::Document& d) {
         element(d, "p1").set_attribute("title", "b");
         add_before(d, "p1", {{"id", "p2"}, {"class", "x"}, {"title", "b"}});
       },
       {"p2", "p1"}},
      // The body keeps its style object; its new child's rem lengths follow the root.
      {"rem", "<!DOCTYPE html><html id=h><body id=b><p id=p1 class=x>a</p></body></html>",
       "html { font-size: 10px } html.big { font-size: 20px } body { font-size: 12px } .x { padding-top: 1rem }",
       [&](dom::Document& d) {
         element(d, "h").set_attribute("class", "big");
         add_before(d, "p1", {{"id", "p2"}, {"class", "x"}});
       },
       {"h"}},
  };
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  for (const Case& c : cases) {
    auto s = style(c.markup, c.sheet);
    c.change(s->doc);
    std::vector<dom::NodeId> roots, changed;
    for (const char* id : c.roots) roots.push_back(s->node(id));
    ASSERT_TRUE(css::restyle_subtrees(s->out, s->set, s->doc, default_env(), keep, roots, changed)) << c.name;
    css::StyleSet fresh;
    fresh.ua_sheet = s->set.ua_sheet;
    fresh.author_sheets = s->set.author_sheets;
    css::DocumentStyles full;
    css::style_document(full, fresh, s->doc, default_env(), keep);
    for (dom::NodeId n = 0; n < s->doc.nodes.size(); ++n) {
      if (!s->doc.element(n)) continue;
      ASSERT_TRUE(full.styles[n] && s->out.styles[n]) << c.name;
      // Content texts compare as values (styles hold them by pointer).
      css::ComputedStyle restyled = css::ComputedStyle::clone(*s->out.styles[n]);
      const css::ComputedStyle& expected = *full.styles[n];
      if (restyled.content_text && expected.content_text && *restyled.content_text == *expected.content_text) {
        restyled.content_text = expected.content_text;
      }
      EXPECT_TRUE(restyled == expected) << c.name << " " << s->doc.element(n)->name;
    }
  }
}

// A new element that matches the rules of one styled before, under a parent
// that kept its style, takes that element's very style object in a restyle,
// as a full pass would have it.
TEST(Cascade, RestyledNewElementsShareWithThoseStyledBefore) {
  auto s = style("<div id=d><p id=p1 class=x>a</p><p id=p2 class=x title=t>b</p></div>", ".x { color: blue }");
  dom::NodeId d = s->node("d");
  for (const char* id : {"n1", "n2"}) {
    s->doc.append_child(d, s->doc.create_element("p", {{"id", id}, {"class", "x"}}));
  }
  std::vector<dom::NodeId> roots{s->node("n1"), s->node("n2")}, changed;
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  ASSERT_TRUE(css::restyle_subtrees(s->out, s->set, s->doc, default_env(), keep, roots, changed));
  EXPECT_EQ(s->styles_of("n1"), s->styles_of("p1"));
  EXPECT_EQ(s->styles_of("n2"), s->styles_of("p1"));
  EXPECT_EQ(s->of("n1").color, kBlue);
}

}  // namespace

namespace {

// Font units that follow the style's font: ch is wider in a family named
// "mono" and grows with bold, so a length measured in the wrong style shows.
struct FakeFontMetrics final : css::FontMetrics {
  css::FontUnitSizes font_units(const css::ComputedStyle& s) const override {
    bool mono = s.font_family && !s.font_family->empty() && s.font_family->front() == "mono";
    float size = s.font_size;
    return {size * 0.45f, size * (mono ? 0.6f : 0.5f) + (s.font_weight >= 700 ? 1 : 0), size * 0.9f,
            size * (s.font_style.kind != 0 ? 0.6f : 0.65f), size + (mono ? 6 : 4)};
  }
};

TEST(FontRelativeUnits, MeasureTheElementsOwnFont) {
  struct Case {
    const char* sheet;
    const char* id;
    float width;  // px
  } cases[] = {
      {"#a { font: 16px x; width: 10ex }", "a", 72},
      {"#a { font: 16px mono; width: 10ch }", "a", 96},
      {"#a { font: italic 20px x; width: 10cap }", "a", 120},
      {"#a { font: 10px x; width: 2ic }", "a", 18},
      {"#a { font: 16px x; width: calc(10ch + 2ex - 10px) }", "a", 84.4f},
      // Font properties written after the length still decide the font.
      {"#a { width: 10ch; font-family: mono; font-size: 10px; font-weight: 700 }", "a", 70},
      // An inherited length keeps the parent's font's size.
      {"#a { font: 16px mono; width: 10ch } #b { font: 30px x; width: inherit }", "b", 96},
      // Root units measure the root element's font.
      {"html { font: 20px mono } #b { font: 10px x; width: 10rch }", "b", 120},
      {"html { font: 20px mono } #b { font: 10px x; width: calc(1rex * 10) }", "b", 90},
  };
  FakeFontMetrics metrics;
  css::MediaEnv env = default_env();
  env.font_metrics = &metrics;
  for (const Case& c : cases) {
    auto s = style("<div id=a><div id=b></div></div>", c.sheet, env);
    EXPECT_FLOAT_EQ(s->of(c.id).width.a, c.width) << c.sheet;
  }
}

TEST(FontRelativeUnits, LineHeightUnits) {
  struct Case {
    const char* sheet;
    const char* id;
    float width;  // px
  } cases[] = {
      // lh is the element's computed line height: normal is the font's.
      {"#a { font: 16px x; width: 2lh }", "a", 40},
      {"#a { font: 16px mono; width: 1lh }", "a", 22},
      // Whatever the order of the declarations.
      {"#a { width: 1lh; font: 16px/2 x }", "a", 32},
      // Numbers multiply the size fonts are set to and are truncated, both
      // to 64ths; lengths are kept as they are.
      {"#a { font: 15.2px/2 x; width: 1lh }", "a", 30.375f},
      {"#a { font: 15.2px/1.37 x; width: 1lh }", "a", 20.796875f},
      {"#a { font: 16px/23.3px x; width: 1lh }", "a", 23.3f},
      {"#a { font: 10px/2 x } #b { width: 1lh; line-height: 3 }", "b", 30},
      // In line-height and font-size, lh is the parent's.
      {"#a { font: 10px/3 x } #b { line-height: 2lh; width: 1lh }", "b", 60},
      {"#a { font: 10px/3 x } #b { font-size: 1lh; width: 1em }", "b", 30},
      {"#a { font: 10px/3 x } #b { font-size: 1lh; width: 1lh }", "b", 90},
      // rlh is the root's.
      {"html { font: 10px/25px x } #b { font: 30px/2 x; width: 2rlh }", "b", 50},
      {"html { font: 10px/1.37 x } #b { width: 1rlh }", "b", 13.6875f},
      {"#b { width: calc(1rlh + 1px) }", "b", 21},
  };
  FakeFontMetrics metrics;
  css::MediaEnv env = default_env();
  env.font_metrics = &metrics;
  for (const Case& c : cases) {
    auto s = style("<div id=a><div id=b></div></div>", c.sheet, env);
    EXPECT_FLOAT_EQ(s->of(c.id).width.a, c.width) << c.sheet;
  }
}

TEST(FontRelativeUnits, FontSizeAndLineHeight) {
  FakeFontMetrics metrics;
  css::MediaEnv env = default_env();
  env.font_metrics = &metrics;
  // font-size in ex measures the parent's font; line-height the element's.
  auto s = style("<div id=a><div id=b></div></div>",
                 "#a { font: 20px mono } #b { font-family: x; font-size: 2ch; line-height: 2cap }", env);
  EXPECT_FLOAT_EQ(s->of("b").font_size, 24);
  EXPECT_EQ(s->of("b").line_height.kind, 1u);
  EXPECT_FLOAT_EQ(s->of("b").line_height.value, 2 * 24 * 0.65f);
  // The root's rch measures the initial font.
  auto root = style("<div id=a></div>", "html { font: 20px mono; width: 10rch }", env);
  EXPECT_FLOAT_EQ(root->out.styles[*root->doc.document_element()]->width.a,
                  10 * metrics.font_units(css::initial_style()).ch);
}

}  // namespace

namespace {

TEST(Cascade, LogicalSidesFollowTheElementsDirection) {
  // The logical and physical forms of a side share one place in the
  // cascade: the later declaration wins, whichever form it has.
  struct Case {
    const char* markup;
    const char* sheet;
    float left, right;  // padding-left, padding-right
  } cases[] = {
      {"<div id=x dir=rtl style='padding-inline-start: 10px; padding-left: 3px'>t</div>", "", 3, 10},
      {"<div id=x dir=rtl style='padding-left: 3px; padding-inline-end: 10px'>t</div>", "", 10, 0},
      {"<div id=x dir=ltr style='padding-left: 3px; padding-inline-end: 10px'>t</div>", "", 3, 10},
      {"<div id=x style='padding-inline-start: 10px; direction: rtl'>t</div>", "", 0, 10},
      {"<div dir=rtl><p id=x style='padding-inline: 1px 2px'>t</p></div>", "", 2, 1},
      {"<div dir=rtl><p id=x class=c>t</p></div>", "#x { padding-left: 3px } .c { padding-inline-start: 9px }", 3, 9},
      {"<div dir=ltr><p id=x class=c>t</p></div>", "#x { padding-left: 3px } .c { padding-inline-start: 9px }", 3, 0},
      {"<p id=x dir=rtl>t</p>", "p { --a: 8px } #x { padding-inline-start: var(--a) }", 0, 8},
      // inherit copies the parent's value of the physical side it maps to.
      {"<div style='padding: 0 7px 0 2px'><p id=x dir=rtl style='padding-inline-start: inherit'>t</p></div>", "", 0,
       7},
      {"<p id=x dir=rtl>t</p>",
       "@layer a { #x { padding-right: 5px } } @layer b { #x { padding-inline-start: 9px } "
       "#x { padding-inline-start: revert-layer } }",
       0, 5},
      {"<ul id=x dir=rtl><li>t</li></ul>", "", 0, 40},
      {"<ul dir=rtl><li><ol id=x dir=ltr><li>t</li></ol></li></ul>", "", 40, 0},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup, c.sheet);
    const css::ComputedStyle& x = s->of("x");
    EXPECT_EQ(x.padding[3], css::LengthPercentage::px(c.left)) << c.markup << " " << c.sheet;
    EXPECT_EQ(x.padding[1], css::LengthPercentage::px(c.right)) << c.markup << " " << c.sheet;
  }
}

TEST(Cascade, LogicalMarginsBordersCornersAndInsets) {
  auto s = style("<div dir=rtl><p id=r>t</p></div><p id=l>t</p>",
                 "p { margin-inline: 1px 2px; border-inline-start: 4px solid; border-inline-end-width: 6px;"
                 " border-inline-end-style: solid; border-start-start-radius: 5px; border-end-start-radius: 3px;"
                 " position: absolute; inset-inline-start: 6px }");
  const css::ComputedStyle& r = s->of("r");
  const css::ComputedStyle& l = s->of("l");
  EXPECT_EQ(r.margin[1], css::LengthPercentage::px(1));
  EXPECT_EQ(r.margin[3], css::LengthPercentage::px(2));
  EXPECT_EQ(l.margin[3], css::LengthPercentage::px(1));
  EXPECT_EQ(r.border_width[1], 4);
  EXPECT_EQ(r.border_width[3], 6);
  EXPECT_EQ(l.border_width[3], 4);
  EXPECT_EQ(r.border_radius[1], css::LengthPercentage::px(5));  // top-right
  EXPECT_EQ(r.border_radius[2], css::LengthPercentage::px(3));  // bottom-right
  EXPECT_EQ(l.border_radius[0], css::LengthPercentage::px(5));
  EXPECT_EQ(r.inset[1], css::LengthPercentage::px(6));
  EXPECT_EQ(r.inset[3].kind, css::LengthPercentage::Auto);
  EXPECT_EQ(l.inset[3], css::LengthPercentage::px(6));
}

TEST(Cascade, AutoDirectionComesFromTheFirstStrongCharacter) {
  struct Case {
    const char* markup;
    uint8_t direction;
  } cases[] = {
      {"<p><span id=x dir=auto>\u05e9\u05dc\u05d5\u05dd abc</span></p>", 1},
      {"<p dir=rtl><span id=x dir=auto>123 abc</span></p>", 0},
      {"<p dir=rtl><span id=x dir=auto>123 ...</span></p>", 0},
      {"<p><bdi id=x>123 \u05d0</bdi></p>", 1},
      {"<p dir=rtl><bdi id=x dir=ltr>\u05d0</bdi></p>", 0},
      // Text inside elements with a direction of their own does not count.
      {"<p><span id=x dir=auto><b dir=ltr>abc</b><bdi>xyz</bdi>\u05d0</span></p>", 1},
      {"<p><span id=x dir=auto><script>var a</script>\u05d0</span></p>", 1},
      {"<div id=x dir=AUTO><p>\u0627\u0644</p></div>", 1},
      {"<textarea id=x dir=auto>\u05d0</textarea>", 1},
      {"<input id=x dir=auto value=abc>", 0},
  };
  for (const Case& c : cases) {
    auto s = style(c.markup);
    EXPECT_EQ(s->of("x").direction, c.direction) << c.markup;
  }
  // Look-alike siblings do not share a style when their texts differ.
  auto s = style("<p><span id=a dir=auto>abc</span><span id=b dir=auto>\u05d0</span></p>");
  EXPECT_EQ(s->of("a").direction, 0);
  EXPECT_EQ(s->of("b").direction, 1);
}

}  // namespace
