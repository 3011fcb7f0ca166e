// The SVG hit walk: tables of points over drawings and the element each
// one falls on (fill rules, strokes, transforms, pointer-events values,
// visibility, nested viewports, use and symbol instances, clip paths,
// text cells, images), the list of every element under a point, and what the
// parse keeps of each element's place in the markup.
#include "svg/hit.h"

#include <gtest/gtest.h>

#include "svg/path_data.h"
#include "svg/text.h"

namespace {

using svg::Point;

// Glyph boxes of half an em; the cells are half an em wide too.
struct BoxProvider : svg::TextProvider {
  svg::ShapedText text_path(std::string_view text, const svg::FontRequest& req) override {
    auto box = std::make_shared<svg::Path>(svg::parse_path_data("M0 -0.7 H0.5 V0 H0 Z"));
    svg::ShapedText out;
    for (char c : text) out.glyphs.push_back({c == ' ' ? nullptr : box, req.size / 2});
    out.ascent = req.size * 0.8f, out.descent = req.size * 0.2f, out.x_height = req.size * 0.5f;
    return out;
  }
};

std::string id_of(const svg::Document& doc, svg::NodeId n) {
  const std::string* id = doc.attribute(n, "id");
  return id ? *id : "#" + std::to_string(n);
}

// The ids of the elements under `p`, topmost first, drawn at 300 × 200.
std::string hits(const svg::Document& doc, Point p, bool all) {
  BoxProvider boxes;
  svg::Transform t = doc.fit_transform(300, 200).value_or(svg::Transform::identity());
  std::string out;
  for (svg::NodeId n : svg::hit_test(doc, t, p, &boxes, all)) out += (out.empty() ? "" : ",") + id_of(doc, n);
  return out;
}

struct Probe {
  Point at;
  const char* expected;  // ids, topmost first; empty: nothing
};

struct Drawing {
  const char* markup;
  std::vector<Probe> probes;
};

TEST(SvgHit, PointsFallOnWhatIsDrawnThere) {
  const std::vector<Drawing> drawings = {
      // Fill and stroke, paint order, transforms and fill rules.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
       "<rect id='under' x='10' y='50' width='60' height='60' fill='red'/>"
       "<rect id='over' x='40' y='80' width='60' height='60' fill='blue'/>"
       "<circle id='ring' cx='150' cy='80' r='30' fill='none' stroke='green' stroke-width='10'/>"
       "<g transform='translate(200,50) rotate(45)'><rect id='turned' width='40' height='10'/></g>"
       "<path id='holed' fill-rule='evenodd' d='M110 150 h60 v40 h-60 z M125 160 h30 v20 h-30 z'/>"
       "<path id='filled' d='M210 150 h60 v40 h-60 z M225 160 h30 v20 h-30 z'/>"
       "<line id='line' x1='10' y1='190' x2='90' y2='190' stroke='black' stroke-width='6'/></svg>",
       {{{20, 60}, "under"},
        {{50, 90}, "over"},
        {{100, 140}, "over"},  // the corner: outlines count as inside
        {{150, 80}, ""},       // inside a ring without fill
        {{150, 53}, "ring"},
        {{150, 65}, ""},
        {{210.6f, 67.7f}, "turned"},
        {{230, 51}, ""},  // where the rectangle would be without its rotation
        {{115, 155}, "holed"},
        {{140, 170}, ""},
        {{240, 170}, "filled"},
        {{50, 192}, "line"},
        {{50, 195}, ""}}},
      // pointer-events values against visibility, paint and geometry.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
       "<rect id='base' width='300' height='200' fill='#eee'/>"
       "<rect id='hidden' x='10' y='10' width='40' height='40' visibility='hidden'/>"
       "<rect id='painted' x='60' y='10' width='40' height='40' visibility='hidden' pointer-events='painted'/>"
       "<rect id='ghost' x='110' y='10' width='40' height='40' fill='none' pointer-events='visible'/>"
       "<rect id='glass' x='160' y='10' width='40' height='40' fill='none'/>"
       "<rect id='clear' x='210' y='10' width='40' height='40' fill='transparent'/>"
       "<rect id='edge' x='10' y='60' width='40' height='40' fill='red' pointer-events='stroke' stroke-width='4'/>"
       "<rect id='inert' x='60' y='60' width='40' height='40' pointer-events='none'/>"
       "<path id='boxed' d='M110 60 L150 100' stroke='none' pointer-events='bounding-box'/>"
       "<g pointer-events='none'><rect id='inherited' x='160' y='60' width='40' height='40'/>"
       "<rect id='restored' x='210' y='60' width='40' height='40' pointer-events='auto'/></g>"
       "<rect id='gone' x='10' y='110' width='40' height='40' display='none'/>"
       "<g visibility='hidden'><rect id='shown' x='60' y='110' width='40' height='40' visibility='visible'/></g>"
       "<rect id='faint' x='110' y='110' width='40' height='40' opacity='0'/>"
       "<g id='boxy' pointer-events='bounding-box'><rect id='left' x='160' y='110' width='10' height='40'/>"
       "<rect id='right' x='190' y='110' width='10' height='40'/></g></svg>",
       {{{30, 30}, "base"},
        {{80, 30}, "painted"},
        {{130, 30}, "ghost"},
        {{180, 30}, "base"},
        {{230, 30}, "clear"},
        {{30, 80}, "base"},  // inside the fill, which takes no events
        {{11, 80}, "edge"},
        {{80, 80}, "base"},
        {{145, 65}, "boxed"},
        {{180, 80}, "base"},
        {{230, 80}, "restored"},
        {{30, 130}, "base"},
        {{80, 130}, "shown"},
        {{130, 130}, "faint"},
        {{165, 130}, "left"},
        {{180, 130}, "boxy"},  // between its children, inside their box
        {{180, 155}, "base"}}},
      // Nested viewports clip unless their overflow is visible; a viewBox
      // on the root maps the drawing onto the box.
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 150 100'>"
       "<svg x='25' y='5' width='20' height='20' viewBox='0 0 10 10'><rect id='big' width='300' height='200'/></svg>"
       "<svg x='50' y='5' width='20' height='20' overflow='visible'><rect id='spill' width='30' height='10'/></svg></svg>",
       {{{60, 20}, "big"}, {{95, 20}, ""}, {{150, 15}, "spill"}}},
      // Instances answer as the use element that makes them; what defs hold
      // is not drawn, and a use reaching itself draws nothing.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
       "<defs><rect id='tile' width='10' height='10'/><g id='pair'><circle id='dot' cx='5' cy='5' r='5'/></g>"
       "<symbol id='sym' viewBox='0 0 10 10'><rect id='symrect' width='20' height='20'/></symbol></defs>"
       "<use id='u1' href='#tile' x='20' y='20'/><use id='u2' href='#pair' x='50' y='20'/>"
       "<use id='u3' href='#sym' x='100' y='20' width='20' height='20'/><use id='u4' href='#u1' y='40'/>"
       "<g id='loop'><use id='again' href='#loop'/></g></svg>",
       {{{5, 5}, ""},
        {{25, 25}, "u1"},
        {{55, 25}, "u2"},
        {{105, 25}, "u3"},
        {{125, 25}, ""},
        {{25, 65}, "u4"}}},
      // A clip path leaves out what lies outside it.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'><clipPath id='c'>"
       "<circle cx='50' cy='50' r='20'/></clipPath><rect id='clipped' width='300' height='200' clip-path='url(#c)'/>"
       "<rect id='plain' x='80' y='80' width='20' height='20'/></svg>",
       {{{50, 50}, "clipped"}, {{10, 10}, ""}, {{90, 90}, "plain"}}},
      // Text by the cells of its characters: the element holding them
      // answers; by its bounding box, the text element.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
       "<text id='t' x='10' y='40' font-size='20'>ab<tspan id='ts'>cd</tspan></text>"
       "<text id='off' x='10' y='55' font-size='10' pointer-events='none'>ef</text>"
       "<text id='boxed' x='10' y='100' font-size='20' pointer-events='bounding-box'>ab<tspan id='in'>cd</tspan></text></svg>",
       {{{15, 30}, "t"}, {{35, 30}, "ts"}, {{55, 30}, ""}, {{15, 20}, ""}, {{12, 52}, ""}, {{35, 90}, "boxed"}}},
      // Images by their whole viewport, wherever the picture falls in it;
      // hidden ones as pointer-events asks.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
       "<image id='pic' x='10' y='10' width='80' height='80' href='p.png'/>"
       "<g transform='translate(100 0)'><image id='moved' x='10' y='10' width='80' height='40' href='p.png'/></g>"
       "<image id='inert' x='200' y='10' width='80' height='80' href='p.png' pointer-events='none'/>"
       "<image id='hidden' x='10' y='100' width='40' height='40' href='p.png' visibility='hidden'/>"
       "<image id='all' x='60' y='100' width='40' height='40' href='p.png' visibility='hidden' "
       "pointer-events='all'/></svg>",
       {{{15, 15}, "pic"}, {{50, 50}, "pic"}, {{150, 30}, "moved"}, {{150, 60}, ""}, {{240, 50}, ""},
        {{20, 110}, ""}, {{70, 110}, "all"}}},
  };
  for (const Drawing& d : drawings) {
    auto doc = svg::Document::parse(d.markup);
    ASSERT_TRUE(doc) << d.markup;
    for (const Probe& p : d.probes) {
      EXPECT_EQ(hits(*doc, p.at, false), p.expected) << "(" << p.at.x << ", " << p.at.y << ") in " << d.markup;
    }
  }
}

