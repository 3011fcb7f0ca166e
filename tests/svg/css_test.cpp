/*
 * Tests the CSS path from style sheet text to the ordered rules that apply to an element. Sheets
 * go through read_markup and collect_rules, while single selectors go through parse_selector and
 * are matched directly against the node array. Elements are named by node id, so the expected ids
 * depend on the order of tags in each document. Matching spends from a MatchBudget, and two tests
 * check what is left of it to bound the work done.
 */
#include "svg/css.h"

#include <gtest/gtest.h>

#include <string>

namespace svg {
namespace {

// The attribute text is pasted right after the tag name, so it must begin with a space.
std::vector<Rule> rules_of(const std::string& sheet, const std::string& type_attr = "") {
  return collect_rules(read_markup("<svg><style" + type_attr + ">" + sheet + "</style></svg>").nodes);
}

TEST(CollectRules, SelectorsAndBlocks) {
  std::vector<Rule> r = rules_of("rect, .a > #b {fill:red}");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].specificity, 1u);
  // One id adds 1 << 20 and one class 1 << 10, so this selector scores 1048576 + 1024 = 1049600. A
  // type name adds 1.
  EXPECT_EQ(r[1].specificity, (1u << 20) + (1u << 10));
  ASSERT_EQ(r[1].selector.size(), 2u);
  // The child flag sits on the right-hand compound and describes its link to the one on its left.
  EXPECT_FALSE(r[1].selector[0].child);
  EXPECT_TRUE(r[1].selector[1].child);
  EXPECT_EQ(r[1].declarations.size(), 1u);
  // Order counts selectors, not blocks: rect takes 0 and the second selector of the same list
  // takes 1.
  EXPECT_EQ(r[1].order, 1u);

  // A bad selector drops out alone: a:hover, g still yields one rule. Rules with an empty block
  // count too.
  struct Case {
    const char* sheet;
    size_t rules;
  } cases[] = {
      {"a:hover, g {fill:red}", 1},
      {"[x~=y] {fill:red}", 0},
      {"svg|rect {fill:red}", 1},
      {"@media print { rect {fill:red} } circle {fill:blue}", 1},
      {"g { fill: red; } }", 1},
      {"> g {fill:red}", 0},
      {"g > {fill:red}", 1},
      {"g {fill:red} rect", 1},
      {"/* rect {fill:red} */ g {fill:red}", 1},
      {"@import 'x.css'; g {}", 1},
      // Namespace prefixes are accepted and dropped.
      {"*|rect, |rect, *|*, svg|* {fill:red}", 4},
      {"svg| {fill:red}", 0},
      {"*| rect {fill:red}", 0},
      {"@namespace svg url(http://www.w3.org/2000/svg); *|*:is(svg|text) {visibility:hidden}", 1},
      // :is() and :where() take compounds; their commas do not split the list.
      {":is(a, b), c, :where(.x, [y]) {fill:red}", 3},
      {":is() {fill:red}", 0},
      {":is(g rect) {fill:red}", 0},
      {":is(a:hover) {fill:red}", 0},
      {":is(a {fill:red}", 0},
      {":not(a) {fill:red}", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rules_of(c.sheet).size(), c.rules) << c.sheet;

  EXPECT_EQ(rules_of("rect {fill:red}", " type='text/css'").size(), 1u);
  EXPECT_EQ(rules_of("rect {fill:red}", " type='text/x-less'").size(), 0u);
  EXPECT_EQ(rules_of("rect {fill:red}", " type=''").size(), 1u);

  // More rules than the limit are cut to exactly kMaxRules, not refused as a whole.
  std::string many;
  for (int i = 0; i < 10001; ++i) many += "g{}";
  EXPECT_EQ(rules_of(many).size(), kMaxRules);
}

TEST(ParseSelector, Conditions) {
  auto quoted = parse_selector("[x='y']");
  auto bare = parse_selector("[x=y]");
  ASSERT_TRUE(quoted && bare);
  EXPECT_EQ(quoted->first[0].attributes[0].second, "y");
  EXPECT_EQ(bare->first[0].attributes[0].second, "y");
  auto typed = parse_selector("svg|rect");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->first[0].type, "rect");
}

