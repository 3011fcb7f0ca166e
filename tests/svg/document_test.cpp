/*
 * Feeds short SVG strings and single property values to the parser and compares the outcome with
 * hand-worked numbers. The document tests look at which element becomes the root, how ids and
 * serials are given, and which size a drawing reports. The build tests follow markup through
 * cascade, font size and viewport into the finished paths and styles, finding their nodes by id.
 * The property tests skip the parser and write one declaration after another into the same style,
 * so there the order of the calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include "svg/document.h"
#include "svg/properties.h"

namespace svg {
namespace {

// A failed parse is recorded without stopping the test, and an empty drawing is handed back so
// that the caller still has a document to read.
Document parse_ok(std::string_view text) {
  auto d = Document::parse(text);
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error());
  return d ? std::move(*d) : *Document::parse("<svg/>");
}

// The id must exist, as the lookup is dereferenced unchecked. The result refers into the document,
// so the document has to be a named variable that outlives it.
const Node& by_id(const Document& d, std::string_view id) { return d.node(*d.lookup(id)); }

TEST(SvgDocument, RootsAndFailures) {
  // The root id comes from a second parse of the same markup, so this also relies on equal input
  // giving equal node ids.
  EXPECT_TRUE(parse_ok("<svg/>").node(parse_ok("<svg/>").root()).children.empty());
  EXPECT_EQ(Document::parse("<SVG/>").error(), "not an SVG document");
  EXPECT_TRUE(Document::parse("<svg:svg/>").has_value());
  for (std::string_view t : {"", "hello", "<!-- only a comment -->"})
    EXPECT_EQ(Document::parse(t).error(), "no XML elements") << t;
  Document d = parse_ok("<g/><svg/>");
  // An element ahead of the svg is passed over, but it uses up an id, so the root cannot be
  // assumed to sit at a fixed one.
  EXPECT_EQ(d.root(), 2u);
  // Only a top-level svg counts; one nested in a foreign root does not make the text a drawing.
  EXPECT_EQ(Document::parse("<html><svg/></html>").error(), "not an SVG document");
}

TEST(SvgDocument, IdsSerialsAndSource) {
  Document d = parse_ok("<svg><g id='a'/><rect id='a'/></svg>");
  // With a duplicate id the first element in the markup wins: the group is found, not the rect.
  EXPECT_EQ(d.node(*d.lookup("a")).kind, NodeKind::Group);
  EXPECT_FALSE(d.lookup("A"));
  Document with_box = parse_ok("<svg viewBox='0 0 10 10'/>");
  Document without = parse_ok("<svg width='5'/>");
  // Serials grow by one per parse, so nothing may be parsed between these two documents.
  EXPECT_EQ(without.serial(), with_box.serial() + 1);
  EXPECT_FALSE(with_box.source());
  ASSERT_TRUE(without.source());
  EXPECT_EQ(*without.source(), "<svg width='5'/>");
}

TEST(SvgDocument, SizeOverrideAndPercentageBases) {
  auto d = Document::parse("<svg width='100%' height='7'><rect/></svg>", std::make_pair(200.0f, 100.5f));
  ASSERT_TRUE(d);
  const Attributes& a = d->node(d->root()).attributes;
  // The override rewrites the attributes in place: two existed, two remain, and both the
  // percentage and the plain 7 are replaced.
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], (std::pair<std::string, std::string>{"width", "200"}));
  EXPECT_EQ(a[1], (std::pair<std::string, std::string>{"height", "100.5"}));
  Document boxed = parse_ok("<svg viewBox='0 0 10 10' width='300' height='300'><rect id='r'/></svg>");
  // Percentages below an svg resolve against its viewBox, here 10, and not against its width of
  // 300. With neither given, the base is 300 by 150.
  EXPECT_EQ(by_id(boxed, "r").viewport_w, 10);
  Document plain = parse_ok("<svg><rect id='r'/></svg>");
  EXPECT_EQ(by_id(plain, "r").viewport_w, 300);
  EXPECT_EQ(by_id(plain, "r").viewport_h, 150);
}

TEST(SvgDocument, Sniff) {
  EXPECT_TRUE(sniff("\xEF\xBB\xBF\n\n  <svg>"));
  EXPECT_TRUE(sniff("<?xml version='1.0'?><!-- c --><!DOCTYPE svg [ ]><svg>"));
  EXPECT_FALSE(sniff("<!DOCTYPE html><svg>"));
  EXPECT_FALSE(sniff("<svgx>"));
  EXPECT_FALSE(sniff("<svg"));
  EXPECT_TRUE(sniff("<svg:svg xmlns:svg='x'>"));
  // The comment takes 4 + 8200 + 3 = 8207 bytes, which puts the svg tag beyond the stretch of text
  // that is searched.
  std::string late = "<!--" + std::string(8200, 'x') + "--><svg>";
  EXPECT_FALSE(sniff(late));
}

TEST(SvgDocument, SizeQueries) {
  // A percentage width gives way to the viewBox. A width of 50 with a 200 by 100 viewBox gets its
  // height from the ratio, 50 / 2 = 25. Inches count 96 units, so 2in is 192.
  struct Case {
    std::string_view text;
    std::optional<std::pair<float, float>> size;
  } cases[] = {
      {"<svg width='100%' viewBox='0 0 200 100'/>", std::make_pair(200.0f, 100.0f)},
      {"<svg width='50' viewBox='0 0 200 100'/>", std::make_pair(50.0f, 25.0f)},
      {"<svg width='-5'/>", std::nullopt},
      {"<svg width='10' height='2in'/>", std::make_pair(10.0f, 192.0f)},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ok(c.text).intrinsic_size(), c.size) << c.text;
  ExplicitSize e = parse_ok("<svg width='100%' height='50'/>").explicit_size();
  EXPECT_FALSE(e.width);
  EXPECT_EQ(e.height, 50);
  EXPECT_FALSE(parse_ok("<svg width='0' height='0'/>").explicit_size().any());
  EXPECT_EQ(parse_ok("<svg viewBox='0 0 200 100'/>").intrinsic_ratio(), 2.0f);
  // A viewBox with a zero side yields no ratio at all, rather than 0.
  EXPECT_FALSE(parse_ok("<svg viewBox='0 0 0 10'/>").intrinsic_ratio());
}

// em and ex lengths of shapes take the element's font size, from its own
// or its group's presentation attribute or style, relative sizes resolved.
TEST(SvgBuild, FontRelativeShapeLengths) {
  Document d = parse_ok(
      "<svg><rect id='plain' x='1em' width='2em' height='1ex'/>"
      "<g font-size='20'><rect id='g' x='1em' width='2em' height='1ex'/>"
      "<g style='font-size: 150%'><circle id='c' cx='1em' r='1em'/></g></g></svg>");
  // The default font size is 16, so x is 16 and the top edge ends at 16 + 32 = 48; in the group of
  // size 20 it runs from 20 to 60.
  const struct {
    const char* id;
    PathSeg first, second;
  } cases[] = {
      {"plain", PathSeg::move_to(16, 0), PathSeg::line_to(48, 0)},
      {"g", PathSeg::move_to(20, 0), PathSeg::line_to(60, 0)},
  };
  for (const auto& c : cases) {
    const auto& path = by_id(d, c.id).path;
    ASSERT_TRUE(path) << c.id;
    EXPECT_EQ(path->segs[0], c.first) << c.id;
    EXPECT_EQ(path->segs[1], c.second) << c.id;
    // One ex is half an em. The start's x is exactly 1em, so half of it is the expected height: 8
    // for the first rect, 10 for the second.
    EXPECT_EQ(path->segs[2].p[0].y, c.first.p[0].x / 2) << c.id;
  }
  // 1.5 × 20: centre 30, radius 30.
  ASSERT_TRUE(by_id(d, "c").path);
  EXPECT_EQ(by_id(d, "c").path->segs[0], PathSeg::move_to(60, 0));
}

TEST(SvgBuild, Shapes) {
  Document d = parse_ok(
      "<svg><rect id='zero' width='0' height='5'/><rect id='rx' width='40' height='20' rx='100'/>"
      "<circle id='neg' r='-1'/><circle id='none'/><polygon id='poly' points='0,0 10,0 10'/>"
      "<ellipse id='e' rx='3'/><line id='l' x2='5'/><path id='p' d='M0 0 L 5 5'/></svg>");
  EXPECT_FALSE(by_id(d, "zero").path);
  const auto& rx = by_id(d, "rx").path;
  ASSERT_TRUE(rx);
  // The radii are cut to half the sides, 20 and 10. Ten segments are a move, four sides with a
  // corner each, and a close; sides shrunk to zero length stay in, which is why index 3 is a line.
  EXPECT_EQ(rx->segs.size(), 10u);
  EXPECT_EQ(rx->segs[0], PathSeg::move_to(20, 0));  // rx 20, ry 10
  EXPECT_EQ(rx->segs[3], PathSeg::line_to(40, 10));
  EXPECT_FALSE(by_id(d, "neg").path);
  EXPECT_FALSE(by_id(d, "none").path);
  const auto& poly = by_id(d, "poly").path;
  ASSERT_TRUE(poly);
  // The odd last coordinate is dropped, leaving a move, one line and the close.
  EXPECT_EQ(poly->segs.size(), 3u);
  EXPECT_EQ(poly->segs[2].kind, PathSeg::Close);
  ASSERT_TRUE(by_id(d, "e").path);
  EXPECT_EQ(by_id(d, "e").path->segs[0], PathSeg::move_to(3, 0));
  EXPECT_EQ(by_id(d, "l").path->segs.size(), 2u);
  EXPECT_EQ(by_id(d, "p").path->segs.size(), 2u);
  Path rounded = rect_path(0, 0, 10, 10, 5, 5);
  EXPECT_EQ(rounded.segs.size(), 10u);
  EXPECT_EQ(ellipse_path(0, 0, 1, 2).segs[1], PathSeg::cubic_to(1, 2 * 0.5522848f, 0.5522848f, 2, 0, 2));
}

TEST(SvgBuild, CascadeOrderAndViewports) {
  Document d = parse_ok(
      "<svg><style>#a{fill:blue}</style><rect id='a' fill='red' style='fill:lime'/>"
      "<rect id='b' fill='red' class='c'/><style>.c{fill:#00f}</style>"
      "<svg width='500' viewBox='0 0 50 50'><rect id='pct' width='50%' height='10'/></svg></svg>");
  // The style attribute beats the #a rule, which beats the fill attribute. For the second rect a
  // sheet placed after the element still overrides its attribute.
  EXPECT_EQ(by_id(d, "a").style.fill.color, 0xFF00FF00u);
  EXPECT_EQ(by_id(d, "b").style.fill.color, 0xFF0000FFu);
  const Node& pct = by_id(d, "pct");
  EXPECT_EQ(pct.viewport_w, 50);
  EXPECT_EQ(pct.path->segs[1], PathSeg::line_to(25, 0));
}

TEST(SvgBuild, DepthLimit) {
  std::string text = "<svg>";
  for (int i = 0; i < 250; ++i) text += "<g>";
  // No group is closed, so the end of the text has to close them, and a rect inside 251 open
  // elements must still become a shape.
  text += "<rect id='deep' width='1' height='1'/>";
  Document d = parse_ok(text);
  EXPECT_EQ(by_id(d, "deep").kind, NodeKind::Shape);
}

TEST(SvgBuild, TextStyles) {
  Document d = parse_ok(
      "<svg><g id='g' font-size='20' font-weight='600'><text id='t' font-size='50%' "
      "font-weight='bolder' letter-spacing='0.5em'/><text id='same'/></g></svg>");
  const TextStyle& t = *by_id(d, "t").text_style;
  EXPECT_EQ(t.size, 10);
  EXPECT_EQ(t.weight, 900);
  // The em is the text's own size, already halved from 20 to 10, so 0.5em is 5 and not 10.
  EXPECT_EQ(t.letter_spacing, 5);
  EXPECT_EQ(*t.family, "serif");
  EXPECT_EQ(by_id(d, "same").text_style, by_id(d, "g").text_style);
}

class SvgProperty : public ::testing::Test {
 protected:
  IdMap ids{{"grad", 7}};
  DeclaredStyle s;
  // The two 100s are the base for percentages: a stroke-width of 10% comes out as 10.
  void set(std::string_view name, std::string_view value) { set_property(ids, s, name, value, 100, 100); }
};

TEST_F(SvgProperty, Paints) {
  set("fill", "url(#grad) red");
  EXPECT_EQ(s.fill.tag, DeclaredPaint::Ref);
  EXPECT_EQ(s.fill.target, 7u);
  EXPECT_EQ(s.fill.fallback, DeclaredPaint::FallbackColor);
  EXPECT_EQ(s.fill.fallback_color, 0xFFFF0000u);
  set("fill", "url(#grad");
  EXPECT_EQ(s.fill.tag, DeclaredPaint::Ref);  // ignored
  set("stroke", "url('#missing') currentColor");
  EXPECT_EQ(s.stroke.tag, DeclaredPaint::MissingRef);
  EXPECT_EQ(s.stroke.fallback, DeclaredPaint::FallbackCurrent);
  set("stroke", "NONE");
  EXPECT_EQ(s.stroke.tag, DeclaredPaint::None);
  set("stroke", "bogus");
  EXPECT_EQ(s.stroke.tag, DeclaredPaint::None);
  set("fill", "inherit");
  // Unlike a bad value, which leaves the earlier paint alone, inherit clears it.
  EXPECT_EQ(s.fill.tag, DeclaredPaint::NotDeclared);
}

TEST_F(SvgProperty, Numbers) {
  set("opacity", "150%");
  EXPECT_EQ(s.opacity, 1.0f);
  set("opacity", "-0.5");
  EXPECT_EQ(s.opacity, 0.0f);
  set("stroke-miterlimit", "0.5");
  EXPECT_FALSE(s.stroke_miterlimit);
  set("stroke-width", "10%");
  EXPECT_FLOAT_EQ(*s.stroke_width, 10);
  set("stroke-dasharray", "5 10 15");
  // A list of odd length is doubled so that dashes and gaps pair up. One negative entry then
  // rejects a whole new list, so the six stay, while all zeros are accepted as an empty list.
  EXPECT_EQ(**s.dasharray, (std::vector<float>{5, 10, 15, 5, 10, 15}));
  set("stroke-dasharray", "5 -1");
  EXPECT_EQ((*s.dasharray)->size(), 6u);
  set("stroke-dasharray", "0 0");
  EXPECT_TRUE((*s.dasharray)->empty());
  set("display", "none");
  EXPECT_TRUE(s.display_none);
  set("display", "block");
  EXPECT_FALSE(s.display_none);
  set("clip-path", "url(#grad)");
  EXPECT_EQ(s.clip_path, 7u);
  set("clip-path", "none");
  EXPECT_FALSE(s.clip_path);
}

TEST_F(SvgProperty, Fonts) {
  set("font-size", "smaller");
  EXPECT_EQ(s.font_size.kind, ScaledValue::Factor);
  EXPECT_FLOAT_EQ(s.font_size.value, 0.8333333f);
  set("font-size", "-2px");
  // A negative size is ignored, so the factor set by the keyword is still there.
  EXPECT_EQ(s.font_size.kind, ScaledValue::Factor);
  set("font", "12px/14px serif");
  EXPECT_EQ(s.font_size.value, 12);
  EXPECT_EQ(*s.font_family, "serif");
  set("font", "bold");
  EXPECT_EQ(s.font_weight, 400);  // ignored: no size
  set("font", "italic bold 10px a b");
  EXPECT_EQ(s.font_style, 1);
  EXPECT_EQ(s.font_weight, 700);
  EXPECT_EQ(s.font_size.value, 10);
  EXPECT_EQ(*s.font_family, "a b");
  set("white-space", "pre");
  EXPECT_EQ(s.preserve, 1);
  set("xml:space", "default");
  // Both properties write the same field, so the later one decides.
  EXPECT_EQ(s.preserve, 0);
}

}  // namespace
}  // namespace svg