TEST(SvgHit, ListsEveryElementUnderThePointTopmostFirst) {
  auto doc = svg::Document::parse(
      "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'><rect id='a' width='50' height='50'/>"
      "<g><rect id='b' x='20' y='20' width='50' height='50' fill='none' stroke='red' stroke-width='8'/>"
      "<rect id='c' x='10' y='10' width='15' height='15'/></g><use id='u' href='#a'/></svg>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(hits(*doc, {21, 22}, true), "u,c,b,a");
  EXPECT_EQ(hits(*doc, {21, 22}, false), "u");
  EXPECT_EQ(hits(*doc, {40, 40}, true), "u,a");
  EXPECT_EQ(hits(*doc, {90, 90}, true), "");
}

// A foreignObject answers where its content says it takes the point, asked
// with the point in its own units from its x and y; a use instance of one
// is never asked, and what is drawn over it answers first.
TEST(SvgHit, ForeignObjectsAskTheirContent) {
  struct Content : svg::ForeignHit {
    std::vector<std::pair<std::string, Point>> asked;
    const svg::Document* doc = nullptr;
    bool hit(svg::NodeId id, Point local) override {
      asked.emplace_back(id_of(*doc, id), local);
      // Content 30 wide past the left edge, 10 tall.
      return local.x >= -30 && local.x < 40 && local.y >= 0 && local.y < 10;
    }
  };
  auto doc = svg::Document::parse(
      "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
      "<g transform='translate(100 50) scale(2)'><foreignObject id='f' x='10' y='5' width='20' height='20'/></g>"
      "<rect id='over' x='150' y='60' width='10' height='10'/><use id='u' href='#f' x='200'/></svg>");
  ASSERT_TRUE(doc);
  svg::Transform t = doc->fit_transform(300, 200).value_or(svg::Transform::identity());
  struct Case {
    Point at;
    const char* expected;
    Point local;
  };
  const Case cases[] = {
      {{130, 70}, "f", {5, 5}},
      {{70, 62}, "f", {-25, 1}},
      {{70, 82}, "", {-25, 11}},
      {{155, 65}, "over", {0, 0}},
  };
  for (const Case& c : cases) {
    Content content;
    content.doc = &*doc;
    std::string got;
    for (svg::NodeId n : svg::hit_test(*doc, t, c.at, nullptr, false, nullptr, &content)) got += id_of(*doc, n);
    EXPECT_EQ(got, c.expected) << c.at.x << "," << c.at.y;
    if (*c.expected == 'o') {
      EXPECT_TRUE(content.asked.empty());
      continue;
    }
    ASSERT_EQ(content.asked.size(), 1u) << c.at.x << "," << c.at.y;
    EXPECT_EQ(content.asked[0].first, "f");
    EXPECT_NEAR(content.asked[0].second.x, c.local.x, 1e-4);
    EXPECT_NEAR(content.asked[0].second.y, c.local.y, 1e-4);
  }
  // Without content to ask nothing answers.
  EXPECT_EQ(hits(*doc, {130, 70}, false), "");
}

// The map of an element's units into the root's, through transforms and
// nested viewports; none for what only a reference draws.
TEST(SvgHit, PlacedTransformsReachTheRoot) {
  auto doc = svg::Document::parse(
      "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'><g transform='translate(10 20)'>"
      "<svg x='5' y='5' width='100' height='100' viewBox='0 0 50 50'><foreignObject id='f' transform='scale(3)'/>"
      "</svg></g><defs><rect id='d'/></defs></svg>");
  ASSERT_TRUE(doc);
  auto placed = svg::placed_transform(*doc, *doc->lookup("f"));
  ASSERT_TRUE(placed);
  svg::Point p = placed->map({1, 1});
  EXPECT_NEAR(p.x, 10 + 5 + 6, 1e-4);
  EXPECT_NEAR(p.y, 20 + 5 + 6, 1e-4);
  EXPECT_FALSE(svg::placed_transform(*doc, *doc->lookup("d")));
}

// Each element knows where its start tag began, past what the reader drops.
TEST(SvgHit, ElementsKeepWhereTheirStartTagsBegan) {
  std::string markup = "<svg xmlns='http://www.w3.org/2000/svg'><!-- <rect/> --><g><rect id='r'/></g>"
                       "<?pi <circle/>?><![CDATA[<path/>]]><circle id='c'/></svg>";
  auto doc = svg::Document::parse(markup);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->node(doc->root()).offset, 0u);
  EXPECT_EQ(doc->node(*doc->lookup("r")).offset, markup.find("<rect id='r'"));
  EXPECT_EQ(doc->node(*doc->lookup("c")).offset, markup.find("<circle id='c'"));
}

}  // namespace
