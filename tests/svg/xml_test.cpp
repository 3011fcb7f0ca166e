/*
 * Feeds markup, much of it malformed, to read_markup and checks the flat node list that comes
 * back. Node 0 is the document, the other nodes follow in document order, and children and parent
 * link them by index, so the tests address nodes by number. Other tests call decode_references,
 * keeps_text and append_text directly with hand-made tables and stacks. Limits on nesting, entity
 * expansion, text size and node count are pushed to their edge or past it.
 */
#include "svg/xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

namespace svg {
namespace {

// The element names under the document node, depth first, "/" closing each
// element with children, text nodes as their text in quotes.
std::string outline(const Markup& m, NodeId id = 0) {
  std::string out;
  for (NodeId c : m.nodes[id].children) {
    const XmlNode& n = m.nodes[c];
    if (n.name == "#text") {
      out += "'" + n.text + "' ";
      continue;
    }
    out += n.name + " ";
    // Brackets appear just where there are children, so "svg ( g ) rect " puts rect beside svg,
    // not inside it.
    if (!n.children.empty()) out += "( " + outline(m, c) + ") ";
  }
  return out;
}

// Closing svg also closes the g still open in it, while an end tag that matches nothing open is
// ignored. The svg: prefix is dropped, the a: prefix stays. Characters survive inside text but not
// directly in g, CDATA joins the characters before it, and an unterminated comment swallows the
// rest.
TEST(ReadMarkup, TreeShapes) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"<svg><g></svg><rect/>", "svg ( g ) rect "},
      {"<svg></x><g/></svg>", "svg ( g ) "},
      {"<svg:rect/><a:rect/>", "rect a:rect "},
      {"<svg><text>a &amp; b</text><g>a &amp; b</g></svg>", "svg ( text ( 'a & b' ) g ) "},
      {"<svg><text>a<tspan>b</tspan>c<![CDATA[<d>]]></text></svg>",
       "svg ( text ( 'a' tspan ( 'b' ) 'c<d>' ) ) "},
      {"<svg> <rect/> <!-- c --> <rect/> </svg>", "svg ( rect rect ) "},
      {"<svg><g/><!-- unterminated <rect/>", "svg ( g ) "},
      {"<?xml version='1.0'?><!DOCTYPE svg [ <!ELEMENT x '>'> ]><svg/>", "svg "},
      {"<svg>< rect/><<g/></svg>", "svg ( <g ) "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(outline(read_markup(c.text)), c.want) << c.text;
}

// The second declaration of w wins, giving 200. Inside entity a, the undeclared reference to b
// stays as written while the lt becomes a plain character.
TEST(ReadMarkup, AttributesAndEntities) {
  Markup m = read_markup(
      "\xEF\xBB\xBF<!DOCTYPE svg [ <!ENTITY w '100'> <!ENTITY w '200'> <!ENTITY a '&b;&lt;'> ]>"
      "<svg width='&w;' hidden x=a&a;><use xlink:href='#a' href='#b'/><use href='#b' xlink:href='#a'/>"
      "<rect fill='red' fill='blue' xml:space=preserve /></svg>");
  // Document, svg, two use elements and rect make five; stopping on another count keeps the
  // indexing below in bounds.
  ASSERT_EQ(m.nodes.size(), 5u);
  const Attributes& root = m.nodes[1].attributes;
  EXPECT_EQ(*find_attribute(root, "width"), "200");
  EXPECT_EQ(*find_attribute(root, "hidden"), "");
  EXPECT_EQ(*find_attribute(root, "x"), "a&b;<");
  // A plain href beats xlink:href in either order.
  EXPECT_EQ(*find_attribute(m.nodes[2].attributes, "href"), "#b");
  EXPECT_EQ(*find_attribute(m.nodes[3].attributes, "href"), "#b");
  EXPECT_EQ(*find_attribute(m.nodes[4].attributes, "fill"), "red");
  EXPECT_EQ(*find_attribute(m.nodes[4].attributes, "xml:space"), "preserve");
}

// A tag keeps the first attribute of each name, except that href given
// after xlink:href takes its place; seeded tags of repeated names, a few
// attributes to thousands, against that model. A tag of 300 000 attributes
// is read within a generous ceiling.
TEST(ReadMarkup, ATagKeepsTheFirstAttributeOfEachName) {
  std::mt19937 rng(20270102);
  for (size_t count : {size_t{3}, size_t{32}, size_t{33}, size_t{64}, size_t{5000}}) {
    SCOPED_TRACE(count);
    std::string text = "<svg";
    Attributes model;
    for (size_t i = 0; i < count; ++i) {
      // Names come from count / 2 + 3 choices, so repeats are frequent: 5000 attributes draw on
      // 2503. Picks 0 and 1 are the two spellings of href.
      uint32_t pick = rng() % (count / 2 + 3);
      std::string written = pick == 0 ? "href" : pick == 1 ? "xlink:href" : "n" + std::to_string(pick);
      std::string value = "v" + std::to_string(i);
      text += " " + written + "='" + value + "'";
      std::string name = written == "xlink:href" ? "href" : written;
      auto same = std::find_if(model.begin(), model.end(), [&](const auto& kept) { return kept.first == name; });
      // A later plain href overwrites the kept value, whether that came from xlink:href or an
      // earlier plain one; a later xlink:href changes nothing. The entry keeps its position, and
      // the comparison below checks order too.
      if (same == model.end()) model.emplace_back(name, value);
      else if (written == "href") same->second = value;
    }
    Markup m = read_markup(text + "/>");
    ASSERT_EQ(m.nodes.size(), 2u);
    EXPECT_EQ(m.nodes[1].attributes, model);
  }
  std::string many = "<svg";
  for (size_t i = 0; i < 300000; ++i) many += " a" + std::to_string(i) + "=''";
  auto start = std::chrono::steady_clock::now();
  // Comparing each name with those before it would take about 45 billion comparisons here. The
  // closing a7 is a repeat, so the count stays at 300 000 and its value stays empty.
  Markup m = read_markup(many + " a7='x'/>");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_EQ(m.nodes.size(), 2u);
  EXPECT_EQ(m.nodes[1].attributes.size(), 300000u);
  EXPECT_EQ(*find_attribute(m.nodes[1].attributes, "a7"), "");
}

TEST(ReadMarkup, StyleTextAndDeepNesting) {
  Markup m = read_markup("<svg><style><![CDATA[ rect{fill:red} ]]></style></svg>");
  // Style content is kept on the style element's own node, surrounding spaces included.
  EXPECT_EQ(m.nodes[2].text, " rect{fill:red} ");

  // The 45 innermost g elements and the rect lie beyond the limit and get no nodes.
  std::string deep = "<svg>";
  for (int i = 0; i < 300; ++i) deep += "<g>";
  deep += "<rect/>";
  for (int i = 0; i < 300; ++i) deep += "</g>";
  deep += "<circle/></svg>";
  Markup d = read_markup(deep);
  // The svg and 255 g elements are open at the limit; the circle lands in svg.
  EXPECT_EQ(d.nodes.size(), 1u + 256u + 1u);
  EXPECT_EQ(d.nodes.back().name, "circle");
  EXPECT_EQ(d.nodes.back().parent, 1u);
}

TEST(DecodeReferences, Table) {
  // The replacement for r is itself a reference and is not scanned again. Surrogates, numbers
  // above 0x10FFFF, empty references and ones without a semicolon come back unchanged.
  EntityTable table{{"e", "ENT"}, {"r", "&lt;"}};
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a &lt; b &amp;&amp; c", "a < b && c"},
      {"&#65;&#x41;&#X41;&#+65;", "AAAA"},
      {"&#xD800; &#x110000; &#; &#x;", "&#xD800; &#x110000; &#; &#x;"},
      {"&unknown; &e; &r;", "&unknown; ENT &lt;"},
      {"& no end", "& no end"},
      {"&amp", "&amp"},
  };
  for (const Case& c : cases) {
    // A fresh budget for each case keeps the rows independent of each other.
    size_t budget = 100;
    EXPECT_EQ(xml::decode_references(c.text, table, budget), c.want) << c.text;
  }
  std::string far = "&" + std::string(70, 'a') + ";";
  size_t budget = 100;
  EXPECT_EQ(xml::decode_references(far, table, budget), far);
}

