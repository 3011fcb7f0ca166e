/*
 * Styles small pages with the cascade fixture and checks the markup that serialize_svg writes for
 * an svg element. Computed styles are looked up by node, so page CSS reaches the drawing as
 * generated style attributes, and a value equal to the parent's is left out. Elements elsewhere in
 * the page that a use element names are copied into a closing defs; use_target, tested on its own,
 * reads such names. Many checks search for a whole start tag, which also shows that nothing extra
 * was generated.
 */
#include "svgdom/svgdom.h"

#include <gtest/gtest.h>

#include "css/cascade_fixture.h"

namespace svgdom {
namespace {

using cascade_test::style;

// Node and styles come from the same Styled, since the styles are those computed for that
// document's nodes.
std::string serialize(const cascade_test::Styled& s, std::string_view id = "s") {
  return serialize_svg(s.doc, s.node(id), s.out.styles);
}

TEST(SerializeSvg, NamesNamespaceTextAndEndTags) {
  auto s = style(
      "<svg id=s viewbox='0 0 10 10'><lineargradient id=g></lineargradient><text>a &lt; b &amp; \"c\"</text>"
      "<rect title='say \"hi\"'/></svg>");
  // Empty styles generate no style attributes, which leaves the plain markup: the root gains its
  // namespace, viewbox and lineargradient get their mixed case back, an empty rect gets an end
  // tag, and double quotes are escaped in attributes but not in text.
  std::string out = serialize_svg(s->doc, s->node("s"), {});
  EXPECT_EQ(out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"s\" viewBox=\"0 0 10 10\">"
            "<linearGradient id=\"g\"></linearGradient><text>a &lt; b &amp; \"c\"</text>"
            "<rect title=\"say &quot;hi&quot;\"></rect></svg>");
}

TEST(SerializeSvg, ComputedPresentation) {
  auto s = style(
      "<svg id='s'><g id='g'><rect id='r' style='stroke:blue'/><circle id='c' fill='green'/></g>"
      "<rect id='h'/></svg>",
      "svg { fill: red; font-family: 'My;Font', Arial } #r { fill: lime } #h { visibility: hidden; "
      "opacity: 0.5 }");
  // With nullopt as the last argument, font size, weight and style are written though the sheet
  // sets none of them. The family name is lower-cased and loses its semicolon, the character that
  // separates declarations in this string.
  std::string svg = presentation_style(s->out.styles, s->node("s"), std::nullopt);
  EXPECT_EQ(svg,
            "fill:rgb(255, 0, 0);font-family:'myfont','arial',sans-serif;font-size:16px;"
            "font-weight:400;font-style:normal;");
  std::string out = serialize(*s);
  // Page CSS decides the rect's fill; its own style text comes last.
  EXPECT_NE(out.find("<rect id=\"r\" style=\"fill:rgb(0, 255, 0);stroke:rgb(0, 0, 255);stroke:blue\">"), std::string::npos) << out;
  // The group inherits everything: no generated style at all.
  EXPECT_NE(out.find("<g id=\"g\">"), std::string::npos) << out;
  // A child under a filled parent keeps its own fill attribute: its computed
  // fill is inherited, so nothing overrides the attribute.
  EXPECT_NE(out.find("<circle id=\"c\" fill=\"green\">"), std::string::npos) << out;
  // No fill appears here because the rect inherits svg's red unchanged.
  EXPECT_NE(out.find("<rect id=\"h\" style=\"visibility:hidden;opacity:0.5;\">"), std::string::npos) << out;
}

// Page CSS stroke widths and dash lists reach the drawing as written, where
// they differ from the parent's; values SVG would refuse are dropped.
TEST(SerializeSvg, PageStrokeWidthAndDashes) {
  // A value set on g is not repeated on the path that inherits it. A path that differs must say so
  // outright: dasharray none is written to undo the group's 1 2, and initial becomes 1 against the
  // group's 4. Negative widths, two widths, a colour or an angle leave no declaration behind.
  struct Case {
    const char* sheet;
    const char* group;  // the group's generated style, "" for none
    const char* path;   // the path's
  } cases[] = {
      {"path { stroke-width: 3px; stroke-dasharray: 4, 2 }", "", "stroke-width:3px;stroke-dasharray:4, 2;"},
      {"g { stroke-width: 0.5em; stroke-dasharray: 10% 5 }", "stroke-width:0.5em;stroke-dasharray:10% 5;", ""},
      {"g { stroke-dasharray: 1 2 } path { stroke-dasharray: none; stroke-width: 2 }",
       "stroke-dasharray:1 2;", "stroke-width:2;stroke-dasharray:none;"},
      {"g { stroke-width: 4 } path { stroke-width: initial }", "stroke-width:4;", "stroke-width:1;"},
      {"path { stroke-width: -1px; stroke-dasharray: red }", "", ""},
      {"path { stroke-width: 1 2; stroke-dasharray: 1px 2deg }", "", ""},
  };
  for (const Case& c : cases) {
    auto s = style("<svg id='s'><g id='g'><path id='p' d='M0 0h10'/></g></svg>", c.sheet);
    std::string out = serialize(*s);
    // An empty expectation demands a start tag with no style attribute at all, not an empty one.
    std::string g = *c.group ? std::string("<g id=\"g\" style=\"") + c.group + "\">" : "<g id=\"g\">";
    std::string path = *c.path ? std::string("<path id=\"p\" d=\"M0 0h10\" style=\"") + c.path + "\">"
                               : "<path id=\"p\" d=\"M0 0h10\">";
    EXPECT_NE(out.find(g), std::string::npos) << c.sheet << "\n" << out;
    EXPECT_NE(out.find(path), std::string::npos) << c.sheet << "\n" << out;
  }
}

// The rotation has no translation part, so it turns about the origin of the drawing rather than
// the rect's own centre. For the other rect, 50% of the svg's height of 50 gives 25, and its
// transform-origin cancels out: moving by 10, then by (10, 25), then back by 10 is still (10, 25).
TEST(SerializeSvg, TransformsAboutTheOrigin) {
  auto s = style("<svg id=s width=100 height=50><rect id='r'/><rect id='o'/></svg>",
                 "#r { transform: rotate(90deg) } #o { transform: translate(10px, 50%); "
                 "transform-origin: 10px 0 }");
  std::string out = serialize(*s);
  EXPECT_NE(out.find("transform:matrix(0,1,-1,0,0,0);"), std::string::npos) << out;
  EXPECT_NE(out.find("transform:matrix(1,0,0,1,10,25);"), std::string::npos) << out;
}

TEST(SerializeSvg, UseTargetsFromThePage) {
  std::string chain;
  // Each symbol sits in its own svg and uses the next one, so following x0 alone would go past the
  // limit.
  for (int i = 0; i < 70; ++i) {
    chain += "<svg><symbol id=x" + std::to_string(i) + "><use href='#x" + std::to_string(i + 1) +
             "'/></symbol></svg>";
  }
  // The target named in sits inside the serialized svg and needs no copy, and the spaces around #a
  // are ignored.
  auto s = style("<svg><symbol id='a'><use href='#b'/></symbol></svg><svg><symbol id='b'/></svg>"
                 "<svg id=s><use xlink:href='#x0'/><use href='#in'/><g id='in'/><use href=' #a '/></svg>" +
                 chain);
  std::string out = serialize(*s);
  size_t defs = out.find("<defs>");
  ASSERT_NE(defs, std::string::npos) << out;
  EXPECT_EQ(out.find("<defs>", defs + 1), std::string::npos);
  EXPECT_TRUE(out.ends_with("</defs></svg>"));
  EXPECT_NE(out.find("<symbol id=\"a\">", defs), std::string::npos);
  EXPECT_NE(out.find("<symbol id=\"b\">", defs), std::string::npos);
  // Symbols a and b take two of the 64 places, leaving 62 for x0 to x61. Both get in although x0
  // is named first, so the chain is not followed to its end before the other targets are taken.
  EXPECT_NE(out.find("<symbol id=\"x61\">"), std::string::npos);
  EXPECT_EQ(out.find("<symbol id=\"x62\">"), std::string::npos);  // 64 outside elements at most
  EXPECT_EQ(out.find("<g id=\"in\">", defs), std::string::npos);
}

// A target needs a # with a name after it, in either spelling of href, and an element that is a
// use: the g has a well-formed href and still yields nothing.
TEST(UseTarget, HrefForms) {
  auto s = style("<svg><use id='a' href='#x'/><use id='b' xlink:href='#y'/><use id='c' href='x'/>"
                 "<use id='d' href='#'/><g id='e' href='#z'/></svg>");
  EXPECT_EQ(use_target(s->doc, s->node("a")), "x");
  EXPECT_EQ(use_target(s->doc, s->node("b")), "y");
  EXPECT_EQ(use_target(s->doc, s->node("c")), std::nullopt);
  EXPECT_EQ(use_target(s->doc, s->node("d")), std::nullopt);
  EXPECT_EQ(use_target(s->doc, s->node("e")), std::nullopt);
}

}  // namespace
}  // namespace svgdom