// Namespace prefixes select by name alone; :is() needs one of its compounds
// and counts the most specific, :where() counts nothing.
TEST(Matching, NamespacePrefixesIsAndWhere) {
  Markup m = read_markup("<svg><g><text id='t' class='a'/></g><rect/></svg>");
  // Node ids: 1 svg, 2 g, 3 text, 4 rect.
  struct Case {
    const char* selector;
    NodeId element;
    bool match;
    uint32_t specificity;
  } cases[] = {
      {"*|*", 3, true, 0},
      {"*|text", 3, true, 1},
      {"svg|*", 4, true, 0},
      {"|rect", 4, true, 1},
      {"svg|text", 4, false, 1},
      {"*|*:is(svg|text)", 3, true, 1},
      {"*|*:is(svg|text)", 4, false, 1},
      {":is(rect, #t)", 3, true, 1u << 20},
      {":is(rect, #t)", 4, true, 1u << 20},
      {":where(rect, #t)", 3, true, 0},
      {"g > :is(.a, circle)", 3, true, (1u << 10) + 1},
      {"text:is(.b, .c)", 3, false, (1u << 10) + 1},
      {":is(:is(.a), rect):where(text)", 3, true, 1u << 10},
      {"svg :is(g) > *|text", 3, true, 3},
  };
  for (const Case& c : cases) {
    auto parsed = parse_selector(c.selector);
    ASSERT_TRUE(parsed) << c.selector;
    css::MatchBudget budget;
    EXPECT_EQ(css::matches(parsed->first, m.nodes, c.element, budget), c.match) << c.selector;
    // Specificity comes from the selector alone, so it is checked for rows that do not match too.
    // :is(rect, #t) scores 1 << 20 even on element 4, which matches only through rect.
    EXPECT_EQ(parsed->second, c.specificity) << c.selector;
  }
  // Nesting has a depth limit, and nested alternatives count against the budget.
  std::string deep = "rect";
  for (int i = 0; i < 40; ++i) deep = ":is(" + deep + ")";
  EXPECT_FALSE(parse_selector(deep));
  std::string wide = ":is(g";
  for (int i = 0; i < 1000; ++i) wide += ", circle";
  auto parsed = parse_selector(wide + ", rect)");
  ASSERT_TRUE(parsed);
  // The list has 1002 alternatives and only the last, rect, fits element 4. A budget of 1000 runs
  // out first, so a selector that would match answers false.
  css::MatchBudget budget{1000};
  EXPECT_FALSE(css::matches(parsed->first, m.nodes, 4, budget));
  EXPECT_EQ(budget.left, 0u);
}

TEST(Declarations, SplittingCommentsAndImportance) {
  auto d = css::parse_declarations(
      "fill: url(a;b) ; font-family: 'x;y' ; Stroke:Blue !IMPORTANT; bad; :x; y:; /* c */ opacity:.5");
  // The entries bad, :x and y: are dropped for lacking a colon, a name or a value. Semicolons
  // inside url() or quotes do not split.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].name, "fill");
  EXPECT_EQ(d[0].value, "url(a;b)");
  EXPECT_EQ(d[1].value, "'x;y'");
  EXPECT_EQ(d[2].name, "stroke");
  EXPECT_EQ(d[2].value, "Blue");
  EXPECT_EQ(d[3].name, "opacity");
  // An unclosed comment runs to the end of the text, and a closed one leaves the spaces on both
  // sides.
  EXPECT_EQ(css::strip_comments("a /* b */ c /* d"), "a  c ");
}

TEST(Matching, CombinatorsClassesAndOrder) {
  Markup m = read_markup(
      "<svg><style>g > rect {fill:red} g rect {fill:blue} .b {x:1} rect {x:2} #r {x:3} :root {x:4}"
      "</style><g><rect id='r' class='a\tb\nc'/><g><rect/></g></g></svg>");
  std::vector<Rule> rules = collect_rules(m.nodes);
  css::MatchBudget budget;
  // Node ids: 1 svg, 2 style, 3 g, 4 rect#r, 5 g, 6 rect.
  auto ids = [&](NodeId e) {
    std::string out;
    // One digit per rule, which stays readable because the sheet has only six, numbered 0 to 5.
    for (const Rule* r : css::matching_rules(rules, m.nodes, e, budget)) out += std::to_string(r->order);
    return out;
  };
  // Ascending specificity, then sheet order: rect scores 1, the two g selectors 2 each, .b 1024
  // and #r the most. The class matches although a tab and a newline separate the names.
  EXPECT_EQ(ids(4), "30124");  // rect, then g>rect and g rect (0, 1), .b, #r
  EXPECT_EQ(ids(6), "301");
  EXPECT_EQ(ids(1), "5");
}

// A selector whose leftmost compound fails at the root over a deep chain of
// groups: trying every way to place the middle compounds would take
// C(200, 24) steps; matching does a fixed amount of work per compound.
TEST(Matching, DeepDescendantChainsDoNotBacktrack) {
  std::string doc = "<svg>";
  // The groups are never closed, so each nests in the one before and rect, added last, is the last
  // node.
  for (int i = 0; i < 200; ++i) doc += "<g>";
  doc += "<rect/>";
  std::string g24;
  for (int i = 0; i < 24; ++i) g24 += "g ";
  Markup m = read_markup(doc);
  NodeId rect = NodeId(m.nodes.size() - 1);
  for (auto [selector, want] : {std::pair{".none " + g24 + "rect", false},
                               std::pair{"svg " + g24 + "rect", true},
                               std::pair{"svg > g > g " + g24 + "rect", true}}) {
    auto parsed = parse_selector(selector);
    ASSERT_TRUE(parsed);
    css::MatchBudget budget;
    EXPECT_EQ(css::matches(parsed->first, m.nodes, rect, budget), want) << selector;
    // The first selector has 26 compounds and the document 202 elements, 5252 pairs in all, so
    // 20000 allows a few units for each pair but nothing near a search of every placement.
    EXPECT_GT(budget.left, css::MatchBudget{}.left - 20000);
  }
}

}  // namespace
}  // namespace svg