// An entity bomb: each reference would add 99 kB; the whole document may add
// only the expansion budget, after which references stay as written.
TEST(DecodeReferences, EntityExpansionIsBounded) {
  std::string doc = "<!DOCTYPE svg [<!ENTITY e '" + std::string(99999, 'x') + "'>]><svg>";
  // With 10 000 references in attributes and 20 000 in text, full expansion would reach about 3
  // GB.
  for (int i = 0; i < 2000; ++i) doc += "<g id='&e;&e;&e;&e;&e;'/>";
  doc += "<text>";
  for (int i = 0; i < 20000; ++i) doc += "&e;";
  doc += "</text></svg>";
  Markup m = read_markup(doc);
  size_t total = 0;
  for (const XmlNode& n : m.nodes) {
    total += n.text.size();
    for (const auto& [k, v] : n.attributes) total += v.size();
  }
  // Refused references keep their own bytes, hence the document's size in the bound.
  EXPECT_LE(total, doc.size() + kEntityExpansionBudget);
  // One expansion adds less than 100 000 bytes, so a smaller total would mean refusing one that
  // still fitted.
  EXPECT_GT(total, kEntityExpansionBudget - 100000);
}

TEST(TextNodes, KeepAndAppend) {
  Markup m = read_markup("<svg><text><tspan/></text></svg>");
  std::vector<NodeId> open{0, 1, 2};
  EXPECT_TRUE(xml::keeps_text(m.nodes, open));
  EXPECT_FALSE(xml::keeps_text(m.nodes, {0, 1}));
  EXPECT_FALSE(xml::keeps_text(m.nodes, {}));
  // The last child of text is tspan, so the first call has to make a node; the second extends that
  // node.
  ASSERT_TRUE(xml::append_text(m.nodes, 2, "ab"));
  ASSERT_TRUE(xml::append_text(m.nodes, 2, "cd"));
  EXPECT_EQ(m.nodes.back().text, "abcd");
  // A full node drops further text yet still reports true. False means that a needed node could
  // not be made, as for svg below once the list holds kMaxNodes.
  m.nodes.back().text.assign(kMaxTextNodeBytes + 1, 'x');
  EXPECT_TRUE(xml::append_text(m.nodes, 2, "more"));
  EXPECT_EQ(m.nodes.back().text.size(), kMaxTextNodeBytes + 1);
  m.nodes.resize(kMaxNodes);
  EXPECT_FALSE(xml::append_text(m.nodes, 1, "new node"));
}

}  // namespace
}  // namespace svg
